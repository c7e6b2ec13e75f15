// Rates of object-cache hits against the two things a hit stands between, in
// one run over the same 10,000 user-like objects (15 attributes each) and one
// random order of lookups:
//   cache:     VornCache::fetch from a cache file on tmpfs, then the
//              object's "sAMAccountName";
//   in memory: the same object built over a copy of the same serialised
//              bytes, then the same attribute (the floor of a hit: no store);
//   slapd:     a base-scope read of the same user's entry from a private
//              slapd through stock libldap, then its "uid" (the directory
//              round trip a hit saves); a shorter stretch of the same order,
//              the rate taken per read.
// The two local sides alternate over several rounds and the best round of
// each counts. A program to run by hand as root, not a test:
//
//   objectcache_bench [fetches, default 100000] [slapd reads, default 20000]
//
// It moves itself into a private network namespace (only loopback) and
// starts slapd there through tests/peers/slapd.sh, so nothing else is
// contacted. Prints the three rates and the two ratios.
#include <lber.h>
#include <ldap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_slapd.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/guid.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/error_util.h"

namespace {

const char* const PROGRAM = "objectcache_bench";
const int OBJECTS = 10000;
const int ROUNDS = 5;
const char* const BASE = "ou=bench,dc=juvo,dc=test";

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The account name of user i, on every side.
std::string accountName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "buser%05d", i);
  return name;
}

// The binary objectSid S-1-5-21-1004336348-1177238915-682003330-(1100 + i).
std::string sidBytes(int i) {
  std::string sid("\x01\x05\x00\x00\x00\x00\x00\x05", 8);
  const uint32_t parts[] = {21, 1004336348u, 1177238915u, 682003330u, static_cast<uint32_t>(1100 + i)};
  for (uint32_t p : parts)
    for (int b = 0; b < 4; ++b) sid += static_cast<char>((p >> (8 * b)) & 0xff);
  return sid;
}

// User i as the directory would give it to the cache: DN, GUID, SID, names,
// Unix numbers and a few more of the attributes a user lookup reads.
vorn::ADObject makeUser(int i, const vorn::Guid& guid) {
  const std::string name = accountName(i);
  vorn::ADObject o(guid.toDN() + ";CN=Bench User " + std::to_string(i) + ",OU=Bench,DC=juvo,DC=test");
  o.setGuid(guid);
  o["objectGUID"] = std::string(reinterpret_cast<const char*>(guid.data()), vorn::Guid::SIZE);
  o["objectSid"] = sidBytes(i);
  o["objectClass"] = std::list<std::string>{"top", "person", "organizationalPerson", "user"};
  o["cn"] = "Bench User " + std::to_string(i);
  o["sAMAccountName"] = name;
  o["userPrincipalName"] = name + "@juvo.test";
  o["displayName"] = "Bench User " + std::to_string(i);
  o["uidNumber"] = 20000 + i;
  o["gidNumber"] = 20000;
  o["unixHomeDirectory"] = "/home/" + name;
  o["loginShell"] = "/bin/bash";
  o["userAccountControl"] = 512;
  o["whenChanged"] = "20261216223433.0Z";
  o["uSNChanged"] = std::to_string(40000 + i);
  return o;
}

// The same users as inetOrgPerson entries (the schemas slapd.sh loads have no
// account attributes: uid carries the account name, mail the principal name,
// employeeNumber the uid number), a dozen values each.
std::string usersLdif(const std::vector<vorn::Guid>& guids) {
  std::ostringstream ldif;
  ldif << "dn: " << BASE << "\nobjectClass: organizationalUnit\nou: bench\n\n";
  for (int i = 0; i < OBJECTS; ++i) {
    const std::string name = accountName(i);
    ldif << "dn: uid=" << name << "," << BASE << "\nobjectClass: inetOrgPerson\nuid: " << name
         << "\ncn: Bench User " << i << "\nsn: User " << i << "\ngivenName: Bench\ndisplayName: Bench User " << i
         << "\nmail: " << name << "@juvo.test\nemployeeNumber: " << 20000 + i
         << "\ndepartmentNumber: 20000\nemployeeType: S-1-5-21-1004336348-1177238915-682003330-" << 1100 + i
         << "\ndescription: " << guids[i].toString() << "\ntitle: /home/" << name
         << "\ntelephoneNumber: +1 555 " << i << "\n\n";
  }
  return ldif.str();
}

// What every side adds per lookup: the length and last byte of the value read.
uint64_t weigh(const std::string& value) {
  return value.size() + (value.empty() ? 0 : static_cast<unsigned char>(value.back()));
}

uint64_t expectedSum(const std::vector<int>& order, size_t count) {
  uint64_t sum = 0;
  for (size_t k = 0; k < count; ++k) sum += weigh(accountName(order[k]));
  return sum;
}

double cacheRound(VornCache& cache, const std::vector<vorn::Guid>& guids, const std::vector<int>& order,
                  uint64_t* sum) {
  const auto start = std::chrono::steady_clock::now();
  for (int i : order) {
    vorn::ADObject o = cache.fetch(guids[i]);
    *sum += weigh(o.getString("sAMAccountName", ""));
  }
  return seconds(start);
}

double memoryRound(const std::vector<std::string>& bytes, const std::vector<int>& order, uint64_t* sum) {
  const auto start = std::chrono::steady_clock::now();
  for (int i : order) {
    const std::string& b = bytes[i];
    char* copy = static_cast<char*>(std::malloc(b.size()));
    std::memcpy(copy, b.data(), b.size());
    vorn::ADObject o(b.size(), copy, true, nullptr);
    *sum += weigh(o.getString("sAMAccountName", ""));
  }
  return seconds(start);
}

// Base-scope reads of the first count users of order, every user attribute
// asked for, "uid" read from the entry; seconds, or -1 when a read failed.
double slapdRun(LDAP* ld, const std::vector<std::string>& dns, const std::vector<int>& order, size_t count,
                uint64_t* sum) {
  const auto start = std::chrono::steady_clock::now();
  for (size_t k = 0; k < count; ++k) {
    LDAPMessage* result = nullptr;
    int rc = ldap_search_ext_s(ld, dns[order[k]].c_str(), LDAP_SCOPE_BASE, "(objectClass=*)", nullptr, 0, nullptr,
                               nullptr, nullptr, 0, &result);
    if (rc != LDAP_SUCCESS) {
      std::fprintf(stderr, "%s: base read of %s: %s\n", PROGRAM, dns[order[k]].c_str(), ldap_err2string(rc));
      ldap_msgfree(result);
      return -1;
    }
    LDAPMessage* e = ldap_first_entry(ld, result);
    berval** values = e != nullptr ? ldap_get_values_len(ld, e, "uid") : nullptr;
    if (values != nullptr && values[0] != nullptr) *sum += weigh(std::string(values[0]->bv_val, values[0]->bv_len));
    ldap_value_free_len(values);
    ldap_msgfree(result);
  }
  return seconds(start);
}

LDAP* connectSlapd(const std::string& host, const std::string& user, const std::string& password) {
  LDAP* ld = nullptr;
  const std::string uri = "ldap://" + host + "/";
  if (ldap_initialize(&ld, uri.c_str()) != LDAP_SUCCESS) return nullptr;
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  berval cred = {static_cast<ber_len_t>(password.size()), const_cast<char*>(password.data())};
  int rc = ldap_sasl_bind_s(ld, user.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
  if (rc != LDAP_SUCCESS) {
    std::fprintf(stderr, "%s: bind as %s: %s\n", PROGRAM, user.c_str(), ldap_err2string(rc));
    ldap_unbind_ext(ld, nullptr, nullptr);
    return nullptr;
  }
  return ld;
}

}  // namespace

int main(int argc, char** argv) {
  const long fetches = argc > 1 ? std::atol(argv[1]) : 100000;
  const long reads = argc > 2 ? std::atol(argv[2]) : 20000;
  if (fetches <= 0 || reads <= 0) {
    std::fprintf(stderr, "usage: %s [fetches] [slapd reads]\n", PROGRAM);
    return 2;
  }
  bench_netns::programName() = PROGRAM;
  bench_netns::isolate();

  // ---- the users, their serialised bytes and the cache file
  std::mt19937_64 rng(20261218);
  std::vector<vorn::Guid> guids;
  std::vector<std::string> bytes;
  std::vector<std::string> dns;
  const std::string path = "/dev/shm/objectcache_bench." + std::to_string(::getpid()) + ".cache";
  ::unlink(path.c_str());
  VornCache* cache = new VornCache(new vorn::DBStore, path, nullptr);
  cache->open(path, 1);
  size_t totalBytes = 0;
  for (int i = 0; i < OBJECTS; ++i) {
    unsigned char g[vorn::Guid::SIZE];
    for (unsigned char& c : g) c = static_cast<unsigned char>(rng() & 0xff);
    guids.emplace_back(g);
    vorn::ADObject o = makeUser(i, guids.back());
    cache->store(o);
    vorn::ADSerializer* s = o.getSerialized();
    bytes.emplace_back(s->get(), s->len());
    totalBytes += s->len();
    dns.push_back("uid=" + accountName(i) + "," + BASE);
  }
  const auto dropCache = [&] {
    delete cache;
    ::unlink(path.c_str());
  };
  if (cache->isDisabled()) {
    std::fprintf(stderr, "%s: the cache at %s turned itself off\n", PROGRAM, path.c_str());
    dropCache();
    return 1;
  }
  // The cache holds exactly the bytes the in-memory side builds from.
  for (int i = 0; i < OBJECTS; ++i) {
    const vorn::DBDatum stored = cache->getStore()->fetch(vorn::DBDatum(guids[i].data(), vorn::Guid::SIZE));
    if (stored.str() != bytes[i]) {
      std::fprintf(stderr, "%s: the cache holds other bytes for user %d\n", PROGRAM, i);
      dropCache();
      return 1;
    }
  }
  struct stat st;
  ::stat(path.c_str(), &st);
  std::printf("%d user objects, %zu bytes serialised on average; cache file %s, %lld bytes\n", OBJECTS,
              totalBytes / OBJECTS, path.c_str(), static_cast<long long>(st.st_size));

  std::vector<int> order;
  for (long k = 0; k < fetches; ++k) order.push_back(static_cast<int>(rng() % OBJECTS));

  // ---- cache against in-memory build, alternating, best round of each
  uint64_t sumCache = 0, sumMemory = 0;
  cacheRound(*cache, guids, order, &sumCache);  // warm-up of both
  memoryRound(bytes, order, &sumMemory);
  double bestCache = 1e9, bestMemory = 1e9;
  for (int round = 0; round < ROUNDS; ++round) {
    bestCache = std::min(bestCache, cacheRound(*cache, guids, order, &sumCache));
    bestMemory = std::min(bestMemory, memoryRound(bytes, order, &sumMemory));
  }
  const uint64_t expected = expectedSum(order, order.size()) * (ROUNDS + 1);
  if (sumCache != expected || sumMemory != expected) {
    std::fprintf(stderr, "%s: the sides read other values than the users hold\n", PROGRAM);
    dropCache();
    return 1;
  }
  dropCache();

  // ---- slapd base reads over the start of the same order
  const size_t count = std::min<size_t>(static_cast<size_t>(reads), order.size());
  bench_slapd::Server slapd(usersLdif(guids));
  if (!slapd.started()) {
    std::fprintf(stderr, "%s: slapd did not start\n", PROGRAM);
    return 1;
  }
  LDAP* ld = connectSlapd(slapd.env["SLAPD_ADDR"], slapd.env["SLAPD_USER"], slapd.env["SLAPD_PASSWORD"]);
  if (ld == nullptr) return 1;
  uint64_t sumSlapd = 0;
  double slapdTime = slapdRun(ld, dns, order, std::min<size_t>(count, 2000), &sumSlapd);  // warm-up
  sumSlapd = 0;
  if (slapdTime >= 0) slapdTime = slapdRun(ld, dns, order, count, &sumSlapd);
  ldap_unbind_ext(ld, nullptr, nullptr);
  if (slapdTime < 0) return 1;
  if (sumSlapd != expectedSum(order, count)) {
    std::fprintf(stderr, "%s: slapd gave other values than the users hold\n", PROGRAM);
    return 1;
  }

  const double rateCache = fetches / bestCache, rateMemory = fetches / bestMemory, rateSlapd = count / slapdTime;
  std::printf("%ld random lookups (best of %d rounds), %zu slapd reads of the same order:\n", fetches, ROUNDS, count);
  std::printf("  cache fetch + read           %12.0f lookups/s\n", rateCache);
  std::printf("  in-memory build + read       %12.0f lookups/s\n", rateMemory);
  std::printf("  slapd base read (libldap)    %12.0f lookups/s\n", rateSlapd);
  std::printf("cache is %.2f x slower than in-memory build\n", rateMemory / rateCache);
  std::printf("cache is %.1f x faster than slapd base read\n", rateCache / rateSlapd);
  return 0;
}
