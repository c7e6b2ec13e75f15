// The nscd line edit over arbitrary text: a line it changes has "no" as its
// third word afterwards, so a second edit leaves it alone; other lines stay.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/util/include/configfiles.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* service : {"passwd", "group"}) {
    std::string line = text;
    int result = ProcessNSCDLine(line, service);
    require(result >= 0 && result <= 2);
    if (result != 2) {
      require(line == text);
      continue;
    }
    std::string again = line;
    require(ProcessNSCDLine(again, service) == 1 && again == line);
  }
  return 0;
}
