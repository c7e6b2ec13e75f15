/* Queries of the audit NSS module to the audit collector: the collector's
 * message table, its socket path, the ping and the passwd queries (each
 * opening its own session), and the reading of a reply into a profile. */
#ifndef LIB_ZORQFW_INCLUDE_NSS_QUERY_DAEMON_H_
#define LIB_ZORQFW_INCLUDE_NSS_QUERY_DAEMON_H_

#include <stddef.h>
#include <stdint.h>

#include "lumo2/include/msg.h"
#include "lumo2/include/msgtable.h"
#include "lumo2/include/session.h"
#include "nss/include/nsslam.h"

#ifdef __cplusplus
extern "C" {
#endif

enum VeskMsgType {
  PQPing = 10,
  NSSGetPasswdDataByName2 = 1500,
  NSSGetPasswdDataByUID2 = 1501,
};

#define VESK_OPERATION_TIMEOUT 60
#define VESK_HEADER_RESERVE 48
#define VESK_SOCKET_DIR "/var/pelquin"

/* The collector's table: 87 rows sorted by type. */
MsgDefinitionHandle GetVeskMsgTable(void);

/* 1 with the collector's socket path in buffer, 0 on failure. Resolved once
 * per process (thread-safe) and kept, also when it failed. */
int GetVeskSocket(char* buffer, size_t length);
/* 1 when the socket path is known and exists. */
int isVeskThere(ClientContext* context);
int PingVesk(ClientContext* context);
/* 1 when the collector answered a PQPing; the reply in *reply (caller frees). */
int NssPing(ClientContext* context, const char* path, MsgHandle* reply, int timeout);

/* Sends request on session and hands out the reply: a status (412 for a null
 * session). The send never raises SIGPIPE (the socket layer sends with
 * MSG_NOSIGNAL), so the process's signal actions stay untouched. */
int NssSendRequest(SessionClientHandle session, MsgDefinitionHandle table, MsgHandle request, MsgHandle* reply,
                   int timeout);

/* Session forms: 0 with the reply, a session or message status, or -1 when
 * the request could not be built. */
int NssGetPasswdByName2(SessionClientHandle session, MsgHandle* reply, const char* name, int localOnly,
                        int timeout);
int NssGetPasswdByUid2(SessionClientHandle session, MsgHandle* reply, uint32_t uid, int localOnly, int timeout);
int NssGetPasswdByName(SessionClientHandle session, MsgHandle* reply, const char* name, int timeout);
int NssGetPasswdByUid(SessionClientHandle session, MsgHandle* reply, uint32_t uid, int timeout);
/* Path forms: connect, the session form, close. */
int NssGetPasswdByName2Path(const char* path, MsgHandle* reply, const char* name, int connectTimeout, int timeout,
                            int localOnly, int signSetting);
int NssGetPasswdByUid2Path(const char* path, MsgHandle* reply, uint32_t uid, int connectTimeout, int timeout,
                           int localOnly, int signSetting);

/* Fills profile from a found reply (the profile takes the reply over): 1;
 * a reply without the found flag or with a missing field: 0 (freed). Sets
 * *found to the found flag when it could be read. */
int readVeskProfileReply(ClientContext* context, MsgHandle reply, UserProfile* profile, int* found);

/* 1 found, 0 not found or failed, -1 error; sets request->errnoValue. */
int getUserProfileFromVesk(int queryType, NssLookupRequest* request, UserProfile* profile);

/* Copies name with the "@localhost" suffix into out (512 bytes): 0, or -1
 * when it does not fit. */
int AddLocalhostSuffix(const char* name, char* out, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* LIB_ZORQFW_INCLUDE_NSS_QUERY_DAEMON_H_ */
