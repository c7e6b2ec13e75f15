// In-memory credential caches: the naming rule.
#include "juvo/base/include/MemoryCCache.h"

#include <cstdint>
#include <cstdio>
#include <string>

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

}  // namespace
