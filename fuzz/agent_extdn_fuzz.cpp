// The extended-DN cut of the agent's lookup by DN over arbitrary text: a DN
// that begins with "<" and holds ";" gives the "<GUID=" + 32 lower-case hex
// digits + ">" of the GUID it begins with, or vorn::BadDataException when it
// does not begin with one; any other text comes back unchanged.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/util/include/error_util.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool extended = !text.empty() && text[0] == '<' && text.find(';') != std::string::npos;
  try {
    const std::string cut = ADAgent::extendedDNGuidPart(text);
    if (!extended) {
      require(cut == text);
      return 0;
    }
    require(cut.size() == 39);
    require(cut.compare(0, 6, "<GUID=") == 0 && cut[38] == '>');
    for (size_t i = 6; i < 38; ++i) {
      require(isLowerHex(cut[i]));
      require(cut[i] == static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
    }
    require(text.compare(0, 6, "<GUID=") == 0 && text[38] == '>');
    // The cut is stable: a GUID DN without ";" is its own cut.
    require(ADAgent::extendedDNGuidPart(cut + ";") == cut);
  } catch (const vorn::BadDataException&) {
    require(extended);
  }
  return 0;
}
