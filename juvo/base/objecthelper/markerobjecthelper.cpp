// The search-marker helper: the "search" index from a search key to the GUID
// of its marker, new marker GUIDs, and the ".search" cache ages.
//
// Locking: none of its own; the GUID index serialises its file access. Two
// callers that make a GUID for the same new key at once each keep their
// own, and the later store wins.
#include "juvo/base/include/markerobjecthelper.h"

#include <uuid/uuid.h>

#include <memory>
#include <string>

#include "juvo/base/include/guid.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/lock.h"

namespace vorn {

namespace {
const char* const AGE_SUFFIX = ".search";
const char* const INDEX_NAME = "search";
}  // namespace

MarkerObjectHelper::MarkerObjectHelper() : ObjectHelper(""), m_index(INDEX_NAME) {}

MarkerObjectHelper::~MarkerObjectHelper() {}

MarkerObjectHelper* MarkerObjectHelper::getInstance() {
  static std::unique_ptr<MarkerObjectHelper> owner;
  Lock guard(gAccess);
  if (!owner) owner.reset(new MarkerObjectHelper());
  return owner.get();
}

Guid MarkerObjectHelper::getMarkerGuid(const std::string& key, bool create) {
  Guid guid = m_index.get(key);
  if (guid == GuidIndex::NullGuid && create) {
    uuid_t made;
    ::uuid_generate(made);
    guid = Guid(made);
    m_index.put(key, guid);
  }
  return guid;
}

int MarkerObjectHelper::getExpireAge() { return readAge(PN::VORND_CACHE_EXPIRES, 3600, AGE_SUFFIX); }

int MarkerObjectHelper::getRefreshAge() { return readAge(PN::VORND_CACHE_REFRESH, 5, AGE_SUFFIX); }

void MarkerObjectHelper::index(ADObject& object) {
  Guid guid = object.guid();
  // A marker stored under an alternate key is found under that GUID.
  if (object.attributeExists(VORN_ALT_KEY, true)) guidFromString(object[VORN_ALT_KEY], guid.data());
  if (object.attributeExists(VORN_LDAP_FILTER, true)) m_index.put(object[VORN_LDAP_FILTER], guid);
}

void MarkerObjectHelper::unindex(ADObject& object) {
  if (object.attributeExists(VORN_LDAP_FILTER, true)) m_index.erase(object[VORN_LDAP_FILTER]);
}

void MarkerObjectHelper::clearAllIndexes() { m_index.clear(); }

ADObject MarkerObjectHelper::addExtendedObject(ADObject&, Binding*) { return ADObject(); }

ADObject MarkerObjectHelper::updateExtendedObject(ADObject&, Binding*) { return ADObject(); }

void MarkerObjectHelper::removeExtendedObject(ADObject&, Binding*) {}

ADObject MarkerObjectHelper::getVORNData(ADObject&, Binding*) { return ADObject(); }

}  // namespace vorn
