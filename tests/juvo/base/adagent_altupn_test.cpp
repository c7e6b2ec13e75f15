// The alternate UPN suffixes without a directory: the "altupn" setting read
// and written, which forest a suffix belongs to, the rebuild from the
// forest trust information of trusted domains, and the refusal of names
// that are not DNS names, on a stand-in agent. Every case runs as root in
// private mounts (the settings store in /var/morvex, the configuration in
// /etc/morvex).
#include <list>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/setting.h"
#include "support/log_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

typedef std::map<std::string, std::list<std::string>> AltUpnMap;

using standin_agent::StandInAgent;

// The agent of these cases: joined to SAMDOM.TEST of the forest
// samdom.test, started and connected, with an empty domain list.
void joinSamdom(StandInAgent& agent) {
  agent.setJoinedDomain("SAMDOM.TEST");
  agent.setForestName("samdom.test");
  agent.setDomainInfoList();
  agent.setStarted(true);
  agent.setConnected(true);
}

std::string forestInfo(const std::vector<std::string>& names) {
  auto put32 = [](std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  std::string blob;
  put32(blob, 1);
  put32(blob, static_cast<uint32_t>(names.size()));
  for (const std::string& n : names) {
    put32(blob, static_cast<uint32_t>(17 + n.size()));
    blob.append(12, '\0');
    blob.push_back('\0');
    put32(blob, static_cast<uint32_t>(n.size()));
    blob += n;
  }
  return blob;
}

vorn::ADObject trust(const std::string& cn, const std::string& info) {
  vorn::ADObject o("CN=" + cn + ",CN=System,DC=samdom,DC=test");
  o["cn"] = cn;
  o["objectCategory"] = "CN=Trusted-Domain,CN=Schema,CN=Configuration,DC=samdom,DC=test";
  if (!info.empty()) o["msDS-TrustForestTrustInfo"] = info;
  return o;
}

class AltUpnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vorn_test::havePrivateMounts()) GTEST_SKIP() << vorn_test::privateMountsReason();
    log_testing::loadConfig(log_testing::fileConfig());
  }
  void store(const std::string& text) { vorn::saveSetting(SETTING_ALTUPN, text, vorn::SETTING_PUBLIC, true, true); }
};

TEST_F(AltUpnTest, SettingTexts) {
  const struct {
    const char* what;
    std::string text;
    AltUpnMap map;
  } cases[] = {
      {"two lines of one forest", "samdom.test=corp.example\nsamdom.test=b.example\n",
       {{"samdom.test", {"corp.example", "b.example"}}}},
      {"line without = ignored", "junk\nother.test=x.example", {{"other.test", {"x.example"}}}},
      {"keys as stored, extra pieces ignored", "Other.Test=x.example=y\n", {{"Other.Test", {"x.example"}}}},
      {"names that are not DNS names refused",
       "samdom.test=ok.example\nsamdom.test=bad example\nsamdom.test=\nbad]forest=x.example\nsamdom.test=a..b\n",
       {{"samdom.test", {"ok.example"}}}},
  };
  for (const auto& c : cases) {
    StandInAgent agent;
    joinSamdom(agent);
    store(c.text);
    agent.loadAltUPNFromFile();
    EXPECT_EQ(agent.altUpns(), c.map) << c.what;
  }
  // An empty setting keeps the map.
  StandInAgent agent;
  joinSamdom(agent);
  agent.setAltUpnMap({{"samdom.test", {"kept.example"}}});
  store("");
  agent.loadAltUPNFromFile();
  EXPECT_EQ(agent.altUpns(), (AltUpnMap{{"samdom.test", {"kept.example"}}}));
}

TEST_F(AltUpnTest, WritesLowerCaseLinesForestByForest) {
  StandInAgent agent;
  joinSamdom(agent);
  agent.setAltUpnMap({{"Samdom.Test", {"Corp.Example", "b.example"}}, {"empty.test", {}}, {"other.test", {"X.Example"}}});
  agent.writeAltUPNToFile();
  EXPECT_EQ(vorn::loadSettingWithDefault(SETTING_ALTUPN, ""),
            "samdom.test=corp.example\nsamdom.test=b.example\nother.test=x.example\n");
}

TEST_F(AltUpnTest, ResolvesSuffixes) {
  StandInAgent agent;
  joinSamdom(agent);
  agent.addDomainInfo(trust("TRUSTED.TEST", ""));
  agent.setAltUpnMap({{"samdom.test", {"corp.example", "both.example", "trusted.test"}},
                {"other.test", {"o.example", "both.example"}}});
  const struct {
    const char* suffix;
    int bits;
    std::vector<std::string> forests;
  } cases[] = {
      {"corp.example", 0x1, {"samdom.test"}},
      {"CORP.Example", 0x1, {"samdom.test"}},
      {"o.example", 0x2, {"other.test"}},
      {"both.example", 0x3, {"other.test", "samdom.test"}},
      {"samdom.test", 0, {}},
      {"Trusted.Test", 0, {}},
      {"MIL", 0x1, {"samdom.test"}},
      {"unknown.example", 0, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> forests{"stale"};
    EXPECT_EQ(agent.resolveUPNSuffix(c.suffix, &forests, true), c.bits) << c.suffix;
    EXPECT_EQ(forests, c.forests) << c.suffix;
    EXPECT_EQ(agent.isKnownUPNSuffix(c.suffix) != 0, c.bits != 0) << c.suffix;
  }
  log_testing::loadConfig(log_testing::fileConfig("kelvard.altupns: x.example, y.example\n"));
  EXPECT_EQ(agent.isKnownUPNSuffix("mil"), 0);
  EXPECT_EQ(agent.isKnownUPNSuffix("Y.example"), 0x1);
}

TEST_F(AltUpnTest, RebuildsFromTrustedForests) {
  log_testing::loadConfig(log_testing::fileConfig("kelvard.local.forest.altupn.lookup: No\n"));
  StandInAgent agent;
  joinSamdom(agent);
  agent.setAltUpnMap({{"gone.test", {"old.example"}}});
  agent.addDomainInfo(
      trust("OTHER.TEST", forestInfo({"other.test", "o.example", "TRUSTED.TEST", "bad name"})));
  agent.addDomainInfo(trust("trusted.test", ""));
  agent.updateAltUPNSuffixList();
  EXPECT_EQ(agent.altUpns(), (AltUpnMap{{"other.test", {"o.example", "TRUSTED.TEST"}}, {"samdom.test", {}}}));
  EXPECT_EQ(vorn::loadSettingWithDefault(SETTING_ALTUPN, ""), "other.test=o.example\nother.test=trusted.test\n");

  // Disconnected: the new map is dropped.
  agent.setConnected(false);
  agent.setDomainInfoList();
  agent.updateAltUPNSuffixList();
  EXPECT_EQ(agent.altUpns().size(), 2u);

  // Without a binding the local read fails and nothing changes.
  log_testing::loadConfig(log_testing::fileConfig());
  agent.setConnected(true);
  EXPECT_FALSE(agent.updateAltUPN4LocalForest());
  agent.updateAltUPNSuffixList();
  EXPECT_EQ(agent.altUpns().size(), 2u);
}

}  // namespace
