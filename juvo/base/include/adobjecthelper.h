// The helper of a directory object of any kind: it looks at the object's
// category and hands every per-object operation to the helper of that
// category through the category table. It owns the table, the attribute
// lists that all helpers share (the generic list, the union of all lists,
// the attribute arrays of directory searches, the list ids that a cached
// object records in "_AttrHash"), the "dcdn" index of the cached-helper
// base, the AD expiry check and preparation, and the search-filter
// dispatch of NIS map and shadow searches.
#ifndef JUVO_BASE_INCLUDE_ADOBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_ADOBJECTHELPER_H_

#include <stdint.h>

#include <string>

#include "juvo/base/include/cachedobjecthelper.h"
#include "juvo/base/include/objecthelper.h"

namespace vorn {

class ADObjectHelper : public CachedObjectHelper {
 public:
  // Rows of the category table.
  static const int CATEGORY_COUNT = 29;

  static ADObjectHelper* getInstance();

  // The row whose category equals text exactly, or -1.
  static int categoryIndex(const std::string& text);
  // The helper of a table row; null for a row without helper and for -1.
  static ObjectHelper* categoryHelper(int row);
  // {"objectCategory", "objectClass", "displayName", "cn", "uSNChanged",
  // "sIDHistory"} and the names of "kelvard.custom.attributes".
  static const char** getAttributes();
  // The union of the lists of every row, each name once.
  static const char** getAllAttributes();
  // A new array (released with free()) of the union followed by extra;
  // null for a null or empty extra.
  static const char** makeAttributeArray(const char** extra);
  // The id of a list: 0 to 36 for the known lists by identity, 38 for none
  // or an empty list, else the name hash (at least 37).
  static uint32_t attributeListId(const char** list);
  // list is one of the helpers' current static lists (never freed, so it
  // may be kept by address).
  static bool isKnownAttributeList(const char** list);
  // Some "_AttrHash" value is 36 or less.
  static bool hasKnownAttributeList(ADObject& object);
  // The cached object was fetched with a list that covers the request.
  static bool cachedAttributesMatch(ADObject& object, const char** requested);
  // Every requested name can be served from cached objects of category;
  // rejected gets the first that cannot.
  static bool validateAttributes(const std::string& category, const char** requested, const char** rejected);
  // The category helper's isExtendable; false without one.
  static bool isExtendable(ADObject& object);
  // The objects of a NIS map or shadow search given as an object type and a
  // filter over the schema's key attributes; LDAPException for a filter it
  // cannot take apart.
  static ADObjectList findByFilter(int type, const std::string& base, const std::string& filter);

  ~ADObjectHelper() override;
  void prepare(ADObject& object, ADObject& cached, int* cacheOps) override;
  bool mergeInheritableAttrs(ADObject& object, ADObject& other) override;
  using ObjectHelper::isExtendable;
  void removeInheritableAttrs(ADObject& object) override;
  bool hasRequiredAttrs(ADObject& object) override;
  std::string missingRequiredAttrs(ADObject& object) override;
  void censor(ADObject& object) override;
  bool expired(ADObject& object, int* cacheOps) override;
  using ObjectHelper::expired;
  void index(ADObject& object) override;
  void clearIndexes(ADObject& object, ADObject& old) override;
  void unindex(ADObject& object) override;
  void clearAllIndexes() override;
  ADObject addExtendedObject(ADObject& object, Binding* binding) override;
  ADObject updateExtendedObject(ADObject& object, Binding* binding) override;
  void removeExtendedObject(ADObject& object, Binding* binding) override;
  ADObject getVORNData(ADObject& object, Binding* binding) override;
  void dump() override;
  bool checkIndexed(ADObject& object) override;
  const char** attributesForCategory(const std::string& category) override;

  // Emptied by ObjectHelper::resetAttributeLists.
  static AttributeList gAttributes;
  static AttributeList gAllAttributes;

 private:
  ADObjectHelper();

  // The helper of the table row whose category equals the object's
  // category; null for an empty or unknown category.
  static ObjectHelper* helperOf(ADObject& object);
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_ADOBJECTHELPER_H_
