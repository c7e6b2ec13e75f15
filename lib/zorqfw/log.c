/* ZLog: syslog, file and null log handles. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "lib/zorqfw/include/log.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

const char* const LEVEL_NAMES[6] = {"TRACE", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};

static const int SYSLOG_PRIORITIES[6] = {LOG_DEBUG, LOG_DEBUG, LOG_INFO, LOG_WARNING, LOG_ERR, LOG_EMERG};

enum {
  ZLOG_LEVEL_COUNT = 6,
  ZLOG_MESSAGE_SIZE = 1024, /* message buffers: 1023 characters and NUL */
  ZLOG_TIME_SIZE = 128,
  ZLOG_LINE_SIZE = 2048
};

static void setStatus(int* err, int code) {
  if (err) *err = code;
}

/* The name written for a level: levels beyond the table are written as INFO. */
static const char* levelName(unsigned level) {
  return level < ZLOG_LEVEL_COUNT ? LEVEL_NAMES[level] : LEVEL_NAMES[ZLOG_LEVEL_INFO];
}

/* A handle record of the given kind at level INFO; the identity is copied
 * (null stays null). Null when memory runs out. */
static ZLogHandle newHandle(const char* identity, int kind, int descriptor) {
  ZLogHandle handle = (ZLogHandle)calloc(1, sizeof(*handle));
  if (!handle) return NULL;
  if (identity) {
    handle->identity = strdup(identity);
    if (!handle->identity) {
      free(handle);
      return NULL;
    }
  }
  handle->kind = kind;
  handle->level = ZLOG_LEVEL_INFO;
  handle->descriptor = descriptor;
  return handle;
}

ZLogHandle OpenSysLog(const char* identity, int facility, int* err) {
  ZLogHandle handle = newHandle(identity, ZLOG_KIND_SYSLOG, 1);
  if (!handle) {
    setStatus(err, ZLOG_ERR_NO_MEMORY);
    return NULL;
  }
  /* openlog keeps the pointer: the handle's copy lives until ZLogClose. */
  openlog(handle->identity, LOG_PID | LOG_CONS, facility);
  setStatus(err, ZLOG_OK);
  return handle;
}

ZLogHandle OpenDefaultSysLog(int* err) {
  ZLogHandle handle = newHandle(NULL, ZLOG_KIND_SYSLOG, 0);
  setStatus(err, handle ? ZLOG_OK : ZLOG_ERR_NO_MEMORY);
  return handle;
}

ZLogHandle OpenDefaultNullLog(int* err) {
  ZLogHandle handle = newHandle(NULL, ZLOG_KIND_NULL, 0);
  setStatus(err, handle ? ZLOG_OK : ZLOG_ERR_NO_MEMORY);
  return handle;
}

ZLogHandle OpenFileLog(const char* identity, const char* path, int* err) {
  ZLogHandle handle;
  int fd;
  if (!path || path[0] != '/') {
    setStatus(err, ZLOG_ERR_NOT_ABSOLUTE);
    return NULL;
  }
  fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    setStatus(err, ZLOG_ERR_ERRNO);
    return NULL;
  }
  handle = newHandle(identity, ZLOG_KIND_FILE, fd);
  if (!handle) {
    close(fd);
    setStatus(err, ZLOG_ERR_NO_MEMORY);
    return NULL;
  }
  setStatus(err, ZLOG_OK);
  return handle;
}

unsigned ZLogSetLevel(ZLogHandle handle, unsigned level) {
  unsigned previous;
  if (!handle) return ZLOG_LEVEL_INFO;
  previous = handle->level;
  if (level <= ZLOG_LEVEL_FATAL) handle->level = level;
  return previous;
}

int ZLogIsLevelEnabled(ZLogHandle handle, unsigned level) {
  return handle && level <= ZLOG_LEVEL_FATAL && level >= handle->level;
}

int ZLogWrite(ZLogHandle handle, unsigned level, const char* format, ...) {
  va_list args;
  int rc = ZLOG_OK;
  if (!handle || level < handle->level) return ZLOG_OK;
  if (handle->kind == ZLOG_KIND_FILE) {
    if (handle->descriptor == -1) return ZLOG_OK;
    va_start(args, format);
    rc = LogToFile(level, handle->identity, handle->descriptor, format, args);
    va_end(args);
  } else if (handle->kind == ZLOG_KIND_SYSLOG) {
    char message[ZLOG_MESSAGE_SIZE];
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    if (level > ZLOG_LEVEL_FATAL) level = ZLOG_LEVEL_INFO;
    LogToSys(level, "%s: %s", LEVEL_NAMES[level], message);
  }
  return rc;
}

void ZLogClose(ZLogHandle handle) {
  if (!handle) return;
  if (handle->kind == ZLOG_KIND_FILE) {
    if (handle->descriptor > 0) close(handle->descriptor);
    handle->descriptor = -1;
  } else if (handle->kind == ZLOG_KIND_SYSLOG && handle->descriptor != 0) {
    closelog();
  }
  free(handle->identity);
  free(handle);
}

const char* ZLogErr2Str(int code) {
  switch (code) {
    case ZLOG_ERR_NOT_ABSOLUTE:
      return "An absolute pathname was not given";
    case ZLOG_ERR_NO_MEMORY:
      return "Out of memory";
    case ZLOG_ERR_ERRNO:
      return "Refer to errno for details";
    default:
      return NULL;
  }
}

void LogToSys(unsigned level, const char* format, ...) {
  char message[ZLOG_MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  syslog(level < ZLOG_LEVEL_COUNT ? SYSLOG_PRIORITIES[level] : LOG_INFO, "%s", message);
}

int LogToFile(unsigned level, const char* identity, int descriptor, const char* format, va_list args) {
  char when[ZLOG_TIME_SIZE];
  char message[ZLOG_MESSAGE_SIZE];
  char line[ZLOG_LINE_SIZE];
  struct tm local;
  time_t now = time(NULL);
  size_t length;
  size_t written = 0;
  int n;

  if (!localtime_r(&now, &local) || strftime(when, sizeof(when), "%b %d %T", &local) == 0)
    snprintf(when, sizeof(when), "%s", "<Time Error>");
  /* One byte short of the buffer: a file line carries at most 1022
   * characters of message. */
  vsnprintf(message, sizeof(message) - 1, format, args);
  n = snprintf(line, sizeof(line) - 1, "%s %s[%d] %s: %s\n", when, identity ? identity : "unkown",
               (int)getpid(), levelName(level), message);
  if (n < 0) return ZLOG_ERR_ERRNO;
  length = strlen(line);
  while (written < length) {
    ssize_t rc = write(descriptor, line + written, length - written);
    if (rc < 0) return ZLOG_ERR_ERRNO;
    written += (size_t)rc;
  }
  return ZLOG_OK;
}
