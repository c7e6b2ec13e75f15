// The renewal passes against the MIT KDC of tests/peers/ that the cases
// share: users' FILE caches under a private /tmp, an in-memory user
// directory that is also a stand-in agent holding saved keys, the
// post-renewal program, service accounts and batch users with keytabs from
// the KDC, a TGT kept in the credential store, and the agent's renewal task
// run by the worker of a "bg-SECOND" queue.
#include "juvo/base/include/krb5renew.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adagent_tasks.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/cred_store.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/osport.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/queue_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"
#include "support/user_directory_testing.h"

namespace {

// The KDC that every case of this program joins.
const mit_kdc_testing::SharedMitKdc g_kdc;

const char* const RENEW_LOGGER = "base.kerberos.krb5renew";

// The user directory whose agent answers with the keys saved at the
// users' logons (made from their passwords), and what it was told.
class SavedKeyDirectory {
 public:
  explicit SavedKeyDirectory(env_testing::TestEnv& env) : directory(env, "MIT.TEST"), store(60) {
    krb5_init_context(&m_ctx);
    standin_agent::StandInAgent& agent = directory.agent();
    agent.onGetUserAuthInfo([this](const std::string& principal, int enctype, krb5_keyblock* key) {
      key->contents = nullptr;
      key->length = 0;
      auto gone = vanishOnKeyLookup.find(principal);
      if (gone != vanishOnKeyLookup.end()) ::unlink(gone->second.c_str());
      auto it = passwords.find(principal);
      if (it == passwords.end() || cleared.count(principal + ":" + std::to_string(enctype))) return;
      krb5_principal p = nullptr;
      if (krb5_parse_name(m_ctx, principal.c_str(), &p) != 0) return;
      krb5_data salt;
      if (krb5_principal2salt(m_ctx, p, &salt) == 0) {
        krb5_data pw = {KV5M_DATA, static_cast<unsigned>(it->second.size()), const_cast<char*>(it->second.data())};
        krb5_c_string_to_key(m_ctx, enctype, &pw, &salt, key);
        krb5_free_data_contents(m_ctx, &salt);
      }
      krb5_free_principal(m_ctx, p);
    });
    agent.onClearUserAuthInfo(
        [this](const std::string& principal, int enctype) { cleared.insert(principal + ":" + std::to_string(enctype)); });
    agent.onSaveUserAuthInfoRequired([this] { return keepKeys; });
    agent.onGetKrb5CredsWithUserAuthInfo([this](krb5_context ctx, const std::string& principal, krb5_creds* creds) {
      auto it = passwords.find(principal);
      if (it == passwords.end())
        throw KerberosException(KRB5KRB_AP_ERR_NOKEY, "no saved key", __FILE__, __LINE__, "KerberosException");
      krb5_principal p = nullptr;
      krb5_error_code rc = krb5_parse_name(ctx, principal.c_str(), &p);
      if (rc == 0)
        rc = krb5_get_init_creds_password(ctx, creds, p, it->second.c_str(), nullptr, nullptr, 0, nullptr, nullptr);
      krb5_free_principal(ctx, p);
      if (rc != 0) throw KerberosException(rc, "init creds", __FILE__, __LINE__, "KerberosException");
    });
    agent.onUpdateUserCCache(
        [this](const std::string& principal, krb5_creds*, uid_t uid, gid_t gid, const std::string& ccache) {
          updates.push_back(principal + " " + std::to_string(uid) + ":" + std::to_string(gid) + " [" + ccache + "]");
        });
    agent.onGetCredStore([this] { return &store; });
  }
  ~SavedKeyDirectory() { krb5_free_context(m_ctx); }
  SavedKeyDirectory(const SavedKeyDirectory&) = delete;
  SavedKeyDirectory& operator=(const SavedKeyDirectory&) = delete;

  void add(const user_directory_testing::User& user) { directory.add(user); }
  standin_agent::StandInAgent& agent() { return directory.agent(); }

  user_directory_testing::FakeUserDirectory directory;
  std::map<std::string, std::string> passwords;  // principal -> password
  // principal -> a file removed when the principal's saved key is asked for
  std::map<std::string, std::string> vanishOnKeyLookup;
  std::set<std::string> cleared;                 // "principal:enctype"
  std::vector<std::string> updates;
  bool keepKeys = false;
  CredStore store;

 private:
  krb5_context m_ctx = nullptr;
};

struct Times {
  krb5_timestamp start = 0;
  krb5_timestamp end = 0;
  std::string principal;  // the cache's own
};

class RenewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
    ::chmod("/etc/morvex", 0755);
    m_conf = "/etc/morvex/krb5.conf";
    vorn_test::writeFile(m_conf, vorn_test::readFile(m_kdc.kdcFile("krb5.conf")));
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
    ::unsetenv("KRB5CCNAME");
    // A wrong saved key must meet the KDC's preauthentication.
    ASSERT_EQ(0, kadmin("modprinc +requires_preauth alice"));
    // Names of the test uids for the process scan and the local passwd file.
    // The uids are this program's own: the processes it runs as them are
    // seen in /proc by every program running beside it, and the cache
    // cleaning program keeps the caches of users with live processes.
    vorn_test::writeFile("/etc/morvex/passwd", vorn_test::readFile("/etc/passwd") +
                                                   "bob:x:62001:62001::/:/bin/sh\ncarol:x:62002:62002::/:/bin/sh\n"
                                                   "alice:x:62004:62004::/:/bin/sh\n"
                                                   "localsvc:x:61010:61010::/:/bin/sh\n");
    ASSERT_TRUE(vorn_test::bindMount("/etc/morvex/passwd", "/etc/passwd", &err)) << err;
    configure("");
    m_ctx.reset(new KerberosContext());
    vorn_test::keepVisible(m_kdc.kdcFile(""));
    ASSERT_TRUE(vorn_test::mountTmpfs("/tmp", &err)) << err;
    m_tmpMounted = true;
    m_agent.reset(new SavedKeyDirectory(m_env));
    m_agent->add({"bob", 62001, 62001, "bob", "CN=bob,DC=mit,DC=test", "", "", {}});
    m_agent->add({"carol", 62002, 62002, "carol", "CN=carol,DC=mit,DC=test", "", "", {}});
    m_agent->add({"dave", 62003, 62003, "dave", "CN=dave,DC=mit,DC=test", "", "", {}});
    m_agent->add({"alice", 62004, 62004, "alice", "CN=alice,DC=mit,DC=test", "", "", {}});
    m_agent->add({"nob", 65534, 62005, "nob", "CN=nob,DC=mit,DC=test", "", "", {}});
  }
  void TearDown() override {
    m_agent.reset();
    m_dcCache.reset();
    m_ctx.reset();
    if (m_tmpMounted) ::umount2("/tmp", MNT_DETACH);
    ::umount2("/etc/passwd", MNT_DETACH);
    ::unsetenv("KRB5_CONFIG");
  }
  void configure(const std::string& keys) {
    vorn_test::writeFile("/etc/morvex/morvex.conf", "logger.destination: /var/log/juvo-test.log\n"
                                                    "logger.file.flush.frequency: 1\nlog: TRACE\n" + keys);
    vorn::Props(false, true);
    ConfigureDestination(true);
  }
  int kadmin(const std::string& query) {
    return vorn_test::runCommand("KRB5_CONFIG=" + m_kdc.kdcFile("krb5.conf") + " KRB5_KDC_PROFILE=" +
                                 m_kdc.kdcFile("kdc.conf") + " kadmin.local -r MIT.TEST -q '" + query +
                                 "' >/dev/null 2>&1");
  }
  // A TGT of principal (alice, or carol) into the FILE cache at path, owned
  // by uid, with kinit's options.
  void kinit(const std::string& path, uid_t uid, const std::string& options, const std::string& who = "alice") {
    const std::string password = who == "carol" ? m_kdc.password() + "-padding-to-20" : m_kdc.password();
    ASSERT_EQ(0, vorn_test::runCommand("echo '" + password + "' | KRB5_CONFIG=" + m_conf + " kinit " + options +
                                       " -c FILE:" + path + " " + who + " >/dev/null 2>&1"))
        << path;
    ASSERT_EQ(0, ::chown(path.c_str(), uid, uid));
  }
  // The TGT times and principal of a FILE cache; empty when it is missing.
  Times times(const std::string& path) {
    Times t;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return t;
    KerberosCCache cache(ctx());
    if (krb5_cc_resolve(ctx(), ("FILE:" + path).c_str(), &cache.cache) != 0) return t;
    cache.closeOnRelease = true;
    krb5_principal p = nullptr;
    if (krb5_cc_get_principal(ctx(), cache.cache, &p) == 0) {
      char* text = nullptr;
      krb5_unparse_name(ctx(), p, &text);
      t.principal = text ? text : "";
      krb5_free_unparsed_name(ctx(), text);
      krb5_free_principal(ctx(), p);
    }
    KerberosCCacheCursor cursor(ctx(), cache.cache);
    KerberosCreds creds(ctx());
    while (cursor.next(&creds.creds) == 0) {
      if (isTGT(creds.creds)) {
        t.start = creds.creds.times.starttime;
        t.end = creds.creds.times.endtime;
      }
      creds.reset();
    }
    return t;
  }
  std::vector<std::string> renewLog() { return log_testing::loggerLines(RENEW_LOGGER, "/var/log/juvo-test.log"); }
  int count(const std::string& line) {
    int n = 0;
    for (const std::string& l : renewLog()) n += l == line;
    return n;
  }
  bool logged(const std::string& line) { return count(line) > 0; }
  bool loggedPrefix(const std::string& prefix) {
    for (const std::string& l : renewLog())
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  krb5_context ctx() { return m_ctx->context; }
  // Lets the clock pass one second, so that a new ticket has a new start.
  static void nextSecond() { ::usleep(1100 * 1000); }

  // The stand-in agent as a start leaves it: its own Kerberos context, the
  // machine cache, the object cache and the joined realm's binding (in the
  // binding table, which owns it) as dcBinding, its server the KDC's host.
  void startAgent(const std::string& machineCache) {
    m_agent->agent().adoptKerberosContext(new KerberosContext());
    m_agent->agent().setCCacheName(machineCache);
    m_dcCache.reset(new VornCache(new vorn::DBStore(), "/var/morvex/dc.cache", vorn::ADObjectHelper::getInstance()));
    m_dcCache->open("/var/morvex/dc.cache", VornCache::OpenOrCreate);
    m_agent->agent().setDCCache(m_dcCache.get());
    m_agent->agent().setGCCache(m_dcCache.get());
    VARedarBinding* dc = new VARedarBinding(&m_agent->agent(), machineCache, "MIT.TEST", "", "kdc.mit.test");
    m_agent->agent().adoptBinding("MIT.TEST", dc);
    m_agent->agent().setDCBinding(dc);
  }

  env_testing::TestEnv m_env;
  mit_kdc_testing::MitKdc m_kdc;
  std::string m_conf;
  std::unique_ptr<KerberosContext> m_ctx;
  std::unique_ptr<VornCache> m_dcCache;  // outlives the agent that uses it
  std::unique_ptr<SavedKeyDirectory> m_agent;
  bool m_tmpMounted = false;
};

// A file's bytes; empty when it is missing.
std::string bytesOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? vorn_test::readFile(path) : std::string();
}

// ---- look-ahead and named users

TEST_F(RenewTest, LookAheadRenewsOnlyTgtsEndingInsideTheWindow) {
  configure("krb5.cache.renew.interval: 1h\n");
  kinit("/tmp/krb5cc_62001", 62001, "-l 2h -r 1d");
  kinit("/tmp/krb5cc_62002", 62002, "-l 4h -r 1d");
  const Times bob = times("/tmp/krb5cc_62001"), carol = times("/tmp/krb5cc_62002");
  int renewed = 0;
  {
    // bob and carol are logged in: each owns a process.
    vorn_test::LoggedInUsers users({62001u, 62002u});
    ASSERT_TRUE(users.ready());
    nextSecond();
    renewed = renewKrb5Credentials(ctx(), "");
  }
  EXPECT_EQ(1, renewed) << log_testing::joined(renewLog());
  EXPECT_GT(times("/tmp/krb5cc_62001").start, bob.start);
  EXPECT_EQ(carol.start, times("/tmp/krb5cc_62002").start);
  // The cache keeps its own principal, not the user's.
  EXPECT_EQ("alice@MIT.TEST", times("/tmp/krb5cc_62001").principal);
  EXPECT_TRUE(logged("DEBUG renew creds for alice@MIT.TEST.")) << log_testing::joined(renewLog());
  EXPECT_TRUE(logged("DEBUG No Kerberos credentials caches renewed for carol"));
}

TEST_F(RenewTest, NamedUserRenewsEveryCacheEachUnderItsOwnPrincipal) {
  kinit("/tmp/krb5cc_62001_a", 62001, "-l 9h -r 1d");
  kinit("/tmp/krb5cc_62001_b", 62001, "-l 9h -r 1d", "carol");
  const Times a = times("/tmp/krb5cc_62001_a"), b = times("/tmp/krb5cc_62001_b");
  nextSecond();
  EXPECT_EQ(2, renewKrb5Credentials(ctx(), "bob")) << log_testing::joined(renewLog());
  EXPECT_GT(times("/tmp/krb5cc_62001_a").start, a.start);
  EXPECT_GT(times("/tmp/krb5cc_62001_b").start, b.start);
  EXPECT_EQ("alice@MIT.TEST", times("/tmp/krb5cc_62001_a").principal);
  EXPECT_EQ("carol@MIT.TEST", times("/tmp/krb5cc_62001_b").principal);
  EXPECT_EQ(2, count("DEBUG Kerberos credentials in 'FILE:/tmp/krb5cc_62001_a' successfully updated for bob ") +
                   count("DEBUG Kerberos credentials in 'FILE:/tmp/krb5cc_62001_b' successfully updated for bob "));
}

TEST_F(RenewTest, FailingCacheScanLeavesTheTypeInsteadOfAskingAgain) {
  // The FILE type's scan cannot open its directory: every call would fail.
  configure("kelvard.krb5.ccache.dir: /tmp/none\n");
  EXPECT_EQ(0, renewKrb5Credentials(ctx(), "bob"));
  const std::string prefix = "INFO Unable to update credentials in '' for bob@MIT.TEST: ";
  int scans = 0;
  for (const std::string& l : renewLog()) scans += l.compare(0, prefix.size(), prefix) == 0;
  EXPECT_EQ(1, scans) << log_testing::joined(renewLog());
  EXPECT_TRUE(logged("DEBUG No Kerberos credentials caches found for bob - user login while disconnected."));
}

// ---- re-issue from saved keys

TEST_F(RenewTest, SavedKeyReissuesAWrongOneIsForgottenAndTheNextPassRenews) {
  kinit("/tmp/krb5cc_62004", 62004, "-l 9h -r 1d");
  m_agent->passwords["alice@MIT.TEST"] = m_kdc.password();
  nextSecond();
  EXPECT_EQ(1, renewKrb5Credentials(ctx(), "alice"));
  EXPECT_TRUE(logged("DEBUG Reissued credentials in FILE:/tmp/krb5cc_62004: alice@MIT.TEST."))
      << log_testing::joined(renewLog());
  const Times reissued = times("/tmp/krb5cc_62004");
  // A re-issued TGT asks for a year: the KDC gives its longest, beyond the
  // 9 hours of the first.
  EXPECT_GT(reissued.end - reissued.start, 9 * 3600);

  m_agent->passwords["alice@MIT.TEST"] = "not-the-password";
  nextSecond();
  EXPECT_EQ(1, renewKrb5Credentials(ctx(), "alice"));
  const std::string failed = "INFO Failed to reissue credentials in FILE:/tmp/krb5cc_62004: alice@MIT.TEST: " +
                             KerberosErrorText(KRB5KDC_ERR_PREAUTH_FAILED, "getCredentials") + ".";
  EXPECT_TRUE(logged(failed)) << log_testing::joined(renewLog());
  EXPECT_TRUE(logged("DEBUG Preauthentication failed with saved authinfo for user alice@MIT.TEST."));
  ASSERT_EQ(1u, m_agent->cleared.size());
  EXPECT_EQ(0u, m_agent->cleared.begin()->find("alice@MIT.TEST:"));
  EXPECT_GT(times("/tmp/krb5cc_62004").start, reissued.start);  // renewed instead

  // The key is forgotten: straight to renewal, no second failure.
  nextSecond();
  EXPECT_EQ(1, renewKrb5Credentials(ctx(), "alice"));
  EXPECT_EQ(1, count(failed));
  EXPECT_EQ(2, count("DEBUG renew creds for alice@MIT.TEST."));
}

// ---- what is left, destroyed or skipped

TEST_F(RenewTest, ExpiredDestroyedNonRenewableLeftNobodyAndExcludedSkipped) {
  configure("krb5.cache.renew.exclusion: DAVE\n");
  kinit("/tmp/krb5cc_62001", 62001, "-l 2s -r 3s");  // renewable until 3 s from now
  kinit("/tmp/krb5cc_62002", 62002, "-l 9h");        // not renewable
  kinit("/tmp/krb5cc_62003", 62003, "-l 9h -r 1d");  // dave, excluded
  kinit("/tmp/krb5cc_65534", 65534, "-l 9h -r 1d");  // nob, the nobody uid
  const Times carol = times("/tmp/krb5cc_62002"), dave = times("/tmp/krb5cc_62003"), nob = times("/tmp/krb5cc_65534");
  ::sleep(4);
  for (const char* user : {"bob", "carol", "dave", "nob"}) EXPECT_EQ(0, renewKrb5Credentials(ctx(), user)) << user;
  struct stat st;
  EXPECT_NE(0, ::stat("/tmp/krb5cc_62001", &st));
  EXPECT_TRUE(logged("DEBUG Destroy credentail cache 'FILE:/tmp/krb5cc_62001' for user alice@MIT.TEST."))
      << log_testing::joined(renewLog());
  EXPECT_EQ(carol.start, times("/tmp/krb5cc_62002").start);
  EXPECT_EQ(dave.start, times("/tmp/krb5cc_62003").start);
  EXPECT_EQ(nob.start, times("/tmp/krb5cc_65534").start);
  EXPECT_TRUE(logged("DEBUG User dave is in krb5 cache renew exclusion list"));
  EXPECT_FALSE(logged("DEBUG processing credential cache FILE:/tmp/krb5cc_65534 for user nob@MIT.TEST."));
  EXPECT_TRUE(logged("DEBUG No Kerberos credentials caches renewed for carol"));
}

// ---- the post-renewal program

TEST_F(RenewTest, PostRenewalProgramRunsOnceWithTheUserAndItsFailuresAreOnlyLogged) {
  vorn_test::writeFile("/etc/morvex/post.sh", "#!/bin/sh\necho \"$0 $1\" >>/var/morvex/post.log\n", 0755);
  vorn_test::writeFile("/etc/morvex/sleep.sh", "#!/bin/sh\nsleep 3\necho \"$0 $1\" >>/var/morvex/post.log\n", 0755);
  struct Case {
    std::string keys;
    std::string line;  // the one line expected
    std::string record;
  };
  const Case cases[] = {
      {"krb5.cache.postrenewal: /etc/morvex/post.sh\n",
       "DEBUG Krb5cache postrenewal task '/etc/morvex/post.sh bob' exits with 0.", "/etc/morvex/post.sh bob\n"},
      {"krb5.cache.postrenewal: /etc/morvex/post.sh bob\n",
       "WARN Krb5cache postrenewal task:\"/etc/morvex/post.sh bob\" cannot be executed.", ""},
      {"krb5.cache.postrenewal: /etc/morvex/sleep.sh\nkelvard.watch.death.timeout: 1\n",
       "DEBUG Krb5cache postrenewal task '/etc/morvex/sleep.sh bob' execute timed out.", ""},
  };
  for (const Case& c : cases) {
    ::unlink("/var/morvex/post.log");
    ::truncate("/var/log/juvo-test.log", 0);
    configure(c.keys);
    kinit("/tmp/krb5cc_62001", 62001, "-l 9h -r 1d");
    EXPECT_EQ(1, renewKrb5Credentials(ctx(), "bob")) << c.keys;
    EXPECT_EQ(1, count(c.line)) << c.keys << log_testing::joined(renewLog());
    EXPECT_EQ(c.record, vorn_test::readFile("/var/morvex/post.log")) << c.keys;
  }
  ReapChildren();
}

// ---- a login while disconnected

TEST_F(RenewTest, UserWithoutCacheGetsAFirstTgtThroughTheAgent) {
  m_agent->passwords["alice@MIT.TEST"] = m_kdc.password();
  EXPECT_EQ(1, renewKrb5Credentials(ctx(), "alice"));
  EXPECT_TRUE(logged("DEBUG No Kerberos credentials caches found for alice - user login while disconnected."));
  EXPECT_TRUE(logged("INFO Success in obtain TGT after login in disconnected mode, stored credentials for user "
                     "alice@MIT.TEST (uid=62004)"))
      << log_testing::joined(renewLog());
  EXPECT_EQ((std::vector<std::string>{"alice@MIT.TEST 62004:62004 []"}), m_agent->updates);
  krb5_creds kept;
  ASSERT_TRUE(m_agent->store.get(62004, &kept));
  EXPECT_TRUE(isTGT(kept));
  krb5_free_cred_contents(ctx(), &kept);
  // Saved keys need not be kept: every listed type that the library knows
  // is forgotten (the single-DES names are skipped).
  const std::set<std::string> cleared = {"alice@MIT.TEST:" + std::to_string(ENCTYPE_AES256_CTS_HMAC_SHA1_96),
                                         "alice@MIT.TEST:" + std::to_string(ENCTYPE_AES128_CTS_HMAC_SHA1_96),
                                         "alice@MIT.TEST:" + std::to_string(ENCTYPE_ARCFOUR_HMAC)};
  EXPECT_EQ(cleared, m_agent->cleared);
  // No saved key: no TGT, nothing stored.
  m_agent->passwords.clear();
  m_agent->updates.clear();
  EXPECT_EQ(0, renewKrb5Credentials(ctx(), "bob"));
  EXPECT_TRUE(m_agent->updates.empty());
}

// ---- service accounts and batch users

TEST_F(RenewTest, ServiceAccountsReissueFromTheirKeytabOrRenew) {
  ASSERT_EQ(0, kadmin("ktadd -k /etc/morvex/svc.keytab -norandkey alice"));
  vorn_test::writeFile("/etc/morvex/service_accts.lst", "# accounts\nsvc\n  svc2  \n", 0644);
  configure("svc.krb5.keytab: /etc/morvex/svc.keytab\nsvc.krb5.ccache.unixnames: localsvc nosuchname\n"
            "svc2.krb5.ccache.unixnames: bob\n");
  kinit("/tmp/krb5cc_61010", 61010, "-l 1h");  // localsvc: in the local passwd file only
  kinit("/tmp/krb5cc_62001", 62001, "-l 1h -r 1d");
  const Times bob = times("/tmp/krb5cc_62001");
  nextSecond();
  EXPECT_EQ(2, renewServiceAccountCredentials(ctx())) << log_testing::joined(renewLog());
  EXPECT_TRUE(logged("DEBUG Legacy username:localsvc (uid=61010, gid=61010)"));
  EXPECT_TRUE(logged("DEBUG Failed to resolve legacy username 'nosuchname'"));
  EXPECT_TRUE(logged("DEBUG Try to reissue credential in 'FILE:/tmp/krb5cc_61010' for service account svc with "
                     "keytab."));
  EXPECT_TRUE(logged("DEBUG Kerberos credential in 'FILE:/tmp/krb5cc_61010' successfully updated for service "
                     "account svc."));
  EXPECT_GT(times("/tmp/krb5cc_61010").end - times("/tmp/krb5cc_61010").start, 3600);
  EXPECT_EQ(1, count("WARN The keytab of service account 'svc2' is not configured, renew its credential using "
                     "existing TGT."));
  EXPECT_TRUE(logged("DEBUG Renew credential in 'FILE:/tmp/krb5cc_62001' for service account svc2 successfully."));
  EXPECT_GT(times("/tmp/krb5cc_62001").start, bob.start);
  struct stat st;
  ASSERT_EQ(0, ::stat("/tmp/krb5cc_61010", &st));
  EXPECT_EQ(61010u, st.st_uid);
}

TEST_F(RenewTest, BatchUsersGetTgtsFromTheirKeytabs) {
  ASSERT_EQ(0, ::mkdir("/var/morvex/renewal", 0700));
  ASSERT_EQ(0, kadmin("ktadd -k /var/morvex/renewal/keytab_62004 -norandkey alice"));
  for (const char* name : {"keytab_", "keytab_10x", "keytab_abc", "keytab_4294968300", "other"})
    vorn_test::writeFile(std::string("/var/morvex/renewal/") + name, "", 0600);
  // alice's only cache holds carol's TGT, not renewable: the keytab has no
  // key for it and renewal fails, so alice gets a fresh TGT in her default
  // cache.
  kinit("/tmp/krb5cc_62004_x", 62004, "-l 1h", "carol");
  EXPECT_EQ(1, renewInfiniteRenewalBatchUsersCredentials(ctx())) << log_testing::joined(renewLog());
  for (const char* name : {"keytab_", "keytab_10x", "keytab_abc", "keytab_4294968300"})
    EXPECT_TRUE(logged("DEBUG The keytab name " + std::string(name) + " is invalid, which should be keytab_<uid>."))
        << name;
  EXPECT_FALSE(logged("DEBUG The keytab name other is invalid, which should be keytab_<uid>."));
  EXPECT_TRUE(loggedPrefix("WARN Failed to reissue credential in 'FILE:/tmp/krb5cc_62004_x' for user alice: "));
  EXPECT_TRUE(loggedPrefix("ERROR Failed to renew credential in 'FILE:/tmp/krb5cc_62004_x' for user alice: "
                           "krb5_get_renewed_creds: "));
  EXPECT_TRUE(logged("DEBUG Successfully get credential for user alice into ccache FILE:/tmp/krb5cc_62004 using "
                     "keytab."))
      << log_testing::joined(renewLog());
  EXPECT_EQ("alice@MIT.TEST", times("/tmp/krb5cc_62004").principal);
  EXPECT_EQ("carol@MIT.TEST", times("/tmp/krb5cc_62004_x").principal);
  // A TGT that lasts beyond the window: no fresh one.
  kinit("/tmp/krb5cc_62004", 62004, "-l 10h -r 1d");
  configure("krb5.cache.renew.interval: 1h\n");
  ::unlink("/tmp/krb5cc_62004_x");
  const Times lasting = times("/tmp/krb5cc_62004");
  nextSecond();
  EXPECT_EQ(0, renewInfiniteRenewalBatchUsersCredentials(ctx()));
  EXPECT_EQ(lasting.start, times("/tmp/krb5cc_62004").start);
}

// ---- the agent's renewal task

// What klist -c prints of a FILE cache (in the C locale).
std::string klistOf(const std::string& conf, const std::string& path) {
  return vorn_test::commandOutput("LC_ALL=C KRB5_CONFIG=" + conf + " klist -c FILE:" + path + " 2>&1");
}

// The task as the ageing pass posts it, run by the worker of a "bg-SECOND"
// of the test's own. The look-ahead is three minutes (an interval of one):
// bob's 2-minute renewable TGT is renewed in place, his TGT of an hour is
// not due; carol's TGT, not renewable, is refused by the KDC and left as it
// was; the machine cache (root's, who is no directory user) is not looked
// at; alice's cache, gone while the pass asks for her saved key, is skipped
// and not made again.
TEST_F(RenewTest, AgentTaskFromItsQueueRenewsTgtsEndingSoonAndLeavesTheRest) {
  configure("krb5.cache.renew.interval: 1m\n");
  const std::string soon = "/tmp/krb5cc_62001", later = "/tmp/krb5cc_62001_later", refused = "/tmp/krb5cc_62002",
                    gone = "/tmp/krb5cc_62004", machine = "/tmp/krb5cc_machine";
  kinit(soon, 62001, "-l 2m -r 1h");
  kinit(later, 62001, "-l 1h -r 1h");
  kinit(refused, 62002, "-l 2m", "carol");
  kinit(gone, 62004, "-l 2m -r 1h");
  kinit(machine, 0, "-l 2m -r 1h");
  m_agent->vanishOnKeyLookup["alice@MIT.TEST"] = gone;
  startAgent("FILE:" + machine);
  const Times before = times(soon);
  const std::string klistBefore = klistOf(m_conf, soon);
  ASSERT_NE(std::string::npos, klistBefore.find(vorn_test::klistTime(before.end))) << klistBefore;
  const std::string laterBytes = bytesOf(later), refusedBytes = bytesOf(refused), machineBytes = bytesOf(machine);
  {
    vorn_test::LoggedInUsers users({62001u, 62002u, 62004u});
    ASSERT_TRUE(users.ready());
    queue_testing::WorkedTimeQueue second(SECOND_RUN_QUEUE);
    nextSecond();
    second.queue().post(vorn::QueueAblePtr(new BGKrb5CredRenew()));
    ASSERT_TRUE(second.drain()) << log_testing::joined(renewLog());
  }
  const std::vector<std::string> log = renewLog();
  EXPECT_EQ(1, count("DEBUG Updating creds (userName=none)")) << log_testing::joined(log);

  // Renewed in place: a later end, the cache's own principal, still bob's file.
  const Times after = times(soon);
  EXPECT_GT(after.end, before.end) << log_testing::joined(log);
  EXPECT_GT(after.start, before.start);
  EXPECT_EQ("alice@MIT.TEST", after.principal);
  const std::string klistAfter = klistOf(m_conf, soon);
  EXPECT_NE(std::string::npos, klistAfter.find(vorn_test::klistTime(after.end))) << klistAfter;
  EXPECT_NE(std::string::npos, klistAfter.find("krbtgt/MIT.TEST@MIT.TEST")) << klistAfter;
  struct stat st;
  ASSERT_EQ(0, ::stat(soon.c_str(), &st));
  EXPECT_EQ(62001u, st.st_uid);
  EXPECT_EQ(1, count("DEBUG Kerberos credentials in 'FILE:" + soon + "' successfully updated for bob "));
  EXPECT_EQ(laterBytes, bytesOf(later));
  EXPECT_FALSE(logged("DEBUG processing credential cache FILE:" + later + " for user bob@MIT.TEST."));

  // Refused by the KDC: logged, nothing written.
  EXPECT_EQ(1, count("INFO renew creds failed for carol@MIT.TEST (" +
                     KerberosErrorText(KRB5KDC_ERR_BADOPTION, "renewKrb5Credentials") + "),"))
      << log_testing::joined(log);
  EXPECT_EQ(refusedBytes, bytesOf(refused));
  EXPECT_TRUE(logged("DEBUG No Kerberos credentials caches renewed for carol"));

  // The machine cache is not a user's.
  EXPECT_EQ(machineBytes, bytesOf(machine));
  EXPECT_TRUE(logged("TRACE root is not an Active Directory user."));
  for (const std::string& line : log) EXPECT_EQ(std::string::npos, line.find(machine)) << line;

  // Gone before its renewal: skipped, not made again.
  EXPECT_TRUE(logged("DEBUG processing credential cache FILE:" + gone + " for user alice@MIT.TEST."));
  EXPECT_EQ(1, count("INFO renew creds failed for alice@MIT.TEST (" +
                     KerberosErrorText(KRB5_FCC_NOFILE, "renewKrb5Credentials") + "),"))
      << log_testing::joined(log);
  EXPECT_NE(0, ::lstat(gone.c_str(), &st));
  EXPECT_FALSE(loggedPrefix("DEBUG Kerberos credentials in 'FILE:" + gone + "'"));
  EXPECT_TRUE(logged("DEBUG No Kerberos credentials caches renewed for alice"));
}

// ---- the credential store with a TGT of the KDC

TEST_F(RenewTest, StoreKeepsADeepCopyOfATgt) {
  CredStore store(60);
  {
    KerberosCreds tgt(ctx());
    krb5_principal alice = nullptr;
    ASSERT_EQ(0, krb5_parse_name(ctx(), "alice@MIT.TEST", &alice));
    ASSERT_EQ(0, krb5_get_init_creds_password(ctx(), &tgt.creds, alice, m_kdc.password().c_str(), nullptr, nullptr,
                                              0, nullptr, nullptr));
    krb5_free_principal(ctx(), alice);
    store.add(62004, &tgt.creds);
  }
  // The source is gone; the copy still makes a service ticket request.
  KerberosCreds kept(ctx());
  ASSERT_TRUE(store.get(62004, &kept.creds));
  ASSERT_TRUE(isTGT(kept.creds));
  KerberosCCache cache(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), "MEMORY:kept", &cache.cache));
  cache.destroyOnRelease = true;
  ASSERT_EQ(0, krb5_cc_initialize(ctx(), cache.cache, kept.creds.client));
  ASSERT_EQ(0, krb5_cc_store_cred(ctx(), cache.cache, &kept.creds));
  krb5_creds request;
  std::memset(&request, 0, sizeof request);
  request.client = kept.creds.client;
  ASSERT_EQ(0, krb5_parse_name(ctx(), "HTTP/www.mit.test@MIT.TEST", &request.server));
  krb5_creds* service = nullptr;
  EXPECT_EQ(0, krb5_get_credentials(ctx(), 0, cache.cache, &request, &service));
  krb5_free_principal(ctx(), request.server);
  if (service) krb5_free_creds(ctx(), service);
}

}  // namespace
