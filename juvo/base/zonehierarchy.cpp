// The process-wide zone hierarchy with an empty chain, and the place where a
// hierarchy is installed while the zones subsystem cannot build one; the
// role loader's lists, none yet.
#include "juvo/base/include/zonehierarchy.h"

#include <atomic>

#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"

namespace vorn {

namespace {
std::atomic<ZoneHierarchy*> gInstalled{nullptr};
}  // namespace

ZoneHierarchy::~ZoneHierarchy() {}

ZoneHierarchy* ZoneHierarchy::getInstance() {
  ZoneHierarchy* installed = gInstalled.load();
  if (installed != nullptr) return installed;
  static ZoneHierarchy empty;
  return &empty;
}

void ZoneHierarchy::install(ZoneHierarchy* hierarchy) { gInstalled.store(hierarchy); }

ExtSchema* ZoneHierarchy::getSchema(unsigned depth, Binding* /*binding*/) {
  if (depth != 1) VORN_THROW(SystemException, 0, "Cannot load parent zones");
  return nullptr;
}

int ZoneHierarchy::getSchemaDepth(ExtSchema* /*schema*/) { return -1; }

void ZoneHierarchy::addZoneAttributes(const std::string& /*category*/, std::vector<const char*>& /*list*/) {}

int ZoneHierarchy::getZoneDepth(ADObject& /*object*/) { return -1; }

bool ZoneHierarchy::isHierarchical() { return false; }

void ZoneHierarchy::extendObject(ADObject& /*object*/, int* /*cacheOps*/) {}

void ZoneHierarchy::postExtendObject(ADObject& /*object*/, int* /*cacheOps*/) {}

bool ZoneHierarchy::isUserVisible(ADObject& /*user*/, int* /*cacheOps*/) { return false; }

bool ZoneHierarchy::isUserAllowedLogin(ADObject& user) {
  const bool visible = user.attributeExists("_ZoneVisible", true) && user.getString("_ZoneVisible", "") == "1";
  const unsigned rights = user.attributeExists("_SysRights", true) ? user.getUInt("_SysRights", 0) : 0;
  return visible && (rights & 0x7) != 0;
}

void ZoneHierarchy::populateCache() {}
void ZoneHierarchy::loadZoneHierarchy() {}

void ZoneHierarchy::clear() {}

std::string ZoneHierarchy::appendZoneVersion(const std::string& schemaName, ADObject& zone) {
  // The version follows the 16 characters of the version marker that
  // begins the zone's displayName; substr throws for a shorter text.
  const std::string display = zone.getString(AD_DISPLAY_NAME, "");
  return schemaName + ":" + display.substr(16);
}

}  // namespace vorn
