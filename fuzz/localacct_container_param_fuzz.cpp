// The local-account container's description over arbitrary text: the last
// update time is the value of the last exact "lastupdatetime:" item read as
// digits, 0 without one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/util/include/osport.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The expected time, from a plain walk over the items.
int64_t expected(const std::string& description) {
  int64_t time = 0;
  size_t begin = 0;
  for (;;) {
    const size_t end = description.find(',', begin);
    const std::string item = description.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (item.compare(0, 15, "lastupdatetime:") == 0) time = Int64(item.substr(15)).value();
    if (end == std::string::npos) return time;
    begin = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string description(reinterpret_cast<const char*>(data), size);
  vorn::ADObject container("CN=LocalUsers,CN=z,CN=Zones,DC=example,DC=com");
  container["description"] = description;
  int64_t time = -1;
  ParseContainerParam(container, time);
  require(time == expected(description));
  return 0;
}
