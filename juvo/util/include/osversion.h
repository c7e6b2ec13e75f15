// Which operating system the process runs on: the OS family from uname, then
// the product name, version and edition of the system or, on Linux, of the
// distribution (from /etc/os-release or the distribution release files).
// Every call detects afresh; failures leave "unknown" and are logged only at
// DEBUG on "util.osversion".
#ifndef JUVO_UTIL_INCLUDE_OSVERSION_H_
#define JUVO_UTIL_INCLUDE_OSVERSION_H_

#include <string>
#include <vector>

struct utsname;

// name as detected; version = major + "." + minor when the name is not
// "unknown", else "unknown". The edition is dropped.
void GetOSRevString(std::string& name, std::string& version);

// As GetOSRevString, with major and minor as numbers (both 0 when the name is
// "unknown"; a text that is no number reads as 0).
void GetOSRevNumbers(std::string& name, int& major, int& minor);

// The OS identity: product name, major and minor version texts and edition
// ("standard", "server", "desktop"); "unknown" for every value not detected.
void DetectOSRev(std::string& name, std::string& major, std::string& minor, std::string& edition);

// The sysname field of uname ("Linux", "SunOS", "AIX", ...); "unknown" when
// uname fails.
std::string DetectOSFamily();

// The OS identity for one family, from uname (and /etc/release on Solaris).
void DetectOSRevSolaris(std::string& name, std::string& major, std::string& minor, std::string& edition);
void DetectOSRevAix(std::string& name, std::string& major, std::string& minor, std::string& edition);
void DetectOSRevHpux(std::string& name, std::string& major, std::string& minor, std::string& edition);

// The distribution from /etc/os-release (and /etc/lsb-release for Ubuntu and
// Linux Mint). True when the answer is final; on false the caller asks
// DetectOSRevLinux, which starts again from "unknown".
bool DetectOSRevLinux2(std::string& name, std::string& major, std::string& minor, std::string& edition);

// The distribution from the distribution release files (/etc/redhat-release,
// /etc/SuSE-release, /etc/lsb-release, /etc/debian_version, ...).
void DetectOSRevLinux(std::string& name, std::string& major, std::string& minor, std::string& edition);

// True inside a super-privileged container (/.dockerinit is a regular file).
bool DetectAtomic();

// Matches text against a POSIX extended pattern (case-sensitive; a line feed
// is an ordinary character). groups receives the whole match, then every
// capture group that took part, in order (groups that did not take part are
// skipped). Returns -1 when the pattern does not compile, 0 on no match, else
// the number of strings in groups.
int MatchRegex(const std::string& text, const std::string& pattern, std::vector<std::string>& groups);

// The uname that the detectors call; ::uname unless replaced. Replacing it
// lets a caller describe another system (tests do so for the non-Linux
// families). Passing null restores ::uname. Returns the previous function.
typedef int (*OSVersionUnameFunc)(struct utsname* info);
OSVersionUnameFunc SetOSVersionUname(OSVersionUnameFunc func);

#endif  // JUVO_UTIL_INCLUDE_OSVERSION_H_
