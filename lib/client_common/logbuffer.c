/* The client log buffer: records of ControlLog2 messages, or the emergency log. */
#include "lib/client_common/include/logbuffer.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#define LOG_TEXT_SIZE 1024

LogBufferHandle LogBufferNew(const char* programName, const char* destination, int level, const char* socketPath,
                             int connectTimeout, int timeout, MsgDefinitionHandle table, int signSetting,
                             int* status) {
  LogBufferHandle b = (LogBufferHandle)calloc(1, sizeof(LogBuffer));
  if (b != NULL) {
    b->programName = programName == NULL ? NULL : strdup(programName);
    b->destination = destination == NULL ? NULL : strdup(destination);
    b->socketPath = socketPath == NULL ? NULL : strdup(socketPath);
  }
  if (b == NULL || (programName != NULL && b->programName == NULL) ||
      (destination != NULL && b->destination == NULL) || (socketPath != NULL && b->socketPath == NULL)) {
    if (b != NULL) {
      free(b->programName);
      free(b->destination);
      free(b->socketPath);
      free(b);
    }
    if (status != NULL) *status = 2;
    return NULL;
  }
  b->level = level;
  b->connectTimeout = connectTimeout;
  b->timeout = timeout;
  b->table = table;
  b->signSetting = signSetting;
  if (status != NULL) *status = 0;
  return b;
}

int LogBufferIsLevelEnabled(LogBufferHandle buffer, int level) { return buffer != NULL && level >= buffer->level; }

typedef struct Facility {
  const char* name;
  int code;
} Facility;

static const Facility kFacilities[] = {
    {"auth", LOG_AUTH},     {"cron", LOG_CRON},       {"daemon", LOG_DAEMON}, {"kern", LOG_KERN},
    {"lpr", LOG_LPR},       {"mail", LOG_MAIL},       {"news", LOG_NEWS},     {"security", LOG_AUTH},
    {"syslog", LOG_SYSLOG}, {"user", LOG_USER},       {"uucp", LOG_UUCP},     {"local0", LOG_LOCAL0},
    {"local1", LOG_LOCAL1}, {"local2", LOG_LOCAL2},   {"local3", LOG_LOCAL3}, {"local4", LOG_LOCAL4},
    {"local5", LOG_LOCAL5}, {"local6", LOG_LOCAL6},   {"local7", LOG_LOCAL7}, {"authpriv", LOG_AUTHPRIV},
    {"ftp", LOG_FTP},
};

void LogBufferOpenEmergency(LogBufferHandle b) {
  if (b == NULL || b->emergency != NULL) return;
  const char* d = b->destination;
  int err = 0;
  char failure[LOG_TEXT_SIZE];
  int failureLevel = -1;
  if (d == NULL || strcmp(d, "syslog") == 0) {
    b->emergency = OpenDefaultNullLog(&err);
  } else if (strncmp(d, "file ", 5) == 0) {
    b->emergency = OpenFileLog(b->programName, d + 5, &err);
    if (b->emergency == NULL) {
      snprintf(failure, sizeof(failure), "Failed to open file log '%s': %s", d + 5, ZLogErr2Str(err));
      failureLevel = ZLOG_LEVEL_DEBUG;
    }
  } else {
    const Facility* f = NULL;
    for (size_t i = 0; i < sizeof(kFacilities) / sizeof(kFacilities[0]); ++i) {
      if (strcmp(kFacilities[i].name, d) == 0) f = &kFacilities[i];
    }
    if (f == NULL) {
      snprintf(failure, sizeof(failure), "Illegal value for log destination '%s': Illegal syslog facility name", d);
      failureLevel = ZLOG_LEVEL_ERROR;
    } else {
      b->emergency = OpenSysLog(b->programName, f->code, &err);
      if (b->emergency == NULL) {
        snprintf(failure, sizeof(failure), "Failed to open syslog facility '%s': %s", d, ZLogErr2Str(err));
        failureLevel = ZLOG_LEVEL_ERROR;
      }
    }
  }
  if (b->emergency == NULL) b->emergency = OpenDefaultNullLog(&err);
  if (b->emergency != NULL) ZLogSetLevel(b->emergency, (unsigned)(b->level < 0 ? 0 : b->level));
  if (failureLevel >= 0) LogBufferWrite(b, failureLevel, "%s", failure);
}

static int appendRecord(MsgHandle m, uint32_t when, const char* program, int32_t pid, int32_t level,
                        const char* file, int32_t line, const char* function, const char* text) {
  int st = MsgWriteUInt32(m, when);
  if (st == 0) st = MsgWriteString(m, program);
  if (st == 0) st = MsgWriteInt32(m, pid);
  if (st == 0) st = MsgWriteInt32(m, level);
  if (st == 0) st = MsgWriteString(m, file);
  if (st == 0) st = MsgWriteInt32(m, line);
  if (st == 0) st = MsgWriteString(m, function);
  if (st == 0) st = MsgWriteString(m, text);
  return st;
}

int LogBufferReadRecord(MsgHandle m, LogRecord* r) {
  memset(r, 0, sizeof(*r));
  int st = MsgReadUInt32(m, &r->when);
  if (st == 0) st = MsgReadString(m, &r->program);
  if (st == 0) st = MsgReadInt32(m, &r->pid);
  if (st == 0) st = MsgReadInt32(m, &r->level);
  if (st == 0) st = MsgReadString(m, &r->file);
  if (st == 0) st = MsgReadInt32(m, &r->line);
  if (st == 0) st = MsgReadString(m, &r->function);
  if (st == 0) st = MsgReadString(m, &r->text);
  return st;
}

void LogRecordClear(LogRecord* r) {
  free(r->program);
  free(r->file);
  free(r->function);
  free(r->text);
  memset(r, 0, sizeof(*r));
}

/* Writes the records of a completed message to the emergency log. */
static int copyRecords(LogBufferHandle b, MsgHandle m) {
  for (;;) {
    LogRecord r;
    int st = LogBufferReadRecord(m, &r);
    if (st == 0 && r.text != NULL) ZLogWrite(b->emergency, (unsigned)r.level, "%s", r.text);
    LogRecordClear(&r);
    if (st == MSG_AT_MSG_END) return 0;
    if (st != 0) return st;
  }
}

/* Completes the pending message (when still being built) and copies it. */
static int divertPending(LogBufferHandle b) {
  if (b->pending == NULL) return 0;
  if (b->pending->state == MSG_STATE_BUILDING) MsgComplete(b->pending);
  return copyRecords(b, b->pending);
}

static int connectAndSend(LogBufferHandle b) {
  int st = 0;
  if (b->session == NULL) {
    b->session = SessionConnectWithTimeout(b->socketPath, b->table, b->connectTimeout, b->connectTimeout, 5,
                                           b->signSetting, &st);
  }
  if (b->session == NULL) {
    LogBufferOpenEmergency(b);
    LogBufferWrite(b, ZLOG_LEVEL_DEBUG, "Failed to open logging connection to " CLIENT_DAEMON_NAME " through '%s': %s",
                   b->socketPath == NULL ? "" : b->socketPath, SessionErr2Str(st));
    divertPending(b);
  } else {
    st = appendRecord(b->pending, 0, NULL, 0, 0, NULL, 0, NULL, NULL);
    if (st == 0) st = MsgComplete(b->pending);
    MsgHandle reply = NULL;
    if (st == 0) reply = SessionSendWithTimeout(b->session, b->pending, b->timeout, &st);
    MsgFree(reply);
    if (st != 0) {
      SessionClientClose(b->session);
      b->session = NULL;
      LogBufferOpenEmergency(b);
      LogBufferWrite(b, ZLOG_LEVEL_WARNING, "Failed to send log message: %s", SessionErr2Str(st));
      divertPending(b);
    }
  }
  MsgFree(b->pending);
  b->pending = NULL;
  return st;
}

static int writeV(LogBufferHandle b, int level, const char* file, int line, const char* function, const char* format,
                  va_list ap) {
  if (!LogBufferIsLevelEnabled(b, level)) return 0;
  char text[LOG_TEXT_SIZE];
  vsnprintf(text, sizeof(text), format, ap);
  if (b->emergency != NULL) {
    ZLogWrite(b->emergency, (unsigned)level, "%s", text);
    return 0;
  }
  if (b->pending == NULL) {
    int st = 0;
    b->pending = MsgNew(ControlLog2, MSG_REQUEST, b->table, LUMO2_HEADER_LEN_V5, &st);
    if (b->pending == NULL) return 1;
  }
  if (appendRecord(b->pending, (uint32_t)time(NULL), b->programName, (int32_t)getpid(), level, file, line, function,
                   text) != 0)
    return 1;
  if (b->started) return connectAndSend(b);
  return 0;
}

int LogBufferWrite2(LogBufferHandle buffer, int level, const char* file, int line, const char* function,
                    const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int st = writeV(buffer, level, file, line, function, format, ap);
  va_end(ap);
  return st;
}

int LogBufferWrite(LogBufferHandle buffer, int level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int st = writeV(buffer, level, NULL, 0, NULL, format, ap);
  va_end(ap);
  return st;
}

int LogBufferStartLogging(LogBufferHandle buffer) {
  if (buffer == NULL) return 0;
  buffer->started = 1;
  if (buffer->pending != NULL && buffer->emergency == NULL) return connectAndSend(buffer);
  return 0;
}

int LogBufferReconnect(LogBufferHandle buffer) {
  if (buffer == NULL || buffer->session == NULL) return 0;
  SessionClientClose(buffer->session);
  int st = 0;
  buffer->session = SessionConnectWithTimeout(buffer->socketPath, buffer->table, buffer->connectTimeout,
                                              buffer->connectTimeout, 5, buffer->signSetting, &st);
  return st;
}

int LogBufferClose(LogBufferHandle buffer) {
  if (buffer == NULL) return 0;
  int st = 0;
  if (buffer->pending != NULL) {
    LogBufferOpenEmergency(buffer);
    st = divertPending(buffer);
    MsgFree(buffer->pending);
  }
  SessionClientClose(buffer->session);
  ZLogClose(buffer->emergency);
  free(buffer->programName);
  free(buffer->destination);
  free(buffer->socketPath);
  free(buffer);
  return st;
}
