// The base of the object helpers of the NIS maps kept in a zone (netgroups,
// hosts, services, the automount maps, ...): one helper per map, built with
// the map's object category, map word, extension type code and letter-case
// rule. Cached map entries follow the expiry rules of every cached object;
// the lookups by key, by attribute values and by name or alias all go to
// the schema of zone depth 1, fetched anew on every call. A missing entry is
// an empty object or list, never an exception; failures of the zone
// hierarchy and of the directory pass on. Logs on
// "base.objecthelper.nismap".
#ifndef JUVO_BASE_INCLUDE_NISMAPOBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_NISMAPOBJECTHELPER_H_

#include <map>
#include <string>

#include "juvo/base/include/objecthelper.h"
#include "juvo/lumo/adobject.h"

namespace vorn {

class NisMapObjectHelper : public ObjectHelper {
 public:
  ~NisMapObjectHelper() override;

  // "kelvard.cache.expires." and "kelvard.cache.refresh." + the map name,
  // each defaulting to the plain key (3600 and 5 seconds).
  int getExpireAge() override;
  int getRefreshAge() override;

  // Extends a map entry with its zone data, read as an entry of this map
  // ("_ExtensionsFilter" holds the map's type code meanwhile and is removed
  // afterwards). Negative and fake entries are left alone.
  void prepare(ADObject& object, ADObject& cached, int* cacheOps) override;

  // ---- the map lookups, in slot order
  // The entry whose key ("description") is key; on a case-sensitive map
  // the entry must carry the key exactly.
  virtual ADObject findNSSObjectByKey(const std::string& key, int* cacheOps);
  // Every entry for key (empty: any) whose internal attributes hold the
  // wanted values.
  virtual ADObjectList findNSSObjectsByKeyValue(const std::string& key,
                                                const std::map<std::string, std::string>& pairs, int* cacheOps);
  // The first of those entries; several are logged.
  virtual ADObject findNSSObjectByKeyValue(const std::string& key, const std::map<std::string, std::string>& pairs,
                                           int* cacheOps);
  // The first entry for key whose attribute holds value.
  virtual ADObject findNSSObjectByKeyAttrValue(const std::string& key, const std::string& attribute,
                                               const std::string& value, int* cacheOps);
  // The entry whose name attribute holds name, else the one whose alias
  // attribute does.
  virtual ADObject findNSSObjectByNameOrAlias(const std::string& name, const std::string& nameAttribute,
                                              const std::string& aliasAttribute, int* cacheOps);

  // One entry whose attribute holds value.
  ADObject findNSSObjectByValue(const std::string& attribute, const std::string& value, int* cacheOps);

  const std::string& objectCategory() const { return m_objectCategory; }
  const std::string& mapName() const { return m_mapName; }
  int extType() const { return m_extType; }
  bool caseSensitive() const { return m_caseSensitive; }

 protected:
  NisMapObjectHelper(const std::string& objectCategory, const std::string& mapName, int extType,
                     bool caseSensitive);

 private:
  const std::string m_objectCategory;  // passed to every schema lookup
  const std::string m_mapName;         // suffix of the map's cache timing keys
  const int m_extType;                 // the map's extension type code
  const bool m_caseSensitive;          // keys and values compare with letter case
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_NISMAPOBJECTHELPER_H_
