// The NTLM domain map: pairs from the configuration and from directory
// objects, both lookups and the text form.
#include "juvo/ntlm/include/NtlmDomainMap.h"

#include <sstream>

#include <gtest/gtest.h>

#include "support/log_testing.h"

namespace {

// Feeds an NtlmDomainMap from configuration entries, direct pairs and directory objects, and
// checks it through its lookups, its text dump and the log lines it writes. The fixture loads one
// configuration text that sets the test logger to TRACE and carries any extra settings. Each test
// gets a new map, which keeps its pairs across several loads within that test. Messages are
// searched among this logger's lines, so config() has to come before the calls whose output is
// checked.
const char* const LOGGER = "ntlm.map.test";

class NtlmMapTest : public ::testing::Test {
 protected:
  void SetUp() override { config(""); }
  // Builds a complete configuration on each call, so the log level is repeated every time. The
  // extra text must bring its own line ends.
  void config(const std::string& extra) {
    log_testing::loadConfig(log_testing::fileConfig(std::string("log.") + LOGGER + ": TRACE\n" + extra));
  }
  std::string dump() {
    std::ostringstream out;
    m_map.dump(out);
    return out.str();
  }
  bool logged(const std::string& line) { return log_testing::contains(log_testing::loggerLines(LOGGER), line); }
  // Constructed with the fixture, before SetUp() runs, so the logger is obtained before the TRACE
  // level is loaded.
  vorn::NtlmDomainMap m_map{vorn::GetLogger(LOGGER)};
};

TEST_F(NtlmMapTest, ConfiguredPairsAndBadLines) {
  // Two entries separated by a blank. The second has no NTLM name and is reported, and the first
  // is still stored.
  config("kelvard.ntlm.domains: EXAMPLE.COM:EXAMPLE EXAMPLE.COM\n");
  m_map.loadDomainsFile();
  EXPECT_TRUE(logged("WARN Bad domain map line: EXAMPLE.COM"));
  EXPECT_TRUE(logged("DEBUG Loading configured NTLM domains mapping"));
  EXPECT_TRUE(logged("DEBUG NtlmDomainMap::loadDomainsFile: ADDomain=EXAMPLE.COM NtlmDomain=EXAMPLE"));
  EXPECT_EQ("NTLM Name to AD Domain Map: \n    EXAMPLE(NTLM) -> EXAMPLE.COM(AD)\n\nAD to NTLM Domain Map:\n"
            "    EXAMPLE.COM(AD) -> EXAMPLE(NTLM)\n",
            dump());
  EXPECT_EQ("EXAMPLE", m_map.getNtlmName("Example.Com"));
  EXPECT_EQ("EXAMPLE.COM", m_map.getADName("example"));
  EXPECT_EQ("", m_map.getADName("OTHER"));
  EXPECT_EQ("", m_map.getNtlmName("other.com"));
}

TEST_F(NtlmMapTest, EntryForms) {
  // The cases run in order on one map. The bad entries come first, so the empty results show that
  // they stored nothing. The double colon is read as one separator, and in the last case the third
  // field is dropped and the name is upper-cased.
  struct Case {
    const char* entry;
    bool bad;
    const char* ntlm;  // what EXAMPLE.COM maps to afterwards
  } cases[] = {
      {":EXMPL", true, ""},
      {"EXAMPLE.COM", true, ""},
      {"EXAMPLE.COM::EXMPL", false, "EXMPL"},
      {"example.com:exmpl2:extra", false, "EXMPL2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    config(std::string("kelvard.ntlm.domains: ") + c.entry + "\n");
    m_map.loadDomainsFile();
    EXPECT_EQ(c.bad, logged(std::string("WARN Bad domain map line: ") + c.entry));
    EXPECT_EQ(c.ntlm, m_map.getNtlmName("example.com"));
  }
}

TEST_F(NtlmMapTest, LaterPairsReplaceEarlierOnes) {
  m_map.addMap("example.com", "EXMPL");
  m_map.addMap("example.com", "EXAMPLE");
  EXPECT_TRUE(logged("DEBUG addMap: example.com <-> EXAMPLE "));
  // The older NTLM name is not removed: EXMPL still leads to EXAMPLE.COM, while the AD name now
  // leads to EXAMPLE alone.
  EXPECT_EQ("EXAMPLE.COM", m_map.getADName("EXMPL"));
  EXPECT_EQ("EXAMPLE.COM", m_map.getADName("EXAMPLE"));
  EXPECT_EQ("EXAMPLE", m_map.getNtlmName("EXAMPLE.COM"));
  m_map.addMap("other.com", "");
  EXPECT_EQ("", m_map.getNtlmName("other.com"));
  EXPECT_TRUE(logged("DEBUG addMap: Missing name - skipping: adName=other.com ntlmName="));
}

TEST_F(NtlmMapTest, DirectoryObjects) {
  std::list<vorn::ADObject> trusts;
  trusts.emplace_back("CN=trusted.test,CN=System,DC=samdom,DC=test");
  trusts.back()["cn"].addVal("trusted.test", false, false);
  trusts.back()["flatName"].addVal("Trusted", false, false);
  m_map.addDomainObjects(trusts, true);
  EXPECT_EQ("TRUSTED", m_map.getNtlmName("trusted.test"));

  std::list<vorn::ADObject> crossRefs;
  crossRefs.emplace_back("CN=CHILD,CN=Partitions,CN=Configuration,DC=samdom,DC=test");
  crossRefs.back()["nCName"].addVal("DC=child,DC=samdom,DC=test", false, false);
  crossRefs.back()["nETBIOSName"].addVal("CHILD", false, false);
  crossRefs.back()["flatName"].addVal("IGNORED", false, false);
  crossRefs.emplace_back("DC=own,DC=test");
  crossRefs.back()["flatName"].addVal("OWN", false, false);
  // With false, nCName and nETBIOSName supply the pair, and flatName is passed over when
  // nETBIOSName is present. The second object has neither, so its own DN gives OWN.TEST and
  // flatName gives OWN.
  m_map.addDomainObjects(crossRefs, false);
  EXPECT_EQ("CHILD", m_map.getNtlmName("child.samdom.test"));
  EXPECT_EQ("OWN.TEST", m_map.getADName("own"));
}

TEST(NtlmMapAgent, NoAgentGivesEmpty) {
  // A static call with no map object, so stored pairs play no part in the result.
  EXPECT_EQ("", vorn::NtlmDomainMap::lookupViaAgent(getADAgent(false, true), "example.com"));
}

}  // namespace
