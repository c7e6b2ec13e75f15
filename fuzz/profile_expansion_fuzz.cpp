// The expansion of profile variables and user attribute references in a
// profile text from the directory, for a user of a hierarchy without zones:
// the only failure that leaves it is a vorn::NotFoundException for a
// variable without a value, and a text without a placeholder comes back
// unchanged.
//
// Input: the profile text.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vorn::ADObject user;
  user[AD_DN] = "CN=alice,CN=Users,DC=samdom,DC=test";
  user[VORN_UNIXNAME] = "alice";
  user["uid"] = "%{user}";
  // The private-group gid names the user himself: no group lookup.
  user[VORN_GID] = "2147483648";
  try {
    const std::string expanded = vorn::ZoneHierarchy::getInstance()->doExpansion(user, text, nullptr);
    if (text.find("%{") == std::string::npos) fuzz_support::check(expanded == text);
  } catch (const vorn::NotFoundException&) {
    fuzz_support::check(text.find("%{") != std::string::npos);
  }
  return 0;
}
