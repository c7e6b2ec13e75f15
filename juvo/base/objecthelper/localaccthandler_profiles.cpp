// The zone's local user and group profiles merged into the local account
// maps of one reload, the password field of managed users, the managed
// records sorted by state, extended attributes, and the local groups of each
// local user.
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/extendedattributes.h"
#include "juvo/base/include/localaccthandler.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/samreader.h"
#include "juvo/lumo/dsobjecttype.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const LoggerPtr l = GetLogger("base.lah");
  return l;
}

// The login-name limit the merges apply; 0 when names are not limited.
unsigned loginNameLimit() {
  if (!Props()->getBool(PN::USER_NAME_MAX_EXCEEDED_DISALLOW, false)) return 0;
  unsigned limit = static_cast<unsigned>(GetMaxLoginNameLength());
  VORN_LOG(logger(), Logger::DEBUG, "Disallow user name exceeds %d", static_cast<int>(limit));
  const std::string override = Props()->getProperty(PN::USER_NAME_MAX_OVERRIDE, "");
  if (!override.empty()) {
    const unsigned value = atoui(override.c_str());
    if (value != 0) {
      VORN_LOG(logger(), Logger::DEBUG, "login name max overridden to %d", static_cast<int>(value));
      limit = value;
    }
  }
  return limit;
}

// The cached profiles the search marker of type lists, in its order (kind:
// "user" or "group" for the log lines). Null when there is no marker.
ADObjectList fetchProfiles(int type, const char* kind) {
  ADObject marker = LocalAccountObjectHelper::getCategoryMarker(type);
  if (marker.isNull()) {
    VORN_LOG(logger(), Logger::DEBUG, "Local %s search marker not found", kind);
    return ADObjectList(false);
  }
  std::list<std::string> guids;
  if (marker.attributeExists(VORN_SEARCH_LIST)) guids = marker[VORN_SEARCH_LIST].getValues();
  ADObjectList objects;
  if (!guids.empty()) {
    ADAgent* agent = getADAgent(false, true);
    VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
    if (cache != nullptr) objects = cache->fetchList(guids);
  }
  VORN_LOG(logger(), Logger::DEBUG, "%sGuidList.size():%u, %sObjList.size():%u", kind,
           static_cast<unsigned>(guids.size()), kind, static_cast<unsigned>(objects.size()));
  return objects;
}

// The profile's name is over the limit (0: no limit); logs the skip.
bool nameTooLong(const std::string& name, unsigned limit, const char* kind) {
  if (limit == 0 || name.size() <= limit) return false;
  VORN_LOG(logger(), Logger::INFO, "Ignore managed local %s %s exceeded max login length %d", kind, name.c_str(),
           static_cast<int>(limit));
  return true;
}

// The first value of the profile's "_State" as an integer (0 when none) and
// as it is stored.
int profileState(ADObject& profile, std::string& text) {
  text = profile.getString(VORN_LOCAL_ACCOUNT_STATE, "");
  return text.empty() ? 0 : profile[VORN_LOCAL_ACCOUNT_STATE].toInt();
}

// The visible-role rule: whether the user profile has a role assignment,
// by name (taken out of userRA), uid, primary group or group membership.
bool hasVisibleRole(ADObject& profile, const std::string& name, const std::string& uid,
                    const LocalAccountHandler::LocalGroupMap& groupsByName, LocalPrincipalSets& principals) {
  if (principals.userRA.erase(name) != 0) {
    VORN_LOG(logger(), Logger::DEBUG, "Found visible role for user %s by unix name", name.c_str());
    return true;
  }
  if (principals.uidRA.count(uid) != 0) {
    VORN_LOG(logger(), Logger::DEBUG, "Found visible role for user %s by uid", name.c_str());
    return true;
  }
  const std::string gid = profile.getString(VORN_GID, "");
  for (const std::string& groupName : principals.groupRA) {
    auto it = groupsByName.find(groupName);
    if (it == groupsByName.end() || it->second->state != LocalAccountHandler::Enabled) continue;
    const LocalAccountHandler::LocalGroup& group = *it->second;
    if (gid == group.gid) {
      VORN_LOG(logger(), Logger::DEBUG, "Found visible role for user %s by primary group id", name.c_str());
      return true;
    }
    for (const std::string& member : group.members) {
      if (member == name) {
        VORN_LOG(logger(), Logger::DEBUG, "Found visible role for user %s by group membership", name.c_str());
        return true;
      }
    }
  }
  VORN_LOG(logger(), Logger::DEBUG, "Found no visible role assigned to managed local user %s", name.c_str());
  return false;
}

// Removes a leading prefix from text; false when text does not begin with it.
bool stripPrefix(MlockString& text, const std::string& prefix) {
  if (prefix.empty() || text.compare(0, prefix.size(), prefix.c_str()) != 0) return false;
  text.erase(0, prefix.size());
  return true;
}

}  // namespace

void LocalAccountHandler::addGroups2Maps(LocalGroupMap& byName, LocalGroupMap& byGid) {
  ADObjectList profiles = fetchProfiles(DSObjectType_LocalGroup, "group");
  if (profiles.isNull()) return;
  for (ADObject& profile : profiles) {
    profile.deSerialize(false);
    const std::string name = profile[VORN_GROUPNAME];
    if (nameTooLong(name, loginNameLimit(), "group")) continue;
    LocalGroupPtr group = std::make_shared<LocalGroup>();
    group->managed = 1;
    group->name = name;
    group->password = m_groupPasswordField;
    group->gid = profile.getString(VORN_GID, "");
    group->profile = profile;
    clearExtendedAttrs(*group);
    std::string stateText;
    const int state = profileState(profile, stateText);
    if (state != Enabled && state != Removed) {
      VORN_LOG(logger(), Logger::DEBUG, "Ignore managed local group %s of unrecognized state %s", name.c_str(),
               stateText.c_str());
      continue;
    }
    group->state = state;
    bool withMembers = false;
    if (state == Enabled && profile.attributeExists(VORN_GROUP_MEMBERS, true)) {
      const std::list<std::string>& members = profile[VORN_GROUP_MEMBERS].getValues();
      group->members.assign(members.begin(), members.end());
      withMembers = true;
    }
    if (!acceptGroupProfile(*group)) continue;
    byName[group->name] = group;
    byGid[group->gid] = group;
    VORN_LOG(logger(), Logger::DEBUG, "Added managed local group %s to local group map %s members", name.c_str(),
             withMembers ? "with" : "without");
  }
}

void LocalAccountHandler::addUsers2Maps(LocalUserMap& byName, LocalUserMap& byUid, const LocalGroupMap& groupsByName,
                                        LocalPrincipalSets& principals) {
  ADObjectList profiles = fetchProfiles(DSObjectType_LocalUser, "user");
  if (profiles.isNull()) return;
  for (ADObject& profile : profiles) {
    profile.deSerialize(false);
    const std::string name = profile[VORN_USERNAME];
    const std::string uid = profile.getString(VORN_UID, "");
    if (nameTooLong(name, loginNameLimit(), "user")) continue;
    if (!principals.allLocals && !hasVisibleRole(profile, name, uid, groupsByName, principals)) continue;
    std::string stateText;
    const int state = profileState(profile, stateText);
    if (state != Enabled && state != Disabled && state != Removed) {
      VORN_LOG(logger(), Logger::DEBUG, "Ignore managed local user %s of unrecognized state %s", name.c_str(),
               stateText.c_str());
      continue;
    }
    LocalUserPtr user = std::make_shared<LocalUser>();
    user->managed = 1;
    user->state = state;
    user->name = name;
    user->password = getUserPasswd(0, state, nullptr);
    user->uid = uid;
    user->gid = profile.getString(VORN_GID, "");
    user->gecos = profile.getString(VORN_GECOS, "");
    user->home = profile.getString(VORN_HOMEDIR, "");
    user->shell = profile.getString(VORN_SHELL, "");
    user->profile = profile;
    clearExtendedAttrs(*user);
    if (!acceptUserProfile(*user)) continue;
    byName[user->name] = user;
    byUid[user->uid] = user;
    VORN_LOG(logger(), Logger::DEBUG, "Added managed local user %s to user map", name.c_str());
  }
}

MlockString LocalAccountHandler::getUserPasswd(int forShadow, int state, const MlockString* current) {
  if (m_hasShadow && forShadow == 0) return MlockString(m_userPasswordField.c_str());
  const MlockString prefix(m_disabledPrefix.c_str());
  const bool none = current == nullptr || current->empty();
  MlockString result;
  switch (state) {
    case Enabled:
      if (none) return prefix;
      result = *current;
      if (stripPrefix(result, m_disabledPrefix)) stripPrefix(result, m_disabledPrefix);
      if (result.empty()) result = prefix;
      return result;
    case Disabled:
      if (none) return prefix;
      if (current->compare(0, prefix.size(), prefix) == 0) return *current;
      result = prefix;
      result += *current;
      return result;
    default:
      VORN_LOG(logger(), Logger::DEBUG, "LocalAccountHandler::getUserPasswd: state %d", state);
      return MlockString();
  }
}

void LocalAccountHandler::filterManagedUserProfiles(const LocalUserMap& profiles, UserProfileSet& enabled,
                                                    UserProfileSet& removed, UserProfileSet& disabled) {
  for (const auto& entry : profiles) {
    const LocalUserPtr& user = entry.second;
    if (user->managed != 1) {
      VORN_LOG(logger(), Logger::DEBUG, "filterManagedUserProfiles ignore non-managed local user %s",
               user->name.c_str());
      continue;
    }
    VORN_LOG(logger(), Logger::DEBUG, "filterManagedUserProfiles: local user %s:%d", user->name.c_str(), user->state);
    switch (user->state) {
      case Enabled:
        enabled.insert(user);
        break;
      case Removed:
        removed.insert(user);
        break;
      case Disabled:
        disabled.insert(user);
        break;
      default:
        VORN_LOG(logger(), Logger::DEBUG,
                 "filterManagedUserProfiles: local user's state(%d) is invalid, skipping user %s", user->state,
                 user->name.c_str());
    }
  }
}

void LocalAccountHandler::filterManagedGroupProfiles(const LocalGroupMap& profiles, GroupProfileSet& enabled,
                                                     GroupProfileSet& removed) {
  for (const auto& entry : profiles) {
    const LocalGroupPtr& group = entry.second;
    if (group->managed != 1) {
      VORN_LOG(logger(), Logger::DEBUG, "filterManagedGroupProfiles ignore non-managed local group %s",
               group->name.c_str());
      continue;
    }
    VORN_LOG(logger(), Logger::DEBUG, "filterManagedGroupProfiles: local group %s:%d", group->name.c_str(),
             group->state);
    if (group->state == Enabled) {
      enabled.insert(group);
    } else if (group->state == Removed) {
      removed.insert(group);
    } else {
      VORN_LOG(logger(), Logger::DEBUG,
               "filterManagedGroupProfiles: local group's state(%d) is invalid, skipping group %s", group->state,
               group->name.c_str());
    }
  }
}

void LocalAccountHandler::getManagedUsers(UserProfileSet& enabled, UserProfileSet& removed, UserProfileSet& disabled) {
  if (loadLocalMapsRequired()) reload(false);
  ReaderLock lock(m_mapLock);
  filterManagedUserProfiles(m_localUserMap, enabled, removed, disabled);
}

void LocalAccountHandler::getManagedGroups(GroupProfileSet& enabled, GroupProfileSet& removed) {
  if (loadLocalMapsRequired()) reload(false);
  ReaderLock lock(m_mapLock);
  filterManagedGroupProfiles(m_localGroupMap, enabled, removed);
}

void LocalAccountHandler::setupExtendedAttrsEx(const LocalObjPtr& record, ADObject& profile,
                                               const ExtendedAttributeTable& table) {
  const char* kind = record->type == UserType ? "user" : "group";
  VORN_LOG(logger(), Logger::DEBUG, "Loading extended attributes for %s %s", kind, record->name.c_str());
  record->extAttrs.clear();
  for (const auto& entry : table) {
    const std::string& vornName = entry.second.vornName;
    if (!profile.attributeExists(vornName, true) || profile.getString(vornName, "").empty()) {
      VORN_LOG(logger(), Logger::TRACE, "Loading extended %s attributes: vornName %s does not exist", kind,
               vornName.c_str());
      continue;
    }
    // The first entry of the table with that zone name decides the form.
    bool multiValued = entry.second.multiValued;
    for (const auto& first : table) {
      if (first.second.vornName == vornName) {
        multiValued = first.second.multiValued;
        break;
      }
    }
    std::string value;
    if (multiValued) {
      for (const std::string& v : profile[vornName].getValues()) {
        if (value.empty()) {
          value = v;
        } else {
          value += ",";
          value += v;
        }
      }
    } else {
      value = profile.getString(vornName, "");
    }
    record->extAttrs.insert(std::make_pair(vornName, value));
    VORN_LOG(logger(), Logger::TRACE, "Loading extended %s attribute: vornName %s value %s", kind, vornName.c_str(),
             value.c_str());
  }
}

void LocalAccountHandler::setLocalUserGroups(LocalUserMap& users, const LocalGroupMap& groups) {
  for (const auto& entry : groups) {
    const LocalGroup& group = *entry.second;
    for (const std::string& member : group.members) {
      auto user = users.find(member);
      if (user == users.end()) {
        VORN_LOG(logger(), Logger::DEBUG, "ignore non-exsting member %s of group %s", member.c_str(),
                 group.name.c_str());
        continue;
      }
      const bool inserted = group.state == Enabled;
      if (inserted) user->second->groups.insert(group.name);
      VORN_LOG(logger(), Logger::DEBUG, "local user %s will%sbe treated as member of group %s of state %d",
               member.c_str(), inserted ? " " : " not ", group.name.c_str(), group.state);
    }
  }
}

bool LocalAccountHandler::getLocalUserGroups(const std::string& name, const std::string& gid,
                                             std::set<std::string>& groups) {
  if (loadLocalMapsRequired()) reload(false);
  ReaderLock lock(m_mapLock);
  auto found = m_localUserMap.find(name);
  if (found == m_localUserMap.end()) return false;
  const LocalUser& user = *found->second;
  if (user.state == Removed) {
    VORN_LOG(logger(), Logger::DEBUG, "ignoring role assignments to local user %s of REMOVE state", name.c_str());
    return false;
  }
  auto primary = m_localGidMap.find(gid);
  if (primary != m_localGidMap.end()) {
    const LocalGroup& group = *primary->second;
    if (group.state == Enabled) {
      VORN_LOG(logger(), Logger::TRACE, "User %s primary group is %s", name.c_str(), group.name.c_str());
      groups.insert(group.name);
    } else {
      VORN_LOG(logger(), Logger::DEBUG, "local user %s will not be treated as member of primary group %s of state %d",
               name.c_str(), group.name.c_str(), group.state);
    }
  }
  for (const std::string& group : user.groups) {
    VORN_LOG(logger(), Logger::TRACE, "User %s is a local member of group %s", name.c_str(), group.c_str());
    groups.insert(group);
  }
  return true;
}

}  // namespace vorn
