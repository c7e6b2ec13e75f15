// The user unit: a directory user's Kerberos principal names, realms and
// salts, and the user's initial credentials with their callbacks.
#include "juvo/base/include/aduser.h"

#include <cerrno>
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
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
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

// A private in-memory keytab holding one key of client, for a request with a
// key in place of a password; gone when the scope ends.
struct KeyKeytab {
  KeyKeytab(krb5_context ctx, krb5_principal client, const krb5_keyblock& key) : context(ctx) {
    const std::string name = makeMemoryCCacheName(this);
    krb5_error_code rc = krb5_kt_resolve(context, name.c_str(), &keytab);
    if (rc != 0) THROW_KRB(rc, "resolve keytab");
    krb5_keytab_entry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.principal = client;
    entry.vno = 0;
    entry.key = key;
    rc = krb5_kt_add_entry(context, keytab, &entry);
    if (rc != 0) THROW_KRB(rc, "add key");
  }
  ~KeyKeytab() {
    if (keytab) krb5_kt_close(context, keytab);
  }
  KeyKeytab(const KeyKeytab&) = delete;
  KeyKeytab& operator=(const KeyKeytab&) = delete;

  krb5_context context;
  krb5_keytab keytab = nullptr;
};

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

  std::unique_ptr<KeyKeytab> keyKeytab;
  if (key) keyKeytab.reset(new KeyKeytab(context, client, *key));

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
      rc = zav_krb5_get_init_creds_keytab(context, creds, client, keyKeytab->keytab, 0, service, options);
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

// Without the account-policy checks no condition is found: the caller keeps
// the KDC's own answer.
int mapKrbRevokedError(vorn::ADObject& /*user*/, std::string& reason) {
  reason = "Unknown Kerberos revoked credential condition";
  return 1003;
}

int getPacValidationMode() {
  const std::string mode = vorn::toLower(vorn::Props()->getProperty(vorn::PN::KRB5_PAC_VALIDATION, "disabled"));
  if (mode == "enabled") return 1;
  if (mode == "enforced") return 2;
  return 0;
}
