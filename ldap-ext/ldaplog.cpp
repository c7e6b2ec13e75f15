// The additions' debug printer.
#include "ldap-ext/ldaplog.h"

#include <ldap.h>

#include <cstdarg>
#include <cstdio>
#include <string>

extern "C" int ber_pvt_log_printf(int errlvl, int loglvl, const char* fmt, ...);

int ldapext_debug_level() {
  int level = 0;
  ldap_get_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &level);
  return level;
}

void ldapext_log(int bits, const char* fmt, ...) {
  const int level = ldapext_debug_level();
  if (level == 0) return;
  const int errlvl = bits == LDAPEXT_LOG_ANY ? level : bits;
  if ((errlvl & level) == 0) return;
  char line[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  ber_pvt_log_printf(errlvl, level, "%s", line);
}
