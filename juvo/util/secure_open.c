/* Trusted file opening. The checks run on the opened descriptor, and the
 * descriptor is compared with what the path names afterwards, so a path that
 * is swapped between the open and the checks is refused. */
#ifndef _POSIX_C_SOURCE
#define _POSIX_C_SOURCE 200809L
#endif
#include "juvo/util/include/secure_open.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define MAX_SYSTEM_UID 4

static int map_errno(void) {
  switch (errno) {
    case ENOENT: return SECURE_OPEN_MISSING;
    case EACCES: return SECURE_OPEN_DENIED;
    case EINVAL: return SECURE_OPEN_INVALID;
    case EEXIST: return SECURE_OPEN_EXISTS;
    case EAGAIN: return SECURE_OPEN_BLOCKED;
    default: return SECURE_OPEN_OTHER;
  }
}

static int secure_check(const char* path, int fd, int relax) {
  struct stat fdst, pathst;
  if (fstat(fd, &fdst) != 0) return map_errno();
  if (!S_ISREG(fdst.st_mode)) return SECURE_OPEN_NOT_REGULAR;
  if (!(relax & SECURE_RELAX_SYMLINK)) {
    if (lstat(path, &pathst) != 0) return map_errno();
    if (S_ISLNK(pathst.st_mode)) return SECURE_OPEN_SYMLINK;
  } else {
    if (stat(path, &pathst) != 0) return map_errno();
  }
  if (pathst.st_dev != fdst.st_dev || pathst.st_ino != fdst.st_ino) return SECURE_OPEN_OTHER;
  if (!(relax & SECURE_RELAX_LINKS) && fdst.st_nlink != 1) return SECURE_OPEN_HARDLINKS;
  if (!(relax & SECURE_RELAX_WORLD) && (fdst.st_mode & S_IWOTH)) return SECURE_OPEN_WORLD;
  if (!(relax & SECURE_RELAX_OWNER) && fdst.st_uid > MAX_SYSTEM_UID) return SECURE_OPEN_NOT_ROOT;
  return SECURE_OPEN_OK;
}

int SecureOpen(const char* path, int flags, mode_t mode, int relax, int* result) {
  int openFlags = (flags & ~O_TRUNC) | O_NONBLOCK;
  /* Without the symlink relaxation a link is refused by the open itself:
   * otherwise O_CREAT through a dangling link would create its target. */
  if (!(relax & SECURE_RELAX_SYMLINK)) openFlags |= O_NOFOLLOW;
  int fd = open(path, openFlags, mode);
  if (fd < 0) {
    int code = map_errno();
    if (errno == ELOOP && (openFlags & O_NOFOLLOW)) {
      struct stat st;
      if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) code = SECURE_OPEN_SYMLINK;
    }
    *result = code;
    return -1;
  }
  *result = secure_check(path, fd, relax);
  if (*result != SECURE_OPEN_OK) {
    close(fd);
    return -1;
  }
  if (flags & O_TRUNC) {
    int access = flags & O_ACCMODE;
    if (access != O_WRONLY && access != O_RDWR) {
      *result = SECURE_OPEN_INVALID;
      close(fd);
      return -1;
    }
    if (ftruncate(fd, 0) != 0) {
      *result = map_errno();
      close(fd);
      return -1;
    }
  }
  return fd;
}

int OpenForReading(const char* path, int* result) {
  return SecureOpen(path, O_RDONLY, 0, SECURE_RELAX_ALL, result);
}

int SecureOpenForReading(const char* path, int* result) {
  return SecureOpen(path, O_RDONLY, 0, 0, result);
}

/* Binds an open descriptor to a stdio handle; on failure the descriptor is
 * closed. */
static FILE* handle_of(int fd, const char* fmode, int* result) {
  FILE* f;
  if (fd < 0) return NULL;
  f = fdopen(fd, fmode);
  if (!f) {
    *result = map_errno();
    close(fd);
    return NULL;
  }
  *result = SECURE_OPEN_OK;
  return f;
}

static FILE* InternalFOpenForReading(const char* path, int relax, int* result) {
  return handle_of(SecureOpen(path, O_RDONLY, 0, relax, result), "r", result);
}

FILE* FOpenForReading(const char* path, int* result) {
  return InternalFOpenForReading(path, SECURE_RELAX_ALL, result);
}

FILE* SecureFOpenForReading(const char* path, int* result) {
  return InternalFOpenForReading(path, 0, result);
}

static int InternalOpenForWriting(const char* path, mode_t mode, int writeMode, int relax,
                                  int* result) {
  int flags;
  if (writeMode == 0) {
    struct stat st;
    if (lstat(path, &st) == 0) {
      if (unlink(path) != 0) {
        *result = map_errno();
        return -1;
      }
    } else if (errno != ENOENT) {
      *result = map_errno();
      return -1;
    }
    flags = O_WRONLY | O_CREAT | O_EXCL;
  } else if (writeMode == 2) {
    flags = O_WRONLY | O_CREAT | O_EXCL;
  } else {
    flags = O_WRONLY | O_CREAT | O_APPEND;
  }
  return SecureOpen(path, flags, mode, relax, result);
}

static FILE* InternalFOpenForWriting(const char* path, mode_t mode, int writeMode, int relax,
                                     int* result) {
  int fd = InternalOpenForWriting(path, mode, writeMode, relax, result);
  return handle_of(fd, writeMode == 1 ? "a" : "w", result);
}

int OpenForWriting(const char* path, mode_t mode, int writeMode, int* result) {
  return InternalOpenForWriting(path, mode, writeMode, SECURE_RELAX_ALL, result);
}

int SecureOpenForWriting(const char* path, mode_t mode, int writeMode, int* result) {
  return InternalOpenForWriting(path, mode, writeMode, 0, result);
}

FILE* FOpenForWriting(const char* path, mode_t mode, int writeMode, int* result) {
  return InternalFOpenForWriting(path, mode, writeMode, SECURE_RELAX_ALL, result);
}

FILE* SecureFOpenForWriting(const char* path, mode_t mode, int writeMode, int* result) {
  return InternalFOpenForWriting(path, mode, writeMode, 0, result);
}
