// The SASL settings of LDAP handles: the options that carry the GSSAPI
// client's settings, the security-properties syntax, the machine
// credential names of the system configuration file, and the Kerberos
// error code a failed bind leaves on its handle.
#ifndef LDAP_EXT_SASLOPTS_H_
#define LDAP_EXT_SASLOPTS_H_

#include <ldap.h>

#include <string>

#include "ldap-ext/gssapisasl.h"

#define LDAP_OPT_X_KERBEROS_ERROR 0x1004
#define LDAP_OPT_X_SASL_KRB5_USER_DATA_ALT 0x610f
#define LDAP_OPT_X_SASL_USE_MACHINE_CREDS 0x6110
#define LDAP_OPT_X_SASL_MACHINE_CCACHE 0x6111
#define LDAP_OPT_X_SASL_MACHINE_KEYTAB 0x6112
// LDAP_OPT_X_SASL_PROTECTION (0x6113) is in ldap-ext/ldap_ext.h.
#define LDAP_OPT_X_SASL_GIC_CALLBACK 0x6114
#define LDAP_OPT_X_SASL_GIC_DATA 0x6115
#define LDAP_OPT_X_SASL_KRB5_USER_DATA 0x6116
#define LDAP_OPT_X_SASL_ENCTYPES 0x6117
#define LDAP_OPT_X_SASL_GIC_DATA_COPY 0x6118
#define LDAP_OPT_X_SASL_GIC_DATA_FREE 0x6119

// A SASL step failed in Kerberos: read the code with LDAP_OPT_X_KERBEROS_ERROR.
#define LDAP_X_KERBEROS_ERROR (-50)

// The system configuration file of the LDAP additions.
#define LDAPEXT_CONF_FILE "/etc/morvex/openldap/ldap.conf"

namespace ldapext {

// The SASL part of one handle's options.
struct SaslOptions {
  SaslSecProps props;
  std::string machineCcache;
  bool hasMachineCcache = false;
  std::string machineKeytab;
  bool hasMachineKeytab = false;
  bool useMachineCreds = false;
  int krb5Error = 0;
  ldapext_sasl_conn_t* conn = nullptr;  // the bound connection's client, owned
  std::string connectedHost;            // the host of the default connection's URL
};

// Parses a security-properties text into props: LDAP_SUCCESS, or
// LDAP_NOT_SUPPORTED for an element that fits no keyword, LDAP_PARAM_ERROR
// for no text or no block; props stays unchanged on failure.
int parseSecProps(const char* text, SaslSecProps* props);

// Records the SASL options of a new handle, copied from the defaults of the
// system configuration file, and registers the connection callback that
// records the connected host. The result of registering it.
int saslAdopt(LDAP* ld);

// The value of the system configuration file's "URI" keyword, the URL
// list of handles made without one (read once per process, like the SASL
// keywords); false when the file has none.
bool configuredUri(std::string* out);

// Forgets the handle's SASL options and disposes of its SASL client; after
// the handle's unbind.
void saslForget(LDAP* ld);

// Runs fn on the handle's options under the table's lock; false when the
// handle is not known.
template <typename Fn>
bool withSaslOptions(LDAP* ld, Fn fn);
bool withSaslOptionsRaw(LDAP* ld, void (*fn)(SaslOptions*, void*), void* arg);

// The option calls of the SASL settings: true when option is one of them
// (its result in *rc), false when it belongs to the library.
bool saslSetOption(LDAP* ld, int option, const void* in, int* rc);
bool saslGetOption(LDAP* ld, int option, void* out, int* rc);

template <typename Fn>
bool withSaslOptions(LDAP* ld, Fn fn) {
  return withSaslOptionsRaw(
      ld, [](SaslOptions* options, void* arg) { (*static_cast<Fn*>(arg))(options); }, &fn);
}

}  // namespace ldapext

#endif  // LDAP_EXT_SASLOPTS_H_
