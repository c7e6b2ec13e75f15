/* The agent's NSS source as the host-configuration tests see it: one user,
 * "morvexprobe" (uid 4242), answered by name; everything else is not found. */
#include <errno.h>
#include <nss.h>
#include <pwd.h>
#include <string.h>

#define PROBE_NAME "morvexprobe"

enum nss_status _nss_morvex_getpwnam_r(const char* name, struct passwd* pw, char* buffer, size_t length,
                                       int* errnop) {
  static const char home[] = "/nonexistent";
  static const char shell[] = "/bin/false";
  if (strcmp(name, PROBE_NAME) != 0) return NSS_STATUS_NOTFOUND;
  if (length < sizeof(PROBE_NAME) + sizeof(home) + sizeof(shell) + 2) {
    *errnop = ERANGE;
    return NSS_STATUS_TRYAGAIN;
  }
  char* at = buffer;
  pw->pw_name = strcpy(at, PROBE_NAME);
  at += sizeof(PROBE_NAME);
  pw->pw_passwd = strcpy(at, "x");
  at += 2;
  pw->pw_dir = strcpy(at, home);
  at += sizeof(home);
  pw->pw_shell = strcpy(at, shell);
  pw->pw_gecos = pw->pw_passwd + 1; /* the empty string behind "x" */
  pw->pw_uid = 4242;
  pw->pw_gid = 4242;
  return NSS_STATUS_SUCCESS;
}

enum nss_status _nss_morvex_getpwuid_r(uid_t uid, struct passwd* pw, char* buffer, size_t length, int* errnop) {
  if (uid != 4242) return NSS_STATUS_NOTFOUND;
  return _nss_morvex_getpwnam_r(PROBE_NAME, pw, buffer, length, errnop);
}
