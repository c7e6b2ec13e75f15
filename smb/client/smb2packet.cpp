// The SMB 2.002 packet layer's time conversions.
#include "smb/client/include/smb2packet.h"

#include <stdexcept>

namespace {

// Seconds from 1601-01-01 to 1970-01-01, and FILETIME units per second.
const double EPOCH_OFFSET = 11644473600.0;
const double UNITS_PER_SECOND = 10000000.0;
const double TWO_TO_32 = 4294967296.0;
const double TWO_TO_64 = 18446744073709551616.0;

bool isDst(time_t t) {
  struct tm local;
  if (::localtime_r(&t, &local) == nullptr) throw std::out_of_range("localtime EOVERFLOW?");
  return local.tm_isdst > 0;
}

}  // namespace

int dstAdjustment(time_t t) {
  const int then = isDst(t) ? 3600 : 0;
  const int now = isDst(::time(nullptr)) ? 3600 : 0;
  return then - now;
}

namespace vorn {

FILETIME unixTimeToFileTime(time_t t, bool adjust) {
  if (adjust) t += dstAdjustment(t);
  const double x = (static_cast<double>(t) + EPOCH_OFFSET) * UNITS_PER_SECOND;
  // A double outside the range of uint64_t has no defined conversion.
  uint64_t units = 0;
  if (x >= TWO_TO_64)
    units = UINT64_MAX;
  else if (x > 0)
    units = static_cast<uint64_t>(x);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<uint32_t>(units & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<uint32_t>(units >> 32);
  return ft;
}

time_t fileTimeToUnixTime(const FILETIME& ft, bool adjust) {
  const double units = static_cast<double>(ft.dwHighDateTime) * TWO_TO_32 + static_cast<double>(ft.dwLowDateTime);
  time_t t = static_cast<time_t>(units / UNITS_PER_SECOND - EPOCH_OFFSET);
  if (adjust) t -= dstAdjustment(t);
  return t;
}

}  // namespace vorn
