// The KCM cache kind and the status and owner additions against the KCM
// daemon stand-in: unique names, zav names, owners, the collection scan.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/krb5cacheops.h"
#include "krb5-ext/include/ccache_ext.h"
#include "support/kcm_testing.h"
#include "support/testenv.h"

namespace {

class KcmTest : public ::testing::Test {
 protected:
  void SetUp() override { startDaemon({}); }
  void TearDown() override {
    m_ctx.reset();
    ::unsetenv("KRB5_CONFIG");
    ::unsetenv("KRB5CCNAME");
  }
  void startDaemon(const std::vector<std::string>& options) {
    m_ctx.reset();
    m_kcm.reset(new kcm_testing::KcmStandin());
    ASSERT_TRUE(m_kcm->start(KCM_STANDIN, options));
    ::setenv("KRB5_CONFIG", m_kcm->writeProfile().c_str(), 1);
    ::setenv("KRB5CCNAME", "KCM:", 1);
    m_ctx.reset(new KerberosContext());
  }
  krb5_context ctx() { return m_ctx->context; }

  // An initialised KCM cache of the name holding one credential for
  // principal@KCM.TEST, given to uid:uid.
  void makeCache(const std::string& name, uid_t uid) {
    KerberosCCache cache(ctx());
    ASSERT_EQ(0, krb5_cc_resolve(ctx(), ("KCM:" + name).c_str(), &cache.cache));
    cache.closeOnRelease = true;
    krb5_principal client = nullptr;
    ASSERT_EQ(0, krb5_parse_name(ctx(), ("user" + std::to_string(uid) + "@KCM.TEST").c_str(), &client));
    KrbPrincipalPtr holder(client, KrbPrincipalDeleter{ctx()});
    ASSERT_EQ(0, krb5_cc_initialize(ctx(), cache.cache, client));
    KerberosCreds creds(ctx());
    ASSERT_EQ(0, krb5_copy_principal(ctx(), client, &creds.creds.client));
    ASSERT_EQ(0, krb5_build_principal(ctx(), &creds.creds.server, 8, "KCM.TEST", "krbtgt", "KCM.TEST", nullptr));
    creds.creds.times.endtime = static_cast<krb5_timestamp>(::time(nullptr) + 3600);
    ASSERT_EQ(0, krb5_cc_store_cred(ctx(), cache.cache, &creds.creds));
    if (uid != ::geteuid()) {
      ASSERT_EQ(0, krb5_cc_chown(ctx(), cache.cache, uid, uid));
    }
  }

  std::unique_ptr<kcm_testing::KcmStandin> m_kcm;
  std::unique_ptr<KerberosContext> m_ctx;
};

TEST_F(KcmTest, UniqueNameTakesTheDaemonsSuffixForTheUser) {
  uid_t uid = 1000;
  std::string name;
  Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_KCM)->genUniqueName(ctx(), &uid, name);
  ASSERT_EQ("KCM:1000:", name.substr(0, 9)) << name;
  const std::string suffix = name.substr(9);
  EXPECT_EQ(4u, suffix.size()) << name;
  // The daemon made "<own uid>:<suffix>" for the calling process.
  KerberosCCColCursor cursor(ctx());
  std::set<std::string> names;
  for (;;) {
    krb5_ccache cache = nullptr;
    if (krb5_cccol_cursor_next(ctx(), cursor.cursor, &cache) != 0 || !cache) break;
    names.insert(std::string(krb5_cc_get_type(ctx(), cache)) + ":" + krb5_cc_get_name(ctx(), cache));
    krb5_cc_close(ctx(), cache);
  }
  EXPECT_EQ(1u, names.count("KCM:" + std::to_string(::geteuid()) + ":" + suffix)) << testing::PrintToString(names);
}

TEST_F(KcmTest, UniqueNameFromTheLibrarysResidual) {
  const struct {
    const char* residual;
    const char* name;
  } cases[] = {{"0:7a1b", "KCM:1000:7a1b"}, {"0", "KCM:1000:"}, {"0:a:b", "KCM:1000:b"}};
  for (const auto& c : cases) {
    startDaemon({"--gen-name", c.residual});
    uid_t uid = 1000;
    std::string name;
    Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_KCM)->genUniqueName(ctx(), &uid, name);
    EXPECT_EQ(c.name, name) << c.residual;
  }
}

TEST_F(KcmTest, ZavNamesHaveAnInnerColon) {
  const struct {
    const char* name;
    bool zav;
  } cases[] = {{"KCM:1000", false}, {"KCM::x", false}, {"KCM:x:", false}, {"KCM:1000:x", true}};
  for (const auto& c : cases) {
    KerberosCCache cache(ctx());
    ASSERT_EQ(0, krb5_cc_resolve(ctx(), c.name, &cache.cache)) << c.name;
    cache.closeOnRelease = true;
    EXPECT_EQ(c.zav, Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_KCM)->isZavCCache(ctx(), &cache.cache))
        << c.name;
  }
}

TEST_F(KcmTest, OwnerChangeAndStatus) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a cache to another uid needs root";
  makeCache("1000", 1000);
  KerberosCCache cache(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), "KCM:1000", &cache.cache));
  cache.closeOnRelease = true;
  krb5_cc_stat_t st = nullptr;
  ASSERT_EQ(0, krb5_cc_stat(ctx(), cache.cache, &st));
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  EXPECT_EQ(0, krb5_cc_stat_owner(st, &uid, &gid));
  EXPECT_EQ(0, krb5_cc_stat_mode(st, &mode));
  krb5_cc_stat_free(ctx(), st);
  EXPECT_EQ(1000u, uid);
  EXPECT_EQ(1000u, gid);
  EXPECT_EQ(0600u, mode);

  boost::shared_ptr<Krb5CCacheOps> kcm = Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_KCM);
  EXPECT_NO_THROW(kcm->checkOwner(ctx(), cache.cache, 1000, 0));
  try {
    kcm->checkOwner(ctx(), cache.cache, 1001, 0);
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_STREQ("client doesn't own cache", e.what());
    EXPECT_EQ(1009, e.rc());
  }
}

TEST_F(KcmTest, ScanYieldsTheKcmCachesOfTheUid) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving caches to other uids needs root";
  makeCache("1000", 1000);
  makeCache("1000:ab12", 1000);
  makeCache("1001", 1001);
  // A cache of another type in the same collection is never returned.
  KerberosCCache memory(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), "MEMORY:kcm-scan", &memory.cache));
  memory.destroyOnRelease = true;
  krb5_principal p = nullptr;
  ASSERT_EQ(0, krb5_parse_name(ctx(), "m@KCM.TEST", &p));
  KrbPrincipalPtr holder(p, KrbPrincipalDeleter{ctx()});
  ASSERT_EQ(0, krb5_cc_initialize(ctx(), memory.cache, p));

  boost::shared_ptr<Krb5CCacheOps> kcm = Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_KCM);
  KerberosCCColCursor all(ctx());
  std::set<std::string> found;
  for (;;) {
    krb5_ccache cache = nullptr;
    uid_t owner = 0;
    if (kcm->nextCC(all, ctx(), &cache, &owner) != 0) {
      EXPECT_EQ(nullptr, cache);
      break;
    }
    found.insert(std::string(krb5_cc_get_name(ctx(), cache)) + " " + std::to_string(owner));
    krb5_cc_close(ctx(), cache);
  }
  EXPECT_EQ(std::set<std::string>({"1000 1000", "1000:ab12 1000", "1001 1001"}), found);

  KerberosCCColCursor mine(ctx());
  found.clear();
  for (;;) {
    krb5_ccache cache = nullptr;
    if (kcm->nextCC4Uid(mine, ctx(), &cache, 1000) != 0) break;
    found.insert(krb5_cc_get_name(ctx(), cache));
    krb5_cc_close(ctx(), cache);
  }
  EXPECT_EQ(std::set<std::string>({"1000", "1000:ab12"}), found);
}

TEST_F(KcmTest, ShortStatusReplyIsAnIoError) {
  startDaemon({"--short-stat"});
  makeCache(std::to_string(::geteuid()), ::geteuid());
  KerberosCCache cache(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), ("KCM:" + std::to_string(::geteuid())).c_str(), &cache.cache));
  cache.closeOnRelease = true;
  krb5_cc_stat_t st = nullptr;
  EXPECT_EQ(KRB5_CC_IO, krb5_cc_stat(ctx(), cache.cache, &st));
  EXPECT_EQ(KRB5_CC_IO, krb5_cc_stat_owner(st, nullptr, nullptr));
  krb5_cc_stat_free(ctx(), st);
}

TEST_F(KcmTest, NoDaemonIsReported) {
  m_kcm->stop();
  ::unlink(m_kcm->socket().c_str());
  KerberosCCache cache(ctx());
  EXPECT_EQ(KRB5_KCM_NO_SERVER, krb5_cc_resolve(ctx(), "KCM:1000", &cache.cache));
}

}  // namespace
