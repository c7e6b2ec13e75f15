/* Stand-in of the outside auto-edit scripts, of the nscd restart script and
 * of the AppArmor init script. The tests install this one program under each
 * of those names (root-owned, mode 0755); it edits nothing.
 *
 * With AUTOEDIT_STANDIN_DIR set, a run appends one record to
 * $AUTOEDIT_STANDIN_DIR/<installed name>.record, in one write:
 *   "run\n", one "arg <argument>\n" per argument from argument 0 on, and
 *   "stdio <n>\n", n the number of descriptors 0 to 2 open on /dev/null.
 * It then does what $AUTOEDIT_STANDIN_DIR/<installed name>.action says:
 * "exit N" (exit with status N), "signal N" (raise signal N), "sleep N"
 * (sleep N seconds, then exit 0), "hold N FILE" (wait until FILE exists,
 * then exit with status N); without the file it exits 0. The installed
 * name is that of the executed file, so argument 0 stays what the caller
 * passed. */
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int onDevNull(int fd) {
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof(target) - 1);
  if (n < 0) return 0;
  target[n] = '\0';
  return strcmp(target, "/dev/null") == 0;
}

int main(int argc, char** argv) {
  const char* dir = getenv("AUTOEDIT_STANDIN_DIR");
  if (!dir) return 0;
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n < 0) return 99;
  self[n] = '\0';
  const char* name = strrchr(self, '/') ? strrchr(self, '/') + 1 : self;

  size_t size = 64;
  for (int i = 0; i < argc; ++i) size += strlen(argv[i]) + 8;
  char* record = malloc(size);
  if (!record) return 99;
  size_t used = (size_t)snprintf(record, size, "run\n");
  for (int i = 0; i < argc; ++i) used += (size_t)snprintf(record + used, size - used, "arg %s\n", argv[i]);
  used += (size_t)snprintf(record + used, size - used, "stdio %d\n", onDevNull(0) + onDevNull(1) + onDevNull(2));

  char path[PATH_MAX + 16];
  if (strlen(dir) + strlen(name) + 9 > PATH_MAX) return 99;
  snprintf(path, sizeof(path), "%s/%s.record", dir, name);
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, record, used) != (ssize_t)used) return 98;
  close(fd);
  free(record);

  snprintf(path, sizeof(path), "%s/%s.action", dir, name);
  FILE* action = fopen(path, "r");
  if (!action) return 0;
  char verb[16];
  char hold[PATH_MAX] = "";
  int value = 0;
  int got = fscanf(action, "%15s %d %4095s", verb, &value, hold);
  fclose(action);
  if (got < 2) return 97;
  if (strcmp(verb, "hold") == 0) {
    while (access(hold, F_OK) != 0) usleep(10000);
    return value;
  }
  if (strcmp(verb, "exit") == 0) return value;
  if (strcmp(verb, "signal") == 0) {
    signal(value, SIG_DFL);
    raise(value);
    return 96;
  }
  if (strcmp(verb, "sleep") == 0) {
    sleep((unsigned)value);
    return 0;
  }
  return 97;
}
