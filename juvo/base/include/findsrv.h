// The hosts that serve an SRV name, for the domain-controller locator: a
// configured override ("dns.dc.<domain>", "dns.gc.<domain>") replaces DNS for
// one domain and class of service; otherwise the resolver's SRV answer (from
// the DNS cache or the servers) without the hosts of "dns.block". Keeps no
// state; logs on "dns.findsrv".
#ifndef JUVO_BASE_INCLUDE_FINDSRV_H_
#define JUVO_BASE_INCLUDE_FINDSRV_H_

#include <cstdint>
#include <list>
#include <string>

// One server candidate: made by the SRV lookup and the DC locator, read by
// the connection road and the sweeps.
class HostPort {
 public:
  static constexpr int NO_PORT = 0;  // no port

  HostPort() : port(NO_PORT), priority(0), weight(0) {}
  HostPort(const std::string& h, const std::string& a, int p, uint16_t prio, uint16_t w)
      : host(h), address(a), port(p), priority(prio), weight(w) {}

  // The host, then ":" and the decimal port unless the port is NO_PORT.
  std::string toString() const;

  std::string host;     // lower case in every list this system makes
  std::string address;  // a second form of the server; empty unless a producer fills it
  int32_t port;         // NO_PORT when none
  uint16_t priority;    // SRV priority; 0 when not from DNS
  uint16_t weight;      // SRV weight; 0 when not from DNS
};

// 0 when an override answered (its records appended, possibly none); 1 when
// DNS gave records of which at least one survived the block list; -1 when
// the list is empty at the end. Callers pass an empty list. Whatever the
// resolver throws passes through.
int FindSrv(const std::string& name, std::list<HostPort>& out);
// 0 when an override is configured for the name's class and domain (its
// resolvable hosts appended with the class port), -1 when none is.
int PropLookup(const std::string& name, std::list<HostPort>& out);
// The resolver's SRV answer (cache allowed), in its order: 1 when it gave
// records, -1 otherwise. tag only appears in the debug line.
int FindSrvFromDns(const std::string& name, std::list<HostPort>& out, int tag);

#endif  // JUVO_BASE_INCLUDE_FINDSRV_H_
