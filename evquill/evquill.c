/* evquill: audit records from the dispatcher's pipe to the collector. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "evquill/include/evquill.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include "juvo/util/include/cutil.h"
#include "lib/zorqfw/include/log.h"
#include "lib/zorqfw/include/zproperties2.h"

enum {
  ERRMSG_INTERVAL = 60 /* seconds between two connection or write failure messages */
};

static ZLogHandle logHandle = NULL;
static int pipe_fd = -1;
static volatile sig_atomic_t termed = 0;
static volatile sig_atomic_t huped = 0;
static volatile sig_atomic_t dumpCounters = 0;
static volatile sig_atomic_t refreshLogLev = 0;
static uint64_t rcvEvents = 0;
static uint64_t badEvents = 0;
static uint64_t dropEvents = 0;
static int errmsgLogged = 0;
static time_t timeLastErrMsg = 0;

/* One byte more than a record, so that the payload always ends in a NUL. */
static unsigned char* recordBuffer = NULL;
static int connection = -1;
static int connected = 0;

static int connectEventSocket(void);
static EvquillConnector connector = connectEventSocket;

#define LOG(level, ...)                                                      \
  do {                                                                       \
    if (ZLogIsLevelEnabled(logHandle, (level))) ZLogWrite(logHandle, (level), __VA_ARGS__); \
  } while (0)

static void term_handler(int sig) {
  (void)sig;
  termed = 1;
}

static void hup_handler(int sig) {
  (void)sig;
  huped = 1;
}

static void sigusr1_handler(int sig) {
  (void)sig;
  dumpCounters = 1;
}

static void sigusr2_handler(int sig) {
  (void)sig;
  refreshLogLev = 1;
}

/* The level of a "log" value; anything unknown is INFO. */
static unsigned levelOf(const char* value) {
  static const struct {
    const char* name;
    unsigned level;
  } levels[] = {{"TRACE", ZLOG_LEVEL_TRACE},
                {"DEBUG", ZLOG_LEVEL_DEBUG},
                {"INFO", ZLOG_LEVEL_INFO},
                {"WARN", ZLOG_LEVEL_WARNING},
                {"ERROR", ZLOG_LEVEL_ERROR}};
  for (size_t i = 0; value && i < sizeof(levels) / sizeof(levels[0]); ++i)
    if (strcasecmp(value, levels[i].name) == 0) return levels[i].level;
  return ZLOG_LEVEL_INFO;
}

/* Reads the log level from the configuration file and opens the log on the
 * first success; without a readable file nothing changes. */
static void setupLogs(void) {
  ZFWProperties* props = NULL;
  const char* value;
  int status = 0;
  unsigned level;
  int rc = newPropsFromFile(&props, EVQUILL_CONFIG_FILE, 0, 0);
  if (rc != ZFW_OK) {
    if (props) destroyProps(props);
    return;
  }
  value = props->getPropertyWithDefault(props, "log", "INFO", &status);
  level = status == ZFW_OK ? levelOf(value) : ZLOG_LEVEL_INFO;
  if (!logHandle && !(logHandle = OpenSysLog("evquill", LOG_AUTH, NULL))) {
    destroyProps(props);
    return;
  }
  ZLogSetLevel(logHandle, level);
  destroyProps(props);
}

static void closeLogs(void) {
  if (logHandle) {
    ZLogClose(logHandle);
    logHandle = NULL;
  }
}

static int connectEventSocket(void) {
  struct sockaddr_un address;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return EVQUILL_CONNECT_NO_SOCKET;
  memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, EVQUILL_EVENT_SOCKET, sizeof(address.sun_path) - 1);
  if (connect(fd, (struct sockaddr*)&address, sizeof(address)) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return EVQUILL_CONNECT_FAILED;
  }
  return fd;
}

void evquillSetConnector(EvquillConnector replacement) {
  connector = replacement ? replacement : connectEventSocket;
}

static void disconnect(void) {
  if (connection >= 0) close(connection);
  connection = -1;
  connected = 0;
}

static int errmsgDue(void) {
  return !errmsgLogged || time(NULL) - timeLastErrMsg > ERRMSG_INTERVAL;
}

static void noteErrmsg(void) {
  errmsgLogged = 1;
  timeLastErrMsg = time(NULL);
}

/* Connects to the collector. False (the record, if any, counted as dropped)
 * when that failed. */
static int connectCollector(void) {
  int fd = connector();
  if (fd < 0) {
    int error = errno;
    if (fd == EVQUILL_CONNECT_NO_SOCKET) {
      LOG(ZLOG_LEVEL_ERROR, "Cannot create socket. (error=%d: %s)", error, strerror(error));
    } else {
      if (errmsgDue()) {
        LOG(ZLOG_LEVEL_INFO, "Cannot connect to Skarnel daemon. Try again later. (error=%d: %s)", error,
            strerror(error));
        noteErrmsg();
      }
      sleep(1);
    }
    ++dropEvents;
    connected = 0;
    return 0;
  }
  LOG(ZLOG_LEVEL_INFO, "Connected to Skarnel daemon.");
  errmsgLogged = 0;
  connection = fd;
  connected = 1;
  return 1;
}

/* Writes the record's first length bytes to the collector. */
static void sendRecord(const EvquillRecordHeader* header, size_t length) {
  size_t written = 0;
  ssize_t rc = 0;
  while (written < length) {
    /* MSG_NOSIGNAL: a collector that went away is a write failure, not a
     * SIGPIPE that ends the program. */
    rc = send(connection, recordBuffer + written, length - written, MSG_NOSIGNAL);
    if (rc < 0) {
      int error = errno;
      disconnect();
      ++dropEvents;
      if (errmsgDue()) {
        LOG(ZLOG_LEVEL_ERROR,
            "Event lost due to error when writing to Skarnel daemon, err = %d(%s). Please check if Skarnel "
            "service is running properly.",
            (int)rc, strerror(error));
        noteErrmsg();
      }
      return;
    }
    written += (size_t)rc;
  }
  LOG(ZLOG_LEVEL_TRACE, "Event written (rc=%d). (Protocol: %d Type: %d Size: %d)", (int)rc, (int)header->ver,
      (int)header->type, (int)header->size);
}

enum EvquillHeaderCheck evquillCheckHeader(const unsigned char* record, EvquillRecordHeader* header) {
  memcpy(header, record, sizeof(*header));
  if (header->ver > 1) return EVQUILL_HEADER_BAD_VERSION;
  if (header->hlen != EVQUILL_HEADER_SIZE) return EVQUILL_HEADER_BAD_LENGTH;
  if (header->size > EVQUILL_MAX_DATA) return EVQUILL_HEADER_BAD_SIZE;
  return EVQUILL_HEADER_OK;
}

/* Reads one whole record; the last read's result (positive), or the failed
 * read's result (0 or -1) after logging it. */
static ssize_t readRecord(void) {
  size_t got = 0;
  ssize_t rc = 0;
  memset(recordBuffer, 0, EVQUILL_RECORD_SIZE + 1);
  while (got < EVQUILL_RECORD_SIZE) {
    rc = read(pipe_fd, recordBuffer + got, EVQUILL_RECORD_SIZE - got);
    if (rc > 0) {
      got += (size_t)rc;
      continue;
    }
    /* A signal (SIGHUP included) never cuts a record: the rest is read
     * first, so that the input stays on record boundaries. */
    if (rc < 0 && errno == EINTR) continue;
    {
      int error = rc < 0 ? errno : 0;
      LOG(ZLOG_LEVEL_ERROR, "Error in reading event from OS. Please check if %s is installed properly. %d(%d:%s)",
          "libaudit", (int)rc, error, strerror(error));
    }
    return rc;
  }
  return rc;
}

enum EvquillStep evquillProcessRecord(void) {
  EvquillRecordHeader header;
  ssize_t rc = readRecord();
  if (rc <= 0) return EVQUILL_STEP_STOP;
  if (huped) {
    huped = 0;
    if (connected) {
      LOG(ZLOG_LEVEL_INFO, "Got SIGHUP, will disconnect then reconnect to vesk socket.");
      disconnect();
    }
    /* The reconnection consumes this record: it is neither sent nor counted. */
    connectCollector();
    return EVQUILL_STEP_CONTINUE;
  }
  switch (evquillCheckHeader(recordBuffer, &header)) {
    case EVQUILL_HEADER_BAD_VERSION:
      LOG(ZLOG_LEVEL_INFO,
          "Error in reading audit event header from OS. Protocol version (%d) not supported. Event may be lost!",
          (int)header.ver);
      ++badEvents;
      return EVQUILL_STEP_CONTINUE;
    case EVQUILL_HEADER_BAD_LENGTH:
      LOG(ZLOG_LEVEL_INFO, "Error in reading audit event header from OS. Header size (%d) not match. Event may be lost!",
          (int)header.hlen);
      ++badEvents;
      return EVQUILL_STEP_CONTINUE;
    case EVQUILL_HEADER_BAD_SIZE:
      LOG(ZLOG_LEVEL_INFO,
          "Error in reading audit event header from OS.Data size (%u) exceeds limit (%d).  Event may be lost!",
          header.size, EVQUILL_MAX_DATA);
      ++badEvents;
      return EVQUILL_STEP_CONTINUE;
    case EVQUILL_HEADER_OK:
      break;
  }
  LOG(ZLOG_LEVEL_TRACE, "Data got from audispd: rc=%d, ver=%d, hlen=%d, type=%d, size=%d, data=\"%.*s\"", (int)rc,
      (int)header.ver, (int)header.hlen, (int)header.type, (int)header.size, (int)header.size,
      (const char*)recordBuffer + EVQUILL_HEADER_SIZE);
  ++rcvEvents;
  if (!connected && !connectCollector()) return EVQUILL_STEP_CONTINUE;
  sendRecord(&header, EVQUILL_HEADER_SIZE + (size_t)header.size);
  return EVQUILL_STEP_CONTINUE;
}

int evquillBeginInput(int fd) {
  free(recordBuffer);
  recordBuffer = (unsigned char*)malloc(EVQUILL_RECORD_SIZE + 1);
  if (!recordBuffer) return -1;
  pipe_fd = fd;
  disconnect();
  rcvEvents = badEvents = dropEvents = 0;
  errmsgLogged = 0;
  huped = 0;
  return 0;
}

void evquillEndInput(void) {
  free(recordBuffer);
  recordBuffer = NULL;
  disconnect();
}

void evquillCounters(uint64_t* received, uint64_t* bad, uint64_t* dropped) {
  if (received) *received = rcvEvents;
  if (bad) *bad = badEvents;
  if (dropped) *dropped = dropEvents;
}

static void installHandler(int sig, void (*handler)(int)) {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0; /* no restart: the loop sees every signal */
  sigaction(sig, &action, NULL);
}

/* Moves the dispatcher's pipe off descriptor 0, which becomes /dev/null. */
static int takeInput(void) {
  int fd;
  if (chdir("/") != 0) return -1;
  fd = dup(0);
  if (fd < 0) return -1;
  close(0);
  if (open("/dev/null", O_RDONLY) != 0) return -1;
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

int evquillMain(void) {
  int input;
  setupLogs();
  LOG(ZLOG_LEVEL_INFO, "Olvanti Event Dispatcher starting...");
  if (getuid() != 0) {
    LOG(ZLOG_LEVEL_ERROR, "Pelquin Event Dispatcher must be started by root");
    return EVQUILL_EXIT_NOT_ROOT;
  }
  installHandler(SIGTERM, term_handler);
  installHandler(SIGCHLD, term_handler);
  installHandler(SIGHUP, hup_handler);
  installHandler(SIGUSR1, sigusr1_handler);
  installHandler(SIGUSR2, sigusr2_handler);
  input = takeInput();
  if (evquillBeginInput(input) != 0) {
    LOG(ZLOG_LEVEL_ERROR, "Cannot allocate buffer. Memory not enough.");
    closeLogs();
    return EVQUILL_EXIT_NO_MEMORY;
  }
  while (!termed) {
    int rc;
    if (refreshLogLev) {
      setupLogs();
      refreshLogLev = 0;
    }
    rc = RecvWait(pipe_fd, 1);
    if (rc == 0) {
      if (dumpCounters) {
        LOG(ZLOG_LEVEL_INFO, "Events received: %lu.  Bad events: %lu. Events dropped: %lu",
            (unsigned long)rcvEvents, (unsigned long)badEvents, (unsigned long)dropEvents);
        dumpCounters = 0;
      }
    } else if (rc < 0) {
      int error = errno;
      if (error == EINTR) continue;
      LOG(ZLOG_LEVEL_ERROR, "Error in waiting event from OS. Please check if %s is installed properly. Error: %d(%s)",
          "libaudit", error, strerror(error));
      break;
    } else if (evquillProcessRecord() == EVQUILL_STEP_STOP) {
      break;
    }
  }
  LOG(ZLOG_LEVEL_INFO, "Pelquin Event Dispatcher exiting...");
  free(recordBuffer);
  recordBuffer = NULL;
  closeLogs();
  return EVQUILL_EXIT_OK;
}
