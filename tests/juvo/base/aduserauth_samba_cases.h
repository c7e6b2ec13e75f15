// The user logons of the agent against the program's Samba AD DC: the
// password logon with its anti-spoofing test and its failures, the Kerberos
// logon from an AP-REQ with the PAC validation modes, the NTLM logon's
// validation information, the saved user keys and the user password change.
// The accounts (auialice, auibob, auicarol, auidis, auiexp, auihours,
// auimust and the group auig1) are made once; the password settings changed here are put
// back when the suite ends. The program defines g_env (its DC) in
// aduserauth_samba before it includes this file.
#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>
#include <krb5.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/aduserauth.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/MemoryCCache.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/syshealth.h"
#include "smb/rpcclient/include/rpcwrap.h"
#include "support/agent_samba_testing.h"
#include "support/apreq_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace aduserauth_samba {

namespace ast = agent_samba_testing;

const char* const USER_LOG = "base.adagent.user";
const char* const PASSWORD = "Auth-Passw0rd!1";
const char* const CAROL_NEW = "Auth-Passw0rd!2";
const char* const HOST_SERVICE = "host/pc1.samdom.test@SAMDOM.TEST";
const std::string USERS = ",CN=Users,DC=samdom,DC=test";

// The domain's password settings the suite changes, as the DC starts with.
const char* const RESTORE_SETTINGS = "samba-tool domain passwordsettings set --max-pwd-age=0";

class AuthSamba : public ast::AgentSambaTest {
 protected:
  AuthSamba()
      : AgentSambaTest(g_env,
                       "log.base.adagent.user: DEBUG\nlog.base.adagent: DEBUG\nlog.base.aduser: DEBUG\n"
                       "kelvard.ntlm.domains: samdom.test:SAMDOM\n") {}

  static void TearDownTestSuite() {
    if (g_env != nullptr && g_env->ok()) g_env->dc().tool(RESTORE_SETTINGS);
  }

  void SetUp() override {
    AgentSambaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ::setenv("KRB5RCACHEDIR", m_dir.path().c_str(), 1);
    ast::writeSetting("host", "pc1.samdom.test");
    configWith("");
    startAgent();
    ASSERT_TRUE(m_agent->isStarted());
  }
  void TearDown() override {
    ::unsetenv("KRB5RCACHEDIR");
    AgentSambaTest::TearDown();
  }

  // The keytab of pc1$ with the keys of host/pc1.samdom.test besides.
  std::string hostKeytab() { return dc().file("aui-host.keytab"); }

  std::string prepareDirectory() override {
    samba_dc_testing::SambaDc& d = dc();
    // A DC kept from an earlier run has the accounts already.
    for (const char* user : {"auialice", "auibob", "auicarol", "auidis", "auiexp"})
      d.tool(std::string("samba-tool user add ") + user + " '" + PASSWORD + "'");
    d.tool(std::string("samba-tool user add auimust '") + PASSWORD + "' --must-change-at-next-login");
    d.tool(std::string("samba-tool user add auihours '") + PASSWORD + "'");
    d.python("m = ldb.Message(); m.dn = ldb.Dn(db, 'CN=auihours" + USERS + "')\n"
             "m['logonHours'] = ldb.MessageElement(bytes(21), ldb.FLAG_MOD_REPLACE, 'logonHours')\n"
             "db.modify(m)\n",
             "");
    d.tool("samba-tool user disable auidis");
    d.tool("samba-tool user setexpiry auiexp --days=0");
    d.tool("samba-tool group add auig1");
    d.tool("samba-tool group addmembers auig1 auialice");
    if (sidOf("auig1").empty()) return "cannot make the group auig1";
    // exportkeytab reads the database through the DC's configuration.
    const std::string conf = " -s " + d.value("SAMBA_DC_SMB_CONF") + " 2>&1";
    const std::string other = d.file("aui-other.keytab");
    const std::string out = vorn_test::commandOutput(
        "cp " + ast::keytabPath(d) + " " + hostKeytab() + " && samba-tool domain exportkeytab " + hostKeytab() +
        " --principal=host/pc1.samdom.test" + conf + "; rm -f " + other + "; samba-tool domain exportkeytab " + other +
        " --principal=auibob" + conf + "; klist -k " + hostKeytab() + " 2>&1; klist -k " + other + " 2>&1");
    if (out.find("host/pc1.samdom.test@SAMDOM.TEST") == std::string::npos) return "no host keys: " + out;
    if (out.find("auibob@SAMDOM.TEST") == std::string::npos) return "no keys of auibob: " + out;
    return std::string();
  }

  // The test configuration with the host keytab and extra lines.
  void configWith(const std::string& extra) { config("kelvard.krb5.keytab: " + hostKeytab() + "\n" + extra); }

  std::string sidOf(const std::string& account) {
    return ast::directoryValues(dc(),
                                "from samba.dcerpc import security\n"
                                "from samba.ndr import ndr_unpack\n"
                                "res = db.search(base=db.domain_dn(), scope=ldb.SCOPE_SUBTREE, "
                                "expression='(sAMAccountName=%s)' % sys.argv[1], attrs=['objectSid'])\n"
                                "print('sid=' + str(ndr_unpack(security.dom_sid, res[0]['objectSid'][0])))\n",
                                "'" + account + "'")["sid"];
  }

  vorn::ADObject findUser(const std::string& name) {
    int ops = 7;
    vorn::ADObject user = m_agent->findPrincipal(name, false, &ops);
    EXPECT_FALSE(user.isNull()) << name;
    return user;
  }

  // The status code of the password logon of name with password (0: it
  // succeeded), the exception's message in *message.
  int logonCode(vorn::ADObject& user, const std::string& name, const std::string& password,
                std::string* message = nullptr) {
    KerberosCreds creds(m_agent->getKerberosContext()->context);
    try {
      m_agent->getPlainTextUser(name, password, user, &creds.creds);
      return 0;
    } catch (const VORNException& e) {
      if (message != nullptr) *message = e.what();
      return e.rc();
    }
  }

  std::vector<std::string> userLines() { return ast::lines(USER_LOG); }
  size_t countUserLines(const std::string& line) { return ast::count(userLines(), line); }
};

// An AP-REQ for host/pc1.samdom.test made from the TGT in tgt, in ctx.
std::string makeApReq(krb5_context ctx, krb5_creds* tgt, krb5_flags options, krb5_auth_context* auth) {
  return apreq_testing::makeApReq(ctx, tgt, HOST_SERVICE, options, auth);
}

// The first token of a SPNEGO context for host/pc1.samdom.test made by the
// system's GSS library from the TGT in tgt; empty when it cannot be had.
std::string spnegoToken(krb5_context ctx, krb5_creds* tgt, const std::string& cacheFile) {
  krb5_ccache cache = nullptr;
  if (krb5_cc_resolve(ctx, ("FILE:" + cacheFile).c_str(), &cache) != 0) return std::string();
  krb5_cc_initialize(ctx, cache, tgt->client);
  krb5_cc_store_cred(ctx, cache, tgt);
  krb5_cc_close(ctx, cache);
  OM_uint32 minor = 0;
  gss_cred_id_t creds = GSS_C_NO_CREDENTIAL;
  gss_key_value_element_desc element = {"ccache", cacheFile.c_str()};
  gss_key_value_set_desc store = {1, &element};
  if (gss_acquire_cred_from(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, GSS_C_NO_OID_SET, GSS_C_INITIATE, &store,
                            &creds, nullptr, nullptr) != GSS_S_COMPLETE)
    return std::string();
  gss_buffer_desc nameText = {std::strlen(HOST_SERVICE), const_cast<char*>(HOST_SERVICE)};
  gss_name_t target = GSS_C_NO_NAME;
  gss_import_name(&minor, &nameText, GSS_KRB5_NT_PRINCIPAL_NAME, &target);
  gss_OID_desc spnego = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};
  gss_ctx_id_t context = GSS_C_NO_CONTEXT;
  gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
  const OM_uint32 major = gss_init_sec_context(&minor, creds, &context, target, &spnego, GSS_C_MUTUAL_FLAG, 0,
                                               GSS_C_NO_CHANNEL_BINDINGS, GSS_C_NO_BUFFER, nullptr, &out, nullptr,
                                               nullptr);
  std::string token;
  if (!GSS_ERROR(major)) token.assign(static_cast<const char*>(out.value), out.length);
  gss_release_buffer(&minor, &out);
  gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
  gss_release_name(&minor, &target);
  gss_release_cred(&minor, &creds);
  return token;
}

using apreq_testing::dataOf;

TEST_F(AuthSamba, PasswordLogonVerifiesTheKdcAndAppliesThePac) {
  vorn::ADObject alice = findUser("auialice");
  ASSERT_FALSE(alice.isNull());
  SetSubSystemHealth(vorn::SYS_HEALTH_PWD_VERIFY,
                     BaseException("t", 1, "earlier failure", "BaseException", 1), "Verify credentials");
  KerberosCreds creds(m_agent->getKerberosContext()->context);
  vorn::ADObject result = m_agent->getPlainTextUser("auialice", PASSWORD, alice, &creds.creds);
  EXPECT_TRUE(result == alice);
  ASSERT_NE(nullptr, creds.creds.client);
  EXPECT_TRUE(isTGT(creds.creds));
  const std::vector<std::string> lines = userLines();
  EXPECT_EQ(1u, ast::count(lines, "DEBUG Username/password are OK")) << ast::joined(lines);
  EXPECT_EQ(1u, ast::count(lines, "DEBUG Credentials passed spoofing test."));
  EXPECT_TRUE(IsSubSystemHealthy(vorn::SYS_HEALTH_PWD_VERIFY));
  const std::string group = sidOf("auig1");
  ASSERT_FALSE(group.empty());
  bool hasGroup = false;
  for (const std::string& sid : alice[VORN_GROUPS]) hasGroup |= sid == group;
  EXPECT_TRUE(hasGroup) << ast::joined(lines);
  EXPECT_EQ(1u, ast::countStarting(lines, "DEBUG User CN=auialice" + USERS + ": Found "));
  // The KDC reported no expiry: the password never expires.
  EXPECT_EQ(-1, alice.getInt(AD_PWCHG_MAX_DISPLAY, 0));
}

TEST_F(AuthSamba, PasswordExpiryOfTheKdcGivesThePasswordTimes) {
  ASSERT_EQ(0, dc().tool("samba-tool domain passwordsettings set --max-pwd-age=42"));
  vorn::ADObject alice = findUser("auialice");
  const int code = logonCode(alice, "auialice", PASSWORD);
  dc().tool(RESTORE_SETTINGS);
  ASSERT_EQ(0, code) << ast::joined(userLines());
  // "_maxPwdAge" is now plus the reported seconds, as a FILETIME.
  const long long expiry = alice.getInt64(AD_PWCHG_MAX, Int64(0)).value() / 10000000LL - 11644473600LL;
  const long long expected = static_cast<long long>(::time(nullptr)) + 3628800LL;
  EXPECT_LT(std::llabs(expiry - expected), 86400 + 600) << alice.getString(AD_PWCHG_MAX, "");
}

TEST_F(AuthSamba, FailuresOfThePasswordCheck) {
  struct Case {
    const char* user;
    const char* password;
    int code;
    const char* message;
  } cases[] = {
      {"auialice", "wrong-Passw0rd", 1030, "bad password"},
      {"auimust", PASSWORD, 1012, "password expired"},
      {"auidis", PASSWORD, 1027, "account disabled"},
      {"auiexp", PASSWORD, 1011, "account expired"},
      {"auihours", PASSWORD, 1029, "account logon hour restriction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    std::string message;
    vorn::ADObject user = findUser(c.user);
    EXPECT_EQ(c.code, logonCode(user, c.user, c.password, &message));
    EXPECT_EQ(c.message, message);
    // An expired password shows expired now, in the object cache too.
    if (c.code == 1012) {
      const long long now = static_cast<long long>(::time(nullptr));
      const long long shown = user.getInt64(AD_PWCHG_MAX, Int64(0)).value() / 10000000LL - 11644473600LL;
      EXPECT_LT(std::llabs(shown - now), 600) << user.getString(AD_PWCHG_MAX, "");
    }
  }
  // A user object whose name the KDC does not know.
  vorn::ADObject ghost = findUser("auibob").clone();
  ghost[AD_DN] = "CN=auighost" + USERS;
  ghost[AD_USERNAME] = "auighost";
  ghost.erase(AD_USER_PRINCIPAL_NAME);
  ghost.erase(VORN_KERBEROS_NAME);
  std::string message;
  EXPECT_EQ(1001, logonCode(ghost, "auighost", PASSWORD, &message));
  EXPECT_EQ("unknown user", message);
}

TEST_F(AuthSamba, DeadDnsFailsWithoutAskingTheKdc) {
  vorn::ADObject alice = findUser("auialice");
  SetDnsAliveFlag(false);
  std::string message;
  const int code = logonCode(alice, "auialice", PASSWORD, &message);
  SetDnsAliveFlag(true);
  EXPECT_EQ(1019, code);
  EXPECT_EQ("KDC unavailable: Cannot contact any KDC for requested realm", message);
  EXPECT_EQ(0u, countUserLines("DEBUG Username/password are OK"));
}

TEST_F(AuthSamba, SwitchesAndKeytabOfTheAntiSpoofingTest) {
  struct Case {
    const char* extra;
    bool useOtherKeytab;
    int code;
    const char* expectedLine;
  } cases[] = {
      {"krb5.verify.credentials: NO\n", false, 0, "DEBUG Ignore the verification of user's credentials."},
      {"kelvard.validate.kdc: false\n", false, 0, nullptr},
      {"", true, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    if (c.useOtherKeytab)
      configWith("kelvard.krb5.keytab: " + dc().file("aui-other.keytab") + "\nkrb5.cache.infinite.renewal: yes\n");
    else
      configWith(c.extra);
    const size_t mark = userLines().size();
    std::string message;
    vorn::ADObject alice = findUser("auialice");
    alice.erase(VORN_USER_SALT);
    const std::string before = alice.getString(AD_PWCHG_MAX_DISPLAY, "(none)");
    const std::string saltBefore = alice.getString(VORN_USER_SALT, "(none)");
    const int code = logonCode(alice, "auialice", PASSWORD, &message);
    const std::vector<std::string> lines = ast::linesFrom(mark, USER_LOG);
    if (c.code == -1) {
      // A KDC that failed the test leaves the object and the key store as
      // they were.
      EXPECT_EQ(before, alice.getString(AD_PWCHG_MAX_DISPLAY, "(none)"));
      EXPECT_EQ(saltBefore, alice.getString(VORN_USER_SALT, "(none)"));
      KerberosKeyblock key;
      key.context = m_agent->getKerberosContext()->context;
      key.owned = true;
      m_agent->getUserAuthInfo("auialice@SAMDOM.TEST", ENCTYPE_AES256_CTS_HMAC_SHA1_96, &key.keyblock);
      EXPECT_EQ(0u, key.keyblock.length);
      EXPECT_EQ(0u, message.find("rd_req:")) << message;
      EXPECT_FALSE(IsSubSystemHealthy(vorn::SYS_HEALTH_PWD_VERIFY));
      EXPECT_EQ(0u, ast::count(lines, "DEBUG Credentials passed spoofing test."));
    } else {
      EXPECT_EQ(0, code) << message;
      if (c.expectedLine != nullptr) {
        EXPECT_EQ(1u, ast::count(lines, c.expectedLine)) << ast::joined(lines);
      }
    }
    // Without the test running to its end no PAC is applied.
    if (c.expectedLine == nullptr) {
      EXPECT_EQ(0u, ast::countStarting(lines, "DEBUG User CN=auialice" + USERS + ": Found ")) << ast::joined(lines);
    }
  }
}

TEST_F(AuthSamba, KerberosLogonFromAnApReqOnceOnly) {
  vorn::ADObject alice = findUser("auialice");
  KerberosCreds tgt(m_agent->getKerberosContext()->context);
  ASSERT_NO_THROW(m_agent->getPlainTextUser("auialice", PASSWORD, alice, &tgt.creds));
  KerberosContextHolder ctx = m_agent->getKerberosContext()->clone();
  krb5_auth_context clientAuth = nullptr;
  const std::string apreq = makeApReq(ctx.context, &tgt.creds, AP_OPTS_MUTUAL_REQUIRED, &clientAuth);
  ASSERT_FALSE(apreq.empty());
  krb5_data reply;
  std::memset(&reply, 0, sizeof reply);
  vorn::ADObject user = m_agent->getKerberosUser(dataOf(apreq), "host", &reply);
  ASSERT_FALSE(user.isNull());
  EXPECT_EQ("CN=auialice" + USERS, user.getString(AD_DN, ""));
  ASSERT_NE(0u, reply.length);
  krb5_ap_rep_enc_part* repl = nullptr;
  EXPECT_EQ(0, krb5_rd_rep(ctx.context, clientAuth, &reply, &repl));
  if (repl != nullptr) krb5_free_ap_rep_enc_part(ctx.context, repl);
  krb5_free_data_contents(ctx.context, &reply);
  krb5_auth_con_free(ctx.context, clientAuth);

  // The same request again is a replay: no user is looked up.
  const size_t looked = countUserLines("DEBUG Got user OK");
  try {
    m_agent->getKerberosUser(dataOf(apreq), "host", nullptr);
    ADD_FAILURE() << "a replayed AP-REQ was accepted";
  } catch (const vorn::SystemException& e) {
    EXPECT_EQ(0u, std::string(e.what()).find("error decoding kerberos request")) << e.what();
  }
  EXPECT_EQ(looked, countUserLines("DEBUG Got user OK"));

  // The same logon through the system's GSS library in a SPNEGO token.
  const std::string token = spnegoToken(ctx.context, &tgt.creds, m_dir.file("alice.cc"));
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(0x60, static_cast<unsigned char>(token[0]));
  vorn::ADObject wrapped = m_agent->getKerberosUser(dataOf(token), "host", nullptr);
  EXPECT_EQ("CN=auialice" + USERS, wrapped.getString(AD_DN, ""));

  // Mutual authentication without a reply buffer still logs on.
  krb5_auth_context second = nullptr;
  const std::string again = makeApReq(ctx.context, &tgt.creds, AP_OPTS_MUTUAL_REQUIRED, &second);
  krb5_auth_con_free(ctx.context, second);
  vorn::ADObject same = m_agent->getKerberosUser(dataOf(again), "host", nullptr);
  EXPECT_EQ("CN=auialice" + USERS, same.getString(AD_DN, ""));
}

TEST_F(AuthSamba, PacValidationModes) {
  vorn::ADObject alice = findUser("auialice");
  KerberosCreds tgt(m_agent->getKerberosContext()->context);
  ASSERT_NO_THROW(m_agent->getPlainTextUser("auialice", PASSWORD, alice, &tgt.creds));
  KerberosContextHolder ctx = m_agent->getKerberosContext()->clone();
  // The DC's answer to the verify request decides the modes' outcome.
  // Samba takes the generic logon only over the NETLOGON secure channel;
  // over the default Kerberos-authenticated pipe it answers Access Denied.
  struct Case {
    const char* mode;
    const char* securityType;  // "kelvard.netlogon.packet.security.type"
    bool refused;              // the DC refuses the verify request
  } cases[] = {{"enabled", "", true}, {"Enforced", "", true}, {"disabled", "", false}, {"Enforced", "2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " type " + c.securityType);
    configWith(std::string("kelvard.netlogon.packet.security.type: ") + c.securityType +
               "\nkrb5.pac.validation: " + c.mode + "\n");
    krb5_auth_context auth = nullptr;
    const std::string apreq = makeApReq(ctx.context, &tgt.creds, 0, &auth);
    krb5_auth_con_free(ctx.context, auth);
    ASSERT_FALSE(apreq.empty());
    const size_t mark = userLines().size();
    int code = 0;
    try {
      m_agent->getKerberosUser(dataOf(apreq), "host", nullptr);
    } catch (const BaseException& e) {
      code = e.rc();
      EXPECT_EQ("KDC failed to validate the PAC checksum.", std::string(e.what()));
    }
    const std::vector<std::string> lines = ast::linesFrom(mark, USER_LOG);
    const bool errorLine =
        ast::countStarting(lines, "ERROR KDC failed to validate PAC checksum for user CN=auialice" + USERS +
                                      ", probably already tampered or DC is down: Access Denied") != 0;
    const bool warnLine = ast::count(lines, "WARN KDC failed to validate PAC checksum for user CN=auialice" + USERS +
                                                ", continue to update user with the PAC.") != 0;
    const bool updated = ast::countStarting(lines, "DEBUG User CN=auialice" + USERS + ": Found ") != 0;
    const std::string mode = vorn::toLower(c.mode);
    if (!c.refused) {
      EXPECT_EQ(0, code) << ast::joined(lines);
      EXPECT_FALSE(errorLine || warnLine) << ast::joined(lines);
      EXPECT_TRUE(updated) << ast::joined(lines);
    } else if (mode == "enforced") {
      EXPECT_EQ(1042, code) << ast::joined(lines);
      EXPECT_TRUE(errorLine) << ast::joined(lines);
      EXPECT_FALSE(updated);
    } else {
      EXPECT_EQ(0, code);
      EXPECT_TRUE(warnLine) << ast::joined(lines);
      EXPECT_TRUE(updated) << ast::joined(lines);
    }
  }
  // skipValidation asks no DC in any mode.
  configWith("krb5.pac.validation: enforced\n");
  vorn::ScopedKrb5Ticket none;
  vorn::PacUpdateOptions options;
  options.SkipValidation = true;
  int ops = 0;
  const size_t mark = userLines().size();
  EXPECT_NO_THROW(m_agent->parsePACInfo(alice, none, options, &ops));
  EXPECT_EQ(0u, ast::countStarting(ast::linesFrom(mark, USER_LOG), "DEBUG PAC Validation Config:"));
}

TEST_F(AuthSamba, NtlmLogonTakesTheValidationGroups) {
  const std::map<std::string, std::string> fixture = ast::keyValues(vorn_test::commandOutput(
      "/usr/bin/python3 " + std::string(JUVO_TEST_SOURCE_DIR) + "/juvo/base/krb5/pac_craft.py ntlm | tr ' ' '='"));
  ASSERT_EQ(1u, fixture.count("ntlm"));
  std::string bytes;
  const std::string& hex = fixture.at("ntlm");
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  vorn::ADObject user;
  ASSERT_NO_THROW(user = m_agent->getNTLMUser("auialice", "SAMDOM", bytes)) << ast::joined(userLines());
  std::vector<std::string> groups;
  for (const std::string& sid : user[VORN_GROUPS]) groups.push_back(sid);
  EXPECT_NE(groups.end(), std::find(groups.begin(), groups.end(), "S-1-5-21-1-2-3-1200")) << ast::joined(userLines());
  // Bytes that do not decode leave the user as found.
  vorn::ADObject plain = m_agent->getNTLMUser("auibob", "SAMDOM", std::string("\x01\x02", 2));
  EXPECT_FALSE(plain.isNull());
  EXPECT_EQ(1u, ast::countStarting(userLines(), "DEBUG Failed to decode NTLM PAC: "));
  try {
    m_agent->getNTLMUser("nobody", "SAMDOM", "");
    ADD_FAILURE() << "an unknown NTLM user was found";
  } catch (const BaseException& e) {
    EXPECT_EQ(1008, e.rc());
    EXPECT_EQ("Unable to get AD object for NTLM user=nobody domain=SAMDOM", std::string(e.what()));
  }
}

TEST_F(AuthSamba, SavedKeysOnlyWhenAskedAndNeverInTheClear) {
  const std::string principal = "auialice@SAMDOM.TEST";
  vorn::ADObject alice = findUser("auialice");
  KerberosCreds creds(m_agent->getKerberosContext()->context);
  ASSERT_NO_THROW(m_agent->getPlainTextUser("auialice", PASSWORD, alice, &creds.creds));
  const int enctype = creds.creds.keyblock.enctype;
  auto keyLength = [&](const std::string& who, int type) {
    KerberosKeyblock k;
    k.context = m_agent->getKerberosContext()->context;
    k.owned = true;
    m_agent->getUserAuthInfo(who, type, &k.keyblock);
    return k.keyblock.length;
  };
  EXPECT_EQ(0u, keyLength(principal, enctype));

  configWith("krb5.cache.infinite.renewal: yes\n");
  KerberosCreds again(m_agent->getKerberosContext()->context);
  ASSERT_NO_THROW(m_agent->getPlainTextUser("auialice", PASSWORD, alice, &again.creds));
  EXPECT_LT(0u, keyLength(principal, enctype));
  KerberosContextHolder ctx = m_agent->getKerberosContext()->clone();
  KerberosCreds fromKey(ctx.context);
  ASSERT_NO_THROW(m_agent->getKrb5CredsWithUserAuthInfo(ctx.context, principal, &fromKey.creds));
  EXPECT_TRUE(isTGT(fromKey.creds));

  // Another user's keys stay when alice's are all cleared; enctype 23 is
  // kept without a salt.
  m_agent->saveUserAuthInfo("auibob@SAMDOM.TEST", 23, PASSWORD, "", true);
  EXPECT_EQ(16u, keyLength("auibob@SAMDOM.TEST", 23));
  m_agent->clearAllUserAuthInfo(principal);
  EXPECT_EQ(16u, keyLength("auibob@SAMDOM.TEST", 23));

  // A second save replaces the first.
  auto keyOf = [&](const char* password) {
    m_agent->saveUserAuthInfo(principal, 23, password, "", true);
    KerberosKeyblock k;
    k.context = ctx.context;
    k.owned = true;
    m_agent->getUserAuthInfo(principal, 23, &k.keyblock);
    return std::string(reinterpret_cast<const char*>(k.keyblock.contents), k.keyblock.length);
  };
  const std::string first = keyOf("First-Passw0rd");
  const std::string second = keyOf("Second-Passw0rd");
  EXPECT_NE(first, second);
  EXPECT_EQ(first, keyOf("First-Passw0rd"));

  // Without any key no TGT: KRB5KRB_AP_ERR_NOKEY.
  m_agent->clearUserAuthInfo(principal, 23);
  m_agent->clearUserAuthInfo(principal, enctype);
  m_agent->clearAllUserAuthInfo(principal);
  try {
    KerberosCreds none(ctx.context);
    m_agent->getKrb5CredsWithUserAuthInfo(ctx.context, principal, &none.creds);
    ADD_FAILURE() << "a TGT without a saved key";
  } catch (const KerberosException& e) {
    EXPECT_EQ(static_cast<int>(KRB5KRB_AP_ERR_NOKEY), e.rc());
  }

  // No line of the log and no file of /var/morvex holds the password.
  for (const char* logger : {USER_LOG, ast::AGENT_LOGGER, "base.aduser"})
    EXPECT_EQ(std::string::npos, ast::joined(ast::lines(logger)).find(PASSWORD)) << logger;
  EXPECT_NE(0, vorn_test::runCommand(std::string("grep -rqa -- '") + PASSWORD + "' /var/morvex"));
}

TEST_F(AuthSamba, UserPasswordChange) {
  // A wrong old password: the Kerberos text twice.
  KerberosCreds creds(m_agent->getKerberosContext()->context);
  try {
    m_agent->changeUserPassword("auicarol", CAROL_NEW, "wrong-Passw0rd", &creds.creds);
    ADD_FAILURE() << "a wrong old password was taken";
  } catch (const KerberosException& e) {
    EXPECT_EQ("Preauthentication failed:Preauthentication failed", std::string(e.what()));
  }
  EXPECT_TRUE(vorn::ThreadState::instance()->forcedKdcs.empty());
  // A password the policy refuses.
  try {
    m_agent->changeUserPassword("auicarol", "ab", PASSWORD, &creds.creds);
    ADD_FAILURE() << "a short password was taken";
  } catch (const BaseException& e) {
    EXPECT_EQ(1013, e.rc()) << e.what();
  }
  // The change, then back (the account keeps its password for the next run).
  for (const auto& change : {std::make_pair(CAROL_NEW, PASSWORD), std::make_pair(PASSWORD, CAROL_NEW)}) {
    KerberosCreds fresh(m_agent->getKerberosContext()->context);
    vorn::ADObject carol;
    ASSERT_NO_THROW(carol = m_agent->changeUserPassword("auicarol", change.first, change.second, &fresh.creds))
        << ast::joined(userLines());
    ASSERT_NE(nullptr, fresh.creds.client);
    EXPECT_TRUE(isTGT(fresh.creds));
    EXPECT_TRUE(carol.getBool(VORN_PREFER_AD_LOGIN, false));
    EXPECT_TRUE(vorn::ThreadState::instance()->forcedKdcs.empty());
    m_agent->clearAllUserAuthInfo("auicarol@SAMDOM.TEST");
  }
}

}  // namespace aduserauth_samba
