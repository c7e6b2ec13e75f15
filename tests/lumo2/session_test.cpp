// Local RPC sessions over real Unix stream sockets: the handshake and
// signing table with the server in another process, exact header bytes read
// by raw peers, refusals, sequence numbers, signatures and peer authentication.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "juvo/util/include/cutil.h"
#include "lumo2/include/msg.h"
#include "lumo2/include/msgsign.h"
#include "lumo2/include/session.h"
#include "support/file_testing.h"
#include "support/testenv.h"

namespace {

using Bytes = std::vector<unsigned char>;

// %n gives the characters used by each byte, including any blanks before it, and the loop ends at
// the first thing that is not hex. Bytes are written in wire order, so a 32-bit 5 is "05 00 00
// 00".
Bytes hex(const char* text) {
  Bytes out;
  unsigned v;
  int n;
  while (std::sscanf(text, "%2x%n", &v, &n) == 1) {
    out.push_back(static_cast<unsigned char>(v));
    text += n;
    while (*text == ' ') ++text;
  }
  return out;
}

// These owners close or free when a test returns early. Tests also call reset() on purpose where
// the moment of closing matters, for example to let a peer's read end.
struct MsgDeleter {
  void operator()(MsgData* m) const { MsgFree(m); }
};
using Msg = std::unique_ptr<MsgData, MsgDeleter>;
struct ClientDeleter {
  void operator()(SessionClientData* s) const { SessionClientClose(s); }
};
using Client = std::unique_ptr<SessionClientData, ClientDeleter>;
// Closes the session only. The tests still close the descriptors they passed to SessionAccept
// themselves.
struct ServerDeleter {
  void operator()(SessionServerData* s) const { SessionServerClose(s); }
};
using Server = std::unique_ptr<SessionServerData, ServerDeleter>;

// Returns a listening socket or -1. A leftover file at the path is removed first, since bind fails
// on an existing one. The mode is widened afterwards because connecting needs write permission on
// the socket file and one test connects as nobody.
int listenOn(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // At most size - 1 bytes are copied into a zeroed structure, so the path stays terminated.
  std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 8) != 0) return -1;
  ::chmod(path.c_str(), 0777);
  return fd;
}

// These two are for sockets and pass 1 as the flag after the timeout; the pipe helpers further
// down pass 0. Both succeed only when all n bytes went through within the timeout of 10.
bool readAll(int fd, void* b, size_t n) { return recv_wrap(fd, b, n, 10, 1, nullptr) == 0; }
bool writeAll(int fd, const void* b, size_t n) { return send_wrap(fd, b, n, 10, 1) == 0; }

// Copies every item of the request into a reply of the same type.
Msg echo(MsgHandle req) {
  // The reply reserves LUMO2_SERVER_RESERVE bytes, so that a header fits in front of the items
  // whatever version the client speaks.
  MsgType type = 0;
  MsgReadMsgType(req, &type);
  int st = 0;
  Msg rep(MsgNew(type, MSG_REPLY, GetMsgTable(), LUMO2_SERVER_RESERVE, &st));
  int tag = 0;
  // Peeking gives the next tag without consuming the item; the matching reader in each case then
  // moves on. A case that did not read its item would loop forever.
  while (MsgPeekData(req, &tag) == 0 && tag != MSG_TAG_END) {
    switch (tag) {
      case MSG_TAG_BOOL: {
        int v;
        MsgReadBool(req, &v);
        MsgWriteBool(rep.get(), v);
        break;
      }
      case MSG_TAG_INT32: {
        int32_t v;
        MsgReadInt32(req, &v);
        MsgWriteInt32(rep.get(), v);
        break;
      }
      case MSG_TAG_UINT32: {
        uint32_t v;
        MsgReadUInt32(req, &v);
        MsgWriteUInt32(rep.get(), v);
        break;
      }
      case MSG_TAG_STRING:
      case MSG_TAG_PASSWORD: {
        char* v = nullptr;
        // Strings and passwords have different tags, and the reply must carry the same tag as the
        // request, so each uses its own reader and writer.
        if (tag == MSG_TAG_STRING) {
          MsgReadString(req, &v);
          MsgWriteString(rep.get(), v);
        } else {
          MsgReadPassword(req, &v);
          MsgWritePassword(rep.get(), v);
        }
        FreeString(v, 1);
        break;
      }
      case MSG_TAG_BLOB: {
        unsigned char* v = nullptr;
        uint32_t n = 0;
        MsgReadBlob(req, &v, &n);
        MsgWriteBlob(rep.get(), v, n);
        FreeBlob(v, n, 1);
        break;
      }
      case MSG_TAG_STRINGSET: {
        char** v = nullptr;
        MsgReadStringSet(req, &v);
        MsgWriteStringSet(rep.get(), v);
        FreeStringSet(v);
        break;
      }
      case MSG_TAG_KEYVALUESET: {
        MsgKeyValuePair* v = nullptr;
        MsgReadKeyValueSet(req, &v);
        MsgWriteKeyValueSet(rep.get(), v);
        FreeMsgKeyValueSet(v, 0);
        break;
      }
      case MSG_TAG_PROTECTEDBLOB: {
        unsigned char* v = nullptr;
        uint32_t n = 0;
        // The blob is decrypted and encrypted again, so its bytes differ from the request's.
        // Callers compare the plaintext through readBack.
        MsgReadProtectedBlob(req, &v, &n, nullptr);
        MsgWriteProtectedBlob(rep.get(), v, n, nullptr);
        FreeBlob(v, n, 1);
        break;
      }
      default:
        // An unknown tag returns the reply without completing it. SessionServerSend refuses such a
        // message, so the server loop ends instead of sending half an answer.
        return rep;
    }
  }
  MsgComplete(rep.get());
  return rep;
}

// The echo server of a forked process: serves connections on listenFd until
// the client closes, then exits.
pid_t forkEchoServer(int listenFd, int setting, int connections) {
  // The parent gets the pid at once. The child never returns into the test: it leaves through
  // _exit, which skips the destructors and exit handlers inherited from the parent. It exits with
  // 0 even after a refused handshake, so another status means it crashed.
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (int c = 0; c < connections; ++c) {
    int fd = ::accept(listenFd, nullptr, nullptr);
    if (fd < 0) break;
    int st = 0;
    Server s(SessionAccept(fd, fd, 10, GetMsgTable(), setting, &st));
    if (getenv("LUMO2_DEBUG")) fprintf(stderr, "server accept %d\n", st);
    // A refused handshake leaves s null, so the loop is skipped and the connection is closed.
    while (s) {
      Msg req(SessionRecv(fd, s.get(), 10, &st, nullptr));
      if (!req) {
        // Only that one request was refused and the session goes on, so the server reads the next
        // one. Any other failure, such as the client closing, ends this connection.
        if (st == SESSION_WILL_RETRY) continue;
        if (getenv("LUMO2_DEBUG")) fprintf(stderr, "server recv %d\n", st);
        break;
      }
      int async = 0;
      MsgReadDoAsync(req.get(), &async);
      // The client does not wait for an answer to these, so a reply would be taken for the answer
      // to its next request.
      if (async) continue;
      Msg rep = echo(req.get());
      if (SessionServerSend(fd, s.get(), rep.get(), 10) != 0) break;
    }
    ::close(fd);
  }
  ::_exit(0);
}

// Returns the raw wait status; it is 0 only when the child exited normally with code 0.
int waitChild(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Writes one item for each tag that echo() handles. The message is returned open, so the caller
// must complete it before sending or reading, and reserve must fit the header of the session it is
// sent on.
Msg everyKind(MsgType type, uint32_t reserve) {
  int st = 0;
  Msg m(MsgNew(type, MSG_REQUEST, GetMsgTable(), reserve, &st));
  const char* set[] = {"one", "two", nullptr};
  MsgKeyValuePair kv[] = {{"k", "v"}, {nullptr, nullptr}};
  MsgWriteBool(m.get(), 1);
  MsgWriteInt32(m.get(), -7);
  MsgWriteUInt32(m.get(), 7);
  MsgWriteString(m.get(), "text");
  MsgWritePassword(m.get(), "pw");
  MsgWriteBlob(m.get(), "\x01\x02", 2);
  MsgWriteStringSet(m.get(), set);
  MsgWriteKeyValueSet(m.get(), kv);
  MsgWriteProtectedBlob(m.get(), "secret!", 7, nullptr);
  return m;
}

// The body bytes after a message's header reserve, with protected blobs
// replaced by their plaintext (their IVs differ on every write).
std::string shown(MsgHandle m) {
  char* t = Msg2String(m);
  std::string s = t;
  free(t);
  return s;
}

// Gives the debug text, then "|" and the decrypted blob. The text always covers the whole message,
// but the walk consumes items: a second call on the same message returns the text without the
// "|secret!" part.
std::string readBack(MsgHandle m) {
  std::string out = shown(m);
  // Skip to the protected blob and read it.
  int tag = 0;
  while (MsgPeekData(m, &tag) == 0 && tag != MSG_TAG_PROTECTEDBLOB && tag != MSG_TAG_END) {
    int dummyBool;
    int32_t i;
    uint32_t u;
    char* s = nullptr;
    unsigned char* b = nullptr;
    uint32_t n = 0;
    char** ss = nullptr;
    MsgKeyValuePair* kv = nullptr;
    // A reader whose type does not match leaves the item in place, so trying them in turn is
    // enough. For a string these three fail, and the next line consumes it.
    if (MsgReadBool(m, &dummyBool) == 0 || MsgReadInt32(m, &i) == 0 || MsgReadUInt32(m, &u) == 0) continue;
    if (MsgReadString(m, &s) == 0 || MsgReadPassword(m, &s) == 0) {
      FreeString(s, 1);
      continue;
    }
    if (MsgReadBlob(m, &b, &n) == 0) {
      FreeBlob(b, n, 0);
      continue;
    }
    if (MsgReadStringSet(m, &ss) == 0) {
      FreeStringSet(ss);
      continue;
    }
    if (MsgReadKeyValueSet(m, &kv) == 0) {
      FreeMsgKeyValueSet(kv, 0);
      continue;
    }
    // No reader took the item. Without this the loop would peek at the same tag forever.
    break;
  }
  unsigned char* p = nullptr;
  uint32_t n = 0;
  if (MsgReadProtectedBlob(m, &p, &n, nullptr) == 0) {
    out += "|" + std::string(reinterpret_cast<char*>(p), n);
    FreeBlob(p, n, 1);
  }
  return out;
}

// connectStatus is what the client sees, 0 for success; signs is the expected signing state of a
// session that connects.
struct VersionCase {
  int version;
  int clientSetting;
  int serverSetting;
  int connectStatus;
  int signs;
};

// Settings: 0 off, 1 allowed, 2 required. Only version 5 can sign, and it does when both sides are
// at least 1. A requiring server turns older clients away with 407 and a version 5 client at 0
// with 425; a requiring client gets 426 from a server at 0. On version 4 the client's own
// requirement has no effect.
const VersionCase kVersions[] = {
    {2, 0, 0, 0, 0},   {3, 1, 1, 0, 0},   {4, 2, 0, 0, 0},   {2, 0, 2, 407, 0}, {3, 0, 2, 407, 0},
    {4, 0, 2, 407, 0}, {5, 0, 0, 0, 0},   {5, 0, 1, 0, 0},   {5, 0, 2, 425, 0}, {5, 1, 0, 0, 0},
    {5, 1, 1, 0, 1},   {5, 1, 2, 0, 1},   {5, 2, 0, 426, 0}, {5, 2, 1, 0, 1},   {5, 2, 2, 0, 1},
};

class VersionTableTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTableTest, HandshakeSigningAndEveryItemKind) {
  const VersionCase& c = GetParam();
  vorn_test::TempDir dir;
  std::string path = dir.file("daemon2");
  // Listening starts before the fork, so the client's connect is queued even when the child has
  // not reached accept yet.
  int lfd = listenOn(path);
  ASSERT_GE(lfd, 0);
  pid_t pid = forkEchoServer(lfd, c.serverSetting, 1);
  ::close(lfd);
  int st = -1;
  Client s(SessionConnectWithTimeout(path.c_str(), GetMsgTable(), 5, 10, c.version, c.clientSetting, &st));
  EXPECT_EQ(st, c.connectStatus);
  if (c.connectStatus == 0) {
    ASSERT_TRUE(s);
    EXPECT_EQ(s->signing, c.signs);
    // The reserve of each request is taken from this length, because the header is written into
    // the space in front of the body.
    EXPECT_EQ(s->headerLength, c.version == 5 ? 48 : c.version == 4 ? 34 : 8);
    // The second round shows that the session stays usable and in step after a complete exchange.
    for (int round = 0; round < 2; ++round) {
      Msg req = everyKind(ControlPing, s->headerLength);
      // The expected text comes from a separate copy, because reading a message back consumes it.
      // The temporary lives until the end of the full expression, so the pointer stays valid
      // during readBack.
      std::string want = readBack([&] {
        Msg copy = everyKind(ControlPing, 48);
        MsgComplete(copy.get());
        return copy;
      }().get());
      ASSERT_EQ(MsgComplete(req.get()), 0);
      // Taken before the send, as each send moves the session's number on by one.
      uint32_t seq = s->sequence;
      Msg rep(SessionSend(s.get(), req.get(), &st));
      ASSERT_EQ(st, 0) << SessionErr2Str(st);
      ASSERT_TRUE(rep);
      EXPECT_EQ(readBack(rep.get()), want);
      // The blob was consumed by the line above, so only the start of the text is compared:
      // "ControlPing[" is 12 characters.
      EXPECT_EQ(readBack(rep.get()).substr(0, 12), "ControlPing[");
      // The 8-byte header of versions 2 and 3 holds only a magic and a total length, so there is
      // no number to check.
      if (c.version >= 4) {
        EXPECT_EQ(s->sequence, seq + 1);
      }
    }
    EXPECT_EQ(SessionIsConnected(s.get()), 0);
  } else {
    EXPECT_FALSE(s);
  }
  // Closing the client ends the child's receive loop. It must come before waitChild, which blocks
  // until the child exits.
  s.reset();
  EXPECT_EQ(waitChild(pid), 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, VersionTableTest, ::testing::ValuesIn(kVersions),
                         [](const ::testing::TestParamInfo<VersionCase>& i) {
                           // Gives names such as v5_client1_server2, unique as long as no
                           // combination appears twice in the table.
                           return "v" + std::to_string(i.param.version) + "_client" +
                                  std::to_string(i.param.clientSetting) + "_server" +
                                  std::to_string(i.param.serverSetting);
                         });

// The header checks both session sides share, in their order: each case
// changes one field of a good header (or two, to show which check wins).
TEST(SessionHeaderCheck, FieldsInOrder) {
  const uint64_t pid = 42;
  const uint32_t sequence = 7;
  // version builds the good header and is also the version checked against; change then spoils it.
  // Where two fields are wrong, status names the check that comes first: a bad magic hides a bad
  // version, and a non-zero status is returned as it is before the empty body is looked at.
  struct Case {
    const char* what;
    unsigned version;
    std::function<void(SessionHeader&)> change;
    bool expectPeer;  // pid and sequence checked
    int status;
  } cases[] = {
      {"good v4", 4, [](SessionHeader&) {}, true, 0},
      {"good v5", 5, [](SessionHeader&) {}, true, 0},
      {"bad magic wins", 5, [](SessionHeader& h) { h.magic = 1; h.version = 4; }, true, SESSION_BAD_MAGIC},
      {"v5 length in a v4 header", 4, [](SessionHeader& h) { h.headerLength = 48; }, true, SESSION_BAD_HEADER_LEN},
      {"version", 4, [](SessionHeader& h) { h.version = 5; }, true, SESSION_MSG_VERS_MISMATCH},
      {"pid", 5, [](SessionHeader& h) { h.pid = 43; }, true, SESSION_PID_MISMATCH},
      {"pid not expected", 5, [](SessionHeader& h) { h.pid = 43; }, false, 0},
      {"sequence", 4, [](SessionHeader& h) { h.sequence = 8; }, true, SESSION_SEQUENCE_NUM_MISMATCH},
      {"sequence not expected", 4, [](SessionHeader& h) { h.sequence = 8; }, false, 0},
      {"v4 body too long", 4, [](SessionHeader& h) { h.bodyLength = LUMO2_MAX_BODY + 1; }, true, SESSION_BAD_MSG_LEN},
      {"v4 empty body", 4, [](SessionHeader& h) { h.bodyLength = 0; }, true, 0},
      {"v5 empty body", 5, [](SessionHeader& h) { h.bodyLength = 0; }, true, SESSION_BAD_MSG_LEN},
      {"v5 status before body", 5, [](SessionHeader& h) { h.status = SESSION_ACCESS_DENIED; h.bodyLength = 0; }, true,
       SESSION_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SessionHeader h;
    std::memset(&h, 0, sizeof(h));
    h.magic = LUMO2_MAGIC;
    h.headerLength = static_cast<uint16_t>(Lumo2HeaderLength(c.version));
    h.version = c.version;
    h.pid = pid;
    h.sequence = sequence;
    h.bodyLength = 10;
    c.change(h);
    // Null pointers switch off the pid and sequence checks, which is how the two "not expected"
    // rows pass with wrong values.
    EXPECT_EQ(SessionCheckHeader(&h, c.version, c.expectPeer ? &pid : nullptr, c.expectPeer ? &sequence : nullptr),
              c.status)
        << c.what;
  }
  // In versions 2 and 3 the total length includes the 8 header bytes, so 8 is the least allowed
  // and 7 fails. The last row is wrong in both fields and must report the magic.
  struct {
    uint32_t magic;
    uint32_t totalLength;
    int status;
  } older[] = {{LUMO2_MAGIC, 8, 0},
               {LUMO2_MAGIC, LUMO2_MAX_BODY, 0},
               {LUMO2_MAGIC, 7, SESSION_BAD_MSG_LEN},
               {LUMO2_MAGIC, LUMO2_MAX_BODY + 1, SESSION_BAD_MSG_LEN},
               {2, 7, SESSION_BAD_MAGIC}};
  for (const auto& c : older) {
    SessionHeader h;
    std::memset(&h, 0, sizeof(h));
    h.magic = c.magic;
    h.totalLength = c.totalLength;
    EXPECT_EQ(SessionCheckHeaderV23(&h), c.status) << c.totalLength;
  }
}

TEST(SessionTest, RelativePathAndNothingListening) {
  int st = 0;
  // Only absolute paths are accepted. This one fails with its own status, while the absolute path
  // to a missing socket below gets as far as a socket error.
  EXPECT_EQ(SessionConnect("relative/sock", GetMsgTable(), 5, 0, &st), nullptr);
  EXPECT_EQ(st, SESSION_PATH_DOES_NOT_EXIST);
  vorn_test::TempDir dir;
  EXPECT_EQ(SessionConnect(dir.file("none").c_str(), GetMsgTable(), 5, 0, &st), nullptr);
  EXPECT_EQ(st, SESSION_SOCKET_ERROR);
  EXPECT_STREQ(SessionErr2Str(428), "Will retry");
  // 400 and 429 lie just outside the session codes and have no text, whereas the message code 203
  // is passed on to its own text.
  EXPECT_EQ(SessionErr2Str(400), nullptr);
  EXPECT_EQ(SessionErr2Str(429), nullptr);
  EXPECT_STREQ(SessionErr2Str(203), "At end of message");
  // Case does not matter. Unknown words, null and the out-of-range setting 7 all fall back to 0,
  // signing off.
  EXPECT_EQ(SignStringToSignSetting("REQUIRED"), 2);
  EXPECT_EQ(SignStringToSignSetting("Allowed"), 1);
  EXPECT_EQ(SignStringToSignSetting("yes"), 0);
  EXPECT_EQ(SignStringToSignSetting(nullptr), 0);
  EXPECT_EQ(getSignModeFromSetting(7), 0);
}

// ---- Raw server peers ------------------------------------------------------------

// A raw peer on a listening socket: accepts one client and runs fn on it.
class RawServer {
 public:
  // The socket is already listening when the constructor returns, so a client can connect at once.
  // fn runs on the peer's thread, so anything it captures by reference must be declared before the
  // server, and so outlive it.
  explicit RawServer(std::function<void(int)> fn) {
    m_path = m_dir.file("raw");
    m_listen = listenOn(m_path);
    m_thread = std::thread([this, fn] {
      int fd = ::accept(m_listen, nullptr, nullptr);
      if (fd >= 0) {
        fn(fd);
        ::close(fd);
      }
    });
  }
  // Waits for fn to return, so a test must connect once and leave fn nothing to block on.
  ~RawServer() {
    m_thread.join();
    ::close(m_listen);
  }
  const std::string& path() const { return m_path; }

 private:
  vorn_test::TempDir m_dir;
  std::string m_path;
  int m_listen = -1;
  std::thread m_thread;
};

// A version-5 reply header for req, body bytes after it.
Bytes replyV5(const SessionHeader& req, const Bytes& body, uint32_t status, bool sign, uint32_t seqDelta = 0) {
  // Starts from the request's header, so pid, sequence and time match what the client expects. A
  // seqDelta of 1 produces a wrong sequence number on purpose.
  Bytes b(48 + body.size());
  std::copy(body.begin(), body.end(), b.begin() + 48);
  SessionHeader h = req;
  h.sequence += seqDelta;
  h.flags = sign ? LUMO2_FLAG_SIGNED : 0;
  h.signature = 0;
  h.status = status;
  h.bodyLength = static_cast<uint32_t>(body.size());
  h.buffer = b.data();
  if (sign) {
    // Signing comes last, after the body and every header field are set and with the signature
    // field at 0, because later changes would invalidate it. The body is reached through h.buffer.
    uint64_t sig = 0;
    generateSignatureV5(&h, &sig);
    h.signature = sig;
  }
  Lumo2HeaderToWire(&h, 5, b.data());
  return b;
}

// A ControlPing without items: type 0x0064 = 100 and the end tag.
const Bytes kPingBody = {0x64, 0x00, 0x00};

TEST(SessionRawTest, V5BytesSequenceMismatchAndNextNumber) {
  std::vector<Bytes> seen;
  uint32_t first = 0;
  {
  // The extra block destroys the server, and so joins its thread, before the main thread looks at
  // what the peer stored in seen.
  RawServer server([&](int fd) {
    Bytes hello(8);
    readAll(fd, hello.data(), 8);
    seen.push_back(hello);
    // The answer ends in 01 00 and the session signs; the tests that connect with setting 0 send
    // the same bytes ending in 00 00.
    Bytes answer = hex("01 00 00 00 00 00 10 00 10 00 00 00 00 00 01 00");
    writeAll(fd, answer.data(), answer.size());
    for (int i = 0; i < 2; ++i) {
      Bytes head(48);
      if (!readAll(fd, head.data(), 48)) return;
      SessionHeader h;
      Lumo2HeaderFromWire(&h, 5, head.data());
      Bytes bodyBytes(h.bodyLength);
      // The body has to be taken off the socket too, or the next header read would start three
      // bytes early.
      readAll(fd, bodyBytes.data(), bodyBytes.size());
      seen.push_back(head);
      // The first reply carries the request's number plus 1 and must be refused even though its
      // signature is good. The second one is correct.
      Bytes rep = replyV5(h, kPingBody, 0, true, i == 0 ? 1 : 0);
      writeAll(fd, rep.data(), rep.size());
    }
  });
  int st = -1;
  Client s(SessionConnectWithTimeout(server.path().c_str(), GetMsgTable(), 5, 10, 5, LUMO2_MSG_SIGNING_ALLOWED, &st));
  ASSERT_EQ(st, 0);
  EXPECT_EQ(s->signing, 1);
  first = s->sequence;
  for (int i = 0; i < 2; ++i) {
    Msg req(MsgNew(ControlPing, MSG_REQUEST, GetMsgTable(), 48, &st));
    MsgComplete(req.get());
    Msg rep(SessionSend(s.get(), req.get(), &st));
    // A wrong sequence number costs only that reply. The session stays open and the second request
    // uses the next number, as the headers collected in seen confirm.
    EXPECT_EQ(st, i == 0 ? SESSION_SEQUENCE_NUM_MISMATCH : 0);
    EXPECT_EQ(rep != nullptr, i == 1);
  }
  s.reset();
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], hex("05 00 00 00 08 00 01 00"));
  for (int i = 1; i < 3; ++i) {
    // Magic, then header length 0x30 = 48 in two bytes and version 5 in four.
    EXPECT_EQ(Bytes(seen[i].begin(), seen[i].begin() + 10), hex("12 80 cd ab 30 00 05 00 00 00"));
    SessionHeader h;
    Lumo2HeaderFromWire(&h, 5, seen[i].data());
    EXPECT_EQ(h.pid, static_cast<uint64_t>(::getpid()));
    EXPECT_EQ(h.sequence, first + static_cast<uint32_t>(i - 1));
    EXPECT_EQ(h.flags, LUMO2_FLAG_SIGNED);
    EXPECT_EQ(h.status, 0u);
    EXPECT_EQ(h.bodyLength, 3u);
  }
}

struct HeaderCase {
  int version;
  size_t headerLength;
  const char* start;
};

// In versions 2 and 3 the second word is the total length, 0x0b = 8 + 3. Version 4 has its own
// header length there instead, 0x22 = 34, followed by the version.
const HeaderCase kHeaders[] = {
    {2, 8, "12 80 cd ab 0b 00 00 00"},
    {3, 8, "12 80 cd ab 0b 00 00 00"},
    {4, 34, "12 80 cd ab 22 00 04 00 00 00"},
};

class OlderHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(OlderHeaderTest, HeaderBytesAndReply) {
  const HeaderCase& c = GetParam();
  // Declared before the server because its thread fills them. Both are complete once the client
  // has its reply, since the peer writes that last.
  Bytes handshake, head;
  RawServer server([&](int fd) {
    handshake.resize(4);
    readAll(fd, handshake.data(), 4);
    uint32_t answer[2] = {1, LUMO2_MAX_BODY};
    // A version 4 client reads two words, the acceptance and a maximum length. Versions 2 and 3
    // read only the first, and extra bytes would be taken for the start of the reply.
    writeAll(fd, answer, c.version == 4 ? 8 : 4);
    head.resize(c.headerLength + 3);
    readAll(fd, head.data(), head.size());
    // The reply: the request's header fields with the body length.
    Bytes rep(head);
    // Sending the request back unchanged is a valid reply, because pid and sequence are the very
    // ones the client checks for.
    writeAll(fd, rep.data(), rep.size());
  });
  int st = -1;
  Client s(SessionConnectWithTimeout(server.path().c_str(), GetMsgTable(), 5, 10, c.version, 0, &st));
  ASSERT_EQ(st, 0);
  Msg req(MsgNew(ControlPing, MSG_REQUEST, GetMsgTable(), c.headerLength, &st));
  MsgComplete(req.get());
  Msg rep(SessionSend(s.get(), req.get(), &st));
  EXPECT_EQ(st, 0) << SessionErr2Str(st);
  EXPECT_TRUE(rep);
  s.reset();
  EXPECT_EQ(handshake, Bytes({static_cast<unsigned char>(c.version), 0, 0, 0}));
  Bytes want = hex(c.start);
  ASSERT_GE(head.size(), want.size());
  EXPECT_EQ(Bytes(head.begin(), head.begin() + want.size()), want);
  EXPECT_EQ(Bytes(head.end() - 3, head.end()), kPingBody);
  if (c.version == 4) {
    uint64_t pid;
    uint32_t bodyLength;
    // The pid takes bytes 10 to 17, right after magic, header length and version; the body length
    // is the last field, bytes 30 to 33.
    std::memcpy(&pid, head.data() + 10, 8);
    std::memcpy(&bodyLength, head.data() + 30, 4);
    EXPECT_EQ(pid, static_cast<uint64_t>(::getpid()));
    EXPECT_EQ(bodyLength, 3u);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, OlderHeaderTest, ::testing::ValuesIn(kHeaders),
                         [](const ::testing::TestParamInfo<HeaderCase>& i) {
                           return "v" + std::to_string(i.param.version);
                         });

TEST(SessionRawTest, DoAsyncReturnsAtOnce) {
  vorn_test::Gate sent;
  RawServer server([&](int fd) {
    Bytes hello(8);
    readAll(fd, hello.data(), 8);
    Bytes answer = hex("01 00 00 00 00 00 10 00 10 00 00 00 00 00 00 00");
    writeAll(fd, answer.data(), answer.size());
    Bytes head(48);
    readAll(fd, head.data(), 48);
    // Holds the connection open without answering until the client has returned from its send, so
    // a closed socket cannot be what ended the call.
    sent.wait();
  });
  int st = -1;
  Client s(SessionConnectWithTimeout(server.path().c_str(), GetMsgTable(), 5, 10, 5, 0, &st));
  ASSERT_EQ(st, 0);
  Msg req(MsgNew(NSSNextPasswd, MSG_REQUEST, GetMsgTable(), 48, &st));
  MsgComplete(req.get());
  uint32_t seq = s->sequence;
  // The peer never answers: a wait for a reply would hang here.
  Msg rep(SessionSend(s.get(), req.get(), &st));
  EXPECT_EQ(st, 0);
  // A null reply with status 0 is success here, so callers must look at the status and not at the
  // pointer alone.
  EXPECT_FALSE(rep);
  EXPECT_EQ(s->sequence, seq + 1);
  // Must come before the end of the test: the server's destructor joins a thread that is waiting
  // on this gate.
  sent.open();
}

TEST(SessionRawTest, RefusalStatusClosesTheSession) {
  RawServer server([&](int fd) {
    Bytes hello(8);
    readAll(fd, hello.data(), 8);
    Bytes answer = hex("01 00 00 00 00 00 10 00 10 00 00 00 00 00 00 00");
    writeAll(fd, answer.data(), answer.size());
    Bytes head(48);
    readAll(fd, head.data(), 48);
    SessionHeader h;
    Lumo2HeaderFromWire(&h, 5, head.data());
    Bytes b(h.bodyLength);
    readAll(fd, b.data(), b.size());
    // The body is empty, which version 5 otherwise refuses as a bad length. The status is checked
    // first, so the client reports the server's refusal.
    Bytes rep = replyV5(h, {}, SESSION_ACCESS_DENIED, false);
    writeAll(fd, rep.data(), rep.size());
  });
  int st = -1;
  Client s(SessionConnectWithTimeout(server.path().c_str(), GetMsgTable(), 5, 10, 5, 0, &st));
  ASSERT_EQ(st, 0);
  Msg req(MsgNew(ControlPing, MSG_REQUEST, GetMsgTable(), 48, &st));
  MsgComplete(req.get());
  Msg rep(SessionSend(s.get(), req.get(), &st));
  EXPECT_EQ(st, SESSION_ACCESS_DENIED);
  // A refusal status closes the session for good, unlike a wrong sequence number, which leaves it
  // usable.
  EXPECT_EQ(s->readFd, -1);
  EXPECT_EQ(s->writeFd, -1);
  rep.reset(SessionSend(s.get(), req.get(), &st));
  // Only failure is required, as the exact code is not part of the check.
  EXPECT_NE(st, 0);
  EXPECT_EQ(SessionIsConnected(s.get()), SESSION_SOCKET_CLOSED);
}

TEST(SessionRawTest, SessionsLeaveTheProgramsRandomSequenceAlone) {
  ::srandom(42);
  // The first value after seeding with 42. The seed is set again just before connecting, so a
  // single call to random() inside the session code would shift the next value and fail the test.
  long expected = ::random();
  RawServer server([&](int fd) {
    Bytes hello(8);
    readAll(fd, hello.data(), 8);
    Bytes answer = hex("01 00 00 00 00 00 10 00 10 00 00 00 00 00 00 00");
    writeAll(fd, answer.data(), answer.size());
  });
  ::srandom(42);
  int st = -1;
  Client s(SessionConnectWithTimeout(server.path().c_str(), GetMsgTable(), 5, 10, 5, 0, &st));
  ASSERT_EQ(st, 0);
  EXPECT_EQ(::random(), expected);
}

TEST(SessionServerRawTest, ReplyNeedsATimeoutAndACompletedMessage) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // In version 3 the client's whole handshake is this one word. It waits in the socket buffer, so
  // one thread can play both sides.
  uint32_t three = 3;
  writeAll(sv[0], &three, 4);
  int st = 0;
  Server s(SessionAccept(sv[1], sv[1], 5, GetMsgTable(), 0, &st));
  ASSERT_TRUE(s);
  Msg rep(MsgNew(ControlPing, MSG_REPLY, GetMsgTable(), 48, &st));
  // The same message is refused while it is open and again with a timeout of 0, so the checks do
  // not depend on a peer reading anything.
  EXPECT_EQ(SessionServerSend(sv[1], s.get(), rep.get(), 5), SESSION_INVALID_MSG);
  MsgComplete(rep.get());
  EXPECT_EQ(SessionServerSend(sv[1], s.get(), rep.get(), 0), SESSION_BAD_TIMEOUT);
  EXPECT_EQ(SessionServerSend(sv[1], nullptr, rep.get(), 5), SESSION_BAD_HANDLE);
  uint64_t pid;
  // The version 3 header has no pid field, so there is nothing to report.
  EXPECT_EQ(SessionProcessPid(s.get(), &pid), SESSION_PID_NOSUPP);
  EXPECT_EQ(SessionProcessIdentity(nullptr, nullptr, nullptr), SESSION_BAD_HANDLE);
  ::close(sv[0]);
  ::close(sv[1]);
}

// ---- Raw client peers against the server side ---------------------------------------

TEST(SessionServerRawTest, VersionSevenIsRefused) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  uint32_t seven = 7;
  writeAll(sv[0], &seven, 4);
  int st = 0;
  Server s(SessionAccept(sv[1], sv[1], 5, GetMsgTable(), 0, &st));
  EXPECT_FALSE(s);
  EXPECT_EQ(st, SESSION_WRONG_PROTOCOL);
  // Starts at 9, so the 0 proves that the refusal word really arrived.
  uint32_t answer = 9;
  ASSERT_TRUE(readAll(sv[0], &answer, 4));
  EXPECT_EQ(answer, 0u);
  // A requiring server refuses version 3 with 425.
  uint32_t three = 3;
  writeAll(sv[0], &three, 4);
  // The same socket pair is used again: a refused accept leaves the descriptors open for the
  // caller.
  s.reset(SessionAccept(sv[1], sv[1], 5, GetMsgTable(), 2, &st));
  EXPECT_EQ(st, SESSION_ACCESS_DENIED);
  ASSERT_TRUE(readAll(sv[0], &answer, 4));
  EXPECT_EQ(answer, 0u);
  ::close(sv[0]);
  ::close(sv[1]);
}

// A signed version-5 request from a raw client, with one body byte changed when asked.
Bytes signedRequest(uint32_t seq, bool tamper, uint16_t flags = LUMO2_FLAG_SIGNED) {
  // 48 header bytes and the 3-byte body share one buffer, because signing reads the body through
  // h.buffer. Pid and time are fixed before signing.
  Bytes b(48 + 3);
  std::memcpy(b.data() + 48, kPingBody.data(), 3);
  SessionHeader h{};
  h.magic = LUMO2_MAGIC;
  h.headerLength = 48;
  h.version = 5;
  h.pid = static_cast<uint64_t>(::getpid());
  h.sequence = seq;
  h.time = 1000;
  h.flags = flags;
  h.bodyLength = 3;
  h.buffer = b.data();
  // Without the flag the signature stays 0, as an unsigned client would send it.
  if (flags & LUMO2_FLAG_SIGNED) {
    uint64_t sig;
    generateSignatureV5(&h, &sig);
    h.signature = sig;
  }
  Lumo2HeaderToWire(&h, 5, b.data());
  // The change comes after signing, so the header is intact and only the signature can reveal it.
  // Byte 49 is the high byte of the type: 64 00 becomes 64 01.
  if (tamper) b[49] ^= 1;
  return b;
}

TEST(SessionServerRawTest, TamperedSignedRequestDrawsTheRefusal) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  Bytes hello = hex("05 00 00 00 08 00 01 00");
  writeAll(sv[0], hello.data(), hello.size());
  int st = 0;
  Server s(SessionAccept(sv[1], sv[1], 5, GetMsgTable(), LUMO2_MSG_SIGNING_ALLOWED, &st));
  ASSERT_TRUE(s);
  Bytes answer(16);
  readAll(sv[0], answer.data(), 16);
  EXPECT_EQ(answer, hex("01 00 00 00 00 00 10 00 10 00 00 00 00 00 01 00"));

  Bytes bad = signedRequest(41, true);
  writeAll(sv[0], bad.data(), bad.size());
  Msg req(SessionRecv(sv[1], s.get(), 5, &st, nullptr));
  EXPECT_FALSE(req);
  // The bad request yields no message but the session lives on: the server has already sent the
  // refusal and asks its caller to receive again.
  EXPECT_EQ(st, SESSION_WILL_RETRY);
  Bytes refusal(48);
  ASSERT_TRUE(readAll(sv[0], refusal.data(), 48));
  SessionHeader h;
  Lumo2HeaderFromWire(&h, 5, refusal.data());
  EXPECT_EQ(Bytes(refusal.begin(), refusal.begin() + 10), hex("12 80 cd ab 30 00 05 00 00 00"));
  // The refusal repeats the request's number 41, so the client can match it. It has no body and is
  // itself signed, so the client can check that it comes from the server.
  EXPECT_EQ(h.sequence, 41u);
  EXPECT_EQ(h.status, static_cast<uint32_t>(SESSION_ACCESS_DENIED));
  EXPECT_EQ(h.bodyLength, 0u);
  EXPECT_EQ(h.flags, LUMO2_FLAG_SIGNED);
  // Verification reads the message bytes through buffer, so it must be set after parsing the
  // header.
  h.buffer = refusal.data();
  EXPECT_EQ(verifySignatureV5(&h), 0);

  // The server reads on: the next, correct request comes through.
  Bytes good = signedRequest(42, false);
  writeAll(sv[0], good.data(), good.size());
  req.reset(SessionRecv(sv[1], s.get(), 5, &st, nullptr));
  EXPECT_TRUE(req);
  EXPECT_EQ(st, 0);
  // An unsigned do-async request on the signing session is dropped silently.
  Bytes async = signedRequest(43, false, LUMO2_FLAG_DO_ASYNC);
  writeAll(sv[0], async.data(), async.size());
  req.reset(SessionRecv(sv[1], s.get(), 5, &st, nullptr));
  EXPECT_EQ(st, SESSION_ACCESS_DENIED);
  // Nothing waits on the client's side: a do-async client reads no answer, and a refusal would be
  // mistaken for the reply to its next request.
  EXPECT_EQ(RecvWait(sv[0], 0), 0);
  ::close(sv[0]);
  ::close(sv[1]);
}

TEST(SignatureTest, SequenceAndBodyChangeTheSignature) {
  Bytes a = signedRequest(1, false), b = signedRequest(2, false);
  uint64_t sa, sb;
  // The signature takes bytes 32 to 39 of the version 5 header. Only the sequence differs between
  // the two requests, so it must be part of what is signed.
  std::memcpy(&sa, a.data() + 32, 8);
  std::memcpy(&sb, b.data() + 32, 8);
  EXPECT_NE(sa, sb);
  // Carries the signature made for the original body, so verifying it against the changed body
  // must fail.
  Bytes t = signedRequest(1, true);
  SessionHeader h;
  Lumo2HeaderFromWire(&h, 5, t.data());
  h.buffer = t.data();
  EXPECT_EQ(verifySignatureV5(&h), SESSION_ACCESS_DENIED);
  uint64_t out;
  EXPECT_EQ(Lumo2Hash(nullptr, 1, nullptr, 0, 0, &out), SESSION_INVALID_PARAM);
  EXPECT_EQ(Lumo2Hash("x", 0, nullptr, 0, 0, &out), SESSION_INVALID_PARAM);
  EXPECT_EQ(generateSignatureV5(nullptr, &out), SESSION_BAD_HANDLE);
}

// ---- Peer authentication ----------------------------------------------------------

TEST(PeerAuthTest, NobodyIsKnownByItsCredentials) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as nobody";
  // The directory gets mode 0755 and the socket 0777, because the client runs as nobody and must
  // reach both.
  vorn_test::TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  std::string path = dir.file("daemon2");
  int lfd = listenOn(path);
  ASSERT_GE(lfd, 0);
  // The client needs a thread of its own: its connect and send wait for the accept and the reply
  // that the main thread gives below.
  std::thread client([&] {
    std::string out = file_testing::asNobody([&] {
      int st = 0;
      SessionClientHandle s = SessionConnectWithTimeout(path.c_str(), GetMsgTable(), 5, 10, 5, 0, &st);
      if (s == nullptr) return std::string("connect ") + std::to_string(st);
      // Whatever it claims in its items, the server takes the socket's word.
      MsgHandle m = MsgNew(ControlFlushCache, MSG_REQUEST, GetMsgTable(), 48, &st);
      // Claims uid 0 and gid 0 in the items; the checks below still expect 65534 from the socket.
      MsgWriteUInt32(m, 0);
      MsgWriteUInt32(m, 0);
      MsgComplete(m);
      MsgHandle r = SessionSend(s, m, &st);
      MsgFree(r);
      MsgFree(m);
      SessionClientClose(s);
      return std::string("sent");
    });
    EXPECT_EQ(out, "sent");
  });
  int fd = ::accept(lfd, nullptr, nullptr);
  int st = 0;
  Server s(SessionAccept(fd, fd, 10, GetMsgTable(), 0, &st));
  ASSERT_TRUE(s);
  int uid = 0, gid = 0;
  // Connecting alone establishes no identity. It becomes known while the first request that needs
  // authentication is received.
  EXPECT_EQ(SessionProcessIdentity(s.get(), &uid, &gid), SESSION_IDENTITY_UNKNOWN);
  Msg req(SessionRecv(fd, s.get(), 10, &st, nullptr));
  ASSERT_TRUE(req);
  EXPECT_EQ(SessionProcessIdentity(s.get(), &uid, &gid), 0);
  EXPECT_EQ(uid, 65534);
  EXPECT_EQ(gid, 65534);
  uint64_t pid = 0;
  EXPECT_EQ(SessionProcessPid(s.get(), &pid), 0);
  EXPECT_NE(pid, 0u);
  Msg rep = echo(req.get());
  // The reply has to go out before the join, as the client is still waiting for it inside
  // SessionSend.
  SessionServerSend(fd, s.get(), rep.get(), 10);
  client.join();
  ::close(fd);
  ::close(lfd);
}

// ---- The version-2 secure-file challenge over a pipe pair --------------------------

// A version-2 message on fd: 8-byte header, then the body.
bool sendV2(int fd, MsgHandle m) {
  // The message must be complete and made with a reserve of 8: the header is written over those
  // first bytes in place, and n, which includes them, is the total length.
  unsigned char* b;
  size_t n;
  MsgGetData(m, &b, &n);
  SessionHeader h{};
  h.magic = LUMO2_MAGIC;
  h.totalLength = static_cast<uint32_t>(n);
  Lumo2HeaderToWire(&h, 2, b);
  return send_wrap(fd, b, n, 10, 0) == 0;
}

MsgHandle recvV2(int fd) {
  unsigned char head[8];
  if (recv_wrap(fd, head, 8, 10, 0, nullptr) != 0) return nullptr;
  SessionHeader h;
  Lumo2HeaderFromWire(&h, 2, head);
  // Checked before anything is allocated. A length below 8 would make totalLength - 8 wrap around
  // to a huge number.
  if (h.totalLength < 8 || h.totalLength > LUMO2_MAX_BODY) return nullptr;
  unsigned char* b = static_cast<unsigned char*>(malloc(h.totalLength));
  std::memcpy(b, head, 8);
  if (recv_wrap(fd, b + 8, h.totalLength - 8, 10, 0, nullptr) != 0) {
    free(b);
    return nullptr;
  }
  int st;
  return MsgNewFromData(b, h.totalLength, 0, GetMsgTable(), 8, &st);
}

std::string fileBytes(const char* path) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) return "";
  std::string out(1024, '\0');
  ssize_t n = ::read(fd, &out[0], out.size());
  ::close(fd);
  // Only a full 1024 bytes count. A file that cannot be opened or is shorter gives an empty
  // string, so the client still answers, with an empty blob the server must reject.
  return n == 1024 ? out : "";
}

// SwapBlobs sends the right contents in the wrong order, to show that each blob is checked against
// its own file.
enum class Claim { Honest, SwapBlobs };

// The client side of the challenge: sends a request that needs
// authentication, answers the challenge claiming uid and gid.
std::string playClient(int toServer, int fromServer, uint32_t uid, uint32_t gid, Claim claim) {
  // The steps follow the server's: handshake, request, challenge, claimed ids, two paths, contents
  // of both files. Each reply must be sent before the next read, as the server waits for it.
  uint32_t two = 2, answer = 0;
  if (send_wrap(toServer, &two, 4, 10, 0) != 0 || recv_wrap(fromServer, &answer, 4, 10, 0, nullptr) != 0)
    return "handshake";
  int st;
  MsgHandle req = MsgNew(ControlFlushCache, MSG_REQUEST, GetMsgTable(), 8, &st);
  MsgComplete(req);
  sendV2(toServer, req);
  MsgFree(req);
  MsgHandle challenge = recvV2(fromServer);
  // Starts as a value that is not the challenge type, so a failed read ends in "no challenge".
  MsgType type = 99;
  MsgReadMsgType(challenge, &type);
  MsgFree(challenge);
  if (type != _ProcessAuthChallenge) return "no challenge";
  MsgHandle ids = MsgNew(_ProcessAuthChallenge, MSG_REPLY, GetMsgTable(), 8, &st);
  MsgWriteUInt32(ids, uid);
  MsgWriteUInt32(ids, gid);
  MsgComplete(ids);
  sendV2(toServer, ids);
  MsgFree(ids);
  MsgHandle files = recvV2(fromServer);
  char* p1 = nullptr;
  char* p2 = nullptr;
  MsgReadString(files, &p1);
  MsgReadString(files, &p2);
  MsgFree(files);
  if (p1 == nullptr || p2 == nullptr) return "no paths";
  std::string c1 = fileBytes(p1), c2 = fileBytes(p2);
  free(p1);
  free(p2);
  if (claim == Claim::SwapBlobs) std::swap(c1, c2);
  MsgHandle blobs = MsgNew(_ProcessAuthResponse, MSG_REPLY, GetMsgTable(), 8, &st);
  MsgWriteBlob(blobs, c1.data(), static_cast<uint32_t>(c1.size()));
  MsgWriteBlob(blobs, c2.data(), static_cast<uint32_t>(c2.size()));
  MsgComplete(blobs);
  sendV2(toServer, blobs);
  MsgFree(blobs);
  // Says only that the client got through all its steps. Whether the server believed it is checked
  // on the server's side.
  return "answered";
}

struct ChallengeCase {
  const char* name;
  bool asNobody;
  Claim claim;
  int status;
};

// All three claim uid and gid 0. Root can read the challenge files and passes; nobody makes the
// same claim and fails; root with exchanged contents fails as well.
const ChallengeCase kChallenges[] = {
    {"root_passes", false, Claim::Honest, 0},
    {"nobody_claiming_root_fails", true, Claim::Honest, SESSION_PROCESS_AUTH_FAILED},
    {"swapped_blobs_fail", false, Claim::SwapBlobs, SESSION_PROCESS_AUTH_FAILED},
};

class SecFileChallengeTest : public ::testing::TestWithParam<ChallengeCase> {};

// Lists the challenge files still present, by their eight-character prefix. A missing directory
// counts as empty.
std::vector<std::string> challengeFiles() {
  std::vector<std::string> out;
  DIR* d = ::opendir("/var/olvanti/tmp");
  if (d == nullptr) return out;
  while (dirent* e = ::readdir(d))
    if (std::strncmp(e->d_name, "kelvard.", 8) == 0) out.push_back(e->d_name);
  ::closedir(d);
  return out;
}

TEST_P(SecFileChallengeTest, ChallengeOverPipes) {
  const ChallengeCase& c = GetParam();
  if (!vorn_test::havePrivateMounts()) GTEST_SKIP() << vorn_test::privateMountsReason();
  std::string err;
  // A private tmpfs keeps the system's own directory out of the test, so any file listed at the
  // end was left by this challenge.
  ASSERT_TRUE(vorn_test::mountTmpfs("/var/olvanti", &err)) << err;
  // Pipes carry no peer credentials, so the server has to fall back on the file challenge. Each
  // direction needs its own pipe.
  int toServer[2], fromServer[2];
  ASSERT_EQ(::pipe(toServer), 0);
  ASSERT_EQ(::pipe(fromServer), 0);
  std::thread client([&] {
    auto play = [&] { return playClient(toServer[1], fromServer[0], 0, 0, c.claim); };
    std::string out = c.asNobody ? file_testing::asNobody(play) : play();
    EXPECT_EQ(out, "answered");
  });
  int st = 0;
  Server s(SessionAccept(toServer[0], fromServer[1], 10, GetMsgTable(), 0, &st));
  ASSERT_TRUE(s) << st;
  EXPECT_FALSE(s->isSocket);
  // The whole challenge runs inside this call, after the request has arrived and before it is
  // returned. The client thread must therefore be answering meanwhile, and the request is withheld
  // if the proof fails.
  Msg req(SessionRecv(toServer[0], s.get(), 10, &st, nullptr));
  client.join();
  EXPECT_EQ(st, c.status) << SessionErr2Str(st);
  EXPECT_EQ(req != nullptr, c.status == 0);
  // The start values of -5 prove that the zeros checked below were really written.
  int uid = -5, gid = -5;
  if (c.status == 0) {
    EXPECT_EQ(SessionProcessIdentity(s.get(), &uid, &gid), 0);
    EXPECT_EQ(uid, 0);
    EXPECT_EQ(gid, 0);
  } else {
    EXPECT_EQ(SessionProcessIdentity(s.get(), &uid, &gid), SESSION_IDENTITY_UNKNOWN);
  }
  // The server must remove its files whether the challenge passed or failed.
  EXPECT_TRUE(challengeFiles().empty());
  uint64_t pid;
  EXPECT_EQ(SessionProcessPid(s.get(), &pid), SESSION_PID_NOSUPP);
  for (int fd : {toServer[0], toServer[1], fromServer[0], fromServer[1]}) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Claims, SecFileChallengeTest, ::testing::ValuesIn(kChallenges),
                         [](const ::testing::TestParamInfo<ChallengeCase>& i) { return i.param.name; });

}  // namespace
