// The password logon with its anti-spoofing test, the saved user keys and
// the user password change.
#include "juvo/base/include/aduserauth.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "juvo/base/include/MemoryCCache.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/krb5conf.h"
#include "juvo/base/include/krb5keytab.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/feature.h"
#include "juvo/util/include/kcrypt.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/syshealth.h"
#include "juvo/util/include/utf8.h"
#include "krb5-ext/include/context_ext.h"

namespace vorn {

KCrypt* SecretStoreImpl::g_crypt = nullptr;

SecretStoreImpl::~SecretStoreImpl() { wipeMlockString(secret); }

KCrypt& SecretStoreImpl::cipher() {
  if (g_crypt == nullptr) g_crypt = new KCrypt("aes256-cts", std::string(), 7);
  return *g_crypt;
}

SecretStore::~SecretStore() {}

SecretAccess::~SecretAccess() {}

}  // namespace vorn

const vorn::LoggerPtr& userAuthLogger() {
  static const vorn::KeptLogger* kept = new vorn::KeptLogger("base.adagent.user");
  return kept->get();
}

void throwKerberosStep(krb5_error_code rc, const char* step) {
  VORN_THROW(KerberosException, rc, "%s:%s", step, KerberosErrorMessage(rc));
}

namespace {

const char* const VALIDATE_KDC = "kelvard.validate.kdc";
const int YEAR_LIFETIME = 31536000;
const int CHANGEPW_LIFETIME = 300;
const int32_t PASSWORD_CHANGED_EXPIRY = 1209600;  // 14 days
const int ENCTYPE_CAPACITY = 17;                  // 16 types and the terminating 0
const int ARCFOUR_HMAC = 23;
// The length of the key-block image in front of a saved key.
const size_t SECRET_HEADER = 16;

[[noreturn]] void throwKdcUnavailable(krb5_error_code rc) {
  VORN_THROW(BaseException, vorn::BASE_NETWORK_ERROR, "%s", KerberosErrorText(rc, "KDC unavailable").c_str());
}

// The calling thread's forced KDC and kpasswd pins are cleared when the
// scope ends, whichever way.
struct KPasswdPin {
  explicit KPasswdPin(ADAgent* agent) : agent(agent) {}
  ~KPasswdPin() { agent->resetKPasswdServer(); }
  KPasswdPin(const KPasswdPin&) = delete;
  KPasswdPin& operator=(const KPasswdPin&) = delete;
  ADAgent* agent;
};

// The masked map key of (principal, enctype).
std::string maskedKey(const std::string& mask, const std::string& principal, int enctype) {
  std::string key = principal + std::to_string(enctype);
  for (size_t i = 0; i < key.size() && !mask.empty(); ++i) key[i] = static_cast<char>(key[i] ^ mask[i % mask.size()]);
  return key;
}

void putWord(vorn::MlockString& out, uint32_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

uint32_t getWord(const vorn::MlockString& in, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, in.data() + offset, sizeof value);
  return value;
}

std::string saltOf(vorn::ADObject& user) { return user.getString(VORN_USER_SALT, ""); }

// The user's domain: the domain of its DN in upper case.
std::string userDomain(vorn::ADObject& user) {
  return vorn::toUpper(vorn::DN::DNToDomain(user.getString(AD_DN, "")));
}

}  // namespace

// ---- password logon

vorn::ADObject ADAgent::getPlainTextUser(const std::string& name, const std::string& password, vorn::ADObject& user,
                                         krb5_creds* creds) {
  const std::string principal = getKerberosName(name, user);
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Getting user (user & pw) %s ", principal.c_str());
  const std::string domain = userDomain(user);

  bool reachable = IsDnsAlive() && started && dcBinding != nullptr && dcBinding->isConnectedMode();
  if (reachable && domain != vorn::toUpper(joinedDomain) && !isOutBoundTrustUser(user, true)) {
    VARedarBinding* binding = nullptr;
    try {
      binding = getBinding(domain);
    } catch (const VORNException&) {
      binding = nullptr;
    }
    reachable = binding != nullptr && binding->verifyConnectedMode();
  }
  if (!reachable) {
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG,
             "binding state indicates user or joined KDC is unreachable: failing over to cache");
    throwKdcUnavailable(KRB5_KDC_UNREACH);
  }

  KerberosContextHolder context = krbContext->clone();
  std::string salt = saltOf(user);
  int expiry = -1;
  const krb5_error_code rc = getCredentialsByName(context.context, principal.c_str(), password, creds, salt, nullptr,
                                                  &expiry, nullptr, YEAR_LIFETIME, nullptr);
  if (rc != 0) {
    // The revoked and expired answers are judged on a fresh copy of the user.
    auto refresh = [&]() {
      int32_t ops = 271;
      vorn::ADObject fresh = find(user.getString(AD_DN, ""), vorn::UserObjectHelper::getAttributes(), &ops);
      if (!fresh.isNull()) user = fresh;
    };
    switch (rc) {
      case KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN:
      case KRB5KRB_AP_ERR_BAD_INTEGRITY:
        VORN_THROW(BaseException, vorn::BASE_INVALID_USER, "unknown user");
      case KRB5KDC_ERR_CLIENT_REVOKED: {
        refresh();
        std::string reason;
        const int code = mapKrbRevokedError(user, reason);
        if (code == vorn::BASE_UNKNOWN_ERROR) {
          VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG,
                   "Found nothing wrong with user account for '%s' (Replication delay?). Throwing the original "
                   "Kerberos Revoke Exception",
                   user.getString(AD_DN, "").c_str());
          throwKerberosStep(rc, "check password");
        }
        VORN_THROW(BaseException, code, "%s", reason.c_str());
      }
      case KRB5KDC_ERR_KEY_EXP:
        refresh();
        vorn::UserObjectHelper::updatePasswordTimes(user, dcCache, 0);
        VORN_THROW(BaseException, vorn::BASE_PASSWORD_EXPIRED, "password expired");
      case KRB5KDC_ERR_PREAUTH_FAILED:
        VORN_THROW(BaseException, vorn::BASE_INVALID_PASSWORD, "bad password");
      case KRB5KDC_ERR_SVC_UNAVAILABLE:
        VORN_LOG(userAuthLogger(), vorn::Logger::WARN,
                 "The KDC returned KDC_ERR_SVC_UNAVAILABLE, the most likely cause of this is that the KDC cannot "
                 "reach a global catalog");
        throwKdcUnavailable(rc);
      case KRB5_KDC_UNREACH:
      case KRB5_REALM_CANT_RESOLVE:
        throwKdcUnavailable(rc);
      default:
        throwKerberosStep(rc, "check password");
    }
  }
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Username/password are OK");

  // Salt, key and password times are the answering KDC's: they are kept only
  // once that KDC has proved to know the host's key (when the test runs).
  auto keep = [&]() {
    if (!salt.empty() && salt != saltOf(user)) user[VORN_USER_SALT] = salt;
    saveUserAuthInfo(principal, getEncTypeFromCreds(context.context, creds), password, salt, false);
    vorn::UserObjectHelper::updatePasswordTimes(user, nullptr, expiry);
  };

  const bool escalation = msPamPrivEscalationFeatureEnabled();
  if (!escalation && !vorn::Props()->getBool(VALIDATE_KDC, true)) {
    keep();
    return user;
  }
  krb5_set_default_realm(context.context, joinedDomain.c_str());
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Setting default TGS etypes to kerberos context ....");
  krb5_enctype types[ENCTYPE_CAPACITY] = {};
  getKrb5EncList(types, ENCTYPE_CAPACITY, "");
  krb5_set_default_tgs_enctypes(context.context, types);
  if (!password.empty()) {
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Setting get init cred callback for verify credentials...");
    Shredder secret(password);
    krb5_set_gic_callback(context.context, gic_with_password_callback, &secret,
                          gic_shredder_callback_data_copy_function, gic_shredder_callback_data_free_function);
  }
  vorn::ScopedKrb5Ticket ticket;
  ticket.context = context.context;
  try {
    verifyCredentials(context.context, creds, ticket);
  } catch (const KerberosException& e) {
    if (e.rc() == KRB5_REALM_CANT_RESOLVE || e.rc() == KRB5_KDC_UNREACH) throwKdcUnavailable(e.rc());
    if (escalation && e.rc() == KRB5KRB_AP_ERR_TKT_EXPIRED)
      VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG,
               "TGT for user %s has very short lifetime, and failed to while verify credential.", principal.c_str());
    SetSubSystemHealth(vorn::SYS_HEALTH_PWD_VERIFY, e, "Verify credentials");
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Unable to verify user's credentials: %s", e.what());
    throw;
  } catch (const VORNException& e) {
    SetSubSystemHealth(vorn::SYS_HEALTH_PWD_VERIFY, e, "Verify credentials");
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Unable to verify user's credentials: %s", e.what());
    throw;
  }
  ResetSubSystemHealth(vorn::SYS_HEALTH_PWD_VERIFY);
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Credentials passed spoofing test.");
  keep();
  if (ticket.ticket != nullptr) {
    vorn::PacUpdateOptions options;
    options.SkipValidation = false;
    options.updateGroups = vorn::UserObjectHelper::usePacForGroups(user);
    options.updateGroupsPkinit = false;
    options.PACTktExpTimeOp = escalation ? vorn::PacUpdateOptions::OP_UPDATE : vorn::PacUpdateOptions::OP_DELETE;
    options.tktExpTime = static_cast<int32_t>(creds->times.endtime);
    int ops = 7;
    parsePACInfo(user, ticket, options, &ops);
  }
  return user;
}

void ADAgent::verifyCredentials(krb5_context ctx, krb5_creds* creds, vorn::ScopedKrb5Ticket& ticket) {
  vorn::Properties* props = vorn::Props();
  if (!msPamPrivEscalationFeatureEnabled() && !props->getBool(vorn::PN::KRB5_VERIFY_CREDENTIALS, true)) {
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Ignore the verification of user's credentials.");
    return;
  }
  const std::string hostName = joinedHostName();
  const std::string serverName = "host/" + hostName;
  if (creds == nullptr || creds->client == nullptr) throwKerberosStep(KRB5_PARSE_MALFORMED, "parse client name");
  KrbPrincipalPtr server(nullptr, KrbPrincipalDeleter{ctx});
  krb5_error_code rc = krb5_parse_name(ctx, serverName.c_str(), vorn::outPtr(server));
  if (rc != 0) throwKerberosStep(rc, "parse server name");

  MemoryCCache cache(ctx, creds->client);
  cache.store(creds);
  const bool allowWeak = props->getBool(vorn::PN::KRB5_ALLOW_WEAK_KEYS, false);

  krb5_creds request;
  std::memset(&request, 0, sizeof request);
  request.client = creds->client;
  request.server = server.get();
  KrbCredsPtr service(nullptr, KrbCredsDeleter{ctx});
  for (int attempt = 0; attempt < 2; ++attempt) {
    rc = krb5_get_credentials(ctx, 0, cache.cache, &request, vorn::outPtr(service));
    if (rc != KRB5DES_WEAK_KEY || attempt == 1) break;
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "krb5_get_credentials 'Weak Key' error - trying again");
  }
  if (rc != 0) {
    if (rc == KRB5DES_WEAK_KEY && allowWeak) {
      VORN_LOG(userAuthLogger(), vorn::Logger::INFO, "Skipping verify credentials because we are allowing 'Weak Key' errors\n");
      return;
    }
    if (rc == KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN)
      VORN_LOG(userAuthLogger(), vorn::Logger::WARN,
               "Can't find service %s/%s.  Run sarvil --diag to check for multiple computer accounts with the same "
               "SPN. Check that the local computer's Active Directory object's servicePrincipalName value has not "
               "been deleted.  Check for replication errors.",
               "host", hostName.c_str());
    VORN_THROW(KerberosException, rc, "%s", KerberosErrorText(rc, "while getting service credentials").c_str());
  }
  if (!service) {
    // A test that got no ticket proved nothing about the KDC.
    VORN_LOG(userAuthLogger(), vorn::Logger::WARN, "verifyCredentials: Unexpected missing host credentials");
    throwKerberosStep(KRB5_NO_TKT_SUPPLIED, "get service credentials");
  }

  krb5_data request_bytes;
  std::memset(&request_bytes, 0, sizeof request_bytes);
  {
    KrbAuthContextPtr auth(nullptr, KrbAuthContextDeleter{ctx});
    rc = krb5_auth_con_init(ctx, vorn::outPtr(auth));
    if (rc != 0) throwKerberosStep(rc, "auth_con_init");
    krb5_auth_context authContext = auth.get();
    rc = krb5_mk_req_extended(ctx, &authContext, 0, nullptr, service.get(), &request_bytes);
    // The request holds what it needs of the ticket: it goes before the
    // authentication context does.
    service.reset();
  }
  if (rc != 0) {
    if (rc == KRB5DES_WEAK_KEY && allowWeak) {
      VORN_LOG(userAuthLogger(), vorn::Logger::INFO,
               "Skipping verify credentials because krb5_mk_req_extended returns 'Weak Key' error\n");
      return;
    }
    throwKerberosStep(rc, "mk_req_extended");
  }
  KerberosData apreq;
  apreq.data = request_bytes;

  KrbKeytabPtr keytab(nullptr, KrbKeytabDeleter{ctx});
  const std::string ktName = KeytabName();
  rc = krb5_kt_resolve(ctx, ktName.c_str(), vorn::outPtr(keytab));
  if (rc != 0) VORN_THROW(vorn::IOException, rc, "Cannot open ktab %s", ktName.c_str());
  KrbAuthContextPtr reader(nullptr, KrbAuthContextDeleter{ctx});
  rc = krb5_auth_con_init(ctx, vorn::outPtr(reader));
  if (rc != 0) throwKerberosStep(rc, "auth_con_init");
  krb5_auth_con_setflags(ctx, reader.get(), 0);
  krb5_ticket* decoded = nullptr;
  krb5_auth_context readerContext = reader.get();
  rc = krb5_rd_req(ctx, &readerContext, &apreq.data, nullptr, keytab.get(), nullptr, &decoded);
  if (rc != 0) {
    if (rc == KRB5DES_WEAK_KEY && allowWeak) {
      VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Ignoring krb5_rd_req 'Weak Key' return code");
      return;
    }
    throwKerberosStep(rc, "rd_req");
  }
  if (ticket.owned && ticket.ticket != nullptr) krb5_free_ticket(ticket.context, ticket.ticket);
  ticket.ticket = decoded;
  ticket.context = ctx;
  ticket.owned = true;
}

// ---- saved user keys

bool ADAgent::saveUserAuthInfoRequired() {
  const bool renewal = vorn::Props()->getBool(vorn::PN::KRB5_INFINITE_RENEWAL, false);
  const bool escalation = msPamPrivEscalationFeatureEnabled();
  const bool result = renewal || escalation;
  VORN_LOG(userAuthLogger(), vorn::Logger::TRACE,
           "Save auth info: %d (Infinite Renewal Enabled:%d; MS Pam Priv Escalation Feature Enabled: %d)", result,
           renewal, escalation);
  return result;
}

void ADAgent::saveUserAuthInfo(const std::string& principal, int enctype, const std::string& password,
                               const std::string& salt, bool force) {
  if (!force && !saveUserAuthInfoRequired()) return;
  KerberosContextHolder context = krbContext->clone();
  KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{context.context});
  const krb5_error_code rc = krb5_parse_name(context.context, principal.c_str(), vorn::outPtr(client));
  if (rc != 0) throwKerberosStep(rc, "krb5_parse_name");

  KerberosData saltData;
  saltData.wipeOnFree = true;
  if (!salt.empty()) {
    saltData.data.data = static_cast<char*>(std::malloc(salt.size()));
    if (saltData.data.data == nullptr) VORN_THROW(vorn::AllocationFailedException, ENOMEM, "malloc(salt)");
    std::memcpy(saltData.data.data, salt.data(), salt.size());
    saltData.data.length = static_cast<unsigned>(salt.size());
  } else if (enctype != ARCFOUR_HMAC) {
    getSalt(context.context, client.get(), saltData);
  }
  if (enctype != ARCFOUR_HMAC && saltData.data.length == 0) {
    VORN_LOG(userAuthLogger(), vorn::Logger::WARN, "Unable to save user auth data due to lack of salt");
    return;
  }
  KerberosKeyblock key;
  try {
    initKeyblock(key, context.context, enctype, password, saltData.data.length != 0 ? &saltData : nullptr);
  } catch (const vorn::FipsNonCompliantException& e) {
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "user auth data not saved: %s", e.what());
    return;
  }
  vorn::MlockString plain;
  putWord(plain, static_cast<uint32_t>(key.keyblock.magic));
  putWord(plain, static_cast<uint32_t>(key.keyblock.enctype));
  putWord(plain, static_cast<uint32_t>(key.keyblock.length));
  putWord(plain, 0);
  plain.append(reinterpret_cast<const char*>(key.keyblock.contents), key.keyblock.length);
  {
    vorn::Lock lock(authInfoMutex);
    auto secret = std::make_shared<vorn::SecretStoreImpl>(plain, false);
    vorn::SecretStoreImpl::cipher().encryptString(secret->secret);
    secret->encrypted = true;
    authInfo[maskedKey(authInfoMask, principal, enctype)].impl = secret;
  }
  vorn::wipeMlockString(plain);
}

void ADAgent::saveUserAuthInfoDisconnected(vorn::ADObject& user, const std::string& password) {
  const std::string principal = getKerberosName("", user);
  std::string salt = saltOf(user);
  if (salt.empty()) salt = calculateSalt(user);
  krb5_enctype types[ENCTYPE_CAPACITY] = {};
  const int count = readKrb5EncListFromConf(types, ENCTYPE_CAPACITY, false);
  for (int i = 0; i < count; ++i) {
    bool present = false;
    {
      vorn::Lock lock(authInfoMutex);
      present = authInfo.count(maskedKey(authInfoMask, principal, types[i])) != 0;
    }
    if (present) {
      VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "User authinfo enctype %d exist - not overwriting.",
               static_cast<int>(types[i]));
      continue;
    }
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Add user %s auth token(%d) to store.", principal.c_str(),
             static_cast<int>(types[i]));
    saveUserAuthInfo(principal, types[i], password, salt, true);
  }
}

void ADAgent::getUserAuthInfo(const std::string& principal, int enctype, krb5_keyblock* key) {
  key->length = 0;
  key->contents = nullptr;
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Get user authinfo %s (%d)", principal.c_str(), enctype);
  vorn::Lock lock(authInfoMutex);
  auto entry = authInfo.find(maskedKey(authInfoMask, principal, enctype));
  if (entry == authInfo.end()) return;
  vorn::SecretAccess access(entry->second);
  vorn::MlockString& plain = access.impl->secret;
  if (access.impl->encrypted) {
    vorn::SecretStoreImpl::cipher().decryptString(plain);
    access.impl->encrypted = false;
  }
  if (plain.size() < SECRET_HEADER) return;
  const uint32_t length = getWord(plain, 8);
  if (plain.size() < SECRET_HEADER + length) return;
  krb5_octet* contents = static_cast<krb5_octet*>(std::malloc(length != 0 ? length : 1));
  if (contents == nullptr)
    VORN_THROW(vorn::AllocationFailedException, ENOMEM, "malloc(skey): %s", std::strerror(ENOMEM));
  std::memcpy(contents, plain.data() + SECRET_HEADER, length);
  key->magic = static_cast<krb5_magic>(getWord(plain, 0));
  key->enctype = static_cast<krb5_enctype>(getWord(plain, 4));
  key->length = length;
  key->contents = contents;
}

// Tries the saved keys of the principal's realm's enctypes in order; 0, the
// first enctype's failure when it had a key, else KRB5KRB_AP_ERR_NOKEY.
static krb5_error_code credsFromSavedKeys(ADAgent& agent, krb5_context ctx, const std::string& principal,
                                          krb5_creds* creds) {
  std::string name;
  std::string realm;
  agent.splitUserPrincipal(principal, name, realm, false);
  krb5_enctype types[ENCTYPE_CAPACITY] = {};
  const int count = getKrb5EncList(types, ENCTYPE_CAPACITY, realm);
  krb5_error_code result = KRB5KRB_AP_ERR_NOKEY;
  for (int i = 0; i < count; ++i) {
    KerberosKeyblock key;
    key.context = ctx;
    agent.getUserAuthInfo(principal, types[i], &key.keyblock);
    if (key.keyblock.length == 0) {
      VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "%s:No auth token stored with agent with key %d", principal.c_str(),
               static_cast<int>(types[i]));
      continue;
    }
    key.owned = true;
    std::string salt;
    const krb5_error_code rc = getCredentialsByName(ctx, principal.c_str(), "", creds, salt, nullptr, nullptr,
                                                    nullptr, YEAR_LIFETIME, &key.keyblock);
    if (rc == 0) {
      VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Success in obtain credential for %s using skey.", principal.c_str());
      return 0;
    }
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Failed to obtain credential for %s using user's skey : %s",
             principal.c_str(), KerberosErrorText(rc, "getCredentials").c_str());
    if (i == 0) result = rc;
  }
  return result;
}

void ADAgent::getKrb5CredsWithUserAuthInfo(krb5_context ctx, const std::string& principal, krb5_creds* creds) {
  const krb5_error_code rc = credsFromSavedKeys(*this, ctx, principal, creds);
  if (rc != 0)
    VORN_THROW(KerberosException, rc, "%s", KerberosErrorText(rc, "credentials from saved keys").c_str());
}

void ADAgent::clearUserAuthInfo(const std::string& user, int enctype) {
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "clear user authinfo %s (%d)", user.c_str(), enctype);
  vorn::Lock lock(authInfoMutex);
  authInfo.erase(maskedKey(authInfoMask, user, enctype));
}

void ADAgent::clearAllUserAuthInfo(const std::string& principal) {
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "clear all user authinfo %s", principal.c_str());
  krb5_enctype types[ENCTYPE_CAPACITY] = {};
  const int count = readKrb5EncListFromConf(types, ENCTYPE_CAPACITY, false);
  vorn::Lock lock(authInfoMutex);
  for (int i = 0; i < count; ++i) authInfo.erase(maskedKey(authInfoMask, principal, types[i]));
}

// ---- user password change

vorn::ADObject ADAgent::changeUserPassword(const std::string& name, const std::string& newPassword,
                                           const std::string& oldPassword, krb5_creds* creds) {
  vorn::ADObject user;
  const std::string principal = getKerberosName(name, user);
  VORN_LOG(userAuthLogger(), vorn::Logger::INFO, "Changing password for %s: ", principal.c_str());
  user[VORN_PREFER_AD_LOGIN] = true;
  if (dcCache != nullptr) dcCache->store(user);

  const std::string domain = vorn::DN::DNToDomain(user.getString(AD_DN, ""));
  KerberosContextHolder context = krbContext->clone();
  krb5_error_code rc = 0;
  int expiry = -1;
  {
    KPasswdPin pin(this);
    setKPasswdServer(domain);
    std::string salt = saltOf(user);
    KerberosCreds changepw(context.context);
    rc = getCredentialsByName(context.context, principal.c_str(), oldPassword, &changepw.creds, salt,
                              "kadmin/changepw", nullptr, nullptr, CHANGEPW_LIFETIME, nullptr);
    if (rc != 0) VORN_THROW(KerberosException, rc, "%s:%s", KerberosErrorMessage(rc), KerberosErrorMessage(rc));
    std::string secret(newPassword);
    try {
      changeKrb5Password(context.context, &changepw.creds, secret);
    } catch (...) {
      vorn::wipeString(secret);
      throw;
    }
    vorn::wipeString(secret);

    int32_t ops = 2;
    vorn::ADObject fresh = find(user.getString(AD_DN, ""), vorn::UserObjectHelper::getAttributes(), &ops);
    if (!fresh.isNull()) {
      // The fresh copy comes from the DC: it keeps the mark of the change.
      fresh[VORN_PREFER_AD_LOGIN] = true;
      user = fresh;
    }
    salt = saltOf(user);
    rc = getCredentialsByName(context.context, principal.c_str(), newPassword, creds, salt, nullptr, &expiry, nullptr,
                              YEAR_LIFETIME, nullptr);
  }
  if (rc != 0) {
    VORN_LOG(userAuthLogger(), vorn::Logger::WARN, "Problem retrieving credentials after password change: %s",
             KerberosErrorText(rc, "check password").c_str());
    vorn::UserObjectHelper::updatePasswordTimes(user, nullptr, PASSWORD_CHANGED_EXPIRY);
  } else {
    vorn::UserObjectHelper::updatePasswordTimes(user, nullptr, expiry);
    saveUserAuthInfo(principal, getEncTypeFromCreds(context.context, creds), newPassword, "", false);
  }
  vorn::ADObject none(static_cast<vorn::ADObjectImpl*>(nullptr));
  int ops = 7;
  vorn::ADObjectHelper::getInstance()->prepare(user, none, &ops);
  if (dcCache != nullptr) dcCache->store(user);
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Stored user object for '%s'", name.c_str());
  return user;
}
