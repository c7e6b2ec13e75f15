// The AD helper: the category table and the per-object hand-over to the
// helper of an object's category, the attribute lists that every helper
// shares and their ids, the AD expiry check and preparation, the attribute
// checks of cached objects, and the search-filter dispatch of NIS map and
// shadow searches.
#include "juvo/base/include/adobjecthelper.h"

#include <ldap.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/computerobjecthelper.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/extobjecthelper.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zavschema.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/dsobjecttype.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

const char* const LOGGER = "base.objecthelper.ad";

LoggerPtr logger() { return GetLogger(LOGGER); }

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

typedef ObjectHelper* (*InstanceFunction)();
typedef const char** (*ListFunction)();

// One row of the category table as the code knows it: the category
// constant, the helper's getInstance and the list that
// getAttributesForCategory answers for it.
struct RowSource {
  const std::string* category;
  InstanceFunction instance;
  ListFunction list;
};

// The rows in their fixed order; every row's helper is built with the
// library.
const RowSource ROW_SOURCES[ADObjectHelper::CATEGORY_COUNT] = {
    {&AD_USER_CATEGORY, []() -> ObjectHelper* { return UserObjectHelper::getInstance(); },
     &UserObjectHelper::getAttributes},
    {&AD_GROUP_CATEGORY, []() -> ObjectHelper* { return GroupObjectHelper::getInstance(); },
     &GroupObjectHelper::getAttributes},
    {&AD_COMPUTER_CATEGORY, []() -> ObjectHelper* { return ComputerObjectHelper::getInstance(); },
     &ComputerObjectHelper::getAttributes},
    {&VORN_MARKER_CATEGORY, []() -> ObjectHelper* { return MarkerObjectHelper::getInstance(); },
     &ADObjectHelper::getAttributes},
    {&VORN_EXT_CATEGORY, []() -> ObjectHelper* { return ExtensionObjectHelper::getInstance(); },
     &ADObjectHelper::getAttributes},
    {&VORN_ZONE_CATEGORY, []() -> ObjectHelper* { return ZoneObjectHelper::getInstance(); },
     &ADObjectHelper::getAttributes},
    {&DS_USER_OBJ, []() -> ObjectHelper* { return ObjectHelper::getInstance(); },
     &UserObjectHelper::getPrincipalAttributes},
    {&AD_CONTAINER_CATEGORY, []() -> ObjectHelper* { return ContainerObjectHelper::getInstance(); },
     &ContainerObjectHelper::getAttributes},
    {&AD_LOCAL_USER_CATEGORY, []() -> ObjectHelper* { return LocalUserObjectHelper::getInstance(); },
     &ADObjectHelper::getAttributes},
    {&AD_LOCAL_GROUP_CATEGORY, []() -> ObjectHelper* { return LocalGroupObjectHelper::getInstance(); },
     &ADObjectHelper::getAttributes},
    {&AD_NETGROUP_CATEGORY, []() -> ObjectHelper* { return NetgroupObjectHelper::getInstance(); },
     &NetgroupObjectHelper::getAttributes},
    {&AD_PROTOCOL_CATEGORY, []() -> ObjectHelper* { return ProtocolObjectHelper::getInstance(); },
     &ProtocolObjectHelper::getAttributes},
    {&AD_RPC_CATEGORY, []() -> ObjectHelper* { return RpcObjectHelper::getInstance(); },
     &RpcObjectHelper::getAttributes},
    {&AD_HOST_CATEGORY, []() -> ObjectHelper* { return HostObjectHelper::getInstance(); },
     &HostObjectHelper::getAttributes},
    {&AD_ETHER_CATEGORY, []() -> ObjectHelper* { return EtherObjectHelper::getInstance(); },
     &EtherObjectHelper::getAttributes},
    {&AD_NET_CATEGORY, []() -> ObjectHelper* { return NetObjectHelper::getInstance(); },
     &NetObjectHelper::getAttributes},
    {&AD_ALIAS_CATEGORY, []() -> ObjectHelper* { return AliasObjectHelper::getInstance(); },
     &AliasObjectHelper::getAttributes},
    {&AD_SERVICE_CATEGORY, []() -> ObjectHelper* { return ServiceObjectHelper::getInstance(); },
     &ServiceObjectHelper::getAttributes},
    {&AD_AUUSER_CATEGORY, []() -> ObjectHelper* { return AuUserObjectHelper::getInstance(); },
     &AuUserObjectHelper::getAttributes},
    {&AD_PROF_ATTR_CATEGORY, []() -> ObjectHelper* { return ProfAttrObjectHelper::getInstance(); },
     &ProfAttrObjectHelper::getAttributes},
    {&AD_EXEC_ATTR_CATEGORY, []() -> ObjectHelper* { return ExecAttrObjectHelper::getInstance(); },
     &ExecAttrObjectHelper::getAttributes},
    {&AD_AUTH_ATTR_CATEGORY, []() -> ObjectHelper* { return AuthAttrObjectHelper::getInstance(); },
     &AuthAttrObjectHelper::getAttributes},
    {&AD_USER_ATTR_CATEGORY, []() -> ObjectHelper* { return UserAttrObjectHelper::getInstance(); },
     &UserAttrObjectHelper::getAttributes},
    {&AD_BOOTPARAMS_CATEGORY, []() -> ObjectHelper* { return BootparamsObjectHelper::getInstance(); },
     &BootparamsObjectHelper::getAttributes},
    {&AD_NETMASK_CATEGORY, []() -> ObjectHelper* { return NetmaskObjectHelper::getInstance(); },
     &NetmaskObjectHelper::getAttributes},
    {&AD_PRINTER_CATEGORY, []() -> ObjectHelper* { return PrinterObjectHelper::getInstance(); },
     &PrinterObjectHelper::getAttributes},
    {&AD_PROJECT_CATEGORY, []() -> ObjectHelper* { return ProjectObjectHelper::getInstance(); },
     &ProjectObjectHelper::getAttributes},
    {&AD_AUTOMOUNT_CATEGORY, []() -> ObjectHelper* { return AutomountObjectHelper::getInstance(); },
     &AutomountObjectHelper::getAttributes},
    {&AD_AUTO_MAP_CATEGORY, []() -> ObjectHelper* { return AutoMapObjectHelper::getInstance(); },
     &AutoMapObjectHelper::getAttributes},
};

struct CategoryRow {
  std::string category;
  ObjectHelper* helper;  // not owned; null for a row without helper
};

struct CategoryTable {
  std::once_flag filled;
  CategoryRow rows[ADObjectHelper::CATEGORY_COUNT];
};

// The table, filled once on first use; read without a lock afterwards.
// The fill creates helpers, whose getInstance takes gAccess. It runs with
// gAccess held, so a thread that holds gAccess never waits for a fill that
// another thread began (that thread would be waiting for gAccess).
const CategoryRow* categoryTable() {
  static CategoryTable table;
  static std::atomic<bool> ready{false};
  if (!ready.load(std::memory_order_acquire)) {
    Lock guard(ObjectHelper::gAccess);
    std::call_once(table.filled, [] {
      for (int row = 0; row < ADObjectHelper::CATEGORY_COUNT; ++row) {
        table.rows[row].category = *ROW_SOURCES[row].category;
        table.rows[row].helper = ROW_SOURCES[row].instance ? ROW_SOURCES[row].instance() : nullptr;
      }
    });
    ready.store(true, std::memory_order_release);
  }
  return table.rows;
}

// The ids of the lists recognised by identity, and of none.
enum ListId : uint32_t {
  LIST_USER = 0,
  LIST_GROUP = 1,
  LIST_COMPUTER = 2,
  LIST_ZONE = 3,
  LIST_USER_AND_GROUP = 4,
  LIST_PRINCIPAL = 5,
  LIST_CONTAINER = 6,
  LIST_NETGROUP = 7,
  LIST_PROTOCOL = 8,  // 8 to 23: the map lists in the order below
  LIST_AUTOMAP = 24,
  LIST_AUTOMOUNT = 25,
  LIST_ALL = 26,
  LIST_GENERIC = 27,
  LIST_ZAV_R2_EXTENSION = 28,
  LIST_ZAV_EXTENSION = 29,
  LIST_DN_ONLY = 30,
  LIST_AZ_ADMIN_MANAGER = 31,  // 31 to 36: the role-store lists
  LIST_LAST_KNOWN = 36,
  LIST_NONE = 38,
  LIST_FIRST_HASHED = 37
};

struct KnownList {
  ListFunction list;
  uint32_t id;
};

// The lists in the order they are compared: a list shared by two rows
// (the automount-map list is the container list) takes the id of the one
// compared first.
const KnownList KNOWN_LISTS[] = {
    {&UserObjectHelper::getAttributes, LIST_USER},
    {&ComputerObjectHelper::getComputerAttributes, LIST_COMPUTER},
    {&UserObjectHelper::getPrincipalAttributes, LIST_PRINCIPAL},
    {&ADObjectHelper::getAttributes, LIST_GENERIC},
    {&ObjectHelper::dnOnlyAttrs, LIST_DN_ONLY},
    {&GroupObjectHelper::getAttributes, LIST_GROUP},
    {&ZAVSchema::extensionAttrs, LIST_ZAV_EXTENSION},
    {&ZAVSchemaR2::extensionAttrs, LIST_ZAV_R2_EXTENSION},
    {&ExtSchema::zoneAttrs, LIST_ZONE},
    {&GroupObjectHelper::getUserAndGroupAttributes, LIST_USER_AND_GROUP},
    {&ContainerObjectHelper::getAttributes, LIST_CONTAINER},
    {&NetgroupObjectHelper::getAttributes, LIST_NETGROUP},
    {&ProtocolObjectHelper::getAttributes, LIST_PROTOCOL},
    {&RpcObjectHelper::getAttributes, LIST_PROTOCOL + 1},
    {&HostObjectHelper::getAttributes, LIST_PROTOCOL + 2},
    {&EtherObjectHelper::getAttributes, LIST_PROTOCOL + 3},
    {&NetObjectHelper::getAttributes, LIST_PROTOCOL + 4},
    {&AliasObjectHelper::getAttributes, LIST_PROTOCOL + 5},
    {&ServiceObjectHelper::getAttributes, LIST_PROTOCOL + 6},
    {&AuUserObjectHelper::getAttributes, LIST_PROTOCOL + 7},
    {&ProfAttrObjectHelper::getAttributes, LIST_PROTOCOL + 8},
    {&ExecAttrObjectHelper::getAttributes, LIST_PROTOCOL + 9},
    {&AuthAttrObjectHelper::getAttributes, LIST_PROTOCOL + 10},
    {&UserAttrObjectHelper::getAttributes, LIST_PROTOCOL + 11},
    {&BootparamsObjectHelper::getAttributes, LIST_PROTOCOL + 12},
    {&NetmaskObjectHelper::getAttributes, LIST_PROTOCOL + 13},
    {&PrinterObjectHelper::getAttributes, LIST_PROTOCOL + 14},
    {&ProjectObjectHelper::getAttributes, LIST_PROTOCOL + 15},
    {&AutomountObjectHelper::getAttributes, LIST_AUTOMOUNT},
    {&AutoMapObjectHelper::getAttributes, LIST_AUTOMAP},
    {&ADObjectHelper::getAllAttributes, LIST_ALL},
    {&sam::SamLoader::getAdminManagerAttributes, LIST_AZ_ADMIN_MANAGER},
    {&sam::SamLoader::getApplicationAttributes, LIST_AZ_ADMIN_MANAGER + 1},
    {&sam::SamLoader::getOperationAttributes, LIST_AZ_ADMIN_MANAGER + 2},
    {&sam::SamLoader::getScopeAttributes, LIST_AZ_ADMIN_MANAGER + 3},
    {&sam::SamLoader::getRoleAttributes, LIST_AZ_ADMIN_MANAGER + 4},
    {&sam::SamLoader::getTaskAttributes, LIST_AZ_ADMIN_MANAGER + 5},
};

// The id of a list no identity matches: the sum of the names' hashes (each
// name lower-cased, h = h * 31 + byte with the byte signed, 32 bits
// wrapping), raised by 37 whenever the running sum is 36 or less, so that
// it never meets a known id.
uint32_t nameHash(const char** list) {
  uint32_t sum = 0;
  for (const char** name = list; *name; ++name) {
    uint32_t h = 0;
    for (const char* c = *name; *c; ++c) {
      char b = *c;
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(b)));
    }
    sum += h;
    if (sum <= LIST_LAST_KNOWN) sum += LIST_FIRST_HASHED;
  }
  return sum;
}

// The object's USN, first taken from "uSNChanged" while it is still 0.
Int64 usnOf(ADObject& object) {
  if (object.getUsn() == Int64(0) && object.attributeExists(AD_USN_CHANGED, true))
    object.setUsn(object.getInt64(AD_USN_CHANGED, Int64(0)));
  return object.getUsn();
}

// The values of the object's "_AttrHash"; none when it has no such
// attribute.
std::vector<std::string> attributeHashes(ADObject& object) {
  std::vector<std::string> values;
  if (!object.attributeExists(VORN_ATTRIBUTE_HASH)) return values;
  const ADAttribute& hash = object[VORN_ATTRIBUTE_HASH];
  values.assign(hash.begin(), hash.end());
  return values;
}

// ---- search-filter dispatch

// The value of a key in a filter, as a 32-bit decimal number (0 when it is
// not one).
int numberOf(const std::string& value) { return static_cast<int>(::strtol(value.c_str(), nullptr, 10)); }

// What a map helper's finder answers (the map helper is made on first use).
template <typename Helper, typename Find>
ADObject ask(Find find) {
  Helper* helper = Helper::getInstance();
  return helper ? find(*helper) : none();
}

// The map entry whose key is key, through the map helper.
template <typename Helper>
ADObject entryByKey(const std::string& key, int* cacheOps) {
  return ask<Helper>([&](Helper& helper) { return helper.findNSSObjectByKey(key, cacheOps); });
}

// The map entry whose attribute has value, whatever its key.
template <typename Helper>
ADObject entryByAttribute(const std::string& attribute, const std::string& value, int* cacheOps) {
  return ask<Helper>(
      [&](Helper& helper) { return helper.findNSSObjectByKeyAttrValue(std::string(), attribute, value, cacheOps); });
}

// Looks one entry up by the first key when the filter names it, else by
// the second; a key named without a value finds nothing. A filter that
// names neither key is refused.
template <typename ByFirst, typename BySecond>
ADObject eitherKey(const std::string& filter, const char* first, const char* second, ByFirst byFirst,
                   BySecond bySecond) {
  if (containsIgnoreCase(filter, first)) {
    const std::string value = getValueFromFilter(first, filter);
    return value.empty() ? none() : byFirst(value);
  }
  if (containsIgnoreCase(filter, second)) {
    const std::string value = getValueFromFilter(second, filter);
    return value.empty() ? none() : bySecond(value);
  }
  VORN_THROW(LDAPException, LDAP_INVALID_SYNTAX, "Missing %s or %s in search filter: %s", first, second,
             filter.c_str());
}

ADObject networkLookup(const std::string& filter, int* cacheOps) {
  return eitherKey(
      filter, "_netName", "_netNet",
      [&](const std::string& name) { return entryByKey<NetObjectHelper>(name, cacheOps); },
      [&](const std::string& network) {
        return ask<NetObjectHelper>([&](NetObjectHelper& h) { return h.findNetByAddr(network, cacheOps); });
      });
}

// The network filter, and when it finds nothing and is an OR filter, its
// second term: the text before the first "|" and from the first ")" after
// it, which no longer names the first key.
ADObject findNetwork(const std::string& filter, int* cacheOps) {
  ADObject found = networkLookup(filter, cacheOps);
  const std::string::size_type bar = filter.find('|');
  if (!found.isNull() || bar == std::string::npos) return found;
  const std::string::size_type close = filter.find(')', bar);
  const std::string second =
      filter.substr(0, bar) + (close == std::string::npos ? std::string() : filter.substr(close));
  VORN_LOG(logger(), Logger::DEBUG, "Trying second filter %s from %s", second.c_str(), filter.c_str());
  return networkLookup(second, cacheOps);
}

// The printers of a filter on the printer name, on its aliases, or on both
// joined by "|" (the name match first, the alias match when it is another
// printer).
ADObjectList findPrinters(const std::string& filter, int* cacheOps) {
  const std::string name = getValueFromFilter("_printerName", filter);
  const std::string aliases = getValueFromFilter("_printerAliases", filter);
  ADObjectList result;
  if (name.empty() && aliases.empty())
    VORN_THROW(LDAPException, LDAP_NOT_SUPPORTED,
               "search filter %s unsupported: printer-name and printer-aliases cannot be both empty", filter.c_str());
  if (aliases.empty() || name.empty()) {
    ADObject found = name.empty() ? entryByAttribute<PrinterObjectHelper>("_printerAliases", aliases, cacheOps)
                                  : entryByAttribute<PrinterObjectHelper>("_printerName", name, cacheOps);
    if (!found.isNull()) result.insert(result.end(), found);
    return result;
  }
  if (filter.find('|') == std::string::npos)
    VORN_THROW(LDAPException, LDAP_NOT_SUPPORTED,
               "search filter %s unsupported: printer search filter in OR form must contains printer-name and "
               "printer-aliases",
               filter.c_str());
  ADObject byName = entryByAttribute<PrinterObjectHelper>("_printerName", name, cacheOps);
  ADObject byAliases = entryByAttribute<PrinterObjectHelper>("_printerAliases", aliases, cacheOps);
  if (!byName.isNull()) result.insert(result.end(), byName);
  if (!byAliases.isNull() && (byName.isNull() || byAliases.guid() != byName.guid()))
    result.insert(result.end(), byAliases);
  return result;
}

// The automount entry of a key in a map named by the filter, or else by the
// base ("ou=<map>,..." or "cn=<map>,...").
ADObject findAutomount(const std::string& typeText, const std::string& base, const std::string& filter, int* cacheOps) {
  const std::string key = getValueFromFilter("_automountKey", filter);
  std::string map = getValueFromFilter("_automountMapName", filter);
  if (map.empty() && startsWith(base, "ou", true, false)) map = getValueFromFilter("ou", base);
  if (map.empty() && startsWith(base, "cn", true, false)) map = getValueFromFilter("cn", base);
  if (key.empty() || map.empty())
    VORN_THROW(LDAPException, LDAP_INVALID_SYNTAX, "%s search filter must include a key and map name:%s:%s",
               typeText.c_str(), base.c_str(), filter.c_str());
  return ask<AutomountObjectHelper>([&](AutomountObjectHelper& h) { return h.findAutomountEntry(map, key, cacheOps); });
}

// The exec_attr entries of a policy and type, by profile name, by id, or
// both.
ADObjectList findExecAttrs(const std::string& typeText, const std::string& base, const std::string& filter,
                           int* cacheOps) {
  const std::string policy = getValueFromFilter("_execAttrPolicy", filter);
  const std::string type = getValueFromFilter("_execAttrType", filter);
  const std::string name = getValueFromFilter("_execAttrName", filter);
  const std::string id = getValueFromFilter("_execAttrId", filter);
  if (policy.empty() || type.empty())
    VORN_THROW(LDAPException, LDAP_INVALID_SYNTAX, "%s search filter must include a policy name and policy type:%s:%s",
               typeText.c_str(), base.c_str(), filter.c_str());
  if (name.empty() && id.empty())
    VORN_THROW(LDAPException, LDAP_INVALID_SYNTAX, "%s search filter must include either exec_attr name or id:%s:%s",
               typeText.c_str(), base.c_str(), filter.c_str());
  ExecAttrObjectHelper* helper = ExecAttrObjectHelper::getInstance();
  if (!helper) return ADObjectList();
  if (!name.empty() && !id.empty()) return helper->findExecAttrsByProfile(name, id, policy, type, cacheOps);
  if (!name.empty()) return helper->findExecAttrsByProfilePolicyType(name, policy, type, cacheOps);
  return helper->findExecAttrsByPolicyTypeId(id, policy, type, cacheOps);
}

// One search of findByFilter: what it was asked, the cache operations
// handed to every finder, and its answer: the objects of a finder that
// gives several, or the one object of a finder that gives one.
struct FilterSearch {
  int type;
  const std::string& base;
  const std::string& filter;
  // The filter keys of a map searched by its key (entryOfKey) or by a
  // number (entryOfKeyOrNumber).
  const char* key;
  const char* numberKey;
  int* ops;
  ADObjectList& result;
  ADObject& found;
};

// The finders of FILTER_ROUTES below, each handed one search.

// The entry of a map searched by its key alone: the value of the key in the
// filter, through the map helper.
template <typename Helper>
void entryOfKey(FilterSearch& s) {
  s.found = entryByKey<Helper>(getValueFromFilter(s.key, s.filter), s.ops);
}

// The entry of a map searched by its key, or, when the filter names the
// number key instead, by the number (the map helper's finder byNumber).
template <typename Helper, ADObject (Helper::*byNumber)(int, int*)>
void entryOfKeyOrNumber(FilterSearch& s) {
  int* ops = s.ops;
  s.found = eitherKey(
      s.filter, s.key, s.numberKey,
      [&](const std::string& key) { return entryByKey<Helper>(key, ops); },
      [&](const std::string& number) {
        return ask<Helper>([&](Helper& helper) { return (helper.*byNumber)(numberOf(number), ops); });
      });
}

void findShadow(FilterSearch& s) {
  s.found = UserObjectHelper::getInstance()->findUserByUnixName(getValueFromFilter("_UnixName", s.filter), s.ops, true);
}

void findNetgroups(FilterSearch& s) {
  const std::string name = NetgroupObjectHelper::getFilterValue("_ngrName", s.filter);
  const std::string triples = NetgroupObjectHelper::getFilterValue("_ngrTriples", s.filter);
  NetgroupObjectHelper* helper = NetgroupObjectHelper::getInstance();
  if (!triples.empty()) {
    if (helper) s.result = helper->findNetgroupsByTriple(name, triples, s.ops);
  } else if (helper) {
    s.found = helper->findNetgroupByName(name, s.ops);
  }
}

void findHost(FilterSearch& s) {
  int* ops = s.ops;
  s.found = eitherKey(
      s.filter, "_hostIpaddr", "_hostName",
      [&](const std::string& address) {
        ADObject host = entryByKey<HostObjectHelper>(address, ops);
        if (!host.isNull()) return host;
        return ask<HostObjectHelper>([&](HostObjectHelper& h) { return h.findHostByAddr(address, ops); });
      },
      [&](const std::string& name) {
        return ask<HostObjectHelper>([&](HostObjectHelper& h) { return h.findHostByName(name, ops); });
      });
}

void findEther(FilterSearch& s) {
  int* ops = s.ops;
  s.found = eitherKey(
      s.filter, "_etherName", "_etherAddr",
      [&](const std::string& name) {
        return ask<EtherObjectHelper>([&](EtherObjectHelper& h) { return h.findEtherByName(name, ops); });
      },
      [&](const std::string& address) {
        return ask<EtherObjectHelper>([&](EtherObjectHelper& h) { return h.findEtherByAddr(address, ops); });
      });
}

void findNet(FilterSearch& s) { s.found = findNetwork(s.filter, s.ops); }

void findService(FilterSearch& s) {
  int* ops = s.ops;
  const std::string protocol = getValueFromFilter("_serviceProto", s.filter);
  const std::string name = getValueFromFilter("_serviceName", s.filter);
  const std::string port = getValueFromFilter("_servicePort", s.filter);
  if (!name.empty()) {
    s.found =
        ask<ServiceObjectHelper>([&](ServiceObjectHelper& h) { return h.findServiceByName(name, protocol, ops); });
  } else if (!port.empty()) {
    s.found = ask<ServiceObjectHelper>(
        [&](ServiceObjectHelper& h) { return h.findServiceByPort(numberOf(port), protocol, ops); });
  } else {
    VORN_THROW(LDAPException, LDAP_INVALID_SYNTAX, "%s search filter must include either name or port number %s",
               ObjectHelper::categoryName(s.type).c_str(), s.filter.c_str());
  }
}

void findExecAttr(FilterSearch& s) {
  s.result = findExecAttrs(ObjectHelper::categoryName(s.type), s.base, s.filter, s.ops);
}

void findPrinter(FilterSearch& s) { s.result = findPrinters(s.filter, s.ops); }

void findAutomountEntry(FilterSearch& s) {
  s.found = findAutomount(ObjectHelper::categoryName(s.type), s.base, s.filter, s.ops);
}

void findAutoMap(FilterSearch& s) {
  int* ops = s.ops;
  std::string name = getValueFromFilter("cn", s.filter);
  if (name.empty()) name = getValueFromFilter("ou", s.filter);
  if (name.empty()) name = getValueFromFilter("_automountMapName", s.filter);
  if (name.empty())
    VORN_THROW(LDAPException, LDAP_INVALID_SYNTAX,
               "%s search must include a automountMap CN or OU in: the base or filter:%s",
               ObjectHelper::categoryName(s.type).c_str(), s.filter.c_str());
  s.found = ask<AutoMapObjectHelper>([&](AutoMapObjectHelper& h) { return h.findAutomountMap(name, ops); });
}

// The object types that findByFilter searches, the finder of each and the
// filter keys of the maps searched by key; a type not listed is refused.
struct FilterRoute {
  int type;
  void (*find)(FilterSearch& search);
  const char* key;
  const char* numberKey;
};

const FilterRoute FILTER_ROUTES[] = {
    {DSObjectType_Shadow, &findShadow, nullptr, nullptr},
    {DSObjectType_Netgroup, &findNetgroups, nullptr, nullptr},
    {DSObjectType_Protocol, &entryOfKeyOrNumber<ProtocolObjectHelper, &ProtocolObjectHelper::findProtocolByNumber>,
     "_protoName", "_protoNumber"},
    {DSObjectType_Rpc, &entryOfKeyOrNumber<RpcObjectHelper, &RpcObjectHelper::findRpcByNumber>, "_rpcName",
     "_rpcNumber"},
    {DSObjectType_Host, &findHost, nullptr, nullptr},
    {DSObjectType_Ether, &findEther, nullptr, nullptr},
    {DSObjectType_Net, &findNet, nullptr, nullptr},
    {DSObjectType_Alias, &entryOfKey<AliasObjectHelper>, "_aliasName", nullptr},
    {DSObjectType_Service, &findService, nullptr, nullptr},
    {DSObjectType_AuUser, &entryOfKey<AuUserObjectHelper>, "_auUserName", nullptr},
    {DSObjectType_ProfAttr, &entryOfKey<ProfAttrObjectHelper>, "_profAttrName", nullptr},
    {DSObjectType_ExecAttr, &findExecAttr, nullptr, nullptr},
    {DSObjectType_Bootparams, &entryOfKey<BootparamsObjectHelper>, "_bootparamsName", nullptr},
    {DSObjectType_Netmask, &entryOfKey<NetmaskObjectHelper>, "_netmaskName", nullptr},
    {DSObjectType_Printer, &findPrinter, nullptr, nullptr},
    {DSObjectType_Project, &entryOfKeyOrNumber<ProjectObjectHelper, &ProjectObjectHelper::findProjectById>,
     "_projectName", "_projectProjid"},
    {DSObjectType_AuthAttr, &entryOfKey<AuthAttrObjectHelper>, "_authAttrName", nullptr},
    {DSObjectType_UserAttr, &entryOfKey<UserAttrObjectHelper>, "_userAttrName", nullptr},
    {DSObjectType_Automount, &findAutomountEntry, nullptr, nullptr},
    {DSObjectType_AutoMap, &findAutoMap, nullptr, nullptr},
};

}  // namespace

AttributeList ADObjectHelper::gAttributes;
AttributeList ADObjectHelper::gAllAttributes;

ADObjectHelper::ADObjectHelper() : CachedObjectHelper("dcdn") {}

ADObjectHelper::~ADObjectHelper() {}

ADObjectHelper* ADObjectHelper::getInstance() {
  Lock guard(gAccess);
  static std::unique_ptr<ADObjectHelper> instance;
  if (!instance) instance.reset(new ADObjectHelper());
  return instance.get();
}

// ---- the category table

std::string ObjectHelper::getCategory(const std::string& text) {
  const CategoryRow* rows = categoryTable();
  for (int row = 0; row < ADObjectHelper::CATEGORY_COUNT; ++row)
    if (containsIgnoreCase(text, rows[row].category)) return rows[row].category;
  return std::string();
}

int ADObjectHelper::categoryIndex(const std::string& text) {
  const CategoryRow* rows = categoryTable();
  for (int row = 0; row < CATEGORY_COUNT; ++row)
    if (rows[row].category == text) return row;
  return -1;
}

ObjectHelper* ADObjectHelper::categoryHelper(int row) {
  if (row < 0 || row >= CATEGORY_COUNT) return nullptr;
  return categoryTable()[row].helper;
}

ObjectHelper* ADObjectHelper::helperOf(ADObject& object) { return categoryHelper(categoryIndex(object.category())); }

std::string ObjectHelper::categoryName(int type) {
  switch (type) {
    case DSObjectType_User:
      return AD_USER_CATEGORY;
    case DSObjectType_Group:
      return "Group";
    case DSObjectType_Shadow:
      return "shadow";
    case DSObjectType_Computer:
      return "Computer";
    case DSObjectType_LocalUser:
      return "LocalUser";
    case DSObjectType_LocalGroup:
      return "LocalGroup";
    case DSObjectType_AliasUser:
      return "user based alias";
    case DSObjectType_Any:
      return "any";
    default:
      break;
  }
  // The NIS map types in their own order (not the table's).
  static const std::string* const MAP_CATEGORIES[] = {
      &AD_NETGROUP_CATEGORY,  &AD_PROTOCOL_CATEGORY,  &AD_RPC_CATEGORY,        &AD_HOST_CATEGORY,
      &AD_ETHER_CATEGORY,     &AD_NET_CATEGORY,       &AD_ALIAS_CATEGORY,      &AD_SERVICE_CATEGORY,
      &AD_AUUSER_CATEGORY,    &AD_PROF_ATTR_CATEGORY, &AD_EXEC_ATTR_CATEGORY,  &AD_BOOTPARAMS_CATEGORY,
      &AD_NETMASK_CATEGORY,   &AD_PRINTER_CATEGORY,   &AD_PROJECT_CATEGORY,    &AD_AUTH_ATTR_CATEGORY,
      &AD_USER_ATTR_CATEGORY, &AD_AUTOMOUNT_CATEGORY, &AD_AUTO_MAP_CATEGORY};
  static_assert(sizeof MAP_CATEGORIES / sizeof MAP_CATEGORIES[0] == DSObjectType_AutoMap - DSObjectType_Netgroup + 1,
                "one category per NIS map type");
  if (type >= DSObjectType_Netgroup && type <= DSObjectType_AutoMap) return *MAP_CATEGORIES[type - DSObjectType_Netgroup];
  return "<unknown>";
}

// ---- attribute lists

const char** ADObjectHelper::getAttributes() {
  Lock guard(gAccess);
  if (gAttributes.empty()) {
    std::vector<const char*> names;
    names.reserve(6);
    for (const std::string* name :
         {&AD_OBJECT_CATEGORY, &AD_OBJECT_CLASS, &AD_DISPLAY_NAME, &AD_CN, &AD_USN_CHANGED, &AD_SID_HISTORY})
      names.push_back(name->c_str());
    addCustomAttributes(names, std::string());
    gAttributes.fillIfEmpty(names);
  }
  return gAttributes.data();
}

const char** ObjectHelper::getAttributesForCategory(const std::string& category) {
  const int row = ADObjectHelper::categoryIndex(category);
  if (row >= 0) return ROW_SOURCES[row].list();
  const char** roleList = sam::SamLoader::getAttributesForClass(category);
  return roleList ? roleList : ADObjectHelper::getAttributes();
}

const char** ADObjectHelper::getAllAttributes() {
  {
    Lock guard(gAccess);
    if (!gAllAttributes.empty()) return gAllAttributes.data();
  }
  // The rows' lists are gathered without gAccess: a helper building its
  // list asks its zone schema with gAccess released, which a hold here
  // would defeat, and the table must not be filled under gAccess. A list
  // that a reset retires meanwhile stays readable, so its names stay valid.
  const CategoryRow* rows = categoryTable();
  std::vector<const char*> names;
  names.reserve(57);
  for (int row = 0; row < CATEGORY_COUNT; ++row)
    for (const char** name = getAttributesForCategory(rows[row].category); name && *name; ++name)
      if (std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(*name);
  Lock guard(gAccess);
  gAllAttributes.fillIfEmpty(names);
  return gAllAttributes.data();
}

const char** ADObjectHelper::makeAttributeArray(const char** extra) {
  if (extra == nullptr || extra[0] == nullptr) return nullptr;
  const char** all = getAllAttributes();
  size_t n = 0;
  while (all && all[n]) ++n;
  size_t slots = n + 26;
  const char** array = static_cast<const char**>(::calloc(slots, sizeof(const char*)));
  if (array == nullptr) throw std::bad_alloc();
  std::copy(all, all + n, array);
  size_t at = n;
  for (const char** name = extra; *name; ++name, ++at) {
    array[at] = *name;
    // A null slot always follows the last name.
    if (at + 2 == slots) {
      const char** bigger = static_cast<const char**>(::realloc(array, 2 * slots * sizeof(const char*)));
      if (bigger == nullptr) {
        ::free(array);
        throw std::bad_alloc();
      }
      array = bigger;
      std::fill(array + slots, array + 2 * slots, nullptr);
      slots *= 2;
    }
  }
  return array;
}

uint32_t ADObjectHelper::attributeListId(const char** list) {
  if (list == nullptr || list[0] == nullptr) return LIST_NONE;
  // Compared with the current lists: a list retired by a reset is hashed.
  for (const KnownList& known : KNOWN_LISTS) {
    const char** current = known.list();
    if (current != nullptr && current == list) return known.id;
  }
  return nameHash(list);
}

bool ADObjectHelper::isKnownAttributeList(const char** list) {
  return list != nullptr && list[0] != nullptr && attributeListId(list) <= LIST_LAST_KNOWN;
}

bool ADObjectHelper::hasKnownAttributeList(ADObject& object) {
  for (const std::string& value : attributeHashes(object))
    if (::strtoul(value.c_str(), nullptr, 0) <= LIST_LAST_KNOWN) return true;
  return false;
}

void ObjectHelper::resetAttributeLists() {
  {
    Lock guard(gAccess);
    ADObjectHelper::gAttributes.reset();
    ADObjectHelper::gAllAttributes.reset();
    ContainerObjectHelper::gAttributes.reset();
  }
  GroupObjectHelper::resetAttributes();
  UserObjectHelper::resetAttributes();
  ComputerObjectHelper::resetAttributes();
  NetgroupObjectHelper::resetAttributes();
  // The map lists carry the zone's attributes of their categories too.
  static void (*const mapLists[])() = {
      &ProtocolObjectHelper::clearAttributes, &RpcObjectHelper::clearAttributes,
      &HostObjectHelper::clearAttributes,     &EtherObjectHelper::clearAttributes,
      &NetObjectHelper::clearAttributes,      &AliasObjectHelper::clearAttributes,
      &ServiceObjectHelper::clearAttributes,  &AuUserObjectHelper::clearAttributes,
      &ProfAttrObjectHelper::clearAttributes, &ExecAttrObjectHelper::clearAttributes,
      &AuthAttrObjectHelper::clearAttributes, &UserAttrObjectHelper::clearAttributes,
      &BootparamsObjectHelper::clearAttributes, &NetmaskObjectHelper::clearAttributes,
      &PrinterObjectHelper::clearAttributes,  &ProjectObjectHelper::clearAttributes,
      &AutomountObjectHelper::clearAttributes,
  };
  for (void (*clear)() : mapLists) clear();
}

bool ADObjectHelper::isExtendable(ADObject& object) {
  ObjectHelper* helper = helperOf(object);
  return helper ? helper->isExtendable() : false;
}

// ---- attribute checks of cached objects

bool ADObjectHelper::cachedAttributesMatch(ADObject& object, const char** requested) {
  if (object.attributeExists(VORN_NONEXIST, true)) return true;
  const uint32_t id = attributeListId(requested);
  const std::vector<std::string> stored = attributeHashes(object);
  auto holds = [&stored](const std::string& text) {
    return std::find(stored.begin(), stored.end(), text) != stored.end();
  };
  if (holds(std::to_string(id))) return true;
  if (holds(std::to_string(LIST_ALL)) && id <= LIST_AUTOMOUNT) return true;
  switch (id) {
    case LIST_USER:
    case LIST_GROUP:
    case LIST_COMPUTER:
    case LIST_USER_AND_GROUP:
    case LIST_PRINCIPAL:
    case LIST_ALL: {
      // A principal's copy read with any list that holds the user
      // attributes serves every principal request; a group's likewise.
      const std::string category = object.category();
      if (category == AD_USER_CATEGORY) return holds("0") || holds("5") || holds("4");
      if (category == AD_GROUP_CATEGORY) return holds("1") || holds("4");
      if (category == AD_COMPUTER_CATEGORY) return holds("2") || holds("5");
      return false;
    }
    default:
      break;
  }
  std::string joined;
  for (const std::string& value : stored) joined += (joined.empty() ? "" : ",") + value;
  VORN_LOG(logger(), Logger::DEBUG, "cached object %s attribute list (%s) didn't contain requested list %x",
           object.getString(AD_DN, std::string()).c_str(), joined.c_str(), id);
  return false;
}

bool ADObjectHelper::validateAttributes(const std::string& category, const char** requested, const char** rejected) {
  if (requested == nullptr) return true;
  const char** allowed = getAttributesForCategory(category);
  if (rejected) *rejected = nullptr;
  for (const char** name = requested; *name; ++name) {
    if ((*name)[0] == '_') continue;
    const std::string wanted = toLower(*name);
    bool accepted = false;
    for (const char** a = allowed; a && *a && !accepted; ++a) accepted = toLower(*a) == wanted;
    if (!accepted) {
      if (rejected) *rejected = *name;
      VORN_LOG(logger(), Logger::DEBUG, "%s is not a cached attribute for %s objects", *name, category.c_str());
      return false;
    }
  }
  return true;
}

// ---- expiry and preparation

bool ADObjectHelper::expired(ADObject& object, int* cacheOps) {
  ADAgent* agent = getADAgent(false, true);
  // A user fetched in bulk ("_PartialUserInfo") gets his shell, rights and
  // time box on the first check made outside a bulk fetch, whatever the
  // check answers.
  if (ThreadState::instance()->samShortCircuit == 0 && object.attributeExists(VORN_PARTIAL_USER_INFO, true) &&
      object[VORN_PARTIAL_USER_INFO].toBool()) {
    UserObjectHelper::setShell(object, false, cacheOps);
    VORN_LOG(logger(), Logger::DEBUG, "ADObjectHelper::Fixing users sysrights, shell, timebox: %s",
             object.getString(AD_DN, std::string()).c_str());
    VornCache* cache = agent != nullptr ? agent->getDCCache() : nullptr;
    if (cache != nullptr) cache->update(object);
  }
  if (agent != nullptr) {
    if (object.attributeExists(VORN_IS_FAKEOBJECT, true)) {
      // A made-up object belongs to the agent's own domain.
      const std::string domain = agent->getJoinedDomain();
      VARedarBinding* binding = nullptr;
      try {
        binding = agent->getBinding(domain);
      } catch (const VORNException& e) {
        VORN_LOG(logger(), Logger::DEBUG, "get domain binding failed: %s", e.what());
        return false;
      }
      if (binding != nullptr && !binding->isConnectedMode()) {
        VORN_LOG(logger(), Logger::DEBUG, "Domain bind (%s) is not healthy, not expiring fake object (%s)!",
                 domain.c_str(), object.getString(AD_DN, std::string()).c_str());
        return false;
      }
    } else {
      const std::string dn = object.dn();
      const std::string domain = DN::DNToDomain(dn);
      if (domain.empty()) {
        VORN_LOG(logger(), Logger::INFO, "empty domain in ADObjectHelper::expired: %s", dn.c_str());
        return true;
      }
      VARedarBinding* binding = nullptr;
      try {
        binding = agent->getBinding(domain);
      } catch (const VORNException& e) {
        VORN_LOG(logger(), Logger::DEBUG, "get domain binding failed: %s", e.what());
        return false;
      }
      if (binding != nullptr && !binding->isConnectedMode()) {
        VORN_LOG(logger(), Logger::DEBUG, "Domain bind (%s) is not healthy, not expiring object (%s)!", domain.c_str(),
                 dn.c_str());
        return false;
      }
      std::string server;
      bool hasServer = object.attributeExists(AD_SERVER);
      if (hasServer) {
        try {
          server = object[AD_SERVER];
        } catch (const SystemException&) {
          hasServer = false;
        }
      }
      if (!hasServer) {
        VORN_LOG(logger(), Logger::DEBUG, "object %s has no _server attribute", dn.c_str());
        return true;
      }
      // A copy read from another domain controller is fetched again.
      if (binding != nullptr && server != binding->getServer()) {
        VORN_LOG(logger(), Logger::DEBUG, "domain binding server is not the same with obj server");
        return true;
      }
    }
  }
  ObjectHelper* helper = helperOf(object);
  const bool result = helper ? helper->expired(object, cacheOps) : ObjectHelper::expired(object, cacheOps);
  if (result)
    VORN_LOG(logger(), Logger::DEBUG, "Cache expired %s, %s", object.guid().toString().c_str(),
             object.getString(AD_DN, std::string()).c_str());
  return result;
}

void ADObjectHelper::prepare(ADObject& object, ADObject& cached, int* cacheOps) {
  const bool hasCached = cached != static_cast<ADObjectImpl*>(nullptr);
  const char* cachedText = hasCached ? "yes" : "no";
  const std::string category = object.category();
  VORN_LOG(logger(), Logger::TRACE, "ADOH::prepare: objCategory=%s cacheObj=%s", category.c_str(), cachedText);
  if (hasCached) {
    const bool changed = cached.adUsnChanged(object);
    VORN_LOG(logger(), Logger::TRACE, "ADOH::prepare: usnChanged=%d", changed ? 1 : 0);
    if (!changed) {
      VORN_LOG(logger(), Logger::DEBUG, "%s merged with cached version",
               object.getString(AD_DN, std::string()).c_str());
      object.merge(cached);
    }
  }
  ObjectHelper* helper = categoryHelper(categoryIndex(category));
  VORN_LOG(logger(), Logger::TRACE, "ADOH::prepare: objCategory=%s cacheObj=%s helper=%p", category.c_str(), cachedText,
           static_cast<void*>(helper));
  if (cacheOps != nullptr && (*cacheOps & 0x2)) {
    // Membership read with the object is kept only when the cached copy is
    // of the same USN; otherwise it is fetched again on its own.
    const bool sameUsn = hasCached && !cached.isNull() && usnOf(cached) == usnOf(object);
    if (!sameUsn) {
      if (category == AD_GROUP_CATEGORY) {
        object.erase(AD_GROUP_MEMBERS);
      } else if (category == AD_USER_CATEGORY) {
        object.erase(AD_TOKEN_GROUPS);
        object.erase(AD_TOKEN_GROUPS_GAU);
      }
    }
  }
  ObjectHelper::prepare(object, cached, cacheOps);
  if (helper) helper->prepare(object, cached, cacheOps);
}

bool ADObjectHelper::checkIndexed(ADObject& object) {
  CachedObjectHelper::unindex(object);
  const std::string category = object.category();
  if (!category.empty()) {
    ObjectHelper* helper = categoryHelper(categoryIndex(category));
    if (helper && helper->isIndexIncomplete()) {
      VORN_LOG(logger(), Logger::TRACE, "category %s index was modified, re-index object", category.c_str());
      return false;
    }
  }
  return CachedObjectHelper::checkIndexed(object);
}

const char** ADObjectHelper::attributesForCategory(const std::string& category) {
  return getAttributesForCategory(category);
}

// ---- the hand-over to the category helper

bool ADObjectHelper::mergeInheritableAttrs(ADObject& object, ADObject& other) {
  ObjectHelper* helper = helperOf(object);
  return helper ? helper->mergeInheritableAttrs(object, other) : true;
}

void ADObjectHelper::removeInheritableAttrs(ADObject& object) {
  ObjectHelper* helper = helperOf(object);
  if (helper) helper->removeInheritableAttrs(object);
}

bool ADObjectHelper::hasRequiredAttrs(ADObject& object) {
  ObjectHelper* helper = helperOf(object);
  return helper ? helper->hasRequiredAttrs(object) : true;
}

std::string ADObjectHelper::missingRequiredAttrs(ADObject& object) {
  ObjectHelper* helper = helperOf(object);
  return helper ? helper->missingRequiredAttrs(object) : std::string();
}

void ADObjectHelper::censor(ADObject& object) {
  ObjectHelper* helper = helperOf(object);
  if (helper) helper->censor(object);
}

void ADObjectHelper::index(ADObject& object) {
  CachedObjectHelper::index(object);
  ObjectHelper* helper = helperOf(object);
  if (helper) helper->index(object);
}

void ADObjectHelper::clearIndexes(ADObject& object, ADObject& old) {
  CachedObjectHelper::clearIndexes(object, old);
  ObjectHelper* helper = helperOf(object);
  if (helper) helper->unindex(old);
  object.setIndexed(false);
}

void ADObjectHelper::unindex(ADObject& object) {
  CachedObjectHelper::unindex(object);
  ObjectHelper* helper = helperOf(object);
  if (helper) helper->unindex(object);
  object.setIndexed(false);
}

void ADObjectHelper::clearAllIndexes() {
  CachedObjectHelper::clearAllIndexes();
  for (int row = 0; row < CATEGORY_COUNT; ++row)
    if (ObjectHelper* helper = categoryHelper(row)) helper->clearAllIndexes();
}

ADObject ADObjectHelper::addExtendedObject(ADObject& object, Binding* binding) {
  ObjectHelper* helper = helperOf(object);
  return helper ? helper->addExtendedObject(object, binding) : none();
}

ADObject ADObjectHelper::updateExtendedObject(ADObject& object, Binding* binding) {
  ObjectHelper* helper = helperOf(object);
  return helper ? helper->updateExtendedObject(object, binding) : none();
}

void ADObjectHelper::removeExtendedObject(ADObject& object, Binding* binding) {
  ObjectHelper* helper = helperOf(object);
  if (helper) helper->removeExtendedObject(object, binding);
}

ADObject ADObjectHelper::getVORNData(ADObject& object, Binding* binding) {
  ObjectHelper* helper = helperOf(object);
  return helper ? helper->getVORNData(object, binding) : none();
}

void ADObjectHelper::dump() {
  CachedObjectHelper::dump();
  for (int row = 0; row < CATEGORY_COUNT; ++row)
    if (ObjectHelper* helper = categoryHelper(row)) helper->dump();
}

// ---- search-filter dispatch

ADObjectList ADObjectHelper::findByFilter(int type, const std::string& base, const std::string& filter) {
  int ops = CACHE_OPS_7;
  ADObjectList result;
  ADObject found = none();
  const FilterRoute* const route = std::find_if(std::begin(FILTER_ROUTES), std::end(FILTER_ROUTES),
                                                [type](const FilterRoute& r) { return r.type == type; });
  if (route == std::end(FILTER_ROUTES))
    VORN_THROW(LDAPException, LDAP_NOT_SUPPORTED, "We don't yet handle %s search filter: %s",
               categoryName(type).c_str(), filter.c_str());
  FilterSearch search = {type, base, filter, route->key, route->numberKey, &ops, result, found};
  route->find(search);
  if (!found.isNull()) result.insert(result.end(), found);
  if (result.isNull() || result.empty())
    VORN_LOG(logger(), Logger::DEBUG, "findByFilter %s returned no objects", filter.c_str());
  return result;
}

}  // namespace vorn
