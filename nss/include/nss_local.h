/* The audit NSS module's local pieces: passwd entries from /etc/passwd, the
 * name of the process that loaded the module and in-place string helpers. */
#ifndef NSS_INCLUDE_NSS_LOCAL_H_
#define NSS_INCLUDE_NSS_LOCAL_H_

#include <pwd.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

#ifdef __cplusplus
extern "C" {
#endif

struct NssLookupRequest;
struct UserProfile;

#define NSS_PROCESS_NAME_SIZE 4096

enum NextPasswdLineResult { PASSWD_LINE_ENTRY = 0, PASSWD_LINE_SKIPPED = 1, PASSWD_LINE_END = -1 };

/* 1 found (the profile holds the entry in its line buffer), 0 not found with
 * errno value ENOENT. */
int getUserProfileFromLocal(int queryType, struct NssLookupRequest* request, struct UserProfile* profile);
/* 0 found, 1 not found. */
int findLocalPasswdByName(const char* name, struct passwd* entry, char* buffer, size_t size);
int findLocalPasswdByUid(uid_t uid, struct passwd* entry, char* buffer, size_t size);
/* Reads one line of stream. A line longer than 1023 characters is skipped
 * whole (1), so that its tail never reads as an entry of its own. */
int nextPasswdLine(struct passwd* entry, char* buffer, size_t size, FILE* stream);
/* The program name of pid ("unknown" as the last resort); null for a null
 * destination or a length of 0 or less. */
char* GetProcessNameByPid(char* destination, int length, pid_t pid);
char* StripBlanks(char* destination, const char* source);
char* StrToLower(char* text);
char* StrToUpper(char* text);

/* The process name taken when the module was loaded. */
const char* NssModuleProcessName(void);

#ifdef __cplusplus
}
#endif

#endif /* NSS_INCLUDE_NSS_LOCAL_H_ */
