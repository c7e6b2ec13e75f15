// The process-wide DNS cache: every answer the resolver gets from DNS (host
// entries by name, reverse answers by address, SRV answers by SRV name) kept
// as text with the time it was stored, negative answers included, with the
// route check that cuts a host entry down to its first reachable address, and
// the process-wide DNS alive flag. Logs on "dns.resolver".
#ifndef JUVO_UTIL_INCLUDE_DNSCACHE_H_
#define JUVO_UTIL_INCLUDE_DNSCACHE_H_

#include <cstdint>
#include <ctime>
#include <list>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/dnsutil.h"
#include "juvo/util/include/runqueue.h"

// One cache entry. Never changed after it is made: a write replaces it.
struct DnsCacheRecord {
  std::string value;  // the answer as text; empty for a negative answer
  time_t stored;      // seconds since the epoch when the entry was written
  // value decoded as a host entry, made by the first host lookup that hits
  // the record and handed out as copies; guarded by the cache's lock (a
  // record is replaced, never changed).
  boost::shared_ptr<const vorn::Hostent> hostent;

  DnsCacheRecord(const std::string& v, time_t when) : value(v), stored(when) {}
};

// Background refresh of one expired entry, posted to the time queue "bg-MAIN"
// when that queue exists. De-duplicable by "dnsCacheQuery:" + the cache key.
class DnsCacheQuery : public vorn::QueueAble {
 public:
  explicit DnsCacheQuery(const std::string& cacheKey);
  // Looks the name up again with the cache bypassed (the lookups write the
  // fresh answer back), unless DNS is down or the entry was refreshed.
  void run() override;
  ~DnsCacheQuery() override;
  bool isDeDupable() override { return true; }
  const std::string& getKey() override { return m_queueKey; }
  time_t getTime() override { return m_queued; }

  const std::string& cacheKey() const { return m_cacheKey; }

 private:
  std::string m_cacheKey;  // kind letter and lower-case name
  std::string m_queueKey;  // "dnsCacheQuery:" + m_cacheKey
  time_t m_queued;         // when the task was made
};

// ---- Store and read -----------------------------------------------------

// Stores value under kind + lower-cased name. An empty value is refused while
// "dns.cache.negative" turns negative caching off (the old entry stays).
void WriteToCache(const char* kind, const std::string& name, const std::string& value);
// True on a hit: a fresh entry, or an expired one while a refresh is queued
// (the stale value is handed out). An expired entry without the "bg-MAIN"
// queue is erased and read as a miss.
bool ReadFromCache(const char* kind, const std::string& name, std::string& value);
// Removes every entry.
void flush();
// "=======DNS Cache contents==========\n", then " key=>value\n" per entry in
// key order.
std::string dumpCache();
std::string DnsCacheContents();
// Seconds after which an entry is expired ("dns.cache.timeout", else
// "kelvard.dns.cache.timeout", default 300).
int64_t getCacheTimeout();

// ---- Host entries -------------------------------------------------------

// "name addr1:addr2[ alias1:alias2]"; the empty text for a null entry.
std::string SerializeHostent(const boost::shared_ptr<vorn::Hostent>& entry);
// The reverse; the empty text gives a null entry.
boost::shared_ptr<vorn::Hostent> DeserializeHostent(const std::string& text);
// Cache hits of kind "H" (by host name) and "R" (by address text); out is
// null for a negative entry.
bool findHostRecord(const std::string& name, boost::shared_ptr<vorn::Hostent>& out);
bool findReverseRecord(const std::string& address, boost::shared_ptr<vorn::Hostent>& out);
bool findPtrRecord(const std::string& address, boost::shared_ptr<vorn::Hostent>& out);
// Stores the entry under kind "H"; with routeCheck an entry of two or more
// addresses is first cut down (in place) to its first reachable address, or
// stored as negative when none answers. A null entry and one without
// addresses are stored as negative too.
void storeHostRecord(const std::string& name, const boost::shared_ptr<vorn::Hostent>& entry,
                     bool routeCheck);
// Stores the entry under kind "R"; no route check.
void storeReverseRecord(const std::string& address, const boost::shared_ptr<vorn::Hostent>& entry);
void storePtrRecord(const std::string& address, const boost::shared_ptr<vorn::Hostent>& entry);

// ---- SRV answers --------------------------------------------------------

// Appends the cached records of the SRV name ("target:port:weight:priority"
// pieces). True for a negative entry (nothing appended) and when the list is
// non-empty afterwards; false on a miss.
bool findSrvRecord(const std::string& name, std::list<boost::shared_ptr<vorn::SrvRecord> >& out);
// Stores the answer under kind "S" (no records: a negative entry); targets
// that came with addresses are stored as host entries, route check on.
void storeSrvRecord(const std::string& name, const std::list<boost::shared_ptr<vorn::SrvRecord> >& records);

// ---- Route check --------------------------------------------------------

// False for a null entry or one without addresses, true for one address.
// Otherwise keeps only the first address that answers on one of the ports of
// "dns.route.check.port"; false (entry left without addresses) when none
// does.
bool CheckRoutes(const std::string& name, const boost::shared_ptr<vorn::Hostent>& entry);
// The address answers a TCP probe on one of the ports (probed in batches of
// "dns.route.check.port.max").
bool RouteCheck(const std::string& address, const std::list<std::string>& ports);

// ---- DNS alive flag -----------------------------------------------------

// The process-wide flag mirrored from the resolver's state; true at start.
void SetDnsAliveFlag(bool alive);
bool IsDnsAlive();

#endif  // JUVO_UTIL_INCLUDE_DNSCACHE_H_
