/* Local RPC sessions over Unix stream sockets: status codes, the signing
 * setting, the byte movers both sides use, and the client and server sides of
 * a session in protocol versions 2 to 5. */
#ifndef LUMO2_INCLUDE_SESSION_H_
#define LUMO2_INCLUDE_SESSION_H_

#include <stddef.h>
#include <stdint.h>

#include "lumo2/include/msg.h"
#include "lumo2/include/msgtable.h"
#include "lumo2/include/wire.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Session status; texts from SessionErr2Str. Message-layer codes pass through. */
typedef enum SessionStatus {
  SESSION_SUCCESS = 0,
  SESSION_GENERIC_ERROR = 400,
  SESSION_PATH_DOES_NOT_EXIST = 401,
  SESSION_CANNOT_OPEN_SOCKET = 402,
  SESSION_WRONG_PROTOCOL = 403,
  SESSION_MSG_VERS_MISMATCH = 404,
  SESSION_SOCKET_CLOSED = 405,
  SESSION_SOCKET_ERROR = 406,
  SESSION_INVALID_MSG = 407,
  SESSION_OUT_OF_MEMORY = 408,
  SESSION_TIMEOUT = 409,
  SESSION_PROCESS_AUTH_FAILED = 410,
  SESSION_IDENTITY_UNKNOWN = 411,
  SESSION_BAD_HANDLE = 412,
  SESSION_BAD_TIMEOUT = 413,
  SESSION_BAD_MAGIC = 414,
  SESSION_NO_SPACE_ON_TMP = 415,
  SESSION_CANNOT_OPEN_FILE = 416,
  SESSION_FILE_ERROR = 417,
  SESSION_BAD_MSG_LEN = 418,
  SESSION_CONNECT_TIMEOUT = 419,
  SESSION_BAD_HEADER = 420,
  SESSION_BAD_HEADER_LEN = 421,
  SESSION_PID_MISMATCH = 422,
  SESSION_SEQUENCE_NUM_MISMATCH = 423,
  SESSION_MODULE_NOT_IMPLEMENTED = 424,
  SESSION_ACCESS_DENIED = 425,
  SESSION_SIGNING_DISABLED = 426,
  SESSION_INVALID_PARAM = 427,
  SESSION_WILL_RETRY = 428,
  SESSION_PID_NOSUPP = 429
} SessionStatus;

typedef enum Lumo2MsgSignSetting {
  LUMO2_MSG_SIGNING_DISABLED = 0,
  LUMO2_MSG_SIGNING_ALLOWED = 1,
  LUMO2_MSG_SIGNING_REQUIRED = 2
} Lumo2MsgSignSetting;

/* Text of a session or message-layer status; null where there is none. */
const char* SessionErr2Str(int status);
/* "required" 2, "allowed" 1 (any case); anything else and null 0. */
int SignStringToSignSetting(const char* text);
/* 2 and 1 stay; everything else gives 0. */
int getSignModeFromSetting(int setting);

/* Moves exactly length bytes with a time-out per wait (0: without limit; a
 * non-blocking descriptor then blocks for the call). 0, 405 peer closed, 409
 * time-out, 406 other errors. extra is reserved; callers pass null. */
int recv_wrap(int fd, void* buffer, size_t length, int timeout, int isSocket, void* extra);
int send_wrap(int fd, const void* buffer, size_t length, int timeout, int isSocket);
/* Zeroes and frees length bytes; null is ignored. */
void shred(void* buffer, size_t length);

/* What both sides check of a received header and how they read the body
 * behind it. SessionReadBody answers in *bytes (caller frees) the wire header
 * (headerLength bytes) followed by body bytes read from fd: 0,
 * SESSION_OUT_OF_MEMORY, or recv_wrap's status. */
int SessionReadBody(int fd, int timeout, int isSocket, void* extra, uint16_t headerLength, const unsigned char* wire,
                    uint32_t body, unsigned char** bytes, size_t* size);
/* A version 2 or 3 header: 0, SESSION_BAD_MAGIC, or SESSION_BAD_MSG_LEN for
 * a total length outside 8 to LUMO2_MAX_BODY. */
int SessionCheckHeaderV23(const SessionHeader* header);
/* A version 4 or 5 header, in this order: SESSION_BAD_MAGIC,
 * SESSION_BAD_HEADER_LEN (not the version's length),
 * SESSION_MSG_VERS_MISMATCH, then SESSION_PID_MISMATCH and
 * SESSION_SEQUENCE_NUM_MISMATCH when expected values are given (null: not
 * checked); version 4: SESSION_BAD_MSG_LEN for a body over LUMO2_MAX_BODY;
 * version 5: a non-zero header status as it is, SESSION_BAD_MSG_LEN for an
 * empty body. 0 when all hold. */
int SessionCheckHeader(const SessionHeader* header, unsigned version, const uint64_t* pid, const uint32_t* sequence);

/* ---- Client side --------------------------------------------------------------- */

typedef struct SessionClientData SessionClientData;
typedef SessionClientData* SessionClientHandle;

typedef struct ClientHandlers {
  int (*handshake)(SessionClientHandle s);
  int (*fillHeader)(SessionClientHandle s, MsgHandle request);
  int (*readReplyHeader)(SessionClientHandle s, unsigned char* wire);
  int (*verifyReply)(SessionClientHandle s, unsigned char* wire, unsigned char** bytes, size_t* size);
  int (*processAuth)(SessionClientHandle s);
  void (*afterExchange)(SessionClientHandle s);
} ClientHandlers;

struct SessionClientData {
  int readFd;
  int writeFd;
  MsgDefinitionHandle table;
  int isSocket;
  int timeout;
  uint32_t maxBody;
  uint32_t sequence;
  uint64_t pid;
  uint16_t headerLength;
  uint32_t version;
  uint16_t signing;
  uint16_t signSetting;
  int doAsync;
  MsgHandle authReply; /* reply obtained by answering a challenge */
  SessionHeader header;
  MsgHandle inFlight;
  ClientHandlers handlers;
};

/* Connects to the daemon socket at path (absolute), runs the handshake of
 * version (2, 3, 4, anything else 5) and answers the session, or null with
 * status. errorText (size bytes, may be null) collects connect details. */
SessionClientHandle InternalSessionConnectWithTimeout(const char* path, MsgDefinitionHandle table, int connectTimeout,
                                                      int timeout, char* errorText, size_t errorSize, int version,
                                                      int signSetting, int* status);
SessionClientHandle SessionConnectWithTimeout(const char* path, MsgDefinitionHandle table, int connectTimeout,
                                              int timeout, int version, int signSetting, int* status);
SessionClientHandle SessionConnect(const char* path, MsgDefinitionHandle table, int version, int signSetting,
                                   int* status);
/* Sends a completed request and answers its reply (caller frees both); null
 * with status 0 for a do-async request. */
MsgHandle SessionSendWithTimeout(SessionClientHandle session, MsgHandle request, int timeout, int* status);
MsgHandle SessionSend(SessionClientHandle session, MsgHandle request, int* status);
/* 0 while the peer is there, 405 otherwise. */
int SessionIsConnected(SessionClientHandle session);
void SessionClientClose(SessionClientHandle session);
int ClientProcessAuth(SessionClientHandle session);
int lumo2v2client_handler_init(SessionClientHandle session);
int lumo2v3client_handler_init(SessionClientHandle session);
int lumo2v4client_handler_init(SessionClientHandle session);
int lumo2v5client_handler_init(SessionClientHandle session);

/* ---- Server side --------------------------------------------------------------- */

typedef struct SessionServerData SessionServerData;
typedef SessionServerData* SessionServerHandle;

typedef struct ServerHandlers {
  int (*handshake)(SessionServerHandle s);
  int (*readHeader)(SessionServerHandle s, unsigned char* wire);
  int (*fillReplyHeader)(SessionServerHandle s, MsgHandle reply, size_t* total);
  int (*getPid)(SessionServerHandle s, uint64_t* pid);
  int (*verifyRequest)(SessionServerHandle s, unsigned char* wire, unsigned char** bytes, size_t* size);
  int (*authenticate)(SessionServerHandle s);
  void (*afterExchange)(SessionServerHandle s);
} ServerHandlers;

struct SessionServerData {
  int authenticated;
  int uid;
  int gid;
  int readFd;
  int writeFd;
  int timeout;
  MsgDefinitionHandle table;
  int isSocket;
  uint16_t headerLength;
  uint32_t version;
  uint32_t totalLength;
  uint16_t signing;
  uint16_t signSetting;
  void* extra;
  SessionHeader header;
  MsgHandle inFlight;
  ServerHandlers handlers;
};

/* Takes over an accepted connection: reads the client's version and answers
 * its handshake. A refusal writes u32 0 and answers null with status. */
SessionServerHandle SessionAccept(int readFd, int writeFd, int timeout, MsgDefinitionHandle table, int signSetting,
                                  int* status);
/* The next request on fd (caller frees), authenticating the peer first when
 * the type requires it; null with status. 428: a refusal was sent back. */
MsgHandle SessionRecv(int fd, SessionServerHandle session, int timeout, int* status, void* extra);
/* Sends a completed reply built with a 48-byte header reserve. */
int SessionServerSend(int fd, SessionServerHandle session, MsgHandle reply, int timeout);
int SessionProcessIdentity(SessionServerHandle session, int* uid, int* gid);
int SessionProcessPid(SessionServerHandle session, uint64_t* pid);
void SessionClearIdentity(SessionServerHandle session);
/* Frees the session; the descriptors stay open. */
void SessionServerClose(SessionServerHandle session);
int ServerProcessAuthWithPeerCred(SessionServerHandle session);
int ServerProcessAuthWithSecFile(SessionServerHandle session);
int lumo2v2server_handler_init(SessionServerHandle session);
int lumo2v3server_handler_init(SessionServerHandle session);
int lumo2v4server_handler_init(SessionServerHandle session);
int lumo2v5server_handler_init(SessionServerHandle session);
int serverGetPidV4(SessionServerHandle session, uint64_t* pid);
int serverGetPidV5(SessionServerHandle session, uint64_t* pid);
/* The peer's uid and gid from SO_PEERCRED: 0, or -1. */
int get_peer_credential(int fd, int* uid, int* gid);
/* size random bytes (caller frees), or null. */
unsigned char* create_blob(size_t size);

#ifdef __cplusplus
}
#endif

#endif /* LUMO2_INCLUDE_SESSION_H_ */
