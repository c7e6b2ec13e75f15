/* The client context of the local RPC library: configuration, connection
 * settings, the message table, the session to the daemon, messages to
 * release and the log buffer, with the property accessors and the request
 * helpers every client call uses.
 *
 * One source serves two builds. The agent's build (the default) reads
 * "/etc/morvex/morvex.conf" through ZProps and talks to kelvard. The audit
 * collector's build, selected by defining CLIENT_CONTEXT_COLLECTOR (the NSS
 * module's targets do), reads "/etc/pelquin/pelquin.conf" through the ZFW
 * property object and talks to vesk: there the caller hands InitClientContext
 * the message table and the log message type, and the property accessors are
 * the module's own (nss/nss_props.c). */
#ifndef LIB_CLIENT_COMMON_INCLUDE_CLIENT_CONTEXT_H_
#define LIB_CLIENT_COMMON_INCLUDE_CLIENT_CONTEXT_H_

#include <stddef.h>

#include "lib/client_common/include/cleanup.h"
#include "lib/client_common/include/container.h"
#include "lib/client_common/include/logbuffer.h"
#include "lumo2/include/msg.h"
#include "lumo2/include/session.h"

#ifdef CLIENT_CONTEXT_COLLECTOR
#include "lib/zorqfw/include/zproperties2.h"
#else
#include "lumo2/include/zprops.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef CLIENT_CONTEXT_COLLECTOR
typedef ZFWProperties* ClientPropertiesHandle;
#define CLIENT_CONF_FILE "/etc/pelquin/pelquin.conf"
#define CLIENT_SOCKET_KEY "vesk.socket"
#define CLIENT_SOCKET_DEFAULT "/var/pelquin/audit"
#else
typedef ZPropertiesHandle ClientPropertiesHandle;
#define CLIENT_CONF_FILE "/etc/morvex/morvex.conf"
#define CLIENT_SOCKET_KEY "kelvard.clients.socket2"
#define CLIENT_SOCKET_DEFAULT "/var/morvex/daemon2"
#endif
#define CLIENT_TIMEOUT_KEY "lumo.timeout"
#define CLIENT_CONNECT_TIMEOUT_KEY "lumo.connect.timeout"
#define CLIENT_SIGNING_KEY "lumo2.message.signing"

struct ClientContext;
typedef int (*ReconnectMethod)(struct ClientContext* context);

typedef struct ClientContext {
  ClientPropertiesHandle properties;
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
 * prefixes when given; the collector's build ignores prefixes and keeps a
 * file it loaded itself as the context's own); the level key is tried cut at
 * its last "." until found, then defaultLevel. The collector's build takes
 * the message table and the log message type (which is always ControlLog2)
 * first. */
void InitClientContext(ClientContext* context,
#ifdef CLIENT_CONTEXT_COLLECTOR
                       MsgDefinitionHandle table, int logType,
#endif
                       ClientPropertiesHandle props, const char* const* prefixes, const char* destinationKey,
                       const char* defaultDestination, const char* levelKey, const char* defaultLevel);
int FreeClientContext(ClientContext* context);
/* 1 when connected to the agent, 0 otherwise. */
int OpenLUMO2Session(ClientContext* context);
int IsLUMO2SessionClosed(ClientContext* context);
int StartLumo2Logging(ClientContext* context);
void RegisterReconnect(ClientContext* context, ReconnectMethod method, void* argument);
void ClearClientProperties(ClientPropertiesHandle* properties);
void FreeMessages(ClientContext* context);
/* 1 when ZAV_OVERRIDE_MODE is exactly "1" in the environment of a program
 * that does not run set-uid or set-gid (read with secure_getenv); a null
 * context is allowed (no trace line). */
int IsOverrideEnabled(ClientContext* context);
const char* LoadProgramName(ClientContext* context);
void GetProgramName(char* buffer, size_t size);
/* A level name's number: TRACE 0, DEBUG 1, INFO 2, WARN/WARNING 3, ERROR 4; others 2. */
int LevelNameToLevel(const char* name);

#ifndef CLIENT_CONTEXT_COLLECTOR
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
#else
/* The collector build's accessors over the ZFW property object: each answers
 * its default with status 0 when the context has none; a failing read writes
 * the configuration-error report at ERROR and answers null / 0, not the
 * default. */
const char* ClientGetProperty(ClientContext* context, const char* key, const char* def);
int ClientGetPropertyInt(ClientContext* context, const char* key, int def);
int ClientGetPropertyBool(ClientContext* context, const char* key, int def);
int ClientIsStringInPropertyList(ClientContext* context, const char* key, const char* wanted, const char* defList);
#endif

#ifdef __cplusplus
}
#endif

#endif /* LIB_CLIENT_COMMON_INCLUDE_CLIENT_CONTEXT_H_ */
