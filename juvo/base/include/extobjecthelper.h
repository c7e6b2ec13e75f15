// The helper of zone extension objects: the "extmgr" index maps (zone depth,
// extension type, target) to the GUID of the extension object, keyed
// "<depth>:<type>:<target>", the target being the AD object's SID text
// ("<SID=hex>") or its DN; and extension objects take the cache ages of the
// kind of object they extend.
#ifndef JUVO_BASE_INCLUDE_EXTOBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_EXTOBJECTHELPER_H_

#include <string>

#include "juvo/base/include/guidindex.h"
#include "juvo/base/include/objecthelper.h"

namespace vorn {

class ExtensionObjectHelper : public ObjectHelper {
 public:
  static ExtensionObjectHelper* getInstance();

  // The GUID of the extension object of an AD object at a zone depth (the
  // SID key first, then the DN key); all zero when unknown.
  Guid indexOf(ADObject& object, int depth);

  // ".extension" ages.
  int getExpireAge() override;
  int getRefreshAge() override;
  ~ExtensionObjectHelper() override;
  void prepare(ADObject& object, ADObject& cached, int* cacheOps) override;
  // The ages of the users, groups or computers whose container holds the
  // object; the own ages elsewhere.
  bool expired(ADObject& object, int* cacheOps) override;
  using ObjectHelper::expired;
  void index(ADObject& object) override;
  void unindex(ADObject& object) override;
  void clearAllIndexes() override;
  // Extension objects have no extensions of their own: empty handles.
  ADObject addExtendedObject(ADObject& object, Binding* binding) override;
  ADObject updateExtendedObject(ADObject& object, Binding* binding) override;
  void removeExtendedObject(ADObject& object, Binding* binding) override;
  ADObject getVORNData(ADObject& object, Binding* binding) override;

 private:
  ExtensionObjectHelper();

  GuidIndex m_index;
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_EXTOBJECTHELPER_H_
