// The CIFS ID-mapping plug-in, loaded with dlopen and its six entry points
// resolved by name as cifs-utils does, answering from the client API
// library stand-in; and the SID text form it writes and reads.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "idmap/sid_text.h"
#include "support/testenv.h"

namespace {

// ---- SID text form -------------------------------------------------------------

cifs_sid makeSid(uint8_t revision, std::vector<uint8_t> authority, std::vector<uint32_t> subs) {
  cifs_sid sid;
  // Zeroing first gives the sub-authority slots past the list a defined value.
  std::memset(&sid, 0, sizeof sid);
  sid.revision = revision;
  // The count comes from the whole list while the loop below stops at 15 slots, so callers pass at
  // most 15 values. The authority must have at least six bytes, as six are always copied.
  sid.num_subauth = static_cast<uint8_t>(subs.size());
  std::memcpy(sid.authority, authority.data(), 6);
  for (size_t i = 0; i < subs.size() && i < 15; ++i) sid.sub_auth[i] = subs[i];
  return sid;
}

// A refusal becomes a text that no SID can have, so a comparison fails visibly. The text from
// sidToText belongs to the caller, who copies it and releases it with free.
std::string textOf(const cifs_sid& sid) {
  char* text = nullptr;
  if (mapwick::sidToText(&sid, &text) != mapwick::SID_TEXT_OK) return "<refused>";
  std::string s = text;
  std::free(text);
  return s;
}

TEST(SidText, Writing) {
  // Only the last four authority bytes count, high byte first: {7, 9, 0, 0, 0, 5} gives 5, and {0,
  // 0, 1, 2, 3, 4} gives 16777216 + 131072 + 768 + 4 = 16909060.
  const struct {
    cifs_sid sid;
    const char* text;
  } cases[] = {
      {makeSid(1, {0, 0, 0, 0, 0, 5}, {21, 1, 2, 3, 1001}), "S-1-5-21-1-2-3-1001"},
      {makeSid(1, {7, 9, 0, 0, 0, 5}, {32}), "S-1-5-32"},
      {makeSid(1, {0, 0, 0, 0, 0, 100}, {1}), "S-1-100-1"},
      {makeSid(1, {0, 0, 1, 2, 3, 4}, {4294967295u}), "S-1-16909060-4294967295"},
      {makeSid(1, {0, 0, 0, 0, 0, 5}, {}), "S-1-5"},
      {makeSid(1, {0, 0, 0, 0, 0, 5}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
       "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, textOf(c.sid));
  // More sub-authorities than the record holds: refused, nothing read past it.
  cifs_sid tooMany = makeSid(1, {0, 0, 0, 0, 0, 5}, {1});
  // 16 is the first count above the 15 slots; it is set by hand because makeSid takes its count
  // from the list.
  tooMany.num_subauth = 16;
  char* text = nullptr;
  EXPECT_EQ(mapwick::SID_TEXT_BAD_PARAM, mapwick::sidToText(&tooMany, &text));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(mapwick::SID_TEXT_BAD_PARAM, mapwick::sidToText(nullptr, &text));
}

TEST(SidText, Reading) {
  // Code 4 is a refusal, which includes a SID with no sub-authority, although writing produces
  // "S-1-5". Reading stops at a malformed part and keeps what came before, so "7-8x-9" leaves {7},
  // while a trailing dash adds a 0. Large numbers wrap: revision 257 becomes 1 and authority
  // 4294967296 becomes 0. Sub-authorities past the fifteenth are dropped.
  const struct {
    const char* text;
    int code;
    uint8_t revision;
    uint32_t authority;
    std::vector<uint32_t> subs;
  } cases[] = {
      {"S-1-5-21-1-2-3-1001", 0, 1, 5, {21, 1, 2, 3, 1001}},
      {"s-1-5-32-544", 0, 1, 5, {32, 544}},
      {"S-1-5-21-", 0, 1, 5, {21, 0}},
      {"S-1-5", 4, 0, 0, {}},
      {"S-1-5-21x", 0, 1, 5, {}},
      {"S-1-5-7-8x-9", 0, 1, 5, {7}},
      {"S-257-4294967296-1", 0, 1, 0, {1}},
      {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", 0, 1, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"X-1-5-21", 4, 0, 0, {}},
      {"S1-5-21", 4, 0, 0, {}},
      {"S--5-21", 4, 0, 0, {}},
      {"S-1--21", 4, 0, 0, {}},
      {"", 4, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    cifs_sid sid;
    ASSERT_EQ(c.code, mapwick::textToSid(c.text, &sid));
    // A refused text has no SID to compare, so the zeros in its row are fillers.
    if (c.code != 0) continue;
    EXPECT_EQ(c.revision, sid.revision);
    // The expected authority is the 32-bit number with its high byte first, behind two zero bytes.
    const uint8_t authority[6] = {0, 0, static_cast<uint8_t>(c.authority >> 24), static_cast<uint8_t>(c.authority >> 16),
                                  static_cast<uint8_t>(c.authority >> 8), static_cast<uint8_t>(c.authority)};
    EXPECT_EQ(0, std::memcmp(authority, sid.authority, 6));
    ASSERT_EQ(c.subs.size(), sid.num_subauth);
    for (size_t i = 0; i < c.subs.size(); ++i) EXPECT_EQ(c.subs[i], sid.sub_auth[i]);
  }
}

// ---- The plug-in through dlopen ------------------------------------------------

const char* const FIXTURE =
    "object Person alice S-1-5-21-1-2-3-1001 _UnixName=alice _Uid=1001\n"
    "object Group staff S-1-5-21-1-2-3-513 _UnixName=staff _Gid=513\n"
    "object Computer host1 S-1-5-21-1-2-3-2000\n";

// The entry points, resolved by name from the loaded plug-in.
struct Plugin {
  // The pointers below lead into this library and are valid only until it is closed.
  void* library = nullptr;
  int (*init)(void**, const char**) = nullptr;
  void (*exit)(void*) = nullptr;
  int (*sidToStr)(void*, const cifs_sid*, char**) = nullptr;
  int (*strToSid)(void*, const char*, cifs_sid*) = nullptr;
  int (*sidsToIds)(void*, const cifs_sid*, const size_t, cifs_uxid*) = nullptr;
  int (*idsToSids)(void*, const cifs_uxid*, const size_t, cifs_sid*) = nullptr;
};

// F is deduced from the field, so each symbol is cast to that field's signature without any check
// against the real function. A missing symbol gives null, which SetUp tests for all six together.
template <typename F>
void resolve(void* library, const char* name, F* out) {
  *out = reinterpret_cast<F>(::dlsym(library, name));
}

class MapwickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_fixture = m_dir.file("fixture");
    m_record = m_dir.file("record");
    useFixture(FIXTURE);
    ::setenv("FENX_STANDIN_RECORD", m_record.c_str(), 1);
    // RTLD_NOW binds every function at load, so an unresolved one fails here with a message and
    // not in the middle of a test.
    m_plugin.library = ::dlopen(MAPWICK_PLUGIN, RTLD_NOW);
    ASSERT_NE(nullptr, m_plugin.library) << ::dlerror();
    resolve(m_plugin.library, "cifs_idmap_init_plugin", &m_plugin.init);
    resolve(m_plugin.library, "cifs_idmap_exit_plugin", &m_plugin.exit);
    resolve(m_plugin.library, "cifs_idmap_sid_to_str", &m_plugin.sidToStr);
    resolve(m_plugin.library, "cifs_idmap_str_to_sid", &m_plugin.strToSid);
    resolve(m_plugin.library, "cifs_idmap_sids_to_ids", &m_plugin.sidsToIds);
    resolve(m_plugin.library, "cifs_idmap_ids_to_sids", &m_plugin.idsToSids);
    ASSERT_TRUE(m_plugin.init && m_plugin.exit && m_plugin.sidToStr && m_plugin.strToSid && m_plugin.sidsToIds &&
                m_plugin.idsToSids);
  }
  void TearDown() override {
    // The session must end before dlclose, because exit is itself code of the library.
    if (m_handle != nullptr) m_plugin.exit(m_handle);
    if (m_plugin.library != nullptr) ::dlclose(m_plugin.library);
  }
  // Unlike the fixture, the record is not renewed here: it grows over the whole test.
  void useFixture(const std::string& content) {
    m_fixture = m_dir.file("fixture" + std::to_string(++m_fixtures));
    vorn_test::writeFile(m_fixture, content);
    ::setenv("FENX_STANDIN_FIXTURE", m_fixture.c_str(), 1);
  }
  // The plug-in keeps the address of m_error and later calls write their texts through it, so it
  // has to outlive the session. A failed ASSERT here leaves only this helper, not the test.
  void open() { ASSERT_EQ(0, m_plugin.init(&m_handle, &m_error)); }
  // A last line without its newline is not returned.
  std::vector<std::string> record() const {
    std::vector<std::string> lines;
    std::string all = vorn_test::readFile(m_record), line;
    for (char ch : all) {
      if (ch == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += ch;
      }
    }
    return lines;
  }
  // The texts and objects handed out and not released.
  std::vector<std::string> outstanding() const {
    // Each "give" adds one to its name and each "free" takes one off, so a balanced name ends at
    // 0.
    std::map<std::string, int> held;
    for (const std::string& l : record()) {
      if (l.rfind("give ", 0) == 0) ++held[l.substr(5)];
      if (l.rfind("free ", 0) == 0) --held[l.substr(5)];
    }
    std::vector<std::string> left;
    // Any count but 0 is reported: 1 is something never released, -1 something released too often.
    // Sessions are left out because the tests check while theirs is still open.
    for (const auto& h : held)
      if (h.second != 0 && h.first.rfind("session", 0) != 0) left.push_back(h.first);
    return left;
  }
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const std::string& l : record())
      if (l.rfind("zav", 0) == 0) out.push_back(l);
    return out;
  }

  vorn_test::TempDir m_dir;
  std::string m_fixture, m_record;
  int m_fixtures = 0;
  Plugin m_plugin;
  void* m_handle = nullptr;
  // The start value is not null, so a test can see that a successful init sets it to null.
  const char* m_error = "unset";
};

// EXPECT is used because ASSERT cannot stand in a function that returns a value; after a failure
// the caller still gets a SID, but not a usable one.
cifs_sid sidFromText(const char* text) {
  cifs_sid sid;
  EXPECT_EQ(0, mapwick::textToSid(text, &sid)) << text;
  return sid;
}

TEST_F(MapwickTest, InitOpensOneSessionUnixOnlyAndExitClosesIt) {
  open();
  EXPECT_EQ(nullptr, m_error);
  // Exit is called here so that its close is in the record for the comparison. The handle is then
  // cleared, or TearDown would close the session a second time.
  m_plugin.exit(m_handle);
  m_handle = nullptr;
  const std::vector<std::string> expected = {"zavSessionOpen 1 21", "zavSetOption 1 1 4", "zavSessionClose"};
  EXPECT_EQ(expected, calls());
}

TEST_F(MapwickTest, InitFailures) {
  // With no place for the error text init can only return -1; with a null handle pointer it also
  // explains itself.
  EXPECT_EQ(-1, m_plugin.init(&m_handle, nullptr));
  EXPECT_EQ(-1, m_plugin.init(nullptr, &m_error));
  EXPECT_STREQ("input parameter 'handle' can't be null.", m_error);
  EXPECT_TRUE(calls().empty());
  useFixture("fail zavSessionOpen 32\n");
  EXPECT_EQ(-1, m_plugin.init(&m_handle, &m_error));
  EXPECT_STREQ("ZAV_CODE_NO_KELVARD", m_error);
  // Here the session opens and the option then fails, so init has to close what it opened and
  // leave the handle null.
  useFixture("fail zavSetOption 3\n");
  EXPECT_EQ(-1, m_plugin.init(&m_handle, &m_error));
  EXPECT_STREQ("ZAV_CODE_BAD_OPTION", m_error);
  EXPECT_EQ(nullptr, m_handle);
  EXPECT_EQ("zavSessionClose", calls().back());
}

TEST_F(MapwickTest, SidToName) {
  open();
  // The call succeeds even when no UNIX name is found: the SID's own text is then the name.
  const struct {
    const char* sid;
    const char* name;
  } cases[] = {
      {"S-1-5-21-1-2-3-1001", "alice"},
      {"S-1-5-21-1-2-3-513", "staff"},
      {"S-1-5-21-1-2-3-2000", "S-1-5-21-1-2-3-2000"},  // a computer: no UNIX name
      {"S-1-5-21-9-9-9-1234", "S-1-5-21-9-9-9-1234"},  // unknown
  };
  for (const auto& c : cases) {
    cifs_sid sid = sidFromText(c.sid);
    char* name = nullptr;
    ASSERT_EQ(0, m_plugin.sidToStr(m_handle, &sid, &name));
    EXPECT_STREQ(c.name, name);
    // The caller owns the name and releases it with free.
    std::free(name);
  }
  EXPECT_TRUE(outstanding().empty());
}

TEST_F(MapwickTest, NameToSid) {
  open();
  cifs_sid sid;
  ASSERT_EQ(0, m_plugin.strToSid(m_handle, "alice", &sid));
  EXPECT_EQ("S-1-5-21-1-2-3-1001", textOf(sid));
  ASSERT_EQ(0, m_plugin.strToSid(m_handle, "staff", &sid));
  EXPECT_EQ("S-1-5-21-1-2-3-513", textOf(sid));
  // A name that is itself SID text and unknown to the directory.
  ASSERT_EQ(0, m_plugin.strToSid(m_handle, "S-1-5-32-544", &sid));
  EXPECT_EQ("S-1-5-32-544", textOf(sid));
  // This is neither a known name nor SID text, so both ways to an answer fail.
  EXPECT_EQ(-1, m_plugin.strToSid(m_handle, "nobody-here", &sid));
  EXPECT_STREQ("ZAV_CODE_NO_SUCH_OBJECT", m_error);
  EXPECT_TRUE(outstanding().empty());
}

TEST_F(MapwickTest, SidsToIds) {
  open();
  cifs_sid sids[3] = {sidFromText("S-1-5-21-1-2-3-1001"), sidFromText("S-1-5-21-1-2-3-2000"),
                      sidFromText("S-1-5-21-1-2-3-513")};
  cifs_uxid ids[3];
  // The fill makes sure that an unknown type seen below was written by the plug-in and was not
  // there before.
  std::memset(ids, 0xff, sizeof ids);
  // One SID of the three cannot be mapped and the call still returns 0; the caller has to look at
  // each type.
  ASSERT_EQ(0, m_plugin.sidsToIds(m_handle, sids, 3, ids));
  // The records are packed: their ids are read by value, as no reference may
  // bind to a misaligned member.
  EXPECT_EQ(1001u, uid_t{ids[0].id.uid});
  EXPECT_EQ(CIFS_UXID_TYPE_UID, ids[0].type);
  EXPECT_EQ(CIFS_UXID_TYPE_UNKNOWN, ids[1].type);
  EXPECT_EQ(513u, gid_t{ids[2].id.gid});
  EXPECT_EQ(CIFS_UXID_TYPE_GID, ids[2].type);
  EXPECT_STREQ("ZAV_CODE_NO_SUCH_OBJECT", m_error);  // the computer object's failure stays
  cifs_sid unknown[2] = {sidFromText("S-1-5-21-9-9-9-1"), sidFromText("S-1-5-21-9-9-9-2")};
  // The call fails only now that no SID could be mapped. ids[0] still held a UID from the first
  // call, so its type must have been reset.
  EXPECT_EQ(-1, m_plugin.sidsToIds(m_handle, unknown, 2, ids));
  EXPECT_EQ(CIFS_UXID_TYPE_UNKNOWN, ids[0].type);
  EXPECT_EQ(CIFS_UXID_TYPE_UNKNOWN, ids[1].type);
  EXPECT_TRUE(outstanding().empty());
}

TEST_F(MapwickTest, IdsToSids) {
  open();
  cifs_uxid ids[4];
  ids[0].id.uid = 1001;
  ids[0].type = CIFS_UXID_TYPE_UID;
  ids[1].id.gid = 513;
  ids[1].type = CIFS_UXID_TYPE_BOTH;  // no such user: the group is tried
  ids[2].id.uid = 4242;
  ids[2].type = CIFS_UXID_TYPE_UID;
  ids[3].id.uid = 1001;
  // 7 is no known type. It stands last so that its text replaces the one left by the failed lookup
  // of 4242.
  ids[3].type = 7;
  cifs_sid sids[4];
  ASSERT_EQ(0, m_plugin.idsToSids(m_handle, ids, 4, sids));
  EXPECT_EQ("S-1-5-21-1-2-3-1001", textOf(sids[0]));
  EXPECT_EQ("S-1-5-21-1-2-3-513", textOf(sids[1]));
  // An id that could not be mapped is marked by revision 0, while the call as a whole returns 0.
  EXPECT_EQ(0, sids[2].revision);
  EXPECT_EQ(0, sids[3].revision);
  EXPECT_STREQ("Invalid CIFS_UXID_TYPE value", m_error);
  EXPECT_TRUE(outstanding().empty());
}

TEST_F(MapwickTest, ArgumentTestsCallNothing) {
  open();
  // open() has already recorded its two calls, so the test compares counts and does not expect an
  // empty record.
  const size_t before = calls().size();
  cifs_sid sid = sidFromText("S-1-5-21-1-2-3-1001");
  cifs_uxid id;
  id.id.uid = 1;
  id.type = 1;
  char* name = nullptr;
  // The lambdas capture by reference and run only in the loop below. The texts are compared letter
  // by letter, so their spelling here must match the plug-in's exactly.
  const struct {
    std::function<int()> call;
    const char* text;
  } cases[] = {
      {[&] { return m_plugin.sidToStr(m_handle, nullptr, &name); }, "input parameter 'sid' can't be null."},
      {[&] { return m_plugin.sidToStr(m_handle, &sid, nullptr); }, "ouput parameter 'name' can't be null."},
      {[&] { return m_plugin.strToSid(m_handle, nullptr, &sid); }, "input parameter 'name' can't be null."},
      {[&] { return m_plugin.strToSid(m_handle, "alice", nullptr); }, "output parameter 'sid' can't be null."},
      {[&] { return m_plugin.sidsToIds(m_handle, nullptr, 1, &id); }, "input parameter 'sid' can't be null."},
      {[&] { return m_plugin.sidsToIds(m_handle, &sid, 1, nullptr); }, "input parameter 'cuxid' can't be null."},
      {[&] { return m_plugin.sidsToIds(m_handle, &sid, 0, &id); },
       "input parameter 'num' can't be less than or equal to zero."},
      {[&] { return m_plugin.idsToSids(m_handle, nullptr, 1, &sid); }, "input parameter 'cuxid' can't be null."},
      {[&] { return m_plugin.idsToSids(m_handle, &id, 1, nullptr); }, "input parameter 'sid' can't be null."},
      {[&] { return m_plugin.idsToSids(m_handle, &id, 0, &sid); },
       "input parameter 'num' can't be less than or equal to zero."},
  };
  for (const auto& c : cases) {
    // Several cases expect the same text, so one left over from an earlier case could hide a call
    // that sets none.
    m_error = nullptr;
    EXPECT_EQ(-1, c.call());
    EXPECT_STREQ(c.text, m_error);
  }
  EXPECT_EQ(before, calls().size());
  // A null handle: -1 at once and no text.
  m_error = "kept";
  EXPECT_EQ(-1, m_plugin.sidToStr(nullptr, &sid, &name));
  EXPECT_EQ(-1, m_plugin.strToSid(nullptr, "alice", &sid));
  EXPECT_EQ(-1, m_plugin.sidsToIds(nullptr, &sid, 1, &id));
  EXPECT_EQ(-1, m_plugin.idsToSids(nullptr, &id, 1, &sid));
  // Exit has to accept a null handle too, and simply return.
  m_plugin.exit(nullptr);
}

TEST_F(MapwickTest, SidWithTooManySubAuthoritiesIsRefused) {
  open();
  cifs_sid sid = sidFromText("S-1-5-21-1-2-3-1001");
  // The SID is valid except for its count, which claims 200 values where the record has 15 slots.
  sid.num_subauth = 200;
  char* name = nullptr;
  EXPECT_EQ(-1, m_plugin.sidToStr(m_handle, &sid, &name));
  EXPECT_STREQ("ZAV_CODE_BAD_PARAM", m_error);
  cifs_uxid id;
  // The only entry is refused, so nothing is mapped and the call returns -1, with the type still
  // set to unknown.
  EXPECT_EQ(-1, m_plugin.sidsToIds(m_handle, &sid, 1, &id));
  EXPECT_EQ(CIFS_UXID_TYPE_UNKNOWN, id.type);
}

}  // namespace
