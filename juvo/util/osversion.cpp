// Operating-system and distribution detection. Nothing is cached and nothing
// is shared between calls: each call runs uname, reads its files and compiles
// its patterns into local objects.
#include "juvo/util/include/osversion.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <regex.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"

namespace {

const char* const LOGGER_NAME = "util.osversion";
const char* const UNKNOWN = "unknown";

#define OSV_DEBUG(...) VORN_LOG(::vorn::GetLogger(LOGGER_NAME), ::vorn::Logger::DEBUG, __VA_ARGS__)

// Files read to identify the system.
const char* const OS_RELEASE = "/etc/os-release";
const char* const LSB_RELEASE = "/etc/lsb-release";
const char* const ENTERPRISE_RELEASE = "/etc/enterprise-release";
const char* const REDHAT_RELEASE = "/etc/redhat-release";
const char* const ORACLE_RELEASE = "/etc/oracle-release";
const char* const SUSE_RELEASE = "/etc/SuSE-release";
const char* const UNITEDLINUX_RELEASE = "/etc/UnitedLinux-release";
const char* const DEBIAN_VERSION = "/etc/debian_version";
const char* const SYSTEM_RELEASE = "/etc/system-release";
const char* const SOLARIS_RELEASE = "/etc/release";
const char* const DOCKER_INIT = "/.dockerinit";

const char* const OS_RELEASE_UNKNOWN = "/etc/os-release exists but OS version is unknown";

OSVersionUnameFunc g_uname = nullptr;

int callUname(struct utsname* info) { return g_uname ? g_uname(info) : ::uname(info); }

void setUnknown(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  name = UNKNOWN;
  major = UNKNOWN;
  minor = UNKNOWN;
  edition = UNKNOWN;
}

// stat follows symbolic links.
bool isRegularFile(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool isSymlink(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

std::string decimalText(long value) { return std::to_string(value); }

long decimalValue(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

bool contains(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

// The release-file cases: each opens its file first and stops with the open
// message when it cannot.
bool openFile(std::ifstream& in, const char* path) {
  in.open(path);
  if (!in.is_open()) {
    OSV_DEBUG("Failed to open file %s", path);
    return false;
  }
  return true;
}

bool readFirstLine(std::ifstream& in, std::string& line) { return static_cast<bool>(std::getline(in, line)); }

std::string readRest(std::ifstream& in) {
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One version rule: the pattern must yield at least `needs` strings.
struct Match {
  std::vector<std::string> groups;
  bool ok = false;
};

Match match(const std::string& text, const char* pattern, int needs) {
  Match m;
  m.ok = MatchRegex(text, pattern, m.groups) >= needs;
  return m;
}

// Two-group rule: major = group 1, minor = group 2.
bool rule2(const std::string& text, const char* pattern, std::string& major, std::string& minor) {
  Match m = match(text, pattern, 3);
  if (!m.ok) return false;
  major = m.groups[1];
  minor = m.groups[2];
  return true;
}

// One-group rule: major = group 1, minor = "0".
bool rule1(const std::string& text, const char* pattern, std::string& major, std::string& minor) {
  Match m = match(text, pattern, 2);
  if (!m.ok) return false;
  major = m.groups[1];
  minor = "0";
  return true;
}

// Three-group rule: major = group 1, minor = group 2 + "." + group 3.
bool rule3(const std::string& text, const char* pattern, std::string& major, std::string& minor) {
  Match m = match(text, pattern, 4);
  if (!m.ok) return false;
  major = m.groups[1];
  minor = m.groups[2] + "." + m.groups[3];
  return true;
}

// ---- Release-file patterns --------------------------------------------------

#define WS "[ \t\r\n\f]"
const char* const R2 = "release" WS "+([0-9]+)\\.([0-9]+)";
const char* const R1 = "release" WS "+([0-9]+)";
const char* const UP = "Update" WS "+([0-9]+)";
const char* const X2 = "release" WS "+([0-9]+)\\.([0-9]+).+xenenterprise";
const char* const X1 = "release" WS "+([0-9]+).+xenenterprise";
const char* const V2 = "VERSION" WS "+=" WS "+([0-9]+)\\.([0-9]+)";
const char* const V1 = "VERSION" WS "+=" WS "+([0-9]+)";
const char* const D3 = "DISTRIB_RELEASE=([0-9]+)\\.([0-9]+)\\.([0-9]+)";
const char* const D2 = "DISTRIB_RELEASE=([0-9]+)\\.([0-9]+)";
const char* const D1 = "DISTRIB_RELEASE=([0-9]+)";
const char* const N2 = "([0-9]+)\\.([0-9]+)";
const char* const EE = "Enterprise Linux" WS "+(.+)" WS "+release";
const char* const ME = "Mandriva Linux" WS "+(.+)" WS "+release";

// ---- os-release patterns -----------------------------------------------------

const char* const Q2 = "VERSION_ID=\"([0-9]+)\\.([0-9]+)\"";
const char* const Q1 = "VERSION_ID=\"([0-9]+)\"";
const char* const QS = "VERSION_ID=\"([0-9]+)\\.([A-Za-z0-9_]+)\"";
const char* const U3 = "VERSION_ID=([0-9]+)\\.([0-9]+)\\.([0-9]+)";
const char* const U2 = "VERSION_ID=([0-9]+)\\.([0-9]+)";
const char* const U1 = "VERSION_ID=([0-9]+)";
const char* const L2 = "DISTRIB_RELEASE=([0-9]+)\\.([0-9]+)";
const char* const L1 = "DISTRIB_RELEASE=([0-9]+)";
#undef WS

// R2, else R1 followed by UP (minor from "Update N", "0" without it).
bool releaseWithUpdate(const std::string& line, std::string& major, std::string& minor) {
  if (rule2(line, R2, major, minor)) return true;
  if (!rule1(line, R1, major, minor)) return false;
  Match up = match(line, UP, 2);
  minor = up.ok ? up.groups[1] : "0";
  return true;
}

// Oracle Linux and Red Hat Enterprise Linux: the edition from the release
// line; releases 4 and older are always servers.
void enterpriseEdition(const std::string& line, const std::string& major, std::string& edition) {
  if (decimalValue(major) <= 4) {
    edition = "server";
    return;
  }
  Match m = match(line, EE, 2);
  if (!m.ok) return;
  if (contains(m.groups[1], "Server"))
    edition = "server";
  else if (contains(m.groups[1], "Client"))
    edition = "desktop";
}

// Only Amazon Linux AMI is recognised from /etc/system-release, and only by name.
void amazonRule(std::string& name) {
  std::ifstream in;
  if (!openFile(in, SYSTEM_RELEASE)) return;
  std::string line;
  if (!readFirstLine(in, line)) return;
  if (contains(line, "Amazon Linux AMI")) {
    name = "Amazon Linux AMI";
    OSV_DEBUG("Amazon Linux AMI earlier version detected, does not support");
  }
}

void oracleGroup(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  const char* path = isRegularFile(ENTERPRISE_RELEASE) ? ENTERPRISE_RELEASE : REDHAT_RELEASE;
  std::ifstream in;
  if (!openFile(in, path)) return;
  std::string line;
  if (!readFirstLine(in, line)) return;
  if (!contains(line, "Enterprise Linux")) return;
  if (!releaseWithUpdate(line, major, minor)) {
    OSV_DEBUG("Fail to detect OS version from %s", path);
    return;
  }
  name = "Oracle Linux";
  enterpriseEdition(line, major, edition);
}

// The other distributions that write their release line into the Red Hat
// release file: the name the line carries (also the OS name), and the
// "major.minor" and "major" version patterns; tried in this order.
struct OtherRedhatRelease {
  const char* name;
  const char* twoPart;
  const char* onePart;
};
const OtherRedhatRelease OTHER_REDHAT_RELEASES[] = {
    {"CentOS", R2, R1},
    {"Scientific Linux", R2, R1},
    {"Mandriva Linux", R2, R1},
    {"XenServer", X2, X1},
};

const OtherRedhatRelease* otherRedhatRelease(const std::string& line) {
  for (const OtherRedhatRelease& r : OTHER_REDHAT_RELEASES)
    if (contains(line, r.name)) return &r;
  return nullptr;
}

void redhatFamily(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  std::ifstream in;
  if (!openFile(in, REDHAT_RELEASE)) return;
  std::string line;
  if (!readFirstLine(in, line)) return;
  if (contains(line, "Enterprise Linux")) {
    if (!releaseWithUpdate(line, major, minor)) {
      OSV_DEBUG("Fail to detect OS version from %s", REDHAT_RELEASE);
      return;
    }
    name = "Red Hat Enterprise Linux";
    enterpriseEdition(line, major, edition);
  } else if (contains(line, "Fedora")) {
    if (!rule1(line, R1, major, minor)) {
      OSV_DEBUG("Fail to detect OS version from %s", REDHAT_RELEASE);
      return;
    }
    name = "Fedora";
    edition = "standard";
    if (decimalValue(major) <= 13) OSV_DEBUG("Fedora 13 or earlier version detected, does not support");
  } else if (const OtherRedhatRelease* release = otherRedhatRelease(line)) {
    if (!rule2(line, release->twoPart, major, minor) && !rule1(line, release->onePart, major, minor)) {
      OSV_DEBUG("Fail to detect %s version from %s", release->name, REDHAT_RELEASE);
      return;
    }
    name = release->name;
    if (std::strcmp(release->name, "Mandriva Linux") != 0) {
      edition = "standard";
    } else {
      Match m = match(line, ME, 2);
      if (!m.ok)
        edition = "desktop";
      else if (contains(m.groups[1], "Server"))
        edition = "server";
    }
  } else if (isRegularFile(SYSTEM_RELEASE)) {
    amazonRule(name);
  } else {
    OSV_DEBUG("Fail to detect OS version from %s", SYSTEM_RELEASE);
  }
}

void suseFamily(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  std::ifstream in;
  if (!openFile(in, SUSE_RELEASE)) return;
  const std::string text = vorn::toUpper(readRest(in));
  if (!contains(text, "OPEN")) {
    if (!contains(text, "SUSE")) {
      OSV_DEBUG("Failed to detect OS version from %s", SUSE_RELEASE);
      return;
    }
    if (!rule2(text, V2, major, minor) && !rule1(text, V1, major, minor)) {
      OSV_DEBUG("Failed to detect OS version from %s", SUSE_RELEASE);
      return;
    }
    name = "SUSE Linux";
    if (contains(text, "DESKTOP"))
      edition = "desktop";
    else if (contains(text, "SERVER") || contains(text, "SLES"))
      edition = "server";
  } else {
    if (!rule2(text, V2, major, minor) && !rule1(text, V1, major, minor)) {
      OSV_DEBUG("Failed to detect OS version from %s", SUSE_RELEASE);
      return;
    }
    name = "openSUSE";
    edition = "standard";
  }
}

void unitedLinux(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  std::ifstream in;
  if (!openFile(in, UNITEDLINUX_RELEASE)) return;
  if (!contains(readRest(in), "VERSION = 1.")) {
    OSV_DEBUG("Failed to detect OS version from %s", UNITEDLINUX_RELEASE);
    return;
  }
  name = "SUSE Linux";
  major = "8";
  minor = "0";
  edition = "standard";
}

// Ubuntu releases come in April and October; a point release is named by the
// release it belongs to (6.06 is the one exception to the 04/10 rhythm).
void ubuntuReleaseForm(std::string& major, std::string& minor) {
  long m = decimalValue(major);
  long n = decimalValue(minor);
  if (m == 6) {
    if (n <= 6) {
      minor = "06";
    } else {
      m = 7;
      minor = "04";
    }
  } else if (n > 10) {
    m += 1;
    minor = "04";
  } else if (n < 5) {
    minor = "04";
  } else {
    minor = "10";
  }
  major = decimalText(m);
}

void lsbRelease(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  std::ifstream in;
  if (!openFile(in, LSB_RELEASE)) return;
  const std::string text = readRest(in);
  if (contains(text, "DISTRIB_ID=Ubuntu")) {
    if (!rule2(text, D2, major, minor)) return;
    name = "Ubuntu";
    edition = "standard";
    ubuntuReleaseForm(major, minor);
  } else if (contains(text, "DISTRIB_ID=\"Container Linux by CoreOS\"") ||
             contains(text, "DISTRIB_ID=\"CoreOS Linux\"")) {
    if (!rule3(text, D3, major, minor) && !rule2(text, D2, major, minor) && !rule1(text, D1, major, minor)) {
      OSV_DEBUG("Failed to detect OS version from %s", LSB_RELEASE);
      return;
    }
    name = "Container Linux by CoreOS";
    edition = "standard";
  } else {
    OSV_DEBUG("Failed to detect OS version from %s", LSB_RELEASE);
  }
}

void debianVersion(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  std::ifstream in;
  if (!openFile(in, DEBIAN_VERSION)) return;
  std::string line;
  if (!readFirstLine(in, line)) return;
  Match m = match(line, N2, 3);
  if (!m.ok) {
    OSV_DEBUG("Failed to detect OS version from %s", DEBIAN_VERSION);
    return;
  }
  name = "Debian";
  edition = "standard";
  if (decimalValue(m.groups[1]) > 4) {
    major = m.groups[1];
    minor = m.groups[2];
  } else {
    OSV_DEBUG("Debian 4 or earlier version detected, does not support");
  }
}

// ---- os-release -------------------------------------------------------------

bool lsbProcedure(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  if (!isRegularFile(LSB_RELEASE) && !isSymlink(LSB_RELEASE)) {
    OSV_DEBUG("Failed to detect OS version from %s", LSB_RELEASE);
    return false;
  }
  std::ifstream in(LSB_RELEASE);
  if (!in.is_open()) {
    OSV_DEBUG("Failed to open file %s", LSB_RELEASE);
    return false;
  }
  const std::string text = readRest(in);
  if (contains(text, "DISTRIB_ID=LinuxMint")) {
    if (rule2(text, L2, major, minor)) {
      name = "Linux Mint";
      edition = "standard";
      long m = decimalValue(major);
      if (m == 15 || m == 16) OSV_DEBUG("Linux Mint version 15 or 16 detected, does not support");
      return true;
    }
    if (rule1(text, L1, major, minor)) {
      name = "Linux Mint";
      edition = "standard";
      long m = decimalValue(major);
      if (m == 12 || m == 14) OSV_DEBUG("Linux Mint version 12 or 14detected, does not support");
      return true;
    }
    OSV_DEBUG("%s", OS_RELEASE_UNKNOWN);
    return false;
  }
  if (rule2(text, L2, major, minor) || rule1(text, L1, major, minor)) {
    name = "Ubuntu";
    edition = "standard";
    if (major == "14" && minor == "10") OSV_DEBUG("ubuntu version 14.10 detected, does not support");
  }
  return true;
}

// Q2, else Q1, on the text after the name line.
bool quotedVersion(const std::string& rest, std::string& major, std::string& minor) {
  return rule2(rest, Q2, major, minor) || rule1(rest, Q1, major, minor);
}

// One row of the os-release table whose version rule is Q2, else Q1.
struct QuotedRow {
  const char* firstLine;  // text the name line contains
  const char* name;       // name set on success
  const char* failure;    // line written when the version is not found
  bool unknownLine;       // the failure also writes OS_RELEASE_UNKNOWN
};

}  // namespace

OSVersionUnameFunc SetOSVersionUname(OSVersionUnameFunc func) {
  OSVersionUnameFunc previous = g_uname ? g_uname : &::uname;
  g_uname = (func == &::uname) ? nullptr : func;
  return previous;
}

int MatchRegex(const std::string& text, const std::string& pattern, std::vector<std::string>& groups) {
  groups.clear();
  regex_t re;
  int rc = ::regcomp(&re, pattern.c_str(), REG_EXTENDED);
  if (rc != 0) {
    char error[1024];
    ::regerror(rc, &re, error, sizeof error);
    OSV_DEBUG("MatchRegex: Error compiling pattern: %s", error);
    return -1;
  }
  const size_t SLOTS = 10;
  regmatch_t slots[SLOTS];
  if (::regexec(&re, text.c_str(), SLOTS, slots, 0) != 0) {
    ::regfree(&re);
    return 0;
  }
  for (size_t i = 0; i < SLOTS; ++i) {
    if (slots[i].rm_so >= 0 && slots[i].rm_eo >= 0)
      groups.push_back(text.substr(slots[i].rm_so, slots[i].rm_eo - slots[i].rm_so));
  }
  ::regfree(&re);
  return static_cast<int>(groups.size());
}

std::string DetectOSFamily() {
  struct utsname info;
  if (callUname(&info) != 0) {
    OSV_DEBUG("Failed to detect OS family");
    return UNKNOWN;
  }
  return info.sysname;
}

bool DetectAtomic() {
  if (isRegularFile(DOCKER_INIT)) {
    OSV_DEBUG("Found %s file so this is a Super Privileged container.", DOCKER_INIT);
    return true;
  }
  return false;
}

void DetectOSRevSolaris(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  setUnknown(name, major, minor, edition);
  struct utsname info;
  if (callUname(&info) != 0) return;
  const std::string release = info.release;
  std::string::size_type dot = release.find('.');
  long n = dot == std::string::npos ? 0 : decimalValue(release.substr(dot + 1));
  if (n >= 1 && n <= 10) {
    name = "Solaris";
    edition = "standard";
    major = decimalText(n);
    minor = "0";
  } else if (n >= 11) {
    std::vector<std::string> groups;
    if (MatchRegex(info.version, "([0-9]+)\\.([0-9]+)", groups) >= 3) {
      major = groups[1];
      minor = groups[2];
      name = "Solaris";
      edition = "standard";
    } else {
      OSV_DEBUG("OpenSolaris or Solaris Express detected");
    }
  }
  std::ifstream in(SOLARIS_RELEASE);
  if (!in.is_open()) return;
  const std::string text = readRest(in);
  if (contains(text, "OpenSolaris")) {
    setUnknown(name, major, minor, edition);
    OSV_DEBUG("OpenSolaris detected, we do not support it");
  } else if (contains(text, "Express")) {
    name = "Solaris";
    edition = "standard";
    major = decimalText(n);
    minor = "0";
    OSV_DEBUG("Solaris %d Express release detected.", static_cast<int>(n));
  }
}

void DetectOSRevAix(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  setUnknown(name, major, minor, edition);
  struct utsname info;
  if (callUname(&info) != 0) {
    OSV_DEBUG("Failed to detect AIX version.");
    return;
  }
  long majorNumber = decimalValue(info.version);
  long minorNumber = decimalValue(info.release);
  if (majorNumber > 0) {
    name = "AIX";
    edition = "standard";
    major = decimalText(majorNumber);
    minor = decimalText(minorNumber);
  } else {
    OSV_DEBUG("Failed to detect AIX version.");
  }
}

void DetectOSRevHpux(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  setUnknown(name, major, minor, edition);
  struct utsname info;
  if (callUname(&info) != 0) {
    OSV_DEBUG("Failed to detect HPUX version");
    return;
  }
  std::vector<std::string> groups;
  if (MatchRegex(info.release, "B\\.([0-9]+)\\.([0-9]+)", groups) >= 3) {
    major = groups[1];
    minor = groups[2];
    name = "HP-UX";
    edition = "standard";
  } else {
    OSV_DEBUG("Failed to detect HPUX version");
  }
}

bool DetectOSRevLinux2(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  setUnknown(name, major, minor, edition);
  if (!isRegularFile(OS_RELEASE) && !isSymlink(OS_RELEASE)) return false;
  std::ifstream in(OS_RELEASE);
  if (!in.is_open()) {
    OSV_DEBUG("Failed to open file %s", OS_RELEASE);
    return false;
  }
  std::string line;
  if (!readFirstLine(in, line)) {
    OSV_DEBUG("Failed to read file %s", OS_RELEASE);
    return false;
  }
  const std::string rest = readRest(in);

  if (contains(line, "Amazon Linux")) {
    if (rule2(rest, Q2, major, minor)) {
      if (contains(line, "Amazon Linux AMI")) {
        name = "Amazon Linux AMI";
        if (decimalValue(major + minor) <= 201702)
          OSV_DEBUG("Amazon Linux AMI earlier version detected, does not support");
      } else {
        name = "Amazon Linux";
      }
    } else if (rule1(rest, Q1, major, minor)) {
      name = "Amazon Linux";
    } else {
      OSV_DEBUG("%s", OS_RELEASE_UNKNOWN);
      return false;
    }
    edition = "standard";
    return true;
  }

  static const QuotedRow beforeFedora[] = {
      {"CentOS", "CentOS", "Fail to detect CentOS version from %s", true},
      {"Debian", "Debian", "Failed to detect OS version from %s", true},
  };
  static const QuotedRow afterFedora[] = {
      {"Linux Mint LMDE", "Linux Mint LMDE", "Fail to detect OS version from %s", true},
      {"openSUSE", "openSUSE", "Failed to detect OS version from %s", false},
      {"Oracle Linux", "Oracle Linux", "Failed to detect OS version from %s", false},
      {"Red Hat Enterprise Linux", "Red Hat Enterprise Linux", "Failed to detect OS version from %s", false},
      {"Scientific Linux", "Scientific Linux", "Failed to detect OS version from %s", false},
      {"SLED", "SUSE Linux", "Failed to detect OS version from %s", false},
      {"SLES", "SUSE Linux", "Failed to detect OS version from %s", false},
  };

  // The rows whose rule is Q2, else Q1 (openSUSE: QS, else Q1).
  auto quotedRow = [&](const QuotedRow& row) {
    bool found = (row.name == std::string("openSUSE"))
                     ? (rule2(rest, QS, major, minor) || rule1(rest, Q1, major, minor))
                     : quotedVersion(rest, major, minor);
    if (!found) {
      OSV_DEBUG(row.failure, OS_RELEASE);
      if (row.unknownLine) OSV_DEBUG("%s", OS_RELEASE_UNKNOWN);
      return false;
    }
    name = row.name;
    edition = "standard";
    if (row.name == std::string("Red Hat Enterprise Linux")) return DetectAtomic();
    return true;
  };

  for (const QuotedRow& row : beforeFedora)
    if (contains(line, row.firstLine)) return quotedRow(row);

  if (contains(line, "Fedora")) {
    Match m = match(rest, Q1, 2);
    if (!m.ok) {
      OSV_DEBUG("Fail to detect OS version from %s", OS_RELEASE);
      OSV_DEBUG("%s", OS_RELEASE_UNKNOWN);
      return false;
    }
    major = m.groups[1];
    minor = "0";
    name = "Fedora";
    edition = "standard";
    if (decimalValue(m.groups[1]) == 20) {
      major = "20";
      OSV_DEBUG("Fedora version 20 detected, does not support");
      OSV_DEBUG("%s", OS_RELEASE_UNKNOWN);
      return false;
    }
    return true;
  }

  for (const QuotedRow& row : afterFedora)
    if (contains(line, row.firstLine)) return quotedRow(row);

  if (contains(line, "Container Linux by CoreOS") || contains(line, "CoreOS Linux")) {
    if (!rule3(rest, U3, major, minor) && !rule2(rest, U2, major, minor) && !rule1(rest, U1, major, minor)) {
      OSV_DEBUG("Failed to detect OS version from %s", OS_RELEASE);
      return false;
    }
    name = "Container Linux by CoreOS";
    edition = "standard";
    return true;
  }

  if (contains(line, "Ubuntu")) return lsbProcedure(name, major, minor, edition);

  OSV_DEBUG("Fail to detect OS version from %s", OS_RELEASE);
  return false;
}

void DetectOSRevLinux(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  setUnknown(name, major, minor, edition);
  if (isRegularFile(ENTERPRISE_RELEASE) || (isRegularFile(REDHAT_RELEASE) && isRegularFile(ORACLE_RELEASE)))
    oracleGroup(name, major, minor, edition);
  else if (isRegularFile(REDHAT_RELEASE))
    redhatFamily(name, major, minor, edition);
  else if (isRegularFile(SUSE_RELEASE))
    suseFamily(name, major, minor, edition);
  else if (isRegularFile(UNITEDLINUX_RELEASE))
    unitedLinux(name, major, minor, edition);
  else if (isRegularFile(LSB_RELEASE))
    lsbRelease(name, major, minor, edition);
  else if (isRegularFile(DEBIAN_VERSION))
    debianVersion(name, major, minor, edition);
  else if (isRegularFile(SYSTEM_RELEASE))
    amazonRule(name);
  else
    OSV_DEBUG("Failed to detect this Linux distribution");
}

void DetectOSRev(std::string& name, std::string& major, std::string& minor, std::string& edition) {
  setUnknown(name, major, minor, edition);
  const std::string family = DetectOSFamily();
  if (contains(family, "Linux")) {
    if (!DetectOSRevLinux2(name, major, minor, edition)) DetectOSRevLinux(name, major, minor, edition);
  } else if (contains(family, "SunOS")) {
    DetectOSRevSolaris(name, major, minor, edition);
  } else if (contains(family, "AIX")) {
    DetectOSRevAix(name, major, minor, edition);
  } else if (contains(family, "HP-UX")) {
    DetectOSRevHpux(name, major, minor, edition);
  }
  // Darwin (macOS is not identified) and every other family stay "unknown".
}

void GetOSRevString(std::string& name, std::string& version) {
  std::string major, minor, edition;
  DetectOSRev(name, major, minor, edition);
  version = (name != UNKNOWN) ? major + "." + minor : UNKNOWN;
}

void GetOSRevNumbers(std::string& name, int& major, int& minor) {
  std::string majorText, minorText, edition;
  DetectOSRev(name, majorText, minorText, edition);
  if (name != UNKNOWN) {
    major = static_cast<int>(decimalValue(majorText));
    minor = static_cast<int>(decimalValue(minorText));
  } else {
    major = 0;
    minor = 0;
  }
}
