// SPNEGO and the PAC against the Samba AD DC of tests/peers/samba-dc.sh that
// the cases share: the SPNEGO blob of the DC's SMB2 negotiate response, and
// the PAC of a real service ticket (alice, two groups of hers, a ticket for
// host/pc1 decrypted with pc1$'s keytab) read field by field against
// python3-samba's NDR reading and MIT's PAC buffers.
#include <krb5/krb5.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/pac.h"
#include "juvo/base/include/spnego.h"
#include "juvo/util/include/error_util.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

namespace {

using wire_testing::hexOf;
using wire_testing::unhex;

const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-wiretokens-samba SAMBA_DC_MODEL=single");

const char* const ALICE_PASSWORD = "Al1ce-Wire-Tokens";

// text without its surrounding white space.
std::string trimmed(const std::string& text) {
  const std::string::size_type first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// "key=value" lines as a map.
std::map<std::string, std::string> fields(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string::size_type eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// Owners of the Kerberos handles of a case.
struct Krb5 {
  krb5_context ctx = nullptr;
  krb5_principal client = nullptr, server = nullptr;
  krb5_ccache cache = nullptr;
  krb5_keytab keytab = nullptr;
  krb5_creds* service = nullptr;
  krb5_auth_context clientAuth = nullptr, serverAuth = nullptr;
  krb5_data apReq = {KV5M_DATA, 0, nullptr};
  krb5_ticket* ticket = nullptr;
  krb5_authdata** inner = nullptr;
  krb5_pac pac = nullptr;
  ~Krb5() {
    if (!ctx) return;
    if (pac) krb5_pac_free(ctx, pac);
    if (inner) krb5_free_authdata(ctx, inner);
    if (ticket) krb5_free_ticket(ctx, ticket);
    krb5_free_data_contents(ctx, &apReq);
    if (serverAuth) krb5_auth_con_free(ctx, serverAuth);
    if (clientAuth) krb5_auth_con_free(ctx, clientAuth);
    if (service) krb5_free_creds(ctx, service);
    if (keytab) krb5_kt_close(ctx, keytab);
    if (cache) krb5_cc_destroy(ctx, cache);
    if (server) krb5_free_principal(ctx, server);
    if (client) krb5_free_principal(ctx, client);
    krb5_free_context(ctx);
  }
};

class SambaWireTokens : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    std::string err;
    ASSERT_TRUE(vorn_test::bindMount(m_dc.value("SAMBA_DC_RESOLV_CONF"), "/etc/resolv.conf", &err)) << err;
    ASSERT_TRUE(vorn_test::bindMount(m_dc.value("SAMBA_DC_HOSTS"), "/etc/hosts", &err)) << err;
    ::setenv("KRB5_CONFIG", m_dc.value("KRB5_CONFIG").c_str(), 1);
    m_realm = m_dc.value("SAMBA_DC_REALM");
  }
  void TearDown() override { ::unsetenv("KRB5_CONFIG"); }

  // The objectSid of the account or group name, through Samba's bindings.
  std::string sidOf(const std::string& name) {
    return trimmed(m_dc.python("from samba.ndr import ndr_unpack\n"
                                       "from samba.dcerpc import security\n"
                                       "r = db.search(expression='(sAMAccountName=%s)' % sys.argv[1], "
                                       "attrs=['objectSid'])\n"
                                       "print(ndr_unpack(security.dom_sid, r[0]['objectSid'][0]))\n",
                                       "'" + name + "'"));
  }

  samba_dc_testing::SambaDc m_dc;
  std::string m_realm;
};

// The negotiate response of the DC's SMB server: its mechanisms in order,
// and the hint name.
TEST_F(SambaWireTokens, NegotiateBlobListsTheMechanismsAndTheHint) {
  const std::string helper = std::string(JUVO_TEST_SOURCE_DIR) + "/juvo/base/smb2_negotiate.py";
  const std::string hex =
      trimmed(vorn_test::commandOutput("/usr/bin/python3 " + helper + " " + m_dc.value("SAMBA_DC_ADDR") + " 2>&1"));
  const std::string blob = unhex(hex);
  ASSERT_FALSE(blob.empty()) << hex;
  vorn::OidList mechs;
  std::string hint;
  ASSERT_NO_THROW(spnegoUnwrapNegotiateResponse(static_cast<int>(blob.size()),
                                                reinterpret_cast<const unsigned char*>(blob.data()), mechs, hint))
      << hex;
  std::vector<int> types;
  for (const vorn::Oid& oid : mechs) types.push_back(mapOID2OID_type(static_cast<int>(oid.length()), oid.data(), -1));
  // Samba 4.17 offers the Microsoft and the standard Kerberos identifiers
  // and NTLMSSP (no NegoEx), with the hint of RFC 4178's note.
  EXPECT_EQ((std::vector<int>{OID_TYPE_KERBEROS_BAD, OID_TYPE_KERBEROS, OID_TYPE_NTLMSSP}), types)
      << hex;
  EXPECT_EQ("not_defined_in_RFC4178@please_ignore", hint);
}

// alice's PAC in a service ticket for host/pc1, read by ParseAuthData, agrees
// with python3-samba and with MIT's PAC buffers; cut at any byte it fails.
TEST_F(SambaWireTokens, PacOfAServiceTicket) {
  const std::string keytabPath = m_dc.file("pc1.keytab");
  const std::string conf = " -s " + m_dc.value("SAMBA_DC_SMB_CONF") + " >>" + m_dc.file("tool.log") + " 2>&1";
  // What an earlier, failed run left on the shared DC.
  m_dc.tool("samba-tool user delete alice");
  m_dc.tool("samba-tool group delete wiregroup1");
  m_dc.tool("samba-tool group delete wiregroup2");
  m_dc.tool("samba-tool computer delete pc1");
  ASSERT_EQ(0, m_dc.tool(std::string("samba-tool user create alice '") + ALICE_PASSWORD + "'"))
      << vorn_test::readFile(m_dc.file("tool.log"));
  for (const char* group : {"wiregroup1", "wiregroup2"}) {
    ASSERT_EQ(0, m_dc.tool(std::string("samba-tool group add ") + group));
    ASSERT_EQ(0, m_dc.tool(std::string("samba-tool group addmembers ") + group + " alice"));
  }
  // The account gets its keys from a known password (without one it has
  // none, and the KDC cannot issue the ticket).
  ASSERT_EQ(0, m_dc.tool("samba-tool computer add pc1 --service-principal-name=host/pc1.samdom.test --prepare-oldjoin"))
      << vorn_test::readFile(m_dc.file("tool.log"));
  ASSERT_EQ(0, vorn_test::runCommand("samba-tool domain exportkeytab " + keytabPath + " --principal='pc1$'" + conf))
      << vorn_test::readFile(m_dc.file("tool.log"));

  // alice's ticket for host/pc1, decrypted with pc1$'s keytab.
  Krb5 k;
  ASSERT_EQ(0, krb5_init_context(&k.ctx));
  ASSERT_EQ(0, krb5_parse_name(k.ctx, ("alice@" + m_realm).c_str(), &k.client));
  ASSERT_EQ(0, krb5_parse_name(k.ctx, ("host/pc1.samdom.test@" + m_realm).c_str(), &k.server));
  krb5_creds tgt;
  memset(&tgt, 0, sizeof(tgt));
  ASSERT_EQ(0, krb5_get_init_creds_password(k.ctx, &tgt, k.client, ALICE_PASSWORD, nullptr, nullptr, 0, nullptr,
                                            nullptr));
  ASSERT_EQ(0, krb5_cc_new_unique(k.ctx, "MEMORY", nullptr, &k.cache));
  ASSERT_EQ(0, krb5_cc_initialize(k.ctx, k.cache, k.client));
  const krb5_error_code stored = krb5_cc_store_cred(k.ctx, k.cache, &tgt);
  krb5_free_cred_contents(k.ctx, &tgt);
  ASSERT_EQ(0, stored);
  krb5_creds request;
  memset(&request, 0, sizeof(request));
  request.client = k.client;
  request.server = k.server;
  ASSERT_EQ(0, krb5_get_credentials(k.ctx, 0, k.cache, &request, &k.service));
  ASSERT_EQ(0, krb5_mk_req_extended(k.ctx, &k.clientAuth, 0, nullptr, k.service, &k.apReq));
  ASSERT_EQ(0, krb5_kt_resolve(k.ctx, ("FILE:" + keytabPath).c_str(), &k.keytab));
  // The keytab names pc1$, not the service name: any of its keys may decrypt.
  ASSERT_EQ(0, krb5_rd_req(k.ctx, &k.serverAuth, &k.apReq, nullptr, k.keytab, nullptr, &k.ticket));
  krb5_authdata** authData = k.ticket->enc_part2->authorization_data;
  ASSERT_NE(nullptr, authData);
  const krb5_authdata* element = nullptr;
  for (krb5_authdata** a = authData; *a && !element; ++a)
    if ((*a)->ad_type == KRB5_AUTHDATA_IF_RELEVANT) element = *a;
  ASSERT_NE(nullptr, element);

  PacInfo info;
  ASSERT_NO_THROW(ParseAuthData(*element, info));

  // The identity and the groups, in the PAC's order.
  const std::string domainSid = trimmed(m_dc.python("print(db.get_domain_sid())\n", ""));
  const std::string aliceSid = sidOf("alice");
  EXPECT_EQ("alice", info.EffectiveName);
  EXPECT_EQ(aliceSid, domainSid + "-" + std::to_string(info.UserId));
  EXPECT_EQ(domainSid, info.LogonDomainSid.toString());
  std::vector<std::string> groups;
  for (const vorn::SID& g : info.groups) groups.push_back(g.toString());
  EXPECT_EQ((std::vector<std::string>{domainSid + "-513", sidOf("wiregroup1"), sidOf("wiregroup2")}), groups);

  // The PAC itself: the single entry of the AD-IF-RELEVANT container.
  ASSERT_EQ(0, krb5_decode_authdata_container(k.ctx, KRB5_AUTHDATA_IF_RELEVANT, element, &k.inner));
  ASSERT_NE(nullptr, k.inner[0]);
  ASSERT_EQ(KRB5_AUTHDATA_WIN2K_PAC, k.inner[0]->ad_type);
  const std::string pacBytes(reinterpret_cast<const char*>(k.inner[0]->contents), k.inner[0]->length);

  // Every field as python3-samba reads it.
  const std::string script =
      "import sys\n"
      "from samba.ndr import ndr_unpack\n"
      "from samba.dcerpc import krb5pac\n"
      "pac = ndr_unpack(krb5pac.PAC_DATA, bytes.fromhex(sys.argv[1]))\n"
      "print('types=' + ','.join(str(b.type) for b in pac.buffers))\n"
      "for b in pac.buffers:\n"
      "    if b.type == 1:\n"
      "        i = b.info.info.info3; s = i.base\n"
      "        for k in ['logon_time', 'logoff_time', 'kickoff_time', 'last_password_change',\n"
      "                  'allow_password_change', 'force_password_change', 'logon_count',\n"
      "                  'bad_password_count', 'rid', 'primary_gid', 'user_flags', 'acct_flags']:\n"
      "            print(k + '=' + str(getattr(s, k)))\n"
      "        for k in ['account_name', 'full_name', 'logon_script', 'profile_path', 'home_directory',\n"
      "                  'home_drive', 'logon_server', 'logon_domain']:\n"
      "            print(k + '=' + (getattr(s, k).string or ''))\n"
      "        print('domain_sid=' + str(s.domain_sid))\n"
      "        print('rids=' + ','.join(str(r.rid) for r in (s.groups.rids or [])))\n"
      "        print('sidcount=' + str(i.sidcount))\n"
      "        print('sids=' + ','.join(str(x.sid) for x in (i.sids or [])))\n"
      "        r = b.info.info.resource_groups\n"
      "        print('resource_sid=' + (str(r.domain_sid) if r.domain_sid else '<NULL>'))\n"
      "        print('resource_count=' + str(r.groups.count))\n"
      "    if b.type in (6, 7):\n"
      "        print('sig%d=%d:%s' % (b.type, b.info.type, bytes(b.info.signature).hex()))\n";
  vorn_test::writeFile(m_dc.file("pac.py"), script);
  const std::map<std::string, std::string> py = fields(
      vorn_test::commandOutput("/usr/bin/python3 " + m_dc.file("pac.py") + " " + hexOf(pacBytes) + " 2>&1"));
  ASSERT_EQ(1u, py.count("rid")) << vorn_test::commandOutput("/usr/bin/python3 " + m_dc.file("pac.py") + " " +
                                                             hexOf(pacBytes) + " 2>&1");
  const std::vector<std::pair<std::string, std::string>> agree = {
      {"logon_time", std::to_string(info.LogonTime)},
      {"logoff_time", std::to_string(info.LogoffTime)},
      {"kickoff_time", std::to_string(info.KickOffTime)},
      {"last_password_change", std::to_string(info.PasswordLastSet)},
      {"allow_password_change", std::to_string(info.PasswordCanChange)},
      {"force_password_change", std::to_string(info.PasswordMustChange)},
      {"logon_count", std::to_string(info.LogonCount)},
      {"bad_password_count", std::to_string(info.BadPasswordCount)},
      {"rid", std::to_string(info.UserId)},
      {"primary_gid", std::to_string(info.PrimaryGroupId)},
      {"user_flags", std::to_string(info.UserFlags)},
      {"acct_flags", std::to_string(info.UserAccountControl)},
      {"account_name", info.EffectiveName},
      {"full_name", info.FullName},
      {"logon_script", info.LogonScript},
      {"profile_path", info.ProfilePath},
      {"home_directory", info.HomeDirectory},
      {"home_drive", info.HomeDirectoryDrive},
      {"logon_server", info.LogonServer},
      {"logon_domain", info.LogonDomainName},
      {"domain_sid", info.LogonDomainSid.toString()},
      {"sidcount", std::to_string(info.SidCount)},
      {"resource_sid", info.ResourceGroupDomainSid.toString()},
      {"resource_count", std::to_string(info.ResourceGroupCount)},
  };
  for (const auto& a : agree) EXPECT_EQ(py.at(a.first), a.second) << a.first;
  // The account-domain groups are the PAC's RIDs in order; of the extra
  // SIDs the asserted identities (S-1-18-...) are left out.
  std::vector<std::string> expected;
  std::istringstream rids(py.at("rids"));
  for (std::string rid; std::getline(rids, rid, ',');) expected.push_back(domainSid + "-" + rid);
  std::istringstream sids(py.at("sids"));
  bool assertedIdentity = false;
  for (std::string sid; std::getline(sids, sid, ',');) {
    if (sid.compare(0, 6, "S-1-18") == 0)
      assertedIdentity = true;
    else
      expected.push_back(sid);
  }
  EXPECT_EQ(expected, groups);
  // Samba 4.17 sends the asserted identity S-1-18-1 among the extra SIDs.
  EXPECT_TRUE(assertedIdentity) << py.at("sids");

  // The signatures as MIT reads the PAC's buffers 6 and 7, after their type.
  ASSERT_EQ(0, krb5_pac_parse(k.ctx, pacBytes.data(), pacBytes.size(), &k.pac));
  for (const PacSignature* s : {&info.ServerSignature, &info.KdcSignature}) {
    const krb5_ui_4 type = s == &info.ServerSignature ? 6 : 7;
    krb5_data data = {KV5M_DATA, 0, nullptr};
    ASSERT_EQ(0, krb5_pac_get_buffer(k.ctx, k.pac, type, &data)) << type;
    const std::string buffer(data.data, data.length);
    krb5_free_data_contents(k.ctx, &data);
    ASSERT_GT(buffer.size(), 4u);
    EXPECT_EQ(hexOf(buffer.substr(0, 4)), hexOf(std::string(reinterpret_cast<const char*>(&s->SignatureType), 4)));
    EXPECT_EQ(hexOf(buffer.substr(4)), hexOf(s->Signature)) << type;
    EXPECT_EQ(py.at("sig" + std::to_string(type)),
              std::to_string(s->SignatureType) + ":" + hexOf(s->Signature));
    EXPECT_EQ(0, s->RODCIdentifier);
  }
  // The old-style join leaves pc1$ with RC4 only: its checksum is HMAC-MD5
  // (16 bytes); krbtgt's is HMAC-SHA1-96 with AES-256 (12 bytes).
  EXPECT_EQ(static_cast<uint32_t>(-138), info.ServerSignature.SignatureType);
  EXPECT_EQ(16u, info.ServerSignature.Signature.size());
  EXPECT_EQ(16u, info.KdcSignature.SignatureType);
  EXPECT_EQ(12u, info.KdcSignature.Signature.size());
  // Samba's other buffers (client information, UPN and DNS information,
  // ticket checksum, PAC attributes) are there, and skipped.
  EXPECT_EQ("1,10,12,6,7,16,19", py.at("types"));

  // The verify-PAC request of this PAC's signatures.
  std::string verify;
  BuildVerifyPacRequest(info, verify);
  EXPECT_EQ(16 + info.ServerSignature.Signature.size() + info.KdcSignature.Signature.size(), verify.size());

  // Cut at any byte before its end, the PAC fails with the readers' exception.
  size_t end = 0;
  for (size_t i = 0; i < static_cast<unsigned char>(pacBytes[0]); ++i) {
    const unsigned char* entry = reinterpret_cast<const unsigned char*>(pacBytes.data()) + 8 + 16 * i;
    end = std::max(end, static_cast<size_t>((entry[4] | entry[5] << 8) + (entry[8] | entry[9] << 8)));
  }
  for (size_t cut = 0; cut < end; ++cut) {
    const std::vector<unsigned char> part(pacBytes.begin(), pacBytes.begin() + static_cast<long>(cut));
    PacInfo partial;
    EXPECT_THROW(parsePacBytes(static_cast<int>(cut), part.data(), partial), vorn::BadDataException) << cut;
  }
}

}  // namespace
