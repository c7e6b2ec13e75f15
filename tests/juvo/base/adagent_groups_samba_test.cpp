// The agent's group walk against a Samba AD DC of the program's own.
#include "support/samba_dc_testing.h"

namespace {
samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-agent-groups-samba SAMBA_DC_MODEL=single");
}  // namespace

#include "tests/juvo/base/adagent_groups_samba_cases.h"
