// Bytes from a peer through a socketpair: the server's request checks per
// version (SessionAccept, SessionRecv) and the client's reply verification.
// First byte: bit 0 side (0 server, 1 client), bits 1-2 version 2 to 5,
// bits 3-4 signing setting.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lumo2/include/session.h"

namespace {

// Closing the write half makes the reader see end of stream after the last byte instead of waiting
// for more; the other direction stays open.
void feed(int fd, const uint8_t* data, size_t size) {
  if (size > 0) (void)send_wrap(fd, data, size, 1, 1);
  ::shutdown(fd, SHUT_WR);
}

// The version word goes out ahead of the fuzz bytes, so the control byte picks the version and the
// input starts right behind it.
void server(int version, int setting, const uint8_t* data, size_t size, int sv[2]) {
  uint32_t v = static_cast<uint32_t>(version);
  send_wrap(sv[0], &v, 4, 1, 1);
  feed(sv[0], data, size);
  int st = 0;
  SessionServerHandle s = SessionAccept(sv[1], sv[1], 1, GetMsgTable(), setting, &st);
  for (int i = 0; s != nullptr && i < 64; ++i) {
    MsgHandle m = SessionRecv(sv[1], s, 1, &st, nullptr);
    // A null message ends the loop unless the status asks for a retry; 64 rounds bound the
    // retries.
    if (m == nullptr && st != SESSION_WILL_RETRY) break;
    MsgFree(m);
  }
  SessionServerClose(s);
}

// The session is filled in by hand, without a connect, and the replies are all queued before the
// first request is sent.
void client(int version, int setting, const uint8_t* data, size_t size, int sv[2]) {
  SessionClientData* s = static_cast<SessionClientData*>(calloc(1, sizeof(SessionClientData)));
  s->readFd = s->writeFd = sv[1];
  s->table = GetMsgTable();
  s->isSocket = 1;
  s->maxBody = LUMO2_MAX_BODY;
  s->signing = setting != 0;
  s->pid = static_cast<uint64_t>(::getpid());
  // The input chooses the starting sequence number; with fewer than four bytes it stays 0 from
  // calloc.
  if (size >= 4) {
    std::memcpy(&s->sequence, data, 4);
    data += 4;
    size -= 4;
  }
  if (version == 2) lumo2v2client_handler_init(s);
  if (version == 3) lumo2v3client_handler_init(s);
  if (version == 4) lumo2v4client_handler_init(s);
  if (version == 5) lumo2v5client_handler_init(s);
  feed(sv[0], data, size);
  for (int i = 0; i < 16 && s->readFd >= 0; ++i) {
    int st = 0;
    MsgHandle req = MsgNew(ControlPing, MSG_REQUEST, GetMsgTable(), s->headerLength, &st);
    MsgComplete(req);
    MsgHandle rep = SessionSendWithTimeout(s, req, 1, &st);
    MsgFree(rep);
    MsgFree(req);
    if (st == SESSION_SOCKET_CLOSED || st == SESSION_TIMEOUT) break;
  }
  if (s->readFd == sv[1]) s->readFd = s->writeFd = -1;  // the pair is closed below
  SessionClientClose(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One thread drives both ends and writes before anything reads, so the input must stay small
  // enough for the socket to buffer.
  if (size < 1 || size > 60000) return 0;
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
  int side = data[0] & 1;
  // For example, 0x0D gives side 1 (client), version 2 + 2 = 4 and setting 1. The server receives
  // the setting as 0 to 3, the client only as zero or non-zero.
  int version = 2 + ((data[0] >> 1) & 3);
  int setting = (data[0] >> 3) & 3;
  if (side == 0) {
    server(version, setting, data + 1, size - 1, sv);
  } else {
    client(version, setting, data + 1, size - 1, sv);
  }
  ::close(sv[0]);
  if (sv[1] >= 0) ::close(sv[1]);
  return 0;
}
