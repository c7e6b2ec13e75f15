// URL schemes, the agent's setting files and the site-aware server lookup
// of the LDAP additions, against dnsmasq in a private network namespace with
// private setting files under /var/morvex.
#include <ldap.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ldap-ext/ldap_ext.h"
#include "ldap-ext/settings.h"
#include "ldap-ext/urlrewrite.h"
#include "support/dns_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

// Checks how directory URLs become server URLs, how setting files are read and how SRV answers are
// parsed. Tests write setting files with setting(), call the library and compare its text through
// takeText(), which frees what it is given and shows a null pointer as "(null)". The Settings
// fixture mounts a tmpfs before each test. SrvLists adds a network namespace and a dnsmasq, whose
// records must be declared before it starts. The SrvAnswer test needs no server, because it builds
// its DNS packets byte by byte.
std::string takeText(char* text) {
  std::string out = text != nullptr ? text : "(null)";
  std::free(text);
  return out;
}

// morvex_url_parse's text, or "error <code>".
std::string rewrite(const std::string& url) {
  char* out = nullptr;
  const int rc = morvex_url_parse(url.c_str(), &out);
  // The out text is taken over only on success, so on failure nothing is freed here.
  if (rc != 0) return "error " + std::to_string(rc);
  return takeText(out);
}

// The name is the part after "voru.", so "dc.samdom.test" writes voru.dc.samdom.test. The value
// goes in as given, without an added newline.
void setting(const std::string& name, const std::string& value) {
  vorn_test::writeFile("/var/morvex/voru." + name, value);
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so without root nothing is written to
    // the real directory.
    if (::geteuid() != 0) GTEST_SKIP() << "private setting files need root";
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
  }
};

TEST_F(Settings, FilesAreReadWhole) {
  setting("domain", "samdom.test\n");
  setting("site", "");
  char* value = nullptr;
  // The loader does not strip the newline, so callers see the raw file content.
  ASSERT_EQ(LDAP_SUCCESS, ldap_load_setting(LDAP_SETTING_DOMAIN, &value));
  EXPECT_EQ("samdom.test\n", takeText(value));
  value = nullptr;
  // An empty file is a success that yields a null pointer, not an empty string. The forest file
  // was never written, and that gives LDAP_LOCAL_ERROR instead.
  EXPECT_EQ(LDAP_SUCCESS, ldap_load_setting(LDAP_SETTING_SITE, &value));
  EXPECT_EQ(nullptr, value);
  EXPECT_EQ(LDAP_LOCAL_ERROR, ldap_load_setting(LDAP_SETTING_FOREST, &value));
  EXPECT_EQ(LDAP_PARAM_ERROR, ldap_load_setting(7, &value));
  EXPECT_EQ(LDAP_PARAM_ERROR, loading_setting("domain", nullptr));
}

TEST_F(Settings, PersistedControllerIsTheLdapEntry) {
  // The LDAP entry is picked out in the row that also has a KPASSWD entry. The row without one
  // comes back whole, as does the bare host name.
  const struct {
    const char* list;
    const char* dc;
  } cases[] = {
      {"KDC:k1.samdom.test,LDAP:dc2.samdom.test,KPASSWD:k1", "dc2.samdom.test"},
      {"KDC:k1.samdom.test,LDAP:dc2.samdom.test", "KDC:k1.samdom.test,LDAP:dc2.samdom.test"},
      {"dc3.samdom.test", "dc3.samdom.test"},
  };
  for (const auto& c : cases) {
    // Each round overwrites the same file, so dc3 from the last row is what the host list checks
    // after the loop find.
    setting("dc.samdom.test", c.list);
    char* value = nullptr;
    // The file is named by the lower-case domain whatever the case given.
    ASSERT_EQ(LDAP_SUCCESS, ldap_load_domain_dc("SAMDOM.Test", &value)) << c.list;
    EXPECT_EQ(c.dc, takeText(value));
  }
  char* value = nullptr;
  // The domain becomes part of a file name, so a value that would lead to another path is refused,
  // as is null.
  EXPECT_EQ(LDAP_PARAM_ERROR, ldap_load_domain_dc("../voru.domain", &value));
  EXPECT_EQ(LDAP_PARAM_ERROR, ldap_load_domain_dc(nullptr, &value));
  char* list = nullptr;
  // The 1 selects the catalog port 3268, while the plain call below gets 389. The host comes from
  // the persisted file in both cases.
  ASSERT_EQ(LDAP_SUCCESS, ldap_site_domain2hostlist("samdom.test", "Site", 1, LDAP_SRV_TCP, &list));
  EXPECT_EQ("dc3.samdom.test:3268", takeText(list));
  list = nullptr;
  ASSERT_EQ(LDAP_SUCCESS, ldapext_domain2hostlist("samdom.test", &list));
  EXPECT_EQ("dc3.samdom.test:389", takeText(list));
  EXPECT_EQ(LDAP_PARAM_ERROR, ldap_site_domain2hostlist("samdom.test", nullptr, 0, 3, &list));
  EXPECT_EQ(LDAP_PARAM_ERROR, ldap_int_domain2hostlist("", &list));
}

TEST_F(Settings, BareUrlsNameTheJoinedServers) {
  // No setting file exists yet, so a bare URL has no server to name and the rewrite fails.
  EXPECT_EQ("error 5", rewrite("ldap://"));
  setting("domaincontroller", "dc1");
  setting("globalcatalog", "gc1");
  setting("domain", "samdom.test");
  EXPECT_EQ("ldap://dc1", rewrite("ldap://"));
  EXPECT_EQ("LDAP://dc1", rewrite("LDAP://"));
  EXPECT_EQ("gc://gc1", rewrite("gc://"));
  // A URL that names the joined domain, in whatever case, becomes the bare controller URL. Port
  // 636, the base and the scope are all dropped.
  EXPECT_EQ("ldap://dc1", rewrite("ldap://SAMDOM.test:636/dc=samdom,dc=test??sub"));
  EXPECT_EQ("ldaps://dc1", rewrite("ldaps://samdom.test"));
  // Starting from a non-null value shows that the call itself clears the out pointer when it
  // refuses a scheme.
  char* out = reinterpret_cast<char*>(1);
  EXPECT_EQ(LDAP_URL_ERR_BADSCHEME, morvex_url_parse("http://x", &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(LDAP_PARAM_ERROR, morvex_url_parse("ldap://", nullptr));
}

TEST_F(Settings, HandlesTakeRewrittenUrls) {
  LDAP* ld = nullptr;
  EXPECT_EQ(LDAP_PARAM_ERROR, ldapext_initialize(&ld, "ldap://"));
  EXPECT_EQ(nullptr, ld);
  setting("globalcatalog", "gc1");
  ASSERT_EQ(LDAP_SUCCESS, ldapext_initialize(&ld, "gc://"));
  char* uri = nullptr;
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(ld, LDAP_OPT_URI, &uri));
  EXPECT_STREQ("ldap://gc1:3268", uri);
  ldap_memfree(uri);
  // Not joined: the URI stays as it was.
  EXPECT_EQ(LDAP_PARAM_ERROR, ldapext_set_option(ld, LDAP_OPT_URI, "ldap://"));
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(ld, LDAP_OPT_URI, &uri));
  EXPECT_STREQ("ldap://gc1:3268", uri);
  ldap_memfree(uri);
  ldapext_unbind(ld);
}

// The scheme comes back in lower case and without the <URL:> wrapper. A port in the URL, such as
// 1234, wins over the scheme's default.
TEST(UrlSchemes, GcAndCldapParse) {
  const struct {
    const char* url;
    const char* scheme;
    int port;
    int gc;
  } cases[] = {
      {"gc://gc1", "gc", 3268, 1},        {"GC://gc1:1234/dc=x", "gc", 1234, 1},
      {"<URL:gc://gc1>", "gc", 3268, 1},  {"cldap://dc1", "cldap", 389, 0},
      {"ldaps://dc1", "ldaps", 636, 0},   {"ldap://dc1", "ldap", 389, 0},
  };
  for (const auto& c : cases) {
    LDAPURLDesc* desc = nullptr;
    ASSERT_EQ(LDAP_URL_SUCCESS, ldapext_url_parse(c.url, &desc)) << c.url;
    EXPECT_STREQ(c.scheme, desc->lud_scheme) << c.url;
    EXPECT_EQ(c.port, desc->lud_port) << c.url;
    EXPECT_EQ(c.gc, ldap_is_gc_url(c.url)) << c.url;
    ldap_free_urldesc(desc);
  }
  EXPECT_EQ(0, ldap_is_gc_url(nullptr));
  // The whole scheme has to match, not just its first letters.
  EXPECT_EQ(0, ldap_is_gc_url("gcx://a"));
  EXPECT_EQ(LDAPEXT_PROTO_TCP, ldapext_url_scheme2proto("gc"));
  EXPECT_EQ(LDAPEXT_PROTO_UDP, ldapext_url_scheme2proto("cldap"));
  EXPECT_EQ(LDAPEXT_PROTO_NONE, ldapext_url_scheme2proto("GC"));
  // Port 0 stands for "none given" and yields the default, while 99 is passed through.
  EXPECT_EQ(3268, ldapext_url_scheme_port("gc", 0));
  EXPECT_EQ(99, ldapext_url_scheme_port("gc", 99));
}

// High byte first, as DNS wants it: 389 is 0x0185 and gives 01 85. The braces matter, since
// parentheses would select the constructor that takes a count and a character.
std::string be16(unsigned v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

// Writes each label after its length byte and ends with a zero byte: "a.test" becomes 1, "a", 4,
// "test", 0.
std::string wireName(const std::string& name) {
  std::string out;
  size_t at = 0;
  while (at < name.size()) {
    size_t dot = name.find('.', at);
    if (dot == std::string::npos) dot = name.size();
    out += static_cast<char>(dot - at) + name.substr(at, dot - at);
    at = dot + 1;
  }
  // A "\0" literal would append nothing, because it ends at its first zero byte.
  return out + std::string(1, '\0');
}

// An answer of one question and the given SRV records (owner: the question).
std::string srvAnswer(const std::vector<std::string>& records) {
  std::string out = be16(0x1234) + be16(0x8180) + be16(1) + be16(static_cast<unsigned>(records.size())) + be16(0) +
                    be16(0) + wireName("_ldap._tcp.samdom.test") + be16(33) + be16(1);
  // 0xC00C is a compression pointer to offset 12, where the question name starts right after the
  // header. The words 0 and 600 together form the 32-bit time to live.
  for (const std::string& data : records)
    out += be16(0xC00C) + be16(33) + be16(1) + be16(0) + be16(600) + be16(static_cast<unsigned>(data.size())) + data;
  return out;
}

// The second word is the weight, fixed at 0. For "b.test" the data is 6 bytes of numbers and 8
// bytes of name.
std::string srvData(unsigned priority, unsigned port, const std::string& target) {
  return be16(priority) + be16(0) + be16(port) + wireName(target);
}

TEST(SrvAnswer, EveryReadIsBounded) {
  // The record with port 0 is dropped, so two of the three are kept.
  const std::string good = srvAnswer({srvData(10, 389, "b.test"), srvData(0, 389, "a.test"), srvData(0, 0, "z.test")});
  const struct {
    std::string answer;
    ldapext::SrvAnswerResult result;
    size_t kept;
  } cases[] = {
      {good, ldapext::SRV_ANSWER_OK, 2},
      {good.substr(0, good.size() - 3), ldapext::SRV_ANSWER_MALFORMED, 0},
      {good.substr(0, 11), ldapext::SRV_ANSWER_MALFORMED, 0},
      // A data length beyond the answer, and a target beyond its record.
      {srvAnswer({srvData(0, 389, "a.test")}).substr(0, 40) + be16(200), ldapext::SRV_ANSWER_MALFORMED, 0},
      {srvAnswer({be16(0) + be16(0) + be16(389) + std::string("\x05") + "ab"}), ldapext::SRV_ANSWER_MALFORMED, 0},
      {srvAnswer({be16(0) + be16(0)}), ldapext::SRV_ANSWER_MALFORMED, 0},
  };
  for (const auto& c : cases) {
    std::vector<ldapext::SrvRecord> records;
    EXPECT_EQ(c.result, ldapext::parseSrvAnswer(reinterpret_cast<const unsigned char*>(c.answer.data()),
                                                c.answer.size(), &records));
    // Only accepted answers have their count compared; what the vector holds after a refusal is
    // left open.
    if (c.result == ldapext::SRV_ANSWER_OK) {
      EXPECT_EQ(c.kept, records.size());
    }
  }
}

// dnsmasq serves site and site-less SRV records of samdom.test.
class SrvLists : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    // A new network namespace starts with its loopback interface down, so local traffic would fail
    // before this.
    vorn_test::runCommand("ip link set lo up");
    m_dns.srvHost("_ldap._tcp.Site1._sites.samdom.test", "a.samdom.test", 389)
        .srvHost("_ldap._tcp.samdom.test", "a.samdom.test", 389, 0)
        .srvHost("_ldap._tcp.samdom.test", "b.samdom.test", 389, 10)
        .srvHost("_gc._tcp.forest.test", "gc1.forest.test", 3268, 0)
        .srvHost("_ldap._tcp.prio.test", "ten1.prio.test", 389, 10)
        .srvHost("_ldap._tcp.prio.test", "zero.prio.test", 389, 0)
        .srvHost("_ldap._tcp.prio.test", "ten2.prio.test", 389, 10)
        .srvHost("_ldap._tcp.prio.test", "portzero.prio.test", 0, 0);
    if (!m_dns.start(&err)) GTEST_SKIP() << "dnsmasq: " << err;
    // The address is used after the start, and from here on the resolver asks this dnsmasq.
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({m_dns.address()}), &err)) << err;
  }
  // Declared before m_dns, so the namespace is set up first and torn down last.
  net_testing::PrivateNetns m_ns;
  dns_testing::Dnsmasq m_dns;
};

TEST_F(SrvLists, SiteListComesFirstThenTheSitelessList) {
  setting("domain", "samdom.test");
  setting("site", "Site1");
  // The site query gives a, then the query without a site gives a and b in priority order.
  // Duplicates stay in the list.
  EXPECT_EQ("ldap://a.samdom.test:389 ldap://a.samdom.test:389 ldap://b.samdom.test:389",
            rewrite("ldap://samdom.test/dc=samdom,dc=test"));
  EXPECT_EQ("ldap://a.samdom.test:389 ldap://a.samdom.test:389 ldap://b.samdom.test:389", rewrite("ldap://"));
  // Nothing found: the URL stays whole.
  EXPECT_EQ("ldap://nosrv.test:1389/dc=x", rewrite("ldap://nosrv.test:1389/dc=x"));
  setting("forest", "forest.test");
  // With no catalog file, the catalog lookup goes by the forest name, not by the domain.
  EXPECT_EQ("gc://gc1.forest.test:3268", rewrite("gc://"));
  char* out = nullptr;
  // A referral gets only its host replaced, by one server, and keeps port 636, the base and the
  // scope.
  ASSERT_EQ(0, ldapext_rewrite_referral("ldap://samdom.test:636/ou=x,dc=samdom,dc=test??sub", &out));
  EXPECT_EQ("ldap://a.samdom.test:636/ou=x,dc=samdom,dc=test??sub", takeText(out));
}

TEST_F(SrvLists, PersistedControllerWinsOverSrv) {
  // DNS offers a and b for this domain, so seeing only dcp shows that the file is preferred.
  setting("dc.samdom.test", "KDC:k1,LDAP:dcp.samdom.test,KPASSWD:k1");
  EXPECT_EQ("ldap://dcp.samdom.test:389", rewrite("ldap://SAMDOM.TEST"));
  EXPECT_EQ("gc://dcp.samdom.test:3268", rewrite("gc://samdom.test"));
}

TEST_F(SrvLists, LowestPriorityFirstAndNoPortZero) {
  // Records of equal priority may change places between calls, so several rounds are run and only
  // the first place is fixed.
  for (int round = 0; round < 4; ++round) {
    char* list = nullptr;
    ASSERT_EQ(LDAP_SUCCESS, ldap_int_domain2hostlist("_ldap._tcp.prio.test", &list));
    const std::string text = takeText(list);
    EXPECT_EQ(0u, text.find("zero.prio.test:389 ten")) << text;
    EXPECT_NE(std::string::npos, text.find("ten1.prio.test:389")) << text;
    EXPECT_NE(std::string::npos, text.find("ten2.prio.test:389")) << text;
    EXPECT_EQ(std::string::npos, text.find("portzero")) << text;
  }
  char* list = nullptr;
  EXPECT_EQ(LDAP_UNAVAILABLE, ldap_int_domain2hostlist("_ldap._tcp.nosrv.test", &list));
}

}  // namespace
