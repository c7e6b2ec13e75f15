/* Stand-in of the name-mapping plug-in libnamfold.so: its joined name and
 * its mapping answer come from the environment (NAMFOLD_JOINED,
 * NAMFOLD_MAP = "rc:principal"), and every call is appended to the file
 * NAMFOLD_RECORD names. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void record(const char* line) {
  const char* path = getenv("NAMFOLD_RECORD");
  FILE* f;
  if (!path) return;
  f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "%s\n", line);
  fclose(f);
}

int morvex_sname_to_principal2(const char* host, const char* service, int type, char* out, size_t size) {
  char line[512];
  const char* answer = getenv("NAMFOLD_MAP");
  const char* colon;
  snprintf(line, sizeof(line), "map %s %s %d", host ? host : "(null)", service ? service : "(null)", type);
  record(line);
  if (!answer) return -1765328168; /* KRB5_ERR_BAD_HOSTNAME */
  colon = strchr(answer, ':');
  if (colon && size > 0) snprintf(out, size, "%s", colon + 1);
  return atoi(answer);
}

void morvex_joined_names(char** name, int reserved) {
  const char* joined = getenv("NAMFOLD_JOINED");
  (void)reserved;
  record("joined");
  *name = joined ? strdup(joined) : NULL;
}
