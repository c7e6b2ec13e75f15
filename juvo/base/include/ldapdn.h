// DN helpers of the directory binding: parents, first RDNs, child DNs, the
// DNS domain of a DN and back, GUID DNs and plain DNs of extended DNs, and the
// LDAP filter of a search by name. Stateless; malformed input throws.
#ifndef JUVO_BASE_INCLUDE_LDAPDN_H_
#define JUVO_BASE_INCLUDE_LDAPDN_H_

#include <string>

#include "juvo/lumo/adobject.h"

// All text after the first ',' that is neither the DN's first character nor
// preceded by '\'. None: BaseException "bad DN" (1).
std::string parentDN(const std::string& dn);
// vorn::DN::DNToDomain: the upper-case DNS domain.
std::string dnToDomain(const std::string& dn);
// "dc=" + domain with every "." replaced by ",dc=" (case kept).
std::string domainToDN(const std::string& domain);
// The upper-cased domain as "DC=" parts joined with ",DC=".
std::string domainToUpperDN(const std::string& domain);
// The first RDN with its attribute type in the LDAPv3 form, by the LDAP
// library's DN parser. A DN it refuses, a first RDN it cannot convert, or the
// empty DN: BaseException "bad DN %s" (1).
std::string firstRDN(const std::string& dn);
// A value as an RDN value of RFC 4514: a backslash before '"', '+', ',',
// ';', '<', '>', '\\' and '=', before a leading '#' and before a leading or
// trailing blank; control bytes (below 0x20, and 0x7f) as two hex digits
// after a backslash. Nothing else is escaped, so that a directory strict
// about the RFC's escapes takes the result.
std::string escapeRDNValue(const std::string& value);
// attribute=value,parent with the value escaped by escapeRDNValue.
std::string makeChildDN(const std::string& parent, const std::string& value, const std::string& attribute);
// A new object whose DN is makeChildDN of the parent's DN.
vorn::ADObject makeChildObject(vorn::ADObject& parent, const std::string& value, const std::string& attribute);
// "<GUID=" + 32 lower-case hex digits + ">" of a 32-digit GUID text or a
// GUID DN; other texts throw vorn::BadDataException.
std::string guidToGuidDN(const std::string& guid);
// The GUID DN part of an extended DN; any other text unchanged. An extended
// DN without it: BaseException "bad extended DN" (1).
std::string dnToGuidDN(const std::string& dn);
// The text after the last ">;", or the text unchanged.
std::string plainDN(const std::string& dn);
// plainDN of an extended DN (begins with '<', holds ';'), which must hold
// ">;" (else BaseException "bad extended DN", 1); other texts unchanged.
std::string plainDNChecked(const std::string& dn);
// The filter of a search by attribute = value within an object category; the
// value is escaped for the filter.
std::string makeNameFilter(const std::string& category, const std::string& attribute, const std::string& value);

#endif  // JUVO_BASE_INCLUDE_LDAPDN_H_
