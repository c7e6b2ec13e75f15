/* ZLog: the small plain-function log of the C deliverables. One handle writes
 * printf-style messages at a level threshold to syslog, to an existing file,
 * or nowhere. No locks: a handle is a plain record owned by its opener. */
#ifndef LIB_ZORQFW_INCLUDE_LOG_H_
#define LIB_ZORQFW_INCLUDE_LOG_H_

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Message levels; a message is written when its level is at least the
 * handle's level. */
typedef enum ZLogLevel {
  ZLOG_LEVEL_TRACE = 0,
  ZLOG_LEVEL_DEBUG = 1,
  ZLOG_LEVEL_INFO = 2,
  ZLOG_LEVEL_WARNING = 3,
  ZLOG_LEVEL_ERROR = 4,
  ZLOG_LEVEL_FATAL = 5
} ZLogLevel;

/* Status codes of the opening and writing functions. */
enum ZLogStatus {
  ZLOG_OK = 0,
  ZLOG_ERR_NOT_ABSOLUTE = 100, /* the file path does not begin with "/" */
  ZLOG_ERR_NO_MEMORY = 101,    /* the handle could not be allocated */
  ZLOG_ERR_ERRNO = 102         /* a system call failed: see errno */
};

/* Where a handle writes. */
enum ZLogKind { ZLOG_KIND_FILE = 0, ZLOG_KIND_SYSLOG = 1, ZLOG_KIND_NULL = 2 };

/* "TRACE", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL", by level. */
extern const char* const LEVEL_NAMES[6];

struct ZLogRecord {
  char* identity;  /* owned copy of the identity given at open, or null */
  int kind;        /* enum ZLogKind */
  unsigned level;  /* threshold; INFO when opened */
  /* file: the open descriptor (-1 once closed); syslog: 1 when this handle
   * called openlog, else 0; null log: 0 */
  int descriptor;
};
typedef struct ZLogRecord* ZLogHandle;

/* A syslog handle: openlog(copy of identity, LOG_PID | LOG_CONS, facility).
 * Null with *err 101 when memory runs out; err may be null everywhere. */
ZLogHandle OpenSysLog(const char* identity, int facility, int* err);
/* A syslog handle that leaves openlog to syslog's defaults (and so never
 * calls closelog). */
ZLogHandle OpenDefaultSysLog(int* err);
/* A handle that writes nothing. */
ZLogHandle OpenDefaultNullLog(int* err);
/* A handle appending to the existing file at the absolute path (never
 * created): null with 100 for a relative or null path, 102 when the open
 * fails (errno says why), 101 when memory runs out. */
ZLogHandle OpenFileLog(const char* identity, const char* path, int* err);

/* Stores a level of at most 5 and returns the previous one; a higher level
 * changes nothing and returns the current one; a null handle returns 2. */
unsigned ZLogSetLevel(ZLogHandle handle, unsigned level);
/* True for a non-null handle and a level from the handle's level up to 5. */
int ZLogIsLevelEnabled(ZLogHandle handle, unsigned level);
/* Writes one message when the level reaches the threshold (levels above 5
 * are written as INFO). Returns 0, or 102 when a file write failed. Messages
 * are cut to 1022 characters in a file line, 1023 in syslog. */
int ZLogWrite(ZLogHandle handle, unsigned level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
/* Closes the file or (when this handle opened it) syslog and frees the
 * handle. Nothing for null. */
void ZLogClose(ZLogHandle handle);
/* Text of a status code 100, 101 or 102; null for any other code. */
const char* ZLogErr2Str(int code);

/* Formats a message and hands it to syslog at the level's priority (levels
 * above 5 at LOG_INFO); the text is never taken as a format. */
void LogToSys(unsigned level, const char* format, ...) __attribute__((format(printf, 2, 3)));
/* Writes one line "TIME IDENTITY[PID] LEVEL: MESSAGE\n" to descriptor,
 * TIME as "%b %d %T" and a null identity as "unkown". Returns 0 or 102. */
int LogToFile(unsigned level, const char* identity, int descriptor, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));

#ifdef __cplusplus
}
#endif

#endif /* LIB_ZORQFW_INCLUDE_LOG_H_ */
