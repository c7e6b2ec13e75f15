// The SID-history filter of a user's group list over arbitrary binary
// values. The first byte says how many of the values that follow are the
// user's sIDHistory values (0 to 7); the others are the group list
// (tokenGroups values or text SIDs). Each value is a length byte and that
// many bytes (fewer at the end). The filter may only remove
// entries, exactly those whose SID is one of the history's, keep the order
// of the rest, and say whether it removed any.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/sid.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t historyCount = data[0] % 8;
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;
  std::list<std::string> history;
  std::list<std::string> groups;
  while (p < end) {
    const size_t wanted = *p++;
    const size_t length = std::min<size_t>(wanted, static_cast<size_t>(end - p));
    const std::string value(reinterpret_cast<const char*>(p), length);
    p += length;
    (history.size() < historyCount ? history : groups).push_back(value);
  }
  vorn::ADObject user;
  user[AD_DN] = "CN=u,DC=example,DC=com";
  if (!history.empty()) user[AD_SID_HISTORY] = history;

  std::vector<vorn::SID> former;
  for (const std::string& h : user.attributeExists(AD_SID_HISTORY, true) ? user[AD_SID_HISTORY].getValues()
                                                                           : std::list<std::string>()) {
    vorn::SID sid(h);
    if (!sid.isEmpty()) former.push_back(sid);
  }
  const std::list<std::string> before = groups;
  const bool removed = vorn::UserObjectHelper::fixGroupList(user, groups);
  check(removed == (groups.size() != before.size()));
  auto kept = groups.begin();
  for (const std::string& entry : before) {
    const vorn::SID sid(entry);
    bool inHistory = false;
    for (const vorn::SID& f : former) inHistory = inHistory || (!sid.isEmpty() && f == sid);
    if (kept != groups.end() && *kept == entry && !inHistory) {
      ++kept;
    } else {
      check(inHistory);
    }
  }
  check(kept == groups.end());
  return 0;
}
