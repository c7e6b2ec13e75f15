// The agent's domain services: NTLM and AD names of a domain, qualified
// account names, the domain functional level, user lists, and text dumps of
// the binding table and the domain information.
#include <algorithm>
#include <cstring>
#include <exception>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/udpbinding.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/daemon/include/session_data.h"
#include "juvo/lumo/dsobjecttype.h"
#include "juvo/lumo/names.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/thread_annotations.h"
#include "smb/rpcclient/include/rpcwrap.h"

namespace {

// Cache flags of the user and group lookups, and of the member lookups of a
// group (no revalidation of members one by one).
const int LIST_LOOKUP_FLAGS = 0x7;
const int MEMBER_LOOKUP_FLAGS = 0xD;

// The allowed-group entry that stands for every user of the zone.
const char* const ALL_ZONE_USERS = "all@zone";

const char* const DOMAIN_FUNCTIONALITY = "domainFunctionality";

// The highest functional level below Windows Server 2008 (2 is 2003).
const int LAST_PRE_W2K8_LEVEL = 2;

// The functional level of each domain read from a root DSE, for the life of
// the process. Made on first use and never destroyed, so that callers in
// other static destructors still find it.
struct DomainLevelCache {
  vorn::Mutex mutex;
  std::map<std::string, int> levels GUARDED_BY(mutex);
};

DomainLevelCache& domainLevelCache() {
  static DomainLevelCache* cache = new DomainLevelCache();
  return *cache;
}

vorn::ADObject noObject() { return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)); }

// Found, and not a remembered miss.
bool foundObject(vorn::ADObject& object) { return !object.isNull() && !object.isNegative(); }

std::vector<std::string> valueList(vorn::Properties* props, const std::string& key) {
  std::vector<std::string> values;
  vorn::ValueListPtr list = props->getValueList(key);
  if (list) values.assign(list->begin(), list->end());
  return values;
}

// The root DSE level of the first DC of domain over connectionless LDAP; 0
// when the root DSE does not tell it. Throws the failures of the locator and
// the exchange.
int readRootDseLevel(const std::string& domain) {
  std::list<HostPort> dcs;
  NetworkState::getDCsForDomain(domain, ServiceType::LDAP, dcs, 0, false);
  if (dcs.empty()) return -1;
  vorn::UDPBinding udp(vorn::toLower(dcs.front().host));
  const char* attributes[] = {DOMAIN_FUNCTIONALITY, nullptr};
  vorn::ADObject root = udp.fetch("", attributes, AD_ALL_OBJECTS);
  return root.getInt(DOMAIN_FUNCTIONALITY, 0);
}

}  // namespace

void ADAgent::parseDomain(std::string& domain, std::string* adDomain, bool checkBlocked) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "I:parseDomain domain1=%s domain2=%p", domain.c_str(),
           static_cast<void*>(adDomain));
  vorn::NtlmDomainMap* map = getNtlmDomainMap();
  std::string ntlm;
  std::string ad;
  if (!domain.empty()) {
    if (checkBlocked && (isNtlmBlocked(domain) || NetworkState::isDomainBlocked(domain)))
      VORN_THROW(BaseException, vorn::BASE_NAME_BLOCKED, "Domain is blocked: %s", domain.c_str());
    // The domain may be given by either of its names.
    if (map != nullptr) ad = map->getADName(domain);
    if (!ad.empty()) {
      ntlm = domain;
    } else {
      if (map != nullptr) ntlm = map->getNtlmName(domain);
      if (!ntlm.empty())
        ad = domain;
      else
        VORN_LOG(logger(), vorn::Logger::DEBUG, "parseDomain: unknown domain name: %s", domain.c_str());
    }
  } else {
    ad = joinedDomain;
    if (map != nullptr) ntlm = map->getNtlmName(ad);
  }
  if (!ntlm.empty()) domain = ntlm;
  if (adDomain != nullptr) *adDomain = ad;
  VORN_LOG(logger(), vorn::Logger::TRACE, "O:parseDomain ntlmDomain=%s adDomain=%s", ntlm.c_str(), ad.c_str());
}

std::string ADAgent::qualifyUserName(const std::string& name, const std::string& domain) {
  vorn::ADNames names(this, name);
  std::string reason;
  if (names.getBlockedReason(reason)) VORN_THROW(BaseException, vorn::BASE_NAME_BLOCKED, "%s", reason.c_str());
  // Only a plain account name lacks a domain of its own.
  if (names.forms.size() != 1 || names.forms.front()->type != vorn::SAM_NAME) return name;
  std::string ntlm = domain;
  parseDomain(ntlm, nullptr, false);
  return ntlm + vorn::ExtSchema::getNameSeparator() + name;
}

bool ADAgent::DomainLevelIsPreW2K8(const std::string& domain) {
  int level = -1;
  ADAgent* agent = getADAgent(false, true);
  if (agent != nullptr) level = agent->getDomainLevel(domain);

  if (level == -1) {
    DomainLevelCache& cache = domainLevelCache();
    // Held across the directory access: one reader per process asks a DC.
    vorn::Lock guard(cache.mutex);
    const std::string key =
        domain.empty() ? vorn::loadSettingWithDefault(SETTING_DOMAIN_NAME, "") : vorn::toUpper(domain);
    std::map<std::string, int>::const_iterator cached = cache.levels.find(key);
    if (cached != cache.levels.end()) {
      level = cached->second;
    } else if (IsDnsAlive()) {
      try {
        const int read = readRootDseLevel(key);
        if (read != -1) {
          VORN_LOG(logger(), vorn::Logger::DEBUG, "Domain=%s  with functionality=%d", key.c_str(), read);
          cache.levels[key] = read;
          level = read;
        }
      } catch (const VORNException&) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to get domainFunctionality for domain '%s'.", key.c_str());
        level = -1;
      }
    }
  }

  // An unknown level counts as a current one.
  const bool pre = level >= 0 && level <= LAST_PRE_W2K8_LEVEL;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Domain Level for '%s' is%s PreW2K8", domain.c_str(), pre ? "" : " not");
  return pre;
}

int ADAgent::getDomainLevel(const std::string& domain) {
  VARedarBinding* binding = findBinding(domain.empty() ? joinedDomain : domain);
  // The level the binding learnt at its last connect (-1 before any).
  return binding != nullptr ? binding->getDomainFunctionality() : -1;
}

void ADAgent::getUsersAndGroups(const std::vector<std::string>& users, const std::vector<std::string>& groups,
                                vorn::ADObjectSetImpl& set, const std::string& operation) {
  vorn::UserObjectHelper* userHelper = vorn::UserObjectHelper::getInstance();
  for (const std::string& name : users) {
    try {
      int userOps = LIST_LOOKUP_FLAGS;
      vorn::ADObject user = userHelper->findUserByName(name, &userOps, false, false);
      if (!foundObject(user))
        VORN_LOG(logger(), vorn::Logger::WARN, "Unable to %s for user '%s': user was not found", operation.c_str(),
                 name.c_str());
      else
        set.insert(user);
    } catch (const std::exception& e) {
      VORN_LOG(logger(), vorn::Logger::ERROR, "%s skipped for user '%s': %s", operation.c_str(), name.c_str(),
               e.what());
    }
  }

  vorn::GroupObjectHelper* groupHelper = vorn::GroupObjectHelper::getInstance();
  for (const std::string& name : groups) {
    try {
      int groupOps = LIST_LOOKUP_FLAGS;
      vorn::ADObject group = groupHelper->findGroupByName(name, true, &groupOps);
      if (!foundObject(group)) {
        VORN_LOG(logger(), vorn::Logger::WARN, "Unable to %s for members of group '%s': group was not found",
                 operation.c_str(), name.c_str());
        continue;
      }
      groupHelper->checkMembershipRefresh(group, &groupOps, 0, nullptr);
      const std::list<std::string> members = group[VORN_GROUP_MEMBERS].getValues();
      for (const std::string& member : members) {
        try {
          int memberOps = MEMBER_LOOKUP_FLAGS;
          vorn::ADObject user = userHelper->findUserByUnixName(member, &memberOps, true);
          if (!foundObject(user))
            VORN_LOG(logger(), vorn::Logger::WARN, "Unable to %s for %s in group '%s': user was not found",
                     operation.c_str(), member.c_str(), name.c_str());
          else
            set.insert(user);
        } catch (const std::exception& e) {
          VORN_LOG(logger(), vorn::Logger::ERROR, "Unable to %s for user '%s': %s", operation.c_str(), member.c_str(),
                   e.what());
        }
      }
    } catch (const std::exception& e) {
      VORN_LOG(logger(), vorn::Logger::ERROR, "%s skipped for group '%s': %s", operation.c_str(), name.c_str(),
               e.what());
    }
  }
}

void ADAgent::getAllowedUsers(vorn::ADObjectSetImpl& set, const std::string& allowUsersKey,
                              const std::string& allowGroupsKey, const std::string& denyUsersKey,
                              const std::string& denyGroupsKey, const std::string& operation) {
  vorn::Properties* props = vorn::Props();
  const std::vector<std::string> allowUsers = valueList(props, allowUsersKey);
  const std::vector<std::string> allowGroups = valueList(props, allowGroupsKey);
  const std::vector<std::string> denyUsers = valueList(props, denyUsersKey);
  const std::vector<std::string> denyGroups = valueList(props, denyGroupsKey);
  if (allowUsers.empty() && allowGroups.empty() && denyUsers.empty() && denyGroups.empty()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "No users specified for prevalidation.");
    return;
  }

  if (std::find(allowGroups.begin(), allowGroups.end(), ALL_ZONE_USERS) != allowGroups.end())
    getAllZoneUsers(set);
  else
    getUsersAndGroups(allowUsers, allowGroups, set, operation);

  vorn::ADObjectSetImpl denied;
  getUsersAndGroups(denyUsers, denyGroups, denied, "find denied user");
  // The set orders by GUID: erasing a denied object removes the allowed one
  // with the same GUID.
  for (vorn::ADObjectSetImpl::const_iterator it = denied.begin(); it != denied.end() && !set.empty(); ++it)
    set.erase(*it);
}

void ADAgent::getAllZoneUsers(vorn::ADObjectSetImpl& set) {
  vorn::SessionData session;
  int cacheOps = LIST_LOOKUP_FLAGS;
  session.startList(DSObjectType_User, &cacheOps);
  vorn::ADObject user = noObject();
  while (session.currentUser(DSObjectType_User, user)) {
    set.insert(user);
    user = session.nextItem(DSObjectType_User);
    if (user.isNull()) break;
  }
}

VARedarBinding* ADAgent::findBinding(const std::string& domain) {
  vorn::Lock guard(bindingsMutex);
  std::map<std::string, VARedarBinding*>::const_iterator it = bindings.find(vorn::toUpper(domain));
  return it != bindings.end() ? it->second : nullptr;
}

void ADAgent::closeBinding(const std::string& domain) {
  vorn::Lock guard(bindingsMutex);
  std::map<std::string, VARedarBinding*>::const_iterator it = bindings.find(domain);
  // Closed, not removed: the next use connects again.
  if (it != bindings.end() && it->second != nullptr) it->second->disconnect();
}

struct sockaddr_in ADAgent::getBindingInfo(const std::string& domain) {
  struct sockaddr_in record;
  std::memset(&record, 0, sizeof record);
  try {
    // Held while the binding answers: its accessors take only its own guard.
    vorn::Lock guard(bindingsMutex);
    std::map<std::string, VARedarBinding*>::const_iterator it = bindings.find(vorn::toUpper(domain));
    if (it != bindings.end() && it->second != nullptr) record = it->second->getServerAddress();
  } catch (...) {
    std::memset(&record, 0, sizeof record);
  }
  return record;
}

boost::shared_ptr<std::list<vorn::ADObject>> ADAgent::getDomainInfoList() {
  vorn::Lock guard(domainInfoMutex);
  return domainInfoList ? boost::make_shared<std::list<vorn::ADObject>>(*domainInfoList)
                        : boost::make_shared<std::list<vorn::ADObject>>();
}

bool ADAgent::isDCBindingConnected() { return started && dcBinding != nullptr && dcBinding->isConnectedMode(); }

std::string ADAgent::dumpDomainInfo(const std::string& heading) {
  boost::shared_ptr<std::list<vorn::ADObject>> list;
  {
    vorn::Lock guard(domainInfoMutex);
    list = domainInfoList;
  }
  return formatDomainList(heading, list) + "\n";
}

std::string ADAgent::dumpInternals() {
  std::string text = "===================adagent internals===================\n";
  text += "Binding Table\n";
  {
    vorn::Lock guard(bindingsMutex);
    for (const auto& entry : bindings) {
      VARedarBinding* binding = entry.second;
      if (binding == nullptr) continue;
      text += " " + entry.first + "=>" + binding->getServer() + "(" + binding->getDomain() + ") " +
              (binding->isConnected() ? "connected" : "disconnected") + "\n";
    }
  }
  text += "\nNetlogon Secure Channel\n";
  {
    // The channel's mutex keeps the client alive while its state is read.
    vorn::Lock guard(vorn::gNetLogonMutex);
    vorn::NetLogon* client = getOpenNetLogonClient();
    if (client != nullptr)
      text += " " + client->getLogonServer() + "=>" + client->getComputerName() + " authenticated(" +
              client->getStateText() + ")";
    else
      text += " none";
  }
  return text + "\n";
}
