// Trust discovery, alternate UPN suffixes and the global catalogs of the
// configuration partition against two real forests: the two Samba forests
// of support/two_forest_testing.h in the program's own network namespace,
// joined by a two-way forest trust, and the agent joined to SAMDOM.TEST as
// pc1. One start of both forests serves the whole program: its one case
// walks the update, the alternate UPN suffix added in SAMDOM and the GC
// read from the configuration partition in turn, and the object the agent
// builds for a SID of OTHER while the trust is taken as one-way.
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/gcfromconfig.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/dnswrap.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"
#include "support/agent_samba_testing.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/net_testing.h"
#include "support/object_helper_testing.h"
#include "support/schema_stub_testing.h"
#include "support/testenv.h"
#include "support/two_forest_testing.h"

namespace {

const char* const INFO_LOG = "base.adagent.domaininfo";

// A zone whose foreign users come from OTHER.TEST and from a domain that
// DNS does not know.
class ForeignUsersSchema : public schema_stub_testing::SchemaStub {
 public:
  void getDomainsOfForeignUsers(std::set<std::string>& domains) override {
    domains.insert("other.test");
    domains.insert("gone.other.test");
  }
};

// A zone that knows every principal the agent builds for a one-way trust.
class ZoneOfForeignUsers : public object_helper_testing::StandInZones {
 public:
  using object_helper_testing::StandInZones::StandInZones;
  void extendObject(vorn::ADObject& object, int*) override {
    if (object.isFake()) object[AD_USERNAME] = "otheradmin";
  }
};

class AgentTrustsSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  AgentTrustsSamba()
      : AgentSambaTest(
            "log.base.adagent.domaininfo: DEBUG\nlog.base.adagent.altupn: DEBUG\nlog.network.state: TRACE\n"
            "log.base.adagent.user: DEBUG\n") {}

  samba_dc_testing::SambaDc* joinedDc(std::string* reason) override {
    return two_forest_testing::startWithTrust(m_ns, m_dns, m_dir, m_forests, reason);
  }

  // samba-tool's trust namespaces command run against dc (SAMDOM's unless
  // given) at its address.
  bool namespaces(const std::string& arguments, samba_dc_testing::SambaDc* dc = nullptr,
                  const std::string& address = "127.0.0.2") {
    samba_dc_testing::SambaDc& on = dc != nullptr ? *dc : m_forests->dc1();
    const std::string command = "/usr/bin/samba-tool domain trust namespaces " + arguments + " -s " +
                                on.value("SAMBA_DC_CLIENT_CONF") + " --local-dc-ipaddress=" + address +
                                " --local-dc-username=Administrator --local-dc-password='" +
                                on.value("SAMBA_DC_ADMIN_PASSWORD") + "' >" + m_dir.file("ns.log") + " 2>&1";
    return vorn_test::runCommand(command) == 0;
  }

  // The Kerberos configuration of both realms, for the cross-realm binds
  // into OTHER.TEST.
  void useBothRealms() {
    const std::string text = two_forest_testing::withOtherRealm(m_krb5Text);
    ASSERT_NE("", text) << m_krb5Text;
    const std::string path = m_dir.file("krb5-both.conf");
    vorn_test::writeFile(path, text, 0644);
    vorn_test::writeFile(agent_samba_testing::KRB5_CONF, text, 0644);
    ::setenv("KRB5_CONFIG", path.c_str(), 1);
  }

  // A new agent, without trusts cache, that has run discovery.
  ADAgent& rediscover() {
    vorn::saveSetting(SETTING_TRUSTS, "", vorn::SETTING_PUBLIC, true, true);
    ADAgent& agent = startAgent();
    EXPECT_TRUE(agent.updateDomainInfoMap()) << log_testing::joined(log_testing::loggerLines(INFO_LOG));
    return agent;
  }

  net_testing::PrivateNetns m_ns;
  dns_testing::Dnsmasq m_dns{"127.0.0.53"};
  std::unique_ptr<two_forest_testing::TwoForests> m_forests;
};

TEST_F(AgentTrustsSamba, DiscoveryAltUpnAndConfigurationGCs) {
  // An alternate UPN suffix in SAMDOM's partitions container, before the
  // agent starts and reads it.
  ASSERT_TRUE(namespaces("--add-upn-suffix=corp.example")) << vorn_test::readFile(m_dir.file("ns.log"));
  useBothRealms();
  ADAgent& agent = startAgent();
  ASSERT_TRUE(agent.isConnected());
  EXPECT_EQ(vorn::loadSettingWithDefault(SETTING_ALTUPN, ""), "samdom.test=corp.example\n");
  std::vector<std::string> forests;
  EXPECT_EQ(agent.resolveUPNSuffix("corp.example", &forests, true), 0x1);
  EXPECT_EQ(forests, std::vector<std::string>{"samdom.test"});
  EXPECT_EQ(agent.isKnownUPNSuffix("samdom.test"), 0);
  EXPECT_EQ(agent.isKnownUPNSuffix("mil"), 0x1);

  // The update on SAMDOM: OTHER.TEST is a foreign, two-way forest trust.
  EXPECT_TRUE(agent.updateDomainInfoMap()) << log_testing::joined(log_testing::loggerLines(INFO_LOG));
  EXPECT_EQ(agent.isForeignDomain("OTHER.TEST"), 1);
  EXPECT_EQ(agent.isForeignDomain("SAMDOM.TEST"), 0);
  EXPECT_FALSE(agent.hasTrustDirection("other.test", true));
  EXPECT_EQ(agent.getNtlmDomainMap()->getNtlmName("other.test"), "OTHER");
  const std::string trusts = vorn::loadSettingWithDefault(SETTING_TRUSTS, "");
  EXPECT_NE(trusts.find("CN=other.test,CN=System,DC=samdom,DC=test|OTHER.TEST|S-1-5-21-"), std::string::npos)
      << trusts;
  EXPECT_NE(trusts.find("|8|3|2|OTHER|TRUE|Default-First-Site-Name\n"), std::string::npos) << trusts;
  // OTHER's own head is passed over (its trust entry holds the name); its
  // DNS partition heads, without SID, are kept as foreign domains.
  EXPECT_EQ(trusts.find("\nDC=other,DC=test|"), std::string::npos) << trusts;
  EXPECT_NE(trusts.find("DC=DomainDnsZones,DC=other,DC=test|DOMAINDNSZONES.OTHER.TEST|<NULL>|32|3|2||TRUE|"),
            std::string::npos)
      << trusts;
  const std::vector<std::string> lines = log_testing::loggerLines(INFO_LOG);
  EXPECT_TRUE(log_testing::contains(lines, "DEBUG     CN                           = OTHER.TEST"))
      << log_testing::joined(lines);

  // Samba's DNS partition heads have no SID, so their lines read back as
  // bad and a restart would rediscover; without them the cache is good and
  // a restart takes the map from it.
  std::list<std::string> kept;
  vorn::tokenize(trusts, "\n", kept);
  std::string good;
  for (const std::string& line : kept)
    if (line.find("|<NULL>|") == std::string::npos) good += line + "\n";
  vorn::saveSetting(SETTING_TRUSTS, good, vorn::SETTING_PUBLIC, true, true);
  ADAgent& again = startAgent();
  EXPECT_FALSE(again.updateDomainInfoMap());
  EXPECT_EQ(again.isForeignDomain("other.test"), 1);

  // A suffix added in OTHER and stored into SAMDOM's trust object belongs
  // to another forest once the suffix list is rebuilt from the trusts.
  ASSERT_TRUE(namespaces("--add-upn-suffix=other.example", &m_forests->dc2(), "127.0.0.3"))
      << vorn_test::readFile(m_dir.file("ns.log"));
  ASSERT_TRUE(namespaces("other.test --refresh=store")) << vorn_test::readFile(m_dir.file("ns.log"));
  ADAgent& upn = rediscover();
  upn.updateAltUPNSuffixList();
  forests.clear();
  EXPECT_EQ(upn.resolveUPNSuffix("other.example", &forests, true), 0x2)
      << vorn::loadSettingWithDefault(SETTING_ALTUPN, "");
  EXPECT_EQ(forests, std::vector<std::string>{"other.test"});
  EXPECT_EQ(upn.resolveUPNSuffix("corp.example", nullptr, false), 0x1);

  // Forced one-way: stored outbound, foreign, and not followed.
  config("kelvard.one-way.x-forest.trust.force: Other.Test\n");
  ADAgent& forced = rediscover();
  EXPECT_EQ(forced.isForeignDomain("other.test"), 1);
  EXPECT_EQ(forced.isForeignDomain("DOMAINDNSZONES.OTHER.TEST"), 2);
  EXPECT_TRUE(forced.hasTrustDirection("other.test", false));
  EXPECT_NE(vorn::loadSettingWithDefault(SETTING_TRUSTS, "").find("|OTHER.TEST|S-1-5-21-"), std::string::npos);
  EXPECT_NE(vorn::loadSettingWithDefault(SETTING_TRUSTS, "").find("|8|2|2|OTHER|TRUE|"), std::string::npos)
      << vorn::loadSettingWithDefault(SETTING_TRUSTS, "");
  // A SID of OTHER's domain, which does not trust SAMDOM, is answered by
  // the object the agent builds for it; the host's zones are given back
  // after.
  vorn::ZoneHierarchy* const hostZones = vorn::ZoneHierarchy::getInstance();
  {
    ZoneOfForeignUsers zone(m_testEnv);
    const std::string otherSid = agent_samba_testing::directoryValue(
        m_forests->dc2(),
        "from samba.dcerpc import security\n"
        "print('sid=' + str(security.dom_sid(str(db.get_domain_sid()) + '-500')))\n",
        "sid");
    ASSERT_EQ(0u, otherSid.find("S-1-5-21-")) << otherSid;
    const vorn::SID sid(otherSid);
    int ops = 7;
    vorn::ADObject found = forced.find(sid, nullptr, &ops);
    ASSERT_FALSE(found.isNull()) << log_testing::joined(log_testing::loggerLines("base.adagent.user"));
    EXPECT_TRUE(found.isFake());
    EXPECT_EQ(forced.foreignObjectGuid(sid), found.guid());
    EXPECT_EQ("CN=" + found.guid().toString() + ",CN=Foreign User,CN=One Way Trust,DC=SAMDOM,DC=TEST", found.dn());
    EXPECT_EQ("otheradmin", found.getString(AD_USERNAME, ""));
    EXPECT_FALSE(forced.getDCCache()->fetch(found.guid()).isNull());
  }
  m_testEnv.put(vorn::ZONE_HIERARCHY, hostZones);

  // Outbound trusts held back unless zone users come from them: dropped
  // without zones, taken back when the zone's foreign users come from it.
  config("kelvard.one-way.x-forest.trust.force: other.test\nkelvard.skip.unused.outbound.trusts: true\n");
  EXPECT_EQ(rediscover().isForeignDomain("other.test"), 2);
  {
    schema_stub_testing::SingleZone<ForeignUsersSchema> zone(m_testEnv);
    ADAgent& zoned = rediscover();
    EXPECT_EQ(zoned.isForeignDomain("other.test"), 1);
    EXPECT_TRUE(zoned.hasTrustDirection("other.test", false));
    EXPECT_EQ(zoned.isForeignDomain("gone.other.test"), 2);
    const std::vector<std::string> scan = log_testing::loggerLines(INFO_LOG);
    EXPECT_TRUE(log_testing::contains(scan, "DEBUG Site for outbound trust (with zoned users) OTHER.TEST: "
                                            "Default-First-Site-Name"))
        << log_testing::joined(scan);
    EXPECT_TRUE(log_testing::contains(scan, "DEBUG Foreign domain not in DNS: GONE.OTHER.TEST"));
  }

  // The trust re-made inbound only: SAMDOM stores direction 1 and follows
  // it; with inbound trusts skipped it is dropped.
  ASSERT_TRUE(m_forests->deleteTrust()) << m_forests->trustLog();
  ASSERT_TRUE(m_forests->createTrust("--type=forest --direction=incoming --skip-validation")) << m_forests->trustLog();
  config("");
  ADAgent& inbound = rediscover();
  EXPECT_EQ(inbound.isForeignDomain("other.test"), 1);
  EXPECT_NE(vorn::loadSettingWithDefault(SETTING_TRUSTS, "").find("|8|1|2|OTHER|TRUE|"), std::string::npos)
      << vorn::loadSettingWithDefault(SETTING_TRUSTS, "");
  config("kelvard.skip.inbound.trusts: true\n");
  ADAgent& skipped = rediscover();
  EXPECT_EQ(skipped.isForeignDomain("other.test"), 2);
  EXPECT_EQ(vorn::loadSettingWithDefault(SETTING_TRUSTS, "").find("OTHER"), std::string::npos);
  config("");

  // An external trust of the joined domain is kept, foreign, not followed.
  ASSERT_TRUE(m_forests->deleteTrust()) << m_forests->trustLog();
  ASSERT_TRUE(m_forests->createTrust("--type=external --direction=both --skip-validation")) << m_forests->trustLog();
  ADAgent& external = rediscover();
  EXPECT_EQ(external.isForeignDomain("other.test"), 1);
  EXPECT_EQ(external.isForeignDomain("DOMAINDNSZONES.OTHER.TEST"), 2);
  EXPECT_FALSE(external.hasTrustDirection("other.test", true));

  // The global catalogs of SAMDOM's forest from its configuration partition.
  std::list<HostPort> gcs;
  LocateGCFromConfiguration("samdom.test", "", "", m_machineCache, gcs);
  ASSERT_EQ(gcs.size(), 1u);
  EXPECT_EQ(gcs.front().host, "dc1.samdom.test");
  EXPECT_EQ(gcs.front().port, 3268);

  // A GC request where DNS lists the DC's LDAP service but no GC: the
  // locator reads the configuration partition with the machine's cache.
  dns_testing::Dnsmasq ldapOnly{"127.0.0.54"};
  ldapOnly.line("local=/samdom.test/")
      .hostRecord("dc1.samdom.test", "127.0.0.2")
      .srvHost("_ldap._tcp.samdom.test", "dc1.samdom.test", 389)
      .srvHost("_kerberos._tcp.samdom.test", "dc1.samdom.test", 88);
  std::string why;
  ASSERT_TRUE(ldapOnly.start(&why)) << why;
  ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.54"}), &why)) << why;
  ResetDnsServers();
  NetworkState::flush();
  vorn::saveSetting("dc.samdom.test", "");  // no favourite DC to start from
  std::list<HostPort> located;
  NetworkState::GetDomainControllersFromDNS("samdom.test", ServiceType::GC, 0, located, false);
  ASSERT_EQ(located.size(), 1u);
  EXPECT_EQ(located.front().host, "dc1.samdom.test");
  EXPECT_EQ(located.front().port, 3268);
  const std::string state = log_testing::joined(log_testing::loggerLines("network.state"));
  EXPECT_NE(state.find("TRACE O:NST:GetDCsFromDNS: GCFromConfig (sniffed=1) dc1.samdom.test"), std::string::npos)
      << state;
}

}  // namespace
