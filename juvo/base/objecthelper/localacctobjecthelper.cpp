// The answers of the local accounts while they are not there: no local-
// account helper. The NSS overrides and the login lists are the daemon units
// override and nss_utils.
#include "juvo/base/include/localacctobjecthelper.h"

#include <set>
#include <string>

namespace vorn {

LocalUserObjectHelper::LocalUserObjectHelper() : ObjectHelper("") {}
LocalUserObjectHelper* LocalUserObjectHelper::getInstance() { return nullptr; }

LocalGroupObjectHelper::LocalGroupObjectHelper() : ObjectHelper("") {}
LocalGroupObjectHelper* LocalGroupObjectHelper::getInstance() { return nullptr; }

}  // namespace vorn
