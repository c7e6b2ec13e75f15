// The program's own resolver around the DNS client: the shared list of DNS
// servers with their statistics and the favourite, the sweeps that decide
// whether DNS is alive, the host, address and service lookups through the DNS
// cache and the server list, and the integrated host lookup (hosts file, DNS
// with the search list, the host's own identity). Everything here logs on
// "dns.resolver".
#ifndef JUVO_UTIL_INCLUDE_DNSWRAP_H_
#define JUVO_UTIL_INCLUDE_DNSWRAP_H_

#include <cstdint>
#include <ctime>
#include <list>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/dnsconfig.h"
#include "juvo/util/include/dnsutil.h"
#include "juvo/util/include/error_util.h"

class HostPort;

namespace vorn {

// End of the last finished sweep; 0 until one finished (or after a reset).
extern time_t gLastSweep;

typedef boost::shared_ptr<DnsSvrInfo> DnsSvrInfoPtr;
typedef std::list<DnsSvrInfoPtr> DnsSvrInfoList;
typedef boost::shared_ptr<NSLooker> NSLookerPtr;

// One walk over a snapshot of the shared server list, made on the stack by
// each lookup. Every step yields a new looker: the first live server over
// UDP, the same server over TCP, the next live server over UDP, and so on; an
// NXDOMAIN answer skips the TCP step (and ends the walk unless
// "dns.query.all.servers" says every server is asked). The outcome of each
// query is reported back, which keeps the servers' statistics and the
// favourite. A walk belongs to the thread that made it.
class DnsServers {
 public:
  // Applies a change of the server source, loads (and sweeps) an empty list,
  // sweeps when forced, then takes the snapshot. Throws what the sweep throws
  // (vorn::DNSUnavailableException "DNS is down", vorn::SystemException).
  DnsServers(bool forceSweep, bool deepSweep);
  virtual ~DnsServers();
  DnsServers(const DnsServers&) = delete;
  DnsServers& operator=(const DnsServers&) = delete;

  // The construction's work again, under the DNS state lock.
  void refresh(bool forceSweep, bool deepSweep);

  // The UDP looker of the first live server; empty when none is alive.
  NSLookerPtr firstSocket();
  // The looker of the next attempt; empty at the end of the walk.
  NSLookerPtr nextSocket();
  // Records the looker's status for the current server; returns the query's
  // elapsed seconds. A status of 0 makes the server the favourite.
  double reportResult(const NSLookerPtr& looker);
  // Sets the looker's status from the class of the exception (-2 time-out,
  // -3 truncated, -4 anything else, -5 kept), then reportResult.
  double reportFailure(const NSLookerPtr& looker, const VORNException& error);
  // A deep sweep when no query of the walk got an answer; throws what the
  // sweep throws.
  void sweepIfUnanswered();

  // A looker for the record's server over the transport, with the configured
  // time-out list; empty for an empty record.
  NSLookerPtr openSocket(const DnsSvrInfoPtr& server, bool tcp);
  DnsSvrInfoPtr firstLiveServer();
  DnsSvrInfoPtr nextLiveServer();
  DnsSvrInfoPtr currentLiveServer();
  bool hasMore();
  // Counts statuses 0, 3, 5 to 10 and -3 as answers.
  bool countAnswered(int status);

  // The snapshot taken by the last refresh.
  const DnsSvrInfoList& getServers() const { return servers; }
  // Answers received in this walk so far.
  int getAnswered() const { return answered; }
  bool usingTcp() const { return useTcp; }

 private:
  DnsSvrInfoList servers;           // the walk's snapshot; records are shared
  DnsSvrInfoList::iterator cursor;  // current server
  bool notStarted;                  // no server taken yet
  int16_t lastStatus;               // status of the walk's last query
  double queryStart;                // start of the current query, seconds
  bool queryAllServers;             // an NXDOMAIN answer does not end the walk
  bool useTcp;                      // the current attempt is over TCP
  int answered;                     // answers received
};

// The counters of the shared DNS state (read for reports and tests).
struct DnsStatistics {
  uint32_t totalSweeps, fastSweeps, deepSweeps, okaySweeps, failedSweeps;
  uint32_t cacheHits, cacheMisses, dnsFlushes;
};
DnsStatistics GetDnsStatistics();
// A copy of the shared server list (the records themselves are shared).
DnsSvrInfoList GetDnsServerList();
// The current favourite server; empty when none.
std::string GetFavoriteDnsServer();

}  // namespace vorn

// ---- The server list ----------------------------------------------------

// Appends the configured servers ("dns.servers", else the nameserver lines of
// /etc/resolv.conf), then applies the stored favourite ("dns.server").
void FillDnsServerList(vorn::DnsSvrInfoList& list);
// Whether the server source changed since the last check; the first check
// never reports a change. Runs under the DNS state lock.
bool newDnsServers();
// newDnsServers, and ResetDnsServers when it reports a change.
void CheckDnsServerChange();
// Empties the list, clears the favourite, DNS dead (silently), no last sweep,
// flushes the DNS cache.
void ResetDnsServers();
// Moves the server to the front of the list and makes it the favourite (an
// address not in the list clears the favourite); as root also stores it as
// the setting "dns.server".
void setFavoriteDnsServer(const std::string& address);
// The "domain" and "search" values of /etc/resolv.conf (the last line of each
// kind wins); both left unchanged when the file does not exist.
void ReadResolvDomainAndSearch(std::string& domain, std::string& search);

// ---- Liveness and sweeps ------------------------------------------------

// Sets the DNS state; on a change logs it, mirrors it into the DNS cache's
// alive flag and flushes the cache.
void DnsAlive(bool alive);
// The DNS state, read without the lock / under the DNS state lock.
bool IsDnsUp();
bool IsDnsUpLocked();
// The resolver's own alive state (the same as IsDnsUp).
bool DnsAliveState();
// Probes the servers by the sweep pattern, chooses the favourite and sets the
// DNS state. Returns the chosen server; throws vorn::DNSUnavailableException
// "DNS is down" when none answered or a sweep is not allowed yet, and
// vorn::SystemException "cannot get my hostname".
std::string sweep(bool deep);
// Throws "DNS is down" while DNS is dead and the dead re-sweep interval has
// not passed since the last sweep.
void CheckDeadResweep();
// One probe: an A query for the local host name. Any reply makes the server
// alive. Throws vorn::SystemException "cannot get my hostname".
bool IsDnsServerAlive(const std::string& address, int timeoutSeconds, bool tcp);
// The favourite after a walk's construction (which sweeps when forced);
// throws vorn::SystemException "no live dns servers found" for an empty list.
std::string FindGoodDnsServer(bool forceSweep);
// A looker for the favourite; empty while DNS is dead or on any failure.
vorn::NSLookerPtr GetGoodDnsSocket(bool tcp, bool forceSweep);
// Resets the state, reloads the list and sweeps it.
void ResweepDnsServers();
// Re-sweeps when the period of the current state has passed (or forced);
// never throws.
void CheckDnsResweep(bool force);
// CheckDnsResweep(false); returns the seconds until the next periodic call.
long RunDnsResweepCheck();
// Diagnostic reports.
std::string GetDnsServerInfo();
std::string GetDnsServersState();

// ---- Lookups through the cache and the server list ----------------------

// The addresses of a host name; an IPv4 literal is answered at once. Empty
// when nothing was found (the empty answer is cached too).
vorn::HostentPtr DnsHostLookup(const std::string& name, bool useCache, bool routeCheck);
// The name of a dotted IPv4 address; empty when nothing was found or the
// text is not an IPv4 address.
vorn::HostentPtr DnsPtrLookup(const std::string& address, bool useCache);
// Appends the SRV records of a service name; 1 when records were found, -1
// otherwise.
int DnsSrvLookup(const std::string& name, vorn::SrvRecordList& records, bool useCache);
// The PTR name of an address as one host-and-port entry (lower case, no
// port): 0 when appended, -1 when there is no PTR answer.
int FindPtrFromDns(const std::string& address, std::list<HostPort>& out);

// ---- Integrated host lookup ---------------------------------------------

// Hosts file, then DNS (with the search list for a name without a dot), then
// the host's own identity. Empty when nothing knows the text; throws the DNS
// stage's exception only when the local identity does not know the text
// either.
vorn::HostentPtr IntegratedLookup(const std::string& text, bool isAddress, bool routeCheck);
// The first matching line of /etc/hosts; lines whose address is not a dotted
// IPv4 address are skipped.
vorn::HostentPtr EtcHostsLookup(const std::string& text, bool isAddress);
// "localhost"/"127.0.0.1", the short host name and the addresses of the
// host's up, non-loopback IPv4 interfaces.
vorn::HostentPtr LocalIFLookup(const std::string& text, bool isAddress);
// The name under each search domain ("dns.search", else the domain and search
// lines of /etc/resolv.conf); the first hit, a record with at least one
// address, is cached under name.
vorn::HostentPtr SearchListLookup(const std::string& name, bool skipBareName, bool routeCheck);

// One line of the hosts file as EtcHostsLookup reads it: false for a line
// that is empty, a comment, has fewer than two tokens or whose address token
// is not dotted IPv4; otherwise the tokens (comment removed) in order.
bool ParseHostsLine(const std::string& line, std::list<std::string>& tokens);

#endif  // JUVO_UTIL_INCLUDE_DNSWRAP_H_
