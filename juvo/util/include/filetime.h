// Windows file times (FILETIME): counts of 100-nanosecond ticks since
// 1601-01-01 UTC, as SMB replies and the NTLMv2 response carry them (the
// two 32-bit halves) and as directory attributes, the PAC and the role
// store's data hold them (one 64-bit number). The one home of the epoch
// offset and of the conversions to and from UNIX time.
#ifndef JUVO_UTIL_INCLUDE_FILETIME_H_
#define JUVO_UTIL_INCLUDE_FILETIME_H_

#include <cstdint>
#include <ctime>

namespace vorn {

// Seconds from 1601-01-01 to 1970-01-01, and file-time ticks per second.
const int64_t FILETIME_EPOCH_SECONDS = INT64_C(11644473600);
const int64_t FILETIME_TICKS_PER_SECOND = 10000000;

// A count of 100-nanosecond intervals since 1601-01-01 (UTC), split into its
// low and high 32 bits.
struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

// A 64-bit file time as UNIX seconds: ticks / 10^7 - 11644473600, the
// division truncating toward zero. No value is special here: a caller for
// which 0 (or another value) means "none" or "never" checks it first.
int64_t fileTimeToUnix(int64_t ticks);

// UNIX seconds as a 64-bit file time: (seconds + 11644473600) * 10^7,
// wrapping modulo 2^64 for times that no file time holds.
int64_t unixToFileTime(int64_t seconds);

// t as a FILETIME; with adjust, t + dstAdjustment(t) is converted instead.
// Computed in double precision. Times before 1601 give 0 and times past the
// FILETIME range its largest value. Throws std::out_of_range "localtime
// EOVERFLOW?" when adjust is set and the time has no local time.
FILETIME unixTimeToFileTime(time_t t, bool adjust);

// The FILETIME as UNIX time, computed in double precision and truncated
// toward zero; with adjust, dstAdjustment of that time is taken off. Throws
// as unixTimeToFileTime.
time_t fileTimeToUnixTime(const FILETIME& ft, bool adjust);

}  // namespace vorn

// 3600 when the local time of t is in daylight saving time, else 0, minus 3600
// when the local time of now is. Throws std::out_of_range "localtime
// EOVERFLOW?" when either has no local time.
int dstAdjustment(time_t t);

#endif  // JUVO_UTIL_INCLUDE_FILETIME_H_
