// Beside the resolver: the resolver-configuration interface with its reader
// of the name servers of /etc/resolv.conf, the record and statistics text of
// one DNS server, and the exception thrown while DNS is considered down.
#ifndef JUVO_UTIL_INCLUDE_DNSCONFIG_H_
#define JUVO_UTIL_INCLUDE_DNSCONFIG_H_

#include <cstdint>
#include <ctime>
#include <istream>
#include <list>
#include <string>

#include "juvo/util/include/error_util.h"

// Where the resolver's DNS servers come from when the configuration names
// none. Callers make one, ask for the servers and delete it.
class DNSConfig {
 public:
  // The addresses of the configured DNS servers, in configured order.
  virtual std::list<std::string> getServers() = 0;
  virtual ~DNSConfig();
};

// The name servers of /etc/resolv.conf.
class GenericDNSConfig : public DNSConfig {
 public:
  // The values of the "nameserver" lines of /etc/resolv.conf in file order;
  // empty when the file is missing or unreadable. Throws nothing.
  std::list<std::string> getServers() override;
  // The same over any stream of resolv.conf lines: each line (ended by a line
  // feed) trimmed; a line beginning with "nameserver" in any case gives the
  // trimmed rest after those ten characters, whatever follows the keyword.
  static std::list<std::string> readServers(std::istream& in);
};

namespace vorn {

// The resolver's record of one DNS server. The resolver owns, fills and
// orders these records; they are shared between its server list and every
// walk over it.
struct DnsSvrInfo {
  std::string address;  // the server's IPv4 address text, as configured
  bool alive = true;    // whether the resolver considers the server alive
  uint32_t udpSuccess = 0, tcpSuccess = 0;          // answered queries
  uint32_t udpNoSuchName = 0, tcpNoSuchName = 0;    // answers: no such name
  uint32_t udpTruncations = 0, tcpTruncations = 0;  // truncated answers
  uint32_t udpIOFailures = 0, tcpIOFailures = 0;    // send or receive failures
  uint32_t udpTimeouts = 0, tcpTimeouts = 0;        // queries that timed out
  uint32_t udpFailures = 0, tcpFailures = 0;        // other failed queries
  uint32_t udpServerFail = 0, tcpServerFail = 0;    // answers reporting a server failure
  time_t lastQueryTime = 0;   // when the server was last asked
  double averageTime = 0.0;   // average response time, seconds
  uint16_t lastDnsCode = 0xFFFF;  // result of the last query, 0 for success; never asked: -1 (65535)

  DnsSvrInfo() = default;
  explicit DnsSvrInfo(const std::string& serverAddress) : address(serverAddress) {}

  // Nineteen lines "label value", each label left-justified in 17 characters,
  // then an empty line: IP, Status (Alive/Dead), the fourteen counters,
  // lastQueryTime (ctime text), lastDnsCode and "Average Time:" (six
  // significant digits, then " seconds").
  std::string toString() const;
};

// No DNS server can be used: thrown with "DNS is down" and code -1.
VORN_DECLARE_EXCEPTION(DNSUnavailableException);

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_DNSCONFIG_H_
