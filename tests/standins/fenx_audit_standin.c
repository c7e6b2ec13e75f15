/* Stand-in for the directory agent's client API library, as far as the audit
 * NSS module loads it: sessions and the audit level of a user. The level is
 * read from the file /etc/morvex/fenx-standin.level (a number, -1 to 3);
 * "fail-open" or "fail-lookup" in that file make the matching call fail.
 * Without the file every user has level 3 (use_sysrights). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define STANDIN_LEVEL_FILE "/etc/morvex/fenx-standin.level"

typedef struct zavSession {
  int major;
  int minor;
} *zavSession_t;
typedef int zavCode;

static void readSetting(char* out, size_t size) {
  out[0] = '\0';
  FILE* f = fopen(STANDIN_LEVEL_FILE, "r");
  if (f == NULL) return;
  if (fgets(out, (int)size, f) == NULL) out[0] = '\0';
  out[strcspn(out, "\n")] = '\0';
  fclose(f);
}

zavCode zavSessionOpen(int major, int minor, zavSession_t* session) {
  char setting[64];
  readSetting(setting, sizeof(setting));
  if (session == NULL || strcmp(setting, "fail-open") == 0) return 1;
  *session = calloc(1, sizeof(**session));
  if (*session == NULL) return 2;
  (*session)->major = major;
  (*session)->minor = minor;
  return 0;
}

zavCode zavGetAuditLevel(zavSession_t session, const char* user, int* level) {
  char setting[64];
  readSetting(setting, sizeof(setting));
  if (session == NULL || user == NULL || level == NULL || strcmp(setting, "fail-lookup") == 0) return 3;
  *level = setting[0] == '\0' ? 3 : atoi(setting);
  return 0;
}

zavCode zavSessionClose(zavSession_t session) {
  free(session);
  return 0;
}

const char* zavGetZavCodeStr(zavCode code) { return code == 0 ? "success" : "failure"; }
