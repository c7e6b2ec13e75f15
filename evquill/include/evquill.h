/* evquill: the audit dispatcher plug-in that forwards each binary audit
 * record read from its standard input to the audit collector's event socket.
 * The record step is exposed so that tests can drive it with their own input
 * and collector. */
#ifndef EVQUILL_INCLUDE_EVQUILL_H_
#define EVQUILL_INCLUDE_EVQUILL_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The audit dispatcher's record: a 16-byte header (host byte order) and a
 * fixed data area, of which the first size bytes are meaningful. */
typedef struct EvquillRecordHeader {
  uint32_t ver;  /* protocol version: 0 and 1 are accepted */
  uint32_t hlen; /* header length: exactly 16 */
  uint32_t type; /* audit record type, passed on unchanged */
  uint32_t size; /* payload length: at most EVQUILL_MAX_DATA */
} EvquillRecordHeader;

enum {
  EVQUILL_HEADER_SIZE = 16,
  EVQUILL_MAX_DATA = 8970,   /* the data area of every record */
  EVQUILL_RECORD_SIZE = 8986 /* every record on the input, whatever its payload */
};

/* The collector's event socket. */
#define EVQUILL_EVENT_SOCKET "/var/pelquin/event"
/* The configuration file whose "log" key gives the log level. */
#define EVQUILL_CONFIG_FILE "/etc/pelquin/pelquin.conf"

/* Exit codes of the program. */
enum EvquillExit {
  EVQUILL_EXIT_OK = 0,       /* SIGTERM, SIGCHLD, end or failure of the input */
  EVQUILL_EXIT_NO_MEMORY = 1, /* the record buffer could not be allocated */
  EVQUILL_EXIT_NOT_ROOT = 4  /* the real user id is not 0 */
};

/* Verdict of the header checks, in the order they are made. */
enum EvquillHeaderCheck {
  EVQUILL_HEADER_OK = 0,
  EVQUILL_HEADER_BAD_VERSION, /* ver above 1 */
  EVQUILL_HEADER_BAD_LENGTH,  /* hlen not 16 */
  EVQUILL_HEADER_BAD_SIZE     /* size above EVQUILL_MAX_DATA */
};

/* Checks the header at the front of a whole record (EVQUILL_RECORD_SIZE
 * bytes); *header receives the four fields. */
enum EvquillHeaderCheck evquillCheckHeader(const unsigned char* record, EvquillRecordHeader* header);

/* Whether the loop goes on after one record step. */
enum EvquillStep { EVQUILL_STEP_CONTINUE = 0, EVQUILL_STEP_STOP = 1 };

/* Failures of a connector (errno tells why). */
enum EvquillConnectFailure {
  EVQUILL_CONNECT_FAILED = -1,   /* the collector could not be reached */
  EVQUILL_CONNECT_NO_SOCKET = -2 /* no socket could be created */
};
/* Opens a stream connection to the collector: the descriptor, or an
 * EvquillConnectFailure with errno set. The program's connector creates a
 * Unix stream socket and connects it to EVQUILL_EVENT_SOCKET. */
typedef int (*EvquillConnector)(void);
/* Replaces the connector (null: the program's own). */
void evquillSetConnector(EvquillConnector connector);

/* Takes fd as the record input and allocates the record buffer: 0, or -1
 * when memory runs out. Connection state and counters start afresh. */
int evquillBeginInput(int fd);
/* Releases the buffer and closes the collector connection. */
void evquillEndInput(void);
/* Reads one whole record from the input and forwards it (or counts it as
 * bad, or drops it when the collector cannot be reached or written). STOP
 * when the input ended or failed. */
enum EvquillStep evquillProcessRecord(void);

/* The counters of the run: records accepted, refused, and lost. */
void evquillCounters(uint64_t* received, uint64_t* bad, uint64_t* dropped);

/* The whole program: start-up checks, the main loop, the exit code. */
int evquillMain(void);

#ifdef __cplusplus
}
#endif

#endif /* EVQUILL_INCLUDE_EVQUILL_H_ */
