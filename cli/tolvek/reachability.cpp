// The FEDDICK, ADGC, DCUP and DNSSYM checks: can the DCs be resolved and
// reached, is one working, and do the DNS servers agree.
#include <climits>
#include <memory>
#include <ostream>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/checktest.h"
#include "cli/tolvek/include/domainchecks.h"
#include "cli/tolvek/include/netchecks.h"
#include "cli/tolvek/include/runframe.h"
#include "juvo/util/include/strutil.h"

namespace {

const int DNS_SOCKET_TIMEOUT_SECONDS = 10;
const char* const GC_TABLE = "*";

void appendAddresses(const vorn::HostentPtr& host, DCRecord& record) {
  if (!host) return;
  for (const std::string& a : host->addresses) record.addresses.push_back(a);
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ", ";
    text += item;
  }
  return text;
}

// Steps 1 to 4 of the walk for one server; false when a list size mismatch
// ends the walk.
struct SymmetryCounts {
  int queried = 0, withSrv = 0, lookups = 0, answered = 0;
  int firstSize = -1;
  bool mismatch = false;
};

bool symmetryOfServer(const DnsServerState& server, const std::string& name, SymmetryCounts& c) {
  CheckOptions& o = gCheckOptions;
  std::ostream& out = detailStream();
  vorn::NSLooker udp(server.name, DNS_SOCKET_TIMEOUT_SECONDS, false);
  out << indentString() << "symmetry test on " << server.name << std::endl;
  vorn::SrvRecordList list;
  if (server.tcpResult == DNS_PROBE_ANSWERED) {
    vorn::NSLooker tcp(server.name, DNS_SOCKET_TIMEOUT_SECONDS, true);
    tcp.lookupSrv(name, true, list);
  } else {
    udp.lookupSrv(name, true, list);
  }
  if (!list.empty()) ++c.withSrv;
  out << indentString() << "get srv list for domain ok " << list.size() << " entries" << std::endl;
  ++c.queried;
  spinnerTick();
  const int size = static_cast<int>(list.size());
  if (c.firstSize < 1) {
    c.firstSize = size;
  } else if (size != 0 && size != c.firstSize) {
    out << indentString() << "list size mismatch!" << std::endl;
    c.mismatch = true;
    return false;
  } else if (size == 0) {
    c.firstSize = 0;
  }
  for (auto& entry : domainTable(o.domain)) {
    DCRecord& record = entry.second;
    if (record.addresses.empty()) continue;
    ++c.lookups;
    vorn::HostentPtr host = udp.lookup(record.hostName, true);
    if (!host || host->addresses.empty()) {
      out << indentString() << "Lookup for DC " << record.hostName << " failed: " << std::endl;
      continue;
    }
    ++c.answered;
    for (const std::string& address : record.addresses) {
      bool found = false;
      for (const std::string& a : host->addresses) found = found || a == address;
      if (!found) {
        c.mismatch = true;
        out << indentString() << "Mismatch: " << address << " for DC " << record.hostName << " is not in the set ("
            << joined(host->addresses) << ")" << std::endl;
        break;
      }
    }
  }
  return true;
}

}  // namespace

void dcDnsLookup(DCRecord& record) {
  CheckOptions& o = gCheckOptions;
  if (!record.addresses.empty()) return;
  std::ostream& out = detailStream();
  Test test("FEDDICK", "DNS lookup of DC " + record.hostName);
  spinnerTick();
  if (o.dnsUdpSocket) {
    try {
      vorn::HostentPtr host = o.dnsUdpSocket->lookup(record.hostName, true);
      if (!host) out << indentString() << "DC lookup failed via preferred DNS server" << std::endl;
      appendAddresses(host, record);
    } catch (const std::exception& e) {
      out << indentString() << "error during lookup " << e.what() << " via preferred DNS server" << std::endl;
    }
  }
  if (record.addresses.empty()) {
    for (DnsServerState* server : o.goodDnsServers) {
      o.dnsUdpSocket.reset();
      o.dnsUdpSocket.reset(new vorn::NSLooker(server->name, DNS_SOCKET_TIMEOUT_SECONDS, false));
      try {
        appendAddresses(o.dnsUdpSocket->lookup(record.hostName, true), record);
        break;
      } catch (const std::exception& e) {
        out << indentString() << "error during lookup " << e.what() << " via candidate DNS server " << server->name
            << std::endl;
      }
    }
  }
  spinnerTick();
  if (record.addresses.empty()) {
    test.setWarning();
    addComment(test, "Cannot resolve the IP address for %s.", record.hostName.c_str());
    out << indentString() << "dns lookup failed" << std::endl;
    record.status = DC_FAILED;
  }
}

void gcCheck() {
  CheckOptions& o = gCheckOptions;
  if (!o.server.empty()) {
    Test test("ADGC", "Check Global Catalog servers");
    test.setNote();
    addComment(test, "Server is specified. GC check is skipped.");
    return;
  }
  std::ostream& out = detailStream();
  out << indentString() << std::endl;
  bool probed = false;
  if (!o.forestDomain.empty()) {
    out << indentString() << "Locating global catalogs for " << o.forestDomain << " from DNS." << std::endl;
    const std::string name = o.siteOnly && !o.allDcs ? "_gc._tcp." + o.site + "._sites." + o.forestDomain
                                                     : "_gc._tcp." + o.forestDomain;
    vorn::SrvRecordList list;
    lookupSrvList(name, list);
    fillDcTable(list, GC_TABLE);
    int budget = o.bigDomain;
    for (auto& entry : domainTable(GC_TABLE)) {
      if (budget == 0) {
        out << indentString() << "stopped GC scan because domain is big" << std::endl;
        break;
      }
      DCRecord& record = entry.second;
      record.isGlobalCatalog = true;
      --budget;
      dcDnsLookup(record);
      if (record.addresses.empty()) continue;
      gcPortScan(record);
      probed = true;
    }
  }
  Test test("ADGC", "Check Global Catalog servers");
  if (!probed) {
    test.setWarning();
    addComment(test, "There is no GC in site \"%s\".", o.site.c_str());
    addComment(test, "It is recommended that a GC exist in each site.");
  }
}

bool dcUpCheck() {
  CheckOptions& o = gCheckOptions;
  std::ostream& out = detailStream();
  Test test("DCUP", "Check for operational DCs in " + o.domain);
  DcTable& table = domainTable(o.domain);
  for (auto& entry : table) {
    DCRecord& record = entry.second;
    if (vorn::toLower(record.domain) != vorn::toLower(o.domain)) continue;
    int best = INT_MAX;
    for (const auto& results : record.portResults) {
      if (results.second.empty()) continue;
      const int ms = static_cast<int>(results.second.front().elapsed * 1000);
      if (ms < best) best = ms;
    }
    gDcPerformance.insert(std::make_pair(best, &record));
  }
  out << indentString() << "DC performance table" << std::endl;
  for (const auto& entry : gDcPerformance)
    out << indentString() << entry.second->hostName << " udp response " << entry.first << "ms site="
        << entry.second->dcSite << std::endl;
  int working = 0;
  for (const auto& entry : table)
    if (entry.second.status == DC_WORKING) ++working;
  if (!gDcPerformance.empty() && working != 0) {
    o.currentDc = gDcPerformance.begin()->second;
    return true;
  }
  test.setFatal();
  addComment(test, "No working domain controllers were found.");
  if (o.partialDcScan) {
    addComment(test, "Not all DCs were tested so it is possible that there might");
    addComment(test, "be some working DCs. You can force a full scan with --alldc.");
  }
  return false;
}

void dnsSymmetryCheck() {
  CheckOptions& o = gCheckOptions;
  IndentGuard indent(4);
  Test test("DNSSYM", "Check DNS server symmetry");
  const std::string name = "_ldap._tcp." + o.domain;
  SymmetryCounts c;
  for (const auto& entry : gDnsServerStates) {
    const DnsServerState& server = entry.second;
    if (server.state == DNS_SERVER_DEAD) continue;
    IndentGuard serverIndent(4);
    spinnerTick();
    try {
      if (!symmetryOfServer(server, name, c)) break;
    } catch (const std::exception& e) {
      detailStream() << indentString() << "symmetry : failed lookup of " << name << " " << e.what() << std::endl;
    }
  }
  if (!c.mismatch && c.withSrv != 0 && c.answered != 0) {
    if (c.queried != c.withSrv) {
      test.setWarning();
      addComment(test, "Some DNS servers can not get srv list from domain.");
    }
    if (c.lookups != c.answered) {
      test.setWarning();
      addComment(test, "Some DNS servers not able to look up DC.");
    }
    return;
  }
  test.setFatal();
  if (c.withSrv == 0) addComment(test, "NO DNS can return srv list.");
  if (c.mismatch) {
    addComment(test, "Not all the configured DNS servers are serving the same names.");
    addComment(test, "I.e. they are not duplicates of each other.");
  } else if (c.answered == 0) {
    addComment(test, "Can not resolve at least one DC to IP address.");
  }
  dnsServerStateLine(test);
}
