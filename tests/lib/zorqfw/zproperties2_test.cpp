// The ZFW property object over small pelquin.conf fixtures: separators,
// continuations, comments, quotes and escapes; typed queries; value lists and
// trusted list files; the settings-store join variables; "$" references in
// both modes; saving; one object shared by threads.
#include "lib/zorqfw/include/zproperties2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/testenv.h"

namespace {

// An object loaded from text; destroyed with the holder.
class Props {
 public:
  // Mode 0 keeps dollar references in the values, and mode 1 replaces them with what they stand
  // for.
  explicit Props(const std::string& text, int mode = 0) {
    FILE* stream = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    // fmemopen may refuse a length of zero, so an empty text is read from /dev/null instead.
    if (text.empty()) stream = ::fopen("/dev/null", "r");
    m_rc = newPropsFromStream(&m_p, stream, mode, 0);
    std::fclose(stream);
  }
  // A copy would hold the same object, and both destructors would destroy it.
  Props(const Props&) = delete;
  Props& operator=(const Props&) = delete;
  ~Props() {
    // Creation can fail and leave no object.
    if (m_p) destroyProps(m_p);
  }
  // The object carries its functions as pointers that take the object as first argument, hence the
  // pattern p->size(p.get()) in the tests.
  ZFWProperties* operator->() const { return m_p; }
  ZFWProperties* get() const { return m_p; }
  int rc() const { return m_rc; }

  // The value of name, "<null>" for none.
  std::string value(const char* name) const {
    // A missing property and one without a value both come back as null, so "<null>" does not tell
    // them apart.
    const char* v = m_p->getProperty(m_p, name, nullptr);
    return v ? v : "<null>";
  }

  // The first texts of the items of name's value list.
  std::vector<std::string> list(const char* name, const char* def, int* status) const {
    std::vector<std::string> out;
    // The list stays with the property object and is not freed here. A null list gives an empty
    // vector.
    ZFWValueList* l = m_p->getValueList(m_p, name, def, status);
    for (ZFWValueItem* i = l ? l->valueListFirst(l) : nullptr; i; i = l->valueListNext(l, i))
      out.push_back(i->itemListGet(i, 0) ? i->itemListGet(i, 0) : "<null>");
    return out;
  }

 private:
  ZFWProperties* m_p = nullptr;
  int m_rc = -1;
};

struct ValueCase {
  const char* line;
  const char* key;
  const char* value;  // "<null>" for a property without value
};

TEST(ZfwParse, SeparatorsQuotesAndEscapes) {
  // One blank before "=" still lets the sign separate, but after two blanks the sign belongs to
  // the value. ":=" counts as one separator. Runs of blanks in a value shrink to one unless
  // quoted, and an escaped separator becomes part of the name.
  const ValueCase cases[] = {
      {"key=value", "key", "value"},
      {"key = value", "key", "value"},
      {"key: value", "key", "value"},
      {"key:=value", "key", "value"},
      {"key =value", "key", "value"},
      {"key value", "key", "value"},
      {"key     value", "key", "value"},
      {"key  = value", "key", "= value"},
      {"key", "key", "<null>"},
      {"key=", "key", ""},
      {"   indented = yes", "indented", "yes"},
      {"key = a    b   c", "key", "a b c"},
      {"key = \"a    b\"", "key", "a    b"},
      {"key = 'single \\t kept'", "key", "single \t kept"},
      {"key = a\\,b", "key", "a,b"},
      {"key = \\x41\\x42", "key", "AB"},
      {"key = tab\\there", "key", "tab\there"},
      {"key = trailing\\ ", "key", "trailing "},
      {"sp\\ ace = v", "sp ace", "v"},
      {"co\\:lon = v", "co:lon", "v"},
  };
  for (const ValueCase& c : cases) {
    Props p(std::string(c.line) + "\n");
    ASSERT_EQ(ZFW_OK, p.rc());
    EXPECT_EQ(c.value, p.value(c.key)) << c.line;
    // Exactly one property per line shows that no leftover text was taken for another name.
    EXPECT_EQ(1, p->size(p.get())) << c.line;
  }
}

TEST(ZfwParse, ContinuationsAndComments) {
  // A line that ends in a single backslash takes in the next one, whose leading blanks vanish. At
  // the end of the input there is nothing to join, and the backslash is dropped.
  Props p(
      "# comment = 1\n"
      "! bang = 2\n"
      "joined = one \\\n"
      "    two \\\n"
      "three\n"
      "\n"
      "even = back\\\\\n"
      "next = n\n"
      "last = end\\");
  // joined, even, next and last count; the lines starting with # and ! do not.
  EXPECT_EQ(4, p->size(p.get()));
  EXPECT_EQ("<null>", p.value("comment"));
  EXPECT_EQ("<null>", p.value("bang"));
  EXPECT_EQ("one two three", p.value("joined"));
  EXPECT_EQ("back\\", p.value("even")) << "an escaped backslash does not continue";
  EXPECT_EQ("n", p.value("next"));
  EXPECT_EQ("end", p.value("last"));
  EXPECT_EQ("n", p.value("NEXT")) << "names are compared without regard to case";
}

TEST(ZfwQueries, TypedValuesAndDefaults) {
  Props p("flag\nempty=\nyes = YES\nno = no\nnum = 42abc\nneg = -7\nhex = 0x1F\noct = 010\nword = maybe\n");
  int status = 1;
  // A name without a value gives null with a good status, while "empty=" gives an empty string.
  EXPECT_EQ(nullptr, p->getProperty(p.get(), "flag", &status));
  EXPECT_EQ(ZFW_OK, status);
  // An empty value exists, so the default does not replace it here. The typed queries do fall back
  // to their default for it.
  EXPECT_STREQ("", p->getPropertyWithDefault(p.get(), "empty", "dflt", nullptr));
  EXPECT_STREQ("dflt", p->getPropertyWithDefault(p.get(), "absent", "dflt", nullptr));
  EXPECT_EQ(nullptr, p->getPropertyWithDefault(p.get(), "absent", nullptr, nullptr));
  EXPECT_EQ(1, p->getBool(p.get(), "yes", 0, nullptr));
  EXPECT_EQ(0, p->getBool(p.get(), "no", 1, nullptr));
  EXPECT_EQ(1, p->getBool(p.get(), "flag", 1, nullptr));
  // A word that is neither yes nor no yields the default.
  EXPECT_EQ(0, p->getBool(p.get(), "word", 0, nullptr));
  // The default is passed through as it is, not reduced to 0 or 1.
  EXPECT_EQ(7, p->getBool(p.get(), "empty", 7, nullptr));
  // Reading stops at the first character that is not a digit, so 42abc gives 42.
  EXPECT_EQ(42, p->getInt(p.get(), "num", 0, nullptr));
  EXPECT_EQ(-7, p->getInt(p.get(), "neg", 0, nullptr));
  EXPECT_EQ(9, p->getInt(p.get(), "empty", 9, nullptr));
  // Unsigned values follow the C prefixes: 0x1F is 31 and 010 is 8.
  EXPECT_EQ(31u, p->getUInt(p.get(), "hex", 0, nullptr));
  EXPECT_EQ(8u, p->getUInt(p.get(), "oct", 0, nullptr));
  EXPECT_EQ(5u, p->getUInt(p.get(), "absent", 5, nullptr));
  // The comma operator makes the call first and then reads the status it has set.
  EXPECT_EQ(ZFW_EINVAL, (p->getProperty(p.get(), nullptr, &status), status));
  // The same text handed out twice is one kept copy.
  EXPECT_EQ(p->getProperty(p.get(), "yes", nullptr), p->getProperty(p.get(), "yes", nullptr));
}

struct TimeCase {
  const char* value;  // null: the key is absent
  char unit;
  int count;
  int64_t seconds;
  int status;
};

TEST(ZfwGetTime, UnitsDefaultsAndNegatives) {
  // A suffix overrides the given unit, so 10m with unit s is 600 seconds. An unknown suffix gives
  // the default count in the given unit. -1 is returned unscaled, but -5 is refused and yields the
  // default, 3 minutes or 180 seconds. A month is a twelfth of 365 days. 70 years are 2207520000
  // seconds, more than a signed 32-bit integer can hold.
  const TimeCase cases[] = {
      {"10", 'm', 3, 600, ZFW_OK},       {"10m", 's', 3, 600, ZFW_OK},
      {"2h", 's', 3, 7200, ZFW_OK},      {"1w", 's', 3, 604800, ZFW_OK},
      {"1M", 's', 3, 2628000, ZFW_OK},   {"10x", 's', 3, 3, ZFW_OK},
      {"-1", 'm', 3, -1, ZFW_OK},        {"-1h", 'm', 3, -1, ZFW_OK},
      {"-5", 'm', 3, 180, ZFW_EINVAL},   {"none", 'h', 2, 7200, ZFW_OK},
      {nullptr, 'd', 2, 172800, ZFW_OK}, {"70y", 's', 0, int64_t{70} * 31536000, ZFW_OK},
      {"", 'm', 1, 60, ZFW_OK},
  };
  for (const TimeCase& c : cases) {
    Props p(c.value ? std::string("t = ") + c.value + "\n" : std::string("other = 1\n"));
    // Starting at 99 shows whether the call sets the status on every path.
    int status = 99;
    EXPECT_EQ(c.seconds, p->getTime(p.get(), "t", c.unit, c.count, &status)) << (c.value ? c.value : "(absent)");
    EXPECT_EQ(c.status, status) << (c.value ? c.value : "(absent)");
  }
}

TEST(ZfwValueList, TokensQuotesAndEscapedDelimiters) {
  Props p("three = a, b  c\nquoted = \"x y\" z\nescaped = m\\,n\nempty =\n");
  int status = 1;
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), p.list("three", nullptr, &status));
  EXPECT_EQ(ZFW_OK, status);
  EXPECT_EQ((std::vector<std::string>{"x y", "z"}), p.list("quoted", nullptr, &status));
  EXPECT_EQ((std::vector<std::string>{"m,n"}), p.list("escaped", nullptr, &status));
  // The default is split by the same rules as a value.
  EXPECT_EQ((std::vector<std::string>{"d1", "d2"}), p.list("absent", "d1,d2", &status));
  EXPECT_TRUE(p.list("empty", "d1", &status).empty()) << "an empty value is no list";
  EXPECT_EQ(1, p->isStringInPropertyList(p.get(), "three", "b", nullptr, nullptr));
  // Items are compared with regard to case, unlike property names.
  EXPECT_EQ(0, p->isStringInPropertyList(p.get(), "three", "B", nullptr, nullptr));
  // Without a name the default list is searched.
  EXPECT_EQ(1, p->isStringInPropertyList(p.get(), nullptr, "q", "p, q", nullptr));
  EXPECT_EQ(0, p->isStringInPropertyList(p.get(), "three", nullptr, nullptr, &status));
  EXPECT_EQ(ZFW_EINVAL, status);
  ZFWValueList* l = p->getValueList(p.get(), "three", nullptr, nullptr);
  ASSERT_NE(nullptr, l);
  EXPECT_EQ(3, l->valueListSize(l));
  EXPECT_STREQ("c", l->valueListLast(l)->itemListGet(l->valueListLast(l), 0));
  // Each token of a plain value is an item of its own with one text, at index 0.
  EXPECT_EQ(nullptr, l->valueListFirst(l)->itemListGet(l->valueListFirst(l), 1));
  EXPECT_EQ(l, p->getValueList(p.get(), "THREE", nullptr, nullptr)) << "kept under its name";
  // The items are joined with blanks, so the result has to be wrapped in quotes.
  EXPECT_STREQ("\"a b c\"", p->valueListToString(p.get(), l, 0, nullptr)) << "escaped for a property file";
  // The first call gives the list up and returns 1. The second no longer knows it and returns 0,
  // so treat l as gone from here on.
  EXPECT_EQ(1, p->cleanup(p.get(), l));
  EXPECT_EQ(0, p->cleanup(p.get(), l));
}

TEST(ZfwChanges, SetDeleteAndList) {
  Props p("app.one = 1\napp.two = 2\nother = 3\n");
  EXPECT_EQ(ZFW_OK, p->setProperty(p.get(), "app.three", "3"));
  // An empty name and a null value are refused with different codes.
  EXPECT_EQ(ZFW_EIO, p->setProperty(p.get(), "", "3"));
  EXPECT_EQ(ZFW_EINVAL, p->setProperty(p.get(), "x", nullptr));
  EXPECT_EQ(4, p->size(p.get()));
  // Selects by the start of the name, so "other" is left out.
  ZFWValueList* l = p->getPropertyList(p.get(), "app.", nullptr);
  ASSERT_NE(nullptr, l);
  std::vector<std::string> names;
  for (ZFWValueItem* i = l->valueListFirst(l); i; i = l->valueListNext(l, i)) names.push_back(i->itemListGet(i, 0));
  EXPECT_EQ((std::vector<std::string>{"app.three", "app.two", "app.one"}), names) << "newest first";
  EXPECT_EQ(1, p->deleteProperty(p.get(), "APP.ONE", nullptr));
  EXPECT_EQ(0, p->deleteProperty(p.get(), "app.one", nullptr));
  // Two properties go, app.two and app.three, yet the result is 1: it reports success and is not a
  // count.
  EXPECT_EQ(1, p->delPropertySet(p.get(), "App.", nullptr));
  EXPECT_EQ(1, p->size(p.get()));
  // An internal value can only be attached to a property that already exists.
  EXPECT_EQ(ZFW_ENOENT, p->setPropertyInternal(p.get(), "missing", "v"));
  EXPECT_EQ(ZFW_OK, p->setPropertyInternal(p.get(), "other", "internal"));
  // The internal value stays hidden from normal queries and shows up only in the dump as
  // INTERVALUE.
  EXPECT_EQ("3", p.value("other"));
  char* dumped = nullptr;
  size_t size = 0;
  // The buffer and its size are complete only after fclose, and the caller frees the buffer.
  FILE* out = ::open_memstream(&dumped, &size);
  p->dump(p.get(), out);
  std::fclose(out);
  EXPECT_NE(nullptr, std::strstr(dumped, "TYPE: PROPERTIES NAME: other VALUE: 3 INTERVALUE: internal\n"));
  // The join variables appear in the dump even though size() does not count them.
  EXPECT_NE(nullptr, std::strstr(dumped, "TYPE: VORU NAME: JOINNAME VALUE: "));
  std::free(dumped);
}

TEST(ZfwObject, AnObjectWithoutItsTagIsRefused) {
  Props p("a = 1\n");
  // A shallow copy shares all inner pointers with the real object, and its function pointers still
  // work. Only the cleared tag tells the two apart.
  ZFWProperties fake = *p.get();
  fake.tag = 0;
  int status = 0;
  EXPECT_EQ(nullptr, fake.getProperty(&fake, "a", &status));
  EXPECT_EQ(ZFW_EINVAL, status);
  EXPECT_EQ(ZFW_EINVAL, fake.size(&fake));
  EXPECT_EQ(0, fake.isLoaded(&fake));
  // The refusal has to come before anything is released, or p's destructor would destroy the same
  // data again.
  EXPECT_EQ(ZFW_EINVAL, destroyProps(&fake));
  // Here -1 marks the failure; the default of 1 second is not used.
  EXPECT_EQ(-1, fake.getTime(&fake, "a", 's', 1, &status));
  EXPECT_EQ(1, p->isLoaded(p.get()));
  EXPECT_EQ(ZFW_EIO, newProps(nullptr, 0, 0));
}

TEST(ZfwObject, OneObjectSharedByThreads) {
  Props p("shared = a, b, c\nbase = 1\n");
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the counters need no lock.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&p, &failures, t] {
      std::string name = "key" + std::to_string(t);
      for (int i = 0; i < 200; ++i) {
        std::string v = std::to_string(i);
        if (p->setProperty(p.get(), name.c_str(), v.c_str()) != ZFW_OK) ++failures[t];
        const char* got = p->getProperty(p.get(), name.c_str(), nullptr);
        // Null is tested first, because a string must not be compared with a null pointer.
        if (!got || v != got) ++failures[t];
        // All threads ask for the same list while others change properties, which puts the shared
        // value list under load too.
        if (p->isStringInPropertyList(p.get(), "shared", "b", nullptr, nullptr) != 1) ++failures[t];
      }
    });
  }
  // The counters may be read only after every thread has ended.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::vector<int>(8, 0), failures);
  // The two loaded names and one per thread: 200 updates of a name leave one property.
  EXPECT_EQ(10, p->size(p.get()));
}

// Saving and the keeping mode: a configuration file in a scratch directory.
class ZfwFileTest : public ::testing::Test {
 protected:
  // Mode 0600 differs from the 0644 expected after a save, so the test can see that saving sets
  // the mode.
  void write(const std::string& text) { vorn_test::writeFile(m_conf, text, 0600); }
  vorn_test::TempDir m_dir;
  std::string m_conf = m_dir.file("pelquin.conf");
};

TEST_F(ZfwFileTest, SaveRewritesOnlyChangedLinesAndAppendsNewOnes) {
  write("# head\na = 1\n\n\n\nb = 2\nc = 3\n  \nkeep = \"x  y\"\n");
  ZFWProperties* p = nullptr;
  ASSERT_EQ(ZFW_OK, newPropsFromFile(&p, m_conf.c_str(), 0, 0));
  p->setProperty(p, "b", "20");
  p->deleteProperty(p, "c", nullptr);
  p->setProperty(p, "d", "4");
  p->setProperty(p, "e", "5");
  EXPECT_EQ(ZFW_OK, p->saveProperty(p, m_conf.c_str()));
  // Untouched lines keep their spelling, a changed one is written as "name: value" and a deleted
  // one disappears. The three empty lines shrink to one, while the line holding two blanks stays.
  // New properties follow at the end, newest first, so e precedes d.
  EXPECT_EQ("# head\na = 1\n\nb: 20\n  \nkeep = \"x  y\"\ne: 5\nd: 4\n", vorn_test::readFile(m_conf));
  struct stat st;
  ASSERT_EQ(0, ::stat(m_conf.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777);
  // Neither the ".new" file nor the lock file may be left behind.
  EXPECT_NE(0, ::access((m_conf + ".new").c_str(), F_OK));
  EXPECT_NE(0, ::access((m_conf + ".lock").c_str(), F_OK));
  // What was saved reads back the same.
  EXPECT_EQ(1, p->reload(p, m_conf.c_str(), nullptr));
  EXPECT_STREQ("20", p->getProperty(p, "b", nullptr));
  EXPECT_STREQ("x  y", p->getProperty(p, "keep", nullptr));
  EXPECT_EQ(nullptr, p->getProperty(p, "c", nullptr));
  destroyProps(p);
}

TEST_F(ZfwFileTest, SavedValuesStayOnTheirOwnLine) {
  write("a = 1\n");
  ZFWProperties* p = nullptr;
  ASSERT_EQ(ZFW_OK, newPropsFromFile(&p, m_conf.c_str(), 1, 0));
  // A raw newline in this value would start a second property called "lines", so it is saved as
  // the two characters \n.
  p->setProperty(p, "a", "two\nlines: injected");
  // Saved with a single backslash, this line would continue into the one after it, so the
  // backslash is doubled.
  p->setProperty(p, "b", "ends in\\");
  p->setProperty(p, "c", "3");
  ASSERT_EQ(ZFW_OK, p->saveProperty(p, m_conf.c_str()));
  EXPECT_EQ("a: two\\nlines: injected\nc: 3\nb: ends in\\\\\n", vorn_test::readFile(m_conf));
  // Unlike the creating functions, reload reports success as 1.
  ASSERT_EQ(1, p->reload(p, m_conf.c_str(), nullptr));
  // Still a, b and c, so the text after the newline did not become a property.
  EXPECT_EQ(3, p->size(p));
  EXPECT_STREQ("two\nlines: injected", p->getProperty(p, "a", nullptr));
  EXPECT_STREQ("ends in\\", p->getProperty(p, "b", nullptr));
  EXPECT_STREQ("3", p->getProperty(p, "c", nullptr)) << "not joined to the line before";
  destroyProps(p);
}

TEST_F(ZfwFileTest, SaveIsRefusedWhileTheLockIsHeld) {
  write("a = 1\n");
  ZFWProperties* p = nullptr;
  ASSERT_EQ(ZFW_OK, newPropsFromFile(&p, m_conf.c_str(), 0, 0));
  // A lock file that merely exists is enough to refuse the save; no process has to hold it.
  vorn_test::writeFile(m_conf + ".lock", "", 0600);
  p->setProperty(p, "a", "2");
  EXPECT_EQ(ZFW_EINVAL, p->saveProperty(p, m_conf.c_str()));
  // A refused save leaves the old content in place, although the object already holds "2".
  EXPECT_EQ("a = 1\n", vorn_test::readFile(m_conf));
  destroyProps(p);
}

TEST_F(ZfwFileTest, DollarReferencesAreKeptAndSavedBackInKeepingModeAndExpandedOtherwise) {
  ::setenv("ZFWTESTDIR", "/opt/zfw", 1);
  // Three kinds of dollar sign: a real reference, one made literal by single quotes and one made
  // literal by a backslash.
  write("bin = $ZFWTESTDIR/bin\nlit = '$HOME'\nesc = cost\\$5\n");
  ZFWProperties* keep = nullptr;
  ASSERT_EQ(ZFW_OK, newPropsFromFile(&keep, m_conf.c_str(), 0, 0));
  EXPECT_STREQ("$ZFWTESTDIR$/bin", keep->getProperty(keep, "bin", nullptr)) << "the reference carries its end mark";
  // Adding a property gives the save something to write, while the three loaded lines must return
  // exactly as they were, without the end mark.
  keep->setProperty(keep, "added", "x");
  ASSERT_EQ(ZFW_OK, keep->saveProperty(keep, m_conf.c_str()));
  EXPECT_EQ("bin = $ZFWTESTDIR/bin\nlit = '$HOME'\nesc = cost\\$5\nadded: x\n", vorn_test::readFile(m_conf));
  // The call takes the address of the pointer and can replace the text, so it gets a heap copy.
  char* text = strdup("$ZFWTESTDIR$x");
  EXPECT_EQ(ZFW_OK, keep->unExpandEnvVariables(keep, &text));
  EXPECT_STREQ("$ZFWTESTDIR\\x78", text) << "the next letter must not join the name";
  std::free(text);
  destroyProps(keep);

  ZFWProperties* expand = nullptr;
  // The same file in mode 1 gives the expanded value, and the two literal dollars lose their
  // quotes or backslash without being looked up.
  ASSERT_EQ(ZFW_OK, newPropsFromFile(&expand, m_conf.c_str(), 1, 0));
  EXPECT_STREQ("/opt/zfw/bin", expand->getProperty(expand, "bin", nullptr));
  EXPECT_STREQ("$HOME", expand->getProperty(expand, "lit", nullptr)) << "single quotes keep the dollar";
  EXPECT_STREQ("cost$5", expand->getProperty(expand, "esc", nullptr));
  destroyProps(expand);
}

TEST_F(ZfwFileTest, LoadFailuresMapToStatusCodes) {
  ZFWProperties* p = nullptr;
  // A missing file still yields an object, not loaded, and the caller has to destroy it.
  EXPECT_EQ(ZFW_ENOENT, newPropsFromFile(&p, m_dir.file("absent").c_str(), 0, 0));
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0, p->isLoaded(p));
  destroyProps(p);
  // Reset so that the next check can see that an empty file name creates no object.
  p = nullptr;
  EXPECT_EQ(ZFW_ENOENT, newPropsFromFile(&p, "", 0, 0));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(ZFW_EIO, newPropsFromFile(nullptr, m_conf.c_str(), 0, 0));
  EXPECT_EQ(ZFW_EIO, newPropsFromFile(&p, m_dir.path().c_str(), 0, 0)) << "not a regular file";
  destroyProps(p);
}

// The join variables and trusted list files need the fixed directories.
class ZfwRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mounts below cover fixed system directories, so they must stay invisible to the rest of
    // the machine.
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/morvex", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/var/pelquin", &err)) << err;
    ASSERT_TRUE(m_mounts.tmpfs("/etc/pelquin", &err)) << err;
  }
  vorn_test::Mounts m_mounts;
};

TEST_F(ZfwRootTest, JoinVariablesComeFromTheSettingsStore) {
  // Blanks and the newline around a setting are trimmed, while the tab inside the site value makes
  // that setting unusable.
  vorn_test::writeFile("/var/morvex/voru.host", "  host1  \n");
  vorn_test::writeFile("/var/morvex/voru.site", "Default-First\tSite\n");
  // From a distinguished name only the first part's value is used, here zone1. The plain text
  // written further down is used whole.
  vorn_test::writeFile("/var/morvex/voru.zonename", "CN=zone1,CN=Zones,DC=ad,DC=example");
  // The dot ends the first variable name, so the two references are expanded separately. An
  // unusable one puts "<unknown>" into the value.
  Props p("fqdn = $JOINNAME.$DOMAIN\n", 1);
  EXPECT_EQ("host1", p.value("JOINNAME"));
  EXPECT_EQ("<unknown>", p.value("SITE")) << "a control character makes the value unusable";
  EXPECT_EQ("<unknown>", p.value("DOMAIN")) << "no file";
  EXPECT_EQ("zone1", p.value("ZONE"));
  EXPECT_EQ("host1.<unknown>", p.value("fqdn"));
  EXPECT_EQ(1, p->size(p.get())) << "the variables are not properties";
  vorn_test::writeFile("/var/morvex/voru.zonename", "plainzone\n");
  vorn_test::writeFile("/var/morvex/voru.domain", "");
  // A second object is created after the files have changed and sees the new content.
  Props q("x = 1\n");
  EXPECT_EQ("plainzone", q.value("ZONE"));
  EXPECT_EQ("<unknown>", q.value("DOMAIN")) << "an empty file";
}

struct ListFileCase {
  const char* name;
  mode_t mode;
  int status;
  std::vector<std::string> items;
  const char* logged;  // the debug log's text, after the path
};

TEST_F(ZfwRootTest, ListFilesPassTheTrustChecks) {
  // The world-writable file is not used: the default list comes back with ZFW_ESECURITY. In the
  // trusted one, comment and empty lines are passed over and the quoted line is split into carol
  // and dave.
  const ListFileCase cases[] = {
      {"trusted", 0644, ZFW_OK, {"alice", "bob", "carol", "dave"}, nullptr},
      {"world",
       0666,
       ZFW_ESECURITY,
       {"d1"},
       "] is world writable. Skip reading config file for property users. Please ensure the file is not world "
       "writable to enhance security.\n"},
  };
  ::setenv("ZFW_PROPERTIES2_DEBUG", "4", 1);
  for (const ListFileCase& c : cases) {
    std::string list = std::string("/etc/pelquin/") + c.name + ".lst";
    // The umask may take bits away when the file is created, so the mode is set once more to make
    // 0666 really hold.
    vorn_test::writeFile(list, "# users\nalice, bob\n\n\"carol dave\"\n", c.mode);
    ::chmod(list.c_str(), c.mode);
    Props p("users = file:" + list + "\n");
    int status = 99;
    EXPECT_EQ(c.items, p.list("users", "d1", &status)) << c.name;
    EXPECT_EQ(c.status, status) << c.name;
    // The log name ends in the process id. The file is deleted after each row, so every row sees
    // only its own messages.
    std::string log = vorn_test::readFile("/var/pelquin/zproperties.log." + std::to_string(::getpid()));
    // The refused file must be named in an ERROR line. The accepted one only has to leave a DEBUG
    // line.
    if (c.logged) {
      EXPECT_NE(std::string::npos, log.find("ERROR   : getValueList (")) << log;
      EXPECT_NE(std::string::npos, log.find(") : Config file [" + list + c.logged)) << log;
    } else {
      EXPECT_NE(std::string::npos, log.find("DEBUG   : getValueList (")) << log;
    }
    ::unlink(("/var/pelquin/zproperties.log." + std::to_string(::getpid())).c_str());
  }
  ::setenv("ZFW_PROPERTIES2_DEBUG", "6", 1);
  {
    // The enclosing block destroys this object before its log is read.
    Props traced("log: TRACE\n");
    traced->getPropertyWithDefault(traced.get(), "log", "INFO", nullptr);
  }
  std::string trace = vorn_test::readFile("/var/pelquin/zproperties.log." + std::to_string(::getpid()));
  EXPECT_NE(std::string::npos, trace.find("TRACE   : getPropertyWithDefault (")) << trace;
  EXPECT_NE(std::string::npos, trace.find(") :  Enter arg: log INFO\n")) << trace;
  EXPECT_NE(std::string::npos, trace.find(") :  Return: TRACE\n")) << trace;
  EXPECT_NE(std::string::npos, trace.find("LOCK    : lockRecords (")) << trace;
  EXPECT_NE(std::string::npos, trace.find(") : Take the lock\n")) << trace;
  ::unsetenv("ZFW_PROPERTIES2_DEBUG");
  Props missing("users = file:/etc/pelquin/none.lst\n");
  int status = 0;
  // A missing list file also falls back to the default, but under a status of its own.
  EXPECT_EQ((std::vector<std::string>{"d1"}), missing.list("users", "d1", &status));
  EXPECT_EQ(ZFW_ENOENT, status);
}

// A list file is read once per load, also one that holds no item: asking
// again neither reopens it nor sees its later changes; a new object does.
TEST_F(ZfwRootTest, AListFileIsReadOncePerLoadAlsoWhenItHoldsNoItem) {
  vorn_test::writeFile("/etc/pelquin/kept.lst", "alice\n", 0644);
  vorn_test::writeFile("/etc/pelquin/empty.lst", "# nobody yet\n", 0644);
  const std::string conf = "users = file:/etc/pelquin/kept.lst\nnobody = file:/etc/pelquin/empty.lst\n";
  Props p(conf);
  // The files are overwritten at the end of the first round, so the second round shows whether the
  // kept lists are still used.
  for (int round = 0; round < 2; ++round) {
    int status = 99;
    EXPECT_EQ((std::vector<std::string>{"alice"}), p.list("users", "d1", &status)) << round;
    EXPECT_EQ(ZFW_OK, status) << round;
    status = 99;
    // Null with ZFW_OK means that the file was read and holds no item. The default is not used
    // then, unlike for a file that is missing or refused.
    EXPECT_EQ(nullptr, p->getValueList(p.get(), "NOBODY", "d1", &status)) << round;
    EXPECT_EQ(ZFW_OK, status) << round;
    // The wanted text equals the default, so a fallback to the default would give 1 here.
    EXPECT_EQ(0, p->isStringInPropertyList(p.get(), "nobody", "d1", "d1", &status)) << round;
    vorn_test::writeFile("/etc/pelquin/kept.lst", "bob\n", 0644);
    vorn_test::writeFile("/etc/pelquin/empty.lst", "carol\n", 0644);
  }
  Props fresh(conf);
  int status = 99;
  EXPECT_EQ((std::vector<std::string>{"bob"}), fresh.list("users", "d1", &status));
  EXPECT_EQ((std::vector<std::string>{"carol"}), fresh.list("nobody", "d1", &status));
  EXPECT_EQ(ZFW_OK, status);
}

TEST_F(ZfwRootTest, SaveWritesTheDefaultFile) {
  vorn_test::writeFile(ZFW_DEFAULT_CONFIG_FILE, "log: INFO\n", 0600);
  // The object is loaded from text and knows no file; the null path given to saveProperty selects
  // the default file.
  Props p("log: INFO\n");
  p->setProperty(p.get(), "log", "TRACE");
  EXPECT_EQ(ZFW_OK, p->saveProperty(p.get(), nullptr));
  // The existing line is replaced in place and not followed by a second "log" entry.
  EXPECT_EQ("log: TRACE\n", vorn_test::readFile(ZFW_DEFAULT_CONFIG_FILE));
}

}  // namespace
