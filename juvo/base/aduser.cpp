// The user unit: a directory user's Kerberos principal names, realms and
// salts, and the user's initial credentials with their callbacks.
#include "juvo/base/include/aduser.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "juvo/base/include/MemoryCCache.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/krb5conf.h"
#include "juvo/base/include/krb5keytab.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/filetime.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"
#include "krb5-ext/include/context_ext.h"
#include "krb5-ext/include/initcreds.h"
#include "krb5-ext/include/localaddr.h"

namespace {

const char* const LOGGER_NAME = "base.aduser";
const char* const ADDRESS_LOGGER_NAME = "base.kerberos.wrap";
const krb5_enctype RC4_HMAC = 23;
const krb5_preauthtype ENCRYPTED_TIMESTAMP = 2;
// At most 16 encryption types and the terminator.
const int ENCTYPE_CAPACITY = 17;
const int MAX_ENCTYPES = ENCTYPE_CAPACITY - 1;
const krb5_deltat KEYTAB_LIFETIME = 86400;

vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER_NAME); }
vorn::LoggerPtr diagLogger() { return vorn::GetLogger(LOGGER_NAME, true); }

// Splits name at its last "@": the text after it goes to realm, name keeps
// the text before it. Without "@" both stay as they are.
void splitAtLastAt(std::string& name, std::string& realm) {
  const std::string::size_type at = name.rfind('@');
  if (at == std::string::npos) return;
  realm = name.substr(at + 1);
  name.erase(at);
}

// KerberosException whose message is step + ":" + the library's text of code.
[[noreturn]] void throwKerberos(krb5_error_code code, const std::string& step, int line) {
  const std::string message = vorn::cutMessage(step + ":" + KerberosErrorMessage(code));
  throw KerberosException(vorn::sourceUnit(__FILE__), line, message.c_str(), "KerberosException", code);
}
#define THROW_KRB(code, step) throwKerberos((code), (step), __LINE__)

// The text form of a principal; empty with *rc set when the library fails.
std::string unparse(krb5_context context, krb5_const_principal principal, krb5_error_code* rc, int flags = 0) {
  char* name = nullptr;
  *rc = krb5_unparse_name_flags(context, principal, flags, &name);
  if (*rc != 0) return std::string();
  std::string text(name);
  krb5_free_unparsed_name(context, name);
  return text;
}

std::string bytesOf(const KerberosData& d) {
  return d.data.data && d.data.length > 0 ? std::string(d.data.data, d.data.length) : std::string();
}

// Replaces the bytes of d by a heap copy of text (nothing for empty text).
void assign(KerberosData& d, const std::string& text) {
  d.release();
  if (text.empty()) return;
  char* bytes = static_cast<char*>(std::malloc(text.size()));
  if (!bytes) throw std::bad_alloc();
  std::memcpy(bytes, text.data(), text.size());
  d.data.data = bytes;
  d.data.length = static_cast<unsigned int>(text.size());
}

std::string enctypeName(krb5_enctype type) {
  char name[100];
  if (type == 0 || krb5_enctype_to_name(type, FALSE, name, sizeof name) != 0) return "unknown";
  return name;
}

// A library address list, freed at the end of the scope.
struct AddressList {
  explicit AddressList(krb5_context ctx) : context(ctx) {}
  ~AddressList() {
    if (addresses) krb5_free_addresses(context, addresses);
  }
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;

  krb5_context context;
  krb5_address** addresses = nullptr;
};

// Resolves keytab to a private in-memory keytab, named after its holder,
// holding one key of client, for a request with a key in place of a
// password; gone when the holder closes it.
void openKeyKeytab(krb5_context context, krb5_principal client, const krb5_keyblock& key, KrbKeytabPtr& keytab) {
  const std::string name = makeMemoryCCacheName(&keytab);
  krb5_error_code rc = krb5_kt_resolve(context, name.c_str(), vorn::outPtr(keytab));
  if (rc != 0) THROW_KRB(rc, "resolve keytab");
  krb5_keytab_entry entry;
  std::memset(&entry, 0, sizeof entry);
  entry.principal = client;
  entry.vno = 0;
  entry.key = key;
  rc = krb5_kt_add_entry(context, keytab.get(), &entry);
  if (rc != 0) THROW_KRB(rc, "add key");
}

// Builds the client address list of a request into list (left null when no
// addresses are to be sent).
void requestAddresses(krb5_context context, AddressList& list) {
  vorn::Properties* props = vorn::Props();
  std::string extra = props->getProperty(vorn::PN::KRB5_EXTRA_ADDRESSES, "");
  if (props->getBool(vorn::PN::KRB5_SEND_NETBIOS_NAME, true))
    extra = "netbios:" + vorn::loadSettingWithDefault(SETTING_PREW2K_HOST_NAME, "") + "," + extra;
  if (!props->getBool(vorn::PN::KRB5_USE_ADDRESSES, false)) return;
  if (krb5_os_localaddr_extra(context, &list.addresses, extra.c_str()) != 0) {
    VORN_LOG(vorn::GetLogger(ADDRESS_LOGGER_NAME), vorn::Logger::DEBUG, "Failed to get os local addresses");
    list.addresses = nullptr;
  }
}

bool isBuiltInAdministrator(krb5_context context, krb5_const_principal client) {
  krb5_error_code rc;
  const std::string name = unparse(context, client, &rc, KRB5_PRINCIPAL_UNPARSE_NO_REALM);
  return rc == 0 && vorn::toLower(name) == "administrator";
}

// The salt the KDC names for client; empty when it names none or fails.
std::string kdcSalt(krb5_context context, krb5_const_principal client) {
  KerberosData salt;
  if (GetSaltFromKDC(context, client, salt) != 0) return std::string();
  return bytesOf(salt);
}

}  // namespace

std::string escapeKerberosNameComponent(const std::string& text) {
  if (text.find_first_of("@\\/") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (c == '@' || c == '/' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string getPrincipalRealm(const std::string& name, const char* defaultRealm) {
  std::string realm;
  if (ADAgent* agent = getADAgent(false, true)) {
    std::string user;
    agent->splitUserPrincipal(name, user, realm, false);
  } else {
    std::string user = name;
    splitAtLastAt(user, realm);
  }
  if (realm.empty()) {
    if (defaultRealm)
      realm = defaultRealm;
    else
      realm = vorn::toUpper(vorn::loadSetting(SETTING_DOMAIN_NAME));
  }
  return escapeKerberosNameComponent(realm);
}

namespace {

// Splits a UPN into its user part and its suffix: through the agent's name
// rules, else at the last "@". Throws what the agent's rules throw.
void splitPrincipal(std::string& name, std::string& realm) {
  if (ADAgent* agent = getADAgent(false, true))
    agent->parseName(name, realm);
  else
    splitAtLastAt(name, realm);
}

// The principal of the user's first Kerberos mapping in altSecurityIdentities
// ("Kerberos:" followed by a principal, the prefix in any case); "" when
// there is none. Only values that begin with the prefix are mappings: an
// X509 mapping may hold the text elsewhere.
std::string kerberosMapping(vorn::ADObject& user, std::string* value) {
  if (!vorn::Props()->getBool(vorn::PN::KRB5_SUPPORT_ALT_IDENTITIES, true)) return std::string();
  if (!user.attributeExists(AD_ALT_PWSYNC_PWHASH, true)) return std::string();
  for (const std::string& v : user[AD_ALT_PWSYNC_PWHASH].getValues()) {
    if (v.size() <= AD_MIT_USER.size() || !vorn::startsWith(v, AD_MIT_USER, false, false)) continue;
    *value = v;
    return v.substr(AD_MIT_USER.size());
  }
  return std::string();
}

}  // namespace

std::string getKerberosName(const std::string& name, vorn::ADObject& user) {
  const bool useSAM = vorn::toLower(vorn::Props()->getProperty(vorn::PN::KRB5_PRINCIPAL, "sam")) != "upn";
  std::string previous;
  if (!user.isNull()) previous = user.getString(VORN_KERBEROS_NAME, "");
  const std::string result = getKerberosNameByNameType(name, user, useSAM);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "getKerberosName: User %s (origKERBEROS_NAME: %s) new KERBEROS_NAME: %s ",
           name.c_str(), previous.c_str(), result.c_str());
  user[VORN_KERBEROS_NAME] = result;
  return result;
}

std::string getKerberosNameByNameType(const std::string& name, vorn::ADObject& user, bool useSAM) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "getKerberosNameByNameType: name=%s, uobj.isEmpty: %s, useSAM=%d",
           name.c_str(), user.isNull() ? "true" : "false", useSAM ? 1 : 0);
  if (user.isNull()) {
    if (name.empty()) VORN_THROW(BaseException, vorn::BASE_NOT_FOUND, "No username nor object is provided.");
    int cacheOps = vorn::CACHE_OPS_7;
    user = vorn::UserObjectHelper::getInstance()->findUserByName(name, &cacheOps, false, false);
    if (user.isNull() || user.attributeExists(VORN_NONEXIST))
      VORN_THROW(BaseException, vorn::BASE_NOT_FOUND, "User not found");
  }
  const std::string upn = user.getString(AD_USER_PRINCIPAL_NAME, "");
  std::string principal = upn;
  std::string realm;
  bool mit = false;
  std::string mapping;
  const std::string mapped = kerberosMapping(user, &mapping);
  if (!mapped.empty()) {
    principal = mapped;
    mit = true;
    useSAM = false;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "%s is a MIT Kerberos user: %s", name.c_str(), mapping.c_str());
  }
  try {
    splitPrincipal(principal, realm);
    if (!mit) realm = vorn::toUpper(realm);
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "uname %s could be bogus(%s), set useSAM to true(orig useSAM=%d)!",
             principal.c_str(), e.what(), useSAM ? 1 : 0);
    useSAM = true;
  }
  const std::string dnDomain = vorn::toUpper(vorn::DN::DNToDomain(user.getString(AD_DN, "")));
  if (principal.empty() || (!mit && dnDomain != realm) || realm.empty() || useSAM) {
    if (!user.attributeExists(AD_USERNAME, true))
      VORN_THROW(BaseException, vorn::BASE_NOT_FOUND, "No sAMAccountName for %s", user.getString(AD_DN, "").c_str());
    principal = user.getString(AD_USERNAME, "");
    realm = dnDomain;
    useSAM = true;
    VORN_LOG(logger(), vorn::Logger::TRACE, "getKerberosNameByNameType: Using SAM@<REALM> Name %s@%s",
             principal.c_str(), realm.c_str());
  }
  if (vorn::Props()->getBool(vorn::PN::KRB5_PRINCIPAL_LOWER, false)) principal = vorn::toLower(principal);
  const std::string result = escapeKerberosNameComponent(principal) + "@" + escapeKerberosNameComponent(realm);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "User %s (AD_UPN: %s) new KERBEROS_NAME: %s, useSAM=%d", name.c_str(),
           upn.c_str(), result.c_str(), useSAM ? 1 : 0);
  return result;
}

std::string getWinKerberosName(vorn::ADObject& object) {
  const std::string dn = object.getString(AD_DN, "");
  std::string name = object.getString(AD_USERNAME, "");
  if (name.empty()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "No sAMAccountName for %s", dn.c_str());
    name = object.getString(AD_CN, "");
    if (name.empty()) name = object.sid().toString();
  }
  const std::string result = name + "@" + vorn::toUpper(vorn::DN::DNToDomain(dn));
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Windows Kerberos name for %s: %s", dn.c_str(), result.c_str());
  return result;
}

std::string calculateSalt(vorn::ADObject& object) {
  ADAgent* agent = getADAgent(false, true);
  if (!agent) return std::string();
  const std::string realm = vorn::toUpper(vorn::DN::DNToDomain(object.getString(AD_DN, "")));
  std::string upn = object.getString(AD_USER_PRINCIPAL_NAME, "");
  if (upn.empty()) upn = object.getString(VORN_USER_PRINCIPAL_NAME, "");
  const std::string category = object.category();
  std::string salt;
  if (category == AD_COMPUTER_CATEGORY && !upn.empty() && agent->isDomainLevelW2K(realm)) {
    salt.clear();
  } else if (category == AD_USER_CATEGORY && !upn.empty()) {
    std::string name = upn, domain;
    agent->parseName(name, domain);
    salt = realm + name;
  } else if (category == AD_COMPUTER_CATEGORY) {
    salt = realm + "host" + vorn::toLower(object.getString(AD_NAME, "")) + "." + vorn::toLower(realm);
  } else {
    salt = realm;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "(upn:'%s') calculated salt: %s", upn.c_str(), salt.c_str());
  return salt;
}

std::string calculateSaltForName(const std::string& principalName) {
  if (!getADAgent(false, true)) return std::string();
  int cacheOps = vorn::CACHE_OPS_7;
  vorn::ADObject user =
      vorn::UserObjectHelper::getInstance()->findUserByName(principalName, &cacheOps, false, false);
  if (user.isNull() || user.attributeExists(VORN_NONEXIST))
    VORN_THROW(BaseException, vorn::BASE_NOT_FOUND, "Calculate Salt: Security Principal not found: %s",
               principalName.c_str());
  return calculateSalt(user);
}

bool getSalt(krb5_context context, krb5_const_principal principal, KerberosData& salt) {
  const bool force = vorn::Props()->getBool(vorn::PN::FORCE_GET_SALT, true);
  krb5_error_code rc;
  const std::string name = unparse(context, principal, &rc);
  bool kdcFailed = false;
  if (force && GetSaltFromKDC(context, principal, salt) != 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Cannot get salt from KDC for %s. Calculating it...", name.c_str());
    kdcFailed = true;
  }
  if (bytesOf(salt).empty()) {
    if (!force || kdcFailed) {
      try {
        const std::string calculated = calculateSaltForName(name);
        if (!calculated.empty()) assign(salt, calculated);
      } catch (const VORNException&) {
        if (force) {
          VORN_LOG(logger(), vorn::Logger::DEBUG, "Cannot calculate salt for %s", name.c_str());
        } else {
          VORN_LOG(logger(), vorn::Logger::DEBUG, "Cannot calculate salt for %s - asking the KDC...", name.c_str());
          GetSaltFromKDC(context, principal, salt);
        }
      }
    } else {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "User %s salt is empty, this is possible for a MIT KDC map user.",
               name.c_str());
    }
  }
  return force;
}

krb5_error_code getCredentials(krb5_context context, krb5_principal client, const std::string& password,
                               krb5_creds* creds, std::string& salt, const char* service, int* pwdExpiry,
                               const char* domain, int lifetime, krb5_keyblock* key) {
  krb5_error_code rc;
  const std::string name = unparse(context, client, &rc);
  if (rc != 0) THROW_KRB(rc, "unparse name");
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "getCredentials for %s salt:%s", name.c_str(), salt.c_str());

  KrbGetInitCredsOptPtr opts(nullptr, KrbGetInitCredsOptDeleter{context});
  rc = krb5_get_init_creds_opt_alloc(context, vorn::outPtr(opts));
  if (rc != 0) THROW_KRB(rc, "krb5_get_init_creds_opt_alloc");
  krb5_get_init_creds_opt* options = opts.get();
  vorn::Properties* props = vorn::Props();
  krb5_get_init_creds_opt_set_forwardable(options, props->getBool(vorn::PN::KRB5_FORWARDABLE_USER_TGTS, true));
  krb5_get_init_creds_opt_set_proxiable(options, 0);
  krb5_get_init_creds_opt_set_canonicalize(options, 0);

  AddressList addresses(context);
  requestAddresses(context, addresses);
  krb5_get_init_creds_opt_set_address_list(options, addresses.addresses);

  krb5_get_init_creds_opt_set_renew_life(options, lifetime);
  krb5_get_init_creds_opt_set_tkt_life(options, lifetime);
  krb5_preauthtype preauth[] = {ENCRYPTED_TIMESTAMP};
  krb5_get_init_creds_opt_set_preauth_list(options, preauth, 1);

  krb5_enctype types[ENCTYPE_CAPACITY] = {};
  int count;
  if (key) {
    types[0] = key->enctype;
    count = 1;
  } else {
    count = getKrb5EncList(types, ENCTYPE_CAPACITY, domain ? domain : "");
    if (count > MAX_ENCTYPES) count = MAX_ENCTYPES;
  }

  KerberosData saltData;
  saltData.wipeOnFree = true;
  assign(saltData, salt);
  bool saltChecked = false;
  if (count > 0 && types[0] != RC4_HMAC && salt.empty()) {
    saltChecked = getSalt(context, client, saltData);
    if (!bytesOf(saltData).empty()) {
      salt = bytesOf(saltData);
      VORN_LOG(logger(), vorn::Logger::DEBUG, "getSalt update: user:%s salt:%s", name.c_str(), salt.c_str());
    } else {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "getCredentials: Unable to get salt for %s or salt is empty",
               name.c_str());
    }
  }

  KrbKeytabPtr keyKeytab(nullptr, KrbKeytabDeleter{context});
  if (key) openKeyKeytab(context, client, *key, keyKeytab);

  krb5_enctype lastType = 0;
  rc = KRB5KDC_ERR_PREAUTH_FAILED;
  int i = 0;
  while (i < count) {
    if (saltData.data.length > 0)
      krb5_get_init_creds_opt_set_salt(options, &saltData.data);
    else
      options->flags &= ~KRB5_GET_INIT_CREDS_OPT_SALT;  // the library's default salt
    krb5_get_init_creds_opt_set_etype_list(options, types + i, count - i);
    lastType = types[i];
    krb5_clear_ad_ntstatus(context);
    if (key) {
      rc = zav_krb5_get_init_creds_keytab(context, creds, client, keyKeytab.get(), 0, service, options);
    } else {
      krb5_error_code setRc =
          krb5_get_init_creds_opt_set_expire_callback(context, options, krb5_init_creds_expire_callback, pwdExpiry);
      if (setRc != 0) THROW_KRB(setRc, "krb5_get_init_creds_opt_set_expire_callback");
      rc = zav_krb5_get_init_creds_password(context, creds, client, password.c_str(), nullptr, nullptr, 0, service,
                                            options);
    }
    if (rc == 0) break;
    if (const int nt = krb5_get_ad_ntstatus(context))
      VORN_LOG(diagLogger(), vorn::Logger::DIAG, "KRB-ERROR NT status: (%d)%s", nt, vorn::WinErrorToString(nt));
    if (key || rc != KRB5KDC_ERR_PREAUTH_FAILED) break;
    if (isBuiltInAdministrator(context, client)) {
      VORN_LOG(logger(), vorn::Logger::INFO, "Administrator pre-auth failed.  Treating as bad encryption type (id %d) ",
               static_cast<int>(types[i]));
      krb5_free_cred_contents(context, creds);
      std::memset(creds, 0, sizeof *creds);
      ++i;
      continue;
    }
    if (saltChecked || types[i] == RC4_HMAC) break;
    VORN_LOG(diagLogger(), vorn::Logger::DIAG, "Pre-auth failed, checking salt");
    const std::string realSalt = kdcSalt(context, client);
    if (realSalt == salt) {
      VORN_LOG(diagLogger(), vorn::Logger::DIAG, "Salt was correct, bad password");
      break;
    }
    VORN_LOG(diagLogger(), vorn::Logger::DIAG, "Salt was wrong triedSalt:%s realSalt:%s. Retry with the same password",
             salt.c_str(), realSalt.c_str());
    salt = realSalt;
    assign(saltData, realSalt);
    saltChecked = true;
  }

  if (rc == 0) {
    if (pwdExpiry && *pwdExpiry >= 0)
      VORN_LOG(diagLogger(), vorn::Logger::DIAG, "password will expire in %d seconds for user %s", *pwdExpiry,
               name.c_str());
    return 0;
  }
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "Error: %s for user %s (enctype: %s)",
           KerberosErrorText(rc, "get creds").c_str(), name.c_str(), enctypeName(lastType).c_str());
  return rc;
}

krb5_error_code getCredentialsByName(krb5_context context, const char* name, const std::string& password,
                                     krb5_creds* creds, std::string& salt, const char* service, int* pwdExpiry,
                                     const char* defaultRealm, int lifetime, krb5_keyblock* key) {
  const std::string realm = getPrincipalRealm(name ? name : "", defaultRealm);
  krb5_principal parsed = nullptr;
  krb5_error_code rc = krb5_parse_name(context, name ? name : "", &parsed);
  if (rc != 0) VORN_THROW(vorn::BadDataException, rc, "parse name");
  KrbPrincipalPtr client(parsed, KrbPrincipalDeleter{context});
  return getCredentials(context, client.get(), password, creds, salt, service, pwdExpiry, realm.c_str(),
                        lifetime, key);
}

void getCredentialWithKeytab(krb5_context context, krb5_creds* creds, krb5_principal client,
                             const std::string& keytabPath, const std::vector<std::string>& enctypes) {
  krb5_get_init_creds_opt options;
  krb5_get_init_creds_opt_init(&options);
  krb5_get_init_creds_opt_set_tkt_life(&options, KEYTAB_LIFETIME);
  krb5_get_init_creds_opt_set_forwardable(&options, 1);

  krb5_enctype types[MAX_ENCTYPES];
  int count = 0;
  for (const std::string& typeName : enctypes) {
    krb5_enctype type;
    if (krb5_string_to_enctype(const_cast<char*>(typeName.c_str()), &type) != 0) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Skipping unknown enctype: %s", typeName.c_str());
      continue;
    }
    if (count < MAX_ENCTYPES) types[count++] = type;
  }
  if (count == 0) THROW_KRB(KRB5_BAD_ENCTYPE, "verify provided encryption string list");
  krb5_get_init_creds_opt_set_etype_list(&options, types, count);

  const std::string keytabName = "WRFILE:" + keytabPath;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Using keytab %s", keytabName.c_str());
  KerberosKeytab keytab(context, keytabName);
  const krb5_error_code rc =
      zav_krb5_get_init_creds_keytab(context, creds, client, keytab.keytab, 0, nullptr, &options);
  keytab.commit();
  if (rc != 0) THROW_KRB(rc, "get initial credential using keytab");
}

extern "C" {

krb5_error_code gic_with_password_callback(krb5_context context, krb5_creds* creds, krb5_principal client, void* data,
                                           void* /*reserved1*/, void* /*reserved2*/, const char* /*service*/) {
  if (!data) return EINVAL;
  try {
    krb5_error_code rc;
    const std::string name = unparse(context, client, &rc);
    if (rc != 0) THROW_KRB(rc, "unparse name for get init cred callback");
    const std::string realm = getPrincipalRealm(name, nullptr);
    std::string salt;
    return getCredentials(context, client, static_cast<Shredder*>(data)->str(), creds, salt, nullptr, nullptr,
                          realm.c_str(), GIC_CALLBACK_LIFETIME, nullptr);
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to get init cred in callback, rc=%d", e.rc());
    return e.rc();
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to get init cred in callback: %s", e.what());
    return ENOMEM;
  }
}

krb5_error_code gic_shredder_callback_data_copy_function(void* source, void** destination) {
  if (!source || !destination) return EINVAL;
  try {
    *destination = new Shredder(*static_cast<const Shredder*>(source));
    return 0;
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to copy gic shredder callback data: %s", e.what());
    return ENOMEM;
  }
}

void gic_shredder_callback_data_free_function(void* data) {
  try {
    delete static_cast<Shredder*>(data);  // the destructor wipes the password
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to free gic shredder callback data: %s", e.what());
  }
}

void krb5_init_creds_expire_callback(krb5_context context, void* data, krb5_timestamp passwordExpiration,
                                     krb5_timestamp accountExpiration, krb5_boolean isLastRequest) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Password Expiration: %d, Account Expiration: %d, is_last_req:%d.",
           static_cast<int>(passwordExpiration), static_cast<int>(accountExpiration), static_cast<int>(isLastRequest));
  if (!data) return;
  int* expiry = static_cast<int*>(data);
  if (passwordExpiration <= 0) {
    *expiry = -1;
    return;
  }
  krb5_timestamp now = 0;
  krb5_timeofday(context, &now);
  *expiry = static_cast<int>(passwordExpiration - now);
}

}  // extern "C"

// ---- account rules

namespace {

const int64_t TICKS_PER_SECOND = vorn::FILETIME_TICKS_PER_SECOND;
const int64_t NEVER_INTERVAL = INT64_MIN;

const unsigned UAC_DISABLED = 0x2;
const unsigned UAC_PASSWORD_NEVER_EXPIRES = 0x10000;
const unsigned UAC_COMPUTED_LOCKED_OUT = 0x10;
const unsigned SYSRIGHTS_DISABLED_LOGIN = 0x4;

const size_t LOGON_HOURS_BYTES = 21;
const int HOURS_PER_WEEK = 168;

// The clock the account rules take now from.
time_t accountNow() { return vorn::Env::current().now(); }

// The first value of the attribute into value; false when the user has none.
bool valueOf(vorn::ADObject& user, const std::string& name, std::string& value) {
  if (!user.attributeExists(name, true)) return false;
  const vorn::ADAttribute& attr = user[name];
  if (attr.empty()) return false;
  value = attr.getValues().front();
  return true;
}

std::string textOf(vorn::ADObject& user, const std::string& name) {
  std::string value;
  valueOf(user, name, value);
  return value;
}

// The number the leading decimal digits of text give (0 for none); values
// beyond 64 bits saturate.
int64_t leadingNumber(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// userAccountControl and its computed kin are 32-bit flag words; the
// directory may hand them out signed.
unsigned flagsOf(vorn::ADObject& user, const std::string& name) {
  return static_cast<unsigned>(static_cast<uint64_t>(leadingNumber(textOf(user, name))) & 0xFFFFFFFFu);
}

// A password-settings interval (negative ticks) in seconds; -1 for never.
int64_t intervalSeconds(const std::string& text) {
  const int64_t ticks = leadingNumber(text);
  if (ticks == NEVER_INTERVAL) return -1;
  return -(ticks / TICKS_PER_SECOND);
}

// An absolute time that stands for "never".
bool isNeverTime(int64_t ticks) { return ticks == -1 || ticks == INT64_MAX || ticks == 0; }

int64_t unixSeconds(int64_t ticks) { return vorn::fileTimeToUnix(ticks); }

// The seconds from the absolute time earlier to later (later >= earlier);
// the difference of any two 64-bit values fits when taken unsigned.
int64_t secondsBetween(int64_t later, int64_t earlier) {
  const uint64_t ticks = static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier);
  return static_cast<int64_t>(ticks / static_cast<uint64_t>(TICKS_PER_SECOND));
}

const char* trueFalse(bool value) { return value ? "true" : "false"; }

// Whether the absolute time in the attribute has come; false when absent or
// "never".
bool timeHasCome(vorn::ADObject& user, const std::string& name) {
  std::string text;
  if (!valueOf(user, name, text)) return false;
  const int64_t ticks = leadingNumber(text);
  if (isNeverTime(ticks)) return false;
  return static_cast<int64_t>(accountNow()) >= unixSeconds(ticks);
}

}  // namespace

int64_t minPwage(vorn::ADObject& user) {
  std::string pso;
  if (valueOf(user, VORN_PSO_MIN_PW_AGE, pso)) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "Get min password from PSO value");
    return intervalSeconds(pso);
  }
  std::string minText, lastText;
  if (valueOf(user, AD_PWCHG_MIN, minText) && valueOf(user, AD_PWCHG_LAST, lastText)) {
    const int64_t minTicks = leadingNumber(minText);
    const int64_t lastTicks = leadingNumber(lastText);
    VORN_LOG(logger(), vorn::Logger::TRACE, "Calculate min password age as %s - %s",
             std::to_string(minTicks).c_str(), std::to_string(lastTicks).c_str());
    if (minTicks >= lastTicks) return secondsBetween(minTicks, lastTicks);
  }
  const int64_t age = vorn::Props()->getTime(vorn::PN::MIN_PW_AGE, 'd', 3);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "min password age set to gp because we don't have other information %d",
           static_cast<int>(age));
  return age;
}

int64_t maxPwage(vorn::ADObject& user) {
  if (flagsOf(user, AD_USER_ACCNT_CONTROL) & UAC_PASSWORD_NEVER_EXPIRES) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "max password set to -1 because user's password set to never expires");
    return -1;
  }
  std::string text;
  if (valueOf(user, VORN_PSO_MAX_PW_AGE, text)) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "Get max password from PSO value");
    return intervalSeconds(text);
  }
  if (valueOf(user, AD_PWCHG_MAX, text)) {
    const int64_t maxTicks = leadingNumber(text);
    const std::string maxShown = std::to_string(maxTicks);
    VORN_LOG(logger(), vorn::Logger::TRACE, "Calculate max password age as %s", maxShown.c_str());
    if (maxTicks == -1 || maxTicks == INT64_MAX) return -1;
    std::string lastText;
    if (valueOf(user, AD_PWCHG_LAST, lastText)) {
      const int64_t lastTicks = leadingNumber(lastText);
      VORN_LOG(logger(), vorn::Logger::TRACE, "Calculate max password age as %s - %s", maxShown.c_str(),
               std::to_string(lastTicks).c_str());
      if (maxTicks >= lastTicks) return secondsBetween(maxTicks, lastTicks);
    }
  }
  VORN_LOG(logger(), vorn::Logger::TRACE, "Get max password age from GP");
  return vorn::Props()->getTime(vorn::PN::MAX_PW_AGE, 'd', 90);
}

int64_t lockoutDuration(vorn::ADObject& user) {
  std::string text;
  if (valueOf(user, VORN_PSO_DURATION, text)) return intervalSeconds(text);
  return vorn::Props()->getTime(vorn::PN::LOCKOUT_DURATION, 'm', 30);
}

int lockoutThreshold(vorn::ADObject& user) {
  if (user.attributeExists(VORN_PSO_BADCOUNT)) {
    return static_cast<int>(std::strtol(textOf(user, VORN_PSO_BADCOUNT).c_str(), nullptr, 10));
  }
  const std::string raw = vorn::Props()->getProperty(vorn::PN::LOCKOUT_BADCOUNT);
  return raw.empty() ? 0 : static_cast<int>(std::strtol(raw.c_str(), nullptr, 10));
}

bool accountDisabled(vorn::ADObject& user) {
  if (std::strtoul(textOf(user, VORN_SYSRIGHTS).c_str(), nullptr, 10) & SYSRIGHTS_DISABLED_LOGIN) return false;
  return (flagsOf(user, AD_USER_ACCNT_CONTROL) & UAC_DISABLED) != 0;
}

bool accountExpired(vorn::ADObject& user) {
  const bool expired = timeHasCome(user, AD_USER_EXPIRE);
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "%s: AccountExpired: %s", textOf(user, AD_DN).c_str(),
           expired ? "true" : " false");
  return expired;
}

bool passwordExpired(vorn::ADObject& user) {
  const bool expired = timeHasCome(user, AD_PWCHG_MAX);
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "%s: PasswordExpired: %s", textOf(user, AD_DN).c_str(),
           trueFalse(expired));
  return expired;
}

bool accountLockedOut(vorn::ADObject& user) {
  bool locked = (flagsOf(user, AD_USER_ACCNT_CTRL_COMPUTED) & UAC_COMPUTED_LOCKED_OUT) != 0;
  std::string text;
  if (!locked && valueOf(user, AD_LOCKOUT_TIME, text)) {
    const int64_t ticks = leadingNumber(text);
    if (!isNeverTime(ticks)) {
      // A duration of 0 or "never" keeps the account locked until an
      // administrator unlocks it.
      const int64_t duration = lockoutDuration(user);
      int64_t end = 0;
      locked = duration == -1 || duration == 0 || __builtin_add_overflow(unixSeconds(ticks), duration, &end) ||
               static_cast<int64_t>(accountNow()) < end;
    }
  }
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "%s: AccountLocked: %s", textOf(user, AD_DN).c_str(),
           trueFalse(locked));
  return locked;
}

bool logonHoursRestricted(vorn::ADObject& user) {
  if (!vorn::Props()->getBool(vorn::PN::KELVARD_LOGONHOURS_LOCAL_ENFORCEMENT, true)) {
    VORN_LOG(diagLogger(), vorn::Logger::DIAG, "skip local logonHours check since local enforcement is false.");
    return false;
  }
  const std::string hours = textOf(user, AD_LOGON_HOURS);
  if (hours.size() != LOGON_HOURS_BYTES) return false;
  const std::string dn = textOf(user, AD_DN);
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "%s logonHours = '%s'", dn.c_str(), vorn::printableOrHex(hours).c_str());

  ::tzset();
  const time_t now = accountNow();
  struct tm utc = {};
  struct tm local = {};
  ::gmtime_r(&now, &utc);
  ::localtime_r(&now, &local);
  const int dst = local.tm_isdst > 0 ? 1 : 0;
  const int index = (utc.tm_wday * 24 + utc.tm_hour + dst) % HOURS_PER_WEEK;
  const unsigned char byte = static_cast<unsigned char>(hours[static_cast<size_t>(index / 8)]);
  const bool restricted = ((byte >> (index % 8)) & 1) == 0;
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "%s logonHours restricted: %s", dn.c_str(), restricted ? "Yes" : "No");
  return restricted;
}

bool workstationRestricted(vorn::ADObject& user) {
  const std::string dn = textOf(user, AD_DN);
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "Validating %s's Active Directory workstation access list", dn.c_str());
  std::string list;
  if (!valueOf(user, AD_USER_WORKSTATIONS, list)) return false;
  const std::string host = vorn::toUpper(preWin2kHostName());
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "userWorkstations = %s", list.c_str());
  std::list<std::string> pieces;
  vorn::tokenize(list, ",", pieces);
  bool restricted = true;
  for (const std::string& piece : pieces) {
    if (vorn::toUpper(vorn::trim(piece)) == host) {
      VORN_LOG(diagLogger(), vorn::Logger::DIAG, "Found our host '%s' in user's workstation list", host.c_str());
      restricted = false;
      break;
    }
  }
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "%s %s allowed workstation access", dn.c_str(),
           restricted ? "is not" : "is");
  return restricted;
}

int mapKrbRevokedError(vorn::ADObject& user, std::string& reason) {
  struct Condition {
    bool (*holds)(vorn::ADObject&);
    int code;
    const char* text;
  };
  static const Condition conditions[] = {
      {accountLockedOut, vorn::BASE_ACCOUNT_LOCKED_OUT, "account locked out"},
      {accountDisabled, vorn::BASE_ACCOUNT_DISABLED, "account disabled"},
      {accountExpired, vorn::BASE_ACCOUNT_EXPIRED, "account expired"},
      {passwordExpired, vorn::BASE_PASSWORD_EXPIRED, "password expired"},
      {logonHoursRestricted, vorn::BASE_LOGON_HOUR_RESTRICTIONS, "account logon hour restriction"},
      {workstationRestricted, vorn::BASE_WORKSTATION_DENIED, "account workstation restriction"}};
  reason = "Unknown Kerberos revoked credential condition";
  int code = vorn::BASE_UNKNOWN_ERROR;
  for (const Condition& condition : conditions) {
    if (condition.holds(user)) {
      reason = condition.text;
      code = condition.code;
      break;
    }
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Mapping Kerberos Revoked Error to %s", reason.c_str());
  return code;
}

int getPacValidationMode() {
  const std::string mode = vorn::toLower(vorn::Props()->getProperty(vorn::PN::KRB5_PAC_VALIDATION, "disabled"));
  if (mode == "enabled") return PAC_VALIDATION_ENABLED;
  if (mode == "enforced") return PAC_VALIDATION_ENFORCED;
  return PAC_VALIDATION_DISABLED;
}

std::string groupScopeText(unsigned bits) {
  struct Scope {
    unsigned bit;
    const char* word;
  };
  static const Scope scopes[] = {{0x4, "local"}, {0x2, "global"}, {0x8, "universal"}};
  std::string text;
  for (const Scope& scope : scopes) {
    if (!(bits & scope.bit)) continue;
    if (!text.empty()) text += "|";
    text += scope.word;
  }
  return text;
}

// ---- the agent's account rules

namespace {

int clampSeconds(int64_t seconds) {
  if (seconds > INT_MAX) return INT_MAX;
  return seconds < INT_MIN ? INT_MIN : static_cast<int>(seconds);
}

}  // namespace

int ADAgent::maxPwage(vorn::ADObject& user) { return clampSeconds(::maxPwage(user)); }
int ADAgent::minPwage(vorn::ADObject& user) { return clampSeconds(::minPwage(user)); }
int ADAgent::lockoutThreshold(vorn::ADObject& user) { return ::lockoutThreshold(user); }
int ADAgent::lockoutDuration(vorn::ADObject& user) { return clampSeconds(::lockoutDuration(user)); }

bool ADAgent::validateUserGroup(vorn::ADObject& user, const std::vector<std::string>& groups, int kind,
                                int* cacheOps) {
  return internalValidateUserGroup(user, groups, kind, false, cacheOps);
}

bool ADAgent::userInGroups(const std::string& user, const std::list<std::string>& groups, int kind,
                           int cacheFlags) {
  int flags = cacheFlags;
  vorn::ADObject object = vorn::UserObjectHelper::getInstance()->findUserByName(user, &flags, false, false);
  if (object.isNull() || object.isNegative()) return false;
  const std::vector<std::string> names(groups.begin(), groups.end());
  return validateUserGroup(object, names, kind, &flags);
}
