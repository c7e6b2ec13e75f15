/* The product's private temporary directory and the directory-path maker it
 * rests on. Plain C, so that the C libraries and their 32-bit builds share it
 * with the base library. */
#ifndef JUVO_UTIL_INCLUDE_TEMPDIR_H_
#define JUVO_UTIL_INCLUDE_TEMPDIR_H_

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the product's private temporary directory for uid into buffer:
 * "/tmp" for every user but root, "/var/olvanti/tmp" (created with mode 0755,
 * owned by root) for root. Returns 0, or -1 with errno: EFAULT for a null
 * buffer, ERANGE when the text and its NUL do not fit, or makeDirPath's. */
int GetOlvantiTempDir(uid_t uid, char* buffer, size_t length);
/* The same for the effective uid. */
int GetOlvantiTempDirForEuid(char* buffer, size_t length);

/* Creates every missing directory of path with mode and owner uid:gid,
 * turning existing ones to that mode and owner and replacing non-directories
 * ("/var" itself is left alone); a symbolic link in the path fails with ELOOP
 * and is left untouched. Returns 0, or -1 with errno of the first
 * failing call; a path of 255 bytes or more fails with ENAMETOOLONG. */
int makeDirPath(const char* path, mode_t mode, uid_t uid, gid_t gid);

#ifdef __cplusplus
}
#endif

#endif /* JUVO_UTIL_INCLUDE_TEMPDIR_H_ */
