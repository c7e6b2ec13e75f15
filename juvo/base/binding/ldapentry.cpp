// The attribute walk of a search entry.
#include "juvo/base/include/ldapentry.h"

#include <cerrno>
#include <string>

#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapholders.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"

namespace vorn {

namespace {

bool isExtendedDN(const std::string& value) {
  return !value.empty() && value[0] == '<' && value.find(';') != std::string::npos;
}

}  // namespace

void readEntryAttributes(BerElement* ber, ADObject& object, bool keepExtendedDN, const LoggerPtr& log) {
  ber_len_t len = 0;
  while (ber_peek_tag(ber, &len) == LBER_SEQUENCE) {
    berval name = {0, nullptr};
    BerVarrayHolder values;
    errno = 0;
    if (ber_scanf(ber, "{m[W]}", &name, values.out()) == LBER_ERROR) {
      if (errno == ENOMEM)
        throw LDAPException(sourceUnit(__FILE__), __LINE__, "make object", "LDAPException", LDAP_NO_MEMORY);
      return;
    }
    if (!values || values.get()[0].bv_val == nullptr) continue;
    std::string attrName(name.bv_val, name.bv_len);
    bool cut = false;
    std::string::size_type semi = attrName.find(';');
    if (semi != std::string::npos) {
      attrName.resize(semi);
      cut = true;
      VORN_LOG(log, Logger::DEBUG, "Unexpected data truncation in %s attr=%s",
               object.attributeExists(::AD_DN) ? object.dn().c_str() : "", attrName.c_str());
    }
    VORN_LOG(log, Logger::TRACE, "%s", attrName.c_str());
    ADAttribute& attr = object[attrName];
    if (cut) attr.truncated(true);
    for (berval* v = values.get(); v->bv_val != nullptr; ++v) {
      std::string value(v->bv_val, v->bv_len);
      if (!keepExtendedDN && isExtendedDN(value)) value = DN::stripExtendedDN(value);
      attr.addVal(value, false, false);
      VORN_LOG(log, Logger::TRACE, "        %s", value.c_str());
    }
  }
}

ADObject objectFromEntryBytes(const char* bytes, size_t size, bool keepExtendedDN) {
  // The decoder reads through the buffer pointer an empty input leaves NULL.
  if (size == 0 || bytes == nullptr) return ADObject(static_cast<ADObjectImpl*>(nullptr));
  berval bv = {static_cast<ber_len_t>(size), const_cast<char*>(bytes)};
  BerBufferHolder ber(ber_init(&bv));
  if (!ber) return ADObject(static_cast<ADObjectImpl*>(nullptr));
  berval dn = {0, nullptr};
  if (ber_scanf(ber.get(), "{m{", &dn) == LBER_ERROR) return ADObject(static_cast<ADObjectImpl*>(nullptr));
  std::string dnText(dn.bv_val, dn.bv_len);
  ADObject object;
  object.dn(dnText);
  readEntryAttributes(ber.get(), object, keepExtendedDN, LoggerPtr());
  return object;
}

}  // namespace vorn
