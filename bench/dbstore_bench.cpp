// The key/value store against the bare Berkeley DB 1.85 interface on the
// same btree file, in one run, on the machine's disk (a directory under
// /var/tmp, not a tmpfs):
//   fetch: random fetches over 10,000 records (16-byte GUID keys, values the
//          size of a cached directory object) through vorn::DBStore, which
//          locks, checks and copies every value, against bare get calls;
//          rounds alternate and the best round of each side counts.
//   store: records stored through vorn::DBStore, whose write policy writes
//          every change's pages to the file (without forcing them to
//          stable storage), against bare put calls with one final sync.
// Prints both rates of each and their ratio (DBStore / bare).
//
//   build-rel/bench/dbstore_bench [directory] [fetches] [stores]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <db_185.h>

#include "juvo/util/include/dbstore.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/error_util.h"

namespace {

const int RECORDS = 10000;
const size_t VALUE_SIZE = 600;

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::vector<std::string> makeKeys(std::mt19937_64& rng, int n) {
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) {
    std::string k(16, '\0');
    for (char& c : k) c = static_cast<char>(rng() & 0xff);
    keys.push_back(k);
  }
  return keys;
}

std::string valueFor(const std::string& key) {
  std::string v(VALUE_SIZE, '\0');
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<char>(key[i % key.size()] + i);
  return v;
}

DB* bareOpen(const std::string& path, int flags) {
  DB* db = dbopen(path.c_str(), flags, 0600, DB_BTREE, nullptr);
  if (db == nullptr) {
    std::perror(("dbopen " + path).c_str());
    std::exit(1);
  }
  return db;
}

// Bare puts of every record, then one sync; seconds.
double barePut(const std::string& path, const std::vector<std::string>& keys) {
  ::unlink(path.c_str());
  const auto start = std::chrono::steady_clock::now();
  DB* db = bareOpen(path, O_RDWR | O_CREAT);
  for (const std::string& k : keys) {
    const std::string v = valueFor(k);
    DBT key = {const_cast<char*>(k.data()), k.size()};
    DBT value = {const_cast<char*>(v.data()), v.size()};
    if (db->put(db, &key, &value, 0) != 0) {
      std::perror("put");
      std::exit(1);
    }
  }
  if (db->sync(db, 0) != 0) {
    std::perror("sync");
    std::exit(1);
  }
  const double elapsed = seconds(start);
  db->close(db);
  return elapsed;
}

// DBStore::store of every record (each written to the file); seconds.
double storeThrough(const std::string& path, const std::vector<std::string>& keys) {
  ::unlink(path.c_str());
  const auto start = std::chrono::steady_clock::now();
  vorn::DBStore s;
  s.open(path, 1, 0600);
  for (const std::string& k : keys) s.store(vorn::DBDatum(k), vorn::DBDatum(valueFor(k)), true);
  const double elapsed = seconds(start);
  s.close();
  return elapsed;
}

double bareFetch(DB* db, const std::vector<const std::string*>& order, uint64_t* sum) {
  const auto start = std::chrono::steady_clock::now();
  for (const std::string* k : order) {
    DBT key = {const_cast<char*>(k->data()), k->size()};
    DBT value;
    if (db->get(db, &key, &value, 0) != 0) std::exit(2);
    *sum += static_cast<unsigned char>(static_cast<const char*>(value.data)[value.size - 1]);
  }
  return seconds(start);
}

double storeFetch(vorn::DBStore& s, const std::vector<const std::string*>& order, uint64_t* sum) {
  const auto start = std::chrono::steady_clock::now();
  for (const std::string* k : order) {
    const vorn::DBDatum value = s.fetch(vorn::DBDatum(*k));
    if (value.empty()) std::exit(2);
    *sum += static_cast<unsigned char>(value.data()[value.size() - 1]);
  }
  return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  if (argc > 1) {
    dir = argv[1];
  } else {
    char tmpl[] = "/var/tmp/dbstore_bench.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = tmpl;
  }
  const long fetches = argc > 2 ? std::atol(argv[2]) : 200000;
  const int stores = argc > 3 ? std::atoi(argv[3]) : 2000;
  struct statfs fs;
  if (::statfs(dir.c_str(), &fs) == 0 && fs.f_type == 0x01021994 /* TMPFS_MAGIC */)
    std::printf("warning: %s is a tmpfs; the store figures then show no disk\n", dir.c_str());

  std::mt19937_64 rng(20261217);
  const std::vector<std::string> keys = makeKeys(rng, RECORDS);
  const std::string path = dir + "/bench.db";
  const double built = barePut(path, keys);
  struct stat st;
  ::stat(path.c_str(), &st);
  std::printf("file %s: %d records of %zu bytes, %lld bytes (built in %.3f s)\n", path.c_str(), RECORDS, VALUE_SIZE,
              static_cast<long long>(st.st_size), built);

  // ---- fetch
  std::vector<const std::string*> order;
  for (long i = 0; i < fetches; ++i) order.push_back(&keys[rng() % keys.size()]);
  DB* bare = bareOpen(path, O_RDONLY);
  vorn::DBStore store;
  store.open(path, 0, 0600);
  uint64_t sumBare = 0, sumStore = 0;
  bareFetch(bare, order, &sumBare);  // warm the caches of both handles
  storeFetch(store, order, &sumStore);
  double bestBare = 1e9, bestStore = 1e9;
  for (int round = 0; round < 5; ++round) {
    bestStore = std::min(bestStore, storeFetch(store, order, &sumStore));
    bestBare = std::min(bestBare, bareFetch(bare, order, &sumBare));
  }
  store.close();
  bare->close(bare);
  if (sumBare != sumStore) {
    std::printf("the two sides read different bytes\n");
    return 1;
  }
  const double rateStore = fetches / bestStore, rateBare = fetches / bestBare;
  std::printf("fetch, %ld random keys, best of 5 rounds:\n", fetches);
  std::printf("  DBStore::fetch   %12.0f fetches/s\n", rateStore);
  std::printf("  bare get         %12.0f fetches/s\n", rateBare);
  std::printf("  ratio DBStore / bare: %.3f\n", rateStore / rateBare);

  // ---- store
  const std::vector<std::string> storeKeys(keys.begin(), keys.begin() + std::min<int>(stores, RECORDS));
  const double through = storeThrough(dir + "/store.db", storeKeys);
  const double plain = barePut(dir + "/put.db", storeKeys);
  const double rateThrough = storeKeys.size() / through, ratePlain = storeKeys.size() / plain;
  std::printf("store, %zu records into a new file on %s:\n", storeKeys.size(), dir.c_str());
  std::printf("  DBStore::store (written at every change) %11.0f stores/s\n", rateThrough);
  std::printf("  bare put, one final sync                %12.0f stores/s\n", ratePlain);
  std::printf("  ratio DBStore / bare: %.4f\n", rateThrough / ratePlain);

  ::unlink(path.c_str());
  ::unlink((dir + "/store.db").c_str());
  ::unlink((dir + "/put.db").c_str());
  if (argc <= 1) ::rmdir(dir.c_str());
  return 0;
}
