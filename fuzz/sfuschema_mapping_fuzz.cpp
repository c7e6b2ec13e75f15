// Feeds an SFU zone the keyword lines of its zone object (newline-separated,
// read through the schema's own zone attribute map) and then an NSS-style
// filter, NUL-separated. The mapping loads only when all eight user and
// group keys are mapped, else it is refused with the mapping error (or with
// the emptiness error of a zone without a NIS domain); the filters then
// carry the escaped NIS domain, and the filter rewriting inserts exactly the
// NIS term after a user or group term or leaves the filter to the zone
// schema's rule (which refuses what it cannot classify or read).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/sfuschema.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/strutil.h"

namespace {

const char* const MAP_KEYS[] = {"MapUserName", "MapUserId", "MapUserGid", "MapLoginShell",
                                "MapGecos", "MapHomeDirectory", "MapGroupName", "MapGroupId"};

class LinesZone : public vorn::SFUSchema {
 public:
  explicit LinesZone(const std::vector<std::string>& lines)
      : vorn::SFUSchema(0, "SFU_3_0", "CN=Z,DC=example,DC=com", 1), m_lines(lines) {}
  vorn::ADObject fetchZoneObject() override {
    vorn::ADObject zone;
    zone[AD_DN] = "CN=Z,DC=example,DC=com";
    zone[AD_OBJECT_CATEGORY] = "CN=Container,CN=Schema,CN=Configuration,DC=example,DC=com";
    zone[AD_DISPLAY_NAME] = "$VornZoneVersion9";
    zone[AD_USN_CHANGED] = "1";
    for (const std::string& l : m_lines) zone[AD_DESCRIPTION] += l;
    zone[VORN_EXT_FILTER] = 26;
    loadAttributes(zone, zone);
    zone.erase(VORN_EXT_FILTER);
    return zone;
  }

 private:
  std::vector<std::string> m_lines;
};

// The value the zone map keeps for a keyword: that of the last line naming
// it (the map replaces single values); a line is split at its first colon,
// and one without a colon is its own keyword and value.
std::string lastValue(const std::vector<std::string>& lines, const std::string& keyword) {
  std::string value;
  for (const std::string& l : lines) {
    const size_t colon = l.find(':');
    if (l.substr(0, colon) == keyword) value = colon == std::string::npos ? l : l.substr(colon + 1);
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const std::string keywords = fuzz_support::takeText(p, end);
  const std::string filter = fuzz_support::takeText(p, end);
  std::vector<std::string> lines;
  for (size_t at = 0; at <= keywords.size();) {
    const size_t nl = keywords.find('\n', at);
    const std::string line = keywords.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    if (!line.empty()) lines.push_back(line);
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  int mapped = 0;
  for (const char* key : MAP_KEYS)
    if (!lastValue(lines, key).empty()) ++mapped;
  const bool nisMapped = !lastValue(lines, "MapNisDomain").empty();
  const std::string nis = lastValue(lines, "nisdomain");

  LinesZone zone(lines);
  try {
    zone.initialize(nullptr);
    fuzz_support::check(!nis.empty());
    fuzz_support::check(mapped == 8 || (mapped == 0 && !nisMapped));
    fuzz_support::check(zone.mappingLoaded() == (mapped == 8));
  } catch (const vorn::ZoneBadMapException& e) {
    fuzz_support::check(!nis.empty() && mapped != 8 && (mapped > 0 || nisMapped));
    fuzz_support::check(std::string(e.what()) ==
                        "Alternate attribute mapping failure.  You need to map all 8 attributes");
    return 0;
  } catch (const vorn::SystemException&) {
    fuzz_support::check(nis.empty());
    return 0;
  }
  fuzz_support::check(zone.getNisDomain(nullptr) == nis);
  const std::string attribute = zone.getNisDomainAttribute();
  const std::string term = "(" + attribute + "=" + vorn::DN::escapeLdapValue(nis) + ")";
  fuzz_support::check(zone.getUnixNameFilter(filter, "Person", 0).find(term) != std::string::npos);
  fuzz_support::check(zone.getUnixIdFilter(static_cast<int32_t>(size), "Group", 0).find(term) != std::string::npos);
  fuzz_support::check(zone.getEnumerationFilter(DSObjectType_User).find(term) != std::string::npos);

  std::string rewritten = filter;
  DSObjectType type = DSObjectType_Any;
  try {
    zone.getCategoryFromFilter(rewritten, type);
  } catch (const LDAPException& e) {
    // The zone schema's rule: a filter it cannot classify, or cannot read.
    fuzz_support::check(e.rc() == -7 || e.rc() == 21);
    return 0;
  }
  const std::string lower = vorn::toLower(filter);
  const bool group = lower.find("(objectcategory=group)") != std::string::npos ||
                     lower.find("(objectclass=group)") != std::string::npos;
  const bool user = lower.find("(objectcategory=person)") != std::string::npos ||
                    lower.find("(objectclass=user)") != std::string::npos;
  if (group || user) {
    fuzz_support::check(type == (group ? DSObjectType_Group : DSObjectType_User));
    fuzz_support::check(rewritten.size() == filter.size() + term.size());
    fuzz_support::check(rewritten.find(term) != std::string::npos);
  }
  return 0;
}
