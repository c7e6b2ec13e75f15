// ZProps over configuration fixtures in a private mount namespace: keys and
// raw values, $ references and join parameters, escapes and quotes, include
// files through the trust checks, typed lookups and lists.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/stat.h>

#include "lumo2/include/zprops.h"
#include "support/testenv.h"

namespace {

// unique_ptr runs its deleter only on a non-null pointer, so a load that fails with a null result
// never reaches FreeProperties.
struct PropsDeleter {
  void operator()(PropertiesData* p) const { FreeProperties(p); }
};
using Props = std::unique_ptr<PropertiesData, PropsDeleter>;

// Yields "t1,t2,...,t31" with no comma at either end, so list index i must hold "t" followed by i
// + 1.
std::string list31() {
  std::string s;
  for (int i = 1; i <= 31; ++i) s += (i > 1 ? "," : "") + std::string("t") + std::to_string(i);
  return s;
}

// The text passes through C++ escaping first: "\\t" reaches the parser as a backslash and a t, and
// "\\\n" as a backslash at the end of a line, which continues the value. Order matters for the two
// dup lines, as the later one must win. Changing a line here means changing the expected values in
// the tests below.
const std::string kConf = std::string(
                              "# comment\n"
                              "! also a comment\n"
                              "dup = first\n"
                              "dup = second\n"
                              "self = $self\n"
                              "ref.base = world\n"
                              "ref.use = hello $ref.base\n"
                              "quoted = \"a  b\\c\"   \n"
                              "trail = value   \n"
                              "escaped = tab\\tend\\ \n"
                              "continued = one \\\n    two\n"
                              "colon: yes\n"
                              "   indented=1\n"
                              "bool.y = Y\n"
                              "bool.on = on\n"
                              "int.hex = 0x10\n"
                              "int.big = 99999999999\n"
                              "ints = 1-10,15,20 - 30\n"
                              "names = !bob, b*\n"
                              "join = $JOINNAME/$SITE/$ZONE/$NOSUCH\n"
                              "env = $ZPROPS_TEST_ENV\n"
                              "inc = file:/etc/morvex/inc.lst\n"
                              "incbad = file:/etc/morvex/ww.lst\n"
                              "incempty = file:/etc/morvex/empty.lst\n"
                              "time.m = 5m\n"
                              "time.bare = 7\n"
                              "time.neg = -5\n"
                              "time.unit = 3x\n"
                              "time.huge = 999999999y\n"
                              "list31 = ") +
                          list31() + "\n";

// Each test gets freshly written files and its own loaded m_props, so a test may change properties
// or overwrite files in its body.
class ZPropsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so nothing is mounted or
    // written under /etc or /var unless the mounts are private. A failed ASSERT further down stops
    // the body in the same way.
    if (!vorn_test::havePrivateMounts()) GTEST_SKIP() << vorn_test::privateMountsReason();
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    vorn_test::writeFile("/etc/morvex/morvex.conf", kConf, 0644);
    vorn_test::writeFile("/etc/morvex/inc.lst", "one\n# skipped\n\n  two three\nfour,five\n", 0644);
    // The chmod after this sets 0666 exactly, since chmod, unlike file creation, does not apply
    // the umask. The world-write bit is what makes incbad fail the trust check.
    vorn_test::writeFile("/etc/morvex/ww.lst", "x\n", 0644);
    ::chmod("/etc/morvex/ww.lst", 0666);
    vorn_test::writeFile("/etc/morvex/empty.lst", "", 0644);
    vorn_test::writeFile("/var/morvex/voru.host", "hosta", 0644);
    // $ZONE is expected to give only the first CN value, zone1. No file is written for a site, and
    // $SITE stays in the value as literal text.
    vorn_test::writeFile("/var/morvex/voru.zonename", "CN=zone1,CN=Zones,DC=samdom,DC=test", 0644);
    ::setenv("ZPROPS_TEST_ENV", "from-env", 1);
    // Starting from a nonzero value proves that the load itself stored the 0.
    unsigned st = 99;
    m_props.reset(LoadProperties("/etc/morvex/morvex.conf", nullptr, &st));
    ASSERT_EQ(st, 0u);
    ASSERT_TRUE(m_props);
  }
  Props m_props;
};

struct ValueCase {
  const char* key;
  const char* value;  // null: the default comes back
  unsigned status;
};

// In "escaped" the backslash keeps one blank at the end, while the plain trailing blanks of
// "trail" are dropped. The "self" reference to itself stays literal instead of recursing. "inc"
// joins the file's lines with commas, leaving out the comment, the blank line and the leading
// blanks. "#" shows that comment lines are not stored as keys.
const ValueCase kValues[] = {
    {"dup", "second", 0},
    {"self", "$self", 0},
    {"ref.use", "hello world", 0},
    {"quoted", "a  b\\c", 0},
    {"trail", "value", 0},
    {"escaped", "tab\tend ", 0},
    {"continued", "one  two", 0},
    {"colon", "yes", 0},
    {"indented", "1", 0},
    {"#", nullptr, 0},
    {"join", "hosta/$SITE/zone1/$NOSUCH", 0},
    {"env", "from-env", 0},
    {"inc", "one,two three,four,five", 0},
    {"incbad", nullptr, ZPROPS_NOT_TRUSTED},
    {"incempty", "", 0},
    {"missing", nullptr, 0},
};

TEST_F(ZPropsTest, WorkedOutValues) {
  for (const ValueCase& c : kValues) {
    SCOPED_TRACE(c.key);
    unsigned st = 77;
    // The default passed is null, so a null result means that the default came back.
    const char* v = GetProperty(m_props.get(), c.key, nullptr, &st);
    EXPECT_EQ(st, c.status);
    if (c.value == nullptr) {
      EXPECT_EQ(v, nullptr);
    } else {
      ASSERT_NE(v, nullptr);
      EXPECT_STREQ(v, c.value);
    }
  }
}

TEST_F(ZPropsTest, TypedLookups) {
  unsigned st;
  EXPECT_EQ(GetPropertyBool(m_props.get(), "bool.y", 0, &st), 1);
  // "on" is not accepted as a boolean. The default 7 is neither 0 nor 1, so it can't be mistaken
  // for a parsed value.
  EXPECT_EQ(GetPropertyBool(m_props.get(), "bool.on", 7, &st), 7);
  EXPECT_EQ(GetPropertyBool(m_props.get(), "colon", 0, &st), 1);
  EXPECT_EQ(GetPropertyInt(m_props.get(), "int.hex", 0, &st), 16);
  // 99999999999 does not fit in an int, so the default is returned rather than a truncated number.
  EXPECT_EQ(GetPropertyInt(m_props.get(), "int.big", -1, &st), -1);
  EXPECT_EQ(GetPropertyTime(m_props.get(), "time.m", 's', 9, &st), 300);
  // A number without a suffix takes the caller's unit: 7 * 60 = 420. This call must come before
  // the next one, which asks in seconds and still gets 420.
  EXPECT_EQ(GetPropertyTime(m_props.get(), "time.bare", 'm', 9, &st), 420);
  // The first typed lookup fixes the cached seconds.
  EXPECT_EQ(GetPropertyTime(m_props.get(), "time.bare", 's', 9, &st), 420);
  EXPECT_EQ(GetPropertyTime(m_props.get(), "time.neg", 's', 300, &st), 300);
  // The unknown suffix x makes the value unusable, and the default is scaled by the caller's unit:
  // 2 * 3600 = 7200.
  EXPECT_EQ(GetPropertyTime(m_props.get(), "time.unit", 'h', 2, &st), 7200);
  // A product too large for an int is clamped to INT_MAX and does not fall back to the default.
  EXPECT_EQ(GetPropertyTime(m_props.get(), "time.huge", 's', 1, &st), INT_MAX);
  EXPECT_EQ(GetPropertyTime(m_props.get(), "missing", 'd', 2, &st), 172800);
  EXPECT_EQ(GetPropertyTime(nullptr, "missing", 'w', 1, &st), 604800);
}

TEST_F(ZPropsTest, Lists) {
  unsigned st;
  EXPECT_EQ(IsIntegerInPropertyList(m_props.get(), "ints", 15, nullptr, &st), 1);
  EXPECT_EQ(IsIntegerInPropertyList(m_props.get(), "ints", 11, nullptr, &st), 0);
  // 25 lies in "20 - 30", so blanks around the hyphen are allowed in a range.
  EXPECT_EQ(IsIntegerInPropertyList(m_props.get(), "ints", 25, nullptr, &st), 1);
  EXPECT_EQ(IsIntegerInPropertyList(m_props.get(), "ints", 1, nullptr, &st), 1);
  // bob also fits b*, but the negated entry ahead of it decides the result.
  EXPECT_EQ(IsStringInPropertyList(m_props.get(), "names", "bob", nullptr, 1, &st), 0);
  EXPECT_EQ(IsStringInPropertyList(m_props.get(), "names", "bill", nullptr, 1, &st), 1);
  EXPECT_EQ(IsStringInPropertyList(m_props.get(), "names", "b*", nullptr, 0, &st), 1);
  EXPECT_EQ(IsStringInPropertyList(m_props.get(), "names", "", nullptr, 1, &st), 0);
  EXPECT_EQ(IsStringInPropertyList(m_props.get(), "nolist", "x", "a, x", 0, &st), 1);
  EXPECT_EQ(IsStringInPropertyList(m_props.get(), "nolist2", "two three", "file:/etc/morvex/inc.lst", 0, &st), 1);
  // Looking up an absent key with a default list leaves an entry for that key behind, so this
  // check has to follow the lookup above.
  EXPECT_NE(MatchKey(m_props.get(), "nolist2"), nullptr);
  EXPECT_EQ(IsStringInPropertyList(m_props.get(), "incbad", "x", nullptr, 0, &st), 0);
  EXPECT_EQ(st, static_cast<unsigned>(ZPROPS_NOT_TRUSTED));

  int n = 0;
  // The caller owns the array and each string in it, and releases both with free. A null pointer
  // follows the last item.
  char** list = GetValueList(m_props.get(), "list31", &n, &st);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(n, 31);
  for (int i = 0; i < 31; ++i) EXPECT_EQ(std::string(list[i]), "t" + std::to_string(i + 1));
  EXPECT_EQ(list[31], nullptr);
  for (int i = 0; i < n; ++i) free(list[i]);
  free(list);
  list = GetValueList(m_props.get(), "inc", &n, &st);
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(list[1], "two three");
  // Items from an include file are whole lines, so the comma inside "four,five" does not split it.
  EXPECT_STREQ(list[2], "four,five");
  for (int i = 0; i < n; ++i) free(list[i]);
  free(list);
  EXPECT_EQ(GetValueList(m_props.get(), "missing", &n, &st), nullptr);
  // n still held 3 from the previous call, so this shows that a missing key resets the count.
  EXPECT_EQ(n, 0);
}

TEST_F(ZPropsTest, DuplicatesAndIterator) {
  unsigned st;
  // Both dup lines stay stored and are iterated, although GetProperty returns only the last value.
  PropIterator* it = PropertyIterator(m_props.get(), "dup", &st);
  int dups = 0;
  while (const char* name = PropertyNext(it)) {
    EXPECT_STREQ(name, "dup");
    ++dups;
  }
  FreePropertyIterator(it);
  EXPECT_EQ(dups, 2);
  ASSERT_NE(SetProperty(m_props.get(), "dup", "third", &st), nullptr);
  EXPECT_STREQ(GetProperty(m_props.get(), "dup", nullptr, &st), "third");
}

struct LoadCase {
  const char* name;
  const char* path;
  mode_t mode;
  bool secure;
  unsigned status;
};

TEST_F(ZPropsTest, LoadingStatuses) {
  vorn_test::writeFile("/etc/morvex/world.conf", "a = 1\n", 0644);
  ::chmod("/etc/morvex/world.conf", 0666);
  vorn_test::writeFile("/etc/morvex/empty.conf", "", 0644);
  // The first two rows load the same file and differ only in the loader, which isolates the trust
  // check. An empty path counts as a missing file, not a relative one, and an empty file still
  // loads successfully.
  const LoadCase cases[] = {
      {"world-writable", "/etc/morvex/world.conf", 0, true, ZPROPS_NOT_TRUSTED},
      {"world-writable unchecked", "/etc/morvex/world.conf", 0, false, 0},
      {"relative", "etc/morvex/morvex.conf", 0, true, ZPROPS_NOT_ABSOLUTE},
      {"missing", "/etc/morvex/none.conf", 0, true, ZPROPS_NO_FILE},
      {"empty path", "", 0, true, ZPROPS_NO_FILE},
      {"empty file", "/etc/morvex/empty.conf", 0, true, 0},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned st = 77;
    Props p(c.secure ? LoadProperties(c.path, nullptr, &st) : LoadPropertiesWithoutSecurity(c.path, nullptr, &st));
    EXPECT_EQ(st, c.status);
    // An object must come back exactly when the status is 0.
    EXPECT_EQ(p != nullptr, c.status == 0);
  }
  EXPECT_STREQ(ZPropsErr2Str(305), "file is world writable or not root owned");
  EXPECT_EQ(ZPropsErr2Str(306), nullptr);
}

// A first reference that expands to more than half the working buffer,
// followed by enough literal text to make it grow again: the whole value
// comes back, whether the reference is an environment variable, another
// property, a join parameter or a line of an include file.
TEST_F(ZPropsTest, LongFirstReferenceThenLiteralText) {
  const std::string longVar(80, 'v');
  // 1 + 99 = 100 characters, so each expanded reference of 80 gives a value of 180.
  const std::string literal = "/" + std::string(99, 'L');  // "/" ends the reference name
  const std::string longHost = std::string(79, 'h') + "1";
  ::setenv("ZPROPS_LONGVAR", longVar.c_str(), 1);
  // Replaces the host name written by SetUp, and must happen before long.conf is loaded below. Its
  // 80 characters match longVar in length but not in content.
  vorn_test::writeFile("/var/morvex/voru.host", longHost, 0644);
  vorn_test::writeFile("/etc/morvex/long.lst", "$ZPROPS_LONGVAR" + literal + "\nsecond\n", 0644);
  vorn_test::writeFile("/etc/morvex/long.conf",
                       "env = $ZPROPS_LONGVAR" + literal + "\n" + "base = " + longVar + "\n" +
                           "prop = $base" + literal + "\n" + "join = $JOINNAME" + literal + "\n" +
                           "inc = file:/etc/morvex/long.lst\n",
                       0644);
  unsigned st = 77;
  Props p(LoadProperties("/etc/morvex/long.conf", nullptr, &st));
  ASSERT_EQ(st, 0u);
  ASSERT_TRUE(p);
  const struct {
    const char* key;
    std::string value;
  } cases[] = {
      {"env", longVar + literal},
      {"prop", longVar + literal},
      {"join", longHost + literal},
      {"inc", longVar + literal + ",second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    st = 77;
    const char* v = GetProperty(p.get(), c.key, nullptr, &st);
    EXPECT_EQ(st, 0u);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v), c.value);
    EXPECT_EQ(std::string(v).size(), c.value.size());
  }
  EXPECT_EQ(std::string(GetProperty(p.get(), "env", nullptr, &st)).size(), 180u);
  ::unsetenv("ZPROPS_LONGVAR");
}

TEST_F(ZPropsTest, PrefixListSelectsKeys) {
  // The array ends with a null pointer in place of a count. "ref." selects both ref.base and
  // ref.use, so the reference between them still resolves.
  const char* prefixes[] = {"ref.", "time.", nullptr};
  unsigned st = 0;
  Props p(LoadProperties("/etc/morvex/morvex.conf", prefixes, &st));
  ASSERT_TRUE(p);
  EXPECT_EQ(MatchKey(p.get(), "dup"), nullptr);
  EXPECT_NE(MatchKey(p.get(), "ref.base"), nullptr);
  EXPECT_NE(MatchKey(p.get(), "time.m"), nullptr);
  EXPECT_STREQ(GetProperty(p.get(), "ref.use", nullptr, &st), "hello world");
}

}  // namespace
