// The client context over morvex.conf fixtures in a private mount namespace:
// time-outs, the level key, the log buffer's ControlLog2 records and its
// emergency log when no agent answers.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lib/client_common/include/client_context.h"
#include "support/testenv.h"

namespace {

const char* kSocket = "/var/morvex/daemon2";
const char* kLog = "/var/morvex/client.log";

class ClientContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vorn_test::havePrivateMounts()) GTEST_SKIP() << vorn_test::privateMountsReason();
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    vorn_test::writeFile(kLog, "", 0644);
  }
  void conf(const std::string& text) { vorn_test::writeFile("/etc/morvex/morvex.conf", text, 0644); }
};

int listenOn(const char* path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path, sizeof(a.sun_path) - 1);
  ::unlink(path);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 4) != 0) return -1;
  return fd;
}

TEST_F(ClientContextTest, NegativeTimeoutFallsBackAndIsReported) {
  conf(std::string("lumo.timeout = -5\nlumo.connect.timeout = 2m\npylumo2 = DEBUG\npylumo2.dest = file ") + kLog +
       "\nkelvard.clients.socket2 = /var/morvex/nobody-listens\nlumo2.message.signing = Allowed\n");
  ClientContext c;
  InitClientContext(&c, nullptr, nullptr, "pylumo2.dest", "syslog", "pylumo2.sub.key", "info");
  EXPECT_EQ(c.timeout, 300);
  EXPECT_EQ(c.connectTimeout, 120);
  EXPECT_EQ(c.signSetting, LUMO2_MSG_SIGNING_ALLOWED);
  EXPECT_EQ(c.logBuffer->level, 1);
  EXPECT_STREQ(c.logBuffer->socketPath, "/var/morvex/nobody-listens");
  EXPECT_EQ(OpenLUMO2Session(&c), 0);
  // Nothing listens: starting the log sends the queued lines to the emergency log.
  StartLumo2Logging(&c);
  FreeClientContext(&c);
  std::string log = vorn_test::readFile(kLog);
  EXPECT_NE(log.find("Illegal value for property lumo.timeout: -5 -- value must be non-negative. Using 300"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Failed to open logging connection to kelvard through '/var/morvex/nobody-listens': "),
            std::string::npos)
      << log;
}

TEST_F(ClientContextTest, LevelNamesAndDefaults) {
  EXPECT_EQ(LevelNameToLevel("trace"), 0);
  EXPECT_EQ(LevelNameToLevel("Warning"), 3);
  EXPECT_EQ(LevelNameToLevel("WARN"), 3);
  EXPECT_EQ(LevelNameToLevel("error"), 4);
  EXPECT_EQ(LevelNameToLevel("loud"), 2);
  conf("");
  ClientContext c;
  InitClientContext(&c, nullptr, nullptr, "x.dest", "syslog", "x.level", "error");
  EXPECT_EQ(c.timeout, 300);
  EXPECT_EQ(c.connectTimeout, 5);
  EXPECT_EQ(c.signSetting, 0);
  EXPECT_EQ(c.logBuffer->level, 4);
  EXPECT_STREQ(c.logBuffer->socketPath, kSocket);
  EXPECT_FALSE(std::string(LoadProgramName(&c)).empty());
  FreeClientContext(&c);
}

// Reads the records of a ControlLog2 message: the texts, and whether the
// terminating record ended it.
std::vector<std::string> records(MsgHandle m, bool* terminated) {
  std::vector<std::string> texts;
  *terminated = false;
  for (;;) {
    uint32_t when;
    int32_t pid, level, line;
    char *program = nullptr, *file = nullptr, *function = nullptr, *text = nullptr;
    if (MsgReadUInt32(m, &when) != 0) break;
    MsgReadString(m, &program);
    MsgReadInt32(m, &pid);
    MsgReadInt32(m, &level);
    MsgReadString(m, &file);
    MsgReadInt32(m, &line);
    MsgReadString(m, &function);
    int st = MsgReadString(m, &text);
    if (st == 0 && when == 0 && program == nullptr && text == nullptr) *terminated = true;
    if (text != nullptr) texts.push_back(std::to_string(level) + ":" + text + (program ? "" : "!noprog"));
    free(program);
    free(file);
    free(function);
    free(text);
    if (st != 0) break;
  }
  return texts;
}

TEST_F(ClientContextTest, QueuedLinesGoAsOneControlLog2) {
  conf("pylumo2 = debug\n");
  int lfd = listenOn(kSocket);
  ASSERT_GE(lfd, 0);
  std::vector<std::string> got;
  bool terminated = false;
  int messages = 0;
  std::thread agent([&] {
    int fd = ::accept(lfd, nullptr, nullptr);
    int st = 0;
    SessionServerHandle s = SessionAccept(fd, fd, 10, GetMsgTable(), 0, &st);
    while (s != nullptr) {
      MsgHandle m = SessionRecv(fd, s, 10, &st, nullptr);
      if (m == nullptr) break;
      MsgType type = 0;
      MsgReadMsgType(m, &type);
      EXPECT_EQ(type, static_cast<MsgType>(ControlLog2));
      ++messages;
      got = records(m, &terminated);
      MsgFree(m);
      MsgHandle rep = MsgNew(ControlLog2, MSG_REPLY, GetMsgTable(), 48, &st);
      MsgWriteInt32(rep, 0);
      MsgComplete(rep);
      SessionServerSend(fd, s, rep, 10);
      MsgFree(rep);
    }
    SessionServerClose(s);
    ::close(fd);
  });
  ClientContext c;
  InitClientContext(&c, nullptr, nullptr, "pylumo2", "syslog", "pylumo2", "info");
  LogBufferWrite2(c.logBuffer, ZLOG_LEVEL_INFO, "f.c", 1, "fn", "line %d", 1);
  LogBufferWrite2(c.logBuffer, ZLOG_LEVEL_WARNING, "f.c", 2, "fn", "line %d", 2);
  LogBufferWrite(c.logBuffer, ZLOG_LEVEL_ERROR, "line %d", 3);
  LogBufferWrite(c.logBuffer, ZLOG_LEVEL_TRACE, "below the level");
  EXPECT_NE(c.logBuffer->pending, nullptr);
  StartLumo2Logging(&c);
  EXPECT_EQ(c.logBuffer->pending, nullptr);
  FreeClientContext(&c);
  agent.join();
  ::close(lfd);
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(got, (std::vector<std::string>{"2:line 1", "3:line 2", "4:line 3"}));
  EXPECT_TRUE(terminated);
}

TEST_F(ClientContextTest, EmergencyDestinations) {
  struct Case {
    const char* destination;
    bool writesFile;
  } cases[] = {{"syslog", false}, {"file /var/morvex/client.log", true}, {"nosuchfacility", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.destination);
    vorn_test::writeFile(kLog, "", 0644);
    int st = 0;
    LogBufferHandle b =
        LogBufferNew("prog", k.destination, 0, "/var/morvex/none", 1, 1, GetMsgTable(), 0, &st);
    ASSERT_NE(b, nullptr);
    LogBufferWrite(b, ZLOG_LEVEL_INFO, "queued %s", "text");
    LogBufferClose(b);
    EXPECT_EQ(vorn_test::readFile(kLog).find("queued text") != std::string::npos, k.writesFile);
  }
}

TEST_F(ClientContextTest, SendWithAFailingReconnectReleasesTheRequest) {
  conf("kelvard.clients.socket2 = /var/morvex/none\n");
  ClientContext c;
  InitClientContext(&c, nullptr, nullptr, "d", "syslog", "l", "info");
  static int calls;
  calls = 0;
  MsgHandle req = NewClientMsg(&c, ControlPing);
  ASSERT_NE(req, nullptr);
  ASSERT_NE(c.messages, nullptr);
  MsgHandle rep = Send(&c, req, [](ClientContext* ctxt) {
    ++calls;
    EXPECT_NE(ctxt->reconnectDepth, 0);
    return 1;
  });
  EXPECT_EQ(rep, nullptr);
  EXPECT_EQ(calls, 1);
  // The request went with every registered message.
  EXPECT_EQ(c.messages, nullptr);
  EXPECT_EQ(c.reconnectDepth, 0);
  FreeClientContext(&c);
}

TEST_F(ClientContextTest, SendReconnectsAndSendsOnceMore) {
  conf("kelvard.clients.socket2 = /var/morvex/daemon2\n");
  int lfd = listenOn(kSocket);
  ASSERT_GE(lfd, 0);
  std::thread agent([&] {
    int fd = ::accept(lfd, nullptr, nullptr);
    int st = 0;
    SessionServerHandle s = SessionAccept(fd, fd, 10, GetMsgTable(), 0, &st);
    MsgHandle m = s == nullptr ? nullptr : SessionRecv(fd, s, 10, &st, nullptr);
    if (m != nullptr) {
      MsgHandle rep = MsgNew(ControlPing, MSG_REPLY, GetMsgTable(), 48, &st);
      MsgWriteInt32(rep, 7);
      MsgComplete(rep);
      SessionServerSend(fd, s, rep, 10);
      MsgFree(rep);
      MsgFree(m);
    }
    SessionServerClose(s);
    ::close(fd);
  });
  ClientContext c;
  InitClientContext(&c, nullptr, nullptr, "d", "syslog", "l", "info");
  MsgHandle req = NewClientMsg(&c, ControlPing);
  MsgHandle rep = Send(&c, req, [](ClientContext* ctxt) { return OpenLUMO2Session(ctxt) ? 0 : 1; });
  ASSERT_NE(rep, nullptr);
  int32_t v = 0;
  EXPECT_EQ(MsgReadInt32(rep, &v), 0);
  EXPECT_EQ(v, 7);
  FreeMessages(&c);
  EXPECT_EQ(c.messages, nullptr);
  FreeClientContext(&c);
  agent.join();
  ::close(lfd);
}

TEST(CleanupTest, RunsInReverseOrderAcrossBlocks) {
  std::vector<int> order;
  CleanupHandle list = InitCleanup();
  static std::vector<int>* sink;
  sink = &order;
  for (int i = 0; i < 120; ++i) AddCleanup(list, [](void* a) { sink->push_back(Ptr2Int(a)); }, Int2Ptr(i));
  DoCleanup(list);
  ASSERT_EQ(order.size(), 120u);
  for (int i = 0; i < 120; ++i) EXPECT_EQ(order[i], 119 - i);
}

TEST(ProgramNameTest, FromProcStat) {
  char name[64];
  GetProgramName(name, sizeof(name));
  EXPECT_STREQ(name, "lumo2_client_co");  // the kernel keeps 15 characters of the name
  char tiny[4];
  GetProgramName(tiny, sizeof(tiny));
  EXPECT_STREQ(tiny, "lum");
}

}  // namespace
