// The ADPORT scan of the DCs of the domain under test, the GCPORT scan of a
// global catalog, and the LDAP UDP, NTP and Kerberos UDP probes they use.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>
#include <iomanip>
#include <ostream>
#include <vector>

#include <krb5.h>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/checktest.h"
#include "cli/tolvek/include/domainchecks.h"
#include "cli/tolvek/include/netchecks.h"
#include "cli/tolvek/include/runframe.h"
#include "juvo/base/include/adsettime.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/udpbinding.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

extern "C" krb5_error_code encode_krb5_as_req(const krb5_kdc_req* request, krb5_data** out);

namespace {

const int LDAP_UDP_TIMEOUT_SECONDS = 5;
// The rootDSE asked for names only: any entry shows that the DC's LDAP
// service answers over UDP.
const char* const LDAP_UDP_FILTER = "(objectclass=*)";
const char* const LDAP_UDP_NO_ATTRIBUTES = "1.1";
const int KERBEROS_UDP_WAIT_SECONDS = 5;
const size_t KERBEROS_REPLY_BYTES = 1000;
const krb5_enctype DUMMY_ENCTYPE = 42;
// Known to no KDC: any KDC answers it with an error.
const char* const DUMMY_PRINCIPAL = "tolvek-port-probe@TOLVEK-PORT-PROBE.INVALID";

const uint16_t PORT_SMB = 445;
const uint16_t PORT_KERBEROS = 88;
const uint16_t PORT_KPASSWD = 464;
const uint16_t PORT_LDAP = 389;
const uint16_t PORT_GC = 3268;

const char* outcomeWord(int outcome) {
  switch (outcome) {
    case PROBE_OK:
      return "OK";
    case PROBE_TIMEOUT:
      return "timeout";
    default:
      return "refused";
  }
}

int fromTcpConnect(int result) {
  if (result == TCP_CONNECTED) return PROBE_OK;
  return result == TCP_TIMED_OUT ? PROBE_TIMEOUT : PROBE_REFUSED;
}

int fromSmbProbe(int result) {
  if (result == SMB_PORT_ANSWERED) return PROBE_OK;
  return result == SMB_PORT_TIMED_OUT ? PROBE_TIMEOUT : PROBE_REFUSED;
}

// One probe of the ADPORT table: heading, label, and the probe on address.
struct Probe {
  const char* heading;
  const char* label;
  int (*run)(DCRecord& record, sockaddr_in& address);
  bool ntp;  // left out with -N
};

int runLdapUdp(DCRecord&, sockaddr_in& address) { return ldapUdpProbe(inet_ntoa(address.sin_addr)); }
int runNtp(DCRecord& record, sockaddr_in&) { return ntpQuery(record); }
int runSmb(DCRecord&, sockaddr_in& address) {
  address.sin_port = htons(PORT_SMB);
  return fromSmbProbe(smbPortProbe(address));
}
int runKerberosTcp(DCRecord&, sockaddr_in& address) {
  address.sin_port = htons(PORT_KERBEROS);
  return fromTcpConnect(tcpConnectWithTimeout(address));
}
int runKerberosUdp(DCRecord&, sockaddr_in& address) {
  address.sin_port = htons(PORT_KERBEROS);
  return kerberosUdpProbe(address);
}
int runKpasswdTcp(DCRecord&, sockaddr_in& address) {
  address.sin_port = htons(PORT_KPASSWD);
  return fromTcpConnect(tcpConnectWithTimeout(address));
}
int runLdapTcp(DCRecord&, sockaddr_in& address) {
  address.sin_port = htons(PORT_LDAP);
  return fromTcpConnect(tcpConnectWithTimeout(address));
}

// The kpasswd UDP step: a real probe needs credentials (a KDC drops any
// other datagram on 464/udp), so the step only states that it is not probed
// and records no result.
const char* const KPASS_UDP_HEADING = "Kpass UDP port test";

const Probe PROBES_BEFORE_KPASS_UDP[] = {
    {"LDAP UDP port test", "ldap(389)/udp", runLdapUdp, false},
    {"NTP port test", "ntp(123)/udp", runNtp, true},
    {"SMB port test", "smb(445)/tcp", runSmb, false},
    {"Kerberos TCP port test", "kerb(88)/tcp", runKerberosTcp, false},
    {"Kerberos UDP port test", "kerb(88)/udp", runKerberosUdp, false},
    {"kpassword TCP port test", "kpass(464)/tcp", runKpasswdTcp, false},
};
const Probe PROBES_AFTER_KPASS_UDP[] = {
    {"LDAP TCP port test", "ldap(389)/tcp", runLdapTcp, false},
};

void runProbe(const Probe& probe, DCRecord& record, sockaddr_in& address, const std::string& text,
              std::list<PortResult>& results, bool& failed) {
  IndentGuard indent(4);
  spinnerTick();
  detailStream() << indentString() << probe.heading;
  const double start = nowSeconds();
  const int outcome = probe.run(record, address);
  portProbeLine(results, outcome, probe.label, text, failed, start);
}

void addFailedPorts(Test& test, const std::list<PortResult>& results) {
  for (const PortResult& r : results) {
    if (r.outcome == PROBE_TIMEOUT)
      addComment(test, "   %s - timeout", r.label.c_str());
    else if (r.outcome == PROBE_REFUSED)
      addComment(test, "   %s - refused", r.label.c_str());
  }
}

// Scans one address of record; false when the remaining addresses are not probed.
bool scanAddress(DCRecord& record, const std::string& text) {
  CheckOptions& o = gCheckOptions;
  std::ostream& out = detailStream();
  out << indentString() << "Probe this domain controller with its IP address: " << text << std::endl;
  Test test("ADPORT", "Port scan of DC " + record.hostName + " " + text);
  spinnerTick();
  bool failed = false;
  std::list<PortResult> results;
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr(text.c_str());
  for (const Probe& probe : PROBES_BEFORE_KPASS_UDP) {
    if (probe.ntp && o.skipNtp) continue;
    runProbe(probe, record, address, text, results, failed);
    if (probe.ntp && results.back().outcome == PROBE_OK)
      out << "server " << record.hostName << " ( " << text << " )" << " says the time is "
          << formatTime(record.dcTime) << std::endl;
  }
  {
    IndentGuard indent(4);
    spinnerTick();
    out << indentString() << KPASS_UDP_HEADING << " not probed" << std::endl;
  }
  for (const Probe& probe : PROBES_AFTER_KPASS_UDP) runProbe(probe, record, address, text, results, failed);

  if (failed) {
    test.setWarning();
    addComment(test, "One or more ports failed to respond correctly. Either:");
    addComment(test, "  a) the DC with this IP address is offline");
    addComment(test, "  b) a firewall is preventing access to a port");
    addComment(test, "The following is a list of failed ports:");
    addFailedPorts(test, results);
  } else {
    record.status = DC_WORKING;
  }
  const bool ldapUdpAnswered = !results.empty() && results.front().outcome == PROBE_OK;
  record.portResults[text] = results;
  if (!ldapUdpAnswered) return true;
  readRootDSE(record);
  if (record.domain.empty()) {
    record.status = DC_FAILED;
    return false;
  }
  if (!record.isGlobalCatalog && vorn::toLower(record.domain) != vorn::toLower(o.domain)) {
    test.setFatal();
    addComment(test, "Host %s is not a DC for the requested", record.hostName.c_str());
    addComment(test, "domain (%s), it thinks it is a DC", o.domain.c_str());
    addComment(test, "for %s.", record.domain.c_str());
    addComment(test, "Check that the server name given in the '-s' option");
    addComment(test, "really is a Domain Controller for that domain.");
    record.status = DC_FAILED;
    return false;
  }
  o.currentDc = &record;
  return true;
}

}  // namespace

void portProbeLine(std::list<PortResult>& list, int outcome, const std::string& label, const std::string& address,
                   bool& failed, double start) {
  const double elapsed = nowSeconds() - start;
  list.push_back(PortResult{label, outcome, elapsed});
  std::ostream& out = detailStream();
  const std::streamsize precision = out.precision(4);
  out << " " << outcomeWord(outcome) << " for IP " << address << ", response time = " << elapsed << std::endl;
  out.precision(precision);
  if (outcome == PROBE_TIMEOUT || outcome == PROBE_REFUSED) failed = true;
}

int ldapUdpProbe(const std::string& address) {
  vorn::Props()->setProperty(vorn::PN::LDAP_BIND_TIMEOUT, std::to_string(LDAP_UDP_TIMEOUT_SECONDS));
  // A failing DC is that probe's verdict: the run goes on to its report.
  try {
    vorn::UDPBinding binding(address);
    const char* attributes[] = {LDAP_UDP_NO_ATTRIBUTES, nullptr};
    const vorn::ADObjectList found = binding.search(LDAP_UDP_FILTER, "", attributes);
    return found.empty() ? PROBE_REFUSED : PROBE_OK;
  } catch (const std::exception& e) {
    detailStream() << " " << e.what();
    return PROBE_REFUSED;
  }
}

int ntpQuery(DCRecord& record) {
  try {
    record.dcTime = static_cast<time_t>(vorn::getNtpTime(record.hostName.c_str()));
    return PROBE_OK;
  } catch (const vorn::TimeoutException&) {
    return PROBE_TIMEOUT;
  } catch (const vorn::Base_Exception&) {
    return PROBE_REFUSED;
  } catch (const std::exception& e) {
    // Any other failure of one DC's clock is that probe's verdict too.
    detailStream() << " " << e.what();
    return PROBE_REFUSED;
  }
}

int kerberosUdpProbe(const struct sockaddr_in& address) {
  CheckOptions& o = gCheckOptions;
  if (!o.krbContext || o.krbContext->context == nullptr) return PROBE_REFUSED;
  krb5_context context = o.krbContext->context;
  KrbPrincipalPtr server(nullptr, KrbPrincipalDeleter{context});
  if (krb5_parse_name(context, DUMMY_PRINCIPAL, vorn::outPtr(server)) != 0) return PROBE_REFUSED;
  krb5_kdc_req request;
  std::memset(&request, 0, sizeof request);
  krb5_enctype enctype = DUMMY_ENCTYPE;
  request.server = server.get();
  request.nktypes = 1;
  request.ktype = &enctype;
  std::string bytes;
  {
    KrbDataPtr encoded(nullptr, KrbDataDeleter{nullptr});
    if (encode_krb5_as_req(&request, vorn::outPtr(encoded)) != 0) return PROBE_REFUSED;
    if (!encoded) return PROBE_REFUSED;
    bytes.assign(encoded->data, encoded->length);
  }
  sockaddr_in target = address;
  target.sin_port = htons(PORT_KERBEROS);
  vorn::FdHolder fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return PROBE_REFUSED;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) return PROBE_REFUSED;
  if (::send(fd.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return PROBE_REFUSED;
  const int ready = waitSocketReadable(fd.get(), KERBEROS_UDP_WAIT_SECONDS);
  if (ready < 0) return PROBE_REFUSED;
  if (ready == 0) return PROBE_TIMEOUT;
  char reply[KERBEROS_REPLY_BYTES];
  return ::recv(fd.get(), reply, sizeof reply, 0) >= 0 ? PROBE_OK : PROBE_REFUSED;
}

void dcPortScan(int count) {
  CheckOptions& o = gCheckOptions;
  std::ostream& out = detailStream();
  bool resolved = false;
  DcTable& table = domainTable(o.domain);
  for (auto it = table.begin(); it != table.end() && count >= 1; ++it, --count) {
    DCRecord& record = it->second;
    if (record.status != DC_UNTESTED) continue;
    dcDnsLookup(record);
    if (!record.addresses.empty()) {
      resolved = true;
      IndentGuard indent(4);
      if (record.status == DC_UNTESTED) {
        record.status = DC_FAILED;
        out << indentString() << "Probe domain controller: " << record.hostName << std::endl;
        record.portResults.clear();
        for (const std::string& address : record.addresses)
          if (!scanAddress(record, address)) break;
      }
    }
    if (!record.dcSite.empty() && o.site.empty()) {
      o.site = record.clientSite;
      if (!o.site.empty())
        out << indentString() << record.hostName << " says we are in a site " << o.site << std::endl;
      else
        out << indentString() << record.hostName << " says we aren't in a site " << std::endl;
    }
  }
  Test test("ADDC", "Check Domain Controllers");
  if (!resolved) {
    test.setFatal();
    addComment(test, "None of the DCs can be resolved.");
  }
}

void gcPortScan(DCRecord& record) {
  IndentGuard indent(4);
  std::ostream& out = detailStream();
  record.status = DC_FAILED;
  out << indentString() << "Probe GC: " << record.hostName << std::endl;
  record.portResults.clear();
  for (const std::string& text : record.addresses) {
    out << indentString() << "Probe this GC with its IP address: " << text << std::endl;
    Test test("GCPORT", "Port scan of GC " + record.hostName + " " + text);
    spinnerTick();
    spinnerTick();
    std::list<PortResult> results;
    bool failed = false;
    {
      IndentGuard probeIndent(4);
      out << indentString() << "GC port test";
      sockaddr_in address;
      std::memset(&address, 0, sizeof address);
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = inet_addr(text.c_str());
      address.sin_port = htons(PORT_GC);
      const double start = nowSeconds();
      portProbeLine(results, fromTcpConnect(tcpConnectWithTimeout(address)), "gc(3268)/tcp", text, failed, start);
    }
    record.portResults[text] = results;
    if (failed) {
      test.setWarning();
      addComment(test, "One or more ports failed to respond correctly. Either:");
      addComment(test, "  a) the GC with this IP address is offline");
      addComment(test, "  b) a firewall is preventing access to a port");
      addComment(test, "The following is a list of failed ports:");
      addFailedPorts(test, results);
    }
  }
}
