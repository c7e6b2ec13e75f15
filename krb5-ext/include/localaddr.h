// Local addresses for addressed tickets: the caller's (or the profile's)
// extra addresses, NetBIOS names among them, then the host's interfaces; and
// an address comparison in which an IPv4 address equals its IPv4-mapped or
// IPv4-compatible IPv6 form.
#ifndef KRB5_EXT_INCLUDE_LOCALADDR_H_
#define KRB5_EXT_INCLUDE_LOCALADDR_H_

#include <krb5.h>

#ifdef __cplusplus
extern "C" {
#endif

// The Kerberos address type of a NetBIOS name (16 bytes, blank-padded).
#define ZAV_ADDRTYPE_NETBIOS 20

// A null-terminated list (freed with krb5_free_addresses) of the extra
// addresses, then the interface addresses. extra is a comma-separated list
// of values or null; with no value the profile's [libdefaults]
// extra_addresses are used. Each value's words (blanks or commas apart) are
// "netbios:<name>" (a NetBIOS address; a name over 16 bytes is cut) or a host
// name or address to resolve (skipped when it does not resolve). ENOMEM on
// allocation failure, or the interface scan's error, with nothing returned.
krb5_error_code krb5_os_localaddr_extra(krb5_context context, krb5_address*** addresses, const char* extra);
// krb5_os_localaddr_extra with no caller list.
krb5_error_code zav_krb5_os_localaddr(krb5_context context, krb5_address*** addresses);
// krb5_address_compare, with an IPv4 address equal to the same address in
// IPv4-mapped (::ffff:a.b.c.d) or IPv4-compatible (::a.b.c.d) IPv6 form.
krb5_boolean zav_krb5_address_compare(krb5_context context, const krb5_address* a, const krb5_address* b);

#ifdef __cplusplus
}
#endif

#endif  // KRB5_EXT_INCLUDE_LOCALADDR_H_
