// The process-wide zone hierarchy with an empty chain, and the place where a
// hierarchy is installed while the zones subsystem cannot build one.
#include "juvo/base/include/zonehierarchy.h"

#include <atomic>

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

}  // namespace vorn
