// The network family: the hosts line of the name-service switch, the probes
// and health judgement of every configured DNS server (which also chooses
// the DNS server of the domain checks), the -s server check, this host's
// addresses with their reverse names and the local SSH daemon; and the TCP
// connect and readable waits of the port probes.
#ifndef CLI_TOLVEK_INCLUDE_NETCHECKS_H_
#define CLI_TOLVEK_INCLUDE_NETCHECKS_H_

#include <map>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "cli/tolvek/include/checktest.h"

// Results of one DNS probe.
enum DnsProbeResult {
  DNS_PROBE_ANSWERED = 0,  // any answer, also one without records
  DNS_PROBE_TIMEOUT = 1,
  DNS_PROBE_REJECTED = 2,  // any other failure
};

// The health of one DNS server.
enum DnsServerHealth {
  DNS_SERVER_OK = 0,
  DNS_SERVER_MARGINAL = 1,
  DNS_SERVER_DEAD = 2,
};

// What the probes found about one DNS server.
struct DnsServerState {
  std::string name;         // the address text as configured
  std::string reverseName;  // its name by reverse lookup; empty when none
  std::vector<int> udpResults;
  std::vector<double> udpTimes;
  int tcpResult = 0;
  double tcpTime = 0.0;
  int state = DNS_SERVER_OK;  // set by dnsCheck
  bool tcpDeadUdpOk = false;  // set by dnsCheck
};

// Probe results by server address text, filled once per run.
extern std::map<std::string, DnsServerState> gDnsServerStates;

// The outcomes of tcpConnectWithTimeout.
enum TcpConnectResult {
  TCP_CONNECTED = 0,
  TCP_TIMED_OUT = 1,
  TCP_FAILED = 2,
};

// netcheck.sh.
void runNetcheckScript();
// DNSPROBE per server, then DNSCHECK; chooses the DNS server. True when a
// server is good or marginal.
bool dnsCheck();
// Probes every configured DNS server into states.
void dnsProbe(std::map<std::string, DnsServerState>& states);
// One address query for name through server (2 s), a DnsProbeResult.
int dnsQueryUdp(const std::string& server, const std::string& name);
int dnsQueryTcp(const std::string& server, const std::string& name);
// One comment per server of gDnsServerStates.
void dnsServerStateLine(Test& test);
// SRVOPT: whether the -s server resolves.
bool srvOptCheck();
// ipDiagnostics, then WHATSSH (and sshcheck.sh for OpenSSH).
void ipAndSshChecks();
// The verbose address listing; fills hostAddresses and hostNames.
void ipDiagnostics();
// The greeting line of the SSH daemon on 127.0.0.1:22 without its line end;
// empty when none.
std::string sshBanner();
// A TcpConnectResult; waits at most 10 s.
int tcpConnectWithTimeout(const struct sockaddr_in& address);
// The outcomes of smbPortProbe.
enum SmbPortResult {
  SMB_PORT_ANSWERED = 0,
  SMB_PORT_TIMED_OUT = 1,
  SMB_PORT_FAILED = 2,
};
// An SmbPortResult of one SMB negotiate on address; a failure's message goes
// to the detail stream.
int smbPortProbe(const struct sockaddr_in& address);
// poll for readable (or exceptional) at most seconds: ready count, 0, -1.
int waitSocketReadable(int socket, int seconds);

#endif  // CLI_TOLVEK_INCLUDE_NETCHECKS_H_
