// The schema interface: the shared constants, the factory, the account name
// rules, the zone reads and the base versions of the schema operations.
#include "juvo/base/include/extschema.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include <ldap.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/autoschema.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/nullschema.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/sfuschema.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/daemon/include/session_data.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

// The exported texts are built before any other static of the library or
// its programs, which may name them in their own initialisers.
#define EXTSCHEMA_TEXTS_FIRST __attribute__((init_priority(101)))

namespace vorn {

// The first three names are compared by create() with the whole setting text, the other five with
// the part before a colon. So "ZAV_RFC_2307:4" names a schema and passes 4 on as its version,
// while "NULL:3" matches nothing and is refused.
const std::string SCHEMA_NULL EXTSCHEMA_TEXTS_FIRST = "NULL";
const std::string SCHEMA_AUTO EXTSCHEMA_TEXTS_FIRST = "NULL_AUTO";
const std::string SCHEMA_ZAV_GENERIC EXTSCHEMA_TEXTS_FIRST = "ZAV_GENERIC";
const std::string SCHEMA_ZAV_V1_0 EXTSCHEMA_TEXTS_FIRST = "Dynamic_Schema_1_0";
const std::string SCHEMA_ZAV_V2_0 EXTSCHEMA_TEXTS_FIRST = "Dynamic_Schema_2_0";
const std::string SCHEMA_ZAV_V3_0 EXTSCHEMA_TEXTS_FIRST = "ZAV_RFC_2307";
const std::string SCHEMA_SFU_V3_0 EXTSCHEMA_TEXTS_FIRST = "SFU_3_0";
const std::string SCHEMA_SFU_V3_0V1 EXTSCHEMA_TEXTS_FIRST = "SFU_3_0V1";

const std::string ZONE_VERSION2 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion2";
const std::string ZONE_VERSION3 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion3";
const std::string ZONE_VERSION4 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion4";
const std::string ZONE_VERSION5 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion5";
const std::string ZONE_VERSION6 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion6";
const std::string ZONE_VERSION7 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion7";
const std::string ZONE_VERSION9 EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion9";
// In an LDAP filter the closing asterisk makes this a prefix match. zoneMarkerPrefix() cuts
// exactly one character off the end, so the text must go on ending in that single asterisk.
const std::string ZONE_VERSION_ALL EXTSCHEMA_TEXTS_FIRST = "$VornZoneVersion*";
const std::string COMPUTER_ZONE_VERSION1 EXTSCHEMA_TEXTS_FIRST = "$VornComputerZoneVersion1";

namespace {

// The answer for "no object". The cast gives the null a pointer type, which selects the
// constructor taking an implementation pointer; callers test the result with isNull().
ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

LoggerPtr logger() { return GetLogger("base.schema"); }

// The page size of a new schema: 100 when the key is unset, empty or
// negative; strtol's reading otherwise (text without digits gives 0).
int32_t configuredPageSize() {
  const std::string text = Props()->getProperty(PN::VORND_PAGED_SEARCH_MAX, "");
  if (text.empty()) return 100;
  const int32_t size = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  return size < 0 ? 100 : size;
}

}  // namespace

// ---- constants and static operations

const char** ExtSchema::zoneAttrs() {
  // The array holds pointers into the attribute-name strings, not copies, so those strings must
  // stay alive and unchanged. The closing null is the end mark, since callers get a bare pointer
  // and no length.
  static const char* list[] = {AD_DN.c_str(),        AD_NAME.c_str(),        AD_USN_CHANGED.c_str(),
                               AD_CANONICAL_NAME.c_str(), AD_OBJECT_CATEGORY.c_str(), AD_DESCRIPTION.c_str(),
                               AD_DISPLAY_NAME.c_str(), nullptr};
  return list;
}

std::string ExtSchema::zoneTypeName(int code) {
  static const std::map<int, std::string> names = {
      {28, "Classic 2.x Standard Zone"},         {29, "Classic R2 SFU  zone"},
      {30, "Classic 3.x RFC2307 Standard zone"}, {31, "Classic 4.x Standard zone"},
      {32, "Classic 4.x RFC2307 Standard zone"}, {33, "Hierarchical Standard Zone"},
      {34, "Hierarchical  RFC2307 Standard Zone"}, {35, "Hierarchical  Computer Zone"},
      {36, "Hierarchical SFU Zone"}};
  // A code outside 28 to 36 gets the fallback text instead of an error: 27 gives "Unknown Zone
  // Type".
  const auto it = names.find(code);
  return it == names.end() ? std::string("Unknown Zone Type") : it->second;
}

// Maps a category name to its type by a linear scan that ignores case, so "PERSON" and "person"
// both give DSObjectType_User. An unknown name is not an error: it gives DSObjectType_Any, which
// callers have to tell apart from a real match.
int ExtSchema::categoryToObjectType(const std::string& category) {
  static const struct {
    const char* name;
    DSObjectType type;
  } table[] = {{"Person", DSObjectType_User},
               {"Group", DSObjectType_Group},
               {"Computer", DSObjectType_Computer},
               {"LocalUser", DSObjectType_LocalUser},
               {"LocalGroup", DSObjectType_LocalGroup},
               {"NisNetgroup", DSObjectType_Netgroup},
               {"IpProtocol", DSObjectType_Protocol},
               {"oncRpc", DSObjectType_Rpc},
               {"ipHost", DSObjectType_Host},
               {"ieee802Device", DSObjectType_Ether},
               {"ipNetwork", DSObjectType_Net},
               {"nisMailAlias", DSObjectType_Alias},
               {"ipService", DSObjectType_Service},
               {"SolarisAuditUser", DSObjectType_AuUser},
               {"SolarisProfAttr", DSObjectType_ProfAttr},
               {"SolarisExecAttr", DSObjectType_ExecAttr},
               {"BootableDevice", DSObjectType_Bootparams},
               {"IpNetmask", DSObjectType_Netmask},
               {"sunPrinter", DSObjectType_Printer},
               {"SolarisProject", DSObjectType_Project},
               {"SolarisAuthAttr", DSObjectType_AuthAttr},
               {"SolarisUserAttr", DSObjectType_UserAttr},
               {"automount", DSObjectType_Automount},
               {"automountMap", DSObjectType_AutoMap}};
  const std::string lower = toLower(category);
  // Both sides are folded to lower case, so the table can keep the mixed spelling of the
  // directory's names.
  for (const auto& row : table)
    if (toLower(row.name) == lower) return row.type;
  return DSObjectType_Any;
}

// Groups own bit 0 of the zone flags. Other types get an empty mask, which can match no flag word.
int ExtSchema::zoneFlagMask(DSObjectType type) { return type == DSObjectType_Group ? 1 : 0; }

namespace {

// The separators used when neither key names any: plus, slash, backslash.
const char* const DEFAULT_NAME_SEPARATORS = "+/\\";

}  // namespace

// Takes the first setting that holds text, then the built-in characters. The check at the end
// covers an empty value under the second key, so the result is never empty.
std::string ExtSchema::getNameSeparators() {
  const std::string own = Props()->getProperty(PN::NTLM_SEPARATORS, "");
  if (!own.empty()) return own;
  const std::string schema = Props()->getProperty("auto.schema.separator", DEFAULT_NAME_SEPARATORS);
  return schema.empty() ? std::string(DEFAULT_NAME_SEPARATORS) : schema;
}

// Relies on getNameSeparators() returning at least one character; with neither key set this is
// "+".
std::string ExtSchema::getNameSeparator() { return getNameSeparators().substr(0, 1); }

namespace {

// The nobody uid or gid of key: its decimal value, -2 when the key is unset,
// empty or has no leading digits (a mistyped value must never become uid
// or gid 0, the identity the rule denies).
int nobodyId(const std::string& key) {
  const std::string text = Props()->getProperty(key, "");
  const char* start = text.c_str();
  char* end = nullptr;
  const long value = std::strtol(start, &end, 10);
  // strtol leaves end at start when it read no digits. "nobody" therefore gives -2, while "99x"
  // stops at the x and gives 99.
  return end == start ? -2 : static_cast<int>(value);
}

// The list holds name byte for byte.
bool listed(const ValueListPtr& list, const std::string& name) {
  // A null list counts as holding nothing. ignoreUnixName() depends on this for groups, where the
  // PAM list is never loaded.
  return list && std::find(list->begin(), list->end(), name) != list->end();
}

}  // namespace

// Rewrites a user or group in place so that it no longer carries root's identity. It is on unless
// the setting turns it off, and objects of other categories pass through unchanged.
void ExtSchema::squashRoot(ADObject& object) {
  if (!Props()->getBool(PN::NSS_SQUASH_ROOT, true)) return;
  const std::string category = object.category();
  if (category == AD_USER_CATEGORY) {
    const std::string name = object.getString(VORN_USERNAME, "");
    // One match is enough: a user "alice" with uid 1000 and gid 0 is squashed. The default of -1
    // means that a missing uid or gid does not count as 0, so an object without these attributes
    // is judged by its name alone.
    if (name != "root" && object.getInt(VORN_UID, -1) != 0 && object.getInt(VORN_GID, -1) != 0) return;
    VORN_LOG(logger(), Logger::DEBUG, "Squashed AD user \"%s\" because it name was root or its uid or gid were 0",
             name.c_str());
    // The uid, gid and name are replaced together, so that no mixture of the old and the new
    // identity is left on the object.
    object[VORN_UID] = nobodyId(PN::NSS_NOBODY_UID);
    object[VORN_GID] = nobodyId(PN::NSS_NOBODY_GID);
    object[VORN_USERNAME] = Props()->getProperty(PN::NSS_NOBODY_USER, "nobody");
  } else if (category == AD_GROUP_CATEGORY) {
    const std::string name = object.getString(VORN_GROUPNAME, "");
    // Groups have two reserved names. A group "wheel" with gid 10 is squashed just like one with
    // gid 0.
    if (object.getInt(VORN_GID, -1) != 0 && name != "root" && name != "wheel") return;
    object[VORN_GID] = nobodyId(PN::NSS_NOBODY_GID);
    object[VORN_GROUPNAME] = Props()->getProperty(PN::NSS_NOBODY_GROUP, "nobody");
  }
}

// Tells whether a user or group name is on one of the host's ignore lists. Kinds other than user
// and group are never ignored. Users are checked against two lists, groups against one.
bool ExtSchema::ignoreUnixName(const std::string& name, int kind) {
  // The ignore lists are the host's: they apply only where the agent works
  // with the machine's credentials.
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr || !agent->hasMachineCredentials()) return false;
  ValueListPtr nss;
  ValueListPtr pam;
  if (kind == DSObjectType_User) {
    nss = Props()->getValueList(PN::NSS_USER_IGNORE, "file:/etc/morvex/user.ignore");
    pam = Props()->getValueList(PN::PAM_IGNORE_USERS, "file:/etc/morvex/user.ignore");
  } else if (kind == DSObjectType_Group) {
    nss = Props()->getValueList(PN::NSS_GROUP_IGNORE, "file:/etc/morvex/group.ignore");
  } else {
    return false;
  }
  const char* what = kind == DSObjectType_User ? "user" : "group";
  // The NSS list is looked at first, so a name on both lists is logged as ignored by NSS; the
  // result is the same either way.
  if (listed(nss, name)) {
    VORN_LOG(logger(), Logger::DEBUG, "ExtSchema: NSS ignoring %s '%s'", what, name.c_str());
    return true;
  }
  if (listed(pam, name)) {
    VORN_LOG(logger(), Logger::DEBUG, "ExtSchema: PAM ignoring %s '%s'", what, name.c_str());
    return true;
  }
  return false;
}

// Reads the host's own zone entry below the given zone. For a host "web1" the entry sought is
// "CN=web1:zone,CN=Computers," followed by the zone's DN. The result is a null object when no host
// name is set or the entry does not exist.
ADObject ExtSchema::fetchComputerZone(Binding* binding, ADObject& zone) {
  const std::string host = loadSettingWithDefault(SETTING_HOST_NAME, "", false);
  if (host.empty()) return none();
  try {
    return binding->fetch("CN=" + host + ":zone,CN=Computers," + zone.dn(), zoneAttrs(), AD_ALL_OBJECTS, false);
  } catch (const VORNException& e) {
    // Just the missing entry means "no computer zone". Other failures go on to the caller, so that
    // an unreachable server is not mistaken for a host without such a zone.
    if (e.rc() == LDAP_NO_SUCH_OBJECT) return none();
    throw;
  }
}

namespace {

// A schema text: a name, and the zone version after a colon (0
// without one, strtol's reading otherwise).
struct SchemaSpec {
  std::string name;
  int version;
};

SchemaSpec splitSpec(const std::string& spec) {
  // The text is cut at the first colon: "Dynamic_Schema_2_0:5" gives that name and version 5, and
  // "SFU_3_0" alone gives version 0.
  const size_t colon = spec.find(':');
  if (colon == std::string::npos) return {spec, 0};
  return {spec.substr(0, colon), static_cast<int>(std::strtol(spec.c_str() + colon + 1, nullptr, 10))};
}

}  // namespace

// A "Dynamic_Schema_1_0" level has no schema: null.
ExtSchema* ExtSchema::create(const std::string& spec, const std::string& zoneDN, int zoneLevel) {
  // Each schema is made with new and no record of it is kept here, so the caller has to free it.
  // The caller must also expect a null result, which one of the names below gives.
  if (spec == SCHEMA_NULL) return new NullSchema();
  if (spec == SCHEMA_AUTO) return new AutoSchema();
  if (spec == SCHEMA_ZAV_GENERIC) return new ZAVSchemaGeneric();
  const SchemaSpec parts = splitSpec(spec);
  if (parts.name == SCHEMA_ZAV_V1_0) return nullptr;
  if (parts.name == SCHEMA_ZAV_V2_0) return new ZAVSchema(parts.version, SCHEMA_ZAV_V2_0, zoneDN, zoneLevel);
  if (parts.name == SCHEMA_ZAV_V3_0) return new ZAVSchemaR2(parts.version, zoneDN, zoneLevel);
  // Both spellings lead to the same class. The name is handed on along with the version, so the
  // schema is told which of the two was configured.
  if (parts.name == SCHEMA_SFU_V3_0 || parts.name == SCHEMA_SFU_V3_0V1)
    return new SFUSchema(parts.version, parts.name, zoneDN, zoneLevel);
  VORN_THROW(BadDataException, -1,
             "Unknown schema \"%s\".  Check your morvex.conf file.\nPossible schema values are\n\t%s\n\t%s\n",
             spec.c_str(), SCHEMA_ZAV_V2_0.c_str(), SCHEMA_ZAV_V3_0.c_str());
}

// ---- construction

ExtSchema::ExtSchema(const std::string& schemaName, const std::string& zoneDN, int zoneLevel)
    : m_schemaName(schemaName), m_zoneDN(zoneDN), m_zoneLevel(zoneLevel), m_pageSize(configuredPageSize()) {}

ExtSchema::~ExtSchema() {}

// ---- base versions of the simple operations

void ExtSchema::initialize(Binding* /*binding*/) {}
std::string ExtSchema::getSchemaName() { return m_schemaName; }
// Stores the guid and leaves m_zoneDN alone whatever the flag says. getZoneObject() finds the zone
// by this guid and not by the DN, so the guid has to be set before that call.
void ExtSchema::setZoneGuid(const std::string& guid, bool /*forgetZoneDN*/) { m_zoneGuid = guid; }
std::string ExtSchema::zoneGuid() { return m_zoneGuid; }
void ExtSchema::getCategoryAttributes(const std::string& /*category*/, std::vector<const char*>& /*list*/) {}
bool ExtSchema::preExtendObject(ADObject& /*target*/, ADObject& /*extension*/) { return true; }

// Loads the extension's attributes into the target and then leaves two traces there: the
// extension's guid in the list of applied extensions, and its change number under a key that ends
// in that guid. A target with several extensions thus keeps one number for each. Extension and
// target may be the same object, as extendZone() shows.
void ExtSchema::applyExtension(ADObject& extension, ADObject& target) {
  loadAttributes(extension, target);
  extension.isValid();
  const std::string guid = guidToHex(extension.guid().data());
  ADAttribute& extended = target[VORN_OBJ_EXTENDED];
  extended += guid;
  // Sorting brings equal guids next to each other before the duplicates are dropped, so applying
  // the same extension again does not make the list grow.
  extended.sort();
  extended.unique();
  // An extension without a change number is recorded as "X". Real change numbers are decimal, so
  // this value cannot equal one of them.
  target[VORN_EXTOBJ_USN + guid] = extension.getString(AD_USN_CHANGED, "X");
}

bool ExtSchema::refreshGroupMembers(ADObject& /*group*/) { return false; }
const char** ExtSchema::getEnumerationAttrs(DSObjectType /*type*/) { return nullptr; }
std::string ExtSchema::getEnumerationFilter(DSObjectType /*type*/) { return std::string(); }
// The base version keeps the binding it is offered, null included. The write operations below
// therefore test the result before they use it.
Binding* ExtSchema::getExtensionBinding(Binding* offered) { return offered; }
std::string ExtSchema::getGroupMemberAttr() { return "member"; }
void ExtSchema::getDomainsOfForeignUsers(std::set<std::string>& /*domains*/) {}

// On false the id is left as it was, so the caller must not read it then.
bool ExtSchema::getDomainPrefixId(const SID& /*sid*/, const std::string& /*domain*/, int& /*id*/) { return false; }
std::string ExtSchema::getSearchBase(const std::string& /*category*/) { return std::string(); }
// Hands the default back. populateCache() passes 0 and takes 0 as "no limit", so under this
// version it stores all it can translate.
int ExtSchema::getSearchReturnMax(int dflt) { return dflt; }
void ExtSchema::getCategoryFromFilter(std::string& /*filter*/, DSObjectType& /*type*/) {}
int ExtSchema::getDomainIndex(const SID& /*sid*/, const std::string& /*domain*/) { return -1; }
bool ExtSchema::supportsUnixObjects() { return true; }
std::string ExtSchema::fetchCramValue(ADObject& /*object*/, const std::string& /*name*/) { return std::string(); }
// Accepts a filter that is one single class or category term. "(objectCategory=Person)" passes
// when ObjectHelper knows the category. "(&(objectCategory=Person)(cn=a))" fails, because a second
// closing bracket follows the one that ends the first term.
bool ExtSchema::isCategoryFilter(const std::string& filter) {
  if (filter.empty() || filter[0] != '(') return false;
  const std::string lower = toLower(filter);
  if (lower.find("objectclass") == std::string::npos && lower.find("objectcategory") == std::string::npos)
    return false;
  const size_t equals = filter.find('=');
  if (equals == std::string::npos) return false;
  if (ObjectHelper::getCategory(filter).empty()) return false;
  // The search starts after the equals sign, and exactly one closing bracket may follow from
  // there. A compound filter has at least one more, that of its outer group.
  const size_t close = filter.find(')', equals);
  return close != std::string::npos && filter.find(')', close + 1) == std::string::npos;
}
void ExtSchema::flushScopeMarkers() {}
bool ExtSchema::isObjectAllowed(ADObject& /*object*/, int /*kind*/) { return true; }
bool ExtSchema::supportsLocalAccounts() { return false; }
std::string ExtSchema::getNisDomain(Binding* /*binding*/) { return std::string(); }

// ---- zone objects and zone lists

namespace {

// The extension type that selects the zone attribute map.
const int ZONE_EXT_TYPE = 26;

// The marker prefix every zone version marker begins with.
std::string zoneMarkerPrefix() { return ZONE_VERSION_ALL.substr(0, ZONE_VERSION_ALL.size() - 1); }

// A domain-controller binding to domain with the credentials, context and
// site of source.
ADBinding* bindingTo(const std::string& domain, ADBind* source) {
  // The new binding belongs to the caller, and both callers keep it in a unique_ptr. source is
  // used without a check: they come here only when their cast to ADBind gave a non-null pointer.
  return new ADBinding(domain, source->getCCacheName(), source->getKerberosContext(), false, "", source->getSite(),
                       false, false);
}

// Marks zone as a zone object while schema's applyExtension loads its
// settings into it and records it as its own extension.
void extendZone(ExtSchema& schema, ADObject& zone) {
  // The marker has to be set before the load, because it selects the attribute map used there. It
  // is erased afterwards so that it does not stay on the zone handed out.
  zone[VORN_EXT_FILTER] = ZONE_EXT_TYPE;
  schema.applyExtension(zone, zone);
  zone.erase(VORN_EXT_FILTER);
}

}  // namespace

// Finds the zone by its guid rather than by its DN, so a zone that was renamed or moved is still
// found. It never returns a null object: a missing zone ends in NotFoundException.
ADObject ExtSchema::getZoneObject(Binding* binding, int* cacheOps) {
  unsigned char guid[Guid::SIZE];
  guidFromString(m_zoneGuid, guid);
  const std::string dn = guidToExtendedDN(guid);
  VARedarBinding* caching = cachingBindingOf(binding);
  ADObject zone = none();
  try {
    // Just the caching binding takes the cacheOps word. With a plain binding cacheOps is not
    // looked at and may be null.
    zone = caching != nullptr ? caching->fetch(dn, zoneAttrs(), AD_ALL_OBJECTS, cacheOps)
                              : binding->fetch(dn, zoneAttrs(), AD_ALL_OBJECTS, false);
  } catch (const VORNException& e) {
    // A plain binding reports a missing zone as "no such object"; the
    // caching one answers it with an empty object. Both are a zone not found.
    if (e.rc() != LDAP_NO_SUCH_OBJECT) throw;
  }
  if (!zone.isNull()) {
    extendZone(*this, zone);
    return zone;
  }
  VORN_LOG(logger(), Logger::ERROR, "Can't find my zone object (%s). Don't know what to do.", m_zoneGuid.c_str());
  VORN_THROW(NotFoundException, 0, "Zone %s not found", m_zoneGuid.c_str());
}

// The two kinds of failure differ. Without an agent or a caching binding the result is a null
// object, while a zone that cannot be found makes getZoneObject() throw.
ADObject ExtSchema::fetchZoneObject() {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return none();
  VARedarBinding* binding = cachingBindingOf(getExtensionBinding(agent->getDCBinding()));
  // An agent without a caching binding has nothing to read the zone with.
  if (binding == nullptr) return none();
  int cacheOps = CACHE_OPS_7;
  return getZoneObject(binding, &cacheOps);
}

// Follows the zone's parent link, a text of the form guid@domain. A missing link, a link without
// "@", a failed read and an object that is no zone all give a null object, so a caller cannot tell
// "no parent" from "parent not readable" by the result.
ADObject ExtSchema::getParentZoneObject(Binding* binding, ADObject& zone, int* cacheOps) {
  if (!zone.attributeExists(VORN_PARENT_LINK)) return none();
  const std::string link = zone.getString(VORN_PARENT_LINK, "");
  const size_t at = link.find('@');
  if (at == std::string::npos) return none();
  // Declared outside the try block so that a binding made for this read lives until the method
  // returns; chosen only borrows it.
  std::unique_ptr<ADBinding> temporary;
  try {
    unsigned char bytes[Guid::SIZE];
    guidFromString(link.substr(0, at), bytes);
    const std::string domain = link.substr(at + 1);
    ADObject parent = none();
    if (ADAgent* agent = getADAgent(false, true)) {
      // With an agent the guid is enough and the link's domain is not used. The binding passed in
      // matters just for the other branch.
      parent = agent->find(Guid(bytes), zoneAttrs(), cacheOps);
    } else {
      Binding* chosen = binding;
      ADBind* ad = dynamic_cast<ADBind*>(binding);
      // The offered binding will not do when it is a global catalog, which holds only part of an
      // object's attributes, or when it serves another domain. The link's domain is put in upper
      // case first, so "example.com" matches a binding to "EXAMPLE.COM". A binding that is no
      // ADBind is used as it is.
      if (ad != nullptr && (ad->isGC() || ad->getDomain() != toUpper(domain))) {
        VORN_LOG(logger(), Logger::DEBUG, "Creating new ADBinding to domain %s to search for parent object.",
                 domain.c_str());
        temporary.reset(bindingTo(domain, ad));
        chosen = temporary.get();
      }
      parent = chosen->fetch(guidToExtendedDN(bytes), zoneAttrs(), AD_ALL_OBJECTS, false);
      loadAttributes(parent, parent);
    }
    // The object must also carry a zone marker as its display name. "$VornZoneVersion5" begins
    // with the prefix and passes; "$VornComputerZoneVersion1" does not. A display name shorter
    // than the prefix compares unequal, so no separate length check is needed.
    if (parent != static_cast<const ADObjectImpl*>(nullptr) &&
        parent.getString(AD_DISPLAY_NAME, "").compare(0, zoneMarkerPrefix().size(), zoneMarkerPrefix()) == 0)
      return parent;
    return none();
  } catch (const VORNException&) {
    // A parent that cannot be read is logged and dropped, so a broken link does not make the child
    // zone unusable.
    VORN_LOG(logger(), Logger::DEBUG, "Can't fetch parent zone %s, skipped.", link.c_str());
    return none();
  }
}

// Searches for containers and organizational units whose display name is one of the schema's
// markers, optionally with a given name. It walks the result page by page and returns each zone
// with its settings loaded. An error on one zone skips that zone; an error of the search itself
// reaches the caller.
ADObjectList ExtSchema::getZoneList(Binding* binding, const std::string& name) {
  std::string filter = "(&(|(objectCategory=" + AD_CONTAINER_CATEGORY + ")(objectCategory=OrganizationalUnit))(|";
  for (const std::string& marker : m_zoneMarkers) filter += "(" + AD_DISPLAY_NAME + "=" + marker + ")";
  // The text added here closes the group of markers early and opens a name term, which it leaves
  // open. The two brackets added next then close the name term and the whole filter; without a
  // name they close the marker group and the filter. Escaping keeps brackets and asterisks in the
  // name from being read as filter syntax.
  if (!name.empty()) filter += ")(" + AD_NAME + "=" + DN::escapeLdapFilterValue(name);
  filter += "))";
  ADBind* ad = dynamic_cast<ADBind*>(binding);
  const bool gc = ad != nullptr && ad->isGC();
  // From a global catalog just the DNs are requested, since each zone is read again below from its
  // own domain with the full attribute list.
  PagedObjectList pages = binding->pagedSearch(m_pageSize, filter, "", gc ? ObjectHelper::dnOnlyAttrs() : zoneAttrs(),
                                               false);
  ADObjectList zones(true);
  if (!pages || pages->objects.isNull() || pages->objects.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "There are no zones");
    return zones;
  }
  std::unique_ptr<ADBinding> domainBinding;  // of the last catalog entry's domain
  for (;;) {
    for (ADObject& entry : pages->objects) {
      // The try block surrounds a single entry, so one zone that cannot be read costs a warning
      // and not the rest of the list.
      try {
        ADObject zone = entry;
        if (gc) {
          const std::string domain = DN::DNToDomain(entry.dn());
          // Entries of the same domain that follow each other share one binding. A change of
          // domain replaces it, and reset() frees the former one.
          if (!domainBinding || domainBinding->getDomain() != domain) domainBinding.reset(bindingTo(domain, ad));
          zone = domainBinding->fetch(entry.dn(), zoneAttrs(), AD_ALL_OBJECTS, false);
        }
        extendZone(*this, zone);
        zone.isValid();
        zone[VORN_ZONE_GUID] = guidToHex(zone.guid().data());
        zones.insert(zones.end(), zone);
        VORN_LOG(logger(), Logger::DEBUG, "found %s %s guid %s", zone.getString(AD_DISPLAY_NAME, "").c_str(),
                 zone.dn().c_str(), guidToString(zone.guid().data()).c_str());
      } catch (const VORNException& e) {
        VORN_LOG(logger(), Logger::WARN, "Couldn't fetch zone %s (%s).  Skipping...", entry.getString(AD_DN, "").c_str(),
                 e.what());
      }
    }
    // Tested after the page was walked, so the entries of the last page are included. Otherwise
    // the search is continued in pages, which the next turn walks.
    if (pages->lastPage) break;
    binding->doPagedSearch(pages, m_pageSize);
  }
  return zones;
}

// ---- the zone schemas' attribute lists

const char** ZAVSchema::extensionAttrs() {
  static const char* list[] = {AD_KEYWORDS.c_str(),     AD_CN.c_str(),         AD_OBJECT_CATEGORY.c_str(),
                               AD_DISPLAY_NAME.c_str(), AD_MANAGED_BY.c_str(), AD_USN_CHANGED.c_str(),
                               nullptr};
  return list;
}

const char** ZAVSchemaR2::extensionAttrs() {
  // Holds all the names in the ZAVSchema list and adds the user name, uid, gid, shell, home
  // directory, gecos and creation time, so that these values come with the same read of the
  // extension object.
  static const char* list[] = {AD_KEYWORDS.c_str(),       AD_CN.c_str(),           AD_OBJECT_CATEGORY.c_str(),
                               AD_MANAGED_BY.c_str(),     AD_DISPLAY_NAME.c_str(), AD_USN_CHANGED.c_str(),
                               AD_R2_USERNAME.c_str(),    AD_CN.c_str(),           AD_R2_UID.c_str(),
                               AD_R2_GID.c_str(),         AD_R2_SHELL.c_str(),     AD_R2_HOMEDIR.c_str(),
                               AD_R2_GECOS.c_str(),       AD_WHEN_CREATED.c_str(), nullptr};
  return list;
}

}  // namespace vorn

// ---- enumeration, cache population, extension-object writes and finders
// The walks and target reads reach the agent, its caching bindings and
// object cache, the object helpers and the zone hierarchy.

#include <unistd.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/ldaperror.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"

namespace vorn {

namespace {

LoggerPtr walkLogger() { return GetLogger("base.schema"); }

// The cache-operation words of the walks and the writes.
const int OPS_DEFAULT = 7;
// This is 7 without bit 0x2, the bit that fetchTarget() tests before it stores an object in the
// cache.
const int OPS_REREAD_EXTENSION = 5;
// This is 7 with bit 0x8 added. fetchTarget() uses it for the second read of a target whose
// extension has changed.
const int OPS_FRESH_TARGET = 15;

// The type names of the redirect message, by DSObjectType.
std::string walkTypeName(int type) {
  // The type's number is the index, so the rows must follow the order of the enum, up to and
  // including DSObjectType_Any. A new type needs its row at the same place.
  static const char* const names[] = {"user",         "group",       "shadow",      "<unknown>",   "computer",
                                      "local_user",   "local_group", "alias_user",  "netgroup",    "protocol",
                                      "rpc",          "host",        "ether",       "network",     "alias",
                                      "service",      "audit_user",  "prof_attr",   "exec_attr",   "bootparams",
                                      "netmask",      "printer",     "project",     "auth_attr",   "user_attr",
                                      "automount",    "automountMap", "any"};
  return type >= 0 && type <= DSObjectType_Any ? names[type] : "<unknown>";
}

// The category an enumerated entry of a type is translated as.
std::string walkCategory(int type) {
  // Also indexed by the type's number, but without a row for DSObjectType_Any, which gives an
  // empty text. Shadow and alias users are translated as "Person", just like users.
  static const char* const categories[] = {
      "Person",          "Group",          "Person",         "",           "Computer",      "LocalUser",
      "LocalGroup",      "Person",         "NisNetgroup",    "IpProtocol", "oncRpc",        "ipHost",
      "ieee802Device",   "ipNetwork",      "nisMailAlias",   "ipService",  "SolarisAuditUser",
      "SolarisProfAttr", "SolarisExecAttr", "BootableDevice", "IpNetmask", "sunPrinter",    "SolarisProject",
      "SolarisAuthAttr", "SolarisUserAttr", "automount",      "automountMap"};
  return type >= 0 && type < DSObjectType_Any ? categories[type] : "";
}

// The only types whose cursors the session keeps.
bool isCursorType(int type) { return type >= 0 && type <= DSObjectType_Any; }

void checkListType(DSObjectType type, const char* operation) {
  // As an unsigned number a negative type becomes very large, so one comparison covers both ends
  // of the range: -1 is refused just as 27 is.
  const unsigned value = static_cast<unsigned>(type);
  if (value > 26)
    VORN_THROW(BaseException, BASE_BAD_DATA, "Illegal DSObjectType value in %s: %d", operation,
               static_cast<int>(type));
}

std::string dnText(ADObject& object) { return object.getString(AD_DN, std::string()); }

// A found object: a body holding attributes or serialised data.
bool found(const ADObject& object) { return !object.isNull(); }

// Drops the walk's paged search and position (the binding index stays).
void dropSearch(SessionData::ListCursor& walk) {
  // Deleting a null pointer does nothing, so this may be called on a walk without a search. The
  // pointers have to be reset, because startSearch() and advanceWalk() read null as "not running"
  // and "not positioned yet".
  delete walk.pagedSearch;
  walk.pagedSearch = nullptr;
  delete walk.page;
  walk.page = nullptr;
}

// The walk's page holds the entries from the position on: its front is the
// current entry.
void fillPosition(SessionData::ListCursor& walk) {
  // Needs a running search. The entries go into a list of the walk's own, so advanceWalk() can
  // remove them from the front while the search keeps its page.
  delete walk.page;
  walk.page = new ADObjectList();
  ADObjectList& objects = (*walk.pagedSearch)->objects;
  if (objects.isNull()) return;
  for (ADObject& entry : objects) walk.page->insert(walk.page->end(), entry);
}

bool pageEmpty(PagedObjectList& paged) { return !paged || paged->objects.isNull() || paged->objects.empty(); }

// Moves the walk to its next entry, paging on through binding: true with the
// entry at the front of the walk's page; false when the search is done (its
// last page passed, or a next page came back empty), the search then dropped
// and the binding index moved on.
bool advanceWalk(VARedarBinding* binding, SessionData::ListCursor& walk) {
  // A null page means that the search has just started, so the first entry becomes current and
  // nothing is removed. With a page of a and b, the first call stops at a, the second removes a
  // and stops at b, and the third removes b and asks for the next page.
  if (walk.page == nullptr) {
    fillPosition(walk);
  } else if (!walk.page->empty()) {
    walk.page->erase(walk.page->begin());
  }
  while (walk.page->empty()) {
    PagedObjectList& paged = *walk.pagedSearch;
    bool done = paged->lastPage;
    if (!done) {
      int ops = OPS_DEFAULT;
      binding->nextPage(paged, &ops);
      done = pageEmpty(paged);
      if (!done) fillPosition(walk);
    }
    if (done) {
      // The search is freed before the index moves on, so the caller's next turn starts a search
      // at the next binding instead of going on with this one.
      dropSearch(walk);
      ++walk.domainIndex;
      return false;
    }
  }
  return true;
}

// Starts the search of the walk's binding index when none runs: true when
// the walk has one; false when its first page is empty (logged; the walk
// moved on to the next index). A session's walk logs its session.
bool startSearch(ExtSchema& schema, SessionData::ListCursor& walk, DSObjectType type, const std::string& extra,
                 int cacheOps, bool backgroundRefresh, SessionData* session) {
  // A running search is left alone, which lets the walks call this on each turn.
  if (walk.pagedSearch != nullptr) return true;
  const LoggerPtr log = walkLogger();
  const int index = walk.domainIndex;
  PagedObjectList paged = schema.pagedEnumerationSearch(type, index, extra, &cacheOps, backgroundRefresh);
  const std::string filter = schema.getEnumerationFilter(type);
  // The result is tested before it is kept, so a walk that holds a search began with at least one
  // entry.
  if (pageEmpty(paged)) {
    VORN_LOG(log, Logger::DEBUG, "No unix %ss in domain %d.  Search: %s",
             ObjectHelper::categoryName(static_cast<int>(type)).c_str(), index, filter.c_str());
    dropSearch(walk);
    ++walk.domainIndex;
    return false;
  }
  // The walk owns this heap copy of the handle until dropSearch() deletes it.
  walk.pagedSearch = new PagedObjectList(paged);
  const int items = static_cast<int>(paged->objects.size());
  if (session != nullptr) {
    VORN_LOG(log, Logger::DEBUG, "session %p, Search:%s, Items: %d", static_cast<void*>(session), filter.c_str(),
             items);
  } else {
    VORN_LOG(log, Logger::DEBUG, "Search:%s, Items: %d", filter.c_str(), items);
  }
  return true;
}

// A binding for an operation that needs one; a missing one ends the walk at
// that index.
VARedarBinding* requireBinding(VARedarBinding* binding, int index) {
  if (binding == nullptr)
    VORN_THROW(DomainNotFoundException, 0, "No enumeration binding at index %d", index);
  return binding;
}

}  // namespace

// A type outside the range counts as "not started" and does not throw, unlike startList() and
// doEndList().
bool ExtSchema::isListStarted(SessionData* session, DSObjectType type) {
  if (!isCursorType(type)) return false;
  return session->cursor(type).schemaFlag;
}

bool ExtSchema::isListEnded(SessionData* session, DSObjectType type) {
  if (!isCursorType(type)) return false;
  return session->cursor(type).schemaEnd;
}

void ExtSchema::startList(SessionData* session, DSObjectType type) {
  checkListType(type, "startList");
  SessionData::ListCursor& c = session->cursor(type);
  // The old search has to go before the index returns to 0. Otherwise startSearch() would find it
  // still running, and the new walk would continue in the middle of the old one.
  dropSearch(c);
  c.domainIndex = 0;
  c.schemaFlag = false;
  c.itemCount = 0;
}

// Sets just the end flag. A search still held by the cursor is not freed here; the next
// startList() does that.
void ExtSchema::doEndList(SessionData* session, DSObjectType type) {
  checkListType(type, "doEndList");
  session->cursor(type).schemaEnd = true;
}

// The base version knows one binding, at index 0. When that domain is finished the walk moves to
// index 1, and the exception thrown for it is the normal end of the walk. The result can be null
// when the agent's binding is not a caching one.
VARedarBinding* ExtSchema::getEnumerationBind(int index) {
  if (index != 0) VORN_THROW(DomainNotFoundException, 0, "Schema only supports one binding");
  ADAgent* agent = getADAgent(false, true);
  // Without an agent there is no binding at all: the walks end here.
  if (agent == nullptr) VORN_THROW(DomainNotFoundException, 0, "No agent: no binding to enumerate with");
  return cachingBindingOf(getExtensionBinding(agent->getDCBinding()));
}

// Picks the binding by index and then, for types beyond the account and computer ones, checks that
// it serves the domain of the type's search base. Where it does not, the agent's binding to that
// domain is used.
VARedarBinding* ExtSchema::getEnumerationBind(int index, DSObjectType type) {
  VARedarBinding* binding = getEnumerationBind(index);
  const int t = static_cast<int>(type);
  if ((t >= 0 && t <= DSObjectType_Computer) || t == DSObjectType_Any || binding == nullptr) return binding;
  const std::string domain = DN::DNToDomain(getEnumerationBase(type, index));
  if (domain == binding->getDomain()) return binding;
  VORN_LOG(walkLogger(), Logger::DEBUG, "Redirect to domain:%s for \"%s\" using adagent's binding", domain.c_str(),
           walkTypeName(t).c_str());
  ADAgent* agent = getADAgent(false, true);
  // Without an agent the result is null, which requireBinding() turns into the end of the walk.
  return agent != nullptr ? agent->getBinding(domain) : nullptr;
}

PagedObjectList ExtSchema::pagedEnumerationSearch(DSObjectType type, int index, const std::string& extra,
                                                  int* cacheOps, bool backgroundRefresh) {
  std::string filter = getEnumerationFilter(type);
  // extra must be a complete filter with its own brackets. "(a=1)" and an extra "(b=2)" become
  // "(&(a=1)(b=2))".
  if (!extra.empty()) filter = "(&" + filter + extra + ")";
  const char** attributes = getEnumerationAttrs(type);
  const std::string base = getEnumerationBase(type, index);
  VARedarBinding* binding = requireBinding(getEnumerationBind(index, type), index);
  return binding->pagedSearch(m_pageSize, filter, base, attributes, LDAP_SCOPE_SUBTREE, 0, cacheOps,
                              backgroundRefresh, false);
}

// Fetches the whole result with one unpaged call. There is no walk here to catch
// DomainNotFoundException, so a bad index or a missing binding reaches the caller.
ADObjectList ExtSchema::enumerationSearch(DSObjectType type, int index) {
  const char** attributes = getEnumerationAttrs(type);
  const std::string base = getEnumerationBase(type, index);
  const std::string filter = getEnumerationFilter(type);
  VARedarBinding* binding = requireBinding(getEnumerationBind(index, type), index);
  int ops = OPS_DEFAULT;
  return binding->search(filter, base, attributes, LDAP_SCOPE_SUBTREE, 0, &ops, false, false);
}

// Translates the entry at the front of the page without moving the cursor, so repeated calls look
// at the same entry. The result is a null object when there is no page, when the page is used up,
// and when the list is not started or has ended.
ADObject ExtSchema::currentItem(SessionData* session, DSObjectType type) {
  SessionData::ListCursor& c = session->cursor(type);
  if (c.page == nullptr || c.page->empty() || !session->isListStarted(type) || session->isEndOfList(type))
    return none();
  ADObject entry = *c.page->begin();
  VORN_LOG(walkLogger(), Logger::DEBUG, "session: %p, item: %s", static_cast<void*>(session),
           dnText(entry).c_str());
  return getEnumerationObject(entry, walkCategory(static_cast<int>(type)), &c.cacheFlags);
}

// Delivers the next usable object of the type, passing over entries that cannot be translated and
// going from one domain to the next. A null object means that the last domain is done. When the
// server is down during the search the exception goes to the caller, and the list is not marked as
// ended.
ADObject ExtSchema::nextItem(SessionData* session, DSObjectType type) {
  const LoggerPtr log = walkLogger();
  const int t = static_cast<int>(type);
  SessionData::ListCursor& c = session->cursor(type);
  // While a group is marked unfinished the cursor must stay where it is, or the rest of that group
  // would be lost. The item count is not raised either.
  if (type == DSObjectType_Group && c.unfinishedGroup != 0) {
    VORN_LOG(log, Logger::DEBUG, "nextItem returning unfinished group at %d", c.unfinishedGroup);
    return currentItem(session, DSObjectType_Group);
  }
  if (!session->isListStarted(type)) {
    int ops = OPS_DEFAULT;
    session->startList(type, &ops);
  }
  const std::string category = ObjectHelper::categoryName(t);
  ADObject result = none();
  // Each continue below comes back here with result still null, so the loop ends with a usable
  // object, the end of the list, or an exception.
  while (!found(result)) {
    ADObject entry = none();
    try {
      const int index = c.domainIndex;
      VARedarBinding* binding = requireBinding(getEnumerationBind(index, type), index);
      if (!startSearch(*this, c, type, std::string(), OPS_DEFAULT, true, session)) continue;
      if (!advanceWalk(binding, c)) continue;
      entry = *c.page->begin();
    } catch (const DomainNotFoundException&) {
      // There is no binding at this index, so the domains are used up. The index goes back to 0
      // for a later walk.
      c.schemaEnd = true;
      c.domainIndex = 0;
      return none();
    } catch (const VORNException& e) {
      // Dropped before the kind of error is looked at, so that neither way out leaves a broken
      // search on the cursor.
      dropSearch(c);
      if (isServerDownError(&e)) {
        VORN_LOG(log, Logger::INFO, "nextItem(%s) got exception '%s' -- giving up immediately", category.c_str(),
                 e.what());
        throw;
      }
      VORN_LOG(log, Logger::WARN, "nextItem(%s) got exception '%s' -- moving to next domain", category.c_str(),
               e.what());
      // The failing domain is left behind; without this step the loop would try the same index
      // again and again.
      ++c.domainIndex;
      continue;
    }

    try {
      result = currentItem(session, type);
      if (found(result)) {
        if (t >= DSObjectType_User && t <= DSObjectType_Computer) {
          // Users, groups and the other types up to computers need a unix name to be delivered. An
          // entry without one is passed over.
          if (!result.attributeExists(VORN_UNIXNAME, true)) {
            VORN_LOG(log, Logger::DEBUG, "Skipping override item (%s)", dnText(result).c_str());
            result = none();
          }
        } else if (t >= DSObjectType_Netgroup && t <= DSObjectType_AutoMap) {
          const std::string cn = result.getString(AD_CN, std::string());
          if (!cn.empty() && cn[0] == '\x01') {
            result = none();
          } else if (result.attributeExists(VORN_NONEXIST) || result.getBool(VORN_NSSENTRY_INVALID, false)) {
            VORN_LOG(log, Logger::DEBUG, "Skipping invalid NSS item (%s)", dnText(result).c_str());
            result = none();
          }
        }
      }
      if (!found(result)) VORN_LOG(log, Logger::INFO, "Skipping invalid object (%s)", dnText(entry).c_str());
    } catch (const NotFoundException&) {
      VORN_LOG(log, Logger::INFO, "Skipping orphaned item (%s)", dnText(entry).c_str());
      result = none();
    } catch (const VORNException&) {
      // The cursor is still at the failed entry. The next turn removes it from the page, so one
      // bad entry cannot stop the walk.
      VORN_LOG(log, Logger::DEBUG, "Skipping orphaned/unavailable user (%s)", dnText(entry).c_str());
      result = none();
    }
  }
  // Counts delivered objects only, not the entries that were skipped.
  ++c.itemCount;
  return result;
}

// Walks all entries of a type with a cursor of its own and stores the translated objects in the
// agent's cache. No session is involved, so listings that run at the same time keep their
// positions.
void ExtSchema::populateCache(DSObjectType type, const std::string& extra) {
  const LoggerPtr log = walkLogger();
  const int t = static_cast<int>(type);
  const std::string category = ObjectHelper::categoryName(t);
  // The cache and the shut-down flag are the agent's: without one there is
  // nothing to fill.
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return;
  if (hasZoneFlag(type)) {
    VORN_LOG(log, Logger::DEBUG, "Skip populate %s at zone level %d", category.c_str(), m_zoneLevel);
    return;
  }
  const int limit = getSearchReturnMax(0);
  // Types other than groups are translated as persons here.
  const std::string targetCategory = type == DSObjectType_Group ? "Group" : "Person";
  const bool userType = t == DSObjectType_User || t == DSObjectType_Shadow || t == DSObjectType_AliasUser;
  int stored = 0;
  int n = 0;
  // The walk's state on this stack: the cursor frees what it holds.
  SessionData::ListCursor walk;
  for (;;) {
    // Tested on each turn, so that a long fill stops soon after shutdown begins. It stands outside
    // the try block: inside, the handler below could take the exception for a failing domain and
    // move on to the next one.
    if (agent->isShuttingDown()) VORN_THROW(SystemException, 0, "shutting down");
    try {
      const int index = walk.domainIndex;
      VARedarBinding* binding = requireBinding(getEnumerationBind(index, type), index);
      VornCache* cache = agent->getDCCache();
      if (!startSearch(*this, walk, type, extra, 0, false, nullptr)) continue;
      if (!advanceWalk(binding, walk)) continue;
      ADObject entry = *walk.page->begin();
      try {
        // Just threads with bit 0x1 in their kind are slowed down. The pause is per entry and in
        // milliseconds: a setting of 20 makes usleep() wait 20000 microseconds.
        if (ThreadState::instance()->threadKind & 0x1) {
          const int pause = Props()->getInt("kelvard.iteration.population.tune.option", 0);
          if (pause > 0) {
            VORN_LOG(log, Logger::TRACE, "extra %d ms sleep", pause);
            ::usleep(static_cast<useconds_t>(pause) * 1000);
          }
        }
        int ops = OPS_DEFAULT;
        ADObject object = getEnumerationObject(entry, targetCategory, &ops);
        if (found(object)) {
          if (userType && Props()->getBool(PN::USING_PRIVATE_GROUPS, false)) {
            const int uid = object.getInt(VORN_UID, 0);
            const int gid = object.getInt(VORN_GID, 0);
            // With private groups in use, a user whose uid equals its gid has the group of that
            // number looked up as well. The group itself is not used here.
            if (uid == gid) {
              int groupOps = OPS_DEFAULT;
              (void)GroupObjectHelper::getInstance()->findGroupByGID(static_cast<uint32_t>(gid), true, &groupOps);
            }
          }
          ++stored;
          if (cache != nullptr) cache->store(object);
          // With a limit of 2 the method returns after the second stored object. It does so
          // without writing the group count, which is set just when the walk runs to its end.
          if (limit > 0 && ++n >= limit) return;
        }
      } catch (const VORNException&) {
        // An entry that cannot be translated is left out.
      }
    } catch (const DomainNotFoundException&) {
      // The regular end of the walk. Only now is the number of zone groups complete and worth
      // publishing.
      if (type == DSObjectType_Group) {
        VORN_LOG(log, Logger::DEBUG, "populateCache: %d zone groups", stored);
        Props()->setProperty(PN::ZONED_GROUP_COUNT, std::to_string(stored));
      }
      return;
    } catch (const VORNException& e) {
      // A schema that does not support enumeration reports this code. There is nothing to fill
      // then, so the method ends without an error.
      if (e.rc() == BASE_NULL_SCHEMA_NOT_IMPLEMENTED) {
        VORN_LOG(log, Logger::INFO, "Populate Cache: Object iteration (%s): (%s)", category.c_str(), e.what());
        return;
      }
      if (isServerDownError(&e)) {
        VORN_LOG(log, Logger::INFO, "populate cache(%s) error '%s' -- giving up immediately", category.c_str(),
                 e.what());
        throw;
      }
      VORN_LOG(log, Logger::WARN, "populate cache(%s) error '%s' -- moving to next domain", category.c_str(),
               e.what());
      // As in nextItem(), both steps are needed: the broken search is freed, and the index moves
      // on so that the same domain is not tried for ever.
      dropSearch(walk);
      ++walk.domainIndex;
    }
  }
}

// Finds the directory object an extension belongs to and returns it with the extension applied. It
// reads the target, reads it again if the extension has changed, applies the extension, checks for
// conflicts, completes the object and caches it. The result is null when the target is not found,
// conflicts with another level or lacks required attributes.
ADObject ExtSchema::fetchTarget(ADObject& extension, const std::string& category, int* cacheOps) {
  const LoggerPtr log = walkLogger();
  // The word is copied first because the calls below get the pointer and may change it. The later
  // tests of bits 0x1 and 0x2 go by what the caller asked for; a null pointer counts as 0.
  const int ops = cacheOps != nullptr ? *cacheOps : 0;
  const std::string dn = getTargetDN(extension, cacheOps);
  if (dn.empty()) return none();
  // An object that is its own target is returned at once, without the conflict check or the
  // attribute check below.
  if (dn == dnText(extension)) return extension;
  // The target is read through the agent; without one it cannot be had.
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return none();
  const char** attributes = ObjectHelper::getAttributesForCategory(category);
  ADObject target = agent->find(dn, attributes, cacheOps);
  if (!found(target)) return none();

  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  // The target is read a second time when bit 0x1 is set, the extension has changed and the zones
  // are not hierarchical. If the object has gone by then, the method returns that empty answer.
  if ((ops & 0x1) && ObjectHelper::extensionChanged(target, extension, true) && !zones->isHierarchical()) {
    try {
      int fresh = OPS_FRESH_TARGET;
      ADObject again = agent->find(dn, attributes, &fresh);
      if (!found(again)) return again;
      target = again;
      ADObject noCached = none();
      ADObjectHelper::getInstance()->prepare(target, noCached, cacheOps);
    } catch (const VORNException&) {
      // The first read stands.
    }
  }

  // Just an extension with this value is applied, checked for conflicts and cached. Other targets
  // go straight on to the check for required attributes.
  if (!fetchCramValue(extension, ALTGUID_ATTR).empty()) {
    applyExtension(extension, target);
    if (zones->isHierarchical()) {
      const int uid = target.getInt(VORN_UID, 0);
      const std::string name = target.getString(VORN_UNIXNAME, std::string());
      VORN_LOG(log, Logger::TRACE, "Checking for uid or unixname conflict %s", name.c_str());
      // Looks through the levels below this schema's own: at level 2 these are 0 and 1, at level 0
      // there are none. A match on the uid or on the name there wins, and this target is rejected.
      for (int level = 0; level < m_zoneLevel; ++level) {
        try {
          ExtSchema* schema = zones->getSchema(static_cast<unsigned>(level), nullptr);
          if (schema == nullptr) continue;
          ADObject other = schema->findExtByUnixIDOrName(uid, name, category, cacheOps);
          if (found(other)) {
            VORN_LOG(log, Logger::DEBUG,
                     "Rejecting %s there is a uid or unixname conflict, with the extension object %s, depth %d",
                     name.c_str(), dnText(other).c_str(), level);
            return none();
          }
        } catch (const std::exception&) {
          // That level cannot tell; the next one may.
        }
      }
    }
    // These steps work on the extended object and so have to follow applyExtension(). Storing
    // comes last, so that the cache receives the finished object.
    UserObjectHelper::setShell(target, false, cacheOps);
    zones->postExtendObject(target, cacheOps);
    UserObjectHelper::attributeSanityCheck(target);
    target.setIndexed(false);
    if ((ops & 0x2) && agent->getDCCache() != nullptr) agent->getDCCache()->store(target);
  }

  // Tested at the end because the extension may have supplied attributes that the directory object
  // lacks.
  if (!ADObjectHelper::getInstance()->hasRequiredAttrs(target)) {
    VORN_LOG(log, Logger::DEBUG, "Object %s does not have all required attributes, ignoring!",
             dnText(target).c_str());
    return none();
  }
  return target;
}

// Builds the extension object for object and writes it to the directory. Without a binding the
// built object is returned unwritten, so a non-null result alone does not prove that an entry
// exists.
ADObject ExtSchema::addExtendedObject(ADObject& object, Binding* binding, bool overwrite) {
  Binding* extBinding = getExtensionBinding(binding);
  VORN_LOG(walkLogger(), Logger::DEBUG, "Creating extension object for %s", dnText(object).c_str());
  ADObject extension = makeExtendedObject(object, extBinding);
  if (!found(extension) || extBinding == nullptr) return extension;
  try {
    extBinding->add(extension);
  } catch (const LDAPException& e) {
    // An existing entry is replaced only when the caller allowed it; other errors go out
    // unchanged.
    if (e.rc() != LDAP_ALREADY_EXISTS || !overwrite) throw;
    // The caller learns of the existing entry when the replacement fails.
    const LDAPException first(e);
    try {
      extBinding->remove(extension, false);
      extBinding->add(extension);
    } catch (...) {
      // A bare throw here would pass on the second failure. The copy made above carries the first
      // one out, which says that the entry already exists.
      throw first;
    }
  }
  return extension;
}

ADObject ExtSchema::updateExtendedObject(ADObject& object, Binding* binding, int mode) {
  VORN_LOG(walkLogger(), Logger::DEBUG, "Updating extension object for %s", dnText(object).c_str());
  Binding* extBinding = getExtensionBinding(binding);
  ADObject extension = makeExtendedObject(object, extBinding);
  if (!found(extension) || extBinding == nullptr) return extension;
  // LDAP does not let a modify change the attribute that names an entry, so a new name needs a
  // rename of its own before the update.
  if (extension.attributeExists(AD_CN) && extension[AD_CN].isDirty()) {
    // The profile's name changed: the old profile takes the new name first.
    int ops = OPS_REREAD_EXTENSION;
    ADObject old = fetchExtension(object, extBinding, &ops);
    if (found(old)) {
      extBinding->rename(old, extension.getString(AD_CN, std::string()));
      // The rename has already written the new name. Marking it clean keeps the update below from
      // sending it again. If no old profile was found the attribute stays dirty.
      extension[AD_CN].setClean();
    }
  }
  extBinding->update(extension, mode);
  return extension;
}

void ExtSchema::removeExtendedObject(ADObject& object, Binding* binding) {
  VORN_LOG(walkLogger(), Logger::DEBUG, "Removing extension object for %s", dnText(object).c_str());
  try {
    int ops = OPS_REREAD_EXTENSION;
    ADObject extension = fetchExtension(object, binding, &ops);
    Binding* extBinding = getExtensionBinding(binding);
    // An object that is its own extension (a zone, a NIS map entry) stays.
    if (extBinding != nullptr && found(extension) && dnText(extension) != dnText(object))
      extBinding->remove(extension, false);
  } catch (const LDAPException& e) {
    // An entry that is already gone counts as removed, and a referral is passed over in the same
    // way. Other LDAP errors reach the caller.
    if (e.rc() != LDAP_NO_SUCH_OBJECT && e.rc() != LDAP_REFERRAL) throw;
  }
}

// The finders differ in two ways: which filter they build, and whether it goes to findByFilter()
// or to findExtByFilter(). The filter for an id or a name is the same in both cases, so a change
// to it affects both.
ADObject ExtSchema::findByUnixID(int id, const std::string& category, int* cacheOps) {
  return findByFilter(getUnixIdFilter(id, category, 0), category, cacheOps);
}

ADObject ExtSchema::findByUnixName(const std::string& name, const std::string& category, int* cacheOps) {
  return findByFilter(getUnixNameFilter(name, category, 0), category, cacheOps);
}

ADObject ExtSchema::findExtByUnixName(const std::string& name, const std::string& category, int* cacheOps) {
  return findExtByFilter(getUnixNameFilter(name, category, 0), category, cacheOps);
}

ADObject ExtSchema::findExtByUnixID(int id, const std::string& category, int* cacheOps) {
  return findExtByFilter(getUnixIdFilter(id, category, 0), category, cacheOps);
}

ADObject ExtSchema::findExtByUnixIDOrName(int id, const std::string& name, const std::string& category,
                                          int* cacheOps) {
  // One search covers both conditions. With "(u=5)" and "(n=bob)" the filter is "(|(u=5)(n=bob))",
  // so each part must come with its own brackets. A match does not tell which of the two was met;
  // fetchTarget() needs only to know that one exists.
  const std::string filter =
      "(|" + getUnixIdFilter(id, category, 0) + getUnixNameFilter(name, category, 0) + ")";
  return findExtByFilter(filter, category, cacheOps);
}

ADObject ExtSchema::findByUPN(const std::string& upn, const std::string& category, int* cacheOps) {
  return findByFilter(getUpnFilter(upn, category, 0), category, cacheOps);
}

}  // namespace vorn
