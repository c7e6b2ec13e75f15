// The service layer without a domain controller: the checks it makes before
// any connection, the benign-status list, the session's authentication
// table, and the cached channel's age clock and background reconnect when
// no channel can be made.
#include "smb/rpcclient/include/rpcwrap.h"

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "juvo/lumo/names.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/syshealth.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/rpcclient/include/samr.h"
#include "smb/rpcclient/include/smbsession.h"
#include "support/log_testing.h"
#include "support/queue_testing.h"
#include "support/testenv.h"

namespace {

const int kInvalidParameter = static_cast<int>(0xC000000D);

class RpcWrap : public log_testing::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ClearSystemHealth();
    vorn::gNetLogonChannelStart = 0;
  }
  void config(const std::string& extra) { log_testing::loadConfig(log_testing::fileConfig(extra)); }
};

template <typename Call>
std::string failure(Call call, int* code) {
  try {
    call();
  } catch (const vorn::RPCException& e) {
    *code = e.rc();
    return e.what();
  }
  *code = 0;
  return "no exception";
}

TEST_F(RpcWrap, PasswordChangeChecksComeFirst) {
  config("");
  const std::string buffer515(515, 'x');
  const std::string verifier(16, 'v');
  int code = 0;
  std::string text =
      failure([&] { SamChangePasswordUser2("alice", buffer515, verifier, "", ""); }, &code);
  EXPECT_EQ(code, kInvalidParameter);
  EXPECT_EQ(text.find("RPCParams: ntNewPassword is the wrong size (expected=516) (actual=515): "), 0u) << text;
  text = failure([&] { SamChangePasswordUser2("alice", std::string(516, 'x'), verifier, buffer515, verifier); },
                 &code);
  EXPECT_EQ(text.find("RPCParams: lmNewPassword is the wrong size (expected=516) (actual=515): "), 0u) << text;
  const std::string hash(16, 'h');
  text = failure([&] { SamChangePasswordUserHash("alice", hash, hash, hash, hash); }, &code);
  EXPECT_EQ(code, kInvalidParameter);
  EXPECT_EQ(text.find("RPCParams: Missing required parameter: ntNewPassword: "), 0u) << text;
  // Nothing was tried against a server.
  EXPECT_TRUE(IsSubSystemHealthy(vorn::SYS_HEALTH_SMB));
}

TEST_F(RpcWrap, BenignStatuses) {
  config("");
  for (uint32_t s : {0xC0000234u, 0xC0000064u, 0xC0000073u, 0xC0000070u}) EXPECT_TRUE(isConfiguredError(s)) << s;
  for (uint32_t s : {0xC000006Au, 0xC000006Du, 0u, 0xC0000022u}) EXPECT_FALSE(isConfiguredError(s)) << s;
  config("kelvard.netlogon.benign.errors: 0xC000006A 017\n");
  EXPECT_TRUE(isConfiguredError(0xC000006A));
  EXPECT_TRUE(isConfiguredError(15));
  EXPECT_FALSE(isConfiguredError(0xC0000064));
}

TEST_F(RpcWrap, AuthenticationTypeTable) {
  struct Row {
    const char* value;  // null: unset
    uint32_t type;
  };
  const Row rows[] = {{nullptr, RPC_C_AUTHN_GSS_KERBEROS}, {"", RPC_C_AUTHN_GSS_KERBEROS},
                      {"7", RPC_C_AUTHN_GSS_KERBEROS},     {"3", RPC_C_AUTHN_GSS_KERBEROS},
                      {"1", RPC_C_AUTHN_WINNT},            {"0", RPC_C_AUTHN_NONE},
                      {"x", RPC_C_AUTHN_NONE},             {"2", RPC_C_AUTHN_NETLOGON}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value ? r.value : "unset");
    config(r.value ? std::string("kelvard.netlogon.packet.security.type: ") + r.value + "\n" : "");
    EXPECT_EQ(vorn::configuredRpcAuthType(), r.type);
  }
}

TEST_F(RpcWrap, SessionWithoutDomainMarksTheHealth) {
  config("");
  vorn::RPCParams params;
  params.serverDnsName = "dc1.samdom.test";
  params.credCacheName = "FILE:/nonexistent";
  int code = 0;
  const std::string text = failure([&] { vorn::SamSession session(params); }, &code);
  EXPECT_EQ(code, kInvalidParameter);
  EXPECT_EQ(text.find("RPCParams: Missing required parameter: adDomain: "), 0u) << text;
  EXPECT_FALSE(IsSubSystemHealthy(vorn::SYS_HEALTH_SMB));
  EXPECT_EQ(GetSubSystemHealthStatus(vorn::SYS_HEALTH_SMB).detail(), "SMB Connect");
}

// Without an agent there is no domain, so every channel set-up fails before
// the network: what remains is the age clock and the reconnect.
TEST_F(RpcWrap, AgeClockWithoutAChannel) {
  config("kelvard.netlogon.cache.conn.timeout: 60\n");
  vorn::Lock lock(vorn::gNetLogonMutex);
  int code = 0;
  std::string text = failure([] { _getCachedNetLogon(false); }, &code);
  EXPECT_EQ(code, 87);
  EXPECT_EQ(text.find("Get Netlogon Secure Channel failed: "), 0u) << text;
  EXPECT_EQ(GetSubSystemHealthStatus(vorn::SYS_HEALTH_SMB).detail(), "Netlogon Secure Channel Setup");
  // The first check started the clock.
  const time_t started = vorn::gNetLogonChannelStart;
  EXPECT_GE(started, time(nullptr) - 5);
  // Young: the clock runs on.
  vorn::gNetLogonChannelStart = time(nullptr) - 30;
  failure([] { _getCachedNetLogon(false); }, &code);
  EXPECT_EQ(vorn::gNetLogonChannelStart, time(nullptr) - 30);
  // Aged: stopped, and the next check starts it again.
  vorn::gNetLogonChannelStart = time(nullptr) - 61;
  failure([] { _getCachedNetLogon(false); }, &code);
  EXPECT_EQ(vorn::gNetLogonChannelStart, 0);
  failure([] { _getCachedNetLogon(false); }, &code);
  EXPECT_GE(vorn::gNetLogonChannelStart, time(nullptr) - 5);
  EXPECT_EQ(getOpenNetLogonClient(), nullptr);
}

TEST_F(RpcWrap, FailedSetUpPostsOneReconnect) {
  queue_testing::FixedQueueClock clock;
  queue_testing::RegisteredTimeQueue queue(MAIN_RUN_QUEUE);
  config("");
  vorn::Lock lock(vorn::gNetLogonMutex);
  int code = 0;
  failure([] { GetCachedNetLogon(false); }, &code);
  EXPECT_TRUE(queue.keys().empty());
  config("kelvard.netlogon.retry.connect.timeout: 2m\n");
  failure([] { GetCachedNetLogon(false); }, &code);
  failure([] { GetCachedNetLogon(true); }, &code);
  ASSERT_EQ(queue.keys(), std::vector<std::string>{"NetLogonRetryConnect"});
  EXPECT_EQ(queue.queued().front()->getTime(), queue_testing::FixedQueueClock::NOW + 120);
  // The wrappers answer the status instead of throwing.
  EXPECT_EQ(NetLogonValidatePac("SAMDOM", std::string(40, 'p')), 87u);
  EXPECT_EQ(NetLogonGetDomainInfo(vorn::WorkstationInfo()), 87u);
}

}  // namespace
