// Ranged attribute retrieval.
#include "juvo/base/include/ldaprange.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>

#include "juvo/base/include/guid.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldaperror.h"
#include "juvo/base/include/ldapholders.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "ldap-ext/readtimeout.h"

namespace {

const char* const LOGGER = "base.bind.ldap";

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Reads a range option "range=<digits>-<digits or *>" at text[from, to).
bool readRangeOption(const std::string& text, size_t from, size_t to, int* low, int* high) {
  if (to - from <= 5 || strncasecmp(text.c_str() + from, "range=", 6) != 0) return false;
  size_t p = from + 6;
  if (p >= to || !isDigit(text[p])) return false;
  size_t q = p;
  while (q < to && isDigit(text[q])) ++q;
  if (q + 1 >= to || text[q] != '-') return false;
  char h = text[q + 1];
  if (h != '*' && !isDigit(h)) return false;
  *low = static_cast<int>(std::strtoul(text.c_str() + p, nullptr, 10));
  *high = h == '*' ? -1 : static_cast<int>(std::strtoul(text.c_str() + q + 1, nullptr, 10));
  return true;
}

bool isExtendedDN(const std::string& value) {
  return !value.empty() && value[0] == '<' && value.find(';') != std::string::npos;
}

}  // namespace

std::string rangedAttributeName(const std::string& name, int low, int high) {
  std::string highText = high == -1 ? "*" : std::to_string(static_cast<unsigned>(high));
  return name + ";range=" + std::to_string(static_cast<unsigned>(low)) + "-" + highText;
}

bool parseRangedAttributeName(const std::string& name, const std::string& description, int* low, int* high) {
  if (strcasecmp(name.c_str(), description.c_str()) == 0 && name.size() == description.size()) {
    *low = 0;
    *high = -1;
    return true;
  }
  if (description.size() <= name.size() || description[name.size()] != ';' ||
      strncasecmp(description.c_str(), name.c_str(), name.size()) != 0)
    return false;
  *low = 0;
  *high = -1;
  size_t from = name.size() + 1;
  while (from <= description.size()) {
    size_t to = description.find(';', from);
    if (to == std::string::npos) to = description.size();
    // The option must leave more than five characters to the end of the text.
    if (description.size() - from > 5 && readRangeOption(description, from, to, low, high)) return true;
    from = to + 1;
  }
  *low = 0;
  *high = -1;
  return true;
}

berval** findRangedValues(LDAPBinding* binding, LDAPMessage* entry, const std::string& name, int* low, int* high) {
  vorn::Lock guard(binding->bindingMutex());
  LDAP* ld = binding->handle();
  BerElement* walk = nullptr;
  vorn::LdapMemHolder attr(ldap_first_attribute(ld, entry, &walk));
  vorn::BerHolder ber(walk);
  bool lastRejected = false;
  while (attr) {
    if (!parseRangedAttributeName(name, attr.get(), low, high)) {
      lastRejected = true;
    } else {
      lastRejected = false;
      berval** values = ldap_get_values_len(ld, entry, attr.get());
      if (values != nullptr && values[0] != nullptr) return values;
      ldap_value_free_len(values);
    }
    attr.reset(ldap_next_attribute(ld, entry, ber.get()));
  }
  if (lastRejected) VORN_THROW(vorn::BadDataException, -1, "Invalid object attribute %s", name.c_str());
  return nullptr;
}

void LDAPBinding::getAttributeValues(vorn::ADObject& object, const std::string& name, bool keepExtendedDN) {
  vorn::Lock guard(m_mutex);
  object.isValid();
  vorn::ADAttribute& attr = object[name];
  vorn::LoggerPtr log = vorn::GetLogger(LOGGER);
  if (log && log->isEnabled(vorn::Logger::DEBUG)) {
    vorn::LdapMemHolder host;
    if (m_ld) ldap_get_option(m_ld.get(), LDAP_OPT_HOST_NAME, host.out());
    log->log(vorn::Logger::DEBUG, __FILE__, __LINE__, __func__, "%s: getattribute name=%s",
             host ? host.get() : "", name.c_str());
  }
  std::string request = name;
  int previousHigh = -2;
  int high = 0;
  do {
    VORN_LOG(log, vorn::Logger::TRACE, "ldap::search ranged base=%s", object.toString().c_str());
    std::string base = vorn::guidToExtendedDN(object.guid().data());
    char* attrs[] = {const_cast<char*>(request.c_str()), nullptr};
    struct timeval tv = m_timeout;
    vorn::LdapMessageHolder result;
    int rc = ldapext_search_ext_s(m_ld.get(), base.c_str(), LDAP_SCOPE_BASE, "(objectclass=*)", attrs, 0, nullptr,
                                  nullptr, tv.tv_sec == -1 ? nullptr : &tv, 0, result.out());
    if (rc != LDAP_SUCCESS) {
      std::string dn = object.attributeExists(AD_DN, true) ? object.dn() : std::string();
      VORN_THROW(LDAPException, rc, "getAttributeValues search for '%s'(dn:%s) failed (reason:%s)", base.c_str(),
                 dn.c_str(), ldap_err2string(rc));
    }
    LDAPMessage* entry = ldap_first_entry(m_ld.get(), result.get());
    if (entry == nullptr) return;
    int low = 0;
    vorn::LdapValuesHolder values(findRangedValues(this, entry, name, &low, &high));
    if (!values) return;
    // A range that does not move on, or one whose next low bound cannot be
    // written, would make the loop ask for the same values for ever.
    if (high != -1 && (high <= previousHigh || high == INT_MAX))
      VORN_THROW(vorn::BadDataException, -1, "Ranged values of %s do not advance: range %d-%d", name.c_str(), low,
                 high);
    for (berval** v = values.get(); *v != nullptr; ++v) {
      std::string value((*v)->bv_val, (*v)->bv_len);
      if (!keepExtendedDN && isExtendedDN(value)) value = vorn::DN::stripExtendedDN(value);
      attr.addVal(value, false, false);
    }
    if (high != -1) {
      previousHigh = high;
      request = rangedAttributeName(name, high + 1, -1);
    }
  } while (high != -1);
}
