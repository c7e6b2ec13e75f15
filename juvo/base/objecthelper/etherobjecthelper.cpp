// The ethers map helper: entries by key (the name) and by MAC address,
// where a short address matches whatever leading zeros the entry's groups
// carry. Logs on "base.objecthelper.ether" (DEBUG).
#include "juvo/base/include/groupobjecthelper.h"

#include <map>
#include <string>
#include <vector>

#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"

namespace vorn {

namespace {

LoggerPtr logger() { return GetLogger("base.objecthelper.ether"); }

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

// The full form: six groups of two digits and five colons.
const std::string::size_type FULL_LENGTH = 17;

// The text split at ":", empty groups kept.
std::vector<std::string> groupsOf(const std::string& text) {
  std::vector<std::string> groups;
  std::string::size_type begin = 0;
  for (;;) {
    const std::string::size_type colon = text.find(':', begin);
    groups.push_back(text.substr(begin, colon == std::string::npos ? std::string::npos : colon - begin));
    if (colon == std::string::npos) return groups;
    begin = colon + 1;
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of a group of one or two hex digits; -1 for anything else.
int groupValue(const std::string& group) {
  if (group.empty() || group.size() > 2) return -1;
  int value = 0;
  for (char c : group) {
    const int digit = hexDigit(c);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The value of an entry's group read as a hex number (leading zeros of any
// number); -1 when it is not one or exceeds a byte.
int heldGroupValue(const std::string& group) {
  if (group.empty()) return -1;
  const std::string::size_type digits = group.find_first_not_of('0');
  if (digits == std::string::npos) return 0;
  return groupValue(group.substr(digits));
}

// The entry's address has six groups with the values of wanted.
bool sameAddress(const std::string& held, const std::vector<int>& wanted) {
  const std::vector<std::string> groups = groupsOf(held);
  if (groups.size() != wanted.size()) return false;
  for (size_t i = 0; i < groups.size(); ++i)
    if (heldGroupValue(groups[i]) != wanted[i]) return false;
  return true;
}

}  // namespace

JUVO_DEFINE_NIS_MAP_HELPER(EtherObjectHelper, AD_ETHER_CATEGORY, "ether", 13, false, "ether")

std::string EtherObjectHelper::wildcardKey(const std::vector<std::string>& groups) {
  std::string key;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (i != 0) key += ':';
    if (groups[i].size() == 1) key += '*';
    key += groups[i];
  }
  return key;
}

ADObject EtherObjectHelper::findEtherByName(const std::string& name, int* cacheOps) {
  return findNSSObjectByKey(name, cacheOps);
}

ADObject EtherObjectHelper::findEtherByAddr(const std::string& address, int* cacheOps) {
  // A full-length text is searched as given; escaped, so that a "*" in it
  // matches only itself.
  if (address.size() >= FULL_LENGTH)
    return findNSSObjectByKeyAttrValue(std::string(), VORN_ETHER_ADDR, DN::escapeLdapValue(address), cacheOps);
  const std::vector<std::string> groups = groupsOf(address);
  if (groups.size() != 6)
    VORN_THROW(BadDataException, static_cast<int>(groups.size()), "Invalid ethers address - %s", address.c_str());
  // Only hex groups may reach the wildcard key: anything else would carry
  // the caller's text into the search.
  std::vector<int> wanted;
  for (const std::string& group : groups) {
    const int value = groupValue(group);
    if (value < 0) VORN_THROW(BadDataException, 6, "Invalid ethers address - %s", address.c_str());
    wanted.push_back(value);
  }
  const std::string key = wildcardKey(groups);
  VORN_LOG(logger(), Logger::DEBUG, "Using key with wildcard (%s) to search for ether entry", key.c_str());
  std::map<std::string, std::string> pairs;
  pairs[VORN_ETHER_ADDR] = key;
  ADObjectList entries = findNSSObjectsByKeyValue(std::string(), pairs, cacheOps);
  if (entries.isNull() || entries.empty()) return none();
  VORN_LOG(logger(), Logger::DEBUG, "Found total of %d ether entries.", static_cast<int>(entries.size()));
  for (ADObject& entry : entries) {
    const std::string held =
        entry.attributeExists(VORN_ETHER_ADDR, true) ? entry.getString(VORN_ETHER_ADDR, std::string()) : "";
    if (sameAddress(held, wanted)) {
      VORN_LOG(logger(), Logger::DEBUG, "Returned matched ether entry '%s'", held.c_str());
      return entry;
    }
    VORN_LOG(logger(), Logger::DEBUG, "Ignore unmatched ether entry '%s'", held.c_str());
  }
  return none();
}

}  // namespace vorn
