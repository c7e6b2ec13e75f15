// Feeds arbitrary text to the GUID parsers and the Ethernet address check. A
// text may only be refused with vorn::BadDataException; a text that is taken
// must come back from the matching output form.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "juvo/util/include/error_util.h"
#include "juvo/base/include/guid.h"

namespace {

std::string lower(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  unsigned char g[16];

  bool plain = false;
  try {
    vorn::guidFromString(text, g);
    plain = true;
  } catch (const vorn::BadDataException&) {
  }
  if (plain) {
    if (text.size() == 32 && vorn::guidToHex(g) != lower(text)) std::abort();
    if (text.size() == 36 && vorn::guidToString(g) != lower(text)) std::abort();
    if (text.size() != 32 && text.size() != 36) std::abort();
  }
  if (std::strlen(text.c_str()) == size && vorn::isGuidString(text.c_str()) && !plain) std::abort();

  try {
    vorn::guidFromExtendedDN(text, g);
    std::string head = lower(text.substr(0, 39));
    head.replace(1, 4, "GUID");
    if (vorn::guidToExtendedDN(g) != head) std::abort();
  } catch (const vorn::BadDataException&) {
  }

  try {
    vorn::guidFromAnyString(text, g);
  } catch (const vorn::BadDataException&) {
  }

  if (vorn::swapGuidText(vorn::swapGuidText(text)) != text) std::abort();
  vorn::isValidEtherAddress(text);
  return 0;
}
