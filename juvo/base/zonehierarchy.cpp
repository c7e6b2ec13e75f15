// The registration of the process-wide zone hierarchy.
#include "juvo/base/include/zonehierarchy.h"

#include <atomic>

namespace vorn {

namespace {
std::atomic<ZoneHierarchy*> gHierarchy{nullptr};
}  // namespace

ZoneHierarchy* ZoneHierarchy::getInstance() { return gHierarchy.load(); }

void ZoneHierarchy::setInstance(ZoneHierarchy* hierarchy) { gHierarchy.store(hierarchy); }

}  // namespace vorn
