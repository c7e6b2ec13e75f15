// The group helper on arbitrary member values and names (NUL-separated
// texts): the triage of a "member" value (plain DN, GUID, domain) raises
// nothing but the documented bad-data errors; the member and uSNChanged
// filters built of the texts keep their parentheses balanced and every value
// in them unescapes to its DN; the computer name and the name-index lookup
// take any text.
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The parentheses outside escapes balance, and never go below zero.
void checkBalanced(const std::string& filter) {
  int depth = 0;
  for (size_t i = 0; i < filter.size(); ++i) {
    if (filter[i] == '\\') {
      ++i;
      continue;
    }
    if (filter[i] == '(') ++depth;
    if (filter[i] == ')') --depth;
    check(depth >= 0);
  }
  check(depth == 0);
}

// The values after each "(distinguishedName=" in order, unescaped.
std::vector<std::string> dnValues(const std::string& filter) {
  std::vector<std::string> values;
  const std::string marker = "(distinguishedName=";
  for (size_t at = filter.find(marker); at != std::string::npos; at = filter.find(marker, at)) {
    at += marker.size();
    std::string raw;
    size_t i = at;
    for (; i < filter.size() && filter[i] != ')'; ++i) {
      if (filter[i] == '\\' && i + 1 < filter.size()) raw += filter[i++];
      raw += filter[i];
    }
    values.push_back(vorn::DN::unescapeLdap(raw));
    at = i;
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  std::list<std::string> entries;
  std::vector<std::pair<std::string, std::string>> usnBatch;
  while (p < end && entries.size() < 16) {
    const std::string text = fuzz_support::takeText(p, end);
    entries.push_back(text);
    const std::string plain = vorn::DN::stripExtendedDN(text);
    usnBatch.emplace_back(plain, "1");
    unsigned char guid[16];
    try {
      vorn::guidFromAnyString(text, guid);
    } catch (const vorn::BadDataException&) {
    }
    try {
      (void)vorn::DN::DNToDomain(plain);
    } catch (const vorn::BadDataException&) {
    }
    vorn::ADObject object;
    object[AD_GROUPNAME] = text;
    object[AD_DN] = plain;
    (void)vorn::GroupObjectHelper::getSAMAcctWithDomain(object, "SAMDOM.TEST");
    (void)vorn::GroupObjectHelper::getInstance()->indexOf(text);
    (void)vorn::GroupObjectHelper::isNameKey(text);
  }
  for (bool groupsOnly : {false, true}) {
    const std::string filter = vorn::GroupObjectHelper::memberFilter(entries, groupsOnly, false);
    checkBalanced(filter);
    const std::vector<std::string> values = dnValues(filter);
    check(values.size() == entries.size());
    size_t i = 0;
    for (const std::string& entry : entries) check(values[i++] == vorn::DN::stripExtendedDN(entry));
  }
  if (!usnBatch.empty()) {
    const std::string filter = vorn::GroupObjectHelper::usnFilter(usnBatch);
    checkBalanced(filter);
    const std::vector<std::string> values = dnValues(filter);
    check(values.size() == usnBatch.size());
    for (size_t i = 0; i < values.size(); ++i) check(values[i] == usnBatch[i].first);
  }
  return 0;
}
