// The conversions between UNIX time and Windows FILETIME, and the daylight
// saving correction beside them.
#include "smb/client/include/smb2packet.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/testenv.h"

namespace {

struct TimeCase {
  time_t unixTime;
  uint32_t low;
  uint32_t high;
  bool both;  // the FILETIME converts back to unixTime
};

TEST(Smb2PacketTime, TableWithoutAdjustment) {
  const TimeCase cases[] = {
      {0, 0xD53E8000u, 0x019DB1DEu, true},           // 1970-01-01
      {1, 0xD5D71680u, 0x019DB1DEu, true},
      {-1, 0xD4A5E980u, 0x019DB1DEu, true},
      {1234567890, 0x3296F500u, 0x01C98E33u, true},  // 2009-02-13 23:31:30
      {-11644473600LL, 0, 0, true},                  // 1601-01-01
      {-11644473601LL, 0, 0, false},                 // before 1601: the earliest FILETIME
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.unixTime);
    const vorn::FILETIME ft = vorn::unixTimeToFileTime(c.unixTime, false);
    EXPECT_EQ(c.low, ft.dwLowDateTime);
    EXPECT_EQ(c.high, ft.dwHighDateTime);
    if (c.both) {
      EXPECT_EQ(c.unixTime, vorn::fileTimeToUnixTime({c.low, c.high}, false));
    }
  }
  // Half a second before 1970 truncates toward zero, not down.
  EXPECT_EQ(0, vorn::fileTimeToUnixTime({0xD4F234C0u, 0x019DB1DEu}, false));
  // Past the FILETIME range: its largest value.
  const vorn::FILETIME last = vorn::unixTimeToFileTime(std::numeric_limits<time_t>::max() / 2, false);
  EXPECT_EQ(0xFFFFFFFFu, last.dwLowDateTime);
  EXPECT_EQ(0xFFFFFFFFu, last.dwHighDateTime);
}

TEST(Smb2PacketTime, DaylightSavingAdjustment) {
  const time_t january = 1704110400;  // 2024-01-01 12:00 UTC
  const time_t july = 1719835200;     // 2024-07-01 12:00 UTC
  {
    const vorn_test::TimeZone zone("UTC0");
    EXPECT_EQ(0, dstAdjustment(january));
    EXPECT_EQ(0, dstAdjustment(july));
    const vorn::FILETIME ft = vorn::unixTimeToFileTime(july, true);
    const vorn::FILETIME plain = vorn::unixTimeToFileTime(july, false);
    EXPECT_EQ(plain.dwLowDateTime, ft.dwLowDateTime);
    EXPECT_EQ(july, vorn::fileTimeToUnixTime(ft, true));
  }
  {
    // Central European time: summer time from the last Sunday of March to
    // the last Sunday of October. Whatever the season now, a summer time
    // counts 3600 s more than a winter time.
    const vorn_test::TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(3600, dstAdjustment(july) - dstAdjustment(january));
    const vorn::FILETIME ft = vorn::unixTimeToFileTime(july, true);
    const vorn::FILETIME plain = vorn::unixTimeToFileTime(july + dstAdjustment(july), false);
    EXPECT_EQ(plain.dwLowDateTime, ft.dwLowDateTime);
    EXPECT_EQ(plain.dwHighDateTime, ft.dwHighDateTime);
  }
  // A time that has no local time.
  try {
    dstAdjustment(std::numeric_limits<time_t>::max());
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ("localtime EOVERFLOW?", e.what());
  }
}

}  // namespace
