// The library's one way up to the local accounts: the helpers of local
// users and local groups (rows of the category table), the NSS override
// names that the finders apply and the host's login lists.
//
// The local account handler and the always-permit-login list are
// declared in localaccthandler.h. The override and login-list functions are
// the daemon units override and nss_utils: with no override list (or no
// agent acting with the machine's identity) a name's alias is the name
// itself, an id has no overriding name and no object is rejected.
#ifndef JUVO_BASE_INCLUDE_LOCALACCTOBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_LOCALACCTOBJECTHELPER_H_

#include <stdint.h>

#include <time.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/localaccthandler.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/configfiles.h"

namespace vorn {

// The object helpers of the zone-defined local users and groups: how long a
// cached local account lives, which attributes it needs and inherits from
// the profiles of higher zone levels, its name-based identity and the search
// marker listing the cached accounts of one kind.
class LocalAccountObjectHelper : public ObjectHelper {
 public:
  // "kelvard.cache.expires.local" and "kelvard.cache.refresh.local", each
  // defaulting to the plain key.
  int getExpireAge() override;
  int getRefreshAge() override;
  ~LocalAccountObjectHelper() override;
  // Fills the inheritable and extended attributes object lacks from other
  // (the same account at another zone level); true when object then holds
  // every one of them.
  bool mergeInheritableAttrs(ADObject& object, ADObject& other) override;
  bool isExtendable() override;
  // Removes every required attribute, "_GECOS" and the extended attributes.
  void removeInheritableAttrs(ADObject& object) override;
  // Every required attribute has a non-empty value.
  bool hasRequiredAttrs(ADObject& object) override;
  // A blank and the name of each required attribute without a value.
  std::string missingRequiredAttrs(ADObject& object) override;
  // The base rule, then: acquired before the all-local-accounts-expired
  // time (when set).
  bool expired(ADObject& object, int* cacheOps) override;
  using ObjectHelper::expired;
  // Local accounts have no zone extension object: new empty objects.
  ADObject addExtendedObject(ADObject& object, Binding* binding) override;
  ADObject updateExtendedObject(ADObject& object, Binding* binding) override;
  void removeExtendedObject(ADObject& object, Binding* binding) override;
  ADObject getVORNData(ADObject& object, Binding* binding) override;

  virtual const std::vector<std::string>& requiredAttrs() = 0;
  virtual const std::vector<std::string>& inheritableAttrs() = 0;
  // Copies the extended attributes target lacks from source; true when
  // target then has every one.
  virtual bool mergeExtendedAttr(ADObject& target, ADObject& source) = 0;
  virtual void removeExtendedAttrs(ADObject& object) = 0;

  // "objectCategory", "objectClass", "uSNChanged", "description"
  // (null-terminated).
  static const char** containerAttrs();
  // The search marker of a DSObjectType from the agent's object cache; an
  // empty object when there is none (or no agent).
  static ADObject getCategoryMarker(int type);
  // Rewrites the type's search marker to list the GUIDs of objects, marked
  // incomplete when asked; nothing without an agent and its object cache.
  static void updateSearchMarker(ADObjectList objects, int type, bool incomplete);
  // Gives object its identity as a cached local account: the GUID of its
  // UNIX name, its "_dn" under the joined domain, its category, and marks it
  // a local fake object.
  void makeLocalObject(ADObject& object);
  // The version-5 name-based UUID of name in this kind's namespace.
  Guid generateGuid(const std::string& name);
  // From here on a cached local account acquired before when is expired.
  static void SetAllLocalAcctExpired(time_t when);
  static time_t allLocalAcctExpired();

 protected:
  // namespaceText: the kind's namespace UUID (braces optional).
  LocalAccountObjectHelper(const std::string& category, const std::string& namespaceText);

 private:
  unsigned char m_guidNamespace[16];
  static std::atomic<int64_t> g_allLocalAcctExpired;
};

class LocalUserObjectHelper : public LocalAccountObjectHelper {
 public:
  static LocalUserObjectHelper* getInstance();
  ~LocalUserObjectHelper() override;
  const std::vector<std::string>& requiredAttrs() override;
  const std::vector<std::string>& inheritableAttrs() override;
  bool mergeExtendedAttr(ADObject& target, ADObject& source) override;
  void removeExtendedAttrs(ADObject& object) override;

 protected:
  LocalUserObjectHelper();
};

class LocalGroupObjectHelper : public LocalAccountObjectHelper {
 public:
  static LocalGroupObjectHelper* getInstance();
  ~LocalGroupObjectHelper() override;
  const std::vector<std::string>& requiredAttrs() override;
  const std::vector<std::string>& inheritableAttrs() override;
  bool mergeExtendedAttr(ADObject& target, ADObject& source) override;
  void removeExtendedAttrs(ADObject& object) override;

 protected:
  LocalGroupObjectHelper();
};

}  // namespace vorn

// The "key:value" items of the first "description" value of a zone's
// local-account container: lastUpdate gets "lastupdatetime" (Windows file
// time; 0 when absent).
void ParseContainerParam(vorn::ADObject& container, int64_t& lastUpdate);
// The cache operations of a zone search for local accounts: 0x0F (expiry
// and refresh as usual) when force, either time is 0 or the marker is older
// than the container; else 0x13 (cached accounts never expire).
int DecideCacheOps(int64_t containerTime, int64_t markerTime, bool force);

// The name under which a user or group is searched after the override list:
// the name itself when no entry applies, the overriding name, or "" when an
// entry disallows the name.
std::string NssPasswdOverrideAlias(const std::string& name);
std::string NssGroupOverrideAlias(const std::string& name);
// The overriding name of the entry that matches the id; "" when none.
std::string NssPasswdOverrideAliasById(uint32_t uid);
std::string NssGroupOverrideAliasById(uint32_t gid);
// The overriding name denotes the object.
bool NssOverridingNameMatchesObj(const std::string& name, vorn::ADObject& object);
// Applies the passwd (group) override list to the object; false when it is
// to be hidden. Without entries nothing is hidden.
bool NssOverrideUser(vorn::ADObject& user);
bool NssOverrideGroup(vorn::ADObject& group);

// The host's PAM allow and deny lists let the user log in; without them
// everyone may.
bool IsUserAllowed(vorn::ADObject& user);
// The groups of the "+" group override entries that carry an explicit
// member list ("_MembershipOver"); none without an override list.
vorn::ADObjectList NssGetOverrideGroupsWithMembers();

// The UNIX name of uid through the user object helper, else the system's
// user database; "" when neither knows it, or when the directory user of
// uid has no UNIX name.
std::string GetUserNameByUid(int uid, int* cacheOps);

// ReConfigSystemServices, the run of the name-service cache script, is the
// host configuration's.

#endif  // JUVO_BASE_INCLUDE_LOCALACCTOBJECTHELPER_H_
