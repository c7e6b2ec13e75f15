// The PAC step and the saved keys of the agent without a DC: which tickets
// the validation mode lets through, the user update from a PAC record, and
// the key store's keeping, replacing and clearing.
#include "juvo/base/include/aduserauth.h"

#include <krb5.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/pac.h"
#include "juvo/lumo/names.h"
#include "support/agent_samba_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"

namespace {

const char* const USER_LOG = "base.adagent.user";
const char* const USER_DN = "CN=auialice,CN=Users,DC=samdom,DC=test";

// A decoded ticket whose authorization data are the given elements.
struct CraftedTicket {
  explicit CraftedTicket(const std::vector<std::pair<int, std::string>>& elements) {
    std::memset(&ticket, 0, sizeof ticket);
    std::memset(&part, 0, sizeof part);
    ticket.enc_part2 = &part;
    data.resize(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
      std::memset(&data[i], 0, sizeof data[i]);
      data[i].ad_type = elements[i].first;
      data[i].length = static_cast<unsigned>(elements[i].second.size());
      data[i].contents = reinterpret_cast<krb5_octet*>(const_cast<char*>(elements[i].second.data()));
      pointers.push_back(&data[i]);
    }
    pointers.push_back(nullptr);
    if (!elements.empty()) part.authorization_data = pointers.data();
    scoped.ticket = &ticket;
  }
  krb5_ticket ticket;
  krb5_enc_tkt_part part;
  std::vector<krb5_authdata> data;
  std::vector<krb5_authdata*> pointers;
  vorn::ScopedKrb5Ticket scoped;  // not owned: nothing to free
};

class AdUserAuthTest : public agent_samba_testing::UnstartedAgentTest {
 protected:
  vorn::ADObject user() {
    vorn::ADObject object(USER_DN);
    object[AD_DN] = USER_DN;
    return object;
  }
  object_helper_testing::StandInZones m_zones{m_env};
};

TEST_F(AdUserAuthTest, ModeNames) {
  const std::pair<int, const char*> names[] = {{0, "disabled"}, {1, "enabled"}, {2, "enforced"}, {3, "unknown"}};
  for (const auto& n : names) EXPECT_STREQ(n.second, pacValidationModeName(n.first));
}

// In mode "enforced" a PAC element that is there but cannot be used fails
// the logon; without one, or in the other modes, the logon goes on.
TEST_F(AdUserAuthTest, EnforcedModeRefusesAnUnusablePac) {
  const std::string garbage("\x30\x03\x02\x01\x07", 5);
  struct Case {
    const char* mode;
    bool skip;
    std::vector<std::pair<int, std::string>> elements;
    bool refused;
  } cases[] = {
      {"Enforced", false, {{1, garbage}}, true},
      {"enforced", false, {{5, garbage}, {1, garbage}}, true},
      {"enforced", false, {}, false},
      {"enforced", false, {{5, garbage}}, false},
      {"enforced", true, {{1, garbage}}, false},
      {"enabled", false, {{1, garbage}}, false},
      {"disabled", false, {{1, garbage}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " elements=" + std::to_string(c.elements.size()));
    configure(std::string("krb5.pac.validation: ") + c.mode + "\n");
    CraftedTicket ticket(c.elements);
    vorn::PacUpdateOptions options;
    options.SkipValidation = c.skip;
    vorn::ADObject object = user();
    int ops = 0;
    int code = 0;
    try {
      agent().parsePACInfo(object, ticket.scoped, options, &ops);
    } catch (const BaseException& e) {
      code = e.rc();
      EXPECT_STREQ("KDC failed to validate the PAC checksum.", e.what());
    }
    EXPECT_EQ(c.refused ? 1042 : 0, code);
  }
}

// At most ten elements are looked at.
TEST_F(AdUserAuthTest, TheWalkEndsAtTenElements) {
  configure("");
  std::vector<std::pair<int, std::string>> elements(12, {1, std::string("\x30\x00", 2)});
  CraftedTicket ticket(elements);
  vorn::ADObject object = user();
  int ops = 0;
  const size_t mark = log_testing::loggerLines(USER_LOG).size();
  agent().parsePACInfo(object, ticket.scoped, vorn::PacUpdateOptions(), &ops);
  const std::vector<std::string> lines = log_testing::loggerLines(USER_LOG);
  size_t failures = 0;
  for (size_t i = mark; i < lines.size(); ++i)
    failures += lines[i].rfind("DEBUG Failed to decode or update user from PAC[", 0) == 0;
  EXPECT_EQ(10u, failures) << log_testing::joined(lines);
}

TEST_F(AdUserAuthTest, PacRecordUpdatesGroupsAndPasswordTimes) {
  configure("");
  PacInfo info;
  info.PasswordLastSet = 132000000010000000ULL;
  info.PasswordCanChange = 132000000020000000ULL;
  info.PasswordMustChange = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (const char* sid : {"S-1-5-21-1-2-3-1105", "S-1-5-21-1-2-3-513", "S-1-5-21-1-2-3-513"})
    info.groups.push_back(vorn::SID(std::string(sid)));
  vorn::ADObject object = user();
  object[VORN_GROUPS_PAC_PKINIT] = "S-1-1-0";
  int ops = 5;
  agent().updateUserFromPAC(object, info, true, true, false, vorn::PacUpdateOptions::OP_UPDATE, 1234, &ops);
  std::vector<std::string> groups;
  for (const std::string& sid : object[VORN_GROUPS]) groups.push_back(sid);
  EXPECT_EQ((std::vector<std::string>{"S-1-5-21-1-2-3-1105", "S-1-5-21-1-2-3-513"}), groups);
  EXPECT_FALSE(object.attributeExists(VORN_GROUPS_PAC_PKINIT, false));
  EXPECT_EQ("132000000010000000", object.getString(AD_PWCHG_LAST, ""));
  EXPECT_EQ(std::to_string(std::numeric_limits<int64_t>::max()), object.getString(AD_PWCHG_MAX_DISPLAY, ""));
  EXPECT_EQ("1234", object.getString(VORN_MSPAM_TGT_EXPIRE_TIME, ""));
  const std::vector<std::string> lines = log_testing::loggerLines(USER_LOG);
  const std::string joined = log_testing::joined(lines);
  EXPECT_NE(std::string::npos, joined.find("DEBUG User " + std::string(USER_DN) + ": Found 2 groups in PAC."))
      << joined;
  EXPECT_NE(std::string::npos, joined.find(", max MAXINT64"));

  // No groups: the list empties; OP_DELETE drops the ticket expiry.
  agent().updateUserFromPAC(object, PacInfo(), true, true, false, vorn::PacUpdateOptions::OP_DELETE, 0, &ops);
  EXPECT_EQ(0u, object[VORN_GROUPS].size());
  EXPECT_FALSE(object.attributeExists(VORN_MSPAM_TGT_EXPIRE_TIME, false));
  EXPECT_NE(std::string::npos, log_testing::joined(log_testing::loggerLines(USER_LOG))
                                   .find("DEBUG User " + std::string(USER_DN) + ": Found 0 groups in PAC."));
}

// The key of an enctype and salt as the library derives it.
std::string derivedKey(krb5_context ctx, int enctype, const std::string& password, const std::string& salt) {
  KerberosKeyblock block;
  KerberosData saltData;
  saltData.notOwned = true;
  saltData.data.data = const_cast<char*>(salt.data());
  saltData.data.length = static_cast<unsigned>(salt.size());
  initKeyblock(block, ctx, enctype, password, salt.empty() ? nullptr : &saltData);
  return std::string(reinterpret_cast<const char*>(block.keyblock.contents), block.keyblock.length);
}

TEST_F(AdUserAuthTest, SavedKeysAreKeptReplacedAndCleared) {
  configure("");
  krb5_context ctx = agent().getKerberosContext()->context;
  auto saved = [&](const std::string& principal, int enctype) {
    KerberosKeyblock key;
    key.context = ctx;
    key.owned = true;
    agent().getUserAuthInfo(principal, enctype, &key.keyblock);
    if (key.keyblock.length != 0) {
      EXPECT_EQ(enctype, key.keyblock.enctype);
    }
    return std::string(reinterpret_cast<const char*>(key.keyblock.contents), key.keyblock.length);
  };
  const std::string alice = "auialice@SAMDOM.TEST";
  const std::string salt = "SAMDOM.TESTauialice";
  // Without the configuration nothing is kept; with force it is.
  agent().saveUserAuthInfo(alice, 18, "First-Passw0rd", salt, false);
  EXPECT_EQ("", saved(alice, 18));
  agent().saveUserAuthInfo(alice, 18, "First-Passw0rd", salt, true);
  EXPECT_EQ(derivedKey(ctx, 18, "First-Passw0rd", salt), saved(alice, 18));
  configure("krb5.cache.infinite.renewal: YES\n");
  agent().saveUserAuthInfo(alice, 18, "Second-Passw0rd", salt, false);
  EXPECT_EQ(derivedKey(ctx, 18, "Second-Passw0rd", salt), saved(alice, 18));
  agent().saveUserAuthInfo(alice, 23, "Second-Passw0rd", "", false);
  EXPECT_EQ(derivedKey(ctx, 23, "Second-Passw0rd", ""), saved(alice, 23));
  // Names differing in case are other users; clearing one leaves the others.
  agent().saveUserAuthInfo("AUIALICE@SAMDOM.TEST", 18, "Other-Passw0rd", salt, true);
  agent().saveUserAuthInfo("auibob@SAMDOM.TEST", 18, "Bob-Passw0rd", "SAMDOM.TESTauibob", true);
  agent().clearUserAuthInfo(alice, 23);
  EXPECT_EQ("", saved(alice, 23));
  EXPECT_NE("", saved(alice, 18));
  agent().clearAllUserAuthInfo(alice);
  EXPECT_EQ("", saved(alice, 18));
  EXPECT_EQ(derivedKey(ctx, 18, "Other-Passw0rd", salt), saved("AUIALICE@SAMDOM.TEST", 18));
  EXPECT_NE("", saved("auibob@SAMDOM.TEST", 18));
  // The map's keys and secrets hold neither the name nor the key.
  const std::string bobKey = derivedKey(ctx, 18, "Bob-Passw0rd", "SAMDOM.TESTauibob");
  for (const auto& entry : agent().authInfo) {
    EXPECT_EQ(std::string::npos, entry.first.find("auibob"));
    EXPECT_TRUE(entry.second.impl->encrypted);
    EXPECT_EQ(std::string::npos, std::string(entry.second.impl->secret.data(), entry.second.impl->secret.size())
                                     .find(bobKey.substr(0, 8)));
  }
  // An unparsable principal saves nothing.
  EXPECT_THROW(agent().saveUserAuthInfo("a@@b@", 18, "x", salt, true), KerberosException);
}

}  // namespace
