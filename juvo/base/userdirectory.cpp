#include "juvo/base/include/userdirectory.h"

#include "juvo/lumo/names.h"

namespace vorn {

namespace {

// A helper that finds nobody, for a process without one.
class NoUsers : public UserObjectHelper {};

// Set once by whoever makes the helper, before other threads run; read
// without a lock afterwards.
UserObjectHelper* g_helper = nullptr;

}  // namespace

UserObjectHelper::UserObjectHelper() : ObjectHelper(AD_USER_CATEGORY) {}

UserObjectHelper::~UserObjectHelper() {}

UserObjectHelper* UserObjectHelper::getInstance() {
  static NoUsers none;
  return g_helper ? g_helper : &none;
}

void UserObjectHelper::install(UserObjectHelper* helper) { g_helper = helper; }

ADObject UserObjectHelper::findUserByName(const std::string& /*name*/, int /*cacheFlags*/, bool /*allowForeign*/,
                                          bool /*unixOnly*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}

ADObject UserObjectHelper::findUserByUID(uid_t /*uid*/, int /*cacheFlags*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}

ADObject UserObjectHelper::findUserByUnixName(const std::string& /*name*/, int* /*cacheOps*/, bool /*flag*/) {
  return ADObject(static_cast<ADObjectImpl*>(nullptr));
}

const char** ComputerObjectHelper::getAttributes() { return ADObjectHelper::getAttributes(); }

ADObject ComputerObjectHelper::packVORNData4Target(ADObject& computer) { return computer; }

Guid UserObjectHelper::indexOf(const std::string& /*attribute*/, const std::string& /*name*/,
                               const std::string& /*domain*/) {
  return Guid();
}

void UserObjectHelper::setShell(ADObject& /*user*/, bool /*flag*/, int* /*cacheOps*/) {}

}  // namespace vorn
