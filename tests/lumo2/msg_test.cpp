// Messages of the local RPC protocol: exact body bytes, the validity walk,
// readers and writers, protected blobs, the debug text and the agent's table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lumo2/include/msg.h"
#include "lumo2/include/msgsign.h"
#include "lumo2/include/msgtable.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Each %2x takes up to two hex digits and %n reports how many characters were used; %n is not
// counted in the return value, hence the test for 1. Parsing stops at the end of the text or at
// the first character that is not a hex digit, so "64 00 00" gives three bytes and "" gives none.
Bytes hex(const char* text) {
  Bytes out;
  unsigned v;
  int n;
  while (std::sscanf(text, "%2x%n", &v, &n) == 1) {
    out.push_back(static_cast<unsigned char>(v));
    text += n;
    while (*text == ' ') ++text;
  }
  return out;
}

// The body of a completed message (after its header reserve).
Bytes body(MsgHandle m, uint32_t reserve) {
  // The length from MsgGetData counts the reserve as well, so the reserve passed here must be the
  // one the message was made with. The check is an EXPECT because a function that returns a value
  // cannot use ASSERT.
  unsigned char* b = nullptr;
  size_t n = 0;
  EXPECT_EQ(MsgGetData(m, &b, &n), 0);
  return Bytes(b + reserve, b + n);
}

// Takes over a malloc'ed text and frees it once copied, so callers can compare the result inline.
// A null text becomes "(null)" and shows up as a mismatch.
std::string shown(char* t) {
  std::string s = t == nullptr ? "(null)" : t;
  free(t);
  return s;
}
std::string text(MsgHandle m) { return shown(Msg2String(m)); }
std::string traceText(MsgHandle m) { return shown(Msg2TraceString(m)); }

// Frees the message when a test leaves early on a failed ASSERT, and also when a Msg variable is
// assigned a new message.
struct MsgDeleter {
  void operator()(MsgData* m) const { MsgFree(m); }
};
using Msg = std::unique_ptr<MsgData, MsgDeleter>;

// The status starts at -1, so a call that never sets it fails the check. The default reserve of 48
// is the length of a version 5 session header.
Msg newMsg(MsgType type, uint32_t reserve = 48) {
  int st = -1;
  Msg m(MsgNew(type, MSG_REQUEST, GetMsgTable(), reserve, &st));
  EXPECT_EQ(st, 0);
  return m;
}

// The local vector is gone when this returns, so the message must not depend on it; that is why
// the third argument is 1 here. A malformed body gives an empty Msg, with the reason in *st.
Msg fromBody(const Bytes& b, int* st) {
  Bytes copy(b);
  return Msg(MsgNewFromData(copy.data(), copy.size(), 1, GetMsgTable(), 0, st));
}

TEST(MsgTest, ZoneRefreshObjectBodyAndText) {
  Msg m = newMsg(ZoneRefreshObject);
  ASSERT_EQ(MsgWriteInt32(m.get(), 0), 0);
  ASSERT_EQ(MsgWriteString(m.get(), "alice"), 0);
  ASSERT_EQ(MsgWriteUInt32(m.get(), 3), 0);
  ASSERT_EQ(MsgComplete(m.get()), 0);
  // Numbers are little endian: type 21 03 is 0x0321 = 801. Then come tag 02 with a four-byte 0,
  // tag 04 with length 5 and the letters, tag 03 with 3, and the end tag 00. That makes 2 + 5 + 10
  // + 5 + 1 = 23 bytes.
  EXPECT_EQ(body(m.get(), 48), hex("21 03 02 00 00 00 00 04 05 00 00 00 61 6c 69 63 65 03 03 00 00 00 00"));
  EXPECT_EQ(text(m.get()), "ZoneRefreshObject[0,\"alice\",u3]");
  // The zone rows need authentication and so carry the sensitive bit: the
  // trace line shows the name as its length.
  EXPECT_EQ(traceText(m.get()), "ZoneRefreshObject[0,STRING:[5],u3]");
  // The reserve belongs to the data and is zero filled until a session writes its header there, so
  // the whole is 48 + 23 = 71 bytes.
  unsigned char* all;
  size_t n;
  MsgGetData(m.get(), &all, &n);
  EXPECT_EQ(n, 48u + 23u);
  EXPECT_EQ(Bytes(all, all + 48), Bytes(48, 0));
}

TEST(MsgTest, EmptyMessageAndUnknownType) {
  Msg m = newMsg(ControlPing, 0);
  ASSERT_EQ(MsgComplete(m.get()), 0);
  EXPECT_EQ(body(m.get(), 0), hex("64 00 00"));
  EXPECT_EQ(text(m.get()), "ControlPing[]");
  int st = 0;
  // A message to send needs a table and a type listed in it: 106 has no row, and 100 has one but
  // no table is passed. A received body is judged by its form alone, so 106 is accepted further
  // down.
  EXPECT_EQ(MsgNew(106, MSG_REQUEST, GetMsgTable(), 0, &st), nullptr);
  EXPECT_EQ(st, MSG_INVALID);
  EXPECT_EQ(MsgNew(100, MSG_REQUEST, nullptr, 0, &st), nullptr);
  EXPECT_EQ(st, MSG_INVALID);
  // A received type the table does not know is shown by number.
  Msg r = fromBody(hex("6a 00 00"), &st);
  ASSERT_TRUE(r);
  EXPECT_EQ(text(r.get()), "106[]");
  EXPECT_EQ(text(nullptr), "Msg=0");
}

// The body is hex text for hex(), and status is what MsgValidateBody must return for it.
struct WalkCase {
  const char* name;
  const char* body;
  int status;
};

// Most bad rows break one length. "text longer than body" announces 5 bytes with 3 left. "set
// count too large" announces two members, but after "a" only one byte remains where a four-byte
// length must start. The length ff ff ff ff stands for a null text and has no bytes after it. The
// end tag must be the very last byte.
const WalkCase kWalk[] = {
    {"empty", "", MSG_INVALID},
    {"type only", "64 00", MSG_INVALID},
    {"minimal", "64 00 00", MSG_SUCCESS},
    {"byte after end tag", "64 00 00 00", MSG_INVALID},
    {"no end tag", "64 00 02 01 00 00 00", MSG_INVALID},
    {"tag above 9", "64 00 0a 00", MSG_INVALID},
    {"short bool", "64 00 01", MSG_INVALID},
    {"short int", "64 00 02 01 00 00", MSG_INVALID},
    {"text longer than body", "64 00 04 05 00 00 00 61 62 00", MSG_INVALID},
    {"null text", "64 00 04 ff ff ff ff 00", MSG_SUCCESS},
    {"set count too large", "64 00 07 02 00 00 00 01 00 00 00 61 00", MSG_INVALID},
    {"key/value set", "64 00 08 01 00 00 00 01 00 00 00 6b 01 00 00 00 76 00", MSG_SUCCESS},
    {"key/value set missing value", "64 00 08 01 00 00 00 01 00 00 00 6b 00", MSG_INVALID},
    {"blob", "64 00 06 02 00 00 00 aa bb 00", MSG_SUCCESS},
};

class MsgWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(MsgWalkTest, ValidityWalk) {
  const WalkCase& c = GetParam();
  Bytes b = hex(c.body);
  // The empty row is passed as a null pointer with size 0, so the walk must refuse that without
  // reading anything.
  EXPECT_EQ(MsgValidateBody(b.empty() ? nullptr : b.data(), b.size()), c.status);
  int st = -1;
  // For every other row, building a message must agree with the walk: a message comes back exactly
  // when the body is valid. The empty row skips the call and leaves m null, which fits its
  // MSG_INVALID status.
  Msg m(b.empty() ? nullptr : MsgNewFromData(b.data(), b.size(), 1, GetMsgTable(), 0, &st));
  EXPECT_EQ(m != nullptr, c.status == MSG_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Bodies, MsgWalkTest, ::testing::ValuesIn(kWalk),
                         [](const ::testing::TestParamInfo<WalkCase>& i) {
                           // Test names may hold only letters, digits and underscores, so
                           // "key/value set" becomes "key_value_set". Rows must still differ after
                           // this replacement, as duplicate names are rejected.
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Items are read back strictly in the order they were written, so a new item needs its write and
// its read at the same place in both halves.
TEST(MsgTest, EveryItemKindRoundTrips) {
  Msg m = newMsg(ControlPing);
  const char* set[] = {"a", "", "ccc", nullptr};
  MsgKeyValuePair kv[] = {{"k1", "v1"}, {"k2", nullptr}, {nullptr, nullptr}};
  const unsigned char blob[] = {1, 2, 3};
  // Any non-zero value is stored as true: the 7 written here reads back as 1.
  ASSERT_EQ(MsgWriteBool(m.get(), 7), 0);
  ASSERT_EQ(MsgWriteInt32(m.get(), -5), 0);
  ASSERT_EQ(MsgWriteUInt32(m.get(), 0xFFFFFFFEu), 0);
  ASSERT_EQ(MsgWriteString(m.get(), nullptr), 0);
  ASSERT_EQ(MsgWritePassword(m.get(), "secret"), 0);
  // Three blobs that must stay distinct: three bytes, an empty blob with a valid pointer, and a
  // null pointer whose length 4 is ignored. They read back as the bytes, as a non-null pointer
  // with length 0, and as null.
  ASSERT_EQ(MsgWriteBlob(m.get(), blob, 3), 0);
  ASSERT_EQ(MsgWriteBlob(m.get(), blob, 0), 0);
  ASSERT_EQ(MsgWriteBlob(m.get(), nullptr, 4), 0);
  ASSERT_EQ(MsgWriteStringSet(m.get(), set), 0);
  ASSERT_EQ(MsgWriteKeyValueSet(m.get(), kv), 0);
  // A set can also be built member by member. The null member still counts and reads back as "",
  // so the size is 3; a null value in a key/value pair, by contrast, stays null.
  ASSERT_EQ(MsgWriteBeginStringSet(m.get()), 0);
  ASSERT_EQ(MsgWriteAppendStringToSet(m.get(), "x"), 0);
  ASSERT_EQ(MsgWriteAppendStringToSet(m.get(), nullptr), 0);
  ASSERT_EQ(MsgWriteAppendStringToSet(m.get(), "z"), 0);
  ASSERT_EQ(MsgWriteProtectedBlob(m.get(), "123456789", 9, nullptr), 0);
  ASSERT_EQ(MsgComplete(m.get()), 0);
  // Completion closes the message for writing. These late calls are refused but do no harm, since
  // everything below still reads back.
  EXPECT_EQ(MsgWriteBool(m.get(), 1), MSG_AT_MSG_END);
  EXPECT_EQ(MsgComplete(m.get()), MSG_AT_MSG_END);

  int b = 0;
  int32_t i = 0;
  uint32_t u = 0;
  // Starts as a non-null value, so the null seen later proves that the reader stored it.
  char* s = reinterpret_cast<char*>(1);
  // A reader of the wrong type fails and leaves the position alone, so the bool is still next. The
  // session tests rely on this to try one reader after another.
  EXPECT_EQ(MsgReadInt32(m.get(), &i), MSG_INCORRECT_TYPE);
  ASSERT_EQ(MsgReadBool(m.get(), &b), 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(MsgReadString(m.get(), &s), MSG_INCORRECT_TYPE);
  ASSERT_EQ(MsgReadInt32(m.get(), &i), 0);
  EXPECT_EQ(i, -5);
  ASSERT_EQ(MsgReadUInt32(m.get(), &u), 0);
  EXPECT_EQ(u, 0xFFFFFFFEu);
  ASSERT_EQ(MsgReadString(m.get(), &s), 0);
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(MsgReadPassword(m.get(), &s), 0);
  EXPECT_STREQ(s, "secret");
  FreeString(s, 1);
  unsigned char* bb = nullptr;
  uint32_t bl = 99;
  ASSERT_EQ(MsgReadBlob(m.get(), &bb, &bl), 0);
  EXPECT_EQ(Bytes(bb, bb + bl), Bytes({1, 2, 3}));
  FreeBlob(bb, bl, 0);
  ASSERT_EQ(MsgReadBlob(m.get(), &bb, &bl), 0);
  EXPECT_NE(bb, nullptr);
  EXPECT_EQ(bl, 0u);
  FreeBlob(bb, bl, 0);
  ASSERT_EQ(MsgReadBlob(m.get(), &bb, &bl), 0);
  EXPECT_EQ(bb, nullptr);
  char** ss = nullptr;
  ASSERT_EQ(MsgReadStringSet(m.get(), &ss), 0);
  ASSERT_EQ(StringSetSize(ss), 3);
  EXPECT_STREQ(ss[0], "a");
  EXPECT_STREQ(ss[1], "");
  EXPECT_STREQ(ss[2], "ccc");
  FreeStringSet(ss);
  MsgKeyValuePair* kvs = nullptr;
  ASSERT_EQ(MsgReadKeyValueSet(m.get(), &kvs), 0);
  EXPECT_STREQ(kvs[0].key, "k1");
  EXPECT_STREQ(kvs[0].value, "v1");
  EXPECT_STREQ(kvs[1].key, "k2");
  EXPECT_EQ(kvs[1].value, nullptr);
  EXPECT_EQ(kvs[2].key, nullptr);
  FreeMsgKeyValueSet(kvs, 0);
  ASSERT_EQ(MsgReadStringSet(m.get(), &ss), 0);
  ASSERT_EQ(StringSetSize(ss), 3);
  EXPECT_STREQ(ss[1], "");
  FreeStringSet(ss);
  unsigned char* plain = nullptr;
  uint32_t pl = 0;
  ASSERT_EQ(MsgReadProtectedBlob(m.get(), &plain, &pl, nullptr), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), pl), "123456789");
  FreeBlob(plain, pl, 1);
  EXPECT_EQ(MsgReadBool(m.get(), &b), MSG_AT_MSG_END);
}

// Long user names and passwords, then many small items: the message
// buffer grows many times over and every item reads back as written.
TEST(MsgTest, LongItemsThenManySmallOnesRoundTrip) {
  // Without a reserve the items start at offset 0, with 48 they follow the header space; growth
  // must keep both in place.
  for (uint32_t reserve : {0u, 48u}) {
    SCOPED_TRACE(reserve);
    const std::string user(3000, 'u');
    const std::string password = std::string(1000, 'p') + "!";
    Msg m = newMsg(ControlPing, reserve);
    ASSERT_EQ(MsgWriteString(m.get(), user.c_str()), 0);
    ASSERT_EQ(MsgWritePassword(m.get(), password.c_str()), 0);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(MsgWriteString(m.get(), std::to_string(i).c_str()), 0);
    ASSERT_EQ(MsgComplete(m.get()), 0);
    // The text is made before the first read, and the reads below still start at the first item,
    // so making it must not move the read position.
    EXPECT_NE(text(m.get()).find(user), std::string::npos);
    char* s = nullptr;
    ASSERT_EQ(MsgReadString(m.get(), &s), 0);
    EXPECT_EQ(std::string(s), user);
    FreeString(s, 0);
    ASSERT_EQ(MsgReadPassword(m.get(), &s), 0);
    EXPECT_EQ(std::string(s), password);
    FreeString(s, 1);
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(MsgReadString(m.get(), &s), 0);
      ASSERT_EQ(std::string(s), std::to_string(i));
      FreeString(s, 0);
    }
    int b = 0;
    EXPECT_EQ(MsgReadBool(m.get(), &b), MSG_AT_MSG_END);
  }
}

// Nine bytes of plaintext are padded to 16, the next multiple of the 8-byte block, so the pad
// field must be 16 - 9 = 7.
TEST(MsgTest, ProtectedBlobLayoutAndTamper) {
  Msg m = newMsg(ControlPing, 0);
  ASSERT_EQ(MsgWriteProtectedBlob(m.get(), "abcdefghi", 9, nullptr), 0);
  ASSERT_EQ(MsgComplete(m.get()), 0);
  Bytes b = body(m.get(), 0);
  // type, tag 9, u32 length, then {u16 8, IV, type 1, filler, u16 index, u16 pad 7, u16 16, cipher}.
  ASSERT_EQ(b.size(), 2u + 1 + 4 + (2 + 8 + 1 + 1 + 2 + 2 + 2 + 16) + 1);
  EXPECT_EQ(b[2], 9);
  uint32_t len;
  // The numeric fields sit at odd offsets (3, 19, 21, 23), so they are copied out rather than read
  // through a cast pointer.
  std::memcpy(&len, &b[3], 4);
  EXPECT_EQ(len, 34u);
  EXPECT_EQ(b[7], 8);
  EXPECT_EQ(b[8], 0);
  EXPECT_EQ(b[17], 1);
  uint16_t index, pad, clen;
  std::memcpy(&index, &b[19], 2);
  std::memcpy(&pad, &b[21], 2);
  std::memcpy(&clen, &b[23], 2);
  // There are 16 designated keys, so the index stored with the blob must be 0 to 15.
  EXPECT_LT(index, 16);
  EXPECT_EQ(pad, 7);
  EXPECT_EQ(clen, 16);
  EXPECT_EQ(text(m.get()), "ControlPing[PROTECTED_BLOB:[34]]");

  // The cipher-length field one byte off the item length reads as 203.
  Bytes bad = b;
  // Byte 23 is the low byte of the cipher length. With 15 the item's own length of 34 is
  // untouched, so the body still passes the walk and only the blob reader notices.
  bad[23] = 15;
  int st = 0;
  Msg r = fromBody(bad, &st);
  ASSERT_TRUE(r);
  EXPECT_EQ(MsgReadProtectedBlob(r.get(), nullptr, nullptr, nullptr), MSG_AT_MSG_END);
  // An unknown encryption type.
  bad = b;
  bad[17] = 2;
  r = fromBody(bad, &st);
  EXPECT_EQ(MsgReadProtectedBlob(r.get(), nullptr, nullptr, nullptr), MSG_ENC_TYPE_NOSUPP);
  // A pad length not below the cipher length.
  bad = b;
  // A pad of 16 would leave 16 - 16 = 0 bytes of plaintext, which the writer never produces
  // because it refuses empty input.
  bad[21] = 16;
  r = fromBody(bad, &st);
  EXPECT_EQ(MsgReadProtectedBlob(r.get(), nullptr, nullptr, nullptr), MSG_INVALID);
}

TEST(MsgTest, ProtectedBlobsOfOnePlaintextDiffer) {
  // Type and plaintext are the same in both messages, so a difference between the bodies can only
  // come from the blob.
  Msg a = newMsg(ControlPing, 0), b = newMsg(ControlPing, 0);
  ASSERT_EQ(MsgWriteProtectedBlob(a.get(), "same", 4, nullptr), 0);
  ASSERT_EQ(MsgWriteProtectedBlob(b.get(), "same", 4, nullptr), 0);
  MsgComplete(a.get());
  MsgComplete(b.get());
  // Fresh IVs from the kernel's random source every time.
  EXPECT_NE(body(a.get(), 0), body(b.get(), 0));
}

TEST(MsgTest, ProtectedBlobLimits) {
  Msg m = newMsg(ControlPing, 0);
  std::vector<char> big(MSG_PROTECTED_BLOB_MAX + 1, 'x');
  // Too long and empty are refused with different codes. Neither refusal spoils the message: the
  // write of exactly the maximum goes through on the same one.
  EXPECT_EQ(MsgWriteProtectedBlob(m.get(), big.data(), big.size(), nullptr), MSG_UNEXPECTED_DATA);
  EXPECT_EQ(MsgWriteProtectedBlob(m.get(), "x", 0, nullptr), MSG_INVALID);
  ASSERT_EQ(MsgWriteProtectedBlob(m.get(), big.data(), MSG_PROTECTED_BLOB_MAX, nullptr), 0);
  ASSERT_EQ(MsgComplete(m.get()), 0);
  unsigned char* p = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(MsgReadProtectedBlob(m.get(), &p, &n, nullptr), 0);
  EXPECT_EQ(n, MSG_PROTECTED_BLOB_MAX);
  FreeBlob(p, n, 1);
}

TEST(MsgTest, SetMisuseAndErrorState) {
  Msg m = newMsg(ControlPing, 0);
  // An append without a begun set puts the message in a lasting error state: later calls return
  // MSG_INVALID whatever they write. Each further misuse therefore starts on a fresh message.
  EXPECT_EQ(MsgWriteAppendStringToSet(m.get(), "x"), MSG_UNEXPECTED_DATA);
  EXPECT_EQ(MsgWriteBool(m.get(), 1), MSG_INVALID);
  EXPECT_EQ(MsgComplete(m.get()), MSG_INVALID);
  m = newMsg(ControlPing, 0);
  ASSERT_EQ(MsgWriteBeginKeyValueSet(m.get()), 0);
  EXPECT_EQ(MsgWriteAppendKeyValuePair(m.get(), nullptr, nullptr), MSG_INCORRECT_TYPE);
  m = newMsg(ControlPing, 0);
  EXPECT_EQ(MsgWriteStringSet(m.get(), nullptr), MSG_UNEXPECTED_DATA);
  EXPECT_EQ(MsgReadBool(nullptr, nullptr), MSG_INVALID);
  EXPECT_EQ(MsgComplete(nullptr), MSG_INVALID);
}

TEST(MsgTest, SensitiveTypesShowKindsAndLengthsOnly) {
  const char* set[] = {"root", nullptr};
  MsgKeyValuePair kv[] = {{"k", "v"}, {nullptr, nullptr}};
  // One message of each kind of row: the same items, shown in full or as
  // lengths by the row's sensitive bit. Rows needing authentication carry
  // the bit too: their debug text shows the items, their trace text not.
  const std::string hidden = "[STRING:[7],BLOB:[2],ss([4]),kv(([1],[1])),(password),STRING:0,BLOB:0,True]";
  const std::string full = "[\"$6$hash\",BLOB:[2](61 62),ss(root),kv((k,v)),(password),STRING:0,BLOB:0,True]";
  const struct {
    // shown is the expected Msg2String text and traced the expected Msg2TraceString text. The
    // writes in the loop must keep the item order of the two strings above.
    MsgType type;
    std::string shown, traced;
  } cases[] = {
      {NSSGetPasswdDataByName, "NSSGetPasswdDataByName" + hidden, "NSSGetPasswdDataByName" + hidden},  // sensitive
      {PAMCreateKrb5Creds, "PAMCreateKrb5Creds" + full, "PAMCreateKrb5Creds" + hidden},  // authentication
      {CLISetPassword, "CLISetPassword" + full, "CLISetPassword" + hidden},              // authentication
      {ControlPing, "ControlPing" + full, "ControlPing" + full},                          // nothing special
      {NSSNextPasswd, "NSSNextPasswd" + full, "NSSNextPasswd" + full},                    // do-async only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Msg m = newMsg(c.type);
    ASSERT_EQ(MsgWriteString(m.get(), "$6$hash"), 0);
    ASSERT_EQ(MsgWriteBlob(m.get(), "ab", 2), 0);
    ASSERT_EQ(MsgWriteStringSet(m.get(), set), 0);
    ASSERT_EQ(MsgWriteKeyValueSet(m.get(), kv), 0);
    ASSERT_EQ(MsgWritePassword(m.get(), "pw"), 0);
    ASSERT_EQ(MsgWriteString(m.get(), nullptr), 0);
    ASSERT_EQ(MsgWriteBlob(m.get(), nullptr, 0), 0);
    ASSERT_EQ(MsgWriteBool(m.get(), 1), 0);
    ASSERT_EQ(MsgComplete(m.get()), 0);
    EXPECT_EQ(text(m.get()), c.shown);
    EXPECT_EQ(traceText(m.get()), c.traced);
  }
}

TEST(MsgTest, NoSensitiveRowShowsItsSecrets) {
  // Every row of the agent's table: a text, a blob, a set member and a
  // key/value pair of secrets appear in the trace text exactly when the row
  // lacks the sensitive bit. A received copy reads the flags from the table.
  MsgDefinitionHandle t = GetMsgTable();
  int hidden = 0;
  for (uint32_t i = 0; i < t->nEntries; ++i) {
    const MsgDefinitionEntry& row = t->entries[i];
    SCOPED_TRACE(row.msgName);
    // No reserve, so the bytes taken from MsgGetData below are a bare body that fromBody can parse
    // as received.
    Msg m = newMsg(row.msgType, 0);
    // Every sample text contains "secret", so one search covers all four item kinds; the blob is
    // searched by its hex form "de ad".
    const char* set[] = {"member-secret", nullptr};
    MsgKeyValuePair kv[] = {{"key-secret", "value-secret"}, {nullptr, nullptr}};
    ASSERT_EQ(MsgWriteString(m.get(), "text-secret"), 0);
    ASSERT_EQ(MsgWriteBlob(m.get(), "\xde\xad", 2), 0);
    ASSERT_EQ(MsgWriteStringSet(m.get(), set), 0);
    ASSERT_EQ(MsgWriteKeyValueSet(m.get(), kv), 0);
    ASSERT_EQ(MsgComplete(m.get()), 0);
    unsigned char* bytes = nullptr;
    size_t n = 0;
    ASSERT_EQ(MsgGetData(m.get(), &bytes, &n), 0);
    int st = -1;
    Msg received = fromBody(Bytes(bytes, bytes + n), &st);
    ASSERT_EQ(st, 0);
    bool sensitive = (row.msgFlag & NR_SENS) != 0;
    hidden += sensitive;
    for (MsgHandle h : {m.get(), received.get()}) {
      std::string traced = traceText(h);
      // Both sides are bools: the secret must be missing when the row is sensitive and present
      // when it is not, so a table that hides too much fails as well.
      EXPECT_EQ(traced.find("secret") == std::string::npos, sensitive) << traced;
      EXPECT_EQ(traced.find("de ad") == std::string::npos, sensitive) << traced;
    }
  }
  // 9 rows that are only sensitive plus 78 that need authentication, the split
  // AgentTableMatchesTheList counts. A change to the agent's table means changing both tests.
  EXPECT_EQ(hidden, 9 + 78);
}

TEST(MsgTest, DesCbcPadsTheLastBlockWithZeros) {
  unsigned char* key = nullptr;
  ASSERT_EQ(DES_DESIGNATE_getDecKey(&key, 3), 0);
  unsigned char* none = nullptr;
  // Key indexes run from 0 to 15, so 16 is the first one refused.
  EXPECT_EQ(DES_DESIGNATE_getDecKey(&none, 16), -1);
  const unsigned char iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char out[16], back[16];
  // The output buffer must hold the input rounded up to whole blocks: 9 bytes in, 16 out.
  ASSERT_EQ(DES_CBC_encrypt(reinterpret_cast<const unsigned char*>("ninebytes"), out, 9, key, iv), 0);
  // Decryption returns the padding too. The cipher does not record the true length, which is why a
  // protected blob carries a pad field.
  ASSERT_EQ(DES_CBC_decrypt(out, back, 16, key, iv), 0);
  EXPECT_EQ(Bytes(back, back + 16), Bytes({'n', 'i', 'n', 'e', 'b', 'y', 't', 'e', 's', 0, 0, 0, 0, 0, 0, 0}));
  DES_DESIGNATE_freeKey(key);
  EXPECT_EQ(find_msg_enctype(2), nullptr);
  ASSERT_NE(find_msg_enctype(1), nullptr);
}

TEST(MsgTest, StatusTexts) {
  // Status 0 and 208, one past the last code, have no text and give null.
  EXPECT_EQ(MsgErr2Str(0), nullptr);
  EXPECT_STREQ(MsgErr2Str(200), "Out of memory");
  EXPECT_STREQ(MsgErr2Str(206), "Encryption or decryption error");
  EXPECT_STREQ(MsgErr2Str(207), "Message invalid");
  EXPECT_EQ(MsgErr2Str(208), nullptr);
}

// ---- The agent's table ----------------------------------------------------------

struct Row {
  MsgType type;
  const char* name;
  MsgFlag flag;
};

// The expected rows must stand in the order of the table, as the test below compares them by
// position.
const Row kRows[] = {
#include "lumo2/agent_rows.inc"
};

TEST(MsgTableTest, AgentTableMatchesTheList) {
  MsgDefinitionHandle t = GetMsgTable();
  // Both sizes are asserted before the loop, so indexing kRows with a table index stays in range.
  ASSERT_EQ(t->nEntries, 152u);
  ASSERT_EQ(sizeof(kRows) / sizeof(kRows[0]), 152u);
  int auth = 0, sens = 0, async = 0;
  for (uint32_t i = 0; i < t->nEntries; ++i) {
    SCOPED_TRACE(kRows[i].name);
    EXPECT_EQ(t->entries[i].msgType, kRows[i].type);
    EXPECT_STREQ(t->entries[i].msgName, kRows[i].name);
    EXPECT_EQ(t->entries[i].msgFlag, kRows[i].flag);
    if (i > 0) {
      // Strictly rising types also rule out duplicates.
      EXPECT_LT(t->entries[i - 1].msgType, t->entries[i].msgType);
    }
    auth += MsgTableGetAuthRequired(t, kRows[i].type);
    // Rows that need authentication count as sensitive too, so they are left out here; otherwise
    // the sum would be 87 instead of 9.
    sens += MsgTableHasSensitiveData(t, kRows[i].type) && !MsgTableGetAuthRequired(t, kRows[i].type);
    async += MsgTableGetDoAsync(t, kRows[i].type);
  }
  EXPECT_EQ(auth, 78);
  EXPECT_EQ(sens, 9);
  EXPECT_EQ(async, 6);
}

TEST(MsgTableTest, Lookups) {
  MsgDefinitionHandle t = GetMsgTable();
  EXPECT_EQ(MsgTableGetMsgTypeName(t, 106), nullptr);
  EXPECT_EQ(MsgTableGetMsgTypeName(t, 99), nullptr);
  EXPECT_STREQ(MsgTableGetMsgTypeName(t, 0), "DISCONNECT");
  // A row can be sensitive without needing authentication, as here; the reverse does not occur in
  // the table.
  EXPECT_EQ(MsgTableGetAuthRequired(t, PAMVerifyPassword), 0);
  EXPECT_EQ(MsgTableHasSensitiveData(t, PAMVerifyPassword), 1);
  EXPECT_EQ(MsgTableGetAuthRequired(t, PAMIsUserAllowedAccess), 1);
  EXPECT_EQ(MsgTableGetDoAsync(t, NSSNextPasswd), 1);
  EXPECT_EQ(MsgTableGetMsgTypeName(nullptr, 0), nullptr);
}

TEST(MsgTableTest, Categories) {
  const struct {
    MsgType type;
    uint32_t category;
  } cases[] = {{50, 0}, {300, 0}, {1000, 0}, {1500, 0}, {3, 0x100000}, {107, 0x100005}, {200, 0x100007},
               {569, 0x100008}, {733, 0x10000A}, {801, 0x10000B}, {943, 0x100003}, {1104, 0x100006},
               {1202, 0x100002}, {1305, 0x100009}, {1403, 0x100004}};
  for (const auto& c : cases) {
    // Starts at 77, so a category of 0 proves that the function wrote it.
    uint32_t got = 77;
    GetMsgTypeCategory(c.type, &got);
    EXPECT_EQ(got, c.category) << c.type;
  }
  // A null result pointer must be tolerated; returning at all is the test.
  GetMsgTypeCategory(3, nullptr);
}

}  // namespace
