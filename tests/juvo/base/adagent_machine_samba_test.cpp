// The agent's machine credentials and machine password change against a
// Samba AD DC of this program's own; the cases are in
// adagent_machine_samba_cases.h.
#include "support/samba_dc_testing.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-agent-machine-samba SAMBA_DC_MODEL=single");

}  // namespace

#include "tests/juvo/base/adagent_machine_samba_cases.h"
