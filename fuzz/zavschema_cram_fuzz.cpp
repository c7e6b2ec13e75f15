// Feeds the zone schema's crammed-value readers NUL-separated values: the
// first is the keyword asked for, the rest are the values of a profile's
// "keywords" and of a zone's "description". The readers never throw for
// bad data, the joined reader holds the first reader's answer, and the
// domain-id map keeps only unique, lower-case "domain=id" entries with ids
// from 0 to 511.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/zavschema.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/strutil.h"

namespace {

vorn::ZAVSchema& schema() {
  static vorn::ZAVSchema* one = new vorn::ZAVSchema(6, vorn::SCHEMA_ZAV_V2_0, "CN=Z,CN=Zones,DC=example,DC=com", 1);
  return *one;
}

void checkMap(const std::string& map) {
  if (map.empty()) return;
  std::vector<std::string> entries;
  vorn::splitAtChar(',', map, entries);
  std::set<std::string> domains;
  std::set<std::string> ids;
  for (const std::string& entry : entries) {
    const size_t equals = entry.find('=');
    fuzz_support::check(equals != std::string::npos && equals > 0 && equals + 1 < entry.size());
    fuzz_support::check(entry == vorn::toLower(entry));
    const std::string id = entry.substr(equals + 1);
    fuzz_support::check(id.find_first_not_of("0123456789") == std::string::npos);
    fuzz_support::check(std::strtol(id.c_str(), nullptr, 10) < 512);
    fuzz_support::check(domains.insert(entry.substr(0, equals)).second);
    fuzz_support::check(ids.insert(id).second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const std::string keyword = fuzz_support::takeText(p, end);
  vorn::ADObject profile("CN=p,CN=Users,CN=Z,CN=Zones,DC=example,DC=com");
  vorn::ADObject zone("CN=Z,CN=Zones,DC=example,DC=com");
  zone[VORN_OBJECT_CATEGORY] = VORN_ZONE_CATEGORY;
  while (p < end) {
    const std::string value = fuzz_support::takeText(p, end);
    profile[AD_KEYWORDS].addVal(value, false, false);
    zone[AD_DESCRIPTION].addVal("sid2iddomainmap:" + value, false, false);
  }
  const std::string first = schema().fetchCramValue(profile, keyword);
  const std::string all = schema().fetchCramValues(profile, keyword);
  if (!first.empty()) fuzz_support::check(all.find(first) != std::string::npos);
  checkMap(schema().getZoneDomainIdMap(zone));
  return 0;
}
