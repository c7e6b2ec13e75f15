// The SFU zone schema: construction and the attribute sets, the zone's
// mapping and NIS domain, the searches across the joined and alternate
// domains, the extension operations on the directory objects themselves, and
// the filters and attribute lists.
#include "juvo/base/include/sfuschema.h"

#include <strings.h>

#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"

// Treats users and groups as their own zone extensions: the Unix data sits on the directory object
// itself, and an object belongs to the zone when its NIS-domain attribute equals the zone's NIS
// domain. Finding, checking, adding and removing members all turn on that one attribute. Internal
// names reach directory attributes through a user map and a group map, filled from one of two
// built-in sets or from the zone's custom mapping, which then overrides the sets once initialize
// has loaded it. The maps, their flags and the NIS domain are shared state under m_mappingLock.
// Computers and the NIS types go mostly to ZAVSchema.
#define SFUSCHEMA_TEXTS_FIRST __attribute__((init_priority(101)))

namespace vorn {

// The constructor reads these strings, so they have to exist before it runs. Priority 101
// initializes them ahead of namespace-scope objects that have no priority, so a schema built
// during static initialization finds them filled.
const std::string SFU_MAP_USERNAME_KEYWORD SFUSCHEMA_TEXTS_FIRST = "MapUserName";
const std::string SFU_MAP_UID_KEYWORD SFUSCHEMA_TEXTS_FIRST = "MapUserId";
const std::string SFU_MAP_GID_KEYWORD SFUSCHEMA_TEXTS_FIRST = "MapUserGid";
const std::string SFU_MAP_SHELL_KEYWORD SFUSCHEMA_TEXTS_FIRST = "MapLoginShell";
const std::string SFU_MAP_GECOS_KEYWORD SFUSCHEMA_TEXTS_FIRST = "MapGecos";
const std::string SFU_MAP_HOMEDIR_KEYWORD SFUSCHEMA_TEXTS_FIRST = "MapHomeDirectory";
const std::string SFU_MAP_GROUPNAME_KEYWORD SFUSCHEMA_TEXTS_FIRST = "MapGroupName";
const std::string SFU_MAP_GROUP_GID_KEYWORD SFUSCHEMA_TEXTS_FIRST = "MapGroupId";
const std::string SFU_MAP_NISDOMAIN_KEYWORD SFUSCHEMA_TEXTS_FIRST = "MapNisDomain";
const std::string SFU_SEARCH_BASE_KEYWORD SFUSCHEMA_TEXTS_FIRST = "searchBase";
const std::string SFU_ALTERNATE_DOMAIN_KEYWORD SFUSCHEMA_TEXTS_FIRST = "alternateDomain";

namespace {

// The same thread takes this lock again in nested calls, for example when useAttributeSet calls
// applyAttributeSet, so Mutex has to be recursive; a plain one would deadlock there.
typedef std::lock_guard<Mutex> MappingGuard;

LoggerPtr sfuLogger() { return GetLogger("base.schema.sfu"); }

// The null object stands both for "nothing found" and for "not handled in this zone", so a caller
// cannot tell the two apart from the result.
ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

bool found(const ADObject& object) { return !object.isNull(); }

std::string dnOf(ADObject& object) { return object.getString(AD_DN, ""); }

const char* const PERSON = "Person";
const char* const GROUP = "Group";
const char* const COMPUTER = "Computer";

// The outer (& is left open on purpose: the caller appends its terms and then the closing bracket.
// Computer accounts of class User match as well as persons.
const char* const USER_PREFIX = "(&(objectClass=User)(|(objectCategory=person)(objectCategory=computer))";
const char* const GROUP_PREFIX = "(&(objectCategory=group)";

// The NIS-map and netgroup types, which keep the zone schema's behaviour.
bool isNisType(int type) { return type >= DSObjectType_Netgroup && type <= DSObjectType_AutoMap; }
// Rests on the range test in isNisType, and so on the order of the DSObjectType values: a type
// placed between Netgroup and AutoMap counts as a NIS type.
bool isNisCategory(const std::string& category) { return isNisType(ExtSchema::categoryToObjectType(category)); }

// Shadow and alias-user enumerations share the filter, attributes and search base of plain users.
bool isUserType(int type) {
  return type == DSObjectType_User || type == DSObjectType_Shadow || type == DSObjectType_AliasUser;
}

bool hasValue(ADObject& object, const std::string& name) { return object.attributeExists(name, true); }

// Replaces an entry already under the key. That is how a custom mapping overrides a built-in set,
// and how one set overwrites the other.
void putPlain(SchemaAttrMap& map, const std::string& key, const std::string& attribute) {
  map[key] = schemaAttrMapping(attribute, false, false, false, nullptr);
}

// One user or group attribute a zone may map: the zone's internal attribute
// that names the directory attribute, the entry it replaces and the line it
// logs.
struct MappedKey {
  const std::string* zoneAttribute;
  // True sends the entry to m_userAttributes, false to m_groupAttributes.
  bool user;
  const std::string* key;
  // Used as the format of the log call with the attribute name as its one argument, so the text
  // needs exactly one %s.
  const char* message;
};

// Holds addresses of the name constants, not copies, so the table does not depend on the order of
// static initialization. VORN_GID occurs twice, once for each map. A zone maps all rows or none:
// adding a row makes mappings that were complete incomplete, and loadMappedAttributes then throws
// for those zones.
const MappedKey MAPPED_KEYS[] = {
    {&VORN_ALT_MAP_USERNAME, true, &VORN_USERNAME, "Mapping Unix user's name to AD attribute %s"},
    {&VORN_ALT_MAP_UID, true, &VORN_UID, "Mapping Unix user's uid to AD attribute %s"},
    {&VORN_ALT_MAP_GID, true, &VORN_GID, "Mapping Unix user's gid to AD attribute %s"},
    {&VORN_ALT_MAP_SHELL, true, &VORN_SHELL, "Mapping Unix user's shell to AD attribute %s"},
    {&VORN_ALT_MAP_GECOS, true, &VORN_GECOS, "Mapping Unix user's gecos to AD attribute %s"},
    {&VORN_ALT_MAP_HOMEDIR, true, &VORN_HOMEDIR, "Mapping Unix user's home directory to AD attribute %s"},
    {&VORN_ALT_MAP_GROUPNAME, false, &VORN_GROUPNAME, "Mapping Unix group's name to AD attribute %s"},
    {&VORN_ALT_MAP_GROUP_GID, false, &VORN_GID, "Mapping Unix group's gid to AD attribute %s"},
};
const int MAPPED_KEY_COUNT = static_cast<int>(sizeof MAPPED_KEYS / sizeof MAPPED_KEYS[0]);

// The attributes read without a custom mapping: both sets, so that the set
// an object uses can be told.
const char* const DEFAULT_USER_ATTRIBUTES[] = {
    "msSFU30Name", "msSFU30UidNumber", "msSFU30GidNumber", "msSFU30LoginShell", "msSFU30Gecos",
    "msSFU30HomeDirectory", "msSFU30NisDomain", "uid", "cn", "uidNumber", "gidNumber", "gecos", "loginShell",
    "unixHomeDirectory", "modifyTimeStamp"};
const char* const DEFAULT_GROUP_ATTRIBUTES[] = {"msSFU30GidNumber", "msSFU30Name", "msSFU30NisDomain", "gidNumber",
                                                "modifyTimeStamp"};

}  // namespace

// ---- construction and the attribute sets

SFUSchema::SFUSchema(int zoneVersion, const std::string& schemaName, const std::string& zoneDN, int zoneLevel)
    : ZAVSchema(zoneVersion, SCHEMA_ZAV_V3_0, zoneDN, zoneLevel),
      m_useR2Attributes(schemaName == SCHEMA_SFU_V3_0),
      m_mappingLoaded(false),
      m_nisDomainAttribute(SFU_DOMAIN) {
  m_zoneMarkers.push_back(ZONE_VERSION_ALL);
  // Ties the zone's internal names to the keywords of its settings. The last two are multi-valued
  // because searchBaseInDomain and getEnumerationBind walk them as lists.
  const struct {
    const std::string* attribute;
    const std::string* keyword;
    bool multiValued;
  } zoneKeys[] = {{&VORN_ALT_MAP_USERNAME, &SFU_MAP_USERNAME_KEYWORD, false},
                  {&VORN_ALT_MAP_UID, &SFU_MAP_UID_KEYWORD, false},
                  {&VORN_ALT_MAP_GID, &SFU_MAP_GID_KEYWORD, false},
                  {&VORN_ALT_MAP_SHELL, &SFU_MAP_SHELL_KEYWORD, false},
                  {&VORN_ALT_MAP_GECOS, &SFU_MAP_GECOS_KEYWORD, false},
                  {&VORN_ALT_MAP_HOMEDIR, &SFU_MAP_HOMEDIR_KEYWORD, false},
                  {&VORN_ALT_MAP_GROUPNAME, &SFU_MAP_GROUPNAME_KEYWORD, false},
                  {&VORN_ALT_MAP_GROUP_GID, &SFU_MAP_GROUP_GID_KEYWORD, false},
                  {&VORN_ALT_MAP_NISDOMAIN, &SFU_MAP_NISDOMAIN_KEYWORD, false},
                  {&VORN_ZONE_BASE, &SFU_SEARCH_BASE_KEYWORD, true},
                  {&VORN_ALT_DOMAINS, &SFU_ALTERNATE_DOMAIN_KEYWORD, true}};
  for (const auto& k : zoneKeys)
    m_zoneAttributes[*k.attribute] = schemaAttrMapping(*k.keyword, true, k.multiValued, false, nullptr);
  // Reads m_useR2Attributes and m_mappingLoaded, which the initializer list has already set. As no
  // mapping is loaded yet, both maps get their built-in names here.
  applyAttributeSet();
}

SFUSchema::~SFUSchema() {}

bool SFUSchema::usesR2Attributes() {
  MappingGuard hold(m_mappingLock);
  return m_useR2Attributes;
}

bool SFUSchema::mappingLoaded() {
  MappingGuard hold(m_mappingLock);
  return m_mappingLoaded;
}

// Writes the names of the current set into both maps. Once a custom mapping is loaded it returns
// at once, so a later change of set cannot overwrite the names the zone chose.
void SFUSchema::applyAttributeSet() {
  MappingGuard hold(m_mappingLock);
  if (m_mappingLoaded) return;
  putPlain(m_userAttributes, VORN_SHELL_ENABLED, VORN_SHELL_ENABLED);
  const bool r2 = m_useR2Attributes;
  putPlain(m_userAttributes, VORN_HOMEDIR, r2 ? AD_R2_HOMEDIR : SFU_HOMEDIR);
  putPlain(m_userAttributes, VORN_SHELL, r2 ? AD_R2_SHELL : SFU_SHELL);
  putPlain(m_userAttributes, VORN_GECOS, r2 ? AD_R2_GECOS : SFU_GECOS);
  putPlain(m_userAttributes, VORN_UID, r2 ? AD_R2_UID : SFU_UID);
  putPlain(m_userAttributes, VORN_GID, r2 ? AD_R2_GID : SFU_GID);
  putPlain(m_userAttributes, VORN_USERNAME, r2 ? AD_R2_USERNAME : SFU_USERNAME);
  putPlain(m_groupAttributes, VORN_GID, r2 ? AD_R2_GID : SFU_GID);
  putPlain(m_groupAttributes, VORN_GROUPNAME, r2 ? AD_CN : SFU_GROUPNAME);
}

// Changes the set for the whole schema, not for one object, so later lookups from other threads
// see the new names too. With a custom mapping loaded the flag still changes, but the maps stay as
// they are.
void SFUSchema::useAttributeSet(bool r2) {
  MappingGuard hold(m_mappingLock);
  if (m_useR2Attributes == r2) return;
  m_useR2Attributes = r2;
  applyAttributeSet();
}

// Decides by the attributes the object carries. The R2 names are tested first, so an object with
// values from both sets counts as R2, and one with neither keeps the set now in use. The property
// rules R2 out without a look at the object.
bool SFUSchema::detectR2(ADObject& object) {
  if (Props()->getBool(PN::VORND_SFU_SCHEMA_FORCE_MSSFU30, false)) return false;
  for (const std::string* name : {&AD_R2_UID, &AD_R2_HOMEDIR, &AD_R2_SHELL, &AD_R2_GECOS, &AD_R2_GID, &AD_R2_USERNAME})
    if (hasValue(object, *name)) return true;
  for (const std::string* name : {&SFU_UID, &SFU_HOMEDIR, &SFU_SHELL, &SFU_GECOS, &SFU_GID, &SFU_USERNAME})
    if (hasValue(object, *name)) return false;
  return usesR2Attributes();
}

// ---- the zone's mapping and NIS domain

ADObject SFUSchema::zoneSettings() { return fetchZoneObject(); }

// Adds the attributes this schema reads to the helper's list where they are missing. Names compare
// without regard to case: base {cn, uid} with own names {CN, gecos} gives {cn, uid, gecos, null}.
// The result may point into storage, so the caller must keep storage alive and unchanged until its
// search is done.
const char** SFUSchema::withOwnAttributes(const char** base, const std::vector<std::string>& categories,
                                          std::vector<const char*>& storage) {
  std::vector<const char*> own;
  for (const std::string& category : categories) getCategoryAttributes(category, own);
  storage.clear();
  for (const char** name = base; name != nullptr && *name != nullptr; ++name) storage.push_back(*name);
  const size_t held = storage.size();
  for (const char* name : own) {
    if (name == nullptr) continue;
    bool listed = false;
    // Storage grows during the loop, so a name that occurs twice among the schema's own attributes
    // is also added once.
    for (size_t i = 0; i < storage.size() && !listed; ++i) listed = strcasecmp(storage[i], name) == 0;
    if (!listed) storage.push_back(name);
  }
  // Nothing missing: the helper's own list, which the caches recognise.
  if (storage.size() == held && base != nullptr) return base;
  storage.push_back(nullptr);
  return storage.data();
}

// Reads the NIS domain and the custom mapping from the zone object into the shared fields. It
// leaves m_mappingLoaded alone; initialize sets that from the result. False means that the zone is
// missing or empty, or that it maps nothing.
bool SFUSchema::loadMappedAttributes(Binding* binding) {
  int ops = 7;
  ADObject zone = binding != nullptr ? getZoneObject(binding, &ops) : fetchZoneObject();
  if (!found(zone) || zone.size() == 0) return false;
  const LoggerPtr log = sfuLogger();
  // Taken after the zone is fetched, so the fetch runs without the lock, unless the caller already
  // holds it as getNisDomain does.
  MappingGuard hold(m_mappingLock);
  m_nisDomain = static_cast<std::string>(zone[VORN_ZONE_SFU]);
  // Happens just where an agent exists. The saved value is what getNisDomain falls back on when it
  // gets no binding and has no domain in memory.
  if (getADAgent(false, true) != nullptr)
    saveSetting(SETTING_NIS_DOMAIN, m_nisDomain, SETTING_PRIVATE, false, true);
  int mapped = 0;
  for (const MappedKey& k : MAPPED_KEYS) {
    if (!hasValue(zone, *k.zoneAttribute)) continue;
    const std::string attribute = zone.getString(*k.zoneAttribute, "");
    putPlain(k.user ? m_userAttributes : m_groupAttributes, *k.key, attribute);
    ++mapped;
    VORN_LOG(log, Logger::INFO, k.message, attribute.c_str());
  }
  bool nisMapped = false;
  if (hasValue(zone, VORN_ALT_MAP_NISDOMAIN)) {
    m_nisDomainAttribute = zone.getString(VORN_ALT_MAP_NISDOMAIN, "");
    nisMapped = true;
    VORN_LOG(log, Logger::INFO, "Mapping NIS Domain to AD attribute %s", m_nisDomainAttribute.c_str());
  }
  // No mapping entry at all returns false, and the built-in names stay in use. Eight of eight user
  // and group entries return true. Five of eight throw below, and so does a zone that maps the
  // NIS-domain attribute alone, because mapped is then 0.
  if (mapped == 0 && !nisMapped) return false;
  // A mapping is complete when every user and group attribute is mapped;
  // the NIS-domain attribute may be mapped or not.
  if (mapped != MAPPED_KEY_COUNT)
    throw ZoneBadMapException(sourceUnit(__FILE__), __LINE__,
                              formatMessage("Alternate attribute mapping failure.  You need to map all %d attributes",
                                            MAPPED_KEY_COUNT)
                                  .c_str(),
                              "vorn::ZoneBadMapException", 0);
  return true;
}

// Fills the value on first need and keeps it. With a binding it reads the zone, which loads the
// mapping as well and can throw ZoneBadMapException; with null it takes the saved setting. An
// empty value counts as not yet known, so the next call tries again.
std::string SFUSchema::getNisDomain(Binding* binding) {
  MappingGuard hold(m_mappingLock);
  if (m_nisDomain.empty()) {
    if (binding != nullptr)
      loadMappedAttributes(binding);
    else
      m_nisDomain = loadSettingWithDefault(SETTING_NIS_DOMAIN, "");
  }
  return m_nisDomain;
}

std::string SFUSchema::getNisDomainAttribute() {
  MappingGuard hold(m_mappingLock);
  return m_nisDomainAttribute;
}

void SFUSchema::initialize(Binding* binding) {
  // Without a binding it uses one derived from the agent's GC binding. If there is none either,
  // binding stays null and loadMappedAttributes fetches the zone object without it.
  if (binding == nullptr) {
    ADAgent* agent = getADAgent(false, true);
    if (agent != nullptr && agent->getGCBinding() != nullptr) binding = getExtensionBinding(agent->getGCBinding());
  }
  const bool loaded = loadMappedAttributes(binding);
  MappingGuard hold(m_mappingLock);
  // Reached when the load returned normally. If it throws over an incomplete mapping, the flag
  // keeps its former value.
  m_mappingLoaded = loaded;
}

// Returns a copy, so the name stays good after the lock is released. A key that is not in the map
// gives an empty string and adds no entry.
std::string SFUSchema::mappedName(SchemaAttrMap& map, const std::string& key) {
  MappingGuard hold(m_mappingLock);
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second.m_name;
}

// Attribute lists carry bare char pointers, while mappedName returns a temporary string that is
// gone at the end of the statement. The copy in m_keptNames gives the pointer a longer life, and
// asking for the same name again adds nothing.
const char* SFUSchema::keep(const std::string& name) {
  MappingGuard hold(m_mappingLock);
  return m_keptNames.insert(name).first->c_str();
}

// ---- domains and search bases

std::string SFUSchema::searchBaseInDomain(const std::string& domain) {
  // An empty result means that no base is set for the domain. preExtendObject then leaves out its
  // search base check.
  if (domain.empty()) return std::string();
  ADObject zone = zoneSettings();
  if (!found(zone) || !hasValue(zone, VORN_ZONE_BASE)) return std::string();
  const LoggerPtr log = sfuLogger();
  const std::string wanted = DN::domainToDN(toUpper(domain));
  VORN_LOG(log, Logger::DEBUG, "Looking for search base for %s", wanted.c_str());
  for (const std::string& base : zone[VORN_ZONE_BASE]) {
    VORN_LOG(log, Logger::TRACE, "Checking base %s", base.c_str());
    // The first base in the zone's order that contains the domain's DN wins. Upper case serves the
    // comparison alone; the base is returned in the zone's own spelling.
    if (toUpper(base).find(wanted) != std::string::npos) return base;
  }
  VORN_LOG(log, Logger::DEBUG, "No search base found for %s", wanted.c_str());
  return std::string();
}

// A null binding, or one that is not an ADBind, has no domain to look up and gives an empty base.
std::string SFUSchema::getSearchBase(Binding* binding) {
  ADBind* ad = dynamic_cast<ADBind*>(binding);
  return ad != nullptr ? searchBaseInDomain(ad->getDomain()) : std::string();
}

// Numbers the domains for a walk: 0 is the joined domain, 1 the first alternate, 2 the second.
// Callers count upwards until DomainNotFoundException, which is the normal end of the walk. With
// two alternates, index 3 throws.
VARedarBinding* SFUSchema::getEnumerationBind(int index) {
  ADAgent* agent = getADAgent(false, true);
  // Without an agent there is no binding of any domain: the walks end.
  if (agent == nullptr) VORN_THROW(DomainNotFoundException, 0, "No agent: no binding to enumerate with");
  if (index == 0)
    return agent->getDCBinding() != nullptr ? agent->getDCBinding() : agent->getBinding(agent->getJoinedDomain());
  ADObject zone = zoneSettings();
  if (!found(zone) || !hasValue(zone, VORN_ALT_DOMAINS))
    throw DomainNotFoundException(sourceUnit(__FILE__), __LINE__, "No alternate domains specified",
                                  "DomainNotFoundException", 0);
  const std::list<std::string>& alternates = zone[VORN_ALT_DOMAINS].getValues();
  // Keeps std::advance below from stepping past the end of the list. The cast also catches a
  // negative index: -1 becomes a very large number and throws here.
  if (static_cast<unsigned>(index) > alternates.size())
    throw DomainNotFoundException(sourceUnit(__FILE__), __LINE__,
                                  formatMessage("domain index %d is invalid", index).c_str(),
                                  "DomainNotFoundException", 0);
  auto it = alternates.begin();
  std::advance(it, index - 1);
  return agent->getBinding(*it);
}

// ---- searches

ADObject SFUSchema::fetchTarget(ADObject& extension, const std::string& /*category*/, int* /*cacheOps*/) {
  // The extension is the directory object itself, so the target is already in hand and no search
  // is needed.
  return extension;
}

// Tries the joined domain and then the alternates in order, stopping at the first domain with a
// hit; later domains are not searched. A single hit is returned. Two or more in that domain are
// ambiguous and give the null object and a warning.
ADObject SFUSchema::findByFilter(const std::string& filter, const std::string& category, int* cacheOps) {
  if (isNisCategory(category)) return ZAVSchema::findByFilter(filter, category, cacheOps);
  const LoggerPtr log = sfuLogger();
  if (hasZoneFlag(static_cast<DSObjectType>(categoryToObjectType(category)))) {
    VORN_LOG(log, Logger::DEBUG, "Skip %s ext objects at zone level %d", category.c_str(), m_zoneLevel);
    return none();
  }
  // A category without an SFU filter has nothing to search for.
  if (filter.empty()) return none();
  // Declared outside the loop because attributes may point into it and is used again for each
  // domain.
  std::vector<const char*> storage;
  const char** attributes = withOwnAttributes(ObjectHelper::getAttributesForCategory(category), {category}, storage);
  ADObjectList results;
  for (int index = 0;; ++index) {
    try {
      VARedarBinding* binding = getEnumerationBind(index);
      if (binding == nullptr) return none();
      // The base depends on the domain of the binding, so it is worked out anew on each turn.
      const std::string base = getSearchBase(binding);
      results = binding->search(filter, base, attributes, 2, 0, cacheOps, false, false);
      if (!results.isNull() && !results.empty()) break;
    } catch (const DomainNotFoundException&) {
      // The walk has run out of domains without a hit, which is an ordinary "not found".
      return none();
    } catch (const LDAPException& e) {
      // Code -7 counts as nothing found. Other codes go on to the caller, so that a failed search
      // is not mistaken for a missing entry.
      if (e.rc() != -7) throw;
      return none();
    }
  }
  if (results.size() == 1) return *results.begin();
  VORN_LOG(log, Logger::WARN, "found >1 entry matching %s in zone", filter.c_str());
  return none();
}

ADObject SFUSchema::findByUPN(const std::string& /*upn*/, const std::string& /*category*/, int* /*cacheOps*/) {
  // Agrees with getUpnFilter, which returns an empty filter: users and groups are not looked up by
  // UPN here.
  return none();
}

ADObjectList SFUSchema::getZoneList(Binding* binding, const std::string& name) {
  ADObjectList zones = ExtSchema::getZoneList(binding, name);
  // A zone without a VORN_ZONE_SFU value has no NIS domain by which its members could be told, so
  // it is dropped from the list.
  if (!zones.isNull())
    zones.remove_if([](ADObject& zone) { return !zone.attributeExists(VORN_ZONE_SFU, true); });
  return zones;
}

std::string SFUSchema::getTargetDN(ADObject& extension, int* /*cacheOps*/) {
  return static_cast<std::string>(extension[AD_DN]);
}

// Fetches the zone members among the given SIDs with one search in the domain of the binding; it
// does not walk the alternates. A type other than EXT_USER and EXT_GROUP gets no objectCategory
// term, so both kinds can match, and the zone flag is then checked as for a group.
ADObjectList SFUSchema::getExtensionObjects(const std::list<std::string>& sids, Binding* binding, int* cacheOps,
                                            int type) {
  const std::string category = type == EXT_USER ? PERSON : GROUP;
  ADObjectList result(true);
  if (hasZoneFlag(static_cast<DSObjectType>(categoryToObjectType(category)))) {
    VORN_LOG(sfuLogger(), Logger::DEBUG, "Skip %s ext objects at zone level %d", category.c_str(), m_zoneLevel);
    return result;
  }
  std::string terms;
  int parsed = 0;
  for (const std::string& text : sids) {
    const SID sid(text);
    // A text that yields an empty SID is left out, so one bad entry does not spoil the query for
    // the others.
    if (sid.isEmpty()) continue;
    terms += "(" + AD_OBJECT_SID + "=" + sid.toEscapedString() + ")";
    ++parsed;
  }
  // Without a SID the search would name every member of the zone.
  if (parsed == 0 || binding == nullptr) return result;
  std::string filter = "(&(" + getNisDomainAttribute() + "=" + DN::escapeLdapValue(getNisDomain(nullptr)) + ")";
  if (type == EXT_USER) filter += "(objectCategory=User)";
  if (type == EXT_GROUP) filter += "(objectCategory=Group)";
  // Closes the (& opened above. Two user SIDs give
  // (&(A=corp)(objectCategory=User)(|(sid1)(sid2))), where A is the NIS-domain attribute, corp the
  // domain and sid1 and sid2 the SID terms; a single SID needs no (| group.
  filter += parsed > 1 ? "(|" + terms + "))" : terms + ")";
  const std::string base = getSearchBase(binding);
  std::vector<const char*> storage;
  const char** attributes = withOwnAttributes(GroupObjectHelper::getUserAndGroupAttributes(), {PERSON, GROUP}, storage);
  VARedarBinding* caching = cachingBindingOf(binding);
  // cacheOps is passed on just when there is a caching binding; the plain binding's search takes
  // no such argument.
  ADObjectList hits = caching != nullptr ? caching->search(filter, base, attributes, 2, 0, cacheOps, false, false)
                                         : binding->search(filter, base, attributes, 2, 0, false, false);
  return hits.isNull() ? result : hits;
}

bool SFUSchema::hasSeparateExtensions() { return false; }
bool SFUSchema::supportsLocalAccounts() { return false; }

int SFUSchema::getExtType(ADObject& object) {
  // A zone object's type is read from the version marker in its display name; an unknown marker
  // gives EXT_UNKNOWN. Other categories are left to the base class.
  if (object.category() != VORN_ZONE_CATEGORY) return ZAVSchema::getExtType(object);
  const std::string marker = object.getString(AD_DISPLAY_NAME, "");
  if (marker == ZONE_VERSION9) return EXT_ZONE_V9;
  if (marker == ZONE_VERSION2) return 29;
  return EXT_UNKNOWN;
}

void SFUSchema::updateSecDesc4Extension(Binding* binding, const ADObject& object, const ADObject& extension) {
  ADObject target = object;
  // For persons and groups nothing is done, as they have no separate extension object whose
  // descriptor would need to follow.
  if (target.category() == COMPUTER) ZAVSchema::updateSecDesc4Extension(binding, object, extension);
}

// ---- extension objects: the directory object itself

ADObject SFUSchema::fetchExtension(const ADObject& object, Binding* binding, int* cacheOps) {
  ADObject target = object;
  const std::string category = target.category();
  if (category == COMPUTER || isNisCategory(category)) return ZAVSchema::fetchExtension(object, binding, cacheOps);
  if (hasZoneFlag(static_cast<DSObjectType>(categoryToObjectType(category)))) {
    VORN_LOG(sfuLogger(), Logger::DEBUG, "Skip %s ext objects at zone level %d", category.c_str(), m_zoneLevel);
    return none();
  }
  // Set here for each person that gets this far, not read from the directory.
  if (category == PERSON) target[VORN_SHELL_ENABLED] = true;
  return target;
}

// Says whether the object may be extended in this zone. Objects already extended, and categories
// other than person and group, pass at once. The others must come from the joined or an alternate
// domain, lie under that domain's search base if one is set, and carry the zone's NIS domain.
bool SFUSchema::preExtendObject(ADObject& target, ADObject& /*extension*/) {
  if (hasValue(target, VORN_OBJ_EXTENDED)) return true;
  const std::string category = target.category();
  if (category != PERSON && category != GROUP) return true;
  const LoggerPtr log = sfuLogger();
  const std::string dn = dnOf(target);
  // The domain an object comes from is the one its DN names.
  const std::string domain = toUpper(DN::DNToDomain(dn));
  ADAgent* agent = getADAgent(false, true);
  // Without an agent the joined domain is unknown, so the domain test is left out and the
  // remaining checks decide.
  if (agent != nullptr && domain != agent->getJoinedDomain()) {
    ADObject zone = zoneSettings();
    if (!found(zone) || !hasValue(zone, VORN_ALT_DOMAINS)) {
      VORN_LOG(log, Logger::DEBUG,
               "Not extending %s because object is not from our joined domain and there are no alternates",
               dn.c_str());
      return false;
    }
    bool alternate = false;
    for (const std::string& name : zone[VORN_ALT_DOMAINS])
      if (toLower(name) == toLower(domain)) alternate = true;
    if (!alternate) {
      VORN_LOG(log, Logger::DEBUG,
               "Not extending %s because object is not from our joined domain or any of the alternates", dn.c_str());
      return false;
    }
  }
  const std::string base = toUpper(searchBaseInDomain(domain));
  // Both strings are in upper case here, so spelling differences between the DN and the configured
  // base do not matter.
  if (!base.empty() && toUpper(dn).find(base) == std::string::npos) {
    VORN_LOG(log, Logger::DEBUG, "Not extending %s because object is not from our search base: %s", dn.c_str(),
             base.c_str());
    return false;
  }
  const std::string attribute = getNisDomainAttribute();
  const std::string zoneDomain = getNisDomain(nullptr);
  if (hasValue(target, attribute) && target.getString(attribute, "") == zoneDomain) {
    // With a custom mapping the attribute names are fixed, so there is no set to detect. Otherwise
    // the schema follows the set this object uses, and that choice stays in force for later
    // objects until it is changed again.
    if (!mappingLoaded()) {
      const bool r2 = detectR2(target);
      VORN_LOG(log, Logger::DEBUG, "preExtendObject setting R2 to %s for user %s", r2 ? "true" : "false",
               target.getString(AD_USERNAME, "").c_str());
      useAttributeSet(r2);
    }
    return true;
  }
  VORN_LOG(::getDiagLogger(log), Logger::DIAG, "NIS Domain name missing/mismatch in %s. \"%s\"(in %s attribute) != \"%s\"",
           dn.c_str(), target.getString(attribute, "<Empty Domain Name>").c_str(), attribute.c_str(),
           zoneDomain.c_str());
  return false;
}

// Builds a clone in which each value stored under an internal name also stands under the directory
// attribute that the map gives for it. The object passed in keeps its own attributes.
ADObject SFUSchema::makeExtendedObject(ADObject& object, Binding* binding) {
  const std::string category = object.category();
  if (category == COMPUTER || category == VORN_ZONE_CATEGORY || isNisCategory(category))
    return ZAVSchema::makeExtendedObject(object, binding);
  ADObject copy = object.clone();
  const LoggerPtr log = sfuLogger();
  // Held for the whole loop so that another thread cannot switch the attribute set halfway, which
  // would mix names of both sets in one copy.
  MappingGuard hold(m_mappingLock);
  for (const auto& entry : getExtAttrMap(object, 0)) {
    if (entry.second.m_crammed) continue;
    if (!hasValue(object, entry.first)) {
      VORN_LOG(log, Logger::DEBUG, "Missing attribute %s in %s", entry.first.c_str(), dnOf(object).c_str());
      continue;
    }
    ADAttribute& from = object[entry.first];
    ADAttribute& to = copy[entry.second.m_name];
    // Leaves an equal value alone, so that its state in the copy is not disturbed.
    if (to == from) continue;
    to.copy(from);
    to.setSerialClean(false);
    // Carries over the state of the source: a value the caller did not change must not look
    // changed in the copy.
    if (!from.isDirty()) to.setClean();
  }
  return copy;
}

// Stamping the NIS domain on the object is what makes it a member, since the searches and
// preExtendObject test for that value. For persons and groups the overwrite argument has no
// effect.
ADObject SFUSchema::addExtendedObject(ADObject& object, Binding* binding, bool overwrite) {
  const std::string category = object.category();
  if (category == COMPUTER || isNisCategory(category))
    return ZAVSchema::addExtendedObject(object, binding, overwrite);
  object[getNisDomainAttribute()] = getNisDomain(binding);
  return updateExtendedObject(object, binding, -1);
}

// Writes with the attribute set the object seems to use and, if the directory answers with code
// 16, tries once more with the other set. If the second attempt succeeds, the schema stays on that
// set for later calls.
ADObject SFUSchema::updateExtendedObject(ADObject& object, Binding* binding, int mode) {
  const std::string category = object.category();
  if (category == COMPUTER || isNisCategory(category))
    return ZAVSchema::updateExtendedObject(object, binding, mode);
  const LoggerPtr log = sfuLogger();
  const bool r2 = detectR2(object);
  useAttributeSet(r2);
  VORN_LOG(log, Logger::DEBUG, "updateExtendedObject assuming R2 is %s for user %s", r2 ? "true" : "false",
           object.getString(AD_USERNAME, "").c_str());
  // Kept because the first attempt may change the object before it fails; the second has to start
  // from the same state.
  ADObject before = object.clone();
  try {
    return ZAVSchema::updateExtendedObject(object, binding, mode);
  } catch (const LDAPException& e) {
    if (e.rc() != 16) throw;
  }
  // The directory lacks an attribute of this set: the other set, once.
  VORN_LOG(log, Logger::DEBUG, "Caught LDAP no such attribute, switching SFU schemas..");
  useAttributeSet(!r2);
  object = before;
  try {
    return ZAVSchema::updateExtendedObject(object, binding, mode);
  } catch (const LDAPException&) {
    // Neither set worked, so the first choice is put back before the error goes on. Otherwise a
    // failed update would leave the schema on a set that was not shown to work.
    useAttributeSet(r2);
    throw;
  }
}

void SFUSchema::removeExtendedObject(ADObject& object, Binding* binding) {
  const std::string category = object.category();
  if (category == COMPUTER || isNisCategory(category)) {
    ZAVSchema::removeExtendedObject(object, binding);
    return;
  }
  // Clearing the NIS-domain value is enough to take the object out of the zone. Its other Unix
  // attributes are left as they are, and the directory object is not deleted.
  ADAttribute& stamp = object[getNisDomainAttribute()];
  stamp.clear();
  stamp.setSerialClean(false);
  // With a null binding the change stays in memory and nothing is written.
  if (binding != nullptr) binding->update(object, -1);
}

// ---- enumeration

const char** SFUSchema::getEnumerationAttrs(DSObjectType type) {
  if (isUserType(type)) return UserObjectHelper::getAttributes();
  if (type == DSObjectType_Group) return GroupObjectHelper::getAttributes();
  return ZAVSchema::getEnumerationAttrs(type);
}

std::string SFUSchema::getEnumerationBase(DSObjectType type, int index) {
  // Computers use index 0 whatever index the caller passes.
  if (type == DSObjectType_Computer) return ZAVSchema::getEnumerationBase(type, 0);
  if (isNisType(type)) return ZAVSchema::getEnumerationBase(type, index);
  // Past the last alternate, getEnumerationBind throws DomainNotFoundException, and it goes
  // through to the caller as the end of the enumeration.
  return getSearchBase(getEnumerationBind(index));
}

// A group enumeration for domain corp gives (&(objectCategory=group)(A=corp)), where A is the
// NIS-domain attribute. The one lock covers both reads, so attribute and domain belong to the same
// state of the mapping.
std::string SFUSchema::getEnumerationFilter(DSObjectType type) {
  if (!isUserType(type) && type != DSObjectType_Group) return ZAVSchema::getEnumerationFilter(type);
  MappingGuard hold(m_mappingLock);
  return std::string("(&(objectCategory=") + (type == DSObjectType_Group ? "group" : "user") + ")(" +
         m_nisDomainAttribute + "=" + DN::escapeLdapValue(getNisDomain(nullptr)) + "))";
}

ADObject SFUSchema::getEnumerationObject(ADObject& object, const std::string& category, int* cacheOps) {
  if (isNisCategory(category)) return ZAVSchema::getEnumerationObject(object, category, cacheOps);
  // With bit 0x1 set, an object that has not expired is returned without another read. Groups are
  // left out of this shortcut, and a null cacheOps also leads to a fresh read.
  if (category != GROUP && cacheOps != nullptr && (*cacheOps & 0x1)) {
    int ops = 7;
    if (!ADObjectHelper::getInstance()->expired(object, &ops)) return object;
  }
  object.isValid();
  ADAgent* agent = getADAgent(false, true);
  // Only the agent reads objects again; without one the page's copy stands.
  if (agent == nullptr) return object;
  return agent->find(object.guid(), ObjectHelper::getAttributesForCategory(category), cacheOps);
}

// ---- filters and attribute lists

std::string SFUSchema::getUnixNameFilter(const std::string& name, const std::string& category, int extra) {
  if (isNisCategory(category)) return ZAVSchema::getUnixNameFilter(name, category, extra);
  const bool user = category == PERSON;
  if (!user && category != GROUP) return std::string();
  // Escaping keeps characters with a meaning in filters, such as * or a bracket, from changing the
  // search: a name with * must not act as a wildcard.
  const std::string value = DN::escapeLdapValue(name);
  std::string inner;
  if (mappingLoaded()) {
    inner = "(" + mappedName(user ? m_userAttributes : m_groupAttributes, VORN_UNIXNAME) + "=" + value + ")";
  } else {
    // Without a custom mapping either set may be in use, so both name attributes are asked. User
    // bob gives (|(uid=bob)(msSFU30Name=bob)); for a group, cn takes the place of uid.
    inner = std::string(user ? "(|(uid=" : "(|(cn=") + value + ")(msSFU30Name=" + value + "))";
  }
  return std::string(user ? USER_PREFIX : GROUP_PREFIX) + "(" + getNisDomainAttribute() + "=" +
         DN::escapeLdapValue(getNisDomain(nullptr)) + ")" + inner + ")";
}

// Searches for the ID in signed and unsigned form, because an ID above 2147483647 arrives here as
// a negative number and may be stored either way. For -2 the terms hold -2 and 4294967294; for
// 1000 both hold 1000. Categories other than person and group, the NIS ones included, get an empty
// filter.
std::string SFUSchema::getUnixIdFilter(int32_t id, const std::string& category, int /*extra*/) {
  const bool user = category == PERSON;
  if (!user && category != GROUP) return std::string();
  MappingGuard hold(m_mappingLock);
  const std::string signedText = std::to_string(id);
  const std::string unsignedText = std::to_string(static_cast<uint32_t>(id));
  std::string term;
  if (m_mappingLoaded) {
    const std::string attribute = mappedName(user ? m_userAttributes : m_groupAttributes, user ? VORN_UID : VORN_GID);
    term = "(|(" + attribute + "=" + signedText + ")(" + attribute + "=" + unsignedText + "))";
  } else {
    const std::string plain = user ? "uidNumber" : "gidNumber";
    const std::string sfu = user ? "msSFU30UidNumber" : "msSFU30GidNumber";
    term = "(|(" + plain + "=" + signedText + ")(" + sfu + "=" + signedText + ")(" + plain + "=" + unsignedText +
           ")(" + sfu + "=" + unsignedText + "))";
  }
  return std::string(user ? USER_PREFIX : GROUP_PREFIX) + "(" + m_nisDomainAttribute + "=" +
         DN::escapeLdapValue(getNisDomain(nullptr)) + ")" + term + ")";
}

std::string SFUSchema::getUpnFilter(const std::string& /*upn*/, const std::string& /*category*/, int /*extra*/) {
  return std::string();
}

// Works out the object type from a caller's filter and narrows the filter to the zone by putting
// the NIS-domain term right after the term it recognised. That term has to stand inside an (&...)
// group for the addition to act as a further condition.
void SFUSchema::getCategoryFromFilter(std::string& filter, DSObjectType& type) {
  const std::string term = "(" + getNisDomainAttribute() + "=" + DN::escapeLdapValue(getNisDomain(nullptr)) + ")";
  const std::string lower = toLower(filter);
  const struct {
    const char* first;
    const char* second;
    DSObjectType type;
  } kinds[] = {{"(objectcategory=group)", "(objectclass=group)", DSObjectType_Group},
               {"(objectcategory=person)", "(objectclass=user)", DSObjectType_User}};
  // Groups are tested first, so a filter that names both kinds is taken as a group filter.
  for (const auto& kind : kinds) {
    for (const char* wanted : {kind.first, kind.second}) {
      const size_t at = lower.find(wanted);
      if (at == std::string::npos) continue;
      type = kind.type;
      // The position found in the lower-case copy is valid in the original, as both have the same
      // length. In (&(objectCategory=group)(cn=x)) the match starts at 2 and is 22 long, so the
      // term goes in at 24, before (cn=x).
      filter.insert(at + std::char_traits<char>::length(wanted), term);
      return;
    }
  }
  ZAVSchema::getCategoryFromFilter(filter, type);
}

// Appends to the list without clearing it. A category that is neither NIS, person nor group adds
// nothing, so withOwnAttributes then returns the helper's list unchanged.
void SFUSchema::getCategoryAttributes(const std::string& category, std::vector<const char*>& list) {
  if (isNisCategory(category)) {
    ZAVSchema::getCategoryAttributes(category, list);
  } else if (category == PERSON) {
    addUserAttributes(list);
  } else if (category == GROUP) {
    addGroupAttributes(list);
  }
}

void SFUSchema::addUserAttributes(std::vector<const char*>& list) {
  MappingGuard hold(m_mappingLock);
  if (!m_mappingLoaded) {
    // Both sets are requested, whichever is in force, because detectR2 can tell them apart only by
    // values that were actually read. The pointers are string literals and need no keep.
    list.insert(list.end(), std::begin(DEFAULT_USER_ATTRIBUTES), std::end(DEFAULT_USER_ATTRIBUTES));
    return;
  }
  static const std::string* const userKeys[] = {&VORN_UNIXNAME, &VORN_UID,   &VORN_GID,
                                                &VORN_SHELL,    &VORN_GECOS, &VORN_HOMEDIR};
  for (const std::string* key : userKeys) list.push_back(keep(mappedName(m_userAttributes, *key)));
  // Has to be read along with the mapped names, since preExtendObject compares it with the zone's
  // domain to decide on membership.
  list.push_back(keep(m_nisDomainAttribute));
}

// Follows the same pattern as addUserAttributes: names from both sets without a custom mapping,
// otherwise the mapped names and the NIS-domain attribute.
void SFUSchema::addGroupAttributes(std::vector<const char*>& list) {
  MappingGuard hold(m_mappingLock);
  if (!m_mappingLoaded) {
    list.insert(list.end(), std::begin(DEFAULT_GROUP_ATTRIBUTES), std::end(DEFAULT_GROUP_ATTRIBUTES));
    return;
  }
  static const std::string* const groupKeys[] = {&VORN_GID, &VORN_UNIXNAME};
  for (const std::string* key : groupKeys) list.push_back(keep(mappedName(m_groupAttributes, *key)));
  list.push_back(keep(m_nisDomainAttribute));
}

}  // namespace vorn
