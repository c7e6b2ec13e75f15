// The Kerberos configuration writer: line functions, each section writer over
// tables of existing content, the driver and its install with backups, a
// writer killed at each step of the install, the custom merge, the
// domain_realm file's trust checks, and MIT's profile reading the result.
#include "juvo/base/include/krb5conf.h"

#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <krb5/krb5.h>
#include <profile.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/base/include/krb5cache.h"
#include "juvo/util/include/properties.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

// The text with its "%s" replaced by the path.
std::string withPath(const std::string& text, const std::string& path) {
  std::string out = text;
  // Just the first "%s" is replaced, and a text without one comes back unchanged, so tables can
  // mix both kinds.
  std::string::size_type at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, path);
  return out;
}

// The shape shared by the section writers. They read a section body from the input stream; the
// string hands back the header line that stopped them, and the flag tells that the input ran out
// instead.
typedef void (*Writer)(Krb5ConfEditor&, std::istream&, std::ostream&, std::string&, bool&);

// The default names as they are written to the file. They are copied as text, so the single-DES
// names appear there although the ticket type list has no number for them.
const char* const ENCTYPES = "aes256-cts aes128-cts arcfour-hmac-md5 des-cbc-md5 des-cbc-crc";

// Private /etc/morvex and /var/log; the file and the domain_realm file live in
// a scratch directory named by the configuration.
class Krb5ConfTest : public ::testing::Test {
 protected:
  // Points the writer at scratch files and replaces the KDC lookup, so that no test in this
  // fixture needs a domain controller.
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/log", &err)) << err;
    m_conf = m_dir.file("krb5.conf");
    m_domainRealm = m_dir.file("domain_realm");
    configure("");
    // The map is read at each call, so a test may change m_kdcs after SetUp. An unknown domain
    // throws, while a known one with an empty list returns normally; the driver handles the two
    // cases differently.
    setKrb5ConfKdcLookup([this](const std::string& domain, unsigned flags) {
      m_flags.push_back(flags);
      auto it = m_kdcs.find(domain);
      if (it == m_kdcs.end()) throw std::runtime_error("no such domain");
      return it->second;
    });
  }
  // Both hooks outlive the fixture object, and the lookup captures this, so they must be cleared
  // before the object goes away.
  void TearDown() override {
    m_mounts.undo();
    setKrb5ConfKdcLookup(nullptr);
    setKrb5ConfStepHook(nullptr);
  }

  // Each configuration names the scratch paths again, so that a test's own settings cannot send
  // the writer to the default file. The TRACE level lets tests look for DEBUG lines.
  void configure(const std::string& extra) {
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\nkelvard.krb5.conf.file: " + m_conf +
                                                    "\ngp.mappers.domain_realm.file: " + m_domainRealm + "\n" +
                                                    extra));
  }

  // The record behind the section tables. Adding the realm host also maps dc1.samdom.test to the
  // realm, which is why the tables expect four domain entries from three setDomainRealm calls. The
  // encryption list is short, so that merged values stay readable.
  static Krb5ConfEditor editor() {
    Krb5ConfEditor e;
    e.setDomainRealm("ws01.samdom.test", "samdom.test");
    e.setDomainRealm("samdom.test", "samdom.test");
    e.setDomainRealm(".samdom.test", "samdom.test");
    e.addRealmHost("samdom.test", "dc1.samdom.test", false, true);
    for (const char* n : {"aes256-cts", "rc4-hmac"}) {
      e.addTgsEnctype(n);
      e.addTktEnctype(n);
      e.addPermittedEnctype(n);
    }
    return e;
  }

  // The writer's output for a section body, and the line it left.
  static std::string run(Writer w, Krb5ConfEditor& e, const std::string& body, std::string* left = nullptr) {
    std::istringstream in(body);
    std::ostringstream out;
    std::string line;
    bool end = false;
    w(e, in, out, line, end);
    // A marker for exhausted input, so that a table row can tell it apart from a header line that
    // was left for the caller.
    if (left) *left = end ? "<end>" : line;
    return out.str();
  }

  static std::vector<std::string> lines() { return log_testing::loggerLines("base.kerberos.krb5conf"); }
  bool logged(const std::string& l) const { return log_testing::contains(lines(), l); }

  // Runs the whole driver for one domain with no preferred KDC. The two pointers may stay null,
  // which means no extra UPN suffixes and no switched servers.
  void update(const std::string& domain = "samdom.test", const vorn::AltUpnMap* altUpn = nullptr,
              const std::map<std::string, std::list<std::string>>* switched = nullptr) {
    updateKrb5Conf("ws01.samdom.test", domain, "", {{domain, "Default-First-Site-Name"}}, altUpn, switched);
  }

  vorn_test::Mounts m_mounts;
  vorn_test::TempDir m_dir;
  std::string m_conf, m_domainRealm;
  std::map<std::string, std::list<std::string>> m_kdcs{{"samdom.test", {"dc1.samdom.test"}}};
  // The flags of each lookup, in call order. Tests use the length of this list as well as its
  // values to see how the driver asked.
  std::vector<unsigned> m_flags;
};

// The host name: ws01.samdom.test in a private UTS namespace, resolved
// through a private hosts file; nothing reaches the machine's resolver.
class Krb5ConfHostTest : public Krb5ConfTest {
 protected:
  int m_bound = 0;
  // An ASSERT or a skip in the base SetUp only returns from that function. Without the check
  // below, this one would go on to change the host name and bind files without the private mounts.
  void SetUp() override {
    Krb5ConfTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(0, ::unshare(CLONE_NEWUTS)) << "unshare UTS";
    ASSERT_EQ(0, ::sethostname("ws01.samdom.test", 16));
    bindOver("/etc/resolv.conf", dns_testing::resolvConf({"127.0.0.1"}));
    bindOver("/etc/hosts", "127.0.0.1 localhost\n127.0.1.1 ws01.samdom.test ws01\n127.0.0.4 kdc1.mit.test\n");
  }
  // The counter gives each source file its own name, so a second call does not overwrite a file
  // that is still bound. The mounts are removed by the base TearDown.
  void bindOver(const std::string& target, const std::string& content) {
    const std::string src = m_dir.file("bound" + std::to_string(++m_bound));
    vorn_test::writeFile(src, content);
    std::string err;
    ASSERT_TRUE(m_mounts.bind(src, target, &err)) << err;
  }
};

// What [libdefaults] looks like when the file did not exist before. It is kept apart from the
// remaining sections so that tests can put text before it or between the two.
const std::string FRESH_LIBDEFAULTS = std::string("[libdefaults]\n") + " default_realm = SAMDOM.TEST\n" +
                                      " default_tgs_enctypes = " + ENCTYPES + "\n" + " default_tkt_enctypes = " +
                                      ENCTYPES + "\n" + " permitted_enctypes = " + ENCTYPES + "\n" +
                                      " dns_lookup_realm = true\n"
                                      " dns_lookup_kdc = true\n"
                                      " passwd_check_s_address = false\n"
                                      " noaddresses = true\n"
                                      " udp_preference_limit = 1\n"
                                      " ccache_type = 3\n"
                                      " kdc_timesync = 0\n"
                                      " allow_weak_crypto = true\n";
// The domain entries are in sorted order, and the dot sorts before letters, so ".samdom.test"
// leads.
const std::string FRESH_REST =
    "[domain_realm]\n"
    " .samdom.test = SAMDOM.TEST\n"
    " dc1.samdom.test = SAMDOM.TEST\n"
    " samdom.test = SAMDOM.TEST\n"
    " ws01.samdom.test = SAMDOM.TEST\n"
    "[realms]\n"
    "SAMDOM.TEST = {\n"
    " kdc = dc1.samdom.test:88\n"
    " master_kdc = dc1.samdom.test:88\n"
    " kpasswd = dc1.samdom.test:464\n"
    " kpasswd_server = dc1.samdom.test:464\n"
    "}\n"
    "[plugins]\n"
    "ccselect = {\n"
    " disable = k5identity\n"
    " disable = realm\n"
    "}\n";

// ---- line functions

TEST(Krb5ConfLines, GetKeywordValue) {
  // The prefix is everything before the value, with blanks and repeated equals signs kept: "
  // Default_Realm = = X" gives the prefix "  Default_Realm = = " and the value "X". A writer can
  // then replace the value and keep the line's layout. The keyword is returned in lower case,
  // while the value keeps a trailing comment.
  struct Case {
    const char* line;
    bool ok;
    const char* keyword;
    const char* prefix;
    const char* value;
  } cases[] = {
      {"kdc=dc1", true, "kdc", "kdc=", "dc1"},
      {"  Default_Realm = = X", true, "default_realm", "  Default_Realm = = ", "X"},
      {"\tkdc = a:88 # c ", true, "kdc", "\tkdc = ", "a:88 # c "},
      {"kdc", false, "", "", ""},
      {"kdc =", false, "", "", ""},
      {"   ", false, "", "", ""},
      {"= x", false, "", "", ""},
  };
  for (const Case& c : cases) {
    // The old text shows that a failed call empties the keyword and the value instead of leaving
    // them as they were. The prefix is compared on success alone.
    std::string k = "old", v = "old", p;
    EXPECT_EQ(c.ok, getKeywordValue(c.line, k, v, p)) << c.line;
    EXPECT_EQ(c.keyword, k) << c.line;
    EXPECT_EQ(c.value, v) << c.line;
    if (c.ok) {
      EXPECT_EQ(c.prefix, p) << c.line;
    }
  }
}

TEST(Krb5ConfLines, CommentsMergeAndJoin) {
  EXPECT_TRUE(isCommentOrBlank(""));
  EXPECT_TRUE(isCommentOrBlank(" \t"));
  EXPECT_TRUE(isCommentOrBlank("# x"));
  // A comment must have its # in the first column, and a semicolon does not start one here. Such
  // lines are treated as ordinary content.
  EXPECT_FALSE(isCommentOrBlank(" # x"));
  EXPECT_FALSE(isCommentOrBlank("; x"));
  // The existing text stays as it is, including its tab, and only names it lacks are appended.
  // From b, d, c and e, the names b and c are already there, so " d e" is added.
  EXPECT_EQ("a b\tc d e", mergeValueList("a b\tc", {"b", "d", "c", "e"}));
  EXPECT_EQ("a b", joinWithSpaces({"a", "b"}));
  EXPECT_EQ("", joinWithSpaces({}));
  EXPECT_TRUE(defaultKrb5AutoEdit());
}

TEST(Krb5ConfLines, RecordOperations) {
  Krb5ConfEditor e;
  // An empty host name is ignored and leaves no domain entry behind.
  e.addRealmHost("x.test", "", false, true);
  EXPECT_TRUE(e.domainRealmMap.empty());
  e.addRealmHost("x.test", "B.x.test", false, true);
  e.addRealmHost("x.test", "a.x.test", true, true);
  e.addRealmHost("x.test", "b.x.test", false, true);
  e.addRealmHost("y.test", "b.x.test", false, true);
  // Hosts are stored in lower case and realms in upper case, so the second b.x.test is a duplicate
  // of B.x.test. The entry for a.x.test was added with true as its third argument and goes to the
  // front.
  EXPECT_EQ((std::list<std::string>{"a.x.test", "b.x.test"}), e.realmKdcMap["X.TEST"]);
  // A host belongs to one realm in this map, and the last call wins: it was first X.TEST and is
  // now Y.TEST.
  EXPECT_EQ("Y.TEST", e.domainRealmMap["b.x.test"]);
  e.addRealmExtraServers({{"z.test", {"S1.z.test", "s1.z.test", "s2.z.test"}}});
  // Duplicates are found after lower-casing, so S1 and s1 become one server.
  EXPECT_EQ((std::list<std::string>{"s1.z.test", "s2.z.test"}), e.realmExtraKdcMap["Z.TEST"]);
  EXPECT_EQ("Z.TEST", e.domainRealmMap["s2.z.test"]);
}

// ---- section writers over existing content

struct SectionCase {
  // Also used as the test's name, so it must be unique in the table and consist of letters, digits
  // or underscores.
  const char* name;
  Writer writer;
  const char* settings;
  const char* body;
  const char* expected;
  // The header line the writer stopped at, exactly as read, or "<end>".
  const char* left;
};

class Krb5ConfSectionTest : public Krb5ConfTest, public ::testing::WithParamInterface<SectionCase> {};

const std::string LIB_ADDED_AFTER_REALM_ENC =
    " dns_lookup_realm = true\n dns_lookup_kdc = true\n passwd_check_s_address = false\n noaddresses = true\n"
    " udp_preference_limit = 1\n ccache_type = 3\n kdc_timesync = 0\n allow_weak_crypto = true\n";

// Relations missing from [libdefaults] and [domain_realm] are written ahead of the existing lines,
// while those already there change in place. Encryption lists are merged unless the strict setting
// is on: "des rc4-hmac" becomes "des rc4-hmac aes256-cts", or "aes256-cts rc4-hmac" when strict. A
// realm in the record has its block's relations replaced, a realm name in other case is left
// alone, and a block without its closing brace gets one.
const SectionCase SECTION_CASES[] = {
    {"LibdefaultsKeepsPrefixAndMerges", updateLibDefaultsSection, "",
     "# keep\n  Default_Realm=OLD\nDEFAULT_TGS_ENCTYPES = des rc4-hmac\nforwardable = true\n use_tcp_only = yes\n"
     "[realms]\n",
     " default_tkt_enctypes = aes256-cts rc4-hmac\n permitted_enctypes = aes256-cts rc4-hmac\n"
     " dns_lookup_realm = true\n dns_lookup_kdc = true\n passwd_check_s_address = false\n noaddresses = true\n"
     " udp_preference_limit = 1\n ccache_type = 3\n kdc_timesync = 0\n allow_weak_crypto = true\n"
     "# keep\n  Default_Realm=SAMDOM.TEST\nDEFAULT_TGS_ENCTYPES = des rc4-hmac aes256-cts\nforwardable = true\n",
     "[realms]"},
    {"LibdefaultsStrictAndSettings", updateLibDefaultsSection,
     "kelvard.krb5.tkt.encryption.types.strict: yes\nkelvard.krb5.conf.domain_realm: Other.Realm\n"
     "krb5.forcetcp: no\nkrb5.cache.type: KCM\nkrb5.conf.k5login.directory: /etc/k5\n",
     "default_realm = X\ndefault_tgs_enctypes = des\nk5login_directory = /old\nkcm_socket = /old\n"
     " [indented]\n",
     " default_tkt_enctypes = aes256-cts rc4-hmac\n permitted_enctypes = aes256-cts rc4-hmac\n"
     " dns_lookup_realm = true\n dns_lookup_kdc = true\n passwd_check_s_address = false\n noaddresses = true\n"
     " udp_preference_limit = 1465\n ccache_type = 3\n kdc_timesync = 0\n default_ccache_name = KCM:%{uid}\n"
     " allow_weak_crypto = true\n"
     "default_realm = Other.Realm\ndefault_tgs_enctypes = aes256-cts rc4-hmac\nk5login_directory = /etc/k5\n"
     " [indented]\n",
     "<end>"},
    {"LibdefaultsCcacheDir", updateLibDefaultsSection,
     "kelvard.krb5.ccache.dir: /var/cache/k\nkrb5.use.dns.lookup.kdc: false\n", "default_ccache_name = FILE:/x\n",
     " default_realm = SAMDOM.TEST\n default_tgs_enctypes = aes256-cts rc4-hmac\n"
     " default_tkt_enctypes = aes256-cts rc4-hmac\n permitted_enctypes = aes256-cts rc4-hmac\n"
     " dns_lookup_realm = true\n dns_lookup_kdc = false\n passwd_check_s_address = false\n noaddresses = true\n"
     " udp_preference_limit = 1\n ccache_type = 3\n kdc_timesync = 0\n allow_weak_crypto = true\n"
     "default_ccache_name = FILE:/var/cache/k/krb5cc_%{uid}\n",
     "<end>"},
    {"DomainRealmRewritesAndAdds", updateDomainRealmSection, "",
     "# c\n  samdom.test=OLD\nWS01.SAMDOM.TEST = SAMDOM.TEST\nother.test = OTHER.TEST\nnoequals\n  [realms]\n",
     " .samdom.test = SAMDOM.TEST\n dc1.samdom.test = SAMDOM.TEST\n ws01.samdom.test = SAMDOM.TEST\n"
     "# c\n samdom.test = SAMDOM.TEST\nWS01.SAMDOM.TEST = SAMDOM.TEST\nother.test = OTHER.TEST\nnoequals\n",
     "  [realms]"},
    {"DomainRealmStrict", updateDomainRealmSection, "kelvard.krb5.conf.domain_realm.strict: TRUE\n",
     "stale.test = samdom.test \nWS01.SAMDOM.TEST=SAMDOM.TEST\nother.test = OTHER.TEST\n",
     " .samdom.test = SAMDOM.TEST\n dc1.samdom.test = SAMDOM.TEST\n samdom.test = SAMDOM.TEST\n"
     " ws01.samdom.test = SAMDOM.TEST\nother.test = OTHER.TEST\n",
     "<end>"},
    {"RealmsReplaceKeepOthersAddLowerCase", updateRealmSection, "",
     "# r\nsamdom.test = {\n kdc = x\n}\nSAMDOM.TEST = {\n# inside\n kdc = old:88\n admin_server = old\n}\n"
     "OTHER = {\n kdc = [2001:db8::1]:88\n}\n= {\n[domain_realm]\n",
     "# r\nsamdom.test = {\n kdc = x\n}\nSAMDOM.TEST = {\n# inside\n kdc = dc1.samdom.test:88\n"
     " master_kdc = dc1.samdom.test:88\n kpasswd = dc1.samdom.test:464\n kpasswd_server = dc1.samdom.test:464\n}\n"
     "OTHER = {\n kdc = [2001:db8::1]:88\n}\n= {\n",
     "[domain_realm]"},
    {"RealmsUnclosedAndAdminServer", updateRealmSection, "kelvard.krb5.conf.realm.admin_server: yes\n",
     "SAMDOM.TEST = {\n kdc = old\n",
     "SAMDOM.TEST = {\n kdc = dc1.samdom.test:88\n master_kdc = dc1.samdom.test:88\n kpasswd = dc1.samdom.test:464\n"
     " kpasswd_server = dc1.samdom.test:464\n admin_server = dc1.samdom.test:749\n}\n",
     "<end>"},
    {"RealmsUnclosedBeforeHeader", updateRealmSection, "", "SAMDOM.TEST = {\n kdc = old\n[logging]\n",
     "SAMDOM.TEST = {\n kdc = dc1.samdom.test:88\n master_kdc = dc1.samdom.test:88\n kpasswd = dc1.samdom.test:464\n"
     " kpasswd_server = dc1.samdom.test:464\n}\n",
     "[logging]"},
    {"RealmsCopiedUnclosedBeforeHeader", updateRealmSection, "", "KEEP = {\n kdc = k\n  [logging]\n",
     "SAMDOM.TEST = {\n kdc = dc1.samdom.test:88\n master_kdc = dc1.samdom.test:88\n kpasswd = dc1.samdom.test:464\n"
     " kpasswd_server = dc1.samdom.test:464\n}\nKEEP = {\n kdc = k\n}\n",
     "  [logging]"},
    {"PluginsUnclosedBeforeHeader", updatePluginSection, "", "ccselect = {\n module = m\n[x]\n",
     "ccselect = {\n module = m\n disable = k5identity\n disable = realm\n}\n", "[x]"},
    {"PluginsOtherUnclosedAtEnd", updatePluginSection, "krb5.conf.plugins.ccselect.disable: false\n",
     "hostrealm = {\n module = x\n", "hostrealm = {\n module = x\n}\n", "<end>"},
    {"PluginsMovesDisableLines", updatePluginSection, "",
     "# p\nccselect = {\n disable = realm\n disable = REALM\n disable = k5identity }\nhostrealm = {\n module = x\n}\n",
     "# p\nccselect = {\n disable = REALM\n disable = k5identity\n disable = realm\n}\nhostrealm = {\n module = x\n}\n",
     "<end>"},
    {"PluginsAppendsBlock", updatePluginSection, "", "hostrealm = {\n}\n [x]\n[next]\n",
     "hostrealm = {\n}\n [x]\nccselect = {\n disable = k5identity\n disable = realm\n}\n", "[next]"},
    {"PluginsEnabled", updatePluginSection, "krb5.conf.plugins.ccselect.disable: false\n",
     "ccselect = {\n disable = realm\n module = m\n}\n", "ccselect = {\n module = m\n}\n", "<end>"},
    {"PluginsOtherCaseCopied", updatePluginSection, "krb5.conf.plugins.ccselect.disable: false\n",
     "CCSELECT = {\n disable = realm\n}\n", "CCSELECT = {\n disable = realm\n}\n", "<end>"},
};

TEST_P(Krb5ConfSectionTest, Writes) {
  const SectionCase& c = GetParam();
  configure(c.settings);
  Krb5ConfEditor e = editor();
  std::string left;
  // The writers differ in what ends a section. An indented header such as "  [realms]" stops the
  // domain and realm writers, but the libdefaults and plugin writers copy it as content and go on.
  EXPECT_EQ(c.expected, run(c.writer, e, c.body, &left));
  // The driver needs the stopping line to continue with the next section, so it must come back
  // with its leading blanks.
  EXPECT_EQ(c.left, left);
}

INSTANTIATE_TEST_SUITE_P(Tables, Krb5ConfSectionTest, ::testing::ValuesIn(SECTION_CASES),
                         [](const ::testing::TestParamInfo<SectionCase>& i) { return std::string(i.param.name); });

// Extra servers without a full server list update an existing block and do not replace it. The
// four lines for dc2.trust.test go to the front, the old kdc line for that server is dropped, and
// the other relations follow in their old order. The comment inside the block is lost, and the
// kpasswd line spelled DC2 stays.
TEST_F(Krb5ConfTest, PartialRealmUpdateMovesSwitchedServersToFront) {
  Krb5ConfEditor e;
  e.addRealmExtraServers({{"trust.test", {"dc2.trust.test"}}});
  const std::string out = run(updateRealmSection, e,
                              "TRUST.TEST = {\n# gone\n kdc = dc1.trust.test:88\n kdc = dc2.trust.test:88\n"
                              " kpasswd = DC2.trust.test:464\n default_domain = trust.test\n}\n");
  EXPECT_EQ(
      "TRUST.TEST = {\n kdc = dc2.trust.test:88\n master_kdc = dc2.trust.test:88\n kpasswd = dc2.trust.test:464\n"
      " kpasswd_server = dc2.trust.test:464\n kdc = dc1.trust.test:88\n kpasswd = DC2.trust.test:464\n"
      " default_domain = trust.test\n}\n",
      out);
  EXPECT_TRUE(logged("DEBUG kdc server dc2.trust.test already listed in realm TRUST.TEST, move to front"));
  // Without a block nothing goes to [realms].
  Krb5ConfEditor f;
  f.addRealmExtraServers({{"trust.test", {"dc2.trust.test"}}});
  EXPECT_EQ("", run(updateRealmSection, f, ""));
}

TEST_F(Krb5ConfTest, UnsafeNamesAreSkipped) {
  Krb5ConfEditor e;
  // A line break in a name would begin a new line in the file, and here even a new section. Braces
  // and equals signs would change the structure in the same way, so the whole entry is refused.
  e.addRealmHost("samdom.test", "evil\n[libdefaults]", false, true);
  e.addRealmHost("samdom.test", "a{b", false, true);
  e.addRealmHost("bad}realm", "host.test", false, true);
  e.addRealmHost("samdom.test", "k=v", false, true);
  e.addRealmExtraServers({{"x.test", {"h\tx"}}});
  e.setDomainRealm("ok.test", "REALM ]");
  // A refused entry must leave no trace in either map. Keeping the domain entry without its
  // server, or the reverse, would still write the bad name to the file.
  EXPECT_TRUE(e.domainRealmMap.empty());
  EXPECT_TRUE(e.realmKdcMap.empty());
  EXPECT_TRUE(e.realmExtraKdcMap.empty());
  EXPECT_EQ("", e.defaultRealm);
  // The line break is logged as a backslash and an n, so the entry stays on one log line.
  EXPECT_TRUE(logged("WARN Skipping unsafe Kerberos configuration entry evil\\n[libdefaults] for realm SAMDOM.TEST"))
      << log_testing::joined(lines());
  // Blanks inside a realm name are accepted, so "REALM ]" above was refused for its bracket.
  e.addRealmHost("REALM WITH BLANK", "ok.test", false, false);
  EXPECT_EQ("REALM WITH BLANK", e.domainRealmMap["ok.test"]);
}

// ---- driver and install

TEST_F(Krb5ConfHostTest, FreshFileHasFourSectionsInOrder) {
  update();
  EXPECT_EQ(FRESH_LIBDEFAULTS + FRESH_REST, vorn_test::readFile(m_conf));
  EXPECT_EQ("", vorn_test::readFile(m_conf + ".1"));
  EXPECT_TRUE(logged("INFO Wrote " + m_conf)) << log_testing::joined(lines());
  // One lookup for the one domain, with 0x1 as its flags when the any-site setting is absent.
  EXPECT_EQ(std::vector<unsigned>{0x1u}, m_flags);
  struct stat st;
  ASSERT_EQ(0, ::stat(m_conf.c_str(), &st));
  // The mask keeps the special bits as well as the permissions, so a stray setuid or sticky bit
  // would fail the check.
  EXPECT_EQ(0644u, st.st_mode & 07777);
  // The text is first written to a ".tmp" file beside the target, and a finished install must not
  // leave it behind.
  EXPECT_NE(0, ::access((m_conf + ".tmp").c_str(), F_OK));
}

TEST_F(Krb5ConfHostTest, ExistingContentKeptByteForByte) {
  // The indented [libdefaults] does not count as a header, so a new section of that name is
  // expected at the end. The last line has no newline, which tests that the text added after it
  // starts on a line of its own.
  const std::string before =
      "# top comment\n\nincludedir /etc/krb5.conf.d/\n[appdefaults]\n pam = {\n  forwardable = true\n }\n"
      "[logging]\n default = FILE:/var/log/krb5.log\n"
      " [libdefaults]\n"
      "[capaths]\n A.TEST = {\n  B.TEST = .\n }\n"
      "[realms] # comment\nKEEP.TEST = {\n kdc = k:88\n}";
  vorn_test::writeFile(m_conf, before);
  configure("krb5.conf.plugins.ccselect.disable: no\nkelvard.krb5.conf.domain_realm.anysite: yes\n");
  update();
  const std::string after = vorn_test::readFile(m_conf);
  // Sections already present are updated where they stand, and missing ones are appended in the
  // usual order. The new realm goes in front of KEEP.TEST, and no [plugins] appears because its
  // setting is off.
  const std::string expected =
      "# top comment\n\nincludedir /etc/krb5.conf.d/\n[appdefaults]\n pam = {\n  forwardable = true\n }\n"
      "[logging]\n default = FILE:/var/log/krb5.log\n"
      " [libdefaults]\n"
      "[capaths]\n A.TEST = {\n  B.TEST = .\n }\n"
      "[realms] # comment\n"
      "SAMDOM.TEST = {\n kdc = dc1.samdom.test:88\n master_kdc = dc1.samdom.test:88\n kpasswd = dc1.samdom.test:464\n"
      " kpasswd_server = dc1.samdom.test:464\n}\n"
      "KEEP.TEST = {\n kdc = k:88\n}\n" +
      FRESH_LIBDEFAULTS +
      "[domain_realm]\n .samdom.test = SAMDOM.TEST\n dc1.samdom.test = SAMDOM.TEST\n samdom.test = SAMDOM.TEST\n"
      " ws01.samdom.test = SAMDOM.TEST\n";
  EXPECT_EQ(expected, after);
  EXPECT_EQ(before, vorn_test::readFile(m_conf + ".1"));
  // The any-site setting adds 0x80 to the usual 0x1.
  EXPECT_EQ(std::vector<unsigned>{0x81u}, m_flags);
}

TEST_F(Krb5ConfHostTest, SecondUpdateIdenticalThirdReplacesOlderBackup) {
  update();
  const std::string first = vorn_test::readFile(m_conf);
  // The first install has already made ".1", so this one fills the free name ".2" with the text it
  // replaces.
  update();
  EXPECT_EQ(first, vorn_test::readFile(m_conf));
  EXPECT_EQ(first, vorn_test::readFile(m_conf + ".2"));
  EXPECT_EQ("", vorn_test::readFile(m_conf + ".1"));
  struct stat s1, s2;
  ASSERT_EQ(0, ::stat((m_conf + ".1").c_str(), &s1));
  ASSERT_EQ(0, ::stat((m_conf + ".2").c_str(), &s2));
  // With both names taken, the backup with the older change time is reused. Times are compared in
  // whole seconds here, and on a tie the test expects ".1".
  const std::string older = s2.st_ctime < s1.st_ctime ? ".2" : ".1";
  const std::string kept = older == ".1" ? ".2" : ".1";
  const std::string keptText = vorn_test::readFile(m_conf + kept);
  update();
  EXPECT_EQ(first, vorn_test::readFile(m_conf + older));
  // The newer backup must survive the third update, so that one earlier state is still there
  // besides the one just saved.
  EXPECT_EQ(keptText, vorn_test::readFile(m_conf + kept));
}

TEST_F(Krb5ConfHostTest, AutoEditOffLeavesFileAlone) {
  // Three spellings that turn editing off, in differing case. The file does not exist at the
  // start, so its absence afterwards shows that nothing was written.
  for (const char* value : {"No", "FALSE", "0"}) {
    configure(std::string("kelvard.krb5.autoedit: ") + value + "\n");
    update();
    EXPECT_NE(0, ::access(m_conf.c_str(), F_OK)) << value;
  }
  EXPECT_TRUE(logged("DEBUG krb5.conf file is not being edited because kelvard.krb5.autoedit is set to false."));
  // A value that is not recognised counts as the default, which is to edit.
  configure("kelvard.krb5.autoedit: maybe\n");
  update();
  EXPECT_EQ(0, ::access(m_conf.c_str(), F_OK));
}

TEST_F(Krb5ConfHostTest, KdcFailuresAndPreferredKdc) {
  // The lookup returns dc2, dc1, dc2 and the preferred server is DC1. The preferred one is matched
  // without regard to case and goes first, and the repeat is dropped, which leaves dc1 and then
  // dc2.
  m_kdcs["samdom.test"] = {"dc2.samdom.test", "dc1.samdom.test", "dc2.samdom.test"};
  m_kdcs["empty.test"] = {};
  // One domain works, one has no servers and one makes the lookup throw. The failures cost a
  // warning each and must not stop the first domain from being written.
  updateKrb5Conf("ws01.samdom.test", "samdom.test", "DC1.samdom.test",
                 {{"samdom.test", "S"}, {"empty.test", "S"}, {"gone.test", "SITE9"}}, nullptr, nullptr);
  const std::string out = vorn_test::readFile(m_conf);
  EXPECT_NE(std::string::npos, out.find("SAMDOM.TEST = {\n kdc = dc1.samdom.test:88\n"));
  EXPECT_NE(std::string::npos, out.find(" kpasswd_server = dc1.samdom.test:464\n kdc = dc2.samdom.test:88\n"));
  // A domain without servers gets no realm block at all, not an empty one.
  EXPECT_EQ(std::string::npos, out.find("EMPTY.TEST = {"));
  EXPECT_TRUE(logged("WARN Can not get KDC for the domain 'empty.test'"));
  EXPECT_TRUE(logged("WARN Problem updating krb5.conf file with information about domain 'gone.test' in site "
                     "'SITE9': no such domain (continuing with other domain/sites)"));
}

TEST_F(Krb5ConfHostTest, DomainRealmSourcesInOrder) {
  // Each line gives a realm and then its domains, separated by semicolons. Blanks around a domain
  // are trimmed and empty items skipped, so the first line yields a.test and b.test. Lines without
  // an equals sign, a realm or a domain add nothing.
  vorn_test::writeFile(m_domainRealm,
                       "Other Realm = a.test; B.test ;;\t\nnoequals\n=x.test\nEND=\nlast.test=host.test\n", 0644);
  // The UPN suffixes are applied after the file. The file maps host.test to LAST.TEST, and this
  // entry changes it to FOREST.TEST.
  vorn::AltUpnMap altUpn{{"forest.test", {"Upn.example", "host.test"}}};
  std::map<std::string, std::list<std::string>> switched{{"samdom.test", {"dc9.samdom.test"}}};
  update("samdom.test", &altUpn, &switched);
  const std::string out = vorn_test::readFile(m_conf);
  // The realm text before the equals sign is put in upper case but not trimmed, hence the blank
  // after OTHER REALM. The switched server dc9 also gets its domain entry.
  EXPECT_NE(std::string::npos,
            out.find("[domain_realm]\n .samdom.test = SAMDOM.TEST\n a.test = OTHER REALM \n b.test = OTHER REALM \n"
                     " dc1.samdom.test = SAMDOM.TEST\n dc9.samdom.test = SAMDOM.TEST\n host.test = FOREST.TEST\n"
                     " samdom.test = SAMDOM.TEST\n upn.example = FOREST.TEST\n ws01.samdom.test = SAMDOM.TEST\n"))
      << out;
  EXPECT_TRUE(logged("DEBUG realm name Other Realm ="));
}

struct TrustCase {
  const char* name;
  int kind;  // 0 world-writable, 1 symlink, 2 not root-owned
  const char* expected;
};

class Krb5ConfTrustTest : public Krb5ConfTest, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(Krb5ConfTrustTest, UntrustedDomainRealmFileIsNotRead) {
  const TrustCase& c = GetParam();
  // The link's target is an ordinary file with mode 0644, so in the symlink case the link is the
  // one thing that can cause the refusal.
  const std::string real = m_dir.file("real");
  vorn_test::writeFile(real, "EVIL.TEST=samdom.test\n", 0644);
  if (c.kind == 0) {
    vorn_test::writeFile(m_domainRealm, "EVIL.TEST=samdom.test\n", 0666);
    // The umask may have removed write bits when the file was created, so the mode is set again
    // explicitly.
    ASSERT_EQ(0, ::chmod(m_domainRealm.c_str(), 0666));
  } else if (c.kind == 1) {
    ASSERT_EQ(0, ::symlink(real.c_str(), m_domainRealm.c_str()));
  } else {
    vorn_test::writeFile(m_domainRealm, "EVIL.TEST=samdom.test\n", 0644);
    ASSERT_EQ(0, ::chown(m_domainRealm.c_str(), 1000, 1000));
  }
  Krb5ConfEditor e = editor();
  updateDomainRealmFromReg(e);
  // Reading the file would have changed this entry to EVIL.TEST, so the old value shows that its
  // content was not used.
  EXPECT_EQ("SAMDOM.TEST", e.domainRealmMap["samdom.test"]);
  EXPECT_TRUE(logged(withPath(c.expected, m_domainRealm))) << log_testing::joined(lines());
}

// Each reason has its own message, and the symlink one is logged at INFO while the other two are
// warnings. The path is filled in when the test runs, as the scratch directory is not known here.
const TrustCase TRUST_CASES[] = {
    {"WorldWritable", 0,
     "WARN domain_realm file [%s] is world writable. Skip reading. Please ensure the file is not world writable to "
     "enhance security."},
    {"Symlink", 1, "INFO domain_realm file [%s] is symlink. Skip reading. Please ensure the file is not symlink"},
    {"NotRootOwned", 2,
     "WARN domain_realm file [%s] is not owned by root. Skip reading. Please change its owner to root to enhance "
     "security."},
};

INSTANTIATE_TEST_SUITE_P(Tables, Krb5ConfTrustTest, ::testing::ValuesIn(TRUST_CASES),
                         [](const ::testing::TestParamInfo<TrustCase>& i) { return std::string(i.param.name); });

TEST(Krb5ConfText, FileSecurityErrorText) {
  EXPECT_EQ("/x is a symlink.", fileSecurityErrorText("/x", 5));
  EXPECT_EQ("/x has other security issues.", fileSecurityErrorText("/x", 7));
}

TEST_F(Krb5ConfHostTest, ConcurrentUpdatesAreSerialisedAndKeepTheUmask) {
  // The umask belongs to the whole process, so threads that change and restore it without a common
  // lock could leave a wrong value behind. A known 022 makes that visible.
  const mode_t before = ::umask(022);
  std::vector<std::unique_ptr<log_testing::Runner>> runners;
  // Four threads with five updates each give 20 installs that compete for the same temporary file
  // and the same two backups.
  for (int t = 0; t < 4; ++t)
    runners.emplace_back(new log_testing::Runner([this] {
      for (int i = 0; i < 5; ++i) update();
    }));
  // The runners are destroyed before the checks, which need the updates to be finished.
  runners.clear();
  // The call returns the current mask while it puts the old one back, so check and clean-up are
  // one step.
  EXPECT_EQ(022u, ::umask(before));
  EXPECT_EQ(FRESH_LIBDEFAULTS + FRESH_REST, vorn_test::readFile(m_conf));
  // Each update writes the same text, so a backup made from a half-written file would show up as a
  // difference.
  EXPECT_EQ(FRESH_LIBDEFAULTS + FRESH_REST, vorn_test::readFile(m_conf + ".2"));
  EXPECT_NE(0, ::access((m_conf + ".tmp").c_str(), F_OK));
}

// ---- the writer killed at each step of the install

TEST_F(Krb5ConfHostTest, KilledWriterLeavesCompleteFile) {
  // [logging] is not a section the writer manages, so a finished update must equal this text
  // followed by the fresh sections.
  const std::string old = "# old\n[logging]\n x = y\n";
  // The names are those the writer passes to its step hook. The order matches the install:
  // temporary file, backup, then the change of the target itself.
  for (const char* stepName : {"tmp-written", "backup-made", "installed"}) {
    vorn_test::writeFile(m_conf, old);
    ::unlink((m_conf + ".1").c_str());
    ::unlink((m_conf + ".2").c_str());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string target = stepName;
      // The kill signal cannot be caught, so no destructor or exit handler gets to tidy up, much
      // as in a sudden crash.
      setKrb5ConfStepHook([target](const char* s) {
        if (target == s) ::raise(SIGKILL);
      });
      update();
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // If the hook was not called with this step's name, the child exits normally with 3 and the
    // test stops here.
    ASSERT_TRUE(WIFSIGNALED(status)) << stepName;
    const std::string now = vorn_test::readFile(m_conf);
    const std::string fresh = old + FRESH_LIBDEFAULTS + FRESH_REST;
    EXPECT_TRUE(now == old || now == fresh) << stepName << ":\n" << now;
    // The target changes in a single step: a writer killed after the temporary file or the backup
    // leaves the old text, and one killed after the install leaves the new text.
    EXPECT_EQ(std::string(stepName) == "installed" ? fresh : old, now) << stepName;
    // MIT reads what the path names.
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    krb5_context ctx = nullptr;
    EXPECT_EQ(0, krb5_init_context(&ctx)) << stepName;
    if (ctx) krb5_free_context(ctx);
    ::unsetenv("KRB5_CONFIG");
  }
}

// ---- MIT's profile reads the relations back

struct ProfileDeleter {
  // krb5_get_profile hands the caller a profile of its own, which has to be released apart from
  // the context.
  void operator()(_profile_t* p) const { profile_release(p); }
};
struct ContextDeleter {
  void operator()(krb5_context c) const { krb5_free_context(c); }
};

// Takes the path to a relation, such as realms, SAMDOM.TEST, kdc, and returns its values in file
// order. A relation that cannot be read gives an empty vector. The names are passed by value
// because a terminator is added to them.
std::vector<std::string> profileValues(profile_t profile, std::vector<const char*> names) {
  // The library reads the names up to a null pointer.
  names.push_back(nullptr);
  char** values = nullptr;
  std::vector<std::string> out;
  if (profile_get_values(profile, names.data(), &values) != 0) return out;
  for (char** v = values; *v; ++v) out.push_back(*v);
  // The strings were copied into the vector, so the library's list can be freed here.
  profile_free_list(values);
  return out;
}

TEST_F(Krb5ConfHostTest, MitProfileReadsTheRelations) {
  m_kdcs["samdom.test"] = {"dc1.samdom.test", "dc2.samdom.test"};
  // With forced TCP off, the configured limit of 1200 is written in place of the 1 that a default
  // configuration gives.
  configure("krb5.forcetcp: no\nkrb5.udp.preference.limit: 1200\n");
  update();
  ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
  krb5_context raw = nullptr;
  ASSERT_EQ(0, krb5_init_context(&raw));
  std::unique_ptr<_krb5_context, ContextDeleter> ctx(raw);
  profile_t rawProfile = nullptr;
  ASSERT_EQ(0, krb5_get_profile(ctx.get(), &rawProfile));
  // Declared after the context, so it is destroyed first.
  std::unique_ptr<_profile_t, ProfileDeleter> profile(rawProfile);
  ::unsetenv("KRB5_CONFIG");
  // The order matters as well as the content, since the first server listed is the first choice.
  EXPECT_EQ((std::vector<std::string>{"dc1.samdom.test:88", "dc2.samdom.test:88"}),
            profileValues(profile.get(), {"realms", "SAMDOM.TEST", "kdc"}));
  EXPECT_EQ((std::vector<std::string>{"dc1.samdom.test:464", "dc2.samdom.test:464"}),
            profileValues(profile.get(), {"realms", "SAMDOM.TEST", "kpasswd_server"}));
  EXPECT_EQ((std::vector<std::string>{"dc1.samdom.test:88", "dc2.samdom.test:88"}),
            profileValues(profile.get(), {"realms", "SAMDOM.TEST", "master_kdc"}));
  EXPECT_EQ(std::vector<std::string>{"1200"}, profileValues(profile.get(), {"libdefaults", "udp_preference_limit"}));
  EXPECT_EQ((std::vector<std::string>{"k5identity", "realm"}),
            profileValues(profile.get(), {"plugins", "ccselect", "disable"}));
  EXPECT_EQ(std::vector<std::string>{"SAMDOM.TEST"}, profileValues(profile.get(), {"domain_realm", ".samdom.test"}));
}

// ---- the custom merge

struct MergeCase {
  const char* name;
  const char* file;
  const char* custom;
  const char* expected;
  // An empty text means that the row expects no particular log line.
  const char* log;
};

class Krb5ConfMergeTest : public Krb5ConfTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(Krb5ConfMergeTest, Merges) {
  const MergeCase& c = GetParam();
  const std::string custom = m_dir.file("custom.conf");
  vorn_test::writeFile(custom, c.custom, 0644);
  configure("kelvard.krb5.conf.file.custom: file:" + custom + "\n");
  vorn_test::writeFile(m_conf, c.file);
  Krb5ConfEditor e = editor();
  // Calls the merge directly, without the main writer, so the result depends on nothing but the
  // two files and the record.
  updateKrb5ConfCustom(e, m_conf, "file:" + custom);
  EXPECT_EQ(c.expected, vorn_test::readFile(m_conf));
  if (*c.log) {
    EXPECT_TRUE(logged(c.log)) << log_testing::joined(lines());
  }
}

// In [libdefaults] and inside a realm, a relation the file already has wins, and the custom one is
// skipped with a warning. New relations go to the end of their section or block, and repeated ones
// are all kept, as with the two rdns lines. For [logging] the custom body replaces the old one, so
// an empty body empties the section. A realm block left open in the custom file is closed.
const MergeCase MERGE_CASES[] = {
    {"LibdefaultsConflictAndMalformed", "[libdefaults]\n default_realm = SAMDOM.TEST\n# c\n[x]\n",
     "[libdefaults]\ndefault_realm = OTHER\nbareword\nrdns = false\nrdns = true\n",
     "[libdefaults]\n default_realm = SAMDOM.TEST\n# c\n rdns = false\n rdns = true\n[x]\n",
     "WARN Skip conflicting keyword default_realm = OTHER in [libdefaults] in custom krb5.conf."},
    {"MalformedLogged", "[libdefaults]\n", "[libdefaults]\nbareword\n", "[libdefaults]\n",
     "WARN Malformed line detected in custom krb5.conf: bareword"},
    {"RealmMergedAndAdded",
     "[realms]\nSAMDOM.TEST = {\n kdc = dc1:88\n}\nOTHER.TEST = {\n kdc = o:88\n}\n",
     "[realms]\nSAMDOM.TEST = {\nkdc = evil:88\ndefault_domain = samdom.test\nnokeyword\n}\nNEW.TEST = {\nkdc = n:88\n"
     "[logging]\ndefault = SYSLOG\n",
     "[realms]\nSAMDOM.TEST = {\n kdc = dc1:88\n default_domain = samdom.test\n}\nOTHER.TEST = {\n kdc = o:88\n}\n"
     "NEW.TEST = {\n kdc = n:88\n}\n[logging]\ndefault = SYSLOG\n",
     "WARN Skip conflicting keyword kdc = evil:88 in realm SAMDOM.TEST in [realms] in custom krb5.conf."},
    {"KdcAppendedAndSectionsKeptWithoutHeader",
     "[logging]\n old = 1\n[plugins]\nccselect = {\n disable = realm\n}\n[capaths]\n",
     "[kdc]\nkdc_ports = 88\n[capaths]\n",
     "[logging]\n old = 1\n[plugins]\nccselect = {\n disable = realm\n}\n[capaths]\n[kdc]\nkdc_ports = 88\n", ""},
    {"EmptyCustomSectionEmptiesIt", "[logging]\n old = 1\n[appdefaults]\n a = b\n", "[logging]\n[kdc]\n",
     "[logging]\n[appdefaults]\n a = b\n[kdc]\n", ""},
    {"UpperCaseCustomHeaderNotFound", "[LOGGING]\n old = 1\n", "[LOGGING]\nnew = 2\n[logging]\n",
     "[LOGGING]\n", ""},
};

INSTANTIATE_TEST_SUITE_P(Tables, Krb5ConfMergeTest, ::testing::ValuesIn(MERGE_CASES),
                         [](const ::testing::TestParamInfo<MergeCase>& i) { return std::string(i.param.name); });

TEST_F(Krb5ConfTest, MergeWithoutCustomLinesChangesNothing) {
  vorn_test::writeFile(m_conf, "[libdefaults]\n");
  const std::string custom = m_dir.file("custom.conf");
  vorn_test::writeFile(custom, "[libdefaults]\nrdns = false\n", 0666);
  // Set again because the umask may have cut the mode. A custom file that others can write to is
  // refused, and the merge then has no lines to work with.
  ASSERT_EQ(0, ::chmod(custom.c_str(), 0666));
  configure("kelvard.krb5.conf.file.custom: file:" + custom + "\n");
  Krb5ConfEditor e = editor();
  updateKrb5ConfCustom(e, m_conf, "file:" + custom);
  EXPECT_EQ("[libdefaults]\n", vorn_test::readFile(m_conf));
  EXPECT_TRUE(logged("WARN Cannot read the specified custom krb5.conf: file:" + custom +
                     ". Please check if the file exists, is not empty and is root-owned."));
}

// A realm only the custom file has is copied with its blank line, and MIT's
// profile parser reads both realms from the result.
TEST_F(Krb5ConfTest, AddedRealmKeepsItsBlankLineAndMitReadsIt) {
  vorn_test::writeFile(m_conf,
                       "[libdefaults]\n default_realm = SAMDOM.TEST\n[realms]\nSAMDOM.TEST = {\n"
                       " kdc = dc1.samdom.test\n}\n");
  Krb5ConfEditor e = editor();
  // The lines are passed in directly, without a custom file on disk. An added relation gets one
  // more leading blank, so " kdc" becomes "  kdc", while empty lines stay empty.
  updateKrb5ConfCustomLines(e, m_conf, {"[realms]", "OTHER.TEST = {", "", " kdc = dc2.other.test", "", "}"},
                            "file:custom");
  EXPECT_EQ(
      "[libdefaults]\n default_realm = SAMDOM.TEST\n[realms]\nSAMDOM.TEST = {\n kdc = dc1.samdom.test\n}\n"
      "OTHER.TEST = {\n\n  kdc = dc2.other.test\n\n}\n",
      vorn_test::readFile(m_conf));

  ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
  krb5_context raw = nullptr;
  // The result is kept so that KRB5_CONFIG can be unset before the assertion, which would
  // otherwise leave the variable set for later tests.
  const krb5_error_code rc = krb5_init_context(&raw);
  ::unsetenv("KRB5_CONFIG");
  ASSERT_EQ(0, rc);
  std::unique_ptr<_krb5_context, ContextDeleter> ctx(raw);
  profile_t rawProfile = nullptr;
  ASSERT_EQ(0, krb5_get_profile(ctx.get(), &rawProfile));
  std::unique_ptr<_profile_t, ProfileDeleter> profile(rawProfile);
  EXPECT_EQ(std::vector<std::string>{"dc2.other.test"}, profileValues(profile.get(), {"realms", "OTHER.TEST", "kdc"}));
  EXPECT_EQ(std::vector<std::string>{"dc1.samdom.test"},
            profileValues(profile.get(), {"realms", "SAMDOM.TEST", "kdc"}));
  EXPECT_EQ(std::vector<std::string>{"SAMDOM.TEST"}, profileValues(profile.get(), {"libdefaults", "default_realm"}));
}

TEST_F(Krb5ConfHostTest, UpdateMergesCustomFileLast) {
  const std::string custom = m_dir.file("custom.conf");
  vorn_test::writeFile(custom, "[libdefaults]\nrdns = false\n", 0644);
  configure("kelvard.krb5.conf.file.custom: file:" + custom + "\n");
  update();
  // The custom relation ends up at the end of [libdefaults], after the relations the main writer
  // produced, so it is expected between the two constants.
  EXPECT_EQ(FRESH_LIBDEFAULTS + " rdns = false\n" + FRESH_REST, vorn_test::readFile(m_conf));
  // Two installs: the main writer's and the merge's.
  EXPECT_EQ("", vorn_test::readFile(m_conf + ".1"));
  // The merge's install saves the file it found, which is the main writer's complete result
  // without the custom line.
  EXPECT_EQ(FRESH_LIBDEFAULTS + FRESH_REST, vorn_test::readFile(m_conf + ".2"));
}

// ---- directory checks on real directories

struct DirCase {
  const char* name;
  int kind;  // 0 dir, 1 symlink to dir, 2 regular file
  mode_t mode;
  uid_t owner;
  // The ccache check wants a root-owned real directory that is world writable and sticky. The KCM
  // check wants a root-owned parent that group and others cannot write to. The two exclude each
  // other, so no row expects both to pass.
  bool ccacheOk;
  const char* ccacheLog;  // %s: the path
  bool kcmOk;
  const char* kcmLog;  // %s: the parent
};

class Krb5DirTest : public Krb5ConfTest, public ::testing::WithParamInterface<DirCase> {};

TEST_P(Krb5DirTest, ChecksDirectory) {
  const DirCase& c = GetParam();
  const std::string path = m_dir.file("d");
  if (c.kind == 2) {
    vorn_test::writeFile(path, "", c.mode);
  } else {
    // For the symlink row the real directory has an acceptable mode, so the link alone must cause
    // the refusal.
    const std::string real = c.kind == 1 ? m_dir.file("real") : path;
    ASSERT_EQ(0, ::mkdir(real.c_str(), 0700));
    // mkdir applies the umask, so modes such as 0777 and 01777 have to be set in a second step.
    ASSERT_EQ(0, ::chmod(real.c_str(), c.mode));
    if (c.kind == 1) {
      ASSERT_EQ(0, ::symlink(real.c_str(), path.c_str()));
    }
  }
  // Changes the owner of the path itself, even when it is a symlink, and not of the directory it
  // points to.
  ASSERT_EQ(0, ::lchown(path.c_str(), c.owner, c.owner));
  EXPECT_EQ(c.ccacheOk, IsKrb5CCacheDirValid(path));
  const std::vector<std::string> cacheLines = log_testing::loggerLines("base.kerberos.krb5cache");
  EXPECT_TRUE(log_testing::contains(cacheLines, withPath(c.ccacheLog, path))) << log_testing::joined(cacheLines);
  // The socket is not created. The check looks at the parent directory, so the row with mode 0755
  // passes without it.
  EXPECT_EQ(c.kcmOk, isKcmSocketPathValid(path + "/kcm.socket"));
  EXPECT_TRUE(logged(withPath(c.kcmLog, path))) << log_testing::joined(lines());
}

// Logged modes are octal and include the file type: a directory adds 40000, so 1777 appears as
// 41777 and 0755 as 40755.
const DirCase DIR_CASES[] = {
    {"Sticky1777", 0, 01777, 0, true, "DEBUG The configured kerberos ccache directory mode is 41777", false,
     "DEBUG Invalid socket path: the parent directory %s is writable by group or others"},
    {"Mode0777", 0, 0777, 0, false,
     "DEBUG Invalid kerberos ccache directory: the directory %s does not have sticky bit set", false,
     "DEBUG Invalid socket path: the parent directory %s is writable by group or others"},
    {"Mode1775", 0, 01775, 0, false,
     "DEBUG Invalid kerberos ccache directory: the directory %s is not world writable", false,
     "DEBUG Invalid socket path: the parent directory %s is writable by group or others"},
    {"Mode0755", 0, 0755, 0, false,
     "DEBUG Invalid kerberos ccache directory: the directory %s is not world writable", true,
     "DEBUG The parent directory's mode is 40755"},
    {"Symlink", 1, 01777, 0, false, "DEBUG Invalid kerberos ccache directory: the directory %s is a symlink", false,
     "DEBUG Invalid socket path: the parent directory %s is not a real directory"},
    {"RegularFile", 2, 01777, 0, false,
     "DEBUG Invalid kerberos ccache directory: the directory %s is not a real directory", false,
     "DEBUG Invalid socket path: the parent directory %s is not a real directory"},
    {"NotRootOwned", 0, 01777, 1000, false,
     "DEBUG Invalid kerberos ccache directory: the directory %s is not root owned", false,
     "DEBUG Invalid socket path: the parent directory %s is not root owned"},
};

INSTANTIATE_TEST_SUITE_P(Tables, Krb5DirTest, ::testing::ValuesIn(DIR_CASES),
                         [](const ::testing::TestParamInfo<DirCase>& i) { return std::string(i.param.name); });

TEST_F(Krb5ConfTest, KcmPathEdgesAndCacheType) {
  EXPECT_FALSE(isKcmSocketPathValid(""));
  EXPECT_TRUE(logged("DEBUG The kcm socket path is not set or is empty"));
  // A path that ends in a slash names no socket, so it is refused.
  EXPECT_FALSE(isKcmSocketPathValid("/run/x/"));
  EXPECT_TRUE(logged("DEBUG The configured kcm socket path /run/x/ is invalid."));
  // The result is not checked because it depends on the machine's own root directory. The log line
  // shows that the parent of "/kcm" is taken to be "/" and not an empty string.
  isKcmSocketPathValid("/kcm");
  EXPECT_TRUE(logged("DEBUG The configured kcm socket path is /kcm, its parent directory is /"));
  EXPECT_FALSE(isKcmSocketPathValid(m_dir.path()));
  EXPECT_FALSE(IsKrb5CCacheDirValid(m_dir.file("none")));
  EXPECT_EQ(0, getConfiguredCCacheType());
  configure("krb5.cache.type: kcm\n");
  // The type name is matched with its case: "kcm" is treated like no setting and gives 0, while
  // "KCM" gives 1.
  EXPECT_EQ(0, getConfiguredCCacheType());
  configure("krb5.cache.type: KCM\n");
  EXPECT_EQ(1, getConfiguredCCacheType());
}

}  // namespace
