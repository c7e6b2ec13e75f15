// The role-data loader against a Samba AD DC of the program's own, through
// the started agent and its caching binding: authorization stores under a
// hierarchical zone chain (z1 below z0) and under a classic zone, their
// rights, role definitions, assignments and computer roles, added once with
// the DC's LDIF import. /etc/group and /etc/passwd are the case's own files;
// the role cache files are read back with the sqlite3 program.
#include "juvo/base/include/samloader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/zonehierarchy.h"
#include "juvo/util/include/setting.h"
#include "support/agent_samba_testing.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/schema_stub_testing.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-samloader-samba SAMBA_DC_MODEL=single");

using vorn::ADObject;

const std::string BASE = "DC=samdom,DC=test";
const std::string ZONES = "CN=RoleZones," + BASE;
const char* const LOGGER = "sam.loader";

// The group and passwd files of every case.
const char* const GROUP_FILE = "root:x:0:\nstaff:x:50:alice,,bob\n";
const char* const PASSWD_FILE = "root:x:0:0:root:/root:/bin/sh\nalice:x:1001:50::/home/alice:/bin/sh\n";

std::string directoryLdif() { return "dn: " + ZONES + "\nobjectClass: container\n\n"; }

class SamLoaderSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  SamLoaderSamba() : AgentSambaTest(g_env, "log.sam.loader: TRACE\nlog.sam.loader.marker: TRACE\n") {}

  std::string prepareDirectory() override {
    if (dc().addLdif(directoryLdif()) != 0)
      return "adding the role stores failed: " + vorn_test::readFile(dc().file("tool.log"));
    return std::string();
  }
  void SetUp() override {
    AgentSambaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string err;
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/group", GROUP_FILE, &err)) << err;
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/passwd", PASSWD_FILE, &err)) << err;
    startAgent();
    ASSERT_TRUE(m_agent->isConnected());
  }
  std::vector<std::string> lines() { return log_testing::loggerLines(LOGGER); }
};

TEST_F(SamLoaderSamba, StoreSwitchIsOffWithoutAJoinedZone) { EXPECT_FALSE(sam::SamLoader::zoneStoreEnabled()); }

#include "samloader_run_samba_cases.h"  // NOLINT(build/include_subdir)

}  // namespace
