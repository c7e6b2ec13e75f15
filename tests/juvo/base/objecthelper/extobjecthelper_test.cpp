// The zone extension helper over the real "extmgr" index of a private
// /var/morvex and a stand-in zone chain whose depth 1 is the zone Zone1:
// the SID key before the DN key, objects reached by an alternate GUID, the
// target asked of the schema only for a changed object, the old target's
// entry dropped when the target changes, and the ages of the extended kind.
#include "juvo/base/include/extobjecthelper.h"

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/lumo/names.h"
#include "support/object_helper_testing.h"
#include "support/testenv.h"

namespace {

using object_helper_testing::guidOf;
using object_helper_testing::makeObject;
using vorn::ADObject;
using vorn::ExtensionObjectHelper;
using vorn::GuidIndex;

const char* const LOGGER = "base.objecthelper.ext";
const std::string ZONE = object_helper_testing::JOINED_ZONE;
const std::string ALICE = "CN=Alice,CN=Users,DC=example,DC=com";
const std::string ALICE_EXT = "CN=alice,CN=Users," + ZONE;
const std::string SID_A = "S-1-5-21-1111-2222-3333-1001";
const std::string GUID_AD = "11111111111111111111111111111111";
const std::string GUID_S = "a2cfcf4ca78f064db096a0e9a41ddca5";
const std::string GUID_D = "0badc0de00000000000000000000beef";
const std::string NULL_HEX = "00000000000000000000000000000000";

// An extension object of a kind with a target, optionally carrying its depth.
ADObject makeExtension(const std::string& dn, const std::string& guid, int type, const std::string& target,
                       const char* depth = nullptr) {
  ADObject ext = makeObject(dn, guid);
  ext[VORN_EXT_APPLIED] = type;
  if (!target.empty()) ext[VORN_MANAGED_BY] = target;
  if (depth != nullptr) ext["_zoneDepth"] = depth;
  return ext;
}

// The AD object Alice, asking for extensions of type filter (0: none given).
ADObject makeAlice(int filter, bool withSid = true) {
  ADObject alice = makeObject(ALICE, GUID_AD);
  if (withSid) alice.setSID(SID_A);
  if (filter != 0) alice[VORN_EXT_FILTER] = filter;
  return alice;
}

class ExtHelperTest : public object_helper_testing::JoinedZoneTest {
 protected:
  void SetUp() override {
    JoinedZoneTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_helper = ExtensionObjectHelper::getInstance();
    m_helper->clearAllIndexes();
  }

  ExtensionObjectHelper* m_helper = nullptr;
};

TEST_F(ExtHelperTest, IndexOfTriesTheSidKeyBeforeTheDnKey) {
  const std::string sidDN = vorn::SID(SID_A).toDN();
  struct Case {
    const char* what;
    bool sidEntry, dnEntry;
    int filter;
    std::string guid;
    std::string lastKey;
  };
  const Case cases[] = {
      {"both entries", true, true, 0, GUID_S, "1:0:" + sidDN},
      {"DN entry only", false, true, 0, GUID_D, "1:0:" + ALICE},
      {"neither", false, false, 0, NULL_HEX, "1:0:" + ALICE},
      {"entries of another type", true, true, 2, NULL_HEX, "1:2:" + ALICE},
  };
  for (const Case& c : cases) {
    m_helper->clearAllIndexes();
    ADObject bySid = makeExtension(ALICE_EXT, GUID_S, 0, sidDN, "1");
    ADObject byDN = makeExtension("CN=alice2,CN=Users," + ZONE, GUID_D, 0, ALICE, "1");
    if (c.sidEntry) {
      m_helper->index(bySid);
      EXPECT_FALSE(bySid.attributeExists("_zoneDepth")) << c.what << ": the depth is used up";
    }
    if (c.dnEntry) m_helper->index(byDN);
    ADObject alice = makeAlice(c.filter);
    const size_t from = lines(LOGGER).size();

    EXPECT_EQ(c.guid, m_helper->indexOf(alice, 1).toString()) << c.what;
    const std::vector<std::string> trace = linesAfter(LOGGER, from);
    ASSERT_FALSE(trace.empty()) << c.what;
    EXPECT_EQ("TRACE ExtObjHelper indexOf 1: " + std::to_string(1) + ":" + std::to_string(c.filter) + ":" + sidDN,
              trace.front())
        << c.what;
    EXPECT_EQ("TRACE ExtObjHelper indexOf:" + c.lastKey + " returns guid:" + (c.guid == NULL_HEX ? "<NULL>" : c.guid),
              trace.back())
        << c.what;
    EXPECT_EQ(NULL_HEX, m_helper->indexOf(alice, 2).toString()) << c.what << ": another depth";
  }
}

TEST_F(ExtHelperTest, ObjectReachedByAnAlternateGuidGetsNoEntry) {
  struct Case {
    const char* what;
    std::string dn;
    const char* keyword;
    bool indexed;
  };
  const Case cases[] = {
      {"plain zone user", ALICE_EXT, "profile:x", true},
      {"crammed altGuid", ALICE_EXT, "altGuid:0badc0de00000000000000000000beef", false},
      {"outside every zone", "CN=alice,CN=Users,CN=Elsewhere,DC=example,DC=com", "profile:x", false},
  };
  for (const Case& c : cases) {
    m_helper->clearAllIndexes();
    ADObject ext = makeExtension(c.dn, GUID_S, 1, ALICE);
    ext["keywords"] = c.keyword;
    m_helper->index(ext);
    ADObject alice = makeAlice(1, false);
    EXPECT_EQ(c.indexed ? GUID_S : NULL_HEX, m_helper->indexOf(alice, 1).toString()) << c.what;
  }
  ADObject null = object_helper_testing::noObject();
  EXPECT_TRUE(vorn_test::throwsWith<vorn::SystemException>([&] { m_helper->index(null); }, "Null adobject", 0));
}

TEST_F(ExtHelperTest, PrepareAsksForTheTargetOnlyWhenItIsNotKnown) {
  const std::string target = "<SID=0105000000000005150000005704000>";
  struct Case {
    const char* what;
    const char* usn;
    const char* previousUsn;       // null: no previous copy
    const char* previousManagedBy;  // null: the previous copy has none
    bool negative;
    std::string dn;
    int kind;
    int asked;
    std::string managedBy;  // afterwards; empty: none
    bool indexedMark;       // afterwards
  };
  const Case cases[] = {
      {"new object", "11", nullptr, nullptr, false, ALICE_EXT, 1, 1, target, false},
      {"changed uSNChanged", "11", "10", "CN=Old,DC=example,DC=com", false, ALICE_EXT, 1, 1, target, false},
      {"unchanged with a known target", "10", "10", "CN=Old,DC=example,DC=com", false, ALICE_EXT, 1, 0,
       "CN=Old,DC=example,DC=com", true},
      {"unchanged without a known target", "10", "10", nullptr, false, ALICE_EXT, 1, 1, target, true},
      {"negative entry", "11", nullptr, nullptr, true, ALICE_EXT, 1, 0, "", false},
      {"outside every zone", "11", nullptr, nullptr, false, "CN=alice,CN=Users,DC=example,DC=com", 1, 0, "", false},
      {"unknown kind", "11", nullptr, nullptr, false, ALICE_EXT, 0, 0, "", false},
  };
  m_schema.target = target;
  for (const Case& c : cases) {
    m_schema.targetAsked = 0;
    m_schema.kind = c.kind;
    ADObject object = makeObject(c.dn, GUID_S);
    object[AD_USN_CHANGED] = c.usn;
    object[AD_DISPLAY_NAME] = "alice";
    if (c.negative) object[VORN_NONEXIST] = "TRUE";
    ADObject previous = object_helper_testing::noObject();
    if (c.previousUsn != nullptr) {
      previous = makeObject(c.dn, GUID_S);
      previous[AD_USN_CHANGED] = c.previousUsn;
      previous[VORN_EXT_APPLIED] = 1;
      if (c.previousManagedBy != nullptr) previous[VORN_MANAGED_BY] = c.previousManagedBy;
      previous.setIndexed(true);
    }
    int ops = 0;
    m_helper->prepare(object, previous, &ops);
    EXPECT_EQ(c.asked, m_schema.targetAsked) << c.what;
    if (c.asked != 0) {
      EXPECT_EQ(7, m_schema.targetCacheOps) << c.what;
    }
    EXPECT_EQ(c.managedBy, object.getString(VORN_MANAGED_BY, "")) << c.what;
    EXPECT_EQ(c.indexedMark, object.isIndexed()) << c.what;
  }
  EXPECT_TRUE(hasLine(LOGGER, "DEBUG Unknown extension type, name: " + ALICE_EXT + ", category: , displayName: alice."));
}

TEST_F(ExtHelperTest, ChangedTargetLosesTheOldEntryWhenStoredWith0x2) {
  const std::string oldTarget = "CN=Old,CN=Users,DC=example,DC=com";
  const std::string newTarget = "CN=New,CN=Users,DC=example,DC=com";
  struct Case {
    int ops;
    bool oldKept;
  };
  for (const Case& c : {Case{2, false}, Case{0, true}}) {
    m_helper->clearAllIndexes();
    ADObject previous = makeExtension(ALICE_EXT, GUID_S, 1, oldTarget);
    previous[AD_USN_CHANGED] = "10";
    m_helper->index(previous);
    ADObject fresh = makeExtension(ALICE_EXT, GUID_S, 1, "");
    fresh[AD_USN_CHANGED] = "11";
    m_schema.target = newTarget;
    const size_t from = lines(LOGGER).size();

    int ops = c.ops;
    m_helper->prepare(fresh, previous, &ops);
    m_helper->index(fresh);
    ADObject oldAD = makeObject(oldTarget, GUID_AD);
    oldAD[VORN_EXT_FILTER] = 1;
    ADObject newAD = makeObject(newTarget, GUID_D);
    newAD[VORN_EXT_FILTER] = 1;
    EXPECT_EQ(c.oldKept ? GUID_S : NULL_HEX, m_helper->indexOf(oldAD, 1).toString()) << c.ops;
    EXPECT_EQ(GUID_S, m_helper->indexOf(newAD, 1).toString()) << c.ops;
    const std::string cleared = "TRACE Clearing extension index for: " + ALICE_EXT + " key=1:1:" + oldTarget;
    EXPECT_EQ(!c.oldKept, log_testing::contains(linesAfter(LOGGER, from), cleared)) << c.ops;
  }
}

TEST_F(ExtHelperTest, ExpiryUsesTheAgesOfTheExtendedKind) {
  configure("kelvard.cache.expires: 3600\nkelvard.cache.expires.extension: 60\nkelvard.cache.expires.user: 100\n");
  struct Case {
    std::string dn;
    bool expired;
  };
  const Case cases[] = {
      {"CN=alice,CN=Users," + ZONE, true},  // the user helper's 100 s
      {"CN=staff,CN=Groups," + ZONE, false},
      {"CN=host1$,CN=Computers," + ZONE, false},  // the computer helper's 3600 s
      {"CN=x,CN=Other," + ZONE, true},
      {"CN=staff,cn=groups," + ZONE, true},  // the container names compare with case
  };
  for (const Case& c : cases) {
    ADObject object = makeObject(c.dn, GUID_S, 120);
    int ops = 0;
    EXPECT_EQ(c.expired, m_helper->expired(object, &ops)) << c.dn;
  }
  ADObject rootless = makeObject("CN=alone", GUID_S, 120);
  int ops = 0;
  EXPECT_TRUE(vorn_test::throwsWith<BaseException>([&] { m_helper->expired(rootless, &ops); }, "bad DN", 1));
}

}  // namespace
