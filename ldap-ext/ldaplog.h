// Debug output of the LDAP library additions: lines go through the LDAP
// library's own debug printer under its debug level, so that one setting
// turns on the stock library's traces and the additions' alike.
#ifndef LDAP_EXT_LDAPLOG_H_
#define LDAP_EXT_LDAPLOG_H_

// The LDAP library's debug bit of trace lines.
#define LDAPEXT_LOG_TRACE 0x1
// Lines written whenever LDAP debugging is on at all.
#define LDAPEXT_LOG_ANY 0

// The LDAP library's current debug level (0: off).
int ldapext_debug_level();

// Prints the line when the debug level has one of bits, or, for
// LDAPEXT_LOG_ANY, whenever the level is not 0.
void ldapext_log(int bits, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#endif  // LDAP_EXT_LDAPLOG_H_
