/* Stand-in for the audit collector's client library: the "Atapi" entry points
 * that the audit trail loads at run time, driven by environment variables so
 * that tests can choose its behaviour and read back what it was asked.
 *
 *   ATAPI_STANDIN_RECORD        file to which one line per call is appended
 *   ATAPI_STANDIN_VERSION       the library's version "major.minor.patch"
 *                               (default 1.0.0)
 *   ATAPI_STANDIN_MIN_VERSION   the oldest caller version it accepts
 *                               (default 1.0.0)
 *   ATAPI_STANDIN_INSTALLATION  the installation name; unset: none is given
 *   ATAPI_STANDIN_FAIL          commands that fail, "Send=1,Connect=*": the
 *                               first n calls of that command fail (* every call)
 *   ATAPI_STANDIN_FAIL_RC       result of a failing command (default 7)
 *   ATAPI_STANDIN_ERRNO         atapiErrno stored by a failing command
 *                               (default 104)
 *
 * Record lines (fields separated by '|'):
 *   load / unload                       the library was mapped / unmapped
 *   query|<entry point>                 a version query
 *   installation                        an installation-name query
 *   Connect|errno=<in>|pad=<ok|bad>|rc=<rc>
 *   Disconnect|rc=<rc>
 *   Send|<product>|<category>|<event>|<sec>.<usec>|<machine>|<user>|sid=<null|set>
 *       |<session or (null)>|<pid>|errno=<in>|pad=<ok|bad>|<count>[|<type>:<value>...]|rc=<rc>
 *   <command>|badtype                   the record did not carry its type name
 *   overlap                             a command began while another was running
 * Parameter values: 4-byte ints signed decimal (type 2 unsigned), 8-byte
 * integers decimal (type 6 signed), doubles "%g", texts as they are,
 * timevals <sec>.<usec>, a missing value "null".
 *
 * Built with ATAPI_STANDIN_WITHOUT_INSTALLATION_NAME or
 * ATAPI_STANDIN_WITHOUT_COMMAND, the library lacks that entry point. */
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

/* The records as the caller lays them out (x86-64). */
struct ParamEntry {
  int32_t type;
  int32_t padding;
  const void* value;
};

struct SendArgs {
  const char* typeName;
  const char* productName;
  const char* categoryName;
  int32_t eventId;
  int32_t padding1;
  const struct timeval* eventTime;
  const char* machineName;
  const char* userName;
  const char* userSid;
  const char* sessionId;
  uint64_t processId;
  int32_t paramCount;
  int32_t padding2;
  const struct ParamEntry* params;
  int32_t atapiErrno;
  int32_t padding3;
};

struct ConnectArgs {
  const char* typeName;
  int32_t atapiErrno;
  int32_t padding;
};

struct DisconnectArgs {
  const char* typeName;
};

/* A growing line, written with one write so that lines never interleave. */
struct Line {
  char* text;
  size_t used;
  size_t size;
};

static void lineAdd(struct Line* line, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

static void lineAdd(struct Line* line, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(NULL, 0, fmt, args);
  va_end(args);
  if (n > 0) {
    if (line->used + (size_t)n + 2 > line->size) {
      size_t size = (line->used + (size_t)n + 2) * 2;
      char* grown = realloc(line->text, size);
      if (grown == NULL) {
        va_end(again);
        return;
      }
      line->text = grown;
      line->size = size;
    }
    vsnprintf(line->text + line->used, line->size - line->used, fmt, again);
    line->used += (size_t)n;
  }
  va_end(again);
}

static void lineWrite(struct Line* line) {
  const char* path = getenv("ATAPI_STANDIN_RECORD");
  lineAdd(line, "%s", "");
  if (path != NULL && *path != '\0' && line->text != NULL) {
    line->text[line->used++] = '\n';
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ssize_t written = write(fd, line->text, line->used);
      (void)written;
      close(fd);
    }
  }
  free(line->text);
  line->text = NULL;
  line->used = line->size = 0;
}

static void record(const char* text) {
  struct Line line = {NULL, 0, 0};
  lineAdd(&line, "%s", text);
  lineWrite(&line);
}

__attribute__((constructor)) static void standinLoad(void) { record("load"); }
__attribute__((destructor)) static void standinUnload(void) { record("unload"); }

static unsigned versionPart(const char* variable, int part) {
  const char* text = getenv(variable);
  unsigned parts[3] = {1, 0, 0};
  if (text != NULL) sscanf(text, "%u.%u.%u", &parts[0], &parts[1], &parts[2]);
  return parts[part];
}

static unsigned query(const char* name, const char* variable, int part) {
  struct Line line = {NULL, 0, 0};
  lineAdd(&line, "query|%s", name);
  lineWrite(&line);
  return versionPart(variable, part);
}

EXPORT unsigned AtapiGetVerMajor(void) { return query("AtapiGetVerMajor", "ATAPI_STANDIN_VERSION", 0); }
EXPORT unsigned AtapiGetVerMinor(void) { return query("AtapiGetVerMinor", "ATAPI_STANDIN_VERSION", 1); }
EXPORT unsigned AtapiGetVerPatch(void) { return query("AtapiGetVerPatch", "ATAPI_STANDIN_VERSION", 2); }
EXPORT unsigned AtapiGetMinSupportVerMajor(void) {
  return query("AtapiGetMinSupportVerMajor", "ATAPI_STANDIN_MIN_VERSION", 0);
}
EXPORT unsigned AtapiGetMinSupportVerMinor(void) {
  return query("AtapiGetMinSupportVerMinor", "ATAPI_STANDIN_MIN_VERSION", 1);
}
EXPORT unsigned AtapiGetMinSupportVerPatch(void) {
  return query("AtapiGetMinSupportVerPatch", "ATAPI_STANDIN_MIN_VERSION", 2);
}

#ifndef ATAPI_STANDIN_WITHOUT_INSTALLATION_NAME
EXPORT int AtapiGetInstallationName(char** name, int* error) {
  record("installation");
  const char* text = getenv("ATAPI_STANDIN_INSTALLATION");
  *error = 0;
  if (text != NULL) *name = strdup(text);
  return 0;
}
#endif

#ifndef ATAPI_STANDIN_WITHOUT_COMMAND

/* Calls of each command so far. */
static int g_calls[3];

/* Whether call number n (from 0) of the command fails. */
static int shouldFail(const char* command, int n) {
  const char* failures = getenv("ATAPI_STANDIN_FAIL");
  size_t len = strlen(command);
  while (failures != NULL && *failures != '\0') {
    if (strncmp(failures, command, len) == 0 && failures[len] == '=') {
      const char* count = failures + len + 1;
      if (*count == '*') return 1;
      return n < atoi(count);
    }
    failures = strchr(failures, ',');
    if (failures != NULL) ++failures;
  }
  return 0;
}

static int envInt(const char* variable, int def) {
  const char* text = getenv(variable);
  return text != NULL && *text != '\0' ? atoi(text) : def;
}

static int outcome(const char* command, int index, int32_t* atapiErrno) {
  if (!shouldFail(command, g_calls[index]++)) return 0;
  if (atapiErrno != NULL) *atapiErrno = envInt("ATAPI_STANDIN_ERRNO", 104);
  return envInt("ATAPI_STANDIN_FAIL_RC", 7);
}

static void addValue(struct Line* line, const struct ParamEntry* entry) {
  const void* v = entry->value;
  if (v == NULL) {
    lineAdd(line, "|%d:null", entry->type);
    return;
  }
  switch (entry->type) {
    case 2:
      lineAdd(line, "|%d:%u", entry->type, *(const uint32_t*)v);
      break;
    case 1: case 4: case 5: case 10: case 11:
      lineAdd(line, "|%d:%d", entry->type, *(const int32_t*)v);
      break;
    case 3:
      lineAdd(line, "|%d:%llu", entry->type, (unsigned long long)*(const uint64_t*)v);
      break;
    case 6:
      lineAdd(line, "|%d:%lld", entry->type, (long long)*(const int64_t*)v);
      break;
    case 7:
      lineAdd(line, "|%d:%g", entry->type, *(const double*)v);
      break;
    case 8:
      lineAdd(line, "|%d:%s", entry->type, (const char*)v);
      break;
    case 12: {
      const struct timeval* tv = v;
      lineAdd(line, "|%d:%lld.%06lld", entry->type, (long long)tv->tv_sec, (long long)tv->tv_usec);
      break;
    }
    default:
      lineAdd(line, "|%d:?", entry->type);
      break;
  }
}

static const char* text(const char* s) { return s != NULL ? s : "(null)"; }

/* Commands in progress: the caller must never let two overlap. */
static int g_inflight;

static int command(const char* command, void* args);

EXPORT int AtapiCommand(const char* command_, void* args) {
  if (__atomic_add_fetch(&g_inflight, 1, __ATOMIC_SEQ_CST) > 1) record("overlap");
  /* A short stay inside the library widens the window in which an unguarded
   * caller would overlap. */
  struct timespec stay = {0, 200 * 1000};
  nanosleep(&stay, NULL);
  int rc = command(command_, args);
  __atomic_sub_fetch(&g_inflight, 1, __ATOMIC_SEQ_CST);
  return rc;
}

static int command(const char* command, void* args) {
  struct Line line = {NULL, 0, 0};
  int rc = 0;
  if (command == NULL || args == NULL) {
    record("command|null");
    return 22;
  }
  if (strcmp(command, "Send") == 0) {
    struct SendArgs* send = args;
    if (send->typeName == NULL || strcmp(send->typeName, "AtapiSendArgs") != 0) {
      record("Send|badtype");
      return 22;
    }
    int32_t before = send->atapiErrno;
    int padOk = send->padding1 == 0 && send->padding2 == 0 && send->padding3 == 0;
    for (int i = 0; i < send->paramCount && send->params != NULL; ++i)
      if (send->params[i].padding != 0) padOk = 0;
    rc = outcome("Send", 0, &send->atapiErrno);
    lineAdd(&line, "Send|%s|%s|%d|", text(send->productName), text(send->categoryName), send->eventId);
    if (send->eventTime != NULL)
      lineAdd(&line, "%lld.%06lld", (long long)send->eventTime->tv_sec, (long long)send->eventTime->tv_usec);
    else
      lineAdd(&line, "(null)");
    lineAdd(&line, "|%s|%s|sid=%s|%s|%llu|errno=%d|pad=%s|%d", text(send->machineName), text(send->userName),
            send->userSid == NULL ? "null" : "set", text(send->sessionId), (unsigned long long)send->processId,
            before, padOk ? "ok" : "bad", send->paramCount);
    for (int i = 0; i < send->paramCount && send->params != NULL; ++i) addValue(&line, &send->params[i]);
  } else if (strcmp(command, "Connect") == 0) {
    struct ConnectArgs* connect = args;
    if (connect->typeName == NULL || strcmp(connect->typeName, "AtapiConnectArgs") != 0) {
      record("Connect|badtype");
      return 22;
    }
    int32_t before = connect->atapiErrno;
    int padOk = connect->padding == 0;
    rc = outcome("Connect", 1, &connect->atapiErrno);
    lineAdd(&line, "Connect|errno=%d|pad=%s", before, padOk ? "ok" : "bad");
  } else if (strcmp(command, "Disconnect") == 0) {
    struct DisconnectArgs* disconnect = args;
    if (disconnect->typeName == NULL || strcmp(disconnect->typeName, "AtapiDisconnectArgs") != 0) {
      record("Disconnect|badtype");
      return 22;
    }
    rc = outcome("Disconnect", 2, NULL);
    lineAdd(&line, "Disconnect");
  } else {
    lineAdd(&line, "%s|unknown", command);
    rc = 22;
  }
  lineAdd(&line, "|rc=%d", rc);
  lineWrite(&line);
  return rc;
}

#endif
