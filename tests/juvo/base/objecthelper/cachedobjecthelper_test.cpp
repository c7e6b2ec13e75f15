// The DN and SID index over an object cache, in a real index file of a
// private /var/morvex: which keys an object gets (DN, SID, former SIDs) and
// which it never gets (marker DNs, foreign principals' SIDs, objects under
// an alternate key), what replacing a copy drops, the lookups by name and
// GUID DN, and the test whether the index still points at an object.
#include "juvo/base/include/cachedobjecthelper.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/strutil.h"
#include "support/object_helper_testing.h"
#include "support/testenv.h"

namespace {

using object_helper_testing::guidOf;
using object_helper_testing::makeObject;
using vorn::ADObject;
using vorn::Guid;
using vorn::GuidIndex;

const char* const LOGGER = "base.objecthelper.cached";

const std::string SID_A = "S-1-5-21-1111-2222-3333-1001";
const std::string SID_B = "S-1-5-21-1111-2222-3333-1002";
const std::string HISTORY_1 = "S-1-5-21-4444-5555-6666-2001";
const std::string HISTORY_2 = "S-1-5-21-4444-5555-6666-2002";
const std::string HISTORY_3 = "S-1-5-21-4444-5555-6666-2003";
const std::string GUID_A = "a2cfcf4ca78f064db096a0e9a41ddca5";
const std::string GUID_B = "0badc0de00000000000000000000beef";
const std::string GUID_C = "ffeeddccbbaa99887766554433221100";

const std::string ALICE = "CN=Alice,CN=Users,DC=example,DC=com";

// The cached helper over its own index "testdn", with the index at hand.
class TestIndex : public vorn::CachedObjectHelper {
 public:
  TestIndex() : CachedObjectHelper("testdn") {}
  const char** attributesForCategory(const std::string&) override { return dnOnlyAttrs(); }
  GuidIndex& store() { return m_index; }
};

std::string sidKey(const std::string& text) { return vorn::toLower(vorn::SID(text).toDN()); }

ADObject makeUser(const std::string& dn, const std::string& guid, const std::string& sid,
                  const std::vector<std::string>& history) {
  ADObject object = makeObject(dn, guid);
  if (!sid.empty()) object.setSID(sid);
  for (const std::string& h : history) object[AD_SID_HISTORY].addVal(h, true, false);
  return object;
}

class CachedHelperTest : public object_helper_testing::HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_helper.reset(new TestIndex());
    m_helper->clearAllIndexes();
  }
  void TearDown() override {
    m_helper.reset();
    HelperTest::TearDown();
  }
  Guid at(const std::string& key) { return m_helper->store().get(key); }

  std::unique_ptr<TestIndex> m_helper;
};

TEST_F(CachedHelperTest, IndexWritesTheKeysOfItsKindAndUnindexRemovesThem) {
  struct Case {
    const char* what;
    std::string dn;
    std::string sid;
    std::string category;
    bool altKey;
    bool dnKey, sidKeys;  // expected: the DN entry; the SID and history entries
  };
  const Case cases[] = {
      {"user", ALICE, SID_A, "", false, true, true},
      {"negative entry", "CN=OLVANTI NEGATIVE RESPONSE,CN=Users,DC=example,DC=com", SID_A, "", false, false, true},
      {"search marker", "CN=OLVANTI MARKER,CN=x,DC=example,DC=com", SID_A, "", false, false, true},
      {"local account", "CN=OLVANTI LOCAL ACCOUNT,CN=bob,DC=example,DC=com", SID_A, "", false, false, true},
      {"alternate key", ALICE, SID_A, "", true, false, false},
  };
  const Guid other = guidOf(GUID_C);
  for (const Case& c : cases) {
    m_helper->clearAllIndexes();
    ADObject object = makeUser(c.dn, GUID_A, c.sid, {HISTORY_1, HISTORY_2});
    if (c.altKey) object[VORN_ALT_KEY] = GUID_B;
    if (!c.category.empty()) object[VORN_OBJECT_CATEGORY] = c.category;
    const std::string dnKey = vorn::toLower(c.dn);
    const std::vector<std::string> sidKeys = {sidKey(c.sid), sidKey(HISTORY_1), sidKey(HISTORY_2)};
    // What another object wrote under these keys: an object under an
    // alternate key neither replaces nor removes it.
    if (c.altKey) {
      m_helper->store().put(dnKey, other);
      for (const std::string& k : sidKeys) m_helper->store().put(k, other);
    }
    const Guid before = c.altKey ? other : GuidIndex::NullGuid;

    m_helper->index(object);
    EXPECT_EQ((c.dnKey ? object.guid() : before).toString(), at(dnKey).toString()) << c.what;
    EXPECT_EQ(GuidIndex::NullGuid.toString(), at(c.dn).toString()) << c.what << ": keys are lower case";
    for (const std::string& k : sidKeys)
      EXPECT_EQ((c.sidKeys ? object.guid() : before).toString(), at(k).toString()) << c.what << " " << k;

    m_helper->unindex(object);
    EXPECT_EQ(before.toString(), at(dnKey).toString()) << c.what;
    for (const std::string& k : sidKeys) EXPECT_EQ(before.toString(), at(k).toString()) << c.what << " " << k;
  }
}

TEST_F(CachedHelperTest, ForeignPrincipalHasNoSidEntryButUnindexRemovesTheOneThere) {
  ADObject user = makeUser(ALICE, GUID_A, SID_A, {});
  ADObject fsp = makeUser("CN=" + SID_A + ",CN=ForeignSecurityPrincipals,DC=example,DC=com", GUID_B, SID_A, {});
  fsp[VORN_OBJECT_CATEGORY] = AD_FSP_CATEGORY;
  m_helper->index(user);
  m_helper->index(fsp);
  EXPECT_EQ(GUID_A, at(sidKey(SID_A)).toString());  // still the user's
  EXPECT_EQ(GUID_B, at(vorn::toLower(fsp.dn())).toString());

  m_helper->unindex(fsp);
  EXPECT_EQ(GuidIndex::NullGuid, at(sidKey(SID_A)));
  EXPECT_EQ(GuidIndex::NullGuid, at(vorn::toLower(fsp.dn())));
  EXPECT_EQ(GUID_A, at(vorn::toLower(ALICE)).toString());
}

TEST_F(CachedHelperTest, ClearIndexesDropsWhatTheNewCopyNoLongerHas) {
  struct Case {
    const char* what;
    std::string newDN;
    std::string newSid;
    std::vector<std::string> newHistory;
    bool oldAltKey;
    bool dnKept, sidKept, historyKept;
    std::vector<std::string> trace;  // the logger's lines of the call
  };
  const std::string oldSidText = vorn::SID(SID_A).toString();
  const Case cases[] = {
      {"DN differs in letter case only", "cn=alice,cn=users,dc=EXAMPLE,dc=com", SID_A, {HISTORY_1}, false, true, true,
       true, {}},
      {"renamed", "CN=Alicia,CN=Users,DC=example,DC=com", SID_A, {HISTORY_1}, false, false, true, true,
       {"TRACE Clearing DN '" + ALICE + "' index"}},
      {"same SID, history changed", ALICE, SID_A, {HISTORY_3}, false, true, true, true, {}},
      {"SID changed", ALICE, SID_B, {HISTORY_1}, false, true, false, false,
       {"TRACE Clear SID '" + oldSidText + "' index", "TRACE Clear SID index from the sidHistory"}},
      {"old copy under an alternate key", "CN=Alicia,CN=Users,DC=example,DC=com", SID_B, {}, true, true, true, true,
       {}},
  };
  for (const Case& c : cases) {
    m_helper->clearAllIndexes();
    ADObject old = makeUser(ALICE, GUID_A, SID_A, {HISTORY_1, HISTORY_2});
    m_helper->index(old);
    if (c.oldAltKey) old[VORN_ALT_KEY] = GUID_B;
    ADObject fresh = makeUser(c.newDN, GUID_A, c.newSid, c.newHistory);
    const size_t from = lines(LOGGER).size();

    m_helper->clearIndexes(fresh, old);
    const Guid kept = old.guid();
    EXPECT_EQ((c.dnKept ? kept : GuidIndex::NullGuid).toString(), at(vorn::toLower(ALICE)).toString()) << c.what;
    EXPECT_EQ((c.sidKept ? kept : GuidIndex::NullGuid).toString(), at(sidKey(SID_A)).toString()) << c.what;
    for (const std::string& h : {HISTORY_1, HISTORY_2})
      EXPECT_EQ((c.historyKept ? kept : GuidIndex::NullGuid).toString(), at(sidKey(h)).toString()) << c.what;
    // Nothing is added for the new copy.
    EXPECT_EQ(GuidIndex::NullGuid, at(sidKey(SID_B))) << c.what;
    EXPECT_EQ(c.trace, linesAfter(LOGGER, from)) << c.what;
  }
}

TEST_F(CachedHelperTest, IndexOfReadsGuidDnsAndLooksNamesUp) {
  ADObject bob = makeUser("CN=Bob,DC=example,DC=com", GUID_A, SID_A, {});
  m_helper->index(bob);
  // A text that only looks like a GUID DN is a name like any other.
  m_helper->store().put("<guid=not-a-guid>", guidOf(GUID_B));
  m_helper->store().put(vorn::toLower("CN=OLVANTI MARKER,DC=example,DC=com"), guidOf(GUID_B));
  struct Case {
    std::string name;
    std::string guid;
  };
  const Case cases[] = {
      {"<GUID=" + GUID_C + ">", GUID_C},
      {"<GUID=FFEEDDCCBBAA99887766554433221100>;<SID=010500>;CN=x,DC=example,DC=com", GUID_C},
      {"<GUID=not-a-guid>", GUID_B},
      {"cn=BOB,dc=Example,dc=COM", GUID_A},
      {vorn::SID(SID_A).toDN(), GUID_A},
      {"CN=OLVANTI MARKER,DC=example,DC=com", GuidIndex::NullGuid.toString()},
      {"CN=Nobody,DC=example,DC=com", GuidIndex::NullGuid.toString()},
  };
  for (const Case& c : cases) EXPECT_EQ(c.guid, m_helper->indexOf(c.name).toString()) << c.name;
  EXPECT_EQ(GUID_A, m_helper->indexOfSid(vorn::SID(SID_A)).toString());
  EXPECT_EQ(GuidIndex::NullGuid, m_helper->indexOfSid(vorn::SID(SID_B)));
}

TEST_F(CachedHelperTest, CheckIndexedTellsWhetherTheIndexStillPointsAtTheObject) {
  ADObject alice = makeUser(ALICE, GUID_A, SID_A, {});
  ADObject carol = makeObject("CN=Carol,DC=example,DC=com", GUID_B);  // no SID: found by DN
  m_helper->index(alice);
  m_helper->index(carol);
  struct Case {
    const char* what;
    ADObject object;
    bool markIndexed;
    bool expected;
  };
  ADObject impostor = makeUser("CN=Impostor,DC=example,DC=com", GUID_C, SID_A, {});
  const Case cases[] = {
      {"in the index, not marked indexed", alice, false, false},
      {"by SID", alice, true, true},
      {"SID entry of another object", impostor, true, false},
      {"by DN", carol, true, true},
      {"not in the index", makeObject("CN=Dave,DC=example,DC=com", GUID_C), true, false},
  };
  for (const Case& c : cases) {
    ADObject object = c.object;
    object.setIndexed(c.markIndexed);
    EXPECT_EQ(c.expected, m_helper->checkIndexed(object)) << c.what;
  }
  ADObject null = object_helper_testing::noObject();
  EXPECT_TRUE(vorn_test::throwsWith<vorn::SystemException>([&] { m_helper->index(null); }, "Null adobject", 0));
  EXPECT_TRUE(
      vorn_test::throwsWith<vorn::SystemException>([&] { m_helper->checkIndexed(null); }, "Null adobject", 0));
}

TEST_F(CachedHelperTest, DumpPrintsTheNumberOfEntries) {
  ADObject alice = makeUser(ALICE, GUID_A, SID_A, {HISTORY_1});
  m_helper->index(alice);
  ::testing::internal::CaptureStdout();
  m_helper->dump();
  EXPECT_EQ("dnIndex:3\n", ::testing::internal::GetCapturedStdout());
}

}  // namespace
