// Trace lines of the Kerberos additions.
#include "krb5-ext/include/trace_ext.h"

#include <cstdarg>
#include <cstdio>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"

namespace krb5ext {

void traceLine(const char* format, ...) {
  if (!vorn::Props()->getBool(vorn::PN::KRB5_LOGGING_ENABLED, true)) return;
  vorn::LoggerPtr logger = vorn::Logger::GetThreadPrivateLogger("krb5.trace");
  if (!logger || !logger->isEnabled(vorn::Logger::DEBUG)) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  VORN_LOG(logger, vorn::Logger::DEBUG, "%s", line);
}

std::string traceError(krb5_context context, krb5_error_code code) {
  if (code == 0) return "0/Success";
  const char* message = krb5_get_error_message(context, code);
  std::string text = std::to_string(static_cast<long>(code)) + "/" + (message ? message : "");
  krb5_free_error_message(context, message);
  return text;
}

std::string tracePrincipal(krb5_context context, krb5_const_principal principal) {
  if (!principal) return "(null)";
  KrbUnparsedNamePtr name(nullptr, KrbUnparsedNameDeleter{context});
  const krb5_error_code rc = krb5_unparse_name(context, principal, vorn::outPtr(name));
  if (rc != 0 || !name) return "(null)";
  return std::string(name.get());
}

}  // namespace krb5ext
