// The 64-bit file-time conversions that the directory, PAC and role-store
// readers share (integer division, truncating toward zero), and where they
// part from the double-precision conversions of the SMB client.
#include "juvo/util/include/filetime.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

const int64_t EPOCH_TICKS = INT64_C(116444736000000000);

TEST(FileTime, IntegerConversionsBothWays) {
  struct Case {
    int64_t ticks;
    int64_t seconds;
    bool back;  // unixToFileTime(seconds) gives ticks again
  };
  const Case cases[] = {
      {EPOCH_TICKS, 0, true},
      {EPOCH_TICKS + 10000000, 1, true},
      {EPOCH_TICKS + 9999999, 0, false},  // the last tick of a second stays in it
      {EPOCH_TICKS + INT64_C(12345678900000000), 1234567890, true},
      {0, -INT64_C(11644473600), true},   // 1601-01-01: no value is special here
      {-1, -INT64_C(11644473600), false},  // toward zero, not down
      {9999999, -INT64_C(11644473600), false},
      {INT64_MAX, INT64_MAX / 10000000 - INT64_C(11644473600), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    EXPECT_EQ(c.seconds, vorn::fileTimeToUnix(c.ticks));
    if (c.back) {
      EXPECT_EQ(c.ticks, vorn::unixToFileTime(c.seconds));
    }
  }
  // A time past what a file time holds wraps instead of overflowing.
  EXPECT_EQ(static_cast<int64_t>((static_cast<uint64_t>(INT64_MAX) + UINT64_C(11644473600)) * UINT64_C(10000000)),
            vorn::unixToFileTime(INT64_MAX));
}

TEST(FileTime, IntegerAndDoubleFormsDifferOnlyWhereTheyAreDefinedApart) {
  // Both agree on whole seconds after 1970.
  const int64_t ticks = EPOCH_TICKS + INT64_C(12345678900000000);
  const vorn::FILETIME ft = {static_cast<uint32_t>(ticks & 0xFFFFFFFF), static_cast<uint32_t>(ticks >> 32)};
  EXPECT_EQ(vorn::fileTimeToUnix(ticks), vorn::fileTimeToUnixTime(ft, false));
  // Half a second into 1601: the integer form divides first, the double form
  // subtracts first and truncates toward zero.
  const vorn::FILETIME half = {5000000, 0};
  EXPECT_EQ(-INT64_C(11644473600), vorn::fileTimeToUnix(5000000));
  EXPECT_EQ(-INT64_C(11644473599), vorn::fileTimeToUnixTime(half, false));
}

}  // namespace
