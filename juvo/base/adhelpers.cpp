#include "juvo/base/include/adhelpers.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "juvo/base/include/adbind.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/krb5conf.h"
#include "juvo/base/include/krb5keytab.h"
#include "juvo/base/include/osutil.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

namespace {

const int PREAUTH_ENC_TIMESTAMP = 2;
const int MAX_ENCTYPES = 17;

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.kerberos.adhelpers");
  return l;
}

// text + ":" + the library's message, cut as the 512-byte buffer cuts it.
[[noreturn]] void throwKerberos(krb5_error_code code, const std::string& text, int line) {
  const std::string message = vorn::cutMessage(text + ":" + KerberosErrorMessage(code));
  throw KerberosException(vorn::sourceUnit(__FILE__), line, message.c_str(), "KerberosException", code);
}
#define THROW_KRB(code, text) throwKerberos((code), (text), __LINE__)

// The request options of one machine TGT request.
class InitCredsOptions {
 public:
  InitCredsOptions(krb5_context context, int lifetime) : m_opt(nullptr, KrbGetInitCredsOptDeleter{context}) {
    krb5_error_code rc = krb5_get_init_creds_opt_alloc(context, vorn::outPtr(m_opt));
    if (rc != 0) THROW_KRB(rc, "get machine credentials");
    krb5_get_init_creds_opt_set_tkt_life(m_opt.get(), lifetime);
    krb5_get_init_creds_opt_set_forwardable(m_opt.get(), 1);
    krb5_get_init_creds_opt_set_preauth_list(m_opt.get(), m_preauth, 1);
  }
  InitCredsOptions(const InitCredsOptions&) = delete;
  InitCredsOptions& operator=(const InitCredsOptions&) = delete;

  krb5_get_init_creds_opt* withEnctype(krb5_enctype enctype) {
    m_enctype[0] = enctype;
    krb5_get_init_creds_opt_set_etype_list(m_opt.get(), m_enctype, 1);
    return m_opt.get();
  }

 private:
  KrbGetInitCredsOptPtr m_opt;
  krb5_preauthtype m_preauth[1] = {PREAUTH_ENC_TIMESTAMP};
  krb5_enctype m_enctype[1] = {0};
};

krb5_error_code tryMachineCredsEnctype(krb5_context context, krb5_creds* creds, krb5_principal client,
                                       KerberosKeytab& keytab, const char* service, InitCredsOptions& options,
                                       krb5_enctype enctype) {
  if (!vorn::FipsAllowsEnctype(enctype)) return KRB5KDC_ERR_ETYPE_NOSUPP;
  return krb5_get_init_creds_keytab(context, creds, client, keytab.keytab, 0, service, options.withEnctype(enctype));
}

// The stored preferred type (0 when none or unknown); *rc gets the
// conversion's result, as the list walk starts from it.
krb5_enctype preferredEnctype(krb5_error_code* rc) {
  std::string value;
  try {
    value = vorn::loadSetting(SETTING_PREFERRED_ENCTYPE);
  } catch (const vorn::IOException&) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "No preferred enctype is set. Trying morvex.conf enctype list");
  }
  if (value.empty()) return 0;
  krb5_enctype enctype = 0;
  *rc = krb5_string_to_enctype(const_cast<char*>(value.c_str()), &enctype);
  if (*rc != 0) {
    VORN_LOG(logger(), vorn::Logger::WARN, "VORU parameter: %s has unknown value %s", SETTING_PREFERRED_ENCTYPE,
             value.c_str());
    return 0;
  }
  return enctype;
}

void storePreferredEnctype(krb5_enctype enctype) {
  char name[64];
  if (krb5_enctype_to_name(enctype, FALSE, name, sizeof name) != 0) return;
  try {
    vorn::saveSetting(SETTING_PREFERRED_ENCTYPE, name, SETTING_DEFAULT, true, true);
  } catch (const vorn::IOException&) {
    VORN_LOG(logger(), vorn::Logger::WARN, "Update preferred encryption type to %s, failed", name);
  }
}

// A binding of the joined domain on the refilled machine cache, which
// re-obtains the machine's TGT from the keytab when the cache runs dry.
std::string connectMachineBinding(const std::string& domain, const std::string& ccacheName,
                                  KerberosContext& context) {
  ADBinding binding(domain, ccacheName, &context, false, "", "", false, false);
  binding.setGicCallback(gic_with_keytab_callback, boost::shared_ptr<Shredder>(), nullptr, nullptr);
  binding.connect("", "", false);
  return binding.getCCacheName();
}

}  // namespace

const vorn::EnvSlot<MachineBindingConnector> MACHINE_BINDING_CONNECTOR("MachineBindingConnector");

std::string getMachineCCache() {
  KerberosContext context;
  const std::string domain = vorn::loadSetting(SETTING_DOMAIN_NAME);
  const std::string name = getMachineCCacheName();
  if (validateCCache(name)) return name;
  krb5_principal client = nullptr;
  getMachinePrincipal(context.context, &client);
  KrbPrincipalPtr principal(client, KrbPrincipalDeleter{context.context});
  KerberosCCache holder(context.context);
  getMachineCredsIntoCCache(context.context, name, client, holder, 86400);
  MachineBindingConnector connector = MACHINE_BINDING_CONNECTOR.valueOr(connectMachineBinding);
  if (connector == nullptr) return name;
  return connector(domain, name, context);
}

std::string getMachinePrincipalName() {
  return machineAccountName() + "@" + vorn::toUpper(vorn::loadSetting(SETTING_DOMAIN_NAME));
}

void getMachinePrincipal(krb5_context context, krb5_principal* principal) {
  krb5_error_code rc = krb5_parse_name(context, getMachinePrincipalName().c_str(), principal);
  if (rc != 0) {
    const std::string message = KerberosErrorText(rc, "Failed sname to princ");
    throw KerberosException(vorn::sourceUnit(__FILE__), __LINE__, message.c_str(), "KerberosException", rc);
  }
}

int32_t machineCredsRenewalTime(int32_t now, int32_t endtime) { return endtime / 2 + now / 2; }

int getMachineCreds(krb5_context context, krb5_principal client, krb5_creds* creds, int lifetime,
                    const char* service) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "acquiring machine credentials");
  const std::string keytabName = KeytabName();
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Using keytab %s", keytabName.c_str());
  KerberosKeytab keytab(context, keytabName);

  krb5_error_code rc = KRB5KDC_ERR_ETYPE_NOSUPP;
  const krb5_enctype preferred = preferredEnctype(&rc);
  InitCredsOptions options(context, lifetime);
  if (preferred != 0) {
    rc = tryMachineCredsEnctype(context, creds, client, keytab, service, options, preferred);
    if (rc == KRB5_KDC_UNREACH) THROW_KRB(rc, "get machine credentials");
  }
  if (rc != 0) {
    std::vector<krb5_enctype> types(MAX_ENCTYPES);
    const int count = getKrb5EncList(types.data(), MAX_ENCTYPES, "");
    krb5_error_code last = rc;
    for (int i = 0; i < count && rc != 0; ++i) {
      if (types[i] == preferred) continue;
      rc = tryMachineCredsEnctype(context, creds, client, keytab, service, options, types[i]);
      if (rc == 0) {
        // Only the policy's own first choice is remembered: an unauthenticated
        // "not supported" answer must not pin a weaker type for good.
        if (i == 0) storePreferredEnctype(types[i]);
      } else if (rc == KRB5KDC_ERR_ETYPE_NOSUPP) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Encryption (id %d) is not supported by KDC. Try next in the list",
                 static_cast<int>(types[i]));
      } else {
        last = rc;
      }
    }
    if (rc != 0) {
      if (last == KRB5_REALM_CANT_RESOLVE)
        throw BaseException(vorn::sourceUnit(__FILE__), __LINE__,
                            vorn::cutMessage(KerberosErrorText(last, "KDC refused skey")).c_str(), "BaseException",
                            vorn::BASE_NETWORK_ERROR);
      THROW_KRB(last, "KDC refused skey");
    }
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Domain controller accepted credentials");
  krb5_timestamp now = 0;
  rc = krb5_timeofday(context, &now);
  if (rc != 0) THROW_KRB(rc, "getting TOD");
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Real ticket life time = %d secs",
           static_cast<int>(creds->times.endtime - now));
  const int32_t renew = machineCredsRenewalTime(now, creds->times.endtime);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Paranoid life time = %d secs", static_cast<int>(renew - now));
  return renew;
}

int getMachineCredsIntoCCache(krb5_context context, const std::string& name, krb5_principal client,
                              KerberosCCache& holder, int lifetime) {
  krb5_creds creds;
  std::memset(&creds, 0, sizeof creds);
  const int renew = getMachineCreds(context, client, &creds, lifetime, nullptr);
  std::unique_ptr<krb5_creds, std::function<void(krb5_creds*)>> contents(
      &creds, [context](krb5_creds* c) { krb5_free_cred_contents(context, c); });
  krb5_error_code rc = krb5_cc_resolve(context, name.c_str(), &holder.cache);
  if (rc != 0) THROW_KRB(rc, "resolve ccache");
  holder.closeOnRelease = true;
  rc = krb5_cc_initialize(context, holder.cache, client);
  if (rc != 0) THROW_KRB(rc, "init ccache");
  rc = krb5_cc_store_cred(context, holder.cache, &creds);
  if (rc != 0) THROW_KRB(rc, "store creds");
  return renew;
}

extern "C" krb5_error_code gic_with_keytab_callback(krb5_context context, krb5_creds* creds, krb5_principal client,
                                                    void* /*data*/, void* /*reserved1*/, void* /*reserved2*/,
                                                    const char* service) {
  try {
    getMachineCreds(context, client, creds, 86400, service);
    return 0;
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to get init credential for machine in gic callback, rc=%d, %s.",
             e.rc(), KerberosErrorMessage(e.rc()));
    // A failure must never read as success to the library.
    return e.rc() != 0 ? e.rc() : KRB5KRB_ERR_GENERIC;
  } catch (...) {
    return KRB5KRB_ERR_GENERIC;
  }
}
