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

#include <exception>
#include <string>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/guidindex.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/lumo/adobject.h"

namespace vorn {

class UserObjectHelper : public ObjectHelper, public IDLookUp {
 public:
  ~UserObjectHelper() override;

  // The process-wide user helper (made on the first call), never null. A
  // test that stands in for the whole helper may install its own (null:
  // the real one again), before other threads ask.
  static UserObjectHelper* getInstance();
  static void install(UserObjectHelper* helper);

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
  // Sets the login shell for this zone; the user-preparation layer does
  // the work, until then nothing changes.
  virtual void setShell(ADObject& user, bool flag, int* cacheOps);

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
  void removeInheritableAttrs(ADObject& user) override;
  std::string missingAttributes(ADObject& user) override;
  void index(ADObject& user) override;
  // Replaces the entries of old by those of user: old's are erased.
  void clearIndexes(ADObject& user, ADObject& old) override;
  void clearIndex() override;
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

// True for a DNSUnavailableException, and for an LDAPException whose code
// is -1 (server down), -5 (time-out), -11 (connect error), 51 (busy) or 52
// (unavailable); false for a null pointer and anything else.
bool isServerDownError(const std::exception* e);

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_USEROBJECTHELPER_H_
