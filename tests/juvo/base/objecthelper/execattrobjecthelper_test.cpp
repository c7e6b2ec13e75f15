// The exec_attr map helper over fixture entries of the joined zone: the
// chain of ever broader ids, how many searches each form makes (the
// schema's record of the searches counts them), the profile as the key,
// and the forms that search nothing. Also the filter dispatch that picks
// the form.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/lumo/names.h"
#include "support/object_helper_testing.h"

namespace {

using object_helper_testing::JOINED_ZONE;
using object_helper_testing::StandInSchema;
using vorn::ADObjectList;
using vorn::ExecAttrObjectHelper;

class ExecAttrLookups : public object_helper_testing::JoinedZoneTest {
 protected:
  void add(const std::string& profile, const std::string& type, const std::string& id) {
    m_schema.entries.push_back(StandInSchema::entry(
        AD_EXEC_ATTR_CATEGORY, "CN=" + profile + id + ",CN=exec_attr," + std::string(JOINED_ZONE), profile,
        {{VORN_EXEC_ATTR_POLICY, "suser"}, {VORN_EXEC_ATTR_TYPE, type}, {VORN_EXEC_ATTR_ID, id}}));
  }
  // The ids of the entries found.
  static std::vector<std::string> ids(ADObjectList found) {
    std::vector<std::string> out;
    if (found.isNull()) return out;
    for (vorn::ADObject& entry : found) out.push_back(entry.getString(VORN_EXEC_ATTR_ID, ""));
    return out;
  }
  static std::string search(const std::string& key, const std::string& type, const std::string& id) {
    return "nss " + key + "|_execAttrId=" + id + ",_execAttrPolicy=suser,_execAttrType=" + type +
           " SolarisExecAttr cs";
  }
  ExecAttrObjectHelper& execs() { return *ExecAttrObjectHelper::getInstance(); }
};

TEST(WildcardExecId, EveryChainEndsWithinThreeSteps) {
  const struct {
    const char* id;
    const char* type;
    const char* next;
  } cases[] = {
      {"/usr/bin/passwd", "cmd", "/usr/bin/*"},
      {"/usr/bin/*", "cmd", "*"},
      {"*", "cmd", ""},
      {"/usr/bin/", "cmd", ""},
      {"passwd", "cmd", ""},
      {"/", "cmd", ""},
      {"/*x", "cmd", "*"},
      {"solaris.admin", "act", "*;*;*;*;*"},
      {"*;*;*;*;*", "act", ""},
      {"/usr/bin/passwd", "Cmd", ""},
      {"/usr/bin/passwd", "", ""},
      {"", "cmd", ""},
      {"x", "other", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.next, ExecAttrObjectHelper::wildcardExecId(c.id, c.type)) << c.id << c.type;
}

TEST_F(ExecAttrLookups, ChainStopsAtTheFirstSearchThatFinds) {
  add("Admin", "cmd", "/usr/bin/*");
  add("Basic", "cmd", "*");
  add("Basic", "act", "*;*;*;*;*");
  add("Other", "other", "/bin/ls");
  const struct {
    const char* what;
    const char* id;
    const char* type;
    std::vector<std::string> found;
    std::vector<std::string> asked;
  } cases[] = {
      {"second step",
       "/usr/bin/passwd",
       "cmd",
       {"/usr/bin/*"},
       {search("", "cmd", "/usr/bin/passwd"), search("", "cmd", "/usr/bin/*")}},
      {"third step: the map's wildcard id matches every entry of the type",
       "/sbin/init",
       "cmd",
       {"/usr/bin/*", "*"},
       {search("", "cmd", "/sbin/init"), search("", "cmd", "/sbin/*"), search("", "cmd", "*")}},
      {"ending in a slash: one search", "/usr/bin/", "cmd", {}, {search("", "cmd", "/usr/bin/")}},
      {"no slash: one search", "passwd", "cmd", {}, {search("", "cmd", "passwd")}},
      {"act: at most two", "solaris.x", "act", {"*;*;*;*;*"},
       {search("", "act", "solaris.x"), search("", "act", "*;*;*;*;*")}},
      {"act wildcard: one", "*;*;*;*;*", "act", {"*;*;*;*;*"}, {search("", "act", "*;*;*;*;*")}},
      {"other type: one", "/bin/sh", "other", {}, {search("", "other", "/bin/sh")}},
      {"other type found", "/bin/ls", "other", {"/bin/ls"}, {search("", "other", "/bin/ls")}},
  };
  for (const auto& c : cases) {
    m_schema.asked.clear();
    m_schema.nssCacheOps.clear();
    int ops = 7;
    EXPECT_EQ(c.found, ids(execs().findExecAttrsByPolicyTypeId(c.id, "suser", c.type, &ops))) << c.what;
    EXPECT_EQ(c.asked, m_schema.asked) << c.what;
    for (int* passed : m_schema.nssCacheOps) EXPECT_EQ(&ops, passed) << c.what;
    EXPECT_EQ(7, ops);
  }
}

TEST_F(ExecAttrLookups, EveryEmptySearchOfTheChainGivesTheEmptyList) {
  add("Admin", "act", "solaris.y");
  m_schema.asked.clear();
  int ops = 7;
  ADObjectList found = execs().findExecAttrsByPolicyTypeId("solaris.x", "suser", "act", &ops);
  EXPECT_FALSE(found.isNull());
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(2u, m_schema.asked.size());
}

TEST_F(ExecAttrLookups, ProfileFormsUseTheProfileAsTheKey) {
  add("Admin", "cmd", "/usr/bin/*");
  add("Basic", "cmd", "/usr/bin/passwd");
  int ops = 7;
  EXPECT_EQ(std::vector<std::string>{"/usr/bin/*"},
            ids(execs().findExecAttrsByProfile("Admin", "/usr/bin/passwd", "suser", "cmd", &ops)));
  const std::vector<std::string> chain = {search("Admin", "cmd", "/usr/bin/passwd"),
                                          search("Admin", "cmd", "/usr/bin/*")};
  EXPECT_EQ(chain, m_schema.asked);

  m_schema.asked.clear();
  EXPECT_EQ(std::vector<std::string>{"/usr/bin/passwd"},
            ids(execs().findExecAttrsByProfilePolicyType("Basic", "suser", "cmd", &ops)));
  EXPECT_EQ(std::vector<std::string>{"nss Basic|_execAttrPolicy=suser,_execAttrType=cmd SolarisExecAttr cs"},
            m_schema.asked);
}

TEST_F(ExecAttrLookups, EmptyPolicyProfileOrIdSearchesNothing) {
  add("Admin", "cmd", "*");
  int ops = 7;
  const ADObjectList results[] = {
      execs().findExecAttrsByPolicyTypeId("/bin/ls", "", "cmd", &ops),
      execs().findExecAttrsByPolicyTypeId("", "suser", "cmd", &ops),
      execs().findExecAttrsByProfile("", "/bin/ls", "suser", "cmd", &ops),
      execs().findExecAttrsByProfile("Admin", "", "suser", "cmd", &ops),
      execs().findExecAttrsByProfile("Admin", "/bin/ls", "", "cmd", &ops),
      execs().findExecAttrsByProfilePolicyType("", "suser", "cmd", &ops),
      execs().findExecAttrsByProfilePolicyType("Admin", "", "cmd", &ops),
  };
  for (const ADObjectList& found : results) EXPECT_TRUE(found.isNull() || found.empty());
  EXPECT_TRUE(m_schema.asked.empty());
}

TEST_F(ExecAttrLookups, FilterDispatchPicksTheForm) {
  add("Admin", "cmd", "/usr/bin/*");
  const struct {
    const char* filter;
    std::vector<std::string> asked;
  } cases[] = {
      {"(&(_execAttrPolicy=suser)(_execAttrType=cmd)(_execAttrName=Admin)(_execAttrId=/usr/bin/ls))",
       {search("Admin", "cmd", "/usr/bin/ls"), search("Admin", "cmd", "/usr/bin/*")}},
      {"(&(_execAttrPolicy=suser)(_execAttrType=cmd)(_execAttrName=Admin))",
       {"nss Admin|_execAttrPolicy=suser,_execAttrType=cmd SolarisExecAttr cs"}},
      {"(&(_execAttrPolicy=suser)(_execAttrType=cmd)(_execAttrId=/usr/bin/ls))",
       {search("", "cmd", "/usr/bin/ls"), search("", "cmd", "/usr/bin/*")}},
  };
  for (const auto& c : cases) {
    m_schema.asked.clear();
    EXPECT_EQ(1u, vorn::ADObjectHelper::findByFilter(DSObjectType_ExecAttr, "", c.filter).size()) << c.filter;
    EXPECT_EQ(c.asked, m_schema.asked) << c.filter;
  }
}

}  // namespace
