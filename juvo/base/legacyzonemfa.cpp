// The MFA lists of classic zones. Until they are read, nobody is on them.
#include "juvo/base/include/legacyzonemfa.h"

namespace vorn {

bool IsMfaRequiredUser(ADObject& /*user*/, int* /*cacheOps*/) { return false; }

bool IsMfaRescueUser(ADObject& /*user*/) { return false; }

}  // namespace vorn
