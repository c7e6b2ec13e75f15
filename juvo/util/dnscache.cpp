// The process-wide DNS cache, its route check and the DNS alive flag.
#include "juvo/util/include/dnscache.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <sys/time.h>

#include <boost/make_shared.hpp>

#include "juvo/util/include/connectutil.h"
#include "juvo/util/include/dnswrap.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

using vorn::Hostent;
using vorn::HostentPtr;
using vorn::Logger;
using vorn::SrvRecord;
using vorn::SrvRecordPtr;

namespace {

typedef boost::shared_ptr<DnsCacheRecord> DnsCacheRecordPtr;
typedef std::map<std::string, DnsCacheRecordPtr> DnsCacheMap;

const char* const KELVARD_DNS_CACHE_TIMEOUT = "kelvard.dns.cache.timeout";
const char* const DEFAULT_ROUTE_CHECK_PORTS = "88 445 135";
const unsigned DEFAULT_ROUTE_CHECK_PORT_MAX = 10;
const unsigned DEFAULT_CACHE_TIMEOUT = 300;
const unsigned DEFAULT_CONNECT_TIMEOUT = 10;

// The cache and its lock. The resolver's lock, when a caller holds both, is
// taken first. The records the map points to are changed under the lock too
// (a hit decodes its host entry once).
struct State {
  vorn::Mutex mutex;
  DnsCacheMap map GUARDED_BY(mutex);
};

// Made on first use and kept until the process ends, so that lookups run
// from other static destructors still find it.
State& state() {
  static State* s = new State;
  return *s;
}

std::atomic<bool> gDnsAliveFlag(true);

// Looked up once: every lookup runs through these log sites.
const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger("dns.resolver");
  return kept->get();
}

// The kind followed by the name in lower case (as toLower), built in one
// allocation.
std::string cacheKey(const char* kind, const std::string& name) {
  const size_t kindLength = std::strlen(kind);
  std::string key(kindLength + name.size(), '\0');
  std::memcpy(&key[0], kind, kindLength);
  for (std::string::size_type i = 0; i < name.size(); ++i) {
    const char c = name[i];
    key[kindLength + i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

// The raw configured text of a key: absent and empty both mean "no value".
std::string rawProperty(const std::string& key) { return vorn::Props()->getProperty(key); }

// Negative caching is on unless the configuration says "false", "no" or "0".
bool negativeCachingOn() { return vorn::Props()->getBool(vorn::PN::DNS_CACHE_NEGATIVE, true); }

}  // namespace

// ---- DnsCacheQuery ---------------------------------------------------------

DnsCacheQuery::DnsCacheQuery(const std::string& key)
    : m_cacheKey(key), m_queueKey("dnsCacheQuery:" + key), m_queued(::time(nullptr)) {}

DnsCacheQuery::~DnsCacheQuery() {}

void DnsCacheQuery::run() {
  const vorn::LoggerPtr& log = logger();
  if (!DnsAliveState()) {
    VORN_LOG(log, Logger::DEBUG, "Skipping Async cache reload because DNS is down");
    return;
  }
  VORN_LOG(log, Logger::DEBUG, "Async cache reload for %s", m_cacheKey.c_str());
  {
    State& s = state();
    vorn::Lock lock(s.mutex);
    DnsCacheMap::const_iterator it = s.map.find(m_cacheKey);
    if (it != s.map.end() && ::time(nullptr) - it->second->stored < getCacheTimeout()) {
      VORN_LOG(log, Logger::DEBUG, "skipping reload - cache already refreshed\n");
      return;
    }
  }
  if (m_cacheKey.empty()) return;
  const std::string name = m_cacheKey.substr(1);
  switch (m_cacheKey[0]) {
    case 'R':
      DnsPtrLookup(name, false);
      break;
    case 'S': {
      vorn::SrvRecordList records;
      DnsSrvLookup(name, records, false);
      break;
    }
    case 'H':
      DnsHostLookup(name, false, true);
      break;
    default:
      break;
  }
}

// ---- Store and read --------------------------------------------------------

int64_t getCacheTimeout() {
  // Read on every cache hit: the key is made once.
  static const std::string* const kelvardKey = new std::string(KELVARD_DNS_CACHE_TIMEOUT);
  vorn::Properties* props = vorn::Props();
  if (!rawProperty(vorn::PN::DNS_CACHE_TIMEOUT).empty())
    return props->getTime(vorn::PN::DNS_CACHE_TIMEOUT, 's', DEFAULT_CACHE_TIMEOUT);
  return props->getTime(*kelvardKey, 's', DEFAULT_CACHE_TIMEOUT);
}

void WriteToCache(const char* kind, const std::string& name, const std::string& value) {
  const vorn::LoggerPtr& log = logger();
  if (value.empty() && !negativeCachingOn()) {
    VORN_LOG(log, Logger::TRACE,
             "DNS refused to write cache for %s:\"\" . Cause: Negative DNS caching disabled in morvex.conf.",
             name.c_str());
    return;
  }
  const std::string key = cacheKey(kind, name);
  DnsCacheRecordPtr record = boost::make_shared<DnsCacheRecord>(value, ::time(nullptr));
  {
    State& s = state();
    vorn::Lock lock(s.mutex);
    s.map[key] = record;
  }
  VORN_LOG(log, Logger::TRACE, "DNS write cache %s: %s\n", key.c_str(), value.c_str());
}

namespace {

// ReadFromCache; with host, a hit also gives its value decoded as a host
// entry (a copy of the one the record keeps).
bool readRecord(const char* kind, const std::string& name, std::string* value, HostentPtr* host) {
  const vorn::LoggerPtr& log = logger();
  const std::string key = cacheKey(kind, name);
  State& s = state();
  vorn::Lock lock(s.mutex);
  DnsCacheMap::iterator it = s.map.find(key);
  if (it == s.map.end()) {
    VORN_LOG(log, Logger::TRACE, "DNS cache miss %s\n", key.c_str());
    return false;
  }
  DnsCacheRecord& record = *it->second;
  if (value) *value = record.value;
  if (host) {
    if (!record.hostent) record.hostent = DeserializeHostent(record.value);
    *host = record.hostent ? boost::make_shared<Hostent>(*record.hostent) : HostentPtr();
  }
  VORN_LOG(log, Logger::TRACE, "DNS cache hit %s: %s\n", key.c_str(), record.value.c_str());
  if (::time(nullptr) - record.stored <= getCacheTimeout()) return true;

  VORN_LOG(log, Logger::TRACE, "DNS cache hit expired\n");
  vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue(MAIN_RUN_QUEUE, false);
  if (queue) {
    queue->post(vorn::QueueAblePtr(new DnsCacheQuery(key)));
    return true;
  }
  s.map.erase(it);
  if (host) host->reset();
  return false;
}

}  // namespace

bool ReadFromCache(const char* kind, const std::string& name, std::string& value) {
  return readRecord(kind, name, &value, nullptr);
}

void flush() {
  {
    State& s = state();
    vorn::Lock lock(s.mutex);
    s.map.clear();
  }
  VORN_LOG(logger(), Logger::DEBUG, "DNS cache flushed\n");
}

std::string dumpCache() {
  std::string out = "=======DNS Cache contents==========\n";
  State& s = state();
  vorn::Lock lock(s.mutex);
  for (const DnsCacheMap::value_type& entry : s.map) out += " " + entry.first + "=>" + entry.second->value + "\n";
  return out;
}

std::string DnsCacheContents() { return dumpCache(); }

// ---- Host entries ----------------------------------------------------------

std::string SerializeHostent(const HostentPtr& entry) {
  if (!entry) return std::string();
  if (entry->addresses.empty())
    VORN_LOG(logger(), Logger::TRACE, "Host entry %s has no address.", entry->name.c_str());
  std::string text = entry->name + " " + vorn::join(entry->addresses, ":");
  if (!entry->aliases.empty()) text += " " + vorn::join(entry->aliases, ":");
  return text;
}

HostentPtr DeserializeHostent(const std::string& text) {
  if (text.empty()) return HostentPtr();
  std::vector<std::string> pieces;
  vorn::splitAtChar(' ', text, pieces);
  HostentPtr entry = boost::make_shared<Hostent>();
  entry->name = pieces[0];
  if (pieces.size() >= 2) vorn::splitAtChar(':', pieces[1], entry->addresses);
  if (pieces.size() == 3) vorn::splitAtChar(':', pieces[2], entry->aliases);
  return entry;
}

bool findHostRecord(const std::string& name, HostentPtr& out) { return readRecord("H", name, nullptr, &out); }

bool findReverseRecord(const std::string& address, HostentPtr& out) {
  return readRecord("R", address, nullptr, &out);
}

bool findPtrRecord(const std::string& address, HostentPtr& out) { return findReverseRecord(address, out); }

void storeHostRecord(const std::string& name, const HostentPtr& entry, bool routeCheck) {
  const vorn::LoggerPtr& log = logger();
  if (entry)
    VORN_LOG(log, Logger::TRACE, "In storeHostRecord, before CheckRoutes, number of IP = %d",
             static_cast<int>(entry->addresses.size()));
  else
    VORN_LOG(log, Logger::TRACE, "In storeHostRecord, before CheckRoutes, value is NULL");

  // A record without addresses, whether it came so or the route check left
  // it so, names no host: it is stored as a negative entry. Stored as text it
  // would read back with one empty address.
  const bool found = routeCheck ? CheckRoutes(name, entry) : entry && !entry->addresses.empty();
  const std::string value = found ? SerializeHostent(entry) : std::string();

  if (entry)
    VORN_LOG(log, Logger::TRACE, "In storeHostRecord, after CheckRoutes, number of IP = %d",
             static_cast<int>(entry->addresses.size()));
  else
    VORN_LOG(log, Logger::TRACE, "In storeHostRecord, after CheckRoutes, value is NULL");
  WriteToCache("H", name, value);
}

void storeReverseRecord(const std::string& address, const HostentPtr& entry) {
  WriteToCache("R", address, SerializeHostent(entry));
}

void storePtrRecord(const std::string& address, const HostentPtr& entry) { storeReverseRecord(address, entry); }

// ---- SRV answers -----------------------------------------------------------

bool findSrvRecord(const std::string& name, vorn::SrvRecordList& out) {
  std::string value;
  if (!ReadFromCache("S", name, value)) return false;
  if (value.empty()) return true;

  std::list<std::string> pieces;
  vorn::tokenize(value, " ", pieces);
  for (const std::string& piece : pieces) {
    std::vector<std::string> fields;
    vorn::splitAtChar(':', piece, fields);
    if (fields.size() != 4) {
      VORN_LOG(logger(), Logger::DEBUG, "DNS host: %s is invalid, ignoring!", piece.c_str());
      continue;
    }
    SrvRecordPtr record = boost::make_shared<SrvRecord>();
    record->name = name;
    record->target = fields[0];
    record->port = static_cast<uint16_t>(std::strtol(fields[1].c_str(), nullptr, 10));
    record->weight = static_cast<uint16_t>(std::strtol(fields[2].c_str(), nullptr, 10));
    record->priority = static_cast<uint16_t>(std::strtol(fields[3].c_str(), nullptr, 10));
    out.push_back(record);
  }
  return !out.empty();
}

void storeSrvRecord(const std::string& name, const vorn::SrvRecordList& records) {
  std::string text;
  for (const SrvRecordPtr& record : records) {
    if (!text.empty()) text += " ";
    text += record->target + ":" + std::to_string(record->port) + ":" + std::to_string(record->weight) + ":" +
            std::to_string(record->priority);
  }
  for (const SrvRecordPtr& record : records) {
    if (record->addresses.empty()) continue;
    HostentPtr host = boost::make_shared<Hostent>();
    host->name = record->target;
    host->addresses = record->addresses;
    storeHostRecord(record->target, host, true);
  }
  WriteToCache("S", name, text);
}

// ---- Route check -----------------------------------------------------------

bool CheckRoutes(const std::string& name, const HostentPtr& entry) {
  (void)name;
  if (!entry || entry->addresses.empty()) return false;
  if (entry->addresses.size() == 1) return true;

  vorn::ValueListPtr ports = vorn::Props()->getValueList(vorn::PN::DNS_ROUTE_CHECK_PORT, DEFAULT_ROUTE_CHECK_PORTS);
  if (!ports || ports->empty()) return true;

  std::vector<std::string> addresses;
  addresses.swap(entry->addresses);
  for (const std::string& address : addresses) {
    if (RouteCheck(address, *ports)) {
      entry->addresses.push_back(address);
      VORN_LOG(logger(), Logger::TRACE, "In dnscache, after RouteCheck succeeded, the ipaddr=%s", address.c_str());
      return true;
    }
  }
  return false;
}

// A batch without a valid port is never probed (the probe would pass any
// address); a port list without any valid port checks nothing and passes.
bool RouteCheck(const std::string& address, const std::list<std::string>& ports) {
  vorn::Properties* props = vorn::Props();
  struct timeval timeout;
  timeout.tv_sec = static_cast<time_t>(props->getTime(vorn::PN::KELVARD_TCP_CONNECT_TIMEOUT, 's', DEFAULT_CONNECT_TIMEOUT));
  timeout.tv_usec = 0;

  const std::string maxText = rawProperty(vorn::PN::DNS_ROUTE_CHECK_PORT_MAX);
  const unsigned batchMax = maxText.empty() ? DEFAULT_ROUTE_CHECK_PORT_MAX : atoui(maxText.c_str());

  std::vector<int> batch;
  std::list<std::string> report;
  size_t index = 0;
  for (const std::string& text : ports) {
    ++index;
    // The limit lies far beyond any port; it only stops the growth.
    const long port = vorn::leadingDigits(text, 0xFFFFFF);
    if (port > 0) {
      batch.push_back(static_cast<int>(port));
      report.push_back(std::to_string(port));
    }
    if (batch.size() != batchMax && index != ports.size()) continue;
    if (batch.empty()) continue;
    const int rc = CheckIPAliveWithTimeout(address, batch, &timeout);
    if (rc == 0) return true;
    VORN_LOG(logger(), Logger::DEBUG, "RouteCheck: Can't ping %s with ports %s, retCode=%d: %s", address.c_str(),
             vorn::joinList(report).c_str(), rc, std::strerror(rc));
    batch.clear();
  }
  return report.empty();
}

// ---- DNS alive flag --------------------------------------------------------

void SetDnsAliveFlag(bool alive) { gDnsAliveFlag.store(alive); }

bool IsDnsAlive() { return gDnsAliveFlag.load(); }
