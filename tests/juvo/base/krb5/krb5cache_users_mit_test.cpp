// Users' credential caches with real TGTs of the MIT KDC of tests/peers/
// that the cases share (in the program's network namespace): finding a user's cache, storing into
// FILE and KCM caches (the KCM daemon stand-in), and cleaning users' caches
// over an in-memory user directory. /tmp is a private tmpfs once the TGT is
// in hand.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <csignal>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/krb5cacheops.h"
#include "juvo/util/include/error_util.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/kcm_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"
#include "support/user_directory_testing.h"

namespace {

// The KDC that every case of this program joins.
const mit_kdc_testing::SharedMitKdc g_kdc;

using user_directory_testing::FakeUserDirectory;

class UserCCacheTest : public ::testing::Test {
 protected:
  // The resolver files come first: they mount fresh /etc/morvex and
  // /var/morvex. The KDC is asked once, before /tmp is covered.
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
    ASSERT_EQ(0, ::mkdir("/var/morvex/krb", 0755));
    m_conf = "/etc/morvex/krb5.conf";
    vorn_test::writeFile(m_conf, vorn_test::readFile(m_kdc.kdcFile("krb5.conf")));
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::unsetenv("KRB5_KDC_PROFILE");
    ::unsetenv("KRB5CCNAME");
    configure("");
    m_ctx.reset(new KerberosContext());
    ASSERT_EQ(0, krb5_parse_name(ctx(), "alice@MIT.TEST", &m_alice));
    std::memset(&m_tgt, 0, sizeof m_tgt);
    ASSERT_EQ(0, krb5_get_init_creds_password(ctx(), &m_tgt, m_alice, m_kdc.password().c_str(), nullptr, nullptr,
                                              0, nullptr, nullptr));
    ASSERT_TRUE(vorn_test::mountTmpfs("/tmp", &err)) << err;
    m_tmpMounted = true;
  }
  void TearDown() override {
    m_kcm.reset();
    if (m_ctx) {
      krb5_free_cred_contents(ctx(), &m_tgt);
      if (m_alice) krb5_free_principal(ctx(), m_alice);
    }
    m_ctx.reset();
    // The case's scratch directory is under the real /tmp: uncover it so that
    // it can be removed.
    if (m_tmpMounted) ::umount2("/tmp", MNT_DETACH);
    ::unsetenv("KRB5_CONFIG");
    ::unsetenv("KRB5CCNAME");
  }
  void configure(const std::string& keys) {
    vorn_test::writeFile("/etc/morvex/morvex.conf", "logger.destination: /var/log/juvo-test.log\n"
                                                    "logger.file.flush.frequency: 1\nlog: TRACE\n" + keys);
    vorn::Props(false, true);
    ConfigureDestination(true);
  }
  // "LEVEL message" of the logger's lines.
  std::vector<std::string> cacheLog(const std::string& logger = "base.kerberos.krb5cache") {
    std::vector<std::string> out;
    const std::string marker = " " + logger + " ";
    for (const std::string& l : log_testing::fileLines("/var/log/juvo-test.log")) {
      std::string::size_type at = l.find(marker);
      if (at == std::string::npos) continue;
      std::string::size_type end = l.find_last_not_of(' ', at);
      std::string::size_type level = l.rfind(' ', end);
      out.push_back(l.substr(level + 1, end - level) + " " + l.substr(at + marker.size()));
    }
    return out;
  }
  bool logged(const std::string& line, const std::string& logger = "base.kerberos.krb5cache") {
    for (const std::string& l : cacheLog(logger))
      if (l == line) return true;
    return false;
  }
  krb5_context ctx() { return m_ctx->context; }

  // A FILE or KCM cache of name holding alice's TGT with the given times
  // (0: as issued), owned by uid:uid.
  void storeTgt(const std::string& name, uid_t uid, krb5_timestamp authtime = 0, krb5_timestamp endtime = 0) {
    KerberosCCache cache(ctx());
    ASSERT_EQ(0, krb5_cc_resolve(ctx(), name.c_str(), &cache.cache));
    cache.closeOnRelease = true;
    krb5_creds copy = m_tgt;
    if (authtime) copy.times.authtime = authtime;
    if (endtime) copy.times.endtime = endtime;
    ASSERT_EQ(0, krb5_cc_initialize(ctx(), cache.cache, m_alice));
    ASSERT_EQ(0, krb5_cc_store_cred(ctx(), cache.cache, &copy));
    ASSERT_EQ(0, krb5_cc_chown(ctx(), cache.cache, uid, uid));
  }
  // The entries of dir that the test made, one a line: the folders that keep
  // the source and build trees visible when either lies below dir (a clone
  // or a build tree under /tmp) are left out.
  std::string ls(const std::string& dir) {
    std::set<std::string> kept;
    for (const std::string tree : {JUVO_TEST_SOURCE_DIR, JUVO_TEST_BINARY_DIR})
      if (tree.compare(0, dir.size() + 1, dir + "/") == 0)
        kept.insert(tree.substr(dir.size() + 1, tree.find('/', dir.size() + 1) - dir.size() - 1));
    std::istringstream lines(vorn_test::commandOutput("LC_ALL=C ls -A " + dir));
    std::string out, line;
    while (std::getline(lines, line))
      if (kept.count(line) == 0) out += line + "\n";
    return out;
  }
  void startKcm() {
    m_kcm.reset(new kcm_testing::KcmStandin());
    ASSERT_TRUE(m_kcm->start(KCM_STANDIN));
    vorn_test::writeFile(m_conf, vorn_test::readFile(m_kdc.kdcFile("krb5.conf")) + "[libdefaults]\n\tkcm_socket = " +
                                     m_kcm->socket() + "\n\tdefault_ccache_name = KCM:\n");
    m_ctx.reset(new KerberosContext());
  }

  mit_kdc_testing::MitKdc m_kdc;
  std::string m_conf;
  std::unique_ptr<KerberosContext> m_ctx;
  std::unique_ptr<kcm_testing::KcmStandin> m_kcm;
  krb5_principal m_alice = nullptr;
  krb5_creds m_tgt;
  bool m_tmpMounted = false;
};

// ---- finding

TEST_F(UserCCacheTest, EnvironmentNameFirstBarePathBecomesFile) {
  storeTgt("FILE:/var/morvex/krb/mine", ::getuid());
  ::setenv("KRB5CCNAME", "/var/morvex/krb/mine", 1);
  Krb5CredentialsCache& registry = Krb5CredentialsCache::instance();
  EXPECT_EQ("FILE:/var/morvex/krb/mine", findUserCCache(registry, ::getuid(), true));
  // Another uid's call, or the switch off, ignores the variable: the walk of
  // /tmp finds nothing.
  EXPECT_EQ("", findUserCCache(registry, 61000, true));
  EXPECT_EQ("", findUserCCache(registry, ::getuid(), false));
  // A variable naming a missing file: the walk decides.
  storeTgt("FILE:/tmp/krb5cc_0", 0);
  ::setenv("KRB5CCNAME", "/var/morvex/krb/none", 1);
  EXPECT_EQ("FILE:/tmp/krb5cc_0", findUserCCache(registry, ::getuid(), true));
}

TEST_F(UserCCacheTest, ExpiredCacheIsPassedOverAndRememberedAnswerRenewed) {
  const krb5_timestamp now = static_cast<krb5_timestamp>(::time(nullptr));
  storeTgt("FILE:/tmp/krb5cc_61000_old", 61000, 0, now - 60);
  storeTgt("FILE:/tmp/krb5cc_61000_new", 61000);
  storeTgt("FILE:/tmp/krb5cc_61001", 61001);
  Krb5CredentialsCache& registry = Krb5CredentialsCache::instance();
  EXPECT_EQ("FILE:/tmp/krb5cc_61000_new", findUserCCache(registry, 61000, false));
  EXPECT_EQ("FILE:/tmp/krb5cc_61000_new", getUserCCache(registry, 61000));
  EXPECT_TRUE(logged("DEBUG getUserCCache: cachename=FILE:/tmp/krb5cc_61000_new")) << log_testing::joined(cacheLog());
  // Remembered while valid; once it expires the next call walks again.
  storeTgt("FILE:/tmp/krb5cc_61000_new", 61000, 0, now - 1);
  EXPECT_EQ("", getUserCCache(registry, 61000));
  storeTgt("FILE:/tmp/krb5cc_61000_old", 61000);
  EXPECT_EQ("FILE:/tmp/krb5cc_61000_old", getUserCCache(registry, 61000));
}

// ---- storing

TEST_F(UserCCacheTest, FileStoreReplacesTheCacheOwnedByTheUser) {
  vorn_test::writeFile("/tmp/krb5cc_1000", "old", 0644);
  KerberosCCache dest(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), "FILE:/tmp/krb5cc_1000", &dest.cache));
  dest.closeOnRelease = true;
  storeUserCCache(ctx(), m_alice, dest, &m_tgt, 1000, 1000, "alice");
  EXPECT_EQ(nullptr, dest.cache);  // spent after a complete store
  EXPECT_EQ("krb5cc_1000\n", ls("/tmp"));
  EXPECT_EQ("1000 1000 600\n", vorn_test::commandOutput("stat -c '%u %g %a' /tmp/krb5cc_1000"));
  const std::string out = vorn_test::commandOutput("klist -c FILE:/tmp/krb5cc_1000 2>&1");
  EXPECT_NE(std::string::npos, out.find("Default principal: alice@MIT.TEST")) << out;
}

TEST_F(UserCCacheTest, FailedStoreLeavesNoTemporaryFile) {
  std::string err;
  ASSERT_TRUE(vorn_test::runCommand("mkdir -p /tmp/small && mount -t tmpfs -o size=8k tmpfs /tmp/small") == 0);
  vorn_test::writeFile("/tmp/small/krb5cc_1000", "old", 0600);
  KerberosCCache dest(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), "FILE:/tmp/small/krb5cc_1000", &dest.cache));
  dest.closeOnRelease = true;
  // A ticket larger than the file system takes.
  std::string big(16384, 'x');
  krb5_creds copy = m_tgt;
  copy.ticket.data = &big[0];
  copy.ticket.length = static_cast<unsigned>(big.size());
  auto e = vorn_test::caught<vorn::SystemException>(
      [&] { storeUserCCache(ctx(), m_alice, dest, &copy, 1000, 1000, "alice"); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(0u, std::string(e->what()).find("Can not store the credentials for the user alice, Cache ticket store "
                                            "error "))
      << e->what();
  EXPECT_EQ("krb5cc_1000\n", ls("/tmp/small"));
  EXPECT_EQ("old", vorn_test::readFile("/tmp/small/krb5cc_1000"));
  EXPECT_NE(nullptr, dest.cache);  // not spent
  ::umount2("/tmp/small", MNT_DETACH);
}

TEST_F(UserCCacheTest, KcmStoreGivesTheCacheToTheUser) {
  startKcm();
  KerberosCCache dest(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), "KCM:1000", &dest.cache));
  dest.closeOnRelease = true;
  storeUserCCache(ctx(), m_alice, dest, &m_tgt, 1000, 1000, "alice");
  const std::string out = vorn_test::commandOutput("KRB5_CONFIG=" + m_conf +
                                                   " setpriv --reuid=1000 --regid=1000 --clear-groups klist -c "
                                                   "KCM:1000 2>&1");
  EXPECT_NE(std::string::npos, out.find("Default principal: alice@MIT.TEST")) << out;
  // The owner the daemon reports, through the status query.
  KerberosCCache again(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), "KCM:1000", &again.cache));
  again.closeOnRelease = true;
  krb5_cc_stat_t st = nullptr;
  ASSERT_EQ(0, krb5_cc_stat(ctx(), again.cache, &st));
  uid_t uid = 0;
  gid_t gid = 0;
  EXPECT_EQ(0, krb5_cc_stat_owner(st, &uid, &gid));
  krb5_cc_stat_free(ctx(), st);
  EXPECT_EQ(1000u, uid);
  EXPECT_EQ(1000u, gid);
}

// ---- cleaning

class CleanCCachesTest : public UserCCacheTest {
 protected:
  void SetUp() override {
    UserCCacheTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_dir.reset(new FakeUserDirectory(m_env));
    m_dir->add({"bob", 61001, 61001, "bob", "CN=bob,DC=mit,DC=test", "", "", {}});
    m_dir->add({"carol", 61002, 61002, "carol", "CN=carol,DC=mit,DC=test", "", "", {}});
  }
  void TearDown() override {
    m_dir.reset();
    UserCCacheTest::TearDown();
  }
  env_testing::TestEnv m_env;
  std::unique_ptr<FakeUserDirectory> m_dir;
};

TEST_F(CleanCCachesTest, ZavModeRemovesOnlyCachesThisSystemMade) {
  storeTgt("FILE:/tmp/krb5cc_zav61001_AbCdEf", 61001);
  storeTgt("FILE:/tmp/krb5cc_61001", 61001);
  storeTgt("FILE:/tmp/krb5cc_61005", 61005);  // no directory user
  // A stand-in agent that records what it is told to forget.
  standin_agent::StandInAgent agent;
  agent.answerWithoutTrusts();
  std::vector<std::string> cleared;
  agent.onClearUserAuthInfo(
      [&cleared](const std::string& user, int enctype) { cleared.push_back(user + ":" + std::to_string(enctype)); });
  agent.install(m_env);
  configure("krb5.cache.clean: ZAV\n");
  cleanCCaches(Krb5CredentialsCache::instance());
  EXPECT_EQ("krb5cc_61001\nkrb5cc_61005\n", ls("/tmp"));
  EXPECT_TRUE(logged("DEBUG removed credentials cache /tmp/krb5cc_zav61001_AbCdEf for user bob",
                     "base.kerberos.krb5cacheops"))
      << log_testing::joined(cacheLog("base.kerberos.krb5cacheops"));
  EXPECT_TRUE(logged("TRACE uid 61005 is not an Active Directory user.  Skipping file"))
      << log_testing::joined(cacheLog());
  // The agent forgets bob's saved logon for both caches, removed or not.
  const std::string key = "bob:" + std::to_string(m_tgt.keyblock.enctype);
  EXPECT_EQ((std::vector<std::string>{key, key}), cleared);
}

TEST_F(CleanCCachesTest, AllModeRemovesEveryDirectoryUsersCache) {
  storeTgt("FILE:/tmp/krb5cc_zav61001_AbCdEf", 61001);
  storeTgt("FILE:/tmp/krb5cc_61001", 61001);
  configure("krb5.cache.clean: all\n");
  cleanCCaches(Krb5CredentialsCache::instance());
  EXPECT_EQ("", ls("/tmp"));
}

TEST_F(CleanCCachesTest, ForceAgeOverridesTheExclusionList) {
  const krb5_timestamp now = static_cast<krb5_timestamp>(::time(nullptr));
  storeTgt("FILE:/tmp/krb5cc_61001", 61001, now - 8 * 86400);
  storeTgt("FILE:/tmp/krb5cc_61002", 61002, now - 6 * 86400);
  configure("krb5.cache.clean: all\nkrb5.cache.clean.force.max: 7\nkrb5.cache.clean.exclusion: bob carol\n");
  cleanCCaches(Krb5CredentialsCache::instance());
  EXPECT_EQ("krb5cc_61002\n", ls("/tmp"));
  EXPECT_TRUE(logged("DEBUG ccache FILE:/tmp/krb5cc_61001 exceed max tgt life time, will be force cleaned-up"))
      << log_testing::joined(cacheLog());
  EXPECT_TRUE(logged("DEBUG User carol is in user defined exclusion list.  Not cleaning-up ccache"));
}

TEST_F(CleanCCachesTest, UnknownModeWarnsOncePerProcess) {
  storeTgt("FILE:/tmp/krb5cc_61001", 61001);
  configure("krb5.cache.clean: sometimes\n");
  cleanCCaches(Krb5CredentialsCache::instance());
  cleanCCaches(Krb5CredentialsCache::instance());
  int warnings = 0;
  for (const std::string& l : cacheLog())
    warnings += l == "WARN invalid krb5.cache.clean option: sometimes, legal options none, zav, or all. Krb5 creds "
                     "cleaning disabled.";
  EXPECT_EQ(1, warnings) << log_testing::joined(cacheLog());
  EXPECT_EQ("krb5cc_61001\n", ls("/tmp"));
  // Off and none: nothing at all, not even the mode line.
  configure("krb5.cache.clean: OFF\n");
  const size_t before = cacheLog().size();
  cleanCCaches(Krb5CredentialsCache::instance());
  EXPECT_EQ(before, cacheLog().size());
}

TEST_F(CleanCCachesTest, UserWithLiveProcessesKeepsTheCache) {
  storeTgt("FILE:/tmp/krb5cc_61002", 61002);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(61002) != 0 || ::setuid(61002) != 0) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  ASSERT_TRUE(vorn_test::spinUntil([&] {
    struct stat st;
    return ::stat(("/proc/" + std::to_string(child)).c_str(), &st) == 0 && st.st_uid == 61002;
  }));
  configure("krb5.cache.clean: all\n");
  cleanCCaches(Krb5CredentialsCache::instance());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // carol's process makes her a current user (her uid names her through the
  // user helper), whose cache stays.
  EXPECT_EQ("krb5cc_61002\n", ls("/tmp")) << log_testing::joined(cacheLog());
}

TEST_F(CleanCCachesTest, KcmCachesAreCleanedToo) {
  startKcm();
  storeTgt("KCM:61001:x1", 61001);
  storeTgt("KCM:61002", 61002);
  configure("krb5.cache.clean: zav\n");
  cleanCCaches(Krb5CredentialsCache::instance());
  KerberosCCColCursor cursor(ctx());
  std::vector<std::string> left;
  for (;;) {
    krb5_ccache cache = nullptr;
    if (krb5_cccol_cursor_next(ctx(), cursor.cursor, &cache) != 0 || !cache) break;
    if (std::string(krb5_cc_get_type(ctx(), cache)) == "KCM") left.push_back(krb5_cc_get_name(ctx(), cache));
    krb5_cc_close(ctx(), cache);
  }
  EXPECT_EQ((std::vector<std::string>{"61002"}), left) << log_testing::joined(cacheLog());
}

TEST_F(CleanCCachesTest, ClearCCacheHonoursTheListsAndSharedNames) {
  storeTgt("FILE:/tmp/krb5cc_61001", 61001);
  configure("krb5.cache.clean.exclusion: bob\n");
  clearCCache(Krb5CredentialsCache::instance(), "bob", "FILE:/tmp/krb5cc_61001");
  EXPECT_EQ("krb5cc_61001\n", ls("/tmp"));
  EXPECT_TRUE(logged("DEBUG User bob is in user defined krb5.cache.clean.exclusion list. Cache "
                     "FILE:/tmp/krb5cc_61001 will not be cleared"))
      << log_testing::joined(cacheLog());
  configure("");
  clearCCache(Krb5CredentialsCache::instance(), "bob", "");
  EXPECT_EQ("krb5cc_61001\n", ls("/tmp"));
  clearCCache(Krb5CredentialsCache::instance(), "bob", "FILE:/tmp/krb5cc_61001");
  EXPECT_EQ("", ls("/tmp"));
}

}  // namespace
