// The KDC locator callback: the Kerberos library asks it for a realm's KDCs
// and password-change servers, and it answers from the program's DC locator,
// NetworkState: the DC forced on the calling thread for the domain when its
// record (fetched synchronously) is up, and writable when the thread forces
// kpasswd; else the locator's list of the domain's DCs for the service
// (ServiceType::KDC or ServiceType::KPasswd, WRITABLE when the thread forces
// kpasswd). The hosts are resolved through the program's own resolver. Logs
// on "dns.findkdc".
#ifndef JUVO_BASE_INCLUDE_FIND_KDC_H_
#define JUVO_BASE_INCLUDE_FIND_KDC_H_

#include <krb5.h>

#include "juvo/base/include/findsrv.h"
#include "juvo/util/include/netstate.h"
#include "krb5-ext/include/context_ext.h"

// The library's KDC locator (signature krb5_dc_locator_fn): 0 with at least
// one address appended to list, else a Kerberos error code (never
// KRB5_PLUGIN_NO_HANDLE, so the library does not look on its own;
// KRB5_REALM_CANT_RESOLVE also when the DC locator throws).
extern "C" krb5_error_code krb5_dc_locator_callback(krb5_context context, const krb5_data* realm,
                                                    struct krb5_dc_addrlist* list, int socktype, int family,
                                                    const char* service, int defport);

// Appends a chain of addrinfo entries to list, one by one, dropping entries
// whose socket type and address the list already holds (they are freed).
// KRB5_CONFIG_NOTENUFSPACE when the list cannot grow.
krb5_error_code appendToDcAddrList(struct krb5_dc_addrlist* list, struct addrinfo* chain);
// Frees every entry of list and its array.
void freeDcAddrList(struct krb5_dc_addrlist* list);

#endif  // JUVO_BASE_INCLUDE_FIND_KDC_H_
