// The password set by an administrator: the Kerberos set-password request
// with the administrator's credentials, then the user read again, the new
// password checked with the KDC, the password times recomputed and the
// user's saved key forgotten.
#include "juvo/base/include/adagent.h"

#include <string.h>

#include <string>
#include <vector>

#include "juvo/base/include/MemoryCCache.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/strutil.h"

namespace {

const char* const LOGGER_NAME = "base.adagent.user";
// The lifetime the new password's check asks for, and the administrator's.
const int CHECK_LIFETIME = 300;
const int ADMIN_LIFETIME = 31536000;
// The password times of a user whose new password could not be checked.
const int32_t UNCHECKED_PASSWORD_SECONDS = 1209600;
// The set-password result code of a password the policy refuses.
const int RESULT_SOFT_ERROR = 4;

vorn::LoggerPtr userLogger() { return vorn::GetLogger(LOGGER_NAME); }

// KerberosException whose message is text, cut to the library's length.
[[noreturn]] void throwKerberos(krb5_error_code code, const std::string& text, int line) {
  const std::string message = vorn::cutMessage(text);
  throw KerberosException(vorn::sourceUnit(__FILE__), line, message.c_str(), "KerberosException", code);
}
#define THROW_KRB(code, text) throwKerberos((code), (text), __LINE__)

std::string libraryText(krb5_context context, krb5_error_code code) {
  const char* text = krb5_get_error_message(context, code);
  std::string copy = text != nullptr ? text : KerberosErrorMessage(code);
  krb5_free_error_message(context, text);
  return copy;
}

// A krb5_data the library filled, whose contents go at the end of the scope.
struct DataContents {
  krb5_data data = {};
  ~DataContents() { krb5_free_data_contents(nullptr, &data); }
  std::string text() const { return data.data != nullptr ? std::string(data.data, data.length) : std::string(); }
};

// A password's bytes for a library call that wants them writable; zeroed
// before their memory goes.
struct SecretBytes {
  explicit SecretBytes(const std::string& secret) : bytes(secret.begin(), secret.end()) { bytes.push_back('\0'); }
  ~SecretBytes() { explicit_bzero(bytes.data(), bytes.size()); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  char* get() { return bytes.data(); }
  std::vector<char> bytes;
};

// The principal the administrator's name stands for; a name of a domain
// reached by an outbound trust only, which the agent cannot look up, is
// taken as name@DOMAIN.
std::string adminPrincipal(ADAgent& agent, const std::string& adminName, vorn::ADObject& admin) {
  try {
    return getKerberosName(adminName, admin);
  } catch (const BaseException& e) {
    if (e.rc() != vorn::BASE_NOT_FOUND) throw;
    const std::string::size_type at = adminName.find('@');
    const std::string name = at == std::string::npos ? adminName : adminName.substr(0, at);
    const std::string suffix = at == std::string::npos ? std::string() : adminName.substr(at + 1);
    if (agent.isKnownUPNSuffix(suffix) != 0 || !agent.hasTrustDirection(suffix, false)) throw;
    VORN_LOG(userLogger(), vorn::Logger::DEBUG, "%s is from outbound trust domain.", adminName.c_str());
    return name + "@" + vorn::toUpper(suffix);
  }
}

}  // namespace

vorn::ADObject ADAgent::setUserPassword(const std::string& userName, const std::string& newPassword,
                                        krb5_ccache adminCCache) {
  vorn::ADObject user(static_cast<vorn::ADObjectImpl*>(nullptr));
  const std::string userPrincipal = getKerberosName(userName, user);

  KerberosContextHolder holder = krbContext->clone();
  krb5_context context = holder.context;
  KrbPrincipalPtr admin(nullptr, KrbPrincipalDeleter{context});
  krb5_error_code rc = krb5_cc_get_principal(context, adminCCache, vorn::outPtr(admin));
  if (rc != 0) THROW_KRB(rc, "get admin principal:" + libraryText(context, rc));

  const vorn::LoggerPtr log = userLogger();
  if (log && log->isEnabled(vorn::Logger::INFO)) {
    KrbUnparsedNamePtr adminText(nullptr, KrbUnparsedNameDeleter{context});
    rc = krb5_unparse_name(context, admin.get(), vorn::outPtr(adminText));
    if (rc != 0) THROW_KRB(rc, "unparse name: " + libraryText(context, rc));
    VORN_LOG(userLogger(), vorn::Logger::INFO, "%s setting password for %s", adminText.get(), userPrincipal.c_str());
  }

  KrbPrincipalPtr target(nullptr, KrbPrincipalDeleter{context});
  rc = krb5_parse_name(context, userPrincipal.c_str(), vorn::outPtr(target));
  if (rc != 0) THROW_KRB(rc, "parse user name:" + libraryText(context, rc));

  int resultCode = 0;
  DataContents resultCodeText;
  DataContents resultText;
  {
    SecretBytes password(newPassword);
    rc = krb5_set_password_using_ccache(context, adminCCache, password.get(), target.get(), &resultCode,
                                        &resultCodeText.data, &resultText.data);
  }
  if (rc == KRB5KRB_AP_ERR_MODIFIED) {
    VORN_THROW(BaseException, vorn::BASE_PASSWORD_CHANGE_REJECTED, "password change rejected");
  }
  if (rc != 0) {
    const std::string text = libraryText(context, rc);
    THROW_KRB(rc, text + ":" + text);
  }
  if (resultCode == RESULT_SOFT_ERROR) {
    VORN_THROW(BaseException, vorn::BASE_PASSWORD_POLICY_NOT_MATCHED, "password policy not matched");
  }
  if (resultCode != 0) {
    std::string message = resultCodeText.text();
    if (!resultText.text().empty()) message += ": " + resultText.text();
    THROW_KRB(resultCode, message);
  }

  int cacheOps = vorn::CACHE_OPS_2;
  user = find(user.dn(), vorn::UserObjectHelper::getAttributes(), &cacheOps);

  KerberosCreds creds(context);
  std::string salt = user.getString(VORN_USER_SALT, "");
  int expires = -1;
  rc = getCredentialsByName(context, userPrincipal.c_str(), newPassword, &creds.creds, salt, nullptr, &expires,
                            nullptr, CHECK_LIFETIME, nullptr);
  if (rc == 0) {
    vorn::UserObjectHelper::updatePasswordTimes(user, dcCache, expires);
    clearUserAuthInfo(userPrincipal, getEncTypeFromCreds(context, &creds.creds));
  } else if (rc == KRB5KDC_ERR_CLIENT_REVOKED) {
    VORN_LOG(userLogger(), vorn::Logger::DEBUG, "Disabled user failed password check:: %s",
             libraryText(context, rc).c_str());
    vorn::UserObjectHelper::updatePasswordTimes(user, dcCache, UNCHECKED_PASSWORD_SECONDS);
  } else {
    VORN_LOG(userLogger(), vorn::Logger::WARN, "Problem retrieving credentials after password change: %s",
             ("check password: " + libraryText(context, rc)).c_str());
    vorn::UserObjectHelper::updatePasswordTimes(user, dcCache, UNCHECKED_PASSWORD_SECONDS);
  }
  return user;
}

vorn::ADObject ADAgent::setUserPassword(const std::string& userName, const std::string& newPassword,
                                        const std::string& adminName, const std::string& adminPassword) {
  vorn::ADObject admin(static_cast<vorn::ADObjectImpl*>(nullptr));
  const std::string principalName = adminPrincipal(*this, adminName, admin);

  KerberosContextHolder holder = krbContext->clone();
  krb5_context context = holder.context;
  KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{context});
  krb5_error_code rc = krb5_parse_name(context, principalName.c_str(), vorn::outPtr(principal));
  if (rc != 0) THROW_KRB(rc, "parse name:" + libraryText(context, rc));

  MemoryCCache cache(context, principal.get());
  KerberosCreds creds(context);
  std::string salt = admin.isNull() ? std::string() : admin.getString(VORN_USER_SALT, "");
  try {
    rc = getCredentialsByName(context, principalName.c_str(), adminPassword, &creds.creds, salt, nullptr, nullptr,
                              nullptr, ADMIN_LIFETIME, nullptr);
  } catch (const VORNException&) {
    rc = KRB5KDC_ERR_PREAUTH_FAILED;
  }
  if (rc != 0) VORN_THROW(BaseException, vorn::BASE_INVALID_USER, "Administrator name or password is incorrect");
  cache.store(&creds.creds);
  return setUserPassword(userName, newPassword, cache.cache);
}
