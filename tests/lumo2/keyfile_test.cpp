// The designated keys of protected blobs from a key file named in the
// configuration, read through the trust checks (each test runs in a process
// of its own, so each reads the configuration afresh).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lumo2/include/msg.h"
#include "lumo2/include/msgsign.h"
#include "support/syslog_testing.h"
#include "support/testenv.h"

namespace {

class KeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vorn_test::havePrivateMounts()) GTEST_SKIP() << vorn_test::privateMountsReason();
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    vorn_test::writeFile("/etc/morvex/morvex.conf", "lumo2.protected.keys.file = /etc/morvex/lumo2.keys\n", 0644);
    for (int i = 0; i < 128; ++i) m_keys.push_back(static_cast<char>(0x31 + i * 7));
  }
  std::string m_keys;
};

TEST_F(KeyFileTest, KeysComeFromTheFile) {
  vorn_test::writeFile("/etc/morvex/lumo2.keys", m_keys, 0600);
  unsigned char* key = nullptr;
  ASSERT_EQ(DES_DESIGNATE_getDecKey(&key, 2), 0);
  // The key is the file's third key with odd parity set.
  for (int i = 0; i < 8; ++i) {
    unsigned char b = static_cast<unsigned char>(m_keys[16 + i]);
    EXPECT_EQ(key[i] & 0xFE, b & 0xFE);
    EXPECT_EQ(__builtin_popcount(key[i]) % 2, 1);
  }
  DES_DESIGNATE_freeKey(key);
  int st = 0;
  MsgHandle m = MsgNew(ControlPing, MSG_REQUEST, GetMsgTable(), 0, &st);
  ASSERT_EQ(MsgWriteProtectedBlob(m, "file keys", 9, nullptr), 0);
  MsgComplete(m);
  unsigned char* plain = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(MsgReadProtectedBlob(m, &plain, &n, nullptr), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), n), "file keys");
  FreeBlob(plain, n, 1);
  MsgFree(m);
}

TEST_F(KeyFileTest, AnUntrustedKeyFileLeavesNoKeys) {
  vorn_test::writeFile("/etc/morvex/lumo2.keys", m_keys, 0644);
  ::chmod("/etc/morvex/lumo2.keys", 0666);
  int st = 0;
  MsgHandle m = MsgNew(ControlPing, MSG_REQUEST, GetMsgTable(), 0, &st);
  EXPECT_EQ(MsgWriteProtectedBlob(m, "x", 1, nullptr), MSG_ENC_ERROR);
  MsgFree(m);
}

TEST_F(KeyFileTest, AShortKeyFileLeavesNoKeys) {
  vorn_test::writeFile("/etc/morvex/lumo2.keys", m_keys.substr(0, 100), 0600);
  unsigned char* key = nullptr;
  EXPECT_EQ(DES_DESIGNATE_getDecKey(&key, 0), -1);
}

// A key file that is named but unusable is refused, never replaced by the
// built-in keys, and the system log says which file and why. The keys are
// read once per process, so each case runs in a child of its own.
TEST_F(KeyFileTest, AnUnusableKeyFileIsRefusedWithAClearError) {
  if (!syslog_testing::haveRsyslogd()) GTEST_SKIP() << "rsyslogd is not installed";
  vorn_test::TempDir dir;
  syslog_testing::RsyslogPeer peer;
  std::string out;
  ASSERT_TRUE(peer.start(dir.path(), &out)) << "rsyslogd did not start: " << out;
  ASSERT_EQ(::mkdir("/etc/morvex/adir.keys", 0755), 0);
  const struct {
    const char* name;  // the file is /etc/morvex/<name>.keys
    const char* make;  // shell commands making it ("" for none)
    const char* reason;
  } cases[] = {
      {"missing", "", "it does not exist"},
      {"world", "head -c 128 /dev/zero > /etc/morvex/world.keys && chmod 0666 /etc/morvex/world.keys",
       "it is world writable"},
      {"link", "head -c 128 /dev/zero > /etc/morvex/real && ln -s real /etc/morvex/link.keys",
       "it is a symbolic link"},
      {"nobody", "head -c 128 /dev/zero > /etc/morvex/nobody.keys && chown 65534 /etc/morvex/nobody.keys",
       "it is not owned by root"},
      {"hard", "head -c 128 /dev/zero > /etc/morvex/hard.keys && ln /etc/morvex/hard.keys /etc/morvex/hard2",
       "it has more than one hard link"},
      {"short", "head -c 127 /dev/zero > /etc/morvex/short.keys", "it does not hold exactly 128 bytes"},
      {"long", "head -c 129 /dev/zero > /etc/morvex/long.keys", "it does not hold exactly 128 bytes"},
      {"adir", "", "it is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/etc/morvex/") + c.name + ".keys";
    if (c.make[0] != '\0') {
      ASSERT_EQ(vorn_test::runCommand(c.make), 0);
    }
    vorn_test::writeFile("/etc/morvex/morvex.conf", "lumo2.protected.keys.file = " + path + "\n", 0644);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Two blobs: both refused, one error line.
      int st = 0;
      int code = 0;
      for (int i = 0; i < 2; ++i) {
        MsgHandle m = MsgNew(ControlPing, MSG_REQUEST, GetMsgTable(), 0, &st);
        if (MsgWriteProtectedBlob(m, "x", 1, nullptr) != MSG_ENC_ERROR) code = 1;
        MsgFree(m);
      }
      unsigned char* key = nullptr;
      if (DES_DESIGNATE_getDecKey(&key, 0) != -1) code = 2;
      ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string line = "Cannot use the protected blob key file '" + path +
                             "' named by lumo2.protected.keys.file: " + c.reason + "; protected blobs are refused";
    // The parent's own line comes after everything the child sent.
    const std::string sentinel = std::string("keyfile-case-done ") + c.name;
    ::syslog(LOG_INFO, "%s", sentinel.c_str());
    ASSERT_EQ(peer.messages(sentinel, 1).size(), 1u);
    std::vector<std::string> got = peer.messages("'" + path + "'", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("user|err|", 0), 0u) << got[0];
    EXPECT_NE(got[0].find(line), std::string::npos) << got[0];
  }
}

}  // namespace
