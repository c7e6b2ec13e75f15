// The NSS override entries and the login-list texts on arbitrary input
// (NUL-separated texts: an entry, a name, a list entry, an id-file value):
// the splitters end and take every byte at most once, an entry is matched
// and applied to fixed user and group objects, with the TRACE lines on and
// off, without any failure but the documented bad-data errors of their DNs,
// and the range scan gives only ranges whose low end is not above the high
// end.
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/daemon/include/nss_utils.h"
#include "juvo/daemon/include/override.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"

namespace {

using fuzz_support::check;

vorn::ADObject user() {
  vorn::ADObject u;
  u[AD_DN] = "CN=John Doe,CN=Users,DC=samdom,DC=test";
  u[AD_OBJECT_CATEGORY] = "CN=Person,CN=Schema,CN=Configuration,DC=samdom,DC=test";
  u[AD_USERNAME] = "jdoe";
  u[VORN_USERNAME] = "jdoe";
  u[VORN_UID] = 1001;
  u[VORN_GID] = 100;
  return u;
}

vorn::ADObject group() {
  vorn::ADObject g;
  g[AD_DN] = "CN=Staff,CN=Groups,DC=samdom,DC=test";
  g[AD_OBJECT_CATEGORY] = "CN=Group,CN=Schema,CN=Configuration,DC=samdom,DC=test";
  g[AD_GROUPNAME] = "Staff";
  g[VORN_GROUPNAME] = "staff";
  g[VORN_GID] = 50;
  return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const std::string entry = fuzz_support::takeText(p, end);
  const std::string name = fuzz_support::takeText(p, end);
  const std::string listEntry = fuzz_support::takeText(p, end);
  const std::string value = fuzz_support::takeText(p, end);

  // The field splitter shortens its text on every call.
  std::string rest = entry;
  size_t fields = 0;
  while (!rest.empty()) {
    const size_t before = rest.size();
    const std::string field = NextOverrideField(rest);
    check(rest.size() < before);
    check(field.size() <= before);
    check(++fields <= entry.size());
  }
  char sign;
  std::string match, a, b;
  uint32_t number = 0;
  const int count = ParseOverrideEntry(entry, sign, match, a, b, number);
  check(count >= 0 && count <= 5);
  check(sign == '\0' || sign == '+' || sign == '-');

  // With and without the TRACE lines, which quote the name an entry gives
  // (the memory ring takes them, nothing reaches the log destination).
  const vorn::LoggerPtr log = vorn::GetLogger("daemon.override");
  for (int level : {vorn::Logger::TRACE, vorn::Logger::DISABLED}) {
    log->m_memoryLevel = level;
    for (bool person : {true, false}) {
      vorn::ADObject object = person ? user() : group();
      try {
        if (MatchEntry(entry, object)) {
          if (person) {
            ApplyUserOverrides(entry, object);
          } else {
            ApplyGroupOverrides(entry, object);
          }
        }
        NssOverridingNameMatchesObj(name, object);
      } catch (const vorn::BadDataException&) {
      }
    }
  }

  const std::list<std::string> list = {listEntry, name};
  IsUserInList(list, name, "jdoe@SAMDOM.TEST");

  std::string range;
  if (ignoreListRange(value, range)) {
    long low = 0, high = 0;
    check(std::sscanf(range.c_str(), "%ld - %ld", &low, &high) == 2);
    check(low <= high);
  }
  return 0;
}
