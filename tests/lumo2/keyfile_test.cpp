// The designated keys of protected blobs from a key file named in the
// configuration, read through the trust checks (each test runs in a process
// of its own, so each reads the configuration afresh).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "lumo2/include/msg.h"
#include "lumo2/include/msgsign.h"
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

}  // namespace
