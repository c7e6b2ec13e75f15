// The NSS overrides (see override.h).
#include "juvo/daemon/include/override.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <list>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/daemon/include/nss_utils.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

using vorn::ADObject;
using vorn::Logger;
using vorn::ValueList;
using vorn::ValueListPtr;

namespace {

const char* const LOGGER = "daemon.override";
const std::string PASSWD_CATCH_ALL = "+:::::::";
const std::string GROUP_CATCH_ALL = "+::::";
const std::string PASSWD_DEFAULT = "file:/etc/morvex/passwd.ovr";
const std::string GROUP_DEFAULT = "file:/etc/morvex/group.ovr";
// The cache flags the group look-ups and refreshes of the overrides use.
const int FIND_FLAGS = 7;
const int REFRESH_FLAGS = 15;
// The passwd fields an entry may carry after its match part (name, password,
// uid, gid, GECOS, home, shell), and the group fields (name, password, gid,
// members).
const int PASSWD_FIELDS = 7;
const int GROUP_FIELDS = 4;

const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* kept = new vorn::KeptLogger(LOGGER);
  return kept->get();
}

bool agentHasMachineIdentity() {
  ADAgent* agent = getADAgent(false, true);
  return agent && agent->hasMachineIdentity();
}

// The list counts: an agent with the machine's identity, entries, and not the
// lone catch-all of either kind.
bool isActive(const ValueListPtr& list) {
  if (!agentHasMachineIdentity()) return false;
  if (!list || list->empty()) return false;
  if (list->size() == 1 && (list->front() == PASSWD_CATCH_ALL || list->front() == GROUP_CATCH_ALL)) return false;
  return true;
}

std::string text(ADObject& object, const std::string& name) { return object.getString(name, ""); }

// The name an object is matched by: its UNIX name, or the name an earlier
// override replaced.
std::string matchingName(ADObject& object) {
  std::string name = text(object, VORN_USERNAME);
  if (object.attributeExists(VORN_GROUPNAME)) {
    const std::string overridden = text(object, VORN_OVRD_NAME);
    if (!overridden.empty()) {
      VORN_LOG(logger(), Logger::DEBUG, "overridden name %s", overridden.c_str());
      name = overridden;
    }
  }
  return name;
}

// Undoes an earlier member-list override of the group.
void undoMembershipOverride(ADObject& group) {
  if (group.attributeExists(VORN_MEMBERSHIP_OVR, true) && group[VORN_MEMBERSHIP_OVR].toBool()) {
    group[VORN_MEMBERSHIP_OVR] = false;
    group.erase(VORN_GROUP_MEMBERS);
    group.erase(VORN_MEMBERSHIP_ACQUIRED);
  }
}

// The number of an entry's uid or gid field: unsigned with base prefixes,
// cut to 32 bits, stored signed.
int entryNumber(const std::string& field) { return static_cast<int>(atoui(field.c_str())); }

// ParseOverrideEntry, also handing back what is left after field 2.
int parseEntry(const std::string& line, char& sign, std::string& match, std::string& fieldA, std::string& fieldB,
               uint32_t& number, std::string& rest) {
  rest = line;
  int count = 0;
  sign = '\0';
  match.clear();
  fieldA.clear();
  fieldB.clear();
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    sign = rest[0];
    match = NextOverrideField(rest);
    count = 2;
  }
  if (rest.empty()) return count;
  fieldA = NextOverrideField(rest);
  ++count;
  if (rest.empty()) return count;
  fieldB = NextOverrideField(rest);
  ++count;
  if (rest.empty()) return count;
  const std::string field = NextOverrideField(rest);
  if (!field.empty()) {
    const uint32_t value = atoui(field.c_str());
    if (value != 0 || field[0] == '0') number = value;
  }
  return count + 1;
}

bool found(ADObject& object) { return !object.isNull() && !object.attributeExists(VORN_NONEXIST); }

}  // namespace

ValueListPtr NssGetPasswdOverrides() {
  return vorn::Props()->getValueList(vorn::PN::NSS_PASSWD_OVERRIDE, PASSWD_DEFAULT);
}

ValueListPtr NssGetGroupOverrides() {
  return vorn::Props()->getValueList(vorn::PN::NSS_GROUP_OVERRIDE, GROUP_DEFAULT);
}

bool NssOverrideEnabled() {
  if (!agentHasMachineIdentity()) return false;
  return isActive(NssGetPasswdOverrides()) || isActive(NssGetGroupOverrides());
}

std::string NextOverrideField(std::string& text) {
  if (text.empty()) return std::string();
  size_t start = 0;
  if (text[0] == '+' || text[0] == '-' || text[0] == ':') start = 1;
  const size_t colon = text.find(':', start);
  std::string field;
  if (colon == std::string::npos) {
    field = text.substr(start);
    text.clear();
  } else {
    field = text.substr(start, colon - start);
    text.erase(0, colon);
  }
  return field;
}

int ParseOverrideEntry(const std::string& line, char& sign, std::string& match, std::string& fieldA,
                       std::string& fieldB, uint32_t& number) {
  std::string rest;
  return parseEntry(line, sign, match, fieldA, fieldB, number, rest);
}

namespace {

// The C locale's lower case, as vorn::toLower maps each byte.
char lowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Texts equal without regard to ASCII letter case.
bool equalNoCase(const char* a, size_t length, const std::string& b) {
  if (length != b.size()) return false;
  for (size_t i = 0; i < length; ++i) {
    if (lowerByte(a[i]) != lowerByte(b[i])) return false;
  }
  return true;
}

// The names an object is matched by, taken once per object and pass over a
// list: the UNIX name (or the name an earlier override replaced), the case
// setting, and, on first need, the directory-side names (their DN functions
// throw for a malformed DN, which reaches the caller).
class ObjectNames {
 public:
  explicit ObjectNames(ADObject& object)
      : m_object(object),
        m_unixName(matchingName(object)),
        m_caseInsensitive(vorn::Props()->getBool(vorn::PN::KELVARD_UNIXNAME_CASE_INSENSITIVE, false)),
        m_person(object.category() == AD_USER_CATEGORY),
        m_trace(logger()->isEnabled(Logger::TRACE)) {}

  const std::string& unixName() const { return m_unixName; }
  bool person() const { return m_person; }
  // The per-entry lines are at TRACE: asked once per pass, not per entry.
  bool trace() const { return m_trace; }

  // The name (length bytes at name) denotes the object.
  bool matches(const char* name, size_t length) {
    if (m_trace) {
      VORN_LOG(logger(), Logger::TRACE, "Unixname is case %s", m_caseInsensitive ? "insensitive" : "sensitive");
    }
    bool result = m_caseInsensitive ? equalNoCase(name, length, m_unixName)
                                    : length == m_unixName.size() && std::memcmp(name, m_unixName.data(), length) == 0;
    if (!result) {
      directoryNames();
      for (const std::string& other : m_directoryNames) {
        if (equalNoCase(name, length, other)) {
          result = true;
          break;
        }
      }
    }
    if (m_trace) {
      VORN_LOG(logger(), Logger::TRACE, "Checking if overriding name %s matches unix:%s AD:%s result:%s",
               std::string(name, length).c_str(), m_unixName.c_str(), text(m_object, AD_DN).c_str(),
               result ? "true" : "false");
    }
    return result;
  }

 private:
  void directoryNames() {
    if (m_directoryDone) return;
    if (m_person) {
      m_directoryNames.push_back(getWinKerberosName(m_object));
    } else {
      const std::string dn = text(m_object, AD_DN);
      const std::string account = text(m_object, AD_GROUPNAME);
      m_directoryNames.push_back(vorn::DN::canonicalFromDN(dn));
      m_directoryNames.push_back(account);
      m_directoryNames.push_back(account + "@" + vorn::DN::DNToDomain(dn));
    }
    m_directoryDone = true;
  }

  ADObject& m_object;
  const std::string m_unixName;
  const bool m_caseInsensitive;
  const bool m_person;
  const bool m_trace;
  bool m_directoryDone = false;
  std::vector<std::string> m_directoryNames;
};

// One entry as the scan reads it: its text, length, the end of its match
// part and its second character side by side, so that a pass over a long
// list touches an entry's bytes only where a length fits.
struct ScanEntry {
  explicit ScanEntry(const std::string& entry)
      : text(&entry),
        size(entry.size()),
        matchEnd(std::min(entry.find(':'), entry.size())),
        second(entry.size() > 1 ? entry[1] : '\0') {}
  const std::string* text;
  size_t size;
  size_t matchEnd;
  char second;
};

// The scan form of a list. The configuration store hands out one shared
// list per key until its value changes, so the forms of the two lists last
// scanned on this thread are kept, each holding its list.
const std::vector<ScanEntry>& scanForm(const ValueListPtr& list) {
  struct Form {
    ValueListPtr source;
    std::vector<ScanEntry> entries;
  };
  thread_local Form forms[2];
  thread_local int next = 0;
  for (Form& form : forms) {
    if (form.source == list) return form.entries;
  }
  Form& form = forms[next];
  next = 1 - next;
  form.source = list;
  form.entries.clear();
  for (const std::string& entry : *list) form.entries.emplace_back(entry);
  return form.entries;
}

bool matchEntry(const ScanEntry& scan, ADObject& object, ObjectNames& names) {
  const std::string& entry = *scan.text;
  const char* name = names.unixName().c_str();
  if (names.trace()) VORN_LOG(logger(), Logger::TRACE, "matching name %s", name);
  if (scan.size < 2) {
    VORN_LOG(logger(), Logger::WARN, "Bad override entry %s", entry.c_str());
    return false;
  }
  const size_t end = scan.matchEnd;
  bool result;
  if (scan.second == ':') {
    result = true;
  } else if (scan.second == '@') {
    if (!names.person() || scan.size < 3 || end <= 2) {
      VORN_LOG(logger(), Logger::WARN, "Bad override entry %s", entry.c_str());
      return false;
    }
    try {
      std::list<std::string> groups(1, entry.substr(2, end - 2));
      const bool primaryOnly = vorn::Props()->getBool(vorn::PN::NSS_PASSWD_OVERRIDE_PRIMARY_GROUP_ONLY, false);
      result = IsUserInGroup(groups, object, 2, primaryOnly);
    } catch (const VORNException& e) {
      VORN_LOG(logger(), Logger::DEBUG, "Error while matching override entry %s: %s", entry.c_str(), e.what());
      return false;
    }
  } else {
    // The name runs from the second character to the first ":"; an entry
    // that begins with ":" has none.
    if (end < 1) {
      VORN_LOG(logger(), Logger::WARN, "Bad override entry %s", entry.c_str());
      return false;
    }
    result = names.matches(entry.data() + 1, end - 1);
  }
  if (!result) {
    if (names.trace()) VORN_LOG(logger(), Logger::TRACE, "%s does not match override entry %s", name, entry.c_str());
    return false;
  }
  VORN_LOG(logger(), Logger::DEBUG, "%s matches override entry %s", name, entry.c_str());
  return true;
}

}  // namespace

bool NssOverridingNameMatchesObj(const std::string& name, ADObject& object) {
  ObjectNames names(object);
  return names.matches(name.data(), name.size());
}

bool MatchEntry(const std::string& entry, ADObject& object) {
  ObjectNames names(object);
  return matchEntry(ScanEntry(entry), object, names);
}

bool ApplyUserOverrides(const std::string& entry, ADObject& user) {
  if (!entry.empty() && entry[0] == '-') {
    VORN_LOG(logger(), Logger::DEBUG, "removing user %s due to override %s", text(user, VORN_USERNAME).c_str(),
             entry.c_str());
    return false;
  }
  const size_t colon = entry.find(':');
  if (colon == std::string::npos) {
    VORN_LOG(logger(), Logger::WARN, "Bad override entry %s", entry.c_str());
    return true;
  }
  std::string rest = entry.substr(colon);
  for (int i = 0; rest.size() > 1 && i < PASSWD_FIELDS; ++i) {
    const std::string field = NextOverrideField(rest);
    if (field.empty() || i == 1) continue;
    VORN_LOG(logger(), Logger::DEBUG, "passwd override replacing field %d with %s", i, field.c_str());
    switch (i) {
      case 0:
        user[VORN_OVRD_NAME] = text(user, VORN_USERNAME);
        user[VORN_USERNAME] = field;
        user[VORN_UNIXNAME_OVR] = true;
        break;
      case 2:
        user[VORN_UID] = entryNumber(field);
        break;
      case 3:
        user[VORN_GID] = entryNumber(field);
        break;
      case 4:
        user[VORN_GECOS] = field;
        break;
      case 5:
        user[VORN_HOMEDIR] = field;
        break;
      case 6:
        user[VORN_SHELL] = field;
        break;
    }
  }
  return true;
}

bool ApplyGroupOverrides(const std::string& entry, ADObject& group) {
  if (!entry.empty() && entry[0] == '-') {
    VORN_LOG(logger(), Logger::DEBUG, "removing group %s due to override %s",
             text(group, VORN_GROUPNAME).c_str(), entry.c_str());
    return false;
  }
  const size_t colon = entry.find(':');
  if (colon == std::string::npos) {
    VORN_LOG(logger(), Logger::WARN, "Bad group override entry %s", entry.c_str());
    return true;
  }
  undoMembershipOverride(group);
  std::string rest = entry.substr(colon);
  for (int i = 0; rest.size() > 1 && i < GROUP_FIELDS; ++i) {
    const std::string field = NextOverrideField(rest);
    if (field.empty()) continue;
    VORN_LOG(logger(), Logger::DEBUG, "group override replacing field %d with %s", i, field.c_str());
    switch (i) {
      case 0:
        group[VORN_OVRD_NAME] = text(group, VORN_GROUPNAME);
        group[VORN_GROUPNAME] = field;
        group[VORN_UNIXNAME_OVR] = true;
        break;
      case 2: {
        const int gid = entryNumber(field);
        const int current = group.getInt(VORN_GID, 0);
        if (gid != current) {
          group[VORN_OVRD_ID] = current;
          group[VORN_GID] = gid;
        }
        break;
      }
      case 3: {
        vorn::ADAttribute& members = group[VORN_GROUP_MEMBERS];
        members.clear();
        members.addCList(field, true, false);
        members.sort();
        group[VORN_MEMBERSHIP_OVR] = true;
        break;
      }
    }
  }
  return true;
}

bool NssOverrideUser(ADObject& user) {
  ValueListPtr list = NssGetPasswdOverrides();
  user[VORN_UNIXNAME_OVR] = false;
  if (!isActive(list)) return true;
  ObjectNames names(user);
  for (const ScanEntry& entry : scanForm(list)) {
    if (matchEntry(entry, user, names)) return ApplyUserOverrides(*entry.text, user);
  }
  VORN_LOG(logger(), Logger::DEBUG, "User %s didn't match anything in override, removing",
           text(user, VORN_USERNAME).c_str());
  return false;
}

bool NssOverrideGroup(ADObject& group) {
  ValueListPtr list = NssGetGroupOverrides();
  group[VORN_UNIXNAME_OVR] = false;
  if (!isActive(list)) {
    undoMembershipOverride(group);
    return true;
  }
  ObjectNames names(group);
  for (const ScanEntry& entry : scanForm(list)) {
    if (matchEntry(entry, group, names)) return ApplyGroupOverrides(*entry.text, group);
  }
  VORN_LOG(logger(), Logger::DEBUG, "Group %s didn't match anything in override, removing",
           text(group, VORN_GROUPNAME).c_str());
  return false;
}

std::string OverrideAlias(const ValueList& list, const std::string& name) {
  std::string result = name;
  ValueListPtr shared(new ValueList(list));
  if (!isActive(shared)) return result;
  for (const std::string& entry : list) {
    std::string rest = entry;
    const char sign = entry.empty() ? '\0' : entry[0];
    std::string match;
    if (sign == '+' || sign == '-') match = NextOverrideField(rest);
    const std::string field = NextOverrideField(rest);
    VORN_LOG(logger(), Logger::TRACE, "OverrideAlias(%s) \"%s\", parsed %c%s:%s", name.c_str(), entry.c_str(),
             sign ? sign : ' ', match.c_str(), field.c_str());
    if (sign == '-' && match == name) break;
    if (field == name && !match.empty()) {
      if (sign == '+' && match[0] != '@') result = match;
      break;
    }
  }
  return result;
}

std::string OverrideAlias(const ValueList& list, int id) {
  ValueListPtr shared(new ValueList(list));
  if (!isActive(shared)) return std::string();
  for (const std::string& entry : list) {
    uint32_t number = id == 0 ? 1 : 0;
    char sign;
    std::string match, fieldA, fieldB;
    const int count = ParseOverrideEntry(entry, sign, match, fieldA, fieldB, number);
    VORN_LOG(logger(), Logger::TRACE, "OverrideAlias(%d) \"%s\", parsed %c%s:%s:%s:%u", id, entry.c_str(),
             sign ? sign : ' ', match.c_str(), fieldA.c_str(), fieldB.c_str(), number);
    if (count == 5 && number == static_cast<uint32_t>(id) && !match.empty()) {
      if (sign == '+' && match[0] != '@') return match;
      break;
    }
  }
  return std::string();
}

std::string NssPasswdOverrideAlias(const std::string& name) { return OverrideAlias(*NssGetPasswdOverrides(), name); }
std::string NssGroupOverrideAlias(const std::string& name) { return OverrideAlias(*NssGetGroupOverrides(), name); }
std::string NssPasswdOverrideAliasById(uint32_t uid) {
  return OverrideAlias(*NssGetPasswdOverrides(), static_cast<int>(uid));
}
std::string NssGroupOverrideAliasById(uint32_t gid) {
  return OverrideAlias(*NssGetGroupOverrides(), static_cast<int>(gid));
}

vorn::ADObjectList NssGetOverrideGroupsWithMembers() {
  vorn::ADObjectList groups;
  ValueListPtr list = NssGetGroupOverrides();
  if (!isActive(list)) return groups;
  for (const std::string& entry : *list) {
    if (entry.empty() || entry[0] != '+') continue;
    std::string rest = entry;
    const std::string name = NextOverrideField(rest);
    int flags = FIND_FLAGS;
    ADObject group = vorn::GroupObjectHelper::findGroupByName(name, true, &flags);
    if (found(group) && group.attributeExists(VORN_MEMBERSHIP_OVR, true) &&
        group[VORN_MEMBERSHIP_OVR].toBool()) {
      groups.insert(groups.end(), group);
    }
  }
  VORN_LOG(logger(), Logger::DEBUG, "Found %ld groups with membership override", static_cast<long>(groups.size()));
  return groups;
}

void NssRefreshPasswdOverrideGroups() {
  ValueListPtr list = NssGetPasswdOverrides();
  if (!isActive(list)) return;
  for (const std::string& entry : *list) {
    if (entry.empty() || (entry[0] != '+' && entry[0] != '-')) continue;
    std::string rest = entry;
    const std::string match = NextOverrideField(rest);
    if (match.empty() || match[0] != '@') continue;
    VORN_LOG(logger(), Logger::TRACE, "Refresh NSS group: %s", entry.c_str());
    int flags = FIND_FLAGS;
    ADObject group = vorn::GroupObjectHelper::findGroupByName(match.substr(1), true, &flags);
    if (!found(group)) {
      VORN_LOG(logger(), Logger::WARN, "Invalid group entry %s in password overrides. Group not found.",
               entry.c_str());
      continue;
    }
    int refresh = REFRESH_FLAGS;
    vorn::GroupObjectHelper::refreshGroupUsers(group, &refresh);
  }
}

void AddLocalGroupMembers(ADObject& group) {
  const std::string name = text(group, VORN_GROUPNAME);
  if (name.empty()) return;
  const uint32_t gid = group.getUInt(VORN_GID, 0);
  ValueListPtr lines = vorn::Props()->getValueList(vorn::PN::LOCAL_GROUP_FILE, "file:/etc/group");
  if (!lines) return;
  for (const std::string& line : *lines) {
    uint32_t number = 0;
    char sign;
    std::string match, lineName, password, rest;
    const int count = parseEntry(line, sign, match, lineName, password, number, rest);
    std::string members = rest;
    members = NextOverrideField(members);
    VORN_LOG(logger(), Logger::TRACE, "AddLocalGroupMembers(%s) \"%s\", parsed %s:%s:%u:%s", name.c_str(),
             line.c_str(), lineName.c_str(), password.c_str(), number, members.c_str());
    if (count != 3 || number != gid || lineName != name) continue;
    VORN_LOG(logger(), Logger::DEBUG, "Add local users %s to group %s", members.c_str(), name.c_str());
    if (!members.empty()) {
      vorn::ADAttribute& attribute = group[VORN_GROUP_MEMBERS];
      attribute.addCList(members, true, false);
      attribute.sort();
      attribute.unique();
    }
    break;
  }
}
