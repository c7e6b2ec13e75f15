// Read time-outs on the stream connections of the LDAP library: a socket
// layer under TLS and the security layer that bounds each wait for readable
// data, so that a server that stops in the middle of a message fails the
// read with ETIME (the library then treats the connection as down) instead
// of blocking for ever.
#ifndef LDAP_EXT_READTIMEOUT_H_
#define LDAP_EXT_READTIMEOUT_H_

#include <lber.h>
#include <ldap.h>

// The socket-buffer option of the read time-out: a pointer to a struct
// timeval, or null for no limit.
#define LBER_SB_OPT_SET_TIMEOUT 17

// ber_sockbuf_ctrl, answering LBER_SB_OPT_SET_TIMEOUT on a socket buffer
// that carries the read time-out layer (1; -1 for any other buffer) and
// recording the mode LBER_SB_OPT_SET_NONBLOCK sets (a non-blocking buffer's
// reads neither wait nor retry); every other option goes to the library.
int ldapext_sockbuf_ctrl(Sockbuf* sb, int option, void* arg);

// Registers the connection callback that pushes the layer on every stream
// connection the handle opens, starting at the handle's network time-out
// (none when it has none). ldapext_init calls it.
int ldapext_install_read_timeout(LDAP* ld);

// Pushes the layer on a socket buffer of the caller's with the read
// time-out start (null: none); ber_sockbuf_add_io's result.
int ldapext_add_read_timeout(Sockbuf* sb, const struct timeval* start);

// ldap_result whose socket reads on the handle's default connection each
// end within what is left of the wait: timeout, or the handle's
// LDAP_OPT_TIMEOUT when timeout is null, or no limit (-1 seconds, or no API
// time-out). The wait becomes the read time-out first and no read waits
// past its end, so a server that stops in the middle of a message fails the
// wait (LDAP_SERVER_DOWN) instead of outlasting it.
int ldapext_result(LDAP* ld, int msgid, int all, struct timeval* timeout, LDAPMessage** result);

// ldap_search_ext_s whose result wait is ldapext_result's: the codes of
// ldap_search_ext_s (a timed-out search is abandoned, LDAP_TIMEOUT).
int ldapext_search_ext_s(LDAP* ld, const char* base, int scope, const char* filter, char** attrs, int attrsonly,
                         LDAPControl** serverctrls, LDAPControl** clientctrls, struct timeval* timeout, int sizelimit,
                         LDAPMessage** res);

#endif  // LDAP_EXT_READTIMEOUT_H_
