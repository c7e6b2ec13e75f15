// The KDC locator callback: the Kerberos library asks it for a realm's KDCs
// and password-change servers, and it answers from the program's DC locator
// (the thread's forced DC, or the locator's ranked list), resolved through
// the program's own resolver. Logs on "dns.findkdc".
#ifndef JUVO_BASE_INCLUDE_FIND_KDC_H_
#define JUVO_BASE_INCLUDE_FIND_KDC_H_

#include <list>
#include <string>

#include <krb5.h>

#include "juvo/base/include/findsrv.h"
#include "juvo/util/include/netstate.h"
#include "krb5-ext/include/context_ext.h"

// What the callback asks of the DC locator: NetworkState answers unless a
// test installs another source; with none installed no realm can be
// resolved. The types asked are ServiceType::KDC and ServiceType::KPasswd.
struct KdcLocatorSource {
  // The DC forced on the calling thread for domain, or "".
  std::string (*getForcedKdc)(const std::string& domain);
  // The locator's record of dc, fetched synchronously: false when there is
  // none; else its up flag and directory-service flags.
  bool (*getDCInfo)(const std::string& dc, bool* up, unsigned* flags);
  // The usable DCs of domain for the service type, in the locator's order;
  // may throw (no DC, unreachable domain).
  void (*getDCsForDomain)(const std::string& domain, ServiceType type, unsigned flags, std::list<HostPort>& out);
  // The calling thread's force-kpasswd flag.
  bool (*forceKPasswd)();
};
// Installs the source (null: none); returns the previous one.
const KdcLocatorSource* setKdcLocatorSource(const KdcLocatorSource* source);
// The DC locator's answers (NetworkState, beside which it is defined): the
// source installed from the start.
extern const KdcLocatorSource NETSTATE_KDC_LOCATOR_SOURCE;

// The library's KDC locator (signature krb5_dc_locator_fn): 0 with at least
// one address appended to list, else a Kerberos error code (never
// KRB5_PLUGIN_NO_HANDLE, so the library does not look on its own).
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
