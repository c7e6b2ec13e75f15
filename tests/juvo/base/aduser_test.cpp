// A user's Kerberos names, realms and salts without an agent and with one,
// and the get-initial-credentials callbacks of a password.
#include "juvo/base/include/aduser.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"
#include "krb5-ext/include/context_ext.h"
#include "support/env_testing.h"
#include "support/object_helper_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

TEST(EscapeKerberosNameComponent, EscapesSeparatorsAndBackslash) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"alice", "alice"},
      {"", ""},
      {"a@b", "a\\@b"},
      {"HTTP/www", "HTTP\\/www"},
      {"dom\\user", "dom\\\\user"},
      {"x/y@z\\w", "x\\/y\\@z\\\\w"},
      {"\\\\", "\\\\\\\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, escapeKerberosNameComponent(c.in)) << c.in;
}

// A private /etc/morvex and /var/morvex with the joined domain "samdom.test".
class AdUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    vorn_test::writeFile("/var/morvex/voru.domain", "samdom.test\n");
    configure("");
  }
  void configure(const std::string& text) {
    vorn_test::writeFile("/etc/morvex/morvex.conf", text);
    vorn::Props(false, true);
  }

  env_testing::TestEnv m_env;
};

TEST_F(AdUserTest, RealmWithoutAgent) {
  struct Case {
    const char* name;
    const char* defaultRealm;
    const char* realm;
  } cases[] = {
      {"alice@child.samdom.test", nullptr, "child.samdom.test"},
      {"a@b@Other.Test", "X.TEST", "Other.Test"},
      {"alice", "MIT.TEST", "MIT.TEST"},
      {"alice", nullptr, "SAMDOM.TEST"},
      {"alice@", nullptr, "SAMDOM.TEST"},
      {"alice@", "MIT.TEST", "MIT.TEST"},
      {"alice@odd/realm", nullptr, "odd\\/realm"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.realm, getPrincipalRealm(c.name, c.defaultRealm)) << c.name;
}

// The principal a user asks the KDC under, without an agent (the UPN splits at
// its last "@"): the UPN form when its suffix is the user's own domain, else
// the sAMAccountName form; a Kerberos mapping wins and keeps its realm's case.
TEST_F(AdUserTest, KerberosNameFromUpnMappingOrAccountName) {
  struct Case {
    const char* upn;      // "" for none
    const char* mapping;  // altSecurityIdentities value, "" for none
    const char* config;
    const char* principal;
  } cases[] = {
      // the sAMAccountName form unless "upn" is asked for
      {"Alice@samdom.test", "", "", "alice@SAMDOM.TEST"},
      {"Alice@samdom.test", "", "kelvard.krb5.principal: UPN\n", "Alice@SAMDOM.TEST"},
      {"", "", "kelvard.krb5.principal: upn\n", "alice@SAMDOM.TEST"},
      // an alternate suffix is no realm of the user's domain
      {"carol@corp.example", "", "kelvard.krb5.principal: upn\n", "alice@SAMDOM.TEST"},
      {"x@samdom.test", "Kerberos:bob@mit.test", "", "bob@mit.test"},
      {"x@samdom.test", "KERBEROS:bob@Mit.Test", "", "bob@Mit.Test"},
      // a certificate mapping that holds the text elsewhere is no Kerberos mapping
      {"", "X509:<I>CN=ca<S>CN=kerberos:eve@evil.test", "kelvard.krb5.principal: upn\n", "alice@SAMDOM.TEST"},
      {"", "Kerberos:", "", "alice@SAMDOM.TEST"},
      {"", "Kerberos:bob@mit.test", "krb5.support.alt.identities: false\n", "alice@SAMDOM.TEST"},
      // only the name part is lowered
      {"Alice@samdom.test", "", "kelvard.krb5.principal: upn\nkelvard.krb5.principal.lower: true\n",
       "alice@SAMDOM.TEST"},
      {"a/b@samdom.test", "", "kelvard.krb5.principal: upn\n", "a\\/b@SAMDOM.TEST"},
  };
  for (const Case& c : cases) {
    configure(c.config);
    vorn::ADObject user;
    user[AD_DN] = "CN=alice,CN=Users,DC=samdom,DC=test";
    user[AD_USERNAME] = "alice";
    if (*c.upn) user[AD_USER_PRINCIPAL_NAME] = c.upn;
    if (*c.mapping) user[AD_ALT_PWSYNC_PWHASH] = c.mapping;
    user[VORN_KERBEROS_NAME] = "stale@OLD";
    EXPECT_EQ(c.principal, getKerberosName("alice", user)) << c.upn << " " << c.mapping;
    EXPECT_EQ(1u, user[VORN_KERBEROS_NAME].size());
    EXPECT_EQ(c.principal, user.getString(VORN_KERBEROS_NAME, "")) << c.upn << " " << c.mapping;
  }
}

TEST_F(AdUserTest, KerberosNameNeedsANameOrAUserThatExists) {
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"", "No username nor object is provided."},
      {"nobody", "User not found"},  // no user helper finds anyone
  };
  for (const Case& c : cases) {
    vorn::ADObject none(static_cast<vorn::ADObjectImpl*>(nullptr));
    try {
      getKerberosNameByNameType(c.name, none, true);
      ADD_FAILURE() << "no exception for " << c.name;
    } catch (const BaseException& e) {
      EXPECT_EQ(vorn::BASE_NOT_FOUND, e.rc()) << c.name;
      EXPECT_STREQ(c.message, e.what()) << c.name;
    }
  }
}

// The joined zone below the real user helper, while it lives, knows one
// zone user by UPN (a user whose salt is the realm and its UPN's name).
class KnownUsers : public object_helper_testing::StandInSchema {
 public:
  std::string getSchemaName() override { return "known"; }
  vorn::ADObject findByUPN(const std::string& upn, const std::string&, int*) override {
    if (upn != "known@AGENT.TEST") return object_helper_testing::noObject();
    vorn::ADObject user("CN=known,CN=Users,DC=agent,DC=test");
    user["_objectCategory"] = "Person";
    user["userPrincipalName"] = "known@agent.test";
    return user;
  }
};
struct KnownZone {
  explicit KnownZone(env_testing::TestEnv& env) : zones(env, {nullptr, &users}) {}
  KnownUsers users;
  object_helper_testing::StandInZones zones;
};

// The agent's name rules give the fixed realm AGENT.TEST to any name with
// an "@"; *lastBlockCheck receives the block check of the last split.
void splitToAgentRealm(standin_agent::StandInAgent& agent, bool* lastBlockCheck) {
  agent.answerWithoutTrusts();
  agent.onSplitUserPrincipal(
      [lastBlockCheck](const std::string& name, std::string& user, std::string& realm, bool blockCheck) {
        *lastBlockCheck = blockCheck;
        if (name.find('@') == std::string::npos) return false;
        user = name.substr(0, name.find('@'));
        realm = "AGENT.TEST";
        return true;
      });
}

TEST_F(AdUserTest, RealmAndSaltCalculationAskTheAgent) {
  KnownZone zone(m_env);
  standin_agent::StandInAgent queries;
  bool lastBlockCheck = true;
  splitToAgentRealm(queries, &lastBlockCheck);
  queries.install(m_env);
  EXPECT_EQ("AGENT.TEST", getPrincipalRealm("bob@whatever.test", nullptr));
  EXPECT_FALSE(lastBlockCheck);
  EXPECT_EQ("SAMDOM.TEST", getPrincipalRealm("bob", nullptr));
  EXPECT_EQ("AGENT.TESTknown", calculateSaltForName("known@AGENT.TEST"));
  EXPECT_THROW(calculateSaltForName("nobody@AGENT.TEST"), VORNException);
}

// A directory object for the name and salt tables: DN, category and the
// attributes given (null: absent).
vorn::ADObject directoryObject(const char* dn, const char* category, const char* sam, const char* cn,
                               const char* upn, const char* keptUpn, const char* name) {
  vorn::ADObject object(dn);
  if (category) object["_objectCategory"] = category;
  if (sam) object["sAMAccountName"] = sam;
  if (cn) object["cn"] = cn;
  if (upn) object["userPrincipalName"] = upn;
  if (keptUpn) object["_userPrincipalName"] = keptUpn;
  if (name) object["name"] = name;
  return object;
}

TEST(WinKerberosName, AccountNameThenCnThenSidAtTheDnsDomain) {
  struct Case {
    const char* dn;
    const char* sam;
    const char* cn;
    const char* sid;
    const char* name;
  } cases[] = {
      {"CN=Joe Smith,CN=Users,DC=samdom,DC=test", "joe", "Joe Smith", nullptr, "joe@SAMDOM.TEST"},
      {"CN=Joe,OU=Sales,DC=child,DC=samdom,DC=test", "j@o/e", nullptr, nullptr, "j@o/e@CHILD.SAMDOM.TEST"},
      {"CN=Ws1,CN=Computers,dc=Samdom,dc=Test", nullptr, "Ws1", nullptr, "Ws1@SAMDOM.TEST"},
      {"CN=S-1-5-21-1-2-3-500,CN=ForeignSecurityPrincipals,DC=samdom,DC=test", nullptr, nullptr,
       "S-1-5-21-1-2-3-500", "S-1-5-21-1-2-3-500@SAMDOM.TEST"},
  };
  for (const Case& c : cases) {
    vorn::ADObject object = directoryObject(c.dn, nullptr, c.sam, c.cn, nullptr, nullptr, nullptr);
    if (c.sid) object.setSID(c.sid);
    EXPECT_EQ(c.name, getWinKerberosName(object)) << c.dn;
  }
}

// An agent whose name rules take the part before the first "@" and whose
// domains at the Windows 2000 level are listed.
TEST_F(AdUserTest, SaltOfUsersAndComputers) {
  struct Case {
    const char* dn;
    const char* category;
    const char* upn;
    const char* keptUpn;
    const char* name;
    const char* w2kDomain;
    const char* salt;
  } cases[] = {
      // A user with a UPN: the realm and the UPN's name part, whatever its suffix.
      {"CN=Joe,CN=Users,DC=samdom,DC=test", "Person", "joe.smith@alt.example", nullptr, nullptr, "",
       "SAMDOM.TESTjoe.smith"},
      {"CN=Joe,CN=Users,DC=samdom,DC=test", "Person", "Joe@samdom.test", nullptr, nullptr, "SAMDOM.TEST",
       "SAMDOM.TESTJoe"},
      // The UPN the library keeps stands in for a missing one.
      {"CN=Joe,CN=Users,DC=samdom,DC=test", "Person", nullptr, "kept@samdom.test", nullptr, "", "SAMDOM.TESTkept"},
      // A user without any UPN, and objects of other kinds: the realm alone.
      {"CN=Joe,CN=Users,DC=samdom,DC=test", "Person", nullptr, nullptr, nullptr, "", "SAMDOM.TEST"},
      {"CN=svc,CN=Managed,DC=samdom,DC=test", "Group", "svc@samdom.test", nullptr, nullptr, "", "SAMDOM.TEST"},
      {"CN=x,DC=samdom,DC=test", nullptr, nullptr, nullptr, nullptr, "", "SAMDOM.TEST"},
      // A computer: host, its lower-case name, a dot and the lower-case realm.
      {"CN=WS1,CN=Computers,DC=child,DC=samdom,DC=test", "Computer", nullptr, nullptr, "WS1", "",
       "CHILD.SAMDOM.TESThostws1.child.samdom.test"},
      {"CN=WS1,CN=Computers,DC=samdom,DC=test", "Computer", "host/ws1@samdom.test", nullptr, "WS1", "",
       "SAMDOM.TESThostws1.samdom.test"},
      {"CN=WS1,CN=Computers,DC=samdom,DC=test", "Computer", nullptr, nullptr, "WS1", "SAMDOM.TEST",
       "SAMDOM.TESThostws1.samdom.test"},
      // A computer with a UPN in a Windows 2000 level domain has no salt.
      {"CN=WS1,CN=Computers,DC=samdom,DC=test", "Computer", "host/ws1@samdom.test", nullptr, "WS1", "SAMDOM.TEST",
       ""},
  };
  // The realm rules above, a Windows 2000 level for the case's domain, and
  // names parsed at their "@".
  KnownZone zone(m_env);
  standin_agent::StandInAgent agent;
  bool lastBlockCheck = true;
  splitToAgentRealm(agent, &lastBlockCheck);
  std::string w2kDomain;
  agent.onIsDomainLevelW2K([&w2kDomain](const std::string& domain) { return domain == w2kDomain; });
  agent.onParseName([](std::string& name, std::string& domain) {
    const std::string::size_type at = name.find('@');
    if (at == std::string::npos) return;
    domain = name.substr(at + 1);
    name.erase(at);
  });
  for (const Case& c : cases) {
    vorn::ADObject object = directoryObject(c.dn, c.category, nullptr, nullptr, c.upn, c.keptUpn, c.name);
    agent.uninstall();
    EXPECT_EQ("", calculateSalt(object)) << c.dn << " without an agent";
    w2kDomain = c.w2kDomain;
    agent.install(m_env);
    EXPECT_EQ(c.salt, calculateSalt(object)) << c.dn << " " << (c.category ? c.category : "(none)") << " "
                                              << (c.upn ? c.upn : "");
  }
}

// A library context from an empty profile, for the requests that need no KDC.
class AdUserContextTest : public AdUserTest {
 protected:
  void SetUp() override {
    AdUserTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(0, krb5_init_context(&m_ctx));
  }
  void TearDown() override {
    if (m_ctx) krb5_free_context(m_ctx);
    AdUserTest::TearDown();
  }
  krb5_principal parse(const char* name) {
    krb5_principal p = nullptr;
    EXPECT_EQ(0, krb5_parse_name(m_ctx, name, &p));
    return p;
  }
  krb5_context m_ctx = nullptr;
};

TEST_F(AdUserContextTest, SaltStaysEmptyWithLookupOffAndNoAgent) {
  configure("kelvard.force.salt.lookup: no\n");
  KrbPrincipalPtr p(parse("alice@MIT.TEST"), KrbPrincipalDeleter{m_ctx});
  KerberosData salt;
  EXPECT_FALSE(getSalt(m_ctx, p.get(), salt));
  EXPECT_EQ(nullptr, salt.data.data);
  EXPECT_EQ(0u, salt.data.length);
}

TEST_F(AdUserContextTest, SaltCalculatedByTheAgentWhenLookupIsOff) {
  configure("kelvard.force.salt.lookup: 0\n");
  KnownZone zone(m_env);
  standin_agent::StandInAgent queries;
  bool lastBlockCheck = true;
  splitToAgentRealm(queries, &lastBlockCheck);
  queries.install(m_env);
  KrbPrincipalPtr known(parse("known@AGENT.TEST"), KrbPrincipalDeleter{m_ctx});
  KerberosData salt;
  EXPECT_FALSE(getSalt(m_ctx, known.get(), salt));
  EXPECT_EQ("AGENT.TESTknown", salt.toString());
}

TEST_F(AdUserContextTest, KeytabRequestRefusesAListWithoutKnownTypes) {
  KrbPrincipalPtr p(parse("alice@MIT.TEST"), KrbPrincipalDeleter{m_ctx});
  krb5_creds creds;
  std::memset(&creds, 0, sizeof creds);
  try {
    getCredentialWithKeytab(m_ctx, &creds, p.get(), "/nonexistent.keytab", {"des-cbc-nothing", "bogus"});
    ADD_FAILURE() << "no encryption type was left";
  } catch (const KerberosException& e) {
    EXPECT_EQ(KRB5_BAD_ENCTYPE, e.rc());
    EXPECT_EQ(std::string("verify provided encryption string list:") + KerberosErrorMessage(KRB5_BAD_ENCTYPE), e.what());
  }
}

TEST_F(AdUserContextTest, ByNameRefusesAnUnparsableName) {
  krb5_creds creds;
  std::memset(&creds, 0, sizeof creds);
  std::string salt;
  try {
    getCredentialsByName(m_ctx, "a@b@", "pw", &creds, salt, nullptr, nullptr, "MIT.TEST", 600, nullptr);
    ADD_FAILURE() << "the name parsed";
  } catch (const vorn::BadDataException& e) {
    EXPECT_STREQ("parse name", e.what());
    EXPECT_NE(0, e.rc());
  }
}

TEST(ShredderCallbacks, CopyAndFree) {
  Shredder source("S3cret-pw");
  void* copy = nullptr;
  struct Case {
    void* source;
    void** destination;
  } refused[] = {{nullptr, &copy}, {&source, nullptr}, {nullptr, nullptr}};
  for (const Case& c : refused) EXPECT_EQ(EINVAL, gic_shredder_callback_data_copy_function(c.source, c.destination));
  EXPECT_EQ(nullptr, copy);

  ASSERT_EQ(0, gic_shredder_callback_data_copy_function(&source, &copy));
  ASSERT_NE(nullptr, copy);
  EXPECT_NE(static_cast<void*>(&source), copy);
  EXPECT_EQ("S3cret-pw", static_cast<Shredder*>(copy)->str());
  gic_shredder_callback_data_free_function(copy);
  gic_shredder_callback_data_free_function(nullptr);
  EXPECT_EQ("S3cret-pw", source.str());
}

TEST(ShredderCallbacks, ContextsKeepTheirOwnCopies) {
  krb5_context ctx = nullptr;
  ASSERT_EQ(0, zav_krb5_init_context_profile(nullptr, ZAV_KRB5_INIT_EMPTY_PROFILE, &ctx));
  {
    Shredder password("S3cret-pw");
    ASSERT_EQ(0, krb5_set_gic_callback(ctx, gic_with_password_callback, &password,
                                       gic_shredder_callback_data_copy_function,
                                       gic_shredder_callback_data_free_function));
  }
  krb5_context copy = nullptr;
  ASSERT_EQ(0, zav_krb5_copy_context(ctx, &copy));
  void* data = nullptr;
  void* copyData = nullptr;
  EXPECT_EQ(gic_with_password_callback, zav_krb5_get_gic_callback(ctx, &data));
  EXPECT_EQ(gic_with_password_callback, zav_krb5_get_gic_callback(copy, &copyData));
  ASSERT_NE(nullptr, data);
  ASSERT_NE(nullptr, copyData);
  EXPECT_NE(data, copyData);
  EXPECT_EQ("S3cret-pw", static_cast<Shredder*>(data)->str());
  EXPECT_EQ("S3cret-pw", static_cast<Shredder*>(copyData)->str());
  zav_krb5_free_context(ctx);
  EXPECT_EQ("S3cret-pw", static_cast<Shredder*>(copyData)->str());
  zav_krb5_free_context(copy);
}

TEST(ShredderCallbacks, PasswordCallbackWithoutDataIsRefused) {
  krb5_creds creds;
  std::memset(&creds, 0, sizeof creds);
  EXPECT_EQ(EINVAL, gic_with_password_callback(nullptr, &creds, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(ExpireCallback, StoresSecondsLeftOrMinusOne) {
  krb5_context ctx = nullptr;
  ASSERT_EQ(0, krb5_init_context(&ctx));
  krb5_timestamp now = 0;
  ASSERT_EQ(0, krb5_timeofday(ctx, &now));
  int expiry = 7;
  krb5_init_creds_expire_callback(ctx, &expiry, 0, 0, FALSE);
  EXPECT_EQ(-1, expiry);
  expiry = 7;
  krb5_init_creds_expire_callback(ctx, &expiry, -5, now + 100, TRUE);
  EXPECT_EQ(-1, expiry);
  krb5_init_creds_expire_callback(ctx, &expiry, now + 3600, 0, TRUE);
  EXPECT_GE(expiry, 3590);
  EXPECT_LE(expiry, 3600);
  krb5_init_creds_expire_callback(ctx, nullptr, now + 3600, 0, TRUE);
  krb5_free_context(ctx);
}

}  // namespace
