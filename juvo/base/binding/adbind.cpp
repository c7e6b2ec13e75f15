// The AD binding: construction and settings, the connection road, the
// Kerberos bind and the operations that need a connected, writable server.
#include "juvo/base/include/adbind.h"

#include <arpa/inet.h>
#include <lber.h>
#include <ldap.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "juvo/audit_trail/audit_trail_internal.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adhelpers.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/ldaperror.h"
#include "juvo/base/include/MemoryCCache.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/setting.h"
#include "ldap-ext/saslbind.h"
#include "ldap-ext/saslopts.h"

// Not in the library's public header, but exported by it.
extern "C" krb5_error_code krb5_get_tgs_ktypes(krb5_context context, krb5_const_principal principal,
                                               krb5_enctype** types);

// Destroys the private in-memory cache of a user-and-password binding once
// the last binding naming it is gone.
class PrivateCCache {
 public:
  PrivateCCache(const std::string& name, KerberosContext* context, const boost::shared_ptr<KerberosContext>& owner)
      : m_name(name), m_context(context), m_contextOwner(owner) {}
  ~PrivateCCache();
  PrivateCCache(const PrivateCCache&) = delete;
  PrivateCCache& operator=(const PrivateCCache&) = delete;

 private:
  std::string m_name;
  KerberosContext* m_context;
  boost::shared_ptr<KerberosContext> m_contextOwner;  // keeps an own context alive until the cache is gone
};

namespace {

const char* const LOGGER = "base.bind.ad";
const char* const EXTENDED_DN_OID = "1.2.840.113556.1.4.529";
const char* const SD_FLAGS_OID = "1.2.840.113556.1.4.801";
const unsigned DEFAULT_SD_FLAGS = 4;
const int LDAP_PORT_DC = 389;
const int LDAP_PORT_GC = 3268;
const int TICKET_LIFETIME = 31536000;   // a year: the KDC's policy shortens it
const int MACHINE_TICKET_LIFETIME = 86400;

// Audit events of the bind.
enum BindAuditEvent { AUDIT_BIND_OK = 2700, AUDIT_BIND_FAILED = 2701 };

// Bits of userAccountControl.
const int UF_ACCOUNTDISABLE = 0x2;

std::atomic<bool> gMixedModeNoticed(false);
// The machine's TGT from the machine keytab into the named cache.
void loadMachineCredsFromKeytab(KerberosContext* context, const std::string& ccacheName, int lifetime) {
  KerberosContextHolder ctx = context->clone();
  krb5_principal client = nullptr;
  getMachinePrincipal(ctx.context, &client);
  KrbPrincipalPtr principal(client, KrbPrincipalDeleter{ctx.context});
  KerberosCCache cache(ctx.context);
  getMachineCredsIntoCCache(ctx.context, ccacheName, client, cache, lifetime);
}

vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER); }

// A DIAG line on the diagnostic twin of the binding's logger.
#define AD_DIAG(...) VORN_LOG(vorn::GetLogger(LOGGER, true), vorn::Logger::DIAG, __VA_ARGS__)

std::string serviceLabel(ServiceType type) { return type == ServiceType::GC ? "GC" : "DC"; }

std::string serviceWord(ServiceType type) {
  switch (type) {
    case ServiceType::LDAP: return "LDAP";
    case ServiceType::GC: return "GC";
    case ServiceType::KDC: return "KDC";
    case ServiceType::KPasswd: return "KPasswd";
    default: return serviceTypeName(type);
  }
}

bool isKerberosCode(const std::exception& e, krb5_error_code code) {
  const KerberosException* k = dynamic_cast<const KerberosException*>(&e);
  return k != nullptr && k->rc() == code;
}

bool isLdapCode(const std::exception& e, int code) {
  const LDAPException* l = dynamic_cast<const LDAPException*>(&e);
  return l != nullptr && l->rc() == code;
}

// A Kerberos failure kept by the road while it tries further servers.
struct SavedKerberosError {
  bool saved = false;
  std::string message;
  std::string className;
  int code = 0;

  void save(const VORNException& e) {
    saved = true;
    message = e.what();
    className = e.className();
    code = e.rc();
  }
  // Ends the road with the kept failure.
  [[noreturn]] void rethrow() const {
    if (code == KRB5_KDC_UNREACH) VORN_THROW(LDAPException, LDAP_CONNECT_ERROR, "reconnect failed");
    throw KerberosException(::vorn::sourceUnit(__FILE__), __LINE__, message.c_str(), className.c_str(), code);
  }
};

// The Kerberos library's list of encryption types, freed at the end of the scope.
struct EnctypeList {
  explicit EnctypeList(krb5_context c) : context(c) {}
  ~EnctypeList() {
    if (types != nullptr) krb5_free_enctypes(context, types);
  }
  EnctypeList(const EnctypeList&) = delete;
  EnctypeList& operator=(const EnctypeList&) = delete;
  krb5_context context;
  krb5_enctype* types = nullptr;
};

void audit(int event, const std::string& user, const std::string& target, const std::string* error) {
  if (error != nullptr)
    SetAuditTrailEvent("Olvanti Suite", "Trusted Path", event, nullptr, nullptr, user.c_str(), nullptr, nullptr,
                       static_cast<uint64_t>(::getpid()), AT_PARAM_UTF8STRING, target.c_str(), AT_PARAM_UTF8STRING,
                       error->c_str(), AT_PARAM_END);
  else
    SetAuditTrailEvent("Olvanti Suite", "Trusted Path", event, nullptr, nullptr, user.c_str(), nullptr, nullptr,
                       static_cast<uint64_t>(::getpid()), AT_PARAM_UTF8STRING, target.c_str(), AT_PARAM_END);
}

[[noreturn]] void throwKerberos(krb5_error_code code, const std::string& message) {
  throw KerberosException(code, message.c_str(), ::vorn::sourceUnit(__FILE__), __LINE__, "KerberosException");
}

}  // namespace

PrivateCCache::~PrivateCCache() {
  try {
    KerberosContextHolder ctx = m_context->clone();
    KerberosCCache cache(ctx.context);
    krb5_error_code rc = krb5_cc_resolve(ctx.context, m_name.c_str(), &cache.cache);
    if (rc != 0) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "problem resolving cache name '%s': %s", m_name.c_str(),
               KerberosErrorMessage(rc));
      return;
    }
    cache.destroyOnRelease = true;
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "releaseCache failed: %s", e.what());
  }
}

const vorn::EnvSlot<MachineCredsLoader> MACHINE_CREDS_LOADER("MachineCredsLoader");

// ---- construction

void ADBinding::initDefaults() {
  m_ownsContext = false;
  m_ownsCCache = false;
  m_context = nullptr;
  m_gc = false;
  m_password = nullptr;
  {
    vorn::Lock own(m_ownMutex);
    std::memset(&m_peerAddress, 0, sizeof m_peerAddress);
  }
  m_reserved = false;
  m_sdFlags = 0;
  m_domainLevelW2K = false;
  m_mixedMode = false;
  m_dcFunctionality = -1;
  m_domainFunctionality = -1;
  m_forestFunctionality = -1;
  m_connectTime = 0;
  m_gicCallback = nullptr;
  m_gicCopy = nullptr;
  m_gicFree = nullptr;
}

void ADBinding::setUserPrincipal(const std::string& user) {
  std::string::size_type at = user.find('@');
  if (at == std::string::npos)
    m_userPrincipal = escapeKerberosNameComponent(user);
  else
    m_userPrincipal = escapeKerberosNameComponent(user.substr(0, at)) + vorn::toUpper(user.substr(at));
}

void ADBinding::makeOwnContext(krb5_dc_locator_fn locator) {
  m_contextOwner.reset(new KerberosContext());
  m_context = m_contextOwner.get();
  m_ownsContext = true;
  vorn::Lock guard(m_context->mutex);
  krb5_set_default_realm(m_context->context, m_domain.c_str());
  if (locator != nullptr) krb5_set_context_user_data(m_context->context, reinterpret_cast<void*>(locator));
}

void ADBinding::makePrivateCCache() {
  m_ccacheName = makeMemoryCCacheName(this);
  m_ccacheOwner.reset(new PrivateCCache(m_ccacheName, m_context, m_contextOwner));
  m_ownsCCache = true;
}

ADBinding::ADBinding(const std::string& domain, const std::string& ccacheName, KerberosContext* context, bool gc,
                     const std::string& server, const std::string& site, bool, bool reserved) {
  initDefaults();
  m_domain = vorn::toUpper(domain);
  m_ccacheName = ccacheName;
  m_context = context;
  m_gc = gc;
  if (!server.empty()) setServer(vorn::toLower(server));
  m_site = site;
  m_reserved = reserved;
}

ADBinding::ADBinding(const std::string& domain, const std::string& user, const std::string& password,
                     KerberosContext* context, const std::string& site, bool gc, const std::string& server,
                     bool reserved) {
  initDefaults();
  m_domain = vorn::toUpper(domain);
  m_context = context;
  m_gc = gc;
  if (!server.empty()) setServer(vorn::toLower(server));
  m_site = site;
  m_reserved = reserved;
  m_password = new std::string(password);
  setUserPrincipal(user);
  makePrivateCCache();
}

ADBinding::ADBinding(const std::string& domain, const std::string& user, const std::string& password,
                     const std::string& site, bool gc, const std::string& server, krb5_dc_locator_fn locator,
                     bool reserved) {
  initDefaults();
  m_domain = vorn::toUpper(domain);
  m_gc = gc;
  if (!server.empty()) setServer(vorn::toLower(server));
  m_site = site;
  m_reserved = reserved;
  makeOwnContext(locator);
  m_password = new std::string(password);
  setUserPrincipal(user);
  makePrivateCCache();
}

ADBinding::ADBinding(const char* domain, const char* ccacheName, bool gc, const char* server, const char* site,
                     krb5_dc_locator_fn locator) {
  initDefaults();
  m_domain = vorn::toUpper(domain != nullptr ? domain : "");
  m_ccacheName = ccacheName != nullptr ? ccacheName : "";
  m_gc = gc;
  if (server != nullptr && *server != '\0') setServer(vorn::toLower(server));
  m_site = site != nullptr ? site : "";
  makeOwnContext(locator);
}

void ADBinding::copySettings(ADBinding& source) {
  m_ccacheName = source.m_ccacheName;
  m_context = source.m_context;
  m_contextOwner = source.m_contextOwner;
  m_ccacheOwner = source.m_ccacheOwner;
  m_gc = source.m_gc;
  m_site = source.m_site;
  m_reserved = source.m_reserved;
  m_sdFlags = source.m_sdFlags;
  m_gicCallback = source.m_gicCallback;
  m_gicData = source.m_gicData;
  m_gicCopy = source.m_gicCopy;
  m_gicFree = source.m_gicFree;
}

ADBinding::ADBinding(const std::string& domain, ADBinding& source) {
  initDefaults();
  copySettings(source);
  m_domain = vorn::toUpper(domain);
}

ADBinding::ADBinding(ADBinding& source, bool gc) {
  initDefaults();
  copySettings(source);
  m_domain = source.m_domain;
  m_gc = gc;
  if (!gc || source.isGC()) {
    setServer(source.getServer());
    return;
  }
  const char* attrs[] = {"rootDomainNamingContext", nullptr};
  vorn::ADObject root = source.fetch("", attrs, "(objectclass=*)", false);
  std::string forest = root.isNull() ? std::string() : root.getString("rootDomainNamingContext", "");
  m_domain = forest.empty() ? std::string() : vorn::DN::DNToDomain(forest);
  if (m_domain.empty()) {
    VORN_LOG(logger(), vorn::Logger::ERROR, "Error: Bind Domain empty.");
    VORN_THROW(BaseException, 0, "Error: Bind Domain empty.");
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Binding to domain '%s'", m_domain.c_str());
}

ADBinding::~ADBinding() {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Destroying binding to '%s'", m_domain.c_str());
  // The cache goes before the context it is resolved with.
  m_ccacheOwner.reset();
  m_contextOwner.reset();
  vorn::wipeAndDeleteString(m_password);
  m_password = nullptr;
  m_gicData.reset();
}

// ---- settings and accessors

std::string ADBinding::getServer() {
  vorn::Lock own(m_ownMutex);
  return LDAPBinding::getServer();
}

struct sockaddr_in ADBinding::getPeerAddress() {
  vorn::Lock own(m_ownMutex);
  return m_peerAddress;
}

void ADBinding::setGicCallback(krb5_gic_callback_fn callback, const boost::shared_ptr<Shredder>& data,
                               krb5_gic_data_copy_fn copy, krb5_gic_data_free_fn free) {
  vorn::Lock guard(m_mutex);
  m_gicCallback = callback;
  m_gicData = data;
  m_gicCopy = copy;
  m_gicFree = free;
}

void ADBinding::disconnect() {
  {
    vorn::Lock own(m_ownMutex);
    std::memset(&m_peerAddress, 0, sizeof m_peerAddress);
  }
  try {
    vorn::Lock guard(m_mutex);
    m_ld.reset();
  } catch (...) {
  }
}

void ADBinding::setSDFlags(unsigned flags) {
  vorn::Lock guard(m_mutex);
  vorn::LdapControlsHolder current;
  if (ldap_get_option(m_ld.get(), LDAP_OPT_SERVER_CONTROLS, current.out()) != LDAP_OPT_SUCCESS) current.reset();
  vorn::BerBufferHolder ber(ber_alloc_t(LBER_USE_DER));  // value points into its buffer
  struct berval value = {0, nullptr};
  if (!ber || ber_printf(ber.get(), "{i}", static_cast<ber_int_t>(flags)) == -1 || ber_flatten2(ber.get(), &value, 0) == -1)
    VORN_THROW(LDAPException, LDAP_ENCODING_ERROR, "set SD flag");
  vorn::LdapControlHolder sdFlags;
  int rc = ldap_control_create(SD_FLAGS_OID, 0, &value, 1, sdFlags.out());
  if (rc != LDAP_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "set SD flag");
  std::vector<LDAPControl*> list;
  for (LDAPControl** c = current.get(); c != nullptr && *c != nullptr; ++c)
    if (std::strcmp((*c)->ldctl_oid, SD_FLAGS_OID) != 0) list.push_back(*c);
  list.push_back(sdFlags.get());
  list.push_back(nullptr);
  rc = ldap_set_option(m_ld.get(), LDAP_OPT_SERVER_CONTROLS, list.data());
  if (rc != LDAP_OPT_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "set SD flag");
  m_sdFlags = flags;
}

// ---- LDAPTimeoutExtender

namespace {
// Doubles or halves the seconds of a time-out; no limit (negative) stays.
struct timeval scaled(struct timeval t, bool doubling) {
  if (t.tv_sec >= 0) t.tv_sec = doubling ? t.tv_sec * 2 : t.tv_sec / 2;
  return t;
}
}  // namespace

LDAPTimeoutExtender::LDAPTimeoutExtender(LDAPBinding* binding) : m_binding(binding), m_lock(binding->bindingMutex()) {
  m_binding->setTimeout(scaled(m_binding->getTimeout(), true));
  m_binding->setSearchTimeout(scaled(m_binding->getSearchTimeout(), true));
}

LDAPTimeoutExtender::~LDAPTimeoutExtender() {
  m_binding->setTimeout(scaled(m_binding->getTimeout(), false));
  m_binding->setSearchTimeout(scaled(m_binding->getSearchTimeout(), false));
}

// ---- the connection road

bool isFatalKerberosError(const std::exception& e) {
  const KerberosException* k = dynamic_cast<const KerberosException*>(&e);
  if (k == nullptr) return false;
  switch (k->rc()) {
    case KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN:
    case KRB5KDC_ERR_CLIENT_REVOKED:
    case KRB5KDC_ERR_TGT_REVOKED:
    case KRB5KDC_ERR_CLIENT_NOTYET:
    case KRB5KRB_AP_ERR_TKT_EXPIRED:
    case KRB5KRB_AP_ERR_SKEW:
    case KRB5_FCC_NOFILE:
      return true;
    default:
      return false;
  }
}

void ADBinding::connect(const std::string& server, const std::string& site, bool tryPreferredServerOnly) {
  vorn::Lock guard(m_mutex);
  close();
  try {
    if (!server.empty()) {
      vorn::Lock own(m_ownMutex);
      setServer(vorn::toLower(server));
    } else {
      tryPreferredServerOnly = false;
    }
    if (!site.empty()) m_site = site;
    double start = getTimeOfDay();
    connectToDomain(getDomain(), LDAPBinding::getServer(), m_site, tryPreferredServerOnly);
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Connected to domain:%s server:%s in %f secs", getDomain().c_str(),
             getServer().c_str(), elapsedSince(start));
  } catch (const std::exception&) {
    disconnect();
    throw;
  }
}

void ADBinding::connectToDomain(const std::string& domain, const std::string& server, const std::string& site,
                                bool tryPreferredServerOnly) {
  ServiceType type = ServiceType::LDAP;
  int port = LDAP_PORT_DC;
  if (m_gc) {
    AD_DIAG("Attempting connection to GC in forest '%s', server '%s', site '%s'", domain.c_str(), server.c_str(),
            site.c_str());
    type = ServiceType::GC;
    port = LDAP_PORT_GC;
  } else {
    AD_DIAG("Attempting connection to domain '%s', server '%s',site '%s'", domain.c_str(), server.c_str(),
            site.c_str());
  }
  try {
    connectToServiceInDomain(domain, std::string(server), site, type, port, tryPreferredServerOnly);
  } catch (const BaseException& e) {
    if (e.rc() != vorn::BASE_NOT_FOUND) throw;
    VORN_THROW(LDAPException, LDAP_CONNECT_ERROR, "%s", e.what());
  }
}

void ADBinding::connectToServiceInDomain(const std::string& domain, const std::string& server,
                                         const std::string& site, ServiceType type, int port,
                                         bool tryPreferredServerOnly) {
  HostPort candidate(vorn::toLower(server), "", port, 0, 0);
  SavedKerberosError saved;
  if (!server.empty()) {
    try {
      connectAndAuthenticate(candidate, port, static_cast<unsigned>(type));
      NetworkState::reportSuccess(server);
      return;
    } catch (const VORNException& e) {
      NetworkState::reportFailure(server);
      const bool confOrFips = dynamic_cast<const vorn::ConfFileException*>(&e) != nullptr ||
                              dynamic_cast<const vorn::FipsNonCompliantException*>(&e) != nullptr;
      if (confOrFips && getADAgent(false, true) == nullptr) throw;
      if (isKerberosCode(e, KRB5KDC_ERR_PREAUTH_FAILED))
        VORN_THROW(BaseException, vorn::BASE_INVALID_PASSWORD, "bad password");
      if (isKerberosCode(e, KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN))
        VORN_THROW(BaseException, vorn::BASE_INVALID_USER, "unknown user");
      if (isFatalKerberosError(e)) throw;
      if (dynamic_cast<const KerberosException*>(&e) != nullptr)
        saved.save(e);
      else if (isLdapCode(e, LDAP_STRONG_AUTH_REQUIRED))
        throw;
      else
        saved.saved = false;
      AD_DIAG("connectToServiceInDomain: Failed to connect to %s: %s; tryPreferredServerOnly:%d.",
              candidate.toString().c_str(), e.what(), tryPreferredServerOnly ? 1 : 0);
      if (tryPreferredServerOnly) throw;
    }
  } else {
    AD_DIAG("Skipping connection to server since not specified.");
    saved.saved = false;
  }

  std::list<HostPort> list;
  try {
    NetworkState::getDCsForDomain(domain, type, list, 0, false);
  } catch (const std::exception& e) {
    AD_DIAG("getDCsForDomain %s failed: %s", domain.c_str(), e.what());
  }
  if (list.empty()) {
    if (saved.saved) {
      AD_DIAG("Skipping connection to site controller because we didn't find any others");
      saved.rethrow();
    }
    VORN_THROW(BaseException, vorn::BASE_NOT_FOUND, "Cannot resolve %s service providers for '%s'. Check DNS.",
               serviceWord(type).c_str(), domain.c_str());
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Attempting to connect to a %s in site '%s'", serviceLabel(type).c_str(),
           site.c_str());
  try {
    connectToList(list, port, type);
  } catch (const BaseException&) {
    throw;
  } catch (const KerberosException& e) {
    saved.save(e);
    saved.rethrow();
  } catch (const VORNException& e) {
    if (isLdapCode(e, LDAP_STRONG_AUTH_REQUIRED)) throw;
    if (saved.saved) saved.rethrow();
    VORN_THROW(LDAPException, LDAP_CONNECT_ERROR, "reconnect failed");
  }
  AD_DIAG("Connected to %s in preferred site.", serviceLabel(type).c_str());
}

void ADBinding::connectToList(std::list<HostPort>& list, int port, ServiceType type) {
  bool unknownUser = false;
  for (std::list<HostPort>::iterator it = list.begin(); it != list.end(); ++it) {
    try {
      connectAndAuthenticate(*it, port, static_cast<unsigned>(type));
      NetworkState::reportSuccess(it->host);
      return;
    } catch (const VORNException& e) {
      NetworkState::reportFailure(it->host);
      if (isKerberosCode(e, KRB5KDC_ERR_PREAUTH_FAILED))
        VORN_THROW(BaseException, vorn::BASE_INVALID_PASSWORD, "bad password");
      if (isFatalKerberosError(e)) throw;
      VORN_LOG(logger(), vorn::Logger::DEBUG, "connectToList: Failed to connect to %s: %s", it->toString().c_str(),
               e.what());
      if (isKerberosCode(e, KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN) || isKerberosCode(e, KRB5KRB_AP_ERR_BAD_INTEGRITY))
        unknownUser = true;
      if (std::next(it) == list.end()) {
        if (unknownUser) VORN_THROW(BaseException, vorn::BASE_INVALID_USER, "unknown user");
        throw;
      }
    }
  }
}

void ADBinding::connectAndAuthenticate(const HostPort& candidate, int port, unsigned type) {
  if (type > static_cast<unsigned>(ServiceType::GC)) {
    VORN_LOG(logger(), vorn::Logger::WARN, "Connecting to Service Without authentication");
    return;
  }
  vorn::Lock guard(m_mutex);
  connectToServer(candidate, port);
  kerbAuthenticate();
  m_connectTime = ::time(nullptr);
  m_mixedMode = false;
  if (!m_domainLevelW2K) return;
  try {
    const char* attrs[] = {"nTMixedDomain", nullptr};
    vorn::ADObject root = LDAPBinding::fetch(getDefaultBase(), attrs, "(objectclass=*)", false);
    m_mixedMode = !root.isNull() && root.getInt("nTMixedDomain", 0) != 0;
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Error accessing root naming context for mmixed mode check: %s", e.what());
    m_mixedMode = false;
  }
  if (m_mixedMode && !gMixedModeNoticed.exchange(true))
    VORN_LOG(logger(), vorn::Logger::INFO, "Domain %s running in NT mixed mode.  Performance may be degraded",
             getDomain().c_str());
}

void ADBinding::connectToServer(const HostPort& candidate, int port) {
  std::string target = candidate.toString();
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Connecting to %s", target.c_str());
  if (m_ld) disconnect();
  vorn::DCInfoPtr record = NetworkState::getDCInfo(candidate.host, false);
  if (record) {
    target = !record->address.empty() ? record->address : !candidate.address.empty() ? candidate.address : candidate.host;
    if (candidate.port != HostPort::NO_PORT) target += ":" + std::to_string(candidate.port);
  }
  (void)port;
  // Opens the handle with the binding's time-outs, protocol version,
  // referrals off and SASL settings.
  LDAPBinding::connectToServer(target);
  try {
    vorn::ADObject rootDSE;
    try {
      rootDSE = LDAPBinding::fetch("", nullptr, "(objectclass=*)", false);
    } catch (const VORNException& e) {
      VORN_LOG(logger(), vorn::Logger::INFO, "ConnectToServer: fetch(\"\") from %s failed (Reason: %s)",
               target.c_str(), e.what());
      if (!isLdapCode(e, LDAP_SERVER_DOWN) && !isLdapCode(e, LDAP_TIMEOUT)) throw;
      LDAPTimeoutExtender longer(this);
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Retrying fetch(\"\") after failure: %s", e.what());
      try {
        rootDSE = LDAPBinding::fetch("", nullptr, "(objectclass=*)", false);
      } catch (const VORNException& again) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Second attempt at fetch(\"\") failed: %s", again.what());
        NetworkState::flushDC(candidate.host);
        throw;
      }
    }
    std::string base = rootDSE.isNull() ? std::string() : rootDSE.getString("defaultNamingContext", "");
    setDefaultBase(base);
    std::string connected = vorn::DN::DNToDomain(base);
    if (m_domain.empty() || m_domain == "$" || m_gc)
      m_domain = connected;
    else if (m_domain != connected)
      VORN_THROW(vorn::BadDataException, 0, "Connected to wrong domain. Expected %s, connected to %s",
                 m_domain.c_str(), connected.c_str());
    m_domainLevelW2K = rootDSE.getInt("domainFunctionality", 0) == 0;
    m_dcFunctionality = rootDSE.getInt("domainControllerFunctionality", 0);
    m_domainFunctionality = rootDSE.getInt("domainFunctionality", 0);
    m_forestFunctionality = rootDSE.getInt("forestFunctionality", 0);
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Connected root=%s, domain=%s functionality=%d", base.c_str(),
             m_domain.c_str(), m_domainFunctionality);

    vorn::LdapControlHolder extendedDn;
    int rc = ldap_control_create(EXTENDED_DN_OID, 1, nullptr, 1, extendedDn.out());
    LDAPControl* controls[] = {extendedDn.get(), nullptr};
    if (rc == LDAP_SUCCESS) rc = ldap_set_option(m_ld.get(), LDAP_OPT_SERVER_CONTROLS, controls);
    if (rc != LDAP_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "set extended DN");
    setSDFlags(m_sdFlags != 0 ? m_sdFlags : DEFAULT_SD_FLAGS);

    vorn::Lock own(m_ownMutex);
    setServer(candidate.host);
    std::memset(&m_peerAddress, 0, sizeof m_peerAddress);
    int fd = -1;
    socklen_t length = sizeof m_peerAddress;
    if (ldap_get_option(m_ld.get(), LDAP_OPT_DESC, &fd) == LDAP_OPT_SUCCESS && fd >= 0)
      ::getpeername(fd, reinterpret_cast<struct sockaddr*>(&m_peerAddress), &length);
    if (logger() && logger()->isEnabled(vorn::Logger::DEBUG)) {
      char text[INET_ADDRSTRLEN] = {0};
      const char* shown = m_peerAddress.sin_family == AF_INET &&
                                  ::inet_ntop(AF_INET, &m_peerAddress.sin_addr, text, sizeof text) != nullptr
                              ? text
                              : "EMPTY!";
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Address of %s is %s", candidate.host.c_str(), shown);
    }
  } catch (const std::exception&) {
    disconnect();
    throw;
  }
}

bool ServerInDomain(const std::string& server, const std::string& domain) {
  bool answer = false;
  if (!server.empty()) {
    try {
      vorn::DCInfoPtr record = NetworkState::getDCInfo(server, true);
      answer = record && record->up && vorn::toUpper(domain) == vorn::toUpper(record->domain);
    } catch (const VORNException& e) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "ServerInDomain: getDCInfo Exception %s", e.what());
    }
  }
  if (!answer)
    VORN_LOG(logger(), vorn::Logger::DEBUG, "ServerInDomain: Server %s does not host AD domain %s", server.c_str(),
             domain.c_str());
  return answer;
}

// ---- the Kerberos bind

void ADBinding::getPasswordCreds() {
  KerberosContextHolder ctx = m_context->clone();
  KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{ctx.context});
  krb5_error_code rc = krb5_parse_name(ctx.context, m_userPrincipal.c_str(), vorn::outPtr(principal));
  if (rc != 0) throwKerberos(rc, std::string("parse name:") + KerberosErrorMessage(rc));
  KerberosCreds creds(ctx.context);
  std::string password(*m_password);
  std::string salt;
  rc = getCredentialsByName(ctx.context, m_userPrincipal.c_str(), password, &creds.creds, salt, nullptr, nullptr,
                            m_domain.c_str(), TICKET_LIFETIME, nullptr);
  vorn::wipeString(password);
  if (rc != 0) throwKerberos(rc, KerberosErrorText(rc, "get creds"));
  KerberosCCache cache(ctx.context);
  rc = krb5_cc_resolve(ctx.context, m_ccacheName.c_str(), &cache.cache);
  if (rc != 0) throwKerberos(rc, std::string("resolve ccache:") + KerberosErrorMessage(rc));
  cache.closeOnRelease = true;
  rc = krb5_cc_initialize(ctx.context, cache.cache, principal.get());
  if (rc != 0) throwKerberos(rc, std::string("initialize ccache:") + KerberosErrorMessage(rc));
  rc = krb5_cc_store_cred(ctx.context, cache.cache, &creds.creds);
  if (rc != 0) throwKerberos(rc, std::string("store creds:") + KerberosErrorMessage(rc));
}

void ADBinding::kerbAuthenticate() {
  KerberosContextHolder ctx = m_context->clone();
  if (m_password != nullptr) {
    getPasswordCreds();
  } else if (!m_ccacheName.empty()) {
    KerberosCCache cache(ctx.context);
    KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{ctx.context});
    // A cache without a principal leaves the user unnamed: the bind itself
    // reports why it cannot use the cache.
    if (krb5_cc_resolve(ctx.context, m_ccacheName.c_str(), &cache.cache) == 0) {
      cache.closeOnRelease = true;
      if (krb5_cc_get_principal(ctx.context, cache.cache, vorn::outPtr(principal)) == 0) {
        KrbUnparsedNamePtr name(nullptr, KrbUnparsedNameDeleter{ctx.context});
        krb5_error_code rc = krb5_unparse_name(ctx.context, principal.get(), vorn::outPtr(name));
        if (rc != 0) throwKerberos(rc, KerberosErrorText(rc, "unparse name"));
        m_userPrincipal = name.get();
      }
    }
  }
  std::string server = LDAPBinding::getServer();
  std::string target = "ldap/" + server + (m_domain.empty() ? std::string() : "@" + m_domain);
  std::string secprops = "GSSAPI_CRED_CACHE_NAME=" + m_ccacheName + ",GSSAPI_ZAV_TARGET_NAME=" + target;
  int optionRc = ldapext_set_option(m_ld.get(), LDAP_OPT_X_SASL_SECPROPS, secprops.c_str());
  if (optionRc != LDAP_OPT_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), optionRc, "set SASL properties");
  void* userData = nullptr;
  krb5_get_context_user_data(ctx.context, &userData);
  ldapext_set_option(m_ld.get(), LDAP_OPT_X_SASL_KRB5_USER_DATA, userData);

  bool temporaryCallbacks = false;
  if (m_gicCallback == nullptr && m_password != nullptr) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "get credential callback is not provided");
    m_gicCallback = gic_with_password_callback;
    m_gicData.reset(new Shredder(*m_password));
    m_gicCopy = gic_shredder_callback_data_copy_function;
    m_gicFree = gic_shredder_callback_data_free_function;
    temporaryCallbacks = true;
  }
  ldapext_set_option(m_ld.get(), LDAP_OPT_X_SASL_GIC_CALLBACK, reinterpret_cast<void*>(m_gicCallback));
  ldapext_set_option(m_ld.get(), LDAP_OPT_X_SASL_GIC_DATA, m_gicData.get());
  ldapext_set_option(m_ld.get(), LDAP_OPT_X_SASL_GIC_DATA_COPY, reinterpret_cast<void*>(m_gicCopy));
  ldapext_set_option(m_ld.get(), LDAP_OPT_X_SASL_GIC_DATA_FREE, reinterpret_cast<void*>(m_gicFree));
  {
    EnctypeList types(ctx.context);
    if (krb5_get_tgs_ktypes(ctx.context, nullptr, &types.types) == 0 && types.types != nullptr)
      ldapext_set_option(m_ld.get(), LDAP_OPT_X_SASL_ENCTYPES, types.types);
  }
  setSaslProtection();
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Performing LDAP binding with GSSAPI mechanisms to server - %s",
           server.c_str());
  int rc = ldapext_sasl_interactive_bind_s(m_ld.get(), nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET);
  if (m_password != nullptr) {
    vorn::wipeAndDeleteString(m_password);
    m_password = nullptr;
  }
  if (temporaryCallbacks) {
    m_gicData.reset();
    m_gicCallback = nullptr;
    m_gicCopy = nullptr;
    m_gicFree = nullptr;
    for (int option : {LDAP_OPT_X_SASL_GIC_CALLBACK, LDAP_OPT_X_SASL_GIC_DATA, LDAP_OPT_X_SASL_GIC_DATA_COPY,
                       LDAP_OPT_X_SASL_GIC_DATA_FREE})
      ldapext_set_option(m_ld.get(), option, nullptr);
  }
  if (rc == LDAP_SUCCESS) {
    audit(AUDIT_BIND_OK, m_userPrincipal, target, nullptr);
    return;
  }
  if (rc == LDAP_X_KERBEROS_ERROR) {
    int code = 0;
    ldapext_get_option(m_ld.get(), LDAP_OPT_X_KERBEROS_ERROR, &code);
    std::string error = std::string(": ") + KerberosErrorMessage(code);
    audit(AUDIT_BIND_FAILED, m_userPrincipal, target, &error);
    throwKerberos(code, vorn::formatMessage("SASL bind to %s - GSSAPI Mechanism with Kerberos error \"%s\"",
                                            target.c_str(), error.c_str()));
  }
  std::string error = ldap_err2string(rc);
  audit(AUDIT_BIND_FAILED, m_userPrincipal, target, &error);
  VORN_THROW(LDAPException, rc, "SASL bind to %s - GSSAPI Mechanism with LDAP error \"%s\"", target.c_str(),
             error.c_str());
}

// ---- operations

namespace {
// Holds the binding mutex, connects on demand and, for a change, insists on
// a writable server.
class OperationScope {
 public:
  OperationScope(ADBinding& binding, bool changes) : m_lock(binding.bindingMutex()) {
    if (!binding.isConnected()) binding.connect("", "", false);
    if (changes && !binding.isWritable())
      VORN_THROW(LDAPException, 0, "The DC %s is not writable", binding.getServer().c_str());
  }

 private:
  vorn::Lock m_lock;
};
}  // namespace

vorn::ADObject ADBinding::fetch(const std::string& dn, const char** attributes, const std::string& filter,
                                bool keepExtendedDN) {
  OperationScope scope(*this, false);
  return LDAPBinding::fetch(dn, attributes, filter, keepExtendedDN);
}

vorn::ADObjectList ADBinding::search(const std::string& filter, const std::string& base, const char** attributes,
                                     int scope, int sizeLimit, bool keepExtendedDN, bool firstPageOnly) {
  OperationScope op(*this, false);
  return LDAPBinding::search(filter, base, attributes, scope, sizeLimit, keepExtendedDN, firstPageOnly);
}

vorn::ADObjectList ADBinding::children(vorn::ADObject& parent, const char** attributes) {
  OperationScope scope(*this, false);
  return LDAPBinding::children(parent, attributes);
}

void ADBinding::getAttributeValues(vorn::ADObject& object, const std::string& name, bool keepExtendedDN) {
  OperationScope scope(*this, false);
  LDAPBinding::getAttributeValues(object, name, keepExtendedDN);
}

void ADBinding::add(vorn::ADObject& object) {
  OperationScope scope(*this, true);
  LDAPBinding::add(object);
}

void ADBinding::rename(vorn::ADObject& object, const std::string& newName) {
  OperationScope scope(*this, true);
  LDAPBinding::rename(object, newName);
}

void ADBinding::update(vorn::ADObject& object, int operation) {
  OperationScope scope(*this, true);
  LDAPBinding::update(object, operation);
}

void ADBinding::remove(vorn::ADObject& object, bool treeDelete) {
  OperationScope scope(*this, true);
  LDAPBinding::remove(object, treeDelete);
}

void ADBinding::move(vorn::ADObject& object, const std::string& newParent) {
  OperationScope scope(*this, true);
  LDAPBinding::move(object, newParent);
}

bool ADBinding::isWritable() {
  vorn::DCInfoPtr record = NetworkState::getDCInfo(getServer(), true);
  return record && (record->dsFlags & DS_WRITABLE_FLAG) != 0;
}

void connectToWritable(ADBinding& binding) {
  const bool gc = binding.isGC();
  const ServiceType type = gc ? ServiceType::GC : ServiceType::LDAP;
  const std::string label = gc ? "GC" : "domain controller";
  const std::string labels = gc ? "GCs" : "domain controllers";
  const std::string server = binding.getServer();
  std::string target;
  if (!server.empty()) {
    vorn::DCInfoPtr record = NetworkState::getDCInfo(server, true);
    if (!record)
      VORN_LOG(logger(), vorn::Logger::DEBUG, "ConnectToWritable: Cannot contact perferred server %s", server.c_str());
    else if ((record->dsFlags & DS_WRITABLE_FLAG) == 0)
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Preferred server %s is not writable", server.c_str());
    else if (gc && (record->dsFlags & DS_GC_FLAG) == 0)
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Preferred server %s is not a GC", server.c_str());
    else if ((record->dsFlags & DS_LDAP_FLAG) == 0)
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Preferred server %s is not an LDAP server", server.c_str());
    else if (NetworkState::checkGoodDC(type, record, true)) {
      target = server;
      VORN_LOG(logger(), vorn::Logger::DEBUG, "connectToWritable: connecting to server: %s.", server.c_str());
    } else {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Preferred server %s is not a good server", server.c_str());
    }
  }
  if (target.empty()) {
    if (!server.empty()) VORN_LOG(logger(), vorn::Logger::DEBUG, "Checking if there is a writable %s.", label.c_str());
    std::list<HostPort> list;
    try {
      NetworkState::getDCsForDomain(binding.getDomain(), type, list, WRITABLE, false);
    } catch (const std::exception& e) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to get writable %s via getDCsForDomain: %s", labels.c_str(),
               e.what());
      list.clear();
    }
    if (list.empty()) VORN_THROW(vorn::NotFoundException, 0, "No writable %s found.", labels.c_str());
    target = list.front().host;
    vorn::DCInfoPtr record = NetworkState::getDCInfo(target, true);
    if (record && vorn::toUpper(record->domain) == vorn::toUpper(binding.getDomain()))
      NetworkState::setForcedKdc(binding.getDomain(), target);
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Attempting bind to writable %s: %s", label.c_str(), target.c_str());
  if (target != binding.getServer())
    binding.connect(target, "", false);
  else if (!binding.isConnected())
    binding.connect("", "", false);
  if (!binding.isWritable()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "DoubleCheck: The new preferred server %s is not writable.",
             binding.getServer().c_str());
    VORN_THROW(vorn::NotFoundException, 0, "Did not connect to a writable %s!", label.c_str());
  }
}

void disableAccount(ADBinding& binding, vorn::ADObject& entry) {
  int control = entry.getInt("userAccountControl", 0);
  if ((control & UF_ACCOUNTDISABLE) != 0) return;
  vorn::ADObject change(entry.dn());
  change["userAccountControl"] = control | UF_ACCOUNTDISABLE;
  binding.update(change, -1);
}

void removeSubtree(ADBinding& binding, vorn::ADObject& root, bool disableRoot) {
  const std::string rootDn = root.dn();
  const char* attrs[] = {"userAccountControl", nullptr};
  std::string site, dc;
  try {
    site = vorn::loadSetting("site");
    dc = NetworkState::getDCForDomain("", ServiceType::LDAP, false, "", false);
  } catch (...) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "no settings");
    site.clear();
    dc.clear();
  }
  // Declared before the second binding, so that it goes after it.
  std::unique_ptr<PrivateCCache> machineCache;
  std::unique_ptr<ADBinding> machine;
  if (root.attributeExists("objectClass") && root["objectClass"].contains("computer")) {
    MachineCredsLoader loader = MACHINE_CREDS_LOADER.valueOr(loadMachineCredsFromKeytab);
    if (loader == nullptr)
      VORN_THROW(BaseException, 0, "No machine credentials available to remove the subtree of %s", rootDn.c_str());
    // The machine's tickets go into a private cache of their own, so the
    // caller's cache keeps its tickets and the binding its identity.
    machineCache.reset(new PrivateCCache(makeMemoryCCacheName(&machineCache), binding.getKerberosContext(),
                                         boost::shared_ptr<KerberosContext>()));
    const std::string name = makeMemoryCCacheName(&machineCache);
    loader(binding.getKerberosContext(), name, MACHINE_TICKET_LIFETIME);
    machine.reset(new ADBinding(binding.getDomain().c_str(), name.c_str(), binding.isGC(), dc.c_str(), site.c_str(),
                                nullptr));
  }
  ADBinding& deleter = machine ? *machine : binding;
  for (;;) {
    vorn::ADObjectList entries = binding.search("(objectclass=*)", rootDn, attrs, LDAP_SCOPE_SUBTREE, 0, false, false);
    if (entries.isNull() || entries.empty()) break;
    bool complete = true;
    int deleted = 0;
    std::unique_ptr<LDAPException> refused;
    for (vorn::ADObjectList::iterator it = entries.begin(); it != entries.end(); ++it) {
      if (it->dn() != rootDn) {
        try {
          deleter.remove(*it, false);
          ++deleted;
        } catch (const LDAPException& e) {
          if (e.rc() != LDAP_NOT_ALLOWED_ON_NONLEAF) throw;
          complete = false;
          refused.reset(new LDAPException(e));
        }
      } else if (disableRoot) {
        if (entries.size() == 1)
          disableAccount(binding, *it);
        else
          complete = false;
      }
    }
    if (complete) break;
    // Entries the server keeps refusing (children the search cannot see)
    // would make the passes go on for ever.
    if (deleted == 0 && refused) throw LDAPException(*refused);
  }
}
