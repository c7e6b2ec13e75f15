// The SAMR client, the sessions and the service wrappers against the Samba
// AD DC of tests/peers/samba-dc.sh: alice's password change through
// SamChangePasswordUser2, the SAM calls over a Kerberos-sealed pipe, the
// authentication-type table on "\samr", and the cached NETLOGON channel's
// failure, reconnect and reuse rules. ws1 may use the unsealed, Kerberos
// NETLOGON pipe; ws2 keeps the DC's defaults (sealed AES schannel only).
//
// The host is ws2, joined to no zone, and its agent is the library's,
// started as a joined host starts it: the wrappers take the domain, its
// NTLM name (from the agent's domain map update) and the DC from it, and
// find the users in the DC's directory through the user helper.
#include "smb/rpcclient/include/rpcwrap.h"

#include <openssl/hmac.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/audit_trail/audit_trail_internal.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/kcrypt.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/syshealth.h"
#include "juvo/util/include/thread.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/rpcclient/include/samr.h"
#include "smb/rpcclient/include/smbsession.h"
#include "support/agent_samba_testing.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/queue_testing.h"
#include "support/samba_dc_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

const samba_dc_testing::SharedSambaDc g_dc(
    std::string(samba_dc_testing::DEFAULT_SETTINGS) +
    " SAMBA_DC_CONF_EXTRA='server min protocol = NT1\nserver smb encrypt = off\n"
    "server require schannel:ws1$ = no\nserver schannel require seal:ws1$ = no'");

const char* const kOldPassword = "Old.Passw0rd-1";
const char* const kNewPassword = "New.Passw0rd-2";
// A new password with a character past U+FFFF (U+1F600), which travels as
// a surrogate pair in the buffer and in the verifier's hash.
const char* const kNewPasswordPastBmp = "New.Passw0rd-2\xf0\x9f\x98\x80";
const uint32_t kMaximumAllowed = 0x02000000;
// Where the agent rewrites the Kerberos configuration: a copy of the DC's
// in the case's private /etc/morvex, never the shared DC's own file.
const char* const kAgentKrb5Conf = "/etc/morvex/krb5.conf";

// The encrypted buffer and verifier of a change from oldPassword.
struct Change {
  std::string buffer;
  std::string verifier;
  Change(const std::string& oldPassword, const std::string& newPassword) {
    const std::string oldHash = NtPasswordHash(oldPassword);
    const std::string newHash = NtPasswordHash(newPassword);
    vorn::SamPwdBuffer b(newPassword, oldHash, 0);
    b.throwOnError("buffer");
    buffer.assign(reinterpret_cast<const char*>(b.buffer()), vorn::SamPwdBuffer::SIZE);
    vorn::SamPwdVerifier v(newHash, reinterpret_cast<const unsigned char*>(oldHash.data()));
    v.throwOnError("verifier");
    verifier.assign(reinterpret_cast<const char*>(v.value()), 16);
  }
};

std::string hmacMd5(const std::string& key, const std::string& data) {
  unsigned char out[16];
  unsigned int n = 0;
  HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &n);
  return std::string(reinterpret_cast<char*>(out), n);
}

// An NTLMv2 response of user in SAMDOM to the challenge.
std::string ntlmV2Response(const std::string& user, const std::string& password, const std::string& challenge) {
  std::string blob("\x01\x01\0\0\0\0\0\0", 8);
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  uint64_t filetime = (static_cast<uint64_t>(tv.tv_sec) + 11644473600ULL) * 10000000ULL + tv.tv_usec * 10ULL;
  for (int i = 0; i < 8; ++i) blob += static_cast<char>(filetime >> (8 * i));
  blob += std::string("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
  blob += std::string(4, '\0');
  // MsvAvNbDomainName "SAMDOM", then MsvAvEOL.
  blob += std::string("\x02\x00\x0c\x00", 4);
  for (char c : std::string("SAMDOM")) blob += std::string(1, c) + '\0';
  blob += std::string(4, '\0');
  blob += std::string(4, '\0');
  const std::string v2 = NtlmV2Hash(NtPasswordHash(password), user, "SAMDOM");
  return hmacMd5(v2, challenge + blob) + blob;
}

// The word after label in text (up to a blank or line end), or "".
std::string wordAfter(const std::string& text, const std::string& label) {
  std::string::size_type at = text.find(label);
  if (at == std::string::npos) return "";
  at = text.find_first_not_of(" \t:", at + label.size());
  if (at == std::string::npos) return "";
  return text.substr(at, text.find_first_of(" \t\r\n", at) - at);
}

class SamrSamba : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    ASSERT_TRUE(samba_dc_testing::useOwnDc(m_dc, &why)) << why;
    for (const char* dir : {"/etc/morvex", "/var/morvex", "/var/log"}) ASSERT_TRUE(m_mounts.tmpfs(dir, &why)) << why;
    ASSERT_TRUE(m_dc.addMachine("ws2", &m_ws2, &why)) << why;
    m_dc.tool("samba-tool domain passwordsettings set --min-pwd-age=0 --history-length=0");
    m_dc.tool("samba-tool user delete alice");
    ASSERT_EQ(m_dc.tool(std::string("samba-tool user add alice '") + kOldPassword + "'"), 0)
        << vorn_test::readFile(m_dc.file("tool.log"));
    config("");
    ClearSystemHealth();
    vorn::gNetLogonChannelStart = 0;
    startAgent();
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const char* logger : {"smb.util.kerberos", "smb.rpc.rpcsec", "smb.rpc.smbsession", "smb.rpc.rpcwrap",
                                 "base.adagent", "base.objecthelper.user"})
        std::cerr << log_testing::joined(log_testing::loggerLines(logger));
      for (const std::string& l : log_testing::logBodies())
        if (l.find("AUDIT_TRAIL|") != std::string::npos) std::cerr << l << "\n";
    }
    {
      vorn::Lock lock(vorn::gNetLogonMutex);
      ReleaseNetLogonConnection(true);
    }
    m_env.put(AD_AGENT, nullptr);
    m_agent.reset();
    m_dcCache.reset();
    m_gcCache.reset();
    Thread::setThreadsActive(false);
    ::unsetenv("KRB5_CONFIG");
  }
  // The host is ws2 with the extra settings; the agent's Kerberos
  // configuration is a private copy of the DC's.
  void config(const std::string& extra) {
    std::string host = m_ws2.becomeHost();
    const std::string dcConf = "kelvard.krb5.conf.file: " + m_ws2.krb5Conf + "\n";
    const std::string::size_type at = host.find(dcConf);
    ASSERT_NE(at, std::string::npos) << host;
    host.replace(at, dcConf.size(), std::string("kelvard.krb5.conf.file: ") + kAgentKrb5Conf + "\n");
    log_testing::loadConfig(log_testing::fileConfig("kelvard.sntp.enabled: false\nlog.smb: TRACE\nlog.diag.smb.rpc.rpcwrap: TRACE\n"
                                                    "log.client.audittrail: TRACE\naudittrail.targets: 2\n"
                                                    "dc.deep.sweep.pattern: 0.2\ndc.fast.sweep.pattern: 0.2\n"
                                                    "log.base.adagent: DEBUG\nlog.base.objecthelper.user: DEBUG\n" +
                                                    host + extra));
  }
  // The host's agent with the machine identity, installed and started over
  // emptied object caches in the private /var/morvex.
  void startAgent() {
    vorn_test::writeFile(kAgentKrb5Conf, vorn_test::readFile(m_ws2.krb5Conf), 0644);
    // Joined to no zone.
    for (const char* name : {"/var/morvex/voru.schema", "/var/morvex/voru.zone"})
      vorn_test::writeFile(name, "NULL\n", 0644);
    vorn::clearSettingsCache();
    Thread::setThreadsActive(true);
    m_agent.reset(agent_samba_testing::installWithCaches(
        m_env, [] { return new standin_agent::StandInAgent(true); }, &m_dcCache, &m_gcCache));
    ASSERT_NO_THROW(m_agent->start());
    ASSERT_TRUE(m_agent->isConnected());
    // The domain map's update, as the started agent runs it: the NTLM name
    // of each domain of the forest comes from the DC's partitions.
    ASSERT_NO_THROW(m_agent->updateDomainInfoMap());
    ASSERT_EQ(m_agent->getMachineAccountPrincipal(), m_ws2.principal);
  }
  // Parameters of the host's agent, filled as the wrappers fill them.
  void fill(vorn::RPCParams& params) {
    params.fillFromAgent();
    ASSERT_EQ(params.domain, "SAMDOM");
    ASSERT_EQ(params.serverDnsName, "dc1.samdom.test");
  }
  std::string domainSid() {
    std::string sid = m_dc.python("print(db.get_domain_sid())\n", "");
    while (!sid.empty() && (sid.back() == '\n' || sid.back() == ' ')) sid.pop_back();
    return sid.compare(0, 9, "S-1-5-21-") == 0 ? sid : std::string();
  }
  // Audit-trail lines (written without a logger name) containing every text.
  size_t audited(std::initializer_list<const char*> texts) {
    size_t n = 0;
    for (const std::string& l : log_testing::logBodies()) {
      bool all = l.find("AUDIT_TRAIL|") != std::string::npos;
      for (const char* t : texts) all = all && l.find(t) != std::string::npos;
      n += all;
    }
    return n;
  }
  size_t logged(const std::string& text) {
    size_t n = 0;
    for (const std::string& l : log_testing::logBodies()) n += l.find(text) != std::string::npos;
    return n;
  }
  // What the DC's own client prints for the commands, run on "\samr" as the
  // administrator (password, SMB1, sealed).
  std::string dcClient(const std::string& commands) {
    return vorn_test::commandOutput("rpcclient -s " + m_dc.value("SAMBA_DC_CLIENT_CONF") + " -U 'Administrator%" +
                                    m_dc.value("SAMBA_DC_ADMIN_PASSWORD") + "' 'ncacn_np:" + m_dc.value("SAMBA_DC_ADDR") +
                                    "[samr,smb1,seal]' -c '" + commands + "' 2>&1");
  }
  // The account flags the DC's own client prints for level 16 of the user
  // ("Acct Flags   :\tox210", its spelling), or ~0 when it prints none.
  uint32_t dcClientFlags(uint32_t rid) {
    const std::string out = dcClient("queryuser " + std::to_string(rid) + " 16");
    const std::string flags = wordAfter(out, "Acct Flags");
    if (flags.size() < 3 || flags.compare(0, 2, "ox") != 0) {
      ADD_FAILURE() << "no account flags in: " << out;
      return ~0u;
    }
    return static_cast<uint32_t>(std::stoul(flags.substr(2), nullptr, 16));
  }
  bool kinit(const std::string& principal, const std::string& password) {
    return vorn_test::runCommand("echo '" + password + "' | KRB5CCNAME=FILE:" + m_dc.file("alice.cc") +
                                 " kinit " + principal + " >/dev/null 2>&1") == 0;
  }

  samba_dc_testing::SambaDc m_dc;
  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
  samba_dc_testing::MachineAccount m_ws2;
  std::unique_ptr<VornCache> m_dcCache;
  std::unique_ptr<VornCache> m_gcCache;
  std::unique_ptr<standin_agent::StandInAgent> m_agent;
};

const char* const kNtlm = "kelvard.netlogon.packet.security.type: 1\n";

TEST_F(SamrSamba, PasswordChange) {
  // The default provider: Kerberos, sealed. A wrong old password and a new
  // one too short: the DC's statuses, no exception, the same refusals the
  // DC's own client gets for the same change.
  struct Refused {
    const char* oldPassword;
    const char* newPassword;
    uint32_t status;
    const char* dcClientStatus;
  };
  const Refused refusals[] = {{"Not.The-Passw0rd", kNewPassword, 0xC000006Au, "NT_STATUS_WRONG_PASSWORD"},
                              {kOldPassword, "a1", 0xC000006Cu, "NT_STATUS_PASSWORD_RESTRICTION"}};
  for (const Refused& r : refusals) {
    SCOPED_TRACE(r.dcClientStatus);
    const std::string out = dcClient(std::string("chgpasswd2 alice ") + r.oldPassword + " " + r.newPassword);
    EXPECT_NE(out.find(r.dcClientStatus), std::string::npos) << out;
    const Change change(r.oldPassword, r.newPassword);
    EXPECT_EQ(SamChangePasswordUser2("alice", change.buffer, change.verifier, "", ""), r.status);
  }
  EXPECT_TRUE(kinit("alice@SAMDOM.TEST", kOldPassword));

  const Change good(kOldPassword, kNewPasswordPastBmp);
  EXPECT_EQ(SamChangePasswordUser2("alice", good.buffer, good.verifier, "", ""), 0u);
  EXPECT_TRUE(kinit("alice@SAMDOM.TEST", kNewPasswordPastBmp));
  EXPECT_FALSE(kinit("alice@SAMDOM.TEST", kNewPassword));
  EXPECT_FALSE(kinit("alice@SAMDOM.TEST", kOldPassword));
  EXPECT_TRUE(IsSubSystemHealthy(vorn::SYS_HEALTH_SMB));
}

TEST_F(SamrSamba, SamClient) {
  // The domain's SID as the DC's own client looks it up.
  const std::string lookedUp = dcClient("lookupdomain SAMDOM");
  const std::string sidText = wordAfter(lookedUp, "Domain SID");
  ASSERT_EQ(sidText.rfind("S-1-5-21-", 0), 0u) << lookedUp;
  EXPECT_EQ(sidText, domainSid());
  config(kNtlm);
  m_dc.tool("samba-tool group addmembers 'Domain Admins' 'ws2$'");
  vorn::RPCParams params;
  fill(params);
  vorn::SamSession session(params);
  EXPECT_EQ(session.getAuthType(), RPC_C_AUTHN_WINNT);
  session.bind(params);
  vorn::SAM& sam = session.getSam();
  ASSERT_TRUE(sam.isBound());
  const uint32_t calls = sam.getCallId();
  session.bind(params);  // bound: nothing is sent
  EXPECT_EQ(sam.getCallId(), calls);

  sam.connect2("\\\\dc1.samdom.test", kMaximumAllowed);
  sam.openDomain(kMaximumAllowed, vorn::SID(sidText));
  uint32_t rid = 0;
  sam.lookupNamesInDomain("Administrator", rid);
  EXPECT_EQ(rid, 0x1f4u);
  EXPECT_EQ(wordAfter(dcClient("samlookupnames domain Administrator"), "name Administrator"), "0x1f4");
  try {
    sam.lookupNamesInDomain("nobody-here", rid);
    ADD_FAILURE() << "an unmapped name was answered";
  } catch (const vorn::RPCException& e) {
    EXPECT_EQ(static_cast<uint32_t>(e.rc()), 0xC0000073u) << e.what();
  }
  const std::string unmapped = dcClient("samlookupnames domain nobody-here");
  EXPECT_NE(unmapped.find("NT_STATUS_NONE_MAPPED"), std::string::npos) << unmapped;

  uint8_t user[20];
  sam.openUser(0x1f4, kMaximumAllowed, user);
  uint32_t control = 0;
  sam.queryInformationUser(user, 16, control);
  EXPECT_EQ(control, 0x210u);
  EXPECT_EQ(dcClientFlags(0x1f4), control);
  sam.closeUser(user);

  // bob: made (opnum 50 and the close), disabled through level 16; the
  // machine account may do so as a member of Domain Admins (which NTLM reads
  // at logon, while the machine's ticket predates the membership).
  m_dc.tool("samba-tool user delete bob");
  uint32_t granted = 0;
  uint32_t bob = 0;
  sam.createUser2("bob", 0x10, kMaximumAllowed, granted, bob);
  EXPECT_GT(bob, 1000u);
  sam.openUser(bob, kMaximumAllowed, user);
  sam.queryInformationUser(user, 16, control);
  sam.setUserInformation(user, 16, control ^ 0x1);
  uint32_t changed = 0;
  sam.queryInformationUser(user, 16, changed);
  EXPECT_EQ(changed, control ^ 0x1);
  EXPECT_EQ(dcClientFlags(bob), changed);
  sam.closeUser(user);
  sam.closeDomain();
}

TEST_F(SamrSamba, TypeTable) {
  struct Row {
    const char* value;  // null: unset
    uint32_t type;
  };
  const Row rows[] = {{nullptr, RPC_C_AUTHN_GSS_KERBEROS},
                      {"7", RPC_C_AUTHN_GSS_KERBEROS},
                      {"1", RPC_C_AUTHN_WINNT},
                      {"0", RPC_C_AUTHN_NONE},
                      {"x", RPC_C_AUTHN_NONE},
                      {"2", RPC_C_AUTHN_NETLOGON}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value ? r.value : "unset");
    config(r.value ? std::string("kelvard.netlogon.packet.security.type: ") + r.value + "\n" : "");
    vorn::RPCParams params;
    fill(params);
    vorn::SamSession session(params);
    EXPECT_EQ(session.getAuthType(), r.type);
    EXPECT_EQ(session.getSecurity()->getAuthType(), r.type);
    // Only the schannel type opens the secure channel while connecting.
    EXPECT_EQ(session.getSecureChannel()->isPipeOpen() || session.getSecureChannel()->channelOpen,
              r.type == RPC_C_AUTHN_NETLOGON);
    try {
      session.bind(params);
      session.getSam().connect2("\\\\dc1.samdom.test", kMaximumAllowed);
      RecordProperty(std::string("samr_") + (r.value ? r.value : "unset"), "bound");
    } catch (const VORNException& e) {
      RecordProperty(std::string("samr_") + (r.value ? r.value : "unset"), e.what());
      ADD_FAILURE() << "SAMR over type " << r.type << ": " << e.what();
    }
  }
  // Without "adDomain" the session is refused before the network.
  vorn::RPCParams params;
  fill(params);
  params.adDomain.clear();
  EXPECT_THROW(vorn::SamSession session(params), vorn::RPCException);
  EXPECT_EQ(GetSubSystemHealthStatus(vorn::SYS_HEALTH_SMB).detail(), "SMB Connect");
}

// Over sealed AES schannel (ws2, type 2): a stale keytab is refused, the
// refusal recorded and audited; a fresh keytab heals. A DC on an address
// that refuses connections posts one reconnect.
TEST_F(SamrSamba, Failures) {
  config("kelvard.netlogon.packet.security.type: 2\n");
  ASSERT_EQ(m_dc.tool("samba-tool user setpassword 'ws2$' --newpassword='Stale.Machine-Pw1'"), 0)
      << vorn_test::readFile(m_dc.file("tool.log"));
  {
    vorn::Lock lock(vorn::gNetLogonMutex);
    try {
      GetCachedNetLogon(false);
      ADD_FAILURE() << "a stale keytab was accepted";
    } catch (const vorn::RPCException& e) {
      EXPECT_EQ(static_cast<uint32_t>(e.rc()), 0xC000018Du) << e.what();
    }
  }
  EXPECT_FALSE(IsSubSystemHealthy(vorn::SYS_HEALTH_SMB));
  EXPECT_EQ(GetSubSystemHealthStatus(vorn::SYS_HEALTH_SMB).detail(), "Netlogon Secure Channel Setup");

  EXPECT_EQ(audited({"|Olvanti Suite|Trusted Path|1.0|2701|", "WS2$", "dc1.samdom.test", "NetLogon::authenticate failed"}),
            2u);
  EXPECT_EQ(audited({"|Trusted Path|1.0|2700|", "user=WS2$ "}), 0u);
  // A keytab exported afresh.
  std::string why;
  ASSERT_TRUE(m_dc.addMachine("ws2", &m_ws2, &why)) << why;
  config("kelvard.netlogon.packet.security.type: 2\n");
  {
    vorn::Lock lock(vorn::gNetLogonMutex);
    vorn::NetLogon* client = GetCachedNetLogon(false);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->channelOpen);
    EXPECT_EQ(getOpenNetLogonClient(), client);
    EXPECT_EQ(client->serverDnsName, "dc1.samdom.test");
  }
  EXPECT_TRUE(IsSubSystemHealthy(vorn::SYS_HEALTH_SMB));
  EXPECT_EQ(audited({"|Olvanti Suite|Trusted Path|1.0|2700|", "user=WS2$ ", "server=dc1.samdom.test"}), 1u);
  EXPECT_EQ(logged("Netlogon secure channel established (dcname=dc1.samdom.test)"), 1u);

  // dc1 on an address where nothing listens.
  {
    vorn::Lock lock(vorn::gNetLogonMutex);
    ReleaseNetLogonConnection(true);
  }
  ASSERT_TRUE(dns_testing::bindHosts("127.0.0.1 localhost\n127.0.0.77 dc1.samdom.test dc1\n", &why)) << why;
  config("kelvard.netlogon.packet.security.type: 2\nkelvard.netlogon.retry.connect.timeout: 2m\n");
  NetworkState::flush();
  queue_testing::FixedQueueClock clock;
  queue_testing::RegisteredTimeQueue queue(MAIN_RUN_QUEUE);
  {
    vorn::Lock lock(vorn::gNetLogonMutex);
    EXPECT_THROW(GetCachedNetLogon(false), VORNException);
  }
  ASSERT_EQ(queue.keys(), std::vector<std::string>{"NetLogonRetryConnect"});
  EXPECT_EQ(queue.queued().front()->getTime(), queue_testing::FixedQueueClock::NOW + 120);
}

// Logons over the cached channel: kept by default, one per logon with the
// cache off, renewed when aged; the user's own failures neither retry nor
// report nor drop the channel.
TEST_F(SamrSamba, Reuse) {
  config("kelvard.netlogon.packet.security.type: 2\n");
  const std::string challenge("\x01\x23\x45\x67\x89\xab\xcd\xef", 8);
  std::string key;
  std::string validation;
  EXPECT_EQ(NetLogonSamLogon("alice", challenge, ntlmV2Response("alice", kOldPassword, challenge), 0, key,
                             validation),
            0u);
  EXPECT_NE(key, std::string(16, '\0'));
  vorn::OpenNetLogon* first = vorn::gOpenNetLogon;
  ASSERT_NE(first, nullptr);
  const std::string sent = "samLogonNetworkLogon - user=";
  EXPECT_EQ(logged(sent), 1u);
  // A wrong password: the DC's answer once, the same channel.
  EXPECT_EQ(NetLogonSamLogon("alice", challenge, ntlmV2Response("alice", "Wrong.Passw0rd", challenge), 0, key,
                             validation),
            0xC000006Au);
  EXPECT_EQ(vorn::gOpenNetLogon, first);
  EXPECT_EQ(logged(sent), 2u);
  // A user of the directory whose account the DC refuses (disabled): the
  // same.
  m_dc.tool("samba-tool user delete carol");
  ASSERT_EQ(m_dc.tool(std::string("samba-tool user add carol '") + kOldPassword + "'"), 0)
      << vorn_test::readFile(m_dc.file("tool.log"));
  ASSERT_EQ(m_dc.tool("samba-tool user disable carol"), 0) << vorn_test::readFile(m_dc.file("tool.log"));
  EXPECT_EQ(NetLogonSamLogon("carol", challenge, ntlmV2Response("carol", kOldPassword, challenge), 0, key,
                             validation),
            0xC0000072u);
  EXPECT_EQ(vorn::gOpenNetLogon, first);
  EXPECT_EQ(logged(sent), 3u);
  // A user the directory lacks: refused before anything is sent.
  try {
    NetLogonSamLogon("nobody-here", challenge, ntlmV2Response("nobody-here", kOldPassword, challenge), 0, key,
                     validation);
    ADD_FAILURE() << "a user the directory lacks was sent to the DC";
  } catch (const vorn::RPCException& e) {
    EXPECT_EQ(static_cast<uint32_t>(e.rc()), 0xC0000064u) << e.what();
  }
  EXPECT_EQ(vorn::gOpenNetLogon, first);
  EXPECT_EQ(logged(sent), 3u);
  EXPECT_EQ(logged("Abort the NETLOGON secure channel"), 0u);
  // Aged: a new channel.
  config("kelvard.netlogon.packet.security.type: 2\nkelvard.netlogon.cache.conn.timeout: 60\n");
  vorn::gNetLogonChannelStart = time(nullptr) - 61;
  EXPECT_EQ(NetLogonSamLogon("alice", challenge, ntlmV2Response("alice", kOldPassword, challenge), 0, key,
                             validation),
            0u);
  EXPECT_NE(vorn::gOpenNetLogon, nullptr);
  // The aged check stopped the clock; the next logon starts it again.
  EXPECT_EQ(vorn::gNetLogonChannelStart, 0);
  // The cache off: the channel goes after each logon.
  config("kelvard.netlogon.packet.security.type: 2\nkelvard.netlogon.cache.connection: false\n");
  EXPECT_EQ(NetLogonSamLogon("alice", challenge, ntlmV2Response("alice", kOldPassword, challenge), 0, key,
                             validation),
            0u);
  EXPECT_EQ(vorn::gOpenNetLogon, nullptr);
  EXPECT_GE(vorn::gNetLogonChannelStart, time(nullptr) - 5);
  // A garbage generic request: the DC's status, no second attempt.
  config("kelvard.netlogon.packet.security.type: 2\n");
  std::string out;
  // A garbage generic request (no verify-PAC message): the DC's 0xC000000D,
  // asked once, the channel kept.
  EXPECT_EQ(NetLogonSamLogonGenericInfo("Kerberos", "SAMDOM", std::string(40, '\0'), out), 0xC000000Du);
  EXPECT_EQ(logged("samLogonGenericInfo - packageName=Kerberos"), 1u);
  EXPECT_NE(vorn::gOpenNetLogon, nullptr);
}

}  // namespace
