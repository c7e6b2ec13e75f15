// The configuration file syntax: logical lines, key / separator / value,
// white space, control sequences, escapes, quotes, the written form, file
// references and list files. Pure functions, no store and no files.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/properties.h"

using vorn::Properties;

namespace {

// What a load (without dollar expansion) makes of one line: whether it holds
// a property, its key and its final value.
struct Parsed {
  bool ok;
  std::string key;
  std::string value;
};

// The line goes in as a whole stream, and a store of size 1 afterwards means it held a property.
// The same line also goes through getPropertyFromLine, which must agree on whether there is a
// property and on its key. Its value is not compared, because that function leaves escapes and
// quotes in place.
Parsed parse(const std::string& line) {
  Properties props;
  std::istringstream in(line);
  // With dollar expansion off, a "$" in a test line reaches the value as plain text, whatever the
  // environment holds.
  props.load(in, false);
  Parsed p{false, "", ""};
  EXPECT_TRUE(props.isLoaded());
  if (props.size() == 1) {
    p.ok = true;
    p.key = props.begin()->first;
    p.value = props.begin()->second;
  }
  std::string key, raw;
  EXPECT_EQ(Properties::getPropertyFromLine(line, key, raw), p.ok) << line;
  if (p.ok) {
    EXPECT_EQ(key, p.key);
  }
  return p;
}

// skipComments does not drop comment lines from the result; it decides whether a backslash at the
// end of a comment continues it. Empty lines are collected too.
std::vector<std::string> logicalLines(const std::string& text, bool skipComments) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string line, scratch;
  while (Properties::getLine(in, line, scratch, skipComments)) lines.push_back(line);
  return lines;
}

std::vector<std::string> items(const vorn::ValueListPtr& list) {
  return std::vector<std::string>(list->begin(), list->end());
}

struct LineCase {
  const char* line;
  bool ok;
  const char* key;
  const char* value;
};

const LineCase kLineCases[] = {
    // Separators.
    {"key: v", true, "key", "v"},
    {"key=v", true, "key", "v"},
    {"key = v", true, "key", "v"},
    {"key v", true, "key", "v"},
    {"key:=v", true, "key", "v"},
    {"key\t=v", true, "key", "v"},
    {"key : v", true, "key", ": v"},
    {"key==v", true, "key", "=v"},
    {"key", true, "key", ""},
    {"key:", true, "key", ""},
    {"   key: v", true, "key", "v"},
    // Keys with escapes and quotes.
    {"a\\ b: c", true, "a b", "c"},
    {"a\\:b: c", true, "a:b", "c"},
    {"a\\=b=c", true, "a=b", "c"},
    {"\"qk\": v", true, "qk", "v"},
    {"k\\x41: v", true, "kA", "v"},
    {"\"\": v", false, "", ""},
    // Comments and empty lines.
    {"# comment: x", false, "", ""},
    {"! comment: x", false, "", ""},
    {"", false, "", ""},
    {" \t \r", false, "", ""},
    {"  # note", true, "#", "note"},
    // White space outside and inside quotes.
    {"k:   a \t  b   ", true, "k", "a b"},
    {"k: a\\ ", true, "k", "a "},
    {"k: \"a   b\"", true, "k", "a   b"},
    {"k: 'a \t b'", true, "k", "a \t b"},
    {"k: x\r", true, "k", "x"},
    // Control sequences and escapes.
    {"dir: C:\\temp", true, "dir", "C:\temp"},
    {"dir: C:\\\\temp", true, "dir", "C:\\temp"},
    {"k: a\\nb\\rc\\fd\\ve", true, "k", "a\nb\rc\fd\ve"},
    {"k: \\x41", true, "k", "A"},
    {"k: \\x4", true, "k", "\\x4"},
    {"k: \\x4g", true, "k", "\x04"},
    {"k: a\\,b", true, "k", "a,b"},
    {"k: \\q\\$\\#", true, "k", "q$#"},
    // A final backslash continues the line into nothing.
    {"k: end\\", true, "k", "end"},
    {"k: \\\\\\\\", true, "k", "\\\\"},
    // Quotes.
    {"k: \"a b\"", true, "k", "a b"},
    {"k: 'a\\tb'", true, "k", "a\tb"},
    {"k: abc \"d e\"", true, "k", "abc \"d e\""},
    {"k: \"x\" \"y\"", true, "k", "\"x\" \"y\""},
    {"k: \"it\\'s\\\"\"", true, "k", "it's\""},
    {"k: 'lit\\q'", true, "k", "lit\\q"},
    {"k: '\"'", true, "k", "\""},
    {"k: \"'\"", true, "k", "'"},
    {"k: \"open", true, "k", "\"open"},
    {"k: \"\"", true, "k", ""},
    // An escaped quote at the start is no enclosing quote.
  {"k: \\\"a\\\"", true, "k", "\"a\""},
  {"k: \\'a b'", true, "k", "'a b'"},
};

// googletest finds this overload by argument type when it prints a parameter; without it a failing
// case would show as the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << "line '" << c.line << "'"; }

class LineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTest, KeyAndValue) {
  const LineCase& c = GetParam();
  Parsed p = parse(c.line);
  EXPECT_EQ(p.ok, c.ok) << c.line;
  if (c.ok) {
    EXPECT_EQ(p.key, c.key) << c.line;
    EXPECT_EQ(p.value, c.value) << c.line;
  }
}

INSTANTIATE_TEST_SUITE_P(Syntax, LineTest, ::testing::ValuesIn(kLineCases));

TEST(PropertiesSyntax, GetPropertyFromLineLeavesEscapesInTheValue) {
  std::string key, value;
  // Runs of blanks outside the quotes shrink to one and the two inside 'a  b' stay. White space is
  // trimmed before \t turns into a real tab; in the other order that tab would be trimmed as well.
  ASSERT_TRUE(Properties::getPropertyFromLine("k:  \\$HOME  'a  b'  \\t ", key, value));
  EXPECT_EQ(key, "k");
  // Only white space normalised and \t replaced: the escape stays.
  EXPECT_EQ(value, "\\$HOME 'a  b' \t");
}

TEST(PropertiesSyntax, RemoveWhitespaces) {
  EXPECT_EQ(Properties::removeWhitespaces("  a  b  "), "a b");
  EXPECT_EQ(Properties::removeWhitespaces("\ta\t\tb"), "a b");
  // The backslash protects the last blank from trimming. With two backslashes, as in the next
  // check, the pair stands for itself and the blank goes.
  EXPECT_EQ(Properties::removeWhitespaces("a\\ "), "a\\ ");
  EXPECT_EQ(Properties::removeWhitespaces("a\\\\ "), "a\\\\");
  EXPECT_EQ(Properties::removeWhitespaces("' x ' \" y \""), "' x ' \" y \"");
  EXPECT_EQ(Properties::removeWhitespaces(" \t "), "");
}

TEST(PropertiesSyntax, ReplaceSpecials) {
  EXPECT_EQ(Properties::replaceSpecials("a\\tb"), "a\tb");
  // An even run of backslashes leaves the t alone; of three, the first two stay a pair and the
  // third forms the tab.
  EXPECT_EQ(Properties::replaceSpecials("a\\\\tb"), "a\\\\tb");
  EXPECT_EQ(Properties::replaceSpecials("a\\\\\\tb"), "a\\\\\tb");
  EXPECT_EQ(Properties::replaceSpecials("'\\n' \"\\r\""), "'\n' \"\r\"");
  EXPECT_EQ(Properties::replaceSpecials("\\x\\"), "\\x\\");
}

TEST(PropertiesSyntax, RemoveEscapesLeavesQuotedText) {
  EXPECT_EQ(Properties::removeEscapes("a\\,b \"c\\,d\" 'e\\,f' g\\,h"),
            "a,b \"c\\,d\" 'e\\,f' g,h");
  // A lone backslash at the end stays.
  EXPECT_EQ(Properties::removeEscapes("end\\"), "end\\");
  // An escaped quote opens nothing.
  EXPECT_EQ(Properties::removeEscapes("\\\"x\\,y"), "\"x,y");
}

TEST(PropertiesSyntax, RemoveQuotesOnlyForOneQuotedStretch) {
  EXPECT_EQ(Properties::removeQuotes("\"a b\""), "a b");
  EXPECT_EQ(Properties::removeQuotes("'a b'"), "a b");
  EXPECT_EQ(Properties::removeQuotes("\"a\" b"), "\"a\" b");
  EXPECT_EQ(Properties::removeQuotes("a \"b\""), "a \"b\"");
  EXPECT_EQ(Properties::removeQuotes("\""), "\"");
  EXPECT_EQ(Properties::removeQuotes("\"a\\\"\""), "a\"");
  // The last quote is escaped, so the stretch never closes and the text comes back unchanged.
  EXPECT_EQ(Properties::removeQuotes("\"a\\\""), "\"a\\\"");
  // Double quotes have the escapes inside them decoded, single quotes keep them. In a loaded line
  // 'a\tb' still gives a tab, as getPropertyFromLine replaces \t before the quotes come off.
  EXPECT_EQ(Properties::removeQuotes("\"\\x41\\t\""), "A\t");
  EXPECT_EQ(Properties::removeQuotes("'\\x41'"), "\\x41");
}

TEST(PropertiesSyntax, UnescapeValue) {
  // Unlike removeQuotes, this handles several stretches in one text: "a\,b" loses its escape,
  // 'c\,d' keeps it, and both lose their quotes.
  EXPECT_EQ(Properties::unescapeValue("\"a\\,b\"'c\\,d'"), "a,bc\\,d");
  EXPECT_EQ(Properties::unescapeValue("'it\\'s'"), "it\\'s");
}

TEST(PropertiesSyntax, EscapedAndQuotedTests) {
  // isEscaped tells whether a character appended to the text would be escaped, which holds for an
  // odd number of backslashes at its end.
  EXPECT_FALSE(Properties::isEscaped(""));
  EXPECT_TRUE(Properties::isEscaped("a\\"));
  EXPECT_FALSE(Properties::isEscaped("a\\\\"));
  EXPECT_TRUE(Properties::isEscaped("\\\\\\"));
  EXPECT_FALSE(Properties::isQuoted("a"));
  // isQuoted tells whether the text ends inside an open quote. The other kind of quote inside it
  // is plain text, and an escaped quote opens nothing.
  EXPECT_TRUE(Properties::isQuoted("\"a b"));
  EXPECT_FALSE(Properties::isQuoted("\"a b\""));
  EXPECT_TRUE(Properties::isQuoted("'a \" b"));
  EXPECT_FALSE(Properties::isQuoted("\\\"a"));
  EXPECT_TRUE(Properties::isQuoted("\"it's"));
}

TEST(PropertiesSyntax, LogicalLines) {
  // A trailing unescaped backslash continues; the backslash becomes a blank.
  EXPECT_EQ(logicalLines("k: x \\\n  y\n", true), std::vector<std::string>({"k: x    y"}));
  // Four blanks stand between x and y: the one before the backslash, the one replacing it and two
  // of indentation. Loading reduces them to one.
  EXPECT_EQ(parse(logicalLines("k: x \\\n  y\n", true)[0]).value, "x y");
  EXPECT_EQ(logicalLines("a: 1\\\n2\\\n3\nb: 4", true),
            std::vector<std::string>({"a: 1 2 3", "b: 4"}));
  // Two backslashes do not continue.
  EXPECT_EQ(logicalLines("k: x\\\\\nb: 1\n", true), std::vector<std::string>({"k: x\\\\", "b: 1"}));
  // A comment does not continue when comments are skipped ...
  EXPECT_EQ(logicalLines("# c \\\nk: v\n", true), std::vector<std::string>({"# c \\", "k: v"}));
  // ... and does, losing the leading "#" and "!" of its continuation, when not.
  EXPECT_EQ(logicalLines("# c \\\n#!# d\nk: v\n", false),
            std::vector<std::string>({"# c   d", "k: v"}));
  // A continuation at the very end of the stream keeps its line.
  EXPECT_EQ(logicalLines("a: 1\nb: 2\\", true), std::vector<std::string>({"a: 1", "b: 2 "}));
  EXPECT_EQ(logicalLines("a: 1\nb: 2\\\n", true), std::vector<std::string>({"a: 1", "b: 2 "}));
  EXPECT_EQ(logicalLines("", true), std::vector<std::string>());
  EXPECT_EQ(logicalLines("\n\n", true), std::vector<std::string>({"", ""}));
}

TEST(PropertiesSyntax, GetLineAtTheEndLeavesBothStrings) {
  std::istringstream in("only\n");
  std::string line = "x", scratch = "y";
  ASSERT_TRUE(static_cast<bool>(Properties::getLine(in, line, scratch, true)));
  EXPECT_EQ(line, "only");
  // Fresh contents show that a call at the end of the stream writes to neither string.
  line = "kept";
  scratch = "also";
  EXPECT_FALSE(static_cast<bool>(Properties::getLine(in, line, scratch, true)));
  EXPECT_EQ(line, "kept");
  EXPECT_EQ(scratch, "also");

  std::istringstream in2("k: v");
  std::string l2;
  ASSERT_TRUE(static_cast<bool>(Properties::getLine(in2, l2)));
  EXPECT_EQ(l2, "k: v");
  EXPECT_FALSE(static_cast<bool>(Properties::getLine(in2, l2)));
}

struct WrittenCase {
  const char* value;
  const char* written;
};

// A blank brings on the quotes; inside them a comma needs no escape, but quotes, "$" and
// backslashes still do. Control characters become sequences, which keeps a written value on one
// line.
const WrittenCase kWrittenCases[] = {
    {"x y", "\"x y\""},
    {"x,y", "x\\,y"},
    {"x, y", "\"x, y\""},
    {"$", "\\$"},
    {"\t", "\\t"},
    {"\n\v\f\r", "\\n\\v\\f\\r"},
    {"a\"b'c\\d", "a\\\"b\\'c\\\\d"},
    {"it's a $x", "\"it\\'s a \\$x\""},
    {"C:\\temp", "C:\\\\temp"},
    {"\"q\"", "\\\"q\\\""},
    {"", ""},
};

void PrintTo(const WrittenCase& c, std::ostream* os) { *os << "value '" << c.value << "'"; }

class WrittenFormTest : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenFormTest, EscapesAndReadsBack) {
  const WrittenCase& c = GetParam();
  // The second argument asks for "$" to be escaped. Loading the result must give back the
  // original, or a written value would change its meaning when read again.
  std::string written = Properties::escapeValue(c.value, true, false);
  EXPECT_EQ(written, c.written);
  Parsed p = parse(std::string("k: ") + written);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.value, c.value);
}

INSTANTIATE_TEST_SUITE_P(Syntax, WrittenFormTest, ::testing::ValuesIn(kWrittenCases));

TEST(PropertiesSyntax, EscapeValueKeepsDollarWithoutEscapeDollar) {
  EXPECT_EQ(Properties::escapeValue("$HOME", false, false), "$HOME");
}

TEST(PropertiesSyntax, ValueListToString) {
  vorn::ValueList list{"a b", "c,d", "$e"};
  // Without escaping, the borders between items are lost: split again, this text would give a, b,
  // c, d and $e.
  EXPECT_EQ(Properties::valueListToString(list, false, true, ' '), "a b c,d $e");
  EXPECT_EQ(Properties::valueListToString(list, true, true, ' '), "\"a b\" c\\,d \\$e");
  EXPECT_EQ(Properties::valueListToString(list, true, false, ','), "\"a b\",c\\,d,$e");
  EXPECT_EQ(Properties::valueListToString(vorn::ValueList(), true, true, ' '), "");
}

TEST(PropertiesSyntax, FileReferences) {
  EXPECT_TRUE(Properties::isFileReference("file:/etc/x"));
  EXPECT_EQ(Properties::getFileNameFromFileReference("file:/etc/x"), "/etc/x");
  EXPECT_TRUE(Properties::isFileReference("file:"));
  EXPECT_EQ(Properties::getFileNameFromFileReference("file:"), "");
  // Escapes are removed before the prefix is compared, and from the file name as well.
  EXPECT_TRUE(Properties::isFileReference("fi\\le:/a\\ b"));
  EXPECT_EQ(Properties::getFileNameFromFileReference("fi\\le:/a\\ b"), "/a b");
  EXPECT_FALSE(Properties::isFileReference("File:/etc/x"));
  EXPECT_FALSE(Properties::isFileReference("file"));
  EXPECT_FALSE(Properties::isFileReference(" file:/x"));
  // A text that is no reference gives the same empty name as a bare "file:", so isFileReference is
  // what tells them apart.
  EXPECT_EQ(Properties::getFileNameFromFileReference("/etc/x"), "");
}

TEST(PropertiesSyntax, ListFileItems) {
  // A line gives at most one item, so neither blanks nor commas split it. Leading blanks do not
  // stop "!" from marking a comment here, whereas a load takes "  # note" as a property with the
  // key "#".
  std::istringstream in("  one  \n# two\n\nthree four\n ! five\n\"six, seven\"\n'eight'\t\nnine,ten");
  EXPECT_EQ(items(Properties::getValueList(in)),
            std::vector<std::string>({"one", "three four", "six, seven", "eight", "nine,ten"}));
}

TEST(PropertiesSyntax, MakeKey) {
  // An empty first part is replaced by "kelvard"; an empty last part is left out together with its
  // dot.
  EXPECT_EQ(Properties::makeKey("", "name", ""), "kelvard.name");
  EXPECT_EQ(Properties::makeKey("pam", "name", ""), "pam.name");
  EXPECT_EQ(Properties::makeKey("pam", "name", "x"), "pam.name.x");
  EXPECT_EQ(Properties::makeKey("", "name", "x"), "kelvard.name.x");
}

}  // namespace
