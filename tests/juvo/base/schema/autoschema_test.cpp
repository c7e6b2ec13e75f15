// The auto zone's identities, names, attributes and filters on objects made
// in the test, with a stand-in agent that lists the domains (no directory).
#include "juvo/base/include/autoschema.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "support/auto_zone_testing.h"
#include "support/object_helper_testing.h"

namespace {

using object_helper_testing::HelperTest;
using vorn::ADObject;
using vorn::AutoSchema;

const char* const AUTO_LOG = "base.schema.auto";
const char* const DOMAIN_SID = "S-1-5-21-111-222-333";
// An id is the domain prefix shifted over the 22 bits of the RID. DOMAIN_SID yields prefix 222, so
// the base is 222 << 22 = 931135488, and RID 1105 gives 931136593.
const uint32_t PREFIX_222 = 222u << 22;

// Sets just the DN, account name, category and SID. An empty sid leaves the object without one, so
// that an id can then come only from a counter. The DN matters too, since the expected warnings
// and error texts quote it.
ADObject account(const std::string& name, const std::string& sid, const std::string& category = "Person") {
  ADObject o;
  o[AD_DN] = "CN=" + name + ",CN=Users,DC=samdom,DC=test";
  o[AD_USERNAME] = name;
  o["_objectCategory"] = category;
  if (!sid.empty()) o.setSID(sid);
  return o;
}

class AutoSchemaTest : public HelperTest {
 protected:
  // The base goes first because the agent is installed into its m_env. The schema comes last, so
  // that it is made with the agent and the domain list already in place.
  void SetUp() override {
    HelperTest::SetUp();
    agent.reset(new auto_zone_testing::UnitAgent("SAMDOM.TEST"));
    agent->domains.addDomain("SAMDOM.TEST", DOMAIN_SID, 3);
    // Gives the domain the short name that the NTLM name format puts in front of an account, as in
    // samdom+jsmith.
    agent->domains.addNtlmName("SAMDOM.TEST", "SAMDOM");
    agent->agent.install(m_env);
    make();
  }
  // Takes things down in the reverse order of SetUp, so that the schema is gone before the agent
  // it asks for domains, and the agent before the environment it was installed in.
  void TearDown() override {
    schema.reset();
    agent.reset();
    HelperTest::TearDown();
  }
  // A new schema (it reads the first sequential ids when made).
  void make() {
    // The factory returns the base type, while the cases call methods of AutoSchema itself. If the
    // factory made another kind of schema, the cast gives null and the assertion below reports it.
    schema.reset(dynamic_cast<AutoSchema*>(vorn::ExtSchema::create("NULL_AUTO", "", 1)));
    ASSERT_NE(nullptr, schema);
  }
  static bool logged(const std::string& line) { return hasLine(AUTO_LOG, line); }

  std::unique_ptr<auto_zone_testing::UnitAgent> agent;
  // Declared after the agent, so that plain member destruction would also remove the schema first.
  std::unique_ptr<AutoSchema> schema;
};

// ---- Auto identities

TEST_F(AutoSchemaTest, UserGetsRidIdentityAndDefaults) {
  ADObject user = account("jsmith", "S-1-5-21-111-222-333-1105");
  // The user is both the source and the target, so the generated attributes land on the same
  // object as the account name and SID they are made from.
  schema->loadAttributes(user, user);
  EXPECT_EQ("931136593", user.getString(VORN_UID, ""));
  // Without settings a user has a private group, so the gid equals the uid.
  EXPECT_EQ("931136593", user.getString(VORN_GID, ""));
  EXPECT_EQ("jsmith", user.getString(VORN_UNIXNAME, ""));
  EXPECT_EQ("/home/jsmith", user.getString(VORN_HOMEDIR, ""));
  EXPECT_EQ("/bin/bash", user.getString(VORN_SHELL, ""));
  EXPECT_EQ("TRUE", user.getString(VORN_SHELL_ENABLED, ""));
  EXPECT_EQ("unixUserPassword", user.getString(VORN_USER_PWSYNC, ""));
  // The way back: 931136593 >> 22 is 222, which finds the domain, and the low 22 bits are 1105,
  // which is appended to the domain SID as the RID.
  EXPECT_EQ("S-1-5-21-111-222-333-1105", schema->unixIdToSid(931136593).toString());
  EXPECT_TRUE(schema->unixIdToSid(7u << 22).isEmpty()) << "a prefix of no known domain";
  EXPECT_EQ(222, schema->getDomainIndex(vorn::SID("S-1-5-21-111-222-333-1105"), "samdom.test"));
}

// ---- Schemes and names

TEST_F(AutoSchemaTest, PrefixesAndRidsMakeIds) {
  // RID 4194304 is 1 << 22, one more than 22 bits hold, so it yields 5 << 22 = 20971520, the same
  // id as RID 0, and a warning. Prefix 511 with RID 4194303 gives 2147483647, the largest signed
  // 32-bit value. A configured prefix is read as hexadecimal after 0x and as octal after 0, so 010
  // is 8. With -1 the SID's own prefix stays in force, and 1024 is shifted out of the 32 bits,
  // leaving 1105.
  const struct {
    const char* keys;
    const char* sid;
    uint32_t id;
    bool warns;
  } rows[] = {
      {"", "S-1-5-21-111-5-333-4194304", 20971520u, true},
      {"", "S-1-5-21-111-5-333-0", 20971520u, false},
      {"", "S-1-5-21-111-511-333-4194303", 2147483647u, false},
      {"auto.schema.domain.prefix.samdom.test: 0x10\n", "S-1-5-21-111-222-333-1105", (16u << 22) + 1105, false},
      {"auto.schema.domain.prefix.samdom.test: 010\n", "S-1-5-21-111-222-333-1105", (8u << 22) + 1105, false},
      {"auto.schema.domain.prefix.samdom.test: -1\n", "S-1-5-21-111-222-333-1105", PREFIX_222 + 1105, false},
      {"auto.schema.domain.prefix.samdom.test: 1024\n", "S-1-5-21-111-222-333-1105", 1105u, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.keys) + r.sid);
    configure(r.keys);
    ADObject user = account("u", r.sid);
    EXPECT_EQ(r.id, schema->genUserId(user));
    // Compares both ways, so an unexpected warning fails as well. The line quotes the SID, which
    // keeps the first row's warning from matching the rows after it.
    EXPECT_EQ(r.warns, logged("WARN User CN=u,CN=Users,DC=samdom,DC=test (" + std::string(r.sid) +
                              ") cannot be uniquely mapped. Autoschema can only support 4194303 unique users in a "
                              "domain"));
  }
  // The agent's domain dump asks for the prefix through the schema
  // interface.
  configure("auto.schema.domain.prefix.samdom.test: 0x10\n");
  vorn::ExtSchema* asExt = schema.get();
  // Starts at a value that is not the expected prefix, so a call that returns true without writing
  // the id is noticed.
  int id = -1;
  EXPECT_TRUE(asExt->getDomainPrefixId(vorn::SID("S-1-5-21-111-222-333-1105"), "samdom.test", id));
  EXPECT_EQ(16, id);
}

TEST_F(AutoSchemaTest, AppleIdsComeFromTheGuidsFirstBytes) {
  configure("auto.schema.apple_scheme: yes\n");
  EXPECT_EQ(2, schema->getIdScheme());
  // The first four bytes are read as a little-endian number, 0x88563412, and the top bit is
  // cleared, which gives 0x08563412. The fourth byte is 0x88 so that the clearing shows.
  const unsigned char bytes[16] = {0x12, 0x34, 0x56, 0x88, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ADObject group = account("g", "S-1-5-21-111-222-333-2000", "Group");
  group.setGuid(vorn::Guid(bytes));
  EXPECT_EQ(0x08563412u, schema->genGroupId(group));
  try {
    // The cast names the pointer type, which makes a handle that holds no object. The error must
    // come as an exception, because any number returned could be taken for an id.
    AutoSchema::appleId(ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)));
    ADD_FAILURE() << "a null handle has no GUID";
  } catch (const vorn::SystemException& e) {
    EXPECT_STREQ("Null adobject", e.what());
  }
}

// The group filter of an Apple-scheme id names the GUID's first three bytes,
// each escaped, whatever they are: top bits set, NUL, and the bytes that
// mean something in a filter ("*", "(", ")", "\\").
TEST_F(AutoSchemaTest, AppleIdFilterEscapesEachOfTheGuidsFirstThreeBytes) {
  configure("auto.schema.apple_scheme: yes\n");
  // The id has lost the top bit of the fourth byte, so only three bytes can be recovered exactly
  // and a wildcard stands for the rest. For FF FE 80 FF the id is 0x7F80FEFF, whose low three
  // bytes read back as FF, FE, 80.
  const struct {
    unsigned char first[4];
    const char* filter;
  } rows[] = {
      {{0x12, 0x34, 0x56, 0x88}, "(&(objectGUID=\\12\\34\\56*)(objectCategory=Group))"},
      {{0xFF, 0xFE, 0x80, 0xFF}, "(&(objectGUID=\\FF\\FE\\80*)(objectCategory=Group))"},
      {{0x00, 0x2A, 0x28, 0x80}, "(&(objectGUID=\\00\\2A\\28*)(objectCategory=Group))"},
      {{0x29, 0x5C, 0x00, 0x00}, "(&(objectGUID=\\29\\5C\\00*)(objectCategory=Group))"},
      {{0x5C, 0x00, 0x29, 0x7F}, "(&(objectGUID=\\5C\\00\\29*)(objectCategory=Group))"},
      {{0x2A, 0x2A, 0x2A, 0x2A}, "(&(objectGUID=\\2A\\2A\\2A*)(objectCategory=Group))"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.filter);
    unsigned char bytes[16] = {r.first[0], r.first[1], r.first[2], r.first[3], 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ADObject group = account("g", "S-1-5-21-111-222-333-2000", "Group");
    group.setGuid(vorn::Guid(bytes));
    const uint32_t id = schema->genGroupId(group);
    // Holds for fourth bytes of 0x88, 0xFF and 0x80 too, so the id also fits a signed 32-bit
    // integer.
    EXPECT_EQ(0u, id & 0x80000000u);
    const std::string filter = AutoSchema::appleIdFilter(id, "Group");
    EXPECT_EQ(r.filter, filter);
    // Read back as a server reads it: three escapes, then the wildcard.
    const std::string value = filter.substr(std::strlen("(&(objectGUID="), 10);
    // Three escapes of three characters fill positions 0 to 8, which puts the wildcard at 9. The
    // check is fatal because the loop below depends on this layout.
    ASSERT_EQ('*', value[9]);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ('\\', value[3 * i]);
      EXPECT_EQ(bytes[i], static_cast<unsigned char>(std::stoi(value.substr(3 * i + 1, 2), nullptr, 16))) << i;
    }
  }
}

TEST_F(AutoSchemaTest, SequentialIdsAreHandedOutOnceAcrossThreads) {
  configure("auto.schema.rids: no\n");
  // The fixture's schema was made before the key changed, so a fresh one is needed for the
  // counters to start from the configuration of this case.
  make();
  EXPECT_EQ(0, schema->getIdScheme());
  ADObject user = account("u", "");
  ADObject group = account("g", "", "Group");
  // The object has no SID, so the id comes from the counter. Asking again for the same user takes
  // the next number, so a caller that needs a stable id must keep the first answer.
  EXPECT_EQ(10000u, schema->genUserId(user));
  EXPECT_EQ(10001u, schema->genUserId(user));
  EXPECT_EQ(10000u, schema->genGroupId(group)) << "groups count on their own";
  const int threads = 8, each = 500;
  // Sized before the threads start, and each thread appends only to its own element, so the
  // results need no lock and the schema's counter is what the threads compete for.
  std::vector<std::vector<uint32_t>> got(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      ADObject u = account("u", "");
      for (int i = 0; i < each; ++i) got[t].push_back(schema->genUserId(u));
    });
  // The threads use locals of this case by reference, so they must end before the results are read
  // and before the case returns.
  for (std::thread& w : workers) w.join();
  std::set<uint32_t> all;
  for (const auto& ids : got) all.insert(ids.begin(), ids.end());
  // A set drops duplicates, so 4000 entries mean that no id was given twice. Together with a
  // lowest id of 10002 and a highest of 14001 it also shows that none was skipped.
  EXPECT_EQ(static_cast<size_t>(threads * each), all.size());
  EXPECT_EQ(10002u, *all.begin());
  EXPECT_EQ(10002u + threads * each - 1, *all.rbegin());
}

TEST_F(AutoSchemaTest, UnixNamesFollowTheNameSettings) {
  const std::string forty(40, 'a');
  // Forty characters are cut to 33 by default, a limit of 0 leaves an empty name and -1 cuts
  // nothing. The kerberos form's "@" is replaced by "_". An empty substitute drops the space
  // altogether, while "#" is itself a disallowed character, so "_" is used in its place.
  const struct {
    const char* keys;
    std::string account;
    std::string name;
  } rows[] = {
      {"", "John Smith", "john_smith"},
      {"", forty, std::string(33, 'a')},
      {"auto.schema.name.format: kerberos\n", "jsmith", "jsmith_samdom.test"},
      {"auto.schema.name.format: ntlm\n", "jsmith", "samdom+jsmith"},
      {"auto.schema.substitute.chars:\n", "John Smith", "johnsmith"},
      {"auto.schema.substitute.chars: #\n", "John Smith", "john_smith"},
      {"auto.schema.name.lower: no\n", "John Smith", "John_Smith"},
      {"auto.schema.max.unix.name.length: 0\n", "jsmith", ""},
      {"auto.schema.max.unix.name.length: -1\n", forty, forty},
      {"auto.schema.unix.name.disallow.chars: _ \n", "a_b", "a_b"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.keys) + r.account);
    configure(r.keys);
    ADObject user = account(r.account, "S-1-5-21-111-222-333-1105");
    EXPECT_EQ(r.name, schema->genUnixName(user));
  }
  configure("auto.schema.substitute.chars: #\n");
  ADObject user = account("John Smith", "");
  // Called for its warning alone, since the table has already checked the name.
  schema->genUnixName(user);
  // The default set holds a newline: the line is checked up to it.
  bool warned = false;
  for (const std::string& line : lines(AUTO_LOG))
    warned = warned ||
             line.find("WARN The substitute_chars: # should not contain any character at unix_name_disallow_chars: \t") !=
                 std::string::npos;
  EXPECT_TRUE(warned);
  // Back to the default limit of 33, which the forty characters exceed.
  configure("");
  ADObject longer = account(forty, "");
  schema->genUnixName(longer);
  EXPECT_TRUE(logged("DEBUG Length of unixname \"" + forty + "\" is longer than allowable size, trimming unixname."));
}

TEST_F(AutoSchemaTest, AnEmptyDomainListWaitsForTheDomains) {
  agent->domains.clearDomains();
  // With no domains and no connection the prefix cannot be checked, so the caller is told to try
  // again instead of being given an id that may later prove wrong.
  agent->domains.dcDisconnected = true;
  const vorn::SID sid("S-1-5-21-111-222-333-1105");
  try {
    schema->getDomainPrefix(sid, "samdom.test");
    ADD_FAILURE() << "no domain is known";
  } catch (const vorn::TryAgainException& e) {
    EXPECT_STREQ("Domain trust map empty and domain disconnected", e.what());
  }
  // Connected, the joined domain alone is considered.
  agent->domains.dcDisconnected = false;
  // The SID yields prefix 222, the same as the joined domain's, so the answer can be given
  // although the list is still empty.
  EXPECT_EQ(222u, schema->getDomainPrefix(sid, "samdom.test"));
  EXPECT_TRUE(logged("DEBUG Domain info map not ready.  Adding DC to temporary map"));
  try {
    // Another prefix may belong to a domain that has not been listed yet, so this too is a reason
    // to try again and not a final refusal.
    schema->getDomainPrefix(vorn::SID("S-1-5-21-111-7-333-1105"), "other.test");
    ADD_FAILURE() << "prefix 7 is not the joined domain's";
  } catch (const vorn::TryAgainException& e) {
    EXPECT_STREQ("Domain trust map empty.", e.what());
  }
  // Two domains of one prefix: the first wins, the conflict is reported.
  agent->domains.addDomain("SAMDOM.TEST", DOMAIN_SID, 3);
  // A derived prefix keeps nine bits of the sub-authority: 734 is 512 + 222, so this domain also
  // ends up with 222.
  agent->domains.addDomain("OTHER.TEST", "S-1-5-21-9-734-9", 3);
  EXPECT_EQ(DOMAIN_SID, schema->getDomainSid(222).toString());
  EXPECT_TRUE(logged("ERROR Domain: SAMDOM.TEST (S-1-5-21-111-222-333) conflicts with Domain: OTHER.TEST "
                     "(S-1-5-21-9-734-9) Use the auto.schema.domain.prefix property in /etc/morvex/morvex.conf to "
                     "avoid this problem"));
  // Both domains still come to 222, but now OTHER.TEST has it by configuration. That outranks a
  // derived prefix and reverses the answer above, whatever the order in which the domains were
  // added.
  configure("auto.schema.domain.prefix.other.test: 222\n");
  EXPECT_EQ("S-1-5-21-9-734-9", schema->getDomainSid(222).toString()) << "a configured prefix first";
}

// ---- Attributes

// A disabled account gets no ids, unless its cached rights let a disabled
// account log in (0x4).
TEST_F(AutoSchemaTest, DisabledUsersAndWellKnownGroupsGetNothing) {
  // Bit 2 of the account control marks a disabled account: 514 is 512 + 2. The value is signed
  // text, and -2147483646 is 0x80000002, which has the same bit set. Rights of 3 lack 0x4 and so
  // do not help, while 4 is exactly that bit.
  const struct {
    const char* control;
    const char* rights;  // "_SysRights"; "" none
    bool ids;
  } rows[] = {
      {"514", "", false},
      {"-2147483646", "", false},
      {"514", "4", true},
      {"514", "3", false},
      {"512", "", true},
      {"512", "3", true},
  };
  for (const auto& r : rows) {
    ADObject user = account("off", "S-1-5-21-111-222-333-1200");
    user[AD_USER_ACCNT_CONTROL] = r.control;
    // Left off entirely for the empty rows, so that they test an account without cached rights and
    // not one with an empty value.
    if (*r.rights != '\0') user[VORN_SYSRIGHTS] = r.rights;
    schema->loadAttributes(user, user);
    const std::string what = std::string(r.control) + " rights '" + r.rights + "'";
    EXPECT_EQ(r.ids, user.attributeExists(VORN_UID, true)) << what;
    EXPECT_EQ(r.ids ? std::to_string(PREFIX_222 + 1200) : std::string(), user.getString(VORN_UID, "")) << what;
  }
  // S-1-5-32-544 is the built-in Administrators group. Its SID is the same in every domain, so an
  // id made from it could not tell one domain's group from another's.
  ADObject admins = account("Administrators", "S-1-5-32-544", "Group");
  schema->loadAttributes(admins, admins);
  EXPECT_FALSE(admins.attributeExists(VORN_GID, true));
  ADObject group = account("staff", "S-1-5-21-111-222-333-3000", "Group");
  schema->loadAttributes(group, group);
  EXPECT_EQ(std::to_string(PREFIX_222 + 3000), group.getString(VORN_GID, ""));
  EXPECT_EQ("staff", group.getString(VORN_UNIXNAME, ""));
}

TEST_F(AutoSchemaTest, PrimaryGidsFollowTheSettings) {
  // Primary group 513 becomes 931135488 + 513 = 931136001, or stays 513 when RID ids are off. A
  // configured gid takes precedence: 010 is octal for 8, 5x is no number and falls back to 65534,
  // 99999999999 is held at 4294967295, and -1 counts as not configured.
  const struct {
    const char* keys;
    std::string gid;
  } rows[] = {
      {"auto.schema.private.group: no\n", std::to_string(PREFIX_222 + 513)},
      {"auto.schema.private.group: no\nauto.schema.rids: no\n", "513"},
      {"auto.schema.private.group: no\nauto.schema.primary.gid: 010\n", "8"},
      {"auto.schema.private.group: no\nauto.schema.primary.gid: 5x\n", "65534"},
      {"auto.schema.private.group: no\nauto.schema.primary.gid: 99999999999\n", "4294967295"},
      {"auto.schema.private.group: no\nauto.schema.primary.gid: -1\n", std::to_string(PREFIX_222 + 513)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.keys);
    configure(r.keys);
    ADObject user = account("jsmith", "S-1-5-21-111-222-333-1105");
    user[AD_PRIMARY_GID] = "513";
    schema->setPrimaryGid(user);
    EXPECT_EQ(r.gid, user.getString(VORN_GID, ""));
  }
  configure("auto.schema.private.group: no\nnss.nobody.gid: 60001\n");
  ADObject user = account("jsmith", "S-1-5-21-111-222-333-1105");
  // There is no primary group to derive a gid from, so the configured nobody gid is used.
  schema->setPrimaryGid(user);
  EXPECT_EQ("60001", user.getString(VORN_GID, "")) << "no primaryGroupID";
}

TEST_F(AutoSchemaTest, AnAccountWithoutSamAccountNameIsRefused) {
  ADObject computer = account("ws1", "S-1-5-21-111-222-333-1300", "Computer");
  // The account name is the source of the Unix name, so without it the load must fail and not
  // produce a half-filled object.
  computer.erase(AD_USERNAME);
  try {
    schema->loadAttributes(computer, computer);
    ADD_FAILURE() << "no sAMAccountName";
  } catch (const BaseException& e) {
    EXPECT_EQ(1004, e.rc());
    EXPECT_STREQ("CN=ws1,CN=Users,DC=samdom,DC=test has no samAccountName", e.what());
  }
  // A category that is neither user, group nor computer is passed over silently: no exception and
  // no uid.
  ADObject other = account("x", "", "ipHost");
  schema->loadAttributes(other, other);
  EXPECT_FALSE(other.attributeExists(VORN_UID, true));
}

// ---- Filters

TEST_F(AutoSchemaTest, WorkstationModeHidesGroups) {
  EXPECT_EQ("(objectCategory=group)", schema->getEnumerationFilter(DSObjectType_Group));
  EXPECT_EQ("(&(objectClass=user)(objectCategory=person))", schema->getEnumerationFilter(DSObjectType_Shadow));
  // Netgroups have no place in an auto zone, so they get a filter on a category made up to match
  // nothing. The caller can still run it as an ordinary search.
  EXPECT_EQ("(objectCategory=noGroupsInWorkstationMode)", schema->getEnumerationFilter(DSObjectType_Netgroup));
  configure("kelvard.get.group.membership: no\n");
  EXPECT_EQ("(objectCategory=noGroupsInWorkstationMode)", schema->getEnumerationFilter(DSObjectType_Group));
  std::string filter = "(&(objectCategory=Group)(cn=staff))";
  DSObjectType type = DSObjectType_Any;
  // Both arguments are written: the type is worked out from the category in the filter, and the
  // filter itself is replaced because groups are hidden. The replacement tests objectClass, unlike
  // the enumeration filter above, which tests objectCategory.
  schema->getCategoryFromFilter(filter, type);
  EXPECT_EQ(DSObjectType_Group, type);
  EXPECT_EQ("(objectClass=noGroupsInWorkstationMode)", filter);
  int ops = 7;
  EXPECT_TRUE(schema->findByUnixID(5, "Group", &ops).isNull());
}

TEST_F(AutoSchemaTest, SearchReturnMaxReadsDecimal) {
  // Text that is no number counts as 0, and zero and negative values are passed through unchanged,
  // so the caller has to deal with them. Without the key the limit is 1000.
  const struct {
    const char* keys;
    int max;
  } rows[] = {{"", 1000}, {"auto.schema.search.return.max: abc\n", 0}, {"auto.schema.search.return.max: -5\n", -5},
              {"auto.schema.search.return.max: 0\n", 0}, {"auto.schema.search.return.max: 3\n", 3}};
  for (const auto& r : rows) {
    configure(r.keys);
    EXPECT_EQ(r.max, schema->getSearchReturnMax(0)) << r.keys;
  }
}

TEST_F(AutoSchemaTest, UnixNameSearchesBecomeAccountNameSearches) {
  const struct {
    const char* keys;
    const char* filter;
    const char* out;
  } rows[] = {
      {"", "(&(objectCategory=Person)(_UnixName=jsmith))", "(&(objectCategory=Person)(sAMAccountName=jsmith))"},
      {"auto.schema.name.format: NTLM\n", "(&(objectCategory=Person)(_UnixName=samdom+jsmith))",
       "(&(objectCategory=Person)(sAMAccountName=jsmith))"},
      {"auto.schema.name.format: NTLM\n", "(&(objectCategory=Person)(_UnixName=other+jsmith))",
       "(&(objectCategory=Person)(sAMAccountName=other+jsmith))"},
      {"auto.schema.name.format: upn\n", "(&(objectCategory=Person)(_UnixName = jsmith@SamDom.Test))",
       "(&(objectCategory=Person)(sAMAccountName = jsmith))"},
      {"auto.schema.name.format: upn\n", "(&(objectCategory=Person)(_UnixName=jsmith@other.test))",
       "(&(objectCategory=Person)(sAMAccountName=jsmith@other.test))"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.keys) + r.filter);
    // This key selects the rewriting to sAMAccountName. Without it the schema takes the cn path
    // checked at the end of the case.
    configure(std::string("auto.schema.search.map.unixname.to.cn: no\n") + r.keys);
    std::string out, idAttr, op;
    int id = -1;
    DSObjectType type = DSObjectType_User;
    // Starts as true so that the check for false below proves that the call wrote it.
    bool nis = true, iterate = true;
    EXPECT_TRUE(
        schema->transformSchemaSearchFilter("_UnixName", "", r.filter, nullptr, out, idAttr, id, op, type, nis, iterate));
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(DSObjectType_User, type);
    EXPECT_EQ("none", op);
    EXPECT_FALSE(iterate);
  }
  configure("auto.schema.search.map.unixname.to.cn: no\n");
  std::string out, idAttr, op;
  int id = 0;
  DSObjectType type = DSObjectType_User;
  bool nis = false, iterate = false;
  // A bare wildcard, even with spaces around it, names no account, so the caller is told to
  // iterate over the accounts instead.
  EXPECT_TRUE(schema->transformSchemaSearchFilter("_Uid", "", "(&(objectCategory=Person)(_UnixName = * ))", nullptr,
                                                  out, idAttr, id, op, type, nis, iterate));
  EXPECT_TRUE(iterate);
  type = DSObjectType_Netgroup;
  out = "untouched";
  // False means that the filter was not handled. The output is left as it was, so a caller must
  // look at the result before using it.
  EXPECT_FALSE(schema->transformSchemaSearchFilter("_UnixName", "", "(cn=x)", nullptr, out, idAttr, id, op, type, nis,
                                                   iterate));
  EXPECT_EQ("untouched", out);
  configure("auto.schema.search.map.unixname.to.cn: no\nkelvard.get.group.membership: no\n");
  type = DSObjectType_Group;
  try {
    // With groups hidden, the filter is first replaced by one that matches nothing. No _UnixName
    // term is left in it to rewrite, which is reported as LDAP result 16, no such attribute.
    schema->transformSchemaSearchFilter("_UnixName", "", "(&(objectCategory=Group)(_UnixName=staff))", nullptr, out,
                                        idAttr, id, op, type, nis, iterate);
    ADD_FAILURE() << "the group filter was replaced";
  } catch (const LDAPException& e) {
    EXPECT_EQ(16, e.rc());
  }
  // A value that is not understood behaves like a missing key: both keep the mapping to cn.
  for (const char* keys : {"", "auto.schema.search.map.unixname.to.cn: maybe\n"}) {
    configure(keys);
    // Set again because the step before left it as a group.
    type = DSObjectType_User;
    try {
      schema->transformSchemaSearchFilter("_UnixName", "", "(&(objectCategory=Person)(_UnixName=jsmith))", nullptr,
                                          out, idAttr, id, op, type, nis, iterate);
    } catch (const std::exception&) {
      // The zone schema's rewriting may refuse what it cannot search here.
    }
    EXPECT_TRUE(logged("DEBUG Use old behavior, transforming _UnixName to cn")) << keys;
  }
}

TEST_F(AutoSchemaTest, AnAutoZoneHasNoProfiles) {
  ADObject user = account("jsmith", "S-1-5-21-111-222-333-1105");
  EXPECT_TRUE(schema->addExtendedObject(user, nullptr, false).isNull());
  schema->removeExtendedObject(user, nullptr);
  EXPECT_TRUE(logged("DEBUG removeExtendedObject:Nothing to be done for Auto ZOne"));
  // Nothing is created in the directory. The same object comes back with the generated attributes
  // filled in, which is why the uid can be read from user on the next line.
  EXPECT_EQ(user, schema->makeExtendedObject(user, nullptr));
  EXPECT_EQ("931136593", user.getString(VORN_UID, ""));
  // With no separate profile object, the target is the account's own DN.
  EXPECT_EQ("CN=jsmith,CN=Users,DC=samdom,DC=test", schema->getTargetDN(user, nullptr));
  EXPECT_FALSE(schema->hasSeparateExtensions());
  EXPECT_FALSE(schema->supportsLocalAccounts());
  int ops = 7;
  EXPECT_TRUE(schema->findByUPN("jsmith@samdom.test", "Person", &ops).isNull());
  EXPECT_TRUE(schema->getExtensionObjects({}, nullptr, &ops, 1).empty());
}

}  // namespace
