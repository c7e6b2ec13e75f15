// The command line of the diagnostic program.
#include "cli/tolvek/include/checkoptions.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/tolvek/include/runframe.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/strutil.h"

#ifndef TOLVEK_VERSION
#define TOLVEK_VERSION "0"
#endif

CheckOptions gCheckOptions;

namespace {

const char* const SHORT_OPTIONS = "s:SvVhd:t:T:ax:m:b:Xu:p:c:PNr";

const struct option LONG_OPTIONS[] = {
    {"servername", required_argument, nullptr, 's'},
    {"siteonly", no_argument, nullptr, 'S'},
    {"verbose", no_argument, nullptr, 'V'},
    {"version", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"extradomain", required_argument, nullptr, 'd'},
    {"test", required_argument, nullptr, 't'},
    {"alldc", no_argument, nullptr, 'a'},
    {"xml", required_argument, nullptr, 'x'},
    {"tmp_path", required_argument, nullptr, 'm'},
    {"bigdomain", required_argument, nullptr, 'b'},
    {"xdomain", no_argument, nullptr, 'X'},
    {"user", required_argument, nullptr, 'u'},
    {"password", required_argument, nullptr, 'p'},
    {"dnsmarg", required_argument, nullptr, 'T'},
    {"performance", no_argument, nullptr, 'P'},
    {"skip-ntp", no_argument, nullptr, 'N'},
    {"check-space", required_argument, nullptr, 'c'},
    {"recursive", no_argument, nullptr, 'r'},
    {nullptr, 0, nullptr, 0},
};

const char* const USAGE_LINES[] = {
    " ",
    "Usage: tolvek [domain] [options]",
    " ",
    "domain: The name of the domain to be tested. Required for -t net and -t ad.",
    " ",
    "options:",
    "  --servername, -s <domain controller>",
    "                   Connects to a specified domain controller when doing network",
    "                   diagnostics. This option suppresses -a, -S and -b",
    "                   if combined with them.",
    "  --alldc, -a      Forces scan of all domain controllers.",
    "                   This option suppresses -S and -b if combined with them.",
    "  --siteonly, -S   Forces scan all DCs in the first detected site.",
    "                   This option suppresses -b if both specified.",
    "  --bigdomain, -b <n>",
    "                   The scan stops if the specified number of DCs is reached.",
    "                   The default is 10.",
    "  --xml, -x <filename>",
    "                   Writes output in XML format,",
    "                   -x - writes xml to stdout.",
    "  --tmp_path, -m <path>",
    "                   The directory in which tolvek creates temporary files during check. ",
    "                   You need to set execute permission on this directory, or tolvek will fail to run,",
    "                   The default is /tmp for normal user, and /var/olvanti/tmp for root.",
    "  --skip-ntp, -N",
    "                   Skip checking DC NTP port.",
    "  --test, -t <os|net|ad>",
    "                   Runs a subset of tests; multiple subsets can be specified",
    "                   as -t os -t net. -t ad implies -t net. ad and net require",
    "                   the domain to be specified, while os does not.",
    "  --dnsmarg, -T    Specify the DNS marginal threshold time. The default is 0.1 sec.",
    "  --xdomain, -X    Check the trusts as well",
    "  --user, -u       The user name. If none specified look for a Kerberos",
    "                   credential cache for the current user. If none found",
    "                   use 'Administrator'.",
    "  --password, -p   Password for user. Prompts if none supplied.",
    "  --performance, -P",
    "                   Output a warning message if there is only one DC for a domain.",
    "  --check-space, -c </var space:/usr space:/tmp space>",
    "                   Check the required directory space under /var, /usr and /tmp in MB respectively,",
    "                   and if the value is not given or incorrect, the default value will be used.",
    "  --recursive, -r  Send recursive DNS requests. Some caching-only DNS servers only accept",
    "                   recursive DNS requests, such as dnscache of djbdns. If this option is not",
    "                   set, this kind of DNS server is reported as offline.",
    "  --verbose, -V    May be combined with above options. Sends diagnostics to",
    "                   stderr and keep the temp directory created by tolvek.",
    "  --version, -v    Shows version information.",
    "  --help, -h       Shows this help text.",
    " ",
    "Exit status:",
    "  0  Success.",
    "  1  Usage error.",
    "  2  Warnings.",
    "  3  Fatals.",
    "  4  System error.",
};

static_assert(sizeof USAGE_LINES / sizeof USAGE_LINES[0] == 55, "the usage text has 55 lines");

[[noreturn]] void usageExit() {
  printUsage(nullptr);
  std::fflush(stdout);
  std::exit(TOLVEK_EXIT_USAGE);
}

// Copies the -p value and overwrites it in argv, so that the password does
// not stay readable in the process's command line.
void takePassword(CheckOptions& options, char* value) {
  std::string copy(value);
  options.password = copy;
  vorn::wipeString(copy);
  std::memset(value, 0, std::strlen(value));
}

void checkTmpPath(const std::string& path) {
  requireAbsoluteTmpPath(path);
  if (::geteuid() == 0 && !isSecurePath(path)) {
    std::cerr << "The temporary file path '" << path << "' is not a secure path." << std::endl;
    std::cerr << "Either there exists directory along the path that is a symlink, writable by users other "
                 "than root or does not exist."
              << std::endl;
    std::exit(TOLVEK_EXIT_USAGE);
  }
}

}  // namespace

std::string productVersionText() { return std::string("Morvex ") + TOLVEK_VERSION; }

void printUsage(const char* message) {
  if (message != nullptr) std::puts(message);
  for (const char* line : USAGE_LINES) std::puts(line);
}

void rejectDashValue(const char* value) {
  if (value != nullptr && value[0] == '-') usageExit();
}

bool parseTestSubset(CheckOptions& options, const std::string& value) {
  const std::string v = vorn::toLower(value);
  if (v == "os") {
    options.testOs = true;
  } else if (v == "net") {
    options.testNet = true;
  } else if (v == "ad") {
    options.testNet = true;
    options.testAd = true;
  } else {
    return false;
  }
  return true;
}

void requireAbsoluteTmpPath(const std::string& path) {
  if (path.empty() || path == "/" || path[0] != '/') {
    std::cerr << "The temporary file path '" << path << "' must start with '/' and not be the root directory."
              << std::endl;
    std::exit(TOLVEK_EXIT_USAGE);
  }
}

bool isSecurePath(const std::string& path) {
  std::string p = path;
  if (p.empty() || p.back() != '/') p += '/';
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] != '/') continue;
    const std::string prefix = p.substr(0, i);
    struct stat st;
    if (::lstat(prefix.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != 0) return false;
    if ((st.st_mode & S_IWGRP) && st.st_gid != 0) return false;
    if (st.st_mode & S_IWOTH) return false;
  }
  return true;
}

int parseOptions(int argc, char** argv) {
  CheckOptions& o = gCheckOptions;
  ::opterr = 0;
  int c;
  while ((c = ::getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr)) != -1) {
    switch (c) {
      case 's':
        rejectDashValue(::optarg);
        o.server = ::optarg;
        break;
      case 'S':
        o.siteOnly = true;
        break;
      case 'V':
        o.verbose = true;
        break;
      case 'v':
        std::cout << "tolvek (" << productVersionText() << ")" << std::endl;
        std::exit(TOLVEK_EXIT_OK);
      case 'h':
        printUsage(nullptr);
        std::fflush(stdout);
        std::exit(TOLVEK_EXIT_OK);
      case 'd':
        // Accepted for compatibility; it has no further effect.
        rejectDashValue(::optarg);
        break;
      case 't':
        if (!parseTestSubset(o, ::optarg)) usageExit();
        break;
      case 'a':
        o.allDcs = true;
        break;
      case 'x':
        if (::optarg[0] == '-' && ::optarg[1] != '\0') usageExit();
        o.xmlFile = ::optarg;
        break;
      case 'm':
        gTmpBase = ::optarg;
        checkTmpPath(gTmpBase);
        break;
      case 'b':
        rejectDashValue(::optarg);
        o.bigDomain = static_cast<int>(vorn::leadingDigits(::optarg, (INT_MAX - 9) / 10));
        if (o.bigDomain == 0) usageExit();
        break;
      case 'X':
        o.xdomain = true;
        break;
      case 'u':
        o.user = ::optarg;
        break;
      case 'p':
        takePassword(o, ::optarg);
        break;
      case 'T':
        o.dnsMargin = std::strtod(::optarg, nullptr);
        break;
      case 'P':
        o.performance = true;
        break;
      case 'N':
        o.skipNtp = true;
        break;
      case 'c':
        o.checkSpace = ::optarg;
        break;
      case 'r':
        o.recursive = true;
        break;
      default:  // unknown option or missing value
        usageExit();
    }
  }

  if (gTmpBase.empty()) {
    if (::geteuid() == 0) {
      // Only a run that finds nothing at all there may remove it afterwards;
      // a link or a file planted there is never taken for the run's own.
      struct stat st;
      gCreatedVarDir = ::lstat("/var/olvanti", &st) != 0 && errno == ENOENT;
    }
    char buffer[256];
    if (GetOlvantiTempDirForEuid(buffer, sizeof buffer) != 0) {
      std::cerr << "Error in getting the temporary directory" << std::endl;
      cleanupTempDirs();
      std::exit(TOLVEK_EXIT_SYSTEM);
    }
    gTmpBase = buffer;
  }

  const bool needDomain = !(o.testOs && !o.testNet && !o.testAd);
  if (needDomain && ::optind < argc) o.domain = vorn::toLower(argv[::optind]);
  if (needDomain && o.domain.empty()) {
    printUsage(nullptr);
    return 1;
  }
  return 0;
}
