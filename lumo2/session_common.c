/* What both session sides share: status texts, the signing setting and the
 * byte movers. */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "juvo/util/include/cutil.h"
#include "lumo2/include/growbuf.h"
#include "lumo2/include/session.h"
#include "lumo2/include/wire.h"

static const char* const kSessionTexts[] = {
    NULL,
    "Socket path does not exist",
    "Cannot open socket",
    "Wrong protocol in handshake",
    "Message table version mismatch",
    "Socket closed",
    "Socket error",
    "Invalid message handle or operation",
    "Out of memory",
    "Timeout during operation",
    "Process authentication failed",
    "Process identity is not known at this point",
    "Bad or invalid session handle",
    "A timeout value is required",
    "Bad magic number in communication, potential network or byte order issue",
    "Temporary storage is running out of space",
    "Cannot open file",
    "File operation error",
    "Bad message length",
    "Timeout while connecting",
    "Bad or invalid message header",
    "Bad or invalid message length",
    "Message version mismatch",
    "Message sequence number mismatch",
    "Module is not implemented",
    "Access denied",
    "Signing is disabled",
    "Parameter is invalid",
    "Will retry",
    NULL,
};

const char* SessionErr2Str(int status) {
  if (status >= SESSION_GENERIC_ERROR && status <= SESSION_PID_NOSUPP) return kSessionTexts[status - 400];
  return MsgErr2Str(status);
}

int SignStringToSignSetting(const char* text) {
  if (text == NULL) return LUMO2_MSG_SIGNING_DISABLED;
  if (strcasecmp(text, "required") == 0) return LUMO2_MSG_SIGNING_REQUIRED;
  if (strcasecmp(text, "allowed") == 0) return LUMO2_MSG_SIGNING_ALLOWED;
  return LUMO2_MSG_SIGNING_DISABLED;
}

int getSignModeFromSetting(int setting) {
  if (setting == LUMO2_MSG_SIGNING_REQUIRED || setting == LUMO2_MSG_SIGNING_ALLOWED) return setting;
  return LUMO2_MSG_SIGNING_DISABLED;
}

void shred(void* buffer, size_t length) {
  if (buffer == NULL) return;
  Lumo2Wipe(buffer, length);
  free(buffer);
}

/* A descriptor switched to blocking for one call without limit, and back. */
static int blockFor(int fd, int timeout) {
  if (timeout != 0) return -1;
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || (fl & O_NONBLOCK) == 0) return -1;
  fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fl;
}

static void restore(int fd, int saved) {
  if (saved >= 0) fcntl(fd, F_SETFL, saved);
}

/* After EAGAIN: 0 to retry, else the status. */
static int waitAgain(int fd, int timeout, int forWrite) {
  int w = forWrite ? SendWait(fd, timeout) : RecvWait(fd, timeout);
  if (w == 0) return SESSION_TIMEOUT;
  /* A hang-up reported with the wait (errno 0) may still leave bytes to read:
   * the next call reads them, or reports the close. */
  if (w < 0 && errno != EINTR && errno != 0) return SESSION_SOCKET_ERROR;
  return 0;
}

/* Moves all length bytes in one direction: sockets through recvmsg/sendmsg
 * with MSG_NOSIGNAL, other descriptors through read/write. A send waits for
 * room before each write when a time-out is given; both wait after EAGAIN.
 * Without a time-out a non-blocking descriptor is made blocking until the
 * bytes are moved: only once it would block, so that a transfer the peer
 * is ready for costs no mode change (and no query of the mode). */
static int moveAll(int fd, unsigned char* p, size_t length, int timeout, int isSocket, int forWrite) {
  int saved = -1;
  int switched = 0;
  int result = 0;
  while (length > 0) {
    if (forWrite && timeout != 0) (void)SendWait(fd, timeout);
    ssize_t n;
    if (isSocket) {
      struct iovec iov = {p, length};
      struct msghdr mh = {0};
      mh.msg_iov = &iov;
      mh.msg_iovlen = 1;
      n = forWrite ? sendmsg(fd, &mh, MSG_NOSIGNAL) : recvmsg(fd, &mh, MSG_NOSIGNAL);
    } else {
      n = forWrite ? write(fd, p, length) : read(fd, p, length);
    }
    if (n > 0) {
      p += n;
      length -= (size_t)n;
      continue;
    }
    if (n == 0) {
      result = SESSION_SOCKET_CLOSED;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (timeout == 0 && !switched) {
        switched = 1;
        saved = blockFor(fd, timeout);
        if (saved >= 0) continue;
      }
      result = waitAgain(fd, timeout, forWrite);
      if (result != 0) break;
      continue;
    }
    result = errno == EPIPE ? SESSION_SOCKET_CLOSED : SESSION_SOCKET_ERROR;
    break;
  }
  restore(fd, saved);
  if (result == 0) errno = 0;
  return result;
}

int recv_wrap(int fd, void* buffer, size_t length, int timeout, int isSocket, void* extra) {
  (void)extra;
  return moveAll(fd, (unsigned char*)buffer, length, timeout, isSocket, 0);
}

/* The bytes are only read: moveAll's pointer is not const because it serves
 * the receiving direction too. */
int send_wrap(int fd, const void* buffer, size_t length, int timeout, int isSocket) {
  return moveAll(fd, (unsigned char*)(uintptr_t)buffer, length, timeout, isSocket, 1);
}

int SessionReadBody(int fd, int timeout, int isSocket, void* extra, uint16_t headerLength, const unsigned char* wire,
                    uint32_t body, unsigned char** bytes, size_t* size) {
  size_t total = (size_t)headerLength + body;
  unsigned char* b = (unsigned char*)malloc(total);
  if (b == NULL) return SESSION_OUT_OF_MEMORY;
  memcpy(b, wire, headerLength);
  int st = body > 0 ? recv_wrap(fd, b + headerLength, body, timeout, isSocket, extra) : 0;
  if (st != 0) {
    free(b);
    return st;
  }
  *bytes = b;
  *size = total;
  return 0;
}

int SessionCheckHeaderV23(const SessionHeader* header) {
  if (header->magic != LUMO2_MAGIC) return SESSION_BAD_MAGIC;
  if (header->totalLength < LUMO2_HEADER_LEN_V2 || header->totalLength > LUMO2_MAX_BODY) return SESSION_BAD_MSG_LEN;
  return 0;
}

int SessionCheckHeader(const SessionHeader* header, unsigned version, const uint64_t* pid, const uint32_t* sequence) {
  if (header->magic != LUMO2_MAGIC) return SESSION_BAD_MAGIC;
  if (header->headerLength != Lumo2HeaderLength(version)) return SESSION_BAD_HEADER_LEN;
  if (header->version != version) return SESSION_MSG_VERS_MISMATCH;
  if (pid != NULL && header->pid != *pid) return SESSION_PID_MISMATCH;
  if (sequence != NULL && header->sequence != *sequence) return SESSION_SEQUENCE_NUM_MISMATCH;
  if (version == 4) return header->bodyLength > LUMO2_MAX_BODY ? SESSION_BAD_MSG_LEN : 0;
  if (header->status != 0) return (int)header->status;
  return header->bodyLength == 0 ? SESSION_BAD_MSG_LEN : 0;
}
