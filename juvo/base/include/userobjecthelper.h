// The object helper of directory users (category "Person"): users found by
// UNIX name, uid or any directory name form, the "uid" and "uname" GUID
// indexes that let a lookup go straight to the object cache, the walks over
// those indexes, the user attribute lists and the small per-user rules (cache
// ages, UNIX attributes, the generated NTLM name).
//
// This header is also the lower layers' way up to the user helper: the
// Kerberos code, the agent core and the name forms of the foundation include
// it for the lookups and for the helpers' attribute lists
// (ObjectHelper::dnOnlyAttrs, ADObjectHelper::getAllAttributes).
//
// Index keys (values are the 16-byte objectGUID, or the "_AltKey" GUID):
//   "uid"    the "_Uid" value as unsigned 32-bit decimal text ("-2" is
//            "4294967294")
//   "uname"  the "_UnixName" as stored; "~:SAM:" + sAMAccountName + "@" +
//            the DNS domain of "_dn", upper-cased (no "_AltKey" only); and
//            with "kelvard.cache.upn.index", "~:UPN:" + userPrincipalName,
//            upper-cased, always the user's own GUID.
//
// Lookups never throw for a miss: they answer an empty object, or a negative
// entry ("_negativeResponse") when the caller's cache operations hold 0x1
// and 0x2 and the failure was not the directory being out of reach.
#ifndef JUVO_BASE_INCLUDE_USEROBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_USEROBJECTHELPER_H_

#include <stdint.h>

#include <time.h>

#include <exception>
#include <list>
#include <string>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/guidindex.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/env.h"

class VornCache;

namespace vorn {

class UserObjectHelper : public ObjectHelper, public IDLookUp {
 public:
  ~UserObjectHelper() override;

  // The process-wide user helper, never null: the one standing in the slot
  // USER_OBJECT_HELPER (a test's for the whole helper), else the real one,
  // made on the first call.
  static UserObjectHelper* getInstance();

  // The user attribute list: the generic list, the account attributes, the
  // zone's user attributes, the gecos attribute ("nss.gecos.attribute",
  // default "gecos", once whatever its case), the directory details and the
  // custom attributes of "user".
  static const char** getAttributes();
  // The user list and every computer attribute it lacks.
  static const char** getPrincipalAttributes();
  // The spelling of name (any case) in the user list; name unchanged before
  // the list is built or when it is not there.
  static std::string getAttributeName(const std::string& name);
  // Retires the lists; the next request builds them again.
  static void resetAttributes();
  // "_UnixName", "_HomeDirectory", "_LoginShell", "_Gid", "_Uid".
  static const char** getUnixAttributes();

  // ---- lookups
  // A user by UNIX name: the joined zone's schema must hold UNIX users and
  // the name must not be on the ignore lists; then the name index, the
  // object cache and each zone depth. storeNegative: a miss may become a
  // "_UnixName" negative entry.
  virtual ADObject findUserByUnixName(const std::string& name, int* cacheOps, bool storeNegative);
  // A user by uid; a miss may become a "_Uid" negative entry.
  virtual ADObject findUserByUID(int32_t uid, int* cacheOps);
  // A user by any directory name form (through the agent), a zone-defined
  // UPN, a one-way-trust user, or a canonical name.
  virtual ADObject findUserByADName(const std::string& name, int* cacheOps, bool createForeign, bool unixOnly);
  // A name without "@" or a name separator as a UNIX name first; anything
  // not found that way as a directory name.
  virtual ADObject findUserByName(const std::string& name, int* cacheOps, bool allowForeign, bool unixOnly);

  // ---- indexes
  // The GUID of a name: preferred login domains, the UPN keys, the name as
  // given, the "~:SAM:" key of a name with "@".
  Guid indexOf(const std::string& name) override;
  // The GUID of a naming attribute's value ("userPrincipalName" with the
  // UPN index on, "sAMAccountName" with domain for a value without "@",
  // "_UnixName"); all zero for any other attribute.
  virtual Guid indexOf(const std::string& attribute, const std::string& value, const std::string& domain);
  // The index entries of two versions of a user differ.
  bool indexChanged(ADObject& cached, ADObject& fresh);
  // Erases the entries of user (all of its keys, whatever the UPN setting).
  void clearIndexes(ADObject& user);
  using ObjectHelper::clearIndexes;
  // A name-index key is a UNIX name (not a "~:SAM:" or "~:UPN:" key).
  bool isUnixNameKey(const std::string& key) override;

  // ---- per-user rules
  // "_NtlmName" from the agent's NTLM map: the NTLM domain of the user's
  // principal name, the first name separator and sAMAccountName; nothing
  // when any piece is missing.
  void genNtlmName(ADObject& user);
  // Removes every attribute of the AIX and HP-UX extended-attribute tables.
  static void removeExtendedAttrs(ADObject& user);
  // Copies each table attribute that target lacks from source; false when
  // some attribute is in neither.
  bool mergeExtendedAttr(ADObject& target, ADObject& source);
  // ---- preparation of a fetched user (userprepare.cpp)
  // Chooses the login shell for this zone (visibility, login right, PAM
  // lists, profile shell, restricted shell of the user's roles and their
  // next cut-off) unless a setShell of this thread is already running;
  // removes "_PartialUserInfo" afterwards. post: a newly imposed restricted
  // shell flushes the name-service caches.
  static void setShell(ADObject& user, bool post, int* cacheOps);
  static void setShellImpl(ADObject& user, bool post, int* cacheOps);
  // Every ":" of "_UnixName", "_HomeDirectory" and "_GECOS" replaced by
  // "_"; false when a value held one.
  static bool attributeSanityCheck(ADObject& user);
  // The group-membership attributes the new object lacks, from previous;
  // "_updateMembershipNeeded" TRUE when previous's membership is no longer
  // good.
  static void preserveGroupsAttr(ADObject& object, ADObject& previous, int* cacheOps);
  // The password times after a password set or change: seconds until the
  // new password expires (-1 never, below -1 unknown); the user is stored
  // into cache when one is given.
  static void updatePasswordTimes(ADObject& user, VornCache* cache, int32_t seconds);
  // The password times from the PAC of an S4U2Self ticket.
  static void refreshPwdTimes(ADObject& user);
  // The user's password hash into out (unchanged when none is found).
  static void getPasswordHash(ADObject& user, std::string& out);
  // The shadow-entry attributes ("_shadowLastChange" ... "_shadowFlag",
  // "_userPassword") unless the user has them.
  static void fillShadowAttributes(ADObject& user, int* cacheOps);

  // ---- group membership (usergroups.cpp)
  // Computes "_groupSidList" when the cached one is missing or stale (the
  // PAC of the user's TGT or of an S4U2Self ticket, tokenGroups, or the
  // group walk); with 0x2 the result goes into the object cache.
  static void fetchGroups(ADObject& user, int* cacheOps);
  static void fetchGroups(ADObject& user, bool refresh);
  // The logon paths take a user's groups from the PAC they already hold.
  static bool usePacForGroups(ADObject& user);
  // The cached membership is older than the ages allow (acquired, when
  // given, receives "_MembershipAcquired").
  bool expiredGroup(ADObject& user, int* cacheOps, time_t* acquired);
  // The cached membership is there and still good.
  static bool isMembershipUpdated(ADObject& user, int* cacheOps);
  // Sorts and de-duplicates "_groupSidList" and stamps it.
  static void setMembershipAcquired(ADObject& user);
  // Removes the entries whose SID is one of the user's "sIDHistory"; true
  // when any was removed.
  static bool fixGroupList(ADObject& user, std::list<std::string>& sids);
  static bool fixGroupList(ADObject& user, ADObjectList& groups);
  // The UNIX groups of the user ("_primaryGroup", "_requiredGroups",
  // "_requiredGIDs", "_unixGroups", "_unixGIDs") from his membership,
  // written to the object cache; groups (may be null) receives the groups.
  static void refreshUnixGroups(ADObject& user, ADObjectList* groups, bool forceNoZoneGroupsIteration);
  // The user's zone groups: asked per zone level by SID, or by a walk of
  // the zone's groups. Required groups first, each part by UNIX name.
  static ADObjectList getUserGroupsByUser(ADObject& user);
  static ADObjectList getUserGroupsByZone(ADObject& user);

  // The set-shell-in-progress flag of the calling thread.
  static bool isSetShellInProgress();
  static void setSetShellInProgress();
  static void clearSetShellInProgress();
  // The body of the timed event that flushes the system services.
  static void flushSystemServices();

  // ---- slots
  int getExpireAge() override;
  int getRefreshAge() override;
  bool isExtendable() override;
  // Zone data, GECOS default, colon check, principal and NTLM names, hash
  // source, carry-over from previous, index decision, password times and
  // the login shell. A negative entry passes unchanged.
  void prepare(ADObject& user, ADObject& previous, int* cacheOps) override;
  // What only the object cache knew, carried over from previous.
  void preserveCachedAttrs(ADObject& user, ADObject& previous, int* cacheOps) override;
  // The inheritable attributes user lacks, from the parent zone depth's
  // object; false when one is in neither.
  bool mergeInheritableAttrs(ADObject& user, ADObject& parent) override;
  void removeInheritableAttrs(ADObject& user) override;
  // A computer, or a user with every UNIX attribute.
  bool hasRequiredAttrs(ADObject& user) override;
  // Removes the password data the configuration does not let out.
  void censor(ADObject& user) override;
  std::string missingRequiredAttrs(ADObject& user) override;
  void index(ADObject& user) override;
  // Replaces the entries of old by those of user: old's are erased.
  void clearIndexes(ADObject& user, ADObject& old) override;
  void clearAllIndexes() override;
  // "UserObjectHelper nameIndex:%d idIndex:%d\n" on standard output.
  void dump() override;
  // The user helper singleton's id and name part (also for a computer
  // helper).
  IDLookUp* getIDLookUp() override;

  // The id part: the shared walks over the user indexes.
  Guid lookupID(uint32_t id) override;
  ADObject getFirst(Index index, std::string& key) override;
  ADObject getNext(Index index, const std::string& key, std::string& nextKey) override;

  // "uid" and "uname": made by the first helper (user or computer) that asks
  // an index, never freed; every helper shares the pair.
  static GuidIndex* gUserIDIndex;
  static GuidIndex* gUserNameIndex;

 protected:
  UserObjectHelper();

 private:
  // Makes the pair once (under gAccess) and points this helper at it.
  void bindIndexes();
  GuidIndex* idIndex();
  GuidIndex* nameIndex();
};

// "_maxPwdAgeDisplay" from "_maxPwdAge" (-1 without one) unless it is set.
void setMaxPwdAgeDisplay(ADObject& object);

// Copies every value of name from source when target has none and source
// has one (the attribute then counts as changed); true when it copied.
bool copyAttrIfMissing(ADObject& target, ADObject& source, const std::string& name);

// Flushes the changed groups of a membership change (two sorted lists of
// text SIDs), or schedules their member refresh, or marks the role cache.
void ScheduleGroupMemberRefreshIfDifferent(const std::list<std::string>& oldList,
                                           const std::list<std::string>& newList);
// The membership sources of fetchGroups: the PAC of the user's TGT (0 none,
// 1 applied, 2 the cached PAC membership still holds) and of an S4U2Self
// ticket.
int GetTGTPACGroups(ADObject& user, int* cacheOps);
bool GetS4UGroups(ADObject& user, int* cacheOps);

// True for a DNSUnavailableException, and for an LDAPException whose code
// is -1 (server down), -5 (time-out), -11 (connect error), 51 (busy) or 52
// (unavailable); false for a null pointer and anything else.
bool isServerDownError(const std::exception* e);

// The helper getInstance() answers while one stands here.
extern const EnvSlot<UserObjectHelper> USER_OBJECT_HELPER;

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_USEROBJECTHELPER_H_
