/*
 * Reads DNS server addresses out of the system resolver file and renders one server's statistics
 * as text. getServers checks and opens the file, then hands the stream to readServers, which picks
 * out the address lines in file order. A file that is missing or unreadable gives an empty list,
 * not an exception. toString is separate from that path and prints a record's state and counters
 * in aligned columns.
 */
#include "juvo/util/include/dnsconfig.h"

#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>

#include <unistd.h>

#include "juvo/util/include/strutil.h"

namespace {
const char RESOLV_CONF[] = "/etc/resolv.conf";
const char NAMESERVER[] = "nameserver";
// The terminating NUL is not counted, so this is 10, the offset at which the address text begins.
const size_t NAMESERVER_LENGTH = sizeof NAMESERVER - 1;
}  // namespace

DNSConfig::~DNSConfig() {}

std::list<std::string> GenericDNSConfig::readServers(std::istream& in) {
  std::list<std::string> servers;
  std::string line;
  while (std::getline(in, line)) {
    std::string trimmed = vorn::trim(line);
    if (vorn::startsWith(trimmed, NAMESERVER, false, false))
      servers.push_back(vorn::trim(trimmed.substr(NAMESERVER_LENGTH)));
  }
  return servers;
}

std::list<std::string> GenericDNSConfig::getServers() {
  if (::access(RESOLV_CONF, F_OK) != 0) return std::list<std::string>();
  try {
    std::ifstream in(RESOLV_CONF);
    if (!in) return std::list<std::string>();
    return readServers(in);
  } catch (std::exception&) {
    return std::list<std::string>();
  }
}

namespace vorn {

namespace {
void addLine(std::string& out, const char* label, const std::string& value) {
  char head[32];
  // The width pads short labels but cuts none; values line up as long as labels stay under 17
  // characters.
  std::snprintf(head, sizeof head, "%-17s", label);
  out += head;
  out += value;
  out += "\n";
}
}  // namespace

std::string DnsSvrInfo::toString() const {
  std::string out;
  addLine(out, "IP:", address);
  addLine(out, "Status:", alive ? "Alive" : "Dead");
  const struct {
    const char* label;
    uint32_t value;
  } counters[] = {
      {"udpSuccess:", udpSuccess},         {"tcpSuccess:", tcpSuccess},
      {"udpNoSuchName:", udpNoSuchName},   {"tcpNoSuchName:", tcpNoSuchName},
      {"udpTruncations:", udpTruncations}, {"tcpTruncations:", tcpTruncations},
      {"udpIOFailures:", udpIOFailures},   {"tcpIOFailures:", tcpIOFailures},
      {"udpTimeouts:", udpTimeouts},       {"tcpTimeouts:", tcpTimeouts},
      {"udpFailures:", udpFailures},       {"tcpFailures:", tcpFailures},
      {"udpServerFail:", udpServerFail},   {"tcpServerFail:", tcpServerFail},
  };
  for (const auto& counter : counters) addLine(out, counter.label, std::to_string(counter.value));
  addLine(out, "lastQueryTime:", timeToString(&lastQueryTime));
  // The field is unsigned, so the -2 that a sweep stores for a dead server prints as 65534.
  addLine(out, "lastDnsCode:", std::to_string(static_cast<unsigned>(lastDnsCode)));
  std::ostringstream average;
  // The classic locale keeps "." as the decimal mark whatever global locale the process has set.
  average.imbue(std::locale::classic());
  average << averageTime << " seconds";
  addLine(out, "Average Time:", average.str());
  out += "\n";
  return out;
}

}  // namespace vorn
