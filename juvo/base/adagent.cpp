#include "juvo/base/include/adagent.h"

#include <pwd.h>
#include <unistd.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/osutil.h"
#include "juvo/util/include/error_util.h"

namespace {

// Set once by whoever makes the agent, before other threads run; read
// without a lock afterwards.
ADAgent* g_agent = nullptr;

// The system user database's name of uid; "" when it has none.
std::string systemUserName(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return std::string();
  return found->pw_name;
}

}  // namespace

namespace vorn {

ADNames::ADNames(ADAgent* agent, const std::string& name) {
  (void)agent;  // the installed agent answers until the core's own parsers land
  if (g_agent) m_forms = g_agent->nameForms(name, &m_blocked);
}

ADNames::const_iterator ADNames::find(ADNameForm::Kind kind) const {
  for (const_iterator it = m_forms.begin(); it != m_forms.end(); ++it)
    if (it->kind == kind) return it;
  return m_forms.end();
}

bool ADNames::getBlockedReason(std::string& reason) const {
  if (m_blocked.empty()) return false;
  reason = m_blocked;
  return true;
}

}  // namespace vorn

ADAgent::~ADAgent() {}

void ADAgent::install(ADAgent* agent) { g_agent = agent; }

bool ADAgent::isMITRealm(const std::string& /*domain*/) { return false; }

bool ADAgent::hasTrustDirection(const std::string& /*domain*/, bool /*def*/) { return false; }

bool ADAgent::isShuttingDown() { return false; }

std::vector<vorn::ADObject> ADAgent::getDomainTrusts(const std::string& /*domain*/, const std::string& /*site*/,
                                                     const std::string& /*filter*/,
                                                     const std::vector<std::string>& /*attributes*/) {
  return std::vector<vorn::ADObject>();
}

bool ADAgent::DomainLevelIsPreW2K8(const std::string& /*domain*/) { return false; }

bool ADAgent::isDomainLevelW2K(const std::string& /*domain*/) { return false; }

void ADAgent::parseName(std::string& name, std::string& domain) {
  const std::string::size_type at = name.rfind('@');
  if (at == std::string::npos) return;
  domain = name.substr(at + 1);
  name.erase(at);
}

vorn::NtlmDomainMap* ADAgent::getNtlmDomainMap() { return nullptr; }

std::string ADAgent::getJoinedDomain() { return std::string(); }

vorn::ADObject ADAgent::find(const std::string& /*dn*/, const char** /*attributes*/, int* /*cacheOps*/) {
  return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
}

bool ADAgent::isConnected() { return false; }

void ADAgent::postStart() {}

void ADAgent::getInitCreds(bool /*checkStale*/, bool /*second*/, bool /*force*/) {}

void ADAgent::setReacquireTGT() {}

VornCache* ADAgent::getDCCache() { return nullptr; }

VornCache* ADAgent::getGCCache() { return nullptr; }

KerberosContext* ADAgent::getKerberosContext() { return nullptr; }

bool ADAgent::hasMachineCredentials() { return false; }

VARedarBinding* ADAgent::getBinding(const std::string& domain) {
  VORN_THROW(KerberosException, 0, "No such domain: %s", domain.c_str());
}

vorn::ADObject ADAgent::find(const vorn::Guid& /*guid*/, const char** /*attributes*/, int* /*cacheOps*/) {
  return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
}

bool ADAgent::splitUserPrincipal(const std::string& /*upn*/, std::string& /*name*/, std::string& /*domain*/,
                                 bool /*checkBlocked*/) {
  return false;
}

void ADAgent::clearUserAuthInfo(const std::string& /*user*/, int /*enctype*/) {}

std::string ADAgent::kerberosName(const std::string& /*name*/, vorn::ADObject& /*user*/) { return std::string(); }

bool ADAgent::userInGroups(const std::string& /*user*/, const std::list<std::string>& /*groups*/, int /*kind*/,
                           int /*cacheFlags*/) {
  return false;
}

std::vector<vorn::ADNameForm> ADAgent::nameForms(const std::string& /*name*/, std::string* /*blockedReason*/) {
  return std::vector<vorn::ADNameForm>();
}

ADAgent* getADAgent(bool /*create*/, bool /*machineIdentity*/) { return g_agent; }

std::string getKerberosName(const std::string& name, vorn::ADObject& user) {
  return g_agent ? g_agent->kerberosName(name, user) : std::string();
}

bool isUserInGroups(const std::string& user, const std::list<std::string>& groups, int kind, int cacheFlags) {
  return g_agent ? g_agent->userInGroups(user, groups, kind, cacheFlags) : false;
}

std::set<std::string> getCurrentUserNames(ADAgent* /*agent*/) {
  std::set<std::string> names;
  for (int uid : CurrentUsers()) {
    std::string name = systemUserName(static_cast<uid_t>(uid));
    if (!name.empty()) names.insert(name);
  }
  return names;
}

// ---- placeholder bodies, replaced as the agent object is built
const char* const ADAgent::LOGGER = "base.adagent";
ADAgent::ADAgent()
    : dcBinding(nullptr), gcBinding(nullptr), machineTgtLifetime(86400), machineTgtTime(0), starting(false),
      started(false), postStarting(false), hasMachineCreds(false), ntlmDomainMap(nullptr), domainInfoState(0),
      shuttingDown(false), machineIdentity(false), createdTime(0), reacquireTGT(false), dcCache(nullptr),
      gcCache(nullptr) {}
ADAgent::ADAgent(bool machineIdentity) : ADAgent() { this->machineIdentity = machineIdentity; }
std::string ADAgent::getZoneGuid() { return zoneGuid; }
bool ADAgent::isUnknownUPNSuffix(const std::string& suffix) { return isKnownUPNSuffix(suffix) == 0; }
vorn::ADObject ADAgent::findComputer(Binding*, bool) { return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)); }
void ADAgent::searchAndStoreGUID() {}
bool ADAgent::updateInfo2ComputerObject(const std::string*, const std::string*, const std::string*, const std::string*) { return true; }
void ADAgent::configureFips() {}
void ADAgent::setMachineCCache(const std::string&) {}
bool ADAgent::isKnownDomain(const std::string&, bool) { return true; }
int ADAgent::isKnownUPNSuffix(const std::string&) { return 0; }
void ADAgent::loadAltUPNFromFile() {}
void ADAgent::updateLocalAltUPNAndVoru() {}
bool ADAgent::updateDomainInfoMap() { return true; }
VARedarBinding* getAgentBinding(const std::string&, int, int64_t*) { return nullptr; }
