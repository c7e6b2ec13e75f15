// The resolver's server list, liveness sweeps, cached lookups and the
// integrated host lookup.
#include "juvo/util/include/dnswrap.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <list>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/make_shared.hpp>

#include "juvo/util/include/dnscache.h"
#include "juvo/base/include/findsrv.h"
#include "juvo/util/include/getip.h"
#include "juvo/util/include/inet.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/osport.h"
#include "juvo/base/include/osutil.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/thread_annotations.h"

using vorn::DnsSvrInfo;
using vorn::DnsSvrInfoList;
using vorn::DnsSvrInfoPtr;
using vorn::Hostent;
using vorn::HostentPtr;
using vorn::Logger;
using vorn::NSLooker;
using vorn::NSLookerPtr;

namespace vorn {
// Written under dnsLock(). The value 0 means no sweep since the start or the last reset, which
// makes the next one due at once.
time_t gLastSweep = 0;
}  // namespace vorn

namespace {

const char* const RESOLV_CONF = "/etc/resolv.conf";
const char* const ETC_HOSTS = "/etc/hosts";
const char* const FAVORITE_SETTING = "dns.server";
const char* const DEFAULT_UDP_TIMEOUTS = "1, 2, 4";
const char* const DEFAULT_TCP_TIMEOUT = "1";
// Each step is a transport letter, t for TCP or otherwise UDP, followed by a time-out in seconds.
const char* const DEFAULT_SWEEP_PATTERN = "t1,u1,u1,t2,u2,u2";
// Larger than a real probe takes, so the first server that responds beats it.
const double WORST_SWEEP_TIME = 9999999.0;
// In seconds: one sample moves an average by at most about a third of a millisecond.
const double AVERAGE_STEP = 0.000333;

// Records where the current server list came from, so that newDnsServers can notice a switch
// between the two sources.
enum ServerSource { SOURCE_NONE, SOURCE_PROPERTY, SOURCE_RESOLV_CONF };

// Declared ahead because the guard annotations below name it.
vorn::Mutex& dnsLock();

// The DNS server state of the process. Everything but the atomics is guarded
// by the recursive dnsLock(); that lock is taken before the DNS cache's lock.
struct DnsState {
  DnsSvrInfoList serverList GUARDED_BY(dnsLock());  // probe order: favourite first, deep sweeps sort it
  std::string favoriteServer GUARDED_BY(dnsLock());
  uint32_t totalSweeps GUARDED_BY(dnsLock()) = 0;
  uint32_t fastSweeps GUARDED_BY(dnsLock()) = 0;
  uint32_t deepSweeps GUARDED_BY(dnsLock()) = 0;
  uint32_t okaySweeps GUARDED_BY(dnsLock()) = 0;
  uint32_t failedSweeps GUARDED_BY(dnsLock()) = 0;
  uint32_t dnsFlushes GUARDED_BY(dnsLock()) = 0;
  ServerSource serverSource GUARDED_BY(dnsLock()) = SOURCE_NONE;
  std::string lastServersValue GUARDED_BY(dnsLock());  // raw "dns.servers" seen by the last change check
  time_t lastResolvCheck GUARDED_BY(dnsLock()) = 0;
  time_t resolvMtime GUARDED_BY(dnsLock()) = 0;
};

// Atomic so that status checks need not wait for a sweep, which holds dnsLock() while it probes.
std::atomic<bool> gDnsUp(false);
std::atomic<uint32_t> gCacheHits(0);
std::atomic<uint32_t> gCacheMisses(0);

// Made on first use and never destroyed, so that lookups from static
// destructors of other units still find them.
DnsState& state() {
  static DnsState* s = new DnsState;
  return *s;
}

vorn::Mutex& dnsLock() {
  static vorn::Mutex* mutex = new vorn::Mutex;
  return *mutex;
}

// Looked up once: every lookup runs through these log sites.
const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger("dns.resolver");
  return kept->get();
}

vorn::Properties& props() { return *vorn::Props(); }

// An unsigned property in the "atoui" forms; def when absent or empty.
uint32_t unsignedProperty(const std::string& key, uint32_t def) {
  const std::string text = props().getProperty(key);
  return text.empty() ? def : atoui(text.c_str());
}

// An average of exactly 0.0 stands for no sample yet, and the first sample is taken whole. After
// that the average moves by a small step towards the sample: 0.020 with a sample of 0.500 becomes
// 0.020333. One slow reply therefore barely changes a server's standing.
void smoothAverage(DnsSvrInfo& info, double sample) {
  if (info.averageTime == 0.0)
    info.averageTime = sample;
  else if (sample > info.averageTime)
    info.averageTime += std::min(AVERAGE_STEP, sample);
  else if (sample < info.averageTime)
    info.averageTime -= std::min(AVERAGE_STEP, sample);
}

// Counts one status on the record for the transport.
void countStatus(DnsSvrInfo& info, int status, bool tcp) {
  uint32_t* counter;
  switch (status) {
    case vorn::DNS_RCODE_OK:
      counter = tcp ? &info.tcpSuccess : &info.udpSuccess;
      break;
    case vorn::DNS_RCODE_NXDOMAIN:
      counter = tcp ? &info.tcpNoSuchName : &info.udpNoSuchName;
      break;
    case NSLooker::STATUS_TRUNCATED:
      counter = tcp ? &info.tcpTruncations : &info.udpTruncations;
      break;
    case NSLooker::STATUS_SERVER_DEAD:
      counter = tcp ? &info.tcpIOFailures : &info.udpIOFailures;
      break;
    case NSLooker::STATUS_TIMEOUT:
      counter = tcp ? &info.tcpTimeouts : &info.udpTimeouts;
      break;
    case vorn::DNS_RCODE_SERVFAIL:
      counter = tcp ? &info.tcpServerFail : &info.udpServerFail;
      break;
    default:
      counter = tcp ? &info.tcpFailures : &info.udpFailures;
      break;
  }
  ++*counter;
}

// A looker for the server with the configured time-out list of the transport.
NSLookerPtr makeLooker(const std::string& address, bool tcp) {
  vorn::ValueListPtr timeouts = tcp ? props().getValueList(vorn::PN::DNS_TCP_TIMEOUT, DEFAULT_TCP_TIMEOUT)
                                    : props().getValueList(vorn::PN::DNS_UDP_TIMEOUTS, DEFAULT_UDP_TIMEOUTS);
  std::list<std::string> list;
  if (timeouts) list = *timeouts;
  return NSLookerPtr(new NSLooker(address, list, tcp));
}

[[noreturn]] void throwDnsDown() { VORN_THROW(vorn::DNSUnavailableException, -1, "DNS is down"); }

// The address text is an IPv4 address in one of the forms inet_addr reads
// (255.255.255.255 included).
bool isIPv4Text(const std::string& text) {
  struct in_addr addr;
  return ::inet_aton(text.c_str(), &addr) != 0;
}

bool isDottedQuad(const std::string& text) {
  struct in_addr addr;
  // Stricter than isIPv4Text: four decimal parts are needed, so "10.1" is refused.
  return ::inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

HostentPtr makeHostent(const std::string& name, const std::vector<std::string>& addresses,
                       const std::vector<std::string>& aliases = std::vector<std::string>()) {
  HostentPtr entry = boost::make_shared<Hostent>();
  entry->name = name;
  entry->addresses = addresses;
  entry->aliases = aliases;
  return entry;
}

}  // namespace

// ---- The walk --------------------------------------------------------------

namespace vorn {

// A walk goes over its own copy of the server list, one looker at a time. Callers take
// firstSocket, report each result or failure, and then ask for nextSocket until it gives null.
// Constructing it may fill the list and sweep, so it can throw DNSUnavailableException.
DnsServers::DnsServers(bool forceSweep, bool deepSweep)
    : cursor(servers.begin()),
      notStarted(true),
      lastStatus(NSLooker::STATUS_NO_REPLY),
      queryStart(0.0),
      queryAllServers(true),
      useTcp(false),
      answered(0) {
  // On unless the configuration says one of the false words.
  queryAllServers = props().getBool(PN::DNS_QUERY_ALL_SERVERS, true);
  refresh(forceSweep, deepSweep);
}

DnsServers::~DnsServers() {}

// The change check comes first because it may empty the list, which is then rebuilt here. A new
// list is swept even without forceSweep, since nothing is known yet about its servers. The lock
// stays held throughout; the nested calls take it again, which works because it is recursive.
void DnsServers::refresh(bool forceSweep, bool deepSweep) {
  Lock lock(dnsLock());
  CheckDnsServerChange();
  DnsState& s = state();
  if (s.serverList.empty()) {
    FillDnsServerList(s.serverList);
    ::sweep(deepSweep);
  } else if (forceSweep) {
    ::sweep(deepSweep);
  }
  // The copy fixes the order for this walk while other threads move favourites in the shared list.
  // The server records themselves remain shared, so status updates reach everyone.
  servers = s.serverList;
  // Assigning the list may have invalidated the old iterator.
  cursor = servers.begin();
}

// Moves the cursor past dead servers and stops on the first live one; a server under the cursor
// that is still alive is returned again. The lock covers reading alive, which a sweep in another
// thread may be changing.
DnsSvrInfoPtr DnsServers::currentLiveServer() {
  DnsSvrInfoPtr found;
  {
    Lock lock(dnsLock());
    while (cursor != servers.end() && !(*cursor)->alive) ++cursor;
    if (cursor != servers.end()) found = *cursor;
  }
  // Timing starts when the server is handed out; reportResult measures from here.
  queryStart = getTimeOfDay();
  return found;
}

DnsSvrInfoPtr DnsServers::firstLiveServer() {
  cursor = servers.begin();
  DnsSvrInfoPtr found = currentLiveServer();
  answered = 0;
  notStarted = false;
  return found;
}

// After "no such name" the walk goes on just when the configuration wants the other servers asked
// too, as they may know different names.
bool DnsServers::hasMore() { return cursor != servers.end() && (queryAllServers || lastStatus != vorn::DNS_RCODE_NXDOMAIN); }

DnsSvrInfoPtr DnsServers::nextLiveServer() {
  if (notStarted) return firstLiveServer();
  if (!hasMore()) return DnsSvrInfoPtr();
  // currentLiveServer does not leave a live server by itself, so the step past the one just used
  // happens here.
  ++cursor;
  if (cursor == servers.end()) return DnsSvrInfoPtr();
  return currentLiveServer();
}

// A null server gives a null looker, which is what ends the callers' loops.
NSLookerPtr DnsServers::openSocket(const DnsSvrInfoPtr& server, bool tcp) {
  if (!server) return NSLookerPtr();
  return makeLooker(server->address, tcp);
}

NSLookerPtr DnsServers::firstSocket() {
  DnsSvrInfoPtr server = firstLiveServer();
  useTcp = false;
  return openSocket(server, false);
}

// Tries each live server over UDP, then over TCP, before moving on: A/udp, A/tcp, B/udp, B/tcp,
// null. After "no such name" the TCP try is left out, since the server has answered and another
// transport would not change that.
NSLookerPtr DnsServers::nextSocket() {
  DnsSvrInfoPtr server;
  if (lastStatus == vorn::DNS_RCODE_NXDOMAIN || useTcp) {
    useTcp = false;
    server = nextLiveServer();
  } else {
    useTcp = true;
    if (cursor != servers.end()) server = *cursor;
  }
  return openSocket(server, useTcp);
}

// Tells a server that works from one that does not. A refusal or "no such name" still proves that
// it is reachable; time-outs, dead connections and server failures do not count. sweepIfUnanswered
// uses the total.
bool DnsServers::countAnswered(int status) {
  switch (status) {
    case vorn::DNS_RCODE_OK:
    case vorn::DNS_RCODE_NXDOMAIN:
    case vorn::DNS_RCODE_REFUSED:
    case vorn::DNS_RCODE_YXDOMAIN:
    case vorn::DNS_RCODE_YXRRSET:
    case vorn::DNS_RCODE_NXRRSET:
    case vorn::DNS_RCODE_NOTAUTH:
    case vorn::DNS_RCODE_NOTZONE:
    case NSLooker::STATUS_TRUNCATED:
      ++answered;
      return true;
    default:
      return false;
  }
}

// Books the looker's status on the server under the cursor, so it has to run before nextSocket
// moves on. Returns the elapsed seconds.
double DnsServers::reportResult(const NSLookerPtr& looker) {
  // Measured before taking the lock, so that waiting for another thread is not charged to the
  // server.
  const double elapsed = elapsedSince(queryStart);
  lastStatus = looker->getStatus();
  countAnswered(lastStatus);

  std::string address;
  {
    Lock lock(dnsLock());
    if (cursor != servers.end()) {
      DnsSvrInfo& info = **cursor;
      info.lastQueryTime = ::time(nullptr);
      info.lastDnsCode = static_cast<uint16_t>(lastStatus);
      smoothAverage(info, elapsed);
      countStatus(info, lastStatus, looker->isTcp());
      if (lastStatus == vorn::DNS_RCODE_OK) address = info.address;
    }
    // A server that gave a good answer goes to the front of the shared list, and later walks begin
    // with it.
    if (lastStatus == vorn::DNS_RCODE_OK && !address.empty()) setFavoriteDnsServer(address);
  }
  return elapsed;
}

// Translates an exception into a looker status and then books it like a normal result.
double DnsServers::reportFailure(const NSLookerPtr& looker, const VORNException& error) {
  // The class ids are looked up once and kept for later failures.
  static const int BAD_DATA = classIdOf("BadDataException");
  static const int TIMEOUT = classIdOf("TimeoutException");
  static const int TRY_AGAIN = classIdOf("TryAgainException");
  const int id = error.classID();
  if (id == BAD_DATA) {
    // A malformed service name is the caller's error, so that status stays and the server is not
    // booked as dead.
    if (looker->getStatus() != NSLooker::STATUS_BAD_SRV_NAME) looker->setStatus(NSLooker::STATUS_SERVER_DEAD);
  } else if (id == TIMEOUT) {
    looker->setStatus(NSLooker::STATUS_TIMEOUT);
  } else if (id == TRY_AGAIN) {
    looker->setStatus(NSLooker::STATUS_TRUNCATED);
  } else {
    looker->setStatus(NSLooker::STATUS_SERVER_DEAD);
  }
  return reportResult(looker);
}

// If not one server answered, a deep sweep looks for a working one. It throws when there is none,
// which ends the calling lookup.
void DnsServers::sweepIfUnanswered() {
  if (answered == 0) ::sweep(true);
}

DnsStatistics GetDnsStatistics() {
  Lock lock(dnsLock());
  const DnsState& s = state();
  DnsStatistics stats;
  stats.totalSweeps = s.totalSweeps;
  stats.fastSweeps = s.fastSweeps;
  stats.deepSweeps = s.deepSweeps;
  stats.okaySweeps = s.okaySweeps;
  stats.failedSweeps = s.failedSweeps;
  stats.cacheHits = gCacheHits.load();
  // The two cache counters are atomics outside the lock, so they may be slightly newer than the
  // sweep counters beside them.
  stats.cacheMisses = gCacheMisses.load();
  stats.dnsFlushes = s.dnsFlushes;
  return stats;
}

DnsSvrInfoList GetDnsServerList() {
  Lock lock(dnsLock());
  // The list is a copy, but its entries point to the live records, which later sweeps and lookups
  // keep changing.
  return state().serverList;
}

std::string GetFavoriteDnsServer() {
  Lock lock(dnsLock());
  return state().favoriteServer;
}

}  // namespace vorn

// ---- The server list -------------------------------------------------------

void FillDnsServerList(DnsSvrInfoList& list) {
  vorn::ValueListPtr configured = props().getValueList(vorn::PN::DNS_SERVERS, "");
  std::list<std::string> addresses;
  if (configured && !configured->empty()) {
    addresses = *configured;
  } else {
    std::unique_ptr<DNSConfig> config(new GenericDNSConfig);
    addresses = config->getServers();
  }
  for (const std::string& address : addresses) list.push_back(boost::make_shared<DnsSvrInfo>(address));
  // Comes after the list is filled, because a saved favourite is accepted only if it is in the
  // shared list.
  setFavoriteDnsServer(vorn::loadSettingWithDefault(FAVORITE_SETTING, ""));
}

// True when the servers in use no longer match the configuration. The new state is recorded in the
// same call, so a change is reported once and the caller has to act on it. The very first call
// just takes note of the source and returns false.
bool newDnsServers() {
  vorn::Lock lock(dnsLock());
  DnsState& s = state();
  const vorn::LoggerPtr& log = logger();
  const std::string text = props().getProperty(vorn::PN::DNS_SERVERS, "");

  if (!text.empty()) {
    switch (s.serverSource) {
      case SOURCE_NONE:
        s.lastServersValue = text;
        s.serverSource = SOURCE_PROPERTY;
        return false;
      case SOURCE_RESOLV_CONF:
        VORN_LOG(log, Logger::DEBUG, "Changed to use morvex.conf");
        s.lastServersValue = text;
        s.serverSource = SOURCE_PROPERTY;
        return true;
      case SOURCE_PROPERTY:
        if (text == s.lastServersValue) return false;
        VORN_LOG(log, Logger::DEBUG, "DNS server list has changed (old=%s) (new=%s)", s.lastServersValue.c_str(),
                 text.c_str());
        s.lastServersValue = text;
        return true;
    }
    return false;
  }

  const time_t now = ::time(nullptr);
  // Limits how often the file is looked at, by default once in 5 seconds. A process that has just
  // switched from the property skips the wait.
  if (s.serverSource == SOURCE_RESOLV_CONF &&
      now - s.lastResolvCheck < props().getTime(vorn::PN::DNS_CHANGE_CHECK, 's', 5))
    return false;

  struct stat st;
  const bool statOk = ::stat(RESOLV_CONF, &st) == 0;
  bool changed = false;
  switch (s.serverSource) {
    case SOURCE_NONE:
      break;
    case SOURCE_PROPERTY:
      VORN_LOG(log, Logger::DEBUG, "Changed to use /etc/resolv.conf");
      changed = true;
      break;
    case SOURCE_RESOLV_CONF:
      // A failed stat is not a change: the known servers stay in use and the old time is kept for
      // the next comparison.
      if (statOk && st.st_mtime != s.resolvMtime) {
        VORN_LOG(log, Logger::DEBUG, "/etc/resolv.conf has changed");
        changed = true;
      }
      break;
  }
  if (statOk) s.resolvMtime = st.st_mtime;
  s.lastResolvCheck = now;
  s.serverSource = SOURCE_RESOLV_CONF;
  return changed;
}

void CheckDnsServerChange() {
  if (newDnsServers()) ResetDnsServers();
}

// Drops what was learned about the servers, so the next refresh fills and sweeps anew. Clearing
// the sweep time is essential: with DNS marked down, a recent time would make CheckDeadResweep
// throw instead of letting that sweep run. The cache goes too, as its answers came from the old
// servers.
void ResetDnsServers() {
  vorn::Lock lock(dnsLock());
  DnsState& s = state();
  s.serverList.clear();
  s.favoriteServer.clear();
  gDnsUp.store(false);
  vorn::gLastSweep = 0;
  flush();
  ++s.dnsFlushes;
}

// Moves the server with this address to the front of the shared list and remembers it. An address
// that is not in the list clears the favourite instead. The early return for an unchanged
// favourite matters, as this runs after each successful lookup and would otherwise load the
// setting every time.
void setFavoriteDnsServer(const std::string& address) {
  vorn::Lock lock(dnsLock());
  DnsState& s = state();
  if (address == s.favoriteServer) return;

  const vorn::LoggerPtr& log = logger();
  DnsSvrInfoList::iterator it = s.serverList.begin();
  while (it != s.serverList.end() && (*it)->address != address) ++it;
  if (it != s.serverList.end()) {
    // The copied pointer keeps the record alive while it is out of the list.
    DnsSvrInfoPtr record = *it;
    s.serverList.erase(it);
    s.serverList.push_front(record);
    VORN_LOG(log, Logger::DEBUG, "Favorite DNS server is %s", address.c_str());
    s.favoriteServer = address;
  } else {
    VORN_LOG(log, Logger::DEBUG, "Discarding favorite DNS server (not in list) %s", address.c_str());
    s.favoriteServer.clear();
  }

  const std::string stored = vorn::loadSettingWithDefault(FAVORITE_SETTING, "");
  // Only root saves the favourite, and only when it differs from the stored one, which avoids
  // needless writes.
  if (::geteuid() == 0 && stored != s.favoriteServer)
    vorn::saveSetting(FAVORITE_SETTING, s.favoriteServer, vorn::SETTING_PUBLIC, true, true);
}

void ReadResolvDomainAndSearch(std::string& domain, std::string& search) {
  // Without the file both arguments keep what the caller put in.
  if (::access(RESOLV_CONF, F_OK) != 0) return;
  std::ifstream in(RESOLV_CONF);
  std::string line;
  while (std::getline(in, line)) {
    line = vorn::trim(line);
    // Both keywords have six letters, hence the same offset. When a keyword is repeated, the last
    // line wins.
    if (vorn::startsWith(line, "domain", false, false))
      domain = vorn::trim(line.substr(6));
    else if (vorn::startsWith(line, "search", false, false))
      search = vorn::trim(line.substr(6));
  }
}

// ---- Liveness and sweeps ---------------------------------------------------

void DnsAlive(bool alive) {
  if (alive == gDnsUp.load()) return;
  VORN_LOG(logger(), Logger::DEBUG, alive ? "DNS is alive" : "DNS is dead");
  SetDnsAliveFlag(alive);
  flush();
  gDnsUp.store(alive);
}

bool IsDnsUp() { return gDnsUp.load(); }

// Waits for a sweep in progress to finish and so returns its outcome, where IsDnsUp may still give
// the state before it.
bool IsDnsUpLocked() {
  vorn::Lock lock(dnsLock());
  return gDnsUp.load();
}

bool DnsAliveState() { return IsDnsUp(); }

// While DNS is down, lookups fail at once instead of each waiting through a full sweep. With the
// default of 60, a sweep 20 seconds ago throws and one 60 seconds ago lets the caller go on.
void CheckDeadResweep() {
  if (gDnsUp.load()) return;
  if (::time(nullptr) - vorn::gLastSweep < props().getTime(vorn::PN::DNS_DEAD_RESWEEP, 's', 60)) throwDnsDown();
}

// Probes the server by asking for this machine's own name. A "no such name" reply counts as alive,
// because lookup returns null for it without throwing; what makes a server dead is an exception.
bool IsDnsServerAlive(const std::string& address, int timeoutSeconds, bool tcp) {
  char host[264];
  std::memset(host, 0, sizeof host);
  // The last byte is held back so that the zeroed array stays terminated even if the name is cut.
  if (::gethostname(host, sizeof host - 1) != 0) {
    DnsAlive(false);
    VORN_THROW(vorn::SystemException, 0, "cannot get my hostname");
  }
  const bool recurse = props().getBool(vorn::PN::DNS_USE_CACHINGSERVER, false);
  const vorn::LoggerPtr& log = logger();
  try {
    // A single time-out means a single send, which keeps the probe within the sweep step's limit.
    NSLooker looker(address, timeoutSeconds, tcp);
    looker.lookup(host, recurse);
    return true;
  } catch (const vorn::BSDSocketsException& e) {
    VORN_LOG(log, Logger::WARN, "DNS server %s is down. (ErrCode: %d) : %s", address.c_str(), e.rc(),
             std::strerror(e.rc()));
  } catch (const std::exception& e) {
    VORN_LOG(log, Logger::WARN, "DNS server %s is down. (err: %s) ", address.c_str(), e.what());
  }
  return false;
}

namespace {

// Ordering of a deep sweep: a answered (code 0) and is faster than b.
bool sweepCompare(const DnsSvrInfoPtr& a, const DnsSvrInfoPtr& b) {
  return a->lastDnsCode == vorn::DNS_RCODE_OK && a->averageTime < b->averageTime;
}

}  // namespace

// Probes the servers step by step through the pattern and returns the address of the chosen one,
// or throws when none responds. A fast sweep takes the first server that responds; a deep one
// finishes the step and takes the fastest. dnsLock() is held during the probes, so other threads
// that need the list wait.
std::string sweep(bool deep) {
  const uint32_t serverLimit = unsignedProperty(vorn::PN::DNS_STARTUP_SERVER_SWEEP_COUNT, 0);
  const uint32_t startupCount = unsignedProperty(vorn::PN::DNS_STARTUP_SWEEP_COUNT, 10);
  const int64_t spacing = props().getTime(vorn::PN::DNS_RESWEEP_INTERVAL, 's', 5);
  if (program_invocation_short_name == nullptr || program_invocation_short_name[0] == '\0') InitProgramName();
  const std::string program = program_invocation_short_name ? program_invocation_short_name : "";

  vorn::Lock lock(dnsLock());
  DnsState& s = state();
  const vorn::LoggerPtr& log = logger();

  // The first sweeps of a process are not limited. Later ones within the interval, 5 seconds by
  // default, return the known favourite without probing.
  if (s.totalSweeps > startupCount && ::time(nullptr) - vorn::gLastSweep < spacing) {
    if (!s.favoriteServer.empty()) return s.favoriteServer;
    throwDnsDown();
  }
  // Placed before the counters, so a sweep that is refused here is not counted.
  CheckDeadResweep();
  if (deep)
    ++s.deepSweeps;
  else
    ++s.fastSweeps;

  DnsSvrInfoPtr chosen;
  double best = WORST_SWEEP_TIME;
  vorn::ValueListPtr pattern = props().getValueList(vorn::PN::DNS_SWEEP_PATTERN, DEFAULT_SWEEP_PATTERN);
  std::list<std::string> steps;
  if (pattern) steps = *pattern;

  bool done = false;
  // A step goes over the servers with one transport and time-out; the next step runs only if
  // nobody responded. With the default pattern all are tried for 1 second over TCP before UDP gets
  // its turn.
  for (const std::string& step : steps) {
    // A usable step needs the letter and at least one digit.
    if (step.size() < 2) {
      VORN_LOG(log, Logger::DEBUG, "invalid sweep pattern : %s", step.c_str());
      continue;
    }
    const bool tcp = step[0] == 't' || step[0] == 'T';
    // "t2" is TCP with 2 seconds.
    const int timeout = static_cast<int>(vorn::leadingDigits(step.substr(1), 100000000));
    uint32_t index = 0;
    for (const DnsSvrInfoPtr& server : s.serverList) {
      // At startup this program may stop a step early. With a limit of 2, servers 0 and 1 are
      // probed and the test ends the step at index 2; a limit of 0 means no limit.
      if (vorn::containsIgnoreCase(program, "kelvard") && serverLimit > 0 && index == serverLimit &&
          s.totalSweeps <= startupCount && vorn::isJoined()) {
        VORN_LOG(log, Logger::DEBUG, "Ending DNS sweep at startup after %d servers", static_cast<int>(serverLimit));
        break;
      }
      const double start = getTimeOfDay();
      server->alive = IsDnsServerAlive(server->address, timeout, tcp);
      const double elapsed = elapsedSince(start);
      server->lastQueryTime = ::time(nullptr);
      smoothAverage(*server, elapsed);
      if (server->alive) {
        server->lastDnsCode = 0;
        ++(tcp ? server->tcpSuccess : server->udpSuccess);
        VORN_LOG(log, Logger::DEBUG, "DNS server %s responded in %f sec", server->address.c_str(), elapsed);
        // In a deep sweep this keeps the fastest so far. In a fast one the first response passes
        // the test and ends both loops.
        if (elapsed < best) {
          chosen = server;
          best = elapsed;
          if (!deep) {
            done = true;
            break;
          }
        }
      } else {
        // Stored in 16 bits as 65534, so the record does not look answered to sweepCompare, which
        // expects 0.
        server->lastDnsCode = static_cast<uint16_t>(-2);
        ++(tcp ? server->tcpTimeouts : server->udpTimeouts);
        VORN_LOG(log, Logger::DEBUG, "DNS server %s is dead. Gaveup after %f sec", server->address.c_str(), elapsed);
      }
      ++index;
    }
    // One successful step is enough; the longer time-outs are for the case that nobody responded.
    if (done || chosen) break;
  }

  // Taken after the probes, so the waiting periods run from the end of a sweep, however long it
  // took.
  vorn::gLastSweep = ::time(nullptr);
  ++s.totalSweeps;

  if (chosen) {
    if (deep) s.serverList.sort(sweepCompare);
    ++s.okaySweeps;
    const std::string address = chosen->address;
    setFavoriteDnsServer(address);
    DnsAlive(true);
    VORN_LOG(log, Logger::DEBUG, "selected %s", address.c_str());
    return address;
  }
  ++s.failedSweeps;
  DnsAlive(false);
  VORN_LOG(log, Logger::WARN, "No working DNS servers found during %s sweep", deep ? "Deep" : "Fast");
  throwDnsDown();
}

// Constructing the walk does the work: it checks for changed servers and sweeps if needed. The
// favourite is read afterwards, since that sweep may have replaced it.
std::string FindGoodDnsServer(bool forceSweep) {
  vorn::DnsServers walk(forceSweep, false);
  const vorn::LoggerPtr& log = logger();
  VORN_LOG(log, Logger::TRACE, "FindGoodDnsServer: forceSweep = %s", forceSweep ? "true" : "false");
  std::string favorite;
  {
    vorn::Lock lock(dnsLock());
    favorite = state().favoriteServer;
  }
  if (walk.getServers().empty()) VORN_THROW(vorn::SystemException, 0, "no live dns servers found");
  VORN_LOG(log, Logger::TRACE, "FindGoodDnsServer: %s", favorite.c_str());
  return favorite;
}

// Gives null instead of throwing, and a failure on the way marks DNS as down. The looker is not
// connected yet.
NSLookerPtr GetGoodDnsSocket(bool tcp, bool forceSweep) {
  try {
    const std::string address = FindGoodDnsServer(forceSweep);
    if (!gDnsUp.load()) return NSLookerPtr();
    return makeLooker(address, tcp);
  } catch (const std::exception&) {
    DnsAlive(false);
  }
  return NSLookerPtr();
}

void ResweepDnsServers() {
  vorn::DnsServers walk(false, false);
  ResetDnsServers();
  // The reset has emptied the list, so this fills it and sweeps once; the forced sweep is the
  // other branch in refresh and does not come on top.
  walk.refresh(true, false);
}

// A working DNS is checked again after an hour by default, a dead one after 60 seconds. The sweep
// is deep when DNS was up, to rank the servers, and fast when it was down, to find one quickly.
void CheckDnsResweep(bool force) {
  try {
    const bool up = gDnsUp.load();
    const int64_t period = up ? props().getTime(vorn::PN::DNS_ALIVE_RESWEEP, 's', 3600)
                              : props().getTime(vorn::PN::DNS_DEAD_RESWEEP, 's', 60);
    time_t last;
    {
      vorn::Lock lock(dnsLock());
      last = vorn::gLastSweep;
    }
    if (!force && ::time(nullptr) - last <= period) return;
    // The object exists for its constructor, which does the sweep.
    vorn::DnsServers walk(true, up);
  } catch (const std::exception&) {
  }
}

long RunDnsResweepCheck() {
  CheckDnsResweep(false);
  // The interval for a dead DNS is returned in either state, so a DNS that goes down between two
  // hourly sweeps is still picked up soon.
  return static_cast<long>(props().getTime(vorn::PN::DNS_DEAD_RESWEEP, 's', 60));
}

std::string GetDnsServerInfo() {
  vorn::Lock lock(dnsLock());
  const DnsState& s = state();
  std::string out = "=======DNS Server Info=======\n";
  out += "Last Sweep:    " + vorn::timeToString(&vorn::gLastSweep) + "\n";
  out += "Total Sweeps:  " + std::to_string(s.totalSweeps) + "\n";
  out += "Fast Sweeps:   " + std::to_string(s.fastSweeps) + "\n";
  out += "Deep Sweeps:   " + std::to_string(s.deepSweeps) + "\n";
  out += "Okay Sweeps:   " + std::to_string(s.okaySweeps) + "\n";
  out += "Failed Sweeps: " + std::to_string(s.failedSweeps) + "\n";
  out += "Cache Hits:    " + std::to_string(gCacheHits.load()) + "\n";
  out += "Cache Misses:  " + std::to_string(gCacheMisses.load()) + "\n";
  out += "DNS Flushes:   " + std::to_string(s.dnsFlushes) + "\n";
  out += "\n";
  out += "=======DNS Server List=======\n";
  for (const DnsSvrInfoPtr& server : s.serverList) out += server ? server->toString() : "    NULL Object\n";
  return out;
}

std::string GetDnsServersState() {
  std::string used;
  try {
    used = FindGoodDnsServer(false);
    // A saved favourite that differs from the one in use leads to a forced sweep. The address
    // printed is the one found before it.
    if (vorn::loadSettingWithDefault(FAVORITE_SETTING, "") != used) FindGoodDnsServer(true);
  } catch (const VORNException&) {
    used = "<unavailable>";
  }
  std::string out = "=======DNS Servers State==========\n";
  out += " DNS Server Used: " + used + "\n";
  out += std::string(" DNS Status: ") + (gDnsUp.load() ? "Up" : "Down") + "\n";
  out += "\n";
  out += GetDnsServerInfo() + "\n";
  out += dumpCache() + "\n";
  return out;
}

// ---- Lookups through the cache and the server list -------------------------

HostentPtr DnsHostLookup(const std::string& name, bool useCache, bool routeCheck) {
  // Resolves a name through the cache and then the servers. Null means that the name was not
  // found; an exception means that no server could be asked.
  if (name.empty()) return HostentPtr();
  // inet_addr reads no text that does not begin with a digit: a name skips it.
  const bool digitFirst = name[0] >= '0' && name[0] <= '9';
  if (digitFirst && ::inet_addr(name.c_str()) != INADDR_NONE)
    return makeHostent(name, std::vector<std::string>(1, name));

  HostentPtr result;
  if (useCache) {
    if (findHostRecord(name, result)) {
      ++gCacheHits;
      return result;
    }
    ++gCacheMisses;
  }

  vorn::DnsServers walk(false, false);
  NSLookerPtr looker = walk.firstSocket();
  while (looker) {
    try {
      HostentPtr answer = looker->lookup(name, true);
      walk.reportResult(looker);
      // A reply without addresses is booked but does not settle the lookup, so another transport
      // or server may still supply one.
      if (answer && !answer->addresses.empty()) {
        result = answer;
        break;
      }
    } catch (const VORNException& e) {
      walk.reportFailure(looker, e);
    }
    looker = walk.nextSocket();
  }
  // When this throws, the line below is not reached, so an outage is not stored as a missing name.
  if (!result) walk.sweepIfUnanswered();
  // A null result is passed on as well, so the cache hears of names that were not found.
  storeHostRecord(name, result, routeCheck);
  return result;
}

HostentPtr DnsPtrLookup(const std::string& address, bool useCache) {
  // Only IPv4 addresses have a name here: another text (an IPv6 address
  // among them) would be asked as 255.255.255.255.
  if (address.empty() || !isIPv4Text(address)) return HostentPtr();

  HostentPtr result;
  if (useCache) {
    if (findReverseRecord(address, result)) {
      ++gCacheHits;
      return result;
    }
    ++gCacheMisses;
  }

  const uint32_t value = ::inet_addr(address.c_str());
  vorn::DnsServers walk(false, false);
  NSLookerPtr looker = walk.firstSocket();
  // A null result is a valid answer here, so success needs a flag of its own. The first server
  // that replies settles the question, even if it knows no name.
  bool answered = false;
  while (looker) {
    try {
      result = looker->lookupPtr(value, true);
      walk.reportResult(looker);
      answered = true;
      break;
    } catch (const VORNException& e) {
      walk.reportFailure(looker, e);
    }
    looker = walk.nextSocket();
  }
  if (!answered) walk.sweepIfUnanswered();
  storeReverseRecord(address, result);
  return result;
}

// Returns 1 when records were found and -1 otherwise. The list must arrive empty: anything in it
// after the first try counts as a result.
int DnsSrvLookup(const std::string& name, vorn::SrvRecordList& records, bool useCache) {
  if (name.empty()) return -1;
  if (useCache) {
    if (findSrvRecord(name, records)) {
      ++gCacheHits;
      return 1;
    }
    ++gCacheMisses;
  }

  vorn::DnsServers walk(false, false);
  NSLookerPtr looker = walk.firstSocket();
  bool found = false;
  while (looker && !found) {
    // Up to two tries with one looker. A truncated UDP reply uses the first, and the second
    // repeats the query over TCP. Other errors end the tries, and the walk picks the next socket.
    for (int tries = 0; tries < 2;) {
      try {
        ++tries;
        looker->lookupSrv(name, true, records);
        walk.reportResult(looker);
      } catch (const vorn::TryAgainException& e) {
        walk.reportFailure(looker, e);
        // Closes the UDP socket too, so the next try connects over TCP to the same server.
        looker->setTcp(true);
      } catch (const VORNException& e) {
        walk.reportFailure(looker, e);
        tries = 2;
      }
      // A try ends the lookup as soon as records are in the list, also one
      // that failed after earlier site names gave records: asking again
      // would append those records a second time.
      if (!records.empty()) {
        found = true;
        break;
      }
    }
    if (!found) looker = walk.nextSocket();
  }
  if (!found) walk.sweepIfUnanswered();
  storeSrvRecord(name, records);
  return found ? 1 : -1;
}

// Appends the name in lower case without an address or port. Returns 0 on success and -1 when
// there is no record.
int FindPtrFromDns(const std::string& address, std::list<HostPort>& out) {
  HostentPtr record = DnsPtrLookup(address, true);
  if (!record) {
    VORN_LOG(logger(), Logger::DEBUG, "FindPtrFromDns failed: No PTR answer");
    return -1;
  }
  out.push_back(HostPort(vorn::toLower(record->name), "", HostPort::NO_PORT, 0, 0));
  return 0;
}

// ---- Integrated host lookup ------------------------------------------------

HostentPtr IntegratedLookup(const std::string& text, bool isAddress, bool routeCheck) {
  // Sources are asked from nearest to farthest: the hosts file, then DNS with its cache, then the
  // search suffixes, and last this machine's own interfaces. The first one that gives a record
  // ends the lookup.
  if (props().getBool(vorn::PN::DNS_CHECK_ETC_HOSTS, true)) {
    HostentPtr record = EtcHostsLookup(text, isAddress);
    if (record) return record;
  } else {
    VORN_LOG(logger(), Logger::DEBUG, "dns.check.etc.hosts is false, skipping check on /etc/hosts");
  }

  HostentPtr record;
  try {
    if (isAddress) {
      record = DnsPtrLookup(text, true);
    } else {
      record = DnsHostLookup(text, true, routeCheck);
      // Suffixes are tried just for names without a dot. SearchListLookup calls back into this
      // function, but its candidates contain a dot, so the recursion stops there.
      if (!record && text.find('.') == std::string::npos) record = SearchListLookup(text, true, routeCheck);
    }
  } catch (const std::exception&) {
    // With DNS down the machine can still resolve itself. If that fails too, the original
    // exception goes on, so the caller can tell an outage from an unknown name.
    HostentPtr local = LocalIFLookup(text, isAddress);
    if (local) return local;
    throw;
  }
  if (record) return record;
  return LocalIFLookup(text, isAddress);
}

bool ParseHostsLine(const std::string& line, std::list<std::string>& tokens) {
  tokens.clear();
  if (line.empty() || line[0] == '#') return false;
  std::string::size_type hash = line.find('#');
  vorn::tokenize(hash == std::string::npos ? line : line.substr(0, hash), " \t", tokens);
  if (tokens.size() < 2) return false;
  // A line for another address family ("::1 localhost") has no IPv4 address
  // to give.
  return isDottedQuad(tokens.front());
}

namespace {

// What one line of the hosts file gives a lookup.
struct HostsEntry {
  std::string address;                  // the dotted IPv4 address, as written
  std::string name;                     // the canonical name, as written
  std::vector<std::string> aliases;     // the further names, as written
  std::vector<std::string> lowerNames;  // name and aliases in lower case
  std::string text;                     // the line up to its comment, for the log
};

// The identity of a file as one stat gives it: an edit or a replacement of
// the file changes at least one of these.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec mtime = {0, 0};

  static FileIdentity of(const struct stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    return id;
  }
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// True when an edit made after a read that began at readStart could carry
// the modification time mtime too: the kernel stamps files from its coarse
// clock, so a same-size edit within the tick of the read keeps the identity.
// Such a read is repeated at the next lookup.
bool racyRead(const struct timespec& mtime, const struct timespec& readStart) {
  struct timespec tick = {0, 0};
  ::clock_getres(CLOCK_REALTIME_COARSE, &tick);
  // mtime + tick >= readStart, in nanoseconds.
  const long long ns = 1000000000LL;
  // With a tick of 4 ms, a file stamped at 100.000 s and read from 100.003 s is racy, as 100.004
  // is not before the read. Read from 100.010 s it is not.
  const long long m = mtime.tv_sec * ns + mtime.tv_nsec + tick.tv_sec * ns + tick.tv_nsec;
  return m >= readStart.tv_sec * ns + readStart.tv_nsec;
}

// text in lower case (as toLower makes it) equals lower, compared without
// making the lower-case copy: every host lookup passes through here.
bool equalsLowered(const std::string& text, const std::string& lower) {
  // lower must already be in lower case, since only the other text is folded.
  if (text.size() != lower.size()) return false;
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
  }
  return true;
}

// The entries of the hosts file, read again only when the file's identity
// changed since they were read.
class HostsFile {
 public:
  // The first entry the text matches (the address when isAddress, else any
  // name regardless of case), as a record; empty when none matches or the
  // file cannot be read.
  HostentPtr lookup(const std::string& text, bool isAddress, const vorn::LoggerPtr& log) EXCLUDES(m_mutex) {
    // The one system call of a lookup answered from memory, made before the
    // lock so that concurrent lookups do not queue behind each other's.
    struct stat st;
    const bool found = ::stat(ETC_HOSTS, &st) == 0;
    vorn::Lock lock(m_mutex);
    // False means that the file could not be opened. The lookup then ends as not found, and the
    // caller goes on to DNS.
    if (!refresh(found ? &st : nullptr, log)) return HostentPtr();
    // The scan follows file order, so the first line with a name wins and its address is the only
    // one returned, even if later lines repeat the name.
    for (const HostsEntry& e : m_entries) {
      bool match = false;
      if (isAddress) {
        match = e.address == text;  // a dotted address has no case
      } else {
        for (const std::string& lower : e.lowerNames) {
          if (equalsLowered(text, lower)) {
            match = true;
            break;
          }
        }
      }
      if (!match) continue;
      VORN_LOG(log, Logger::TRACE, "EtcHostsLookup: found %s", e.text.c_str());
      return makeHostent(e.name, std::vector<std::string>(1, e.address), e.aliases);
    }
    VORN_LOG(log, Logger::TRACE, "EtcHostsLookup: not found");
    return HostentPtr();
  }

 private:
  // Brings the entries up to date with the file as st (null: no file) shows
  // it; false when it cannot be opened (the entries are then dropped).
  bool refresh(const struct stat* st, const vorn::LoggerPtr& log) REQUIRES(m_mutex) {
    if (st == nullptr) return fail(log);
    const FileIdentity id = FileIdentity::of(*st);
    // The usual case: the same file as last time, read long enough after its last change, so
    // memory can answer.
    if (m_valid && !m_racy && id == m_identity) return true;

    // Taken before the file is opened, so that an edit during the read is later than this time and
    // racyRead can allow for it.
    struct timespec readStart;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &readStart);
    std::ifstream in(ETC_HOSTS);
    if (!in.is_open()) return fail(log);
    // A file replaced between the stat and the open is read with the old
    // identity kept: the next lookup sees the identity differ and reads again.
    m_identity = id;
    // Cleared once the file is open, then filled anew; the mutex keeps lookups from seeing a
    // half-filled list.
    m_entries.clear();
    std::string line;
    std::list<std::string> tokens;
    while (std::getline(in, line)) {
      if (!ParseHostsLine(line, tokens)) continue;
      HostsEntry e;
      std::list<std::string>::const_iterator it = tokens.begin();
      // ParseHostsLine accepted the line, so at least two tokens exist and both steps are within
      // the list.
      e.address = *it++;
      e.name = *it++;
      e.aliases.assign(it, std::list<std::string>::const_iterator(tokens.end()));
      // Lowered once at reading, so that lookups need not convert each stored name again.
      e.lowerNames.push_back(vorn::toLower(e.name));
      for (const std::string& alias : e.aliases) e.lowerNames.push_back(vorn::toLower(alias));
      e.text = line.substr(0, line.find('#'));
      m_entries.push_back(std::move(e));
    }
    m_valid = true;
    m_racy = racyRead(m_identity.mtime, readStart);
    return true;
  }

  bool fail(const vorn::LoggerPtr& log) REQUIRES(m_mutex) {
    // Marks the entries as stale, so the next lookup tries the file again even if its identity
    // looks the same.
    m_valid = false;
    m_entries.clear();
    VORN_LOG(log, Logger::WARN, "cannot open /etc/hosts");
    return false;
  }

  vorn::Mutex m_mutex;
  bool m_valid GUARDED_BY(m_mutex) = false;  // m_entries are those of m_identity
  bool m_racy GUARDED_BY(m_mutex) = false;   // read too soon after a change: read again
  FileIdentity m_identity GUARDED_BY(m_mutex);
  std::vector<HostsEntry> m_entries GUARDED_BY(m_mutex);
};

// Made on first use and never destroyed, like the rest of the resolver state.
HostsFile& hostsFile() {
  static HostsFile* file = new HostsFile;
  return *file;
}

}  // namespace

HostentPtr EtcHostsLookup(const std::string& text, bool isAddress) {
  const vorn::LoggerPtr& log = logger();
  VORN_LOG(log, Logger::TRACE, "EtcHostsLookup: looking up %s(%s) from /etc/hosts", text.c_str(),
           isAddress ? "address" : "hostname");
  return hostsFile().lookup(text, isAddress, log);
}

// Answers for this machine alone: localhost, its own short name, or the address of one of its
// interfaces. Needs no DNS, which is why IntegratedLookup falls back to it.
HostentPtr LocalIFLookup(const std::string& text, bool isAddress) {
  const vorn::LoggerPtr& log = logger();
  VORN_LOG(log, Logger::TRACE, "LocalIFLookup: looking up %s(%s) from local IF", text.c_str(),
           isAddress ? "address" : "hostname");
  const std::string key = vorn::toLower(text);
  // Both spellings give the same record, whichever kind of lookup was asked for.
  if (key == "localhost" || key == "127.0.0.1") {
    VORN_LOG(log, Logger::DEBUG, "LocalIFLookup: found %s/%s", "localhost", "127.0.0.1");
    return makeHostent("localhost", std::vector<std::string>(1, "127.0.0.1"));
  }

  const std::string host = vorn::toLower(shortLocalHostName());
  // A foreign name is turned away before the interfaces are listed, which spares that work for
  // names that cannot match.
  if (!isAddress && key != host) {
    VORN_LOG(log, Logger::TRACE, "LocalIFLookup: not found");
    return HostentPtr();
  }

  std::list<InterfaceAddress> interfaces;
  getip(interfaces, 1, false);
  if (isAddress) {
    for (const InterfaceAddress& entry : interfaces) {
      const std::string address = inaddrToString(static_cast<in_addr_t>(entry.ipv4));
      if (address != key) continue;
      VORN_LOG(log, Logger::DEBUG, "LocalIFLookup: found %s/%s", host.c_str(), address.c_str());
      return makeHostent(host, std::vector<std::string>(1, address));
    }
    VORN_LOG(log, Logger::TRACE, "LocalIFLookup: not found");
    return HostentPtr();
  }

  if (interfaces.empty()) {
    VORN_LOG(log, Logger::TRACE, "LocalIFLookup: not found");
    return HostentPtr();
  }
  std::vector<std::string> addresses;
  std::string found = host;
  // A lookup by name returns the addresses of all listed interfaces; found collects the same text
  // for the log.
  for (const InterfaceAddress& entry : interfaces) {
    addresses.push_back(inaddrToString(static_cast<in_addr_t>(entry.ipv4)));
    found += "/" + addresses.back();
  }
  VORN_LOG(log, Logger::DEBUG, "LocalIFLookup: found %s", found.c_str());
  return makeHostent(host, addresses);
}

// Completes a short name with each configured suffix until one resolves. skipBareName is set by
// callers that have already tried the name alone.
HostentPtr SearchListLookup(const std::string& name, bool skipBareName, bool routeCheck) {
  if (name.empty()) return HostentPtr();
  if (!skipBareName) {
    HostentPtr record = IntegratedLookup(name, false, true);
    if (record) return record;
  }
  // Exactly one dot joins name and suffix: "db" and "db." both give "db.example.com".
  const std::string base = name[name.size() - 1] == '.' ? name : name + ".";

  std::list<std::string> candidates;
  vorn::ValueListPtr configured = props().getValueList(vorn::PN::DNS_SEARCH, "");
  // Configured suffixes replace those of the resolver file. From the file, the domain comes before
  // the search entries.
  if (configured && !configured->empty()) {
    for (const std::string& suffix : *configured) candidates.push_back(base + suffix);
  } else {
    std::string domain, search;
    ReadResolvDomainAndSearch(domain, search);
    if (!domain.empty()) candidates.push_back(base + domain);
    if (!search.empty()) {
      std::list<std::string> suffixes;
      vorn::tokenize(search, " \t", suffixes);
      for (const std::string& suffix : suffixes) candidates.push_back(base + suffix);
    }
  }

  for (const std::string& candidate : candidates) {
    HostentPtr record = IntegratedLookup(candidate, false, true);
    // A candidate whose addresses all failed the route check is not a hit:
    // handed out (and cached under name) it would stand for a host that
    // cannot be reached.
    if (!record || record->addresses.empty()) continue;
    // Stored under the short name, not the candidate, so the next lookup of that name can be
    // answered from the cache without going through the suffixes.
    storeHostRecord(name, record, routeCheck);
    return record;
  }
  return HostentPtr();
}
