// The readers of a directory attribute over arbitrary text: the generalized
// time reader either gives a time of 0 or more or throws its own exception;
// the number readers never throw; the dump of a time attribute stays in bounds.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/error_util.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vorn::ADAttribute a("_ObjectExpireTime");
  a.addVal(text, false, true);
  try {
    const time_t t = a.toTime();
    require(t >= 0);
  } catch (const vorn::SystemException& e) {
    require(std::string(e.what()).compare(0, 31, "ADAttribute '_ObjectExpireTime'") == 0);
  }
  a.toInt();
  a.toUInt();
  a.toInt64();
  a.toUnixTime();
  a.toBool();
  std::ostringstream sink;
  a.dump(sink);
  vorn::ADAttribute list("l");
  list.addCList(text, true, false);
  for (const std::string& v : list) require(!v.empty());
  return 0;
}
