// The machine account's NT hash from keytabs the cases write: the newest
// arcfour-hmac key of the machine principal, the two account name forms,
// the default keytab path and a keytab without an arcfour-hmac key.
#include "smb/rpcclient/include/hostpwd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <krb5.h>

#include "juvo/base/include/kerb_wrap.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/rpcclient/include/rpcsecntlm.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

struct Key {
  std::string principal;
  krb5_kvno kvno;
  krb5_enctype enctype;
  std::string bytes;
};

// Writes the keys into the keytab file path with the Kerberos library.
void writeKeytab(const std::string& path, const std::vector<Key>& keys) {
  krb5_context ctx = nullptr;
  ASSERT_EQ(0, krb5_init_context(&ctx));
  krb5_keytab kt = nullptr;
  ASSERT_EQ(0, krb5_kt_resolve(ctx, ("WRFILE:" + path).c_str(), &kt));
  for (const Key& k : keys) {
    krb5_keytab_entry entry{};
    ASSERT_EQ(0, krb5_parse_name(ctx, k.principal.c_str(), &entry.principal));
    entry.vno = k.kvno;
    entry.key.enctype = k.enctype;
    entry.key.length = static_cast<unsigned int>(k.bytes.size());
    entry.key.contents = reinterpret_cast<krb5_octet*>(const_cast<char*>(k.bytes.data()));
    EXPECT_EQ(0, krb5_kt_add_entry(ctx, kt, &entry));
    krb5_free_principal(ctx, entry.principal);
  }
  krb5_kt_close(ctx, kt);
  krb5_free_context(ctx);
}

const std::string OLD_HASH(16, '\x01');
const std::string NEW_HASH("\x88\x46\xf7\xea\xee\x8f\xb1\x17\xad\x06\xbd\xd8\x30\xb7\x58\x6c", 16);
const std::string AES128(16, '\x03');

class HostPasswordTest : public log_testing::FileLogTest {
 protected:
  void SetUp() override {
    FileLogTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    joinedNames();
    m_keytab = m_dir.file("machine.keytab");
  }
  void joinedNames() {
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/morvex", &err)) << err;
    vorn_test::writeFile("/var/morvex/voru.domain", "samdom.test\n", 0644);
    vorn_test::writeFile("/var/morvex/voru.prew2k.host", "WS1\n", 0644);
  }

  vorn_test::Mounts m_mounts;
  std::string m_keytab;
};

TEST_F(HostPasswordTest, NewestArcfourKeyAndBothNameForms) {
  writeKeytab(m_keytab, {{"ws1$@SAMDOM.TEST", 2, ENCTYPE_ARCFOUR_HMAC, OLD_HASH},
                         {"ws1$@SAMDOM.TEST", 5, ENCTYPE_ARCFOUR_HMAC, NEW_HASH},
                         {"ws1$@SAMDOM.TEST", 3, ENCTYPE_ARCFOUR_HMAC, OLD_HASH},
                         {"ws1$@SAMDOM.TEST", 7, ENCTYPE_AES128_CTS_HMAC_SHA1_96, AES128},
                         {"other$@SAMDOM.TEST", 9, ENCTYPE_ARCFOUR_HMAC, OLD_HASH}});
  configure("log: TRACE\nkelvard.krb5.keytab: " + m_keytab + "\n");
  struct Row {
    bool withDollar;
    std::string account;
  } rows[] = {{true, "ws1$"}, {false, "WS1"}};
  for (const Row& r : rows) {
    std::string account, key;
    vorn::getHostPassword(account, key, r.withDollar);
    EXPECT_EQ(r.account, account);
    EXPECT_EQ(NEW_HASH, key);
  }
  // The key is a secret: no line carries it.
  for (const std::string& line : lines()) EXPECT_EQ(std::string::npos, line.find("8846f7ea")) << line;
}

// A session's NTLM provider logs on as the machine account with the
// keytab's hash and no password.
TEST_F(HostPasswordTest, NtlmProviderOfASessionIsTheMachineAccount) {
  writeKeytab(m_keytab, {{"ws1$@SAMDOM.TEST", 2, ENCTYPE_ARCFOUR_HMAC, NEW_HASH}});
  configure("kelvard.krb5.keytab: " + m_keytab + "\n");
  const std::string domain = "SAMDOM", host = "WS1";
  std::unique_ptr<vorn::RpcSec> p(NewRpcSec(10, &domain, &host, nullptr, 0, nullptr, nullptr));
  ASSERT_EQ("NTLM", p->name());
  const NtlmSSP& ntlm = static_cast<vorn::RpcSecNtlm&>(*p).ntlm();
  EXPECT_EQ("ws1$", ntlm.user());
  EXPECT_EQ("SAMDOM", ntlm.domain());
  EXPECT_EQ("WS1", ntlm.workstation());
  EXPECT_EQ(NEW_HASH, std::string(ntlm.ntHash().data(), ntlm.ntHash().size()));
}

TEST_F(HostPasswordTest, AesOnlyKeytabLeavesTheResultsAlone) {
  writeKeytab(m_keytab, {{"ws1$@SAMDOM.TEST", 2, ENCTYPE_AES256_CTS_HMAC_SHA1_96, std::string(32, '\x04')},
                         {"ws1$@SAMDOM.TEST", 2, ENCTYPE_AES128_CTS_HMAC_SHA1_96, AES128}});
  configure("kelvard.krb5.keytab: " + m_keytab + "\n");
  std::string account = "kept", key = "kept";
  try {
    vorn::getHostPassword(account, key, true);
    ADD_FAILURE() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_STREQ("getting keytab entry: Key table entry not found", e.what());
    EXPECT_EQ(KRB5_KT_NOTFOUND, e.rc());
  }
  EXPECT_EQ("kept", account);
  EXPECT_EQ("kept", key);
}

TEST_F(HostPasswordTest, DefaultKeytabIsTheSystemOne) {
  std::string err;
  // A private /etc holding only this case's files; the settings and joined
  // names are written again under it.
  ASSERT_TRUE(m_mounts.tmpfs("/etc", &err)) << err;
  joinedNames();
  writeKeytab("/etc/krb5.keytab", {{"ws1$@SAMDOM.TEST", 4, ENCTYPE_ARCFOUR_HMAC, NEW_HASH}});
  configure("");
  std::string account, key;
  vorn::getHostPassword(account, key, true);
  EXPECT_EQ("ws1$", account);
  EXPECT_EQ(NEW_HASH, key);
}

}  // namespace
