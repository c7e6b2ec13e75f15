// The NETLOGON client and the secure channel against the Samba AD DC of
// tests/peers/samba-dc.sh, with two machines of one DC: ws1 may use
// NETLOGON without schannel (per-account settings), ws2 has the defaults
// (sealed AES schannel only). Logons are for alice, whose NTLMv2 response
// the test computes; the DC-name and trust answers are held against what
// rpcclient prints for the same calls.
#include "smb/rpcclient/include/netlogon.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/guid.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/pac.h"
#include "juvo/util/include/kcrypt.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/w2s.h"
#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbfile.h"
#include "smb/rpcclient/include/hostpwd.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/rpcclient/include/rpcsecchannel.h"
#include "smb/rpcclient/include/rpctransport.h"
#include "smb/rpcclient/include/securechannel.h"
#include "support/evp_testing.h"
#include "support/log_testing.h"
#include "support/rpc_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

const samba_dc_testing::SharedSambaDc g_dc(
    "SAMBA_DC_BASE=/tmp/juvo-samba-dc SAMBA_DC_MODEL=single"
    " SAMBA_DC_CONF_EXTRA='server min protocol = NT1\nserver smb encrypt = off\n"
    "server require schannel:ws1$ = no\nserver schannel require seal:ws1$ = no'");

const char* const ALICE_PASSWORD = "Alice-Passw0rd!1";
const uint32_t CHANNEL_FLAGS = 0x4017FFFF;
const uint32_t AES = 0x01000000;
const uint32_t PARAM_CONTROL = 0x00000820;  // workstation and server trust accounts allowed

using rpc_testing::RecordingTransport;

// The last 32-bit word of a PDU without verifier: its stub's last field.
uint32_t lastWord(const std::vector<uint8_t>& b) {
  const size_t n = b.size();
  return uint32_t(b[n - 4]) | (uint32_t(b[n - 3]) << 8) | (uint32_t(b[n - 2]) << 16) | (uint32_t(b[n - 1]) << 24);
}

std::string utf16(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    out += '\0';
  }
  return out;
}

std::string le(uint64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

// The NTLMv2 response of user in domain to the server challenge, as a
// client computes it: the proof over the blob, then the blob.
std::string ntlmv2Response(const std::string& user, const std::string& domain, const std::string& password,
                           const std::string& challenge, const std::string& workstation) {
  const std::string v2 = NtlmV2Hash(NtPasswordHash(password), user, domain);
  const uint64_t filetime = (static_cast<uint64_t>(std::time(nullptr)) + 11644473600ull) * 10000000ull;
  std::string blob = std::string("\x01\x01\x00\x00", 4) + le(0, 4) + le(filetime, 8) +
                     vorn::Random::instance()->Generate(8) + le(0, 4);
  blob += le(2, 2) + le(2 * domain.size(), 2) + utf16(domain);
  blob += le(1, 2) + le(2 * workstation.size(), 2) + utf16(workstation);
  blob += le(0, 4) + le(0, 4);
  return evp_testing::evpMac("MD5", v2, challenge + blob) + blob;
}

// The value of a field of rpcclient's print: the last line naming it, read
// with the pattern behind "field : ".
std::string field(const std::string& printed, const std::string& name, const std::string& pattern) {
  const std::regex line("(^|\\n)\\s*" + name + "\\s+: " + pattern);
  std::string found;
  for (std::sregex_iterator i(printed.begin(), printed.end(), line), end; i != end; ++i) found = (*i)[2];
  return found;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
  return s;
}

class NetLogonSamba : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    ASSERT_TRUE(m_dc.useAsAdministrator("FILE:" + m_dir.file("admin.cc"), &why)) << why;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &why)) << why;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/log", &why)) << why;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &why)) << why;
    m_dc.tool("samba-tool user delete alice");
    ASSERT_EQ(0, m_dc.tool(std::string("samba-tool user add alice '") + ALICE_PASSWORD + "'"));
    m_server = m_dc.value("SAMBA_DC_HOSTNAME");
    m_short = upper(m_server.substr(0, m_server.find('.')));
  }
  void TearDown() override {
    ::unsetenv("KRB5CCNAME");
    ::unsetenv("KRB5_CONFIG");
  }

  // The machine's account on the DC and this host as that machine.
  void become(const std::string& host) {
    std::string why;
    ASSERT_TRUE(m_dc.addMachine(host, &m_machine, &why)) << why;
    log_testing::loadConfig(log_testing::fileConfig("kelvard.sntp.enabled: false\n" + m_machine.becomeHost()));
  }


  // An SMB connection to IPC$ as the machine and a recorded "\NetLogon" pipe
  // on it.
  boost::shared_ptr<RecordingTransport> pipe() {
    if (!m_smb)
      m_smb.reset(new vorn::SMBClient("samdom.test", "//" + m_server + "/IPC$", nullptr, m_machine.cache.c_str(),
                                      nullptr, nullptr, EMPTY_CBDATA, nullptr, nullptr));
    boost::shared_ptr<RecordingTransport> transport(new RecordingTransport(m_smb));
    transport->connect();
    transport->setPipe(m_smb->openFile("\\NetLogon", 1, 0, 0x2019F, 0, 0, 0x00400040, 3, 0, 2));
    return transport;
  }

  // A NETLOGON client bound on a pipe of its own without authentication.
  std::unique_ptr<vorn::NetLogon> plainClient(boost::shared_ptr<RecordingTransport>* transportOut) {
    boost::shared_ptr<RecordingTransport> transport = pipe();
    std::unique_ptr<vorn::NetLogon> client(new vorn::NetLogon(transport));
    client->bindEndPoint("NETLOGON", 0);
    if (transportOut) *transportOut = transport;
    return client;
  }

  // A NETLOGON client bound on a pipe of its own, sealed with Kerberos as
  // the machine.
  std::unique_ptr<vorn::NetLogon> kerberosClient(boost::shared_ptr<RecordingTransport>* transportOut) {
    boost::shared_ptr<RecordingTransport> transport = pipe();
    const std::string domain = "SAMDOM";
    boost::shared_ptr<vorn::RpcSec> security(
        NewRpcSec(RPC_C_AUTHN_GSS_KERBEROS, &domain, &m_machine.host, nullptr, 0, &m_server, &m_machine.cache));
    std::unique_ptr<vorn::NetLogon> client(new vorn::NetLogon(transport, security));
    client->bindEndPoint("NETLOGON", 0);
    if (transportOut) *transportOut = transport;
    return client;
  }

  // Two network logons of alice as host over a Kerberos-sealed pipe, on the
  // channel that the challenge and authenticate exchange opened: each
  // answers status.
  void kerberosPipeLogons(const std::string& host, const std::string& computer, uint32_t status) {
    SCOPED_TRACE(host);
    m_smb.reset();
    become(host);
    ASSERT_FALSE(HasFatalFailure());
    boost::shared_ptr<RecordingTransport> transport;
    std::unique_ptr<vorn::NetLogon> client = kerberosClient(&transport);
    ASSERT_EQ(client->getSecurity()->getAuthType(), static_cast<uint32_t>(RPC_C_AUTHN_GSS_KERBEROS));
    ASSERT_EQ(client->getSecurity()->getAuthLevel(), RPC_C_AUTHN_LEVEL_PKT_PRIVACY);
    std::string key;
    machineKey(key);
    client->logon(m_short, computer, key, 0x000701FF, true);
    EXPECT_TRUE(client->channelOpen);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      std::string userKey;
      // Status 0 includes the check of the DC's return authenticator.
      EXPECT_EQ(logonAlice(*client, &userKey), status);
      if (status == 0) {
        EXPECT_NE(userKey, std::string(16, '\0'));
      }
    }
    EXPECT_EQ(transport->opnums(), (std::vector<int>{4, 26, 2, 2}));
    for (const RecordingTransport::Noted& n : transport->noted)
      EXPECT_EQ(n.authType, static_cast<uint32_t>(RPC_C_AUTHN_GSS_KERBEROS)) << n.type;
  }

  void machineKey(std::string& key) {
    std::string account;
    vorn::getHostPassword(account, key, false);
  }

  // A network logon of alice; the status, the key and the validation bytes.
  uint32_t logonAlice(vorn::NetLogon& client, std::string* key = nullptr, std::string* validation = nullptr) {
    const std::string challenge = vorn::Random::instance()->Generate(8);
    const std::string response = ntlmv2Response("alice", "SAMDOM", ALICE_PASSWORD, challenge, upper(m_machine.host));
    std::string k;
    std::string v;
    const uint32_t status =
        client.samLogonNetworkLogon("alice", "SAMDOM", challenge, response, PARAM_CONTROL, k, v);
    if (key) *key = k;
    if (validation) *validation = v;
    return status;
  }

  // The PAC of alice's service ticket for service (a principal of the
  // machine), decrypted with the machine's keytab.
  void pacOfTicketFor(const std::string& service, PacInfo* info) {
    const std::string realm = "@SAMDOM.TEST";
    krb5_context ctx = nullptr;
    ASSERT_EQ(0, krb5_init_context(&ctx));
    krb5_principal client = nullptr;
    krb5_principal server = nullptr;
    krb5_ccache cache = nullptr;
    krb5_creds* ticketCreds = nullptr;
    krb5_ticket* ticket = nullptr;
    krb5_keytab keytab = nullptr;
    krb5_creds tgt;
    std::memset(&tgt, 0, sizeof tgt);
    krb5_error_code rc = krb5_parse_name(ctx, ("alice" + realm).c_str(), &client);
    if (!rc) rc = krb5_parse_name(ctx, (service + realm).c_str(), &server);
    if (!rc) rc = krb5_get_init_creds_password(ctx, &tgt, client, ALICE_PASSWORD, nullptr, nullptr, 0, nullptr, nullptr);
    if (!rc) rc = krb5_cc_new_unique(ctx, "MEMORY", nullptr, &cache);
    if (!rc) rc = krb5_cc_initialize(ctx, cache, client);
    if (!rc) rc = krb5_cc_store_cred(ctx, cache, &tgt);
    krb5_creds wanted;
    std::memset(&wanted, 0, sizeof wanted);
    wanted.client = client;
    wanted.server = server;
    if (!rc) rc = krb5_get_credentials(ctx, 0, cache, &wanted, &ticketCreds);
    if (!rc) rc = krb5_decode_ticket(&ticketCreds->ticket, &ticket);
    if (!rc) rc = krb5_kt_resolve(ctx, ("FILE:" + m_machine.keytab).c_str(), &keytab);
    if (!rc) rc = krb5_server_decrypt_ticket_keytab(ctx, keytab, ticket);
    EXPECT_EQ(0, rc) << krb5_get_error_message(ctx, rc);
    const krb5_authdata* element = nullptr;
    if (!rc && ticket->enc_part2->authorization_data)
      for (krb5_authdata** a = ticket->enc_part2->authorization_data; *a && !element; ++a)
        if ((*a)->ad_type == KRB5_AUTHDATA_IF_RELEVANT) element = *a;
    EXPECT_NE(element, nullptr);
    if (element) {
      EXPECT_NO_THROW(ParseAuthData(*element, *info));
    }
    if (keytab) krb5_kt_close(ctx, keytab);
    if (ticket) krb5_free_ticket(ctx, ticket);
    if (ticketCreds) krb5_free_creds(ctx, ticketCreds);
    krb5_free_cred_contents(ctx, &tgt);
    if (cache) krb5_cc_destroy(ctx, cache);
    krb5_free_principal(ctx, server);
    krb5_free_principal(ctx, client);
    krb5_free_context(ctx);
  }

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_dir;
  samba_dc_testing::MachineAccount m_machine;
  std::string m_server;  // dc1.samdom.test
  std::string m_short;   // DC1
  vorn::SMBClientPtr m_smb;
};

TEST_F(NetLogonSamba, SchannelOfWs2LogsAliceOnAndValidatesHerPac) {
  become("ws2");
  ASSERT_FALSE(HasFatalFailure());
  // The secure channel: ReqChallenge and Authenticate3 on an
  // unauthenticated pipe.
  m_smb.reset(new vorn::SMBClient("samdom.test", "//" + m_server + "/IPC$", nullptr, m_machine.cache.c_str(),
                                  nullptr, nullptr, EMPTY_CBDATA, nullptr, nullptr));
  boost::shared_ptr<RecordingTransport> plain(new RecordingTransport(m_smb));
  plain->connect();
  vorn::SecureChannel channel(m_smb, plain);
  const std::string domain = "SAMDOM";
  channel.open(&domain, &m_short);
  EXPECT_TRUE(channel.isPipeOpen());
  EXPECT_TRUE(channel.channelOpen);
  EXPECT_EQ(plain->opnums(), (std::vector<int>{4, 26}));
  for (const RecordingTransport::Noted& n : plain->noted) EXPECT_EQ(n.authLength, 0);
  const std::vector<uint8_t>& auth = plain->noted.back().bytes;
  EXPECT_EQ(lastWord(auth), CHANNEL_FLAGS | AES);  // the flags asked for
  EXPECT_EQ(channel.getNegFlags(), CHANNEL_FLAGS | AES);  // granted: the credential check passed with AES
  EXPECT_EQ(channel.computerName, "WS2");
  // A second open sends nothing.
  const size_t sent = plain->noted.size();
  channel.open(nullptr, &m_short);
  EXPECT_EQ(plain->noted.size(), sent);

  // The protected NETLOGON connection: the schannel provider at level 6.
  boost::shared_ptr<RecordingTransport> sealed = pipe();
  const std::string host = "WS2";
  std::string key = channel.getSessKey();
  boost::shared_ptr<vorn::RpcSec> security(
      NewRpcSec(68, &domain, &host, &key, channel.getNegFlags(), nullptr, nullptr));
  vorn::NetLogon client(sealed, security);
  client.bindEndPoint("NETLOGON", 0);
  EXPECT_EQ(security->getAuthLevel(), 6);
  auto* schannel = dynamic_cast<vorn::RpcSecChannel*>(security.get());
  ASSERT_NE(schannel, nullptr);
  EXPECT_EQ(schannel->signatureSize(), 56u);
  ASSERT_FALSE(sealed->noted.empty());
  EXPECT_EQ(sealed->noted[0].type, vorn::RPC_BIND);
  EXPECT_GT(sealed->noted[0].authLength, 0);
  client.sessionKey.assign(key.data(), key.size());
  client.negotiateFlags = channel.getNegFlags();
  client.logonServer = channel.logonServer;
  client.computerName = channel.computerName;
  client.workstationName = channel.workstationName;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::string userKey;
    std::string validation;
    EXPECT_EQ(logonAlice(client, &userKey, &validation), 0u);
    EXPECT_EQ(sealed->opnums().back(), 39);
    EXPECT_EQ(userKey.size(), 16u);
    EXPECT_NE(userKey, std::string(16, '\0'));
    // Directly the validation union: level 3.
    ASSERT_GE(validation.size(), 2u);
    EXPECT_EQ(validation[0], 3);
  }
  // A wrong password: the DC's refusal (STATUS_WRONG_PASSWORD) comes back
  // as the status.
  std::string k;
  std::string v;
  const std::string challenge = vorn::Random::instance()->Generate(8);
  EXPECT_EQ(client.samLogonNetworkLogon("alice", "SAMDOM", challenge,
                                        ntlmv2Response("alice", "SAMDOM", "wrong", challenge, "WS2"), PARAM_CONTROL,
                                        k, v),
            0xC000006Au);

  // PAC validation: the verify-PAC request of alice's ticket for ws2's host
  // principal, encrypted under the session key, is taken; a changed KDC
  // signature is refused.
  PacInfo pac;
  pacOfTicketFor("host/ws2.samdom.test", &pac);
  ASSERT_FALSE(HasFatalFailure());
  std::string request;
  BuildVerifyPacRequest(pac, request);
  std::string answer = "untouched";
  EXPECT_EQ(client.samLogonGenericInfo(vorn::NETLOGON_GENERIC_INFO_PKG_KERB, "SAMDOM",
                                       client.encryptGenericData(request), answer),
            0u);
  EXPECT_EQ(sealed->opnums().back(), 39);
  ASSERT_FALSE(pac.KdcSignature.Signature.empty());
  pac.KdcSignature.Signature[0] = static_cast<char>(pac.KdcSignature.Signature[0] ^ 0x01);
  BuildVerifyPacRequest(pac, request);
  // The DC's refusal: STATUS_LOGON_FAILURE, as a status.
  EXPECT_EQ(client.samLogonGenericInfo(vorn::NETLOGON_GENERIC_INFO_PKG_KERB, "SAMDOM",
                                       client.encryptGenericData(request), answer),
            0xC000006Du);

  channel.close();
  EXPECT_FALSE(channel.isPipeOpen());
}

TEST_F(NetLogonSamba, PlainPipeOfWs1ChainsTwoSamLogons) {
  become("ws1");
  ASSERT_FALSE(HasFatalFailure());
  boost::shared_ptr<RecordingTransport> transport;
  std::unique_ptr<vorn::NetLogon> client = plainClient(&transport);
  std::string key;
  machineKey(key);
  client->logon(m_short, "WS1", key, 0x000701FF, true);
  EXPECT_EQ(client->negotiateFlags & AES, AES);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::string userKey;
    std::string validation;
    // Status 0 includes the check of the DC's return authenticator.
    EXPECT_EQ(logonAlice(*client, &userKey, &validation), 0u);
    EXPECT_EQ(transport->opnums().back(), 2);
    EXPECT_NE(userKey, std::string(16, '\0'));
    // The return authenticator first, then the validation union (level 3).
    ASSERT_GE(validation.size(), 18u);
    EXPECT_EQ(validation[16], 3);
  }
  EXPECT_EQ(transport->opnums(), (std::vector<int>{4, 26, 2, 2}));

  // The workstation information, on the same chain.
  vorn::WorkstationInfo info;
  info.dnsHostName = "ws1.samdom.test";
  info.siteName = "Default-First-Site-Name";
  info.osName = "Linux";
  info.majorVersion = 6;
  info.minorVersion = 1;
  info.buildNumber = 7601;
  info.platformId = 2;
  info.servicePack = "Service Pack 1";
  EXPECT_EQ(client->getDomainInfo(info), 0u);
  EXPECT_EQ(transport->opnums().back(), 29);
  // The DC stored what the update said of the workstation.
  EXPECT_EQ(m_dc.python("res = db.search(expression='(sAMAccountName=ws1$)', attrs=['operatingSystem'])\n"
                        "print(res[0].get('operatingSystem', idx=0))\n",
                        ""),
            "Linux\n");

  // DsrGetDcNameEx2 as rpcclient's dsr_getdcnameex2 prints it (it asks for
  // DNS names).
  const std::string admin = "rpcclient -U 'SAMDOM\\Administrator%" + m_dc.value("SAMBA_DC_ADMIN_PASSWORD") + "' " +
                            m_server + " -c ";
  const std::string printed = vorn_test::commandOutput(admin + "'dsr_getdcnameex2 samdom.test' 2>&1");
  vorn::DomainControllerInfo dc;
  EXPECT_EQ(client->getDcNameEx2("\\\\" + m_server, "samdom.test", nullptr, 0x40000000, dc), 0u);
  EXPECT_EQ(field(printed, "dc_unc", "'([^']*)'"), dc.dcName) << printed;
  EXPECT_EQ(dc.dcName, "\\\\" + m_server);
  EXPECT_EQ(field(printed, "dc_address", "'([^']*)'"), dc.dcAddress);
  EXPECT_EQ(dc.dcAddress, "\\\\" + m_dc.value("SAMBA_DC_ADDR"));
  EXPECT_EQ(field(printed, "dc_address_type", "\\S+ \\(([0-9]+)\\)"), std::to_string(dc.addressType));
  EXPECT_EQ(dc.addressType, 1u);
  EXPECT_EQ(field(printed, "domain_guid", "(\\S+)"), vorn::guidToString(dc.dcGuid));
  EXPECT_EQ(field(printed, "domain_name", "'([^']*)'"), dc.domainName);
  EXPECT_EQ(field(printed, "forest_name", "'([^']*)'"), dc.forestName);
  EXPECT_EQ(dc.domainName, "samdom.test");
  EXPECT_EQ(dc.forestName, "samdom.test");
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%08x", dc.flags);
  EXPECT_EQ(field(printed, "dc_flags", "(0x[0-9a-f]+)"), flags);
  EXPECT_EQ(dc.flags, 0xe00013fdu);
  EXPECT_EQ(field(printed, "dc_site_name", "'([^']*)'"), dc.dcSite);
  EXPECT_EQ(field(printed, "client_site_name", "'([^']*)'"), dc.clientSite);

  // The DC has no NetrEnumerateTrustedDomainsEx: a fault "operation out of
  // range", which rpcclient reports by the low word of its status
  // (RPC_NT_PROCNUM_OUT_OF_RANGE, 0xC002002E); nothing is appended.
  const std::string enumerated = vorn_test::commandOutput(admin + "'netrenumtrusteddomainsex' 2>&1");
  EXPECT_NE(enumerated.find("DOS code 0x0000002e"), std::string::npos) << enumerated;
  std::vector<vorn::ADObject> trusts;
  try {
    client->getDomainTrusts("\\\\" + m_server, trusts);
    ADD_FAILURE() << "no fault";
  } catch (const vorn::RPCException& e) {
    EXPECT_EQ(static_cast<uint32_t>(e.rc()), 0x1C010002u) << e.what();
  }
  EXPECT_TRUE(trusts.empty());
}

// Over a Kerberos-sealed pipe the authenticator chain runs as on a plain
// one: ws1 chains two logons on one channel; ws2, whose account keeps the
// defaults, is refused its logons there (Kerberos sealing is not schannel).
TEST_F(NetLogonSamba, KerberosPipeChainsTheSamLogonsOfWs1Only) {
  kerberosPipeLogons("ws1", "WS1", 0);
  kerberosPipeLogons("ws2", "WS2", 0xC0000022u);
}

// ws2 has the defaults: its challenge and authenticate exchange is taken on
// a plain pipe, but the DC refuses its logons outside sealed schannel.
TEST_F(NetLogonSamba, PlainPipeOfWs2IsRefusedItsLogons) {
  become("ws2");
  ASSERT_FALSE(HasFatalFailure());
  boost::shared_ptr<RecordingTransport> transport;
  std::unique_ptr<vorn::NetLogon> client = plainClient(&transport);
  std::string key;
  machineKey(key);
  client->logon(m_short, "WS2", key, 0x000701FF, true);
  EXPECT_TRUE(client->channelOpen);
  EXPECT_EQ(logonAlice(*client), 0xC0000022u);
  EXPECT_EQ(transport->opnums(), (std::vector<int>{4, 26, 2}));
}

}  // namespace
