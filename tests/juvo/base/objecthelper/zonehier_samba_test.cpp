// The zone hierarchy against a Samba AD DC of the program's own, through the
// started agent and its caching binding: the zone chain, the extension of
// users and groups through the zone levels and the cache population. The
// zone containers under "CN=Zones,DC=samdom,DC=test" are added once, when the
// program prepares the directory.
#include "juvo/base/include/zonehierarchy.h"

#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/extschema.h"
#include "juvo/lumo/names.h"
#include "support/agent_samba_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-zonehier-samba SAMBA_DC_MODEL=single");

class ZoneHierSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  ZoneHierSamba()
      : AgentSambaTest(g_env, "log.base.zonehier: DEBUG\nlog.base.zonehier.user: DEBUG\nlog.base.adagent: DEBUG\n") {}

  void TearDown() override {
    vorn::ZoneHierarchy::getInstance()->clear();
    AgentSambaTest::TearDown();
  }
};

}  // namespace

#include "zonehieruser_samba_cases.h"
