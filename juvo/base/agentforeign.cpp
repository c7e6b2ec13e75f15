// The foreign objects of one-way trusts: principals of a domain that does
// not trust the joined one, which the agent cannot read and so builds
// itself, marked fake, and keeps in its object cache like real ones.
#include <string>

#include "juvo/base/include/adagent.h"

vorn::Guid ADAgent::foreignObjectGuid(const vorn::SID& /*sid*/) const { return vorn::Guid(); }

vorn::ADObject ADAgent::makeForeignObject(const vorn::SID& /*sid*/, int* /*cacheOps*/) {
  return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
}

void ADAgent::removeForeignObject(const vorn::SID& /*sid*/) {}

vorn::ADObject ADAgent::getForeignObject(const vorn::SID& /*sid*/, const char** /*attributes*/, int* /*cacheOps*/) {
  return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
}

vorn::ADObject ADAgent::getForeignUser(const std::string& /*name*/, const std::string& /*domain*/, int* /*cacheOps*/) {
  return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
}
