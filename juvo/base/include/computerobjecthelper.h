// The object helper of directory computer accounts: a user helper (same
// category, the same "uid" and "uname" indexes, merge and censor rules) with
// its own cache ages (".computer"), the attributes fetched for computers,
// the preparation of a fetched computer, the zone check of a computer's
// extension object, and the computer lookups: by a list of extended DNs, by
// sAMAccountName, and the zone container above a computer's extension
// object.
#ifndef JUVO_BASE_INCLUDE_COMPUTEROBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_COMPUTEROBJECTHELPER_H_

#include <list>
#include <string>

#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/adobject.h"

class Binding;
class VARedarBinding;

namespace vorn {

class ComputerObjectHelper : public UserObjectHelper {
 public:
  static ComputerObjectHelper* getInstance();
  // The list fetched for computers: the principal list (users and computers).
  static const char** getAttributes();
  // The generic list, the computer account attributes and the custom
  // attributes of "computer"; built once.
  static const char** getComputerAttributes();
  // Retires the computer list (after a zone-hierarchy reload, with the
  // generic list it is made of).
  static void resetAttributes();

  // The computers whose extended DNs ("<SID=...>") are listed, searched
  // through binding. A list in which no DN carries a SID searches nothing
  // and gives an empty list.
  static ADObjectList getComputerObjects(const std::list<std::string>& dns, VARedarBinding* binding);
  // A computer by sAMAccountName: the name index with 0x1 (a hit whose
  // sAMAccountName is not exactly the name is not taken), then the agent; a
  // miss with 0x1 and 0x2 becomes a "sAMAccountName" negative entry. An
  // empty handle without an agent or when the agent's lookup failed.
  static ADObject findComputerByName(const std::string& name, int* cacheOps);
  // The nearest ancestor of the extension object whose displayName begins
  // "$VornZoneVersion", with its own zone data and "_ZoneGuid"; throws
  // ZoneNotFoundException "Cannot find Virelant zone for extension object
  // %s." when there is none.
  ADObject getZoneContainer(ADObject& extension, Binding* binding);
  // The depth-1 zone schema's forwarders.
  static ADObject packVORNData4Target(ADObject& computer);
  static void loadTargetAttributes(ADObject& object);
  void updateSecDesc4Extension(ADObject& first, ADObject& second, Binding* binding);

  int getExpireAge() override;
  int getRefreshAge() override;
  ~ComputerObjectHelper() override;
  // Zone data, the base preparation and the user preparation; a negative
  // entry stays as it is; "no such object" (32) from the user preparation
  // is ignored.
  void prepare(ADObject& object, ADObject& cached, int* cacheOps) override;
  // The zone extension object of a computer whose "_ZoneGuid" agrees with
  // the depth-1 schema's zone (a schema without one takes the computer's);
  // BadDataException "zone mismatch between computer object and schema: %s
  // != %s" when they differ. An empty handle for a computer without zone.
  ADObject addExtendedObject(ADObject& object, Binding* binding) override;
  using UserObjectHelper::clearIndexes;

 private:
  ComputerObjectHelper();
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_COMPUTEROBJECTHELPER_H_
