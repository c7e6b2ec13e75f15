// The schema of one zone level as the schema search iterators use it: where
// the objects of each domain of the zone are enumerated and how a directory
// object becomes a zone object. The zone schemas implement it.
#ifndef JUVO_BASE_INCLUDE_EXTSCHEMA_H_
#define JUVO_BASE_INCLUDE_EXTSCHEMA_H_

#include <string>

#include "juvo/lumo/adobject.h"
#include "juvo/lumo/dsobjecttype.h"

class VARedarBinding;

namespace vorn {

class ExtSchema {
 public:
  virtual ~ExtSchema() {}
  // The caching binding of that domain of the schema; not owned by the caller.
  virtual VARedarBinding* getEnumerationBind(int domainIndex, DSObjectType type) = 0;
  // The search base; vorn::DomainNotFoundException when the schema has no
  // domain of that index.
  virtual std::string getEnumerationBase(DSObjectType type, int domainIndex) = 0;
  // NULL-terminated attribute names to enumerate; kept by the schema.
  virtual const char** getEnumerationAttrs(DSObjectType type) = 0;
  // The zone object of a directory object, or an empty object; throws for
  // orphaned or unusable objects.
  virtual ADObject getEnumerationObject(ADObject& object, const std::string& category, int cacheOps) = 0;
  // The base DN of the named container of the category.
  virtual std::string containerName(const std::string& category, bool flag, const std::string& name) = 0;
  // Rewrites a search for this schema from the three texts of the original
  // request.
  virtual void transformSchemaSearchFilter(const std::string& text1, const std::string& text2,
                                           const std::string& text3, void* reserved, std::string& filter,
                                           std::string& compareAttribute, int& compareValue,
                                           std::string& compareOperator, DSObjectType& type, bool& flag1,
                                           bool& flag2) = 0;
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_EXTSCHEMA_H_
