// The GSSAPI bind of LDAP handles over the system's SASL client: the
// optional machine-credential step, the exchange, and the socket-buffer
// layer that signs or seals the connection afterwards.
#ifndef LDAP_EXT_SASLBIND_H_
#define LDAP_EXT_SASLBIND_H_

#include <ldap.h>

extern "C" {

// When the handle's use-machine-credentials flag is on, makes sure its
// machine cache ("FILE:/etc/krb5.ccache" unless set) holds a valid TGT of
// its own realm, else obtains one from the machine keytab
// ("/etc/krb5.keytab" unless set) for "<short host>$@<DOMAIN>", and points
// the handle's GSSAPI client at that cache. 0; LDAP_X_KERBEROS_ERROR with
// the Kerberos code on the handle (LDAP_OPT_X_KERBEROS_ERROR); the setting
// reader's code; LDAP_NO_MEMORY.
int morvex_use_machine_creds(LDAP* ld);

// ldap_sasl_interactive_bind_s for mechanism "GSSAPI" over the system's
// SASL client (no interaction: flags LDAP_SASL_QUIET silences the lines on
// standard error, any other value prints them). mechs null or empty takes
// the handle's default mechanism, else the server's list. The handle must
// be one of the additions' (ldapext_init, ldapext_initialize). An LDAP
// result code; LDAP_X_KERBEROS_ERROR when Kerberos failed.
int ldapext_sasl_interactive_bind_s(LDAP* ld, const char* dn, const char* mechs, LDAPControl** serverControls,
                                    LDAPControl** clientControls, unsigned flags);

}  // extern "C"

namespace ldapext {

// The LDAP result of a failed SASL call: LDAP_X_KERBEROS_ERROR for a
// non-zero minor status, else the mapping of the SASL code.
int saslResultToLdap(int saslCode, unsigned minor);

}  // namespace ldapext

#endif  // LDAP_EXT_SASLBIND_H_
