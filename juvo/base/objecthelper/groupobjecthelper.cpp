// The group object helper: the singleton and its "gid" and "gname"
// indexes, the group attribute lists, the per-thread working groups, the
// carrying-over and expiry of member lists, the group finders (auto private
// groups included), the member refresh decisions, the member searches and
// the expansion of members across nested groups, domains and forests, the
// computer members, the background member refresh and the AIX group
// attributes. At its end, the NIS map helpers' answers while none of them
// exists.
#include "juvo/base/include/groupobjecthelper.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/computerobjecthelper.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/ldapsearch.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/localfiles.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

// Both pointers stay null until bindIndexes opens the indexes. They own nothing: the index objects
// belong to function-local owners inside bindIndexes, so these pointers must not be deleted. Code
// in this class goes through idIndex() and nameIndex(), which open the indexes on demand.
GuidIndex* GroupObjectHelper::gGroupNameIndex = nullptr;
GuidIndex* GroupObjectHelper::gGroupIDIndex = nullptr;

namespace {

// Bits of the int that a cacheOps pointer carries; they are combined with |, and a null pointer
// counts as 0 through flagsOf. Some callers below pass plain numbers built from the same bits: 7
// is kUseCache, kStore and kRevalidate together, and 5 is kUseCache and kRevalidate without
// kStore.
enum CacheOp {
  kUseCache = 0x1,
  kStore = 0x2,
  kRevalidate = 0x4,
  kRefreshAge = 0x8,
  kComplete53 = 0x80,
  // Asks for the AD side of a membership alone. A rebuild under this bit sends the UNIX names to a
  // scratch attribute that is dropped at the end, leaves the UNIX timestamp alone and judges
  // freshness by the AD list.
  kCarryOnly = 0x200,
  kForceMembers = 0x800
};

// Both prefixes are six characters long and already in upper case. isNameKey compares exactly the
// first six characters of a key with them, so a prefix of another length would need a change there
// too.
const char* const SAM_PREFIX = "~:SAM:";
const char* const UPN_PREFIX = "~:UPN:";
const char* const MEMBER = "member";
// The two timestamps are seconds since the epoch and age separately, one for the AD lists and one
// for the UNIX lists. A missing stamp reads as 0, which expiredMembers takes as "not fetched yet".
const char* const MEMBERSHIP_ACQUIRED = "_MembershipAcquired";
const char* const UNIX_MEMBERSHIP_ACQUIRED = "_UnixMembershipAcquired";
const char* const MEMBERSHIP_OVER = "_MembershipOver";
// Set to "TRUE" on a group whose expansion left out a nested group that had been traversed earlier
// in the same walk. _fetchGrpUsers reads it to decide which lists may go to the cache.
const char* const INCOMPLETE = "_SubGroupsIncompletelyExpanded";
const char* const FSP_CONTAINER = "CN=ForeignSecurityPrincipals";
// As a signed 32-bit number this is -2147483644, the text form in which a groupType with the top
// bit set is held. The top bit marks a security group, so the tests for groupType >= 0 elsewhere
// in this code pick out the groups that are not security groups.
const int32_t DOMAIN_LOCAL_SECURITY = static_cast<int32_t>(0x80000004u);

const LoggerPtr& logger() {
  // The logger holder is created on first use and is not deleted, so code that still logs while
  // static objects are being destroyed finds it intact.
  static const KeptLogger* const kept = new KeptLogger("base.objecthelper.group");
  return kept->get();
}

const LoggerPtr& markerLogger() {
  static const KeptLogger* const kept = new KeptLogger("base.objecthelper.group.marker");
  return kept->get();
}

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

int flagsOf(const int* cacheOps) { return cacheOps != nullptr ? *cacheOps : 0; }

// The first value of an attribute; "" when absent (and nothing added).
std::string first(ADObject& object, const std::string& name) {
  if (object.isNull()) return std::string();
  return object.attributeExists(name, true) ? object.getString(name, std::string()) : std::string();
}

bool has(ADObject& object, const std::string& name) { return !object.isNull() && object.attributeExists(name, true); }

bool isTrue(ADObject& object, const std::string& name) { return toUpper(first(object, name)) == "TRUE"; }

// Returns a copy of the values, so a caller may change the same attribute while it loops over the
// result, as the triage of "member" values in _fetchGrpUsers does. The existence test comes first
// because indexing a missing attribute could add it to the object.
std::list<std::string> valuesOf(ADObject& object, const std::string& name) {
  if (object.isNull() || !object.attributeExists(name)) return std::list<std::string>();
  return object[name].getValues();
}

// Strict parse: text with anything after the digits gives 0, so "1700x" reads as no time at all. A
// damaged timestamp therefore leads to a refetch and not to a wrong age.
long long timeOf(ADObject& object, const std::string& name) {
  const std::string text = first(object, name);
  if (text.empty()) return 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return end != nullptr && *end == '\0' ? value : 0;
}

// Lenient parse in base 10: "12x" gives 12 and missing text gives 0. Where long has 64 bits, an id
// above the int range wraps to a negative number: 4294967294 becomes -2, and the casts to uint32_t
// in findGroupByGID turn it back into 4294967294.
int intOf(ADObject& object, const std::string& name) {
  const std::string text = first(object, name);
  return text.empty() ? 0 : static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// An object that has attributes passes this test even when it is a negative entry, that is, one
// marked VORN_NONEXIST. Code that needs a real object must use missOrNegative or test the mark as
// well.
bool found(ADObject& object) { return !object.isNull() && object.size() > 0; }

bool missOrNegative(ADObject& object) { return !found(object) || object.attributeExists(VORN_NONEXIST); }

// Sets the attribute to values (present even when empty), marked changed.
void setValues(ADObject& object, const std::string& name, const std::list<std::string>& values) {
  object[name] = values;
}

// Sorting has to come first because unique() drops neighbouring repeats alone: b, a, b becomes a,
// b, b and then a, b. An absent attribute ends up present with an empty list.
void sortUnique(ADObject& object, const std::string& name) {
  std::list<std::string> values = valuesOf(object, name);
  values.sort();
  values.unique();
  setValues(object, name, values);
}

void append(ADObject& object, const std::string& name, const std::string& value) { object[name] += value; }

// Copies every value of name from cached when fresh has none and cached
// has one.
void copyMissing(ADObject& fresh, ADObject& cached, const std::string& name) {
  if (has(fresh, name) || !has(cached, name)) return;
  fresh[name] = cached[name].getValues();
}

// The DNS domain of a DN; "" when it has none.
std::string domainOf(const std::string& dn) {
  // A DN that cannot be turned into a domain is reported as an empty text here, so callers can use
  // the result in comparisons and as a map key without handling an exception.
  try {
    return DN::DNToDomain(dn);
  } catch (const VORNException&) {
    return std::string();
  }
}

std::string samText(ADObject& group) { return first(group, AD_GROUPNAME) + "@" + domainOf(first(group, AD_DN)); }

std::string samKey(ADObject& group) { return toUpper(SAM_PREFIX + samText(group)); }
std::string upnKey(ADObject& group) { return toUpper(UPN_PREFIX + samText(group)); }

// The order of the configured list is kept, and it matters: indexOf returns the first domain that
// has a match. A null list gives an empty vector, which switches the preferred-domain lookup off.
std::vector<std::string> preferredDomains() {
  std::vector<std::string> domains;
  const ValueListPtr list = Props()->getValueList(PN::VORND_PREFERRED_LOGIN_DOMAINS, "");
  if (list) domains.assign(list->begin(), list->end());
  return domains;
}

// Written with release order after the index pointers are set and read with acquire order before
// they are used, so a thread that sees true also sees the finished pointers without taking the
// lock.
std::atomic<bool> g_indexesMade{false};
AttributeList g_attributes;
AttributeList g_userAndGroupAttributes;

// Records that no group has this attribute value, using the binding of the joined domain, since a
// UNIX name or gid names no domain itself. The result is a null handle when there is no agent or
// no binding, and then nothing is recorded.
ADObject negativeEntry(const std::string& attribute, const std::string& value) {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return none();
  VARedarBinding* binding = agent->getBinding(agent->getJoinedDomain());
  return binding != nullptr ? binding->storeNegative(AD_GROUP_CATEGORY, attribute, value) : none();
}

}  // namespace

// ---- the singleton

GroupObjectHelper::GroupObjectHelper() : ObjectHelper(AD_GROUP_CATEGORY) { m_lookUpCategory = AD_GROUP_CATEGORY; }

GroupObjectHelper::~GroupObjectHelper() {}

// May be called repeatedly: the shared indexes are created by the first call, and a later one just
// copies the pointers into the members of the instance it is called on. Every helper instance thus
// works on the same two indexes.
void GroupObjectHelper::bindIndexes() {
  Lock guard(gAccess);
  static std::unique_ptr<GuidIndex> idOwner;
  static std::unique_ptr<GuidIndex> nameOwner;
  if (gGroupIDIndex == nullptr) {
    idOwner.reset(new GuidIndex("gid"));
    gGroupIDIndex = idOwner.get();
  }
  if (gGroupNameIndex == nullptr) {
    nameOwner.reset(new GuidIndex("gname"));
    gGroupNameIndex = nameOwner.get();
  }
  m_idIndex = gGroupIDIndex;
  m_nameIndex = gGroupNameIndex;
  // This must stay the last step. A reader that finds the flag set skips the lock, so the pointers
  // have to be in place before it.
  g_indexesMade.store(true, std::memory_order_release);
}

GuidIndex* GroupObjectHelper::idIndex() {
  // The flag covers the shared pointers and the second test covers this instance, whose own
  // pointers may still be null although another instance has opened the indexes.
  if (!g_indexesMade.load(std::memory_order_acquire) || m_idIndex == nullptr) bindIndexes();
  return gGroupIDIndex;
}

GuidIndex* GroupObjectHelper::nameIndex() {
  if (!g_indexesMade.load(std::memory_order_acquire) || m_nameIndex == nullptr) bindIndexes();
  return gGroupNameIndex;
}

const EnvSlot<GroupObjectHelper> GROUP_OBJECT_HELPER("GroupObjectHelper");

GroupObjectHelper* GroupObjectHelper::getInstance() {
  // An instance placed in the slot takes precedence, and it is returned before the lock is taken
  // and before the regular helper is created.
  if (GroupObjectHelper* standIn = GROUP_OBJECT_HELPER.get()) return standIn;
  Lock guard(gAccess);
  static std::unique_ptr<GroupObjectHelper> owner;
  // The indexes open on first use (as the user helper's do): asking whether
  // the helper is populating must not open files.
  if (!owner) owner.reset(new GroupObjectHelper());
  return owner.get();
}

// ---- attribute lists

const char** GroupObjectHelper::getAttributes() {
  if (!g_attributes.empty()) return g_attributes.data();
  std::vector<const char*> zoneNames;
  // The zone attributes are collected before gAccess is taken, so the call into the zone hierarchy
  // does not run under this lock. Another thread may fill the list in the meantime, which is why
  // it is tested again once the lock is held.
  ZoneHierarchy::getInstance()->addZoneAttributes(AD_GROUP_CATEGORY, zoneNames);
  Lock guard(gAccess);
  if (!g_attributes.empty()) return g_attributes.data();
  std::vector<const char*> names;
  names.reserve(19);
  for (const char** generic = ADObjectHelper::getAttributes(); generic != nullptr && *generic != nullptr; ++generic)
    names.push_back(*generic);
  static const char* const OWN[] = {"sAMAccountName", "groupType",   "canonicalName",
                                    "primaryGroupToken", "description", "msDS-AzLDAPQuery"};
  names.insert(names.end(), std::begin(OWN), std::end(OWN));
  names.insert(names.end(), zoneNames.begin(), zoneNames.end());
  addCustomAttributes(names, "group");
  g_attributes.fillIfEmpty(names);
  return g_attributes.data();
}

// Joins the principal attributes and the group attributes into one list for searches whose answer
// may hold both kinds of object. Both source lists are obtained before the lock because
// getAttributes takes gAccess itself. The loops run to a null pointer, so a source list has to end
// with one.
const char** GroupObjectHelper::getUserAndGroupAttributes() {
  if (!g_userAndGroupAttributes.empty()) return g_userAndGroupAttributes.data();
  const char** principals = UserObjectHelper::getPrincipalAttributes();
  const char** groups = getAttributes();
  Lock guard(gAccess);
  if (!g_userAndGroupAttributes.empty()) return g_userAndGroupAttributes.data();
  std::vector<const char*> names;
  names.reserve(54);
  for (const char** p = principals; *p != nullptr; ++p) names.push_back(*p);
  const size_t principalCount = names.size();
  for (const char** g = groups; *g != nullptr; ++g) {
    bool held = false;
    // Compares the text and not the pointers, since equal names may come from different arrays.
    // The comparison respects case and covers the principal names alone, so a group attribute is
    // left out just when a principal attribute has the same spelling.
    for (size_t i = 0; i < principalCount && !held; ++i) held = std::string(names[i]) == *g;
    if (!held) names.push_back(*g);
  }
  g_userAndGroupAttributes.fillIfEmpty(names);
  return g_userAndGroupAttributes.data();
}

// Both lists are dropped together because the second one contains the first; resetting just the
// group list would leave the joined list with the old names. The next call of either getter builds
// its list again.
void GroupObjectHelper::resetAttributes() {
  Lock guard(gAccess);
  g_attributes.reset();
  g_userAndGroupAttributes.reset();
}

// ---- working groups: one list per thread (a single thread has one list)

std::list<std::string>& GroupObjectHelper::getWorkingGroups() {
  // Being thread-local, the stack needs no lock, and a background refresh does not see the groups
  // that another thread is working on. Entries are pushed and popped by the WorkingGroup guard in
  // _fetchGrpUsers.
  static thread_local std::list<std::string> list;
  return list;
}

void GroupObjectHelper::pushWorkingGroup(const std::string& dn) { getWorkingGroups().push_back(dn); }

void GroupObjectHelper::popWorkingGroup() {
  std::list<std::string>& list = getWorkingGroups();
  if (!list.empty()) list.pop_back();
}

// ---- small slots

int GroupObjectHelper::getExpireAge() { return readAge(PN::VORND_CACHE_EXPIRES, 3600, ".group"); }

// Also serves as the lower limit for a forced member refresh: expiredMembers honours kForceMembers
// when the list is older than this age, so repeated forced requests do not each cause a rebuild.
int GroupObjectHelper::getRefreshAge() { return readAge(PN::VORND_CACHE_REFRESH, 5, ".group"); }

bool GroupObjectHelper::isExtendable() { return true; }

bool GroupObjectHelper::hasRequiredAttrs(ADObject& group) {
  return has(group, VORN_GROUPNAME) && has(group, VORN_GID);
}

// Puts a blank before each missing name, so the text can be appended directly to a message. It is
// empty exactly when hasRequiredAttrs returns true.
std::string GroupObjectHelper::missingRequiredAttrs(ADObject& group) {
  std::string missing;
  if (!has(group, VORN_GROUPNAME)) missing += " " + VORN_GROUPNAME;
  if (!has(group, VORN_GID)) missing += " " + VORN_GID;
  return missing;
}

bool GroupObjectHelper::expired(ADObject& group, int* cacheOps) {
  return ObjectHelper::expired(group, getExpireAge(), getRefreshAge(), cacheOps);
}

void GroupObjectHelper::dump() {
  ::printf("GroupObjectHelper nameIndex:%d idIndex:%d\n", static_cast<int>(nameIndex()->size()),
           static_cast<int>(idIndex()->size()));
}

IDLookUp* GroupObjectHelper::getIDLookUp() { return static_cast<IDLookUp*>(getInstance()); }

// Looks the id up by its decimal text, the same form gidKey produces when a group is indexed, so a
// gid held as "0x64" is found by the number 100.
Guid GroupObjectHelper::lookupID(uint32_t id) { return idIndex()->get(std::to_string(id)); }

ADObject GroupObjectHelper::getFirst(Index index, std::string& key) {
  // The walk can be the first use of the helper, and the indexes open on demand, so they are
  // opened here before the base class goes through them.
  bindIndexes();
  return IDLookUp::getFirst(index, key);
}

ADObject GroupObjectHelper::getNext(Index index, const std::string& key, std::string& nextKey) {
  bindIndexes();
  return IDLookUp::getNext(index, key, nextKey);
}

// ---- carrying member lists over and their expiry

void GroupObjectHelper::preserveCachedAttrs(ADObject& group, ADObject& cached, int* /*cacheOps*/) {
  carryOver(group, cached);
}

// Keeps member lists that a newly read group lacks but the cached copy has, so that rereading the
// group does not throw away an expansion. Values in fresh win over cached ones. What may be
// carried depends on two tests: whether both copies have the same non-empty USN, and whether both
// agree on the membership override.
void GroupObjectHelper::carryOver(ADObject& fresh, ADObject& cached) {
  if (cached.isNull() || fresh.isNull()) return;
  const std::string freshUsn = first(fresh, AD_USN_CHANGED);
  const std::string cachedUsn = first(cached, AD_USN_CHANGED);
  if (!freshUsn.empty() && freshUsn == cachedUsn) {
    // A computer list is carried over just when the cached group has no sub groups. A change in a
    // nested group does not alter this group's USN, so equal USNs say nothing about a list that
    // was partly built from nested groups.
    if (!has(cached, VORN_SUB_GROUPS)) copyMissing(fresh, cached, VORN_COMPUTER_MEMBERS);
    fresh.setIndexed(cached.isIndexed());
    copyMissing(fresh, cached, VORN_SUB_GROUPS);
  }
  for (const std::string& name : {VORN_GROUP_MEMBERS_DN, VORN_GROUP_MEMBERS_OVRD, VORN_EXPANDED_AD_MEMBERS,
                                  std::string(MEMBERSHIP_ACQUIRED), std::string(MEMBER)})
    copyMissing(fresh, cached, name);
  // When one copy has its membership overridden and the other does not, their UNIX lists come from
  // different sources. Returning here leaves the UNIX list and its timestamp out of the fresh
  // object, so the list is treated as not fetched yet.
  if (isTrue(fresh, MEMBERSHIP_OVER) != isTrue(cached, MEMBERSHIP_OVER)) return;
  for (const std::string& name : {VORN_GROUP_MEMBERS, std::string(MEMBERSHIP_OVER),
                                  std::string(UNIX_MEMBERSHIP_ACQUIRED)})
    copyMissing(fresh, cached, name);
}

// Returns true when the chosen list must be fetched again. The causes are tested in this order:
// caching disabled, a refresh demanded for the group, a list older than the moment at which all
// objects were expired, a forced refresh, and last the plain age. The first four can demand a
// refresh although the list is younger than its expiry age.
bool GroupObjectHelper::expiredMembers(ADObject& group, int* cacheOps, bool adList) {
  const long long adAcquired = timeOf(group, MEMBERSHIP_ACQUIRED);
  const long long unixAcquired = timeOf(group, UNIX_MEMBERSHIP_ACQUIRED);
  const long long now = static_cast<long long>(::time(nullptr));
  const int adAge = static_cast<int>(now - adAcquired);
  const int unixAge = static_cast<int>(now - unixAcquired);
  const int refresh = getRefreshAge();
  int expires = readAge(PN::VORND_CACHE_EXPIRES, 3600, ".group");
  // The membership setting overrides the general group expiry, which serves as its default. With
  // 3600 seconds in force, a list aged 3600 is still good and one aged 3601 has expired.
  expires = static_cast<int>(
      Props()->getTime(PN::VORND_CACHE_EXPIRES + ".group.membership", 's', static_cast<unsigned>(expires)));
  VORN_LOG(logger(), Logger::TRACE,
           "Group expired members %s: acquired(AD):%lld acquired(UNIX):%lld age(AD):%d age(UNIX):%d  expires:%d  "
           "refresh:%d",
           first(group, AD_DN).c_str(), adAcquired, unixAcquired, adAge, unixAge, expires, refresh);
  const char* why = nullptr;
  const long long all = static_cast<long long>(allObjectsExpired());
  // From here on just one of the two timestamps counts: the AD stamp for a request for the AD
  // list, otherwise the UNIX stamp. One list can therefore be fresh while the other is due.
  const long long acquired = adList ? adAcquired : unixAcquired;
  const int age = adList ? adAge : unixAge;
  const char* kind = adList ? "AD" : "UNIX";
  std::string text;
  if (expires < 0) {
    why = "Group expired members: caching disabled";
  } else if (mustRefresh(group)) {
    why = "Group expired members: trosk";
  } else if (acquired != 0 && all != 0 && acquired < all) {
    text = std::string("Group expired members: trosk (") + kind + ")";
  } else if ((flagsOf(cacheOps) & kForceMembers) && age > refresh) {
    text = std::string("Group expired members: user forced (") + kind + ")";
  } else if (acquired != 0) {
    if (age <= expires) return false;
    text = std::string("Group expired members: expired (") + kind + ")";
  } else {
    text = std::string("Group expired members: first time (") + kind + ")";
  }
  if (why != nullptr) text = why;
  VORN_LOG(logger(), Logger::TRACE, "%s", text.c_str());
  return true;
}

// ---- indexes

std::string GroupObjectHelper::gidKey(const std::string& gid) {
  // Base 0 accepts decimal, hexadecimal and octal text: "0x64" and "100" both give the key "100",
  // while "0100" gives "64". Text without a leading number gives "0".
  return std::to_string(static_cast<uint32_t>(std::strtoul(gid.c_str(), nullptr, 0)));
}

// The name index mixes UNIX names, canonical names and the prefixed account keys. This tells the
// UNIX names apart: they carry neither prefix and contain no slash, which a canonical name does.
bool GroupObjectHelper::isNameKey(const std::string& key) {
  return key.compare(0, 6, SAM_PREFIX) != 0 && key.compare(0, 6, UPN_PREFIX) != 0 &&
         key.find('/') == std::string::npos;
}

bool GroupObjectHelper::isUnixNameKey(const std::string& key) { return isNameKey(key); }

// Makes a group reachable by its gid, its UNIX name, its canonical name and its account name with
// domain; attributes without a value are skipped. clearIndexes has to remove what is written here,
// so a new kind of key must be added in both places.
void GroupObjectHelper::index(ADObject& group) {
  group.isValid();
  const std::string dn = first(group, AD_DN);
  VORN_LOG(logger(), Logger::TRACE, "Create index for %s", dn.c_str());
  const Guid guid = group.guid();
  const std::string gid = first(group, VORN_GID);
  if (!gid.empty()) {
    const std::string key = gidKey(gid);
    VORN_LOG(logger(), Logger::TRACE, "Create index for %s - %s", dn.c_str(), key.c_str());
    idIndex()->put(key, guid);
  }
  for (const std::string& name : {VORN_GROUPNAME, AD_CANONICAL_NAME}) {
    const std::string value = first(group, name);
    if (value.empty()) continue;
    VORN_LOG(logger(), Logger::TRACE, "Create index for %s - %s", dn.c_str(), value.c_str());
    nameIndex()->put(value, guid);
  }
  if (has(group, AD_GROUPNAME)) {
    VORN_LOG(logger(), Logger::TRACE, "Create index for %s - %s", dn.c_str(),
             (SAM_PREFIX + samText(group)).c_str());
    nameIndex()->put(samKey(group), guid);
    // The second account key is written just when the setting is on, but clearIndexes erases it
    // regardless of the setting, so a key made while it was on does not outlive the group after it
    // is turned off.
    if (Props()->getBool(PN::VORND_CACHE_UPN_INDEX, false)) {
      VORN_LOG(logger(), Logger::TRACE, "Create index for %s - %s", dn.c_str(),
               (UPN_PREFIX + samText(group)).c_str());
      nameIndex()->put(upnKey(group), guid);
    }
  }
}

// The keys are derived from the values in the object passed in. To remove the entries of a group
// that has changed, pass the old copy; with the new one, the keys under the former name or gid
// would stay.
void GroupObjectHelper::clearIndexes(ADObject& group) {
  group.isValid();
  const std::string dn = first(group, AD_DN);
  VORN_LOG(logger(), Logger::TRACE, "clearIndexes %s", dn.c_str());
  const std::string gid = first(group, VORN_GID);
  if (!gid.empty()) {
    idIndex()->erase(gidKey(gid));
    VORN_LOG(logger(), Logger::TRACE, "clearIndexes %s - %s", dn.c_str(), gidKey(gid).c_str());
  }
  for (const std::string& name : {VORN_GROUPNAME, AD_CANONICAL_NAME}) {
    const std::string value = first(group, name);
    if (value.empty()) continue;
    VORN_LOG(logger(), Logger::TRACE, "clearIndexes %s - %s", dn.c_str(), value.c_str());
    nameIndex()->erase(value);
  }
  if (has(group, AD_GROUPNAME)) {
    VORN_LOG(logger(), Logger::TRACE, "clearIndexes %s - %s", dn.c_str(), samKey(group).c_str());
    nameIndex()->erase(samKey(group));
    // A renamed group must not stay reachable by its old name.
    nameIndex()->erase(upnKey(group));
  }
}

// The new object is ignored on purpose: the entries to remove are those made from the old values.
void GroupObjectHelper::clearIndexes(ADObject& /*group*/, ADObject& old) { clearIndexes(old); }

void GroupObjectHelper::unindex(ADObject& group) { clearIndexes(group); }

// Both indexes are emptied under the cache flush lock, and the state then says Incomplete, since
// an empty index no longer covers the groups that exist.
void GroupObjectHelper::clearAllIndexes() {
  Lock guard(gCacheFlushMutex);
  idIndex()->clear();
  nameIndex()->clear();
  setIndexState(Incomplete);
}

// Decides whether the index entries of the cached group must be rewritten. The gid and the UNIX
// name are compared before the USN is looked at, because they can come from a zone extension and
// then change without changing the group's own USN. The names held by the group itself are
// compared last, when the USNs do not already show them to be the same.
bool GroupObjectHelper::indexChanged(ADObject& cached, ADObject& fresh) {
  bool changed;
  if (first(cached, VORN_GID) != first(fresh, VORN_GID) ||
      first(cached, VORN_GROUPNAME) != first(fresh, VORN_GROUPNAME)) {
    changed = true;
  } else if (mustRefresh(cached) || mustRefresh(fresh) ||
             (has(cached, AD_USN_CHANGED) && has(fresh, AD_USN_CHANGED) &&
              first(cached, AD_USN_CHANGED) == first(fresh, AD_USN_CHANGED))) {
    changed = false;
  } else {
    changed = first(cached, AD_CANONICAL_NAME) != first(fresh, AD_CANONICAL_NAME) ||
              first(cached, AD_GROUPNAME) != first(fresh, AD_GROUPNAME);
  }
  VORN_LOG(logger(), Logger::TRACE, "indexing for %s changed? %s", first(fresh, AD_DN).c_str(),
           changed ? "YES" : "NO");
  return changed;
}

// Completes a newly read group before it is used or stored. The order matters: the zone extension
// supplies the UNIX name and gid, carryOver then brings in the cached lists and perhaps the
// indexed mark, and indexChanged can compare the two copies correctly only after that.
void GroupObjectHelper::prepare(ADObject& group, ADObject& cached, int* cacheOps) {
  group.isValid();
  if (group.attributeExists(VORN_NONEXIST) || group.attributeExists(VORN_IS_FAKEOBJECT)) return;
  const int ops = flagsOf(cacheOps);
  // A group that is not a security group gets no UNIX data. A missing groupType reads as 0 and
  // ends here too. If a cached copy exists and the new one is to be stored, the old index entries
  // go first, so the group cannot be found by a UNIX name it no longer has.
  if (intOf(group, AD_GROUP_TYPE) >= 0) {
    if (!cached.isNull() && group.getCache() == nullptr && (ops & kStore)) clearIndexes(cached);
    return;
  }
  VORN_LOG(logger(), Logger::DEBUG, "prepare %s, cacheOps %x, new usn %s, old usn %s", first(group, AD_DN).c_str(),
           static_cast<unsigned>(ops), first(group, AD_USN_CHANGED).c_str(),
           cached.isNull() ? "none" : first(cached, AD_USN_CHANGED).c_str());
  // A temporary note for extendObject that is taken off again right after the call, so it does not
  // become part of the group that is stored.
  group["_ExtensionsFilter"] = 4;
  ZoneHierarchy::getInstance()->extendObject(group, cacheOps);
  group.erase("_ExtensionsFilter");
  genNtlmName(group);
  if (cached.isNull()) return;
  carryOver(group, cached);
  // Index entries are touched only when the result will be stored. Clearing the indexed mark,
  // which carryOver may just have copied from the cached group, makes the group count as not yet
  // indexed under its new keys.
  if ((ops & kStore) && indexChanged(cached, group)) {
    VORN_LOG(logger(), Logger::TRACE, "re-writing indexes for group %s", first(group, AD_CN).c_str());
    clearIndexes(cached);
    group.setIndexed(false);
  } else if (group.isIndexed()) {
    VORN_LOG(logger(), Logger::TRACE, "using existing indexes for group %s", first(group, AD_CN).c_str());
  }
}

Guid GroupObjectHelper::indexOf(const std::string& name) {
  const bool upnIndex = Props()->getBool(PN::VORND_CACHE_UPN_INDEX, false);
  const std::vector<std::string> preferred = preferredDomains();
  const bool bare = name.find('@') == std::string::npos;
  if (upnIndex && !preferred.empty() && bare) {
    for (const std::string& domain : preferred) {
      const std::string key = toUpper(UPN_PREFIX + name + "@" + domain);
      const Guid guid = nameIndex()->get(key);
      if (guid != Guid()) {
        VORN_LOG(logger(), Logger::TRACE, "found group object with index:%s", key.c_str());
        return guid;
      }
    }
    // There is no fallback to the plain name in this mode: a bare name that no preferred domain
    // has is a miss, even if a group is indexed under that name as it stands.
    return Guid();
  }
  // The name as given comes first, which finds UNIX and canonical names. A miss on a name with "@"
  // is then tried as an account name with domain.
  Guid guid = nameIndex()->get(name);
  if (guid == Guid() && !bare) guid = nameIndex()->get(toUpper(SAM_PREFIX + name));
  return guid;
}

// Sets the NTLM style name, made of the domain's NTLM name, the schema's separator and the account
// name, unless the group already has one. If a part is missing, the domain is not in the map, or
// the domain is blocked, the attribute stays unset and the rest of the group is unaffected.
void GroupObjectHelper::genNtlmName(ADObject& group) {
  if (has(group, VORN_NTLM_USERNAME)) return;
  const std::string sam = first(group, AD_GROUPNAME);
  const std::string dn = first(group, AD_DN);
  if (sam.empty() || dn.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "Missing group attribute(s): SAM=%s DN=%s", sam.c_str(), dn.c_str());
    return;
  }
  const std::string domain = domainOf(dn);
  if (domain.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "Can not resolve domain from DN=%s", dn.c_str());
    return;
  }
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return;
  NtlmDomainMap* map = agent->getNtlmDomainMap();
  const std::string ntlm = map != nullptr ? map->getNtlmName(domain) : std::string();
  if (ntlm.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "Group's NTLM domain name unknown: DN=%s Domain=%s", dn.c_str(),
             domain.c_str());
    return;
  }
  if (agent->isNtlmBlocked(domain)) {
    VORN_LOG(logger(), Logger::DEBUG, "Group's NTLM domain name (%s) is blocked", domain.c_str());
    return;
  }
  group[VORN_NTLM_USERNAME] = ntlm + ExtSchema::getNameSeparator() + sam;
}

// Builds a host-like name from the account name and the domain of the DN, cutting the account name
// at its first "$": "PC1$" in ex.com gives "PC1.ex.com". computerName uses it for computers that
// have no DNS name.
std::string GroupObjectHelper::getSAMAcctWithDomain(ADObject& object, const std::string& dflt) {
  std::string name = trim(first(object, AD_GROUPNAME));
  const size_t dollar = name.find('$');
  if (dollar != std::string::npos) name.erase(dollar);
  std::string domain;
  try {
    domain = DN::DNToDomain(first(object, AD_DN));
    // An empty domain is raised as an exception so that it takes the same path as a DN that cannot
    // be parsed, and both end with the default domain.
    if (domain.empty()) VORN_THROW(BadDataException, 0, "%s has no domain components", first(object, AD_DN).c_str());
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::DEBUG, "Failed to determine domain from DN (error:%s), use domain '%s' instead.",
             e.what(), dflt.c_str());
    domain = dflt;
  }
  return name + "." + domain;
}

// ---- finders

ADObject GroupObjectHelper::findGroupBySamAccountName(const std::string& name, int* cacheOps) {
  const int ops = flagsOf(cacheOps);
  VORN_LOG(logger(), Logger::TRACE, "findGroupBySamAccountName: name=%s cacheOps=0x%x", name.c_str(),
           static_cast<unsigned>(ops));
  ADAgent* agent = getADAgent(false, true);
  std::string account = name;
  std::string domain;
  if (agent != nullptr) agent->parseName(account, domain);
  // Has to be noted before the joined domain is filled in below. It records that the caller named
  // no domain, and just then is the global catalog also passed to the search.
  const bool noDomain = domain.empty();
  if (noDomain && agent != nullptr) domain = agent->getJoinedDomain();
  if (ops & kUseCache) {
    // The index is asked with the account and domain joined, so a bare name is looked up in the
    // joined domain. If the index knows the group but the agent's find yields nothing, the search
    // below still runs.
    const Guid guid = getInstance()->getIDLookUp()->indexOf(account + "@" + domain);
    if (guid != Guid() && agent != nullptr) {
      ADObject cached = agent->find(guid, getAttributes(), cacheOps);
      if (found(cached)) return cached;
    }
  }
  if (agent == nullptr) return none();
  VARedarBinding* binding = agent->getBinding(domain);
  ADObject result = agent->findbyAttr(binding, noDomain ? agent->getGCBinding() : nullptr, AD_GROUP_CATEGORY,
                                      AD_GROUPNAME, account, false, cacheOps, getAttributes(), false);
  if (found(result)) return result;
  VORN_LOG(logger(), Logger::DEBUG, "Can't find group '%s'", name.c_str());
  // A miss is recorded just when the caller both reads and writes the cache. The two bits are
  // tested together because a test for a nonzero result would be satisfied by one of them.
  if ((ops & (kUseCache | kStore)) == (kUseCache | kStore) && binding != nullptr)
    return binding->storeNegative(AD_GROUP_CATEGORY, AD_GROUPNAME, account);
  return none();
}

ADObject GroupObjectHelper::findGroupByCanonicalName(const std::string& name, int* cacheOps) {
  return findByCanonicalName(name, AD_GROUP_CATEGORY, cacheOps, getAttributes());
}

ADObject GroupObjectHelper::findGroupByADName(const std::string& name, int* cacheOps) {
  if (name.find('/') != std::string::npos) return findGroupByCanonicalName(name, cacheOps);
  return findGroupBySamAccountName(name, cacheOps);
}

// Looks for a group with this UNIX name. With autoPrivate set, a miss is followed by a search for
// a user of the same name whose uid equals the gid; such a user's private group is either a group
// already known or one built on the spot. A name with a slash is a canonical name and gives no
// result here.
ADObject GroupObjectHelper::findGroupByUnixName(const std::string& name, bool autoPrivate, int* cacheOps) {
  const int ops = flagsOf(cacheOps);
  ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, nullptr);
  if (schema == nullptr || !schema->supportsUnixObjects()) {
    VORN_LOG(logger(), Logger::TRACE, "Schema %s does not support Unix objects",
             schema != nullptr ? schema->getSchemaName().c_str() : "");
    return none();
  }
  if (name.find('/') != std::string::npos) return none();
  ADObject result = none();
  // A negative entry is stored only after a lookup that raised nothing: a
  // failed bind or zone load must not make a real group vanish.
  bool failed = false;
  try {
    result = getInstance()->findByUnixName(name, cacheOps);
  } catch (const VORNException& e) {
    failed = true;
    VORN_LOG(logger(), Logger::DEBUG, "findGroupByUnixName %s: %s%s", name.c_str(), e.what(),
             isServerDownError(&e) ? " (server down)" : "");
    result = none();
  }
  if (!found(result) && autoPrivate) {
    // For a user "jo" with uid and gid 500, the group with gid 500 is the answer if it is also
    // named "jo". If it is named "staff", it hides the private group and the lookup stays a miss.
    // If there is no such group, one is built from the user.
    ADObject user = UserObjectHelper::getInstance()->findUserByUnixName(name, cacheOps, true);
    if (found(user) && !user.attributeExists(VORN_NONEXIST) && first(user, VORN_UNIXNAME) == name &&
        intOf(user, VORN_UID) == intOf(user, VORN_GID)) {
      // autoPrivate is false here, as it is in the matching call in findGroupByGID. The two
      // finders call each other, and without this they could go back and forth for a private group
      // that does not exist yet.
      ADObject group = getInstance()->findGroupByGID(static_cast<uint32_t>(intOf(user, VORN_GID)), false, cacheOps);
      if (found(group) && !group.attributeExists(VORN_NONEXIST)) {
        if (first(group, VORN_GROUPNAME) == name) {
          VORN_LOG(logger(), Logger::DEBUG, "Found auto private group %s(%d) is %s", name.c_str(),
                   intOf(group, VORN_GID), group.attributeExists(VORN_IS_FAKEOBJECT) ? "fake" : " not fake");
          result = group;
        } else {
          VORN_LOG(logger(), Logger::INFO, "findByName: Group %s(%d) hides private group for User %s(%d)",
                   first(group, VORN_GROUPNAME).c_str(), intOf(group, VORN_GID), name.c_str(),
                   intOf(user, VORN_UID));
        }
      } else {
        result = makeAutoPrivateGroup(user);
      }
    }
  }
  const std::string unixName = first(result, VORN_GROUPNAME);
  // The schema can rule out a UNIX name even after a group was found or built. The result then
  // counts as a miss and may be recorded as one below.
  if (!unixName.empty() && schema->ignoreUnixName(unixName, 1)) result = none();
  // A lookup without autoPrivate does not prove that no private group exists, so it must not leave
  // a negative entry that would hide one from later callers.
  if (!found(result) && autoPrivate && (ops & (kUseCache | kStore)) == (kUseCache | kStore) && !failed)
    return negativeEntry(VORN_GROUPNAME, name);
  return result;
}

ADObject GroupObjectHelper::findGroupByGID(uint32_t gid, bool autoPrivate, int* cacheOps) {
  const int ops = flagsOf(cacheOps);
  ADObject result = none();
  bool failed = false;
  try {
    result = findByUnixID(gid, cacheOps);
  } catch (const VORNException& e) {
    failed = true;
    VORN_LOG(logger(), Logger::DEBUG, "findGroupByGID %u: %s%s", gid, e.what(),
             isServerDownError(&e) ? " (server down)" : "");
    result = none();
  }
  if (found(result)) return result;
  char local[1024];
  // A private group is considered only when the local group lookup returns nonzero for this gid.
  // The user is then looked up with the gid as the uid, so a match needs uid and gid to be the
  // same number.
  if (autoPrivate && LocalGroupNameByGid(static_cast<gid_t>(gid), local, sizeof local) != 0) {
    ADObject user = UserObjectHelper::getInstance()->findUserByUID(static_cast<int32_t>(gid), cacheOps);
    if (found(user) && !user.attributeExists(VORN_NONEXIST) &&
        static_cast<uint32_t>(intOf(user, VORN_GID)) == gid) {
      const std::string name = first(user, VORN_UNIXNAME);
      ADObject group = findGroupByUnixName(name, false, cacheOps);
      if (found(group) && !group.attributeExists(VORN_NONEXIST)) {
        // The group found by the user's name may have another gid. In that case it hides the
        // private group, and the request for this gid remains a miss.
        if (static_cast<uint32_t>(intOf(group, VORN_GID)) == gid) {
          VORN_LOG(logger(), Logger::DEBUG, "Found auto private group %s is %s", name.c_str(),
                   group.attributeExists(VORN_IS_FAKEOBJECT) ? "fake" : " not fake");
          result = group;
        } else {
          VORN_LOG(logger(), Logger::INFO, "findByGID: Group %s(%d) hides private group for User %s(%d)",
                   first(group, VORN_GROUPNAME).c_str(), intOf(group, VORN_GID), name.c_str(),
                   intOf(user, VORN_UID));
        }
      } else {
        result = makeAutoPrivateGroup(user);
      }
    }
    if (found(result)) return result;
  }
  if (autoPrivate && (ops & (kUseCache | kStore)) == (kUseCache | kStore) && !failed)
    return negativeEntry(VORN_GID, std::to_string(gid));
  return result;
}

// A bare name is tried as a UNIX name first and then as an account name; a name with "/" or "@" is
// tried in the opposite order. missOrNegative makes a negative entry from the first lookup count
// as a miss, so it does not block the second.
ADObject GroupObjectHelper::findGroupByName(const std::string& name, bool autoPrivate, int* cacheOps) {
  ADObject result = none();
  if (name.find('/') == std::string::npos && name.find('@') == std::string::npos) {
    result = findGroupByUnixName(name, autoPrivate, cacheOps);
    if (missOrNegative(result)) result = findGroupBySamAccountName(name, cacheOps);
  } else {
    result = findGroupByADName(name, cacheOps);
    if (missOrNegative(result)) result = findGroupByUnixName(name, autoPrivate, cacheOps);
  }
  return result;
}

// Builds a group in memory for a user whose private group is not in the directory. Name, gid and
// the sole member come from the user. The group is stored in the cache the user came from, if
// there is one, which lets later lookups find it.
ADObject GroupObjectHelper::makeAutoPrivateGroup(ADObject& user) {
  user.isValid();
  const std::string userDn = first(user, AD_DN);
  ADObject group(PRIVATE_GROUP_CN + userDn);
  Guid guid;
  ::uuid_generate(guid.data());
  group.setGuid(guid);
  group.setAcquired(user.getAcquired());
  std::string sid = user.sid().isEmpty() ? std::string() : user.sid().toString();
  // Replaces the third character of the SID text, which is the revision: the "1" in
  // "S-1-5-21-...". The group's SID thus differs from the user's own while keeping the rest
  // recognisable. The length test keeps the replacement inside the text.
  if (sid.size() >= 3) sid.replace(2, 1, WELL_KNOWN_SID::FAKE_SID_REVISION);
  if (!sid.empty()) group.setSID(sid);
  group[AD_GROUPNAME] = first(user, AD_GROUPNAME);
  group["objectCategory"] = "CN=" + AD_GROUP_CATEGORY + "," + AD_CATEGORY_SCHEMA + "," + domainOf(userDn);
  // The same value as DOMAIN_LOCAL_SECURITY. It is negative, so the checks that pass over groups
  // with groupType >= 0 treat this one as a security group.
  group[AD_GROUP_TYPE] = -2147483644;
  group[AD_CANONICAL_NAME] = DN::canonicalFromDN(group.dn());
  group[AD_PRIMARY_GROUP_TOKEN] = 65535;
  group[VORN_GROUPNAME] = first(user, VORN_UNIXNAME);
  group[VORN_GID] = intOf(user, VORN_GID);
  group[VORN_GROUP_MEMBERS] = first(user, VORN_UNIXNAME);
  group[VORN_GROUP_MEMBERS_DN] = userDn;
  if (isTrue(user, "_UnixnameOver")) group[VORN_GROUP_MEMBERS_OVRD] = first(user, "_OverriddenName");
  group[MEMBER] = DN::makeExtendedDN(user.guid().data(), user.sid(), userDn);
  // The mark keeps the group out of directory work: _chkMemberRefresh reports it as up to date,
  // and the functions that fetch users and computers return without reading members from the
  // directory.
  group[VORN_IS_FAKEOBJECT] = "TRUE";
  group["_server"] = first(user, "_server");
  VornCache* cache = user.getCache();
  if (cache != nullptr) cache->store(group);
  return group;
}

// ---- AIX group attributes and inheritance

AixGroupExtendedAttributes::AixGroupExtendedAttributes() {
  // The two flags of a row are named by position here: first becomes multiValued and second
  // becomes localOnly when the row is applied below.
  struct Row {
    const char* name;
    const char* vornName;
    int kind;
    bool first;
    bool second;
    const char* dflt;
  };
  static const Row ROWS[] = {{"aix.admin", "_Admin", 1, false, false, "false"},
                             {"aix.adms", "_Adms", 2, true, false, ""},
                             {"aix.dce_export", "_Dce_export", 1, false, false, NO_DEFAULT_VALUE},
                             {"aix.efs_initialks_mode", "_Efs_ks_mode", 2, false, false, NO_DEFAULT_VALUE},
                             {"aix.efs_keystore_access", "_Efs_ks_access", 2, false, false, NO_DEFAULT_VALUE},
                             {"aix.registry", "_Registry", 2, false, true, NO_DEFAULT_VALUE}};
  for (const Row& row : ROWS) {
    // A reference to the table's own entry, so the assignments change the attribute in place.
    ExtendedAttribute& a = getExtendedAttribute(row.name);
    a.vornName = row.vornName;
    a.kind = row.kind;
    a.multiValued = row.first;
    a.localOnly = row.second;
    a.defaultValue = row.dflt;
  }
  addExtendedAttribute("aix.efs_keystore_algo", "_Efs_ks_algo", 2, false, false);
  addExtendedAttribute("aix.projects", "_Projects", 2, true, false);
}

// The table is built on the first call, which the language makes safe between threads, and is
// returned as const, so callers can walk it without a lock.
const AixGroupExtendedAttributes& AixGroupExtendedAttributes::Instance() {
  static const AixGroupExtendedAttributes table;
  return table;
}

// Fills in the AIX attributes the group lacks from one level of the hierarchy and leaves existing
// values alone. It returns true only if each attribute in the table is present afterwards, meaning
// that nothing is left to take from a further level.
bool GroupObjectHelper::mergeAixExtendedAttr(ADObject& group, ADObject& level) {
  bool result = true;
  for (const auto& row : AixGroupExtendedAttributes::Instance()) {
    const std::string& name = row.second.vornName;
    if (!has(group, name)) {
      if (has(level, name))
        group[name] = level[name].getValues();
      else
        result = false;
    }
    VORN_LOG(logger(), Logger::DEBUG, "merged aix group extended attr %s", name.c_str());
  }
  return result;
}

// Fills gaps in the group from one level; values already there win. The result is true when the
// name, the gid and "_Required" are all present, along with the AIX attributes if their
// inheritance is on. For a group with just a name and a level with just a gid, the gid is taken
// and the result is false, because "_Required" is still missing.
bool GroupObjectHelper::mergeInheritableAttrs(ADObject& group, ADObject& level) {
  if (logger() && logger()->isEnabled(Logger::TRACE)) {
    const int depth = has(level, "_depth") ? intOf(level, "_depth") : -1;
    for (const std::string& name : {VORN_GROUPNAME, VORN_GID, std::string("_Required")})
      if (has(level, name) && !has(group, name))
        VORN_LOG(logger(), Logger::TRACE, "Taking %s (%s) from depth %d", name.c_str(), first(level, name).c_str(),
                 depth);
  }
  bool result = false;
  if (has(group, VORN_GROUPNAME)) {
    result = true;
  } else if (has(level, VORN_GROUPNAME)) {
    group[VORN_GROUPNAME] = level[VORN_GROUPNAME].getValues();
    result = true;
  }
  for (const std::string& name : {VORN_GID, std::string("_Required")}) {
    if (has(group, name)) continue;
    if (has(level, name))
      group[name] = level[name].getValues();
    else
      result = false;
  }
  if (Props()->getBool("aix.group.inherit.attrs", false)) {
    // The merge runs on a line of its own so that it takes place even when result is already
    // false. Written as the right side of the && it would be skipped, and the group would miss
    // attributes this level has.
    const bool aix = mergeAixExtendedAttr(group, level);
    result = result && aix;
  }
  return result;
}

// Takes inherited values off again so that a later merge can set them, because
// mergeInheritableAttrs does not replace a value that is present. The AIX attributes are removed
// under the same setting that controls their merging.
void GroupObjectHelper::removeInheritableAttrs(ADObject& group) {
  for (const char* name :
       {"_UnixName", "_Gid", "_UnixnameOver", "_MembershipOver", "_OverriddenName", "_OverriddenId"})
    group.erase(name);
  if (Props()->getBool("aix.group.inherit.attrs", false))
    for (const auto& row : AixGroupExtendedAttributes::Instance()) group.erase(row.second.vornName);
}

// ---- member refresh decisions

int GroupObjectHelper::batchSize() {
  const int size = Props()->getInt("kelvard.fetch.object.count", 100);
  if (size >= 1) return size;
  // A batch of no values would never advance.
  VORN_LOG(logger(), Logger::WARN, "kelvard.fetch.object.count %d is below 1, using 100", size);
  return 100;
}

// Returns 0 when the list can be used as it is, 1 when it has to be fetched before use, and 2 when
// it exists but is out of date. checkMembershipRefresh relies on the difference: for 2 it may
// answer with the old list and refresh in the background, for 1 it cannot.
int GroupObjectHelper::_chkMemberRefresh(ADObject& group, int* cacheOps, bool adList) {
  group.isValid();
  const std::string list = adList ? VORN_EXPANDED_AD_MEMBERS : VORN_GROUP_MEMBERS;
  const char* kind = adList ? "AD" : "UNIX";
  const std::string dn = first(group, AD_DN);
  const std::string category = group.category();
  if (category.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "ChkMemberRefresh %s: Partial object", dn.c_str());
    return 1;
  }
  ADObjAssert(group, category == AD_GROUP_CATEGORY, "group.category() == AD_GROUP_CATEGORY", __FILE__, __LINE__);
  if (group.attributeExists(VORN_IS_FAKEOBJECT)) {
    VORN_LOG(logger(), Logger::TRACE, "ChkMemberRefresh %s: Fake object", dn.c_str());
    return 0;
  }
  // An override replaces the UNIX list alone, so that list does not age here. The AD list of the
  // same group still goes through the checks below.
  if (!adList && isTrue(group, MEMBERSHIP_OVER)) {
    VORN_LOG(logger(), Logger::TRACE, "ChkMemberRefresh %s: overridden", dn.c_str());
    return 0;
  }
  if (!group.attributeExists(list)) {
    VORN_LOG(logger(), Logger::DEBUG, "ChkMemberRefresh %s: no members (%s)", dn.c_str(), kind);
    return 1;
  }
  if (getInstance()->expiredMembers(group, cacheOps, adList)) {
    VORN_LOG(logger(), Logger::DEBUG, "ChkMemberRefresh %s: expired (%s)", dn.c_str(), kind);
    return 2;
  }
  VORN_LOG(logger(), Logger::TRACE, "ChkMemberRefresh %s: up to date (%d %s members)", dn.c_str(),
           static_cast<int>(group[list].size()), kind);
  return 0;
}

// Builds a filter that matches an entry just as long as its USN is the one given, so an object
// that changed or was deleted is missing from the answer. One entry gives
// "(&(distinguishedName=CN=A,DC=x)(uSNChanged=10))", and two or more are joined with "(|". The DN
// is escaped because it may contain characters that have a meaning in a filter.
std::string GroupObjectHelper::usnFilter(const std::vector<std::pair<std::string, std::string>>& batch) {
  std::string filter;
  for (const auto& entry : batch)
    filter += "(&(distinguishedName=" + DN::escapeLdapValue(entry.first) + ")(uSNChanged=" + entry.second + "))";
  if (batch.size() >= 2) filter = "(|" + filter + ")";
  return filter;
}

// Tests whether an expanded membership still holds without reading it again. The group and its sub
// groups are searched by DN and known USN; if each one is found, nothing has changed and the
// result is false. Whatever cannot be proved, such as missing lists or a sub group that is not in
// the cache, gives true.
bool GroupObjectHelper::subGroupsNeedRefresh(ADObject& group, int* cacheOps) {
  const std::string dn = first(group, AD_DN);
  if (!Props()->getBool("kelvard.group.membership.subgroup.usncheck", true)) {
    VORN_LOG(logger(), Logger::DEBUG, "sub group USN check is turned off.");
    return true;
  }
  // A request for the AD side alone does not need the UNIX list, so its absence does not force a
  // refetch in that case.
  if (flagsOf(cacheOps) & kCarryOnly) {
    if (!group.attributeExists(VORN_SUB_GROUPS)) {
      VORN_LOG(logger(), Logger::DEBUG, "group %s has not expanded sub groups yet, need refetch.", dn.c_str());
      return true;
    }
  } else if (!group.attributeExists(VORN_SUB_GROUPS) || !group.attributeExists(VORN_GROUP_MEMBERS)) {
    VORN_LOG(logger(), Logger::DEBUG, "group %s has not fetched group members or sub groups yet, need refetch.",
             dn.c_str());
    return true;
  }
  // Without an agent or its cache nothing can prove the lists still hold.
  ADAgent* agent = getADAgent(false, true);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  if (cache == nullptr) return true;
  const std::list<std::string> subGroups = valuesOf(group, VORN_SUB_GROUPS);
  VORN_LOG(logger(), Logger::DEBUG, "subGroupsNeedRefresh group %s and its %d sub group(s)", dn.c_str(),
           static_cast<int>(subGroups.size()));
  std::map<std::string, std::vector<ADObject>> byDomain;
  for (const std::string& sub : subGroups) {
    ADObject cached = cache->fetch(ADObjectHelper::getInstance()->indexOf(sub));
    if (missOrNegative(cached)) {
      VORN_LOG(logger(), Logger::DEBUG, "group %s sub group %s not in cache, need refetch.", dn.c_str(),
               sub.c_str());
      return true;
    }
    // Grouped by domain in lower case because a search goes through the binding of one domain, and
    // spellings that differ in case must end up in the same group.
    byDomain[toLower(domainOf(first(cached, AD_DN)))].push_back(cached);
  }
  // The group itself is checked along with its sub groups; otherwise a change to its own direct
  // members would go unnoticed.
  byDomain[toLower(domainOf(dn))].push_back(group);
  const bool ignoreBlocked = Props()->getBool("kelvard.group.ignore.blocked.domain.members", false);
  const char** attributes = getAttributesForCategory(AD_GROUP_CATEGORY);
  const size_t size = static_cast<size_t>(batchSize());
  for (auto& entry : byDomain) {
    if (ignoreBlocked && NetworkState::isDomainBlocked(entry.first)) {
      VORN_LOG(logger(), Logger::DEBUG, "ignore usnchanged check for subgroup from blocked domain: %s",
               entry.first.c_str());
      // Objects of a blocked domain are passed over, so they count as unchanged and do not force a
      // rebuild while the domain cannot be asked.
      continue;
    }
    VARedarBinding* binding = agent->getBinding(entry.first);
    std::vector<ADObject>& objects = entry.second;
    for (size_t start = 0; start < objects.size(); start += size) {
      std::vector<std::pair<std::string, std::string>> batch;
      for (size_t i = start; i < objects.size() && i < start + size; ++i) {
        const Int64 usn = objects[i].getUsn();
        // The number held by the object comes first; the attribute text is used when that number
        // is 0.
        const std::string text = usn != Int64(0) ? usn.toString() : first(objects[i], AD_USN_CHANGED);
        batch.emplace_back(first(objects[i], AD_DN), text);
      }
      const std::string filter = usnFilter(batch);
      VORN_LOG(logger(), Logger::TRACE, "subGroupsNeedRefresh filter %s.", filter.c_str());
      int ops = kCarryOnly;
      ADObjectList found = binding->search(filter, "", attributes, 2, 0, &ops, false, false);
      const int foundCount = found.isNull() ? 0 : static_cast<int>(found.size());
      // An answer shorter than the batch means that at least one group no longer has its known
      // USN: 3 asked and 2 found is one change. Which group it was does not matter, since the
      // whole expansion is redone.
      if (foundCount != static_cast<int>(batch.size())) {
        VORN_LOG(logger(), Logger::DEBUG, "group %s found %d sub groups changed", dn.c_str(),
                 static_cast<int>(batch.size()) - foundCount);
        return true;
      }
    }
  }
  VORN_LOG(logger(), Logger::DEBUG, "group %s no sub groups change found", dn.c_str());
  return false;
}

// Stamps the lists as acquired now and writes them to the cache. The AD lists are part of each
// call, the UNIX lists and their stamp just when unixUpdated is set, so an AD-only rebuild does
// not make old UNIX lists look new. The stamps are also set in memory when there is no cache.
void GroupObjectHelper::updateGroupMembersAttr(ADObject& group, VornCache* cache, bool unixUpdated) {
  const long long now = static_cast<long long>(::time(nullptr));
  group[MEMBERSHIP_ACQUIRED] = now;
  std::vector<std::string> names = {MEMBERSHIP_ACQUIRED, MEMBER, VORN_EXPANDED_AD_MEMBERS, VORN_SUB_GROUPS};
  if (unixUpdated) {
    group[UNIX_MEMBERSHIP_ACQUIRED] = now;
    names.insert(names.end(),
                 {UNIX_MEMBERSHIP_ACQUIRED, VORN_GROUP_MEMBERS, VORN_GROUP_MEMBERS_DN, VORN_GROUP_MEMBERS_OVRD});
  }
  VORN_LOG(logger(), Logger::DEBUG, "updateGroupMembersAttr %s: AD Acquired=%lld UNIX Acquired:%lld  UnixUpdated=%s",
           first(group, AD_DN).c_str(), timeOf(group, MEMBERSHIP_ACQUIRED), timeOf(group, UNIX_MEMBERSHIP_ACQUIRED),
           unixUpdated ? "yes" : "no");
  if (cache != nullptr) cache->storeUpdateAttrs(group, names, false);
}

namespace {
std::string hexFlags(int flags) {
  char text[16];
  ::snprintf(text, sizeof text, "%x", static_cast<unsigned>(flags));
  return text;
}
}  // namespace

// The job keeps the GUID and DN, not the group, so that run() works on the state the cache has by
// then. The flags are part of the key, so requests for one group with different flags have
// different keys. The due time is now.
RefreshMembers::RefreshMembers(ADObject& group, int cacheOps) : m_cacheOps(cacheOps) {
  group.isValid();
  m_dn = first(group, AD_DN);
  m_guid = group.guid();
  m_key = "MemberRefresh: " + m_dn + " ops:0x" + hexFlags(cacheOps);
  dueTime = ::time(nullptr);
}

// Returns false when the second run queue is not there. The caller must then refresh the group
// itself, as checkMembershipRefresh does.
bool GroupObjectHelper::scheduleMemberRefresh(ADObject& group, int* cacheOps) {
  TimeQueue* queue = RunQueue::getTimeQueue(SECOND_RUN_QUEUE, false);
  if (queue == nullptr) return false;
  queue->post(QueueAblePtr(new RefreshMembers(group, flagsOf(cacheOps))));
  return true;
}

// Builds one search filter for a batch of members. Two plain DNs with groupsOnly give
// "(&(objectCategory=Group)(|(distinguishedName=A)(distinguishedName=B)))". By SID, the SID
// history is searched as well, so an account that received a new SID is still found by its former
// one. An empty batch gives an empty filter.
std::string GroupObjectHelper::memberFilter(const std::list<std::string>& entries, bool groupsOnly, bool bySid) {
  if (entries.empty()) return std::string();
  std::string filter;
  for (const std::string& entry : entries) {
    const std::string plain = DN::stripExtendedDN(entry);
    if (bySid)
      filter += "(|(objectSid=" + plain + ")(sidHistory=" + plain + "))";
    else
      filter += "(distinguishedName=" + DN::escapeLdapValue(plain) + ")";
  }
  if (entries.size() >= 2) filter = "(|" + filter + ")";
  if (groupsOnly) filter = "(&(objectCategory=Group)" + filter + ")";
  return filter;
}

// Searches for one batch and returns a list that is not null, even without entries, without a
// binding or without an answer. The flags are copied before kComplete53 is added, so the caller's
// flags stay as they were.
ADObjectList GroupObjectHelper::fetchGroupMembers(VARedarBinding* binding, const std::list<std::string>& entries,
                                                  int* cacheOps, bool groupsOnly, bool bySid) {
  const char** attributes = groupsOnly ? getAttributes() : getUserAndGroupAttributes();
  ADObjectList result(true);
  if (!entries.empty() && binding != nullptr) {
    int ops = flagsOf(cacheOps);
    if (!(ops & kCarryOnly)) ops |= kComplete53;
    ADObjectList answer =
        binding->search(memberFilter(entries, groupsOnly, bySid), "", attributes, 2, 0, &ops, false, false);
    if (!answer.isNull()) result = answer;
  }
  VORN_LOG(markerLogger(), Logger::DEBUG, "fetchGroupMembers found %d/%d members", static_cast<int>(result.size()),
           static_cast<int>(entries.size()));
  return result;
}

// ---- member visibility and member searches

namespace {
std::string principalDN(ADObject& object) { return sam::SamReader::getPrincipalDN(object); }
}  // namespace

// Rebuilds the three UNIX lists from the SIDs in the expanded AD list, taking the users from the
// cache. It serves when the membership has not changed but the visibility of users may have. A
// user who is not cached, has no UNIX name or is not visible is left out, and the acquisition
// stamps are not touched.
void GroupObjectHelper::updateGroupUsersVisibility(ADObject& group, int* cacheOps) {
  ADAgent* agent = getADAgent(false, true);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  if (cache == nullptr) return;
  group[VORN_GROUP_MEMBERS] = std::list<std::string>();
  group[VORN_GROUP_MEMBERS_DN] = std::list<std::string>();
  group[VORN_GROUP_MEMBERS_OVRD] = std::list<std::string>();
  for (const std::string& value : valuesOf(group, VORN_EXPANDED_AD_MEMBERS)) {
    try {
      // A text that is not a SID raises an exception, which is caught for each value separately,
      // so one bad entry does not stop the rest.
      const SID sid(value);
      ADObject user = cache->fetch(ADObjectHelper::getInstance()->indexOfSid(sid));
      if (!found(user)) {
        VORN_LOG(logger(), Logger::DEBUG, "update visible: sid notin cache %s", sid.toString().c_str());
        continue;
      }
      const std::string unixName = first(user, VORN_UNIXNAME);
      if (unixName.empty()) {
        VORN_LOG(logger(), Logger::DEBUG, "update visible: not a unix user");
        continue;
      }
      if (user.category() != AD_USER_CATEGORY) {
        VORN_LOG(logger(), Logger::DEBUG, "update visible: %s not a user", unixName.c_str());
        continue;
      }
      if (ZoneHierarchy::getInstance()->isUserVisible(user, cacheOps)) {
        append(group, VORN_GROUP_MEMBERS, unixName);
        append(group, VORN_GROUP_MEMBERS_DN, principalDN(user));
        if (isTrue(user, "_UnixnameOver")) append(group, VORN_GROUP_MEMBERS_OVRD, first(user, "_OverriddenName"));
        VORN_LOG(logger(), Logger::DEBUG, "update visible: adding unix member %s", unixName.c_str());
      } else {
        VORN_LOG(logger(), Logger::DEBUG, "update visible: not visible: user %s sysright %d visible 0x%x",
                 unixName.c_str(), intOf(user, "_SysRights"), static_cast<unsigned>(intOf(user, "_ZoneVisible")));
      }
    } catch (const std::exception&) {
      VORN_LOG(logger(), Logger::DEBUG, "update visible:  bad ext DN %s", value.c_str());
    }
  }
  for (const std::string& name : {VORN_GROUP_MEMBERS, VORN_GROUP_MEMBERS_DN, VORN_GROUP_MEMBERS_OVRD})
    sortUnique(group, name);
  cache->storeUpdateAttrs(group, {VORN_GROUP_MEMBERS, VORN_GROUP_MEMBERS_DN, VORN_GROUP_MEMBERS_OVRD}, false);
}

// Finds which members have UNIX data, searching at each zone depth for users first and then for
// groups. The results come back in two ways: where extensions are separate objects, the member
// values go to dns and the caller must still fetch them; where the data sits on the member itself,
// the object goes to objects. A member found at one depth is not asked for again deeper down.
void GroupObjectHelper::searchMembersExtObj(VARedarBinding* binding, const std::list<std::string>& members,
                                            std::list<std::string>& dns, ADObjectList& objects, int* cacheOps) {
  if (members.empty()) return;
  std::list<std::string> work = members;
  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  const int deepest = zones->getSchemaDepth(nullptr);
  std::set<std::string> userTargets;
  std::vector<ADObject> collected;
  for (int pass = 0; pass < 2; ++pass) {
    const int kind = pass == 0 ? 1 : 4;
    const char* label = pass == 0 ? "User" : "Group";
    for (int depth = 0; depth <= deepest; ++depth) {
      ExtSchema* schema = zones->getSchema(static_cast<unsigned>(depth), nullptr);
      if (schema == nullptr) continue;
      ADObjectList answer(true);
      if (!work.empty()) {
        std::list<std::string> asked(work.begin(), work.end());
        ADObjectList got = schema->getExtensionObjects(asked, binding, cacheOps, kind);
        if (!got.isNull()) answer = got;
      }
      const bool separate = schema->hasSeparateExtensions();
      for (ADObject& extension : answer) {
        const std::string target = separate ? first(extension, "_ManagedBy") : first(extension, AD_DN);
        if (target.empty()) continue;
        for (auto it = work.begin(); it != work.end(); ++it) {
          // The values in work may be extended DNs that carry more than the plain DN, so the
          // target is searched for inside the value and not compared with it.
          if (it->find(target) == std::string::npos) continue;
          if (separate)
            dns.push_back(*it);
          else
            collected.push_back(extension);
          work.erase(it);
          // The erase has made the iterator invalid, so the loop must end here; one value is
          // settled per extension object.
          break;
        }
        if (pass == 0) userTargets.insert(target);
      }
      VORN_LOG(logger(), Logger::DEBUG, "Found %ld ext %s objects at depth: %d", static_cast<long>(answer.size()),
               label, depth);
    }
    // Values that belong to users already found are taken out before the group pass, including a
    // second value for the same user, so they are not searched for again as groups.
    if (pass == 0) {
      for (const std::string& target : userTargets) {
        VORN_LOG(logger(), Logger::DEBUG, "getlist size %ld", static_cast<long>(work.size()));
        work.remove_if([&target](const std::string& entry) { return entry.find(target) != std::string::npos; });
      }
    }
  }
  dns.sort();
  dns.unique();
  for (ADObject& object : collected) object.isValid();
  // Sorting by GUID puts copies of one object next to each other, and the loop below keeps the
  // first of each run. The sort is stable, so that is the copy found first. Objects collected as
  // B, A, B are returned as A and the earlier B.
  std::stable_sort(collected.begin(), collected.end(),
                   [](const ADObject& a, const ADObject& b) { return a.guid() < b.guid(); });
  for (size_t i = 0; i < collected.size(); ++i)
    if (i == 0 || collected[i].guid() != collected[i - 1].guid()) objects.insert(objects.end(), collected[i]);
}

// A directory does not list the users of a primary group in the group's "member" attribute; the
// link is the user's primaryGroupID, which equals the group's primaryGroupToken. The users are
// therefore searched by that number, page by page, and added to the same lists as ordinary
// members.
void GroupObjectHelper::addPrimaryGroupUsers(VARedarBinding* binding, ADObject& group, const std::string& target,
                                             int* cacheOps) {
  const std::string token = first(group, AD_PRIMARY_GROUP_TOKEN);
  if (token.empty() || binding == nullptr) return;
  const std::string pageText = Props()->getProperty("kelvard.paged.search.max", "");
  const int pageSize = pageText.empty() ? 100 : static_cast<int>(std::strtol(pageText.c_str(), nullptr, 10));
  const std::string filter = "(primaryGroupID=" + token + ")";
  int ops = 7 | (flagsOf(cacheOps) & kCarryOnly);
  VORN_LOG(logger(), Logger::DEBUG, "Finding users that have %s as their primary group, token %s",
           first(group, AD_DN).c_str(), token.c_str());
  PagedObjectList cursor = binding->pagedSearch(pageSize, filter, "", UserObjectHelper::getAttributes(), 2, 0, &ops,
                                                true, false);
  ADAgent* agent = getADAgent(false, true);
  while (cursor) {
    // Tested once per page, since a large group can take many pages. The exception leaves the
    // expansion altogether, and fetchGroupUsers puts the old lists back.
    if (agent != nullptr && agent->isShuttingDown()) VORN_THROW(SystemException, -1, "shutting down");
    if (!cursor->objects.isNull()) {
      for (ADObject& user : cursor->objects) {
        append(group, VORN_EXPANDED_AD_MEMBERS, user.sid().toString());
        VORN_LOG(logger(), Logger::DEBUG, "adding AD member %s of primary group", first(user, AD_DN).c_str());
        const std::string unixName = first(user, VORN_UNIXNAME);
        // A user without a UNIX name has been added to the AD list above and does not appear in
        // the UNIX lists.
        if (unixName.empty()) continue;
        append(group, target, unixName);
        append(group, VORN_GROUP_MEMBERS_DN, principalDN(user));
        if (isTrue(user, "_UnixnameOver")) append(group, VORN_GROUP_MEMBERS_OVRD, first(user, "_OverriddenName"));
        VORN_LOG(logger(), Logger::DEBUG, "adding unix member %s because of primary group", unixName.c_str());
      }
    }
    if (cursor->lastPage) break;
    binding->nextPage(cursor, cacheOps);
  }
}

// ---- membership fetching

namespace {

// Removes the last working-groups entry on every way out.
struct WorkingGroup {
  explicit WorkingGroup(const std::string& dn) { GroupObjectHelper::pushWorkingGroup(dn); }
  ~WorkingGroup() { GroupObjectHelper::popWorkingGroup(); }
  // A copy would pop the stack a second time and remove the entry of an outer group.
  WorkingGroup(const WorkingGroup&) = delete;
  WorkingGroup& operator=(const WorkingGroup&) = delete;
};

bool inList(const std::list<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

void throwIfShuttingDown(ADAgent* agent) {
  if (agent != nullptr && agent->isShuttingDown()) VORN_THROW(SystemException, -1, "shutting down");
}

// The cached object of a "member" value by the GUID it holds (a GUID text
// or the "<GUID=" part of an extended DN); an empty handle without one.
ADObject cachedMember(VornCache* cache, const std::string& value) {
  Guid guid;
  try {
    guidFromAnyString(value, guid.data());
  } catch (const VORNException&) {
    return none();
  }
  return cache != nullptr && guid != Guid() ? cache->fetch(guid) : none();
}

// The text of a SID's domain part: the domain SID of a domain account, else
// the SID without its last sub-authority ("S-1-5" for "S-1-5-11").
std::string domainPart(const SID& sid) {
  const SID domain = sid.domainSID();
  if (!domain.isEmpty()) return domain.toString();
  const std::string text = sid.toString();
  const size_t dash = text.rfind('-');
  // The limit keeps at least the start of the SID text: in "S-1" the last dash is at position 1,
  // so the text is returned whole.
  return dash != std::string::npos && dash > 2 ? text.substr(0, dash) : text;
}

// Domain local groups have effect in their own domain only, so those of another domain give no
// users or computers here. Without an agent, the group's domain is compared with an empty text.
bool isDomainLocalOfOtherDomain(ADObject& group, ADAgent* agent) {
  return intOf(group, AD_GROUP_TYPE) == DOMAIN_LOCAL_SECURITY &&
         domainOf(first(group, AD_DN)) != (agent != nullptr ? agent->getJoinedDomain() : std::string());
}

// The member lists of a group without its UNIX lists, for the cache.
ADObject withoutUnixLists(ADObject& group) {
  // Works on a clone so that the caller's group keeps its lists. Leaving out the sub group list is
  // also what brings about a full rebuild later: subGroupsNeedRefresh returns true for a group
  // without one.
  ADObject copy = group.clone();
  for (const std::string& name : {VORN_GROUP_MEMBERS, VORN_GROUP_MEMBERS_DN, VORN_GROUP_MEMBERS_OVRD, VORN_SUB_GROUPS})
    copy.erase(name);
  return copy;
}

}  // namespace

// Guards the expansion done by _fetchGrpUsers. When disconnected it returns false with the lists
// untouched. If the expansion throws, the group is set back to the copy taken before, so no
// half-built lists remain, and the exception goes on to the caller. This holds at each level of
// nesting, because nested groups come through here too.
bool GroupObjectHelper::fetchGroupUsers(ADObject& group, std::list<std::string>& done, int* cacheOps) {
  const std::string dn = first(group, AD_DN);
  VORN_LOG(markerLogger(), Logger::DEBUG, "FetchGroupUsers Begin: %s (cacheOps=%x)", dn.c_str(),
           static_cast<unsigned>(flagsOf(cacheOps)));
  ADAgent* agent = getADAgent(false, true);
  // No agent counts as disconnected: there is no binding to expand through.
  const bool connected = agent != nullptr && agent->isStarted() && agent->getDCBinding() != nullptr &&
                         agent->getDCBinding()->getState() != ADHealingBinding::Disconnected;
  if (!connected) {
    VORN_LOG(markerLogger(), Logger::DEBUG, "FetchGroupUsers Skip (disconnected): %s", dn.c_str());
    return false;
  }
  ADObject saved = group.clone();
  try {
    const bool rebuilt = _fetchGrpUsers(group, done, cacheOps);
    VORN_LOG(markerLogger(), Logger::DEBUG, "FetchGroupUsers End: %s", dn.c_str());
    return rebuilt;
  } catch (const VORNException& e) {
    VORN_LOG(markerLogger(), Logger::DEBUG, "FetchGroupUsers Fail: %s (%s). Using old lists.", dn.c_str(), e.what());
    group = saved;
    throw;
  }
}

// Expands a group into flat lists of UNIX names, principal DNs, SIDs and sub groups. Members that
// are fresh in the cache are merged at once; the rest are fetched in batches, first from the
// group's own domain, then from other domains, then from foreign forests. done is shared by the
// whole recursion and holds the DNs already visited. The result is true only if the members were
// really expanded.
bool GroupObjectHelper::_fetchGrpUsers(ADObject& group, std::list<std::string>& done, int* cacheOps) {
  if (group.attributeExists(VORN_IS_FAKEOBJECT)) return false;
  const int ops = flagsOf(cacheOps);
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return false;
  VornCache* cache = agent->getDCCache();
  const std::string dn = group.dn();
  const std::string domain = toLower(domainOf(dn));
  VARedarBinding* binding = agent->getBinding(domain);
  ADObjectHelper* adHelper = ADObjectHelper::getInstance();
  // Entered before any member is looked at, so that a group which contains itself through others
  // is recognised and the recursion ends.
  done.push_back(dn);
  WorkingGroup working(dn);
  VORN_LOG(logger(), Logger::DEBUG, "Fetching members of %s (cacheOps=%x)", dn.c_str(), static_cast<unsigned>(ops));

  // With an override, the UNIX lists do not come from the directory's members. Just the two stamps
  // are renewed and stored with the lists as they are.
  if (isTrue(group, MEMBERSHIP_OVER)) {
    updateGroupMembersAttr(group, cache, true);
    return false;
  }
  group.deSerialize(false);
  // If neither the group nor its sub groups have changed, the lists are kept and their stamps
  // moved to now, which saves the whole expansion. kRefreshAge bypasses this test and forces a
  // rebuild.
  if (!(ops & kRefreshAge) && !subGroupsNeedRefresh(group, cacheOps)) {
    if (ops & kStore) {
      const long long now = static_cast<long long>(::time(nullptr));
      group[MEMBERSHIP_ACQUIRED] = now;
      group[UNIX_MEMBERSHIP_ACQUIRED] = now;
      VORN_LOG(logger(), Logger::DEBUG,
               "_fetchGrpUsers %s no sub group changes, update acquisition timestamps: AD Acquired=%lld UNIX "
               "Acquired:%lld",
               dn.c_str(), now, now);
      if (cache != nullptr) cache->storeUpdateAttrs(group, {MEMBERSHIP_ACQUIRED, UNIX_MEMBERSHIP_ACQUIRED}, false);
    }
    return false;
  }

  // A failed re-read of "member" leaves the values held; they are used in
  // memory, but no list built from them is written to the cache. The values
  // the failed read left in the group are not used: a ranged read that
  // failed part-way leaves only its first ranges there, and lists built from
  // those, stored as freshly acquired, would drop the other members from the
  // cached group for as long as it stays fresh.
  bool partialMembers = false;
  std::list<std::string> held = valuesOf(group, MEMBER);
  group.erase(MEMBER);
  try {
    int valueOps = 5;
    binding->getAttributeValues(group, MEMBER, true, &valueOps);
  } catch (const LDAPException& e) {
    // With the server down there is no point in continuing with old values; the exception leads to
    // the restore in fetchGroupUsers. Other LDAP errors are worked around below.
    if (isServerDownError(&e)) throw;
    if (held.empty()) {
      VORN_LOG(logger(), Logger::INFO,
               "getAttributeValues threw %s. No members to process for group %s.  Does this group still exist?",
               e.what(), dn.c_str());
      return false;
    }
    VORN_LOG(::getDiagLogger(logger()), Logger::DEBUG,
             "getAttributeValues threw %s. Continuing to process %d members for group %s", e.what(),
             static_cast<int>(held.size()), dn.c_str());
    group[MEMBER] = held;
    partialMembers = true;
  }

  // In an AD-only run the UNIX names are collected under a scratch name that is erased before the
  // group is stored, so the group's existing UNIX list is neither overwritten nor mixed with the
  // results.
  const std::string target = (ops & kCarryOnly) ? std::string("_ScratchMembers") : VORN_GROUP_MEMBERS;
  // The lists start empty because addMembersToGroup appends. Without this, members who have left
  // the group would remain from the previous expansion.
  for (const std::string& name : {target, VORN_GROUP_MEMBERS_DN, VORN_GROUP_MEMBERS_OVRD, VORN_EXPANDED_AD_MEMBERS,
                                  VORN_SUB_GROUPS})
    group[name] = std::list<std::string>();

  bool expanded = false;
  bool incomplete = false;
  if (isDomainLocalOfOtherDomain(group, agent)) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: is a domain local group from another domain, therefore no users",
             dn.c_str());
  } else {
    ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, nullptr);
    if (Props()->getBool("kelvard.get.primarygroup.membership", false) &&
        (schema == nullptr || schema->isObjectAllowed(group, DSObjectType_Group)))
      addPrimaryGroupUsers(binding, group, target, cacheOps);
    if (valuesOf(group, MEMBER).empty()) {
      VORN_LOG(logger(), Logger::DEBUG, "_fetchGrpUsers (%s) attr:%s has no members", dn.c_str(), MEMBER);
    } else {
      expanded = true;
      // Triage: fresh cached members are merged, the rest fetched.
      const bool ignoreBlocked = Props()->getBool("kelvard.group.ignore.blocked.domain.members", false);
      ADObjectList cachedMembers(true);
      std::vector<std::string> toFetch;
      std::list<std::string> kept;
      // Sorts the members into those merged from the cache and those to fetch. kept becomes the
      // new value of "member", so a value that is not put there disappears from the group: that
      // happens just to a member which the cache records as nonexistent.
      for (const std::string& value : valuesOf(group, MEMBER)) {
        const std::string plain = DN::stripExtendedDN(value);
        const std::string memberDomain = domainOf(plain);
        if (ignoreBlocked && NetworkState::isDomainBlocked(memberDomain)) {
          VORN_LOG(logger(), Logger::DEBUG, "ignore group member from blocked domain: %s", memberDomain.c_str());
          kept.push_back(value);
          continue;
        }
        // The member is a group visited earlier in this walk. It is not expanded again, so this
        // group may lack its members and is marked incomplete.
        if (inList(done, plain)) {
          VORN_LOG(logger(), Logger::DEBUG, "group %s skipping donegroup %s ", dn.c_str(), plain.c_str());
          incomplete = true;
          kept.push_back(value);
          continue;
        }
        ADObject cached = cachedMember(cache, value);
        if (found(cached)) {
          if (first(cached, AD_DN) == plain) {
            // Each member gets its own copy of the flags, so nothing the expiry checks do to them
            // reaches the next member. The member counts as fresh only if both the object and its
            // list pass; in an AD-only run the AD list is the one checked.
            int memberOps = ops;
            if (!adHelper->expired(cached, &memberOps) &&
                !adHelper->expiredMembers(cached, &memberOps, (ops & kCarryOnly) != 0)) {
              cachedMembers.insert(cachedMembers.end(), cached);
              kept.push_back(value);
              continue;
            }
          } else {
            // The GUID is known but under another DN, so the cached copy is out of date. The
            // member is kept and fetched again by the DN the group now gives.
            VORN_LOG(logger(), Logger::DEBUG, "Member(dn=%s) moved, new dn(%s)", first(cached, AD_DN).c_str(),
                     plain.c_str());
          }
        } else if (cache != nullptr) {
          ADObject byDn = cache->fetch(adHelper->indexOf(plain));
          if (!byDn.isNull() && byDn.attributeExists(VORN_NONEXIST)) {
            VORN_LOG(logger(), Logger::DEBUG, "Remove dn(%s) from members attribute, as member was deleted in AD.",
                     plain.c_str());
            continue;
          }
        }
        kept.push_back(value);
        toFetch.push_back(value);
      }
      group[MEMBER] = kept;
      if (!cachedMembers.empty() && addMembersToGroup(group, cachedMembers, done, target, cacheOps))
        incomplete = true;

      const size_t size = static_cast<size_t>(batchSize());
      const std::string lowerDomain = domain;
      // Works in batches so that a filter does not grow with the group: 250 members at a size of
      // 100 make batches of 100, 100 and 50. Shutdown is tested before each batch.
      for (size_t start = 0; start < toFetch.size(); start += size) {
        throwIfShuttingDown(agent);
        std::list<std::string> same;
        std::list<std::string> others;
        std::map<std::string, std::list<std::string>> byDomain;
        for (size_t i = start; i < toFetch.size() && i < start + size; ++i) {
          const std::string& value = toFetch[i];
          const std::string memberDomain = toLower(domainOf(DN::stripExtendedDN(value)));
          // A foreign security principal has a DN in the group's own domain but stands for an
          // account elsewhere, so it is handled with the other domains despite its DN.
          if (value.find(FSP_CONTAINER) == std::string::npos && memberDomain == lowerDomain) {
            same.push_back(value);
          } else {
            others.push_back(value);
            byDomain[memberDomain].push_back(value);
          }
        }
        try {
          std::list<std::string> left = same;
          bool searched = false;
          if (ops & kCarryOnly) {
            VORN_LOG(logger(), Logger::DEBUG,
                     "Just search AD member no extension needed, so skip searching for extension objects here... ");
          } else if (!same.empty()) {
            VORN_LOG(logger(), Logger::DEBUG, "search members' extension objects");
            std::list<std::string> dns;
            ADObjectList objects(true);
            searchMembersExtObj(binding, same, dns, objects, cacheOps);
            searched = true;
            ADObjectList fetched = fetchGroupMembers(binding, dns, cacheOps, false, false);
            if (addMembersToGroup(group, fetched, done, target, cacheOps)) incomplete = true;
            if (addMembersToGroup(group, objects, done, target, cacheOps)) incomplete = true;
            // Takes out what the extension search has settled, whether it was fetched through dns
            // or returned directly. What stays in left has no UNIX extension that was found.
            left.remove_if([&dns, &objects](const std::string& value) {
              const std::string plain = DN::stripExtendedDN(value);
              if (inList(dns, value)) return true;
              for (ADObject& o : objects)
                if (first(o, AD_DN) == plain) return true;
              return false;
            });
          }
          if (!left.empty()) {
            // searched decides what the remaining values are asked as. After an extension search,
            // groups alone are fetched, since a nested group can have members with UNIX data even
            // if it has none itself. Without that search, as in an AD-only run, users and groups
            // are both fetched.
            ADObjectList fetched = fetchGroupMembers(binding, left, cacheOps, searched, false);
            if (addMembersToGroup(group, fetched, done, target, cacheOps)) incomplete = true;
          }
        } catch (const VORNException& e) {
          VORN_LOG(logger(), Logger::DEBUG, "Pre-fetching extension objects failed, giving up.");
          throw;
        }

        // Other domains, then the foreign forests their principals name.
        std::list<std::string> passValues = others;
        std::map<std::string, std::list<std::string>> passMap = byDomain;
        // The first pass asks the other domains by DN. Foreign security principals found there
        // yield just a SID, so they are collected for a second pass that works with SIDs. The
        // second pass adds nothing to the next lists, and the loop ends.
        for (int pass = 0; pass < 2 && !passValues.empty() && !passMap.empty(); ++pass) {
          const char* label = pass == 0 ? "" : "foreign forest ";
          VORN_LOG(logger(), Logger::DEBUG, "fetching %d objects from other %sdomains, number of other %sdomains %d",
                   static_cast<int>(passValues.size()), label, label, static_cast<int>(passMap.size()));
          if (!(ops & kCarryOnly)) {
            try {
              ZoneHierarchy* zones = ZoneHierarchy::getInstance();
              const int deepest = zones->getSchemaDepth(nullptr);
              const std::list<std::string> asked(passValues.begin(), passValues.end());
              for (int depth = 0; depth <= deepest; ++depth) {
                ExtSchema* schema = zones->getSchema(static_cast<unsigned>(depth), nullptr);
                if (schema == nullptr) continue;
                // The returned objects are not used here; the calls run ahead of the member
                // fetches below. A failure is logged and the fetches go on without them.
                schema->getExtensionObjects(asked, binding, cacheOps, 1);
                schema->getExtensionObjects(asked, binding, cacheOps, 4);
              }
            } catch (const VORNException& e) {
              VORN_LOG(logger(), Logger::DEBUG, "Fetch of other %sdomain extension objects failed: %s", label,
                       e.what());
            }
          }
          std::list<std::string> nextValues;
          std::map<std::string, std::list<std::string>> nextMap;
          for (auto& entry : passMap) {
            if (pass == 0) {
              VORN_LOG(logger(), Logger::DEBUG, "fetching members of group from other %sdomain '%s'", label,
                       entry.first.c_str());
              VARedarBinding* other = agent->getBinding(entry.first);
              ADObjectList fetched = fetchGroupMembers(other, entry.second, cacheOps, false, false);
              ADObjectList rest(true);
              for (ADObject& object : fetched) {
                if (object.category() == AD_FSP_CATEGORY && !object.sid().isEmpty()) {
                  const std::string sid = object.sid().toString();
                  nextValues.push_back(sid);
                  // Grouped by the domain part of the SID, so that the members of one foreign
                  // domain are asked for together: "S-1-5-21-1-2-3-1104" goes under
                  // "S-1-5-21-1-2-3".
                  nextMap[domainPart(object.sid())].push_back(sid);
                } else {
                  rest.insert(rest.end(), object);
                }
              }
              if (addMembersToGroup(group, rest, done, target, cacheOps)) incomplete = true;
              continue;
            }
            // The domain map and the global catalog know a domain by the
            // SIDs of its accounts, never by the domain SID itself (whose
            // domain part would be one sub-authority short): the forest's
            // domain and trust direction are asked with a member's SID.
            const SID memberSid(entry.second.front());
            const std::string name = agent->domainFromSID(memberSid);
            // For a one-way outbound trust, the members are looked up singly by SID through the
            // agent and not with a batch search on the foreign domain's binding. If the domain is
            // not of that kind and has no known name, its members are skipped.
            if (agent->isOutBoundTrustSid(memberSid, 1)) {
              VORN_LOG(logger(), Logger::DEBUG, "Foreign forest SID %s is a one-way outbound trusted domain.",
                       entry.first.c_str());
              VORN_LOG(logger(), Logger::DEBUG, "fetching members of group from 1-way outbound trust domain.");
              ADObjectList answers(true);
              for (const std::string& sid : entry.second) {
                int findOps = ops | kComplete53;
                ADObject answer = agent->find(SID(sid), getUserAndGroupAttributes(), &findOps);
                if (found(answer)) answers.insert(answers.end(), answer);
              }
              if (addMembersToGroup(group, answers, done, target, cacheOps)) incomplete = true;
            } else if (name.empty()) {
              VORN_LOG(logger(), Logger::INFO, "Unable to determine foreign forest domain name from SID %s, skipping.",
                       entry.first.c_str());
            } else {
              VORN_LOG(logger(), Logger::DEBUG, "fetching members of group from other %sdomain '%s'", label,
                       entry.first.c_str());
              ADObjectList fetched = fetchGroupMembers(agent->getBinding(name), entry.second, cacheOps, false, true);
              if (addMembersToGroup(group, fetched, done, target, cacheOps)) incomplete = true;
            }
          }
          passValues.swap(nextValues);
          passMap.swap(nextMap);
        }
      }
    }
  }

  if (expanded) {
    for (const std::string& name : {target, VORN_GROUP_MEMBERS_DN, VORN_GROUP_MEMBERS_OVRD,
                                    VORN_EXPANDED_AD_MEMBERS, VORN_SUB_GROUPS})
      sortUnique(group, name);
    std::list<std::string> subGroups = valuesOf(group, VORN_SUB_GROUPS);
    // In a cycle, a nested group's list can bring this group's own DN back. It must not count as
    // its own sub group.
    subGroups.remove(dn);
    group[VORN_SUB_GROUPS] = subGroups;
    VORN_LOG(markerLogger(), Logger::DEBUG, "Put %d vorn users (%d ad members) into %s\n",
             static_cast<int>(valuesOf(group, target).size()),
             static_cast<int>(valuesOf(group, VORN_EXPANDED_AD_MEMBERS).size()), dn.c_str());
    if (incomplete) {
      group[INCOMPLETE] = "TRUE";
      VORN_LOG(logger(), Logger::DEBUG,
               "group %s is incompletely expanded as one of its direct sub group is traversed already", dn.c_str());
    }
    // The first entry in done is the group the walk began with. Suppose Top contains A and B, and
    // both contain C: C is expanded under A and skipped under B, so B is incomplete, but Top has
    // received C's members through A. A skipped group was visited somewhere below Top, so Top
    // drops the mark.
    if (!done.empty() && done.front() == dn) {
      group.erase(INCOMPLETE);
      VORN_LOG(logger(), Logger::DEBUG, "anyway group %s will be treated as expanded completely", dn.c_str());
    }
  }
  if (ops & kCarryOnly) group.erase("_ScratchMembers");
  if ((ops & kStore) && !partialMembers) {
    // An incomplete group is stored without its UNIX and sub group lists and without a new UNIX
    // stamp, so a later request for it on its own starts a real expansion. The group in memory
    // keeps its lists for the parent that is being built.
    if (expanded && isTrue(group, INCOMPLETE)) {
      VORN_LOG(logger(), Logger::DEBUG, "group %s is expanded incompletely, write partial object to cache",
               dn.c_str());
      ADObject copy = withoutUnixLists(group);
      updateGroupMembersAttr(copy, cache, false);
    } else {
      if (expanded) VORN_LOG(logger(), Logger::DEBUG, "group %s is expanded completely", dn.c_str());
      updateGroupMembersAttr(group, cache, !(ops & kCarryOnly));
    }
  }
  return expanded;
}

// Merges fetched or cached objects into the group's lists. Foreign security principals are first
// replaced by the account they stand for, nested groups are brought up to date and their flat
// lists added, and other members are added singly. The result is true when a nested group was
// skipped because it had been visited before. Duplicates are left in and removed later by
// _fetchGrpUsers.
bool GroupObjectHelper::addMembersToGroup(ADObject& group, ADObjectList& members, std::list<std::string>& done,
                                          const std::string& target, int* cacheOps) {
  if (members.isNull()) return false;
  const std::string groupDn = first(group, AD_DN);
  ADAgent* agent = getADAgent(false, true);
  bool incomplete = false;
  for (ADObject listed : members) {
    ADObject member = listed;
    std::string memberDn = first(member, AD_DN);
    if (member.category() == AD_FSP_CATEGORY) {
      ADObject answer = none();
      if (agent != nullptr && !member.sid().isEmpty())
        answer = agent->find(member.sid(), getUserAndGroupAttributes(), cacheOps);
      if (!found(answer)) {
        VORN_LOG(logger(), Logger::DEBUG, "Couldn't find group (%s) member (%s)", groupDn.c_str(), memberDn.c_str());
        continue;
      }
      VORN_LOG(logger(), Logger::DEBUG, "Adding foreign %s to group %s from AD", first(answer, AD_DN).c_str(),
               groupDn.c_str());
      member = answer;
      memberDn = first(member, AD_DN);
    }
    if (member.category() == AD_GROUP_CATEGORY) {
      if (inList(done, memberDn)) {
        // The nested group is in this group's flat list already, so its members have come in by
        // another route and nothing is missing.
        if (inList(valuesOf(group, VORN_SUB_GROUPS), memberDn)) continue;
        VORN_LOG(logger(), Logger::DEBUG, "group %s skipping subgroup %s ", groupDn.c_str(), memberDn.c_str());
        incomplete = true;
        continue;
      }
      VORN_LOG(logger(), Logger::DEBUG, "group %s adding subgroup %s", groupDn.c_str(), memberDn.c_str());
      // An outdated nested group is expanded here, and _fetchGrpUsers enters it into done. A group
      // that is current is not expanded, so it has to be entered here, or a second path to it
      // would not be noticed.
      if (_chkMemberRefresh(member, cacheOps, (flagsOf(cacheOps) & kCarryOnly) != 0) != 0)
        fetchGroupUsers(member, done, cacheOps);
      else
        done.push_back(memberDn);
      // The names come from the nested group's regular UNIX list even when target is the scratch
      // attribute, because a nested group erases its own scratch list before it returns.
      group[target] += valuesOf(member, VORN_GROUP_MEMBERS);
      for (const std::string& name : {VORN_GROUP_MEMBERS_DN, VORN_GROUP_MEMBERS_OVRD, VORN_EXPANDED_AD_MEMBERS,
                                      VORN_SUB_GROUPS})
        group[name] += valuesOf(member, name);
      append(group, VORN_SUB_GROUPS, memberDn);
      // The mark moves up directly on the group and not through the return value, which stands for
      // groups skipped at this level.
      if (isTrue(member, INCOMPLETE)) {
        group[INCOMPLETE] = "TRUE";
        VORN_LOG(logger(), Logger::DEBUG,
                 "group %s is incompletely expanded as one of its direct sub group is incompletely expanded",
                 groupDn.c_str());
      }
      continue;
    }
    const std::string sid = member.sid().isEmpty() ? std::string() : member.sid().toString();
    const std::string unixName = first(member, VORN_UNIXNAME);
    if (!unixName.empty()) {
      VORN_LOG(logger(), Logger::DEBUG, "group %s adding member %s", groupDn.c_str(), memberDn.c_str());
      append(group, target, unixName);
      VORN_LOG(logger(), Logger::DEBUG, "adding unix member %s", unixName.c_str());
      append(group, VORN_GROUP_MEMBERS_DN, principalDN(member));
      if (isTrue(member, "_UnixnameOver")) {
        append(group, VORN_GROUP_MEMBERS_OVRD, first(member, "_OverriddenName"));
        VORN_LOG(logger(), Logger::DEBUG, "user %s is overridden to %s", unixName.c_str(),
                 first(member, "_OverriddenName").c_str());
      } else {
        VORN_LOG(logger(), Logger::DEBUG, "user %s is not overridden", unixName.c_str());
      }
    } else {
      VORN_LOG(logger(), Logger::DEBUG, "No Unix information for %s, not adding to group %s", memberDn.c_str(),
               groupDn.c_str());
    }
    // The SID is added whether or not the member has a UNIX name, so the AD list also covers users
    // without UNIX data. updateGroupUsersVisibility builds on this list.
    if (!sid.empty()) append(group, VORN_EXPANDED_AD_MEMBERS, sid);
  }
  return incomplete;
}

// Starts a new walk with an empty done list, unless the schema supplies the members itself.
// Failures do not leave this method: the group has its former lists back by then and the result is
// false, the same as for "nothing rebuilt".
bool GroupObjectHelper::refreshGroupUsers(ADObject& group, int* cacheOps) {
  ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, nullptr);
  if (schema != nullptr && schema->refreshGroupMembers(group)) return false;
  std::list<std::string> done;
  try {
    return fetchGroupUsers(group, done, cacheOps);
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::DEBUG, "refreshGroupUsers %s: failed. Try again later", first(group, AD_DN).c_str());
    return false;
  }
}

// Makes sure the group has a usable list. An outdated list is returned as it is while the refresh
// runs in the background; if that cannot be scheduled, or there is no list yet, the refresh is
// done here and the caller waits. A mutex, if given, lets one such refresh run at a time among the
// callers that share it.
void GroupObjectHelper::checkMembershipRefresh(ADObject& group, int* cacheOps, bool adList, Mutex* mutex) {
  const int state = _chkMemberRefresh(group, cacheOps, adList);
  if (state == 0) return;
  if (state == 2) {
    if (getInstance()->scheduleMemberRefresh(group, cacheOps)) {
      VORN_LOG(logger(), Logger::DEBUG, "checkGroupMembership: returning group's members from cache %s",
               first(group, AD_DN).c_str());
      return;
    }
  }
  if (mutex != nullptr) {
    Lock guard(*mutex);
    refreshGroupUsers(group, cacheOps);
  } else {
    refreshGroupUsers(group, cacheOps);
  }
}

namespace {
// The group-member-fetch flag of the calling thread, cleared on every way
// out.
struct MemberFetchMark {
  MemberFetchMark() { ThreadState::instance()->samShortCircuit = 1; }
  // Sets the flag to 0 and not to its earlier value, so the guard must not be nested on one
  // thread: the inner one would clear the flag for the outer one.
  ~MemberFetchMark() { ThreadState::instance()->samShortCircuit = 0; }
  MemberFetchMark(const MemberFetchMark&) = delete;
  MemberFetchMark& operator=(const MemberFetchMark&) = delete;
};
}  // namespace

// Finds a group by DN and brings its UNIX members up to date. The result is null if there is no
// such object or it is not a group. If an error occurs after the group was found, the group is
// still returned with the lists it has.
ADObject GroupObjectHelper::fetchGroupMembersDN(const std::string& dn, int* cacheOps) {
  MemberFetchMark mark;
  const std::string lower = toLower(dn);
  VORN_LOG(logger(), Logger::DEBUG, "fetchGroupMembersDN %s cacheOps %x", lower.c_str(),
           static_cast<unsigned>(flagsOf(cacheOps)));
  ADObject result = none();
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return result;
  const char** attributes = getAttributesForCategory(AD_GROUP_CATEGORY);
  try {
    int ops = 7;
    if (lower.find("cn=foreignsecurityprincipals") == std::string::npos) {
      result = agent->find(dn, attributes, &ops);
    } else {
      // The name part of a foreign security principal's DN is the SID of the account it stands
      // for, so the search goes by that SID and not by the DN. It is put in upper case so that the
      // leading "S" has its usual form.
      const SID sid(toUpper(DN::firstRDNValue(DN::stripExtendedDN(dn))));
      if (!sid.isEmpty() && agent->isForeignSid(sid)) {
        VORN_LOG(logger(), Logger::DEBUG, "trying fetch by sid %s", sid.toString().c_str());
        result = agent->find(sid, attributes, &ops);
      }
    }
    if (missOrNegative(result)) {
      VORN_LOG(logger(), Logger::DEBUG, "fetchGroupMembersDN group %s not found", dn.c_str());
      return none();
    }
    if (result.category() != AD_GROUP_CATEGORY) {
      VORN_LOG(logger(), Logger::DEBUG, "fetchGroupMembersDN %s is not a group", dn.c_str());
      return none();
    }
    if (_chkMemberRefresh(result, cacheOps, false) != 0) {
      VORN_LOG(logger(), Logger::DEBUG, "fetchGroupMembersDN group \"%s\" member attribute require refresh. CacheOps:%x",
               dn.c_str(), static_cast<unsigned>(flagsOf(cacheOps)));
      refreshGroupUsers(result, cacheOps);
    }
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::DEBUG, "fetchGroupMembersDN failed to get group %s: %s", dn.c_str(), e.what());
  }
  return result;
}

// ---- computer members

namespace {
std::string computerName(ADObject& computer, const std::string& domain) {
  std::string name = trim(first(computer, AD_DNS_NAME));
  if (name.empty()) name = GroupObjectHelper::getSAMAcctWithDomain(computer, domain);
  return toLower(name);
}

void addComputer(ADObject& group, ADObject& computer, const std::string& domain) {
  const std::string name = computerName(computer, domain);
  if (!name.empty()) append(group, VORN_COMPUTER_MEMBERS, name);
}
}  // namespace

// Builds the flat list of computer names in a group, including those in nested groups. Direct
// members are settled from the cache where possible and otherwise searched for; the nested groups
// are then taken from the sub group list and processed by recursion. done prevents a group from
// being processed twice in one walk.
void GroupObjectHelper::fetchGroupComputers(ADObject& group, std::list<std::string>& done, int* cacheOps) {
  const int ops = flagsOf(cacheOps);
  // The nested groups are read from the sub group list further down, so it has to exist first.
  // Expanding the users is what creates it.
  if (!has(group, VORN_SUB_GROUPS)) refreshGroupUsers(group, cacheOps);
  group[VORN_COMPUTER_MEMBERS] = std::list<std::string>();
  if (group.attributeExists(VORN_IS_FAKEOBJECT)) return;
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return;
  VornCache* cache = agent->getDCCache();
  const std::string dn = first(group, AD_DN);
  const std::string domain = domainOf(dn);
  VARedarBinding* binding = agent->getBinding(domain);
  const char** attributes = ComputerObjectHelper::getAttributes();
  done.push_back(dn);
  VORN_LOG(logger(), Logger::DEBUG, "Fetching computer members of %s", dn.c_str());
  group.deSerialize(false);
  int valueOps = 5;
  binding->getAttributeValues(group, MEMBER, true, &valueOps);
  if (isDomainLocalOfOtherDomain(group, agent)) return;
  const std::list<std::string> values = valuesOf(group, MEMBER);
  if (values.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "fetchGroupComputers(%s) attr:%s has no members", dn.c_str(), MEMBER);
    if ((ops & kStore) && cache != nullptr) cache->update(group);
    return;
  }
  const bool ignoreBlocked = Props()->getBool("kelvard.group.ignore.blocked.domain.members", false);
  std::vector<std::string> kept;
  for (const std::string& value : values) {
    const std::string plain = DN::stripExtendedDN(value);
    if (inList(done, plain)) continue;
    const std::string memberDomain = domainOf(plain);
    if (ignoreBlocked && NetworkState::isDomainBlocked(memberDomain)) {
      VORN_LOG(logger(), Logger::DEBUG, "ignore group member from blocked domain: %s", memberDomain.c_str());
      continue;
    }
    ADObject cached = cachedMember(cache, value);
    if (found(cached) && !cached.attributeExists(VORN_NONEXIST)) {
      // A cached member need not be searched for: a computer is added, a foreign security
      // principal has to be resolved first, and other kinds are dropped, because nested groups
      // come in through the sub group list.
      const std::string category = cached.category();
      if (category == AD_COMPUTER_CATEGORY) {
        addComputer(group, cached, domain);
      } else if (category == AD_FSP_CATEGORY) {
        kept.push_back(value);
      }
      continue;
    }
    kept.push_back(value);
  }
  const size_t size = static_cast<size_t>(batchSize());
  for (size_t start = 0; start < kept.size(); start += size) {
    std::list<std::string> same;
    std::list<std::string> others;
    for (size_t i = start; i < kept.size() && i < start + size; ++i) {
      const std::string plain = DN::stripExtendedDN(kept[i]);
      // The computer search reads the SID of the extended form.
      if (kept[i].find(FSP_CONTAINER) == std::string::npos && domainOf(plain) == domain)
        same.push_back(kept[i]);
      else
        others.push_back(plain);
    }
    if (!same.empty()) {
      ADObjectList computers = ComputerObjectHelper::getComputerObjects(same, binding);
      const long count = computers.isNull() ? 0 : static_cast<long>(computers.size());
      if (!computers.isNull())
        for (ADObject& computer : computers) addComputer(group, computer, domain);
      VORN_LOG(logger(), Logger::DEBUG, "Found %ld computers", count);
    }
    if (others.empty()) continue;
    VORN_LOG(logger(), Logger::DEBUG, "checking %d dns for computers from other domains",
             static_cast<int>(others.size()));
    for (const std::string& other : others) {
      // The lookup of each member from another domain is guarded separately, so an unreachable
      // domain costs its own computers and not the whole list.
      try {
        if (other.find(FSP_CONTAINER) == std::string::npos) {
          const std::string otherDomain = domainOf(other);
          VARedarBinding* otherBinding = agent->getBinding(otherDomain);
          int searchOps = ops;
          // The member's own DN is the search base, so the filter has just to confirm that the
          // object is a computer.
          ADObjectList found = otherBinding->search("(objectClass=Computer)", other, attributes, 0, 0, &searchOps,
                                                    false, false);
          if (!found.isNull() && !found.empty()) addComputer(group, *found.begin(), otherDomain);
        } else {
          int findOps = 7;
          ADObject answer = agent->find(SID(DN::firstRDNValue(other)), getAttributes(), &findOps);
          if (found(answer) && answer.category() == AD_COMPUTER_CATEGORY)
            addComputer(group, answer, domainOf(first(answer, AD_DN)));
        }
      } catch (const std::exception& e) {
        VORN_LOG(logger(), Logger::DEBUG, "find(%s) failed (%s)", other.c_str(), e.what());
      }
    }
  }
  bool incomplete = false;
  for (const std::string& sub : valuesOf(group, VORN_SUB_GROUPS)) {
    // A group visited earlier in the walk is left out, and this list may then lack its computers,
    // so it must not be cached as complete.
    if (inList(done, sub)) {
      incomplete = true;
      continue;
    }
    ADObject nested = none();
    try {
      nested = agent->find(sub, getAttributes(), cacheOps);
      if (found(nested) && nested.category() == AD_FSP_CATEGORY) {
        ADObject bySid = agent->find(nested.sid(), getAttributes(), cacheOps);
        if (!found(bySid)) continue;
        VORN_LOG(logger(), Logger::DEBUG, "Adding foreign group's %s member to group %s ",
                 first(bySid, AD_DN).c_str(), dn.c_str());
        nested = bySid;
      }
    } catch (const std::exception& e) {
      VORN_LOG(logger(), Logger::DEBUG, "Couldn't find group (%s) member (%s): %s", dn.c_str(), sub.c_str(), e.what());
      continue;
    }
    if (!found(nested)) continue;
    // A nested group with a computer list is used as it is. Otherwise the recursion builds the
    // list and enters the group into done.
    if (!has(nested, VORN_COMPUTER_MEMBERS)) fetchGroupComputers(nested, done, cacheOps);
    group[VORN_COMPUTER_MEMBERS] += valuesOf(nested, VORN_COMPUTER_MEMBERS);
  }
  sortUnique(group, VORN_COMPUTER_MEMBERS);
  VORN_LOG(logger(), Logger::DEBUG, "Found %ld computers in %s\n",
           static_cast<long>(valuesOf(group, VORN_COMPUTER_MEMBERS).size()), dn.c_str());
  if ((ops & kStore) && cache != nullptr) {
    if (incomplete) {
      // The cached copy goes without the computer list, so the next request builds it again, while
      // the caller's group keeps what was found.
      ADObject copy = group.clone();
      copy.erase(VORN_COMPUTER_MEMBERS);
      cache->update(copy);
    } else {
      cache->update(group);
    }
  }
}

// ---- the background member refresh

void RefreshMembers::run() {
  VORN_LOG(logger(), Logger::DEBUG, "Background group members refresh start");
  ADAgent* agent = getADAgent(false, true);
  VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
  // The group is read again by GUID, because it may have changed, moved or left the cache while
  // the job was waiting.
  ADObject group = cache != nullptr ? cache->fetch(m_guid) : none();
  if (missOrNegative(group)) {
    VORN_LOG(logger(), Logger::DEBUG, "Can't find GUID %s in cache. Skipping member update.",
             guidToHex(m_guid.data()).c_str());
  } else if (intOf(group, AD_GROUP_TYPE) >= 0) {
    VORN_LOG(logger(), Logger::INFO, "Group '%s' was skipped because this is a distribution group", m_dn.c_str());
  } else {
    int ops = m_cacheOps;
    // Checked again since another request may have refreshed the members after this job was
    // queued, in which case the expansion can be saved.
    if (!GroupObjectHelper::getInstance()->expiredMembers(group, &ops, false)) {
      VORN_LOG(logger(), Logger::DEBUG, "BG member refresh for %s skipped: no longer expired", m_dn.c_str());
    } else {
      const bool rebuilt = GroupObjectHelper::refreshGroupUsers(group, &ops);
      VORN_LOG(logger(), Logger::DEBUG, "refreshGroupUsers: rebuilt %d", rebuilt ? 1 : 0);
      // Without a rebuild the members are the same, but users may have gained or lost visibility
      // in the zone. The UNIX lists are therefore worked out again from the SIDs at hand, unless
      // the setting turns this off.
      if (!rebuilt && Props()->getBool("kelvard.cache.group.membership.visible.check", true) &&
          !group.attributeExists(VORN_IS_FAKEOBJECT))
        GroupObjectHelper::updateGroupUsersVisibility(group, &ops);
    }
  }
  VORN_LOG(logger(), Logger::DEBUG, "Background group members refresh finished");
}

}  // namespace vorn
