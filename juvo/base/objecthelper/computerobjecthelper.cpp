#include "juvo/base/include/computerobjecthelper.h"

#include <memory>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapdn.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/sid.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const KeptLogger* const kept = new KeptLogger("base.objecthelper.computer");
  return kept->get();
}

ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }

int flagsOf(const int* cacheOps) { return cacheOps != nullptr ? *cacheOps : 0; }

// The first value of an attribute; "" when absent (and nothing added).
std::string first(ADObject& object, const std::string& name) {
  return object.attributeExists(name, true) ? object.getString(name, std::string()) : std::string();
}

// The extension type of computers.
const int COMPUTER_EXTENSION = 2;
// The extension filter of a zone object's own zone data.
const int ZONE_EXTENSION = 26;

AttributeList g_computerAttributes;

const char* const COMPUTER_ATTRIBUTES[] = {
    "name",       "operatingSystem",       "operatingSystemVersion",        "operatingSystemServicePack",
    "userAccountControl", "dNSHostName",   "localPolicyFlags",              "primaryGroupID",
    "pwdLastSet", "userPrincipalName",     "servicePrincipalName",          "msDS-KeyVersionNumber",
    "msDS-SupportedEncryptionTypes", "sAMAccountName", "managedBy",         "postalAddress"};

// The displayName prefix of zone objects ("$VornZoneVersion*" without its
// wildcard).
const char* const ZONE_MARKER = "$VornZoneVersion";

ExtSchema* joinedSchema(Binding* binding) { return ZoneHierarchy::getInstance()->getSchema(1, binding); }

}  // namespace

ComputerObjectHelper::ComputerObjectHelper() {}

ComputerObjectHelper::~ComputerObjectHelper() {}

ComputerObjectHelper* ComputerObjectHelper::getInstance() {
  Lock guard(gAccess);
  static std::unique_ptr<ComputerObjectHelper> owner;
  if (!owner) owner.reset(new ComputerObjectHelper());
  return owner.get();
}

const char** ComputerObjectHelper::getAttributes() { return UserObjectHelper::getPrincipalAttributes(); }

const char** ComputerObjectHelper::getComputerAttributes() {
  if (!g_computerAttributes.empty()) return g_computerAttributes.data();
  Lock guard(gAccess);
  if (!g_computerAttributes.empty()) return g_computerAttributes.data();
  std::vector<const char*> names;
  names.reserve(22);
  for (const char** generic = ADObjectHelper::getAttributes(); generic != nullptr && *generic != nullptr; ++generic)
    names.push_back(*generic);
  names.insert(names.end(), std::begin(COMPUTER_ATTRIBUTES), std::end(COMPUTER_ATTRIBUTES));
  addCustomAttributes(names, "computer");
  g_computerAttributes.fillIfEmpty(names);
  return g_computerAttributes.data();
}

void ComputerObjectHelper::resetAttributes() { g_computerAttributes.reset(); }

int ComputerObjectHelper::getExpireAge() { return readAge(PN::VORND_CACHE_EXPIRES, 3600, ".computer"); }

int ComputerObjectHelper::getRefreshAge() { return readAge(PN::VORND_CACHE_REFRESH, 5, ".computer"); }

void ComputerObjectHelper::prepare(ADObject& object, ADObject& cached, int* cacheOps) {
  if (!first(object, VORN_NONEXIST).empty()) return;
  object[VORN_EXT_FILTER] = COMPUTER_EXTENSION;
  ZoneHierarchy::getInstance()->extendObject(object, cacheOps);
  object.erase(VORN_EXT_FILTER);
  ObjectHelper::prepare(object, cached, cacheOps);
  try {
    UserObjectHelper::prepare(object, cached, cacheOps);
  } catch (const LDAPException& e) {
    if (e.rc() != 32) throw;
  }
}

ADObject ComputerObjectHelper::addExtendedObject(ADObject& object, Binding* binding) {
  ADObject result = none();
  const std::string zone = first(object, VORN_ZONE_GUID);
  if (zone.empty()) return result;
  ExtSchema* schema = joinedSchema(binding);
  if (schema == nullptr) return result;
  const std::string schemaZone = schema->zoneGuid();
  if (schemaZone != zone) {
    if (!schemaZone.empty())
      VORN_THROW(BadDataException, 0, "zone mismatch between computer object and schema: %s != %s", zone.c_str(),
                 schemaZone.c_str());
    schema->setZoneGuid(zone, true);
  }
  object[VORN_EXT_FILTER] = COMPUTER_EXTENSION;
  try {
    result = schema->addExtendedObject(object, binding, false);
  } catch (...) {
    object.erase(VORN_EXT_FILTER);
    throw;
  }
  object.erase(VORN_EXT_FILTER);
  return result;
}

ADObjectList ComputerObjectHelper::getComputerObjects(const std::list<std::string>& dns, VARedarBinding* binding) {
  std::string filter = "(&(objectCategory=Computer)";
  filter.reserve(filter.size() + 100 * dns.size());
  std::string closing = ")";
  if (dns.size() > 1) {
    filter += "(|";
    closing += ")";
  }
  size_t terms = 0;
  for (const std::string& dn : dns) {
    const SID sid(dn);
    if (sid.isEmpty()) {
      VORN_LOG(logger(), Logger::DEBUG, "Unexpected DN passed to getComputerObjects() : %s", dn.c_str());
      continue;
    }
    filter += "(objectSID=" + sid.toEscapedString() + ")";
    ++terms;
  }
  filter += closing;
  // Without a SID term the filter would match every computer under the
  // base: nothing was asked for.
  if (terms == 0 || binding == nullptr) return ADObjectList(true);
  int ops = CACHE_OPS_7;
  return binding->search(filter, "", getAttributes(), 2, 0, &ops, false, false);
}

ADObject ComputerObjectHelper::findComputerByName(const std::string& name, int* cacheOps) {
  ADObject result = none();
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return result;
  const int ops = flagsOf(cacheOps);
  if (ops & 0x1) {
    const Guid guid = getInstance()->indexOf(name);
    if (guid != Guid()) {
      ADObject found = agent->find(guid, getAttributes(), cacheOps);
      if (!found.isNull() && first(found, AD_USERNAME) == name) return found;
    }
  }
  try {
    result = agent->findObject(name, AD_COMPUTER_CATEGORY, false, cacheOps);
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::DEBUG, "Find Object computer (%s) failed:", e.what());
    return none();
  }
  if (result.isNull() && (ops & 0x3) == 0x3) {
    VARedarBinding* binding = agent->getBinding(agent->getJoinedDomain());
    if (binding != nullptr) result = binding->storeNegative(AD_COMPUTER_CATEGORY, AD_USERNAME, name);
  }
  return result;
}

ADObject ComputerObjectHelper::getZoneContainer(ADObject& extension, Binding* binding) {
  const std::string extensionDN = first(extension, AD_DN);
  std::string current = extensionDN;
  for (;;) {
    try {
      current = parentDN(current);
    } catch (const VORNException& e) {
      VORN_LOG(logger(), Logger::WARN,
               "Unable to determine zone container for computer extension %s (error finding parent for '%s':%s)!",
               extensionDN.c_str(), current.c_str(), e.what());
      VORN_THROW(ZoneNotFoundException, 0, "Cannot find Virelant zone for extension object %s.", extensionDN.c_str());
    }
    try {
      ADObject container = binding->fetch(current, ExtSchema::zoneAttrs(), "(objectclass=*)", false);
      if (container.isNull()) continue;
      const std::string displayName = first(container, AD_DISPLAY_NAME);
      if (displayName.compare(0, std::string(ZONE_MARKER).size(), ZONE_MARKER) != 0) continue;
      VORN_LOG(logger(), Logger::DEBUG, "Found zone container %s", current.c_str());
      ExtSchema* schema = joinedSchema(nullptr);
      if (schema != nullptr) {
        container[VORN_EXT_FILTER] = ZONE_EXTENSION;
        schema->applyExtension(container, container);
        container.erase(VORN_EXT_FILTER);
      }
      container[VORN_ZONE_GUID] = container.guid().toString();
      return container;
    } catch (const LDAPException& e) {
      VORN_LOG(logger(), Logger::WARN, "Caught LDAPException while searching for zone guid: %s", e.what());
    }
  }
}

ADObject ComputerObjectHelper::packVORNData4Target(ADObject& computer) {
  ExtSchema* schema = joinedSchema(nullptr);
  return schema != nullptr ? schema->packVORNData4Target(computer) : computer;
}

void ComputerObjectHelper::loadTargetAttributes(ADObject& object) {
  ExtSchema* schema = joinedSchema(nullptr);
  if (schema != nullptr) schema->loadTargetAttributes(object);
}

void ComputerObjectHelper::updateSecDesc4Extension(ADObject& first, ADObject& second, Binding* binding) {
  ExtSchema* schema = joinedSchema(nullptr);
  if (schema != nullptr) schema->updateSecDesc4Extension(binding, first, second);
}

}  // namespace vorn
