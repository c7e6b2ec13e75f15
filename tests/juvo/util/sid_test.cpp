// Security identifiers: binary form, the four text forms both ways, the
// well-known SIDs, the domain SID, and real values sent by a domain controller.
#include "juvo/util/include/sid.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/base/include/juvoexcept.h"
#include "support/log_testing.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

using vorn::SID;

namespace {

using wire_testing::hexOf;
using wire_testing::unhex;

SID fromHex(const std::string& hex) {
  const std::string bytes = unhex(hex);
  SID sid;
  EXPECT_TRUE(sid.fromBinary(bytes.data(), bytes.size())) << hex;
  return sid;
}

// The binary SIDs of "S-" texts computed by Python's struct module: an
// independent encoder of the same layout (no sub-authority means one of 0).
// One hex line per text, in order.
std::vector<std::string> pythonSidHex(const std::vector<std::string>& texts) {
  const std::string script =
      "import struct,sys\n"
      "for t in sys.argv[1:]:\n"
      " p=[int(x) for x in t.split(\"-\")[1:]]\n"
      " subs=p[2:] or [0]\n"
      " b=struct.pack(\"<BB\",p[0],len(subs))+bytes(5)+bytes([p[1]])"
      "+struct.pack(\"<%dI\"%len(subs),*subs)\n"
      " print(b.hex())\n";
  std::string cmd = "python3 -c '" + script + "'";
  for (const std::string& t : texts) cmd += " '" + t + "'";
  std::istringstream out(vorn_test::commandOutput(cmd));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(out, line)) lines.push_back(line);
  return lines;
}

std::string pythonSidHex(const std::string& text) {
  const std::vector<std::string> lines = pythonSidHex(std::vector<std::string>{text});
  return lines.empty() ? std::string() : lines[0];
}

// A text parser's failure: BaseException (the class itself), code 1004, the message.
#define EXPECT_BASE_ERROR(stmt, message)                                \
  do {                                                                  \
    const auto e_ = vorn_test::caught<BaseException>([&] { stmt; });    \
    EXPECT_TRUE(e_.has_value()) << "no exception from " #stmt;          \
    if (e_) {                                                           \
      EXPECT_EQ(1004, e_->rc());                                        \
      EXPECT_EQ(std::string(message), e_->what());                      \
      EXPECT_STREQ("BaseException", e_->className());                   \
    }                                                                   \
  } while (0)

#define EXPECT_SID_IS_NULL(stmt) \
  EXPECT_TRUE(vorn_test::throwsWith<vorn::BadDataException>([&] { stmt; }, "SID is Null", 0))

// ---- Well-known SIDs ----------------------------------------------------------------

TEST(SidWellKnown, ListHoldsTheNamedConstantsInOrder) {
  namespace W = vorn::WELL_KNOWN_SID;
  ASSERT_EQ(46u, sizeof W::LIST / sizeof W::LIST[0]);
  EXPECT_STREQ("S-1-0", W::LIST[0]);
  EXPECT_EQ(W::WORLD_AUTHORIY, W::LIST[2]);
  EXPECT_EQ(W::EVERYONE, W::LIST[3]);
  EXPECT_EQ(W::PRINCIPAL_SELF, W::LIST[23]);
  EXPECT_EQ(W::LOCAL_SYSTEM, W::LIST[29]);
  EXPECT_EQ(W::COMPOUNDED_AUTHENTICATION, W::LIST[32]);
  EXPECT_EQ(W::USER_MODE_DRIVERS, W::LIST[37]);
  EXPECT_EQ(W::ALL_APP_PACKAGES, W::LIST[41]);
  EXPECT_EQ(W::SERVICE_ASSERTED_IDENTITY, W::LIST[45]);
  EXPECT_STREQ("S-1-18-2", W::LIST[45]);
  EXPECT_STREQ("S-1-5-5", W::LOGON_SESSION_PREFIX);
  EXPECT_STREQ("S-1-5-21", W::DOMAIN_PREFIX);
  EXPECT_STREQ("S-1-5-32", W::BUILTIN_GROUP_PREFIX);
  EXPECT_STREQ("S-1-18", W::ASSERTED_IDENTITY_PREFIX);
  EXPECT_STREQ("99", W::FAKE_SID_REVISION);
  EXPECT_STREQ("S-1-5-21-11-11-11", W::MIT_REALM_SID);
  EXPECT_EQ("S-1-5-21-11-11-11", W::MIT_FAKE_SID);
  EXPECT_EQ(22u, vorn::RID_BITS);
  EXPECT_EQ(2u, vorn::WELL_KNOWN_RID::DOMAIN_INDEX);
}

TEST(SidWellKnown, EveryListEntryMatchesThePythonEncoding) {
  const std::vector<std::string> texts(std::begin(vorn::WELL_KNOWN_SID::LIST),
                                       std::end(vorn::WELL_KNOWN_SID::LIST));
  const std::vector<std::string> expected = pythonSidHex(texts);
  ASSERT_EQ(texts.size(), expected.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    SID sid(text);
    ASSERT_FALSE(sid.isEmpty()) << text;
    EXPECT_EQ(expected[i], hexOf(sid.bytes())) << text;
    // Back from the binary form through every other text form.
    EXPECT_EQ(sid, SID(sid.toEscapedString())) << text;
    EXPECT_EQ(sid, SID(sid.toDN())) << text;
    EXPECT_EQ(sid, SID(sid.bytes())) << text;
    // An authority alone (S-1-5) reads with one sub-authority 0 and is then
    // well known only when that text is itself in the list.
    const bool authorityOnly = std::count(text.begin(), text.end(), '-') == 2;
    const std::string shown = authorityOnly ? text + "-0" : text;
    EXPECT_EQ(shown, sid.toString());
    const bool listed =
        std::find(texts.begin(), texts.end(), shown) != texts.end();
    EXPECT_EQ(listed, sid.isWellKnown()) << text;
  }
  EXPECT_FALSE(SID("S-1-5").isWellKnown());  // S-1-5-0
  EXPECT_TRUE(SID("S-1-1").isWellKnown());   // S-1-1-0, Everyone
}

TEST(SidWellKnown, TextRoundTripOfSidsWithSubAuthorities) {
  const char* texts[] = {"S-1-0-0", "S-1-1-0", "S-1-5-18", "S-1-5-32-544", "S-1-5-84-0-0-0-0-0",
                         "S-1-15-2-1", "S-1-5-21-0-0-0-497"};
  for (const char* text : texts) EXPECT_EQ(text, SID(text).toString());
  // An authority alone gets one sub-authority of 0.
  EXPECT_EQ("S-1-5-0", SID("S-1-5").toString());
  EXPECT_EQ(1, SID("S-1-5").getSubAuthorityCount());
  EXPECT_EQ("S-1-1-0", SID(vorn::WELL_KNOWN_SID::WORLD_AUTHORIY).toString());
}

TEST(SidWellKnown, Classification) {
  const struct {
    const char* text;
    bool wellKnown;
    bool domain;
  } cases[] = {
      {"S-1-5-32-544", true, false},      {"S-1-5-5-0-1234", true, false},
      {"S-1-1-0", true, false},           {"S-1-15-2-1", true, false},
      {"S-1-5-50", true, false},          // a plain text prefix test
      {"S-1-5-21-1-2-3-500", false, true}, {"S-1-5-21-0-0-0-496", true, true},
      {"S-1-5-17", false, false},
  };
  for (const auto& c : cases) {
    SID sid(c.text);
    EXPECT_EQ(c.wellKnown, sid.isWellKnown()) << c.text;
    EXPECT_EQ(c.domain, sid.isDomain()) << c.text;
  }
  EXPECT_FALSE(SID().isWellKnown());
  EXPECT_FALSE(SID().isDomain());
}

// ---- Domain SIDs --------------------------------------------------------------------

TEST(SidDomain, AccountSidRoundTripAndDerivation) {
  SID sid("S-1-5-21-1-2-3-500");
  EXPECT_EQ("S-1-5-21-1-2-3-500", sid.toString());
  EXPECT_EQ(500u, sid.getRid());
  EXPECT_EQ(5, sid.getSubAuthorityCount());
  EXPECT_EQ(21u, sid.getSubAuthority(0));
  EXPECT_EQ(0u, sid.getSubAuthority(5));
  EXPECT_TRUE(sid.isDomain());
  EXPECT_EQ(pythonSidHex("S-1-5-21-1-2-3-500"), hexOf(sid.bytes()));
  SID domain = sid.domainSID();
  EXPECT_EQ("S-1-5-21-1-2-3", domain.toString());
  EXPECT_EQ(24u, domain.size());
  EXPECT_EQ(0u, domain.getRid());
}

TEST(SidDomain, OtherSidsHaveNoDomainSid) {
  EXPECT_TRUE(SID("S-1-5-21-1-2").domainSID().isEmpty());  // 3 sub-authorities
  EXPECT_TRUE(SID("S-1-5-32-544").domainSID().isEmpty());
  EXPECT_TRUE(SID("S-99-5-21-1-2-3-4").domainSID().isEmpty());
  EXPECT_TRUE(SID("S-1-3-21-1-2-3-4").domainSID().isEmpty());
  EXPECT_EQ("S-1-5-21-1-2-3", SID("S-1-5-21-1-2-3-4").domainSID().toString());
  EXPECT_SID_IS_NULL(SID().domainSID());
}

TEST(SidDomain, SetSubAuthority) {
  SID sid("S-1-5-21-1-2-3");
  sid.setSubAuthority(4, 1234);
  EXPECT_EQ(5, sid.getSubAuthorityCount());
  EXPECT_EQ("S-1-5-21-1-2-3-1234", sid.toString());
  EXPECT_EQ(28u, sid.size());
  sid.setRid(77);
  EXPECT_EQ("S-1-5-21-1-2-3-77", sid.toString());

  SID system("S-1-5-18");
  system.setSubAuthority(3, 9);
  EXPECT_EQ("S-1-5-18-0-0-9", system.toString());

  EXPECT_BASE_ERROR(sid.setSubAuthority(15, 1), "setSubAuthority index must be less than 15");
  EXPECT_SID_IS_NULL(SID().setSubAuthority(0, 1));
}

// ---- The null SID -------------------------------------------------------------------

TEST(SidNull, AccessorsRefuseAndTextsShowIt) {
  SID sid;
  EXPECT_TRUE(sid.isEmpty());
  EXPECT_TRUE(vorn::NULL_SID.isEmpty());
  EXPECT_EQ("<NULL>", sid.toString());
  EXPECT_EQ("<SID=>", sid.toDN());
  EXPECT_SID_IS_NULL(sid.getBytes());
  EXPECT_SID_IS_NULL(sid.getSubAuthorityCount());
  EXPECT_SID_IS_NULL(sid.getSubAuthority(0));
  EXPECT_SID_IS_NULL(sid.getRid());
  EXPECT_SID_IS_NULL(sid.toEscapedString());
  EXPECT_TRUE(SID("").isEmpty());

  SID full("S-1-5-18");
  full.clear();
  EXPECT_TRUE(full.isEmpty());
  EXPECT_EQ(vorn::NULL_SID, full);
}

// ---- Binary form ---------------------------------------------------------------------

TEST(SidBinary, FromBinaryTakesExactlyOneSid) {
  const std::string bytes = unhex("010100000000000512000000" "ffff");
  SID sid;
  EXPECT_TRUE(sid.fromBinary(bytes.data(), bytes.size()));
  EXPECT_EQ(12u, sid.size());
  EXPECT_EQ("S-1-5-18", sid.toString());

  EXPECT_FALSE(sid.fromBinary(nullptr, 12));
  EXPECT_TRUE(sid.isEmpty());
  EXPECT_FALSE(sid.fromBinary(bytes.data(), 1));
  EXPECT_FALSE(sid.fromBinary(bytes.data(), 11));
  EXPECT_TRUE(sid.isEmpty());
  // The revision is not checked.
  const std::string rev7 = unhex("070100000000000512000000");
  EXPECT_TRUE(sid.fromBinary(rev7.data(), rev7.size()));
  EXPECT_EQ("S-7-5-18", sid.toString());
}

TEST(SidBinary, ConstructorTakesBinaryText) {
  const std::string bytes = unhex("010100000000000512000000");
  EXPECT_EQ("S-1-5-18", SID(bytes).toString());
  EXPECT_TRUE(SID(bytes.substr(0, 11)).isEmpty());
}

TEST(SidBinary, TextFormShowsAtMostFifteenSubAuthorities) {
  std::string bytes = unhex("01100000000000050100000002000000");
  bytes.resize(8 + 16 * 4, '\0');
  SID sid;
  ASSERT_TRUE(sid.fromBinary(bytes.data(), bytes.size()));
  std::string expected = "S-1-5-1-2";
  for (int i = 2; i < 15; ++i) expected += "-0";
  EXPECT_EQ(expected, sid.toString());
}

// ---- The "S-" text form ---------------------------------------------------------------

TEST(SidMSString, RevisionsAndLimits) {
  EXPECT_EQ("S-99-5-18", SID("S-99-5-18").toString());

  SID sid("S-1-5-18");
  EXPECT_BASE_ERROR(sid.fromMSString("S-1-"), "Sid too short: (4) S-1-");
  EXPECT_TRUE(sid.isEmpty());
  EXPECT_BASE_ERROR(sid.fromMSString("S-2-5-18"), "Unknown SID revision: S-2-5-18");
  EXPECT_BASE_ERROR(sid.fromMSString("X-1-5-18"), "Bad SID prefix: X-1-5-18");
  const std::string sixteen = "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16";
  EXPECT_BASE_ERROR(sid.fromMSString(sixteen), "Too many SID sub-authorities: " + sixteen);
  const std::string fifteen = "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15";
  EXPECT_EQ(fifteen, SID(fifteen).toString());

  // Through the constructor bad text gives the null SID, never an exception.
  EXPECT_TRUE(SID("S-1-").isEmpty());
  EXPECT_TRUE(SID("S-2-5-18").isEmpty());
  EXPECT_TRUE(SID(sixteen).isEmpty());

  // Empty text is no error for the direct call.
  sid.fromMSString("");
  EXPECT_TRUE(sid.isEmpty());
}

TEST(SidMSString, NumbersKeepTheirLow32Bits) {
  EXPECT_EQ("S-1-5-21-4294967295", SID("S-1-5-21-4294967295").toString());
  EXPECT_EQ("S-1-5-21-0", SID("S-1-5-21-4294967296").toString());
  EXPECT_EQ("S-1-1-21-1", SID("S-1-257-21-1").toString());  // the authority keeps 8 bits
  EXPECT_EQ("S-1-5-18", SID("S-257-5-18").toString());      // so does the revision
}

TEST(SidMSString, BackslashSeparatesLikeADash) {
  EXPECT_EQ("S-1-5-18", SID("S-1\\5\\18").toString());
}

// A mistyped character must not read as 0 and so turn the text into another
// valid SID: such text is refused.
TEST(SidMSString, MistypedCharactersAreRefused) {
  const char* texts[] = {
      "S-1-5-2x",               // letter after a number
      "S-1-5-x",                // letter instead of a number
      "S-1-5-21-1-2-3-5OO",     // letters O for zeros
      "S-l-5-18",               // letter l for the revision 1
      "S-1-5--18",              // empty number between separators
      "S-1-5-18-",              // trailing separator with no number
      "S-1-5-",                 // separator after the authority, no number
      "S-1-5-+18",              // sign
      "S-1-5- 18",              // blank
      "S-1-5-18 ",              // trailing blank
      "S-1-5-21\\1\\2x",        // garbage after the last number
      "S-1-5-21-1-2-3-500;CN=x",
  };
  for (const char* text : texts) {
    SID sid("S-1-5-18");
    EXPECT_BASE_ERROR(sid.fromMSString(text), std::string("Bad character in SID string: ") + text);
    EXPECT_TRUE(sid.isEmpty()) << text;
    EXPECT_TRUE(SID(text).isEmpty()) << text;
  }
}

// ---- The escaped form --------------------------------------------------------------------

TEST(SidEscaped, RoundTripAndLength) {
  SID sid("S-1-5-18");
  const std::string esc = sid.toEscapedString();
  EXPECT_EQ("\\01\\01\\00\\00\\00\\00\\00\\05\\12\\00\\00\\00", esc);
  EXPECT_EQ(36u, esc.size());
  SID back;
  back.fromEscapedString(esc);
  EXPECT_EQ(sid, back);
  EXPECT_EQ(sid, SID(esc));
  // Upper-case digits and '-' separators are read too.
  back.fromEscapedString("\\01-01-00-00-00-00-00-05\\1C\\00\\00\\00");
  EXPECT_EQ("S-1-5-28", back.toString());
}

TEST(SidEscaped, Errors) {
  SID sid("S-1-5-18");
  EXPECT_BASE_ERROR(sid.fromEscapedString("01\\01"), "Escape SID must start with a '\\' ");
  EXPECT_EQ("S-1-5-18", sid.toString());  // unchanged: nothing was decoded
  const std::string esc35 = SID("S-1-5-18").toEscapedString().substr(0, 35);
  EXPECT_BASE_ERROR(sid.fromEscapedString(esc35),
                    "Escape SID length must be a factor of three: (length=35)");
  EXPECT_EQ("S-1-5-18", sid.toString());
  // Two sub-authorities announced, one present.
  EXPECT_BASE_ERROR(sid.fromEscapedString("\\01\\02\\00\\00\\00\\00\\00\\05\\12\\00\\00\\00"),
                    "SID cannot be extracted");
  EXPECT_TRUE(sid.isEmpty());
}

TEST(SidEscaped, MistypedDigitsAreRefused) {
  const char* texts[] = {
      "\\01\\01\\00\\00\\00\\00\\00\\05\\1g\\00\\00\\00",
      "\\01\\01\\00\\00\\00\\00\\00\\05\\12\\00\\00\\ 0",
      "\\01\\01\\00\\00\\00\\00\\00\\05x12\\00\\00\\00",
  };
  for (const char* text : texts) {
    SID sid("S-1-5-19");
    EXPECT_BASE_ERROR(sid.fromEscapedString(text),
                      std::string("Bad character in escaped SID string: ") + text);
    EXPECT_EQ("S-1-5-19", sid.toString());
    EXPECT_TRUE(SID(text).isEmpty());
  }
}

// ---- The extended-DN form ----------------------------------------------------------------

TEST(SidDN, RoundTripAndExtendedDN) {
  SID sid("S-1-5-21-1-2-3-500");
  const std::string dn = sid.toDN();
  EXPECT_EQ("<SID=" + hexOf(sid.bytes()) + ">", dn);
  EXPECT_EQ(5u + 56u + 1u, dn.size());
  SID back;
  back.fromDN(dn + ";CN=x,DC=y");
  EXPECT_EQ(sid, back);
  EXPECT_EQ(sid, SID("<GUID=00112233445566778899aabbccddeeff>;" + dn + ";CN=x"));
  SID upper;
  upper.fromDN("<SID=010100000000000512000000>");
  EXPECT_EQ("S-1-5-18", upper.toString());
  upper.fromDN("<SID=0101000000000005120000001>");  // odd last digit ignored
  EXPECT_EQ("S-1-5-18", upper.toString());
}

TEST(SidDN, BadExtendedDNs) {
  const char* texts[] = {
      "<SID=010100000000000512000000",      // no closing '>'
      "<SID=0101000000000005120000zz>",     // not hex
      "<SID=01010000000000051200>",         // shorter than its count says
      "<SID=01010000000000051200000000>",   // longer than its count says
      "<SID=>",
      "<SID=S-1-5-18>",                     // the string form is not this form
  };
  for (const char* text : texts) {
    SID sid("S-1-5-18");
    EXPECT_BASE_ERROR(sid.fromDN(text), std::string("SID: Bad extended DN: ") + text);
    EXPECT_TRUE(sid.isEmpty()) << text;
    EXPECT_TRUE(SID(text).isEmpty()) << text;
  }
  SID sid;
  EXPECT_BASE_ERROR(sid.fromDN("CN=x"), "SID: Bad extended DN: CN=x");
}

TEST(SidDN, GuidOnlyTextGivesTheNullSid) {
  EXPECT_TRUE(SID("<GUID=00112233445566778899aabbccddeeff>;CN=Users,DC=x").isEmpty());
  EXPECT_TRUE(SID("garbage").isEmpty());
}

// ---- Base64 ------------------------------------------------------------------------------

TEST(SidBase64, DecodesPaddedSids) {
  SID sid;
  sid.fromB64String("AQUAAAAAAAUVAAAAqGqcAxDX4XTFMuRJ9AEAAA==");
  EXPECT_EQ("S-1-5-21-60582568-1960957712-1239691973-500", sid.toString());
  EXPECT_EQ(sid, SID("AQUAAAAAAAUVAAAAqGqcAxDX4XTFMuRJ9AEAAA=="));
  // White space is ignored.
  SID spaced;
  spaced.fromB64String("AQUAAAAAAAUV AAAAqGqcAxDX\n4XTFMuRJ9AEAAA==");
  EXPECT_EQ(sid, spaced);
  // S-1-5-32-544: two sub-authorities.
  EXPECT_EQ("S-1-5-32-544", SID("AQIAAAAAAAUgAAAAIAIAAA==").toString());
}

TEST(SidBase64, Errors) {
  SID sid("S-1-5-18");
  const char kForm[] = "Base 64 SID must start with a 'A' and end with '=='";
  // Four sub-authorities: 24 bytes, no padding, refused by the form check.
  EXPECT_BASE_ERROR(sid.fromB64String("AQQAAAAAAAUVAAAAqGqcAxDX4XTFMuRJ"), kForm);
  EXPECT_EQ("S-1-5-18", sid.toString());
  EXPECT_BASE_ERROR(sid.fromB64String("BQUAAAAAAAUVAAAAqGqcAxDX4XTFMuRJ9AEAAA=="), kForm);
  EXPECT_BASE_ERROR(sid.fromB64String("AQUAAAAA!AUVAAAAqGqcAxDX4XTFMuRJ9AEAAA=="),
                    "Base 64 conversion failed");
  // Unused bits of the last character set.
  EXPECT_BASE_ERROR(sid.fromB64String("AQUAAAAAAAUVAAAAqGqcAxDX4XTFMuRJ9AEAAB=="),
                    "Base 64 conversion failed");
  EXPECT_BASE_ERROR(sid.fromB64String("AQUAAAAAAAUVAAAAqGqcAxDX4XTFMuRJ9AEAAA==="),
                    "Base 64 conversion failed");
  EXPECT_BASE_ERROR(sid.fromB64String("AQ=="), "SID cannot be extracted");
  EXPECT_TRUE(sid.isEmpty());
  EXPECT_TRUE(SID("AQQAAAAAAAUVAAAAqGqcAxDX4XTFMuRJ").isEmpty());
}

TEST(SidBase64, MatchesPythonBase64) {
  SID sid("S-1-5-21-60582568-1960957712-1239691973-1103");
  const std::string b64 = vorn_test::commandOutput(
      "python3 -c 'import base64,sys; sys.stdout.write(base64.b64encode(bytes.fromhex(\"" +
      hexOf(sid.bytes()) + "\")).decode())'");
  EXPECT_EQ("AQUAAAAAAAUVAAAAqGqcAxDX4XTFMuRJTwQAAA==", b64);
  SID back;
  back.fromB64String(b64);
  EXPECT_EQ(sid, back);
}

// ---- Log lines of the string constructor ---------------------------------------------------

class SidLogLines : public log_testing::LogTest {
 protected:
  static std::vector<std::string> sidLines() { return log_testing::loggerLines("util.sid"); }
};

TEST_F(SidLogLines, TextOfNoKnownFormGivesOneErrorLine) {
  log_testing::loadConfig(log_testing::fileConfig("log.util.sid: DEBUG\n"));
  EXPECT_TRUE(SID("xyz").isEmpty());
  EXPECT_TRUE(SID(std::string("\x02\x7f", 2)).isEmpty());  // not printable: shown in hex
  // An extended DN without a SID part is no error.
  EXPECT_TRUE(SID("<GUID=00112233445566778899aabbccddeeff>;CN=x,DC=y").isEmpty());
  EXPECT_EQ((std::vector<std::string>{"ERROR Bad SID string: xyz", "ERROR Bad SID string: 027f"}),
            sidLines());
}

TEST_F(SidLogLines, ParseFailureGivesOneDebugLineWithTheMessage) {
  log_testing::loadConfig(log_testing::fileConfig("log.util.sid: DEBUG\n"));
  EXPECT_TRUE(SID("S-1-5-x").isEmpty());
  EXPECT_TRUE(SID("S-1-").isEmpty());
  EXPECT_TRUE(SID("\\01\\02").isEmpty());
  EXPECT_EQ((std::vector<std::string>{
                "DEBUG SID(): Invalid SID string: S-1-5-x Bad character in SID string: S-1-5-x",
                "DEBUG SID(): Invalid SID string: S-1- Sid too short: (4) S-1-",
                "DEBUG SID(): Invalid SID string: \\01\\02 SID cannot be extracted"}),
            sidLines());
}

TEST_F(SidLogLines, DebugLineStaysOutAtInfo) {
  log_testing::loadConfig(log_testing::fileConfig("log.util.sid: INFO\n"));
  EXPECT_TRUE(SID("S-1-5-x").isEmpty());
  EXPECT_TRUE(SID("xyz").isEmpty());
  EXPECT_EQ((std::vector<std::string>{"ERROR Bad SID string: xyz"}), sidLines());
}

// ---- Real values from a domain controller ------------------------------------------------

const std::string kFixtures = wire_testing::fixtureDir();


std::string value(const std::multimap<std::string, std::string>& values, const std::string& key) {
  auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

std::vector<std::string> allValues(const std::multimap<std::string, std::string>& values,
                                   const std::string& key) {
  std::vector<std::string> out;
  auto range = values.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

// The base64 objectSid value of the object's LDIF.
std::string ldifObjectSid(const std::string& prefix) {
  std::ifstream in(kFixtures + prefix + ".ldif");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 12, "objectSid:: ") == 0) return line.substr(12);
  return std::string();
}

TEST(SidSambaFixtures, ObjectSidsInEveryForm) {
  const auto values = wire_testing::fixtureValues();
  ASSERT_FALSE(values.empty()) << "missing " << kFixtures << "values.txt";
  const char* prefixes[] = {"domain", "administrator", "jdoe", "domain-admins"};
  for (const char* prefix : prefixes) {
    const std::string p = prefix;
    const std::string bin = vorn_test::readFile(kFixtures + p + ".objectSid.bin");
    const std::string text = value(values, p + ":objectSid.string");
    const std::string hex = value(values, p + ":objectSid.hex");
    ASSERT_FALSE(bin.empty()) << p;
    ASSERT_FALSE(text.empty()) << p;
    EXPECT_EQ(hex, hexOf(bin)) << p;

    SID fromWire;
    ASSERT_TRUE(fromWire.fromBinary(bin.data(), bin.size())) << p;
    EXPECT_EQ(bin.size(), fromWire.size());
    EXPECT_EQ(text, fromWire.toString()) << p;
    EXPECT_TRUE(fromWire.isDomain()) << p;
    EXPECT_FALSE(fromWire.isWellKnown()) << p;

    SID fromText(text);
    EXPECT_EQ(bin, fromText.bytes()) << p;
    EXPECT_EQ("<SID=" + hex + ">", fromText.toDN()) << p;
    EXPECT_EQ(fromText, SID(fromText.toEscapedString())) << p;

    // The hex extended DN of the object names the same SID.
    EXPECT_EQ(fromText, SID(value(values, p + ":extdn-hex.dn"))) << p;

    // The LDIF carries the value in Base64; only padded values take that form.
    const std::string b64 = ldifObjectSid(p);
    ASSERT_FALSE(b64.empty()) << p;
    SID fromB64(b64);
    if (b64.find("==") != std::string::npos)
      EXPECT_EQ(fromText, fromB64) << p;
    else
      EXPECT_TRUE(fromB64.isEmpty()) << p;
  }
}

TEST(SidSambaFixtures, TextsMatchThePythonEncoding) {
  const auto values = wire_testing::fixtureValues();
  const char* prefixes[] = {"domain", "administrator", "jdoe", "domain-admins"};
  std::vector<std::string> texts;
  for (const char* p : prefixes) texts.push_back(value(values, std::string(p) + ":objectSid.string"));
  const std::vector<std::string> expected = pythonSidHex(texts);
  ASSERT_EQ(texts.size(), expected.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(expected[i], hexOf(SID(texts[i]).bytes())) << texts[i];
    EXPECT_EQ(expected[i], value(values, std::string(prefixes[i]) + ":objectSid.hex"));
  }
}

TEST(SidSambaFixtures, AccountsBelongToTheDomain) {
  const std::string domain = vorn_test::readFile(kFixtures + "domain.objectSid.bin");
  const struct {
    const char* prefix;
    uint32_t rid;
  } accounts[] = {{"administrator", 500}, {"jdoe", 1103}, {"domain-admins", 512}};
  for (const auto& a : accounts) {
    const std::string bin = vorn_test::readFile(kFixtures + std::string(a.prefix) + ".objectSid.bin");
    SID sid;
    ASSERT_TRUE(sid.fromBinary(bin.data(), bin.size())) << a.prefix;
    EXPECT_EQ(a.rid, sid.getRid()) << a.prefix;
    EXPECT_EQ(domain, sid.domainSID().bytes()) << a.prefix;
  }
  SID d = fromHex(hexOf(domain));
  EXPECT_EQ("S-1-5-21-60582568-1960957712-1239691973", d.toString());
  // Four sub-authorities still pass the account test, which drops the last one.
  EXPECT_EQ("S-1-5-21-60582568-1960957712", d.domainSID().toString());
}

TEST(SidSambaFixtures, ExtendedDNsOfGroupMembership) {
  // Each hex extended DN names the SID that its string twin shows as text.
  const auto values = wire_testing::fixtureValues();
  const std::vector<std::string> hexForms = allValues(values, "administrator:extdn-hex.memberOf");
  const std::vector<std::string> stringForms =
      allValues(values, "administrator:extdn-string.memberOf");
  ASSERT_EQ(5u, hexForms.size());
  ASSERT_EQ(hexForms.size(), stringForms.size());
  for (size_t i = 0; i < hexForms.size(); ++i) {
    const std::string& s = stringForms[i];
    const size_t open = s.find("<SID=") + 5;
    const std::string text = s.substr(open, s.find('>', open) - open);
    SID sid(hexForms[i]);
    EXPECT_EQ(text, sid.toString()) << hexForms[i];
    // The string form is not the hex form: it reads as no SID at all.
    EXPECT_TRUE(SID(s).isEmpty()) << s;
  }
  EXPECT_TRUE(SID(value(values, "users:extdn-hex.dn")).isEmpty());
}

}  // namespace
