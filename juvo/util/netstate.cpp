// The DC locator's records and maps, the cache-access scope, the per-thread
// state, the background re-sniff, the filters, the orderings and the DC list
// text, and the per-DC lookup and reporting.
#include "juvo/util/include/netstate.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/siteinfo.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/thread.h"

using vorn::DCInfo;
using vorn::DCInfoPtr;
using vorn::DCStatPtr;
using vorn::Lock;

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("network.state");
  return l;
}

// The maps. The first four are guarded by the network-state mutex, the
// statistics map by the statistics lock.
struct State {
  // The mutex is the outer lock: dump and FailSort take statLock while holding it, and no function
  // here takes the mutex while holding statLock. Keep that order, or two threads can deadlock. It
  // must also allow the same thread to lock it again, because reportFailure holds it while
  // internalGetDCInfo locks it a second time.
  vorn::Mutex mutex;
  vorn::DCInfoMap dcCache GUARDED_BY(mutex);
  vorn::DomainInfoMap domainMap GUARDED_BY(mutex);
  vorn::SitesMap siteMap GUARDED_BY(mutex);
  // Guards both the map and the fields inside each DCStat, so a DCStatPtr returned by getDCStat
  // may be read or changed only while this lock is held.
  ReaderWriterLock statLock;
  vorn::DCStatMap dcStats GUARDED_BY(statLock);
};

// Made on first use and never destroyed: readers may run at exit.
State& state() {
  static State* s = new State;
  return *s;
}

// A row's index is both the ServiceType value and the bit number in DCInfo::blockedServices, so
// rows cannot be reordered without changing the meaning of both.
struct ServiceRow {
  const char* name;
  const char* keyword;
  const char* blockedText;
};
const ServiceRow SERVICE_ROWS[] = {
    {"LDAP", "LDAP", " LDAP"}, {"GC", "GC", " GC"},    {"KDC", "KDC", " KDC"},
    {"KPasswd", "KPASSWD", " KPasswd"}, {"SMB", "SMB", " SMB"}, {"NTP", "NTP", " NTP"},
};
// Used as the bound for every index into SERVICE_ROWS, so it must equal the number of rows.
const int SERVICE_COUNT = 6;

std::string settingOrEmpty(const char* name) { return vorn::loadSettingWithDefault(name, ""); }

std::string ctimeText(time_t t) {
  // Zero stands for an event that has not happened, which dump then prints as an empty value
  // instead of the epoch date.
  if (t == 0) return std::string();
  char buf[64];
  if (::ctime_r(&t, buf) == nullptr) return "ctime_r failed";
  std::string text(buf);
  // ctime_r ends its text with a newline, which would break the one-line layout that field()
  // produces.
  if (!text.empty() && text[text.size() - 1] == '\n') text.erase(text.size() - 1);
  return text;
}

void field(std::string& out, const char* label, const std::string& value) {
  out += "\t";
  out += label;
  out += ":\t";
  out += value;
  out += "\n";
}

// The last failure of a DC, read under the statistics lock without making
// a record; false when the DC has none.
bool lastFailureOf(const std::string& name, time_t& lastFailure) {
  State& s = state();
  ReaderLock read(s.statLock);
  vorn::DCStatMap::const_iterator it = s.dcStats.find(name);
  if (it == s.dcStats.end()) return false;
  lastFailure = it->second->lastFailure;
  return true;
}

pthread_key_t g_threadKey;
pthread_once_t g_threadKeyOnce = PTHREAD_ONCE_INIT;

// Runs at thread exit as the key's destructor, and only for threads whose slot is not null,
// meaning those that called ThreadState::instance().
void freeThreadState(void* p) {
  vorn::ThreadState* record = static_cast<vorn::ThreadState*>(p);
  record->forcedKdcs.clear();
  delete record;
  ::pthread_setspecific(g_threadKey, nullptr);
}

void makeThreadKey() { ::pthread_key_create(&g_threadKey, freeThreadState); }

}  // namespace

// ---- records and maps ---------------------------------------------------

vorn::Mutex& NetworkState::mutex() { return state().mutex; }

vorn::SitesMap& NetworkState::siteMapLocked() { return state().siteMap; }

vorn::DomainInfoMap& NetworkState::domainMapLocked() { return state().domainMap; }

// The caller holds NetworkState::mutex(); the analysis cannot see that here.
void UpdateDCInfo(const DCInfoPtr& record) NO_THREAD_SAFETY_ANALYSIS {
  State& s = state();
  if (s.dcCache.find(record->name) != s.dcCache.end())
    VORN_LOG(logger(), vorn::Logger::TRACE, "NST: cache update %s", record->name.c_str());
  else
    VORN_LOG(logger(), vorn::Logger::TRACE, "NST: cache insert %s", record->name.c_str());
  // Replaces the pointer in the map and leaves the old record untouched, so code still holding the
  // earlier DCInfoPtr keeps seeing the old values. The key is record->name as it stands; getDCInfo
  // looks names up in lower case.
  s.dcCache[record->name] = record;
}

std::string serviceTypeName(ServiceType type) {
  const int t = static_cast<int>(type);
  return t >= 0 && t < SERVICE_COUNT ? SERVICE_ROWS[t].name : "Unknown";
}

// Converts in whichever direction is missing. Empty text with a valid index gets the keyword
// filled in; non-empty text with type -1 gets the index, ignoring case, so "kdc" gives 2. Any
// other combination, or an unknown keyword, leaves both arguments unchanged, and callers detect
// failure by that.
void serviceTypeKeyword(std::string& text, int& type) {
  if (text.empty() && type >= 0 && type < SERVICE_COUNT) {
    text = SERVICE_ROWS[type].keyword;
  } else if (!text.empty() && type == -1) {
    const std::string upper = vorn::toUpper(text);
    for (int i = 0; i < SERVICE_COUNT; ++i) {
      if (upper == SERVICE_ROWS[i].keyword) {
        type = i;
        return;
      }
    }
  }
}

std::string serviceTypeKeyword(ServiceType type) {
  const int t = static_cast<int>(type);
  // An out-of-range type gives an empty string, which dcListToString uses to skip slots that have
  // no keyword.
  return t >= 0 && t < SERVICE_COUNT ? SERVICE_ROWS[t].keyword : "";
}

DCStatPtr NetworkState::getDCStat(const std::string& dcName) {
  State& s = state();
  {
    // Most calls for a known DC end here under the shared lock; the exclusive lock is needed only
    // to add a record.
    ReaderLock read(s.statLock);
    vorn::DCStatMap::const_iterator it = s.dcStats.find(dcName);
    if (it != s.dcStats.end()) return it->second;
  }
  // Another thread may have stored a record between the two locks: the one
  // in the map wins, so every caller counts into the same record.
  WriterLock write(s.statLock);
  DCStatPtr& slot = s.dcStats[dcName];
  if (!slot) slot.reset(new vorn::DCStat);
  return slot;
}

vorn::DomainInfoMap NetworkState::getDomainMap() {
  State& s = state();
  Lock lock(s.mutex);
  // The copy is made under the mutex so the caller can iterate without it, but its entries are
  // pointers to the same DomainInfo objects that the live map holds.
  return s.domainMap;
}

vorn::Sites NetworkState::getSitesFor(const std::string& domain) {
  if (domain.empty()) return vorn::Sites();
  State& s = state();
  Lock lock(s.mutex);
  std::string key = vorn::toLower(domain);
  vorn::DomainInfoMap::const_iterator d = s.domainMap.find(key);
  // Sites are filed by forest, so a known domain is translated first: with a.corp.example in
  // forest corp.example, the lookup uses corp.example. A domain missing from the map is looked up
  // under its own lower-case name.
  if (d != s.domainMap.end() && d->second) key = d->second->forest;
  vorn::SitesMap::const_iterator it = s.siteMap.find(key);
  // Returned by value, so the result stays valid after the mutex is released and the map is
  // cleared.
  return it == s.siteMap.end() ? vorn::Sites() : it->second;
}

std::string NetworkState::getNextClosestSite(const std::string& domain, bool useVoru) {
  // Switching the property off gives an empty result before the site map or the settings are
  // consulted.
  if (!vorn::Props()->getBool("kelvard.next.closest.site.lookup.enabled", true)) return std::string();
  std::string site = getSitesFor(domain).nextClosestSite;
  if (site.empty() && useVoru) site = voruSubnetSite();
  return site;
}

std::string NetworkState::getSubnetSite(const std::string& domain) {
  std::string site = getSitesFor(domain).subnetSite;
  return site.empty() ? voruSubnetSite() : site;
}

// Lower-cased because isDomainBlocked compares it directly with a lower-cased domain name.
std::string getJoinedDomain() { return vorn::toLower(settingOrEmpty("domain")); }
std::string voruMachineSite() { return settingOrEmpty("site"); }
std::string voruNextClosestSite() { return settingOrEmpty("nextclosestsite"); }
std::string voruSubnetSite() { return settingOrEmpty("subnetsite"); }

// Joins the host names only; the ports are left out.
std::string hostListText(const std::list<HostPort>& list) {
  std::string out;
  for (const HostPort& hp : list) {
    if (!out.empty()) out += ", ";
    out += hp.host;
  }
  return out;
}

// Each set bit adds its row's text with a leading space: a mask of 5 has bits 0 and 2 set and
// gives " LDAP KDC". No known bit set gives an empty string.
std::string blockedServicesText(const DCInfo& record) {
  std::string out;
  for (int i = 0; i < SERVICE_COUNT; ++i)
    if (record.blockedServices & (1 << i)) out += SERVICE_ROWS[i].blockedText;
  return out;
}

// Only requests the flush by raising the flag; the scope below carries it out. If another scope is
// open, the clearing waits until the last one closes, so the caches may still be filled when this
// returns.
void NetworkState::flush() {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "NetworkState::flush");
  {
    Lock lock(mutex());
    vorn::CacheAccess::m_FlushCache = true;
  }
  // With no other scope open, the constructor sees the flag and clears the maps at once.
  vorn::CacheAccess scope;
}

std::string NetworkState::dump() {
  State& s = state();
  const time_t now = ::time(nullptr);
  // Held to the end of the function, so the site, domain and DC sections describe one consistent
  // moment.
  Lock lock(s.mutex);
  std::string out = "===============Network State===================\n";
  out += "Site Map\n";
  for (const auto& e : s.siteMap) {
    out += " " + e.first + "=>PreferredSite:" + e.second.preferredSite + ", SubnetSite:" + e.second.subnetSite +
           ", NextClosestSite:" + e.second.nextClosestSite + "\n";
  }
  out += "Domain Map\n";
  for (const auto& e : s.domainMap) {
    const vorn::DomainInfoPtr& d = e.second;
    out += " " + e.first + "\n";
    // A domain entry may be null or have no KDC or GC record yet, hence the checks before each
    // dereference.
    field(out, "dc", d && d->kdc ? d->kdc->name : "?");
    field(out, "gc", d && d->gc ? d->gc->name : "?");
    field(out, "forest", d ? d->forest : "");
    field(out, "state", d && d->dead ? "dead" : "alive");
    out += vorn::format("\tswept:\t%ld mins ago\n\n", static_cast<long>((now - (d ? d->lastSweep : 0)) / 60));
  }
  out += "Domain Controllers\n";
  for (const auto& e : s.dcCache) {
    const DCInfoPtr& r = e.second;
    out += " " + e.first + " (" + r->address + ")";
    out += vorn::format("\n\tpinged:\t%ld mins ago\n", static_cast<long>((now - r->sniffed) / 60));
    out += "\tstate:\t";
    if (!r->up) {
      out += "down\n";
      // For a DC that is down, the ping, site, flag and blocked-service fields are left out.
      continue;
    }
    out += "up\n";
    out += vorn::format("\tping:\t%f secs\n", r->ping);
    field(out, "forest", r->forest);
    field(out, "nbhost", r->netbiosHost);
    field(out, "site", r->dcSite);
    static const struct {
      int32_t bit;
      char letter;
    } letters[] = {{0x100, 'W'}, {0x80, 'C'}, {0x40, 'T'}, {0x20, 'K'}, {0x8, 'L'}, {0x4, 'G'}};
    std::string flags;
    // Prints the letter in upper case when its bit is set and in lower case otherwise, as adding
    // 32 turns an ASCII capital into its small letter. A dsFlags value of 0x180 gives "WCtklg".
    for (const auto& l : letters) flags += (r->dsFlags & l.bit) ? l.letter : static_cast<char>(l.letter + 32);
    field(out, "flags", flags);
    const std::string blocked = blockedServicesText(*r);
    field(out, "Blocked Services", blocked.empty() ? " None" : blocked);
    out += "\n";
  }
  out += "\n===============DC Statistics===================\n";
  // The statistics are read and counted under their own lock.
  ReaderLock read(s.statLock);
  for (const auto& e : s.dcStats) {
    out += " " + e.first + "\n";
    field(out, "Last Success", ctimeText(e.second->lastSuccess));
    field(out, "Last Failure", ctimeText(e.second->lastFailure));
    field(out, "Successes", vorn::format("%u", static_cast<unsigned>(e.second->successes)));
    field(out, "Failures", vorn::format("%u", static_cast<unsigned>(e.second->failures)));
  }
  return out;
}

void NetworkState::getSites(const std::string& domain, bool useVoru, std::string& preferredSite,
                            std::string& nextClosestSite) {
  // An override fixes the preferred site only; the next closest site is still taken from the map
  // or the settings. Both outputs can end up empty when useVoru is false.
  preferredSite = vorn::SiteInfo::getSiteOverride(domain);
  nextClosestSite.clear();
  bool overridden = !preferredSite.empty();
  {
    State& s = state();
    Lock lock(s.mutex);
    std::string key = domain;
    vorn::DomainInfoMap::const_iterator d = s.domainMap.find(key);
    // The site map is keyed by forest, as in getSitesFor.
    if (d != s.domainMap.end() && d->second) key = d->second->forest;
    vorn::SitesMap::const_iterator it = s.siteMap.find(key);
    if (it != s.siteMap.end()) {
      if (!overridden) preferredSite = it->second.preferredSite;
      nextClosestSite = it->second.nextClosestSite;
    }
  }
  // The settings are a last resort, used for each value separately, so one site may come from the
  // map and the other from a setting.
  if (preferredSite.empty() && useVoru) preferredSite = voruMachineSite();
  if (nextClosestSite.empty() && useVoru) nextClosestSite = voruNextClosestSite();
}

// ---- cache-access scope ---------------------------------------------------

namespace vorn {

// Number of scopes open across all threads. This counter and the two flags are read and written
// under NetworkState::mutex(), and the maps are flushed or purged only when the counter is zero.
int CacheAccess::m_CacheAccess = 0;
bool CacheAccess::m_FlushCache = false;
bool CacheAccess::m_PurgeCache = false;

CacheAccess::CacheAccess() {
  Lock lock(NetworkState::mutex());
  if (m_CacheAccess == 0) {
    // The flush goes first because it also clears m_PurgeCache: once the maps are empty, there is
    // nothing left to purge.
    if (m_FlushCache) flush();
    if (m_CacheAccess == 0 && m_PurgeCache) purge();
  }
  ++m_CacheAccess;
}

CacheAccess::~CacheAccess() {
  Lock lock(NetworkState::mutex());
  // The last scope to close does the work requested while scopes were open, so a request raised in
  // the middle of an operation does not empty the maps under it.
  if (--m_CacheAccess == 0) {
    if (m_FlushCache) flush();
    if (m_CacheAccess == 0 && m_PurgeCache) purge();
  }
}

// The caller holds NetworkState::mutex(); the analysis cannot see that here.
void CacheAccess::flush() NO_THREAD_SAFETY_ANALYSIS {
  VORN_LOG(logger(), Logger::DEBUG, "CacheAccess flush");
  // The flags are cleared before the work starts, so one request leads to one flush.
  m_FlushCache = false;
  m_PurgeCache = false;
  State& s = state();
  // The site map and the DC statistics are not cleared here, so failure penalties outlast the
  // cached records.
  s.dcCache.clear();
  s.domainMap.clear();
  ::flush();
}

// The caller holds NetworkState::mutex(); the analysis cannot see that here.
void CacheAccess::purge() NO_THREAD_SAFETY_ANALYSIS {
  VORN_LOG(logger(), Logger::DEBUG, "CacheAccess purge");
  m_PurgeCache = false;
  const int64_t live = Props()->getTime("domain.live.cache.refresh", 's', 3600);
  const time_t now = ::time(nullptr);
  DCInfoMap& cache = state().dcCache;
  for (DCInfoMap::iterator it = cache.begin(); it != cache.end();) {
    // Drops records whose last sniff is older than the limit, whether the DC was up or down. With
    // a limit of 3600, a record 3600 seconds old stays and one of 3601 seconds goes.
    if (static_cast<int64_t>(now - it->second->sniffed) > live)
      it = cache.erase(it);
    else
      ++it;
  }
}

// ---- per-thread state -------------------------------------------------------

ThreadState* ThreadState::instance() {
  // Without thread support, a single record serves the whole process and is never freed.
  if (!Thread::checkThreadSupport()) {
    static ThreadState* single = new ThreadState;
    return single;
  }
  ::pthread_once(&g_threadKeyOnce, makeThreadKey);
  ThreadState* record = static_cast<ThreadState*>(::pthread_getspecific(g_threadKey));
  // The first call on a thread creates its record. The thread owns it and freeThreadState deletes
  // it at exit, so the pointer must not be deleted by callers or kept for use after the thread
  // ends.
  if (record == nullptr) {
    record = new ThreadState;
    ::pthread_setspecific(g_threadKey, record);
  }
  return record;
}

// ---- background re-sniff ----------------------------------------------------

NetstateQuery::NetstateQuery(const std::string& dcName)
    : m_dcName(dcName), m_key("netStateQuery:" + dcName), m_time(::time(nullptr)) {}

NetstateQuery::~NetstateQuery() {}

namespace {
// "kelvard.udp.timeout" as a decimal integer (leading digits), 15 when unset.
int udpTimeout() {
  const std::string text = Props()->getProperty("kelvard.udp.timeout");
  if (text.empty()) return 15;
  // Parsing stops at the first character that is not a digit, so "20s" gives 20, while text
  // without leading digits gives 0 and not the default of 15.
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}
}  // namespace

// Does the sniff that internalGetDCInfo posted for an expired record, so the wait for the DC falls
// on the queue's thread and not on the caller that found the old record.
void NetstateQuery::run() {
  VORN_LOG(logger(), Logger::DEBUG, "Async netstate reload for %s", m_dcName.c_str());
  NetworkState::SniffDC(m_dcName, "", static_cast<float>(udpTimeout()));
}

}  // namespace vorn

// ---- filters and forced KDCs ----------------------------------------------

namespace {

std::list<std::string> listProperty(const std::string& key) {
  vorn::ValueListPtr list = vorn::Props()->getValueList(key);
  // A property without a value list is treated as an empty list, so callers need no null check.
  return list ? *list : std::list<std::string>();
}

}  // namespace

bool NetworkState::isDomainBlocked(const std::string& domain) {
  const std::string lower = vorn::toLower(domain);
  // This test comes first so that no property below can block the joined domain.
  if (lower == getJoinedDomain()) return false;
  vorn::Properties* props = vorn::Props();
  if (props->getBool("kelvard.ldap.trust.local.domain.only", false)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Domain blocked: %s (local domain only)", lower.c_str());
    return true;
  }
  std::list<std::string> black = listProperty("kelvard.excluded.domains");
  // The second property is read only when the first gives no entries; the two lists are never
  // merged.
  if (black.empty()) black = listProperty("kelvard.ldap.trust.excluded.domains");
  if (vorn::matchesAnyPattern(black, domain)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Domain blocked: %s (in black list)", lower.c_str());
    return true;
  }
  const std::list<std::string> white = listProperty("kelvard.included.domains");
  // An empty include list means no restriction. The exclude list has already been applied, so a
  // domain that matches both lists is blocked.
  if (!white.empty() && !vorn::matchesAnyPattern(white, domain)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Domain blocked: %s (not in white list)", lower.c_str());
    return true;
  }
  return false;
}

bool NetworkState::isDCBlocked(const std::string& dcName, const std::string& domain, bool gc) {
  if (vorn::matchesAnyPattern(listProperty("dns.block"), dcName)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "DC is blocked: %s", dcName.c_str());
    return true;
  }
  const std::string lowerDomain = vorn::toLower(domain);
  // The allow list is chosen by role and domain: for a GC in Corp.Example the property is
  // dns.gc.corp.example. Unlike dns.block, its entries are compared as whole names, ignoring case,
  // and not as patterns.
  const std::list<std::string> allow = listProperty((gc ? "dns.gc." : "dns.dc.") + lowerDomain);
  // No list for the domain means every DC that passed the dns.block check is allowed.
  if (allow.empty()) return false;
  const std::string lowerDC = vorn::toLower(dcName);
  for (const std::string& entry : allow)
    if (vorn::toLower(entry) == lowerDC) return false;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "DC is not in dns.dc.%s list: %s", lowerDomain.c_str(), dcName.c_str());
  return true;
}

bool isOutBoundTrust(const std::string& domain) {
  ADAgent* agent = getADAgent(false, true);
  // Without an agent the answer is false, so callers cannot tell "not outbound" from "not known".
  const bool outbound = agent && agent->hasTrustDirection(domain, false);
  VORN_LOG(logger(), vorn::Logger::TRACE, "domain  %s is %s outBound Trust", domain.c_str(), outbound ? "" : "not");
  return outbound;
}

bool NetworkState::isMITRealm(const std::string& domain) {
  ADAgent* agent = getADAgent(false, true);
  return agent && agent->isMITRealm(domain);
}

std::string NetworkState::getForcedKdc(const std::string& domain) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST:getForcedKDC domain:%s", domain.c_str());
  // The map belongs to the calling thread, so it needs no lock when threads are supported, and a
  // KDC forced on one thread is not seen by the others.
  const std::map<std::string, std::string>& forced = vorn::ThreadState::instance()->forcedKdcs;
  std::map<std::string, std::string>::const_iterator it = forced.find(vorn::toUpper(domain));
  if (it == forced.end()) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "Result : none");
    return std::string();
  }
  VORN_LOG(logger(), vorn::Logger::TRACE, " result %s", it->second.c_str());
  return it->second;
}

void NetworkState::setForcedKdc(const std::string& domain, const std::string& dcName) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "setForcedKDC %s->%s", domain.c_str(), dcName.c_str());
  // Stored under the upper-case domain, which getForcedKdc also uses; setting the same domain
  // again replaces the earlier DC.
  vorn::ThreadState::instance()->forcedKdcs[vorn::toUpper(domain)] = dcName;
}

void NetworkState::clearForcedKdcs() { vorn::ThreadState::instance()->forcedKdcs.clear(); }

// The key is used exactly as passed, so it must be the upper-case form under which setForcedKdc
// stored it. A key that is not there is ignored.
void NetworkState::clearForcedKdc(const std::string& key) { vorn::ThreadState::instance()->forcedKdcs.erase(key); }

void NetworkState::setForceKPasswd(bool force) { vorn::ThreadState::instance()->forceKPasswd = force ? 1 : 0; }

std::string trustObjectDomainName(vorn::ADObject& object) {
  // For a Domain-DNS object the name is derived from its DN; other objects are named by their cn.
  // Without a cn the result is empty, and front() is reached only after the attribute has been
  // found to exist.
  if (object.attributeExists("objectCategory", true) && object["objectCategory"].getValues().front() == "Domain-DNS")
    return vorn::toUpper(vorn::DN::DNToDomain(object.dn()));
  if (!object.attributeExists("cn", true)) return std::string();
  return vorn::toUpper(object["cn"].getValues().front());
}

namespace {

int intAttribute(vorn::ADObject& object, const char* name) {
  // A missing attribute counts as 0, which getDomains then treats as having no flag bits set.
  if (!object.attributeExists(name, true)) return 0;
  return static_cast<int>(std::strtol(object[name].getValues().front().c_str(), nullptr, 10));
}

const char* const TRUST_FILTER = "(objectCategory=trustedDomain)";
const std::vector<std::string>& trustAttributes() {
  static const std::vector<std::string> names = {"objectCategory", "cn", "securityIdentifier", "trustAttributes",
                                                 "trustDirection", "trustType", "flatName"};
  return names;
}

}  // namespace

// Walks the trusts of the joined domain and, for some of them, one level further. The function
// itself only logs what it finds and returns nothing.
void getDomains() {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return;
  std::vector<vorn::ADObject> first = agent->getDomainTrusts(getJoinedDomain(), "", TRUST_FILTER, trustAttributes());
  for (vorn::ADObject& object : first) {
    const int type = intAttribute(object, "trustType");
    const int attributes = intAttribute(object, "trustAttributes");
    const int direction = intAttribute(object, "trustDirection");
    const std::string name = trustObjectDomainName(object);
    VORN_LOG(logger(), vorn::Logger::DEBUG, "First level -> %s %x %x %x", name.c_str(), type, attributes, direction);
    // Only trusts with bit 0x8 set are followed to the remote side. The walk stops there, so
    // trusts that refer back to each other cannot make it loop.
    if (!(attributes & 0x8)) continue;
    std::vector<vorn::ADObject> remote = agent->getDomainTrusts(name, "", TRUST_FILTER, trustAttributes());
    for (vorn::ADObject& r : remote) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "remote -> %s %x %x %x", trustObjectDomainName(r).c_str(),
               intAttribute(r, "trustType"), intAttribute(r, "trustAttributes"), intAttribute(r, "trustDirection"));
    }
  }
}

// ---- orderings and the DC list text -----------------------------------------

time_t failurePenaltyTime(const HostPort& host) {
  time_t last = 0;
  if (!lastFailureOf(host.host, last)) return 0;
  const int64_t penalty = vorn::Props()->getTime("dc.penalty.time", 's', 3600);
  // A failure inside the penalty period returns its own time, and anything else returns 0. With a
  // penalty of 3600, a failure 600 seconds ago returns its timestamp and one 4000 seconds ago
  // returns 0. Sorted in ascending order, hosts without a penalty come first and the most recent
  // failure comes last.
  return static_cast<int64_t>(::time(nullptr) - last) > penalty ? 0 : last;
}

bool FailSort(const HostPort& first, const HostPort& second) {
  Lock lock(NetworkState::mutex());
  const time_t a = failurePenaltyTime(first);
  const time_t b = failurePenaltyTime(second);
  // Hosts with equal values give false both ways, so the comparison treats them as equivalent.
  const bool result = a < b;
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST:FailSort h1=%s(%d) h2=%s(%d) sort=%d", first.toString().c_str(),
           static_cast<int>(a), second.toString().c_str(), static_cast<int>(b), result ? 1 : 0);
  return result;
}

void failSortList(std::list<HostPort>& list) {
  // Each candidate's value is taken once, so a failure reported meanwhile
  // cannot make the order inconsistent in the middle of the sort.
  std::vector<std::pair<time_t, HostPort> > keyed;
  for (const HostPort& hp : list) keyed.push_back(std::make_pair(failurePenaltyTime(hp), hp));
  // The stable sort keeps the incoming order among equal values, so an earlier ranking survives
  // for hosts without a penalty. Values A=0, B=5000, C=0, D=4000 give A, C, D, B.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const std::pair<time_t, HostPort>& a, const std::pair<time_t, HostPort>& b) {
                     return a.first < b.first;
                   });
  list.clear();
  for (const auto& k : keyed) list.push_back(k.second);
}

bool SpeedSort(const HostPort& first, const HostPort& second) {
  State& s = state();
  Lock lock(s.mutex);
  // A host without a record sorts last; nothing is added to the cache.
  vorn::DCInfoMap::const_iterator a = s.dcCache.find(first.host);
  vorn::DCInfoMap::const_iterator b = s.dcCache.find(second.host);
  // The first host must be tested before the second: when neither has a record, both argument
  // orders then return false, as a sort comparison requires.
  if (a == s.dcCache.end()) return false;
  if (b == s.dcCache.end()) return true;
  return a->second->ping < b->second->ping;
}

std::string dcListToString(const vorn::DCList& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string keyword = serviceTypeKeyword(static_cast<ServiceType>(i));
    if (keyword.empty()) continue;
    // Writes one line per service, such as "KDC:dc1,dc2", which getDCListFromStr can read back.
    // Slots with empty names are written too.
    out += keyword + ":" + list[i].first + "," + list[i].second + "\n";
  }
  return out;
}

void getDCListFromStr(const std::string& text, vorn::DCList& list) {
  // Text without a comma is taken as one DC name for every service and for both halves of each
  // pair; empty text therefore resets the whole list to empty names.
  if (text.find(',') == std::string::npos) {
    list.assign(vorn::DCLIST_SIZE, std::make_pair(text, text));
    return;
  }
  std::vector<std::string> lines;
  vorn::splitKeepEmpty("\n", text, lines);
  for (const std::string& line : lines) {
    std::vector<std::string> parts;
    vorn::splitKeepEmpty(":", line, parts);
    // Lines that do not have exactly one colon and one comma are skipped, including the empty
    // piece after the final newline. Slots not named in the text keep their earlier values.
    if (parts.size() != 2) continue;
    std::vector<std::string> names;
    vorn::splitKeepEmpty(",", parts[1], names);
    if (names.size() != 2) continue;
    int type = -1;
    std::string keyword = parts[0];
    if (keyword.empty()) continue;
    serviceTypeKeyword(keyword, type);
    // The list is not resized on this path, so the caller must pass one that already has its
    // slots; with an empty list every line is dropped.
    if (type < 0 || static_cast<size_t>(type) >= list.size()) continue;
    list[type] = std::make_pair(names[0], names[1]);
    VORN_LOG(logger(), vorn::Logger::TRACE, "From voru,got dclist--type %d:%s:%s", type, names[0].c_str(),
             names[1].c_str());
  }
}

void setDCListEntry(vorn::DCList& list, int index, const std::string& dcName, bool writableToo, bool overwrite) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return;
  std::pair<std::string, std::string>& entry = list[index];
  // Without overwrite, the first name stored for a slot stays, so the order of calls decides which
  // DC wins. The second half of the pair is considered only when writableToo is set.
  if (entry.first.empty() || overwrite) entry.first = dcName;
  if (writableToo && (entry.second.empty() || overwrite)) entry.second = dcName;
}

// ---- lookup and reporting ----------------------------------------------------

DCInfoPtr NetworkState::getDCInfo(const std::string& dcName, bool sync) {
  const std::string name = vorn::toLower(dcName);
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST: getDCInfo: %s (sync=%d)", name.c_str(), sync ? 1 : 0);
  // Opened before the lookup and kept through the sniff, so a flush or purge requested meanwhile
  // waits until this call is done.
  vorn::CacheAccess scope;
  // Peeking ignores the record's age and posts no background query.
  DCInfoPtr record = internalGetDCInfo(name, true);
  // Sniffs on the calling thread, which may wait for the DC, when the record is missing or down.
  // Without sync the caller gets the cached state as it is, which may be null.
  if (sync && (!record || !record->up)) record = SniffDC(name, "", static_cast<float>(vorn::udpTimeout()));
  return record;
}

DCInfoPtr NetworkState::internalGetDCInfo(const std::string& dcName, bool peek) {
  State& s = state();
  Lock lock(s.mutex);
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST: cache peek %s", dcName.c_str());
  // The name is used as passed, so callers lower-case it first, as getDCInfo and reportFailure do.
  vorn::DCInfoMap::const_iterator it = s.dcCache.find(dcName);
  if (it == s.dcCache.end()) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "NST: cache miss");
    return DCInfoPtr();
  }
  DCInfoPtr record = it->second;
  if (peek) return record;
  // A DC that is down is checked again much sooner than a live one: by default a down record
  // expires after 60 seconds and an up record after 3600.
  const int64_t limit = record->up ? vorn::Props()->getTime("dc.live.cache.refresh", 's', 3600)
                                   : vorn::Props()->getTime("dc.dead.cache.refresh", 's', 60);
  if (static_cast<int64_t>(::time(nullptr) - record->sniffed) <= limit) return record;
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST: cache hit expired");
  vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue("bg-MAIN", false);
  // An expired record is handed out only if a re-sniff could be queued; with no queue, or if
  // posting throws, the caller gets null as for a miss.
  if (queue == nullptr) return DCInfoPtr();
  try {
    queue->post(vorn::QueueAblePtr(new vorn::NetstateQuery(dcName)));
  } catch (const std::exception&) {
    return DCInfoPtr();
  }
  // The old record is returned at once while the queued query fetches fresh data, so the caller
  // does not wait.
  return record;
}

void NetworkState::reportSuccess(const std::string& dcName) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST:reportSuccess: %s", dcName.c_str());
  if (dcName.empty()) return;
  vorn::CacheAccess scope;
  // Must come before the WriterLock, because getDCStat takes the same lock itself.
  DCStatPtr stat = getDCStat(dcName);
  WriterLock write(state().statLock);
  stat->lastSuccess = ::time(nullptr);
  ++stat->successes;
}

void NetworkState::reportFailure(const std::string& dcName) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "NST:reportFailure: %s", dcName.c_str());
  if (dcName.empty()) return;
  vorn::CacheAccess scope;
  {
    Lock lock(mutex());
    DCInfoPtr record = internalGetDCInfo(vorn::toLower(dcName), true);
    // Changes the shared record in place, so everyone holding this pointer sees the DC as down,
    // and a later getDCInfo with sync set will sniff it again. A DC that is not cached gets no
    // record here, only a statistics entry.
    if (record) record->up = false;
  }
  DCStatPtr stat = getDCStat(dcName);
  // The mutex block above has ended by now, so the two locks are not held together here.
  WriterLock write(state().statLock);
  // This timestamp is what failurePenaltyTime reads, so the report moves the DC back in later
  // sorts until the penalty runs out.
  stat->lastFailure = ::time(nullptr);
  ++stat->failures;
}

// Requests the same full flush as flush(), with the same delay while other scopes are open; dcName
// is used only in the log line.
void NetworkState::flushDC(const std::string& dcName) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "NetworkState::flushDC: %s", dcName.c_str());
  {
    Lock lock(mutex());
    vorn::CacheAccess::m_FlushCache = true;
  }
  vorn::CacheAccess scope;
}
