// pylumo in the system interpreter against the stand-in agent on the agent's
// sockets, in a private mount namespace.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/file_testing.h"
#include "support/testenv.h"

namespace {

const char* kRecord = "/var/morvex/refresh.body";

class PylumoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vorn_test::havePrivateMounts()) GTEST_SKIP() << vorn_test::privateMountsReason();
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    std::string err;
    // The mounts come before the files below, because a tmpfs mounted over a directory hides
    // whatever was written there earlier.
    for (const char* dir : {"/etc/morvex", "/var/morvex", "/run", "/var/log"})
      ASSERT_TRUE(vorn_test::mountTmpfs(dir, &err)) << dir << ": " << err;
    vorn_test::writeFile("/etc/morvex/morvex.conf", "", 0644);
    vorn_test::writeFile("/var/morvex/voru.schema", "NULL_AUTO", 0644);
    vorn_test::writeFile("/var/morvex/voru.domain", "samdom.test", 0644);
    vorn_test::writeFile("/var/morvex/voru.host", "host1.samdom.test", 0644);
    vorn_test::writeFile("/var/morvex/voru.hostsid", "S-1-5-21-1-2-3-1000", 0644);
  }
  // GoogleTest calls this even when SetUp skips or an assertion ends the body, so stopAgent has to
  // cope with no agent running.
  void TearDown() override { stopAgent(); }

  // Starts the stand-in agent answering refreshes with status.
  void startAgent(int status) {
    // The pipe becomes the child's standard output and doubles as the start signal: the parent
    // blocks in read until the agent prints something, so no Python program runs too early.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    m_agent = ::fork();
    if (m_agent == 0) {
      ::dup2(fds[1], 1);
      ::execl(PYLUMO_AGENT, PYLUMO_AGENT, kRecord, std::to_string(status).c_str(), "/var/morvex/daemon",
              "/var/morvex/daemon2", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char buf[8] = {0};
    // The parent has closed its write end, so a child that dies early gives end of file, read
    // returns 0 and the test fails instead of hanging. m_agent is already set, so TearDown still
    // reaps the child.
    ASSERT_GT(::read(fds[0], buf, 6), 0) << "the stand-in agent did not start";
    ::close(fds[0]);
  }
  void stopAgent() {
    // Covers both "never started" and a failed fork. The guard matters because kill with -1 would
    // signal every process the caller may signal.
    if (m_agent <= 0) return;
    ::kill(m_agent, SIGTERM);
    ::waitpid(m_agent, nullptr, 0);
    // Makes a second stop harmless and lets one test start another agent.
    m_agent = -1;
  }

  // Runs a Python program in the system interpreter with the module; its output.
  static std::string python(const std::string& program) {
    // The program travels inside single quotes of a shell command, so it must not contain a single
    // quote itself; the tests use double-quoted Python strings. Standard error is merged in, so a
    // traceback shows up in the comparison.
    std::string cmd = std::string("PYTHONPATH='") + PYLUMO_DIR + "' LD_PRELOAD='" + PYLUMO_PRELOAD +
                      "' ASAN_OPTIONS=detect_leaks=0 /usr/bin/python3 -c '" + program + "' 2>&1";
    return vorn_test::commandOutput(cmd);
  }

  pid_t m_agent = -1;
};

TEST_F(PylumoTest, RefreshObjectSendsTheBodyAndReadsTheStatus) {
  startAgent(0);
  EXPECT_EQ(python("import pylumo; print(pylumo.refreshObject(pylumo.UserType, \"alice\"))"), "True\n");
  std::string body = vorn_test::readFile(kRecord);
  // The array holds zero bytes, so the string below is built with an explicit size of 23; as a C
  // string it would end after three bytes.
  const unsigned char want[] = {0x21, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x04, 0x05, 0x00, 0x00, 0x00,
                                0x61, 0x6c, 0x69, 0x63, 0x65, 0x03, 0x03, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(body, std::string(reinterpret_cast<const char*>(want), sizeof(want)));
  stopAgent();
  // A nonzero status from the agent is an ordinary False, while the call further down, made with
  // no agent running, raises an exception.
  startAgent(5);
  EXPECT_EQ(python("import pylumo; print(pylumo.refreshObject(type=pylumo.UserType, name=\"alice\"))"), "False\n");
  stopAgent();
  std::string out = python("import pylumo\ntry:\n  pylumo.refreshObject(0, \"alice\")\nexcept Exception as e:\n  print(e)");
  EXPECT_EQ(out, "failed to open LUMO2 session\n");
}

TEST_F(PylumoTest, SessionCalls) {
  startAgent(0);
  // The order is the test: a lookup before createSession raises, a second createSession raises,
  // and after closeSession a new session can be opened.
  std::string out = python(
      "import pylumo\n"
      "try:\n  pylumo.getUser(1)\nexcept Exception as e:\n  print(e)\n"
      "pylumo.createSession()\n"
      "try:\n  pylumo.createSession()\nexcept Exception as e:\n  print(e)\n"
      "print(pylumo.getUser(1001))\n"
      "print(pylumo.getUser(\"alice\", pylumo.UNIX_ONLY))\n"
      "print(pylumo.getUser(\"nobody-here\"))\n"
      "for user in (None, 3.5, [1], b\"alice\"):\n"
      "  try:\n    print(pylumo.getUser(user))\n"
      "  except TypeError as e:\n    print(e)\n"
      "print(pylumo.flushCache(pylumo.FLUSH_OBJ_CACHE))\n"
      "s = pylumo.sarvil()\n"
      "print(s[\"Zone\"], s[\"Joined to domain\"], s[\"Current DC\"], s[\"Morvex mode\"])\n"
      "pylumo.closeSession()\n"
      "pylumo.createSession(connectNow=True)\n"
      "print(\"again\")\n");
  EXPECT_EQ(out,
            "no session yet\n"
            "session already exists\n"
            "{'memberOf': ['CN=a', 'CN=b'], 'sAMAccountName': ['alice'], 'uidNumber': ['1001']}\n"
            "{'memberOf': ['CN=a', 'CN=b'], 'sAMAccountName': ['alice'], 'uidNumber': ['1001']}\n"
            "None\n"
            "getUser() argument 1 must be int or str, not NoneType\n"
            "getUser() argument 1 must be int or str, not float\n"
            "getUser() argument 1 must be int or str, not list\n"
            "getUser() argument 1 must be int or str, not bytes\n"
            "True\n"
            "Auto Zone samdom.test dc1.samdom.test connected\n"
            "again\n");
}

TEST_F(PylumoTest, NobodyIsRefusedTheFlush) {
  startAgent(0);
  std::string out = file_testing::asNobody([] {
    return python("import pylumo; pylumo.createSession(); print(pylumo.flushCache(pylumo.FLUSH_DNS_CACHE))");
  });
  EXPECT_EQ(out, "False\n");
}

// No agent is started, yet createSession has to succeed and sarvil reports "down" where
// SessionCalls sees "connected".
TEST_F(PylumoTest, AgentDownWithItsLockFree) {
  // A lookup that fails (no agent to ask) is no such user: None.
  std::string out = python(
      "import pylumo; pylumo.createSession(); print(pylumo.sarvil()[\"Morvex mode\"]); "
      "print(pylumo.getUser(1001), pylumo.getUser(\"alice\"))");
  EXPECT_EQ(out, "down\nNone None\n");
}

}  // namespace
