// The program's random(), rand(), srandom() and srand() replace the C
// library's for every library in the process: a library loaded at run time
// draws from the same 48-bit generator, seeded through the program's own
// functions.
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

typedef long (*RandomFn)();
typedef int (*RandFn)();
typedef void (*SeedFn)(unsigned);

// The first n values of the 48-bit generator seeded with seed.
std::vector<long> lcgSequence(long seed, int n) {
  ::srand48(seed);
  std::vector<long> values;
  for (int i = 0; i < n; ++i) values.push_back(::lrand48());
  return values;
}

// The library of the tests, loaded as a plug-in would be.
class LoadedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    m_handle = ::dlopen(JUVO_RANDOM_LIB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_handle, nullptr) << ::dlerror();
    m_random = reinterpret_cast<RandomFn>(::dlsym(m_handle, "exports_lib_random"));
    m_rand = reinterpret_cast<RandFn>(::dlsym(m_handle, "exports_lib_rand"));
    m_srandom = reinterpret_cast<SeedFn>(::dlsym(m_handle, "exports_lib_srandom"));
    ASSERT_TRUE(m_random && m_rand && m_srandom);
  }
  void TearDown() override {
    if (m_handle) ::dlclose(m_handle);
  }

  void* m_handle = nullptr;
  RandomFn m_random = nullptr;
  RandFn m_rand = nullptr;
  SeedFn m_srandom = nullptr;
};

// First in this file: it needs a process in which nothing has drawn or
// seeded yet (every test runs in a process of its own under CTest).
TEST(ExportedRandom, UnseededGeneratorIsSeededFromTheClockOnce) {
  const time_t before = ::time(nullptr);
  const long first = ::random();
  const long second = ::random();
  const time_t after = ::time(nullptr);
  bool matched = false;
  for (time_t t = before; t <= after && !matched; ++t) {
    std::vector<long> expected = lcgSequence(static_cast<long>(t), 2);
    matched = first == expected[0] && second == expected[1];
  }
  EXPECT_TRUE(matched) << "seeded once with the current time, then continued";
}

TEST(ExportedRandom, SeedGivesTheSameSequenceEveryRun) {
  ::srandom(42);
  const long a = ::random();
  const long b = ::random();
  std::vector<long> expected = lcgSequence(42, 2);
  EXPECT_EQ(a, expected[0]);
  EXPECT_EQ(b, expected[1]);
  EXPECT_GE(a, 0);
  EXPECT_LT(a, 1L << 31);

  ::srand(42);
  EXPECT_EQ(::rand(), static_cast<int>(expected[0]));
  EXPECT_EQ(::rand(), static_cast<int>(expected[1]));
}

TEST(ExportedRandom, DiffersFromTheCLibrarysOwnGenerator) {
  // The C library's functions stay reachable behind ours: the test only
  // means something when the two generators give different sequences.
  auto libcSrandom = reinterpret_cast<SeedFn>(::dlsym(RTLD_NEXT, "srandom"));
  auto libcRandom = reinterpret_cast<RandomFn>(::dlsym(RTLD_NEXT, "random"));
  ASSERT_TRUE(libcSrandom && libcRandom);
  ASSERT_NE(reinterpret_cast<void*>(libcRandom), reinterpret_cast<void*>(&::random));
  libcSrandom(42);
  const long libc = libcRandom();
  EXPECT_NE(libc, lcgSequence(42, 1)[0]);
}

TEST_F(LoadedLibrary, LibraryDrawsFromTheProgramsGenerator) {
  ::srandom(42);
  std::vector<long> expected = lcgSequence(42, 3);
  ::srandom(42);
  EXPECT_EQ(m_random(), expected[0]);
  EXPECT_EQ(::random(), expected[1]) << "one generator shared by program and library";
  EXPECT_EQ(m_rand(), static_cast<int>(expected[2]));
}

TEST_F(LoadedLibrary, LibrarySeedsTheProgramsGenerator) {
  std::vector<long> expected = lcgSequence(7, 2);
  m_srandom(7);
  EXPECT_EQ(::random(), expected[0]);
  EXPECT_EQ(m_random(), expected[1]);
}

}  // namespace
