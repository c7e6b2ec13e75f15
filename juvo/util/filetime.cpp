// Windows file times to and from UNIX time.
#include "juvo/util/include/filetime.h"

#include <stdexcept>

namespace {

const double EPOCH_OFFSET = static_cast<double>(vorn::FILETIME_EPOCH_SECONDS);
const double UNITS_PER_SECOND = static_cast<double>(vorn::FILETIME_TICKS_PER_SECOND);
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

int64_t fileTimeToUnix(int64_t ticks) { return ticks / FILETIME_TICKS_PER_SECOND - FILETIME_EPOCH_SECONDS; }

int64_t unixToFileTime(int64_t seconds) {
  return static_cast<int64_t>((static_cast<uint64_t>(seconds) + static_cast<uint64_t>(FILETIME_EPOCH_SECONDS)) *
                              static_cast<uint64_t>(FILETIME_TICKS_PER_SECOND));
}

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
