/* What both session sides share: status texts, the signing setting and the
 * byte movers. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "juvo/util/include/cutil.h"
#include "lumo2/include/growbuf.h"
#include "lumo2/include/session.h"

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

int recv_wrap(int fd, void* buffer, size_t length, int timeout, int isSocket, void* extra) {
  (void)extra;
  int saved = blockFor(fd, timeout);
  unsigned char* p = (unsigned char*)buffer;
  int result = 0;
  while (length > 0) {
    ssize_t n;
    if (isSocket) {
      struct iovec iov = {p, length};
      struct msghdr mh = {0};
      mh.msg_iov = &iov;
      mh.msg_iovlen = 1;
      n = recvmsg(fd, &mh, MSG_NOSIGNAL);
    } else {
      n = read(fd, p, length);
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
      result = waitAgain(fd, timeout, 0);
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

int send_wrap(int fd, const void* buffer, size_t length, int timeout, int isSocket) {
  int saved = blockFor(fd, timeout);
  const unsigned char* p = (const unsigned char*)buffer;
  int result = 0;
  while (length > 0) {
    if (timeout != 0) (void)SendWait(fd, timeout);
    ssize_t n;
    if (isSocket) {
      struct iovec iov = {(void*)p, length};
      struct msghdr mh = {0};
      mh.msg_iov = &iov;
      mh.msg_iovlen = 1;
      n = sendmsg(fd, &mh, MSG_NOSIGNAL);
    } else {
      n = write(fd, p, length);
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
      result = waitAgain(fd, timeout, 1);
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
