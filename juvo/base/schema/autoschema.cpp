// vorn::AutoSchema: construction, identities, attributes, lookups, filters
// and extension objects.
#include "juvo/base/include/autoschema.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/names.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/localfiles.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

// Stem of a family of keys, one per domain: getDomainPrefix appends a dot and the lower-case
// domain name, and getDomainSid reads the whole family as a map.
const char* const DOMAIN_PREFIX_KEY = "auto.schema.domain.prefix";
const char* const USER_PLACEHOLDER = "%{user}";
const char* const PGROUP_PLACEHOLDER = "%{pgroup}";
// What a UNIX name may not hold unless the configuration says otherwise.
const char* const DEFAULT_DISALLOWED = "\t\n /\\><?|\"'`[]{},:;~!@#$%^&*()=";
// These two filters replace a group filter when groupsAllowed() is false, so the search still runs
// but asks for a category or class that ordinary groups do not carry.
const char* const NO_GROUPS_CATEGORY_FILTER = "(objectCategory=noGroupsInWorkstationMode)";
const char* const NO_GROUPS_CLASS_FILTER = "(objectClass=noGroupsInWorkstationMode)";
const uint32_t NOBODY_GID = 65534;
// Cache flags for lookups made on the schema's own behalf. Each use copies the value into a local
// variable, so the callee gets a pointer without touching the caller's flags. It includes 0x2, the
// bit tested here before an object is stored.
const int FIXED_CACHE_OPS = 7;

LoggerPtr autoLogger() { return GetLogger("base.schema.auto"); }

// The not-found answer of the lookups here. Callers test it with isNull().
ADObject nullObject() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

std::string config(const std::string& key, const std::string& dflt = std::string()) {
  return Props()->getProperty(key, dflt);
}

// The value of a key, or dflt when the key is absent or empty.
std::string configOr(const std::string& key, const std::string& dflt) {
  const std::string value = config(key);
  return value.empty() ? dflt : value;
}

// The switch for group support as a whole: when it is off, group lookups by name or id return null
// and group filters are replaced by ones meant to find nothing.
bool groupsAllowed() { return Props()->getBool(PN::VORND_GET_GROUP_MEMBERSHIP, true); }

bool isUserCategory(const std::string& category) {
  return category == AD_USER_CATEGORY || category == AD_COMPUTER_CATEGORY;
}

// Compares a range, so the NIS types have to stay contiguous between Netgroup and AutoMap in the
// enumeration.
bool isNisCategory(const std::string& category) {
  const int type = ExtSchema::categoryToObjectType(category);
  return type >= DSObjectType_Netgroup && type <= DSObjectType_AutoMap;
}

// A negative entry is an object that exists in memory but records that nothing was found. The
// lookups turn it into a null object before returning it.
bool isNegative(ADObject& object) {
  return !object.isNull() && object.attributeExists(VORN_NONEXIST, true);
}


// Accepts a null object and gives an empty string, so log calls can pass whatever a lookup
// returned.
std::string dnOf(ADObject& object) { return object.isNull() ? std::string() : object.getString(AD_DN, ""); }

// The SID's domain sub-authority masked as a derived prefix (0 for a SID
// without one).
uint32_t derivedPrefix(const SID& sid) {
  // The index is readable only when the count exceeds it. Because the value is masked afterwards,
  // two domains can end up with the same prefix, a case getDomainSid reports.
  if (sid.getSubAuthorityCount() <= WELL_KNOWN_RID::DOMAIN_INDEX) return 0;
  return sid.getSubAuthority(WELL_KNOWN_RID::DOMAIN_INDEX) & DOMAIN_MASK;
}

// The position after the blanks from at.
std::string::size_type skipBlanks(const std::string& text, std::string::size_type at) {
  while (at < text.size() && text[at] == ' ') ++at;
  return at;
}

// The four category tokens of getCategoryFromFilter, made once.
struct CategoryTokens {
  // Kept in lower case because getCategoryFromFilter searches a lower-case copy of the filter.
  std::string groupCategory = "(objectcategory=group)";
  std::string groupClass = "(objectclass=group)";
  std::string personCategory = "(objectcategory=person)";
  std::string userClass = "(objectclass=user)";
};
const CategoryTokens& categoryTokens() {
  static const CategoryTokens tokens;
  return tokens;
}

// The enumeration attribute lists, kept for the schema's life.
const char** userEnumerationAttrs() { return UserObjectHelper::getAttributes(); }
const char** groupEnumerationAttrs() { return GroupObjectHelper::getAttributes(); }

}  // namespace

// ---- construction

AutoSchema::AutoSchema()
    : ZAVSchema(0, SCHEMA_AUTO, "", 0),
      m_nextUid(atoui(configOr("auto.schema.first.uid", "10000").c_str())),
      m_nextGid(atoui(configOr("auto.schema.first.gid", "10000").c_str())) {
  // The two counters set up above are drawn on only by the counting id scheme. They live in
  // memory, so a newly made schema object starts again from the configured first values, or from
  // 10000 when a setting is absent or empty.
  m_zoneMarkers.push_back(SCHEMA_AUTO);
}

AutoSchema::~AutoSchema() {}

// ---- identities

int AutoSchema::getIdScheme() {
  // The Apple scheme takes precedence over the RID setting. With neither property set the answer
  // is 1, and 0, the counting scheme, is reached only when auto.schema.rids is switched off.
  if (Props()->getBool("auto.schema.apple_scheme", false)) return 2;
  return Props()->getBool("auto.schema.rids", true) ? 1 : 0;
}

uint32_t AutoSchema::genUserId(ADObject& user) { return genId(user, m_nextUid); }

uint32_t AutoSchema::genGroupId(ADObject& group) { return genId(group, m_nextGid); }

// Schemes 1 and 2 compute the id from the object, so the same object gives the same number again.
// The counting scheme depends on the order of requests, which is why loadAttributes prefers ids
// already in the cache.
uint32_t AutoSchema::genId(ADObject& object, std::atomic<uint32_t>& next) {
  switch (getIdScheme()) {
    case 1:
      return genRidID(object);
    case 2:
      return appleId(object);
    default:
      // One atomic step: two threads never get the same value.
      return next.fetch_add(1);
  }
}

uint32_t AutoSchema::genRidID(ADObject& object) {
  const uint32_t prefix = getObjectDomainPrefix(object);
  const SID& sid = object.sid();
  // A domain account's SID has five or more sub-authorities, the last being the RID. A shorter SID
  // contributes 0.
  const uint32_t rid = sid.getSubAuthorityCount() > 4 ? sid.getRid() : 0;
  // An oversized RID is reported but still used: composeId keeps only the bits under RID_MASK, so
  // the resulting id may equal that of another account.
  if (rid > RID_MASK)
    VORN_LOG(autoLogger(), Logger::WARN,
             "User %s (%s) cannot be uniquely mapped. Autoschema can only support %d unique users in a domain",
             dnOf(object).c_str(), sid.toString().c_str(), static_cast<int>(RID_MASK));
  return composeId(prefix, rid);
}

// Reads the first four GUID bytes as a little-endian number and clears the top bit, so the id
// stays positive as a signed int. The bytes 78 56 34 92 give 0x92345678, which becomes 0x12345678.
uint32_t AutoSchema::appleId(const ADObject& object) {
  object.isValid();
  const unsigned char* b = object.guid().data();
  const uint32_t id = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                      (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return id & 0x7FFFFFFF;
}

// Turns an Apple id back into a search on the GUID's leading bytes. For 0x12345678 the pattern is
// \78\56\34*, in GUID byte order. The fourth byte is left to the wildcard because appleId
// discarded its top bit, so more than one object can match.
std::string AutoSchema::appleIdFilter(uint32_t id, const std::string& category) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%.8X", id);
  return std::string("(&(objectGUID=\\") + hex[6] + hex[7] + "\\" + hex[4] + hex[5] + "\\" + hex[2] + hex[3] +
         "*)(objectCategory=" + category + "))";
}

// Puts the domain prefix above the RID bits. The shift is done in 64 bits and then cut to 32, so
// high bits of a large prefix are dropped. unixIdToSid takes the number apart with the same two
// constants, so they must change together.
uint32_t AutoSchema::composeId(uint32_t prefix, uint32_t rid) {
  return static_cast<uint32_t>((static_cast<uint64_t>(prefix) << RID_BITS) | (rid & RID_MASK));
}

uint32_t AutoSchema::getDomainPrefix(const SID& sid, const std::string& domain) {
  const std::string configured = config(std::string(DOMAIN_PREFIX_KEY) + "." + toLower(domain));
  // A configured prefix is returned at once, without the conflict report or the exception that
  // getDomainSid can produce. The value 0xFFFFFFFF counts as not configured.
  if (!configured.empty() && atoui(configured.c_str()) != 0xFFFFFFFF) return atoui(configured.c_str());
  const uint32_t prefix = derivedPrefix(sid);
  // Reports domains that share the prefix, and throws while the agent
  // knows no domain.
  (void)getDomainSid(prefix);
  return prefix;
}

uint32_t AutoSchema::getObjectDomainPrefix(ADObject& object) {
  const SID sid = object.sid();
  // The domain comes from the object's DN, since the per-domain settings are keyed by name and not
  // by SID.
  return getDomainPrefix(sid, DN::DNToDomain(object.dn()));
}

// Finds the domain that a prefix belongs to, the reverse of getDomainPrefix. Configured prefixes
// are tried before derived ones. Among derived matches the first domain wins and later ones are
// logged as conflicts. An empty SID means that no domain fits, and TryAgainException means that
// the agent's domain list is not ready to give an answer.
SID AutoSchema::getDomainSid(uint32_t prefix) {
  const LoggerPtr logger = autoLogger();
  VORN_LOG(logger, Logger::DEBUG, "getDomainSid for %d", static_cast<int>(prefix));
  SID result;
  ADAgent* agent = getADAgent(false, true);
  bool temporary = false;
  if (agent != nullptr) {
    std::unique_ptr<PropertyMap> configured = Props()->getMap(DOMAIN_PREFIX_KEY);
    boost::shared_ptr<std::list<ADObject>> domains = agent->getDomainInfoList();
    if (domains->empty()) {
      // An empty list with no connection cannot be told from an unknown prefix, so the caller is
      // asked to retry instead of being told there is no such domain.
      if (!agent->isDCBindingConnected())
        VORN_THROW(TryAgainException, 0, "Domain trust map empty and domain disconnected");
      VORN_LOG(logger, Logger::DEBUG, "Domain info map not ready.  Adding DC to temporary map");
      ADObject joined;
      // Upper case matters here because configured names are upper-cased below and then compared
      // with cn exactly.
      joined["cn"] = toUpper(agent->getJoinedDomain());
      const SID joinedSid = agent->getDomainSid();
      if (!joinedSid.isEmpty()) joined.setSID(joinedSid.toString());
      domains->push_back(joined);
      // Remembers that the list holds nothing but the joined domain, so a miss at the end is
      // reported as try again and not as a final answer.
      temporary = true;
    }
    const size_t keyLength = std::strlen(DOMAIN_PREFIX_KEY);
    if (configured) {
      for (const auto& entry : *configured) {
        // The entry must name a domain after the stem and its dot. The stem is 25 characters long,
        // so for auto.schema.domain.prefix.corp.example the name starts at position 26 and becomes
        // CORP.EXAMPLE.
        if (atoui(entry.second.c_str()) != prefix || entry.first.size() <= keyLength + 1) continue;
        const std::string name = toUpper(entry.first.substr(keyLength + 1));
        for (ADObject& domain : *domains)
          if (domain.getString("cn", "") == name) return domain.sid();
      }
    }
    std::string resultName;
    for (ADObject& domain : *domains) {
      const SID sid = domain.sid();
      if (sid.isEmpty() || derivedPrefix(sid) != prefix) continue;
      const std::string name = domain.getString("cn", "");
      VORN_LOG(logger, Logger::DEBUG, "Found matching domain %s (%s)", name.c_str(), sid.toString().c_str());
      // The loop goes on after the first match so that other domains with the same prefix are
      // logged, but the result no longer changes.
      if (result.isEmpty()) {
        result = sid;
        resultName = name;
      } else {
        VORN_LOG(logger, Logger::ERROR,
                 "Domain: %s (%s) conflicts with Domain: %s (%s) Use the %s property in /etc/morvex/morvex.conf to "
                 "avoid this problem",
                 resultName.c_str(), result.toString().c_str(), name.c_str(), sid.toString().c_str(),
                 DOMAIN_PREFIX_KEY);
      }
    }
  }
  // A lookup that ran against the temporary list throws; one against a full list, or without an
  // agent, returns the empty SID.
  if (result.isEmpty()) {
    if (temporary) VORN_THROW(TryAgainException, 0, "Domain trust map empty.");
    VORN_LOG(logger, Logger::DEBUG, "No domain mapping for %d", static_cast<int>(prefix));
  }
  return result;
}

// Splits an id made by composeId: the high bits select the domain SID and the low bits become its
// RID. For an unknown domain the SID stays empty, and callers have to check for that.
// TryAgainException from getDomainSid passes through.
SID AutoSchema::unixIdToSid(uint32_t id) {
  SID sid = getDomainSid(id >> RID_BITS);
  if (!sid.isEmpty()) sid.setRid(id & RID_MASK);
  return sid;
}

// Builds the UNIX name in a fixed order: choose the source by format, lower the case, replace
// disallowed characters, then trim. With the defaults, the account Joe Smith becomes joe smith and
// then joe_smith.
std::string AutoSchema::genUnixName(ADObject& object) {
  const LoggerPtr logger = autoLogger();
  const std::string format = toUpper(configOr(PN::AUTO_SCHEMA_NAME_FORMAT, "SAM"));
  std::string name;
  if (format == "NTLM") {
    const std::string account = object[AD_USERNAME];
    name = NtlmDomainMap::lookupViaAgent(getADAgent(false, true), toUpper(DN::DNToDomain(object.dn()))) +
           getNameSeparator() + account;
  } else if (format == "SAM") {
    name = static_cast<std::string>(object[AD_USERNAME]);
  } else {
    // A format other than NTLM or SAM, including a misspelt one, ends up here and uses the
    // Kerberos-style name.
    name = getWinKerberosName(object);
  }
  if (Props()->getBool("auto.schema.name.lower", true)) name = toLower(name);

  std::string disallowed = config("auto.schema.unix.name.disallow.chars");
  // The home directory setting serves as a second source for the disallowed characters before the
  // built-in list applies.
  if (disallowed.empty()) disallowed = config("auto.schema.homedir.illegal_chars");
  if (disallowed.empty()) disallowed = DEFAULT_DISALLOWED;
  // The substitute may be longer than one character. If the setting yields an empty text,
  // disallowed characters are removed instead of replaced.
  std::string substitute = config("auto.schema.substitute.chars", "_");
  // A substitute that itself holds a disallowed character would put back what the loop below takes
  // out, so the whole text is given up in favour of an underscore.
  if (substitute.find_first_of(disallowed) != std::string::npos) {
    VORN_LOG(logger, Logger::WARN,
             "The substitute_chars: %s should not contain any character at unix_name_disallow_chars: %s",
             substitute.c_str(), disallowed.c_str());
    substitute = "_";
  }
  std::string cleaned;
  cleaned.reserve(name.size());
  for (char c : name) {
    if (disallowed.find(c) != std::string::npos)
      cleaned += substitute;
    else
      cleaned += c;
  }

  const std::string maxText = config("auto.schema.max.unix.name.length");
  const long max = maxText.empty() ? 33 : std::strtol(maxText.c_str(), nullptr, 10);
  const int32_t limit = static_cast<int32_t>(max);
  // Trimming follows the substitution because a long substitute can lengthen the name. The limit
  // counts bytes, is 33 by default, and a negative setting turns it off.
  if (limit >= 0 && cleaned.size() > static_cast<size_t>(limit)) {
    VORN_LOG(logger, Logger::DEBUG, "Length of unixname \"%s\" is longer than allowable size, trimming unixname.",
             cleaned.c_str());
    cleaned.resize(static_cast<size_t>(limit));
  }
  return cleaned;
}

int AutoSchema::getDomainIndex(const SID& sid, const std::string& domain) {
  return static_cast<int>(getDomainPrefix(sid, domain));
}

// ---- attributes

void AutoSchema::loadAttributes(ADObject& extension, ADObject& target) {
  const LoggerPtr logger = autoLogger();
  VORN_LOG(logger, Logger::DEBUG, "loadAttributes - ext:%p target:%p name:%s", static_cast<void*>(&extension),
           static_cast<void*>(&target), dnOf(target).c_str());
  const std::string category = target.category();
  // Other categories are left as they are, without an error, so callers may pass objects of mixed
  // kinds.
  if (category != AD_COMPUTER_CATEGORY && category != AD_USER_CATEGORY && category != AD_GROUP_CATEGORY) {
    VORN_LOG(logger, Logger::DEBUG,
             "loadAttributes - name:%s category:%s, this object category is not user/group/computer, nothing to "
             "extend.",
             dnOf(target).c_str(), category.c_str());
    return;
  }
  ZAVSchema::loadTargetAttributes(target);
  // The account name is the raw material for the generated UNIX name in the SAM and NTLM formats,
  // so an object without it is rejected before an id is spent on it.
  if (!target.attributeExists(AD_USERNAME, true))
    VORN_THROW(BaseException, BASE_BAD_DATA, "%s has no samAccountName", dnOf(target).c_str());
  // An object that is already extended and complete is kept, which avoids generating its ids
  // again.
  if (extension.attributeExists(VORN_OBJ_EXTENDED, true) && ADObjectHelper::getInstance()->hasRequiredAttrs(target))
    return;
  ADAgent* agent = getADAgent(false, true);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  if (cache != nullptr) {
    // A cached copy with both ids takes priority over generating new ones. Under the counting
    // scheme this keeps a user's number stable, since initExtAttributes would draw the next one.
    ADObject cached = cache->fetch(target.guid());
    if (!cached.isNull() && cached.size() > 0 && cached.attributeExists(VORN_OBJ_EXTENDED, true) &&
        cached.attributeExists(VORN_UID, true) && cached.attributeExists(VORN_GID, true)) {
      copyExtAttrs(cached, target);
      return;
    }
  }
  initExtAttributes(target);
}

// Carries the ids over from a cached copy but fills only attributes the target lacks. Names, shell
// and home directory are worked out again, so they follow the current configuration while the ids
// stay the same. Computers are skipped.
void AutoSchema::copyExtAttrs(ADObject& cached, ADObject& target) {
  const std::string category = target.category();
  if (category != AD_USER_CATEGORY && category != AD_GROUP_CATEGORY) return;
  VORN_LOG(autoLogger(), Logger::DEBUG, "copyExtAttributes - ext:%p target:%p name:%s", static_cast<void*>(&cached),
           static_cast<void*>(&target), dnOf(target).c_str());
  static const std::string* const copied[] = {&VORN_UID, &VORN_GID, &VORN_USER_PWSYNC};
  for (const std::string* name : copied)
    if (!target.attributeExists(*name, true) && cached.attributeExists(*name, true))
      target[*name] = cached[*name].getValues();
  if (category == AD_USER_CATEGORY) {
    target[VORN_SHELL_ENABLED] = "TRUE";
    updateExtUserAttrs(target);
  } else {
    target[VORN_UNIXNAME] = genUnixName(target);
  }
}

// Generates the UNIX attributes from scratch, with one helper for each category. loadAttributes
// comes here only when neither the object nor the cache could supply them.
void AutoSchema::initExtAttributes(ADObject& target) {
  const std::string category = target.category();
  VORN_LOG(autoLogger(), Logger::DEBUG, "initExtAttributes - obj:%p name:%s category:%s",
           static_cast<void*>(&target), dnOf(target).c_str(), category.c_str());
  if (category == AD_COMPUTER_CATEGORY)
    initExtComputerAttrs(target);
  else if (category == AD_USER_CATEGORY)
    initExtUserAttrs(target);
  else if (category == AD_GROUP_CATEGORY)
    initExtGroupAttrs(target);
}

void AutoSchema::initExtUserAttrs(ADObject& user) {
  // A disabled account gets no UNIX identity, unless the cached rights let
  // a disabled account log in (the agent's account rule).
  if (user.attributeExists(AD_USER_ACCNT_CONTROL, true) && ::accountDisabled(user)) return;
  // The order of these steps matters: setPrimaryGid may copy the uid, and updateExtUserAttrs may
  // need the gid to find the group name for the home directory.
  user[VORN_UID] = static_cast<unsigned int>(genUserId(user));
  setPrimaryGid(user);
  user[VORN_SHELL_ENABLED] = "TRUE";
  user[VORN_USER_PWSYNC] = AD_R2_PASSWORD;
  updateExtUserAttrs(user);
  VORN_LOG(autoLogger(), Logger::DEBUG, "initExtUserAttrs - obj:%p uid=%u name=%s", static_cast<void*>(&user),
           user[VORN_UID].toUInt(), user.getString(VORN_UNIXNAME, "").c_str());
}

void AutoSchema::initExtGroupAttrs(ADObject& group) {
  const SID sid = group.sid();
  // Well-known SIDs, such as built-in groups, get neither a gid nor a UNIX name.
  if (!sid.isEmpty() && sid.isWellKnown()) return;
  const std::string name = genUnixName(group);
  const int32_t gid = static_cast<int32_t>(genGroupId(group));
  VORN_LOG(autoLogger(), Logger::DEBUG, "initExtGroupAttrs - obj:%p gid=%d name=%s", static_cast<void*>(&group), gid,
           name.c_str());
  group[VORN_GID] = static_cast<int>(gid);
  group[VORN_UNIXNAME] = name;
}

// Computers receive no generated attributes of their own; the function exists so that the category
// is handled explicitly.
void AutoSchema::initExtComputerAttrs(ADObject& computer) {
  VORN_LOG(autoLogger(), Logger::DEBUG, "initExtComputerAttrs - obj:%p", static_cast<void*>(&computer));
}

// Sets the name, shell and home directory from the configuration, overwriting what was there. With
// private groups and the name joe, a template /home/%{pgroup}/%{user} first becomes
// /home/%{pgroup}/joe and then /home/joe/joe.
void AutoSchema::updateExtUserAttrs(ADObject& user) {
  const LoggerPtr logger = autoLogger();
  const std::string name = genUnixName(user);
  user[VORN_UNIXNAME] = name;
  const std::string shell = config("auto.schema.shell", "/bin/bash");
  user[VORN_SHELL] = shell;
  std::string home = config("auto.schema.homedir", std::string("/home/") + USER_PLACEHOLDER);
  std::string::size_type at = home.find(USER_PLACEHOLDER);
  // Replaces the first occurrence only; a second placeholder of the same kind would stay in the
  // path as written.
  if (at != std::string::npos) home.replace(at, std::strlen(USER_PLACEHOLDER), name);
  at = home.find(PGROUP_PLACEHOLDER);
  if (at != std::string::npos) {
    std::string group;
    if (Props()->getBool("auto.schema.private.group", true)) {
      // A private group bears the user's own name, so no lookup is needed.
      group = name;
    } else {
      const uint32_t gid = user.attributeExists(VORN_GID, true) ? user[VORN_GID].toUInt() : 0;
      // A local copy, so that the caller's cache flags have no part in this group lookup.
      int ops = FIXED_CACHE_OPS;
      ADObject found = GroupObjectHelper::getInstance()->findGroupByGID(gid, false, &ops);
      if (!found.isNull() && !isNegative(found) && found.attributeExists(VORN_UNIXNAME, true)) {
        group = found.getString(VORN_UNIXNAME, "");
      } else {
        char buffer[1024];
        // The machine's local group data is the second source, asked when the directory has no
        // usable group with this gid.
        if (LocalGroupNameByGid(static_cast<gid_t>(gid), buffer, sizeof buffer) == 0) {
          group = buffer;
        } else {
          VORN_LOG(logger, Logger::INFO,
                   "AutoSchema::updateExtUserAttrs: Cannot locate primary group name. User name=%s, GID=%d.",
                   name.c_str(), static_cast<int>(gid));
        }
      }
    }
    // An unresolved group clears the home directory altogether, so that no path with a literal
    // placeholder or a missing part is stored.
    if (group.empty())
      home.clear();
    else
      home.replace(at, std::strlen(PGROUP_PLACEHOLDER), group);
  }
  user[VORN_HOMEDIR] = home;
  if (user.attributeExists(VORN_UID, true))
    VORN_LOG(logger, Logger::DEBUG, "updateExtUserAttrs - obj:%p uid=%u name=%s shell=%s homedir=%s",
             static_cast<void*>(&user), user[VORN_UID].toUInt(), name.c_str(), shell.c_str(), home.c_str());
  else
    VORN_LOG(logger, Logger::DEBUG, "updateExtUserAttrs - obj:%p uid=(null) name=%s shell=%s homedir=%s",
             static_cast<void*>(&user), name.c_str(), shell.c_str(), home.c_str());
}

// Chooses the primary gid from the first source that applies: the private group, the configured
// gid, then the directory's primary group. The nobody gid fills in where the data is missing. The
// uid has to be set beforehand for the private group case.
void AutoSchema::setPrimaryGid(ADObject& user) {
  const LoggerPtr logger = autoLogger();
  const uint32_t nobody = atoui(configOr("nss.nobody.gid", "65534").c_str());
  const std::string text = trim(config("auto.schema.primary.gid"));
  if (Props()->getBool("auto.schema.private.group", true)) {
    user[VORN_GID] = user.attributeExists(VORN_UID, true) ? user[VORN_UID].toUInt() : nobody;
    VORN_LOG(logger, Logger::TRACE, "Use auto.schema.private.group, pgid: %d", user[VORN_GID].toInt());
    return;
  }
  // The text -1 means the same as an empty setting, so the choice falls through to the directory's
  // primary group.
  if (!text.empty() && text != "-1") {
    if (text.find_first_not_of("0123456789") != std::string::npos) {
      VORN_LOG(logger, Logger::DEBUG, "auto.schema.primary.gid contains invalid gid (%s), use default value (%d)",
               text.c_str(), static_cast<int>(NOBODY_GID));
      // Text with a character other than a digit, such as 12a, selects the built-in constant and
      // not the nss.nobody.gid setting read above.
      user[VORN_GID] = static_cast<unsigned int>(NOBODY_GID);
      return;
    }
    const unsigned long long wide = std::strtoull(text.c_str(), nullptr, 0);
    // The text is parsed in a wider type first so that an overflow can be seen. A setting of
    // 5000000000 is stored as 4294967295 instead of wrapping round to an unrelated gid.
    if (wide > UINT_MAX) {
      user[VORN_GID] = static_cast<unsigned int>(UINT_MAX);
      VORN_LOG(logger, Logger::DEBUG,
               "auto.schema.primary.gid overflow, use UINT_MAX(%d) instead,            original value is %s", -1,
               text.c_str());
    } else {
      user[VORN_GID] = static_cast<unsigned int>(atoui(text.c_str()));
    }
    VORN_LOG(logger, Logger::TRACE, "Use specified primary gid, pgid: %d", user[VORN_GID].toInt());
    return;
  }
  if (!user.attributeExists(AD_PRIMARY_GID, true)) {
    user[VORN_GID] = nobody;
    return;
  }
  // The directory stores the primary group as a RID, so it still has to be converted in the way
  // the current id scheme numbers groups.
  const uint32_t primary = user[AD_PRIMARY_GID].toUInt();
  switch (getIdScheme()) {
    case 1:
      // Uses the user's own domain prefix with the group's RID, which gives the number genRidID
      // computes for a group of that domain.
      user[VORN_GID] = static_cast<unsigned int>(composeId(getObjectDomainPrefix(user), primary));
      break;
    case 2:
      setApplePrimaryGid(user);
      break;
    default:
      user[VORN_GID] = static_cast<unsigned int>(primary);
      break;
  }
}

// An Apple gid comes from the group's GUID and cannot be worked out from its RID. The group is
// therefore looked up by the domain SID with the RID appended, and its gid is copied. If the group
// is not found, the user's gid is left as it was.
void AutoSchema::setApplePrimaryGid(ADObject& user) {
  const LoggerPtr logger = autoLogger();
  SID sid = getDomainSid(getObjectDomainPrefix(user));
  if (!user.attributeExists(AD_PRIMARY_GID, true)) {
    VORN_LOG(logger, Logger::DEBUG, "Primary GID attribute is not available in user %s", dnOf(user).c_str());
    return;
  }
  ADObject group = nullObject();
  ADAgent* agent = getADAgent(false, true);
  if (agent != nullptr && !sid.isEmpty()) {
    sid.setRid(user[AD_PRIMARY_GID].toUInt());
    int ops = FIXED_CACHE_OPS;
    group = agent->find(sid, GroupObjectHelper::getAttributes(), &ops);
  }
  // The category check guards against taking the gid of a user, since the lookup goes by SID and
  // users carry a gid as well.
  if (!group.isNull() && group.attributeExists(VORN_GID, true) && group.category() == AD_GROUP_CATEGORY) {
    user[VORN_GID] = group[VORN_GID].toUInt();
    VORN_LOG(logger, Logger::DEBUG, "obj[VORN_GID]: %d", user[VORN_GID].toInt());
  } else {
    VORN_LOG(logger, Logger::DEBUG, "Couldn't found the group %s in the domain ", dnOf(group).c_str());
  }
}

// ---- lookups

ADObject AutoSchema::findByUnixName(const std::string& name, const std::string& category, int* cacheOps) {
  const LoggerPtr logger = autoLogger();
  VORN_LOG(logger, Logger::DEBUG, "findByUnixName - name:%s category:%s cacheOps:%x", name.c_str(),
           category.c_str(), cacheOps ? *cacheOps : 0);
  ADObject result = nullObject();
  if (isUserCategory(category)) {
    // UNIX names are generated here and not stored in the directory, so the search goes through
    // the helpers that understand directory names.
    result = UserObjectHelper::getInstance()->findUserByADName(name, cacheOps, true, true);
  } else if (category == AD_GROUP_CATEGORY) {
    if (groupsAllowed()) result = GroupObjectHelper::findGroupByADName(name, cacheOps);
  } else if (isNisCategory(category)) {
    VORN_LOG(logger, Logger::DEBUG, "Skip name lookup of %s on auto schema", category.c_str());
  } else {
    VORN_LOG(logger, Logger::DEBUG, "Attempted name lookup of a %s", category.c_str());
  }
  // Done before extending, so that a negative entry is neither completed nor handed to the caller
  // as a real object.
  if (isNegative(result)) result = nullObject();
  ensureRequiredAttributes(result, cacheOps);
  return result;
}

// Reverses the id scheme in use. Schemes 1 and 2 turn the number into a directory filter, find the
// object and load it in full. A counted id says nothing about its object, so that case depends on
// the helpers' id index and the cache.
ADObject AutoSchema::findByUnixID(int id, const std::string& category, int* cacheOps) {
  const LoggerPtr logger = autoLogger();
  const uint32_t uid = static_cast<uint32_t>(id);
  VORN_LOG(logger, Logger::DEBUG, "findByUnixID - id:0x%x category:%s cacheOps:%x", uid, category.c_str(),
           cacheOps ? *cacheOps : 0);
  ADObject result = nullObject();
  std::string filter;
  const int scheme = getIdScheme();
  // With group support off, a group id yields null before the agent or the cache is asked.
  if (category == AD_GROUP_CATEGORY && !groupsAllowed()) return result;
  ADAgent* agent = getADAgent(false, true);
  if (scheme == 1) {
    const SID sid = unixIdToSid(uid);
    // When no domain matches the id's prefix the filter stays empty, and the test further down
    // then returns null without a search.
    if (!sid.isEmpty()) filter = "(&(objectSid=" + sid.toString() + ")(objectCategory=" + category + "))";
  } else if (scheme == 2) {
    filter = appleIdFilter(uid, category);
  } else if (isUserCategory(category) || category == AD_GROUP_CATEGORY) {
    IDLookUp* index = isUserCategory(category) ? static_cast<IDLookUp*>(UserObjectHelper::getInstance())
                                               : static_cast<IDLookUp*>(GroupObjectHelper::getInstance());
    const Guid guid = index->lookupID(uid);
    VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
    // An empty GUID means that the index does not know the id. Only an object still in the cache
    // can be found this way, as there is no directory search to fall back on.
    if (cache != nullptr && guid != Guid()) result = cache->fetch(guid);
    if (result.isNull()) result = nullObject();
  } else if (isNisCategory(category)) {
    VORN_LOG(logger, Logger::DEBUG, "Skip id lookup of %s on auto schema", category.c_str());
  } else {
    VORN_LOG(logger, Logger::DEBUG, "Attempted id lookup of a %s", category.c_str());
  }
  if (scheme == 1 || scheme == 2) {
    if (filter.empty() || agent == nullptr) return nullObject();
    // The global catalog is preferred because the object may belong to a domain other than the
    // joined one.
    VARedarBinding* gc = agent->getGCBinding() != nullptr ? agent->getGCBinding() : agent->getBinding("$");
    ADObjectList found = gc->search(filter, "", ObjectHelper::dnOnlyAttrs(), 2, 0, cacheOps, false, false);
    if (found.isNull() || found.empty()) return nullObject();
    if (found.size() > 1)
      VORN_LOG(logger, Logger::DEBUG,
               "Global catalog search returned more than 1 result with filter[%s]. Using the first one in the list. "
               "id=%u.",
               filter.c_str(), uid);
    ADObject first = *found.begin();
    first.isValid();
    // The search above only identifies the object, so its full attribute set is fetched here by
    // GUID.
    result = agent->find(first.guid(), ADObjectHelper::getAllAttributes(), cacheOps);
  }
  ensureRequiredAttributes(result, cacheOps);
  return result;
}

ADObject AutoSchema::findByUPN(const std::string& upn, const std::string& category, int* cacheOps) {
  VORN_LOG(autoLogger(), Logger::DEBUG, "findByUPN - name:%s category:%s cacheOps:%x", upn.c_str(),
           category.c_str(), cacheOps ? *cacheOps : 0);
  // Returns null for any UPN, so callers have to find the user by another kind of name.
  return nullObject();
}

ADObject AutoSchema::findUserGroupObject(const std::string& name, const std::string& category, bool unixOnly,
                                         int* cacheOps) {
  ADAgent* agent = getADAgent(false, true);
  ADNames names(agent, name);
  ADObject result = nullObject();
  std::string reason;
  // The check comes before any lookup, so a name from a blocked NTLM domain costs no directory or
  // cache access and looks like a name that was not found.
  if (names.getBlockedReason(reason)) {
    VORN_LOG(autoLogger(), Logger::DEBUG, "Name '%s' from category '%s' is from NTLM domain being blocked, skipping.\n",
             name.c_str(), category.c_str());
    return result;
  }
  if (names.begin() == names.end() || agent == nullptr) return result;
  // Makes at most two rounds, each trying the general lookup and then the canonical name if there
  // is one, and stops as soon as an object with attributes turns up.
  for (int attempt = 0; attempt < 2 && (result.isNull() || result.size() == 0); ++attempt) {
    result = agent->findObject(names, category, unixOnly, cacheOps);
    if (isNegative(result)) result = nullObject();
    if (!result.isNull() && result.size() > 0) break;
    ADNames::const_iterator canonical = names.find(CANONICAL_NAME);
    if (canonical != names.end()) {
      // The canonical name lookup runs with its own flags, not with the restrictions the caller
      // may have passed.
      int ops = FIXED_CACHE_OPS;
      result = ObjectHelper::findByCanonicalName((*canonical)->name, category, &ops, nullptr);
      if (isNegative(result)) result = nullObject();
    }
  }
  ensureRequiredAttributes(result, cacheOps);
  return result;
}

// Completes a user or group that came back from a lookup without its UNIX attributes. Null,
// negative and already complete objects pass through unchanged, so lookups can call it on whatever
// they found.
void AutoSchema::ensureRequiredAttributes(ADObject& object, int* cacheOps) {
  // An object with no attributes is still accepted if it holds a serialized form, because its
  // contents may simply not be unpacked yet.
  if (object.isNull() || (object.size() == 0 && object.getSerialized() == nullptr) || isNegative(object)) return;
  const std::string category = object.category();
  if (category != AD_USER_CATEGORY && category != AD_GROUP_CATEGORY) return;
  ADObjectHelper* helper = ADObjectHelper::getInstance();
  if (helper->hasRequiredAttrs(object)) return;
  VORN_LOG(autoLogger(), Logger::DEBUG,
           "Object(%s) does not have required attributes extended, extend the object now.", dnOf(object).c_str());
  ADAgent* agent = getADAgent(false, true);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  ADObject cached = nullObject();
  // The cached copy is fetched only when the object did not come from a cache itself; otherwise
  // prepare gets a null object.
  if (cache != nullptr && object.getCache() == nullptr) cached = cache->fetch(object.guid());
  helper->prepare(object, cached, cacheOps);
  // Bit 0x2 of the caller's flags allows writing to the cache. Without flags the object is
  // extended for this caller but not stored.
  if (cacheOps != nullptr && (*cacheOps & 0x2) != 0 && cache != nullptr) {
    // The old index entries are removed before the changed object is stored, since extending it
    // may have altered the values it is indexed by.
    helper->unindex(object);
    object.setIndexed(false);
    cache->store(object);
  }
}

// ---- filters

std::string AutoSchema::getEnumerationFilter(DSObjectType type) {
  if (type == DSObjectType_User || type == DSObjectType_Shadow || type == DSObjectType_AliasUser)
    return "(&(objectClass=user)(objectCategory=person))";
  // Groups that are switched off and types an auto zone does not enumerate both end in the filter
  // below, so the caller still gets a valid filter.
  if (type == DSObjectType_Group && groupsAllowed()) return "(objectCategory=group)";
  return NO_GROUPS_CATEGORY_FILTER;
}

const char** AutoSchema::getEnumerationAttrs(DSObjectType type) {
  if (type == DSObjectType_User || type == DSObjectType_Shadow || type == DSObjectType_AliasUser)
    return userEnumerationAttrs();
  return groupEnumerationAttrs();
}

int AutoSchema::getSearchReturnMax(int /*dflt*/) {
  const std::string value = config(PN::AUTO_SCHEMA_SEARCH_RETURN_MAX);
  // The default passed by the caller is ignored: an unset limit means 1000 here.
  if (value.empty()) return 1000;
  return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

// Recognises the type by plain text search, without regard to case. The tokens must appear without
// blanks inside, and a group token wins when a filter names both groups and users. With groups
// switched off the whole filter is replaced, and any other conditions in it are lost.
void AutoSchema::getCategoryFromFilter(std::string& filter, DSObjectType& type) {
  const CategoryTokens& tokens = categoryTokens();
  const std::string lowered = toLower(filter);
  if (lowered.find(tokens.groupCategory) != std::string::npos || lowered.find(tokens.groupClass) != std::string::npos) {
    type = DSObjectType_Group;
    if (!groupsAllowed()) filter = NO_GROUPS_CLASS_FILTER;
    return;
  }
  if (lowered.find(tokens.personCategory) != std::string::npos || lowered.find(tokens.userClass) != std::string::npos) {
    type = DSObjectType_User;
    return;
  }
  ZAVSchema::getCategoryFromFilter(filter, type);
}

// Rewrites a search on the generated UNIX name into one the directory can answer, because that
// name is not stored there. The result false means that nothing can be searched. With true,
// outFilter holds the filter to send, and iterate tells the caller that the filter asked for any
// UNIX name.
bool AutoSchema::transformSchemaSearchFilter(const std::string& attribute, const std::string& searchData,
                                             const std::string& filter, const char** attrs, std::string& outFilter,
                                             std::string& idAttr, int& id, std::string& op, DSObjectType& type,
                                             bool& nis, bool& iterate) {
  const LoggerPtr logger = autoLogger();
  VORN_LOG(logger, Logger::DEBUG, "Transforming zoneSearch filter %s", filter.c_str());
  if (type >= DSObjectType_Netgroup && type <= DSObjectType_AutoMap) return false;
  const std::string mapToCn = toLower(config(PN::AUTO_SCHEMA_SEARCH_MAP_UNIXNAME_TO_CN));
  // The older mapping to cn is the default: it applies unless the setting is false, no or 0, so an
  // absent setting selects it too.
  if (mapToCn != "false" && mapToCn != "no" && mapToCn != "0") {
    VORN_LOG(logger, Logger::DEBUG, "Use old behavior, transforming _UnixName to cn");
    return ZAVSchema::transformSchemaSearchFilter(attribute, searchData, filter, attrs, outFilter, idAttr, id, op,
                                                  type, nis, iterate);
  }
  idAttr.clear();
  outFilter = filter;
  id = 0;
  op = "none";
  nis = false;
  getCategoryFromFilter(outFilter, type);
  iterate = false;
  // Compares by position in the enumeration: Shadow and the types after it keep the filter without
  // name mapping.
  if (type >= DSObjectType_Shadow) return true;

  // Looks in the original filter, since getCategoryFromFilter may have replaced the text in
  // outFilter.
  std::string::size_type at = filter.find(VORN_UNIXNAME);
  if (at != std::string::npos) {
    std::string::size_type p = at + VORN_UNIXNAME.size();
    bool all = true;
    // The three characters must follow the attribute in this order, with blanks allowed between
    // them. A condition ending in = * ) sets iterate, while one ending in =j*) does not, because j
    // stands where the star is expected.
    for (char expected : {'=', '*', ')'}) {
      p = skipBlanks(filter, p);
      if (p >= filter.size() || filter[p] != expected) {
        all = false;
        break;
      }
      ++p;
    }
    if (all) {
      VORN_LOG(logger, Logger::DEBUG, "Use %s iteration for filter '%s'", attribute.c_str(), filter.c_str());
      iterate = true;
    }
  }
  // Searches on other attributes are sent as they are; the rest of the function deals with the
  // UNIX name alone.
  if (attribute != VORN_UNIXNAME) return true;

  at = outFilter.find(VORN_UNIXNAME);
  if (at == std::string::npos)
    VORN_THROW(LDAPException, 16, "zoneSearch: Missing expected attribute: %s filter: %s", attribute.c_str(),
               outFilter.c_str());
  outFilter.replace(at, VORN_UNIXNAME.size(), AD_USERNAME);
  // Positions are counted from the new attribute name, because the replacement may have changed
  // the length of the text.
  std::string::size_type p = skipBlanks(outFilter, at + AD_USERNAME.size());
  // From here on, a filter without a plain name=value form is returned with the attribute renamed
  // and the value unchanged.
  if (p >= outFilter.size() || outFilter[p] != '=') return true;
  const std::string::size_type valueAt = skipBlanks(outFilter, p + 1);
  const std::string::size_type end = outFilter.find(')', valueAt);
  if (end == std::string::npos) return true;
  const std::string value = outFilter.substr(valueAt, end - valueAt);
  if (value.empty()) return true;

  const std::string format = toUpper(configOr(PN::AUTO_SCHEMA_NAME_FORMAT, "SAM"));
  ADAgent* agent = getADAgent(false, true);
  std::string account;
  if (format == "SAM") {
    account = value;
  } else if (format == "NTLM") {
    // The domain part is removed only when it names the joined domain. For a different domain, or
    // a value without a separator, account stays empty and the value remains as written.
    const std::string::size_type sep = value.find_first_of(getNameSeparators());
    if (sep != std::string::npos && agent != nullptr &&
        toUpper(value.substr(0, sep)) == toUpper(NtlmDomainMap::lookupViaAgent(agent, agent->getJoinedDomain())))
      account = value.substr(sep + 1);
  } else {
    const std::string::size_type sign = value.find('@');
    if (sign != std::string::npos && agent != nullptr &&
        toUpper(value.substr(sign + 1)) == toUpper(agent->getJoinedDomain()))
      account = value.substr(0, sign);
  }
  if (!account.empty()) outFilter.replace(valueAt, end - valueAt, account);
  return true;
}

// ---- extension objects

ADObject AutoSchema::makeExtendedObject(ADObject& object, Binding* /*binding*/) {
  VORN_LOG(autoLogger(), Logger::DEBUG, "makeExtendedObject");
  // The object is passed both as extension and as target, because an auto zone keeps the UNIX
  // attributes on the directory object itself.
  loadAttributes(object, object);
  return object;
}

ADObject AutoSchema::addExtendedObject(ADObject& /*object*/, Binding* /*binding*/, bool /*overwrite*/) {
  // There is no separate extension to create, so callers get a null object and the directory is
  // not changed.
  return nullObject();
}

ADObject AutoSchema::updateExtendedObject(ADObject& object, Binding* /*binding*/, int /*mode*/) {
  VORN_LOG(autoLogger(), Logger::DEBUG, "updateExtendedObject");
  loadAttributes(object, object);
  return object;
}

void AutoSchema::removeExtendedObject(ADObject& /*object*/, Binding* /*binding*/) {
  VORN_LOG(autoLogger(), Logger::DEBUG, "removeExtendedObject:Nothing to be done for Auto ZOne");
}

ADObject AutoSchema::fetchExtension(const ADObject& object, Binding* binding, int* cacheOps) {
  ADObject handle = object;
  // Set for the calling thread by AllowAllScope once the permission check has been made, so that
  // extending the object does not repeat it.
  const bool allowAll = ThreadState::instance()->autoSchemaAllow != 0;
  VORN_LOG(autoLogger(), Logger::DEBUG, "fetchExtension - name:%s obj:%p bind:%p cacheOps:%x autoSchemaAllow:%d",
           dnOf(handle).c_str(), static_cast<const void*>(&object), static_cast<void*>(binding),
           cacheOps ? *cacheOps : 0, allowAll ? 1 : 0);
  // A null result tells the caller that the object may not be used in this zone; otherwise the
  // object is its own extension.
  if (!allowAll && !isObjectAllowed(handle, cacheOps)) return nullObject();
  return handle;
}

void AutoSchema::recordAllowedSids(const std::string& category, const std::list<std::string>& sids) {
  // Held from reading the marker until it is stored, so that two threads adding SIDs do not
  // overwrite each other's additions.
  Lock guard(gAutoMarkerAccess);
  ADObject marker = getScopeMarkerForCategory(category, true);
  if (marker.isNull()) return;
  VORN_LOG(autoLogger(), Logger::DEBUG, "Update AutoZone Scope Marker object for %s", category.c_str());
  ADAttribute& list = marker[VORN_SEARCH_SID_LIST];
  // Read before the SIDs are added, since it decides below between a first store and an update of
  // the existing marker.
  const bool wasEmpty = list.empty();
  for (const std::string& sid : sids) list.addVal(sid, true, false);
  // Sorting brings equal SIDs next to each other before unique() runs.
  list.sort();
  list.unique();
  ADAgent* agent = getADAgent(false, true);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  if (cache == nullptr) return;
  if (wasEmpty)
    cache->store(marker);
  else
    cache->update(marker);
}

namespace {

// Clears autoSchemaAllow of the calling thread when the scope ends.
class AllowAllScope {
 public:
  // The destructor clears the flag even when the extending code throws. It sets 0 and does not
  // restore the earlier value, so scopes must not be nested: the end of the inner one would also
  // end the outer one.
  AllowAllScope() { ThreadState::instance()->autoSchemaAllow = 1; }
  ~AllowAllScope() { ThreadState::instance()->autoSchemaAllow = 0; }
  AllowAllScope(const AllowAllScope&) = delete;
  AllowAllScope& operator=(const AllowAllScope&) = delete;
};

}  // namespace

// Resolves a list of SIDs to extended objects. Allowed and complete cached objects are used
// directly, and the other SIDs go into a single directory search. For two group SIDs a and b the
// filter reads (&(objectCategory=Group)(|(objectSid=a)(objectSid=b))). Found objects pass the same
// permission check before they are extended.
ADObjectList AutoSchema::getExtensionObjects(const std::list<std::string>& keys, Binding* binding, int* cacheOps,
                                             int type) {
  const LoggerPtr logger = autoLogger();
  std::string filter;
  std::string category;
  if (type == EXT_USER) {
    filter = "(&(objectCategory=User)";
    category = AD_USER_CATEGORY;
  } else if (type == EXT_GROUP) {
    filter = "(&(objectCategory=Group)";
    category = AD_GROUP_CATEGORY;
  } else {
    filter = "(";
  }
  filter.reserve(filter.size() + 200 * keys.size());
  // Counts keys and not search terms, so the OR may hold a single term when the other keys came
  // from the cache. The closing bracket below depends on the same flag.
  const bool several = keys.size() > 1;
  if (several) filter += "(|";
  ADObjectList cachedObjects;
  std::list<std::string> allowed;
  VORN_LOG(logger, Logger::DEBUG, "getExtensionObjects - cacheOps:%x extType:%d", cacheOps ? *cacheOps : 0, type);
  ADAgent* agent = getADAgent(false, true);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  ADObjectHelper* helper = ADObjectHelper::getInstance();
  int terms = 0;
  for (const std::string& key : keys) {
    const SID sid(key);
    // A key in the extended form, starting with < and holding a semicolon, bypasses the cache and
    // goes to the search.
    const bool extendedDN = !key.empty() && key[0] == '<' && key.find(';') != std::string::npos;
    if (!extendedDN && cache != nullptr && !sid.isEmpty()) {
      const Guid guid = helper->indexOfSid(sid);
      ADObject object = guid != Guid() ? cache->fetch(guid) : nullObject();
      if (!object.isNull() && object.size() > 0) {
        if (!isObjectAllowed(object, cacheOps, allowed)) {
          VORN_LOG(logger, Logger::DEBUG, "object %s not allowed, clear required attributes.", dnOf(object).c_str());
          // The UNIX attributes are taken off the refused object, and the key gets no search term,
          // so it will be missing from the result.
          helper->removeInheritableAttrs(object);
          continue;
        }
        VORN_LOG(logger, Logger::TRACE, "object %s allowed, use cached object.", dnOf(object).c_str());
        // An allowed object without its required attributes is not returned from the cache;
        // control falls through and adds its SID to the search.
        if (helper->hasRequiredAttrs(object)) {
          cachedObjects.insert(cachedObjects.end(), object);
          continue;
        }
        VORN_LOG(logger, Logger::DEBUG,
                 "object %s is allowed, but does not have required attributes, assume this is a cache miss ... ",
                 dnOf(object).c_str());
      }
    }
    // A key that does not parse as a SID adds no term and is left out of the result without an
    // error.
    if (!sid.isEmpty()) {
      filter += "(objectSid=" + sid.toEscapedString() + ")";
      ++terms;
    }
  }
  filter += ")";
  if (several) filter += ")";
  ADObjectList result;
  // When the cache answered for each usable key there is nothing to search, and a filter without
  // terms is not sent.
  if (terms > 0) {
    VORN_LOG(logger, Logger::DEBUG, "Search for list of SIDs without extending objects first .....");
    // Works on a copy, so the extra bit applies to this search and does not leak into the caller's
    // flags.
    int ops = (cacheOps ? *cacheOps : 0) | 0x200;
    VARedarBinding* caching = cachingBindingOf(binding);
    if (caching != nullptr)
      result = caching->search(filter, getSearchBase(std::string()), GroupObjectHelper::getUserAndGroupAttributes(), 2,
                               0, &ops, false, false);
    else if (binding != nullptr)
      result = binding->search(filter, getSearchBase(std::string()), GroupObjectHelper::getUserAndGroupAttributes(), 2,
                               0, false, false);
    // Covers a failed search as well as a missing binding, so that the loop and the splice below
    // have a real list to work on.
    if (result.isNull()) result = ADObjectList();
    for (ADObjectList::iterator it = result.begin(); it != result.end();) {
      ADObject& object = *it;
      const std::string sidText = object.sid().toString();
      if (!isObjectAllowed(object, cacheOps, allowed)) {
        VORN_LOG(logger, Logger::DEBUG, "SIDs %s disallowed in AutoZone.", sidText.c_str());
        // erase returns the next position, which is why this path skips the increment at the end
        // of the loop.
        it = result.erase(it);
        continue;
      }
      VORN_LOG(logger, Logger::DEBUG, "SIDs %s allowed in AutoZone, extending the object now.", sidText.c_str());
      const bool applied = object.attributeExists(VORN_EXT_APPLIED, true) && object[VORN_EXT_APPLIED].toInt() != 0;
      // An object that is already extended and not expired is kept as found, which saves
      // generating its attributes again.
      if (!applied || helper->expired(object, cacheOps)) {
        // isObjectAllowed has just accepted this object, so fetchExtension may let it through
        // without asking again while it is being extended.
        AllowAllScope allowAll;
        ADObject none = nullObject();
        helper->prepare(object, none, cacheOps);
        if (cacheOps != nullptr && (*cacheOps & 0x2) != 0 && cache != nullptr) {
          helper->unindex(object);
          object.setIndexed(false);
          cache->store(object);
        }
      }
      ++it;
    }
  }
  // The marker is updated only if the caller allows cache writes and the type named a category;
  // for other types the allowed SIDs are not remembered.
  if (cacheOps != nullptr && (*cacheOps & 0x2) != 0 && !allowed.empty() && !category.empty())
    recordAllowedSids(category, allowed);
  // Cached objects are moved behind the searched ones, so the order of the result does not follow
  // the order of the keys.
  result.splice(result.end(), cachedObjects);
  return result;
}

// ---- the operations an auto zone answers as having nothing

ADObject AutoSchema::findByNssValue(const std::string& /*attribute*/, const std::string& /*value*/,
                                    const std::string& /*category*/, int* /*cacheOps*/, bool /*caseSensitive*/) {
  return nullObject();
}
ADObject AutoSchema::findByNssValueWithFilter(const std::string& /*attribute*/, const std::string& /*value*/,
                                              const std::string& /*filter*/, const std::string& /*category*/,
                                              int* /*cacheOps*/, bool /*caseSensitive*/) {
  return nullObject();
}
ADObjectList AutoSchema::findByNssKeyValue(const std::string& /*key*/,
                                           const std::map<std::string, std::string>& /*pairs*/,
                                           const std::string& /*category*/, int* /*cacheOps*/,
                                           bool /*caseSensitive*/) {
  return ADObjectList(true);
}
ADObject AutoSchema::fetchZoneObject() { return nullObject(); }
ADObject AutoSchema::getZoneObject(Binding* /*binding*/, int* /*cacheOps*/) { return nullObject(); }
// No binding is offered for extensions, whichever one the caller passes in, as there is no
// separate place to read them from.
Binding* AutoSchema::getExtensionBinding(Binding* /*offered*/) { return nullptr; }
std::string AutoSchema::getTargetDN(ADObject& extension, int* /*cacheOps*/) {
  // Extension and target are the same object here, so the DN is its own.
  return extension.getString(AD_DN, "");
}
bool AutoSchema::hasSeparateExtensions() { return false; }
void AutoSchema::getDomainsOfForeignUsers(std::set<std::string>& /*domains*/) {}
bool AutoSchema::supportsLocalAccounts() { return false; }
void AutoSchema::setZoneFlag(int /*bits*/) {}
bool AutoSchema::hasZoneFlag(DSObjectType /*type*/) { return false; }

}  // namespace vorn
