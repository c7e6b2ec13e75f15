// The agent's binding table and its upkeep: one caching binding per domain
// (and the global catalog's), made on first use; the ageing pass that closes
// idle connections and brings bindings back from disconnected mode; the
// refresh pass that moves bindings to DCs of the local site; the disconnect
// after a network change; and the agent's site selection over the DC
// locator.
#include <strings.h>
#include <time.h>

#include <atomic>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adagent_tasks.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/adhealingbind.h"
#include "juvo/base/include/adhelpers.h"
#include "juvo/base/include/findsrv.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5conf.h"
#include "juvo/base/include/ldapsearch.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

namespace {

const char* const GC_KEY = "$";
const char* const AGEING_QUEUE = "bg-MAIN";
const char* const KPASSWD_SERVICE = "kadmin/changepw";

// The DC searches of the passes: ageing looks again at every candidate, the
// local-site choice skips the favourite and sorts by ping.
const unsigned AGEING_DC_FLAGS = IGNORE_CACHE;
const unsigned LOCAL_SITE_DC_FLAGS = SKIP_FAVORITE | SPEED_SORT;

// The disabled bit of userAccountControl.
const unsigned UF_ACCOUNTDISABLE = 0x2;

// The process has told once that the host's network belongs to no site.
std::atomic<bool> g_siteWarningGiven(false);

typedef std::map<std::string, VARedarBinding*> BindingTable;
// Domain name to the DCs switched to in one pass, for the Kerberos
// configuration.
typedef std::map<std::string, std::list<std::string>> SwitchedDCMap;

// The DCs of domain for the service, as the locator lists them; a failure
// of the locator is logged and gives an empty list.
std::list<HostPort> listDCs(const std::string& domain, ServiceType type) {
  std::list<HostPort> list;
  try {
    NetworkState::getDCsForDomain(domain, type, list, AGEING_DC_FLAGS, false);
  } catch (const VORNException& e) {
    VORN_LOG(ADAgent::logger(), vorn::Logger::DEBUG, "getDCsForDomain failed : %s", e.what());
    list.clear();
  }
  return list;
}

// Writes the DCs the pass switched to into the Kerberos configuration,
// unless that is switched off.
void updateKrb5ConfForSwitchedDCs(const std::string& joinedDomain, const SwitchedDCMap& switched) {
  if (switched.empty()) return;
  if (!vorn::Props()->getBool(vorn::PN::VORND_DC_SWITCH_UPDATE_KRB5_CONF, true)) return;
  const std::list<std::pair<std::string, std::string>> noSites;
  updateKrb5Conf(joinedHostName(), joinedDomain, std::string(), noSites, nullptr, &switched);
}

}  // namespace

// ---- the binding table

std::map<std::string, VARedarBinding*> ADAgent::bindingTableCopy() {
  vorn::Lock guard(bindingsMutex);
  return bindings;
}

VARedarBinding* ADAgent::getBinding(const std::string& domain) {
  if (domain != GC_KEY && !isKnownDomain(domain, false))
    VORN_THROW(KerberosException, KRB5_REALM_UNKNOWN, "No such domain: %s", domain.c_str());
  const std::string key = vorn::toUpper(domain);
  {
    vorn::Lock guard(bindingsMutex);
    BindingTable::const_iterator it = bindings.find(key);
    if (it != bindings.end()) return it->second;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "getBinding to domain:%s", key.c_str());
  // Made without the lock: lookups of other domains go on meanwhile.
  std::unique_ptr<VARedarBinding> made(new VARedarBinding(this, ccacheName, key, "", ""));
  VARedarBinding* stored;
  {
    vorn::Lock guard(bindingsMutex);
    std::pair<BindingTable::iterator, bool> slot = bindings.insert(std::make_pair(key, made.get()));
    stored = slot.first->second;
    // Another thread stored its binding for the key first: that one stays
    // (it may already be dcBinding or gcBinding, and is the one the passes
    // age) and ours goes.
    if (slot.second) made.release();
  }
  return stored;
}

bool ADAgent::krbCacheBind(boost::shared_ptr<ADBinding>& out, krb5_creds* creds) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Attempting binding with current machine credentials");
  bool bound = false;
  // The new binding works on the agent's context: without one (a stand-in
  // agent) there is nothing to bind with.
  if (dcBinding != nullptr && krbContext && dcBinding->isConnectedMode()) {
    try {
      const std::string forcedKdc = NetworkState::getForcedKdc(joinedDomain);
      // Without the password change's context a private clone serves, freed
      // at the end; the principal goes before it.
      KerberosContextHolder privateContext;
      krb5_context context = pwdChangeContext;
      if (context == nullptr) {
        privateContext = krbContext->clone();
        context = privateContext.context;
      }
      KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{context});
      const krb5_error_code rc = krb5_parse_name(context, machinePrincipal.c_str(), vorn::outPtr(principal));
      if (rc != 0)
        VORN_THROW(KerberosException, rc, "%s",
                   vorn::cutMessage(KerberosErrorText(rc, "Failed sname to princ")).c_str());
      // A caller that wants no credentials still gets the check.
      KerberosCreds scratch(context);
      getMachineCreds(context, principal.get(), creds != nullptr ? creds : &scratch.creds, machineTgtLifetime,
                      KPASSWD_SERVICE);
      boost::shared_ptr<ADBinding> binding(
          new ADBinding(joinedDomain, getMachineCCache(), krbContext.get(), false, forcedKdc, "", false, false));
      binding->connect(forcedKdc, "", false);
      out = binding;
      bound = true;
    } catch (const VORNException&) {
      VORN_LOG(logger(), vorn::Logger::WARN, "Can't bind using current machine credentials.");
    }
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Bind using current machine credentials: %s", bound ? "Yes" : "No");
  return bound;
}

void ADAgent::ageBindings() {
  // Nothing to age before start has made the two main bindings.
  if (dcBinding != nullptr && dcBinding->isConnectedMode()) {
    try {
      getInitCreds(true, false, reacquireRequested());
    } catch (const std::exception& e) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Unable to refresh computer credentials: %s", e.what());
    }
  }

  const BindingTable table = bindingTableCopy();
  KerberosContextHolder privateContext;
  if (krbContext) privateContext = krbContext->clone();

  SwitchedDCMap switched;
  std::list<std::string> reconnected;

  // The domains first.
  for (BindingTable::const_iterator it = table.begin(); it != table.end() && !shuttingDown; ++it) {
    VARedarBinding* binding = it->second;
    if (binding == nullptr || binding->isGC()) continue;
    binding->age();
    if (binding->isConnectedMode()) continue;

    const std::string domain = binding->getDomain();
    std::string server;
    if (binding->allowDCFailover()) {
      const std::list<HostPort> dcs = listDCs(domain, ServiceType::LDAP);
      try {
        getInitCreds(false, false, reacquireRequested());
      } catch (const std::exception& e) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Unable to refresh computer credentials: %s", e.what());
      }
      if (dcs.empty()) continue;
      server = dcs.front().host;
    } else {
      server = binding->getServer();
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Try reconnect to the same DC: %s", server.c_str());
    }

    // tryReconnect holds the binding's operation mutex for the attempt.
    binding->tryReconnect(server, "");
    // The DC the binding reached, before a refusal below closes it again.
    const std::string connectedTo = binding->getServer();
    if (binding == dcBinding && binding->isConnected()) {
      if (!checkMachineAccount(binding)) binding->unexpectedDisconnect("machine not synced");
      updateInfo2ComputerObject(&connectedTo, nullptr, nullptr, nullptr);
    }
    if (binding->isConnected()) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Domain %s switched from disconnected to connected!", domain.c_str());
      reconnected.push_back(domain);
      switched[domain].push_back(connectedTo);
      if (binding == dcBinding) onConnect();
    }
  }

  // Then the global catalogs.
  for (BindingTable::const_iterator it = table.begin(); it != table.end() && !shuttingDown; ++it) {
    VARedarBinding* binding = it->second;
    if (binding == nullptr || !binding->isGC()) continue;
    binding->age();
    if (binding->isConnectedMode()) continue;

    VORN_LOG(logger(), vorn::Logger::DEBUG, "ageBindings: ServiceType::GC uses forest name %s", forestName.c_str());
    std::string server;
    if (binding->allowDCFailover()) {
      try {
        getInitCreds(false, false, reacquireRequested());
      } catch (const std::exception& e) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Unable to refresh computer credentials: %s", e.what());
      }
      if (vorn::Props()->getBool(vorn::PN::GC_LOCATOR_SHORTCUT, false)) {
        // The joined domain's DC may serve the global catalog too;
        // otherwise the binding chooses.
        const std::string dcServer = dcBinding != nullptr ? dcBinding->getServer() : std::string();
        if (!dcServer.empty()) {
          vorn::DCInfoPtr record = NetworkState::getDCInfo(dcServer, true);
          if (record && (record->dsFlags & DS_GC_FLAG) != 0) {
            VORN_LOG(logger(), vorn::Logger::DEBUG, "try shortcut gc %s", dcServer.c_str());
            server = dcServer;
          }
        }
      } else {
        const std::list<HostPort> gcs = listDCs(forestName, ServiceType::GC);
        if (gcs.empty()) continue;
        server = gcs.front().host;
      }
    } else {
      server = binding->getServer();
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Try reconnect to the same GC: %s", server.c_str());
    }

    binding->tryReconnect(server, "");
    if (binding == gcBinding && binding->isConnected()) {
      // When the binding chose, the setting names the GC it reached: an
      // empty value would remove the setting.
      const std::string connectedTo = server.empty() ? binding->getServer() : server;
      if (!connectedTo.empty())
        vorn::saveSetting(SETTING_GLOBAL_CATALOG, connectedTo, vorn::SETTING_PUBLIC, true, true);
    }
  }

  updateKrb5ConfForSwitchedDCs(joinedDomain, switched);

  if (dcBinding != nullptr && dcBinding->isConnectedMode() && !reconnected.empty()) {
    vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue(SECOND_RUN_QUEUE, false);
    if (queue != nullptr) {
      try {
        queue->post(vorn::QueueAblePtr(new BGKrb5CredRenew()));
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Posted Kerberos credential renewal task to runQueue.");
      } catch (const std::exception& e) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Cannot post Kerberos credential renewal task: %s", e.what());
      }
    }
  }
}

bool ADAgent::scheduleAgeBindings(int interval) {
  if (interval != 0)
    return postEvent("TimeWorkerAgeBindings", interval, TimeWorkerAgeBindings, nullptr, true, true, AGEING_QUEUE);
  return postEvent("FastAgeBindings", 0, TimeWorkerAgeBindings, nullptr, true, false, AGEING_QUEUE);
}

extern "C" void TimeWorkerAgeBindings(void* /*argument*/) {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return;
  VORN_LOG(ADAgent::logger(), vorn::Logger::DEBUG, "Starting ageBindings...");
  try {
    agent->ageBindings();
  } catch (const KerberosException& e) {
    if (e.rc() == KRB5KRB_AP_ERR_SKEW) {
      const std::string server = agent->getDCBinding() != nullptr ? agent->getDCBinding()->getServer() : std::string();
      VORN_LOG(ADAgent::logger(), vorn::Logger::WARN,
               "Couldn't age bindings due to clock skew too great between this machine and the current DC(%s). "
               "Please enable NTP or synchronize this system's time to the domain controller.",
               server.c_str());
    } else {
      VORN_LOG(ADAgent::logger(), vorn::Logger::DEBUG, "Couldn't age bindings. caught kerberos exception: %s, rc: %d",
               e.what(), e.rc());
    }
  } catch (const std::exception& e) {
    VORN_LOG(ADAgent::logger(), vorn::Logger::DEBUG, "Couldn't age bindings.  Probably disconnected: %s", e.what());
  }
  VORN_LOG(ADAgent::logger(), vorn::Logger::DEBUG, "Finished ageBindings");
}

bool ADAgent::forceRefreshBinding(VARedarBinding* binding) {
  if (binding == nullptr) return false;
  vorn::Properties* props = vorn::Props();
  if (!props->getBool(vorn::PN::BINDING_REFRESH_FORCE, false)) return false;
  const int64_t interval = props->getTime(vorn::PN::BINDING_REFRESH_INTERVAL, 'm', 30);
  const time_t connected = binding->getConnectTime();
  if (static_cast<int64_t>(::time(nullptr) - connected) < interval) return false;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Load balancing: Force refresh of local site AD bind: %s",
           binding->getServer().c_str());
  return true;
}

bool ADAgent::refreshBindings() {
  // A switch would cut the searches' connections under them.
  if (PagedObjectListImpl::activeSearches() != 0) return true;

  bool fastReschedule = false;
  SwitchedDCMap switched;
  bool joinedSwitched = false;
  std::string joinedNewDC;

  const BindingTable table = bindingTableCopy();
  for (BindingTable::const_iterator it = table.begin(); it != table.end() && !shuttingDown; ++it) {
    VARedarBinding* binding = it->second;
    if (binding == nullptr) continue;
    std::string server;
    std::string newDC;
    try {
      server = binding->getServer();
      const std::string domain = binding->getDomain();
      if (!binding->isConnected() || server.empty()) continue;

      vorn::DCInfoPtr record = NetworkState::getDCInfo(server, true);
      if (!record) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "RB: No DC Info for %s", server.c_str());
        continue;
      }
      const bool gc = binding->isGC();
      if ((record->dsFlags & DS_CLOSEST_FLAG) == 0 || forceRefreshBinding(binding)) {
        newDC = getBestLocalSiteDC(domain, gc);
      } else {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "RB: DC %s is in our site", server.c_str());
        continue;
      }
      if (newDC.empty()) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "RB: no live DCs in local site for domain %s", domain.c_str());
        continue;
      }

      std::unique_ptr<ADBinding> fresh(new ADBinding(domain, binding->getCCacheName(), binding->getKerberosContext(),
                                                     gc, newDC, "", true, false));
      fresh->connect(newDC, "", false);

      if ((domain == joinedDomain || gc) && !checkMachineAccount(fresh.get())) {
        fresh.reset();
        VORN_LOG(logger(), vorn::Logger::DEBUG, "RB: Cannot see our computer object yet on: %s", newDC.c_str());
        continue;
      }
      const int active = PagedObjectListImpl::activeSearches();
      if (active != 0) {
        fresh.reset();
        VORN_LOG(logger(), vorn::Logger::DEBUG, "deferring switch for %s from %s to %s - %d active searches\n",
                 domain.c_str(), server.c_str(), newDC.c_str(), active);
        fastReschedule = true;
        break;
      }

      VORN_LOG(logger(), vorn::Logger::INFO, "RB: Switch to DC in local site: domain=%s, currDC=%s newDC=%s",
               domain.c_str(), server.c_str(), newDC.c_str());
      binding->setBinding(fresh.release());
      if (!gc) {
        switched[domain].push_back(newDC);
        NetworkState::saveDomainDC(domain, newDC);
        if (domain == joinedDomain) {
          joinedSwitched = true;
          joinedNewDC = newDC;
        }
      }
    } catch (const KerberosException& e) {
      // The new binding, if any, went with its holder.
      if (e.rc() == KRB5KRB_AP_ERR_SKEW) {
        VORN_LOG(logger(), vorn::Logger::WARN,
                 "RB: Fail to switch to DC in local site due to clock skew too great between this machine and the "
                 "DC(%s). Please enable NTP or synchronize this system's time to the domain controller.",
                 (newDC.empty() ? server : newDC).c_str());
      } else {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "RB caught kerberos exception: %s, rc: %d. Continuing...", e.what(),
                 e.rc());
      }
    } catch (const VORNException& e) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "RB caught exception: %s. Continuing...", e.what());
    }
  }

  const std::string preferred = NetworkState::getPreferredSite(joinedDomain);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "ADAgent current site = %s", site.c_str());
  VORN_LOG(logger(), vorn::Logger::DEBUG, "ADAgent preferred site = %s", preferred.c_str());
  bool recordSite = false;
  std::string subnet;
  if (!preferred.empty() && preferred != site) {
    site = preferred;
    subnet = NetworkState::getSubnetSite(joinedDomain);
    recordSite = !subnet.empty();
  }

  if (joinedSwitched) {
    updateInfo2ComputerObject(&joinedNewDC, nullptr, recordSite ? &preferred : nullptr,
                              recordSite ? &subnet : nullptr);
  } else if (recordSite) {
    updateInfo2ComputerObject(nullptr, nullptr, &preferred, &subnet);
  }

  updateKrb5ConfForSwitchedDCs(joinedDomain, switched);

  VORN_LOG(logger(), vorn::Logger::DEBUG, "ADAgent::refreshBindings -- ending (fastReschedule = %s)",
           fastReschedule ? " true" : "false");
  return fastReschedule;
}

void ADAgent::disconnectBindings() {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "ADAgent::disconnectBindings -- starting");
  const BindingTable table = bindingTableCopy();
  for (BindingTable::const_iterator it = table.begin(); it != table.end(); ++it) {
    if (it->second == nullptr) continue;
    try {
      it->second->unexpectedDisconnect("Network Change");
    } catch (const VORNException&) {
      VORN_LOG(logger(), vorn::Logger::WARN, "Cannot disconnect all bindings");
    }
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "ADAgent::disconnectBindings -- ending");
}

bool ADAgent::checkMachineAccount(Binding* binding) {
  try {
    vorn::ADObject computer = findComputer(binding, false);
    if (computer.isNull()) return false;
    if ((computer.getUInt(AD_USER_ACCNT_CONTROL, 0) & UF_ACCOUNTDISABLE) != 0)
      VORN_THROW(BaseException, vorn::BASE_ACCOUNT_DISABLED, "machine account is disabled");
    return true;
  } catch (const VORNException&) {
    return false;
  }
}

void ADAgent::onConnect() { sam::SamLoader::ScheduleBGRefresh("ADAgent:onConnect", ::time(nullptr), false, false); }

// ---- sites

void ADAgent::findSite() {
  const std::string preferred = NetworkState::getPreferredSite(joinedDomain);
  if (!preferred.empty()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Agent is in site %s", preferred.c_str());
  } else {
    const vorn::Logger::LogLevel level =
        g_siteWarningGiven.exchange(true) ? vorn::Logger::DEBUG : vorn::Logger::INFO;
    VORN_LOG(logger(), level,
             "Cannot find the %s site for this computer's network.  Please add this network to the proper site "
             "using Active Directory Sites and Services",
             joinedDomain.c_str());
  }
  if (!preferred.empty() && preferred != site) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Changing from site %s to %s", site.c_str(), preferred.c_str());
    site = preferred;
  }
}

std::string ADAgent::getBestLocalSiteDC(const std::string& domain, bool globalCatalog) {
  std::string best;
  try {
    std::list<HostPort> dcs;
    NetworkState::getDCsForDomain(domain, globalCatalog ? ServiceType::GC : ServiceType::LDAP, dcs,
                                  LOCAL_SITE_DC_FLAGS, false);
    // Only the locator's first choice counts.
    if (!dcs.empty()) {
      vorn::DCInfoPtr record = NetworkState::getDCInfo(dcs.front().host, true);
      if (record && (record->dsFlags & DS_CLOSEST_FLAG) != 0) best = dcs.front().host;
    }
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "getBestLocalSiteDC failed : %s", e.what());
  }
  return best;
}

std::string ADAgent::getNextClosestSite(const std::string& domain) {
  const std::string& which = domain.empty() ? joinedDomain : domain;
  const bool joined = ::strcasecmp(which.c_str(), joinedDomain.c_str()) == 0;
  return NetworkState::getNextClosestSite(which, joined);
}
