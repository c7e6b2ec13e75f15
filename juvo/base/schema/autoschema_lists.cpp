// The auto zone's lists: the allow lists and their scope markers, the group
// member lists, and the enumeration and population of the zone's users and
// groups across the domains of the forest and its two-way trusts.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <list>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <uuid/uuid.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/autoschema.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/daemon/include/session_data.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/adnames.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

// Keeps the logger holder behind a pointer that is never deleted, so logging still works while
// other static objects are being destroyed at process exit.
const LoggerPtr& listLogger() {
  static const KeptLogger* const kept = new KeptLogger("base.schema.auto");
  return kept->get();
}

// The cast makes the null an ADObjectImpl pointer, which gives an object without a body. Callers
// test the result with isNull() or hasBody().
ADObject noObject() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

// A body with attributes: what the cache and the lookups give for a hit.
bool hasBody(ADObject& object) { return !object.isNull() && object.size() > 0; }

// A negative entry records that a lookup found nothing. It can still have attributes and so pass
// hasBody(), which is why callers that care test both.
bool isNegative(ADObject& object) { return object.attributeExists(VORN_NONEXIST, true); }

// A null object or a missing attribute reads as an empty string, so callers can go straight on to
// atoi or a comparison without testing first.
std::string firstValue(ADObject& object, const std::string& name) {
  if (object.isNull() || !object.attributeExists(name, true)) return std::string();
  return object.getString(name, std::string());
}

std::list<std::string> values(ADObject& object, const std::string& name) {
  if (object.isNull() || !object.attributeExists(name)) return std::list<std::string>();
  return object[name].getValues();
}

// Sorts an attribute's values and drops duplicates (marked changed).
void sortValues(ADObject& object, const std::string& name) {
  std::list<std::string> list = values(object, name);
  list.sort();
  list.unique();
  object[name] = list;
}

// Folds case on both sides, so "Alice" matches "ALICE". Two empty strings also count as equal.
bool sameText(const std::string& a, const std::string& b) { return toUpper(a) == toUpper(b); }

// Only the exact text "TRUE" counts. A null marker, or one without the attribute, reads as not
// populated.
bool isPopulated(ADObject& marker) { return firstValue(marker, VORN_SEARCH_SID_LIST_POPULATED) == "TRUE"; }

// Sets the calling thread's pass through the allow lists until the scope
// ends, whatever leaves it; an enclosing scope's pass stays.
class AllowScope {
 public:
  // The initializer saves the old value before the body overwrites it. With nested scopes the
  // inner one saves 1 and puts 1 back, so the pass ends only with the outermost scope.
  AllowScope() : m_previous(ThreadState::instance()->autoSchemaAllow) { ThreadState::instance()->autoSchemaAllow = 1; }
  ~AllowScope() { ThreadState::instance()->autoSchemaAllow = m_previous; }
  // Copying is barred because a second destructor would write the saved value back at the wrong
  // moment.
  AllowScope(const AllowScope&) = delete;
  AllowScope& operator=(const AllowScope&) = delete;

 private:
  uint8_t m_previous;
};

ValueListPtr readList(const std::string& key) { return Props()->getValueList(key); }

// The marker filter texts by scope type.
const char* scopeFilter(int scopeType) {
  switch (scopeType) {
    case AUTO_USER_SCOPE:
      return "(AutoZoneUserScope=*)";
    case AUTO_GROUP_SCOPE:
      return "(AutoZoneGroupScope=*)";
    case AUTO_USER_GROUP_SCOPE:
      return "(AutoZoneUserGroupScope=*)";
    default:
      return nullptr;
  }
}

// Returns null when there is no agent, so the result needs a test before each use.
VornCache* objectCache() {
  ADAgent* agent = getADAgent(false, true);
  return agent != nullptr ? agent->getDCCache() : nullptr;
}

// The category names of the NIS map types 8 to 26, for the log.
const char* nisCategory(int type) {
  static const char* const names[] = {
      "NisNetgroup",     "IpProtocol",      "oncRpc",         "ipHost",    "ieee802Device", "ipNetwork",
      "nisMailAlias",    "ipService",       "SolarisAuditUser", "SolarisProfAttr", "SolarisExecAttr",
      "BootableDevice",  "IpNetmask",       "sunPrinter",     "SolarisProject", "SolarisAuthAttr",
      "SolarisUserAttr", "automount",       "automountMap"};
  // The range test keeps the table index valid: type 8 gives entry 0, type 11 gives entry 3
  // ("ipHost") and type 26 gives entry 18, the last. Any other type gives null.
  return type >= 8 && type <= 26 ? names[type - 8] : nullptr;
}

// The loop must stay within 8 to 26. Outside that range nisCategory() returns null, and comparing
// a std::string with a null pointer is undefined.
bool isNisCategory(const std::string& category) {
  for (int type = 8; type <= 26; ++type)
    if (category == nisCategory(type)) return true;
  return false;
}

// A walk over the uid (users) or gid (groups) index of the object cache.
IDLookUp* indexFor(DSObjectType type, const char* operation, const char** attribute) {
  // The three user-like types share the uid index. A type that is neither one of these nor a group
  // throws, so callers can use the returned index and attribute name without a test.
  switch (static_cast<int>(type)) {
    case DSObjectType_User:
    case DSObjectType_Shadow:
    case DSObjectType_AliasUser:
      *attribute = "_Uid";
      return UserObjectHelper::getInstance();
    case DSObjectType_Group:
      *attribute = "_Gid";
      return GroupObjectHelper::getInstance();
    default:
      VORN_THROW(BaseException, BASE_BAD_DATA, "Illegal DSObjectType value in  AutoSchema::%s: %d", operation,
                 static_cast<int>(type));
  }
}

}  // namespace

// Held while a scope marker is fetched, changed and stored back as one step in
// isObjectInGroupList, populateUsers and populateGroups. Without it two threads could each start
// from the same old marker, and the later store would drop the other's SIDs.
Mutex AutoSchema::gAutoMarkerAccess;

// ---- scope markers

ADObject AutoSchema::initMarkerObject(const Guid& guid, const std::string& filter) {
  // Builds a marker in memory only; it reaches the cache when a caller stores it. It gets the
  // attributes of a directory object, with localhost as its server, so that it can be kept in the
  // object cache beside real entries.
  ADObject marker;
  marker.setAcquired(::time(nullptr));
  Guid id = guid;
  // A null GUID is replaced with a generated one, since the GUID is what getScopeMarker() later
  // fetches the marker by.
  if (id == NULL_GUID) ::uuid_generate(id.data());
  marker.setGuid(id);
  marker[AD_DN] = "CN=" + VORN_SEARCH_MARKER + "," + VORN_CN_MARKER + ",localhost";
  marker[AD_SERVER] = "localhost";
  marker[AD_OBJECT_CATEGORY] = "CN=AutoZoneGroup," + AD_CATEGORY_SCHEMA + ",localhost";
  marker[VORN_ATTRIBUTE_HASH] =
      std::to_string(ADObjectHelper::attributeListId(GroupObjectHelper::getUserAndGroupAttributes()));
  marker[VORN_LDAP_FILTER] = filter;
  VORN_LOG(listLogger(), Logger::DEBUG, "New marker object for %s", filter.c_str());
  return marker;
}

// Turns the scope into its filter text, the text into a GUID and the GUID into a cache fetch. On a
// miss the result is a fresh, unstored marker if create is set, otherwise a null object. An
// unknown scope gives a null object even with create set.
ADObject AutoSchema::getScopeMarker(int scopeType, bool create) {
  const char* filter = scopeFilter(scopeType);
  if (filter == nullptr) return noObject();
  const Guid guid = MarkerObjectHelper::getInstance()->getMarkerGuid(filter, true);
  VornCache* cache = objectCache();
  ADObject marker = cache != nullptr ? cache->fetch(guid) : noObject();
  if (!hasBody(marker)) marker = create ? initMarkerObject(guid, filter) : noObject();
  return marker;
}

// Maps only the user and group categories. The marker for users allowed through their groups has
// no category of its own and must be asked for by scope type.
ADObject AutoSchema::getScopeMarkerForCategory(const std::string& category, bool create) {
  if (category == AD_USER_CATEGORY) return getScopeMarker(AUTO_USER_SCOPE, create);
  if (category == AD_GROUP_CATEGORY) return getScopeMarker(AUTO_GROUP_SCOPE, create);
  return noObject();
}

void AutoSchema::flushScopeMarkers() {
  VornCache* cache = objectCache();
  for (int scope : {AUTO_USER_SCOPE, AUTO_GROUP_SCOPE, AUTO_USER_GROUP_SCOPE}) {
    // create is false here, so a scope without a cached marker is skipped instead of having one
    // built just to be flushed.
    ADObject marker = getScopeMarker(scope, false);
    if (!hasBody(marker) || cache == nullptr) continue;
    VORN_LOG(listLogger(), Logger::DEBUG, "Cleared all scope marker object cached for AutoZone %s",
             scope == AUTO_GROUP_SCOPE ? "Group" : "Person");
    cache->flush(marker);
  }
}

// ---- allow lists

bool AutoSchema::isObjectInList(ADObject& object, const std::list<std::string>& names) {
  // Each configured name is expanded into its possible forms, and each form is compared with the
  // object in the way its type requires. The first match ends both loops. An empty list of names
  // never matches.
  const LoggerPtr& log = listLogger();
  const std::string dn = firstValue(object, AD_DN);
  const std::string domain = DN::DNToDomain(dn);
  const std::string sam = firstValue(object, AD_USERNAME);
  const std::string upn = firstValue(object, VORN_UPN);
  ADAgent* agent = getADAgent(false, true);
  bool matched = false;
  for (const std::string& entry : names) {
    if (matched) break;
    ADNames forms(agent, entry);
    std::string reason;
    // A blocked name is dropped whole, before any of its forms is tried. Single forms can also
    // carry a blocked reason of their own and are skipped one by one below.
    if (forms.getBlockedReason(reason)) {
      VORN_LOG(log, Logger::DEBUG, "Name '%s' is from NTLM domain being blocked, skipping.\n", entry.c_str());
      continue;
    }
    for (const ADNameFormPtr& form : forms) {
      if (!form->blockedReason.empty()) continue;
      switch (form->type) {
        case NTLM_NAME:
        case SAMDOM_NAME:
          matched = sameText(form->domain, domain) && sameText(form->name, sam);
          break;
        case UPN_NAME: {
          VORN_LOG(log, Logger::DEBUG, "isObjectInList (UPN): domain=%s, name=%s, objname=%s",
                   form->domain.c_str(), form->name.c_str(), upn.c_str());
          const std::string wanted = toUpper(form->name);
          matched = toUpper(form->domain) == domain &&
                    (wanted == toUpper(upn) || wanted == toUpper(sam + "@" + domain));
          break;
        }
        case ALTUPN_NAME:
          matched = sameText(form->name, upn);
          break;
        case CANONICAL_NAME: {
          const std::string category = object.category();
          std::string converted;
          {
            // The conversion may look objects up through the agent, so it runs under the pass. The
            // braces end the pass before the comparison.
            AllowScope allow;
            VARedarBinding* binding = agent != nullptr ? agent->getBinding(form->domain) : nullptr;
            if (binding != nullptr)
              converted = dnFromCanonical(form->name, *binding, ObjectHelper::getAttributesForCategory(category),
                                          category);
          }
          if (converted.empty())
            VORN_LOG(log, Logger::INFO,
                     "Failed to convert canonical name '%s' to DN. Please make sure the canonical name is valid.",
                     form->name.c_str());
          // The test for an empty result matters: a failed conversion would otherwise equal the DN
          // of an object that has none.
          matched = !converted.empty() && toUpper(converted) == toUpper(dn);
          break;
        }
        case FQDN_NAME:
        case GUID_NAME:
        case SID_NAME:
          if (startsWith(form->name, "<SID=")) {
            // "<SID=" takes the hex of the binary SID or its S-1-... text.
            SID wanted;
            // Five is the length of "<SID=". For "<SID=S-1-5-32-544>" the bracket is at position
            // 17, so 12 characters are taken: "S-1-5-32-544". If the bracket is missing, the count
            // becomes huge and substr takes the rest of the text.
            const std::string inner = form->name.substr(5, form->name.find('>') - 5);
            if (startsWith(inner, "S-")) {
              wanted.fromMSString(inner);
            } else {
              wanted.fromDN(form->name);
            }
            matched = wanted == object.sid();
          } else if (startsWith(form->name, "<GUID=")) {
            Guid wanted;
            guidFromExtendedDN(form->name, wanted.data());
            matched = wanted == object.guid();
          } else {
            matched = toUpper(form->name) == toUpper(dn);
          }
          break;
        // A bare account name carries no domain, so it matches an object of that name in whichever
        // domain the object lives.
        case SAM_NAME:
          VORN_LOG(log, Logger::DEBUG, "isObjectInList(SAM): domain=%s, name=%s, objname=%s", domain.c_str(),
                   form->name.c_str(), sam.c_str());
          matched = sameText(form->name, sam);
          break;
        default:
          matched = false;
          break;
      }
      if (matched) break;
    }
  }
  VORN_LOG(log, Logger::DEBUG, "isObjectInList: %s returns %s", dn.c_str(), matched ? "true" : "false");
  return matched;
}

// Works in two phases. The configured group names are first resolved to SIDs, once, and kept in
// the user-group marker; then the user's SID is searched in the expanded member list of each of
// those groups. Names are not resolved again while a populated marker stays in the cache.
bool AutoSchema::isObjectInGroupList(ADObject& user, const std::list<std::string>& groupNames, int* cacheOps) {
  const LoggerPtr& log = listLogger();
  const int callerOps = cacheOps != nullptr ? *cacheOps : 0;
  std::list<std::string> groupSids;
  {
    Lock guard(gAutoMarkerAccess);
    ADObject marker = getScopeMarker(AUTO_USER_GROUP_SCOPE, true);
    if (!isPopulated(marker)) {
      for (const std::string& name : groupNames) {
        // Works on a copy, so the lookup cannot change the caller's cache flags.
        int ops = callerOps | 0x200;
        ADObject group = findUserGroupObject(name, AD_GROUP_CATEGORY, false, &ops);
        if (!hasBody(group) || isNegative(group)) {
          VORN_LOG(log, Logger::INFO, "Unable to find group with name '%s'.", name.c_str());
          continue;
        }
        marker[VORN_SEARCH_SID_LIST] += group.sid().toString();
      }
      // Sorting also drops duplicates. populateUsers() stores this marker without setting the
      // populated flag, so the loop above may add SIDs that are already there.
      sortValues(marker, VORN_SEARCH_SID_LIST);
      // Set even if some names were not found. Those names are not tried again until this marker
      // is flushed or leaves the cache.
      marker[VORN_SEARCH_SID_LIST_POPULATED] = "TRUE";
      VORN_LOG(log, Logger::DEBUG, "Update AutoZone Scope Marker object for group's user");
      if (VornCache* cache = objectCache()) cache->store(marker);
    }
    // Copies the SIDs out under the lock, so the slow member expansion below runs without holding
    // it.
    groupSids = values(marker, VORN_SEARCH_SID_LIST);
  }

  const std::string userSid = user.sid().toString();
  VornCache* cache = objectCache();
  ADAgent* agent = getADAgent(false, true);
  for (const std::string& text : groupSids) {
    const SID sid(text);
    ADObject group = cache != nullptr ? cache->fetch(ADObjectHelper::getInstance()->indexOfSid(sid)) : noObject();
    if (!hasBody(group) || isNegative(group)) {
      VORN_LOG(log, Logger::DEBUG, "Group(sid=%s) not found in cache, search again in AD....", text.c_str());
      int ops = callerOps;
      group = agent != nullptr ? agent->find(sid, GroupObjectHelper::getAttributes(), &ops) : noObject();
      // The lookup by SID can return an object of another category, so the category is checked
      // before the object is used as a group.
      if (!hasBody(group) || isNegative(group) || group.category() != AD_GROUP_CATEGORY) {
        VORN_LOG(log, Logger::INFO,
                 "Unable to find group with sid '%s' in AD. All users in this group are not included in the AutoZone.",
                 text.c_str());
        continue;
      }
    }
    const std::string groupDn = firstValue(group, AD_DN);
    const unsigned groupType = group.getUInt(AD_GROUP_TYPE, 0);
    // In Active Directory the top bit of groupType marks a security group. A missing attribute
    // reads as 0, so such a group is treated as a distribution group and skipped.
    if ((groupType & 0x80000000u) == 0) {
      VORN_LOG(log, Logger::INFO, "Group '%s' was skipped because this is a distribution group", groupDn.c_str());
      continue;
    }
    VORN_LOG(log, Logger::TRACE, "Found group %s (sid:%s) ....", groupDn.c_str(), text.c_str());
    // An empty expanded list cannot be told from one that was never filled, so a group without
    // members is expanded again on each call.
    if (values(group, VORN_EXPANDED_AD_MEMBERS).empty()) {
      VORN_LOG(log, Logger::DEBUG, "Expand all AD users in the group %s (sid:%s) ....", groupDn.c_str(),
               text.c_str());
      // With collect false nothing is put into this set; it only satisfies the signature. The
      // result wanted here is the expanded member list left on the group.
      std::set<std::string> scratch;
      getUsersInGroup(group, cacheOps, scratch, false, 0);
    } else {
      VORN_LOG(log, Logger::TRACE, "Using group member info from cache %s (sid:%s) ....", groupDn.c_str(),
               text.c_str());
      GroupObjectHelper::checkMembershipRefresh(group, cacheOps, false, nullptr);
    }
    const std::list<std::string> members = values(group, VORN_EXPANDED_AD_MEMBERS);
    // binary_search needs the expanded members in ascending text order. An unsorted list would
    // make it miss users who are in the group.
    if (std::binary_search(members.begin(), members.end(), userSid)) {
      VORN_LOG(log, Logger::DEBUG, "AD User %s(sid:%s) is allowed in AutoZone.",
               firstValue(user, AD_USERNAME).c_str(), userSid.c_str());
      return true;
    }
  }
  return false;
}

// Checks the lists that apply to the object's category, in the order of the table. No configured
// list for the category means allowed; with at least one, the object must match one of them. SIDs
// matched by name or through a group are handed back in sids, while hits on SIDs already in a
// marker are not.
bool AutoSchema::isObjectAllowed(ADObject& object, int* cacheOps, std::list<std::string>& sids) {
  struct Rule {
    int scope;
    const std::string* key;
    const std::string* category;
  };
  static const Rule rules[] = {
      {AUTO_USER_SCOPE, &PN::AUTO_SCHEMA_ALLOW_USERS, &AD_USER_CATEGORY},
      {AUTO_USER_GROUP_SCOPE, &PN::AUTO_SCHEMA_ALLOW_GROUPS, &AD_USER_CATEGORY},
      {AUTO_GROUP_SCOPE, &PN::AUTO_SCHEMA_GROUPS, &AD_GROUP_CATEGORY},
  };
  const std::string category = object.category();
  // The lists cover only users and groups. Objects of any other category pass unfiltered.
  if (category != AD_USER_CATEGORY && category != AD_GROUP_CATEGORY) return true;
  if (category == AD_GROUP_CATEGORY && !Props()->getBool(PN::VORND_GET_GROUP_MEMBERSHIP, true)) {
    VORN_LOG(listLogger(), Logger::TRACE, "Disallow group object: %s", firstValue(object, AD_DN).c_str());
    return false;
  }
  // Stays true only if each rule for the category is skipped for want of a list. If only the user
  // list is set and holds alice, bob fails that rule, the group rule is skipped, and the result is
  // false.
  bool result = true;
  for (const Rule& rule : rules) {
    if (*rule.category != category) continue;
    const ValueListPtr list = readList(*rule.key);
    if (!list || list->empty()) continue;
    if (rule.scope == AUTO_USER_GROUP_SCOPE) {
      if (isObjectInGroupList(object, *list, cacheOps)) {
        sids.push_back(object.sid().toString());
        return true;
      }
      result = false;
      continue;
    }
    ADObject marker = getScopeMarker(rule.scope, false);
    const std::list<std::string> known = values(marker, VORN_SEARCH_SID_LIST);
    // The marker gives three answers. A listed SID is allowed at once. A miss in a populated
    // marker is final, also for users allowed through a group, because populateUsers() puts group
    // members into the user marker too. A miss in a partial marker proves nothing and falls
    // through to the comparison by name.
    if (hasBody(marker) && !known.empty()) {
      if (std::binary_search(known.begin(), known.end(), object.sid().toString())) return true;
      if (isPopulated(marker)) return false;
    }
    if (isObjectInList(object, *list)) {
      sids.push_back(object.sid().toString());
      return true;
    }
    result = false;
  }
  return result;
}

// Adds recording to the check above. SIDs are recorded only for an allowed object, when the
// caller's flags contain 0x2 and the check produced a new SID. A null cacheOps therefore checks
// without recording.
bool AutoSchema::isObjectAllowed(ADObject& object, int* cacheOps) {
  std::list<std::string> sids;
  const bool allowed = isObjectAllowed(object, cacheOps, sids);
  if (allowed && cacheOps != nullptr && (*cacheOps & 0x2) && !sids.empty()) recordAllowedSids(object.category(), sids);
  return allowed;
}

// Filters only kind 1. If all three lists are empty everything passes; once any of them is set,
// only objects named in the allowed groups pass. With just the user list set, the answer is
// therefore false.
bool AutoSchema::isObjectAllowed(ADObject& object, int kind) {
  if (kind != 1) return true;
  const ValueListPtr users = readList(PN::AUTO_SCHEMA_ALLOW_USERS);
  const ValueListPtr groups = readList(PN::AUTO_SCHEMA_ALLOW_GROUPS);
  const ValueListPtr zoneGroups = readList(PN::AUTO_SCHEMA_GROUPS);
  auto empty = [](const ValueListPtr& list) { return !list || list->empty(); };
  if (empty(users) && empty(groups) && empty(zoneGroups)) return true;
  return !empty(groups) && isObjectInList(object, *groups);
}

// ---- group member lists

int AutoSchema::getUsersInGroup(ADObject& group, int* cacheOps, std::set<std::string>& sids, bool collect,
                                int limit) {
  // Refreshes the expanded AD members, then rebuilds the group's UNIX member names from the cached
  // users. With collect set it also adds member SIDs to the caller's set and returns how many were
  // new there. A limit of 0 means no limit.
  const LoggerPtr& log = listLogger();
  const std::string dn = firstValue(group, AD_DN);
  VORN_LOG(log, Logger::DEBUG,
           "getUsersInGroup:Get all AD members include users who have this as primary group, for group '%s'",
           dn.c_str());
  const int callerOps = cacheOps != nullptr ? *cacheOps : 0;
  {
    std::list<std::string> scratch;
    int ops = callerOps | 0x200;
    GroupObjectHelper::fetchGroupUsers(group, scratch, &ops);
  }
  ADAttribute& members = group[VORN_GROUP_MEMBERS];
  // Emptied before the rebuild, so the names of users who have left the group do not survive.
  members.clear();
  members.setSerialClean(false);
  int added = 0;
  const std::list<std::string> expanded = values(group, VORN_EXPANDED_AD_MEMBERS);
  VornCache* cache = objectCache();
  {
    AllowScope allow;
    UserObjectHelper* users = UserObjectHelper::getInstance();
    for (const std::string& text : expanded) {
      const SID sid(text);
      ADObject user = cache != nullptr ? cache->fetch(ADObjectHelper::getInstance()->indexOfSid(sid)) : noObject();
      // Only cached users contribute a name or a SID. A member missing from the cache is left out
      // of both results but still counts in the expanded list.
      if (!hasBody(user)) {
        VORN_LOG(log, Logger::DEBUG, "user %s is not found in cache, skip it.", text.c_str());
        continue;
      }
      // A missing attribute reads as an empty string, which atoi turns into 0, so a user never
      // extended is caught here as well.
      const bool unextended = std::atoi(firstValue(user, VORN_EXT_APPLIED).c_str()) == 0;
      if ((callerOps & 0x2) && (unextended || users->expired(user, cacheOps))) {
        VORN_LOG(log, Logger::DEBUG, "getUsersInGroup:Extending user %s and recreate indexes .....", text.c_str());
        ADObject previous = noObject();
        // Order matters: prepare first brings the attributes up to date, then the old index
        // entries are cleared and the indexed flag dropped, and only then is the user stored so
        // that its indexes can be created anew.
        users->prepare(user, previous, cacheOps);
        users->clearIndexes(user);
        user.setIndexed(false);
        if (cache != nullptr) cache->store(user);
      }
      const std::string unixName = firstValue(user, VORN_UNIXNAME);
      if (!unixName.empty()) group[VORN_GROUP_MEMBERS] += unixName;
      if (collect && (limit == 0 || added < limit)) {
        // Only SIDs new to the set count against the limit, so a user who belongs to several
        // groups is counted once. Reaching the limit stops the collecting but not the gathering of
        // UNIX names, which stay complete.
        if (sids.insert(sid.toString()).second) ++added;
      }
    }
    sortValues(group, VORN_GROUP_MEMBERS);
    const int adCount = static_cast<int>(expanded.size());
    const int unixCount = static_cast<int>(values(group, VORN_GROUP_MEMBERS).size());
    VORN_LOG(log, Logger::DEBUG, "getUsersInGroup: %s has %d AD Members and %d UNIX Members", dn.c_str(), adCount,
             unixCount);
    const long long now = static_cast<long long>(::time(nullptr));
    group[VORN_UNIX_MEMBERSHIP_ACQUIRED] = now;
    const long long adAcquired = std::atoll(firstValue(group, VORN_MEMBERSHIP_ACQUIRED).c_str());
    VORN_LOG(log, Logger::DEBUG, "getUsersInGroup %s: AD Acquired=%lld UNIX Acquired:%lld  UnixUpdated=yes",
             dn.c_str(), adAcquired, now);
    // Names only the two attributes computed here for the update, rather than storing the whole
    // group.
    if (cache != nullptr) cache->storeUpdateAttrs(group, {VORN_UNIX_MEMBERSHIP_ACQUIRED, VORN_GROUP_MEMBERS}, false);
  }
  return added;
}

// ---- enumeration

std::string AutoSchema::getEnumerationBase(DSObjectType type, int index) {
  const LoggerPtr& log = listLogger();
  const int t = static_cast<int>(type);
  if (const char* nis = nisCategory(t)) {
    VORN_LOG(log, Logger::DEBUG, "Skip enumeration of category '%s' on auto schema.", nis);
    return std::string();
  }
  VORN_LOG(log, Logger::DEBUG, "getEnumerationBase for index %d", index);
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return std::string();
  const boost::shared_ptr<std::list<ADObject>> domains = agent->getDomainInfoList();
  int position = 0;
  for (ADObject entry : *domains) {
    if (position != index) {
      ++position;
      continue;
    }
    const std::string cn = firstValue(entry, AD_CN);
    // Trust direction 3 is a two-way trust. Entries with any other direction, or with none, are
    // passed over.
    if (std::atoi(firstValue(entry, AD_TRUST_DIRECTION).c_str()) == 3) {
      VORN_LOG(log, Logger::DEBUG, "getEnumerationwBase for domain %s", cn.c_str());
      return DN::domainToDN(cn);
    }
    VORN_LOG(log, Logger::DEBUG, "getEnumerationwBase skipping domain %s", cn.c_str());
  }
  // Reached when no suitable domain was found. Index 0 then falls back to the joined domain, so a
  // host without two-way trusts still enumerates its own. A higher index gives an empty base,
  // meaning there are no more domains.
  return index == 0 ? DN::domainToDN(agent->getJoinedDomain()) : std::string();
}

VARedarBinding* AutoSchema::getEnumerationBind(int index, DSObjectType /*type*/) { return getEnumerationBind(index); }

// Turns the base DN for the index back into a domain and binds to it. An empty base or a missing
// agent ends in DomainNotFoundException, so running out of domains reaches the caller as an
// exception.
VARedarBinding* AutoSchema::getEnumerationBind(int index) {
  VORN_LOG(listLogger(), Logger::DEBUG, "getEnumerationBind for index %d", index);
  ADAgent* agent = getADAgent(false, true);
  const std::string base = getEnumerationBase(DSObjectType_Any, index);
  if (agent != nullptr && !base.empty()) return agent->getBinding(DN::DNToDomain(base));
  VORN_THROW(DomainNotFoundException, 0, "No more domains");
}

// Decides whether an enumerated object is shown and in what state. A null object means skip it:
// NIS map entries, groups while membership is off, well-known groups, disabled accounts and
// anything without a UNIX name. The rest is returned as it is or looked up again by GUID.
ADObject AutoSchema::getEnumerationObject(ADObject& object, const std::string& category, int* cacheOps) {
  const LoggerPtr& log = listLogger();
  const std::string own = object.category();
  if (isNisCategory(own)) {
    VORN_LOG(log, Logger::DEBUG, "Skip enumeration of category '%s' on auto schema.", own.c_str());
    return noObject();
  }
  if (own == AD_GROUP_CATEGORY) {
    if (!Props()->getBool(PN::VORND_GET_GROUP_MEMBERSHIP, true) || object.sid().isWellKnown() ||
        firstValue(object, AD_DISPLAY_NAME) == "zone_nis_servers")
      return noObject();
  }
  ADAgent* agent = getADAgent(false, true);
  // The agent's account rule: disabled, unless the cached rights let a
  // disabled account log in.
  if (own == AD_USER_CATEGORY && !firstValue(object, AD_USER_ACCNT_CONTROL).empty() && ::accountDisabled(object))
    return noObject();
  if (firstValue(object, VORN_UNIXNAME).empty()) return noObject();
  const int ops = cacheOps != nullptr ? *cacheOps : 0;
  int seven = CACHE_OPS_7;
  // Expiry is only asked about when the caller's flags contain 0x1; without that bit the object is
  // always looked up again. If no agent is available, the object at hand is returned even though
  // it may be stale.
  if (!(ops & 0x1) || ADObjectHelper::getInstance()->expired(object, &seven)) {
    if (agent == nullptr) return object;
    return agent->find(object.guid(), ObjectHelper::getAttributesForCategory(category), cacheOps);
  }
  return object;
}

// Has two modes. Normally the base class walks the directory, and this method only ends the list
// once the configured maximum is reached. With cache iteration on, it walks the uid or gid index,
// and the session's cursor holds the last key between calls.
ADObject AutoSchema::nextItem(SessionData* session, DSObjectType type) {
  const LoggerPtr& log = listLogger();
  SessionData::ListCursor& c = session->cursor(type);
  if (!Props()->getBool(PN::AUTO_SCHEMA_ITERATE_CACHE, false)) {
    const int max = getSearchReturnMax(0);
    if (max > 0 && c.itemCount >= max) {
      c.schemaEnd = true;
      c.domainIndex = 0;
      return noObject();
    }
    return ZAVSchema::nextItem(session, type);
  }
  VORN_LOG(log, Logger::DEBUG, "nextItem - session:%p ot:%d", static_cast<void*>(session), static_cast<int>(type));
  const char* attribute = "";
  IDLookUp* index = indexFor(type, "nextItem", &attribute);
  VORN_LOG(log, Logger::DEBUG, "nextItem - session:%p attr: %s first:%d, index:%s", static_cast<void*>(session),
           attribute, c.first ? 1 : 0, c.key.c_str());
  if (!session->isListStarted(type)) {
    int ops = CACHE_OPS_7;
    session->startList(type, &ops);
    // The index walk starts at the index's first key whatever the session
    // chose for its own walk.
    c.first = true;
    c.key.clear();
  }
  ADObject object = noObject();
  // Negative entries are stepped over. The cursor advances before the loop condition is tested, so
  // the next round continues after the skipped entry rather than reading it again.
  do {
    std::string key;
    object = c.first ? index->getFirstByID(key) : index->getNextByID(c.key, key);
    if (!hasBody(object)) {
      c.schemaEnd = true;
      return object;
    }
    if (!isNegative(object))
      VORN_LOG(log, Logger::DEBUG, "nextItem - session:%p, item:%s", static_cast<void*>(session),
               firstValue(object, AD_DN).c_str());
    c.first = false;
    c.key = key;
  } while (isNegative(object));
  return object;
}

ADObject AutoSchema::currentItem(SessionData* session, DSObjectType type) {
  if (!Props()->getBool(PN::AUTO_SCHEMA_ITERATE_CACHE, false)) return ZAVSchema::currentItem(session, type);
  const LoggerPtr& log = listLogger();
  VORN_LOG(log, Logger::DEBUG, "currentItem - session:%p ot:%d", static_cast<void*>(session),
           static_cast<int>(type));
  // Before the first nextItem() and after the end of the list the cursor names no item, so there
  // is nothing to look up.
  if (!session->isListStarted(type) || session->isEndOfList(type)) return noObject();
  SessionData::ListCursor& c = session->cursor(type);
  const char* attribute = "";
  IDLookUp* index = indexFor(type, "currentItem", &attribute);
  VORN_LOG(log, Logger::DEBUG, "currentItem - session:%p attr: %s, index:%s", static_cast<void*>(session), attribute,
           c.key.c_str());
  VornCache* cache = objectCache();
  if (cache == nullptr) return noObject();
  // Fetches the item again through the ID kept in the cursor instead of holding the object between
  // calls. If it has left the cache meanwhile, the fetch finds nothing.
  return cache->fetch(index->lookupID(atoui(c.key.c_str())));
}

// ---- population

void AutoSchema::populateCache(DSObjectType type, const std::string& extra) {
  // If an allow list exists for the type, only the listed names are loaded and the general search
  // of the base class is skipped. Empty lists and other types go to the base class.
  if (type == DSObjectType_User) {
    const ValueListPtr users = readList(PN::AUTO_SCHEMA_ALLOW_USERS);
    const ValueListPtr groups = readList(PN::AUTO_SCHEMA_ALLOW_GROUPS);
    if ((users && !users->empty()) || (groups && !groups->empty())) {
      populateUsers(users ? *users : std::list<std::string>(), groups ? *groups : std::list<std::string>());
      return;
    }
  } else if (type == DSObjectType_Group) {
    const ValueListPtr groups = readList(PN::AUTO_SCHEMA_GROUPS);
    if (groups && !groups->empty()) {
      populateGroups(*groups);
      return;
    }
  }
  ZAVSchema::populateCache(type, extra);
}

// Loads the listed users, then the members of the listed groups, until the maximum is reached, and
// writes the SIDs found into the two user-side markers. A maximum of 0 means unlimited; a negative
// one loads nothing, since both loops are then skipped.
void AutoSchema::populateUsers(const std::list<std::string>& users, const std::list<std::string>& groups) {
  const LoggerPtr& log = listLogger();
  const int max = getSearchReturnMax(0);
  const bool unlimited = max == 0;
  auto room = [&](int count) { return unlimited || count < max; };
  // The markers are replaced whole: no update of another thread may come
  // between their fetch and their store.
  Lock guard(gAutoMarkerAccess);
  ADObject userMarker = getScopeMarker(AUTO_USER_SCOPE, true);
  userMarker[VORN_SEARCH_SID_LIST] = std::list<std::string>();
  userMarker[VORN_SEARCH_SID_LIST].setSerialClean(false);
  std::set<std::string> found;
  int count = 0;
  if (max >= 0 && !users.empty()) {
    for (const std::string& name : users) {
      if (!room(count)) break;
      AllowScope allow;
      int ops = CACHE_OPS_7;
      ADObject user = findUserGroupObject(name, AD_USER_CATEGORY, true, &ops);
      if (hasBody(user)) {
        // The set drops repeats, so a user listed under two name forms uses up only one place of
        // the maximum.
        if (found.insert(user.sid().toString()).second) ++count;
      } else {
        VORN_LOG(log, Logger::INFO, "Unable to find user with name '%s'.", name.c_str());
      }
    }
  }
  ADObject groupMarker = getScopeMarker(AUTO_USER_GROUP_SCOPE, true);
  if (room(count) && !groups.empty()) {
    for (const std::string& name : groups) {
      if (!room(count)) break;
      int ops = CACHE_OPS_7;
      ADObject group = findUserGroupObject(name, AD_GROUP_CATEGORY, false, &ops);
      if (!hasBody(group)) {
        VORN_LOG(log, Logger::INFO, "Unable to find group with name '%s'.", name.c_str());
        continue;
      }
      if ((group.getUInt(AD_GROUP_TYPE, 0) & 0x80000000u) == 0) {
        VORN_LOG(log, Logger::INFO, "Group '%s' was skipped because this is a distribution group",
                 firstValue(group, AD_DN).c_str());
        continue;
      }
      groupMarker[VORN_SEARCH_SID_LIST] += group.sid().toString();
      int memberOps = CACHE_OPS_7;
      // The remaining room is passed as the limit: with a maximum of 100 and 40 users found, the
      // group may add 60. The room() test at the top of the loop keeps the difference above 0,
      // which matters because 0 would mean no limit.
      count += getUsersInGroup(group, &memberOps, found, true, max > 0 ? max - count : 0);
    }
  }
  sortValues(groupMarker, VORN_SEARCH_SID_LIST);
  for (const std::string& sid : found) userMarker[VORN_SEARCH_SID_LIST] += sid;
  sortValues(userMarker, VORN_SEARCH_SID_LIST);
  // Only an unlimited run sees every listed name and group. After a capped run the flag is not set
  // here, because isObjectAllowed() takes a miss in a populated marker as a final refusal and
  // would turn away users beyond the cap.
  if (unlimited) userMarker[VORN_SEARCH_SID_LIST_POPULATED] = "TRUE";
  if (VornCache* cache = objectCache()) {
    cache->store(userMarker);
    cache->store(groupMarker);
  }
}

// The group counterpart of populateUsers(), with one marker and no member expansion. The lock is
// held from the fetch of the marker to its store.
void AutoSchema::populateGroups(const std::list<std::string>& groups) {
  const LoggerPtr& log = listLogger();
  Lock guard(gAutoMarkerAccess);
  ADObject marker = getScopeMarker(AUTO_GROUP_SCOPE, true);
  marker[VORN_SEARCH_SID_LIST] = std::list<std::string>();
  marker[VORN_SEARCH_SID_LIST].setSerialClean(false);
  AllowScope allow;
  const int max = getSearchReturnMax(0);
  const bool unlimited = max == 0;
  int count = 0;
  std::set<std::string> found;
  if (max >= 0 && !groups.empty()) {
    for (const std::string& name : groups) {
      if (!unlimited && count >= max) break;
      int ops = CACHE_OPS_7;
      ADObject group = findUserGroupObject(name, AD_GROUP_CATEGORY, true, &ops);
      if (hasBody(group)) {
        const std::string sid = group.sid().toString();
        // A group listed twice is appended twice here but counted once; the sort below removes the
        // repeat.
        marker[VORN_SEARCH_SID_LIST] += sid;
        if (found.insert(sid).second) ++count;
      } else {
        VORN_LOG(log, Logger::INFO, "Unable to find group with name '%s'.", name.c_str());
      }
    }
  }
  sortValues(marker, VORN_SEARCH_SID_LIST);
  if (unlimited) marker[VORN_SEARCH_SID_LIST_POPULATED] = "TRUE";
  VORN_LOG(log, Logger::DEBUG, "Updated autozone scope marker group object");
  if (VornCache* cache = objectCache()) cache->store(marker);
}

// Rebuilds the members only for groups whose SID is in the user-group marker, and returns false
// for the others. If no marker is cached, the fresh one has no SIDs, so the answer is false for
// each group.
bool AutoSchema::refreshGroupMembers(ADObject& group) {
  ADObject marker = getScopeMarker(AUTO_USER_GROUP_SCOPE, true);
  const std::list<std::string> listed = values(marker, VORN_SEARCH_SID_LIST);
  if (!std::binary_search(listed.begin(), listed.end(), group.sid().toString())) return false;
  std::set<std::string> scratch;
  int ops = CACHE_OPS_7;
  getUsersInGroup(group, &ops, scratch, false, 0);
  return true;
}

}  // namespace vorn
