// vorn::ExtSchema, the base class of every schema: it turns the directory
// objects of one zone level into UNIX users, groups, computers and NIS map
// entries. The schema framework defines the class with its whole table of
// operations; declared here are the operations that the layers below the
// schemas call (the schema search iterators), in the order of that table.
#ifndef JUVO_BASE_INCLUDE_EXTSCHEMA_H_
#define JUVO_BASE_INCLUDE_EXTSCHEMA_H_

#include <string>

#include "juvo/lumo/adobject.h"
#include "juvo/lumo/dsobjecttype.h"

class Binding;
class VARedarBinding;

namespace vorn {

class ExtSchema {
 public:
  virtual ~ExtSchema() {}

  // The caching binding of binding index index for enumerating objects of
  // type; not owned by the caller. vorn::DomainNotFoundException past the
  // last binding of the schema.
  virtual VARedarBinding* getEnumerationBind(int index, DSObjectType type) = 0;
  // The NULL-terminated attribute names to enumerate type with; kept by the
  // schema.
  virtual const char** getEnumerationAttrs(DSObjectType type) = 0;
  // The search base for enumerating type at binding index index;
  // vorn::DomainNotFoundException when the schema has no binding of that
  // index.
  virtual std::string getEnumerationBase(DSObjectType type, int index) = 0;
  // The object that one enumerated object of category stands for, or an
  // empty object; throws for orphaned or unusable objects. cacheOps points
  // to the caching binding's flag word.
  virtual ADObject getEnumerationObject(ADObject& object, const std::string& category, int* cacheOps) = 0;
  // Rewrites an NSS-style filter on the internal attribute into a search of
  // this zone level: outFilter, and for a range test of a numeric id idAttr,
  // id and op (otherwise idAttr empty, id 0, op "none"); type is the object
  // type of the filter, nis tells a NIS map or shadow search, iterate that
  // the caller may walk all objects of the type instead. searchData is
  // handed on untouched; attrs (may be NULL) are the requested attribute
  // names. True when outFilter can be searched at this level.
  virtual bool transformSchemaSearchFilter(const std::string& attribute, const std::string& searchData,
                                           const std::string& filter, const char** attrs, std::string& outFilter,
                                           std::string& idAttr, int& id, std::string& op, DSObjectType& type,
                                           bool& nis, bool& iterate) = 0;
  // The DN of the container under which the objects of category are
  // searched in the zone; binding may be NULL, mapName names the map of an
  // automount category and is empty for every other.
  virtual std::string containerName(const std::string& category, Binding* binding, const std::string& mapName) = 0;
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_EXTSCHEMA_H_
