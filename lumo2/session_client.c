/* The client side of local RPC sessions. */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "juvo/util/include/cutil.h"
#include "lumo2/include/msgsign.h"
#include "lumo2/include/session.h"

/* ---- Sequence numbers ------------------------------------------------------------
 * Each of versions 4 and 5 seeds a generator of its own once per process;
 * the state is private, so that the C library's random() stays the
 * program's own. */

typedef struct SeqGenerator {
  pthread_once_t once;
  pthread_mutex_t mutex;
  struct random_data data;
  char state[64];
} SeqGenerator;

static SeqGenerator g_seqV4 = {PTHREAD_ONCE_INIT, PTHREAD_MUTEX_INITIALIZER, {0}, {0}};
static SeqGenerator g_seqV5 = {PTHREAD_ONCE_INIT, PTHREAD_MUTEX_INITIALIZER, {0}, {0}};

static unsigned seedValue(void) {
  unsigned tid = (unsigned)syscall(SYS_gettid);
  return (tid & 0xFFFFu) | ((unsigned)getpid() << 16);
}

static void seedV4(void) { initstate_r(seedValue(), g_seqV4.state, sizeof(g_seqV4.state), &g_seqV4.data); }
static void seedV5(void) { initstate_r(seedValue(), g_seqV5.state, sizeof(g_seqV5.state), &g_seqV5.data); }

static void drawSequence(SessionClientHandle s) {
  SeqGenerator* g = s->version == 4 ? &g_seqV4 : &g_seqV5;
  pthread_once(&g->once, s->version == 4 ? seedV4 : seedV5);
  int32_t r = 0;
  pthread_mutex_lock(&g->mutex);
  random_r(&g->data, &r);
  pthread_mutex_unlock(&g->mutex);
  s->sequence = (uint32_t)r;
  s->pid = (uint64_t)getpid();
}

/* ---- Handshakes ------------------------------------------------------------------- */

static int sendU32(SessionClientHandle s, uint32_t v) { return send_wrap(s->writeFd, &v, 4, s->timeout, s->isSocket); }
static int recvBytes(SessionClientHandle s, void* b, size_t n) {
  return recv_wrap(s->readFd, b, n, s->timeout, s->isSocket, NULL);
}

static int handshakeV23(SessionClientHandle s) {
  int st = sendU32(s, s->version);
  uint32_t answer = 0;
  if (st == 0) st = recvBytes(s, &answer, 4);
  if (st != 0) return st;
  return answer == 1 ? 0 : SESSION_INVALID_MSG;
}

static int handshakeV4(SessionClientHandle s) {
  int st = sendU32(s, 4);
  uint32_t accepted = 0;
  /* A refusal is a lone u32 0: the maximum follows only an acceptance. */
  if (st == 0) st = recvBytes(s, &accepted, 4);
  if (st != 0) return st;
  if (accepted != 1) return SESSION_INVALID_MSG;
  st = recvBytes(s, &s->maxBody, 4);
  if (st != 0) return st;
  drawSequence(s);
  return 0;
}

static int handshakeV5(SessionClientHandle s) {
  unsigned char hello[8];
  uint32_t v = 5;
  uint16_t len = LUMO2_V5_HELLO_LEN, own = s->signSetting;
  memcpy(hello, &v, 4);
  memcpy(hello + 4, &len, 2);
  memcpy(hello + 6, &own, 2);
  int st = send_wrap(s->writeFd, hello, sizeof(hello), s->timeout, s->isSocket);
  uint32_t accepted = 0;
  if (st == 0) st = recvBytes(s, &accepted, 4);
  if (st != 0) return st;
  if (accepted != 1) return SESSION_WRONG_PROTOCOL;
  unsigned char answer[12];
  st = recvBytes(s, answer, sizeof(answer));
  if (st != 0) return st;
  uint16_t answerLength, server;
  uint32_t status;
  memcpy(&s->maxBody, answer, 4);
  memcpy(&answerLength, answer + 4, 2);
  memcpy(&status, answer + 6, 4);
  memcpy(&server, answer + 10, 2);
  if (answerLength != LUMO2_V5_ANSWER_LEN) return SESSION_BAD_MSG_LEN;
  if (status != 0) return (int)status;
  int serverSigns = (server & 3) != 0;
  if (own == LUMO2_MSG_SIGNING_REQUIRED) {
    if (!serverSigns) return SESSION_SIGNING_DISABLED;
    s->signing = 1;
  } else if (own == LUMO2_MSG_SIGNING_ALLOWED) {
    s->signing = (uint16_t)serverSigns;
  } else {
    if (server == LUMO2_MSG_SIGNING_REQUIRED) return SESSION_ACCESS_DENIED;
    s->signing = 0;
  }
  drawSequence(s);
  return 0;
}

/* ---- Request headers ------------------------------------------------------------- */

static int fillHeaderV23(SessionClientHandle s, MsgHandle request) {
  unsigned char* bytes;
  size_t size;
  int st = MsgGetData(request, &bytes, &size);
  if (st != 0) return st;
  memset(&s->header, 0, sizeof(s->header));
  s->header.magic = LUMO2_MAGIC;
  s->header.totalLength = (uint32_t)size;
  s->header.buffer = bytes;
  Lumo2HeaderToWire(&s->header, s->version, bytes);
  return 0;
}

static int fillHeaderV45(SessionClientHandle s, MsgHandle request) {
  unsigned char* bytes;
  size_t size;
  int st = MsgGetData(request, &bytes, &size);
  if (st != 0) return st;
  size_t body = size - s->headerLength;
  if (body > s->maxBody) return SESSION_BAD_MSG_LEN;
  SessionHeader* h = &s->header;
  memset(h, 0, sizeof(*h));
  h->magic = LUMO2_MAGIC;
  h->headerLength = s->headerLength;
  h->version = s->version;
  h->pid = s->pid;
  h->sequence = s->sequence;
  h->time = (uint64_t)time(NULL);
  h->bodyLength = (uint32_t)body;
  h->buffer = bytes;
  if (s->version == 5) {
    if (s->doAsync) h->flags |= LUMO2_FLAG_DO_ASYNC;
    if (s->signing) {
      h->flags |= LUMO2_FLAG_SIGNED;
      uint64_t sig = 0;
      st = generateSignatureV5(h, &sig);
      if (st != 0) return st;
      h->signature = sig;
    }
  }
  Lumo2HeaderToWire(h, s->version, bytes);
  return 0;
}

/* ---- Replies ------------------------------------------------------------------------ */

static int readReplyHeader(SessionClientHandle s, unsigned char* wire) { return recvBytes(s, wire, s->headerLength); }

/* A buffer of header plus body with the wire header in front; the body is read into it. */
static int readBody(SessionClientHandle s, const unsigned char* wire, uint32_t body, unsigned char** bytes,
                    size_t* size) {
  return SessionReadBody(s->readFd, s->timeout, s->isSocket, NULL, s->headerLength, wire, body, bytes, size);
}

static int verifyReplyV23(SessionClientHandle s, unsigned char* wire, unsigned char** bytes, size_t* size) {
  SessionHeader h;
  Lumo2HeaderFromWire(&h, s->version, wire);
  int st = SessionCheckHeaderV23(&h);
  if (st != 0) return st;
  return readBody(s, wire, h.totalLength - LUMO2_HEADER_LEN_V2, bytes, size);
}

static int verifyReplyV4(SessionClientHandle s, unsigned char* wire, unsigned char** bytes, size_t* size) {
  SessionHeader h;
  Lumo2HeaderFromWire(&h, 4, wire);
  int st = SessionCheckHeader(&h, 4, &s->pid, &s->sequence);
  if (st != 0) return st;
  return readBody(s, wire, h.bodyLength, bytes, size);
}

static int verifyReplyV5(SessionClientHandle s, unsigned char* wire, unsigned char** bytes, size_t* size) {
  SessionHeader h;
  Lumo2HeaderFromWire(&h, 5, wire);
  if (h.bodyLength > s->maxBody || h.bodyLength > LUMO2_MAX_BODY) return SESSION_BAD_MSG_LEN;
  unsigned char* b = NULL;
  size_t total = 0;
  int st = readBody(s, wire, h.bodyLength, &b, &total);
  if (st != 0) return st;
  h.buffer = b;
  if (h.flags & LUMO2_FLAG_SIGNED) {
    st = verifySignatureV5(&h);
  } else if (s->signing) {
    st = SESSION_ACCESS_DENIED;
  }
  if (st == 0) st = SessionCheckHeader(&h, 5, &s->pid, &s->sequence);
  if (st != 0) {
    free(b);
    return st;
  }
  *bytes = b;
  *size = total;
  return 0;
}

static void advanceSequence(SessionClientHandle s) { ++s->sequence; }
static void nothingAfter(SessionClientHandle s) { (void)s; }

/* ---- Handler sets ------------------------------------------------------------------ */

static int install(SessionClientHandle s, uint32_t version) {
  if (s == NULL) return SESSION_BAD_HANDLE;
  s->version = version;
  s->headerLength = (uint16_t)Lumo2HeaderLength(version);
  ClientHandlers* h = &s->handlers;
  h->readReplyHeader = readReplyHeader;
  h->processAuth = ClientProcessAuth;
  if (version <= 3) {
    h->handshake = handshakeV23;
    h->fillHeader = fillHeaderV23;
    h->verifyReply = verifyReplyV23;
    h->afterExchange = nothingAfter;
  } else {
    h->handshake = version == 4 ? handshakeV4 : handshakeV5;
    h->fillHeader = fillHeaderV45;
    h->verifyReply = version == 4 ? verifyReplyV4 : verifyReplyV5;
    h->afterExchange = advanceSequence;
  }
  return 0;
}

int lumo2v2client_handler_init(SessionClientHandle session) { return install(session, 2); }
int lumo2v3client_handler_init(SessionClientHandle session) { return install(session, 3); }
int lumo2v4client_handler_init(SessionClientHandle session) { return install(session, 4); }
int lumo2v5client_handler_init(SessionClientHandle session) { return install(session, 5); }

/* ---- Connecting ----------------------------------------------------------------------- */

static void appendText(char* text, size_t size, const char* format, ...) {
  if (text == NULL || size == 0) return;
  size_t used = strnlen(text, size);
  if (used >= size - 1) return;
  va_list ap;
  va_start(ap, format);
  vsnprintf(text + used, size - used, format, ap);
  va_end(ap);
}

SessionClientHandle InternalSessionConnectWithTimeout(const char* path, MsgDefinitionHandle table, int connectTimeout,
                                                      int timeout, char* errorText, size_t errorSize, int version,
                                                      int signSetting, int* status) {
  int dummy;
  if (status == NULL) status = &dummy;
  if (errorText != NULL && errorSize > 0) errorText[0] = '\0';
  if (path == NULL || path[0] != '/') {
    *status = SESSION_PATH_DOES_NOT_EXIST;
    return NULL;
  }
  SessionClientHandle s = (SessionClientHandle)calloc(1, sizeof(SessionClientData));
  if (s == NULL) {
    *status = SESSION_OUT_OF_MEMORY;
    return NULL;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  s->readFd = s->writeFd = fd;
  s->table = table;
  s->isSocket = 1;
  s->signSetting = (uint16_t)getSignModeFromSetting(signSetting);
  install(s, version == 2 || version == 3 || version == 4 ? (uint32_t)version : 5);
  int st = 0;
  if (fd < 0) {
    st = SESSION_CANNOT_OPEN_SOCKET;
  } else {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    size_t n = strnlen(path, sizeof(addr.sun_path) - 1);
    memcpy(addr.sun_path, path, n);
    if (connect(fd, (struct sockaddr*)&addr, (socklen_t)(2 + n)) != 0) {
      if (errno == EINPROGRESS || errno == EAGAIN) {
        appendText(errorText, errorSize, "connect got EINPROGRESS\n");
        int w = SendWait(fd, connectTimeout);
        if (w == 0) {
          appendText(errorText, errorSize, "SendWait returned 0: errno %d\n", errno);
          st = SESSION_CONNECT_TIMEOUT;
        } else if (w < 0) {
          appendText(errorText, errorSize, "SendWait returned -1: errno %d\n", errno);
          st = SESSION_SOCKET_ERROR;
        } else {
          int err = 0;
          socklen_t len = sizeof(err);
          if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) st = SESSION_SOCKET_ERROR;
        }
      } else {
        st = SESSION_SOCKET_ERROR;
      }
    }
  }
  if (st == 0) {
    s->timeout = timeout;
    st = s->handlers.handshake(s);
  }
  if (st != 0) {
    int saved = errno;
    if (fd >= 0) close(fd);
    free(s);
    errno = saved;
    *status = st;
    return NULL;
  }
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
  *status = 0;
  return s;
}

SessionClientHandle SessionConnectWithTimeout(const char* path, MsgDefinitionHandle table, int connectTimeout,
                                              int timeout, int version, int signSetting, int* status) {
  return InternalSessionConnectWithTimeout(path, table, connectTimeout, timeout, NULL, 0, version, signSetting,
                                           status);
}

SessionClientHandle SessionConnect(const char* path, MsgDefinitionHandle table, int version, int signSetting,
                                   int* status) {
  return SessionConnectWithTimeout(path, table, 0, 0, version, signSetting, status);
}

/* ---- Exchanges -------------------------------------------------------------------------- */

/* Closes the session's descriptors for good. */
static void closeDescriptors(SessionClientHandle s) {
  if (s->readFd >= 0) close(s->readFd);
  if (s->writeFd >= 0 && s->writeFd != s->readFd) close(s->writeFd);
  s->readFd = s->writeFd = -1;
}

/* One request out and, unless do-async, its reply back (not yet checked for
 * a challenge). */
static MsgHandle exchange(SessionClientHandle s, MsgHandle request, int* status) {
  MsgType type = 0;
  MsgReadMsgType(request, &type);
  int doAsync = 0;
  MsgReadDoAsync(request, &doAsync);
  s->doAsync = doAsync;
  int st = s->handlers.fillHeader(s, request);
  unsigned char* bytes = NULL;
  size_t size = 0;
  if (st == 0) {
    MsgGetData(request, &bytes, &size);
    st = send_wrap(s->writeFd, bytes, size, s->timeout, s->isSocket);
  }
  if (st == 0 && doAsync) {
    *status = 0;
    return NULL;
  }
  unsigned char wire[LUMO2_HEADER_LEN_V5];
  if (st == 0) st = s->handlers.readReplyHeader(s, wire);
  unsigned char* reply = NULL;
  size_t replySize = 0;
  if (st == 0) st = s->handlers.verifyReply(s, wire, &reply, &replySize);
  if (st == SESSION_ACCESS_DENIED) closeDescriptors(s);
  if (st != 0) {
    *status = st;
    return NULL;
  }
  int ms = 0;
  MsgHandle msg = MsgNewFromData(reply, replySize, 0, s->table, s->headerLength, &ms);
  if (msg == NULL) {
    *status = ms == MSG_OUT_OF_MEMORY ? SESSION_OUT_OF_MEMORY : SESSION_SOCKET_ERROR;
    return NULL;
  }
  *status = 0;
  return msg;
}

MsgHandle SessionSendWithTimeout(SessionClientHandle session, MsgHandle request, int timeout, int* status) {
  int dummy;
  if (status == NULL) status = &dummy;
  if (session == NULL) {
    *status = SESSION_BAD_HANDLE;
    return NULL;
  }
  if (request == NULL || request->state != MSG_STATE_READABLE) {
    *status = SESSION_INVALID_MSG;
    return NULL;
  }
  if (session->readFd < 0 || session->writeFd < 0) {
    *status = SESSION_SOCKET_CLOSED;
    return NULL;
  }
  session->timeout = timeout;
  MsgHandle reply = exchange(session, request, status);
  if (*status == 0 && reply == NULL) {
    session->handlers.afterExchange(session);
    return NULL;
  }
  MsgType type = 0;
  if (reply != NULL && MsgReadMsgType(reply, &type) == 0 && type == _ProcessAuthChallenge2) {
    MsgFree(reply);
    *status = session->handlers.processAuth(session);
    reply = session->authReply;
    session->authReply = NULL;
    if (*status != 0) {
      MsgFree(reply);
      reply = NULL;
    }
    return reply;
  }
  session->handlers.afterExchange(session);
  return reply;
}

MsgHandle SessionSend(SessionClientHandle session, MsgHandle request, int* status) {
  return SessionSendWithTimeout(session, request, 0, status);
}

int ClientProcessAuth(SessionClientHandle session) {
  if (session == NULL) return SESSION_BAD_HANDLE;
  int ms = 0;
  MsgHandle answer = MsgNew(_ProcessAuthChallenge2, MSG_REPLY, session->table, session->headerLength, &ms);
  if (answer == NULL || MsgComplete(answer) != 0) {
    MsgFree(answer);
    return SESSION_PROCESS_AUTH_FAILED;
  }
  int st = 0;
  MsgHandle reply = exchange(session, answer, &st);
  MsgFree(answer);
  session->handlers.afterExchange(session);
  session->authReply = reply;
  return st;
}

int SessionIsConnected(SessionClientHandle session) {
  if (session == NULL || session->readFd < 0) return SESSION_SOCKET_CLOSED;
  if (session->isSocket) {
    struct sockaddr_un addr;
    socklen_t len = sizeof(addr);
    return getpeername(session->readFd, (struct sockaddr*)&addr, &len) == 0 ? 0 : SESSION_SOCKET_CLOSED;
  }
  struct pollfd p = {session->readFd, POLLIN, 0};
  int r = poll(&p, 1, 0);
  if (r == 0) return 0;
  int avail = 0;
  if (r > 0 && (p.revents & POLLIN) && ioctl(session->readFd, FIONREAD, &avail) == 0 && avail > 0) return 0;
  return SESSION_SOCKET_CLOSED;
}

void SessionClientClose(SessionClientHandle session) {
  if (session == NULL) return;
  closeDescriptors(session);
  MsgFree(session->authReply);
  free(session);
}
