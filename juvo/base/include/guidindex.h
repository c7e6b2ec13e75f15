// A persistent map from a name (opaque bytes) to the 16-byte objectGUID of a
// directory object, in "/var/morvex/<name>.idx" (a Berkeley DB 1.85 btree,
// mode 0600). The index never holds authoritative data: when its file
// cannot be used it deletes the file, disables itself and switches the
// process into no-cache mode; while disabled every lookup answers the
// all-zero GUID and every update is dropped. No failure reaches a caller
// but those of the walks (getFirst, getNext).
#ifndef JUVO_BASE_INCLUDE_GUIDINDEX_H_
#define JUVO_BASE_INCLUDE_GUIDINDEX_H_

#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/lumo/constants.h"
#include "juvo/util/include/dbstore.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/thread_annotations.h"

namespace vorn {

class GuidIndex {
 public:
  // The all-zero GUID, the answer of every miss.
  static const Guid NullGuid;

  // Opens (creating) the index file of name; a file the btree layer refuses
  // is replaced by an empty one. In no-cache mode no file is touched.
  explicit GuidIndex(const std::string& name);
  virtual ~GuidIndex();
  GuidIndex(const GuidIndex&) = delete;
  GuidIndex& operator=(const GuidIndex&) = delete;

  // Removes name's record. A delete the store cannot make is not reported
  // by it: the record stays and the index stays enabled.
  virtual void erase(const std::string& name);
  // Deletes the file and starts an empty one.
  virtual void clear();
  // The store's iterator on the first record.
  virtual boost::shared_ptr<DBIterator> begin();
  // Number of records; 0 while disabled.
  virtual unsigned size();

  // Stores name -> guid, replacing an earlier GUID of name. Re-creates the
  // file (empty) first when the index was disabled and the process left
  // no-cache mode.
  void put(const std::string& name, const Guid& guid);
  // The GUID of name: the first 16 bytes of its value; a miss, a disabled
  // index and a value shorter than 16 bytes give NullGuid.
  Guid get(const std::string& name);
  void recover();
  // Gives the index up: closes and deletes the file, disables the index and
  // switches the process into no-cache mode.
  void nocache();
  // The walk in key order: the first key and its GUID; at the end the end
  // flag and NullGuid. Failures of the store (a closed store) are thrown.
  Guid getFirst(std::string& key, bool& end);
  Guid getNext(const std::string& previous, std::string& key, bool& end);

  const std::string& path() const { return m_path; }
  // The disabled flag, read under the index's lock.
  bool isDisabled();

 private:
  // The index's lock is the store's recursive mutex (m_store.getMutex()):
  // every locking operation above takes it, and the store's own operations
  // take it again. Lock order: this lock, then the no-cache switch's mutex.
  DBStore m_store;
  // "/var/morvex/" + name + ".idx"; set by the constructor, never changed.
  const std::string m_path;
  // True from construction until the file is open, and whenever the index
  // gave itself up or found the process in no-cache mode.
  bool m_disabled GUARDED_BY(m_store.getMutex());
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_GUIDINDEX_H_
