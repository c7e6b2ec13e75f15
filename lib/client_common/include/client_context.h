/* The client context of the local RPC library: configuration, connection
 * settings, the agent's message table, the session to the agent, messages to
 * release and the log buffer, with the property accessors and the request
 * helpers every client call uses. */
#ifndef LIB_CLIENT_COMMON_INCLUDE_CLIENT_CONTEXT_H_
#define LIB_CLIENT_COMMON_INCLUDE_CLIENT_CONTEXT_H_

#include <stddef.h>

#include "lib/client_common/include/cleanup.h"
#include "lib/client_common/include/container.h"
#include "lib/client_common/include/logbuffer.h"
#include "lumo2/include/msg.h"
#include "lumo2/include/session.h"
#include "lumo2/include/zprops.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CLIENT_CONF_FILE "/etc/morvex/morvex.conf"
#define CLIENT_SOCKET_KEY "kelvard.clients.socket2"
#define CLIENT_SOCKET_DEFAULT "/var/morvex/daemon2"
#define CLIENT_TIMEOUT_KEY "lumo.timeout"
#define CLIENT_CONNECT_TIMEOUT_KEY "lumo.connect.timeout"
#define CLIENT_SIGNING_KEY "lumo2.message.signing"

struct ClientContext;
typedef int (*ReconnectMethod)(struct ClientContext* context);

typedef struct ClientContext {
  ZPropertiesHandle properties;
  LogBufferHandle logBuffer;
  char* programName;
  int connectTimeout;
  int timeout;
  MsgDefinitionHandle table;
  SessionClientHandle session;
  CleanupHandle cleanup;
  int signSetting;
  CleanupHandle messages;
  ReconnectMethod reconnect;
  void* reconnectArgument;
  int reconnectDepth;
  int isDockerContainer;
} ClientContext;

/* Sets up the context from props (or the configuration file, keys limited to
 * prefixes when given); the level key is tried cut at its last "." until
 * found, then defaultLevel. */
void InitClientContext(ClientContext* context, ZPropertiesHandle props, const char* const* prefixes,
                       const char* destinationKey, const char* defaultDestination, const char* levelKey,
                       const char* defaultLevel);
int FreeClientContext(ClientContext* context);
/* 1 when connected to the agent, 0 otherwise. */
int OpenLUMO2Session(ClientContext* context);
int IsLUMO2SessionClosed(ClientContext* context);
int StartLumo2Logging(ClientContext* context);
void RegisterReconnect(ClientContext* context, ReconnectMethod method, void* argument);
void ClearClientProperties(ZPropertiesHandle* properties);
void FreeMessages(ClientContext* context);
int IsOverrideEnabled(ClientContext* context);
const char* LoadProgramName(ClientContext* context);
void GetProgramName(char* buffer, size_t size);
/* A level name's number: TRACE 0, DEBUG 1, INFO 2, WARN/WARNING 3, ERROR 4; others 2. */
int LevelNameToLevel(const char* name);

/* A new request (header reserve 48) registered for release, or null. */
MsgHandle NewClientMsg(ClientContext* context, MsgType type);
/* Completes and sends request; the reply (registered for release) or null,
 * after which every registered message, the request included, is released. */
MsgHandle Send(ClientContext* context, MsgHandle request, ReconnectMethod reconnect);

const char* ClientGetProperty(ClientContext* context, const char* key, const char* def);
void ClientSetProperty(ClientContext* context, const char* key, const char* value);
int ClientGetPropertyInt(ClientContext* context, const char* key, int def);
int ClientGetPropertyTime(ClientContext* context, const char* key, int defUnit, int defCount);
int ClientGetPropertyBool(ClientContext* context, const char* key, int def);
char** ClientGetValueList(ClientContext* context, const char* key, int* count);
int ClientIsStringInPropertyList(ClientContext* context, const char* key, const char* wanted, const char* defList,
                                 int pattern);
int ClientIsIntegerInPropertyList(ClientContext* context, const char* key, int number, const char* defList);
PropIterator* ClientPropertyIterator(ClientContext* context, const char* prefix);
const char* ClientPropertyNext(ClientContext* context, PropIterator* iterator);

/* Asks the agent to refresh one object: 1 on success (the caller owns *set),
 * else 0 with the agent's status in *status when it answered. */
int SendZoneRefreshObject(ClientContext* context, int type, const char* name, unsigned options, int* status,
                          char*** set);

#ifdef __cplusplus
}
#endif

#endif /* LIB_CLIENT_COMMON_INCLUDE_CLIENT_CONTEXT_H_ */
