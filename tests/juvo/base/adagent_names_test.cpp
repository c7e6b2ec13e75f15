// The agent's reading of user-supplied account names without a domain
// controller: the candidate forms of vorn::ADNames, the UPN and NTLM block
// lists, the NTLM authentication list and the name splits. The agent is
// built but not started (so every domain counts as known), joined to
// SAMDOM.TEST, with the NTLM map "samdom.test:SAMDOM". Every case runs as
// root in private mounts: the agent makes a Kerberos context from
// /etc/krb5.conf and the configuration lives in /etc/morvex.
#include "juvo/base/include/adagent.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/error_texts.h"
#include "support/agent_samba_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

const std::string GUID_HEX = "0123456789abcdef0123456789abcdef";

class AgentNamesTest : public agent_samba_testing::UnstartedAgentTest {};

// A form as "TYPE name @domain", which reads well in a failure.
std::string formText(vorn::ADNameType type, const std::string& name, const std::string& domain) {
  return vorn::ADNames::typeName(type) + " " + name + " @" + domain;
}

std::vector<std::string> formsOf(const vorn::ADNames& names) {
  std::vector<std::string> result;
  for (const vorn::ADNameFormPtr& form : names.forms) {
    result.push_back(formText(form->type, form->name, form->domain));
    EXPECT_EQ("", form->blockedReason) << names.toString();
  }
  return result;
}

struct FormsCase {
  std::string name;
  std::string keys;
  std::vector<std::string> forms;
  std::string blocked;  // the pending refusal; empty: none
};

TEST_F(AgentNamesTest, NameFormsOfEachKindOfName) {
  const std::string dn = "CN=alice,CN=Users,DC=samdom,DC=test";
  const std::string guid = "<GUID=" + GUID_HEX + ">";
  const std::string shortGuid = "<GUID=" + GUID_HEX.substr(1) + ">";
  const std::string sid = " <sid=S-1-5-21-1-2-3-500>";
  const std::string principalUpn = "kelvard.krb5.principal: UPN\n";
  const std::string blockedUpn = "kelvard.excluded.upn.suffixes: blocked.test\n";
  // Service principal names are classified once the service principal
  // parser exists; until then they read as the other forms.
  const FormsCase cases[] = {
      {"alice", "", {formText(vorn::SAM_NAME, "alice", JOINED)}, ""},
      {"SAMDOM\\alice", "", {formText(vorn::NTLM_NAME, "alice", "SAMDOM.TEST")}, ""},
      {"alice@samdom.test",
       "",
       {formText(vorn::SAMDOM_NAME, "alice", "samdom.test"),
        formText(vorn::UPN_NAME, "alice@samdom.test", "samdom.test")},
       ""},
      {"alice@samdom.test",
       principalUpn,
       {formText(vorn::UPN_NAME, "alice@samdom.test", "samdom.test"),
        formText(vorn::SAMDOM_NAME, "alice", "samdom.test")},
       ""},
      {guid, "", {formText(vorn::GUID_NAME, guid, "")}, ""},
      // One digit short: no GUID form, the later parsers take it as a plain name.
      {shortGuid, "", {formText(vorn::SAM_NAME, shortGuid, JOINED)}, ""},
      {sid, "", {formText(vorn::SID_NAME, sid, "")}, ""},
      {"", "", {formText(vorn::SAM_NAME, "", JOINED)}, ""},
      {dn, "", {formText(vorn::FQDN_NAME, dn, "SAMDOM.TEST")}, ""},
      {"bob@blocked.test", blockedUpn, {}, "Upn suffix is blocked: blocked.test"},
      {"BLOCKED\\bob", "kelvard.excluded.ntlm.domains: blocked\n", {}, "Domain is blocked: BLOCKED"},
      // domain/path/name: a service principal with a short host to the SPN
      // parser (in the joined domain), the canonical reading, then the NTLM
      // one with "/" as the separator, the domain as the map knows it.
      {"samdom.test/Users/alice",
       "",
       {formText(vorn::SHORT_SPN_NAME, "samdom.test/Users/alice", "SAMDOM.TEST"),
        formText(vorn::CANONICAL_NAME, "samdom.test/Users/alice", "samdom.test"),
        formText(vorn::NTLM_NAME, "Users/alice", "samdom.test")},
       ""},
  };
  for (const FormsCase& c : cases) {
    configure(c.keys);
    vorn::ADNames names(&agent(), c.name);
    EXPECT_EQ(c.forms, formsOf(names)) << "'" << c.name << "' " << c.keys << names.toString();
    std::string reason = "untouched";
    EXPECT_EQ(!c.blocked.empty(), names.getBlockedReason(reason)) << c.name;
    EXPECT_EQ(c.blocked.empty() ? "untouched" : c.blocked, reason) << c.name;
    if (!c.blocked.empty()) {
      EXPECT_EQ("ADNames: " + c.name + " Unknown!\n", names.toString());
    }
  }
}

TEST_F(AgentNamesTest, FormsAreListedOneALineAndFindGivesTheFirstOfAType) {
  vorn::ADNames names(&agent(), "alice@samdom.test");
  EXPECT_EQ(
      "ADNames: alice@samdom.test\n"
      "name: alice type=SAMDOM domain=samdom.test\n"
      "name: alice@samdom.test type=UPN domain=samdom.test\n",
      names.toString());
  ASSERT_TRUE(names.find(vorn::UPN_NAME) != names.end());
  EXPECT_EQ(names.forms[1], *names.find(vorn::UPN_NAME));
  EXPECT_TRUE(names.find(vorn::SAM_NAME) == names.end());
}

TEST_F(AgentNamesTest, WithoutAnAgentANameHasNoForm) {
  vorn::ADNames names(nullptr, "alice@x");
  EXPECT_TRUE(names.forms.empty());
  std::string reason;
  EXPECT_FALSE(names.getBlockedReason(reason));
  EXPECT_EQ("ADNames: alice@x Unknown!\n", names.toString());
}

TEST(AgentNamesTypes, EveryTypeHasItsText) {
  const std::pair<int, const char*> cases[] = {
      {0, "Unknown"},   {1, "NTLM"},       {2, "UPN"},        {3, "ALTUPN"},
      {4, "SAMDOM"},    {5, "MIT"},        {6, "SPN"},        {7, "CANONICAL"},
      {8, "FQDN"},      {9, "GUID"},       {10, "SID"},       {11, "SAM"},
      {12, "SHORT_SPN"}, {13, "<Not Implemented>"}, {99, "<Not Implemented>"}, {-1, "<Not Implemented>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, vorn::ADNames::typeName(c.first)) << c.first;
}

struct ListCase {
  std::string keys;
  std::string name;
  bool answer;
};

TEST_F(AgentNamesTest, UpnSuffixBlockAndAllowLists) {
  const ListCase cases[] = {
      {"", "any.test", false},
      {"kelvard.excluded.upn.suffixes: blocked.test\n", "BLOCKED.Test", true},
      {"kelvard.excluded.upn.suffixes: blocked.test\n", "samdom.test", false},
      // Only an allow list: every other suffix is refused, compared without case.
      {"kelvard.included.upn.suffixes: Good.Test\n", "good.TEST", false},
      {"kelvard.included.upn.suffixes: Good.Test\n", "other.test", true},
      // The block list wins over the allow list.
      {"kelvard.excluded.upn.suffixes: both.test\nkelvard.included.upn.suffixes: both.test\n", "both.test", true},
  };
  for (const ListCase& c : cases) {
    configure(c.keys);
    EXPECT_EQ(c.answer, agent().isUpnBlocked(c.name)) << c.keys << c.name;
  }
}

TEST_F(AgentNamesTest, NtlmDomainBlockAndAllowListsNeverRefuseTheJoinedDomain) {
  const std::string block = "kelvard.excluded.ntlm.domains: SAMDOM, other\n";
  const std::string allow = "kelvard.included.ntlm.domains: allowed\n";
  const ListCase cases[] = {
      {"", "other", false},
      {block, "SAMDOM", false},
      {block, "samdom", false},
      {block, "OTHER", true},
      {block, "third", false},
      {allow, "third", true},
      {allow, "ALLOWED", false},
      {allow, "SAMDOM", false},
      {block + allow, "other", true},
  };
  for (const ListCase& c : cases) {
    configure(c.keys);
    EXPECT_EQ(c.answer, agent().isNtlmBlocked(c.name)) << c.keys << c.name;
  }
}

TEST_F(AgentNamesTest, NtlmAuthListMatchesUpperCaseDomainsOnly) {
  const std::string list = "pam.ntlm.auth.domains: samdom.test, Other.Test\n";
  const ListCase cases[] = {
      {"", "SAMDOM.TEST", false},
      {list, "SAMDOM.TEST", true},
      {list, "samdom.test", false},
      {list, "OTHER.TEST", true},
      {list, "NONE.TEST", false},
  };
  for (const ListCase& c : cases) {
    configure(c.keys);
    EXPECT_EQ(c.answer, agent().inNtlmAuthList(c.name)) << c.keys << c.name;
  }
}

struct SplitCase {
  std::string name;
  bool split;
  std::string user;
  std::string domain;  // "keep": left as the caller had it
};

TEST_F(AgentNamesTest, UserPrincipalSplitsAtTheLastAtWithAKnownSuffix) {
  const SplitCase cases[] = {
      {"alice@samdom.test", true, "alice", "samdom.test"},
      {"user@host@samdom.test", true, "user@host", "samdom.test"},
      {"@x", false, "@x", "keep"},
      {"alice", false, "alice", "keep"},
  };
  for (const SplitCase& c : cases) {
    std::string user = "?", domain = "keep";
    EXPECT_EQ(c.split, agent().splitUserPrincipal(c.name, user, domain, true)) << c.name;
    EXPECT_EQ(c.user, user) << c.name;
    EXPECT_EQ(c.domain, domain) << c.name;
  }
}

TEST_F(AgentNamesTest, RefusedSuffixThrowsOnlyWhenAskedToCheck) {
  configure("kelvard.excluded.upn.suffixes: blocked.test\n");
  std::string user, domain;
  EXPECT_TRUE(vorn_test::throwsWith<BaseException>(
      [&] { agent().splitUserPrincipal("bob@blocked.test", user, domain, true); },
      "Upn suffix is blocked: blocked.test", vorn::BASE_NAME_BLOCKED));
  EXPECT_TRUE(agent().splitUserPrincipal("bob@blocked.test", user, domain, false));
  EXPECT_EQ("bob", user);
}

TEST_F(AgentNamesTest, NtlmNameNeverSplitsAtALeadingSeparator) {
  for (const std::string name : {"\\alice", "/alice", "+alice"}) {
    std::string user, prefix = "keep", domain = "keep";
    EXPECT_FALSE(agent().splitNtlmName(name, user, prefix, domain, true)) << name;
    EXPECT_EQ(name, user);
    EXPECT_EQ("keep", prefix) << name;
    EXPECT_EQ("keep", domain) << name;
  }
}

TEST_F(AgentNamesTest, ParseNameGivesTheUserPartAndDomainAndNeverRefuses) {
  configure("kelvard.excluded.upn.suffixes: blocked.test\n");
  const std::string dn = "CN=alice,CN=Users,DC=samdom,DC=test";
  const SplitCase cases[] = {
      {dn, true, dn, "SAMDOM.TEST"},
      {"alice@samdom.test", true, "alice", "samdom.test"},
      {"bob@blocked.test", true, "bob", "blocked.test"},
      {"SAMDOM\\alice", true, "alice", "SAMDOM.TEST"},
      {"alice", false, "alice", "keep"},
  };
  for (const SplitCase& c : cases) {
    std::string name = c.name, domain = "keep";
    agent().parseName(name, domain);
    EXPECT_EQ(c.user, name) << c.name;
    EXPECT_EQ(c.domain, domain) << c.name;
  }
}

TEST_F(AgentNamesTest, CrackNameTellsWhetherTheNameCarriedItsOwnDomain) {
  const SplitCase cases[] = {
      {"alice", false, "alice", JOINED},
      {"alice@samdom.test", true, "alice", "samdom.test"},
  };
  for (const SplitCase& c : cases) {
    std::string user, domain;
    EXPECT_EQ(c.split, agent().crackName(c.name, user, domain)) << c.name;
    EXPECT_EQ(c.user, user) << c.name;
    EXPECT_EQ(c.domain, domain) << c.name;
  }
}

}  // namespace
