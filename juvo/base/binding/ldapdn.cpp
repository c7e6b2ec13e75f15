// DN helpers and name filters.
#include "juvo/base/include/ldapdn.h"

#include <ldap.h>

#include <cctype>
#include <string>

#include "juvo/base/include/guid.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapholders.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/strutil.h"

namespace {

bool isExtendedForm(const std::string& dn) { return !dn.empty() && dn[0] == '<' && dn.find(';') != std::string::npos; }

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A filter value that may already hold \XX escapes (binary values such as
// SIDs are written that way): "(", ")", "*" and every backslash that does not
// begin such an escape are escaped; the \XX escapes stay.
std::string escapeKeepingHex(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (std::string::size_type i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && i + 2 < value.size() && isHex(value[i + 1]) && isHex(value[i + 2])) {
      out.append(value, i, 3);
      i += 2;
      continue;
    }
    if (c == '\\' || c == '(' || c == ')' || c == '*') out += '\\';
    out += c;
  }
  return out;
}

// type + domain with every "." replaced by "," + type.
std::string domainComponents(const std::string& domain, const std::string& type) {
  std::string out = type;
  for (char c : domain) {
    if (c == '.')
      out += "," + type;
    else
      out += c;
  }
  return out;
}

// The bytes that RFC 4514 lets stand after a backslash anywhere in a value;
// its other specials (a leading '#' or blank, a trailing blank) depend on the
// position.
const char* const RDN_SPECIALS = "\"+,;<>\\=";

// The control bytes, which a value holds as two hex digits after a backslash.
const std::string& controlBytes() {
  static const std::string bytes = [] {
    std::string b;
    for (char c = 0; c < 0x20; ++c) b += c;
    b += '\x7f';
    return b;
  }();
  return bytes;
}

}  // namespace

std::string parentDN(const std::string& dn) {
  for (std::string::size_type i = 1; i < dn.size(); ++i) {
    if (dn[i] == ',' && dn[i - 1] != '\\') return dn.substr(i + 1);
  }
  VORN_THROW(BaseException, 1, "bad DN");
}

std::string dnToDomain(const std::string& dn) { return vorn::DN::DNToDomain(dn); }

std::string domainToDN(const std::string& domain) { return domainComponents(domain, "dc="); }

std::string domainToUpperDN(const std::string& domain) { return domainComponents(vorn::toUpper(domain), "DC="); }

std::string firstRDN(const std::string& dn) {
  // What ldap_explode_dn with types kept gives as its first string, without
  // its leak: when a later RDN fails the conversion, that call ends its list
  // there and keeps the strings converted after it. The later RDNs play no
  // part in the result, so only the first is converted.
  vorn::LdapDnHolder parsed;
  if (ldap_str2dn(dn.c_str(), parsed.out(), LDAP_DN_FORMAT_LDAP) != LDAP_SUCCESS || !parsed || parsed.get()[0] == nullptr)
    VORN_THROW(BaseException, 1, "bad DN %s", dn.c_str());
  vorn::LdapMemHolder first;
  if (ldap_rdn2str(parsed.get()[0], first.out(), LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS || !first)
    VORN_THROW(BaseException, 1, "bad DN %s", dn.c_str());
  return first.get();
}

std::string escapeRDNValue(const std::string& value) {
  std::string out = vorn::DN::escape(value, RDN_SPECIALS, controlBytes(), false);
  if (out.empty()) return out;
  if (out.back() == ' ') out.insert(out.size() - 1, 1, '\\');
  if (out[0] == ' ' || out[0] == '#') out.insert(0, 1, '\\');
  return out;
}

std::string makeChildDN(const std::string& parent, const std::string& value, const std::string& attribute) {
  return attribute + "=" + escapeRDNValue(value) + "," + parent;
}

vorn::ADObject makeChildObject(vorn::ADObject& parent, const std::string& value, const std::string& attribute) {
  std::string parentText = parent[AD_DN];
  return vorn::ADObject(makeChildDN(parentText, value, attribute));
}

std::string guidToGuidDN(const std::string& guid) {
  unsigned char bytes[16];
  vorn::guidFromAnyString(guid, bytes);
  return vorn::guidToExtendedDN(bytes);
}

std::string dnToGuidDN(const std::string& dn) {
  if (!isExtendedForm(dn)) return dn;
  std::string::size_type start = dn.find("<GUID=");
  std::string::size_type end = start == std::string::npos ? start : dn.find('>', start);
  if (end == std::string::npos) VORN_THROW(BaseException, 1, "bad extended DN");
  return dn.substr(start, end - start + 1);
}

std::string plainDN(const std::string& dn) { return vorn::DN::stripExtendedDN(dn); }

std::string plainDNChecked(const std::string& dn) {
  if (!isExtendedForm(dn)) return dn;
  std::string::size_type at = dn.rfind(">;");
  if (at == std::string::npos) VORN_THROW(BaseException, 1, "bad extended DN");
  return dn.substr(at + 2);
}

std::string makeNameFilter(const std::string& category, const std::string& attribute, const std::string& value) {
  const std::string escaped = vorn::DN::escapeLdapValue(value);
  if (category == DS_USER_OBJ)
    return "(&(objectClass=User)(|(objectCategory=Person)(objectCategory=Computer))(" + attribute + "=" + escaped +
           "))";
  if (category == AD_GROUP_CATEGORY)
    return "(&(objectClass=Group)(objectCategory=" + category + ")(" + attribute + "=" + escaped + "))";
  if (category == AD_USER_CATEGORY || category == AD_COMPUTER_CATEGORY)
    return "(&(objectClass=User)(objectCategory=" + category + ")(" + attribute + "=" + escaped + "))";
  if (attribute == AD_SID_HISTORY)
    return "(&(!(objectCategory=ForeignSecurityPrincipal))(" + attribute + "=" + escapeKeepingHex(value) + "))";
  return "(&(objectClass=*)(objectCategory=" + category + ")(" + attribute + "=" + escaped + "))";
}
