// The datum, the abstract store's defaults, the process-wide list of open
// stores, the closed-store check and the text dumps of store files.
#include "juvo/util/include/dbstore.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/stat.h>

#include "juvo/base/include/guid.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/constants.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/osport.h"

namespace vorn {

const char* const DB_CLOSED_MESSAGE = "database is closed.  Probably due to shutdown signal.";

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger("util.dbstore");
  return kept->get();
}

// A new malloc block holding n bytes of bytes (at least one byte long, so
// that a datum of zero bytes still has a block).
char* copyBlock(const void* bytes, uint64_t n) {
  if (n > SIZE_MAX - 1) throw std::bad_alloc();
  char* block = static_cast<char*>(std::malloc(n ? static_cast<size_t>(n) : 1));
  if (block == nullptr) throw std::bad_alloc();
  if (n) std::memcpy(block, bytes, static_cast<size_t>(n));
  return block;
}

// The list and its mutex, made on first use and never destroyed. The static
// members below bind to them while this unit is initialised, before main.
Mutex& listAccessObject() {
  static Mutex* const mutex = new Mutex();
  return *mutex;
}

std::list<DBStoreInterface*>& openListObject() {
  static std::list<DBStoreInterface*>* const list = new std::list<DBStoreInterface*>();
  return *list;
}

}  // namespace

// ---- DBDatum ------------------------------------------------------------------

DBDatum::DBDatum(const void* bytes, uint64_t n) : m_size(0), m_data(nullptr) { assign(bytes, n); }

DBDatum::DBDatum(const std::string& bytes) : m_size(bytes.size()), m_data(copyBlock(bytes.data(), bytes.size())) {}

DBDatum::DBDatum(const DBDatum& other) : m_size(0), m_data(nullptr) { assign(other.m_data, other.m_size); }

DBDatum::DBDatum(DBDatum&& other) noexcept : m_size(other.m_size), m_data(other.m_data) {
  other.m_size = 0;
  other.m_data = nullptr;
}

DBDatum& DBDatum::operator=(const DBDatum& other) {
  if (this != &other) assign(other.m_data, other.m_size);
  return *this;
}

DBDatum& DBDatum::operator=(DBDatum&& other) noexcept {
  if (this != &other) {
    std::free(m_data);
    m_size = other.m_size;
    m_data = other.m_data;
    other.m_size = 0;
    other.m_data = nullptr;
  }
  return *this;
}

DBDatum::~DBDatum() { std::free(m_data); }

void DBDatum::assign(const void* bytes, uint64_t n) {
  if (bytes == nullptr) {
    clear();
    return;
  }
  char* block = copyBlock(bytes, n);  // first, so that bytes may lie in the old block
  std::free(m_data);
  m_data = block;
  m_size = n;
}

void DBDatum::clear() noexcept {
  std::free(m_data);
  m_data = nullptr;
  m_size = 0;
}

char* DBDatum::release() noexcept {
  char* block = m_data;
  m_data = nullptr;
  m_size = 0;
  return block;
}

// ---- DBStoreInterface -------------------------------------------------------

Mutex& DBStoreInterface::m_listAccess = listAccessObject();
std::list<DBStoreInterface*>& DBStoreInterface::m_openList = openListObject();

DBStoreInterface::DBStoreInterface() {}

DBStoreInterface::~DBStoreInterface() {
  // An implementation's destructor closes the store; this only makes sure no
  // dangling entry stays behind.
  try {
    leaveOpenList();
  } catch (...) {
  }
}

void DBStoreInterface::flush() {}

bool DBStoreInterface::isEncrypted() { return false; }

Mutex& DBStoreInterface::getMutex() { return m_mutex; }

std::string DBStoreInterface::path() {
  Lock lock(m_mutex);
  return m_path;
}

void DBStoreInterface::checkOpen(bool isOpen) {
  if (!isOpen) VORN_THROW(vorn::IOException, -1, "%s", DB_CLOSED_MESSAGE);
}

void DBStoreInterface::enterOpenList() {
  Lock lock(m_listAccess);
  m_listedPath = m_path;
  m_openList.push_back(this);
}

void DBStoreInterface::leaveOpenList() {
  Lock lock(m_listAccess);
  m_openList.remove(this);
  m_listedPath.clear();
}

DBStoreInterface* DBStoreInterface::getDB(const std::string& name) {
  {
    Lock lock(m_listAccess);
    for (DBStoreInterface* store : m_openList) {
      if (store->m_listedPath == name) return store;
    }
  }
  VORN_LOG(logger(), Logger::DEBUG, "No DBStore object related with DB name:%s exists in DBStoreList", name.c_str());
  return nullptr;
}

void DBStoreInterface::flushAll() {
  Lock lock(m_listAccess);
  for (DBStoreInterface* store : m_openList) {
    try {
      store->flush();
    } catch (const VORNException& e) {
      VORN_LOG(logger(), Logger::DEBUG, "Couldn't flush db: %s", e.what());
    }
  }
}

std::list<DBStoreInterface*> DBStoreInterface::openStores() {
  Lock lock(m_listAccess);
  return m_openList;
}

void DBStoreInterface::closeAll() {
  // close takes each store's mutex and then m_listAccess: the walk runs over
  // a copy, without the list's mutex.
  const std::list<DBStoreInterface*> stores = openStores();
  for (DBStoreInterface* store : stores) {
    try {
      store->close();
    } catch (const VORNException& e) {
      VORN_LOG(logger(), Logger::DEBUG, "Couldn't close db: %s", e.what());
    }
  }
}

// ---- Text dumps ---------------------------------------------------------------

namespace {

const std::string HYPHENS(62, '-');
const char* const MORVEX_DC_CACHE = "/var/morvex/dc.cache";
const char* const MORVEX_GC_CACHE = "/var/morvex/gc.cache";

// Lower-case hexadecimal of the datum's bytes (32 digits for a GUID).
std::string hexOf(const DBDatum& datum) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(static_cast<size_t>(datum.size()) * 2);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(datum.data());
  for (uint64_t i = 0; i < datum.size(); ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0f]);
  }
  return text;
}

bool isIndexFile(const std::string& path) { return path.find(".idx") != std::string::npos; }

// The store encrypts its values, or holds the encrypted cache's version record.
bool isEncryptedCache(DBStoreInterface& store) {
  if (store.isEncrypted()) return true;
  return store.exists(DBDatum(ENCRYPTED_CACHE_VERSION_GUID.data(), Guid::SIZE));
}

void printHeader(std::ostream& out, const std::string& path) {
  out << HYPHENS << "\n" << "Dumping " << path << "\n" << HYPHENS << "\n";
}

void printEncrypted(std::ostream& out, const std::string& path) {
  out << "Cannot run brontel on an encrypted cache " << path << "\n";
}

// An object over the value's bytes; the object takes the block.
ADObject objectOf(DBDatum& value) {
  const size_t size = static_cast<size_t>(value.size());
  return ADObject(size, value.release(), true, nullptr);
}

}  // namespace

void dumpOneDB(std::ostream& out, DBStoreInterface* store, bool quiet) {
  if (store == nullptr) return;
  const std::string path = store->path();
  VORN_LOG(logger(), Logger::DEBUG, "Dumping all cache in DB %s.", path.c_str());
  try {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      const int err = errno;
      VORN_THROW(vorn::IOException, err, "stat(%s) failed: %s", path.c_str(), ErrnoText(err).c_str());
    }
    // A file of N bytes holds at most N/16 records (at least 10 allowed): a
    // walk that goes on longer runs over a damaged file.
    const long long limit = std::max<long long>(static_cast<long long>(st.st_size) / 16, 10);
    if (!quiet) printHeader(out, path);
    const bool index = isIndexFile(path);
    if (!index && isEncryptedCache(*store)) {
      printEncrypted(out, path);
      return;
    }
    boost::shared_ptr<DBIterator> it = store->begin();
    for (int n = 1; it->hasItem(); ++n) {
      const DBDatum key = it->key();
      if (index) {
        if (!quiet) out << "Key[" << n << "]: " << key.str() << "\n";
        const DBDatum value = it->next();
        if (!quiet) out << "   Value: <GUID=" << hexOf(value) << ">\n";
      } else {
        if (!quiet) out << "Key[" << n << "]: <GUID=" << hexOf(key) << ">\n";
        DBDatum value = it->next();
        ADObject object = objectOf(value);
        object.deSerialize(false);  // also in quiet mode: the walk checks every object
        if (!quiet) {
          object.dump(out);
          out << HYPHENS << "\n";
        }
      }
      if (n > limit) VORN_THROW(vorn::IOException, -1, "Iterated %d times, assuming %s is corrupt", n, path.c_str());
    }
    if (!quiet) out << "\n\n\n";
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::DEBUG, "Error(rc=%d) while dumping cache db: %s", e.rc(), e.what());
    out << "Error while dumping cache db: " << e.what() << "\n\n";
    VORN_THROW(vorn::BadDataException, e.rc(), "%s", e.what());
  }
}

void dumpKeyOneDB(std::ostream& out, DBStoreInterface* store, const std::string& key) {
  if (store == nullptr) return;
  const std::string path = store->path();
  VORN_LOG(logger(), Logger::DEBUG, "Dumping cache item with key value (%s) in DB %s.", key.c_str(), path.c_str());
  DBDatum keyBytes;
  if (!key.empty() && key[0] == '<' && key.find(';') != std::string::npos) {
    unsigned char guid[Guid::SIZE];
    guidFromAnyString(key, guid);
    keyBytes.assign(guid, sizeof guid);
  } else {
    keyBytes = DBDatum(key);
  }
  DBDatum value = store->fetch(keyBytes);
  if (value.empty()) return;
  printHeader(out, path);
  if (!isIndexFile(path)) {
    if (isEncryptedCache(*store)) {
      printEncrypted(out, path);
      return;
    }
    ADObject object = objectOf(value);
    object.dump(out);
    out << HYPHENS << "\n\n";
    return;
  }
  const std::string hex = hexOf(value);
  out << "   Value: <GUID=" << hex << ">\n";
  const std::string guidKey = "<GUID=" + hex + ">;";
  dumpKeyOneDB(out, DBStoreInterface::getDB(MORVEX_DC_CACHE), guidKey);
  dumpKeyOneDB(out, DBStoreInterface::getDB(MORVEX_GC_CACHE), guidKey);
  out << "\n";
}

void dumpDB(std::ostream& out, const std::string& name, bool quiet) {
  if (!name.empty()) {
    dumpOneDB(out, DBStoreInterface::getDB(name), quiet);
    return;
  }
  for (DBStoreInterface* store : DBStoreInterface::openStores()) dumpOneDB(out, store, quiet);
}

void dumpKeyDB(std::ostream& out, const std::string& name, const std::string& key) {
  if (!name.empty()) {
    dumpKeyOneDB(out, DBStoreInterface::getDB(name), key);
    return;
  }
  for (DBStoreInterface* store : DBStoreInterface::openStores()) dumpKeyOneDB(out, store, key);
}

}  // namespace vorn
