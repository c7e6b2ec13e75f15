// The ticket encryption-type policy of the Kerberos configuration unit (its
// file writer is krb5conf.cpp).
#include "juvo/base/include/krb5conf.h"

#include <cstdlib>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

const char* const KRB5_DEFAULT_ENCLIST = "aes256-cts aes128-cts arcfour-hmac-md5 des-cbc-md5 des-cbc-crc";

namespace {

const char* const LOGGER_NAME = "base.kerberos.krb5conf";

bool domainIsPreW2K8(const std::string& domain) { return ADAgent::DomainLevelIsPreW2K8(domain); }

bool isAesSha1(krb5_enctype type) {
  return type == ENCTYPE_AES128_CTS_HMAC_SHA1_96 || type == ENCTYPE_AES256_CTS_HMAC_SHA1_96;
}

// The library's number for name; false (after the WARN line) when unknown.
bool toEnctype(const std::string& name, krb5_enctype* type) {
  if (krb5_string_to_enctype(const_cast<char*>(name.c_str()), type) == 0) return true;
  VORN_LOG(vorn::GetLogger(LOGGER_NAME), vorn::Logger::WARN,
           "Cannot map string '%s' to an enctype.Please check the spelling.", name.c_str());
  return false;
}

vorn::ValueListPtr configuredNames() {
  return vorn::Props()->getValueList(vorn::PN::KRB5_TKT_ENCLIST, KRB5_DEFAULT_ENCLIST);
}

}  // namespace

int readKrb5EncListFromConf(krb5_enctype* types, int capacity, bool fipsFilter) {
  vorn::ValueListPtr names = configuredNames();
  int count = 0;
  if (capacity > 1 && names) {
    for (const std::string& name : *names) {
      if (count >= capacity - 1) break;
      krb5_enctype type = 0;
      if (!toEnctype(name, &type)) continue;
      if (!fipsFilter || vorn::FipsAllowsEnctype(type))
        types[count++] = type;
      else
        VORN_LOG(vorn::GetLogger(LOGGER_NAME), vorn::Logger::DEBUG, "Enctype '%s' is not allowed in FIPS mode - ignored.",
                 name.c_str());
    }
  }
  types[count] = 0;
  return count;
}

int getKrb5EncList(krb5_enctype* types, int capacity, const std::string& domain) {
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  bool noAes = domainIsPreW2K8(domain);
  if (!noAes) {
    std::string joined = vorn::loadSettingWithDefault(SETTING_DOMAIN_NAME, "");
    if (!joined.empty() && vorn::toUpper(joined) != vorn::toUpper(domain)) {
      noAes = domainIsPreW2K8(joined);
      if (noAes)
        VORN_LOG(logger, vorn::Logger::DEBUG,
                 "No AES encryption: Target domain '%s' is W2K8 domain functional level but local domain %s is not.",
                 domain.c_str(), joined.c_str());
    }
  }
  int count = readKrb5EncListFromConf(types, capacity, true);
  if (noAes) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      if (isAesSha1(types[i]))
        VORN_LOG(logger, vorn::Logger::TRACE, "Skipping AES enctypes -> target or local domain is pre-W2K8");
      else
        types[kept++] = types[i];
    }
    count = kept;
    types[count] = 0;
  }
  if (count > 0) return count;
  if (vorn::IsFipsModeEnabled()) {
    VORN_LOG(logger, vorn::Logger::WARN,
             "FIPS mode enabled, No valid encryption types found.Only domains that support AES is allowed.");
    VORN_THROW(vorn::FipsNonCompliantException, 2,
               "FIPS mode enabled, no valid enctypes found for domain %s. Only domains that support AES is allowed",
               domain.c_str());
  }
  VORN_LOG(logger, vorn::Logger::ERROR,
           "No valid encryption types found in morvex.conf.Please check the 'kelvard.krb5.tkt.encryption.types' "
           "setting. ");
  VORN_THROW(vorn::ConfFileException, 0, "No valid encryption types found in morvex.conf");
}

bool machineSupportAESOnly() {
  vorn::ValueListPtr names = configuredNames();
  if (!names) return true;
  for (const std::string& name : *names) {
    krb5_enctype type = 0;
    if (!toEnctype(name, &type)) continue;
    if (!vorn::FipsAllowsEnctype(type)) continue;
    if (!isAesSha1(type)) return false;
  }
  return true;
}

bool useWin7OsVersionPrefix() {
  std::string text = vorn::Props()->getProperty(vorn::PN::KELVARD_OS_VERSION_USE_WIN7PREFIX, "");
  int value = text.empty() ? 2 : std::atoi(text.c_str());
  if (machineSupportAESOnly() || value == 2) return true;
  if (value == 1) return vorn::IsFipsModeEnabled();
  return false;
}
