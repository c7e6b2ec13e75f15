// URLs of the LDAP library additions: the "gc" (global catalog) and
// "cldap" schemes beside the stock ones, and the rewriting that turns a URL
// without a host into the joined domain's controller or global catalog and
// a URL naming a domain into that domain's servers.
#ifndef LDAP_EXT_URLREWRITE_H_
#define LDAP_EXT_URLREWRITE_H_

#include <ldap.h>

#include <string>

#include "juvo/util/include/env.h"

// Transports of ldapext_url_scheme2proto (the stock library's numbers).
enum LdapUrlProto {
  LDAPEXT_PROTO_NONE = -1,
  LDAPEXT_PROTO_TCP = 1,
  LDAPEXT_PROTO_UDP = 2,
  LDAPEXT_PROTO_IPC = 3,
};

extern "C" {

// The transport of a lower-case scheme name: "ldap", "ldaps" and "gc" TCP,
// "cldap" UDP, "ldapi" the local socket; LDAPEXT_PROTO_NONE otherwise.
int ldapext_url_scheme2proto(const char* scheme);

// port when it is not 0, else the scheme's default: 636 for "ldaps", 3268
// for "gc", 389 for every other.
int ldapext_url_scheme_port(const char* scheme, int port);

// ldap_url_parse that also knows the "gc://" and "cldap://" prefixes (any
// case, after an optional "<" and "URL:"): the recorded scheme is the
// lower-case name and a missing port becomes the scheme's default. The
// codes of ldap_url_parse; free *out with ldap_free_urldesc.
int ldapext_url_parse(const char* url, LDAPURLDesc** out);

// True when url's prefix is "gc://" (rules of ldapext_url_parse); a null
// or other URL is false.
int ldap_is_gc_url(const char* url);

// Rewrites one URL: a bare "ldap://", "gc://" or "cldap://" names the
// joined domain's controller (global catalog in GC mode), a URL whose host
// is the joined domain names its controller, and a URL whose host has SRV
// records becomes the blank-separated list of its servers; any other URL
// stays as it is. 0 with a new text in *out (free() it), or an LDAP URL
// error code (LDAP_URL_ERR_BADURL when not joined) with *out null;
// LDAP_PARAM_ERROR without out.
int morvex_url_parse(const char* url, char** out);

// The referral url with its host replaced by the first server its
// rewriting gives; port, base, scope and filter stay. 0 with a new text in
// *out (free() it), or the URL error code of the rewrite or the parse.
int ldapext_rewrite_referral(const char* url, char** out);

// ldap_initialize over the additions: uri (null: the "URI" keyword of the
// system configuration file, or without one the library's default list) is
// rewritten as LDAP_OPT_URI is, and the handle is recorded in the
// additions' table with the read time-outs installed. When the first URL
// of the list is a "cldap" one, the handle is a connectionless one to its
// host and port (ldapext_init_connectionless; LDAP_CONNECT_ERROR when the
// host does not resolve). The handle is for ldapext_unbind.
int ldapext_initialize(LDAP** ld, const char* uri);

}  // extern "C"

namespace ldapext {

// The URL list text handed to the stock library for a rewritten list (URLs
// separated by commas or blanks): gc URLs become ldap URLs with their port
// (3268 by default). An empty host is refused. 0, or the URL error code.
int stockUrlList(const std::string& list, std::string* out);

// Maps a URL error code of setting LDAP_OPT_URI to the option's result.
int urlErrorToResult(int code);

// The server-list lookup the rewriting uses: the one standing in the slot,
// for callers that must not reach DNS such as fuzzers; nothing there (or a
// null lookup): ldap_site_domain2hostlist.
typedef int (*HostListLookup)(const char* domain, const char* site, int gc, int transport, char** list);
extern const vorn::EnvSlot<HostListLookup> HOST_LIST_LOOKUP;

}  // namespace ldapext

#endif  // LDAP_EXT_URLREWRITE_H_
