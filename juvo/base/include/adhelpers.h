// The machine's own Kerberos credentials: its principal, a TGT from the
// machine keytab with the encryption type the domain controller accepts, the
// machine cache, and the library's get-initial-credentials callback.
#ifndef JUVO_BASE_INCLUDE_ADHELPERS_H_
#define JUVO_BASE_INCLUDE_ADHELPERS_H_

#include <cstdint>
#include <string>

#include <krb5.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/env.h"

// machineAccountName() + "@" + the joined domain in upper case.
std::string getMachinePrincipalName();

// Parses the machine principal name into *principal (the caller frees it).
// Throws KerberosException "Failed sname to princ: <message>".
void getMachinePrincipal(krb5_context context, krb5_principal* principal);

// Obtains client's TGT from the machine keytab ("WRFILE:" +
// "kelvard.krb5.keytab") into creds (zeroed by the caller, who frees the
// contents): the stored "preferred.enctype" first, then the ticket
// encryption types of the policy. The type that worked is stored as
// "preferred.enctype" only when it heads the policy list. Returns the time
// at which to renew (midway between now and the ticket's end). Throws
// vorn::IOException "Cannot open ktab %s", KerberosException "get machine
// credentials:..." (KDC unreachable on the preferred type), BaseException
// BASE_NETWORK_ERROR (1019, realm cannot be located) or KerberosException
// "KDC refused skey:...".
int getMachineCreds(krb5_context context, krb5_principal client, krb5_creds* creds, int lifetime,
                    const char* service);

// endtime/2 + now/2, each half truncated toward zero.
int32_t machineCredsRenewalTime(int32_t now, int32_t endtime);

// getMachineCreds, then the credentials into the cache of that name (held by
// holder, closed on release). Returns the renewal time. Throws as
// getMachineCreds, or KerberosException "resolve ccache:...", "init
// ccache:...", "store creds:...".
int getMachineCredsIntoCCache(krb5_context context, const std::string& name, krb5_principal client,
                              KerberosCCache& holder, int lifetime);

// Connects a binding of domain (not to a global catalog, no server, no site)
// that uses the cache ccacheName and context and re-obtains the machine's
// credentials through gic_with_keytab_callback; returns the binding's cache
// name. Throws the binding's connect failures.
typedef std::string (*MachineBindingConnector)(const std::string& domain, const std::string& ccacheName,
                                               KerberosContext& context);
// The connector getMachineCCache uses while one stands in the slot (a null
// connector: no binding is made and the refilled cache's name is the
// answer); nothing there: an ADBinding of domain on ccacheName and context
// with gic_with_keytab_callback.
extern const vorn::EnvSlot<MachineBindingConnector> MACHINE_BINDING_CONNECTOR;

// The name of the machine cache ("kelvard.krb5.ccache.file") holding a usable
// TGT: as it is while valid (no KDC is asked), else refilled from the
// machine keytab and confirmed by a binding to the joined domain. Every
// step's exception passes to the caller.
std::string getMachineCCache();

// The library's get-initial-credentials callback for the machine: 0 with a
// new TGT in creds, else the rc of the failure (never an exception).
extern "C" krb5_error_code gic_with_keytab_callback(krb5_context context, krb5_creds* creds, krb5_principal client,
                                                    void* data, void* reserved1, void* reserved2,
                                                    const char* service);

#endif  // JUVO_BASE_INCLUDE_ADHELPERS_H_
