/* The product's private temporary directory and the directory-path maker. */
#include "juvo/util/include/tempdir.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int GetOlvantiTempDir(uid_t uid, char* buffer, size_t length) {
  errno = 0;
  if (buffer == NULL) {
    errno = EFAULT;
    return -1;
  }
  const char* dir = "/tmp";
  if (uid == 0) {
    dir = "/var/olvanti/tmp";
    if (makeDirPath(dir, 0755, 0, 0) != 0) return -1;
  }
  size_t need = strlen(dir) + 1;
  if (need > length) {
    errno = ERANGE;
    return -1;
  }
  memcpy(buffer, dir, need);
  return 0;
}

int GetOlvantiTempDirForEuid(char* buffer, size_t length) { return GetOlvantiTempDir(geteuid(), buffer, length); }

/* One directory of the walk: created, or put right, with mode and owner. A
 * symbolic link is refused (ELOOP): its target is not ours to change, and a
 * link planted in the path would otherwise have root change the mode and owner
 * of whatever it names. */
static int makeOneDir(const char* dir, mode_t mode, uid_t uid, gid_t gid) {
  struct stat st;
  if (lstat(dir, &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      errno = ELOOP;
      return -1;
    }
    if (S_ISDIR(st.st_mode)) {
      if ((st.st_mode & 07777) != (mode & 07777) && chmod(dir, mode) != 0) return -1;
      if ((st.st_uid != uid || st.st_gid != gid) && chown(dir, uid, gid) != 0) return -1;
      return 0;
    }
    if (unlink(dir) != 0) return -1;
  }
  if (mkdir(dir, mode) != 0) return -1;
  return chown(dir, uid, gid);
}

int makeDirPath(const char* path, mode_t mode, uid_t uid, gid_t gid) {
  char buf[256];
  /* A cut path would name some other directory: refuse it. */
  int n = snprintf(buf, sizeof(buf), "%s/", path);
  if (n < 0 || (size_t)n >= sizeof(buf)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  /* The walk runs with a zero creation mask; it is given back on every path. */
  mode_t saved = umask(0);
  int r = 0;
  for (int i = 1; buf[i] != '\0' && r == 0; ++i) {
    if (buf[i] != '/') continue;
    buf[i] = '\0';
    r = strcmp(buf, "/var") == 0 ? 0 : makeOneDir(buf, mode, uid, gid);
    buf[i] = '/';
  }
  int saveErrno = errno;
  umask(saved);
  errno = saveErrno;
  return r;
}
