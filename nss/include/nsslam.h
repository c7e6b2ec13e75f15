/* The lookup core of the audit NSS module: the per-call request, the user
 * profile, the shell rewrite and the module-wide state. */
#ifndef NSS_INCLUDE_NSSLAM_H_
#define NSS_INCLUDE_NSSLAM_H_

#include <nss.h>
#include <pwd.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "lumo2/include/msg.h"
#include "nss/include/nss_context.h"

#ifdef __cplusplus
extern "C" {
#endif

enum NssQueryType { NSS_QUERY_BY_NAME = 0, NSS_QUERY_BY_UID = 1 };

#define NSS_LINE_BUFFER_SIZE 1024
#define NSS_SHELL_BUFFER_SIZE 4096

typedef struct NssLookupRequest {
  ClientContext* context;
  const char* name;
  uid_t uid;
  int localOnly;
  char* buffer;
  size_t buflen;
  struct passwd* result;
  unsigned returnedLength;
  int errnoValue;
} NssLookupRequest;

typedef struct UserProfile {
  char* pw_name;
  char* pw_passwd;
  uint32_t pw_uid;
  uint32_t pw_gid;
  char* pw_gecos;
  char* pw_dir;
  char* pw_shell;
  char shell[NSS_SHELL_BUFFER_SIZE];
  MsgHandle reply;
  int fromLocal;
  unsigned lineBufferSize;
  char lineBuffer[NSS_LINE_BUFFER_SIZE];
} UserProfile;

/* The common core of both entry points: status, with request->errnoValue. */
enum nss_status _nss_pelquin_core_r(int queryType, NssLookupRequest* request);

/* Writes the shell to return into profile->shell: 1 for a replacement, 0 for
 * the user's own shell or an empty one. */
int replaceUserShell(ClientContext* context, UserProfile* profile, int level, int collectorThere);
/* The audited-shell wrapper of shell: "/zorqx" before its last "/", or
 * "/zorqx/" in front of a shell without "/"; at most size - 1 characters. */
void AuditedShellPath(const char* shell, char* out, size_t size);
/* 1 when shell ends with one of "nss.nologin.shell" (then copied into out). */
int isNoLoginShell(ClientContext* context, const char* shell, char* out, size_t outSize);

/* The module's load and unload; the shared object's constructor and
 * destructor call them, in-process tests call them after setting up files. */
void NssModuleLoad(void);
void NssModuleUnload(void);
ZFWProperties* NssModuleProperties(void);

/* A started client log buffer of the module's own, outside any client
 * context: its level from "log" (default "INFO"), its time-out from
 * "log.timeout" (default "300", decimal) and its connect time-out from
 * "lumo.connect.timeout" (default 5), all read from the module's property
 * object (defaults without one); the process name, the destination
 * "file /var/log/pelquin_client.log", the collector's socket and table, and
 * ControlLog2 records. The caller closes it with LogBufferClose; null
 * without memory. */
LogBufferHandle NssNewClientLogBuffer(void);

enum nss_status _nss_pelquin_getpwnam_r(const char* name, struct passwd* result, char* buffer, size_t buflen,
                                        int* errnop);
enum nss_status _nss_pelquin_getpwuid_r(uid_t uid, struct passwd* result, char* buffer, size_t buflen, int* errnop);

#ifdef __cplusplus
}
#endif

#endif /* NSS_INCLUDE_NSSLAM_H_ */
