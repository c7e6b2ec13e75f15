// The helper of search markers (category "_marker"): the "search" index maps
// a search key (an LDAP filter text or a marker name) to the GUID under
// which its marker is stored, so a marker is found again without a scan.
#ifndef JUVO_BASE_INCLUDE_MARKEROBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_MARKEROBJECTHELPER_H_

#include <string>

#include "juvo/base/include/guidindex.h"
#include "juvo/base/include/objecthelper.h"

namespace vorn {

class MarkerObjectHelper : public ObjectHelper {
 public:
  static MarkerObjectHelper* getInstance();

  // The GUID of key's marker; with create a new GUID is made and stored
  // when there is none. All zero without create for an unknown key.
  Guid getMarkerGuid(const std::string& key, bool create);

  // ".search" ages.
  int getExpireAge() override;
  int getRefreshAge() override;
  ~MarkerObjectHelper() override;
  // "_vornldapFilter" -> the object's GUID, or its "_AltKey".
  void index(ADObject& object) override;
  void unindex(ADObject& object) override;
  void clearAllIndexes() override;
  // New empty objects: markers have no extension.
  ADObject addExtendedObject(ADObject& object, Binding* binding) override;
  ADObject updateExtendedObject(ADObject& object, Binding* binding) override;
  void removeExtendedObject(ADObject& object, Binding* binding) override;
  ADObject getVORNData(ADObject& object, Binding* binding) override;

 private:
  MarkerObjectHelper();

  GuidIndex m_index;
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_MARKEROBJECTHELPER_H_
