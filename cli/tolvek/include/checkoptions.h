// The option and run record of the diagnostic program: the command-line
// values, the warning and serious-issue counters, the run's DNS clients, the
// host record and the per-domain tables of domain controllers; and the
// parsing of the command line into it.
#ifndef CLI_TOLVEK_INCLUDE_CHECKOPTIONS_H_
#define CLI_TOLVEK_INCLUDE_CHECKOPTIONS_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/tolvek/include/dcrecord.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/dnsutil.h"

struct DnsServerState;

// The one record of a run, gCheckOptions. Every check reads its settings
// from it and keeps the run state the checks share in it.
struct CheckOptions {
  std::string domain;             // domain under test, lower case
  std::string forestDomain;       // forest root of the domain under test
  std::string site;               // this machine's site as the domain checks found it
  bool dcLacksFunctionality = false;
  int warningCount = 0;           // checks now at level Warning
  int seriousCount = 0;           // checks now at level Failed
  // The DNS clients of the chosen DNS server (TCP only when it answered over
  // TCP); null until the DNS check chose one.
  std::unique_ptr<vorn::NSLooker> dnsTcpSocket;
  std::unique_ptr<vorn::NSLooker> dnsUdpSocket;
  std::vector<DnsServerState*> goodDnsServers;  // the other usable servers, in map order
  DCRecord* currentDc = nullptr;  // the DC the domain checks work on
  bool allDcs = false;            // -a
  std::string server;             // -s
  bool verbose = false;           // -V
  std::string xmlFile;            // -x; "-" is standard output
  std::unique_ptr<KerberosContext> krbContext;
  bool testOs = false, testNet = false, testAd = false;  // -t
  bool recursive = false;         // -r
  std::string hostName, osName, osVersion;  // host record of the XML report
  std::set<std::string> hostAddresses;      // this host's IPv4 addresses
  std::set<std::string> hostNames;          // their reverse names and the long host name
  std::map<std::string, std::unique_ptr<DcTable>> domainDcs;  // DCs per domain ("*": global catalogs)
  bool deferResults = false;      // print the results at the end of the run
  bool siteOnly = false;          // -S
  bool partialDcScan = false;
  bool performance = false;       // -P
  int bigDomain = 10;             // -b, never 0
  double dnsMargin = 0.1;         // -T, seconds
  bool xdomain = false;           // -X
  bool skipNtp = false;           // -N
  std::string user;               // -u
  std::string checkSpace;         // -c, "var:usr:tmp" in MB
  std::string password;           // -p
};

extern CheckOptions gCheckOptions;

// "Morvex " + the version of the build.
std::string productVersionText();

// Reads the command line into gCheckOptions. Returns 0 when the run goes
// on, 1 after a usage error reported with the usage text (no domain where
// one is needed). Ends the process itself: 0 for -h and -v, 1 for invalid
// values, 4 when no private temporary directory can be had. The password of
// -p is overwritten in argv once it is copied.
int parseOptions(int argc, char** argv);

// message (when not null) as one line, then the 55 usage lines, each with puts.
void printUsage(const char* message);

// Ends the process with the usage text and code 1 when value begins with "-".
void rejectDashValue(const char* value);

// Lower-cases value: "os" sets testOs, "net" testNet, "ad" testNet and
// testAd; any other value returns false and sets nothing.
bool parseTestSubset(CheckOptions& options, const std::string& value);

// Ends the process with code 1 and its message on standard error when path
// is empty, "/" or relative.
void requireAbsoluteTmpPath(const std::string& path);

// Every directory prefix of path (the root excepted) exists as a directory
// (no symbolic link), is owned by root, is group-writable only when its
// group is 0 and is not writable by others.
bool isSecurePath(const std::string& path);

#endif  // CLI_TOLVEK_INCLUDE_CHECKOPTIONS_H_
