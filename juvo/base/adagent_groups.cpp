// The agent's group membership: the walk of a user's groups up the group
// hierarchy by member searches in the joined domain, the user's domain and
// the global catalog, and the membership test over a list of group names.
// The user object is the walk's whole state: "_groupSidList" is both what
// it finds and what it has visited. Every line is logged on "base.aduser".
#include <stdint.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/sid.h"

namespace {

// The group kinds of the walk, each one bit of a set of kinds.
enum GroupKind : int {
  NOT_A_GROUP = 0,  // the user itself, or a groupType of no security group
  GLOBAL_GROUP = 2,
  LOCAL_GROUP = 4,
  UNIVERSAL_GROUP = 8
};

// The groupType value of each kind's security groups, as the searches ask
// for it.
const uint32_t LOCAL_GROUP_TYPE = 2147483652u;
const uint32_t GLOBAL_GROUP_TYPE = 2147483650u;
const uint32_t UNIVERSAL_GROUP_TYPE = 2147483656u;

// The deepest search level of a walk; the next one only warns.
const int MAX_DEPTH = 31;
// Subtree scope of the member searches.
const int SUBTREE_SCOPE = 2;
// Foreign security principals searched by one filter when
// "kelvard.fetch.object.count" gives no count.
const int DEFAULT_FSP_BATCH = 5;

const vorn::LoggerPtr& accountLogger() {
  static const vorn::LoggerPtr handle = vorn::GetLogger("base.aduser");
  return handle;
}

// The kind of a group by its groupType, read as a 32-bit value (the
// directory may answer it signed).
int groupKind(vorn::ADObject& group) {
  if (!group.attributeExists(AD_GROUP_TYPE, true)) return NOT_A_GROUP;
  const std::string text = group[AD_GROUP_TYPE];
  const uint32_t type = static_cast<uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
  switch (type) {
    case GLOBAL_GROUP_TYPE:
      return GLOBAL_GROUP;
    case LOCAL_GROUP_TYPE:
      return LOCAL_GROUP;
    case UNIVERSAL_GROUP_TYPE:
      return UNIVERSAL_GROUP;
    default:
      return NOT_A_GROUP;
  }
}

// "(&(objectCategory=group)(member=M)" + the kinds' groupType clauses
// (under "(|" when there are several) + ")".
std::string memberFilter(const std::string& member, int kinds) {
  const std::pair<int, uint32_t> types[] = {
      {LOCAL_GROUP, LOCAL_GROUP_TYPE}, {GLOBAL_GROUP, GLOBAL_GROUP_TYPE}, {UNIVERSAL_GROUP, UNIVERSAL_GROUP_TYPE}};
  std::string clauses;
  int count = 0;
  for (const auto& type : types) {
    if ((kinds & type.first) == 0) continue;
    clauses += "(groupType=" + std::to_string(type.second) + ")";
    ++count;
  }
  if (count > 1) clauses = "(|" + clauses + ")";
  return "(&(objectCategory=group)(member=" + member + ")" + clauses + ")";
}

std::string userName(vorn::ADObject& user) { return user.getString(AD_USERNAME, ""); }

// The values of a list attribute; empty when it is absent.
std::list<std::string> valuesOf(vorn::ADObject& object, const std::string& name) {
  if (!object.attributeExists(name)) return std::list<std::string>();
  return object[name].getValues();
}

void addUnknownSid(vorn::ADObject& user, const std::string& sid) { user[VORN_UNKNOWN_SIDS_TEMP] += sid; }

bool inSortedList(const std::list<std::string>& list, const std::string& value) {
  const std::vector<std::string> sorted(list.begin(), list.end());
  return std::binary_search(sorted.begin(), sorted.end(), value);
}

// A group counts as found when it holds attributes and is no negative
// entry.
bool found(vorn::ADObject& group) { return !group.isNull() && !group.isNegative(); }

vorn::ADObject findGroup(const std::string& name, int nameKind, int* cacheFlags) {
  switch (nameKind) {
    case 0:
      return vorn::GroupObjectHelper::findGroupByUnixName(name, true, cacheFlags);
    case 1:
      return vorn::GroupObjectHelper::findGroupByADName(name, cacheFlags);
    case 2:
      return vorn::GroupObjectHelper::findGroupByName(name, true, cacheFlags);
    default:
      return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  }
}

const char* nameKindText(int nameKind) {
  if (nameKind == 0) return "unix";
  if (nameKind == 1) return "windows";
  return "windows or unix";
}

// The number of foreign-security-principal SIDs one search asks for.
int fspBatchSize() {
  const int size = vorn::Props()->getInt(vorn::PN::NUM_USER_OBJS, DEFAULT_FSP_BATCH);
  return size < 1 ? DEFAULT_FSP_BATCH : size;
}

}  // namespace

bool ADAgent::internalValidateUserGroup(vorn::ADObject& user, const std::vector<std::string>& groupNames,
                                        int nameKind, bool skipGidCheck, int* cacheFlags) {
  const std::string sam = user.getString(AD_USERNAME, "");
  try {
    std::string names;
    for (const std::string& name : groupNames) names += " " + name;
    VORN_LOG(accountLogger(), vorn::Logger::DEBUG, "Validating %s is member one of the %s group(s)%s", sam.c_str(),
             nameKindText(nameKind), names.c_str());

    vorn::UserObjectHelper::fetchGroups(user, cacheFlags);
    const std::list<std::string> groups = valuesOf(user, VORN_GROUPS);

    for (const std::string& name : groupNames) {
      vorn::ADObject group = findGroup(name, nameKind, cacheFlags);
      if (!found(group)) continue;

      if (!skipGidCheck) {
        const std::string userGid = user.getString(VORN_GID, "");
        const std::string groupGid = group.getString(VORN_GID, "");
        if (!userGid.empty() && !groupGid.empty() &&
            std::strtoll(userGid.c_str(), nullptr, 10) == std::strtoll(groupGid.c_str(), nullptr, 10)) {
          VORN_LOG(accountLogger(), vorn::Logger::DEBUG, "%s is a member one of the group %s by its GID", sam.c_str(),
                   name.c_str());
          return true;
        }
      }

      if (!inSortedList(groups, group.sid().toString())) continue;
      if (nameKind == 0 && group.getBool(VORN_MEMBERSHIP_OVR, false) &&
          !inSortedList(valuesOf(group, VORN_GROUP_MEMBERS), user.getString(VORN_USERNAME, ""))) {
        VORN_LOG(accountLogger(), vorn::Logger::DEBUG,
                 "Although %s is a member of group %s, it was rejected because of group overrides ", sam.c_str(),
                 name.c_str());
        continue;
      }
      VORN_LOG(accountLogger(), vorn::Logger::DEBUG, "%s is a member one of the group %s", sam.c_str(), name.c_str());
      return true;
    }
  } catch (const VORNException&) {
    // Whatever could not be read makes the user no member.
  }
  VORN_LOG(accountLogger(), vorn::Logger::DEBUG, "%s is NOT a member one of the group(s)", sam.c_str());
  return false;
}

void ADAgent::loadParentGroups(VARedarBinding* binding, vorn::ADObject& user, const std::string& dn, int groupType,
                               int depth) {
  if (depth == 0)
    VORN_LOG(accountLogger(), vorn::Logger::DEBUG, "Starting search for %s groups with member %s for user %s",
             groupScopeText(static_cast<unsigned>(groupType)).c_str(), dn.c_str(), userName(user).c_str());
  if (depth > MAX_DEPTH) {
    VORN_LOG(accountLogger(), vorn::Logger::WARN, "group parentage limit exceeded for %s", user.dn().c_str());
    return;
  }

  // An agent without the binding (not started, or a stand-in) walks nothing.
  if (binding == nullptr) VORN_THROW(vorn::SystemException, 0, "No binding to search groups for %s", user.dn().c_str());

  std::string member = dn;
  if (member.compare(0, 5, "<SID=") == 0) {
    vorn::SID sid;
    sid.fromDN(member);
    const std::string text = sid.toString();
    const std::string domain = domainFromSID(sid);
    if (domain.empty()) {
      VORN_LOG(accountLogger(), vorn::Logger::WARN, "Can't find domain for %s", text.c_str());
      addUnknownSid(user, text);
      return;
    }
    if (binding->isGC() || domain != binding->getDomain()) {
      VORN_LOG(accountLogger(), vorn::Logger::DEBUG,
               "Cannot search group using SID '%s', determine the objectGUID to search for group using its GUID.",
               text.c_str());
      int ops = vorn::CACHE_OPS_7;
      vorn::ADObject object = find(sid, vorn::GroupObjectHelper::getUserAndGroupAttributes(), &ops);
      if (object.isNull()) {
        VORN_LOG(accountLogger(), vorn::Logger::WARN, "Can't find group memberships for %s", text.c_str());
        addUnknownSid(user, text);
        return;
      }
      member = vorn::guidToExtendedDN(object.guid().data());
    }
  }

  const std::string filter = memberFilter(member, groupType);
  int ops = vorn::CACHE_OPS_7;
  const bool global = binding->isGC();
  vorn::ADObjectList results =
      global ? searchGCorDC(filter, "", vorn::ObjectHelper::dnOnlyAttrs(), vorn::GroupObjectHelper::getAttributes(),
                            &ops)
             : binding->search(filter, "", vorn::GroupObjectHelper::getAttributes(), SUBTREE_SCOPE, 0, &ops, false,
                               false);

  if (results.isNull()) return;
  const std::list<std::string> known = valuesOf(user, VORN_GROUPS);
  vorn::UserObjectHelper::fixGroupList(user, results);
  for (vorn::ADObject& group : results) {
    if (group.isNull()) VORN_THROW(vorn::SystemException, 0, "Null adobject");
    const std::string sid = group.sid().toString();
    if (std::find(known.begin(), known.end(), sid) != known.end()) continue;
    VORN_LOG(accountLogger(), vorn::Logger::DEBUG, "%s is a member of %s, searching for parent %s groups (%d)",
             userName(user).c_str(), group.dn().c_str(), groupScopeText(static_cast<unsigned>(groupType)).c_str(), depth + 1);
    user[VORN_GROUPS] += sid;
    const int kind = global ? UNIVERSAL_GROUP : groupKind(group);
    expandParentGroups(user, vorn::guidToExtendedDN(group.guid().data()), kind, depth + 1);
  }
}

void ADAgent::expandParentGroups(vorn::ADObject& user, const std::string& member, int kind, int depth) {
  const std::string domain = vorn::DN::DNToDomain(user.dn());
  bool mixed = false;
  if (domain == joinedDomain) {
    loadParentGroups(dcBinding, user, member, kind == LOCAL_GROUP ? LOCAL_GROUP : LOCAL_GROUP | GLOBAL_GROUP, depth);
    mixed = dcBinding->isMixedMode();
  } else {
    loadParentGroups(dcBinding, user, member, LOCAL_GROUP, depth);
    mixed = getBinding(domain)->isMixedMode();
    if (kind == GLOBAL_GROUP || kind == NOT_A_GROUP) {
      try {
        loadParentGroups(getBinding(domain), user, member, GLOBAL_GROUP, depth);
      } catch (const VORNException&) {
        // The user's own domain may be out of reach; the other searches
        // still find what they can.
      }
    }
  }
  if (mixed || kind == LOCAL_GROUP || gcBinding == nullptr) return;
  try {
    loadParentGroups(gcBinding, user, member, UNIVERSAL_GROUP, depth);
  } catch (const VORNException&) {
    // Best effort: without the global catalog no universal group is known.
  }
}

void ADAgent::findAllGroups(vorn::ADObject& user) {
  if (user.getBool(VORN_IS_FOREIGN, false)) {
    const std::string link = user.getString(VORN_PARENT_LINK, "");
    if (link.empty()) {
      VORN_LOG(accountLogger(), vorn::Logger::DEBUG, "user %s is foreign with no parentLink", user.dn().c_str());
      return;
    }
    int ops = vorn::CACHE_OPS_7;
    vorn::ADObjectList principals =
        dcBinding->search("(&(objectCategory=ForeignSecurityPrincipal)(cn=" + link + "))", "",
                          vorn::ADObjectHelper::getAttributes(), SUBTREE_SCOPE, 0, &ops, false, false);
    if (!principals.empty())
      expandParentGroups(user, vorn::guidToExtendedDN(principals.begin()->guid().data()), LOCAL_GROUP, 0);
    return;
  }

  const unsigned primary = user[AD_PRIMARY_GID].toUInt();
  vorn::SID sid = user.sid();
  VORN_LOG(accountLogger(), vorn::Logger::DEBUG, "user sid = %s", sid.toString().c_str());
  sid.setRid(primary);
  const std::string groupSid = sid.toString();
  VORN_LOG(accountLogger(), vorn::Logger::DEBUG, "group sid = %s", groupSid.c_str());
  user[VORN_GROUPS] += groupSid;

  int ops = vorn::CACHE_OPS_19;
  vorn::ADObject group = find(sid, vorn::GroupObjectHelper::getAttributes(), &ops);
  if (found(group)) expandParentGroups(user, vorn::guidToExtendedDN(group.guid().data()), groupKind(group), 0);
  expandParentGroups(user, vorn::guidToExtendedDN(user.guid().data()), NOT_A_GROUP, 0);
}

void ADAgent::findAllGroupsForForeignUser(vorn::ADObject& user, std::list<std::string>& sids) {
  if (sids.empty()) {
    findAllGroups(user);
    return;
  }
  VORN_LOG(accountLogger(), vorn::Logger::DEBUG, "Getting groups for for foreign user %s from tokenGroups",
           user.dn().c_str());
  std::string prefix = "(&(objectCategory=ForeignSecurityPrincipal)(|";
  const std::string link = user.getString(VORN_PARENT_LINK, "");
  if (!link.empty())
    prefix += "(cn=" + link + ")";
  else
    VORN_LOG(accountLogger(), vorn::Logger::DEBUG, "user %s is foreign with no parentLink", user.dn().c_str());

  const size_t batch = static_cast<size_t>(fspBatchSize());
  std::list<std::string>::const_iterator next = sids.begin();
  while (next != sids.end()) {
    std::string filter = prefix;
    for (size_t n = 0; n < batch && next != sids.end(); ++n, ++next)
      filter += "(cn=" + vorn::SID(*next).toString() + ")";
    filter += "))";
    int ops = vorn::CACHE_OPS_7;
    vorn::ADObjectList principals =
        dcBinding->search(filter, "", vorn::ADObjectHelper::getAttributes(), SUBTREE_SCOPE, 0, &ops, false, false);
    vorn::UserObjectHelper::fixGroupList(user, principals);
    for (vorn::ADObject& principal : principals) {
      if (principal.isNull()) VORN_THROW(vorn::SystemException, 0, "Null adobject");
      expandParentGroups(user, vorn::guidToExtendedDN(principal.guid().data()), LOCAL_GROUP, 0);
    }
  }
}
