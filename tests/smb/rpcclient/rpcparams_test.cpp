// The RPC call parameters: filled from a stand-in agent and the host's
// settings and keytab, the required and size checks, the formatting and the
// diagnostic dump, which never shows the key.
#include "smb/rpcclient/include/rpcparams.h"

#include <krb5.h>

#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"
#include "smb/rpcclient/include/rpcclient.h"
#include "support/env_testing.h"
#include "tests/support/keytab_testing.h"
#include "tests/support/log_testing.h"
#include "tests/support/netstate_testing.h"
#include "tests/support/standin_agent.h"
#include "tests/support/testenv.h"

namespace {

const int INVALID_PARAMETER = static_cast<int>(0xC000000D);
const std::string NT_HASH("\x8a\x1b\x2c\x3d\x4e\x5f\x60\x71\x82\x93\xa4\xb5\xc6\xd7\xe8\xf9", 16);

std::string invalid(const std::string& text) { return text + ": " + vorn::WinErrorToString(INVALID_PARAMETER); }

using keytab_testing::addKey;

class RPCParamsTest : public log_testing::FileLogTest {
 protected:
  void SetUp() override {
    FileLogTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    m_keytab = m_dir.file("krb5.keytab");
    configure("log.smb.rpc.rpcclient: DEBUG\nkelvard.krb5.keytab: " + m_keytab + "\n");
    writeSetting("domain", "samdom.test");
    writeSetting("prew2k.host", "ws1");
    addKey(m_keytab, "ws1$@SAMDOM.TEST", ENCTYPE_AES256_CTS_HMAC_SHA1_96, 2, std::string(32, 'a'));
    addKey(m_keytab, "ws1$@SAMDOM.TEST", ENCTYPE_ARCFOUR_HMAC, 1, std::string(16, 'o'));
    addKey(m_keytab, "ws1$@SAMDOM.TEST", ENCTYPE_ARCFOUR_HMAC, 2, NT_HASH);
  }
  static void writeSetting(const std::string& name, const std::string& value) {
    vorn_test::writeFile("/var/morvex/voru." + name, value + "\n", 0644);
    vorn::clearSettingsCache();
  }
  env_testing::TestEnv m_env;
  std::string m_keytab;
};

TEST_F(RPCParamsTest, FillsFromTheAgentAndTheHost) {
  standin_agent::StandInAgent agent;
  agent.answerWithoutTrusts();
  agent.setJoinedDomain("samdom.test");
  agent.onGetDCBindingServer([] { return std::string("dc1.samdom.test"); });
  agent.setNtlmDomainMap(new vorn::NtlmDomainMap(vorn::LoggerPtr()));  // the agent's to delete
  agent.getNtlmDomainMap()->addMap("SAMDOM.TEST", "samdom");
  agent.install(m_env);
  vorn::RPCParams p;
  p.fillFromAgent();
  EXPECT_EQ("SAMDOM", p.domain);
  EXPECT_EQ("SAMDOM.TEST", p.adDomain);
  EXPECT_EQ("dc1.samdom.test", p.serverDnsName);
  EXPECT_EQ("dc1.samdom.test", p.serverShortName);
  EXPECT_EQ("WS1", p.localHostName);
  EXPECT_EQ("FILE:/etc/krb5.ccache", p.credCacheName);
  EXPECT_EQ(vorn::toHexString(NT_HASH), vorn::toHexString(p.machineKey)) << "the newest arcfour key";
  EXPECT_NO_THROW(p.checkSize("machineKey", p.machineKey, 16));
  p.ntStatus = 0xC000006D;
  p.dump();
  const std::vector<std::string> messages = messagesOf("smb.rpc.rpcclient");
  const std::vector<std::string> expected = {
      "domain: SAMDOM", "serverDnsName: dc1.samdom.test", "serverShortName: dc1.samdom.test",
      "credCacheName: FILE:/etc/krb5.ccache", "ntStatus: 0xc000006d"};
  ASSERT_EQ(expected.size(), messages.size()) << log_testing::joined(messages);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(std::string::npos, messages[i].find(expected[i])) << messages[i];
  const std::string all = log_testing::joined(lines());
  EXPECT_EQ(std::string::npos, all.find(vorn::toHexString(NT_HASH)));
  EXPECT_EQ(std::string::npos, all.find("SAMDOM.TEST"));
  EXPECT_EQ(std::string::npos, all.find("WS1"));
}

TEST_F(RPCParamsTest, WithoutAnAgentTheFirstRequiredGetFails) {
  m_env.put(AD_AGENT, nullptr);
  vorn::RPCParams p;
  p.fillFromAgent();
  EXPECT_EQ("", p.domain);
  EXPECT_EQ("", p.machineKey);
  EXPECT_EQ("", p.get(false, "domain", p.domain));
  EXPECT_TRUE(vorn_test::throwsWith<vorn::RPCException>(
      [&] { p.get(true, "serverShortName", p.serverShortName); },
      invalid("RPCParams: Missing required parameter: serverShortName"), INVALID_PARAMETER));
  p.domain = "SAMDOM";
  EXPECT_EQ("SAMDOM", p.get(true, "domain", p.domain));
  EXPECT_TRUE(vorn_test::throwsWith<vorn::RPCException>(
      [&] { p.checkSize("machineKey", std::string(15, 'k'), 16); },
      invalid("RPCParams: machineKey is the wrong size (expected=16) (actual=15)"), INVALID_PARAMETER));
}

TEST_F(RPCParamsTest, FormatsNamesAndValues) {
  vorn::RPCParams p;
  struct Case {
    std::string got;
    const char* expected;
  } const cases[] = {
      {p.formatHex("ntStatus", 0xC000006D), "ntStatus: 0xc000006d"},
      {p.formatHex("ntStatus", 0), "ntStatus: 0x0"},
      {p.formatText("domain", ""), "domain: <NULL>"},
      {p.formatText("domain", "SAMDOM"), "domain: SAMDOM"},
      {p.formatBytes("machineKey", std::string("\x00\xab\x10", 3)), "machineKey: 00ab10"},
      {p.formatBytes("machineKey", ""), "machineKey: <NULL>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.got);
}

TEST_F(RPCParamsTest, AnAesOnlyKeytabFailsTheFill) {
  ::unlink(m_keytab.c_str());
  addKey(m_keytab, "ws1$@SAMDOM.TEST", ENCTYPE_AES256_CTS_HMAC_SHA1_96, 2, std::string(32, 'a'));
  vorn::RPCParams p;
  try {
    p.fill("samdom.test", "samdom", "dc1.samdom.test");
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string("getting keytab entry: Key table entry not found"), e.what());
  }
}

}  // namespace
