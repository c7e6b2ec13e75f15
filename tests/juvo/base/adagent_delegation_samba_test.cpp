// Tickets the agent obtains on behalf of users against a Samba AD DC of the
// program's own: S4U2Self, S4U2Proxy and the prevalidation tickets, and a
// tool's cache adopted as the machine credentials.
#include "support/samba_dc_testing.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-agentdeleg-samba SAMBA_DC_MODEL=single");

}  // namespace

#include "tests/juvo/base/adagent_delegation_samba_cases.h"
