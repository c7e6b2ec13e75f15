// Feeds week-hour maps of any length, with any moment, to the role cache's
// time test: the first 8 bytes are the moment, the rest is the map. An empty
// map allows every hour, a map shorter than a week allows none, and a full
// one answers the bit of the moment's weekday and hour in UTC.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "juvo/base/include/qzdatareader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool utc = [] {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    return true;
  }();
  (void)utc;
  int64_t moment = 0;
  const size_t head = size < sizeof moment ? size : sizeof moment;
  std::memcpy(&moment, data, head);
  // Moments a 32-bit year can hold.
  const time_t t = static_cast<time_t>(moment % (int64_t{1} << 40));
  const std::string timebox(reinterpret_cast<const char*>(data) + head, size - head);
  const bool allowed = sam::timeBoxAllows(timebox, t);
  if (timebox.empty()) {
    if (!allowed) std::abort();
  } else if (timebox.size() < 21) {
    if (allowed) std::abort();
  } else {
    struct tm local;
    if (::gmtime_r(&t, &local) == nullptr) return 0;
    const unsigned char byte = static_cast<unsigned char>(timebox[(3 * local.tm_wday + local.tm_hour / 8 + 1) % 21]);
    if (allowed != (((byte >> (local.tm_hour % 8)) & 1) != 0)) std::abort();
  }
  return 0;
}
