// Filter values that hold a distinguished name: their hexadecimal escapes
// are DN escapes and must reach the server as written, not as the byte.
#ifndef LDAP_EXT_FILTERVALUE_H_
#define LDAP_EXT_FILTERVALUE_H_

#include <string>

// The filter with every "\XX" (two hexadecimal digits) inside an assertion
// value holding "DC", blanks or tabs, then "=" (any case) written as
// "\5CXX", so that the library's unescaping leaves the three characters.
// Other values, and text that is not an assertion value, are unchanged.
std::string ldapext_filter_dn_values(const std::string& filter);

#endif  // LDAP_EXT_FILTERVALUE_H_
