// Ranged attribute retrieval: the range option parser, and the retrieval
// against a scripted responder (ranges unasked, odd letter case, a range
// that does not advance) and against slapd (plain replies).
#include "juvo/base/include/ldaprange.h"

#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/ldapbind.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

// Covers an attribute whose values arrive in several ranges. The tables fix how a range is written
// into an attribute name and read back out of one; the Responder cases then run whole retrievals
// against a Python script that plays the LDAP server by a named scenario and logs the attributes
// it is asked for. Such a case calls start() first, since that makes the binding, then looks at
// the collected values and, for getAttributeValues, at the log.
TEST(RangedAttributeName, Table) {
  EXPECT_EQ("member;range=0-1499", rangedAttributeName("member", 0, 1499));
  EXPECT_EQ("member;range=1500-*", rangedAttributeName("member", 1500, -1));
  // The low bound is printed unsigned: -2 comes out as 2^32 - 2. A high bound of -1 stands for
  // "*".
  EXPECT_EQ("m;range=4294967294-7", rangedAttributeName("m", -2, 7));
}

TEST(ParseRangedAttributeName, Table) {
  struct {
    const char* description;
    bool accepted;
    int low;
    int high;
  } cases[] = {
      {"member", true, 0, -1},
      {"MEMBER", true, 0, -1},
      {"member;range=0-1499", true, 0, 1499},
      {"MEMBER;Range=0-*", true, 0, -1},
      {"member;range=1500-*", true, 1500, -1},
      {"member;binary;range=10-20", true, 10, 20},
      {"member;range=-5", true, 0, -1},     // no digits: not a range option
      {"member;range=1-x", true, 0, -1},    // bound neither digits nor '*'
      {"member;range=", true, 0, -1},
      {"memberOf", false, 7, 7},
      {"members;range=0-1", false, 7, 7},
      {"mem", false, 7, 7},
  };
  for (const auto& c : cases) {
    // The 7s show whether the outputs were written: another attribute's name is refused and leaves
    // them as they were, while an accepted name without a usable range sets 0 and -1, the whole
    // attribute.
    int low = 7, high = 7;
    EXPECT_EQ(c.accepted, parseRangedAttributeName("member", c.description, &low, &high)) << c.description;
    EXPECT_EQ(c.low, low) << c.description;
    EXPECT_EQ(c.high, high) << c.description;
  }
}

// The scripted responder on 127.0.0.7:389 of a private network namespace.
class Responder : public ::testing::Test {
 protected:
  void start(const char* scenario) {
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    char tmpl[] = "/tmp/juvo-responder.XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(tmpl));
    m_dir = tmpl;
    m_log = m_dir + "/requests";
    std::string script = std::string(JUVO_TEST_SOURCE_DIR) + "/support/ldap_responder.py";
    // The shell puts the script in the background and returns at once, so a zero here says nothing
    // about the script itself; hence the wait below for its log file. The pid is kept for
    // TearDown.
    ASSERT_EQ(0, vorn_test::runCommand("/usr/bin/python3 " + script + " 127.0.0.7 389 " + scenario + " " + m_log +
                                       " >" + m_dir + "/out 2>&1 & echo $! >" + m_dir + "/pid"));
    ASSERT_TRUE(vorn_test::spinUntil([&] {
      struct stat st;
      return ::stat(m_log.c_str(), &st) == 0;
    })) << vorn_test::readFile(m_dir + "/out");
    m_binding.reset(new LDAPBinding());
    m_binding->connectToServer("127.0.0.7");
    m_binding->bindSimple("cn=x", "x");
  }
  void TearDown() override {
    m_binding.reset();
    if (!m_dir.empty()) {
      ::kill(std::atoi(vorn_test::readFile(m_dir + "/pid").c_str()), SIGKILL);
      vorn_test::runCommand("rm -rf '" + m_dir + "'");
    }
  }
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    std::string text = vorn_test::readFile(m_log), line;
    for (char ch : text) {
      if (ch == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += ch;
      }
    }
    return out;
  }

  net_testing::PrivateNetns m_ns;
  std::string m_dir, m_log;
  std::unique_ptr<LDAPBinding> m_binding;
};

// The reply to the plain name ends at 1499, so the next request starts one higher, at 1500, then
// at 3000; 1500 + 1500 + 100 values make 3100.
TEST_F(Responder, RangesUnaskedAreFollowedToTheEnd) {
  start("ranges");
  vorn::ADObject group(std::string("CN=g,DC=x"));
  m_binding->getAttributeValues(group, "member", false);
  EXPECT_EQ((std::vector<std::string>{"member", "member;range=1500-*", "member;range=3000-*"}), requests());
  vorn::ADAttribute& member = group["member"];
  ASSERT_EQ(3100u, member.size());
  EXPECT_EQ("CN=m0,DC=x", *member.begin());
  EXPECT_EQ("CN=m3099,DC=x", *std::prev(member.end()));
  EXPECT_FALSE(member.isDirty());
}

TEST_F(Responder, OtherLetterCaseIsAcceptedAndExtendedDnsKept) {
  start("case");
  vorn::ADObject group(std::string("CN=g,DC=x"));
  m_binding->getAttributeValues(group, "member", true);
  EXPECT_EQ((std::vector<std::string>{"member"}), requests());
  ASSERT_EQ(3u, group["member"].size());
  EXPECT_EQ("<GUID=00112233445566778899aabbccddeeff>;<SID=0101>;CN=m0,DC=x", *group["member"].begin());
}

// After 0-1 the binding asks for 2-* but is given 0-1 again. Without the check it would repeat
// that request for ever. The two values of the first reply stay in the object.
TEST_F(Responder, RangeThatDoesNotAdvanceThrowsAndKeepsTheValues) {
  start("repeat");
  vorn::ADObject group(std::string("CN=g,DC=x"));
  auto e = vorn_test::caught<vorn::BadDataException>([&] { m_binding->getAttributeValues(group, "member", false); });
  ASSERT_TRUE(e);
  EXPECT_STREQ("Ranged values of member do not advance: range 0-1", e->what());
  EXPECT_EQ((std::vector<std::string>{"member", "member;range=2-*"}), requests());
  EXPECT_EQ(2u, group["member"].size());
}

// 2147483647 is the highest int, so the next low bound would overflow; the retrieval stops after
// one request instead.
TEST_F(Responder, HighestPossibleBoundThrows) {
  start("max");
  vorn::ADObject group(std::string("CN=g,DC=x"));
  auto e = vorn_test::caught<vorn::BadDataException>([&] { m_binding->getAttributeValues(group, "member", false); });
  ASSERT_TRUE(e);
  EXPECT_STREQ("Ranged values of member do not advance: range 0-2147483647", e->what());
  EXPECT_EQ(1u, requests().size());
}

// fetch leaves the attribute at the range it was given; it strips the option from the name and
// marks the values as truncated.
TEST_F(Responder, SearchEntryWithRangeOptionIsMarkedPartial) {
  start("partial");
  vorn::ADObject o = m_binding->fetch("CN=g,DC=x", nullptr, "(objectClass=*)", false);
  ASSERT_FALSE(o.isNull());
  ASSERT_TRUE(o.attributeExists("member"));
  EXPECT_TRUE(o["member"].truncated());
  EXPECT_EQ(2u, o["member"].size());
  EXPECT_EQ("CN=m0,DC=x", *o["member"].begin());
}

}  // namespace
