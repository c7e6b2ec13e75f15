// The process-wide configuration store read from a real
// "/etc/morvex/morvex.conf" (on a private tmpfs): loading, dollar expansion,
// typed getters, value lists and "file:" list files, changes in memory,
// output, reload and the logger levels it applies.
#include <atomic>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "support/env_testing.h"
#include "support/testenv.h"
#include "juvo/util/include/thread.h"

namespace {

const char* const CONF = "/etc/morvex/morvex.conf";

// A copy in a vector lets googletest compare the items and print them when they differ.
std::vector<std::string> items(const vorn::ValueListPtr& list) {
  return std::vector<std::string>(list->begin(), list->end());
}

// Set in the child process of StoreOutlivesTheStaticObjects: at its exit,
// after the static objects are gone, the probe below still reads the
// process's store, as code in exit-time destructors does.
std::atomic<bool> g_readStoreAtExit(false);

// This runs at the exit of the test process as well as of the child, so the flag, set in the child
// alone, keeps it from touching the test run's own exit status. _exit ends the process at once
// with the result: 0 when the store still answers, 3 when the value is wrong.
__attribute__((destructor)) void readStoreAtExit() {
  if (!g_readStoreAtExit.load()) return;
  ::_exit(vorn::Props()->getProperty("probe.key") == "kept" ? 0 : 3);
}

// Each test gets a fresh /etc/morvex and a log file of its own; the store is
// (re)loaded from the file the test writes.
class PropertiesTest : public ::testing::Test {
 protected:
  // Returning from SetUp does not stop the test body, so each test repeats the check with
  // REQUIRE_PRIVATE_MOUNTS before it writes below /etc/morvex. A failed ASSERT in here, on the
  // other hand, makes googletest skip the body.
  void SetUp() override {
    if (!vorn_test::havePrivateMounts()) return;
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    // Host variables come from the settings files: start with none, and keep
    // the settings store's own directories private.
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/olvanti", &err)) << err;
    // The settings cache belongs to the process and not to the mounts: values cached by an earlier
    // test would otherwise outlive the files they came from.
    vorn::clearSettingsCache();
    m_log = m_dir.file("x.log");
  }

  // Writes the configuration (after the lines that send the log to this
  // test's file, line by line) and loads it.
  vorn::Properties* load(const std::string& content) {
    // The file has to be written first, because the call below rereads it at once. The pointer
    // returned is the same process-wide store each time, so one from an earlier load stays usable
    // but shows the new contents.
    writeConf(content);
    return vorn::Props(false, true);
  }

  void writeConf(const std::string& content) {
    vorn_test::writeFile(CONF, header() + content);
  }

  // logText reads the file while the logger is still using it, hence the flush frequency of 1.
  // These two lines are also properties of the store, which is why FileSyntax adds 2 to its
  // expected size and StoreAndDefaults finds them in the output.
  std::string header() const {
    return "logger.destination: " + m_log + "\nlogger.file.flush.frequency: 1\n";
  }

  std::string logText() const { return vorn_test::readFile(m_log); }

  bool logHas(const std::string& text) const {
    return logText().find(text) != std::string::npos;
  }

  vorn_test::TempDir m_dir;
  std::string m_log;
};

TEST_F(PropertiesTest, LastOccurrenceWinsAndKeyKeepsFirstCase) {
  REQUIRE_PRIVATE_MOUNTS();
  // The four lines are one property, since keys are compared without regard to case. The spelling
  // Foo.Bar comes from the first line and the value 2 from the last, not from the highest or the
  // first.
  vorn::Properties* p = load("Foo.Bar: 1\nfoo.bar: 2\nFOO.BAR = 3\nfoo.bar: 2\n");
  ASSERT_TRUE(p->isLoaded());
  // operator! reports a store that is not loaded, so a loaded one gives false here.
  EXPECT_FALSE(!*p);
  EXPECT_EQ(p->getProperty("FOO.BAR"), "2");
  EXPECT_EQ((*p)["foo.bar"], "2");
  std::string key, value;
  // findPrefix compares with case against the stored spelling, unlike getProperty and keyExists:
  // "Foo." matches Foo.Bar, "foo.b" does not.
  ASSERT_TRUE(p->findPrefix("Foo.", &key, &value));
  EXPECT_EQ(key, "Foo.Bar");
  EXPECT_EQ(value, "2");
  EXPECT_FALSE(p->findPrefix("foo.b"));  // with case
  EXPECT_TRUE(p->keyExists("fOO.bAR"));
  EXPECT_FALSE(p->keyExists("foo.baz"));
  // Filling the store from a file does not count as a change; setProperty and its relatives do.
  EXPECT_FALSE(p->isChanged());
}

struct SyntaxCase {
  const char* key;
  const char* value;
};

TEST_F(PropertiesTest, FileSyntax) {
  REQUIRE_PRIVATE_MOUNTS();
  // Continuations are the subtle part. cont.b runs over three lines, and as its second line is a
  // continuation, the "#" there is text: 1 # not a comment 3. cont.c ends in two backslashes, an
  // escaped backslash, so cont.d starts a new property. The comment before cont.e ends in a
  // backslash too, but does not swallow the line after it.
  vorn::Properties* p = load(
      "# a comment: c1\n"
      "! another: c2\n"
      "\n"
      "   \t\n"
      "sep.colon: v\n"
      "sep.equals=v\n"
      "sep.blankequals = v\n"
      "sep.blank v\n"
      "sep.colonequals:=v\n"
      "sep.blankcolon : v\n"
      "sep.alone\n"
      "  # note\n"
      "cont.a: x \\\n"
      "  y\n"
      "cont.b: 1\\\n"
      "# not a comment\\\n"
      "3\n"
      "cont.c: x\\\\\n"
      "cont.d: after\n"
      "# comment \\\n"
      "cont.e: comment ends at its line\n"
      "ws: \t a   \t b \t \n"
      "esc.tab: C:\\temp\n"
      "esc.backslash: C:\\\\temp\n"
      "esc.hex: \\x41\\x4\n"
      "esc.comma: a\\,b\n"
      "esc.other: \\q\\#\n"
      "a\\ b\\:c: key\n"
      "q.double: \"a  b\"\n"
      "q.single: 'a\\tb'\n"
      "q.mixed: abc \"d e\"\n"
      "q.escaped: \\\"a\\\"\n"
      "last: no line feed");
  ASSERT_TRUE(p->isLoaded());
  const SyntaxCase cases[] = {
      {"sep.colon", "v"},
      {"sep.equals", "v"},
      {"sep.blankequals", "v"},
      {"sep.blank", "v"},
      {"sep.colonequals", "v"},
      {"sep.blankcolon", ": v"},
      {"sep.alone", ""},
      {"#", "note"},
      {"cont.a", "x y"},
      {"cont.b", "1 # not a comment 3"},
      {"cont.c", "x\\"},
      {"cont.d", "after"},
      {"cont.e", "comment ends at its line"},
      {"ws", "a b"},
      {"esc.tab", "C:\temp"},
      {"esc.backslash", "C:\\temp"},
      {"esc.hex", "A\\x4"},
      {"esc.comma", "a,b"},
      {"esc.other", "q#"},
      {"a b:c", "key"},
      {"q.double", "a  b"},
      {"q.single", "a\tb"},
      {"q.mixed", "abc \"d e\""},
      {"q.escaped", "\"a\""},
      {"last", "no line feed"},
  };
  for (const auto& c : cases) {
    // getProperty gives an empty string for an absent key as well, so sep.alone needs this check
    // to show that it exists.
    EXPECT_TRUE(p->keyExists(c.key)) << c.key;
    EXPECT_EQ(p->getProperty(c.key), c.value) << c.key;
  }
  EXPECT_FALSE(p->keyExists("a"));
  EXPECT_FALSE(p->keyExists("another"));
  EXPECT_FALSE(p->keyExists("3"));
  // Two logger keys, the cases above and nothing else.
  EXPECT_EQ(p->size(), 2u + sizeof(cases) / sizeof(cases[0]));
  // The intermediate value keeps escapes and quotes.
  EXPECT_EQ(p->getPropertyInterValue("esc.comma"), "a\\,b");
  // The final value has lost these quotes. In the next check \t is already a real tab, since
  // control sequences are replaced before the intermediate value is kept.
  EXPECT_EQ(p->getPropertyInterValue("q.double"), "\"a  b\"");
  EXPECT_EQ(p->getPropertyInterValue("q.single"), "'a\tb'");
  EXPECT_EQ(p->getPropertyInterValue("missing"), "");
}

TEST_F(PropertiesTest, DollarExpansion) {
  REQUIRE_PRIVATE_MOUNTS();
  // A variable of the environment wins over a property of the same name, even when it is empty, as
  // PROPS_EMPTY shows. The names unset below must therefore be absent from the environment, or the
  // properties of those names would not be used.
  ASSERT_EQ(::setenv("HOME", "/root", 1), 0);
  ASSERT_EQ(::setenv("PROPS_QUOTED", "\"q v\"", 1), 0);
  ASSERT_EQ(::setenv("PROPS_EMPTY", "", 1), 0);
  ::unsetenv("a");
  ::unsetenv("ALPHA");
  ::unsetenv("1");
  ::unsetenv("later");
  ::unsetenv("b");
  ::unsetenv("dollar");
  // Order matters, as a line sees the properties above it: b.before uses $a too early and gets
  // nothing, while b gets 11. In p.twoback the two backslashes are a pair, so the "$" is not
  // escaped and the result is \/root. A digit is a name by itself, so $1abc looks up 1 and leaves
  // abc. A name ends at a dot, which makes $b.x into 11.x. A "$" without a name after it is
  // dropped.
  vorn::Properties* p = load(
      "p.home: $HOME/x\n"
      "p.single: '$HOME'\n"
      "p.double: \"$HOME x\"\n"
      "p.escaped: \\$HOME\n"
      "p.twoback: \\\\$HOME\n"
      "p.cost: cost$ 5\n"
      "p.end: cost$\n"
      "b.before: $a\n"
      "a: 1\n"
      "b: $a$a\n"
      "Alpha: 'seven'\n"
      "p.case: <$ALPHA>\n"
      "p.digit: $1abc\n"
      "p.quoted: [$PROPS_QUOTED]\n"
      "PROPS_EMPTY: from the file\n"
      "p.emptyenv: <$PROPS_EMPTY>\n"
      "p.later: <$later>\n"
      "later: too late\n"
      "p.dot: $b.x\n"
      "dollar: '$HOME'\n"
      "p.inserted: <$dollar>\n"
      "p.host: $JOINNAME $PREW2KNAME $SITE $DOMAIN $ZONE\n");
  ASSERT_TRUE(p->isLoaded());
  // p.quoted and p.case show that a value is inserted without its enclosing quotes, whether it
  // comes from the environment or from a property. The host variables of p.host have no settings
  // behind them here and give <unknown>.
  const SyntaxCase cases[] = {
      {"p.home", "/root/x"},
      {"p.single", "$HOME"},
      {"p.double", "/root x"},
      {"p.escaped", "$HOME"},
      {"p.twoback", "\\/root"},
      {"p.cost", "cost 5"},
      {"p.end", "cost"},
      {"b.before", ""},
      {"b", "11"},
      {"p.case", "<seven>"},
      {"p.digit", "abc"},
      {"p.quoted", "[q v]"},
      {"p.emptyenv", "<>"},
      {"p.later", "<>"},
      {"p.dot", "11.x"},
      {"dollar", "$HOME"},
      {"p.inserted", "<$HOME>"},  // inserted text is not expanded again
      {"p.host", "<unknown> <unknown> <unknown> <unknown> <unknown>"},
  };
  for (const auto& c : cases) EXPECT_EQ(p->getProperty(c.key), c.value) << c.key;
  // Expansion happens before escapes are removed.
  EXPECT_EQ(p->getPropertyInterValue("p.escaped"), "\\$HOME");
  // The intermediate value holds the expanded text and not the "$HOME" of the file.
  EXPECT_EQ(p->getPropertyInterValue("p.home"), "/root/x");
}

TEST_F(PropertiesTest, HostVariablesExpandFromSettingsFiles) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::saveSetting(SETTING_HOST_NAME, "host1.example.test");
  vorn::saveSetting(SETTING_PREW2K_HOST_NAME, "HOST1");
  vorn::saveSetting(SETTING_MACHINE_SITE, "Default-First-Site-Name");
  vorn::saveSetting(SETTING_DOMAIN_NAME, "example.test");
  vorn::saveSetting(SETTING_ZONE_REALNAME, "CN=Global,CN=Zones,DC=example,DC=test");
  // Clearing the cache makes the expansion read the values from the settings files just saved.
  vorn::clearSettingsCache();
  vorn::Properties* p = load(
      "p.host: $JOINNAME/$PREW2KNAME/$SITE/$DOMAIN/$ZONE\n"
      // A "voru." property does not override the files here.
      "voru.host: other\n");
  // $ZONE is the name in the first component of the distinguished name: CN=Global,CN=Zones,...
  // gives Global.
  EXPECT_EQ(p->getProperty("p.host"), "host1.example.test/HOST1/Default-First-Site-Name/example.test/Global");

  // An OU= zone gives its name; a plain name stays as it is.
  vorn::saveSetting(SETTING_ZONE_REALNAME, "OU=Unix,DC=example,DC=test");
  // The cache has to be cleared again after each save, before the load that expands $ZONE.
  vorn::clearSettingsCache();
  EXPECT_EQ(load("z: $ZONE\n")->getProperty("z"), "Unix");
  vorn::saveSetting(SETTING_ZONE_REALNAME, "plainzone");
  vorn::clearSettingsCache();
  EXPECT_EQ(load("z: $ZONE\n")->getProperty("z"), "plainzone");
}

struct BoolCase {
  const char* value;  // null: the key is absent
  bool def;
  bool expected;
};

TEST_F(PropertiesTest, GetBool) {
  REQUIRE_PRIVATE_MOUNTS();
  // Recognised words are paired with the opposite default, so a right answer cannot come from the
  // default by chance. "on", " true" and "yes please" are not recognised and give the default: the
  // whole value has to match, without blanks being trimmed or a first word picked out.
  const BoolCase cases[] = {
      {"Yes", false, true},   {"TRUE", false, true},   {"1", false, true},
      {"true", false, true},  {"0", true, false},      {"No", true, false},
      {"FALSE", true, false}, {"on", false, false},    {"on", true, true},
      {" true", false, false}, {"", true, true},       {"", false, false},
      {nullptr, true, true},  {nullptr, false, false}, {"yes please", true, true},
  };
  // The key carries the row number, so the same value can occur with both defaults. The quotes
  // keep the leading blank of " true", which a load would otherwise trim. Rows with a null value
  // get no line at all.
  std::string conf;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    if (cases[i].value)
      conf += "b" + std::to_string(i) + ": \"" + cases[i].value + "\"\n";
  vorn::Properties* p = load(conf);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    EXPECT_EQ(p->getBool("b" + std::to_string(i), cases[i].def), cases[i].expected)
        << "value '" << (cases[i].value ? cases[i].value : "(absent)") << "' default "
        << cases[i].def;
}

TEST_F(PropertiesTest, GetIntegers) {
  REQUIRE_PRIVATE_MOUNTS();
  // Conversion takes leading blanks, a sign and digits and stops at the first other character:
  // 12abc gives 12 and 0x10 gives 0. Text without digits is 0 and not the default, which is used
  // for an empty value or an absent key.
  vorn::Properties* p = load(
      "i.plain: 42\n"
      "i.neg: -17\n"
      "i.lead: \"  7\"\n"
      "i.trail: 12abc\n"
      "i.text: abc\n"
      "i.hex: 0x10\n"
      "i.empty:\n"
      "u.big: 4000000000\n"
      "u64.big: 18446744073709551615\n"
      "u64.mid: 5000000000\n");
  struct {
    const char* key;
    int expected;
  } ints[] = {{"i.plain", 42}, {"i.neg", -17}, {"i.lead", 7}, {"i.trail", 12},
              {"i.text", 0},   {"i.hex", 0},   {"i.empty", 99}, {"i.absent", 99}};
  for (const auto& c : ints) EXPECT_EQ(p->getInt(c.key, 99), c.expected) << c.key;

  EXPECT_EQ(p->getUInt("i.plain", 5u), 42u);
  // This number is too large for a signed 32-bit int but fits an unsigned one.
  EXPECT_EQ(p->getUInt("u.big", 5u), 4000000000u);
  EXPECT_EQ(p->getUInt("i.text", 5u), 0u);
  EXPECT_EQ(p->getUInt("i.empty", 5u), 5u);
  EXPECT_EQ(p->getUInt("i.absent", 5u), 5u);
  // The largest 64-bit unsigned value; going through a signed or a 32-bit type would lose it.
  EXPECT_EQ(p->getUInt64("u64.big", 1), UINT64_C(18446744073709551615));
  EXPECT_EQ(p->getUInt64("u64.mid", 1), UINT64_C(5000000000));
  EXPECT_EQ(p->getUInt64("i.empty", 1), UINT64_C(1));
  EXPECT_EQ(p->getUInt64("i.absent", 1), UINT64_C(1));
}

// unit applies to a number without a letter and also to def, while expected is in seconds: an
// empty value with unit h and default 2 gives 7200.
struct TimeCase {
  const char* value;  // null: absent
  char unit;
  unsigned def;
  int64_t expected;
  const char* warning;  // expected WARN text, or null
};

TEST_F(PropertiesTest, GetTime) {
  REQUIRE_PRIVATE_MOUNTS();
  // The letter after the number is case sensitive: 10m is 600 seconds, 2M is two months of 2628000
  // seconds, a twelfth of a 365-day year. Just the first character counts, so 7hours is 25200, and
  // in "10 s" the blank is taken as the unit and refused. -1 passes through unscaled, even as -1h,
  // while other negative numbers give the default. The warning for -5 names the key t6, so a row
  // inserted above it changes the expected text.
  const TimeCase cases[] = {
      {nullptr, 's', 30, 30, nullptr},
      {"10", 's', 30, 10, nullptr},
      {"10m", 's', 30, 600, nullptr},
      {"2M", 's', 30, 5256000, nullptr},
      {"1y", 's', 30, 31536000, nullptr},
      {"-1", 's', 30, -1, nullptr},
      {"-5", 's', 30, 30,
       "Negative time specification in property file for t6 is ignored.  Using default."},
      {"10x", 's', 30, 30, "Bad unit specification in property file: x"},
      {"10 s", 's', 30, 30, "Bad unit specification in property file:  "},
      {"abc", 's', 30, 30, nullptr},
      {"2h", 's', 30, 7200, nullptr},
      {"3d", 's', 30, 259200, nullptr},
      {"1w", 's', 30, 604800, nullptr},
      {"45s", 'm', 1, 45, nullptr},
      {"5", 'm', 1, 300, nullptr},
      {"-1h", 's', 30, -1, nullptr},
      {"7hours", 's', 30, 25200, nullptr},
      {"", 'h', 2, 7200, nullptr},
      {nullptr, 'd', 1, 86400, nullptr},
  };
  // At TRACE level getTime logs its result in seconds, which the loop below looks for next to the
  // returned value.
  std::string conf = "log.util.properties: TRACE\n";
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    if (cases[i].value) conf += "t" + std::to_string(i) + ": \"" + cases[i].value + "\"\n";
  vorn::Properties* p = load(conf);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const TimeCase& c = cases[i];
    std::string key = "t" + std::to_string(i);
    EXPECT_EQ(p->getTime(key, c.unit, c.def), c.expected)
        << "value '" << (c.value ? c.value : "(absent)") << "'";
    if (c.warning) {
      EXPECT_TRUE(logHas(std::string("WARN  util.properties ") + c.warning)) << c.warning;
    }
    EXPECT_TRUE(logHas(key + ": " + std::to_string(c.expected) + " seconds")) << key;
  }
}

TEST_F(PropertiesTest, GetValueListSplitsValues) {
  REQUIRE_PRIVATE_MOUNTS();
  // Splitting has to work on text that still has its escapes and quotes: the final value of
  // l.escaped is a,b and would fall into two items. Blanks, tabs and commas all separate, and a
  // run of them counts as one, so ",,a,, ,b,," has no empty items.
  vorn::Properties* p = load(
      "l.plain: a, b,c\n"
      "l.quoted: \"a b\",c\n"
      "l.escaped: a\\,b\n"
      "l.blank: a\\ b c\n"
      "l.single: 'x, y'\tz\n"
      "l.seps: ,\n"
      "l.empty:\n"
      "l.runs: ,,a,, ,b,,\n");
  using V = std::vector<std::string>;
  EXPECT_EQ(items(p->getValueList("l.plain", "d")), V({"a", "b", "c"}));
  EXPECT_EQ(items(p->getValueList("l.quoted", "d")), V({"a b", "c"}));
  EXPECT_EQ(items(p->getValueList("l.escaped", "d")), V({"a,b"}));
  EXPECT_EQ(items(p->getValueList("l.blank", "d")), V({"a b", "c"}));
  EXPECT_EQ(items(p->getValueList("l.single", "d")), V({"x, y", "z"}));
  EXPECT_EQ(items(p->getValueList("l.runs", "d")), V({"a", "b"}));
  // Separators only: an empty list, the default is not consulted.
  EXPECT_EQ(items(p->getValueList("l.seps", "d1 d2")), V());
  // An empty value or an absent key: the default.
  EXPECT_EQ(items(p->getValueList("l.empty", "d1 d2")), V({"d1", "d2"}));
  EXPECT_EQ(items(p->getValueList("l.absent", "d1,d2")), V({"d1", "d2"}));
  // Without a default argument an absent key gives an empty list and not a null pointer, so a
  // caller can go through it at once.
  EXPECT_EQ(items(p->getValueList("l.absent2")), V());
}

TEST_F(PropertiesTest, GetValueListCache) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("l.own: a b\n");
  // From the value: cached whatever default is given.
  vorn::ValueListPtr own = p->getValueList("l.own", "x");
  // Equal pointers mean that the list came from the cache and was not built again.
  EXPECT_EQ(p->getValueList("l.own", "x").get(), own.get());
  EXPECT_EQ(p->getValueList("l.own", "y").get(), own.get());
  EXPECT_EQ(p->getValueList("l.own", "").get(), own.get());

  // From the default: rebuilt when asked with another default.
  vorn::ValueListPtr fromDefault = p->getValueList("l.none", "d1");
  EXPECT_EQ(items(fromDefault), std::vector<std::string>({"d1"}));
  EXPECT_EQ(p->getValueList("l.none", "d1").get(), fromDefault.get());
  vorn::ValueListPtr other = p->getValueList("l.none", "d2 d3");
  // fromDefault still holds the first list, so its address cannot have been reused and different
  // pointers do mean a new list.
  EXPECT_NE(other.get(), fromDefault.get());
  EXPECT_EQ(items(other), std::vector<std::string>({"d2", "d3"}));
  // The list handed out earlier is unchanged.
  EXPECT_EQ(items(fromDefault), std::vector<std::string>({"d1"}));
  // No source at all: an empty list, also keyed to its default.
  EXPECT_EQ(items(p->getValueList("l.nothing", "")), std::vector<std::string>());
  // The empty list built for the default "" must not hide a later, different default.
  EXPECT_EQ(items(p->getValueList("l.nothing", "z")), std::vector<std::string>({"z"}));

  // setProperty drops the cached list; the value set in memory is then split
  // as it stands, like a value read from the file.
  p->setProperty("l.own", "c, d e");
  EXPECT_EQ(items(p->getValueList("l.own", "x")), std::vector<std::string>({"c", "d", "e"}));
  p->setProperty("l.own", "");
  EXPECT_EQ(items(p->getValueList("l.own", "x")), std::vector<std::string>({"x"}));
  // Given as a list, "d e" stays one item; the same text given to setProperty was split at the
  // blank.
  p->setValueList("l.own", vorn::ValueList{"c", "d e"});
  EXPECT_EQ(items(p->getValueList("l.own", "x")), std::vector<std::string>({"c", "d e"}));
  // A reload drops every cached list.
  vorn::ValueListPtr before = p->getValueList("l.none", "d1");
  writeConf("l.none: n\n");
  p = vorn::Props(false, true);
  EXPECT_EQ(items(p->getValueList("l.none", "d1")), std::vector<std::string>({"n"}));
  // The pointer handed out keeps its list alive after the reload has emptied the cache.
  EXPECT_EQ(items(before), std::vector<std::string>({"d1"}));
}

TEST_F(PropertiesTest, ListFilesGoodFile) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn_test::writeFile("/etc/morvex/good.list",
                       "  one  \n# two\n\nthree four\n! five\n\"six, seven\"\n", 0644);
  // A list file has to belong to root to be read, as the user.list case of the next test shows.
  ASSERT_EQ(::chown("/etc/morvex/good.list", 0, 0), 0);
  vorn::Properties* p = load("l.file: file:/etc/morvex/good.list\nl.escaped: fi\\le:/etc/morvex/good.list\n");
  using V = std::vector<std::string>;
  EXPECT_EQ(items(p->getValueList("l.file", "d")), V({"one", "three four", "six, seven"}));
  EXPECT_EQ(items(p->getValueList("l.escaped", "d")), V({"one", "three four", "six, seven"}));
  // A default may name a list file as well.
  EXPECT_EQ(items(p->getValueList("l.absent", "file:/etc/morvex/good.list")),
            V({"one", "three four", "six, seven"}));
  // The list read from the file was cached for the other default, so asking with x builds a new
  // one.
  EXPECT_EQ(items(p->getValueList("l.absent", "x")), V({"x"}));
}

struct RefusedCase {
  const char* name;
  const char* message;  // %s: the path; the key follows when it names one
};

TEST_F(PropertiesTest, ListFilesRefusedByTrustChecks) {
  REQUIRE_PRIVATE_MOUNTS();
  const std::string dir = "/etc/morvex/";
  vorn_test::writeFile(dir + "good.list", "g1\n", 0644);
  vorn_test::writeFile(dir + "ww.list", "w1\n", 0666);
  // The process umask can strip the write bit for others when the file is created, so the mode is
  // set again explicitly.
  ASSERT_EQ(::chmod((dir + "ww.list").c_str(), 0666), 0);
  vorn_test::writeFile(dir + "user.list", "u1\n", 0644);
  ASSERT_EQ(::chown((dir + "user.list").c_str(), 1000, 1000), 0);
  // The target is acceptable by itself, so a refusal can come from nothing but the link.
  ASSERT_EQ(::symlink((dir + "good.list").c_str(), (dir + "link.list").c_str()), 0);
  vorn_test::writeFile(dir + "hard.list", "h1\n", 0644);
  // A second name raises the link count of the file to 2, which is what the check on hard.list
  // looks at.
  ASSERT_EQ(::link((dir + "hard.list").c_str(), (dir + "hard2.list").c_str()), 0);
  ASSERT_EQ(::mkdir((dir + "dir.list").c_str(), 0755), 0);

  const RefusedCase cases[] = {
      {"ww.list",
       "WARN  util.properties Config file [/etc/morvex/ww.list] is world writable. Skip reading "
       "config file for property l.ww.list. Please ensure the file is not world writable to "
       "enhance security."},
      {"user.list",
       "Config file [/etc/morvex/user.list] is not owned by root. Skip reading config file for "
       "property l.user.list. Please change its owner to root to enhance security."},
      {"link.list",
       "Config file [/etc/morvex/link.list] is symlink. Skip reading config file for property "
       "l.link.list. Please ensure the file is not symlink"},
      {"hard.list",
       "Config file [/etc/morvex/hard.list] has more than one hardlinks. Skip reading config "
       "file for property l.hard.list. Please ensure the file has only one hardlink"},
      {"dir.list",
       "Config file [/etc/morvex/dir.list] is not a regular file. Skip reading config file for "
       "property l.dir.list. Please ensure the file is a regular file."},
      {"missing.list", "DEBUG util.properties Config file [/etc/morvex/missing.list] does not exist."},
  };
  // The message for a file that does not exist is logged at DEBUG and would not show at a higher
  // level.
  std::string conf = "log.util.properties: DEBUG\n";
  // The key repeats the file name, for example l.ww.list, which ties each message in the log to
  // its own case.
  for (const auto& c : cases) conf += std::string("l.") + c.name + ": file:" + dir + c.name + "\n";
  vorn::Properties* p = load(conf);
  for (const auto& c : cases) {
    std::string key = std::string("l.") + c.name;
    // A file that cannot be used counts as no value: the default is split instead.
    EXPECT_EQ(items(p->getValueList(key, "d1 d2")), std::vector<std::string>({"d1", "d2"})) << key;
    EXPECT_TRUE(logHas(c.message)) << c.message << "\nlog:\n" << logText();
  }
  // A refused default is no list at all.
  EXPECT_EQ(items(p->getValueList("l.absent", "file:/etc/morvex/ww.list")), std::vector<std::string>());
  EXPECT_TRUE(logHas("Skip reading config file for property l.absent."));
}

TEST_F(PropertiesTest, GetMapAndPrefixes) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("Grp.a: 1\ngrp.B: 2\ngrpx: 3\nother: 4\n");
  // getMap matches the prefix without regard to case, and the dot keeps grpx out. The returned map
  // compares keys in the same way but keeps their spelling from the file, as Grp.a shows.
  std::unique_ptr<vorn::PropertyMap> m = p->getMap("GRP.");
  ASSERT_TRUE(m != nullptr);
  ASSERT_EQ(m->size(), 2u);
  EXPECT_EQ((*m)["grp.a"], "1");
  EXPECT_EQ((*m)["grp.b"], "2");
  EXPECT_EQ(m->begin()->first, "Grp.a");
  // No match gives a null pointer and not an empty map, so callers have to check before using it.
  EXPECT_EQ(p->getMap("nomatch."), nullptr);
  std::string key;
  EXPECT_TRUE(p->findPrefix("grp", &key));
  EXPECT_EQ(key, "grp.B");  // "Grp.a" differs in case
  EXPECT_FALSE(p->findPrefix("GRP"));
}

TEST_F(PropertiesTest, ChangesInMemory) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("k: 'quoted'\nlist: b a\nempty:\nGrp.one: 1\ngrp.two: 2\n");
  EXPECT_FALSE(p->isChanged());

  p->setProperty("K", "new value");
  EXPECT_TRUE(p->isChanged());
  EXPECT_EQ(p->getProperty("k"), "new value");
  // The text read from the file no longer fits the new value, so the intermediate value is
  // emptied. getValueList then splits the final value.
  EXPECT_EQ(p->getPropertyInterValue("k"), "");
  p->setChanged(false);
  EXPECT_FALSE(p->isChanged());

  p->setPropertyIfNotSet("k", "ignored");
  EXPECT_EQ(p->getProperty("k"), "new value");
  // A key with an empty value counts as not set.
  p->setPropertyIfNotSet("empty", "filled");
  EXPECT_EQ(p->getProperty("empty"), "filled");
  p->setPropertyIfNotSet("fresh", "created");
  EXPECT_EQ(p->getProperty("fresh"), "created");
  // setIfEmpty: the same rule, keys compared without regard to case.
  p->setIfEmpty("FRESH", "other");
  EXPECT_EQ(p->getProperty("fresh"), "created");
  p->setProperty("blank", "");
  p->setIfEmpty("Blank", "true");
  EXPECT_EQ(p->getProperty("blank"), "true");
  p->setIfEmpty("absent.key", "false");
  EXPECT_EQ(p->getProperty("absent.key"), "false");

  // setValueList: the plain join, and the written form as intermediate value.
  p->setChanged(false);
  p->setValueList("vl", vorn::ValueList{"a b", "c,d", "$x"}, true);
  EXPECT_TRUE(p->isChanged());
  EXPECT_EQ(p->getProperty("vl"), "a b c,d $x");
  // Here the borders between the items survive: the plain join a b c,d $x would come back as five
  // items, the written form gives the three that were put in.
  EXPECT_EQ(p->getPropertyInterValue("vl"), "\"a b\" c\\,d \\$x");
  EXPECT_EQ(items(p->getValueList("vl")), std::vector<std::string>({"a b", "c,d", "$x"}));

  // addValueList: sorted merge without duplicates.
  EXPECT_TRUE(p->addValueList("list", vorn::ValueList{"c", "a"}));
  EXPECT_EQ(p->getProperty("list"), "a b c");
  EXPECT_FALSE(p->addValueList("list", vorn::ValueList{"b"}));
  EXPECT_TRUE(p->addValueList("newlist", vorn::ValueList{"z", "y", "z"}));
  EXPECT_EQ(p->getProperty("newlist"), "y z");

  // delValueList: the first equal item of each given item.
  p->setValueList("dl", vorn::ValueList{"a", "b", "a", "c"});
  // From a b a c the given a removes the first a alone, zz matches nothing and c goes, which
  // leaves b a. Unlike addValueList, this keeps the order of the remaining items.
  EXPECT_TRUE(p->delValueList("dl", vorn::ValueList{"a", "zz", "c"}));
  EXPECT_EQ(p->getProperty("dl"), "b a");
  EXPECT_FALSE(p->delValueList("dl", vorn::ValueList{"zz"}));
  EXPECT_EQ(p->getProperty("dl"), "b a");

  // Removal.
  p->setChanged(false);
  EXPECT_TRUE(p->deleteProperty("LIST"));
  EXPECT_TRUE(p->isChanged());
  EXPECT_FALSE(p->keyExists("list"));
  EXPECT_FALSE(p->deleteProperty("list"));
  // The prefix is compared without regard to case here, so Grp.one goes together with grp.two;
  // findPrefix would tell them apart.
  EXPECT_TRUE(p->delPropertySet("grp."));
  EXPECT_FALSE(p->keyExists("Grp.one"));
  EXPECT_FALSE(p->keyExists("grp.two"));
  EXPECT_FALSE(p->delPropertySet("grp."));
  // Each key starts with an empty prefix, so this refusal keeps such a call from emptying the
  // store.
  EXPECT_FALSE(p->delPropertySet(""));

  // The file is untouched by all of it.
  EXPECT_EQ(vorn_test::readFile(CONF).find("new value"), std::string::npos);
}

TEST_F(PropertiesTest, StoreAndDefaults) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("b: x y\nA: 'q'\nc:\n");
  std::ostringstream out;
  p->store(out, "hdr");
  // The output is sorted by key without regard to case, so A comes before b although b is first in
  // the file. Final values are written: 'q' has lost its quotes.
  EXPECT_EQ(out.str(), "#hdr\nA=q\nb=x y\nc=\nlogger.destination=" + m_log +
                           "\nlogger.file.flush.frequency=1\n");
  std::ostringstream bare;
  // An empty header writes no "#" line at all.
  p->store(bare, "");
  EXPECT_EQ(bare.str().substr(0, 4), "A=q\n");

  // The default is for absent keys. This string getter returns an empty value as it is, whereas
  // getInt and getBool use their default for it.
  EXPECT_EQ(p->getProperty("c", "def"), "");
  EXPECT_EQ(p->getProperty("absent", "def"), "def");
  EXPECT_EQ(p->getProperty("absent"), "");
  // The default can also be a function that supplies the text when the key is absent.
  EXPECT_EQ(p->getProperty("absent", []() { return std::string("computed"); }), "computed");
  EXPECT_EQ(p->getProperty("b", []() { return std::string("computed"); }), "x y");
}

TEST_F(PropertiesTest, ReloadAfterTheFileWasRemoved) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn::Properties* p = load("k: v\n");
  ASSERT_TRUE(p->isLoaded());
  // A property set in memory has no line in the file, so it shows whether a failed reload also
  // drops such changes.
  p->setProperty("mem", "x");
  ASSERT_EQ(::unlink(CONF), 0);
  // A failed reload leaves an empty store and does not fall back to the previous contents, so
  // callers get their defaults from then on.
  EXPECT_FALSE(p->reload());
  EXPECT_FALSE(p->isLoaded());
  EXPECT_TRUE(!*p);
  EXPECT_TRUE(p->empty());
  EXPECT_EQ(p->getProperty("k", "def"), "def");
  EXPECT_EQ(p->getProperty("mem"), "");
  // The message is found in this test's log, so the destination of the last good load was still in
  // force when it was written.
  EXPECT_TRUE(logHas("ERROR util.properties Unable to load property file: /etc/morvex/morvex.conf"))
      << logText();
  // The process-wide accessor reloads in the same way.
  EXPECT_EQ(vorn::Props(false, true), p);
  EXPECT_TRUE(p->empty());
}

// An environment whose configuration root is /etc/morvex/other/.
class OtherConfigRoot : public env_testing::TestEnv {
 public:
  std::string configRoot() override { return "/etc/morvex/other/"; }
};

TEST_F(PropertiesTest, TheFileIsMorvexConfInTheEnvironmentsConfigurationRoot) {
  REQUIRE_PRIVATE_MOUNTS();
  ASSERT_EQ(::mkdir("/etc/morvex/other", 0755), 0);
  // The other file needs the header as well, since loading it applies its logger keys to the
  // process.
  vorn_test::writeFile("/etc/morvex/other/morvex.conf", header() + "probe.root: other\n");
  vorn::Properties* p = load("probe.root: system\n");
  EXPECT_EQ(p->getProperty("probe.root"), "system");
  {
    OtherConfigRoot env;
    // It is the same store object as before, filled from another root while env exists.
    EXPECT_EQ(vorn::Props(false, true), p);
    EXPECT_EQ(p->getProperty("probe.root"), "other");
  }
  // The path is worked out at each load and not kept: with env gone, reload reads the system file
  // again.
  EXPECT_TRUE(p->reload());
  EXPECT_EQ(p->getProperty("probe.root"), "system");
}

TEST_F(PropertiesTest, LoadingAppliesLoggerLevels) {
  REQUIRE_PRIVATE_MOUNTS();
  load("log.x: DEBUG\n");
  EXPECT_TRUE(vorn::GetLogger("x")->isEnabled(vorn::Logger::DEBUG));
  // A level set for x also holds for the loggers below it, while y beside it stays as it was.
  EXPECT_TRUE(vorn::GetLogger("x.child")->isEnabled(vorn::Logger::DEBUG));
  EXPECT_FALSE(vorn::GetLogger("y")->isEnabled(vorn::Logger::DEBUG));
  // A reload without the line takes it back.
  load("log.y: DEBUG\n");
  EXPECT_FALSE(vorn::GetLogger("x")->isEnabled(vorn::Logger::DEBUG));
  EXPECT_TRUE(vorn::GetLogger("y")->isEnabled(vorn::Logger::DEBUG));
}

TEST_F(PropertiesTest, StoreOutlivesTheStaticObjects) {
  REQUIRE_PRIVATE_MOUNTS();
  load("probe.key: kept\n");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // After the fork the child has its own copy of the memory, so the flag stays false in the test
    // process.
    g_readStoreAtExit = true;
    // std::exit runs the destructors of static objects and then readStoreAtExit; _exit would skip
    // both. It also keeps the child from returning into the test runner.
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child that crashed in the probe has not exited normally, so WIFEXITED fails for it; status 3
  // means that the value was not found.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Only the process-wide store applies its logging keys: a store of one's own
// leaves the process's loggers and their destination alone.
TEST_F(PropertiesTest, OwnStoreLeavesTheLoggersAlone) {
  REQUIRE_PRIVATE_MOUNTS();
  load("log: WARN\n");
  const std::string elsewhere = m_dir.file("elsewhere.log");
  vorn::Properties own;
  std::istringstream in("logger.destination: " + elsewhere + "\nlog: DEBUG\nlog.own.unit: TRACE\n");
  own.load(in, true);
  ASSERT_TRUE(own.isLoaded());
  EXPECT_EQ(own.getProperty("logger.destination"), elsewhere);

  struct stat st;
  EXPECT_NE(::stat(elsewhere.c_str(), &st), 0) << "the own store's destination was opened";
  EXPECT_EQ(vorn::Logger::GetGlobalLogger("")->m_level, vorn::Logger::WARN);
  // The level is still -1, so the log.own.unit line of the own store was not applied.
  EXPECT_EQ(vorn::Logger::GetGlobalLogger("own.unit")->m_level, -1);
  // WARN is the level set by the process's own file, so this message passes and must land in m_log
  // and not in elsewhere.
  VORN_LOG(vorn::GetLogger("own"), vorn::Logger::WARN, "still in the process's file");
  EXPECT_TRUE(logHas("WARN  own still in the process's file")) << logText();
}

TEST_F(PropertiesTest, PropertyDumpAfterLoad) {
  REQUIRE_PRIVATE_MOUNTS();
  // The dump appears although its level is set in the same file, so the levels are in force before
  // the properties are written out.
  load("log.util.properties: TRACE\nshown: yes\n");
  EXPECT_TRUE(logHas("TRACE util.properties property: shown=yes")) << logText();
}

TEST_F(PropertiesTest, FailedStream) {
  REQUIRE_PRIVATE_MOUNTS();
  // An empty configuration still has the header lines, which send the error expected below to this
  // test's log.
  load("");
  vorn::Properties local;
  std::istringstream in("k: v\n");
  // The stream has text but is already in a failed state: load has to check the state before
  // reading, and must leave the store empty and not loaded.
  in.setstate(std::ios::failbit);
  local.load(in, true);
  EXPECT_FALSE(local.isLoaded());
  EXPECT_TRUE(local.empty());
  EXPECT_TRUE(logHas("ERROR util.properties No property stream available")) << logText();
}

// Readers get copies: a reload that empties the maps meanwhile never leaves
// them with a dangling reference.
TEST_F(PropertiesTest, ReadersDuringReload) {
  REQUIRE_PRIVATE_MOUNTS();
  // Two hundred characters do not fit into the small buffer that common string classes keep inside
  // the object. The text lives on the heap, where a reference left over from before a reload would
  // be likely to show.
  const std::string longValue(200, 'v');
  vorn::Properties* p = load("big: " + longValue + "\nlist: " + longValue + " b c\n");
  Thread locking;  // the scoped lock locks only while a Thread object exists
  std::atomic<bool> done(false);
  std::atomic<int> bad(0);
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&]() {
      while (!done.load()) {
        std::string v = p->getProperty("big");
        // Empty is allowed, because a reader can come between the emptying and the refilling of
        // the maps. Anything else but the full value counts as bad.
        if (!v.empty() && v != longValue) ++bad;
        vorn::ValueListPtr l = p->getValueList("list", "");
        // The default is empty, so during a reload the list can be empty; otherwise it must have
        // its three items with the long one first.
        if (!l->empty() && (l->size() != 3 || l->front() != longValue)) ++bad;
        std::string i = p->getPropertyInterValue("big");
        if (!i.empty() && i != longValue) ++bad;
        (void)p->getInt("big", 0);
      }
    });
  }
  for (int i = 0; i < 200; ++i) p->reload();
  // The readers loop until this is set, so it has to come before the joins, which would otherwise
  // wait forever.
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(p->getProperty("big"), longValue);
}

}  // namespace
