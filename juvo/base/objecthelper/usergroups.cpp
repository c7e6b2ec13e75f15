// A user's group membership: the fetch of "_groupSidList" from the PACs,
// tokenGroups or the group walk, its expiry, the SID-history filter, the
// handling of groups that entered or left the list, and the UNIX groups of
// the user in the zone.
#include "juvo/base/include/usergroups.h"

#include <time.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/daemon/include/session_data.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/feature.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

const char* const ROLE_CACHE_REFRESH_MARKER = "/var/morvex/.qz.cache.needs.refreshing";

namespace {

const LoggerPtr& logger() {
  static const KeptLogger* const kept = new KeptLogger("base.objecthelper.user.groups");
  return kept->get();
}

const char* const FOREIGN_CATEGORY = "Foreign-Security-Principal";

std::string first(ADObject& object, const std::string& name) {
  return object.attributeExists(name, true) ? object.getString(name, std::string()) : std::string();
}

bool has(ADObject& object, const std::string& name) { return object.attributeExists(name, true); }

int flagsOf(const int* cacheOps) { return cacheOps != nullptr ? *cacheOps : 0; }

std::list<std::string> valuesOf(ADObject& object, const std::string& name) {
  return has(object, name) ? object[name].getValues() : std::list<std::string>();
}

void sortUnique(std::list<std::string>& values) {
  values.sort();
  values.unique();
}

// The agent, started, with its DC binding connected; else null.
ADAgent* healthyAgent() {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr || !agent->isStarted()) return nullptr;
  VARedarBinding* dc = agent->getDCBinding();
  if (dc == nullptr || !dc->isConnectedMode()) return nullptr;
  return agent;
}

// Reads a tokenGroups attribute into the user; its values (binary SIDs).
std::list<std::string> readTokenGroups(VARedarBinding* binding, ADObject& user, const std::string& attribute) {
  int ops = 5;
  binding->getAttributeValues(user, attribute, false, &ops);
  return valuesOf(user, attribute);
}

// The SID-history SIDs of the user (empty ones left out).
std::vector<SID> historyOf(ADObject& user) {
  std::vector<SID> history;
  for (const std::string& value : valuesOf(user, AD_SID_HISTORY)) {
    SID sid(value);
    if (!sid.isEmpty()) history.push_back(sid);
  }
  return history;
}

bool inHistory(const std::vector<SID>& history, const SID& sid) {
  return std::find(history.begin(), history.end(), sid) != history.end();
}

bool sortedContains(const std::list<std::string>& sorted, const std::string& value) {
  return std::binary_search(sorted.begin(), sorted.end(), value);
}

std::string groupNameOf(const ADObject& group) {
  ADObject copy = group;
  return first(copy, VORN_UNIXNAME);
}

bool isTrue(ADObject& object, const std::string& name) { return toUpper(first(object, name)) == "TRUE"; }

// Required groups first, each part sorted by UNIX name; with unique, a
// group whose name equals the one before it is dropped from its part.
ADObjectList ordered(std::vector<ADObject>& required, std::vector<ADObject>& others, bool unique) {
  const auto byName = [](const ADObject& a, const ADObject& b) { return groupNameOf(a) < groupNameOf(b); };
  ADObjectList result;
  for (std::vector<ADObject>* part : {&required, &others}) {
    std::stable_sort(part->begin(), part->end(), byName);
    std::string previous;
    bool any = false;
    for (ADObject& g : *part) {
      const std::string name = groupNameOf(g);
      if (unique && any && name == previous) continue;
      result.insert(result.end(), g);
      previous = name;
      any = true;
    }
  }
  return result;
}

// The user's membership of an override group with an explicit member list.
bool listedMember(ADObject& group, const std::string& unixName) {
  return sortedContains(valuesOf(group, VORN_GROUP_MEMBERS), unixName);
}

}  // namespace

// ---- fetch

void UserObjectHelper::fetchGroups(ADObject& user, bool refresh) {
  int ops = refresh ? CACHE_OPS_7 : 5;
  fetchGroups(user, &ops);
}

void UserObjectHelper::fetchGroups(ADObject& user, int* cacheOps) {
  ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, nullptr);
  if (schema != nullptr) schema->getSchemaName();
  if (!Props()->getBool(PN::VORND_GET_GROUP_MEMBERSHIP, true)) return;
  ADAgent* agent = healthyAgent();
  if (agent == nullptr) return;
  if (isMembershipUpdated(user, cacheOps)) return;

  const bool store = (flagsOf(cacheOps) & 0x2) != 0;
  const std::string dn = first(user, AD_DN);
  const std::string domain = DN::DNToDomain(dn);
  const std::string joined = agent->getJoinedDomain();
  const bool useTokenGroups = Props()->getBool(PN::USE_TOKEN_GROUPS, true) && !agent->hasTrustDirection(domain, false);
  const bool builtin = Props()->getBool("kelvard.get.builtin.membership", false) && user.category() != FOREIGN_CATEGORY;
  VORN_LOG(logger(), Logger::DEBUG, "fetchGroups useTokenGroups=%d, builtinGroups=%d", useTokenGroups ? 1 : 0,
           builtin ? 1 : 0);
  bool domainLocal = domain != joined;

  const std::list<std::string> oldList = valuesOf(user, VORN_GROUPS);
  user.erase(VORN_GROUPS);
  // Until the fetch completes the object holds the old list again whenever
  // this call is left, by a return or an exception.
  bool completed = false;
  const auto restore = [&]() {
    if (completed) return;
    user.erase(VORN_GROUPS);
    if (!oldList.empty()) user[VORN_GROUPS] = oldList;
  };
  try {
    bool fromCache = false;
    bool filled = false;
    const int pac = GetTGTPACGroups(user, cacheOps);
    if (pac == 2) {
      fromCache = true;
    } else if (pac == 1 || GetS4UGroups(user, cacheOps)) {
      filled = true;
    }
    if (!fromCache && !filled) {
      bool failed = false;
      bool walk = true;
      if (useTokenGroups) {
        std::list<std::string> read;
        bool wasRead = false;
        try {
          VARedarBinding* binding = agent->getBinding(domain);
          if (binding == nullptr) VORN_THROW(BaseException, 0, "No binding of %s", domain.c_str());
          if (builtin || domain == joined) {
            read = readTokenGroups(binding, user, AD_TOKEN_GROUPS);
            VORN_LOG(logger(), Logger::DEBUG, "Getting groups for %s from tokenGroups", dn.c_str());
            if (read.empty()) {
              VORN_LOG(logger(), Logger::DEBUG, "Cannot read tokenGroups for %s. Trying tokenGroups GAU", dn.c_str());
              read = readTokenGroups(binding, user, AD_TOKEN_GROUPS_GAU);
              domainLocal = true;
            }
            if (!builtin) read.remove_if([](const std::string& value) { return SID(value).isWellKnown(); });
          } else {
            read = readTokenGroups(binding, user, AD_TOKEN_GROUPS_GAU);
            VORN_LOG(logger(), Logger::DEBUG, "Getting groups for %s from tokenGroups GAU", dn.c_str());
          }
          wasRead = true;
        } catch (const VORNException& e) {
          VORN_LOG(logger(), Logger::DEBUG, "Could not get tokenGroup attribute: %s", e.what());
          wasRead = !read.empty();
        }
        fixGroupList(user, read);
        std::list<std::string> texts;
        for (const std::string& value : read) {
          const SID sid(value);
          if (!sid.isEmpty()) texts.push_back(sid.toString());
        }
        if (isTrue(user, "_Foreign")) {
          VORN_LOG(logger(), Logger::DEBUG, "Getting groups for foreign user %s", dn.c_str());
          agent->findAllGroupsForForeignUser(user, texts);
          domainLocal = false;
        }
        if (wasRead && !texts.empty()) {
          walk = false;
          if (!has(user, VORN_GROUPS)) {
            user[VORN_GROUPS] = texts;
          } else {
            std::list<std::string> all = valuesOf(user, VORN_GROUPS);
            all.splice(all.end(), texts);
            sortUnique(all);
            user[VORN_GROUPS] = all;
          }
          if (domainLocal) {
            VORN_LOG(logger(), Logger::DEBUG, "get Domain Local groups for %s", dn.c_str());
            try {
              VARedarBinding* own = agent->getBinding(joined);
              agent->loadParentGroups(own, user, "<GUID=" + user.guid().toString() + ">", 4, 0);
              std::list<std::string> groups = valuesOf(user, VORN_GROUPS);
              fixGroupList(user, groups);
              for (const std::string& text : groups) {
                const SID sid(text);
                if (sid.isEmpty()) continue;
                agent->loadParentGroups(own, user, "<SID=" + toHexString(sid.bytes()) + ">", 4, 0);
              }
            } catch (const VORNException& e) {
              VORN_LOG(logger(), Logger::INFO, "findLocalGroups failed for %s, reason: %s", dn.c_str(), e.what());
              failed = true;
            }
          }
        }
      }
      if (walk) {
        VORN_LOG(logger(), Logger::DEBUG, "Getting groups for %s by walking group hierarchy", dn.c_str());
        try {
          agent->findAllGroups(user);
        } catch (const VORNException& e) {
          VORN_LOG(logger(), Logger::INFO, "findAllGroups failed for %s, reason: %s", dn.c_str(), e.what());
          failed = true;
        }
      }
      user.erase("_MSPAMTGTExpireTime");
      user.erase(VORN_GROUPS_PAC_PKINIT_EXPIRE_TIME);
      user.erase(VORN_GROUPS_PAC_PKINIT);
      VORN_LOG(logger(), Logger::DEBUG, "erase %s, %s, %s from user %s", "_MSPAMTGTExpireTime",
               VORN_GROUPS_PAC_PKINIT_EXPIRE_TIME.c_str(), VORN_GROUPS_PAC_PKINIT.c_str(), dn.c_str());
      fromCache = failed;
    }
    if (fromCache) {
      VORN_LOG(logger(), Logger::INFO, "Returning user's(%s) group membership from cache.", dn.c_str());
      restore();
      return;
    }

    user.erase("_unknownSidList");
    if (has(user, "_unknownSidListTemp")) {
      user["_unknownSidList"] = valuesOf(user, "_unknownSidListTemp");
      user.erase("_unknownSidListTemp");
    }
    VORN_LOG(logger(), Logger::DEBUG, "%s is a member of %d groups", dn.c_str(),
             static_cast<int>(valuesOf(user, VORN_GROUPS).size()));
    std::list<std::string> copy = valuesOf(user, VORN_GROUPS);
    if (fixGroupList(user, copy)) user[VORN_GROUPS] = copy;
    user.erase(AD_TOKEN_GROUPS);
    user.erase(AD_TOKEN_GROUPS_GAU);
    setMembershipAcquired(user);
    completed = true;
  } catch (...) {
    restore();
    throw;
  }

  if (store) {
    VornCache* cache = agent->getDCCache();
    if (cache != nullptr)
      cache->storeUpdateAttrs(user,
                              {"_MembershipAcquired", "_updateMembershipNeeded", VORN_GROUPS, AD_TOKEN_GROUPS,
                               AD_TOKEN_GROUPS_GAU, "_MSPAMTGTExpireTime", VORN_GROUPS_PAC_PKINIT_EXPIRE_TIME,
                               VORN_GROUPS_PAC_PKINIT},
                              true);
  }
  if (!oldList.empty()) {
    std::list<std::string> before = oldList;
    std::list<std::string> after = valuesOf(user, VORN_GROUPS);
    sortUnique(before);
    sortUnique(after);
    ScheduleGroupMemberRefreshIfDifferent(before, after);
  }
}

PacUpdateOptions s4uPacOptions() {
  PacUpdateOptions options;
  options.SkipValidation = true;
  options.updateGroups = true;
  options.updateGroupsPkinit = false;
  options.PACTktExpTimeOp = PacUpdateOptions::OP_DELETE;
  options.tktExpTime = 0;
  return options;
}

void applyS4UPac(ADObject& user, const PacUpdateOptions& options, int* cacheOps) {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr || agent->getKerberosContext() == nullptr)
    VORN_THROW(KerberosException, KRB5_KDC_UNREACH, "No agent to ask for an S4U2Self ticket");
  // The ticket is freed with the private copy of the agent's context.
  KerberosContextHolder context = agent->getKerberosContext()->clone();
  ScopedKrb5Ticket ticket;
  ticket.context = context.context;
  agent->getS4U2Self(user, context.context, ticket);
  agent->parsePACInfo(user, ticket, options, cacheOps);
}

int GetTGTPACGroups(ADObject& user, int* cacheOps) {
  const std::string unixName = first(user, VORN_UNIXNAME);
  const std::string principal = first(user, VORN_USER_PRINCIPAL_NAME);
  if (unixName.empty() || !has(user, VORN_UID)) return 0;
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return 0;
  if (agent->inNtlmAuthList(DN::DNToDomain(first(user, AD_DN)))) return 0;
  if (!IsActiveUsername(unixName, user.getInt(VORN_UID, 0))) {
    VORN_LOG(logger(), Logger::DEBUG,
             "User '%s' is not currently logon or has running process associated with the user; skip determine "
             "group list using PAC from TGT.",
             unixName.c_str());
    return 0;
  }
  int result = 0;
  if (msPamPrivEscalationFeatureEnabled() && agent->getKerberosContext() != nullptr) {
    KerberosContextHolder context = agent->getKerberosContext()->clone();
    VORN_LOG(logger(), Logger::DEBUG,
             "User '%s' is currently logon or has running process associated with the user, fetching user's PAC "
             "from TGT.",
             unixName.c_str());
    KerberosCreds creds(context.context);
    bool haveCreds = false;
    try {
      agent->getKrb5CredsWithUserAuthInfo(context.context, principal, &creds.creds);
      haveCreds = true;
    } catch (const KerberosException& e) {
      if (e.rc() == static_cast<int>(KRB5KDC_ERR_PREAUTH_FAILED)) {
        VORN_LOG(logger(), Logger::DEBUG, "Preauth failure when using saved auth info to get TGT for user %s.",
                 principal.c_str());
        agent->clearAllUserAuthInfo(principal);
      }
    } catch (const VORNException&) {
      // No TGT from the saved data: result stays 0.
    }
    if (haveCreds) {
      try {
        ScopedKrb5Ticket ticket;
        ticket.context = context.context;
        agent->verifyCredentials(context.context, &creds.creds, ticket);
        if (ticket.ticket != nullptr) {
          PacUpdateOptions options;
          options.SkipValidation = false;
          options.updateGroups = true;
          options.updateGroupsPkinit = false;
          options.PACTktExpTimeOp = PacUpdateOptions::OP_UPDATE;
          options.tktExpTime = static_cast<int32_t>(creds.creds.times.endtime);
          agent->parsePACInfo(user, ticket, options, cacheOps);
          result = 1;
        } else {
          VORN_LOG(logger(), Logger::DEBUG, "VerifyCredential success, but no ticket available parsing PAC info.");
        }
      } catch (const KerberosException& e) {
        if (e.rc() == static_cast<int>(KRB5KRB_AP_ERR_TKT_EXPIRED)) {
          VORN_LOG(logger(), Logger::INFO,
                   "Requested TGT for user %s has very short lifetime, and expired immediate while verify "
                   "credential. Skip using PAC from TGT.",
                   principal.c_str());
          return 0;
        }
      } catch (const VORNException&) {
        // As without a ticket.
      }
    }
  }
  if (result == 0) {
    const time_t acquired = has(user, "_MembershipAcquired") ? user.getUnixTime("_MembershipAcquired", 0) : 0;
    const time_t now = ::time(nullptr);
    if (!ObjectHelper::mustRefreshBasedOnTime(acquired) && has(user, "_MSPAMTGTExpireTime")) {
      const time_t expires = user.getUnixTime("_MSPAMTGTExpireTime", 0);
      if (now < expires) {
        VORN_LOG(logger(), Logger::DEBUG, "MS PAM membership in cache not yet expired (%lld < %lld), use it!",
                 static_cast<long long>(now), static_cast<long long>(expires));
        result = 2;
      }
    }
  }
  VORN_LOG(logger(), Logger::DEBUG, "Fetched user %s(%s) group status :%d", unixName.c_str(), principal.c_str(),
           result);
  return result;
}

bool GetS4UGroups(ADObject& user, int* cacheOps) {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return false;
  const std::string dn = first(user, AD_DN);
  if (agent->isOutBoundTrustUser(user, false)) {
    VORN_LOG(logger(), Logger::DEBUG, "do not try S4U for user %s from out bound trust domain.", dn.c_str());
    return false;
  }
  if (!Props()->getBool("kelvard.use.s4u", true) || user.category() == AD_COMPUTER_CATEGORY) return false;
  try {
    applyS4UPac(user, s4uPacOptions(), cacheOps);
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::DEBUG, "User %s: Could not get or parse S4U ticket: %s", dn.c_str(), e.what());
    return false;
  }
  VORN_LOG(logger(), Logger::DEBUG, "Got groups for %s from S4U PAC", dn.c_str());
  return true;
}

bool UserObjectHelper::usePacForGroups(ADObject& user) {
  if (msPamPrivEscalationFeatureEnabled()) return true;
  if (user.category() != FOREIGN_CATEGORY && Props()->getBool("kelvard.get.builtin.membership", false)) return false;
  return Props()->getBool("kelvard.use.pac", true);
}

// ---- expiry

bool UserObjectHelper::expiredGroup(ADObject& user, int* cacheOps, time_t* acquiredOut) {
  const time_t acquired = has(user, "_MembershipAcquired") ? user.getUnixTime("_MembershipAcquired", 0) : 0;
  const time_t now = ::time(nullptr);
  const int32_t age = static_cast<int32_t>(now - acquired);
  const int refresh = getRefreshAge();
  // ".user.membership" defaults to ".user", which defaults to the key.
  const int userExpire = readAge(PN::VORND_CACHE_EXPIRES, 3600, ".user");
  const int expire = static_cast<int>(
      Props()->getTime(PN::VORND_CACHE_EXPIRES + ".user.membership", 's', static_cast<unsigned>(userExpire)));
  const time_t pamExpire = has(user, "_MSPAMTGTExpireTime") ? user.getUnixTime("_MSPAMTGTExpireTime", 0) : 0;
  VORN_LOG(logger(), Logger::DEBUG,
           "Expired members: user:%s acquired:%s age:%d, expires:%d  refresh:%d  pamMembershipExpTime:%s",
           first(user, AD_DN).c_str(), acquired != 0 ? timeToString(&acquired).c_str() : "<N/A>", age, expire,
           refresh, pamExpire != 0 ? timeToString(&pamExpire).c_str() : "<N/A>");
  if (acquiredOut != nullptr) *acquiredOut = acquired;
  if (healthyAgent() == nullptr) {
    VORN_LOG(logger(), Logger::DEBUG, "Expired members: connection is not healthy");
    return false;
  }
  if (expire < 0) {
    VORN_LOG(logger(), Logger::DEBUG, "Expired members: caching disabled");
    return true;
  }
  if (acquired == 0) {
    VORN_LOG(logger(), Logger::DEBUG, "Expired members: first time");
    return true;
  }
  if ((flagsOf(cacheOps) & 0x800) && age > refresh) {
    VORN_LOG(logger(), Logger::DEBUG, "Expired members: user forced");
    return true;
  }
  if (mustRefreshBasedOnTime(acquired)) {
    VORN_LOG(logger(), Logger::DEBUG, "Expired members: trosk");
    return true;
  }
  if (age > expire) {
    VORN_LOG(logger(), Logger::DEBUG, "Expired members: expired");
    return true;
  }
  if (has(user, "_MSPAMTGTExpireTime") && now >= pamExpire) {
    VORN_LOG(logger(), Logger::DEBUG, "Expired members: MS PAM membership expired (%lld >= %lld)",
             static_cast<long long>(now), static_cast<long long>(pamExpire));
    return true;
  }
  return false;
}

bool UserObjectHelper::isMembershipUpdated(ADObject& user, int* cacheOps) {
  const std::string dn = first(user, AD_DN);
  VORN_LOG(logger(), Logger::DEBUG, "Membership Update: user:%s", dn.c_str());
  const std::string category = user.category();
  if (category.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "Membership Update: Partial object found: %s", dn.c_str());
    return false;
  }
  ADObjAssert(user, category == AD_USER_CATEGORY || category == AD_COMPUTER_CATEGORY,
              "user.category() == AD_USER_CATEGORY || user.category() == AD_COMPUTER_CATEGORY", __FILE__, __LINE__);
  if (!user.attributeExists(VORN_GROUPS, true)) {
    VORN_LOG(logger(), Logger::DEBUG, "Membership Update: Groups not present: %s", dn.c_str());
    return false;
  }
  const size_t count = user[VORN_GROUPS].size();
  if (count == 0) {
    VORN_LOG(logger(), Logger::DEBUG, "Membership Update: Empty group list: %s", dn.c_str());
    return false;
  }
  if (isTrue(user, "_updateMembershipNeeded")) {
    VORN_LOG(logger(), Logger::DEBUG, "Membership Update: Deferred Update: %s", dn.c_str());
    return false;
  }
  if (!getInstance()->expiredGroup(user, cacheOps, nullptr)) {
    VORN_LOG(logger(), Logger::DEBUG, "Membership Update: Up-to-date: %s (%d groups)", dn.c_str(),
             static_cast<int>(count));
    return true;
  }
  VORN_LOG(logger(), Logger::DEBUG, "Membership Update: Groups expired: %s", dn.c_str());
  return false;
}

void UserObjectHelper::setMembershipAcquired(ADObject& user) {
  std::list<std::string> groups = valuesOf(user, VORN_GROUPS);
  sortUnique(groups);
  user[VORN_GROUPS] = groups;
  user["_MembershipAcquired"] = static_cast<long long>(::time(nullptr));
  user["_updateMembershipNeeded"] = false;
}

namespace {

// Removes the entries of list whose SID (sidOf) is one of the user's
// sIDHistory SIDs; an entry without a SID stays. True when any went.
template <class List, class SidOf, class NameOf>
bool dropHistory(ADObject& user, List& list, SidOf sidOf, NameOf nameOf, bool objects) {
  const std::vector<SID> history = historyOf(user);
  if (history.empty()) return false;
  bool removed = false;
  for (auto it = list.begin(); it != list.end();) {
    const SID sid = sidOf(*it);
    if (sid.isEmpty()) {
      VORN_LOG(logger(), Logger::DEBUG, "No SID for group %s", nameOf(*it).c_str());
      ++it;
    } else if (inHistory(history, sid)) {
      if (objects)
        VORN_LOG(logger(), Logger::INFO, "Removing SID %s from group object list (in sidHistory) for user %s",
                 sid.toString().c_str(), first(user, AD_DN).c_str());
      else
        VORN_LOG(logger(), Logger::DEBUG, "Removing SID %s from group list (in sidHistory) for user %s",
                 sid.toString().c_str(), first(user, AD_DN).c_str());
      it = list.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed;
}

}  // namespace

bool UserObjectHelper::fixGroupList(ADObject& user, std::list<std::string>& sids) {
  if (sids.empty()) return false;
  return dropHistory(
      user, sids, [](const std::string& entry) { return SID(entry); },
      [](const std::string& entry) { return printableOrHex(entry); }, false);
}

bool UserObjectHelper::fixGroupList(ADObject& user, ADObjectList& groups) {
  if (groups.isNull() || groups.empty()) return false;
  return dropHistory(
      user, groups, [](ADObject& group) { return group.sid(); }, [](ADObject& group) { return first(group, AD_DN); },
      true);
}

// ---- change handling

void ScheduleGroupMemberRefreshIfDifferent(const std::list<std::string>& oldList,
                                           const std::list<std::string>& newList) {
  const bool flush = Props()->getBool("kelvard.user.flush.changed.parent.groups", false);
  const bool trigger = Props()->getBool("kelvard.user.trigger.group.refresh", true);
  if (!flush && !trigger) return;
  const bool onlyZone = Props()->getBool("kelvard.user.trigger.group.refresh.only.zone.groups", false);
  std::list<std::string> changed;
  std::set_symmetric_difference(oldList.begin(), oldList.end(), newList.begin(), newList.end(),
                                std::back_inserter(changed));
  ADAgent* agent = getADAgent(false, true);
  bool marker = false;
  for (const std::string& text : changed) {
    const SID sid(text);
    if (sid.isEmpty() || agent == nullptr) continue;
    int ops = 0x53;
    ADObject group = agent->find(sid, ADObjectHelper::getAllAttributes(), &ops);
    if (group.isNull() || group.category() != AD_GROUP_CATEGORY) continue;
    if (flush) {
      VornCache* cache = agent->getDCCache();
      if (cache != nullptr) cache->flush(group);
      VORN_LOG(logger(), Logger::DEBUG, "Flushing stale cached group: %s", group.toString().c_str());
    } else if (onlyZone && !has(group, VORN_UNIXNAME)) {
      VORN_LOG(logger(), Logger::DEBUG, "Group %s member has changed", group.toString().c_str());
      marker = true;
    } else {
      int ops2 = Props()->getBool("kelvard.user.trigger.group.refresh.force.expire", true) ? 0x90F : 0x807;
      GroupObjectHelper* groups = GroupObjectHelper::getInstance();
      if (groups != nullptr) groups->scheduleMemberRefresh(group, &ops2);
      VORN_LOG(logger(), Logger::DEBUG, "Group member has changed, schedule bg member refresh for group: %s cacheOps %x",
               group.toString().c_str(), static_cast<unsigned>(ops2));
    }
  }
  if (marker) {
    VORN_LOG(logger(), Logger::DEBUG, "Detected group member changes, create marker file");
    writeFile(ROLE_CACHE_REFRESH_MARKER, "");
  }
}

// ---- UNIX groups

void UserObjectHelper::refreshUnixGroups(ADObject& user, ADObjectList* groupsOut, bool forceNoZoneGroupsIteration) {
  const std::string unixName = first(user, VORN_UNIXNAME);
  VORN_LOG(logger(), Logger::DEBUG, "Refreshing Unix group membership for user %s, force no zone groups iteration: %s",
           unixName.c_str(), forceNoZoneGroupsIteration ? "yes" : "no");
  try {
    const uint32_t gid = has(user, VORN_GID) ? user.getUInt(VORN_GID, 65534) : 65534;
    GroupObjectHelper* helper = GroupObjectHelper::getInstance();
    int ops = CACHE_OPS_7;
    ADObject primary = helper != nullptr ? helper->findGroupByGID(gid, true, &ops)
                                         : ADObject(static_cast<ADObjectImpl*>(nullptr));
    if (!primary.isNull() && !primary.isNegative() && has(primary, VORN_UNIXNAME)) {
      user["_primaryGroup"] = first(primary, VORN_UNIXNAME);
      if (groupsOut != nullptr) groupsOut->insert(groupsOut->end(), primary);
    } else {
      VORN_LOG(logger(), Logger::INFO, "No primary group with gid %u found for user %s.", gid, unixName.c_str());
      user["_primaryGroup"] = "";
    }
    const size_t count = valuesOf(user, VORN_GROUPS).size();
    VORN_LOG(logger(), Logger::DEBUG, "user %s group list size: %d", unixName.c_str(), static_cast<int>(count));
    ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, nullptr);
    const std::string threshold = Props()->getProperty("kelvard.zone.group.count", "");
    const size_t zoneCount = threshold.empty() ? 100 : std::strtoul(threshold.c_str(), nullptr, 10);
    ADObjectList groups(false);
    if (schema != nullptr && schema->getSchemaName() == "NULL_AUTO")
      groups = getUserGroupsByUser(user);
    else if ((count >= zoneCount && !forceNoZoneGroupsIteration) || Props()->getBool("kelvard.version2.compatible", false))
      groups = getUserGroupsByZone(user);
    else
      groups = getUserGroupsByUser(user);
    std::list<std::string> requiredNames, requiredGids, names, gids;
    for (ADObject& g : groups) {
      if (!has(g, VORN_GID)) continue;
      if (groupsOut != nullptr) groupsOut->insert(groupsOut->end(), g);
      if (g.getUInt(VORN_GID, 0) == gid) {
        user["_primaryGroup"] = first(g, VORN_UNIXNAME);
      } else if (isTrue(g, "_Required")) {
        requiredNames.push_back(first(g, VORN_UNIXNAME));
        requiredGids.push_back(first(g, VORN_GID));
      } else {
        names.push_back(first(g, VORN_UNIXNAME));
        gids.push_back(first(g, VORN_GID));
      }
    }
    const struct {
      const char* name;
      std::list<std::string>* values;
    } lists[] = {{"_requiredGroups", &requiredNames},
                 {"_requiredGIDs", &requiredGids},
                 {"_unixGroups", &names},
                 {"_unixGIDs", &gids}};
    for (const auto& l : lists) {
      user.erase(l.name);
      if (!l.values->empty()) user[l.name] = *l.values;
    }
    user["_UnixMembershipAcquired"] = static_cast<long long>(::time(nullptr));
    ADAgent* agent = getADAgent(false, true);
    VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
    if (cache != nullptr) cache->update(user);
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::DEBUG, "Unix groups refresh for user %s failed: %s. Using cached groups.",
             unixName.c_str(), e.what());
  }
}

ADObjectList UserObjectHelper::getUserGroupsByUser(ADObject& user) {
  const std::string unixName = first(user, VORN_UNIXNAME);
  std::vector<ADObject> required;
  std::vector<ADObject> others;
  try {
    const std::string batchText = Props()->getProperty("kelvard.fetch.object.count", "");
    long batchSize = batchText.empty() ? 100 : std::strtol(batchText.c_str(), nullptr, 10);
    if (batchSize < 1) batchSize = 100;
    ADObjectList overrides = NssGetOverrideGroupsWithMembers();
    const bool compat = Props()->getBool("kelvard.version2.compatible", false);
    ZoneHierarchy* zones = ZoneHierarchy::getInstance();
    ADAgent* agent = getADAgent(false, true);
    const std::list<std::string> all = valuesOf(user, VORN_GROUPS);
    auto next = all.begin();
    while (next != all.end()) {
      std::vector<std::string> batch;
      for (; next != all.end() && static_cast<long>(batch.size()) < batchSize; ++next) batch.push_back(*next);
      const int deepest = zones->getSchemaDepth(nullptr);
      for (int depth = 0; depth <= deepest && !batch.empty(); ++depth) {
        ExtSchema* schema = zones->getSchema(static_cast<unsigned>(depth), nullptr);
        if (schema == nullptr) continue;
        std::string joined;
        for (const std::string& s : batch) joined += (joined.empty() ? "" : ", ") + s;
        VORN_LOG(logger(), Logger::TRACE, "user %s getlist: %s", unixName.c_str(), joined.c_str());
        int ops = CACHE_OPS_7;
        ADObjectList entries = schema->getExtensionObjects(std::list<std::string>(batch.begin(), batch.end()),
                                                           agent != nullptr ? agent->getDCBinding() : nullptr, &ops, 4);
        const bool zoneData = schema->hasSeparateExtensions();
        for (ADObject& e : entries) {
          ADObject g = e;
          if (zoneData) {
            if (agent == nullptr) continue;
            int findOps = CACHE_OPS_7;
            g = agent->find(first(e, "_ManagedBy"), GroupObjectHelper::getAttributes(), &findOps);
          }
          if (g.isNull() || g.attributeExists(VORN_NONEXIST) || !has(g, VORN_UNIXNAME)) continue;
          if (!overrides.isNull() && !overrides.empty() && isTrue(g, VORN_MEMBERSHIP_OVR) &&
              !listedMember(g, unixName))
            continue;
          (isTrue(g, "_Required") ? required : others).push_back(g);
          const std::string sidText = g.sid().isEmpty() ? std::string() : g.sid().toString();
          VORN_LOG(logger(), Logger::DEBUG, "user %s is member of zone group %s %s at depth %d", unixName.c_str(),
                   first(g, VORN_UNIXNAME).c_str(), sidText.c_str(), depth);
          auto at = std::lower_bound(batch.begin(), batch.end(), sidText);
          if (!sidText.empty() && at != batch.end() && *at == sidText) {
            VORN_LOG(logger(), Logger::TRACE, "user %s erase SID %s from getList", unixName.c_str(), sidText.c_str());
            batch.erase(at);
          }
          for (const std::string& value : valuesOf(g, AD_SID_HISTORY)) {
            const SID old(value);
            if (old.isEmpty()) continue;
            const std::string oldText = old.toString();
            auto pos = std::lower_bound(batch.begin(), batch.end(), oldText);
            if (pos != batch.end() && *pos == oldText) {
              VORN_LOG(logger(), Logger::TRACE, "user %s erase sidHistory %s from getList", unixName.c_str(),
                       oldText.c_str());
              batch.erase(pos);
            }
          }
        }
        if (compat) break;
      }
    }
    if (!overrides.isNull())
      for (ADObject& o : overrides)
        if (listedMember(o, unixName)) (isTrue(o, "_Required") ? required : others).push_back(o);
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::DEBUG, "getUserGroupsByUser: %s", e.what());
    if (isServerDownError(&e)) VORN_LOG(logger(), Logger::DEBUG, "AD is unavailable and groups not found in cache.");
    throw;
  }
  ADObjectList result = ordered(required, others, true);
  VORN_LOG(logger(), Logger::DEBUG, "getUserGroupsByUser: %s is a member of %ld zone groups vs %ld AD groups",
           unixName.c_str(), static_cast<long>(result.size()), static_cast<long>(valuesOf(user, VORN_GROUPS).size()));
  return result;
}

ADObjectList UserObjectHelper::getUserGroupsByZone(ADObject& user) {
  const std::string unixName = first(user, VORN_UNIXNAME);
  const std::list<std::string> sids = valuesOf(user, VORN_GROUPS);
  std::vector<ADObject> required;
  std::vector<ADObject> others;
  unsigned count = 0;
  SessionData session;
  int ops = CACHE_OPS_7;
  session.startList(DSObjectType_Group, &ops);
  for (;;) {
    ADObject g = session.nextItem(DSObjectType_Group);
    if (g.isNull() || !session.currentGroup(g)) break;
    ++count;
    const bool member = isTrue(g, VORN_MEMBERSHIP_OVR)
                            ? listedMember(g, unixName)
                            : (!g.sid().isEmpty() && sortedContains(sids, g.sid().toString()));
    if (member) (isTrue(g, "_Required") ? required : others).push_back(g);
  }
  Props()->setProperty("kelvard.zone.group.count", std::to_string(count));
  ADObjectList result = ordered(required, others, false);
  VORN_LOG(logger(), Logger::DEBUG,
           "getUserGroupsByZone: %s is a member of %ld zone groups vs %ld AD groups (%u total zone groups)",
           unixName.c_str(), static_cast<long>(result.size()), static_cast<long>(sids.size()), count);
  session.endList(DSObjectType_Group);
  return result;
}

}  // namespace vorn
