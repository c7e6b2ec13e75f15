// The SMB 2.002 packet layer's time conversions: UNIX time to and from the
// Windows FILETIME that SMB2 replies and the NTLMv2 response carry.
#ifndef SMB_CLIENT_INCLUDE_SMB2PACKET_H_
#define SMB_CLIENT_INCLUDE_SMB2PACKET_H_

#include <cstdint>
#include <ctime>

namespace vorn {

// A count of 100-nanosecond intervals since 1601-01-01 (UTC), split into its
// low and high 32 bits.
struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

// t as a FILETIME; with adjust, t + dstAdjustment(t) is converted instead.
// Computed in double precision. Times before 1601 give 0 and times past the
// FILETIME range its largest value. Throws std::out_of_range "localtime
// EOVERFLOW?" when adjust is set and the time has no local time.
FILETIME unixTimeToFileTime(time_t t, bool adjust);

// The FILETIME as UNIX time, truncated toward zero; with adjust,
// dstAdjustment of that time is taken off. Throws as unixTimeToFileTime.
time_t fileTimeToUnixTime(const FILETIME& ft, bool adjust);

}  // namespace vorn

// 3600 when the local time of t is in daylight saving time, else 0, minus 3600
// when the local time of now is. Throws std::out_of_range "localtime
// EOVERFLOW?" when either has no local time.
int dstAdjustment(time_t t);

#endif  // SMB_CLIENT_INCLUDE_SMB2PACKET_H_
