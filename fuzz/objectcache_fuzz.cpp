// The object cache over a store file of arbitrary records: the records are
// written through the key/value store into a file on tmpfs, the file is
// opened as an object cache (create-or-open), every stored key is fetched and
// the fetched objects are read, then the cache expires old objects and walks
// itself. Nothing may crash or leak; decoding a damaged record may fail only
// with the damaged-bytes exception (a stored value is not checked before its
// attributes are read), and the cache ends enabled, or disabled with the
// process-wide no-cache mode set.
//
// Input:
//   byte 0   options: 0x01 write a valid Cache Version record first, 0x02 also
//            a valid String Dictionary record, 0x04 write the records below
//            without overwrite (a repeated key keeps its first value), 0x08
//            open the file a second time with a new cache afterwards
//   then records, until the input ends:
//            tag: low two bits choose the key: 0 sixteen key bytes follow,
//            1 the Cache Version key, 2 the String Dictionary key, 3 one byte
//            n follows: fifteen zero bytes and n (n 0: the all-zero GUID);
//            0x04 cuts the key to (tag >> 4) bytes;
//            value length (2 bytes, little-endian), then the value; a length
//            beyond the input takes what remains (a truncated value).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "juvo/base/include/cache.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstore.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"

namespace {

const uint8_t WRITE_VERSION = 0x01;
const uint8_t WRITE_DICTIONARY = 0x02;
const uint8_t NO_OVERWRITE = 0x04;
const uint8_t REOPEN = 0x08;

// More keys than any input of a sane size can store: a longer walk means the
// store's key order loops.
const int MAX_KEYS = 1 << 16;

void require(bool ok) {
  if (!ok) std::abort();
}

bool neverAbort() { return false; }

// One file per process on tmpfs, so that parallel fuzzing jobs never share it.
const std::string& cachePath() {
  static const std::string path = "/dev/shm/objectcache_fuzz." + std::to_string(::getpid()) + ".cache";
  return path;
}

vorn::DBDatum keyOf(const vorn::Guid& guid) { return vorn::DBDatum(guid.data(), vorn::Guid::SIZE); }

// A reserved record as the cache writes it: an object made from the extended
// GUID text and the record's name, never old, holding one attribute.
vorn::DBDatum reservedValue(const vorn::Guid& guid, const char* name, const std::string& attribute,
                            const std::vector<std::string>& values) {
  vorn::ADObject o(guid.toDN() + ";CN=" + name + ",DC=$");
  o.setGuid(guid);
  o.setAcquired(static_cast<time_t>(INT64_MAX));
  vorn::ADAttribute& a = o[attribute];
  for (const std::string& v : values) a += v;
  vorn::ADSerializer* s = o.getSerialized();
  return vorn::DBDatum(s->get(), s->len());
}

vorn::DBDatum versionValue() {
  return reservedValue(vorn::CACHE_VERSION_GUID, "Cache Version", vorn::DICTIONARY_CHECKSUM_ATTR,
                       {std::to_string(vorn::ADSerializer::dictionaryChecksum())});
}

vorn::DBDatum dictionaryValue() {
  std::vector<std::string> names;
  for (const std::string& name : vorn::ADSerializer::dictionaryVector()) names.push_back(vorn::UNMAPPED_PREFIX + name);
  return reservedValue(vorn::CACHE_DICTIONARY_GUID, "String Dictionary", vorn::DICTIONARY_VECTOR_ATTR, names);
}

void put(vorn::DBStore& store, const vorn::DBDatum& key, const vorn::DBDatum& value, bool overwrite) {
  try {
    store.store(key, value, overwrite);
  } catch (const vorn::AlreadyException&) {
    // A repeated key without overwrite: the first value stays.
  } catch (const vorn::IOException&) {
    // A key the library refuses (an empty one): not written.
  }
}

// Writes the records the input describes into a new file at path.
void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  vorn::DBStore store;
  store.open(path, 1, 0600);
  const uint8_t options = size > 0 ? data[0] : 0;
  const bool overwrite = !(options & NO_OVERWRITE);
  if (options & WRITE_VERSION) put(store, keyOf(vorn::CACHE_VERSION_GUID), versionValue(), true);
  if (options & WRITE_DICTIONARY) put(store, keyOf(vorn::CACHE_DICTIONARY_GUID), dictionaryValue(), true);
  size_t at = 1;
  while (at < size) {
    const uint8_t tag = data[at++];
    unsigned char key[vorn::Guid::SIZE] = {0};
    switch (tag & 0x03) {
      case 0:
        if (size - at < sizeof key) return;
        std::copy(data + at, data + at + sizeof key, key);
        at += sizeof key;
        break;
      case 1:
        std::copy(vorn::CACHE_VERSION_GUID.data(), vorn::CACHE_VERSION_GUID.data() + sizeof key, key);
        break;
      case 2:
        std::copy(vorn::CACHE_DICTIONARY_GUID.data(), vorn::CACHE_DICTIONARY_GUID.data() + sizeof key, key);
        break;
      default:
        if (at >= size) return;
        key[sizeof key - 1] = data[at++];
        break;
    }
    const size_t keySize = (tag & 0x04) ? static_cast<size_t>(tag >> 4) : sizeof key;
    if (size - at < 2) return;
    size_t length = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
    at += 2;
    if (length > size - at) length = size - at;
    put(store, vorn::DBDatum(key, keySize), vorn::DBDatum(data + at, length), overwrite);
    at += length;
  }
  store.close();
}

// Reads an object the way the cache's users do: lookups of single names on
// the still serialised object first, then the whole object, then its DN.
// Damaged bytes surface here as the damaged-bytes exception, a missing DN as
// the empty-attribute exception.
void readObject(VornCache& cache, vorn::ADObject& o) {
  require(o.getCache() == &cache);
  (void)o.guid();
  (void)o.getAcquired();
  static const char* const names[] = {"sAMAccountName", "objectClass", "VORN_DICTIONARY_CHECKSUM", "_dn", "cn"};
  for (const char* name : names) {
    try {
      (void)o.getString(name, "");
    } catch (const vorn::BadDataException&) {
    }
  }
  try {
    (void)o.isNegative();
  } catch (const vorn::BadDataException&) {
  }
  try {
    size_t values = 0;
    for (vorn::ADObjectIterator it = o.begin(); it != o.end(); ++it) values += it->second.size();
    (void)values;
  } catch (const vorn::BadDataException&) {
  }
  try {
    (void)o.dn();
  } catch (const vorn::BadDataException&) {
  } catch (const vorn::SystemException&) {
  }
}

// Fetches the object of every 16-byte key of the cache's store, in key order.
void fetchAll(VornCache& cache) {
  vorn::DBStoreInterface* store = cache.getStore();
  try {
    int walked = 0;
    for (vorn::DBDatum key = store->firstKey(); !key.empty(); key = store->next(key)) {
      require(++walked <= MAX_KEYS);
      if (key.size() != vorn::Guid::SIZE) continue;
      vorn::ADObject o = cache.fetch(vorn::Guid(key.data()));
      if (!o.isNull()) readObject(cache, o);
    }
  } catch (const vorn::IOException&) {
    // The cache turned itself off and closed its store.
  }
}

// Opens the file as a cache, reads it, expires and walks it; the cache ends
// enabled or disabled, and disabled only with the no-cache mode set.
void useCache(const std::string& path) {
  VornCache* cache = new VornCache(new vorn::DBStore, path, nullptr);
  cache->open(path, 1);
  fetchAll(*cache);
  cache->flushOld(3600, false, neverAbort);
  cache->check();
  fetchAll(*cache);
  require(!cache->isDisabled() || vorn::gNoCacheMode.isSet());
  delete cache;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The no-cache mode is process-wide and one input's failure sets it: every
  // input starts with it off. reset takes the switch from the configuration,
  // so the configuration says off.
  static bool configured = [] {
    vorn::Props()->setProperty(vorn::PN::VORND_CACHE_DISABLE, "false");
    return true;
  }();
  (void)configured;
  vorn::gNoCacheMode.reset();
  require(!vorn::gNoCacheMode.isSet());
  // The cache's walk of check runs only when its TRACE lines are wanted: the
  // memory ring takes them, nothing reaches the log destination.
  vorn::GetLogger("base.cache")->m_memoryLevel = vorn::Logger::TRACE;

  const std::string& path = cachePath();
  ::unlink(path.c_str());
  writeFile(path, data, size);
  useCache(path);
  if (size > 0 && (data[0] & REOPEN)) useCache(path);
  ::unlink(path.c_str());
  return 0;
}
