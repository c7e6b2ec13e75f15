// Ranged attribute retrieval: the attribute descriptions with a range option
// (member;range=0-1499) under which a directory hands out the values of a
// large attribute, one range per reply.
#ifndef JUVO_BASE_INCLUDE_LDAPRANGE_H_
#define JUVO_BASE_INCLUDE_LDAPRANGE_H_

#include <ldap.h>

#include <string>

class LDAPBinding;

// name;range=low-high, the bounds as unsigned decimals, a high of -1 as "*".
std::string rangedAttributeName(const std::string& name, int low, int high);

// Whether description (as returned) denotes the attribute name (as
// requested), without regard to case. True sets low and high: 0 and -1 for
// the bare name or a description without a valid range option; else the
// bounds of its range option (high -1 for "*"). False leaves them alone.
bool parseRangedAttributeName(const std::string& name, const std::string& description, int* low, int* high);

// The values of the first attribute of entry (of the binding's handle) that
// denotes name and has a value, with its bounds; NULL when the accepted
// attributes have no value. Throws vorn::BadDataException "Invalid object
// attribute %s" when the entry ends after an attribute that does not denote
// name. The caller frees the array (ldap_value_free_len). Takes the binding
// mutex.
berval** findRangedValues(LDAPBinding* binding, LDAPMessage* entry, const std::string& name, int* low, int* high);

#endif  // JUVO_BASE_INCLUDE_LDAPRANGE_H_
