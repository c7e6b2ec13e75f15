// The driver of the ad family, the DOMNAME and ADDC checks and the SRV
// lookups that fill the DC tables.
#include "cli/tolvek/include/domainchecks.h"

#include <ostream>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/checktest.h"
#include "cli/tolvek/include/netchecks.h"
#include "cli/tolvek/include/runframe.h"
#include "cli/tolvek/include/trustchecks.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/strutil.h"

DcPerformanceTable gDcPerformance;

namespace {

const int DNS_SOCKET_TIMEOUT_SECONDS = 10;

void queryServers(const std::string& name, vorn::SrvRecordList& list) {
  CheckOptions& o = gCheckOptions;
  lookupSrvList(name, list);
  for (DnsServerState* server : o.goodDnsServers) {
    if (!list.empty()) break;
    o.dnsTcpSocket.reset();
    o.dnsUdpSocket.reset();
    o.dnsUdpSocket.reset(new vorn::NSLooker(server->name, DNS_SOCKET_TIMEOUT_SECONDS, false));
    if (server->tcpResult == DNS_PROBE_ANSWERED)
      o.dnsTcpSocket.reset(new vorn::NSLooker(server->name, DNS_SOCKET_TIMEOUT_SECONDS, true));
    lookupSrvList(name, list);
  }
}

}  // namespace

DcTable& domainTable(const std::string& key) {
  std::unique_ptr<DcTable>& table = gCheckOptions.domainDcs[key];
  if (!table) table.reset(new DcTable);
  return *table;
}

void domainNameCheck() {
  const std::string& domain = gCheckOptions.domain;
  Test test("DOMNAME", "Check that the domain name is reasonable");
  if (domain.find('.') == std::string::npos) {
    test.setWarning();
    addComment(test, "%s does not look like a domain name.", domain.c_str());
    addComment(test, "It should contain at least one dot ('.') character.");
    return;
  }
  const std::string trimmed = vorn::trim(domain);
  if (vorn::endsWith(trimmed, ".local")) {
    test.setWarning();
    addComment(test, "The Active Directory domain name %s may cause", trimmed.c_str());
    addComment(test, "resolution problems with the operating system domain");
    addComment(test, "name server. We strongly suggest you do not use .local");
    addComment(test, "as the last component in your Active Directory domain name.");
    addComment(test, "If you must, please see the release notes for your operating");
    addComment(test, "system and ensure you have disabled multicast DNS.");
  }
}

void lookupSrvList(const std::string& name, vorn::SrvRecordList& list) {
  CheckOptions& o = gCheckOptions;
  IndentGuard indent(4);
  std::ostream& out = detailStream();
  out << indentString() << "DNS query for: " << name << std::endl;
  try {
    try {
      if (o.dnsUdpSocket) o.dnsUdpSocket->lookupSrv(name, true, list);
    } catch (const vorn::TryAgainException&) {
      if (o.dnsTcpSocket)
        o.dnsTcpSocket->lookupSrv(name, true, list);
      else
        out << indentString() << "UDP trunc during SRV lookup: no tcp" << std::endl;
    }
  } catch (const std::exception& e) {
    out << indentString() << "Exception during SRV lookup " << e.what() << std::endl;
  }
  out << indentString() << "Found SRV records:" << std::endl;
  for (const vorn::SrvRecordPtr& record : list)
    out << indentString() << "    " << record->target << ":" << record->port << std::endl;
}

void fillDcTable(const vorn::SrvRecordList& list, const std::string& key) {
  DcTable& table = domainTable(key);
  detailStream() << indentString() << "Found SRV records:" << std::endl;
  for (const vorn::SrvRecordPtr& record : list) table[record->target].hostName = record->target;
}

bool findDomainControllers() {
  const std::string& domain = gCheckOptions.domain;
  Test test("ADDC", "Find domain controllers in DNS");
  vorn::SrvRecordList list;
  queryServers("_ldap._tcp." + domain, list);
  if (list.empty()) {
    test.setFatal();
    addComment(test, "Cannot find information for domain %s in DNS.", domain.c_str());
    addComment(test, "Most likely causes are:");
    addComment(test, " a) The domain name, %s, that you entered is wrong", domain.c_str());
    addComment(test, " b) /etc/resolv.conf does not point to a DNS server that knows");
    addComment(test, "    about the domain");
    addComment(test, "Configured DNS servers are:");
    dnsServerStateLine(test);
    addComment(test, "%s", "");
    addComment(test, "If you cannot resolve this issue then get the name of a Domain");
    addComment(test, "Controller for %s and rerun tolvek with the", domain.c_str());
    addComment(test, "-s <server> option.");
    return false;
  }
  if (list.size() == 1 && gCheckOptions.performance) {
    test.setWarning();
    addComment(test, "Only one DC was found in DNS for domain %s.", domain.c_str());
    addComment(test, "More than one DC per domain is recommended for performance.");
  }
  fillDcTable(list, domain);
  return true;
}

void runDomainDiagnostics() {
  CheckOptions& o = gCheckOptions;
  std::ostream& out = detailStream();
  out << indentString() << "Domain Diagnostics:" << std::endl;
  domainNameCheck();
  o.partialDcScan = false;
  int count = 0;
  if (!o.server.empty()) {
    out << indentString() << "Using specified server " << o.server << std::endl;
    DcTable& table = domainTable(o.domain);
    table[o.server].hostName = o.server;
    count = static_cast<int>(table.size());
  } else {
    if (!findDomainControllers()) return;
    if (o.allDcs) {
      count = static_cast<int>(domainTable(o.domain).size());
    } else if (o.siteOnly) {
      if (o.site.empty()) {
        out << indentString() << "finding our site" << std::endl;
        findOurSite();
        out << indentString() << "The detected site is " << o.site << std::endl;
      }
      siteDCList();
      count = static_cast<int>(domainTable(o.domain).size());
    } else {
      count = o.bigDomain;
      if (count < static_cast<int>(domainTable(o.domain).size())) {
        o.partialDcScan = true;
        out << indentString() << "Domain is big, we only search the first " << count << " domain controllers"
            << std::endl;
      }
    }
  }
  dcPortScan(count);
  gcCheck();
  if (!dcUpCheck()) return;
  siteUpCheck(o.domain);
  dnsSymmetryCheck();
  siteCheck();
  timeCheck();
  syncCheck();
  if (o.xdomain) trustCheck();
}
