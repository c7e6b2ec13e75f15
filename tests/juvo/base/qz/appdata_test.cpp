// The role data value formats: the text and binary forms' literal examples,
// their bad data, and every kind written and read back.
#include "juvo/base/include/appdata.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/properties.h"
#include "support/testenv.h"

namespace {

using vorn_test::throwsWith;

// Stands for 21 bytes of 0xff in hex, two digits a byte. It is the classic form of the full
// timebox, so it serves as the default of header().
const std::string F42(42, 'F');

// Builds the classic header by hand so that the formatter is checked against a literal. The
// leading 27 is the header's length in bytes and counts itself: 1 + 21 timebox bytes + 16 bytes
// that hold the start and end times + 1 closing byte = 39 = 0x27, or 78 hex digits.
std::string header(const std::string& timeboxHex = F42) { return "27" + timeboxHex + std::string(32, '0') + "00"; }

// An entry that begins with "@N " takes the next N characters whole, so a separator inside it does
// not split. In "@7 cmd=a|b|pri=5" the seven characters are cmd=a|b. An empty entry between two
// separators is kept, while a trailing separator adds none.
TEST(AppDataText, Split) {
  struct Case {
    const char* text;
    std::vector<std::string> entries;
  } cases[] = {
      {"", {}},
      {"a=1", {"a=1"}},
      {"a=1|", {"a=1"}},
      {"a=1||b=2", {"a=1", "", "b=2"}},
      {"@7 cmd=a|b|pri=5", {"cmd=a|b", "pri=5"}},
      {"x=1|@5 y=a|b", {"x=1", "y=a|b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.entries, sam::splitAppData('|', c.text)) << c.text;
  // The count needs digits, then one space, then at least that many characters. These texts break
  // that in turn: no space after the count, no digits, 99 characters asked of a short text, a
  // sign, and a letter straight after the digits.
  for (const char* bad : {"@7cmd=a|b", "@ cmd=a", "@99 cmd=a", "@-1 x", "@7x cmd=a|b"})
    EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { sam::splitAppData('|', bad); }, "bad app data", 0)) << bad;
}

TEST(AppDataText, MapAndEntries) {
  // With a repeated key the last entry wins.
  EXPECT_EQ("2", sam::parseAppDataMap("a=1|a=2").at("a"));
  // An entry without an equals sign is dropped rather than stored with an empty value, so x leaves
  // no key behind and the size is 1.
  sam::AppDataMap m = sam::parseAppDataMap("x|a=1|");
  EXPECT_EQ(1u, m.size());
  EXPECT_EQ("1", m.at("a"));
  // The first equals sign divides key from value, so a value may contain more of them.
  EXPECT_EQ("b=c", sam::parseAppDataMap("a=b=c").at("a"));
  EXPECT_EQ("d", sam::lookupAppDataValue(m, "A", "d"));  // keys count case

  std::string out;
  // An empty value writes nothing at all, not even the key. A reader therefore gets its own
  // default for that key.
  sam::appendAppDataEntry(out, "a", "");
  EXPECT_EQ("", out);
  // The separator in the value forces the counted form. The count covers the key, the equals sign
  // and the value: cmd=a|b is 7 characters.
  sam::appendAppDataEntry(out, "cmd", "a|b");
  sam::appendAppDataEntry(out, "pri", "5");
  EXPECT_EQ("@7 cmd=a|b|pri=5", out);
}

TEST(AppDataText, Role) {
  sam::RoleData r;
  // An empty text gives the defaults: full timebox, no rights, local users refused, role visible.
  sam::parseRoleData("", r);
  EXPECT_EQ(sam::fullTimebox(), r.timebox);
  EXPECT_EQ(0u, r.sysrights);
  EXPECT_FALSE(r.allowLocalUser);
  EXPECT_TRUE(r.visible);
  EXPECT_EQ("", r.customAttr);

  struct Case {
    const char* text;
    bool allow, visible;
    uint32_t sysrights;
  } cases[] = {
      {"visible=FALSE", false, false, 0}, {"visible=no", false, true, 0},
      {"allowlocaluser=TRUE", true, true, 0}, {"allowlocaluser=yes", false, true, 0},
      {"sysrights=75x", false, true, 75}, {"sysrights=abc", false, true, 0},
  };
  // The same r goes through all the cases, so a parse has to put back the default of a field the
  // text leaves out. After visible=FALSE the next case, visible=no, must read as visible again.
  // The two flags have opposite defaults, and a word other than true or false leaves the default;
  // case does not matter.
  for (const Case& c : cases) {
    sam::parseRoleData(c.text, r);
    EXPECT_EQ(c.allow, r.allowLocalUser) << c.text;
    EXPECT_EQ(c.visible, r.visible) << c.text;
    // Digits are read up to the first other character, so 75x gives 75, and a text with no leading
    // digits gives 0.
    EXPECT_EQ(c.sysrights, r.sysrights) << c.text;
  }
  // A timebox that is present must have exactly 42 digits. The empty one (0 digits) is an error
  // too, unlike a missing timebox key, which means the full timebox.
  for (size_t digits : {40, 44, 0})
    EXPECT_TRUE(throwsWith<vorn::BadDataException>(
        [&] { sam::parseRoleData("timebox=" + std::string(digits, 'f'), r); }, "bad app data", 0))
        << digits;
  // The length is right here, so a character that is not a hex digit is no error and counts as 0:
  // G1 becomes the byte 0x01.
  sam::parseRoleData("timebox=G1" + std::string(40, '0'), r);
  EXPECT_EQ(std::string("\x01", 1) + std::string(20, '\0'), r.timebox);

  r = sam::RoleData();
  // The string literal adds the 21st byte. The result is 40 zero digits followed by 80, which
  // shows that bytes are written in order and that a byte above 0x7f is not sign-extended.
  r.timebox = std::string(20, '\0') + "\x80";
  // Rights are written in decimal, so 0x47 appears as 71.
  r.sysrights = 0x47;
  r.customAttr = "k|v";
  EXPECT_EQ("timebox=" + std::string(40, '0') + "80|@14 customAttr=k|v|sysrights=71|allowlocaluser=false|visible=true",
            sam::formatRoleData(r));
  // An empty timebox, zero rights and an empty customAttr are left out, but both flags are written
  // whatever their value.
  EXPECT_EQ("allowlocaluser=true|visible=false", sam::formatRoleData({"", 0, true, false, ""}));
}

// The text form stores times as 100-nanosecond ticks since 1601, the Windows file time, while the
// struct holds Unix seconds. The Unix epoch is tick 116444736000000000 and a second is 10000000
// ticks, so 133000000000000000 gives 16555264000000000 / 10000000 = 1655526400.
TEST(AppDataText, AssignmentAndTimes) {
  sam::AssignmentData a;
  struct Case {
    const char* text;
    int64_t start, end;
    const char* ptype;
  } cases[] = {
      {"", 0, 0, "g"},
      {"start=116444736000000000", 0, 0, "g"},
      {"start=116444736010000000|ptype=U", 1, 0, "u"},
      {"end=116444736000000000|start=0", 0, 0, "g"},
      {"end=133000000000000000", 0, 1655526400, "g"},
  };
  // A stored 0 stays 0 instead of turning into a large negative second, and the tick of the epoch
  // gives 0 as well. A missing ptype reads as g and an upper-case one is lowered. As a is reused,
  // a case also shows that values of the one before do not linger.
  for (const Case& c : cases) {
    sam::parseAssignmentData(c.text, a);
    EXPECT_EQ(c.start, a.start) << c.text;
    EXPECT_EQ(c.end, a.end) << c.text;
    EXPECT_EQ(c.ptype, a.ptype) << c.text;
  }
  // Second 1 is written as the epoch tick plus 10000000. The end of 0 and the empty last field
  // leave no entry.
  EXPECT_EQ("ptype=u|start=116444736010000000", sam::formatAssignmentData({1, 0, "u", ""}));

  sam::StoreTimes t;
  // Keys that are missing read as 0.
  sam::parseStoreTimes("roletime=5", t);
  EXPECT_EQ(0, t.asgtime);
  EXPECT_EQ(5, t.roletime);
  // Unlike the times of an assignment, these are plain decimal numbers with no tick conversion,
  // and a zero is written out rather than omitted.
  EXPECT_EQ("asgtime=0|roletime=5|righttime=-7", sam::formatStoreTimes({0, 5, -7}));
}

// runAs holds user and group in one string, and the text form splits it into two keys only when
// the parts can be joined back to the same string. Otherwise the whole string goes under
// qzdorunas.
TEST(AppDataText, CommandRight) {
  sam::CommandRightData c;
  c.cmd = "a|b";
  EXPECT_EQ("@7 cmd=a|b", sam::formatCommandRightData(c));
  sam::parseCommandRightData("@7 cmd=a|b|pri=5", c);
  EXPECT_EQ("a|b", c.cmd);
  EXPECT_EQ(5, c.pri);

  struct Case {
    const char* runAs;
    const char* written;
  } cases[] = {
      {"root:wheel", "qzdorunas=root|qzdorunasgroup=wheel"},
      {"a:b:c", "qzdorunas=a:b:c"},
      {"root:", "qzdorunas=root:"},
      {":wheel", "qzdorunasgroup=wheel"},
      {"@3 a:b", "qzdorunas=@3 a:b"},  // split parts that do not give the text back
  };
  for (const Case& k : cases) {
    sam::CommandRightData r;
    r.runAs = k.runAs;
    // root: stays whole because an empty group would be left out and the colon lost, and a:b:c has
    // no single place to split. With :wheel the user is empty, so the group key alone is enough.
    EXPECT_EQ(k.written, sam::formatCommandRightData(r)) << k.runAs;
    // Reading back joins the two keys with a colon again; a group key on its own gives the leading
    // colon of :wheel.
    sam::parseCommandRightData(k.written, r);
    EXPECT_EQ(k.runAs, r.runAs);
  }
}

// The buffer takes two hex digits of either case per byte, and remaining() counts bytes: six
// digits make 3.
TEST(AppDataBinary, Buffer) {
  sam::AppDataBuffer b("0aFFg0");
  EXPECT_EQ(3u, b.remaining());
  EXPECT_EQ(0x0a, b.read8());
  // Numbers are big-endian, so the bytes ff and 00 give 0xff00. This read uses up the buffer,
  // which is why the next one must throw.
  EXPECT_EQ(0xff00, b.read16());  // "g0" reads as 0
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { b.read8(); }, "bad app data", 0));
  // An odd number of digits cannot be whole bytes and is refused at construction, before any read.
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([] { sam::AppDataBuffer("abc"); }, "bad app data", 0));
}

TEST(AppDataBinary, Header) {
  // An empty timebox is written as the full one, not as an empty or all-zero field, so the header
  // keeps its fixed size.
  EXPECT_EQ(78u, sam::formatClassicHeader("").size());
  EXPECT_EQ(header(), sam::formatClassicHeader(""));
  // Classic role data is the header with nothing after it.
  EXPECT_EQ(header(), sam::formatClassicRoleData(""));
  std::string tb;
  uint32_t rights = 0x31;
  sam::parseClassicRoleData(header(), tb, rights);
  EXPECT_EQ(sam::fullTimebox(), tb);
  EXPECT_EQ("0000", sam::formatClassicString(""));
  // A string is a 16-bit byte count followed by its bytes in hex: 0003, then 61 62 63 for abc.
  EXPECT_EQ("0003616263", sam::formatClassicString("abc"));
  EXPECT_EQ("05", sam::formatClassicNumber(5, 8));
  // The second argument is the width in bits. A value that does not fit loses its high bits:
  // 0x1ffff in 16 bits is ffff.
  EXPECT_EQ("ffff", sam::formatClassicNumber(0x1ffff, 16));
  // At width 64 the low 32 bits are written and the upper eight digits are zero, so the ab of the
  // input is gone.
  EXPECT_EQ("0000000012345678", sam::formatClassicNumber(0xab12345678ull, 64));
  // 65536 is one more than the 16-bit count can hold. It is refused rather than cut, since a
  // wrapped count of 0 would make a reader take the string's bytes for the next field.
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([] { sam::formatClassicString(std::string(65536, 'x')); },
                                                  "bad app data", 0));
}

// The level replaces the two bits 0x30 and leaves the others alone. Level 0 sets 0x10, level 2
// sets 0x20, and level 1 or an empty level sets neither: 0x3f with an empty level becomes 0x0f.
// Leading digits count, so 2junk acts as 2 and x as 0.
TEST(AppDataBinary, AuditLevel) {
  struct Case {
    const char* level;
    uint32_t in, out;
  } cases[] = {
      {"1", 0x31, 0x01}, {"0", 0x21, 0x11}, {"2", 0x10, 0x20}, {"", 0x3f, 0x0f}, {"x", 0x00, 0x10}, {"2junk", 0, 0x20},
  };
  for (const Case& c : cases) {
    uint32_t s = c.in;
    sam::applyClassicAuditLevel(c.level, s);
    EXPECT_EQ(c.out, s) << c.level;
  }
  // Parsing classic role data takes the level from this property, as the classic bytes carry no
  // rights of their own. With level 0 the incoming 0x20 is cleared and 0x10 set.
  vorn::Props()->setProperty(vorn::PN::CLASSICZONE_AUDITLEVEL, "0");
  std::string tb;
  uint32_t s = 0x20;
  sam::parseClassicRoleData(header(), tb, s);
  EXPECT_EQ(0x10u, s);
}

TEST(AppDataBinary, Kinds) {
  // Both start at 9 so that the parsed start of 0 proves the parser wrote it.
  int64_t start = 9, end = 9;
  // An assignment is the header with its 16 zero bytes replaced by start and end, each a 64-bit
  // number in Unix seconds, not ticks: 1600000000 is 0x5f5e1000.
  EXPECT_EQ("27" + F42 + "0000000000000000" + "000000005f5e1000" + "00",
            sam::formatClassicAssignmentData(0, 1600000000));
  sam::parseClassicAssignmentData(sam::formatClassicAssignmentData(0, 1600000000), start, end);
  EXPECT_EQ(0, start);
  EXPECT_EQ(1600000000, end);

  bool enabled = false;
  EXPECT_EQ(header() + "01", sam::formatClassicStoreData(true));
  // The parser goes by the length byte rather than by a fixed 39 bytes. Length 02 covers itself
  // and the 00, so the flag is the ff behind it, which reads as enabled.
  sam::parseClassicStoreData("0200ff", enabled);  // a header of two bytes
  EXPECT_TRUE(enabled);
  // These have no length byte, a length of 0, a length of 40 with a single byte behind it, and a
  // complete header with no flag byte after it.
  for (const std::string& bad : std::vector<std::string>{"", "00", "2800", header()})
    EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { sam::parseClassicStoreData(bad, enabled); }, "bad app data",
                                                   0))
        << bad;

  std::string app;
  sam::parseClassicPamRightData(sam::formatClassicPamRightData("sshd"), app);
  EXPECT_EQ("sshd", app);

  // A command right that ends after its path, and one whose add-present byte
  // alone sets 0x10.
  std::string upToPath = header() + "0002" + "6c73" + "03" + "0000" + "01" + "00" + "00" + "0007" + "01" + "00000012" +
                         "00" + "0000" + "0000" + "0001" + "2f";
  sam::CommandRightData c;
  sam::parseClassicCommandRightData(upToPath, c);
  EXPECT_EQ("ls", c.cmd);
  EXPECT_EQ(3, c.form);
  // The priority is a 16-bit field, 0007, and the umask below it a 32-bit one, 00000012, both
  // big-endian like the other numbers.
  EXPECT_EQ(7, c.pri);
  EXPECT_EQ(0x12, c.umask);
  EXPECT_EQ("/", c.path);
  // Data may stop after the path. The add field then reads as empty and no error is raised.
  EXPECT_EQ("", c.add);
  // Flags are not stored as one number but gathered from single bytes between the other fields.
  // The two that are 01 here give 0x01 and 0x08, together 0x09.
  EXPECT_EQ(0x09, c.flags);
  sam::parseClassicCommandRightData(upToPath + "01" + "0001" + "41", c);
  EXPECT_EQ("A", c.add);
  // The added 01 byte contributes 0x10 to the 0x09 from before, giving 0x19.
  EXPECT_EQ(0x19, c.flags);
  // Once the add-present byte is there, the string must follow; stopping between the two is an
  // error, while stopping before both is not.
  EXPECT_TRUE(throwsWith<vorn::BadDataException>([&] { sam::parseClassicCommandRightData(upToPath + "01", c); },
                                                 "bad app data", 0));
  // The writer does not use the short ending: with nothing to add it still writes a 00 byte and an
  // empty string, 0000.
  EXPECT_EQ(upToPath + "00" + "0000", sam::formatClassicCommandRightData(
                                          [] {
                                            sam::CommandRightData r;
                                            r.cmd = "ls";
                                            r.form = 3;
                                            r.flags = 0x09;
                                            r.pri = 7;
                                            r.umask = 0x12;
                                            r.path = "/";
                                            return r;
                                          }()));
}

// Each day has three bytes of eight hours, shifted by one byte and wrapping at 21: byte = (weekday
// * 3 + hour / 8 + 1) % 21, bit = hour % 8. Weekday 3 at 12 gives 9 + 1 + 1 = 11, bit 4; weekday 6
// at 23 gives 21, which wraps to byte 0, bit 7.
TEST(AppDataTimebox, GoverningBits) {
  struct Case {
    int weekday, hour;
    size_t byte;
    int bit;
  } cases[] = {
      {0, 9, 2, 1}, {6, 23, 0, 7}, {6, 16, 0, 0}, {0, 0, 1, 0}, {6, 8, 20, 0}, {3, 12, 11, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.byte, sam::timeboxByte(c.weekday, c.hour)) << c.weekday << " " << c.hour;
    EXPECT_EQ(c.bit, sam::timeboxBit(c.hour));
    std::string tb(sam::TIMEBOX_SIZE, '\0');
    // First the governing bit is the one bit set, then the one bit clear in its byte, so a look at
    // any neighbour in that byte would fail one of the two checks.
    tb[c.byte] = static_cast<char>(1 << c.bit);
    EXPECT_TRUE(sam::timeboxAllows(tb, c.weekday, c.hour));
    tb[c.byte] = static_cast<char>(~(1 << c.bit));
    EXPECT_FALSE(sam::timeboxAllows(tb, c.weekday, c.hour));
    EXPECT_FALSE(sam::timeboxAllows(std::string(20, '\xff'), c.weekday, c.hour));  // short: nothing allowed
  }
}

// Every kind written and read back gives what was written.
TEST(AppDataRoundTrip, EveryKind) {
  // The top bit of the rights catches a signed conversion, since the decimal written must be
  // 2147483719. The attribute has both an equals sign and a separator, so it needs the counted
  // form and the split at the first equals sign together.
  sam::RoleData role{std::string(20, '\x5a') + "\x01", 0x80000047u, true, false, "a=b|c"};
  sam::RoleData r;
  sam::parseRoleData(sam::formatRoleData(role), r);
  EXPECT_EQ(role.timebox, r.timebox);
  EXPECT_EQ(role.sysrights, r.sysrights);
  EXPECT_EQ(role.allowLocalUser, r.allowLocalUser);
  EXPECT_EQ(role.visible, r.visible);
  EXPECT_EQ(role.customAttr, r.customAttr);

  // A time before 1970 must survive the tick conversion: -5 becomes 116444735950000000 and comes
  // back. For 0 the start entry is left out and its default restores it.
  for (int64_t when : {INT64_C(1), INT64_C(-5), INT64_C(1797759000), INT64_C(0)}) {
    sam::AssignmentData a{when, when + 1, "#", "x|y"}, b;
    sam::parseAssignmentData(sam::formatAssignmentData(a), b);
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.ptype, b.ptype);
    EXPECT_EQ(a.customAttr, b.customAttr);
  }

  // The extremes pass because these times are written as they are; a conversion to ticks would
  // overflow.
  sam::StoreTimes t{INT64_MIN, 0, INT64_MAX}, u;
  sam::parseStoreTimes(sam::formatStoreTimes(t), u);
  EXPECT_EQ(t.asgtime, u.asgtime);
  EXPECT_EQ(t.righttime, u.righttime);

  sam::ComputerRoleData cr{"cn=g|x", "z"}, cr2;
  sam::parseComputerRoleData(sam::formatComputerRoleData(cr), cr2);
  EXPECT_EQ(cr.group, cr2.group);
  EXPECT_EQ(cr.customAttr, cr2.customAttr);

  std::string app;
  sam::parsePamRightData(sam::formatPamRightData("ss|hd"), app);
  EXPECT_EQ("ss|hd", app);

  sam::CommandRightData c{"/bin/*|x", 2, "root:wheel", "qz", -3, 022, "K", "D", "/p", "A=1", 0x3ff, "r", "t", "d"};
  sam::CommandRightData d;
  sam::parseCommandRightData(sam::formatCommandRightData(c), d);
  sam::CommandRightData e = c;
  // The classic form is tried with the five low flag bits and a priority that is not negative,
  // while the text form above carries ten bits and -3.
  e.flags = 0x1f;
  e.pri = 7;
  e.form = 2;
  sam::CommandRightData f;
  sam::parseClassicCommandRightData(sam::formatClassicCommandRightData(e), f);
  // The text pair and the classic pair share these checks. The four fields after the loop are
  // compared for the text pair alone.
  for (const auto& pair : {std::make_pair(&c, &d), std::make_pair(&e, &f)}) {
    const sam::CommandRightData& x = *pair.first;
    const sam::CommandRightData& y = *pair.second;
    EXPECT_EQ(x.cmd, y.cmd);
    EXPECT_EQ(x.form, y.form);
    EXPECT_EQ(x.runAs, y.runAs);
    EXPECT_EQ(x.pri, y.pri);
    EXPECT_EQ(x.umask, y.umask);
    EXPECT_EQ(x.keep, y.keep);
    EXPECT_EQ(x.del, y.del);
    EXPECT_EQ(x.path, y.path);
    EXPECT_EQ(x.add, y.add);
    EXPECT_EQ(x.flags, y.flags);
  }
  EXPECT_EQ(c.qzshRunAs, d.qzshRunAs);
  EXPECT_EQ(c.serole, d.serole);
  EXPECT_EQ(c.setype, d.setype);
  EXPECT_EQ(c.digest, d.digest);

  std::string tb;
  uint32_t rights = 0;
  sam::parseClassicRoleData(sam::formatClassicRoleData(role.timebox), tb, rights);
  EXPECT_EQ(role.timebox, tb);
  // Starts true so that the stored false has to be written by the parser.
  bool enabled = true;
  sam::parseClassicStoreData(sam::formatClassicStoreData(false), enabled);
  EXPECT_FALSE(enabled);
}

}  // namespace
