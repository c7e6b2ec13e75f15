/* 32-bit probe of the audit NSS module, run under qemu-i386-static.
 *   nss32_probe getpwnam NAME | getpwuid UID      through glibc (nsswitch.conf)
 *   nss32_probe getpwnam_r NAME BUFLEN            through glibc, given buffer
 *   nss32_probe direct MODULE NAME BUFLEN         dlopen and call the entry point
 *   nss32_probe directuid MODULE UID BUFLEN
 *   nss32_probe self NAME BUFLEN                  the linked-in module (64-bit
 *                                                 build with NSS_PROBE_LINKED)
 * Prints "status=S errno=E" (direct forms, or rc= for getpwnam_r) and the
 * entry as a passwd line, or "none". */
#include <dlfcn.h>
#include <errno.h>
#include <nss.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void printEntry(const struct passwd* p) {
  if (p == NULL) {
    printf("none\n");
    return;
  }
  printf("%s:%s:%u:%u:%s:%s:%s\n", p->pw_name, p->pw_passwd, (unsigned)p->pw_uid, (unsigned)p->pw_gid, p->pw_gecos,
         p->pw_dir, p->pw_shell);
}

typedef enum nss_status (*ByName)(const char*, struct passwd*, char*, size_t, int*);
#ifdef NSS_PROBE_LINKED
enum nss_status _nss_pelquin_getpwnam_r(const char* name, struct passwd* result, char* buffer, size_t buflen,
                                        int* errnop);
#endif

typedef enum nss_status (*ByUid)(uid_t, struct passwd*, char*, size_t, int*);

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "getpwnam") == 0) {
    printEntry(getpwnam(argv[2]));
    return 0;
  }
  if (argc >= 3 && strcmp(argv[1], "getpwuid") == 0) {
    printEntry(getpwuid((uid_t)strtoul(argv[2], NULL, 10)));
    return 0;
  }
  if (argc >= 4 && strcmp(argv[1], "getpwnam_r") == 0) {
    size_t len = strtoul(argv[3], NULL, 10);
    char* buffer = malloc(len + 1);
    struct passwd pw, *out = NULL;
    int rc = getpwnam_r(argv[2], &pw, buffer, len, &out);
    printf("rc=%d\n", rc);
    printEntry(out);
    free(buffer);
    return 0;
  }
  if (argc >= 5 && (strcmp(argv[1], "direct") == 0 || strcmp(argv[1], "directuid") == 0)) {
    void* module = dlopen(argv[2], RTLD_NOW);
    if (module == NULL) {
      printf("dlopen: %s\n", dlerror());
      return 1;
    }
    size_t len = strtoul(argv[4], NULL, 10);
    char* buffer = malloc(len + 1);
    struct passwd pw;
    int err = -1;
    enum nss_status st;
    if (strcmp(argv[1], "direct") == 0) {
      ByName f = (ByName)dlsym(module, "_nss_pelquin_getpwnam_r");
      st = f(argv[3], &pw, buffer, len, &err);
    } else {
      ByUid f = (ByUid)dlsym(module, "_nss_pelquin_getpwuid_r");
      st = f((uid_t)strtoul(argv[3], NULL, 10), &pw, buffer, len, &err);
    }
    printf("status=%d errno=%d\n", (int)st, err);
    printEntry(st == NSS_STATUS_SUCCESS ? &pw : NULL);
    free(buffer);
    dlclose(module);
    return 0;
  }
#ifdef NSS_PROBE_LINKED
  if (argc >= 4 && strcmp(argv[1], "self") == 0) {
    size_t len = strtoul(argv[3], NULL, 10);
    char* buffer = malloc(len + 1);
    struct passwd pw;
    int err = -1;
    enum nss_status st = _nss_pelquin_getpwnam_r(argv[2], &pw, buffer, len, &err);
    printf("status=%d errno=%d\n", (int)st, err);
    printEntry(st == NSS_STATUS_SUCCESS ? &pw : NULL);
    free(buffer);
    return 0;
  }
#endif
  fprintf(stderr, "usage: see the header of nss32_probe.c\n");
  return 2;
}
