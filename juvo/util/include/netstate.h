// The domain-controller locator: what is known about every DC (the DC cache,
// the DC statistics, the domain and site maps), the service checks and port
// probes that judge a DC, the domain and DC filters, the orderings of
// candidate lists, sniffing and sweeps, and the per-thread forced KDCs.
// Logs on "network.state".
#ifndef JUVO_UTIL_INCLUDE_NETSTATE_H_
#define JUVO_UTIL_INCLUDE_NETSTATE_H_

#include <netinet/in.h>
#include <pthread.h>

#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/findsrv.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/thread_annotations.h"

// The kind of service asked of a DC; also the index of the per-service
// tables and the bit number of the blocked-service bits.
enum class ServiceType : int { LDAP = 0, GC = 1, KDC = 2, KPasswd = 3, SMB = 4, NTP = 5 };

// DS flags of the LDAP-ping reply that the locator tests.
const int32_t DS_GC_FLAG = 0x4;
const int32_t DS_LDAP_FLAG = 0x8;
const int32_t DS_KDC_FLAG = 0x20;
const int32_t DS_TIMESERV_FLAG = 0x40;
const int32_t DS_CLOSEST_FLAG = 0x80;
const int32_t DS_WRITABLE_FLAG = 0x100;

// Blocked-service bits: 1 << ServiceType.
const int32_t BLOCKED_LDAP = 0x1;
const int32_t BLOCKED_GC = 0x2;
const int32_t BLOCKED_KDC = 0x4;
const int32_t BLOCKED_KPASSWD = 0x8;
const int32_t BLOCKED_SMB = 0x10;
const int32_t BLOCKED_NTP = 0x20;

// The flag word of the DC searches.
enum DCSearchFlags {
  ALL_DCS = 0x1,          // every usable DC, in order; else the best one
  WRITABLE = 0x2,         // only writable DCs qualify
  NO_PROBE = 0x4,         // the DNS answer without a sweep
  IGNORE_CACHE = 0x8,     // every candidate is sniffed again
  SKIP_FAVORITE = 0x10,   // the persisted favourite is not tried first
  DEEP_SWEEP = 0x20,      // the deep time-out pattern, every candidate per pass
  SPEED_SORT = 0x40,      // with "dc.speed.sort": sort the accepted DCs by ping
  ALL_SITES = 0x80,       // with ALL_DCS: all sites gathered before one sweep
  SKIP_FIPS_CHECK = 0x100 // the FIPS functional-level rule does not apply
};

namespace vorn {

// One DC as last sniffed. Shared: the cache and every caller that received
// it hold the same record, so marking it down is seen by all.
struct DCInfo {
  bool up = false;               // answered the LDAP ping (MIT KDC: resolved)
  std::string name;              // as asked; the DC-cache key
  std::string address;           // the IPv4 address that answered
  double ping = 0.0;             // seconds the LDAP ping took
  std::string domain;            // DNS domain of the DC, lower case
  time_t sniffed = 0;            // when the sniff started
  int32_t dsFlags = 0;           // DS flags of the reply
  int32_t blockedServices = 0;   // blocked-service bits from the port probes
  std::string forest;            // lower case
  std::string netbiosDomain;
  std::string netbiosHost;
  std::string dcSite;
  std::string clientSite;        // this host's site as the DC sees it
  std::string nextClosestSite;
  int32_t version = 0;           // NETLOGON version word of the reply
};
typedef boost::shared_ptr<DCInfo> DCInfoPtr;

// One DC's use statistics; a time of 0 means never.
struct DCStat {
  int32_t successes = 0;
  time_t lastSuccess = 0;
  int32_t failures = 0;
  time_t lastFailure = 0;
};
typedef boost::shared_ptr<DCStat> DCStatPtr;

// One domain as last swept.
struct DomainInfo {
  std::string name;  // lower case
  DCInfoPtr gc, kdc, ldap, smb, ntp;  // the current DC per service; may be empty
  std::string netbiosDomain;
  std::string forest;
  bool dead = false;   // the last sweep found no DC
  time_t lastSweep = 0;
};
typedef boost::shared_ptr<DomainInfo> DomainInfoPtr;

// The sites of one forest.
struct Sites {
  std::string preferredSite;
  std::string subnetSite;
  std::string nextClosestSite;
};

typedef std::map<std::string, DCInfoPtr> DCInfoMap;
typedef std::map<std::string, DCStatPtr> DCStatMap;
typedef std::map<std::string, DomainInfoPtr> DomainInfoMap;
typedef std::map<std::string, Sites> SitesMap;

// Marks its thread as inside the DC locator's caches for its lifetime. A
// flush or purge requested while any scope is open runs when the last one
// closes; one requested while none is open runs when the next scope opens.
class CacheAccess {
 public:
  CacheAccess();
  ~CacheAccess();
  CacheAccess(const CacheAccess&) = delete;
  CacheAccess& operator=(const CacheAccess&) = delete;

  // Empties the DC cache, the domain map and the DNS cache and clears both
  // requests. The caller holds the network-state mutex.
  static void flush();
  // Removes the DC records older than "domain.live.cache.refresh" and clears
  // the purge request. The caller holds the network-state mutex.
  static void purge();

  // Guarded by the network-state mutex.
  static int m_CacheAccess;   // scopes open
  static bool m_FlushCache;   // a flush is pending
  static bool m_PurgeCache;   // a purge is pending
};

// The calling thread's record: forced KDCs and the per-thread flags that
// other components set around long operations. Belongs to one thread; no lock.
struct ThreadState {
  std::map<std::string, std::string> forcedKdcs;  // upper-case domain -> DC name
  uint8_t forceKPasswd = 0;        // the Kerberos locator accepts writable DCs only
  uint8_t samShortCircuit = 0;
  uint8_t autoSchemaAllow = 0;
  uint8_t setShellInProgress = 0;
  uint32_t threadKind = 0;         // 0x1 background worker
  int32_t disconnectCount = 0;
  uint8_t refreshGroupsNow = 0;

  // The calling thread's record, made on first use; freed when the thread ends.
  static ThreadState* instance();
};

// Re-sniffs one DC in the background when the cache finds its record expired.
class NetstateQuery : public QueueAble {
 public:
  explicit NetstateQuery(const std::string& dcName);
  ~NetstateQuery() override;
  // Sniffs the DC with an empty domain and "kelvard.udp.timeout" (default 15
  // s); the sniff stores the result itself.
  void run() override;
  bool isDeDupable() override { return true; }
  const std::string& getKey() override { return m_key; }
  time_t getTime() override { return m_time; }

  const std::string& dcName() const { return m_dcName; }

 private:
  std::string m_dcName;
  std::string m_key;   // "netStateQuery:" + the DC name
  time_t m_time;       // when made; its due time
};

// A domain's favourite DCs: per ServiceType a pair (any, writable).
typedef std::vector<std::pair<std::string, std::string> > DCList;
const size_t DCLIST_SIZE = 6;

}  // namespace vorn

// The DC locator. All operations are static; the maps live until exit.
class NetworkState {
 public:
  // The network-state mutex (recursive): guards the DC cache, the domain
  // map, the site map and the cache-access counters.
  static vorn::Mutex& mutex();
  // The site map; the caller holds the network-state mutex.
  static vorn::SitesMap& siteMapLocked();
  // The domain map; the caller holds the network-state mutex.
  static vorn::DomainInfoMap& domainMapLocked();

  // ---- records and maps -------------------------------------------------
  // The shared statistics record of the DC, made on first use.
  static vorn::DCStatPtr getDCStat(const std::string& dcName);
  // A copy of the domain map (the records are shared).
  static vorn::DomainInfoMap getDomainMap();
  static vorn::Sites getSitesFor(const std::string& domain);
  static void getSites(const std::string& domain, bool useVoru, std::string& preferredSite,
                       std::string& nextClosestSite);
  static std::string getNextClosestSite(const std::string& domain, bool useVoru);
  static std::string getSubnetSite(const std::string& domain);
  // Empties the DC cache and the domain map (and the DNS cache) once no
  // thread is inside the caches; statistics and site map survive.
  static void flush();
  // The whole state as text.
  static std::string dump();

  // ---- filters and forced KDCs ---------------------------------------------
  static bool isDomainBlocked(const std::string& domain);
  static bool isDCBlocked(const std::string& dcName, const std::string& domain, bool gc);
  static std::string getForcedKdc(const std::string& domain);
  static void setForcedKdc(const std::string& domain, const std::string& dcName);
  static void clearForcedKdcs();
  static void clearForcedKdc(const std::string& key);
  static void setForceKPasswd(bool force);
  static bool isMITRealm(const std::string& domain);

  // ---- lookup and reporting ------------------------------------------------
  // The cached record (no expiry check); with sync a missing or down record
  // is sniffed now. Possibly empty.
  static vorn::DCInfoPtr getDCInfo(const std::string& dcName, bool sync);
  // The cached record or empty; without peek an expired record is served
  // only while a re-sniff is queued on "bg-MAIN".
  static vorn::DCInfoPtr internalGetDCInfo(const std::string& dcName, bool peek);
  static void reportSuccess(const std::string& dcName);
  static void reportFailure(const std::string& dcName);
  static void flushDC(const std::string& dcName);

  // ---- service checks --------------------------------------------------------
  static bool checkGoodDC(ServiceType type, const vorn::DCInfoPtr& record, bool writable);

  // ---- sniffing and sweeps ---------------------------------------------------
  // A new record, up or down; an up one is stored in the DC cache.
  static vorn::DCInfoPtr SniffDC(const std::string& dcName, const std::string& domain, float timeout);
  static void ProbePorts(const vorn::DCInfoPtr& record, const std::string& address);
  static void fillTrustDCRecord(const vorn::DCInfoPtr& record, const std::string& dcName,
                                const std::string& domain, const std::string& address);
  // Replaces list by the accepted DCs.
  static void SniffList(std::list<HostPort>& list, int flags, ServiceType type, const std::string& domain);
  static std::string HostPortNamesToIPAddrs(const std::string& text);

  // ---- favourites --------------------------------------------------------------
  // The domain's favourite DC for the service (the writable column on
  // request; empty domain: the joined one), or empty when none is stored,
  // the DC is blocked or the domain is no DNS name. type is 0..5.
  static std::string getDCFromVoru(const std::string& domain, ServiceType type, bool writable, bool rootDir);
  // Logs the call and does nothing else.
  static void saveDomainDC(const std::string& domain, const std::string& dcName);

  // ---- discovery and selection ---------------------------------------------------
  // Fills list (passed empty) with the domain's candidates for the service in
  // the order to try them, swept unless NO_PROBE; true when a sweep ran.
  // Throws BaseException BASE_NOT_FOUND for a type above NTP.
  static bool GetDomainControllersFromDNS(const std::string& domain, ServiceType type, unsigned flags,
                                          std::list<HostPort>& list, bool rootDir);
  // Prepends the usable DCs of the domain to out (without ALL_DCS: the best
  // one). Throws BaseException BASE_NOT_FOUND (bad type),
  // BASE_MIT_REALM_NO_DIRECTORY (an MIT realm asked for a directory service)
  // and vorn::FipsNonCompliantException.
  static void getDCsForDomain(const std::string& domain, ServiceType type, std::list<HostPort>& out,
                              unsigned flags, bool rootDir);
  // The first usable DC's host (empty domain: the joined one), else fallback;
  // never throws a VORNException.
  static std::string getDCForDomain(const std::string& domain, ServiceType type, bool writable,
                                    const std::string& fallback, bool rootDir);
  // The domain's preferred site after one discovery run; empty when unknown.
  static std::string getPreferredSite(const std::string& domain);
  // Re-sweeps the domains whose state aged, then purges; never throws a
  // VORNException.
  static void refresh();
};

// Stores the record in the DC cache under its name. The caller holds the
// network-state mutex.
void UpdateDCInfo(const vorn::DCInfoPtr& record);

// The name column ("KPasswd"), "Unknown" outside 0..5.
std::string serviceTypeName(ServiceType type);
// Both ways: empty text and type 0..5 sets the keyword; non-empty text and
// type -1 sets the type of the keyword (case-insensitive) or leaves -1.
void serviceTypeKeyword(std::string& text, int& type);
// The keyword ("KPASSWD"), empty outside 0..5.
std::string serviceTypeKeyword(ServiceType type);

std::string getJoinedDomain();
std::string voruMachineSite();
std::string voruNextClosestSite();
std::string voruSubnetSite();
std::string hostListText(const std::list<HostPort>& list);
std::string blockedServicesText(const vorn::DCInfo& record);

// The outbound-only trust test through the agent (false without one).
bool isOutBoundTrust(const std::string& domain);
// The domain a trusted-domain object stands for.
std::string trustObjectDomainName(vorn::ADObject& object);
// Logs the trust tree of the joined domain; does nothing without an agent.
void getDomains();

// Orderings and the DC list text.
time_t failurePenaltyTime(const HostPort& host);
bool FailSort(const HostPort& first, const HostPort& second);
bool SpeedSort(const HostPort& first, const HostPort& second);
// Sorts with the failure ordering: each candidate's penalty time is read
// once, then the list is sorted stably.
void failSortList(std::list<HostPort>& list);
std::string dcListToString(const vorn::DCList& list);
void getDCListFromStr(const std::string& text, vorn::DCList& list);
void setDCListEntry(vorn::DCList& list, int index, const std::string& dcName, bool writableToo, bool overwrite);

// Service checks.
bool CheckServiceType(ServiceType type, const vorn::DCInfoPtr& record, bool writable);
bool CheckServicePort(ServiceType type, const vorn::DCInfoPtr& record);
bool CheckGoodService(ServiceType type, const vorn::DCInfoPtr& record, bool writable);
bool needsLDAP(ServiceType type, const std::string& domain);

// Favourites: the list stored for the domain ("dc." + lower-case domain) is
// read into list (six pairs); nothing is read for a domain that is no DNS name.
void getDCListFromVoru(const std::string& domain, vorn::DCList& list, bool rootDir);
// Merges the DC into the list: its service's entry is replaced, the others
// are filled where empty.
void updateDCListFromDCInfo(vorn::DCList& list, const vorn::DCInfoPtr& record, const std::string& dcName,
                            ServiceType type);
// Records the DC as the domain's favourite for the service and persists the
// list; the DC's record is looked up (and sniffed when down or missing).
void updateVoruFromDCList(const std::string& domain, const std::string& dcName, ServiceType type);
// The same with the record already in hand: nothing is sniffed.
void updateVoruFromDCList(const std::string& domain, const vorn::DCInfoPtr& record, ServiceType type);
// Persists a selected DC as favourite of its own domain (and the joined
// forest's GC); a DC of another domain is not saved.
void saveDC(const std::string& domain, const vorn::DCInfoPtr& record, ServiceType type);
// A name usable as a file-name part: labels of letters, digits, "-" and "_"
// joined by single dots.
bool isDnsDomainName(const std::string& name);

// Reads the GCs of the forest of domain from its configuration partition
// (preferred site first): the locator standing in the slot (a null one: no
// GC is found there), else the program's. The agent registers its reader
// with the machine credential cache as the program's when it is made and
// when it starts (ADAgent::registerGCLocator); without one no GC is found
// there.
typedef void (*GCConfigurationLocator)(const std::string& domain, const std::string& site,
                                       const std::string& server, std::list<HostPort>& out);
extern const vorn::EnvSlot<GCConfigurationLocator> GC_CONFIGURATION_LOCATOR;
// Makes locator the program's, for the rest of the process.
void registerGCConfigurationLocator(GCConfigurationLocator locator);
void LocateGCFromConfiguration(const std::string& domain, const std::string& site, const std::string& server,
                               std::list<HostPort>& out);

// Probes.
bool TryConnect(struct sockaddr_in address, int port);
bool TryKerbUdp(const std::string& address, int port, const std::string& domain);
bool TryNTP(const std::string& address);
bool probeService(ServiceType type, const std::string& address, const std::string& domain);
void probeTcpPorts(const std::string& address, int serviceBits, int32_t& blocked);

#endif  // JUVO_UTIL_INCLUDE_NETSTATE_H_
