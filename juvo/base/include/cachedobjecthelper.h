// The object helper that indexes the objects of one object cache by DN, SID
// and former SIDs (sIDHistory), so that a cached object is found without a
// directory search. The global-catalog ("gcdn") and AD ("dcdn") helpers
// derive from it.
//
// Keys are lower-cased DN texts and "<SID=hex>" texts; the DNs of negative
// entries, search markers and local accounts are never indexed, and an
// object carrying "_AltKey" is never indexed, unindexed or cleared.
#ifndef JUVO_BASE_INCLUDE_CACHEDOBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_CACHEDOBJECTHELPER_H_

#include <string>

#include "juvo/base/include/guidindex.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/util/include/sid.h"

namespace vorn {

class CachedObjectHelper : public ObjectHelper {
 public:
  ~CachedObjectHelper() override;

  void index(ADObject& object) override;
  // Drops the entries of old that object no longer has.
  void clearIndexes(ADObject& object, ADObject& old) override;
  void unindex(ADObject& object) override;
  void clearAllIndexes() override;
  // "dnIndex:%d\n" on standard output.
  void dump() override;

  // ---- the cached helper's own operations, in slot order
  // The index still points at this object (by SID, else by DN).
  virtual bool checkIndexed(ADObject& object);
  // The attribute list the caching binding fetches a category with.
  virtual const char** attributesForCategory(const std::string& category) = 0;
  // The GUID of a DN, a SID's DN text or a "<GUID=...>" text; all zero when
  // unknown.
  virtual Guid indexOf(const std::string& name);
  virtual Guid indexOfSid(const SID& sid);

  // The DN contains none of the negative-entry, marker and local-account
  // marker texts.
  static bool isIndexable(const std::string& dn);

 protected:
  explicit CachedObjectHelper(const std::string& indexName);

  GuidIndex m_index;
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_CACHEDOBJECTHELPER_H_
