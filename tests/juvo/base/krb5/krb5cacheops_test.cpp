// The credential-cache kinds and their registry: names, unique FILE caches,
// the FILE directory scan, the TGT test and the owner checks.
#include "juvo/base/include/krb5cacheops.h"

#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/base/include/krb5cache.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "support/file_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

// A scratch directory configured as the FILE cache directory (no secure check).
class CCacheDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vorn::Props()->setProperty(vorn::PN::KELVARD_KRB5_CCACHE_DIR, m_dir.path());
    vorn::Props()->deleteProperty(vorn::PN::KELVARD_KRB5_CCACHE_DIR_SECURE_USABLE_CHECK);
  }
  void TearDown() override { vorn::Props()->deleteProperty(vorn::PN::KELVARD_KRB5_CCACHE_DIR); }

  // Every cache the FILE kind's scan returns, as "name owner".
  std::set<std::string> scan() {
    std::set<std::string> found;
    KerberosContext context;
    KerberosCCColCursor cursor(context.context);
    boost::shared_ptr<Krb5CCacheOps> ops = Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_FILE);
    for (;;) {
      krb5_ccache cache = nullptr;
      uid_t owner = 0;
      krb5_error_code rc = ops->nextCC(cursor, context.context, &cache, &owner);
      if (rc != 0) {
        EXPECT_EQ(KRB5_CC_END, rc);
        EXPECT_EQ(nullptr, cache);
        break;
      }
      found.insert(std::string(krb5_cc_get_name(context.context, cache)) + " " + std::to_string(owner));
      krb5_cc_close(context.context, cache);
    }
    // A finished scan stays finished.
    krb5_ccache cache = nullptr;
    uid_t owner = 0;
    EXPECT_EQ(KRB5_CC_END, ops->nextCC(cursor, context.context, &cache, &owner));
    return found;
  }

  vorn_test::TempDir m_dir;
};

TEST(CCacheRegistryTest, OneSharedInstancePerKind) {
  Krb5CredentialsCache& registry = Krb5CredentialsCache::instance();
  EXPECT_EQ(&registry, &Krb5CredentialsCache::instance());
  const struct {
    int type;
    const char* prefix;
    bool fileBased;
  } cases[] = {{KRB5_CCACHE_FILE, "FILE", true}, {KRB5_CCACHE_KCM, "KCM", false}, {KRB5_CCACHE_MEMORY, "MEMORY", false}};
  for (const auto& c : cases) {
    boost::shared_ptr<Krb5CCacheOps> ops = registry.getOps(c.type);
    ASSERT_TRUE(ops);
    EXPECT_EQ(ops.get(), registry.getOps(c.type).get());
    EXPECT_EQ(c.prefix, ops->prefix);
    EXPECT_EQ(c.fileBased, ops->isFileBased());
  }
}

TEST(CCacheNamesTest, TypeFromName) {
  const struct {
    const char* name;
    int type;
  } cases[] = {{"KCM:1000", 1},       {"MEMORY:0x1", 2}, {"FILE:/tmp/krb5cc_1", 0}, {"/tmp/krb5cc_1", 0},
               {"DIR:/run/user/1", 0}, {"kcm:1000", 0},  {":x", 0},                {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(c.type, getCCacheTypeFromName(c.name)) << c.name;
}

TEST(CCacheNamesTest, ConfiguredTypeAndMachineName) {
  const struct {
    const char* value;
    int type;
  } cases[] = {{"KCM", 1}, {"kcm", 0}, {"MEMORY", 0}, {"FILE", 0}, {"", 0}};
  for (const auto& c : cases) {
    vorn::Props()->setProperty(vorn::PN::KRB5CC_TYPE, c.value);
    EXPECT_EQ(c.type, getConfiguredCCacheType()) << c.value;
  }
  vorn::Props()->deleteProperty(vorn::PN::KRB5CC_TYPE);
  EXPECT_EQ(0, getConfiguredCCacheType());
  vorn::Props()->deleteProperty(vorn::PN::KRB5_CCACHE_FILE_NAME);
  EXPECT_EQ("FILE:/etc/krb5.ccache", getMachineCCacheName());
  vorn::Props()->setProperty(vorn::PN::KRB5_CCACHE_FILE_NAME, "/var/lib/m.cc");
  EXPECT_EQ("FILE:/var/lib/m.cc", getMachineCCacheName());
  vorn::Props()->deleteProperty(vorn::PN::KRB5_CCACHE_FILE_NAME);
}

TEST(CCacheNamesTest, DefaultNamesPerKind) {
  KerberosContext context;
  Krb5CredentialsCache& registry = Krb5CredentialsCache::instance();
  vorn::Props()->deleteProperty(vorn::PN::KELVARD_KRB5_CCACHE_DIR_SECURE_USABLE_CHECK);
  const struct {
    const char* dir;
    const char* name;
  } cases[] = {{"/var/krb", "FILE:/var/krb/krb5cc_1000"}, {"/var/krb/", "FILE:/var/krb/krb5cc_1000"},
               {nullptr, "FILE:/tmp/krb5cc_1000"}};
  for (const auto& c : cases) {
    if (c.dir)
      vorn::Props()->setProperty(vorn::PN::KELVARD_KRB5_CCACHE_DIR, c.dir);
    else
      vorn::Props()->deleteProperty(vorn::PN::KELVARD_KRB5_CCACHE_DIR);
    EXPECT_EQ(c.name, getDefaultUserCCacheName(registry, context.context, 1000)) << (c.dir ? c.dir : "unset");
  }
  vorn::Props()->deleteProperty(vorn::PN::KELVARD_KRB5_CCACHE_DIR);

  std::string name;
  registry.getOps(KRB5_CCACHE_KCM)->defaultCCacheName(context.context, 1000, name);
  EXPECT_EQ("KCM:1000", name);
  vorn::Props()->setProperty(vorn::PN::KRB5CC_TYPE, "KCM");
  EXPECT_EQ("KCM:1000", getDefaultUserCCacheName(registry, context.context, 1000));
  vorn::Props()->deleteProperty(vorn::PN::KRB5CC_TYPE);
  name = "kept";
  registry.getOps(KRB5_CCACHE_MEMORY)->defaultCCacheName(context.context, 1000, name);
  EXPECT_EQ("kept", name);
}

TEST(CCacheNamesTest, MemoryUniqueNameIsThePointer) {
  KerberosContext context;
  uid_t uid = 1000;
  std::string name;
  Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_MEMORY)->genUniqueName(context.context, &uid, name);
  char expected[50];
  std::snprintf(expected, sizeof expected, "MEMORY:%p", static_cast<void*>(&uid));
  EXPECT_EQ(expected, name);
}

TEST_F(CCacheDirTest, UniqueFileNameIsAnEmptyPrivateFile) {
  KerberosContext context;
  const mode_t before = ::umask(022);
  std::string name = getUserCCacheName(Krb5CredentialsCache::instance(), context.context, 1000);
  // The process umask is never changed on the way.
  EXPECT_EQ(022u, ::umask(before));
  const std::string head = "FILE:" + m_dir.path() + "/krb5cc_zav1000_";
  ASSERT_EQ(head, name.substr(0, head.size())) << name;
  EXPECT_EQ(head.size() + 6, name.size());
  struct stat st;
  ASSERT_EQ(0, ::lstat(name.c_str() + 5, &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ(0, st.st_size);

  vorn::Props()->setProperty(vorn::PN::KRB5_UNIQUE_CACHE_FILES, "No");
  EXPECT_EQ("FILE:" + m_dir.path() + "/krb5cc_1000",
            getUserCCacheName(Krb5CredentialsCache::instance(), context.context, 1000));
  vorn::Props()->setProperty(vorn::PN::KRB5_UNIQUE_CACHE_FILES, "maybe");
  EXPECT_NE(std::string::npos,
            getUserCCacheName(Krb5CredentialsCache::instance(), context.context, 1000).find("krb5cc_zav1000_"));
  vorn::Props()->deleteProperty(vorn::PN::KRB5_UNIQUE_CACHE_FILES);
}

// Whatever the umask, the new cache file has mode 0600: an unprivileged
// caller (nobody, when the test runs as root) can initialise it, and MIT's
// klist reads it.
TEST_F(CCacheDirTest, UniqueFileIsPrivateWhateverTheUmaskAndTakesACache) {
  ASSERT_EQ(0, ::chmod(m_dir.path().c_str(), 01777));
  for (const mode_t mask : {0277u, 0077u, 0022u}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    // Name, mode, whether the umask was left as it was, and the result of
    // the initialisation, one a line.
    const std::function<std::string()> create = [mask] {
      const mode_t before = ::umask(mask);
      KerberosContext context;
      const std::string name = getUserCCacheName(Krb5CredentialsCache::instance(), context.context, ::geteuid());
      const bool kept = ::umask(before) == mask;
      struct stat st;
      std::ostringstream mode;
      if (::lstat(name.c_str() + 5, &st) == 0)
        mode << std::oct << (st.st_mode & 07777);
      else
        mode << "none";
      krb5_ccache cache = nullptr;
      krb5_principal client = nullptr;
      krb5_error_code rc = krb5_cc_resolve(context.context, name.c_str(), &cache);
      if (rc == 0) rc = krb5_parse_name(context.context, "cacheuser@MIT.TEST", &client);
      if (rc == 0) rc = krb5_cc_initialize(context.context, cache, client);
      if (client) krb5_free_principal(context.context, client);
      if (cache) krb5_cc_close(context.context, cache);
      return name + "\n" + mode.str() + "\n" + (kept ? "kept" : "changed") + "\n" + std::to_string(rc);
    };
    const std::string out = ::geteuid() == 0 ? file_testing::asNobody(create) : file_testing::inChild(create);
    std::istringstream lines(out);
    std::string name, mode, kept, rc;
    ASSERT_TRUE(std::getline(lines, name) && std::getline(lines, mode) && std::getline(lines, kept) &&
                std::getline(lines, rc))
        << out;
    EXPECT_EQ("600", mode) << name;
    EXPECT_EQ("kept", kept);
    EXPECT_EQ("0", rc);
    const std::string listed = vorn_test::commandOutput("klist -c " + name + " 2>&1; echo rc=$?");
    EXPECT_NE(std::string::npos, listed.find("Ticket cache: " + name + "\nDefault principal: cacheuser@MIT.TEST\n"))
        << listed;
    EXPECT_NE(std::string::npos, listed.find("rc=0")) << listed;
  }
}

TEST_F(CCacheDirTest, UniqueFileNameInAMissingDirectoryThrows) {
  vorn::Props()->setProperty(vorn::PN::KELVARD_KRB5_CCACHE_DIR, m_dir.file("missing"));
  KerberosContext context;
  uid_t uid = 7;
  std::string name;
  try {
    Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_FILE)->genUniqueName(context.context, &uid, name);
    ADD_FAILURE() << "no exception";
  } catch (const vorn::SystemException& e) {
    EXPECT_EQ("Generate Cred Cache: FILE:" + m_dir.file("missing") + "/krb5cc_zav7_XXXXXX: No such file or directory",
              e.what());
    EXPECT_EQ(0, e.rc());
  }
}

TEST_F(CCacheDirTest, ScanTakesRegularCacheFilesOnly) {
  const std::string me = std::to_string(::geteuid());
  vorn_test::writeFile(m_dir.file("krb5cc_1000"), "");
  ASSERT_EQ(0, ::mkdir(m_dir.file("krb5cc_dir").c_str(), 0700));
  vorn_test::writeFile(m_dir.file("notes.txt"), "");
  ASSERT_EQ(0, ::symlink(m_dir.file("gone").c_str(), m_dir.file("krb5cc_x").c_str()));
  // A link to a real cache is not credited to the file's owner, and a FIFO
  // is never opened.
  ASSERT_EQ(0, ::symlink(m_dir.file("krb5cc_1000").c_str(), m_dir.file("krb5cc_link").c_str()));
  ASSERT_EQ(0, ::mkfifo(m_dir.file("krb5cc_fifo").c_str(), 0600));
  EXPECT_EQ(std::set<std::string>({m_dir.file("krb5cc_1000") + " " + me}), scan());
}

TEST_F(CCacheDirTest, ScanCreditsTheFilesOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "chown to other uids needs root";
  vorn_test::writeFile(m_dir.file("krb5cc_1000"), "");
  vorn_test::writeFile(m_dir.file("krb5cc_1001"), "");
  ASSERT_EQ(0, ::chown(m_dir.file("krb5cc_1000").c_str(), 1000, 1000));
  ASSERT_EQ(0, ::chown(m_dir.file("krb5cc_1001").c_str(), 1001, 1001));
  EXPECT_EQ(std::set<std::string>({m_dir.file("krb5cc_1000") + " 1000", m_dir.file("krb5cc_1001") + " 1001"}), scan());

  KerberosContext context;
  KerberosCCColCursor cursor(context.context);
  krb5_ccache cache = nullptr;
  ASSERT_EQ(0, Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_FILE)->nextCC4Uid(cursor, context.context, &cache,
                                                                                     1001));
  EXPECT_EQ(m_dir.file("krb5cc_1001"), krb5_cc_get_name(context.context, cache));
  krb5_cc_close(context.context, cache);
  cache = nullptr;
  EXPECT_EQ(KRB5_CC_END, Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_FILE)->nextCC4Uid(
                             cursor, context.context, &cache, 1001));
  EXPECT_EQ(nullptr, cache);
}

TEST(CCacheScanTest, MissingDirectoryThrowsFromTheFirstCall) {
  vorn::Props()->setProperty(vorn::PN::KELVARD_KRB5_CCACHE_DIR, "/nonexistent-ccache-dir");
  KerberosContext context;
  KerberosCCColCursor cursor(context.context);
  krb5_ccache cache = nullptr;
  uid_t owner = 0;
  EXPECT_THROW(Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_FILE)->nextCC(cursor, context.context, &cache,
                                                                                 &owner),
               vorn::NotFoundException);
  vorn::Props()->deleteProperty(vorn::PN::KELVARD_KRB5_CCACHE_DIR);
}

TEST(CCacheScanTest, MemoryHasNoCollection) {
  KerberosContext context;
  KerberosCCColCursor cursor(context.context);
  krb5_ccache cache = nullptr;
  uid_t owner = 0;
  boost::shared_ptr<Krb5CCacheOps> ops = Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_MEMORY);
  EXPECT_EQ(KRB5_CC_END, ops->nextCC4Uid(cursor, context.context, &cache, 0));
  EXPECT_EQ(KRB5_CC_END, ops->nextCC(cursor, context.context, &cache, &owner));
  EXPECT_EQ(nullptr, cache);
  EXPECT_FALSE(cursor.started);
}

TEST_F(CCacheDirTest, IsZavCCacheOfFiles) {
  KerberosContext context;
  const struct {
    const char* name;
    bool zav;
  } cases[] = {{"FILE:/tmp/krb5cc_zav1000_AbCdEf", true}, {"FILE:/tmp/krb5cc_1000", false}};
  for (const auto& c : cases) {
    KerberosCCache cache(context.context);
    ASSERT_EQ(0, krb5_cc_resolve(context.context, c.name, &cache.cache));
    cache.closeOnRelease = true;
    EXPECT_EQ(c.zav, Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_FILE)->isZavCCache(context.context,
                                                                                           &cache.cache))
        << c.name;
  }
}

TEST_F(CCacheDirTest, OwnerChecks) {
  KerberosContext context;
  boost::shared_ptr<Krb5CCacheOps> file = Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_FILE);
  const uid_t me = ::geteuid();
  vorn_test::writeFile(m_dir.file("krb5cc_a"), "");
  ASSERT_EQ(0, ::mkfifo(m_dir.file("krb5cc_f").c_str(), 0600));
  const struct {
    const char* leaf;
    uid_t uid;
    const char* error;  // null: accepted
  } cases[] = {{"krb5cc_a", me, nullptr},
               {"krb5cc_a", me + 1, "client doesn't own cache"},
               {"krb5cc_f", me, "cache not a file"}};
  for (const auto& c : cases) {
    KerberosCCache cache(context.context);
    ASSERT_EQ(0, krb5_cc_resolve(context.context, ("FILE:" + m_dir.file(c.leaf)).c_str(), &cache.cache));
    cache.closeOnRelease = true;
    try {
      file->checkOwner(context.context, cache.cache, c.uid, 0);
      EXPECT_EQ(nullptr, c.error) << c.leaf;
    } catch (const BaseException& e) {
      ASSERT_NE(nullptr, c.error) << e.what();
      EXPECT_STREQ(c.error, e.what());
      EXPECT_EQ(1009, e.rc());
    }
  }
  KerberosCCache missing(context.context);
  ASSERT_EQ(0, krb5_cc_resolve(context.context, ("FILE:" + m_dir.file("none")).c_str(), &missing.cache));
  missing.closeOnRelease = true;
  try {
    file->checkOwner(context.context, missing.cache, me, 0);
    ADD_FAILURE() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_EQ(KRB5_FCC_NOFILE, e.rc());
    EXPECT_EQ(std::string("stat ccache:") + KerberosErrorMessage(KRB5_FCC_NOFILE), e.what());
  }
}

// A credential whose server is the given components in realm.
struct ServerCreds {
  ServerCreds(krb5_context ctx, const char* realm, const char* first, const char* second) : creds(ctx) {
    if (second)
      krb5_build_principal(ctx, &creds.creds.server, std::strlen(realm), realm, first, second, nullptr);
    else
      krb5_build_principal(ctx, &creds.creds.server, std::strlen(realm), realm, first, nullptr);
  }
  KerberosCreds creds;
};

TEST(IsTgtTest, OnlyTheOwnRealmsTicketGrantingService) {
  KerberosContext context;
  const struct {
    const char* first;
    const char* second;
    bool tgt;
  } cases[] = {{"krbtgt", "MIT.TEST", true},  {"krbtgt", "OTHER.TEST", false}, {"krbtgt", nullptr, false},
               {"host", "MIT.TEST", false},   {"krb", "MIT.TEST", false},      {"", "MIT.TEST", false},
               {"krbtgtx", "MIT.TEST", false}, {"krbtgt", "MIT.TES", false}};
  for (const auto& c : cases) {
    ServerCreds creds(context.context, "MIT.TEST", c.first, c.second);
    EXPECT_EQ(c.tgt, isTGT(creds.creds.creds)) << c.first << "/" << (c.second ? c.second : "");
  }
}

TEST(UnlinkGuardTest, RemovesUnlessCleared) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("a"), "x");
  vorn_test::writeFile(dir.file("b"), "x");
  { vorn::UnlinkGuard guard(dir.file("a")); }
  {
    vorn::UnlinkGuard guard(dir.file("b"));
    guard.path.clear();
  }
  EXPECT_NE(0, ::access(dir.file("a").c_str(), F_OK));
  EXPECT_EQ(0, ::access(dir.file("b").c_str(), F_OK));
}

// The FILE kind's directory choice and the removal of caches, with the
// log in a private /var/log.
class CCacheLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/log", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs(m_dir.path(), &err)) << err;
  }
  void TearDown() override {
    m_mounts.undo();
    vorn::Props(false, true);
  }
  void configure(const std::string& extra) {
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n" + extra));
  }
  std::vector<std::string> lines(const char* logger = "base.kerberos.krb5cacheops") {
    return log_testing::loggerLines(logger);
  }
  std::string all() { return vorn_test::readFile(log_testing::TEST_LOG);
  }

  vorn_test::TempDir m_dir;
  vorn_test::Mounts m_mounts;
};

TEST_F(CCacheLogTest, SecureCheckDecidesTheDirectory) {
  const struct {
    const char* name;
    mode_t mode;
    const char* check;  // null: key absent
    bool kept;
  } cases[] = {{"sticky", 01777, "yes", true},
               {"nosticky", 0777, "true", false},
               {"nosticky", 0777, nullptr, true},
               {"nosticky", 0777, "off", true}};
  Krb5CCacheOpsFile file;
  for (const auto& c : cases) {
    const std::string dir = m_dir.file(c.name);
    ::mkdir(dir.c_str(), 0700);
    ASSERT_EQ(0, ::chmod(dir.c_str(), c.mode));
    ::unlink(log_testing::TEST_LOG);
    configure("kelvard.krb5.ccache.dir: " + dir + "\n" +
              (c.check ? std::string("kelvard.krb5.ccache.dir.secure.usable.check: ") + c.check + "\n" : ""));
    EXPECT_EQ(c.kept ? dir : "/tmp", file.getKrb5CCacheDir()) << c.name << " " << (c.check ? c.check : "absent");
    const std::string warn = "WARN Configured kerberos ccache directory " + dir +
                             " does not meet security requirements. Fall back to use library default ccache directory";
    EXPECT_EQ(!c.kept, log_testing::contains(lines(), warn)) << log_testing::joined(lines());
    const std::string diag =
        "DIAG It is configured not to do the secure and usable check for configured kerberos ccache directory " + dir;
    const bool checked = c.check && (std::string(c.check) == "yes" || std::string(c.check) == "true");
    EXPECT_EQ(!checked, log_testing::contains(lines(), diag))
        << all();
  }
}

TEST_F(CCacheLogTest, CleanupRemovesFilesAndDestroysOtherCaches) {
  configure("");
  const std::string path = m_dir.file("krb5cc_zav1001_AbCdEf");
  vorn_test::writeFile(path, "x");
  Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_FILE)->cleanup("FILE:" + path, "bob");
  EXPECT_NE(0, ::access(path.c_str(), F_OK));
  EXPECT_TRUE(log_testing::contains(lines(), "DEBUG removed credentials cache " + path + " for user bob"))
      << log_testing::joined(lines());
  // A missing file is no error.
  EXPECT_NO_THROW(Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_FILE)->cleanup("FILE:" + path, "bob"));

  // The root kind destroys what resolves and logs what does not.
  {
    KerberosContext context;
    KerberosCCache memory(context.context);
    ASSERT_EQ(0, krb5_cc_resolve(context.context, "MEMORY:cleanup", &memory.cache));
    memory.closeOnRelease = true;
    krb5_principal p = nullptr;
    ASSERT_EQ(0, krb5_parse_name(context.context, "bob@MEM.TEST", &p));
    KrbPrincipalPtr holder(p, KrbPrincipalDeleter{context.context});
    ASSERT_EQ(0, krb5_cc_initialize(context.context, memory.cache, p));
    Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_MEMORY)->cleanup("MEMORY:cleanup", "bob");
    krb5_principal after = nullptr;
    EXPECT_NE(0, krb5_cc_get_principal(context.context, memory.cache, &after));
  }
  Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_KCM)->cleanup("BOGUS:x", "bob");
  EXPECT_TRUE(log_testing::contains(lines(),
                                    "DIAG Fail to resolve ccache BOGUS:x (rc=" + std::to_string(KRB5_CC_UNKNOWN_TYPE) +
                                        ")"))
      << all();
}

}  // namespace
