// The DC locator for whole domains: the candidate list from the favourite
// and the DNS SRV records by site, the selection of the usable DCs with the
// domain-map bookkeeping, the preferred site and the periodic refresh.
#include <algorithm>
#include <atomic>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/udpbinding.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

using vorn::DCInfoPtr;
using vorn::Lock;

namespace {

// Finds the DCs of a domain and remembers the result. GetDomainControllersFromDNS gathers and
// sniffs candidates, getDCsForDomain picks from them, and bookkeepLocked stores the picks in the
// shared domain map and, through saveDC, as the favourites that the next lookup tries first.
// getDCForDomain and getPreferredSite are thin callers of getDCsForDomain, and refresh runs it
// again for domains whose last sweep is too old. The domain map is changed only under the
// network-state mutex, and with NO_PROBE getDCsForDomain leaves it as it is.
const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("network.state");
  return l;
}

const vorn::LoggerPtr& diagLogger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("network.state", true);
  return l;
}

// The prefix starts the SRV query name and display is for log lines. The port is used for a
// favourite only, because the setting keeps a bare host name while SRV answers bring their own
// port.
struct ServiceSrv {
  const char* prefix;
  const char* display;
  int favouritePort;
};
// Indexed by the numeric value of ServiceType, so the rows must stay in the order of that enum.
// SMB and the last row have no SRV name of their own here and search the _ldap records.
const ServiceSrv SERVICE_SRV[] = {
    {"_ldap", "LDAP", 389}, {"_gc", "GC", 3268},     {"_kerberos", "KDC", 88},
    {"_kpasswd", "KPasswd", 464}, {"_ldap", "SMB", 445}, {"_ldap", "LDAP", 389},
};
// Must equal the number of rows above: it is the bound that keeps an unknown type from indexing
// past the table.
const int SERVICE_TYPES = 6;

const int DOMAIN_FUNCTIONALITY_W2K8 = 3;
const unsigned REFRESH_FLAGS = 0x78;

// The program's reader of global catalogs from the configuration partition.
std::atomic<GCConfigurationLocator> g_gcLocator(nullptr);

// Having no agent counts as not shutting down, so refresh also works in a process without one.
bool agentShuttingDown() {
  ADAgent* agent = getADAgent(false, true);
  return agent && agent->isShuttingDown();
}

// On by default. When off, the next closest site is not searched, and not knowing it is no reason
// for an extra query.
bool nextClosestSiteLookup() {
  return vorn::Props()->getBool("kelvard.next.closest.site.lookup.enabled", true);
}

// Priority and weight are left out on purpose of the comparison: the same server can come from the
// favourite with 0 and 0 and from DNS with real values.
bool sameCandidate(const HostPort& a, const HostPort& b) { return a.host == b.host && a.port == b.port; }

// Ascending priority, descending weight within one priority; stable.
void srvOrder(std::list<HostPort>& answer) {
  // Sorted in a vector because stable_sort needs random access, which a list lacks.
  // Priority/weight pairs 10/50, 0/100, 0/200 come out as 0/200, 0/100, 10/50.
  std::vector<HostPort> sorted(answer.begin(), answer.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const HostPort& a, const HostPort& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.weight > b.weight;
  });
  answer.assign(sorted.begin(), sorted.end());
}

// Entries already in the list keep their place and new ones go to the end, so the favourite stays
// ahead of the preferred site, and that site ahead of the next one. Repeats inside the answer are
// dropped too, as the list searched already holds what was just added.
void mergeCandidates(std::list<HostPort>& list, const std::list<HostPort>& answer) {
  for (const HostPort& hp : answer) {
    bool known = false;
    for (const HostPort& c : list)
      if (sameCandidate(c, hp)) known = true;
    if (!known) list.push_back(hp);
  }
}

std::string wholeDomainName(const ServiceSrv& srv, const std::string& domain) {
  return std::string(srv.prefix) + "._tcp." + domain;
}

// For GC, site hq and domain corp.example this gives _gc._tcp.hq._sites.corp.example; the
// whole-domain form has no site part.
std::string siteName(const ServiceSrv& srv, const std::string& site, const std::string& domain) {
  return std::string(srv.prefix) + "._tcp." + site + "._sites." + domain;
}

// The FIPS rule for one candidate: false when the DC's domain is below the
// Windows 2008 functional level, read from its rootDSE over connectionless
// LDAP. Unreadable or absent counts as current.
bool functionalLevelAllowed(const std::string& dcName) {
  int level = -1;
  try {
    level = vorn::readDomainFunctionality(dcName);
  } catch (const VORNException&) {
    VORN_LOG(diagLogger(), vorn::Logger::DIAG,
             "Failed to get domainFunctionality for %s, assuming server DFL is W2K8 or above.", dcName.c_str());
    return true;
  }
  // Level 2 is refused and 3 is accepted; a negative level, the starting value, means nothing was
  // read and is accepted as well.
  return level < 0 || level >= DOMAIN_FUNCTIONALITY_W2K8;
}

// The domain's record, made with lastSweep = now. The caller holds the
// network-state mutex.
const vorn::DomainInfoPtr& domainRecordLocked(const std::string& domain) {
  // The index operator makes an empty slot for an unknown domain, which is filled at once. The
  // returned reference points into the shared map, so it may be used only while the mutex is held.
  vorn::DomainInfoPtr& slot = NetworkState::domainMapLocked()[domain];
  if (!slot) {
    slot.reset(new vorn::DomainInfo);
    slot->name = domain;
    // Starting from now keeps refresh from taking a new domain as overdue before a full interval
    // has passed.
    slot->lastSweep = ::time(nullptr);
  }
  return slot;
}

// Points the domain's service slots at the record and persists the DC as
// favourite. The caller holds the network-state mutex.
void bookkeepLocked(const std::string& domain, const DCInfoPtr& record, ServiceType type, unsigned flags) {
  const vorn::DomainInfoPtr& d = domainRecordLocked(domain);
  // A slot changes only when the DC claims that service; otherwise it keeps the DC found earlier.
  if (record->dsFlags & DS_TIMESERV_FLAG) d->ntp = record;
  if (record->dsFlags & DS_KDC_FLAG) d->kdc = record;
  if (record->dsFlags & DS_LDAP_FLAG) {
    d->ldap = record;
    // No flag tells of SMB, so the slot is set only when the lookup was for SMB.
    if (type == ServiceType::SMB) d->smb = record;
  }
  if (record->dsFlags & DS_GC_FLAG) d->gc = record;
  d->forest = record->forest;
  d->netbiosDomain = record->netbiosDomain;
  d->dead = false;
  // Only a deep sweep restarts the refresh interval; an ordinary lookup leaves the domain due at
  // its old time.
  if (flags & DEEP_SWEEP) d->lastSweep = ::time(nullptr);
  saveDC(domain, record, type);
}

}  // namespace

const vorn::EnvSlot<GCConfigurationLocator> GC_CONFIGURATION_LOCATOR("GCConfigurationLocator");

// The store is atomic, so a locator can be registered while other threads look up DCs. The latest
// one replaces the former.
void registerGCConfigurationLocator(GCConfigurationLocator locator) { g_gcLocator.store(locator); }

void LocateGCFromConfiguration(const std::string& domain, const std::string& site, const std::string& server,
                               std::list<HostPort>& out) {
  // The value in the slot goes before the registered locator. With neither, the output list stays
  // as it was, which the caller reads as no catalogs found.
  GCConfigurationLocator locator = GC_CONFIGURATION_LOCATOR.valueOr(g_gcLocator.load());
  if (locator != nullptr) locator(domain, site, server, out);
}

// Tries the favourite, the preferred site, the next closest site and then the whole domain, and
// stops at the first step that leaves a candidate, unless flags ask for more. The return value
// says whether a sniff was run, not whether a DC was found: the list tells that. The caller needs
// both, to tell a domain whose DCs were tried in vain from one where nothing was tried.
bool NetworkState::GetDomainControllersFromDNS(const std::string& domain, ServiceType type, unsigned flags,
                                               std::list<HostPort>& list, bool rootDir) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST:GetDCsFromDNS domain:%s serviceType:%s flags:0x%x", domain.c_str(),
           serviceTypeName(type).c_str(), flags);
  vorn::CacheAccess scope;
  if (isDomainBlocked(domain)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "GetDCsFromDNS: domain %s is blocked", domain.c_str());
    return false;
  }
  std::string preferred, next;
  getSites(domain, domain == getJoinedDomain(), preferred, next);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "NST:GetDCsFromDNS: preferred site: %s", preferred.c_str());
  VORN_LOG(logger(), vorn::Logger::DEBUG, "NST:GetDCsFromDNS: next closest site: %s", next.c_str());

  const int index = static_cast<int>(type);
  const bool validType = index >= 0 && index < SERVICE_TYPES;
  std::string favourite;
  if (!(flags & SKIP_FAVORITE) && validType) favourite = getDCFromVoru(domain, type, (flags & WRITABLE) != 0, rootDir);
  // Must stay ahead of the table access below, which relies on a valid index.
  if (!validType) VORN_THROW(BaseException, vorn::BASE_NOT_FOUND, "service type unrecognized");
  const ServiceSrv& srv = SERVICE_SRV[index];

  bool swept = false;
  if (!favourite.empty()) {
    const std::string host = vorn::toLower(favourite);
    DCInfoPtr cached = internalGetDCInfo(host, false);
    // A favourite without a record is still worth a try; only one whose record says it is down is
    // passed over.
    if (!cached || cached->up) {
      VORN_LOG(logger(), vorn::Logger::TRACE, "trying voru for domain->%s", domain.c_str());
      list.push_back(HostPort(host, "", srv.favouritePort, 0, 0));
      // With ALL_DCS the favourite just stays first in the list and is sniffed later with the
      // others. Otherwise a favourite that survives the sniff ends the search before any SRV query
      // for its service; an empty list afterwards sends the search on to DNS.
      if (!(flags & ALL_DCS)) {
        if (!(flags & NO_PROBE)) {
          SniffList(list, static_cast<int>(flags | DEEP_SWEEP), type, domain);
          swept = true;
        }
        if (!list.empty()) {
          VORN_LOG(logger(), vorn::Logger::TRACE, "O:NST:GetDCsFromDNS: %s (favorite) sniffed? %s", host.c_str(),
                   swept ? "Yes" : "No");
          return swept;
        }
      }
    } else {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Favorite DC is marked dead (%s). Rescan entire list", host.c_str());
    }
    VORN_LOG(logger(), vorn::Logger::TRACE, "NST:GetDCsFromDNS: post favorite check = %s",
             hostListText(list).c_str());
  }

  const bool nextEnabled = nextClosestSiteLookup();
  // The sites are learned from a DC: the whole domain is queried, and the record of the first DC
  // left after the sniff names the client's site and the next closest one. A preferred site
  // already known is kept. The scratch list serves only this purpose and its DCs are not added to
  // the candidates. This sniff does not depend on NO_PROBE.
  if (preferred.empty() || (nextEnabled && next.empty())) {
    std::list<HostPort> scratch;
    if (FindSrv(wholeDomainName(srv, domain), scratch) >= 0 && !scratch.empty()) {
      SniffList(scratch, static_cast<int>(flags), type, domain);
      swept = true;
      if (!scratch.empty()) {
        DCInfoPtr record = getDCInfo(scratch.front().host, true);
        if (preferred.empty() && record) preferred = record->clientSite;
        next = record ? record->nextClosestSite : std::string();
        VORN_LOG(logger(), vorn::Logger::DEBUG, "GetDCsFromDNS: Setting site to %s", preferred.c_str());
        VORN_LOG(logger(), vorn::Logger::DEBUG, "GetDCsFromDNS: Setting nextClosestSite to %s", next.c_str());
      }
    }
  }

  std::vector<std::string> sites = {preferred};
  if (nextEnabled)
    sites.push_back(next);
  else
    VORN_LOG(logger(), vorn::Logger::DEBUG, "GetDCsFromDNS: looking up in next closest site is disabled");
  // ALL_DCS alone still stops at the first site that yields a candidate; only with ALL_SITES as
  // well are both sites and the whole domain gathered before the sniff.
  const bool gatherAll = (flags & ALL_DCS) && (flags & ALL_SITES);
  for (const std::string& site : sites) {
    // An unknown site would put an empty label into the query name.
    if (site.empty()) continue;
    const std::string name = siteName(srv, site, domain);
    std::list<HostPort> scratch;
    const bool answered = FindSrv(name, scratch) >= 0 && !scratch.empty();
    if (!answered) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to find %s service for domain:%s in site:%s", srv.display,
               domain.c_str(), site.c_str());
    } else {
      srvOrder(scratch);
      mergeCandidates(list, scratch);
    }
    VORN_LOG(logger(), vorn::Logger::TRACE, "NST:GetDCsFromDNS: list for site %s:%s", site.c_str(),
             hostListText(list).c_str());
    if (answered && !gatherAll) {
      if (!(flags & NO_PROBE)) {
        SniffList(list, static_cast<int>(flags), type, domain);
        swept = true;
      }
      if (!list.empty()) {
        VORN_LOG(logger(), vorn::Logger::TRACE, "O:NST:GetDCsFromDNS: %s (%s) %s", name.c_str(),
                 swept ? "Pinged" : "NotPinged", hostListText(list).c_str());
        return swept;
      }
    }
  }

  VORN_LOG(logger(), vorn::Logger::DEBUG, "NST:GetDCsFromDNS: get DCs in any sites.");
  std::list<HostPort> scratch;
  if (FindSrv(wholeDomainName(srv, domain), scratch) < 0 || scratch.empty()) {
    // Drops whatever a failed query may have left, so the merge below adds nothing from it.
    scratch.clear();
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to find all %s service providers for domain:%s", srv.display,
             domain.c_str());
    // Global catalogs can also be found through the configuration partition when DNS has no
    // records. What survives there replaces the list instead of being merged; if nothing does, the
    // code goes on with the candidates gathered so far.
    if (type == ServiceType::GC) {
      std::list<HostPort> gcs;
      LocateGCFromConfiguration(domain, preferred, "", gcs);
      if (!gcs.empty()) {
        if (!(flags & NO_PROBE)) {
          SniffList(gcs, static_cast<int>(flags), type, domain);
          swept = true;
        }
        if (!gcs.empty()) {
          list = gcs;
          VORN_LOG(logger(), vorn::Logger::TRACE, "O:NST:GetDCsFromDNS: GCFromConfig (sniffed=%d) %s", swept ? 1 : 0,
                   hostListText(list).c_str());
          return swept;
        }
      }
    }
  }
  srvOrder(scratch);
  mergeCandidates(list, scratch);
  // Without candidates no sniff is counted, so an empty DNS answer by itself does not make the
  // caller mark the domain dead.
  if (!(flags & NO_PROBE) && !list.empty()) {
    SniffList(list, static_cast<int>(flags), type, domain);
    swept = true;
  }
  if (list.empty()) VORN_LOG(logger(), vorn::Logger::DEBUG, "NST:GetDCsFromDNS: No service records found");
  return swept;
}

void NetworkState::getDCsForDomain(const std::string& domain, ServiceType type, std::list<HostPort>& out,
                                   unsigned flags, bool rootDir) {
  vorn::CacheAccess scope;
  const std::string lower = vorn::toLower(domain);
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST:getDCsForDomain: domain=%s serviceType:%s flag=0x%x", lower.c_str(),
           serviceTypeName(type).c_str(), flags);
  const bool fips = vorn::IsFipsModeEnabled() && !(flags & SKIP_FIPS_CHECK);
  // Only the search is widened. The walk below still goes by the caller's flags, so a caller who
  // wants one GC gets one, with the others as reserves for those the FIPS rule drops.
  unsigned discoveryFlags = flags;
  if (fips && type == ServiceType::GC) {
    discoveryFlags |= ALL_DCS;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "FIPS mode: add flag to get all GCs to select GCs in W2K8 or above DFL.");
  }
  // Thrown before any lookup: an MIT realm can be asked only for KDC and KPasswd.
  if (isMITRealm(lower) && type != ServiceType::KDC && type != ServiceType::KPasswd)
    VORN_THROW(BaseException, vorn::BASE_MIT_REALM_NO_DIRECTORY, "There is no directory service for MIT realm: %s",
               lower.c_str());

  std::list<HostPort> candidates;
  const bool swept = GetDomainControllersFromDNS(lower, type, discoveryFlags, candidates, rootDir);
  const bool probe = !(flags & NO_PROBE);
  if (candidates.empty()) {
    if (probe) {
      Lock lock(mutex());
      // The record is made even when nothing was found, which puts the domain on refresh's round.
      // It is marked dead only after a sniff, and then gets the shorter retry interval.
      const vorn::DomainInfoPtr& d = domainRecordLocked(lower);
      if (swept) d->dead = true;
      if (flags & DEEP_SWEEP) d->lastSweep = ::time(nullptr);
    }
    VORN_LOG(logger(), vorn::Logger::DEBUG, "GetDCsForDomain %s (%d) flag %x: none found!", lower.c_str(),
             static_cast<int>(type), flags);
  } else {
    const bool all = (flags & ALL_DCS) != 0;
    std::vector<HostPort> walk(candidates.begin(), candidates.end());
    // Without ALL_DCS only the front candidate is taken (the next one when
    // the FIPS rule drops a GC); with it every candidate, back to front.
    size_t front = 0;
    // With ALL_DCS and three candidates i runs 2, 1, 0, and push_front restores the order 0, 1, 2.
    // The front candidate is thus booked last, so where several DCs offer a service, its slot ends
    // up with the best placed one. Without ALL_DCS the body runs once, for the front candidate.
    for (size_t i = all ? walk.size() : 1; i-- > 0;) {
      const HostPort& candidate = walk[all ? i : front];
      if (probe) {
        // The level is read over the network, so this comes before the mutex is taken.
        if (fips && !functionalLevelAllowed(candidate.host)) {
          if (type == ServiceType::GC) {
            VORN_LOG(diagLogger(), vorn::Logger::DIAG,
                     "GC '%s' is in PreW2K8 domain, skip GC; only GCs located in W2K8 or above DFL are allowed.",
                     candidate.host.c_str());
            // Setting i back to 1 buys one more pass, now with the next candidate. Once front
            // reaches the end, i stays 0 and the loop ends with nothing added.
            if (!all && ++front < walk.size()) i = 1;
            continue;
          }
          // The functional level belongs to the domain as a whole, so another of its DCs would
          // fare no better and the lookup fails. A global catalog may belong to another domain of
          // the forest, hence the skip above. SMB and NTP lookups go on despite a low level.
          if (type == ServiceType::LDAP || type == ServiceType::KDC || type == ServiceType::KPasswd) {
            VORN_LOG(diagLogger(), vorn::Logger::DIAG,
                     "GetDCsForDomain %s (%d) flag %x: none found as domain is in PreW2K8 level.Only servers located "
                     "in W2K8 or above DFL domain are allowed.",
                     lower.c_str(), static_cast<int>(type), flags);
            VORN_THROW(vorn::FipsNonCompliantException, 2,
                       "FIPS mode enabled, no valid enctypes found for domain %s. Only domains that support AES is "
                       "allowed",
                       lower.c_str());
          }
        }
        Lock lock(mutex());
        DCInfoPtr record = internalGetDCInfo(candidate.host, true);
        // A candidate without a record is still handed out; only the bookkeeping is left out.
        if (record) bookkeepLocked(lower, record, type, flags);
      }
      VORN_LOG(logger(), vorn::Logger::TRACE, "result: %s", candidate.host.c_str());
      out.push_front(candidate);
    }
  }
  VORN_LOG(logger(), vorn::Logger::TRACE, "O:NST:getDCsForDomain: result: %s", hostListText(out).c_str());
}

// Gives the host of the first candidate. The fallback covers both an empty result and a
// VORNException, including the MIT realm refusal, so callers do not see those errors. An empty
// domain means the one in the "domain" setting.
std::string NetworkState::getDCForDomain(const std::string& domain, ServiceType type, bool writable,
                                         const std::string& fallback, bool rootDir) {
  std::string lower = vorn::toLower(domain);
  if (lower.empty()) lower = vorn::toLower(vorn::loadSettingWithDefault("domain", ""));
  try {
    std::list<HostPort> list;
    getDCsForDomain(lower, type, list, writable ? WRITABLE : 0, rootDir);
    if (list.empty()) return fallback;
    VORN_LOG(logger(), vorn::Logger::TRACE, "O:NST:getDCForDomain: domain=%s dc=%s", lower.c_str(),
             list.front().host.c_str());
    return list.front().host;
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::WARN, "Unable to find a usable DC for domain:%s, reason:%s", lower.c_str(),
             e.what());
    return fallback;
  }
}

// The LDAP lookup is run for its effects and its list is dropped. If it fails, getSites is still
// asked, so a site known from before can be returned; the result may be empty.
std::string NetworkState::getPreferredSite(const std::string& domain) {
  vorn::CacheAccess scope;
  const std::string lower = vorn::toLower(domain);
  try {
    std::list<HostPort> scratch;
    getDCsForDomain(lower, ServiceType::LDAP, scratch, 0, false);
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "getDCsForDomain failed: %s", e.what());
  }
  std::string preferred, next;
  getSites(lower, true, preferred, next);
  return preferred;
}

void NetworkState::refresh() {
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST: refresh");
  vorn::Properties* props = vorn::Props();
  const int64_t live = props->getTime("domain.live.cache.refresh", 's', 3600);
  const int64_t dead = props->getTime("domain.dead.cache.refresh", 's', 60);
  try {
    // The loop walks its own copy of the map, because the lookups inside it write to the shared
    // one.
    const vorn::DomainInfoMap domains = getDomainMap();
    for (const auto& entry : domains) {
      if (agentShuttingDown()) return;
      const vorn::DomainInfoPtr& d = entry.second;
      if (!d) continue;
      const int64_t interval = d->dead ? dead : live;
      // With a live interval of 3600 and a last sweep at 10000, the domain is skipped up to and
      // including 13600 and looked up again from 13601. A dead domain comes round after 60 seconds
      // by default.
      if (static_cast<int64_t>(d->lastSweep) + interval >= static_cast<int64_t>(::time(nullptr))) continue;
      for (ServiceType type : {ServiceType::LDAP, ServiceType::SMB, ServiceType::NTP}) {
        std::list<HostPort> scratch;
        getDCsForDomain(entry.first, type, scratch, REFRESH_FLAGS, false);
      }
    }
    {
      // The purge flag is set under the mutex, and this block releases it before the CacheAccess
      // below is made. An exception or an agent shutdown during the loop skips both steps.
      Lock lock(mutex());
      vorn::CacheAccess::m_PurgeCache = true;
    }
    vorn::CacheAccess scope;
  } catch (const std::exception&) {
    // The remaining domains wait for the next call.
  }
}
