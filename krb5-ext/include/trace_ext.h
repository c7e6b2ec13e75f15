// The trace lines the program's additions to the Kerberos library write
// beside the library's own: on "krb5.trace" at DEBUG, unless
// "krb5.logging.enabled" turns Kerberos logging off.
#ifndef KRB5_EXT_INCLUDE_TRACE_EXT_H_
#define KRB5_EXT_INCLUDE_TRACE_EXT_H_

#include <string>

#include <krb5.h>

namespace krb5ext {

// Writes one printf-formatted trace line (the format is the caller's own
// constant, never outside text).
void traceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An error code as the library's traces write it: "<code>/<message>".
std::string traceError(krb5_context context, krb5_error_code code);
// The principal's name as text ("(null)" when it cannot be written).
std::string tracePrincipal(krb5_context context, krb5_const_principal principal);

}  // namespace krb5ext

#endif  // KRB5_EXT_INCLUDE_TRACE_EXT_H_
