/* The server side of local RPC sessions and peer authentication. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "juvo/util/include/tempdir.h"
#include "lumo2/include/msgsign.h"
#include "lumo2/include/session.h"

/* Serves one peer over a socket or a pipe pair. SessionAccept reads a four-byte protocol version,
   installs the handlers for it and lets the matching handshake answer; SessionRecv and
   SessionServerSend then work through those handlers. The session's header is shared state: a
   request is parsed into it and the reply rewrites it in place, so in versions 4 and 5 a reply
   carries the pid and sequence of the last request. Authentication waits until a message type
   requires it, and may then run exchanges of its own on the same descriptors before the request is
   handed out. */
#define CHALLENGE_BLOB_SIZE 1024

static int sendBytes(SessionServerHandle s, const void* b, size_t n) {
  return send_wrap(s->writeFd, b, n, s->timeout, s->isSocket);
}
static int recvBytes(SessionServerHandle s, void* b, size_t n) {
  return recv_wrap(s->readFd, b, n, s->timeout, s->isSocket, s->extra);
}

/* ---- Handshakes --------------------------------------------------------------------- */

static int handshakeV23(SessionServerHandle s) {
  uint32_t one = 1;
  return sendBytes(s, &one, 4);
}

static int handshakeV4(SessionServerHandle s) {
  uint32_t answer[2] = {1, LUMO2_MAX_BODY};
  return sendBytes(s, answer, 8);
}

/* Reads the client's length and signing bits, then settles whether this session signs. A refusal
   travels as the status inside the answer, so the client learns the reason. */
static int handshakeV5(SessionServerHandle s) {
  unsigned char hello[4];
  int st = recvBytes(s, hello, sizeof(hello));
  if (st != 0) return st;
  uint16_t helloLength, client;
  memcpy(&helloLength, hello, 2);
  memcpy(&client, hello + 2, 2);
  uint32_t status = 0;
  uint16_t setting = s->signSetting;
  s->signing = 0;
  if (helloLength != LUMO2_V5_HELLO_LEN) {
    status = SESSION_BAD_MSG_LEN;
    setting = 0;
  } else if (s->signSetting == LUMO2_MSG_SIGNING_REQUIRED) {
    /* Either of the two low bits is enough here: client values 1, 2 and 3 turn signing on, while 0
       is denied. */
    if (client & 3) {
      s->signing = 1;
    } else {
      status = SESSION_ACCESS_DENIED;
    }
  } else if (s->signSetting == LUMO2_MSG_SIGNING_ALLOWED || client == 0 || (client & 1)) {
    /* With signing disabled, client values 0, 1 and 3 are accepted unsigned, while 2 falls through
       to the refusal below. With signing allowed, 0 gives an unsigned session and 1, 2 or 3 a
       signed one. */
    s->signing = s->signSetting == LUMO2_MSG_SIGNING_ALLOWED && (client & 3) != 0;
  } else {
    status = SESSION_SIGNING_DISABLED;
  }
  unsigned char answer[LUMO2_V5_ANSWER_LEN];
  uint32_t one = 1, max = LUMO2_MAX_BODY;
  uint16_t len = LUMO2_V5_ANSWER_LEN;
  /* The fields are packed without padding and end at offset 16. The status at offset 10 is not
     aligned for a 32-bit store, hence the copies by memcpy. */
  memcpy(answer, &one, 4);
  memcpy(answer + 4, &max, 4);
  memcpy(answer + 8, &len, 2);
  memcpy(answer + 10, &status, 4);
  memcpy(answer + 14, &setting, 2);
  return sendBytes(s, answer, sizeof(answer));
}

/* ---- Requests ----------------------------------------------------------------------------- */

static int readHeader(SessionServerHandle s, unsigned char* wire) { return recvBytes(s, wire, s->headerLength); }

/* On success the caller owns one block with the raw header at its front and the body after it;
   totalLength counts both. */
static int readBody(SessionServerHandle s, const unsigned char* wire, uint32_t body, unsigned char** bytes,
                    size_t* size) {
  int st = SessionReadBody(s->readFd, s->timeout, s->isSocket, s->extra, s->headerLength, wire, body, bytes, size);
  if (st == 0) s->totalLength = (uint32_t)*size;
  return st;
}

static int verifyV23(SessionServerHandle s, unsigned char* wire, unsigned char** bytes, size_t* size) {
  Lumo2HeaderFromWire(&s->header, s->version, wire);
  int st = SessionCheckHeaderV23(&s->header);
  if (st != 0) return st;
  /* The header check has refused totals below the header length, so this subtraction cannot wrap;
     a total equal to it means an empty body. */
  return readBody(s, wire, s->header.totalLength - LUMO2_HEADER_LEN_V2, bytes, size);
}

static int verifyV4(SessionServerHandle s, unsigned char* wire, unsigned char** bytes, size_t* size) {
  SessionHeader* h = &s->header;
  Lumo2HeaderFromWire(h, 4, wire);
  /* This must come before the body is read: it caps bodyLength, which sets the size of the
     allocation. */
  int st = SessionCheckHeader(h, 4, NULL, NULL);
  if (st != 0) return st;
  return readBody(s, wire, h->bodyLength, bytes, size);
}

/* Sends the bare 48-byte refusal of a request: 428 when sent, 425 when the
 * refusal could not be signed, or the send's status. */
static int sendRefusal(SessionServerHandle s) {
  unsigned char wire[LUMO2_HEADER_LEN_V5];
  /* Working on a copy keeps the request's own header in the session, and the refusal still carries
     that request's pid and sequence. */
  SessionHeader h = s->header;
  h.flags = 0;
  h.signature = 0;
  h.status = SESSION_ACCESS_DENIED;
  h.bodyLength = 0;
  h.time = (uint64_t)time(NULL);
  h.buffer = wire;
  if (s->signing) {
    h.flags = LUMO2_FLAG_SIGNED;
    uint64_t sig = 0;
    /* The signature is computed while the signature field is zero and all other fields have their
       final values; a field changed later would no longer match it. */
    if (generateSignatureV5(&h, &sig) != 0) return SESSION_ACCESS_DENIED;
    h.signature = sig;
  }
  Lumo2HeaderToWire(&h, 5, wire);
  int st = sendBytes(s, wire, sizeof(wire));
  return st == 0 ? SESSION_WILL_RETRY : st;
}

static int verifyV5(SessionServerHandle s, unsigned char* wire, unsigned char** bytes, size_t* size) {
  SessionHeader* h = &s->header;
  Lumo2HeaderFromWire(h, 5, wire);
  /* Only the size is checked before the read. The full header check waits until the body is in and
     the signature is settled, so a refused request has already been taken off the stream and the
     next read starts at a new message. */
  if (h->bodyLength > LUMO2_MAX_BODY) return SESSION_BAD_MSG_LEN;
  unsigned char* b = NULL;
  size_t total = 0;
  int st = readBody(s, wire, h->bodyLength, &b, &total);
  if (st != 0) return st;
  h->buffer = b;
  int doAsync = (h->flags & LUMO2_FLAG_DO_ASYNC) != 0;
  /* A request marked as signed is verified even when the session itself does not sign. */
  if (h->flags & LUMO2_FLAG_SIGNED) {
    st = verifySignatureV5(h);
    /* An asynchronous request gets no refusal message, only the local status. For the others
       sendRefusal replaces the status, usually with SESSION_WILL_RETRY, which is nonzero too and
       so still drops the request. */
    if (st == SESSION_ACCESS_DENIED && !doAsync) st = sendRefusal(s);
  } else if (s->signing) {
    st = doAsync ? SESSION_ACCESS_DENIED : sendRefusal(s);
  }
  if (st == 0) st = SessionCheckHeader(h, 5, NULL, NULL);
  /* The block is about to be freed or passed to the caller, so the session must not keep a pointer
     to it. */
  h->buffer = NULL;
  if (st != 0) {
    free(b);
    return st;
  }
  *bytes = b;
  *size = total;
  return 0;
}

/* ---- Replies ------------------------------------------------------------------------------- */

static int fillReplyV23(SessionServerHandle s, MsgHandle reply, size_t* total) {
  unsigned char* bytes;
  size_t size;
  MsgGetData(reply, &bytes, &size);
  *total = size - LUMO2_SERVER_RESERVE + s->headerLength;
  /* The message was built with LUMO2_SERVER_RESERVE bytes in front, of which just headerLength are
     sent. The length on the wire is therefore the body plus the real header, not the size of the
     message. */
  s->header.totalLength = (uint32_t)*total;
  return 0;
}

/* Only the fields that differ from the request are set. The magic, version, pid and sequence stay
   as the request left them, which is how the client can match the reply. */
static int fillReplyV45(SessionServerHandle s, MsgHandle reply, size_t* total) {
  unsigned char* bytes;
  size_t size;
  MsgGetData(reply, &bytes, &size);
  *total = size - LUMO2_SERVER_RESERVE + s->headerLength;
  SessionHeader* h = &s->header;
  h->time = (uint64_t)time(NULL);
  h->bodyLength = (uint32_t)(size - LUMO2_SERVER_RESERVE);
  if (s->version == 5) {
    h->signature = 0;
    h->status = 0;
    /* The signed flag may be left over from the request, so it is cleared first and set again only
       if this session signs. */
    h->flags = (uint16_t)(h->flags & ~LUMO2_FLAG_SIGNED);
    if (s->signing) {
      h->flags |= LUMO2_FLAG_SIGNED;
      h->buffer = bytes;
      uint64_t sig = 0;
      /* Signing needs the final time, length, status and flags, and a zero signature field. A
         failure is returned to SessionServerSend, which then sends nothing. */
      int st = generateSignatureV5(h, &sig);
      h->buffer = NULL;
      if (st != 0) return st;
      h->signature = sig;
    }
  }
  return 0;
}

/* Reports the pid that the client wrote in the last header parsed. It is the client's claim,
   unlike the uid and gid set by authentication. */
int serverGetPidV4(SessionServerHandle session, uint64_t* pid) {
  if (session == NULL) return SESSION_BAD_HANDLE;
  if (pid == NULL) return SESSION_INVALID_PARAM;
  *pid = session->header.pid;
  return 0;
}

int serverGetPidV5(SessionServerHandle session, uint64_t* pid) { return serverGetPidV4(session, pid); }

static int noPid(SessionServerHandle s, uint64_t* pid) {
  (void)s;
  (void)pid;
  return SESSION_PID_NOSUPP;
}

static void nothingAfter(SessionServerHandle s) { (void)s; }

/* Sets the version, the header length and the handlers together, because the readers and writers
   rely on all three agreeing. A version outside 2 to 4 gets the version 5 handlers, so callers
   must check the range first, as SessionAccept does. */
static int install(SessionServerHandle s, uint32_t version) {
  if (s == NULL) return SESSION_BAD_HANDLE;
  s->version = version;
  s->headerLength = (uint16_t)Lumo2HeaderLength(version);
  ServerHandlers* h = &s->handlers;
  h->readHeader = readHeader;
  h->afterExchange = nothingAfter;
  switch (version) {
    case 2:
    case 3:
      h->handshake = handshakeV23;
      h->fillReplyHeader = fillReplyV23;
      h->getPid = noPid;
      h->verifyRequest = verifyV23;
      h->authenticate = version == 2 ? ServerProcessAuthWithSecFile : ServerProcessAuthWithPeerCred;
      break;
    default:
      h->handshake = version == 4 ? handshakeV4 : handshakeV5;
      h->fillReplyHeader = fillReplyV45;
      h->getPid = version == 4 ? serverGetPidV4 : serverGetPidV5;
      h->verifyRequest = version == 4 ? verifyV4 : verifyV5;
      h->authenticate = ServerProcessAuthWithPeerCred;
      break;
  }
  return 0;
}

int lumo2v2server_handler_init(SessionServerHandle session) { return install(session, 2); }
int lumo2v3server_handler_init(SessionServerHandle session) { return install(session, 3); }
int lumo2v4server_handler_init(SessionServerHandle session) { return install(session, 4); }
int lumo2v5server_handler_init(SessionServerHandle session) { return install(session, 5); }

/* ---- Accepting ------------------------------------------------------------------------------- */

SessionServerHandle SessionAccept(int readFd, int writeFd, int timeout, MsgDefinitionHandle table, int signSetting,
                                  int* status) {
  int dummy;
  if (status == NULL) status = &dummy;
  struct stat st;
  int result = 0;
  int isSocket = 0;
  uint32_t version = 0;
  if (fstat(readFd, &st) != 0) {
    result = SESSION_BAD_HANDLE;
  } else {
    isSocket = S_ISSOCK(st.st_mode);
    result = recv_wrap(readFd, &version, 4, timeout, isSocket, NULL);
  }
  int setting = getSignModeFromSetting(signSetting);
  if (result == 0) {
    if (version >= 2 && version <= 4) {
      /* Versions 2 to 4 have no signature field, so they cannot meet a setting that requires
         signing. */
      if (setting == LUMO2_MSG_SIGNING_REQUIRED) result = SESSION_ACCESS_DENIED;
    } else if (version != 5) {
      result = SESSION_WRONG_PROTOCOL;
    }
  }
  SessionServerHandle s = NULL;
  if (result == 0) {
    s = (SessionServerHandle)calloc(1, sizeof(SessionServerData));
    if (s == NULL) result = SESSION_OUT_OF_MEMORY;
  }
  if (result != 0) {
    /* A peer turned away before its handshake gets a zero word, where an accepted one would read 1
       first. The result of this send is ignored, since the first error is the one to report. */
    uint32_t zero = 0;
    send_wrap(writeFd, &zero, 4, timeout, isSocket);
    *status = result;
    return NULL;
  }
  /* Minus one marks an unknown identity; calloc has already left authenticated at zero. */
  s->uid = s->gid = -1;
  s->readFd = readFd;
  s->writeFd = writeFd;
  s->table = table;
  s->isSocket = isSocket;
  s->signSetting = (uint16_t)setting;
  s->timeout = timeout;
  /* The handlers must be in place before the handshake, which is called through them and uses the
     descriptors, time-out and signing setting stored above. */
  install(s, version);
  result = s->handlers.handshake(s);
  if (result != 0) {
    free(s);
    *status = result;
    return NULL;
  }
  *status = 0;
  return s;
}

/* Reads one message of the session's version without authenticating. */
static MsgHandle recvOne(SessionServerHandle s, int* status) {
  /* Sized for the version 5 header, the longest one, because readHeader fills in as many bytes as
     the session's version needs. */
  unsigned char wire[LUMO2_HEADER_LEN_V5];
  int st = s->handlers.readHeader(s, wire);
  unsigned char* bytes = NULL;
  size_t size = 0;
  if (st == 0) st = s->handlers.verifyRequest(s, wire, &bytes, &size);
  if (st != 0) {
    *status = st;
    return NULL;
  }
  int ms = 0;
  MsgHandle msg = MsgNewFromData(bytes, size, 0, s->table, s->headerLength, &ms);
  if (msg == NULL) {
    *status = ms == MSG_OUT_OF_MEMORY ? SESSION_OUT_OF_MEMORY : SESSION_INVALID_MSG;
    return NULL;
  }
  *status = 0;
  return msg;
}

MsgHandle SessionRecv(int fd, SessionServerHandle session, int timeout, int* status, void* extra) {
  int dummy;
  if (status == NULL) status = &dummy;
  if (session == NULL) {
    *status = SESSION_BAD_HANDLE;
    return NULL;
  }
  /* A pipe pair keeps its own write descriptor: the read end cannot answer. */
  session->readFd = fd;
  if (session->isSocket) session->writeFd = fd;
  session->timeout = timeout;
  session->extra = extra;
  MsgHandle msg = recvOne(session, status);
  if (msg == NULL) return NULL;
  MsgType type = 0;
  if (MsgReadMsgType(msg, &type) != 0) {
    MsgFree(msg);
    *status = SESSION_INVALID_MSG;
    return NULL;
  }
  /* Authentication runs once: later messages reuse the result until SessionClearIdentity resets
     it. */
  if (MsgTableGetAuthRequired(session->table, type) && !session->authenticated) {
    /* The challenge of version 2 sends and receives messages through the same header. Without this
       copy the reply would be built on the header of the client's last answer instead of the one
       that came with this request. */
    SessionHeader request = session->header;
    int st = session->handlers.authenticate(session);
    session->header = request;
    if (st != 0) {
      MsgFree(msg);
      *status = st;
      return NULL;
    }
  }
  return msg;
}

int SessionServerSend(int fd, SessionServerHandle session, MsgHandle reply, int timeout) {
  if (session == NULL) return SESSION_BAD_HANDLE;
  /* Zero would mean waiting without limit in the byte movers, so a reply needs an explicit
     time-out. */
  if (timeout == 0) return SESSION_BAD_TIMEOUT;
  unsigned char* bytes;
  size_t size;
  /* The message must have been created with exactly the server's reserve, and must hold at least
     two bytes after it; the pointer arithmetic below depends on that. */
  if (reply == NULL || MsgGetData(reply, &bytes, &size) != 0 || size < LUMO2_SERVER_RESERVE + 2 ||
      reply->headerReserve != LUMO2_SERVER_RESERVE)
    return SESSION_INVALID_MSG;
  session->writeFd = fd;
  session->timeout = timeout;
  size_t total = 0;
  int st = session->handlers.fillReplyHeader(session, reply, &total);
  if (st != 0) return st;
  /* The header is placed at the end of the reserve, directly before the body, so both go out in
     one send. A 100-byte body in version 5 starts 48 bytes before the end of the reserve and sends
     148 bytes. */
  unsigned char* start = bytes + LUMO2_SERVER_RESERVE - session->headerLength;
  Lumo2HeaderToWire(&session->header, session->version, start);
  return sendBytes(session, start, total);
}

int SessionProcessIdentity(SessionServerHandle session, int* uid, int* gid) {
  if (session == NULL) return SESSION_BAD_HANDLE;
  if (!session->authenticated) return SESSION_IDENTITY_UNKNOWN;
  if (uid != NULL) *uid = session->uid;
  if (gid != NULL) *gid = session->gid;
  return 0;
}

int SessionProcessPid(SessionServerHandle session, uint64_t* pid) {
  if (session == NULL) return SESSION_BAD_HANDLE;
  return session->handlers.getPid(session, pid);
}

/* Drops the identity but keeps the connection; the next message that requires authentication
   proves it again. */
void SessionClearIdentity(SessionServerHandle session) {
  if (session == NULL) return;
  session->authenticated = 0;
  session->uid = session->gid = -1;
}

/* Frees only the session. The descriptors and the message table stay with the caller. */
void SessionServerClose(SessionServerHandle session) { free(session); }

/* ---- Peer authentication ------------------------------------------------------------------------ */

int get_peer_credential(int fd, int* uid, int* gid) {
  struct ucred cred;
  memset(&cred, 0, sizeof(cred));
  socklen_t len = sizeof(cred);
  /* The kernel supplies these values, not the peer's messages. A pipe has no such option, so the
     call fails there and leaves the outputs unwritten. */
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
  if (uid != NULL) *uid = (int)cred.uid;
  if (gid != NULL) *gid = (int)cred.gid;
  return 0;
}

int ServerProcessAuthWithPeerCred(SessionServerHandle session) {
  if (session == NULL) return SESSION_BAD_HANDLE;
  int uid, gid;
  if (get_peer_credential(session->readFd, &uid, &gid) != 0) return SESSION_PROCESS_AUTH_FAILED;
  session->authenticated = 1;
  session->uid = uid;
  session->gid = gid;
  return 0;
}

/* The challenge bytes come from the kernel's random source: a guessable
 * challenge would let a client pass as any uid. */
unsigned char* create_blob(size_t size) {
  /* At least one byte is requested, so that NULL means failure even for size zero. */
  unsigned char* b = (unsigned char*)malloc(size > 0 ? size : 1);
  if (b == NULL) return NULL;
  if (Lumo2RandomBytes(b, size) != 0) {
    free(b);
    return NULL;
  }
  return b;
}

/* Sends a server message of type with the given texts (null-ended) and reads
 * the client's answer. */
static MsgHandle challengeExchange(SessionServerHandle s, MsgType type, const char* const* texts, int* status) {
  int ms = 0;
  MsgHandle out = MsgNew(type, MSG_REPLY, s->table, LUMO2_SERVER_RESERVE, &ms);
  int st = out == NULL ? SESSION_OUT_OF_MEMORY : 0;
  for (const char* const* t = texts; st == 0 && t != NULL && *t != NULL; ++t) st = MsgWriteString(out, *t);
  if (st == 0) st = MsgComplete(out);
  /* SessionServerSend rejects a zero time-out, so a session without a limit passes -1 here. The
     send also stores that value, so the answer below is read with it. */
  if (st == 0) st = SessionServerSend(s->writeFd, s, out, s->timeout == 0 ? -1 : s->timeout);
  MsgFree(out);
  if (st != 0) {
    *status = st;
    return NULL;
  }
  return recvOne(s, status);
}

static int writeAll(int fd, const unsigned char* b, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, b, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return errno == ENOSPC ? SESSION_NO_SPACE_ON_TMP : SESSION_FILE_ERROR;
    b += w;
    n -= (size_t)w;
  }
  return 0;
}

/* A file as the challenge needs it: stat following links. */
static int fileIs(const char* path, mode_t perm, uid_t uid, gid_t gid) {
  /* Besides owner, group and size, the mode must match in all its bits, including set-id and
     sticky, and a second hard link is refused. */
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  return S_ISREG(st.st_mode) && (st.st_mode & 07777) == perm && st.st_nlink == 1 && st.st_uid == uid &&
         st.st_gid == gid && st.st_size == CHALLENGE_BLOB_SIZE;
}

/* Uses the kernel's credentials when they are available. Otherwise the client claims a uid and
   gid, and must return the content of two files, one readable by that uid and one by that gid. */
int ServerProcessAuthWithSecFile(SessionServerHandle session) {
  if (session == NULL) return SESSION_BAD_HANDLE;
  int uid, gid;
  if (get_peer_credential(session->readFd, &uid, &gid) == 0) {
    session->authenticated = 1;
    session->uid = uid;
    session->gid = gid;
    return 0;
  }
  int st = 0;
  uint32_t claimedUid = 0, claimedGid = 0;
  MsgHandle answer = challengeExchange(session, _ProcessAuthChallenge, NULL, &st);
  MsgType type = 0;
  if (answer != NULL && (MsgReadMsgType(answer, &type) != 0 || type != _ProcessAuthChallenge ||
                         MsgReadUInt32(answer, &claimedUid) != 0 || MsgReadUInt32(answer, &claimedGid) != 0))
    st = SESSION_PROCESS_AUTH_FAILED;
  MsgFree(answer);
  /* Cleared because the second exchange may be skipped, and the cleanup frees answer again. */
  answer = NULL;

  char dir[64];
  char* paths[2] = {NULL, NULL};
  unsigned char* contents[2] = {NULL, NULL};
  unsigned char* blobs[2] = {NULL, NULL};
  uint32_t blobLengths[2] = {0, 0};
  if (st == 0 && GetOlvantiTempDir(0, dir, sizeof(dir)) != 0) st = SESSION_CANNOT_OPEN_FILE;
  for (int i = 0; st == 0 && i < 2; ++i) {
    if (asprintf(&paths[i], "%s/kelvard.XXXXXX", dir) < 0) {
      paths[i] = NULL;
      st = SESSION_OUT_OF_MEMORY;
      break;
    }
    int fd = mkstemp(paths[i]);
    if (fd < 0) {
      /* No file was created, so the name is dropped here to keep the cleanup from unlinking it. */
      free(paths[i]);
      paths[i] = NULL;
      st = SESSION_CANNOT_OPEN_FILE;
      break;
    }
    /* File 0 belongs to the claimed uid with mode 0400 and proves the uid. File 1 belongs to root
       and the claimed group with mode 0440 and proves the gid. */
    uid_t owner = i == 0 ? (uid_t)claimedUid : 0;
    gid_t group = i == 0 ? 0 : (gid_t)claimedGid;
    mode_t mode = i == 0 ? 0400 : 0440;
    /* Ownership and mode are settled while the file is still empty. The descriptor is already open
       for writing, so the read-only mode does not stop the write below. */
    if (fchown(fd, owner, group) != 0 || fchmod(fd, mode) != 0) st = SESSION_FILE_ERROR;
    if (st == 0 && (contents[i] = create_blob(CHALLENGE_BLOB_SIZE)) == NULL) st = SESSION_OUT_OF_MEMORY;
    if (st == 0) st = writeAll(fd, contents[i], CHALLENGE_BLOB_SIZE);
    close(fd);
  }
  if (st == 0) {
    const char* texts[3] = {paths[0], paths[1], NULL};
    answer = challengeExchange(session, _ProcessAuthResponse, texts, &st);
    if (answer != NULL &&
        (MsgReadBlob(answer, &blobs[0], &blobLengths[0]) != 0 || MsgReadBlob(answer, &blobs[1], &blobLengths[1]) != 0))
      st = SESSION_PROCESS_AUTH_FAILED;
  }
  if (st == 0) {
    int pass = 1;
    for (int i = 0; i < 2; ++i) {
      pass = pass && blobs[i] != NULL && blobLengths[i] == CHALLENGE_BLOB_SIZE &&
             memcmp(blobs[i], contents[i], CHALLENGE_BLOB_SIZE) == 0;
    }
    /* The files are examined again after the answer, so a change of owner, mode, links or size
       during the exchange fails the check. */
    pass = pass && fileIs(paths[0], 0400, (uid_t)claimedUid, 0) && fileIs(paths[1], 0440, 0, (gid_t)claimedGid);
    if (!pass) st = SESSION_PROCESS_AUTH_FAILED;
  }
  /* Each path through the function after the first exchange ends here. Entries never filled are
     still NULL, and unlink comes before shred because shred frees the name. */
  for (int i = 0; i < 2; ++i) {
    if (paths[i] != NULL) {
      unlink(paths[i]);
      shred(paths[i], strlen(paths[i]));
    }
    shred(contents[i], CHALLENGE_BLOB_SIZE);
    FreeBlob(blobs[i], blobLengths[i], 1);
  }
  MsgFree(answer);
  if (st != 0) {
    SessionClearIdentity(session);
    /* Full temporary storage keeps its own status; other failures are merged into one. */
    return st == SESSION_NO_SPACE_ON_TMP ? st : SESSION_PROCESS_AUTH_FAILED;
  }
  session->authenticated = 1;
  session->uid = (int)claimedUid;
  session->gid = (int)claimedGid;
  return 0;
}
