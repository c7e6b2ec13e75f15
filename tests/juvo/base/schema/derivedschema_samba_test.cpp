// The derived schemas (auto zones, SFU and null zones) against the Samba AD
// DCs of tests/peers/samba-dc.sh, shared by every case of this program: the
// two forests of support/two_forest_testing.h (SAMDOM.TEST on 127.0.0.2,
// OTHER.TEST on 127.0.0.3, DNS of each forwarding to the other), the agent
// of support/auto_zone_testing.h joined to SAMDOM.TEST with its bindings
// over the administrator's credential cache and real object caches in a
// private /var/morvex. The cases live in the three files included at the
// end, one per schema family.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/autoschema.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/nullschema.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/sfuschema.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/daemon/include/session_data.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/thread.h"
#include "support/auto_zone_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/samba_dc_testing.h"
#include "support/sfu_zone_testing.h"
#include "support/testenv.h"
#include "support/two_forest_testing.h"

namespace {

const samba_dc_testing::SharedSambaDc g_dc(two_forest_testing::sharedFirstSettings("/tmp/juvo-derived-schema"));
const two_forest_testing::SharedOtherForest g_other("/tmp/juvo-derived-schema");

const char* const DOMAIN = "SAMDOM.TEST";
const char* const DC1 = "dc1.samdom.test";
const char* const PASSWORD = "Derived-Pass-1234";
const std::string AUTO_LOG = "base.schema.auto";

class DerivedSchemaSamba : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the SAMDOM.TEST DC did not start: " << why;
    if (!m_other.start(&why)) GTEST_SKIP() << "the OTHER.TEST DC did not start: " << why;
    ASSERT_TRUE(vorn_test::privateMorvexDirs(m_mounts, &why)) << why;
    ASSERT_TRUE(two_forest_testing::useSharedForests(&why)) << why;
    ::setenv("KRB5_CONFIG", m_dc.value("KRB5_CONFIG").c_str(), 1);
    m_cache = "FILE:" + m_dir.file("cc");
    ASSERT_TRUE(m_dc.kinitAdministrator(m_cache)) << "kinit of the administrator failed";
    configure("");
    m_domainSid = remembered("domain-sid", [this] { return domainSid(m_dc); });
    ASSERT_FALSE(m_domainSid.empty()) << "no domain SID of SAMDOM.TEST";
    vorn::gNoCacheMode.reset();
    m_agent.reset(new auto_zone_testing::AutoZoneAgent(DOMAIN, m_cache, DC1));
    m_agent->domains.addDomain(DOMAIN, m_domainSid, 3);
    m_agent->domains.addNtlmName(DOMAIN, "SAMDOM");
    m_agent->useBindings();
    m_agent->directory.emptyCaches();
    m_agent->directory.install(m_env);
  }
  void TearDown() override {
    m_agent.reset();
    Thread::setThreadsActive(false);
    ::unsetenv("KRB5_CONFIG");
  }

  // The test configuration: the schemas' log lines at TRACE, and keys.
  static void configure(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig(
        "log: INFO\nlog.base.adagent: DEBUG\nlog.base.bind.cache: DEBUG\nlog.base.schema: TRACE\nlog.base.schema.auto: TRACE\nlog.base.schema.sfu: TRACE\n"
        "kelvard.sntp.enabled: false\n" +
        keys));
    ConfigureDestination(true);
  }
  static std::vector<std::string> lines(const std::string& logger = AUTO_LOG) {
    return log_testing::loggerLines(logger.c_str());
  }
  static bool logged(const std::string& line, const std::string& logger = AUTO_LOG) {
    return log_testing::contains(lines(logger), line);
  }

  static std::string domainSid(const samba_dc_testing::SambaDc& dc) {
    const std::string out = dc.python("print('sid=' + str(db.get_domain_sid()))\n", "");
    const std::string::size_type at = out.find("sid=");
    if (at == std::string::npos) return std::string();
    const std::string::size_type end = out.find('\n', at);
    return out.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
  }
  // The account's objectSid text, empty when it does not exist.
  static std::string sidOf(const samba_dc_testing::SambaDc& dc, const std::string& account) {
    const std::string out = dc.python(
        "from samba.dcerpc import security\n"
        "from samba.ndr import ndr_unpack\n"
        "res = db.search(base=db.domain_dn(), expression='(sAMAccountName=%s)' % sys.argv[1], attrs=['objectSid'])\n"
        "print('sid=' + (str(ndr_unpack(security.dom_sid, res[0]['objectSid'][0])) if len(res) else ''))\n",
        "'" + account + "'");
    const std::string::size_type at = out.find("sid=");
    if (at == std::string::npos) return std::string();
    const std::string::size_type end = out.find('\n', at);
    return out.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
  }
  // Runs "samba-tool user add NAME PASSWORD ARGS" (or "group add NAME
  // ARGS") on dc unless the account exists already (the DC outlives a
  // case); its SID.
  std::string ensureUser(const samba_dc_testing::SambaDc& dc, const std::string& name, const std::string& args = "") {
    return remembered(dc.value("SAMBA_DC_REALM") + "/" + name, [&] {
      if (sidOf(dc, name).empty()) dc.tool("samba-tool user add " + name + " '" + PASSWORD + "' " + args);
      return sidOf(dc, name);
    });
  }
  std::string ensureGroup(const samba_dc_testing::SambaDc& dc, const std::string& name, const std::string& args = "") {
    return remembered(dc.value("SAMBA_DC_REALM") + "/" + name, [&] {
      if (sidOf(dc, name).empty()) dc.tool("samba-tool group add " + name + " " + args);
      return sidOf(dc, name);
    });
  }
  // A value that an earlier case of this program worked out on the shared
  // DCs (kept in the first DC's directory, which lives as long as the DC),
  // else compute's, kept when it is not empty. The Samba tools take seconds
  // to start: each account is made and read once per program.
  std::string remembered(const std::string& key, const std::function<std::string()>& compute) {
    const std::string path = m_dc.value("SAMBA_DC_DIR") + "/derived-schema-values";
    const std::string known = vorn_test::readFile(path);
    const std::string tag = "\n" + key + "=";
    const std::string::size_type at = ("\n" + known).find(tag);
    if (at != std::string::npos) {
      const std::string::size_type from = at + tag.size() - 1;
      return known.substr(from, known.find('\n', from) - from);
    }
    const std::string value = compute();
    if (!value.empty()) vorn_test::writeFile(path, known + key + "=" + value + "\n");
    return value;
  }
  // The forest trust, made by the first case that needs it.
  void ensureTrust() {
    std::string why;
    ASSERT_TRUE(two_forest_testing::ensureSharedTrust(m_dc, m_other, m_dir, &why)) << why;
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
  vorn_test::TempDir m_dir;
  samba_dc_testing::SambaDc m_dc;
  samba_dc_testing::SambaDc m_other{two_forest_testing::SharedOtherForest::declared()};
  std::string m_cache;
  std::string m_domainSid;
  std::unique_ptr<auto_zone_testing::AutoZoneAgent> m_agent;  // No zone joined: a hierarchy without levels (a case's own chain, made
  // later, takes its place while it lives).
  object_helper_testing::StandInZones m_noZones{m_env};
};

#include "tests/juvo/base/schema/autoschema_samba_cases.h"
#include "tests/juvo/base/schema/autolists_samba_cases.h"
#include "tests/juvo/base/schema/sfuschema_samba_cases.h"

}  // namespace
