// UTF-8 <-> UCS-2 conversion: unit encodings, byte orders, dropped sequences,
// truncated input at the end of a buffer and allocation failures.
#include "juvo/util/include/utf8.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/strutil.h"

namespace {

typedef std::vector<uint8_t> Bytes;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// The bytes of a UTF-8 result, checking the terminating NUL.
Bytes utf8Result(char* out, size_t len) {
  std::unique_ptr<char, FreeDeleter> hold(out);
  EXPECT_NE(out, nullptr);
  if (out == nullptr) return Bytes();
  EXPECT_EQ(out[len], '\0');
  return Bytes(out, out + len);
}

// The bytes of a UCS-2 result as they lie in memory.
Bytes ucs2Result(unichar* out, size_t count) {
  std::unique_ptr<unichar, FreeDeleter> hold(out);
  EXPECT_NE(out, nullptr);
  if (out == nullptr) return Bytes();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(out);
  return Bytes(p, p + 2 * count);
}

// Decodes input placed in a heap block of exactly its size, so that a read
// past the end is caught by the address sanitizer.
Bytes decode(const Bytes& input, int order) {
  std::unique_ptr<char[]> exact(new char[input.size() + 1]);
  if (!input.empty()) std::memcpy(exact.get(), input.data(), input.size());
  unichar* out = nullptr;
  size_t count = 99;
  EXPECT_EQ(utf8ToUcs2Order(exact.get(), input.size(), &out, &count, order), 0);
  return ucs2Result(out, count);
}

using vorn::hostIsBigEndian;

struct UnitCase {
  uint16_t unit;
  Bytes utf8;
};

class UnitEncoding : public ::testing::TestWithParam<UnitCase> {};

TEST_P(UnitEncoding, EncodesAndDecodesOneUnit) {
  const UnitCase& c = GetParam();
  char* out = nullptr;
  size_t len = 0;
  ASSERT_EQ(ucs2ToUtf8(&c.unit, 1, &out, &len), 0);
  EXPECT_EQ(utf8Result(out, len), c.utf8);

  const Bytes le = {static_cast<uint8_t>(c.unit & 0xFF), static_cast<uint8_t>(c.unit >> 8)};
  EXPECT_EQ(decode(c.utf8, UCS2_LITTLE_ENDIAN), le);
}

INSTANTIATE_TEST_SUITE_P(
    Ucs2, UnitEncoding,
    ::testing::Values(UnitCase{0x0000, {0x00}}, UnitCase{0x0041, {0x41}}, UnitCase{0x007F, {0x7F}},
                      UnitCase{0x0080, {0xC2, 0x80}}, UnitCase{0x00E9, {0xC3, 0xA9}},
                      UnitCase{0x07FF, {0xDF, 0xBF}}, UnitCase{0x0800, {0xE0, 0xA0, 0x80}},
                      UnitCase{0x20AC, {0xE2, 0x82, 0xAC}},
                      // Surrogates are plain units, each on its own.
                      UnitCase{0xD800, {0xED, 0xA0, 0x80}}, UnitCase{0xDFFF, {0xED, 0xBF, 0xBF}},
                      UnitCase{0xFFFF, {0xEF, 0xBF, 0xBF}}));

TEST(Ucs2ToUtf8, LittleEndianBytesOfThreeCharacters) {
  const uint8_t in[] = {0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20};
  char* out = nullptr;
  size_t len = 0;
  ASSERT_EQ(ucs2BufToUtf8(in, sizeof in, &out, &len, UCS2_LITTLE_ENDIAN), 0);
  EXPECT_EQ(len, 6u);
  EXPECT_EQ(utf8Result(out, len), Bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
}

TEST(Ucs2ToUtf8, BigEndianBytesGiveTheSameText) {
  const uint8_t in[] = {0x00, 0x41, 0x00, 0xE9, 0x20, 0xAC};
  char* out = nullptr;
  size_t len = 0;
  ASSERT_EQ(ucs2BufToUtf8(in, sizeof in, &out, &len, UCS2_BIG_ENDIAN), 0);
  EXPECT_EQ(utf8Result(out, len), Bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
}

TEST(Ucs2ToUtf8, StringFormAndHostOrder) {
  const std::string in("\x41\x00\xE9\x00", 4);
  char* out = nullptr;
  size_t len = 0;
  ASSERT_EQ(ucs2StringToUtf8(in, &out, &len, UCS2_LITTLE_ENDIAN), 0);
  EXPECT_EQ(utf8Result(out, len), Bytes({0x41, 0xC3, 0xA9}));

  // Code 2 (and any code but 0 and 1) takes the units as the host holds them.
  const unichar units[] = {0x0041, 0x00E9};
  ASSERT_EQ(ucs2ToUtf8Order(units, 2, &out, &len, UCS2_HOST_ORDER), 0);
  EXPECT_EQ(utf8Result(out, len), Bytes({0x41, 0xC3, 0xA9}));
  ASSERT_EQ(ucs2ToUtf8Order(units, 2, &out, &len, 7), 0);
  EXPECT_EQ(utf8Result(out, len), Bytes({0x41, 0xC3, 0xA9}));
  // Units declared in the other order than the host's are swapped first.
  const int foreign = hostIsBigEndian() ? UCS2_LITTLE_ENDIAN : UCS2_BIG_ENDIAN;
  const unichar swapped[] = {0x4100, 0xE900};
  ASSERT_EQ(ucs2ToUtf8Order(swapped, 2, &out, &len, foreign), 0);
  EXPECT_EQ(utf8Result(out, len), Bytes({0x41, 0xC3, 0xA9}));
}

TEST(NeedsSwap, OnlyTheOrderThatIsNotTheHosts) {
  EXPECT_EQ(hostIsBigEndian(), needsSwap(UCS2_LITTLE_ENDIAN));
  EXPECT_EQ(!hostIsBigEndian(), needsSwap(UCS2_BIG_ENDIAN));
  EXPECT_FALSE(needsSwap(UCS2_HOST_ORDER));
  EXPECT_FALSE(needsSwap(7));
  EXPECT_FALSE(needsSwap(-1));
}

TEST(Ucs2ToUtf8, OddByteCountCompletesTheLastUnitWithZero) {
  const uint8_t in[] = {0x41, 0x00, 0x42};
  char* out = nullptr;
  size_t len = 0;
  ASSERT_EQ(ucs2BufToUtf8(in, sizeof in, &out, &len, UCS2_LITTLE_ENDIAN), 0);
  EXPECT_EQ(utf8Result(out, len), Bytes({0x41, 0x42}));
}

TEST(Ucs2ToUtf8, EmptyInputGivesJustTheNul) {
  char* out = nullptr;
  size_t len = 99;
  ASSERT_EQ(ucs2ToUtf8(nullptr, 0, &out, &len), 0);
  EXPECT_EQ(len, 0u);
  EXPECT_TRUE(utf8Result(out, len).empty());
  ASSERT_EQ(ucs2BufToUtf8("", 0, &out, &len, UCS2_LITTLE_ENDIAN), 0);
  EXPECT_EQ(len, 0u);
  EXPECT_TRUE(utf8Result(out, len).empty());
}

struct DecodeCase {
  const char* what;
  Bytes utf8;
  Bytes ucs2le;
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesTheUnits) { EXPECT_EQ(decode(GetParam().utf8, UCS2_LITTLE_ENDIAN), GetParam().ucs2le); }

INSTANTIATE_TEST_SUITE_P(
    Utf8, Decoding,
    ::testing::Values(
        DecodeCase{"empty", {}, {}},
        DecodeCase{"four-byte sequence gives no unit", {0xF0, 0x9F, 0x98, 0x80}, {}},
        DecodeCase{"four-byte sequence between letters", {0x41, 0xF0, 0x9F, 0x98, 0x80, 0x42},
                   {0x41, 0x00, 0x42, 0x00}},
        DecodeCase{"lone continuation byte", {0x80}, {}},
        DecodeCase{"lead bytes from F8 up", {0xF8, 0xFF, 0x41}, {0x41, 0x00}},
        DecodeCase{"continuation bits are not checked", {0xC3, 0x29}, {0xE9, 0x00}},
        DecodeCase{"a 0 byte is a 0 unit", {0x41, 0x00, 0x42}, {0x41, 0x00, 0x00, 0x00, 0x42, 0x00}},
        DecodeCase{"truncated two-byte sequence at the end", {0x41, 0xC3}, {0x41, 0x00}},
        DecodeCase{"truncated three-byte sequence at the end", {0x41, 0xE2, 0x82}, {0x41, 0x00}},
        DecodeCase{"three-byte lead as the last byte", {0xE2}, {}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(Utf8ToUcs2Order, ByteOrders) {
  EXPECT_EQ(decode({0x41}, UCS2_BIG_ENDIAN), Bytes({0x00, 0x41}));
  EXPECT_EQ(decode({0x41}, UCS2_LITTLE_ENDIAN), Bytes({0x41, 0x00}));
  EXPECT_EQ(decode({0x41}, UCS2_HOST_ORDER),
            hostIsBigEndian() ? Bytes({0x00, 0x41}) : Bytes({0x41, 0x00}));
  // Codes other than 1 and 2 mean little-endian.
  EXPECT_EQ(decode({0xE2, 0x82, 0xAC}, 5), Bytes({0xAC, 0x20}));
  EXPECT_EQ(decode({0xE2, 0x82, 0xAC}, UCS2_BIG_ENDIAN), Bytes({0x20, 0xAC}));
}

// The allocation tests ask for far more memory than the heap can give. The
// address sanitizer aborts on such requests unless told to return null, so
// each such test runs again alone in a child process with that option.
const char* const kChildMark = "JUVO_UTF8_TEST_ALLOCATION_CHILD";

bool inAllocationChild() { return std::getenv(kChildMark) != nullptr; }

int rerunInAllocationChild() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string cmd = std::string(kChildMark) +
                          "=1 ASAN_OPTIONS=allocator_may_return_null=1:detect_stack_use_after_return=1 '" +
                          self + "' --gtest_filter=" + info->test_suite_name() + "." + info->name() +
                          " > /dev/null 2>&1";
  return std::system(cmd.c_str());
}

TEST(Ucs2Allocation, FailuresAreReportedWithoutTouchingTheOutputs) {
  if (!inAllocationChild()) {
    EXPECT_EQ(rerunInAllocationChild(), 0);
    return;
  }
  const char text[] = "A";
  const size_t huge = SIZE_MAX / 4;  // far beyond what the heap can give

  unichar sentinelUnits = 0;
  unichar* units = &sentinelUnits;
  size_t count = 42;
  EXPECT_EQ(utf8ToUcs2(text, huge, &units, &count), -1);
  EXPECT_EQ(units, &sentinelUnits);
  EXPECT_EQ(count, 42u);
  EXPECT_EQ(utf8ToUcs2Order(text, huge, &units, &count, UCS2_BIG_ENDIAN), 0);
  EXPECT_EQ(units, nullptr);
  EXPECT_EQ(count, 0u);

  const unichar one = 0x41;
  char sentinelText = 'x';
  char* out = &sentinelText;
  size_t len = 42;
  EXPECT_EQ(ucs2ToUtf8(&one, huge, &out, &len), -1);
  EXPECT_EQ(out, &sentinelText);
  EXPECT_EQ(len, 42u);
  EXPECT_EQ(ucs2ToUtf8Order(&one, huge, &out, &len, UCS2_HOST_ORDER), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(len, 0u);
}

TEST(Ucs2Allocation, WorkingCopyFailureThrows) {
  if (!inAllocationChild()) {
    EXPECT_EQ(rerunInAllocationChild(), 0);
    return;
  }
  const uint8_t bytes[] = {0x41, 0x00};
  char* out = nullptr;
  size_t len = 0;
  try {
    ucs2BufToUtf8(bytes, SIZE_MAX / 2, &out, &len, UCS2_LITTLE_ENDIAN);
    FAIL() << "no exception";
  } catch (const vorn::AllocationFailedException& e) {
    EXPECT_EQ(std::string(e.what()), std::string("calloc(len, sizeof(unichar)): ") + std::strerror(ENOMEM));
    EXPECT_EQ(e.rc(), ENOMEM);
    EXPECT_STREQ(e.className(), "AllocationFailedException");
  }
}

}  // namespace
