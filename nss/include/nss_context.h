/* The per-call client context of the audit NSS module: the module's ZFW
 * property object ("/etc/pelquin/pelquin.conf"), connection settings for the
 * audit collector, its message table and the log buffer whose lines reach the
 * collector as ControlLog2 records; with the property accessors over ZFW. */
#ifndef NSS_INCLUDE_NSS_CONTEXT_H_
#define NSS_INCLUDE_NSS_CONTEXT_H_

#include "lib/client_common/include/logbuffer.h"
#include "lib/zorqfw/include/zproperties2.h"
#include "lumo2/include/msgtable.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PQ_CONF_FILE "/etc/pelquin/pelquin.conf"
#define PQ_SOCKET_KEY "vesk.socket"
#define PQ_SOCKET_DEFAULT "/var/pelquin/audit"

typedef struct ClientContext {
  ZFWProperties* properties;
  LogBufferHandle logBuffer;
  char* programName;
  int connectTimeout;
  int timeout;
  MsgDefinitionHandle table;
  int signSetting;
  int isDockerContainer;
} ClientContext;

/* Sets up context over props (loads PQ_CONF_FILE itself when null; the
 * context then owns that object). logType and unused are kept for the call
 * shape; the log buffer always writes ControlLog2. */
void InitClientContext(ClientContext* context, MsgDefinitionHandle table, int logType, ZFWProperties* props,
                       int unused, const char* destinationKey, const char* defaultDestination, const char* levelKey,
                       const char* defaultLevel);
/* Frees the log buffer (shipping what is pending) and the property object
 * unless it was detached with ClearClientProperties. */
int FreeClientContext(ClientContext* context);
int StartLumo2Logging(ClientContext* context);
void ClearClientProperties(ZFWProperties** properties);

/* Each reads the context's property object, or answers the default with
 * status 0 when there is none; a failing read writes the configuration-error
 * report at ERROR and answers null / 0, not the default. */
const char* ClientGetProperty(ClientContext* context, const char* key, const char* def);
int ClientGetPropertyInt(ClientContext* context, const char* key, int def);
int ClientGetPropertyBool(ClientContext* context, const char* key, int def);
int ClientIsStringInPropertyList(ClientContext* context, const char* key, const char* wanted, const char* defList);

/* A level name's ZLog level, matched exactly (with case): TRACE 0, DEBUG 1,
 * INFO 2, WARNING 3, ERROR 4, FATAL 5; anything else, null included, 2. */
int NssLevelFromName(const char* name);

/* Writes the one or two lines that explain a ZFW status for name (a file or
 * a key) at level; nothing for status 0. */
void ReportConfigError(ClientContext* context, int level, int status, const char* name);

#define NSS_LOG(ctx, level, ...)                                                               \
  do {                                                                                         \
    if ((ctx) != NULL)                                                                         \
      LogBufferWrite2((ctx)->logBuffer, (level), __FILE__, __LINE__, __func__, __VA_ARGS__); \
  } while (0)

#ifdef __cplusplus
}
#endif

#endif /* NSS_INCLUDE_NSS_CONTEXT_H_ */
