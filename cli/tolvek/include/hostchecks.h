// The host diagnostics of every run (what the machine is, for the detail
// stream and the XML host record) and the operating-system family: its
// scripts, the free-space check and the host-name check.
#ifndef CLI_TOLVEK_INCLUDE_HOSTCHECKS_H_
#define CLI_TOLVEK_INCLUDE_HOSTCHECKS_H_

#include <string>

// The host block on the detail stream; fills hostName, osName, osVersion.
void hostDiagnostics();
// linuxcheck.sh, perlcheck.sh, sambacheck.sh, nscdcheck.sh, then the
// space and host-name checks.
void osChecks();
// SPACECHK; returns the number of problems found.
int spaceCheck();
// HOSTNAME.
void hostnameCheck();
// The number of online processors.
long cpuCount();

#endif  // CLI_TOLVEK_INCLUDE_HOSTCHECKS_H_
