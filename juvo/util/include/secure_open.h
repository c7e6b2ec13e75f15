/* Trusted file opening: open a path, then check the opened descriptor against
 * the path (regular file, no symbolic link, same file, one hard link, not
 * world-writable, owned by a uid of at most 4). Plain C; every function writes
 * its result code (0 on success, 1..11 on refusal) through result. */
#ifndef JUVO_UTIL_INCLUDE_SECURE_OPEN_H_
#define JUVO_UTIL_INCLUDE_SECURE_OPEN_H_

#include <stdio.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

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
