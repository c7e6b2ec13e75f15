// In-memory credential caches: the naming rule and the private cache object.
#include "juvo/base/include/MemoryCCache.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(MakeMemoryCCacheName, IsMemoryPrefixAndPointerText) {
  int a = 0;
  int b = 0;
  char expected[64];
  std::snprintf(expected, sizeof(expected), "MEMORY:%p", static_cast<void*>(&a));
  EXPECT_EQ(expected, makeMemoryCCacheName(&a));
  EXPECT_NE(makeMemoryCCacheName(&a), makeMemoryCCacheName(&b));
  EXPECT_EQ("MEMORY:0x1234", makeMemoryCCacheName(reinterpret_cast<const void*>(0x1234)));
  EXPECT_LE(makeMemoryCCacheName(reinterpret_cast<const void*>(~static_cast<uintptr_t>(0))).size(), 49u);
}

class MemoryCCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, krb5_parse_name(ctx(), "alice@MEM.TEST", &m_client));
  }
  void TearDown() override { krb5_free_principal(ctx(), m_client); }
  krb5_context ctx() { return m_context.context; }

  // A credential of alice for the service name (host/<name>).
  std::unique_ptr<KerberosCreds> creds(const char* service) {
    std::unique_ptr<KerberosCreds> c(new KerberosCreds(ctx()));
    EXPECT_EQ(0, krb5_copy_principal(ctx(), m_client, &c->creds.client));
    EXPECT_EQ(0, krb5_build_principal(ctx(), &c->creds.server, 8, "MEM.TEST", "host", service, nullptr));
    return c;
  }
  // The server second components of every credential of the cache.
  std::vector<std::string> services(krb5_ccache cache) {
    std::vector<std::string> names;
    KerberosCCacheCursor cursor(ctx(), cache);
    KerberosCreds c(ctx());
    while (cursor.next(&c.creds) == 0) {
      names.emplace_back(c.creds.server->data[1].data, c.creds.server->data[1].length);
      c.reset();
    }
    return names;
  }

  KerberosContext m_context;
  krb5_principal m_client = nullptr;
};

TEST_F(MemoryCCacheTest, TwoObjectsHaveTheirOwnCaches) {
  MemoryCCache first(ctx(), m_client);
  MemoryCCache second(ctx(), m_client);
  EXPECT_EQ(makeMemoryCCacheName(&first), first.name);
  EXPECT_NE(first.name, second.name);
  first.store(&creds("a")->creds);
  EXPECT_EQ(std::vector<std::string>({"a"}), services(first.cache));
  EXPECT_TRUE(services(second.cache).empty());
  EXPECT_TRUE(krb5_principal_compare(ctx(), first.principal.get(), m_client));
  EXPECT_NE(m_client, first.principal.get());
}

TEST_F(MemoryCCacheTest, ReinitializeKeepsOnlyTheNewCredential) {
  MemoryCCache cache(ctx(), m_client);
  for (const char* s : {"a", "b", "c"}) cache.store(&creds(s)->creds);
  EXPECT_EQ(3u, services(cache.cache).size());
  cache.reinitialize(&creds("d")->creds);
  EXPECT_EQ(std::vector<std::string>({"d"}), services(cache.cache));
}

TEST_F(MemoryCCacheTest, CopyToMakesTheCallersOwnCache) {
  MemoryCCache cache(ctx(), m_client);
  krb5_ccache empty = nullptr;
  cache.copyTo(&empty);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(makeMemoryCCacheName(&empty), std::string("MEMORY:") + krb5_cc_get_name(ctx(), empty));
  EXPECT_TRUE(services(empty).empty());
  krb5_cc_destroy(ctx(), empty);

  cache.store(&creds("a")->creds);
  cache.store(&creds("b")->creds);
  krb5_ccache copy = nullptr;
  cache.copyTo(&copy);
  EXPECT_EQ(std::vector<std::string>({"a", "b"}), services(copy));
  krb5_principal p = nullptr;
  ASSERT_EQ(0, krb5_cc_get_principal(ctx(), copy, &p));
  EXPECT_TRUE(krb5_principal_compare(ctx(), p, m_client));
  krb5_free_principal(ctx(), p);
  krb5_cc_destroy(ctx(), copy);
}

TEST_F(MemoryCCacheTest, DestructionTakesTheCredentialsAlong) {
  std::string name;
  {
    MemoryCCache cache(ctx(), m_client);
    cache.store(&creds("a")->creds);
    name = cache.name;
  }
  krb5_ccache again = nullptr;
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), name.c_str(), &again));
  krb5_principal p = nullptr;
  EXPECT_NE(0, krb5_cc_get_principal(ctx(), again, &p));
  krb5_cc_close(ctx(), again);
}

}  // namespace
