// DN helpers and name filters.
#include "juvo/base/include/ldapdn.h"

#include <ldap.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapholders.h"
#include "juvo/util/include/error_util.h"
#include "support/file_testing.h"
#include "support/leak_testing.h"
#include "support/testenv.h"

namespace {

// Feeds the DN helpers, the RDN escaping and the name-filter builder with fixed inputs and
// compares the exact strings they return. One table drives the helpers that map a string to a
// string, including inputs they reject. firstRDN is checked a second time, against what
// ldap_explode_dn makes of the same DNs, so its results are held to the library's and not only to
// a written table. No server is involved.
const char* const GUID_HEX = "00112233445566778899aabbccddeeff";
const char* const EXT = "<GUID=00112233445566778899aabbccddeeff>;<SID=010100000000000512000000>;CN=a,DC=x";

// Exactly one of out and error is set; the test takes a null error to mean that a result is
// expected.
struct Case {
  std::string (*fn)(const std::string&);
  const char* name;
  const char* in;
  const char* out;  // nullptr: throws BaseException with message error
  const char* error;
};

TEST(LdapDn, OneArgumentTable) {
  // parentDN cuts after the first comma that is neither escaped nor the very first character:
  // ",cn=a,dc=x" gives "dc=x", and a blank after the comma is kept. An empty domain label still
  // yields a "dc=". plainDN cuts at ">;" even in a DN that is not extended, so "cn=a>;b" becomes
  // "b", while plainDNChecked leaves that one alone.
  const Case cases[] = {
      {parentDN, "parentDN", "cn=a\\,b,dc=x", "dc=x", nullptr},
      {parentDN, "parentDN", ",cn=a,dc=x", "dc=x", nullptr},
      {parentDN, "parentDN", "cn=a, dc=x", " dc=x", nullptr},
      {parentDN, "parentDN", "cn=a\\\\,dc=x", nullptr, "bad DN"},  // only one character in front is looked at
      {parentDN, "parentDN", "dc=x", nullptr, "bad DN"},
      {dnToDomain, "dnToDomain", "CN=a,DC=ex,dc=com", "EX.COM", nullptr},
      {domainToDN, "domainToDN", "a.B.c", "dc=a,dc=B,dc=c", nullptr},
      {domainToDN, "domainToDN", "", "dc=", nullptr},
      {domainToDN, "domainToDN", "a.", "dc=a,dc=", nullptr},
      {domainToUpperDN, "domainToUpperDN", "a.b", "DC=A,DC=B", nullptr},
      {domainToUpperDN, "domainToUpperDN", "", "DC=", nullptr},
      {firstRDN, "firstRDN", "CN=Joe\\, Jr,OU=x,DC=y", "CN=Joe\\2C Jr", nullptr},
      {firstRDN, "firstRDN", "cn=a,dc=x", "cn=a", nullptr},
      {firstRDN, "firstRDN", "", nullptr, "bad DN "},
      {firstRDN, "firstRDN", "no equals sign", nullptr, "bad DN no equals sign"},
      {dnToGuidDN, "dnToGuidDN", "CN=a,DC=x", "CN=a,DC=x", nullptr},
      {dnToGuidDN, "dnToGuidDN", EXT, "<GUID=00112233445566778899aabbccddeeff>", nullptr},
      {dnToGuidDN, "dnToGuidDN", "<SID=0101>;CN=a", nullptr, "bad extended DN"},
      {plainDN, "plainDN", EXT, "CN=a,DC=x", nullptr},
      {plainDN, "plainDN", "cn=a>;b", "b", nullptr},
      {plainDNChecked, "plainDNChecked", "cn=a>;b", "cn=a>;b", nullptr},
      {plainDNChecked, "plainDNChecked", EXT, "CN=a,DC=x", nullptr},
      {plainDNChecked, "plainDNChecked", "<GUID=00;x", nullptr, "bad extended DN"},
      {guidToGuidDN, "guidToGuidDN", "00112233445566778899AABBCCDDEEFF", "<GUID=00112233445566778899aabbccddeeff>",
       nullptr},
      {guidToGuidDN, "guidToGuidDN", "<GUID=00112233445566778899AABBCCDDEEFF>",
       "<GUID=00112233445566778899aabbccddeeff>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "(" + c.in + ")");
    if (c.error == nullptr) {
      EXPECT_EQ(c.out, c.fn(c.in));
      continue;
    }
    auto e = vorn_test::caught<BaseException>([&] { c.fn(c.in); });
    ASSERT_TRUE(e);
    EXPECT_EQ(1, e->rc());
    EXPECT_STREQ(c.error, e->what());
  }
  // These two failures are of another type, BadDataException, so they do not fit the table.
  EXPECT_TRUE(vorn_test::caught<vorn::BadDataException>([] { guidToGuidDN("not a guid"); }));
  EXPECT_TRUE(vorn_test::caught<vorn::BadDataException>([] { dnToDomain("CN=a,OU=b"); }));
  EXPECT_EQ(std::string("<GUID=") + GUID_HEX + ">", guidToGuidDN(GUID_HEX));
}

// The first RDN that the library's DN exploder gives, types kept, or "bad DN"
// where it gives none.
std::string explodedFirstRdn(const std::string& dn) {
  vorn::LdapStringsHolder rdns;
  {
    // When an RDN fails its conversion, the exploder ends its list there and
    // loses the strings it converted after it: its leak, which firstRDN does
    // not share.
    leak_testing::IgnoredLeaks exploderLosesThem;
    rdns.reset(ldap_explode_dn(dn.c_str(), 0));
  }
  // The list is null when the DN does not parse, and has no first string when the first RDN fails
  // its conversion; both count as bad.
  return rdns && rdns.get()[0] ? rdns.get()[0] : "bad DN";
}

// Turns the exception into the same "bad DN" text that explodedFirstRdn uses, so that the two can
// be compared as strings. The message must still carry the whole input.
std::string firstRdnOrBad(const std::string& dn) {
  try {
    return firstRDN(dn);
  } catch (const BaseException& e) {
    EXPECT_EQ("bad DN " + dn, e.what());
    EXPECT_EQ(1, e.rc());
    return "bad DN";
  }
}

// The fuzz target's seed corpus and a few more forms of DN.
std::vector<std::string> sampleDns() {
  std::vector<std::string> dns = {
      "cn=a+sn=b,dc=x",
      "CN=a\\(b\\),dc=x",
      "cn=#04024869,dc=x",
      "  cn = a , dc = b",
      "cn=\xc3\xbc,dc=x",
      "cn=a;dc=b",
      "OID.2.5.4.3=a,dc=b",
      "cn=\"quoted, x\",dc=y",
      "cn=\\e2\\82\\ac,dc=x",
      "cn=\\zz,dc=x",
      "cn=a,",
      "=a,dc=x",
      "cn=\xff",  // a first RDN that is not UTF-8
  };
  const std::string dir = std::string(JUVO_TEST_SOURCE_DIR) + "/../fuzz/corpus/ldapdn_fuzz";
  const std::set<std::string> seeds = file_testing::entries(dir);
  // Among them a DN whose later RDN is not UTF-8.
  EXPECT_EQ(1u, seeds.count("later-rdn-utf8")) << dir;
  for (const std::string& name : seeds) dns.push_back(vorn_test::readFile(dir + "/" + name));
  return dns;
}

TEST(LdapDn, FirstRdnIsWhatTheLibrarysExploderGives) {
  // Counts the DNs that the library rejects; were there none, the comparison would say nothing
  // about failures.
  size_t bad = 0;
  for (const std::string& dn : sampleDns()) {
    SCOPED_TRACE("DN \"" + dn + "\"");
    const std::string expected = explodedFirstRdn(dn);
    EXPECT_EQ(expected, firstRdnOrBad(dn));
    if (expected == "bad DN") ++bad;
  }
  // Both outcomes are compared.
  EXPECT_GE(bad, 3u);
}

TEST(LdapDn, RdnValuesTakeOnlyTheEscapesOfRfc4514) {
  struct {
    const char* value;
    const char* escaped;
  } cases[] = {
      {"Groups", "Groups"},
      {"", ""},
      {"a,b", "a\\,b"},
      {"x+y=z", "x\\+y\\=z"},
      {"q\"u;o<t>e\\", "q\\\"u\\;o\\<t\\>e\\\\"},
      // Parentheses, '*' and inner blanks and '#' stand as they are.
      {"Smith, J (adm)", "Smith\\, J (adm)"},
      {"a*b c#d", "a*b c#d"},
      {" lead", "\\ lead"},
      {"trail ", "trail\\ "},
      {"  two  ", "\\  two \\ "},
      {" ", "\\ "},
      {"#x#", "\\#x#"},
      {"#", "\\#"},
      {"line\nfeed\r", "line\\0Afeed\\0D"},
      {"\x7f\x01", "\\7F\\01"},
      // UTF-8 stays as it is.
      {"J\xc3\xbcrgen", "J\xc3\xbcrgen"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.escaped, escapeRDNValue(c.value)) << c.value;
  // NUL, leading or not.
  EXPECT_EQ("a\\00b", escapeRDNValue(std::string("a\0b", 3)));
  // The lengths are given because a literal would end at its NUL. The NUL takes the front, the
  // blank is last and so gets its backslash.
  EXPECT_EQ("\\00\\ ", escapeRDNValue(std::string("\0 ", 2)));
}

// The value is escaped as in escapeRDNValue, then put between the attribute name and the parent's
// DN, so a comma in it cannot split off an RDN of its own.
TEST(LdapDn, ChildDnEscapesTheValue) {
  struct {
    const char* value;
    const char* dn;
  } cases[] = {
      {"Groups", "cn=Groups,ou=x,dc=y"},
      {"a,b", "cn=a\\,b,ou=x,dc=y"},
      {"x+y=z", "cn=x\\+y\\=z,ou=x,dc=y"},
      {" lead", "cn=\\ lead,ou=x,dc=y"},
      {"a(b)", "cn=a(b),ou=x,dc=y"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.dn, makeChildDN("ou=x,dc=y", c.value, "cn"));
  vorn::ADObject parent(std::string("ou=x,dc=y"));
  vorn::ADObject child = makeChildObject(parent, "Groups", "cn");
  EXPECT_EQ("cn=Groups,ou=x,dc=y", child.dn());
  vorn::ADObject noDn;
  EXPECT_TRUE(vorn_test::caught<vorn::SystemException>([&] { makeChildObject(noDn, "a", "cn"); }));
}

// The category's letter case matters: "Person" selects users, while "person" falls through to a
// filter on any object class. In that fallback sIDHistory gets its own filter, where a backslash
// before two hex digits stays: "\01\05\AB" is kept, but both backslashes of "a\zz\" are doubled.
TEST(LdapDn, NameFilterTable) {
  struct {
    const char* category;
    const char* attribute;
    const char* value;
    const char* filter;
  } cases[] = {
      {"user", "cn", "a*b", "(&(objectClass=User)(|(objectCategory=Person)(objectCategory=Computer))(cn=a\\*b))"},
      // The categories come first: sIDHistory of "user" is escaped.
      {"user", "sIDHistory", "\\01(", "(&(objectClass=User)(|(objectCategory=Person)(objectCategory=Computer))"
                                      "(sIDHistory=\\\\01\\())"},
      {"Group", "cn", "g(1)", "(&(objectClass=Group)(objectCategory=Group)(cn=g\\(1\\)))"},
      {"Person", "uid", "u", "(&(objectClass=User)(objectCategory=Person)(uid=u))"},
      {"Computer", "cn", "h", "(&(objectClass=User)(objectCategory=Computer)(cn=h))"},
      {"person", "uid", "u", "(&(objectClass=*)(objectCategory=person)(uid=u))"},
      // \XX escapes of a binary SID stay; other specials are escaped.
      {"person", "sIDHistory", "\\01\\05\\AB", "(&(!(objectCategory=ForeignSecurityPrincipal))(sIDHistory=\\01\\05\\AB))"},
      {"person", "sIDHistory", "x)(cn=*", "(&(!(objectCategory=ForeignSecurityPrincipal))(sIDHistory=x\\)\\(cn=\\*))"},
      {"person", "sIDHistory", "a\\zz\\", "(&(!(objectCategory=ForeignSecurityPrincipal))(sIDHistory=a\\\\zz\\\\))"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.filter, makeNameFilter(c.category, c.attribute, c.value)) << c.value;
}

}  // namespace
