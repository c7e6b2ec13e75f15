/* The audit NSS module's view of the client context: the shared context of
 * lib/client_common built for the audit collector (its ZFW property object
 * over "/etc/pelquin/pelquin.conf", the collector's socket and table, the log
 * buffer whose lines reach the collector as ControlLog2 records), with the
 * module's property accessors, its configuration-error report and its level
 * names. */
#ifndef NSS_INCLUDE_NSS_CONTEXT_H_
#define NSS_INCLUDE_NSS_CONTEXT_H_

/* The module's targets define this; a source that saw the agent's build of
 * the context first cannot use the module's. */
#if defined(LIB_CLIENT_COMMON_INCLUDE_CLIENT_CONTEXT_H_) && !defined(CLIENT_CONTEXT_COLLECTOR)
#error "the agent's client context was included before the NSS module's"
#endif
#ifndef CLIENT_CONTEXT_COLLECTOR
#define CLIENT_CONTEXT_COLLECTOR 1
#endif

#include "lib/client_common/include/client_context.h"
#include "lib/client_common/include/logbuffer.h"
#include "lib/zorqfw/include/zproperties2.h"
#include "lumo2/include/msgtable.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PQ_CONF_FILE CLIENT_CONF_FILE
#define PQ_SOCKET_KEY CLIENT_SOCKET_KEY
#define PQ_SOCKET_DEFAULT CLIENT_SOCKET_DEFAULT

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
