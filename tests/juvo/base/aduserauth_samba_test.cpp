// The user-logon cases against a Samba AD DC of the program's own.
#include "support/samba_dc_testing.h"

namespace aduserauth_samba {
samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-aduserauth-samba SAMBA_DC_MODEL=single");
}  // namespace aduserauth_samba

#include "tests/juvo/base/aduserauth_samba_cases.h"
