// The account rules and the administrator's password set against a Samba AD
// DC of this program's own.
#include "support/samba_dc_testing.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-agent-accounts-samba SAMBA_DC_MODEL=single");

}  // namespace

#include "tests/juvo/base/adagent_accounts_samba_cases.h"
