/* The log buffer of a local RPC client: its log lines become records of a
 * ControlLog2 message shipped to the agent once logging starts, or go to an
 * emergency log when the agent cannot be reached. */
#ifndef LIB_CLIENT_COMMON_INCLUDE_LOGBUFFER_H_
#define LIB_CLIENT_COMMON_INCLUDE_LOGBUFFER_H_

#include <stdint.h>

#include "lib/zorqfw/include/log.h"
#include "lumo2/include/msg.h"
#include "lumo2/include/msgtable.h"
#include "lumo2/include/session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The daemon the texts name: the audit collector in its build (see
 * client_context.h), else the agent. */
#ifdef CLIENT_CONTEXT_COLLECTOR
#define CLIENT_DAEMON_NAME "vesk"
#else
#define CLIENT_DAEMON_NAME "kelvard"
#endif

typedef struct LogBuffer {
  char* programName;
  char* destination;
  int level;
  char* socketPath;
  int connectTimeout;
  int timeout;
  MsgHandle pending;
  MsgDefinitionHandle table;
  SessionClientHandle session;
  int signSetting;
  int started;
  ZLogHandle emergency;
} LogBuffer;
typedef LogBuffer* LogBufferHandle;

/* One record of a ControlLog2 message; its texts are owned. */
typedef struct LogRecord {
  uint32_t when;
  char* program;
  int32_t pid;
  int32_t level;
  char* file;
  int32_t line;
  char* function;
  char* text;
} LogRecord;

/* Reads the next record of message: 0, MSG_AT_MSG_END after the last one, or
 * the failing read's status. The fields read so far are kept either way;
 * LogRecordClear frees them. */
int LogBufferReadRecord(MsgHandle message, LogRecord* record);
void LogRecordClear(LogRecord* record);

/* Copies the three texts; null with status 2 without memory. */
LogBufferHandle LogBufferNew(const char* programName, const char* destination, int level, const char* socketPath,
                             int connectTimeout, int timeout, MsgDefinitionHandle table, int signSetting,
                             int* status);
int LogBufferIsLevelEnabled(LogBufferHandle buffer, int level);
/* 0; 1 when the record could not be added; once started, the send's status. */
int LogBufferWrite2(LogBufferHandle buffer, int level, const char* file, int line, const char* function,
                    const char* format, ...) __attribute__((format(printf, 6, 7)));
int LogBufferWrite(LogBufferHandle buffer, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
int LogBufferStartLogging(LogBufferHandle buffer);
int LogBufferReconnect(LogBufferHandle buffer);
/* Completes a pending message, copies its records to the emergency log and
 * frees everything. */
int LogBufferClose(LogBufferHandle buffer);
/* Opens the emergency log of the buffer's destination (once). */
void LogBufferOpenEmergency(LogBufferHandle buffer);

#ifdef __cplusplus
}
#endif

#endif /* LIB_CLIENT_COMMON_INCLUDE_LOGBUFFER_H_ */
