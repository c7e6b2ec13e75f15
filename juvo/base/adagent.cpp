// The agent object: its construction and destruction, the process-wide
// pointer behind getADAgent, its small queries, and the core's name rules
// that the lower layers reach through it.
#include "juvo/base/include/adagent.h"

#include <uuid/uuid.h>

#include <ctime>
#include <memory>

#include <boost/make_shared.hpp>

#include "juvo/base/include/adhelpers.h"
#include "juvo/base/include/cred_store.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/krb5conf.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/names.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/setting.h"

namespace {

// Set once by whoever makes the agent, before other threads run; read
// without a lock afterwards.
ADAgent* g_agent = nullptr;

}  // namespace

bool ADAgent::isDomainLevelW2K(const std::string& domain) { return getBinding(domain)->isDomainLevelW2K(); }


CredStore* ADAgent::getCredStore() { return credStore; }

bool isUserInGroups(const std::string& user, const std::list<std::string>& groups, int kind, int cacheFlags) {
  ADAgent* agent = getADAgent(false, true);
  return agent != nullptr ? agent->userInGroups(user, groups, kind, cacheFlags) : false;
}

// ---- the agent object

const char* const ADAgent::LOGGER = "base.adagent";

const vorn::LoggerPtr& ADAgent::logger() {
  static const vorn::KeptLogger* kept = new vorn::KeptLogger(LOGGER);
  return kept->get();
}

namespace {

// The namespace UUID of the name-based GUIDs that foreign objects get.
const char* const FOREIGN_NAMESPACE = "88ec80b2-06c7-589b-bf76-37908bfe0123";

// The bytes of the mask that hides the keys of saved authentication data.
const int AUTH_INFO_MASK_SIZE = 256;

// Lifetime asked for the machine TGT, in seconds.
const int32_t MACHINE_TGT_LIFETIME = 86400;

// Room for every encryption type the Kerberos library knows (16) and the
// terminator.
const int TGS_ENCTYPE_CAPACITY = 17;

// The message of a failed Kerberos call: text, ": " and the library's
// message, cut to the message limit.
std::string kerberosMessage(krb5_error_code rc, const char* text) {
  return vorn::cutMessage(KerberosErrorText(rc, text));
}

}  // namespace

ADAgent::ADAgent() {}

ADAgent::ADAgent(bool withMachineIdentity)
    : krbContext(new KerberosContext()),
      domainInfoList(boost::make_shared<std::list<vorn::ADObject>>()),
      m_logger(logger()),
      machineTgtLifetime(MACHINE_TGT_LIFETIME) {
  // The random bytes move into the mask: no second copy is left behind.
  std::string random = vorn::Random::instance()->Generate(AUTH_INFO_MASK_SIZE);
  authInfoMask.swap(random);

  pwdChangeComputer = vorn::ADObject();
  pwdChangeComputer.setAcquired(::time(nullptr));

  forestName = vorn::loadSettingWithDefault(SETTING_FOREST_NAME, "");

  // A new agent holds no fresh machine TGT.
  krb5_timestamp now = 0;
  const krb5_error_code rc = krb5_timeofday(krbContext->context, &now);
  if (rc != 0) VORN_THROW(KerberosException, rc, "%s", kerberosMessage(rc, "getting TOD").c_str());
  machineTgtTime = static_cast<int64_t>(now) - 1;

  ::uuid_parse(FOREIGN_NAMESPACE, foreignNamespace.data());

  // Held here until the last step that may throw, so that a failed
  // construction frees it.
  std::unique_ptr<vorn::NtlmDomainMap> map(new vorn::NtlmDomainMap(m_logger));

  if (withMachineIdentity) {
    machinePrincipal = getMachinePrincipalName();
    ccacheName = getMachineCCacheName();
  }

  machineIdentity = withMachineIdentity;
  createdTime = ::time(nullptr);

  // The configured ticket encryption types, without a domain's filtering,
  // become the context's types for ticket-granting-service requests.
  krb5_enctype types[TGS_ENCTYPE_CAPACITY];
  getKrb5EncList(types, TGS_ENCTYPE_CAPACITY, "");
  const krb5_error_code set = krb5_set_default_tgs_enctypes(krbContext->context, types);
  if (set != 0) VORN_THROW(KerberosException, set, "%s", kerberosMessage(set, "set default TGS enctypes").c_str());

  std::unique_ptr<CredStore> store(new CredStore(vorn::Props()->getTime(vorn::PN::CRED_EXPIRATION_INTERVAL, 's', 60)));
  ntlmDomainMap = map.release();
  credStore = store.release();
}

ADAgent::~ADAgent() {
  // Nobody reaches an agent that is going away.
  if (g_agent == this) g_agent = nullptr;
  VORN_LOG(m_logger, vorn::Logger::INFO, "===Agent shutting down===");
  {
    vorn::Lock lock(bindingsMutex);
    // dcBinding and gcBinding are entries of the table: each goes once.
    for (auto& entry : bindings) {
      delete entry.second;
      entry.second = nullptr;
    }
    bindings.clear();
  }
  dcBinding = nullptr;
  gcBinding = nullptr;
  delete ntlmDomainMap;
  ntlmDomainMap = nullptr;
  delete credStore;
  credStore = nullptr;
  // The password-change record wipes its password and frees its credentials.
  if (pwdChangeState != PWD_CHANGE_IDLE || pwdChangeCreds != nullptr) pwdChangeFinish(m_pwdChangeStatus);
  VORN_LOG(m_logger, vorn::Logger::INFO, "===Agent shut down===");
}

const vorn::EnvSlot<ADAgent> AD_AGENT("ADAgent");

ADAgent* getADAgent(bool create, bool machineIdentity) {
  if (ADAgent* standIn = AD_AGENT.get()) return standIn;
  if (g_agent == nullptr && create) {
    // The locator reads global catalogs for the agent from its first use.
    ADAgent::registerGCLocator();
    // A constructor that throws frees its memory and leaves nothing stored.
    g_agent = new ADAgent(machineIdentity);
  }
  return g_agent;
}

VARedarBinding* getAgentBinding(const std::string& domain, int /*unused*/, int64_t* usn) {
  if (usn != nullptr) *usn = 0;
  ADAgent* agent = getADAgent(false, true);
  return agent != nullptr ? agent->getBinding(domain) : nullptr;
}

bool ADAgent::isConnected() { return IsDnsAlive() && started && dcBinding != nullptr && dcBinding->isConnectedMode(); }

std::string ADAgent::getZoneGuid() { return zoneGuid; }

bool ADAgent::isUnknownUPNSuffix(const std::string& suffix) { return isKnownUPNSuffix(suffix) == 0; }

bool ADAgent::isShuttingDown() { return shuttingDown; }

vorn::NtlmDomainMap* ADAgent::getNtlmDomainMap() { return ntlmDomainMap; }

std::string ADAgent::getJoinedDomain() { return joinedDomain; }

std::string ADAgent::getDCBindingServer() { return dcBinding != nullptr ? dcBinding->getServer() : std::string(); }

VornCache* ADAgent::getDCCache() { return dcCache; }

VornCache* ADAgent::getGCCache() { return gcCache; }

KerberosContext* ADAgent::getKerberosContext() { return krbContext.get(); }

bool ADAgent::hasMachineCredentials() { return machineIdentity; }
