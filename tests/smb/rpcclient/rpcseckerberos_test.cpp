// The Kerberos and SPNEGO provider's own checks: levels from the
// configuration, the bind answer's head and the response verifier refused
// before any GSS call, and the bind state machine.
#include "smb/rpcclient/include/rpcseckerberos.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/properties.h"
#include "smb/rpcclient/include/rpcclient.h"
#include "tests/support/fake_tgt_testing.h"
#include "tests/support/testenv.h"

namespace {

std::string expectedText(const char* text, int code) {
  return std::string(text) + ": " + vorn::WinErrorToString(code);
}

// A FILE cache holding a TGT of ws1$@SAMDOM.TEST.
std::string writeCache(const vorn_test::TempDir& dir) {
  const std::string name = "FILE:" + dir.file("machine.cc");
  EXPECT_TRUE(fake_tgt_testing::writeCache(name, "ws1$", "SAMDOM.TEST"));
  return name;
}

// A provider whose bind exchange is already under way.
class Awaiting : public vorn::RpcSecKerberos {
 public:
  Awaiting(const std::string& cache, int level) : RpcSecKerberos("host/dc1.samdom.test", cache, level, nullptr) {
    m_bindState = 1;
  }
  void setBindState(uint32_t state) { m_bindState = state; }
};

class RpcSecKerberosTest : public ::testing::Test {
 protected:
  void SetUp() override { m_cache = writeCache(m_dir); }
  void TearDown() override {
    vorn::Props()->erase(vorn::PN::RPCSEC_SEC_LEVEL);
    vorn::Props()->erase(vorn::RpcSecKerberos::getRpcSecLevelPropName());
  }
  vorn_test::TempDir m_dir;
  std::string m_cache;
};

TEST_F(RpcSecKerberosTest, LevelComesFromTheTwoSettings) {
  EXPECT_EQ("rpcsec.security.level.kerberos", vorn::RpcSecKerberos::getRpcSecLevelPropName());
  struct Case {
    const char* general;  // null: unset
    const char* kerberos;
    int level;
    int gssFlags;
  } const cases[] = {
      {nullptr, nullptr, 6, 4144}, {"5", nullptr, 5, 4128}, {"5", "6", 6, 4144}, {"6", "5", 5, 4128},
      {"7", nullptr, 6, 4144},     {"0", nullptr, 6, 4144}, {"5", "", 5, 4128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.general ? c.general : "-") + "/" + (c.kerberos ? c.kerberos : "-"));
    vorn::Props()->erase(vorn::PN::RPCSEC_SEC_LEVEL);
    vorn::Props()->erase(vorn::RpcSecKerberos::getRpcSecLevelPropName());
    if (c.general) vorn::Props()->setProperty(vorn::PN::RPCSEC_SEC_LEVEL, c.general);
    if (c.kerberos) vorn::Props()->setProperty(vorn::RpcSecKerberos::getRpcSecLevelPropName(), c.kerberos);
    vorn::RpcSecKerberos k("host/dc1.samdom.test", m_cache);
    EXPECT_EQ(c.level, k.getAuthLevel());
    EXPECT_EQ(c.gssFlags, vorn::RpcSecKerberos::gssFlagsForLevel(k.getAuthLevel()));
  }
  EXPECT_EQ(0x1000, vorn::RpcSecKerberos::gssFlagsForLevel(4));
}

TEST_F(RpcSecKerberosTest, SpnegoModeOnlyBeforeTheFirstLeg) {
  vorn::RpcSecKerberos k("host/dc1.samdom.test", m_cache);
  EXPECT_EQ(16u, k.getAuthType());
  EXPECT_EQ("Kerberos", k.name());
  k.useSpnego(true);
  EXPECT_EQ(9u, k.getAuthType());
  EXPECT_EQ("SPNEGO", k.name());
  EXPECT_EQ(0u, k.authTokenSize());
  EXPECT_EQ(8u, k.trailerHeaderSize());
  EXPECT_EQ(13u, k.pad(13));
  Awaiting late(m_cache, 6);
  late.useSpnego(true);
  EXPECT_EQ(16u, late.getAuthType());
  EXPECT_EQ("Kerberos", late.name());
}

TEST_F(RpcSecKerberosTest, BindAnswersAreCheckedBeforeTheContext) {
  const int protocol = static_cast<int>(0x8001FFFF);
  struct Case {
    std::string answer;
    const char* text;
    int code;
  } const cases[] = {
      {std::string("\x10\x06\x00\x00\x01\x00\x00", 7), "Invalid authentication token received.",
       static_cast<int>(0x80090308)},
      {std::string("\x09\x06\x00\x00\x01\x00\x00\x00", 8), "Received unexpected authentication type (0x9)", protocol},
      {std::string("\x10\x07\x00\x00\x01\x00\x00\x00", 8), "Received invalid authentication level (0x7)", protocol},
      {std::string("\x10\x06\x00\x00\x02\x00\x00\x00", 8), "Recieved unexpected auth Context ID (0x2)", protocol},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Awaiting k(m_cache, 6);
    vorn::NetBuf answer;
    answer.putBytes(c.answer.data(), c.answer.size());
    answer.setCursor(0);
    EXPECT_TRUE(vorn_test::throwsWith<vorn::RPCException>([&] { k.initBindContext(answer); },
                                                          expectedText(c.text, c.code), c.code));
  }
  // A head with nothing after it ends the exchange without a context step.
  Awaiting k(m_cache, 6);
  vorn::NetBuf answer;
  answer.putBytes("\x10\x05\x00\x00\x01\x00\x00\x00", 8);
  answer.setCursor(0);
  EXPECT_EQ(RPCSEC_BIND_DONE, k.initBindContext(answer));
  EXPECT_EQ(2u, k.getBindState());
  EXPECT_EQ(5, k.getAuthLevel()) << "the server's level is taken";
  EXPECT_EQ(std::string("\x10\x05\x00\x00\x01\x00\x00\x00", 8),
            std::string(reinterpret_cast<const char*>(answer.getStart()), answer.getLength()));
  EXPECT_TRUE(vorn_test::throwsWith<vorn::RPCException>([&] { k.initBindContext(answer); },
                                                        expectedText("Unexpected bind request", protocol), protocol));
}

// A response PDU: 24-byte header, stub, verifier head and token.
void response(vorn::NetBuf& pdu, const std::string& stub, const std::string& head, const std::string& token) {
  pdu.reset();
  const std::string header("\x05\x00\x02\x03\x10\x00\x00\x00", 8);
  pdu.putBytes(header.data(), header.size());
  pdu.putUint16(static_cast<uint16_t>(24 + stub.size() + head.size() + token.size()));
  pdu.putUint16(static_cast<uint16_t>(token.size()));
  pdu.putUint32(2);
  pdu.putUint32(static_cast<uint32_t>(stub.size()));
  pdu.putUint32(0);
  pdu.putBytes(stub.data(), stub.size());
  pdu.putBytes(head.data(), head.size());
  pdu.putBytes(token.data(), token.size());
  pdu.setCursor(0);
}

TEST_F(RpcSecKerberosTest, ResponsesAreCheckedBeforeUnwrapping) {
  const int SEC = 1783;
  const std::string token(28, 'T');
  struct Case {
    const char* name;
    std::string head;
    int authLength;  // replaces the field when >= 0
    const char* text;
  } const cases[] = {
      {"level 5 on level 6", std::string("\x10\x05\x00\x00\x01\x00\x00\x00", 8), -1,
       "Bad Authentication Level: (0x5)"},
      {"type", std::string("\x09\x06\x00\x00\x01\x00\x00\x00", 8), -1, "Bad Authentication Type: (0x9)"},
      {"context", std::string("\x10\x06\x00\x00\x03\x00\x00\x00", 8), -1, "Bad Authentication Context ID: (0x3)"},
      {"token past the PDU", std::string("\x10\x06\x00\x00\x01\x00\x00\x00", 8), 0x31,
       "Bad Authentication Length: (0x31)"},
      {"token over everything", std::string("\x10\x06\x00\x00\x01\x00\x00\x00", 8), 0xFFFF,
       "Bad Authentication Length: (0xffff)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Awaiting k(m_cache, 6);
    k.setBindState(2);
    vorn::NetBuf pdu;
    response(pdu, "sixteen byte stu", c.head, token);
    if (c.authLength >= 0) pdu.putUint16At(static_cast<uint16_t>(c.authLength), 10);
    const std::string before(reinterpret_cast<const char*>(pdu.getStart()), pdu.getLength());
    EXPECT_TRUE(vorn_test::throwsWith<vorn::RPCException>([&] { k.decode(pdu); }, expectedText(c.text, SEC), SEC));
    EXPECT_EQ(before, std::string(reinterpret_cast<const char*>(pdu.getStart()), pdu.getLength()));
  }
}

TEST_F(RpcSecKerberosTest, OtherPacketTypesPassUnchanged) {
  Awaiting k(m_cache, 6);
  vorn::NetBuf pdu;
  response(pdu, "stub", "", "");
  k.encode(pdu);  // a response: not encoded
  EXPECT_EQ(28u, pdu.getLength());
  pdu.putUint8At(0, 2);  // a request: not decoded
  k.decode(pdu);
  EXPECT_EQ(28u, pdu.getLength());
}

TEST_F(RpcSecKerberosTest, TheFactoryMakesTheKerberosAndSchannelProviders) {
  const std::string server = "dc1.samdom.test";
  const std::string domain = "SAMDOM";
  const std::string host = "WS1";
  const std::string key(16, 'k');
  struct Case {
    int type;
    const std::string* cache;
    const char* name;
    uint32_t authType;
  } const cases[] = {
      {16, &m_cache, "Kerberos", 16},
      {9, &m_cache, "SPNEGO", 9},
      {68, nullptr, "NetLogon (aka SChannel)", 68},
  };
  for (const Case& c : cases) {
    std::unique_ptr<vorn::RpcSec> made(NewRpcSec(c.type, &domain, &host, &key, 0, &server, c.cache));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(c.name, made->name());
    EXPECT_EQ(c.authType, made->getAuthType());
  }
  const int invalid = static_cast<int>(0xC000000D);
  EXPECT_TRUE(vorn_test::throwsWith<vorn::RPCException>(
      [&] { delete NewRpcSec(16, &domain, &host, nullptr, 0, &server, nullptr); },
      expectedText("Missing host or credential cache name", invalid), invalid));
}

}  // namespace
