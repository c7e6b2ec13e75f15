// Distinguished names: the escape sets, escaping and unescaping, domain and
// canonical conversions, extended DNs and the first-RDN accessors.
#include "juvo/util/include/dn.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/sid.h"
#include "support/testenv.h"

namespace {

using vorn::DN;
using vorn_test::throwsWith;
using BadData = vorn::BadDataException;

TEST(DNEscapeSets, HoldTheirCharactersInOrder) {
  EXPECT_EQ(DN::dn_bs_escaped_chars_always, "\\,+=\"\r<>#;\n()");
  EXPECT_EQ(DN::dn_bs_escaped_chars_always.size(), 13u);
  EXPECT_EQ(DN::dn_bs_escaped_chars, " \\,+=\"\r<>#;\n()");
  EXPECT_EQ(DN::dn_hex_escaped_chars, "");
  EXPECT_EQ(DN::canonical_bs_escaped_chars, "\\/");
  EXPECT_EQ(DN::canonical_hex_escaped_chars, "");
  EXPECT_EQ(DN::ldap_bs_escaped_chars, "\\*()");
  EXPECT_EQ(DN::ldap_hex_escaped_chars, DN::dn_bs_escaped_chars);
}

struct EscapeCase {
  std::string (*op)(const std::string&);
  const char* opName;
  std::string in;
  std::string out;
};

class Escaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escaping, GivesTheExactText) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(c.op(c.in), c.out) << c.opName << " of \"" << c.in << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    DN, Escaping,
    ::testing::Values(
        EscapeCase{DN::escapeDN, "escapeDN", "John Smith", "John Smith"},
        EscapeCase{DN::escapeDN, "escapeDN", " John  ", "\\ John\\ \\ "},
        EscapeCase{DN::escapeDN, "escapeDN", "   ", "\\ \\ \\ "},
        EscapeCase{DN::escapeDN, "escapeDN", "a,b+c(d", "a\\,b\\+c\\(d"},
        EscapeCase{DN::escapeDN, "escapeDN", "\\,+=\"\r<>#;\n()",
                   "\\\\\\,\\+\\=\\\"\\\r\\<\\>\\#\\;\\\n\\(\\)"},
        // Control bytes other than CR and LF, and high bytes, are copied.
        EscapeCase{DN::escapeDN, "escapeDN", "a\x01\t\xE9", "a\x01\t\xE9"},
        EscapeCase{DN::escapeDN, "escapeDN", "", ""},
        EscapeCase{DN::escapeDN, "escapeDN", " a,", "\\ a\\,"},
        EscapeCase{DN::escapeCanonical, "escapeCanonical", "Sales/East\\x", "Sales\\/East\\\\x"},
        EscapeCase{DN::escapeCanonical, "escapeCanonical", "a,b (c)", "a,b (c)"},
        EscapeCase{DN::escapeLdapValue, "escapeLdapValue", "J*hn (x)\\", "J\\*hn \\(x\\)\\\\"},
        EscapeCase{DN::escapeLdapValue, "escapeLdapValue", "a b,c\x01", "a b,c\x01"},
        EscapeCase{DN::escapeLdapFilterValue, "escapeLdapFilterValue", "*", "\\*"},
        EscapeCase{DN::escapeLdapFilterValue, "escapeLdapFilterValue", " ", "\\20"},
        EscapeCase{DN::escapeLdapFilterValue, "escapeLdapFilterValue", "\n", "\\0A"},
        EscapeCase{DN::escapeLdapFilterValue, "escapeLdapFilterValue", "\xE9", "\\E9"},
        // Backslash-set members win over the hex set: \ ( ) stay backslash escapes.
        EscapeCase{DN::escapeLdapFilterValue, "escapeLdapFilterValue", "a(b)\\c,d=e",
                   "a\\(b\\)\\\\c\\2Cd\\3De"},
        EscapeCase{DN::escapeLdapFilterValue, "escapeLdapFilterValue", "ok", "ok"}));

TEST(DNEscape, GenericFormUsesBothSets) {
  EXPECT_EQ(DN::escape("a-b_c", "-", "_", false), "a\\-b\\5Fc");
  EXPECT_EQ(DN::escape("x\x7F", "", "", true), "x\\7F");
  EXPECT_EQ(DN::escape("x\x7F", "", "", false), "x\x7F");
}

struct UnescapeCase {
  std::string (*op)(const std::string&);
  std::string in;
  std::string out;
};

class Unescaping : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(Unescaping, GivesThePlainText) { EXPECT_EQ(GetParam().op(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    DN, Unescaping,
    ::testing::Values(UnescapeCase{DN::unescapeDN, "plain", "plain"},
                      UnescapeCase{DN::unescapeDN, "Smith\\2C John", "Smith, John"},
                      UnescapeCase{DN::unescapeDN, "Smith\\, John", "Smith, John"},
                      UnescapeCase{DN::unescapeDN, "\\ a\\ ", " a "},
                      UnescapeCase{DN::unescapeDN, "\\e9\\E9\\41", "\xE9\xE9" "A"},
                      UnescapeCase{DN::unescapeDN, "a\\\\b", "a\\b"},
                      // A member of the set is taken literally even before hex digits.
                      UnescapeCase{DN::unescapeDN, "\\#23", "#23"},
                      UnescapeCase{DN::unescapeCanonical, "Sales\\/East", "Sales/East"},
                      UnescapeCase{DN::unescapeCanonical, "a\\\\b", "a\\b"},
                      UnescapeCase{DN::unescapeCanonical, "a\\2Cb", "a,b"},
                      UnescapeCase{DN::unescapeLdap, "J\\*hn \\(x\\)", "J*hn (x)"},
                      UnescapeCase{DN::unescapeLdap, "\\5c\\2a", "\\*"}));

TEST(DNUnescape, BadSequencesCarryTheWholeValue) {
  EXPECT_TRUE(throwsWith<BadData>([] { DN::unescapeDN("abc\\"); }, "Invalid escape sequence abc\\", 0));
  EXPECT_TRUE(throwsWith<BadData>([] { DN::unescapeDN("a\\4"); }, "Invalid escape sequence a\\4", 0));
  EXPECT_TRUE(throwsWith<BadData>([] { DN::unescapeDN("a\\4g b"); }, "Invalid escape sequence a\\4g b", 0));
  EXPECT_TRUE(throwsWith<BadData>([] { DN::unescapeCanonical("x\\,y"); }, "Invalid escape sequence x\\,y", 0));
  EXPECT_TRUE(throwsWith<BadData>([] { DN::unescapeLdap("\\"); }, "Invalid escape sequence \\", 0));
}

TEST(DNUnescape, ReversesEscapeDN) {
  const std::string values[] = {" lead", "trail  ", "a,b=c+d", "\\#;<>\"", "\r\n()", "   "};
  for (const std::string& v : values) EXPECT_EQ(DN::unescapeDN(DN::escapeDN(v)), v) << v;
}

TEST(DNToDomain, UpperCasedDomain) {
  EXPECT_EQ(DN::DNToDomain("DC=example,DC=com"), "EXAMPLE.COM");
  EXPECT_EQ(DN::DNToDomain("CN=a,OU=b,dc=example,dc=co,dc=uk"), "EXAMPLE.CO.UK");
  EXPECT_EQ(DN::DNToDomain("example.com/Users"), "EXAMPLE.COM");
  EXPECT_EQ(DN::DNToDomain("example.com/"), "EXAMPLE.COM");
  EXPECT_TRUE(throwsWith<BadData>([] { DN::DNToDomain("CN=John,OU=Sales"); },
                                  "Malformed DN \"CN=John,OU=Sales\", missing DC= or /", 0));
  EXPECT_TRUE(throwsWith<BadData>([] { DN::DNToDomain(""); }, "Malformed DN \"\", missing DC= or /", 0));
}

TEST(DomainToDN, ReplacesEveryDot) {
  EXPECT_EQ(DN::domainToDN("example.com"), "DC=example,DC=com");
  EXPECT_EQ(DN::domainToDN("a.b.c.d"), "DC=a,DC=b,DC=c,DC=d");
  EXPECT_EQ(DN::domainToDN("local"), "DC=local");
  EXPECT_EQ(DN::domainToDN(""), "");
  EXPECT_EQ(DN::DNToDomain(DN::domainToDN("sub.example.com")), "SUB.EXAMPLE.COM");
}

TEST(CanonicalFromDN, LeafLast) {
  EXPECT_EQ(DN::canonicalFromDN("CN=Users,DC=example,DC=com"), "example.com/Users");
  EXPECT_EQ(DN::canonicalFromDN("CN=John,OU=Sales,DC=example,DC=com"), "example.com/Sales/John");
  EXPECT_EQ(DN::canonicalFromDN("cn=John,ou=East,ou=Sales,dc=Example,dc=COM"),
            "example.com/Sales/East/John");
  EXPECT_EQ(DN::canonicalFromDN("DC=example,DC=com"), "example.com");
  // Values come from the input text, in their own case.
  EXPECT_EQ(DN::canonicalFromDN("CN=mIxEd,DC=x,DC=y"), "x.y/mIxEd");
}

TEST(CanonicalFromDN, ValuesAreUnescapedThenEscapedForCanonicalNames) {
  EXPECT_EQ(DN::canonicalFromDN("CN=Smith\\, John,OU=a/b,DC=example,DC=com"),
            "example.com/a\\/b/Smith, John");
  EXPECT_EQ(DN::canonicalFromDN("CN=back\\\\slash,DC=example,DC=com"), "example.com/back\\\\slash");
  EXPECT_EQ(DN::canonicalFromDN("CN=hex\\2Cvalue,DC=example,DC=com"), "example.com/hex,value");
}

TEST(CanonicalFromDN, BadValuesFail) {
  EXPECT_TRUE(throwsWith<BadData>([] { DN::canonicalFromDN("CN=,DC=example,DC=com"); },
                                  "bad dn format CN=,DC=EXAMPLE,DC=COM", 0));
  EXPECT_TRUE(throwsWith<BadData>([] { DN::canonicalFromDN("cn=John"); }, "bad dn format CN=JOHN", 0));
  // The last RDN needs a comma after it too.
  EXPECT_TRUE(throwsWith<BadData>([] { DN::canonicalFromDN("CN=John,OU=Sales"); },
                                  "bad dn format CN=JOHN,OU=SALES", 0));
  EXPECT_TRUE(throwsWith<BadData>([] { DN::canonicalFromDN("CN=John,OU=Sales,"); },
                                  "Malformed DN \"CN=John,OU=Sales,\", missing DC= or /", 0));
  // An escaped comma belongs to the value.
  EXPECT_EQ(DN::canonicalFromDN("CN=a\\,b,DC=x,DC=y"), "x.y/a,b");
  EXPECT_TRUE(throwsWith<BadData>([] { DN::canonicalFromDN("CN=a\\4,DC=x,DC=y"); },
                                  "Invalid escape sequence a\\4", 0));
}

TEST(ExtendedDN, StripAndGuidHex) {
  const std::string plain = "CN=x,DC=y";
  const std::string guid = "00112233445566778899aabbccddeeff";
  const std::string withSid = "<GUID=" + guid + ">;<SID=010500000000000515000000>;" + plain;
  EXPECT_EQ(DN::stripExtendedDN(withSid), plain);
  EXPECT_EQ(DN::stripExtendedDN("<GUID=" + guid + ">;" + plain), plain);
  EXPECT_EQ(DN::stripExtendedDN(plain), plain);
  EXPECT_EQ(DN::guidHexOfExtendedDN(withSid), guid);
  EXPECT_EQ(DN::guidHexOfExtendedDN(plain), "");
  EXPECT_EQ(DN::guidHexOfExtendedDN("<GUID=abc>"), "");
}

TEST(ExtendedDN, GuidHexOfATextTooShortIsEmpty) {
  // Extended in form ("<" and ";") but without room for the 32 digits.
  EXPECT_EQ(DN::guidHexOfExtendedDN("<;"), "");
  EXPECT_EQ(DN::guidHexOfExtendedDN("<GUID;"), "");
  EXPECT_EQ(DN::guidHexOfExtendedDN("<GUID=0011>;CN=x"), "");
  const std::string guid = "00112233445566778899aabbccddeeff";
  EXPECT_EQ(DN::guidHexOfExtendedDN("<GUID=" + guid + ";"), guid);
}

TEST(ExtendedDN, Make) {
  uint8_t guid[16];
  for (int i = 0; i < 16; ++i) guid[i] = static_cast<uint8_t>(i * 0x11);
  const std::string hex = "00112233445566778899aabbccddeeff";
  EXPECT_EQ(DN::makeExtendedDN(guid, vorn::NULL_SID, "CN=x,DC=y"), "<GUID=" + hex + ">;CN=x,DC=y");
  const std::string extended = "<GUID=" + hex + ">;CN=x,DC=y";
  EXPECT_EQ(DN::makeExtendedDN(guid, vorn::NULL_SID, extended), extended);

  // S-1-5-21-1-2-3-500
  const uint8_t sidBytes[] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 1, 0, 0, 0,
                              2, 0, 0, 0, 3, 0, 0, 0, 0xF4, 1, 0, 0};
  vorn::SID sid;
  ASSERT_TRUE(sid.fromBinary(sidBytes, sizeof sidBytes));
  EXPECT_EQ(DN::makeExtendedDN(guid, sid, "CN=x,DC=y"),
            "<GUID=" + hex + ">;<SID=010500000000000515000000010000000200000003000000f4010000>;CN=x,DC=y");
}

struct RdnCase {
  std::string dn;
  std::string firstValue;
  std::string parent;
};

class FirstRDN : public ::testing::TestWithParam<RdnCase> {};

TEST_P(FirstRDN, ValueAndParent) {
  EXPECT_EQ(DN::firstRDNValue(GetParam().dn), GetParam().firstValue) << GetParam().dn;
  EXPECT_EQ(DN::parentDN(GetParam().dn), GetParam().parent) << GetParam().dn;
}

INSTANTIATE_TEST_SUITE_P(
    DN, FirstRDN,
    ::testing::Values(RdnCase{"CN=John,OU=Sales,DC=x", "John", "OU=Sales,DC=x"},
                      RdnCase{"CN=Smith\\, John,DC=x", "Smith\\, John", "DC=x"},
                      // An escaped backslash does not escape the comma after it.
                      RdnCase{"CN=a\\\\,DC=x", "a\\\\", "DC=x"},
                      RdnCase{"DC=com", "com", "DC=com"},
                      RdnCase{"CN=", "", "CN="},
                      RdnCase{"", "", ""},
                      RdnCase{"ab", "", "ab"},
                      RdnCase{",x", "", "x"}));

TEST(ReplaceLeafCN, KeepsTheParentFromItsFirstCN) {
  EXPECT_EQ(DN::replaceLeafCN("CN=old,CN=Users,DC=x", "new"), "CN=new,CN=Users,DC=x");
  EXPECT_EQ(DN::replaceLeafCN("", "new"), "");
  EXPECT_EQ(DN::replaceLeafCN("CN=old,CN=Users,DC=x", ""), "");
  EXPECT_THROW(DN::replaceLeafCN("CN=old,OU=Sales,DC=x", "new"), std::out_of_range);
}

TEST(DNPredicates, DomainComponentAndForeignOrPrivate) {
  EXPECT_TRUE(DN::hasDomainComponent("cn=a,dc=x"));
  EXPECT_FALSE(DN::hasDomainComponent("CN=a,OU=b"));
  EXPECT_TRUE(DN::isForeignOrPrivateDN("CN=S-1-5-21-1,CN=Foreign User,CN=One Way Trust,DC=x"));
  EXPECT_TRUE(DN::isForeignOrPrivateDN("CN=AutoPrivateGroup,CN=u,DC=x"));
  EXPECT_FALSE(DN::isForeignOrPrivateDN("cn=autoprivategroup,CN=u,DC=x"));
  EXPECT_FALSE(DN::isForeignOrPrivateDN("CN=AutoPrivateGroup"));
}

}  // namespace
