// vorn::DBStore: the key/value store over one Berkeley DB btree file, opened
// through the library's 1.85 interface (dbopen with DB_BTREE, no open
// parameters, the library's default key order: unsigned bytes, a prefix
// first). Keys and values are stored unchanged. Every change is written
// through to the file before it returns, without forcing it to stable
// storage; the explicit sync forces (see dbstoreBDB.cpp for how). Only open, store and the walks raise for library
// failures; fetch and exists log theirs, remove, removeFile and sync stay
// silent, so that a failed read or delete never reads as a store that cannot
// be used.
#ifndef JUVO_UTIL_INCLUDE_DBSTOREBDB_H_
#define JUVO_UTIL_INCLUDE_DBSTOREBDB_H_

#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/dbstore.h"
#include "juvo/util/include/thread_annotations.h"

// The library's database handle (DB of <db_185.h>), kept out of this header:
// db_185.h defines DB, DBT and the dbopen macro for its includers.
struct __db;

namespace vorn {

class DBStore : public DBStoreInterface {
 public:
  // Closed, with an empty path.
  DBStore();
  // Closes the store.
  ~DBStore() override;

  // Does nothing when open. Failure of the library's open raises, in mode 1,
  // vorn::BadDataException, else vorn::IOException, "dbopen(<path>, <flags
  // in hex>): <error text>" (-1); the store stays closed with its old path.
  void open(const std::string& path, unsigned mode, unsigned permissions) override;
  // flush, then the library's close; off the open list. Nothing when closed.
  void close() override;
  // vorn::AlreadyException "duplicated key" (0) for a stored key without
  // overwrite (the old value stays); vorn::IOException "store: <error>" (-1)
  // when the library fails to put or to write the change.
  void store(const DBDatum& key, const DBDatum& value, bool overwrite) override;
  // A failing read is logged at WARN ("fetch::DB->get()") and gives an empty datum.
  DBDatum fetch(const DBDatum& key) override;
  // A failing read is logged at WARN ("exists::DB->get()") and answers false,
  // as for a key that is not stored.
  bool exists(const DBDatum& key) override;
  // A missing key, a failing delete and a failing write are not reported.
  void remove(const DBDatum& key) override;
  // close, then unlink the path; a failing unlink is not reported.
  void removeFile() override;
  // Nothing when closed; a failing library sync is not reported.
  void sync() override;
  void reserved() override;
  // vorn::IOException "dbiterator get first item: <error>" (-1) on failure.
  boost::shared_ptr<DBIterator> begin() override;
  // vorn::IOException "get first key: <error>" (-1) on failure.
  DBDatum firstKey() override;
  // The smallest stored key above key (also when key itself is no longer
  // stored); vorn::IOException "getNext key: <error>" or "get next item:
  // <error>" (-1) on failure.
  DBDatum next(const DBDatum& key) override;

 private:
  friend class DBIterator;

  // Checks that the store is open, then finds the record with the smallest
  // key above key: positions the library cursor at key (or the smallest key
  // above it) and steps once when it found key itself. nextKey (and nextValue
  // when not null) receive copies of that record, or become empty. The texts
  // begin the messages of the two library failures.
  void successor(const DBDatum& key, DBDatum* nextKey, DBDatum* nextValue, const char* positionText,
                 const char* stepText) REQUIRES(m_mutex);
  // Writes the changed pages to the file without forcing them to stable
  // storage; a failure raises vorn::IOException "<what>: <error>" (-1).
  void writeThrough(const char* what) REQUIRES(m_mutex);
  // Copies of the first record into the datums given (either may be null);
  // false for an empty file. A library failure raises vorn::IOException
  // "<failureText>: <error>" (-1).
  bool firstRecord(DBDatum* key, DBDatum* value, const char* failureText) REQUIRES(m_mutex);

  struct __db* m_db GUARDED_BY(m_mutex);  // null while closed
};

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_DBSTOREBDB_H_
