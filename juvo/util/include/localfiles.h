/* Direct readers of the host's local account files (the passwd file,
 * "/etc/passwd" unless changed, and the group file, "/etc/group" unless
 * changed) with stdio, without the name service switch. Entries are parsed
 * into struct passwd and struct group with every text in the caller's buffer;
 * a text field that the line does not reach points at one shared constant
 * empty text instead, which callers must not write. Results are errno-style
 * codes: 0 success, 2 (ENOENT) not found or file not opened, 12 (ENOMEM) no
 * memory, 34 (ERANGE) buffer too small, bad arguments or an over-long line,
 * -1 end of file, 1 a NULL stream or output pointer.
 * Nothing here throws or logs. The two paths and the depth counter are
 * process-wide and unlocked: a path must not change while a lookup runs. */
#ifndef JUVO_UTIL_INCLUDE_LOCALFILES_H_
#define JUVO_UTIL_INCLUDE_LOCALFILES_H_

#include <grp.h>
#include <pwd.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Set the file read by the passwd or group functions; the first 255
 * characters of path are kept. */
void LocalSetPasswdFile(const char* path);
void LocalSetGroupFile(const char* path);

/* fopen(current path, "r") into *out: 0; 1 when out is NULL; otherwise errno
 * (1 when errno is 0) with *out NULL. */
int LocalOpenPasswdFile(FILE** out);
int LocalOpenGroupFile(FILE** out);

/* 0 for a NULL stream or a successful fclose; otherwise errno (1 when 0). */
int LocalClosePasswdFile(FILE* file);
int LocalCloseGroupFile(FILE* file);

/* Reads one line (its newline consumed, not stored) of at most size - 1
 * characters into buffer and terminates it; a last line without a newline is
 * delivered too. 0 for a line (an empty line leaves the buffer as it was); 34
 * for a longer line, which is consumed to its newline, or for a NULL buffer or
 * a size below 1; -1 at the end of the file; 1 for a NULL stream. */
int LocalReadLine(char* buffer, int size, FILE* file);

/* Reads the next passwd entry, passing over blank, comment and malformed
 * lines. 0 entry read (its texts point into buffer); -1 end of file; 34 for a
 * NULL entry or buffer, a length below 1, or an over-long line (no entry); 2
 * for a NULL stream. */
int LocalNextPasswdEntry(struct passwd* entry, char* buffer, int length, FILE* file);

/* The same for group entries; the member vector is stored in buffer behind
 * the line. A line whose vector does not fit is passed over with errno
 * ERANGE. */
int LocalNextGroupEntry(struct group* entry, char* buffer, int length, FILE* file);

/* The first entry of the file with the uid, gid or name (case-sensitive): 0
 * found; 2 not found or the file not opened; 34 for a NULL entry or buffer or
 * a length below 1. Entries that do not fit buffer are passed over. */
int LocalFindPasswdByUid(uid_t uid, struct passwd* entry, char* buffer, int length);
int LocalFindPasswdByName(const char* name, struct passwd* entry, char* buffer, int length);
int LocalFindGroupByGid(gid_t gid, struct group* entry, char* buffer, int length);
int LocalFindGroupByName(const char* name, struct group* entry, char* buffer, int length);

/* As the finders by name, counted in the depth counter while they run. */
int LocalGetPasswdByName(const char* name, struct passwd* entry, char* buffer, int length);
int LocalGetGroupByName(const char* name, struct group* entry, char* buffer, int length);

/* The name of the user or group into out (with its NUL): 0; 2 not found; 12
 * no memory (groups); 34 when the name has outSize characters or more.
 * Counted in the depth counter. */
int LocalUserNameByUid(uid_t uid, char* out, size_t outSize);
int LocalGroupNameByGid(gid_t gid, char* out, size_t outSize);

/* Stores primary at (*groups)[*count], then appends the gid of every group of
 * the group file that lists user as a member (no duplicates), while *count is
 * below both limit and *capacity; the array is not grown. -1 at once when
 * *count has reached limit or *capacity; at the end 0 when *count is below
 * limit or below *capacity, else -1. unused is not read. */
int LocalGetGroupList(const char* user, void* unused, gid_t primary, long* count, long* capacity,
                      gid_t** groups, long limit);

/* The number of counted lookups in progress. */
int LocalLookupDepth(void);

#ifdef __cplusplus
}
#endif

#endif /* JUVO_UTIL_INCLUDE_LOCALFILES_H_ */
