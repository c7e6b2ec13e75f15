/* Trusted file opening: open a path, then check the opened descriptor against
 * the path (regular file, no symbolic link, same file, one hard link, not
 * world-writable, owned by a uid of at most 4). Plain C; every function writes
 * its result code (enum SecureOpenResult) through result. */
#ifndef JUVO_UTIL_INCLUDE_SECURE_OPEN_H_
#define JUVO_UTIL_INCLUDE_SECURE_OPEN_H_

#include <stdio.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes, written through result by every function. */
enum SecureOpenResult {
  SECURE_OPEN_OK = 0,
  SECURE_OPEN_MISSING = 1,       /* the path does not exist (ENOENT) */
  SECURE_OPEN_NOT_ROOT = 2,      /* the owner's uid is above 4 */
  SECURE_OPEN_WORLD = 3,         /* writable by others (mode bit 0002) */
  SECURE_OPEN_DENIED = 4,        /* permission denied (EACCES) */
  SECURE_OPEN_SYMLINK = 5,       /* the path is a symbolic link */
  SECURE_OPEN_HARDLINKS = 6,     /* more than one hard link */
  SECURE_OPEN_INVALID = 7,       /* EINVAL, or truncation on a read-only open */
  SECURE_OPEN_EXISTS = 8,        /* exclusive create of an existing file (EEXIST) */
  SECURE_OPEN_NOT_REGULAR = 9,   /* the opened object is not a regular file */
  SECURE_OPEN_BLOCKED = 10,      /* access is blocked (EAGAIN) */
  SECURE_OPEN_OTHER = 11         /* any other errno, or not the file the path names now */
};

/* Relaxation bits of SecureOpen: each set bit switches one check off. The
 * regular-file and identity checks are never relaxed. */
enum SecureOpenRelax {
  SECURE_RELAX_SYMLINK = 0x1, /* the path may be a symbolic link */
  SECURE_RELAX_LINKS = 0x2,   /* any number of hard links */
  SECURE_RELAX_WORLD = 0x4,   /* world-writable accepted */
  SECURE_RELAX_OWNER = 0x8,   /* any owner accepted */
  SECURE_RELAX_ALL = 0xF
};

int SecureOpen(const char* path, int flags, mode_t mode, int relax, int* result);
int OpenForReading(const char* path, int* result);
int SecureOpenForReading(const char* path, int* result);
FILE* FOpenForReading(const char* path, int* result);
FILE* SecureFOpenForReading(const char* path, int* result);
/* writeMode: 0 replace, 1 append, 2 create new. */
int OpenForWriting(const char* path, mode_t mode, int writeMode, int* result);
int SecureOpenForWriting(const char* path, mode_t mode, int writeMode, int* result);
FILE* FOpenForWriting(const char* path, mode_t mode, int writeMode, int* result);
FILE* SecureFOpenForWriting(const char* path, mode_t mode, int writeMode, int* result);

#ifdef __cplusplus
}
#endif

#endif /* JUVO_UTIL_INCLUDE_SECURE_OPEN_H_ */
