// The hosts map's IPv6 wildcard key on arbitrary text: the key of any text
// is that text with "*" inserted, and the key of a parsed address holds
// only hex digits, ":", "." and "*" and gives the canonical text back
// without its stars.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/groupobjecthelper.h"

using fuzz_support::check;

namespace {

std::string withoutStars(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '*') out.push_back(c);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('*') == std::string::npos) check(withoutStars(vorn::HostObjectHelper::wildcardKey(text)) == text);
  std::string canonical;
  if (!vorn::HostObjectHelper::canonicalIpv6(text, canonical)) return 0;
  check(canonical.size() < 46);
  const std::string key = vorn::HostObjectHelper::wildcardKey(canonical);
  check(key.find_first_not_of("0123456789abcdef:.*") == std::string::npos);
  check(withoutStars(key) == canonical);
  check(key.empty() || key[0] != '*');
  return 0;
}
