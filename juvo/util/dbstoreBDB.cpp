// vorn::DBStore over a Berkeley DB 1.85 btree handle and its cursor
// vorn::DBIterator.
//
// Write policy: every change (store, remove, the open of a new or truncated
// file) ends with the changed pages written to the file, not forced to
// stable storage; only the explicit sync forces them. The 1.85 interface of
// Debian's libdb 5.3 has no such call of its own: its sync refuses flag 1
// (-1, EINVAL) and takes only 0, which writes the pages and then forces the
// file, and put and del leave the change in the handle's private memory
// pool, which dies with the process. So a change ends with sync(0) while the
// library's forcing call, replaced process-wide through its documented hook
// (db_env_set_func_fsync), is skipped for the calling thread. A store that
// returned, and a remove whose delete and write went through, are in the
// file and survive a killed process; the explicit sync makes them survive a
// crash of the machine too.
//
// Failures: open, store and the walks raise. fetch and exists log a failing
// read at WARN and answer as for a key that is not stored; remove,
// removeFile and sync report nothing. Their callers (the object cache, the
// GUID indexes) take an exception from the store as a store that cannot be
// used and give up the whole cache: one record that cannot be deleted or
// read is no reason for that.
#include "juvo/util/include/dbstoreBDB.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <boost/make_shared.hpp>

#include <db_185.h>

// Declared in <db.h>, which cannot be included beside the 1.85 header (both
// define DB); exported by libdb 5.3 as a plain C function.
extern "C" int db_env_set_func_fsync(int (*)(int));

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/osport.h"

namespace vorn {

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger("util.dbstore");
  return kept->get();
}

// The library's view of a datum (the library does not change the bytes it is given).
DBT toDBT(const DBDatum& datum) {
  DBT dbt;
  dbt.data = const_cast<char*>(datum.data());
  dbt.size = static_cast<size_t>(datum.size());
  return dbt;
}

// A private copy of a record's bytes. The library hands out a null pointer
// for zero bytes; the copy still gets a block, so that a found empty record
// is told from "no record".
DBDatum copyOf(const DBT& dbt) {
  static const char none = 0;
  return DBDatum(dbt.size ? dbt.data : &none, dbt.size);
}

bool sameBytes(const DBT& found, const DBDatum& key) {
  return found.size == key.size() && (found.size == 0 || std::memcmp(found.data, key.data(), found.size) == 0);
}

// The failure of an open: vorn::BadDataException in mode 1 (an object cache
// reads it as a file of an older version), vorn::IOException otherwise.
[[noreturn]] void throwOpenFailure(unsigned mode, const std::string& path, unsigned flags, int err) {
  if (mode == 1)
    VORN_THROW(vorn::BadDataException, -1, "dbopen(%s, %x): %s", path.c_str(), flags, ErrnoText(err).c_str());
  VORN_THROW(vorn::IOException, -1, "dbopen(%s, %x): %s", path.c_str(), flags, ErrnoText(err).c_str());
}

// The library's get of key into *value: RET_SUCCESS, RET_SPECIAL for a key
// that is not stored, RET_ERROR with the error number in *err.
int getRecord(DB* db, const DBDatum& key, DBT* value, int* err) {
  const DBT k = toDBT(key);
  errno = 0;
  const int rc = db->get(db, &k, value, 0);
  *err = errno;
  return rc;
}

// Set while this thread writes a change's pages: the library's force of the
// file is skipped then.
thread_local bool t_writeOnly = false;

// The library's forcing call: fdatasync, as libdb makes it without the hook,
// unless this thread only writes a change's pages.
int forceUnlessWriteOnly(int fd) {
  if (t_writeOnly) return 0;
  int rc;
  do {
    rc = ::fdatasync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Installs the forcing call once, before the process's first handle.
void installForceHook() {
  static const int installed = db_env_set_func_fsync(&forceUnlessWriteOnly);
  (void)installed;
}

// The library's sync(0) with its force skipped: the changed pages are
// written to the file and not forced. The library's result.
int writeChangedPages(DB* db) {
  t_writeOnly = true;
  const int rc = db->sync(db, 0);
  t_writeOnly = false;
  return rc;
}

unsigned openFlags(unsigned mode) {
  switch (mode) {
    case 1:
      return O_RDWR | O_CREAT;
    case 2:
      return O_RDWR | O_CREAT | O_TRUNC;
    default:
      return O_RDONLY;
  }
}

}  // namespace

// ---- DBStore ---------------------------------------------------------------

DBStore::DBStore() : m_db(nullptr) {}

DBStore::~DBStore() {
  try {
    close();
  } catch (...) {
  }
}

void DBStore::open(const std::string& path, unsigned mode, unsigned permissions) {
  Lock lock(m_mutex);
  if (m_db != nullptr) return;
  const unsigned flags = openFlags(mode);
  installForceHook();
  errno = 0;
  DB* db = dbopen(path.c_str(), static_cast<int>(flags), static_cast<int>(permissions), DB_BTREE, nullptr);
  if (db == nullptr) throwOpenFailure(mode, path, flags, errno);
  if (mode == 1 || mode == 2) {
    errno = 0;
    if (writeChangedPages(db) != 0) {
      const int err = errno;
      db->close(db);
      throwOpenFailure(mode, path, flags, err);
    }
  }
  m_db = db;
  m_path = path;
  enterOpenList();
}

void DBStore::close() {
  Lock lock(m_mutex);
  if (m_db == nullptr) return;
  DB* const db = m_db;
  try {
    flush();
  } catch (...) {
    m_db = nullptr;
    db->close(db);
    leaveOpenList();
    throw;
  }
  m_db = nullptr;
  db->close(db);  // a failing close is not reported
  leaveOpenList();
}

void DBStore::writeThrough(const char* what) {
  // Written, not forced: see the head of this file.
  errno = 0;
  if (writeChangedPages(m_db) != 0) {
    const int err = errno;
    VORN_THROW(vorn::IOException, -1, "%s: %s", what, ErrnoText(err).c_str());
  }
}

void DBStore::store(const DBDatum& key, const DBDatum& value, bool overwrite) {
  Lock lock(m_mutex);
  checkOpen(m_db != nullptr);
  DBT k = toDBT(key);
  const DBT v = toDBT(value);
  errno = 0;
  const int rc = m_db->put(m_db, &k, &v, overwrite ? 0 : R_NOOVERWRITE);
  if (rc == RET_SPECIAL) VORN_THROW(vorn::AlreadyException, 0, "duplicated key");
  if (rc != RET_SUCCESS) {
    const int err = errno;
    VORN_THROW(vorn::IOException, -1, "store: %s", ErrnoText(err).c_str());
  }
  writeThrough("store");
}

DBDatum DBStore::fetch(const DBDatum& key) {
  Lock lock(m_mutex);
  checkOpen(m_db != nullptr);
  DBT v;
  int err = 0;
  const int rc = getRecord(m_db, key, &v, &err);
  if (rc == RET_SUCCESS) return copyOf(v);
  if (rc != RET_SPECIAL) VORN_LOG_SYSERR(logger(), Logger::WARN, err, "fetch::DB->get()");
  return DBDatum();
}

bool DBStore::exists(const DBDatum& key) {
  Lock lock(m_mutex);
  checkOpen(m_db != nullptr);
  DBT v;
  int err = 0;
  const int rc = getRecord(m_db, key, &v, &err);
  if (rc == RET_SUCCESS) return true;
  // A read that failed answers as a key that is not stored, as fetch does:
  // the one caller, the dumps' check for an encrypted cache, then goes on
  // to a walk that reports the damaged file, where "present" would call a
  // plain cache encrypted and end a consistency walk as if it were sound.
  if (rc != RET_SPECIAL) VORN_LOG_SYSERR(logger(), Logger::WARN, err, "exists::DB->get()");
  return false;
}

void DBStore::remove(const DBDatum& key) {
  Lock lock(m_mutex);
  checkOpen(m_db != nullptr);
  const DBT k = toDBT(key);
  // A missing key and a failing delete or write are not reported: a record
  // that could not be removed stays, and the store goes on serving.
  if (m_db->del(m_db, &k, 0) != RET_SUCCESS) return;  // nothing changed, nothing to write
  (void)writeChangedPages(m_db);
}

void DBStore::removeFile() {
  Lock lock(m_mutex);
  close();
  (void)::unlink(m_path.c_str());  // a failing unlink is not reported
}

void DBStore::sync() {
  Lock lock(m_mutex);
  if (m_db == nullptr) return;
  (void)m_db->sync(m_db, 0);  // its result is not looked at
}

void DBStore::reserved() {}

bool DBStore::firstRecord(DBDatum* key, DBDatum* value, const char* failureText) {
  checkOpen(m_db != nullptr);
  DBT k;
  DBT v;
  errno = 0;
  const int rc = m_db->seq(m_db, &k, &v, R_FIRST);
  if (rc == RET_ERROR) {
    const int err = errno;
    VORN_THROW(vorn::IOException, -1, "%s: %s", failureText, ErrnoText(err).c_str());
  }
  if (rc == RET_SPECIAL) return false;
  if (key) *key = copyOf(k);
  if (value) *value = copyOf(v);
  return true;
}

boost::shared_ptr<DBIterator> DBStore::begin() {
  Lock lock(m_mutex);
  DBDatum key;
  DBDatum value;
  firstRecord(&key, &value, "dbiterator get first item");
  return boost::make_shared<DBIterator>(this, std::move(key), std::move(value));
}

DBDatum DBStore::firstKey() {
  Lock lock(m_mutex);
  DBDatum key;
  firstRecord(&key, nullptr, "get first key");
  return key;
}

DBDatum DBStore::next(const DBDatum& key) {
  Lock lock(m_mutex);
  DBDatum nextKey;
  successor(key, &nextKey, nullptr, "getNext key", "get next item");
  return nextKey;
}

void DBStore::successor(const DBDatum& key, DBDatum* nextKey, DBDatum* nextValue, const char* positionText,
                        const char* stepText) {
  checkOpen(m_db != nullptr);
  nextKey->clear();
  if (nextValue) nextValue->clear();
  // R_CURSOR positions at key or, when key is no longer stored, at the
  // smallest key above it: that record is then already the successor.
  // Stepping on from it would skip it.
  DBT k = toDBT(key);
  DBT v;
  errno = 0;
  int rc = m_db->seq(m_db, &k, &v, R_CURSOR);
  if (rc == RET_ERROR) {
    const int err = errno;
    VORN_THROW(vorn::IOException, -1, "%s: %s", positionText, ErrnoText(err).c_str());
  }
  if (rc == RET_SPECIAL) return;  // nothing at or above key
  if (sameBytes(k, key)) {
    errno = 0;
    rc = m_db->seq(m_db, &k, &v, R_NEXT);
    if (rc == RET_ERROR) {
      const int err = errno;
      VORN_THROW(vorn::IOException, -1, "%s: %s", stepText, ErrnoText(err).c_str());
    }
    if (rc == RET_SPECIAL) return;  // key was the last
  }
  *nextKey = copyOf(k);
  if (nextValue) *nextValue = copyOf(v);
}

// ---- DBIterator ------------------------------------------------------------

DBIterator::DBIterator(DBStore* store, DBDatum key, DBDatum value)
    : m_key(std::move(key)), m_value(std::move(value)), m_store(store) {}

DBIterator::~DBIterator() {}

DBDatum DBIterator::key() {
  if (!hasItem()) VORN_THROW(vorn::IOException, -1, "No Key");
  return m_key;
}

DBDatum DBIterator::next() {
  if (m_store == nullptr) VORN_THROW(vorn::IOException, -1, "No Item");
  Lock lock(m_store->getMutex());
  if (!hasItem()) VORN_THROW(vorn::IOException, -1, "No Item");
  DBDatum followingKey;
  DBDatum followingValue;
  m_store->successor(m_key, &followingKey, &followingValue, "dbiterator set cursor failed",
                     "dbiterator get next failed");
  DBDatum current(std::move(m_value));
  m_key = std::move(followingKey);
  m_value = std::move(followingValue);
  return current;
}

}  // namespace vorn
