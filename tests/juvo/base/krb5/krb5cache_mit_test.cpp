// The TGT tests, scans and owners of credential caches filled by the MIT KDC
// of tests/peers/ that the cases share (in the program's network namespace), with FILE caches in a
// private /tmp and KCM caches in the KCM daemon stand-in.
#include "juvo/base/include/krb5cache.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/base/include/krb5cacheops.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "krb5-ext/include/ccache_ext.h"
#include "support/dns_testing.h"
#include "support/kcm_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/testenv.h"

namespace {

// The KDC that every case of this program joins.
const mit_kdc_testing::SharedMitKdc g_kdc;

class MitCCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs(m_caches.path(), &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    ::chmod(m_caches.path().c_str(), 01777);
    vorn_test::writeFile("/etc/morvex/morvex.conf", "kelvard.krb5.ccache.dir: " + m_caches.path() + "\n");
    vorn::Props(false, true);
    ASSERT_TRUE(m_kcm.start(KCM_STANDIN));
    m_conf = m_kdc.kdcFile("krb5.conf") + ":" + m_kcm.writeProfile();
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ::setenv("KRB5CCNAME", ("FILE:" + m_caches.file("default")).c_str(), 1);
    m_ctx.reset(new KerberosContext());
    ASSERT_EQ(0, krb5_parse_name(ctx(), "alice@MIT.TEST", &m_alice));
    m_tgt.reset(new KerberosCreds(ctx()));
    ASSERT_EQ(0, krb5_get_init_creds_password(ctx(), &m_tgt->creds, m_alice, m_kdc.password().c_str(), nullptr,
                                              nullptr, 0, nullptr, nullptr));
  }
  void TearDown() override {
    m_tgt.reset();
    if (m_alice) krb5_free_principal(ctx(), m_alice);
    m_ctx.reset();
    ::unsetenv("KRB5_CONFIG");
    ::unsetenv("KRB5CCNAME");
  }
  krb5_context ctx() { return m_ctx->context; }

  // A cache of the name, initialised for alice, holding copies of creds.
  void fill(const std::string& name, std::initializer_list<const krb5_creds*> creds) {
    KerberosCCache cache(ctx());
    ASSERT_EQ(0, krb5_cc_resolve(ctx(), name.c_str(), &cache.cache));
    cache.closeOnRelease = true;
    ASSERT_EQ(0, krb5_cc_initialize(ctx(), cache.cache, m_alice));
    for (const krb5_creds* c : creds) ASSERT_EQ(0, krb5_cc_store_cred(ctx(), cache.cache, const_cast<krb5_creds*>(c)));
  }
  // The real TGT ending at end.
  std::unique_ptr<KerberosCreds> tgtEnding(krb5_timestamp end) {
    std::unique_ptr<KerberosCreds> copy(new KerberosCreds(ctx()));
    krb5_creds* c = nullptr;
    EXPECT_EQ(0, krb5_copy_creds(ctx(), &m_tgt->creds, &c));
    copy->creds = *c;
    std::free(c);  // the contents now belong to copy
    copy->creds.times.endtime = end;
    return copy;
  }
  // A service ticket for HTTP/www.mit.test obtained with the TGT.
  std::unique_ptr<KerberosCreds> serviceTicket() {
    fill("MEMORY:tgs", {&m_tgt->creds});
    KerberosCCache cache(ctx());
    EXPECT_EQ(0, krb5_cc_resolve(ctx(), "MEMORY:tgs", &cache.cache));
    cache.destroyOnRelease = true;
    KerberosCreds in(ctx());
    EXPECT_EQ(0, krb5_copy_principal(ctx(), m_alice, &in.creds.client));
    EXPECT_EQ(0, krb5_parse_name(ctx(), "HTTP/www.mit.test@MIT.TEST", &in.creds.server));
    krb5_creds* out = nullptr;
    EXPECT_EQ(0, krb5_get_credentials(ctx(), 0, cache.cache, &in.creds, &out));
    std::unique_ptr<KerberosCreds> ticket(new KerberosCreds(ctx()));
    if (out) {
      ticket->creds = *out;
      std::free(out);
    }
    return ticket;
  }

  // FILE name of a cache in the cache directory.
  std::string file(const std::string& leaf) const { return "FILE:" + m_caches.file(leaf); }

  vorn_test::TempDir m_caches;
  vorn_test::Mounts m_mounts;
  mit_kdc_testing::MitKdc m_kdc;
  kcm_testing::KcmStandin m_kcm;
  std::string m_conf;
  std::unique_ptr<KerberosContext> m_ctx;
  krb5_principal m_alice = nullptr;
  std::unique_ptr<KerberosCreds> m_tgt;
};

TEST_F(MitCCacheTest, TgtValidityFollowsEndTimeAndRealm) {
  fill(file("krb5cc_real"), {&m_tgt->creds});
  krb5_creds* copy = nullptr;
  EXPECT_TRUE(validateCCache(file("krb5cc_real"), &copy));
  ASSERT_NE(nullptr, copy);
  EXPECT_TRUE(krb5_principal_compare(ctx(), copy->server, m_tgt->creds.server));
  krb5_free_creds(ctx(), copy);

  const time_t now = ::time(nullptr);
  fill(file("krb5cc_expired"), {&tgtEnding(static_cast<krb5_timestamp>(now))->creds});
  EXPECT_FALSE(validateCCache(file("krb5cc_expired")));

  // One second left: accepted (retried when the clock's second turned over).
  bool accepted = false;
  for (int attempt = 0; attempt < 3 && !accepted; ++attempt) {
    const time_t before = ::time(nullptr);
    fill(file("krb5cc_second"), {&tgtEnding(static_cast<krb5_timestamp>(before + 1))->creds});
    accepted = validateCCache(file("krb5cc_second"));
    if (!accepted && ::time(nullptr) == before) break;
  }
  EXPECT_TRUE(accepted);

  // The TGT of another realm in a cache of an MIT.TEST principal.
  std::unique_ptr<KerberosCreds> cross = tgtEnding(static_cast<krb5_timestamp>(now + 3600));
  krb5_free_principal(ctx(), cross->creds.server);
  ASSERT_EQ(0, krb5_build_principal(ctx(), &cross->creds.server, 10, "OTHER.TEST", "krbtgt", "OTHER.TEST", nullptr));
  ASSERT_TRUE(isTGT(cross->creds));
  fill(file("krb5cc_cross"), {&cross->creds});
  EXPECT_FALSE(validateCCache(file("krb5cc_cross")));

  EXPECT_FALSE(validateCCache(file("krb5cc_missing")));
  try {
    validateCCache("BOGUS:/tmp/x");
    ADD_FAILURE() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_EQ(KRB5_CC_UNKNOWN_TYPE, e.rc());
    EXPECT_EQ(std::string("resolve cache:") + KerberosErrorMessage(KRB5_CC_UNKNOWN_TYPE), e.what());
  }
}

TEST_F(MitCCacheTest, EncryptionTypeAndTimesOfTheTgt) {
  std::unique_ptr<KerberosCreds> service = serviceTicket();
  ASSERT_NE(nullptr, service->creds.server);
  fill(file("krb5cc_services"), {&service->creds});
  fill(file("krb5cc_both"), {&service->creds, &tgtEnding(1)->creds});

  KerberosCCache services(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), file("krb5cc_services").c_str(), &services.cache));
  services.closeOnRelease = true;
  try {
    getEncTypeFromCache(ctx(), services);
    ADD_FAILURE() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_STREQ("getEncTypeFromCache found no TGT credentials", e.what());
    EXPECT_EQ(-1765328196, e.rc());
  }
  int enctype = 0;
  int authtime = 0;
  EXPECT_FALSE(isKrb5CC(ctx(), services.cache, enctype, authtime));

  // An expired TGT still tells its key type and authentication time.
  KerberosCCache both(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), file("krb5cc_both").c_str(), &both.cache));
  both.closeOnRelease = true;
  EXPECT_EQ(m_tgt->creds.keyblock.enctype, getEncTypeFromCache(ctx(), both));
  ASSERT_TRUE(isKrb5CC(ctx(), both.cache, enctype, authtime));
  EXPECT_EQ(m_tgt->creds.keyblock.enctype, enctype);
  EXPECT_EQ(m_tgt->creds.times.authtime, authtime);
  EXPECT_FALSE(validTgt(ctx(), both.cache));

  KerberosCreds empty(ctx());
  try {
    getEncTypeFromCreds(ctx(), &empty.creds);
    ADD_FAILURE() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_STREQ("getEncTypeFromCreds recieved empty credentials", e.what());
    EXPECT_EQ(-1765328241, e.rc());
  }
}

TEST_F(MitCCacheTest, PrincipalAndContentOfCaches) {
  fill(file("krb5cc_real"), {&m_tgt->creds});
  fill(file("krb5cc_empty"), {});
  vorn_test::writeFile(m_caches.file("krb5cc_blank"), "");
  EXPECT_EQ("alice@MIT.TEST", GetUPN(file("krb5cc_real")));
  EXPECT_EQ("", GetUPN(file("krb5cc_missing")));
  EXPECT_EQ("", GetUPN(file("krb5cc_blank")));
  EXPECT_TRUE(updateUserCCacheHelper(ctx(), file("krb5cc_real")));
  EXPECT_FALSE(updateUserCCacheHelper(ctx(), file("krb5cc_empty")));
  EXPECT_FALSE(updateUserCCacheHelper(ctx(), file("krb5cc_missing")));
  EXPECT_FALSE(updateUserCCacheHelper(ctx(), ""));
}

TEST_F(MitCCacheTest, ScanOfKinitCachesOfSeveralUids) {
  // kinit (the library's own tool) fills the caches; they are then given to
  // their users.
  const std::string keytab = m_kdc.kdcFile("http.keytab");
  for (const char* uid : {"1000", "1001"}) {
    const std::string out = vorn_test::commandOutput("KRB5_CONFIG=" + m_conf + " kinit -k -t " + keytab +
                                                     " -c " + file("krb5cc_") + uid +
                                                     " HTTP/www.mit.test 2>&1; echo rc=$?");
    ASSERT_NE(std::string::npos, out.find("rc=0")) << out;
    ASSERT_EQ(0, ::chown(m_caches.file(std::string("krb5cc_") + uid).c_str(), std::atoi(uid), std::atoi(uid)));
  }
  ASSERT_EQ(0, ::symlink(m_caches.file("krb5cc_1001").c_str(), m_caches.file("krb5cc_link1000").c_str()));
  ASSERT_EQ(0, ::lchown(m_caches.file("krb5cc_link1000").c_str(), 1000, 1000));

  boost::shared_ptr<Krb5CCacheOps> file = Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_FILE);
  KerberosCCColCursor cursor(ctx());
  std::set<std::string> found;
  for (;;) {
    KerberosCCache cache(ctx());
    if (file->nextCC4Uid(cursor, ctx(), &cache.cache, 1000) != 0) break;
    cache.closeOnRelease = true;
    found.insert(krb5_cc_get_name(ctx(), cache.cache));
    EXPECT_TRUE(validTgt(ctx(), cache.cache));
    EXPECT_NO_THROW(file->checkOwner(ctx(), cache.cache, 1000, 0));
  }
  EXPECT_EQ(std::set<std::string>({m_caches.file("krb5cc_1000")}), found);
}

TEST_F(MitCCacheTest, KinitAndKlistThroughTheKcmDaemon) {
  const std::string keytab = m_kdc.kdcFile("http.keytab");
  const std::string env = "KRB5_CONFIG=" + m_conf + " KRB5CCNAME=KCM:0 ";
  std::string out = vorn_test::commandOutput(env + "kinit -k -t " + keytab + " HTTP/www.mit.test 2>&1; echo rc=$?");
  ASSERT_NE(std::string::npos, out.find("rc=0")) << out;
  out = vorn_test::commandOutput(env + "klist -c KCM:0 2>&1; echo rc=$?");
  EXPECT_NE(std::string::npos, out.find("Default principal: HTTP/www.mit.test@MIT.TEST")) << out;
  EXPECT_NE(std::string::npos, out.find("krbtgt/MIT.TEST@MIT.TEST")) << out;
  EXPECT_NE(std::string::npos, out.find("rc=0")) << out;

  // The same cache through the library: a valid TGT, given to uid 1000 with
  // request 13 and reported so by request 30.
  EXPECT_TRUE(validateCCache("KCM:0"));
  KerberosCCache cache(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), "KCM:0", &cache.cache));
  cache.closeOnRelease = true;
  ASSERT_EQ(0, krb5_cc_chown(ctx(), cache.cache, 1000, 1000));
  boost::shared_ptr<Krb5CCacheOps> kcm = Krb5CredentialsCache::instance().getOps(KRB5_CCACHE_KCM);
  EXPECT_NO_THROW(kcm->checkOwner(ctx(), cache.cache, 1000, 0));
  EXPECT_THROW(kcm->checkOwner(ctx(), cache.cache, 0, 0), BaseException);
}

}  // namespace
