// The system's additions at the boundary of the LDAP library: handles are
// created and released through these calls so that per-handle state the
// stock library does not keep (the default port given at creation, and the
// options that later additions bring) lives in one table keyed by the handle.
#ifndef LDAP_EXT_LDAP_EXT_H_
#define LDAP_EXT_LDAP_EXT_H_

#include <ldap.h>

// The handle option that reads the port a handle was created with: the port
// given to ldapext_init, or the library's default port when that was 0. It
// has no setting form.
#define LDAP_OPT_X_DEFAULT_PORT 0x1003

// The handle option of the SASL protection level (0 none, 1 allowed,
// 2 required, 3 sign only).
#define LDAP_OPT_X_SASL_PROTECTION 0x6113

// ldap_init, with the handle recorded in the table together with port.
// NULL when the library refuses; nothing is recorded then.
LDAP* ldapext_init(const char* host, int port);

// Records a handle made outside ldapext_init (the connectionless handles)
// with its default port and connectionless flag.
void ldapext_adopt(LDAP* ld, int port, int connectionless);

// Records a stream handle made by the additions (ldapext_initialize): the
// read time-outs and the SASL settings are installed. LDAP_LOCAL_ERROR when
// they cannot be; the caller then still owns and releases the handle.
int ldapext_adopt_stream(LDAP* ld);

// ldap_get_option, answering the options of the additions from the table;
// every other option goes to the library. A handle option asked of a handle
// the table does not know, or of no handle, fails (LDAP_OPT_ERROR) and leaves
// out alone.
int ldapext_get_option(LDAP* ld, int option, void* out);

// ldap_set_option, answering the additions' settable options: the
// connectionless flag (0x1001) can only be confirmed on a handle that has
// it; LDAP_OPT_URI is rewritten first (morvex_url_parse); the SASL options
// of ldap-ext/saslopts.h are the additions'; every other option goes to the
// library as it stands.
int ldapext_set_option(LDAP* ld, int option, const void* in);

// Forgets the handle's entry, then ldap_unbind_ext (no controls). ld must be
// a handle of ldapext_init; it is invalid afterwards.
int ldapext_unbind(LDAP* ld);

#endif  // LDAP_EXT_LDAP_EXT_H_
