// The zone hierarchy's answers about users: whether a user is visible in
// the zone and may log in (kept in the user object as its access
// attributes), the background recomputation of those answers, the batch
// fetch of users by DN, and the expansion of profile variables in home
// directory, GECOS and shell.
#include <time.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/legacyzonemfa.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/localfiles.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const KeptLogger* const kept = new KeptLogger("base.zonehier.user");
  return kept->get();
}

const LoggerPtr& diagLogger() {
  static const KeptLogger* const kept = new KeptLogger("diag.base.zonehier.user");
  return kept->get();
}

// Sysrights bits this unit sets.
const unsigned LOGIN_RIGHTS = 0x3;       // what an enabled classic-zone user gets
const unsigned LOGIN_BITS = 0x7;         // any of them lets a visible user log in
const unsigned ALWAYS_PERMIT = 0x40;     // legacy-zone MFA rescue user
const unsigned MFA_REQUIRED = 0x200;     // legacy-zone MFA-required user

// "_ZoneVisible" values.
const int ZONE_VISIBLE = 1;
const int ZONE_HIDDEN = 2;

// Cache operations: the membership re-test after a fetch, and the
// background recomputation (7 with cached membership counted as expired).
const int RECHECK_OPS = 5;
const int BACKGROUND_OPS = 0x807;

// The primary gid that stands for "the user's own private group".
const uint32_t PRIVATE_GROUP_GID = 0x80000000u;

const char* const VARIABLE_MARKER = "%{";
const char* const ATTRIBUTE_MARKER = "%{u:";

const char* const SCHEDULED_REFRESH = "ScheduledRefresh";

int flagsOf(const int* cacheOps) { return cacheOps != nullptr ? *cacheOps : 0; }

bool has(ADObject& object, const std::string& name) { return object.attributeExists(name, true); }

std::string first(ADObject& object, const std::string& name) { return object.getString(name, std::string()); }

long longOf(ADObject& object, const std::string& name) {
  return has(object, name) ? static_cast<long>(object.getInt64(name, Int64(0)).value()) : 0;
}

bool isTrueText(const std::string& text) { return toUpper(text) == TRUE_STR; }

// The shell flag: as stored when present, else true in hierarchical zones
// only.
bool shellEnabled(ADObject& user, bool hierarchicalZone) {
  return has(user, VORN_SHELL_ENABLED) ? isTrueText(first(user, VORN_SHELL_ENABLED)) : hierarchicalZone;
}

// Sets the calling thread's background-refresh flag for the life of the
// holder, and clears it again however the scope ends.
class BackgroundRefreshScope {
 public:
  BackgroundRefreshScope() : m_state(ThreadState::instance()) { m_state->refreshGroupsNow = 1; }
  ~BackgroundRefreshScope() { m_state->refreshGroupsNow = 0; }
  BackgroundRefreshScope(const BackgroundRefreshScope&) = delete;
  BackgroundRefreshScope& operator=(const BackgroundRefreshScope&) = delete;

 private:
  ThreadState* const m_state;
};

// The cached answer still holds: nothing changed since the rights were
// computed (both comparisons strict).
bool cachedAccessHolds(ADObject& user, bool expired) {
  if (expired || !has(user, VORN_ZONE_VISIBLE) || !has(user, VORN_SYSRIGHTS)) return false;
  const long lastUpdate = static_cast<long>(user.getAcquired());
  const long rightsAcquired = longOf(user, VORN_SYSRIGHTS_ACQUIRED);
  const long groupsAcquired = longOf(user, VORN_MEMBERSHIP_ACQUIRED);
  if (!(rightsAcquired > lastUpdate && groupsAcquired < rightsAcquired)) return false;
  VORN_LOG(logger(), Logger::DEBUG, "Cached Sysrights for user still up-to-date: isUserAllowedLogin %s %d(zone visible:%d)",
           first(user, VORN_UNIXNAME).c_str(), user.getInt(VORN_SYSRIGHTS, 0), user.getInt(VORN_ZONE_VISIBLE, 0));
  VORN_LOG(logger(), Logger::TRACE, "last update %ld sysrights %ld group %ld", lastUpdate, rightsAcquired,
           groupsAcquired);
  return true;
}

void classicZoneAccess(ZoneHierarchy& zones, ADObject& user, int* cacheOps) {
  if (shellEnabled(user, false)) {
    unsigned rights = LOGIN_RIGHTS;
    if (zones.isMfaEnabled()) {
      const std::string unixName = first(user, VORN_UNIXNAME);
      if (IsMfaRequiredUser(user, cacheOps)) {
        VORN_LOG(logger(), Logger::DEBUG, "User %s requires MFA", unixName.c_str());
        rights |= MFA_REQUIRED;
      }
      if (IsMfaRescueUser(user)) {
        VORN_LOG(logger(), Logger::DEBUG, "User %s is MFA rescue user", unixName.c_str());
        rights |= ALWAYS_PERMIT;
      }
    }
    user[VORN_SYSRIGHTS] = static_cast<int>(rights);
  } else {
    user[VORN_SYSRIGHTS] = 0;
  }
  user[VORN_ZONE_VISIBLE] = ZONE_VISIBLE;
}

void stampAccess(ADObject& user) {
  const long now = static_cast<long>(time(nullptr));
  user[VORN_SYSRIGHTS_ACQUIRED] = now;
  VORN_LOG(logger(), Logger::DEBUG, "updated sysrights %d acquired %ld", user.getInt(VORN_SYSRIGHTS, 0), now);
}

// The access computation of getUserAccess; exceptions pass.
void computeAccess(ZoneHierarchy& zones, ADObject& user, int* cacheOps) {
  VORN_LOG(logger(), Logger::DEBUG, "getUserAccess: user=%s cacheOps=0x%x", user.dn().c_str(), flagsOf(cacheOps));
  UserObjectHelper* users = UserObjectHelper::getInstance();
  time_t groupTime = 0;
  bool expired = users->expiredGroup(user, cacheOps, &groupTime);
  if (cachedAccessHolds(user, expired)) return;

  if (!zones.isHierarchical()) {
    classicZoneAccess(zones, user, cacheOps);
    stampAccess(user);
    return;
  }

  const std::string unixName = first(user, VORN_UNIXNAME);
  if (!shellEnabled(user, true)) {
    VORN_LOG(logger(), Logger::TRACE, "Login was disabled via pam%s ", unixName.c_str());
    user[VORN_SYSRIGHTS] = 0;
    user[VORN_ZONE_VISIBLE] = ZONE_VISIBLE;
    return;
  }

  ThreadState* state = ThreadState::instance();
  const bool bulk = state->samShortCircuit != 0;
  const bool background = state->refreshGroupsNow != 0;
  bool refreshNow = expired && background;
  VORN_LOG(logger(), Logger::DEBUG, "expiredGroup:%d refreshGroupsNow:%d groupAcquiredTime: %d", expired ? 1 : 0,
           background ? 1 : 0, static_cast<int>(groupTime));
  for (int pass = 0; pass < 2; ++pass) {
    if (!bulk && refreshNow) {
      UserObjectHelper::fetchGroups(user, cacheOps);
      int recheck = RECHECK_OPS;
      expired = users->expiredGroup(user, &recheck, &groupTime);
      if (groupTime == 0) {
        VORN_LOG(diagLogger(), Logger::DIAG,
                 "User (%s) group membership was not updated after fetchGroups, expiredGroup:%s; connection might "
                 "not be healthy ! ",
                 unixName.c_str(), boolToString(expired).c_str());
        expired = false;
      }
    }
    uint32_t rights = 0;
    bool visible = false;
    if (sam::SamReader::GetSysRights(user, rights, visible, bulk)) {
      user[VORN_SYSRIGHTS] = static_cast<int>(rights);
      user[VORN_ZONE_VISIBLE] = visible ? ZONE_VISIBLE : ZONE_HIDDEN;
      VORN_LOG(logger(), Logger::DEBUG, "isUserAllowedLogin %s %d(visible:%d)", unixName.c_str(),
               static_cast<int>(rights), visible ? 1 : 0);
      break;
    }
    // Never acquired and expired gets one more pass with a group fetch;
    // the second pass always ends here.
    if (bulk || groupTime != 0 || !expired || pass == 1) {
      user[VORN_SYSRIGHTS] = 0;
      user[VORN_ZONE_VISIBLE] = ZONE_HIDDEN;
      break;
    }
    VORN_LOG(logger(), Logger::DEBUG,
             "Group membership for user (%s) was not available to determine sysrights, fetch them now!",
             unixName.c_str());
    refreshNow = true;
  }
  user[VORN_SYSRIGHTS_FROM_USERGROUPS] = groupTime > 0 ? TRUE_STR : FALSE_STR;
  if (bulk || !expired || background) {
    stampAccess(user);
    return;
  }
  // Computed from stale groups: answer now, recompute in the background and
  // leave the acquired time alone so the answer counts as stale.
  zones.scheduleRefreshUserSysrights(user);
  VORN_LOG(logger(), Logger::DEBUG, "schedule update old sysrights %d acquired %ld", user.getInt(VORN_SYSRIGHTS, 0),
           longOf(user, VORN_SYSRIGHTS_ACQUIRED));
}

// The host's own computer account, which in hierarchical zones is always
// visible with the login rights.
bool isOwnComputerAccount(ZoneHierarchy& zones, ADObject& object) {
  return zones.isHierarchical() && object.category() == AD_COMPUTER_CATEGORY &&
         toLower(first(object, AD_USERNAME)) == machineAccountName();
}

void computeAccessOrOwnAccount(ZoneHierarchy& zones, ADObject& user, int* cacheOps) {
  if (isOwnComputerAccount(zones, user)) {
    user[VORN_SYSRIGHTS] = static_cast<int>(LOGIN_RIGHTS);
    user[VORN_ZONE_VISIBLE] = ZONE_VISIBLE;
    return;
  }
  zones.getUserAccess(user, cacheOps);
}

// The GUID of the user's cache entry: its "_AltKey" when set, else its own.
Guid cacheEntryGuid(ADObject& user) {
  const std::string altKey = first(user, VORN_ALT_KEY);
  if (altKey.empty()) return user.guid();
  Guid guid;
  guidFromString(altKey, guid.data());
  return guid;
}

// The primary group's name of a gid that is not the private-group marker:
// the directory's group, else the local group file.
bool primaryGroupName(uint32_t gid, int* cacheOps, std::string& name) {
  ADObject group = GroupObjectHelper::getInstance()->findGroupByGID(gid, false, cacheOps);
  if (!group.isNull() && !group.isNegative()) {
    name = first(group, VORN_UNIXNAME);
    if (!name.empty()) return true;
  }
  char buffer[1024];
  if (LocalGroupNameByGid(static_cast<gid_t>(gid), buffer, sizeof buffer) == 0) {
    name = buffer;
    return true;
  }
  return false;
}

}  // namespace

RefreshUserSysrights::RefreshUserSysrights(const std::string& name, const Guid& guid)
    : m_name(name), m_guid(guid), m_key("RefreshUserSysrights: " + name + " (GUID:" + guid.toString() + ") ") {}

RefreshUserSysrights::~RefreshUserSysrights() {}

void RefreshUserSysrights::run() {
  BackgroundRefreshScope scope;
  ADAgent* agent = getADAgent(false, false);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  ADObject object = cache != nullptr ? cache->fetch(m_guid) : ADObject(static_cast<ADObjectImpl*>(nullptr));
  if (object.isNull() || object.isNegative()) {
    VORN_LOG(logger(), Logger::DEBUG, "Can't find GUID %s in cache. Skipping user's sysrights update.",
             m_guid.toString().c_str());
  } else if (object.category() == AD_USER_CATEGORY) {
    VORN_LOG(logger(), Logger::DEBUG, "Force user %s to refresh group member and sysrights.", object.dn().c_str());
    int ops = BACKGROUND_OPS;
    ZoneHierarchy::getInstance()->checkUserAllowedLogin(object, &ops);
    const std::vector<std::string> access = {VORN_SYSRIGHTS, VORN_SYSRIGHTS_ACQUIRED, VORN_SYSRIGHTS_FROM_USERGROUPS,
                                             VORN_ZONE_VISIBLE};
    cache->storeUpdateAttrs(object, access, true);
  } else {
    VORN_LOG(logger(), Logger::DEBUG, "Not a user category object (%s), nothing to refresh.",
             object.category().c_str());
  }
  VORN_LOG(logger(), Logger::DEBUG, "Background sysrights and group members refresh finished");
}

void ZoneHierarchy::getUserAccess(ADObject& user, int* cacheOps) {
  try {
    computeAccess(*this, user, cacheOps);
  } catch (const std::exception&) {
    // A lookup failed half-way: whatever was set so far (a login word
    // without its MFA bit, a stale visibility) must not let the user in.
    user.erase(VORN_SYSRIGHTS);
    user.erase(VORN_ZONE_VISIBLE);
    throw;
  }
}

bool ZoneHierarchy::isUserAllowedLogin(ADObject& user) {
  const bool visible = has(user, VORN_ZONE_VISIBLE) && user.getInt(VORN_ZONE_VISIBLE, 0) == ZONE_VISIBLE;
  const unsigned rights = has(user, VORN_SYSRIGHTS) ? user.getUInt(VORN_SYSRIGHTS, 0) : 0;
  return visible && (rights & LOGIN_BITS) != 0;
}

bool ZoneHierarchy::checkUserAllowedLogin(ADObject& user, int* cacheOps) {
  computeAccessOrOwnAccount(*this, user, cacheOps);
  return isUserAllowedLogin(user);
}

bool ZoneHierarchy::isUserVisible(ADObject& user, int* cacheOps) {
  // A bulk load must not start lookups per user; it takes everyone.
  if (ThreadState::instance()->samShortCircuit != 0) return true;
  computeAccessOrOwnAccount(*this, user, cacheOps);
  return has(user, VORN_ZONE_VISIBLE) && user.getInt(VORN_ZONE_VISIBLE, 0) == ZONE_VISIBLE;
}

bool ZoneHierarchy::scheduleRefreshUserSysrights(ADObject& user) {
  TimeQueue* queue = RunQueue::getTimeQueue(SECOND_RUN_QUEUE, false);
  if (queue == nullptr) return false;
  try {
    const Guid guid = cacheEntryGuid(user);
    const std::string name = getWinKerberosName(user);
    VORN_LOG(logger(), Logger::DEBUG, "schedule to refresh user's sysrights: %s (GUID:%s)", name.c_str(),
             guid.toString().c_str());
    user[SCHEDULED_REFRESH] = static_cast<long>(time(nullptr));
    queue->post(boost::make_shared<RefreshUserSysrights>(name, guid));
    return true;
  } catch (const EndOfFileException&) {
    // The queue is shutting down: there is no later to refresh in.
    return false;
  } catch (const std::exception& e) {
    VORN_LOG(logger(), Logger::WARN, "schedule user's sysright update failed: %s", e.what());
    return false;
  }
}

ADObjectList ZoneHierarchy::batchFetchUsers(VARedarBinding* binding, const std::vector<std::string>& dns,
                                            int* cacheOps) {
  ADObjectList users;
  if (!dns.empty()) {
    std::string filter;
    for (const std::string& dn : dns)
      filter += "(distinguishedName=" + DN::escapeLdapValue(DN::stripExtendedDN(dn)) + ")";
    if (dns.size() > 1) filter = "(|" + filter + ")";
    users = binding->search(filter, std::string(), ObjectHelper::getAttributesForCategory(AD_USER_CATEGORY),
                            2 /* subtree */, 0, cacheOps, false, false);
  }
  VORN_LOG(logger(), Logger::DEBUG, "%d users found", static_cast<int>(users.size()));
  return users;
}

std::string ZoneHierarchy::doExpansion(ADObject& user, const std::string& text, int* cacheOps) {
  static const std::string variableMarker(VARIABLE_MARKER);
  static const std::string attributeMarker(ATTRIBUTE_MARKER);
  std::string result = text;
  size_t pos = 0;
  for (;;) {
    VORN_LOG(logger(), Logger::TRACE, "Expansion candidate string: '%s'", result.c_str());
    const size_t variable = result.find(variableMarker, pos);
    if (variable == std::string::npos) return result;
    // Every "%{u:" starts with "%{": the attribute marker is never before
    // the variable marker, and equal when the first placeholder is one.
    const size_t attribute = result.find(attributeMarker, pos);
    const bool isVariable = variable < attribute;
    const size_t start = isVariable ? variable : attribute;
    const size_t close = result.find('}', start);
    if (close == std::string::npos) {
      VORN_LOG(logger(), Logger::DEBUG, "Invalid Profile Variable %s, not end with '}'.", result.c_str());
      return result;
    }
    const std::string candidate = result.substr(start, close - start + 1);
    std::string value;
    if (isVariable) {
      value = expandProfileVariable(user, candidate, variableMarker, cacheOps);
    } else {
      const std::string attr = candidate.substr(attributeMarker.size(), candidate.size() - attributeMarker.size() - 1);
      value = first(user, UserObjectHelper::getAttributeName(attr));
    }
    // The scan goes on behind the value: values are never expanded again.
    result.replace(start, candidate.size(), value);
    pos = start + value.size();
  }
}

std::string ZoneHierarchy::expandProfileVariable(ADObject& user, const std::string& candidate,
                                                 const std::string& prefix, int* cacheOps) {
  const size_t nameLength = candidate.size() > prefix.size() ? candidate.size() - prefix.size() - 1 : 0;
  const std::string name = nameLength > 0 ? candidate.substr(prefix.size(), nameLength) : std::string();
  Properties* props = Props();

  const std::string configured = props->getProperty(PN::NSS_RUNTIME_VAR + name, "");
  if (!configured.empty()) return configured;

  const int deepest = getSchemaDepth(nullptr);
  for (int depth = 0; depth <= deepest; ++depth) {
    try {
      ExtSchema* schema = getSchema(static_cast<unsigned>(depth), nullptr);
      if (schema == nullptr) continue;
      ADObject zone = schema->fetchZoneObject();
      if (zone.isNull()) continue;
      const std::string value = schema->fetchCramValue(zone, "%" + name);
      if (!value.empty()) {
        VORN_LOG(logger(), Logger::DEBUG, "Variable %s, expanded to %s from zone depth %d", candidate.c_str(),
                 value.c_str(), depth);
        return value;
      }
    } catch (const std::exception& e) {
      VORN_LOG(logger(), Logger::WARN,
               "Failed to get zone object at depth %d:%s! Skipping searching remaining zones depth.", depth,
               e.what());
      break;
    }
  }

  const std::string fallback = props->getProperty(PN::NSS_RUNTIME_DEFAULTVALUE_VAR + name, "");
  if (!fallback.empty()) return fallback;

  if (name == "user") return static_cast<std::string>(user[VORN_UNIXNAME]);
  if (name == "host") return shortLocalHostName();
  if (name == "pgroup") {
    const uint32_t gid = user[VORN_GID].toUInt();
    if (gid == PRIVATE_GROUP_GID) return static_cast<std::string>(user[VORN_UNIXNAME]);
    std::string group;
    if (primaryGroupName(gid, cacheOps, group)) return group;
    VORN_LOG(logger(), Logger::INFO,
             "Profile Variable %s, pgroup name not found for gid %d, therefore this user has a partial profile",
             candidate.c_str(), static_cast<int>(gid));
    VORN_THROW(NotFoundException, 0, "primary group name not found");
  }
  VORN_LOG(logger(), Logger::WARN,
           "Profile Variable %s, not found for user %s, therefore this user has a partial profile", candidate.c_str(),
           first(user, VORN_UNIXNAME).c_str());
  VORN_THROW(NotFoundException, 0, "undefined profile variable");
}

void ZoneHierarchy::expandUserProfile(ADObject& user, int* cacheOps) {
  const std::string category = user.category();
  if ((category != AD_USER_CATEGORY && category != AD_LOCAL_USER_CATEGORY) || !isHierarchical()) return;
  user[VORN_HOMEDIR] = doExpansion(user, static_cast<std::string>(user[VORN_HOMEDIR]), cacheOps);
  if (has(user, VORN_GECOS)) {
    const std::string gecos = doExpansion(user, first(user, VORN_GECOS), cacheOps);
    // An empty GECOS would read as a missing one.
    user[VORN_GECOS] = gecos.empty() ? std::string(" ") : gecos;
  } else {
    user[VORN_GECOS] = std::string();
  }
  user[VORN_SHELL] = doExpansion(user, static_cast<std::string>(user[VORN_SHELL]), cacheOps);
}

}  // namespace vorn
