// The key/value store: the datum that carries one key or value, the abstract
// store vorn::DBStoreInterface, the cursor vorn::DBIterator, the process-wide
// list of open stores with its functions, the closed-store check, and the text
// dumps of store files. The store over Berkeley DB is vorn::DBStore
// (dbstoreBDB.h). Logs on "util.dbstore".
#ifndef JUVO_UTIL_INCLUDE_DBSTORE_H_
#define JUVO_UTIL_INCLUDE_DBSTORE_H_

#include <cstdint>
#include <list>
#include <ostream>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/mutex.h"
#include "juvo/util/include/thread_annotations.h"

namespace vorn {

class DBStore;
class DBIterator;

// The message of the closed-store exception (two blanks after the first period).
extern const char* const DB_CLOSED_MESSAGE;

// One key or one value: a byte count and a heap block (malloc) that the datum
// owns and frees. Empty means no block (data() null, size() 0): "no datum".
// A datum with a block may hold zero bytes (a stored empty value or key); its
// block then has one byte that is not part of the data. Copies copy the
// bytes; running out of memory raises std::bad_alloc.
class DBDatum {
 public:
  DBDatum() noexcept : m_size(0), m_data(nullptr) {}
  // A copy of n bytes at bytes; null bytes give an empty datum.
  DBDatum(const void* bytes, uint64_t n);
  // A copy of the text's bytes (without a terminating zero); never empty.
  explicit DBDatum(const std::string& bytes);
  DBDatum(const DBDatum& other);
  DBDatum(DBDatum&& other) noexcept;
  DBDatum& operator=(const DBDatum& other);
  DBDatum& operator=(DBDatum&& other) noexcept;
  ~DBDatum();

  // Replaces the bytes by a copy of n bytes at bytes (null: empty).
  void assign(const void* bytes, uint64_t n);
  // Frees the block: size 0, data null.
  void clear() noexcept;
  // Hands the block to the caller, who frees it with free(); the datum is
  // empty afterwards.
  char* release() noexcept;

  uint64_t size() const { return m_size; }
  const char* data() const { return m_data; }
  char* data() { return m_data; }
  bool empty() const { return m_data == nullptr; }
  // The bytes as a string (empty for an empty datum).
  std::string str() const { return m_data ? std::string(m_data, static_cast<size_t>(m_size)) : std::string(); }

 private:
  uint64_t m_size;
  char* m_data;
};

// The abstract key/value store. Its virtual operations keep their slot order
// (the destructor sits between begin and firstKey). Every data
// operation of an implementation takes the store's mutex for its whole
// duration and raises the closed-store exception on a closed store.
//
// Lock order: a store's mutex before m_listAccess, never the reverse. Code
// that walks the open stores and calls into them works on a copy of the list
// (openStores) taken under m_listAccess and released before the calls.
class DBStoreInterface {
 public:
  DBStoreInterface();
  DBStoreInterface(const DBStoreInterface&) = delete;
  DBStoreInterface& operator=(const DBStoreInterface&) = delete;

  // mode 0 read-only, 1 read-write and create, 2 read-write, create and
  // truncate (any other value: read-only); permissions for a new file.
  virtual void open(const std::string& path, unsigned mode, unsigned permissions) = 0;
  virtual void close() = 0;
  virtual void store(const DBDatum& key, const DBDatum& value, bool overwrite) = 0;
  // A copy of the value, or an empty datum when the key is not stored.
  virtual DBDatum fetch(const DBDatum& key) = 0;
  // Does nothing here.
  virtual void flush();
  // True: the store encrypts its values (the dumps refuse such stores). False here.
  virtual bool isEncrypted();
  virtual bool exists(const DBDatum& key) = 0;
  virtual void remove(const DBDatum& key) = 0;
  // Closes the store and removes its file.
  virtual void removeFile() = 0;
  // Writes the store's pages and forces them to stable storage.
  virtual void sync() = 0;
  // The slot between sync and begin: nothing in the system calls it and
  // vorn::DBStore does nothing in it.
  virtual void reserved() = 0;
  virtual boost::shared_ptr<DBIterator> begin() = 0;
  virtual ~DBStoreInterface();
  // The smallest key, or an empty datum for an empty store.
  virtual DBDatum firstKey() = 0;
  // The smallest key above key, or an empty datum when there is none.
  virtual DBDatum next(const DBDatum& key) = 0;
  // The store's recursive mutex, for a caller that holds it across several
  // operations.
  virtual Mutex& getMutex() RETURN_CAPABILITY(m_mutex);

  // The path given to the last successful open (empty before); takes the
  // store's mutex.
  std::string path() EXCLUDES(m_listAccess);

  // ---- The process-wide list of open stores
  // The first open store whose path equals name byte for byte, or null.
  static DBStoreInterface* getDB(const std::string& name) EXCLUDES(m_listAccess);
  // flush on every open store, in list order, under m_listAccess (flush
  // implementations take no store mutex); a VORNException is logged and the
  // walk goes on.
  static void flushAll() EXCLUDES(m_listAccess);
  // close on every store of a copy of the list; a VORNException is logged and
  // the walk goes on.
  static void closeAll() EXCLUDES(m_listAccess);
  // A copy of the list, taken under m_listAccess.
  static std::list<DBStoreInterface*> openStores() EXCLUDES(m_listAccess);

  // Raises the closed-store exception (vorn::IOException DB_CLOSED_MESSAGE,
  // code -1, thrown from util/dbstore) unless isOpen.
  static void checkOpen(bool isOpen);

  // Made before main runs (bound while dbstore.cpp is initialised, so no
  // other unit's static initialiser may open a store) and never destroyed,
  // so that stores closed by exit-time code still find them. Lock order:
  // after every store mutex.
  static Mutex& m_listAccess;
  // The open stores, in the order they were opened.
  static std::list<DBStoreInterface*>& m_openList GUARDED_BY(m_listAccess);

 protected:
  // Appends the store to the open list under the path it was opened with;
  // the caller holds the store's mutex (taken before m_listAccess).
  void enterOpenList() REQUIRES(m_mutex) EXCLUDES(m_listAccess);
  // Removes every entry of the store from the open list.
  void leaveOpenList() EXCLUDES(m_listAccess);

  Mutex m_mutex;  // recursive; guards every operation on this store
  std::string m_path GUARDED_BY(m_mutex);

 private:
  // The path the store is listed under while it is on m_openList (m_path at
  // the time of entering), read by getDB without the store's mutex.
  std::string m_listedPath GUARDED_BY(m_listAccess);
};

// A cursor over one vorn::DBStore, held through boost::shared_ptr. It holds
// copies of the current key and value and re-positions by key at every step,
// so other operations on the store may run between two steps. Use: begin,
// then while hasItem: key gives the current key and next the current value
// (and steps on). Usable only while its store is open.
class DBIterator {
 public:
  // Over store (not owned), holding key and value as the current record (an
  // empty key: past the end).
  DBIterator(DBStore* store, DBDatum key, DBDatum value);
  DBIterator(const DBIterator&) = delete;
  DBIterator& operator=(const DBIterator&) = delete;

  // A copy of the current key; vorn::IOException "No Key" (-1) past the end.
  // Takes no lock.
  virtual DBDatum key();
  // The current value (handed over), then steps to the smallest key above the
  // current one, or past the end. vorn::IOException "No Item" (-1) past the
  // end; the closed-store exception on a closed store.
  virtual DBDatum next();
  virtual ~DBIterator();

  bool hasItem() const { return !m_key.empty(); }

 protected:
  DBDatum m_key;
  DBDatum m_value;
  DBStore* m_store;
};

// ---- Text dumps
// Object-cache files (paths without ".idx"): 16-byte GUID keys, serialised
// directory objects as values. Index files (paths containing ".idx"): name
// keys, 16-byte GUID values.

// All records of store (null: nothing). In quiet mode nothing is printed but
// every object is still unpacked. A VORNException while reading the size or
// walking ends the dump with the line "Error while dumping cache db: <text>"
// and an empty line, and reaches the caller as vorn::BadDataException with
// that text and code.
void dumpOneDB(std::ostream& out, DBStoreInterface* store, bool quiet);
// The record of key (a text beginning with "<" and holding ";" names a GUID);
// nothing when the store (or the record) is missing. An index record is
// followed by the object from the open caches "/var/morvex/dc.cache" and
// "/var/morvex/gc.cache". Errors pass to the caller.
void dumpKeyOneDB(std::ostream& out, DBStoreInterface* store, const std::string& key);
// dumpOneDB on the open store of that path; with an empty name on every open
// store in list order.
void dumpDB(std::ostream& out, const std::string& name, bool quiet);
// dumpKeyOneDB likewise.
void dumpKeyDB(std::ostream& out, const std::string& name, const std::string& key);

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_DBSTORE_H_
