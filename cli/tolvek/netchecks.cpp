// DNS, IP and SSH checks.
#include "cli/tolvek/include/netchecks.h"

#include <cerrno>
#include <cstring>
#include <iomanip>
#include <list>
#include <memory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/runframe.h"
#include "cli/tolvek/include/scriptrunner.h"
#include "juvo/base/include/osutil.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dnsconfig.h"
#include "juvo/util/include/dnsutil.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/getip.h"
#include "juvo/util/include/inet.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/properties.h"
#include "smb/client/include/smbnegotiate.h"
#include "smb/utils/include/bsdsockets.h"

std::map<std::string, DnsServerState> gDnsServerStates;

namespace {

const int PROBE_TIMEOUT_SECONDS = 2;
const int CHOSEN_TIMEOUT_SECONDS = 10;
const int UDP_PROBES = 5;
const int CONNECT_WAIT_MS = 10000;

bool recursionWanted() {
  return gCheckOptions.recursive || vorn::Props(false, false)->getBool(vorn::PN::DNS_USE_CACHINGSERVER, false);
}

int dnsQuery(const std::string& server, const std::string& name, bool tcp) {
  spinnerTick();
  const bool recurse = recursionWanted();
  try {
    vorn::NSLooker looker(server, PROBE_TIMEOUT_SECONDS, tcp);
    try {
      looker.lookup(name, recurse);
    } catch (const vorn::NotFoundException&) {
      // An answer without records is an answer.
    }
    spinnerTick();
    return DNS_PROBE_ANSWERED;
  } catch (const vorn::TimeoutException&) {
    return DNS_PROBE_TIMEOUT;
  } catch (const std::exception&) {
    return DNS_PROBE_REJECTED;
  }
}

const char* failureWord(int code) { return code == DNS_PROBE_TIMEOUT ? "timeout" : "rejected"; }

std::list<std::string> configuredDnsServers() {
  vorn::ValueListPtr list = vorn::Props(false, false)->getValueList(vorn::PN::DNS_SERVERS, "");
  if (list && !list->empty()) return *list;
  GenericDNSConfig config;
  return config.getServers();
}

void probeOneServer(std::map<std::string, DnsServerState>& states, const std::string& server) {
  std::ostream& out = detailStream();
  Test test("DNSPROBE", "Probe DNS server " + server);
  spinnerTick();
  IndentGuard serverIndent(4);
  out << indentString() << server;
  DnsServerState& state = states[server];
  state.name = server;
  spinnerTick();
  try {
    in_addr address;
    if (::inet_pton(AF_INET, server.c_str(), &address) == 1) {
      vorn::NSLooker looker(server, PROBE_TIMEOUT_SECONDS, false);
      vorn::HostentPtr host = looker.lookupPtr(address.s_addr, true);
      if (host && !host->name.empty()) state.reverseName = host->name;
    }
  } catch (const std::exception&) {
    // A server without a reverse name is still probed.
  }
  if (!state.reverseName.empty()) out << " (" << state.reverseName << ")";
  out << std::endl;
  spinnerTick();
  IndentGuard probeIndent(4);

  bool udpAnswered = false;
  for (int i = 0; i < UDP_PROBES; ++i) {
    spinnerTick();
    const double start = nowSeconds();
    const int code = dnsQueryUdp(server, gCheckOptions.domain);
    spinnerTick();
    const double elapsed = nowSeconds() - start;
    state.udpResults.push_back(code);
    state.udpTimes.push_back(elapsed);
    if (code != DNS_PROBE_ANSWERED) {
      out << indentString() << "UDP probe failed: " << failureWord(code) << std::endl;
      ::sleep(1);
    } else {
      out << indentString() << "UDP OK, response time = " << std::setprecision(4) << elapsed << std::endl;
      udpAnswered = true;
    }
  }
  spinnerTick();
  const double start = nowSeconds();
  const int tcp = dnsQueryTcp(server, gCheckOptions.domain);
  spinnerTick();
  state.tcpTime = nowSeconds() - start;
  state.tcpResult = tcp;
  if (tcp != DNS_PROBE_ANSWERED)
    out << indentString() << "TCP probe failed: " << failureWord(tcp) << std::endl;
  else
    out << indentString() << "TCP OK, response time = " << std::setprecision(4) << state.tcpTime << std::endl;

  if (!udpAnswered) {
    test.setWarning();
    addComment(test, "This DNS server does not respond to requests. This is a serious problem");
  } else if (tcp != DNS_PROBE_ANSWERED) {
    test.setWarning();
    addComment(test, "This DNS server does not appear to respond to TCP");
    addComment(test, "requests. This is OK for small domains but will cause");
    addComment(test, "problems otherwise. Note that the VMware NAT service");
    addComment(test, "does not support TCP - this is normal.");
  }
}

}  // namespace

void runNetcheckScript() { runScript(gRunDir + "netcheck.sh"); }

int dnsQueryUdp(const std::string& server, const std::string& name) { return dnsQuery(server, name, false); }
int dnsQueryTcp(const std::string& server, const std::string& name) { return dnsQuery(server, name, true); }

void dnsProbe(std::map<std::string, DnsServerState>& states) {
  detailStream() << indentString() << "Inspecting DNS configuration " << std::endl;
  IndentGuard indent(4);
  const std::list<std::string> servers = configuredDnsServers();
  detailStream() << indentString() << "Configured DNS servers are: -" << std::endl;
  for (const std::string& server : servers) probeOneServer(states, server);
}

void dnsServerStateLine(Test& test) {
  for (const auto& entry : gDnsServerStates) {
    const DnsServerState& s = entry.second;
    const char* reverse = s.reverseName.empty() ? "unknown" : s.reverseName.c_str();
    if (s.state == DNS_SERVER_OK)
      addComment(test, " %s (%s): OK", s.name.c_str(), reverse);
    else if (s.state == DNS_SERVER_MARGINAL && s.tcpDeadUdpOk)
      addComment(test, " %s (%s): TCP dead but UDP OK", s.name.c_str(), reverse);
    else if (s.state == DNS_SERVER_MARGINAL)
      addComment(test, " %s (%s): marginal", s.name.c_str(), reverse);
    else
      addComment(test, " %s (%s): dead", s.name.c_str(), reverse);
  }
}

bool dnsCheck() {
  CheckOptions& o = gCheckOptions;
  dnsProbe(gDnsServerStates);
  Test test("DNSCHECK", "Analyze basic health of DNS servers");
  int good = 0, marginal = 0, dead = 0;
  DnsServerState* firstGood = nullptr;
  DnsServerState* firstMarginal = nullptr;
  std::vector<DnsServerState*> otherGood, otherMarginal;
  for (auto& entry : gDnsServerStates) {
    DnsServerState& s = entry.second;
    s.state = DNS_SERVER_OK;
    s.tcpDeadUdpOk = false;
    if (s.tcpResult != DNS_PROBE_ANSWERED) {
      s.state = DNS_SERVER_MARGINAL;
      s.tcpDeadUdpOk = true;
    } else if (s.tcpTime > o.dnsMargin) {
      s.state = DNS_SERVER_MARGINAL;
    }
    int answered = 0;
    for (size_t i = 0; i < s.udpResults.size(); ++i) {
      if (s.udpResults[i] != DNS_PROBE_ANSWERED) {
        s.state = DNS_SERVER_MARGINAL;
        continue;
      }
      ++answered;
      if (i < s.udpTimes.size() && s.udpTimes[i] > o.dnsMargin) s.state = DNS_SERVER_MARGINAL;
    }
    if (answered == 0) s.state = DNS_SERVER_DEAD;
    switch (s.state) {
      case DNS_SERVER_OK:
        ++good;
        if (firstGood == nullptr) firstGood = &s; else otherGood.push_back(&s);
        break;
      case DNS_SERVER_MARGINAL:
        ++marginal;
        if (firstMarginal == nullptr) firstMarginal = &s; else otherMarginal.push_back(&s);
        break;
      default:
        ++dead;
    }
  }

  DnsServerState* chosen = firstGood != nullptr ? firstGood : firstMarginal;
  if (chosen != nullptr) {
    o.dnsUdpSocket.reset(new vorn::NSLooker(chosen->name, CHOSEN_TIMEOUT_SECONDS, false));
    if (chosen == firstGood || chosen->tcpResult == DNS_PROBE_ANSWERED)
      o.dnsTcpSocket.reset(new vorn::NSLooker(chosen->name, CHOSEN_TIMEOUT_SECONDS, true));
    o.goodDnsServers = chosen == firstGood ? otherGood : otherMarginal;
  }

  if (good + marginal == 0) {
    test.setFatal();
    addComment(test, "No good DNS servers were found.");
    addComment(test, "You must fix this issue before continuing.");
    addComment(test, "Check the IP addresses in /etc/resolv.conf");
    addComment(test, "Alternatively you can use the -s <server> option and");
    addComment(test, "place all required system names in /etc/hosts,");
    addComment(test, "but this is not recommended.");
  } else if (dead > 0 || marginal > 0) {
    test.setWarning();
    addComment(test, "One or more DNS servers are dead or marginal.");
    addComment(test, "Check the following IP addresses in /etc/resolv.conf.");
  } else if (gDnsServerStates.size() == 1) {
    test.setWarning();
    addComment(test, "Only one DNS server was found in /etc/resolv.conf.");
    addComment(test, "At least one backup DNS server is recommended for");
    addComment(test, "enterprise installations.");
  }
  if (dead > 0 || marginal > 0 || good == 0) {
    addComment(test, "%s", "");
    addComment(test, "The following table lists the state of all configured");
    addComment(test, "DNS servers.");
    dnsServerStateLine(test);
  }
  if (good == 1) {
    test.setWarning();
    addComment(test, "Only one good DNS server was found");
    addComment(test, "You might be able to continue but it is likely that you");
    addComment(test, "will have problems.");
    addComment(test, "Add more good DNS servers into /etc/resolv.conf.");
  }
  return good > 0 || marginal > 0;
}

bool srvOptCheck() {
  const std::string& server = gCheckOptions.server;
  Test test("SRVOPT", "Checking that the -s server exists");
  if (::gethostbyname(server.c_str()) == nullptr) {
    test.setFatal();
    addComment(test, "Server %s is not known by DNS or /etc/hosts.", server.c_str());
    addComment(test, "If you are sure the name is correct then add it to /etc/hosts.");
    return false;
  }
  return true;
}

void ipDiagnostics() {
  CheckOptions& o = gCheckOptions;
  if (!o.dnsUdpSocket) return;
  std::ostream& out = detailStream();
  out << indentString() << "IP Diagnostics" << std::endl;
  out << indentString() << "Local host name: " << shortLocalHostName() << std::endl;
  std::list<InterfaceAddress> addresses;
  try {
    getip(addresses, 1, false);
  } catch (const std::exception& e) {
    out << indentString() << "Problem retrieving IP addresses: " << e.what() << std::endl;
    addresses.clear();
  }
  bool named = false;
  for (const InterfaceAddress& a : addresses) {
    const uint32_t ip = static_cast<uint32_t>(a.ipv4);
    const std::string text = inaddrToString(ip);
    o.hostAddresses.insert(text);
    out << indentString() << "Local IP Address: " << text << std::endl;
    std::string name;
    try {
      vorn::HostentPtr host = o.dnsUdpSocket->lookupPtr(ip, true);
      if (host) name = host->name;
    } catch (const std::exception&) {
      name.clear();
    }
    if (!name.empty()) {
      named = true;
      o.hostNames.insert(name);
      out << indentString() << "FQDN host name:" << name << std::endl;
    } else {
      out << indentString() << "Not found in DNS!Make sure it is in Reverse Lookup Zone." << std::endl;
    }
  }
  const std::string longName = longHostName();
  o.hostNames.insert(longName);
  if (!named) {
    out << indentString() << "FQDN host name:" << longName;
    if (longName.find('.') == std::string::npos) out << " (domain missing?)";
    out << std::endl;
  }
}

std::string sshBanner() {
  IndentGuard indent(4);
  std::ostream& out = detailStream();
  out << indentString() << "look for local ssh server - ";
  std::string banner;
  try {
    vorn::BSDSockets socket;
    vorn::NetAddr address;
    address.init(vorn::NetAddr::IPV4, "127.0.0.1:22");
    socket.connect(address, SOCK_STREAM);
    char buffer[1024];
    const int n = socket.recv(buffer, sizeof buffer);
    const std::string data(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    banner = data.substr(0, data.find('\n'));
    // A greeting ends in CR LF; the CR is no part of the text.
    if (!banner.empty() && banner.back() == '\r') banner.erase(banner.size() - 1);
    out << "found  " << banner << std::endl;
  } catch (const std::exception&) {
    banner.clear();
    out << " exception" << std::endl;
  }
  return banner;
}

void ipAndSshChecks() {
  ipDiagnostics();
  const std::string banner = sshBanner();
  bool openSsh = false;
  {
    Test test("WHATSSH", "Is this an SSH that Olvanti Virelant Agent works well with");
    if (banner.empty()) {
      test.setNote();
      addComment(test, "No SSH daemon running on this computer.");
    } else if (banner.find("OpenSSH") != std::string::npos) {
      openSsh = true;
    } else {
      test.setWarning();
      addComment(test, "There is an SSH, other than OpenSSH, running on this computer.");
      addComment(test, "It says it is %s.", banner.c_str());
      addComment(test, "We are not sure if this is supported by Olvanti Virelant.");
    }
  }
  if (openSsh) runScript(gRunDir + "sshcheck.sh");
}

int tcpConnectWithTimeout(const struct sockaddr_in& address) {
  std::ostream& out = detailStream();
  vorn::FdHolder fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) {
    const int err = errno;
    out << indentString() << "Get Socket failed: " << err << " " << ErrnoText(err) << std::endl;
    return TCP_FAILED;
  }
  const int flags = ::fcntl(fd.get(), F_GETFL, 0);
  if (flags < 0) {
    const int err = errno;
    out << indentString() << "fcntl GETFL failed: " << err << " " << ErrnoText(err) << std::endl;
    return TCP_FAILED;
  }
  if (::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    const int err = errno;
    out << indentString() << "fcnt SETFL failed: " << err << " " << ErrnoText(err) << std::endl;
    return TCP_FAILED;
  }
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return TCP_CONNECTED;
  if (errno != EINPROGRESS) return TCP_FAILED;
  pollfd pfd = {fd.get(), POLLOUT | POLLPRI, 0};
  const int ready = ::poll(&pfd, 1, CONNECT_WAIT_MS);
  if (ready <= 0) return TCP_TIMED_OUT;
  int err = 0;
  socklen_t length = sizeof err;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &length) != 0) err = errno;
  if (err != 0) {
    out << indentString() << "err from getsockopt: " << err << std::endl;
    return TCP_FAILED;
  }
  return TCP_CONNECTED;
}

int waitSocketReadable(int socket, int seconds) {
  pollfd pfd = {socket, POLLIN | POLLPRI, 0};
  return ::poll(&pfd, 1, seconds * 1000);
}

int smbPortProbe(const struct sockaddr_in& address) {
  std::string message;
  const int result = SmbNegotiateProbe(address, message);
  if (result == SMB_PROBE_ANSWERED) return SMB_PORT_ANSWERED;
  detailStream() << indentString() << message << std::endl;
  return result == SMB_PROBE_TIMED_OUT ? SMB_PORT_TIMED_OUT : SMB_PORT_FAILED;
}
