// Attribute descriptions with range options as a server returns them: the
// input is a requested name and a returned description separated by a NUL.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/ldaprange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string::size_type nul = text.find('\0');
  std::string name = nul == std::string::npos ? "member" : text.substr(0, nul);
  std::string description = nul == std::string::npos ? text : text.substr(nul + 1);
  int low = 5, high = 5;
  bool accepted = parseRangedAttributeName(name, description, &low, &high);
  if (!accepted && (low != 5 || high != 5)) std::abort();
  // The name of the next range always denotes the attribute again.
  if (accepted && !name.empty() && name.find(';') == std::string::npos) {
    int l = 0, h = 0;
    if (!parseRangedAttributeName(name, rangedAttributeName(name, 1500, -1), &l, &h) || l != 1500 || h != -1)
      std::abort();
  }
  return 0;
}
