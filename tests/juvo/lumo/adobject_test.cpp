// The directory attribute and object: assignments and their change flags, the
// typed readers, canonical names, presence tests, removal, cloning and
// copying, the extended-DN constructor, the object category, merging and
// comparison, and the text forms and dumps.
#include "juvo/lumo/adobject.h"

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/lumo/adobject_testing.h"
#include "juvo/lumo/names.h"
#include "support/testenv.h"

using vorn::ADAttribute;
using vorn::ADObject;
using adobject_testing::flags;
using adobject_testing::thrownMessage;
using adobject_testing::values;

namespace {

// Restores GOFAST1 after a test that switches it.
class GoFastGuard {
 public:
  explicit GoFastGuard(int value) : m_saved(GOFAST1) { GOFAST1 = value; }
  ~GoFastGuard() { GOFAST1 = m_saved; }

 private:
  int m_saved;
};

using vorn_test::TimeZone;

// ---- assignments and appends -------------------------------------------------

TEST(ADAttributeAssign, EveryAssignmentReplacesValuesAndMarksDirty) {
  struct Case {
    const char* what;
    void (*assign)(ADAttribute&);
    const char* expected;
  } cases[] = {
      {"string", [](ADAttribute& a) { a = std::string("alice"); }, "[alice]"},
      {"empty string", [](ADAttribute& a) { a = std::string(); }, ""},
      {"C string", [](ADAttribute& a) { a = "bob"; }, "[bob]"},
      {"true", [](ADAttribute& a) { a = true; }, "[TRUE]"},
      {"false", [](ADAttribute& a) { a = false; }, "[FALSE]"},
      {"int", [](ADAttribute& a) { a = -42; }, "[-42]"},
      {"unsigned", [](ADAttribute& a) { a = 4294967295u; }, "[4294967295]"},
      {"Int64", [](ADAttribute& a) { a = Int64(static_cast<long long>(-9000000000LL)); }, "[-9000000000]"},
      {"Int64 zero", [](ADAttribute& a) { a = Int64(0); }, "[0]"},
      {"long long", [](ADAttribute& a) { a = 9000000000LL; }, "[9000000000]"},
      {"long", [](ADAttribute& a) { a = static_cast<long>(-7); }, "[-7]"},
      {"list", [](ADAttribute& a) { a = std::list<std::string>{"x", "", "x"}; }, "[x][][x]"},
  };
  for (const Case& c : cases) {
    ADAttribute a("cn");
    a.addVal("old", false, true);
    a.m_trunc = true;
    c.assign(a);
    EXPECT_EQ(c.expected, values(a)) << c.what;
    EXPECT_EQ("d-", flags(a)) << c.what;
    EXPECT_EQ("cn", a.m_name.m_otype) << c.what;
    EXPECT_TRUE(a.m_trunc) << c.what;
  }
}

TEST(ADAttributeAssign, AppendsOfNothingChangeNothing) {
  ADAttribute a("cn");
  a.addVal("a", false, true);
  a += std::string();
  a += std::list<std::string>();
  EXPECT_EQ("[a]", values(a));
  EXPECT_EQ("-s", flags(a));

  a += std::string("b");
  EXPECT_EQ("[a][b]", values(a));
  EXPECT_EQ("d-", flags(a));

  ADAttribute l("cn");
  l.addVal("a", false, true);
  l += std::list<std::string>{"", "c"};
  EXPECT_EQ("[a][][c]", values(l));
  EXPECT_EQ("d-", flags(l));
}

TEST(ADAttributeAssign, AddValSetsTheGivenFlagsAndKeepsEmptyValues) {
  ADAttribute a("cn");
  a.addVal(std::string(), false, true);
  EXPECT_EQ("[]", values(a));
  EXPECT_EQ("-s", flags(a));
  a.addVal(7, true, false);
  a.addVal(true, true, true);
  a.addVal("c", false, false);
  EXPECT_EQ("[][7][TRUE][c]", values(a));
  EXPECT_EQ("--", flags(a));
}

TEST(ADAttributeAssign, CommaListPiecesAreTrimmedAndBlanksSkipped) {
  struct Case {
    const char* list;
    const char* expected;
  } cases[] = {
      {"a,b", "[a][b]"},
      {" a , b ,", "[a][b]"},
      {",,\t,x\n", "[x]"},
      {"", ""},
      {"one", "[one]"},
      {"\"q,r\"", "[\"q][r\"]"},
  };
  for (const Case& c : cases) {
    ADAttribute a("l");
    a.addCList(c.list, true, true);
    EXPECT_EQ(c.expected, values(a)) << c.list;
  }
  ADAttribute none("l");
  none.addCList(" , ", true, true);
  EXPECT_EQ("--", flags(none));
}

// ---- readers -----------------------------------------------------------------

TEST(ADAttributeRead, NumbersAndBooleans) {
  struct Case {
    const char* value;
    int asInt;
    unsigned asUInt;
    bool asBool;
  } cases[] = {
      {"12abc", 12, 12, false}, {"abc", 0, 0, false},      {" 42", 42, 42, false},
      {"0x10", 0, 16, false},   {"010", 10, 8, false},     {"4294967296", 0, 0, false},
      {"-1", -1, 4294967295u, false}, {"true", 0, 0, true}, {"True", 0, 0, true},
      {"TRUE", 0, 0, true},     {"1", 1, 1, false},        {"yes", 0, 0, false},
  };
  for (const Case& c : cases) {
    ADAttribute a("n");
    a = c.value;
    EXPECT_EQ(c.asInt, a.toInt()) << c.value;
    EXPECT_EQ(c.asUInt, a.toUInt()) << c.value;
    EXPECT_EQ(c.asBool, a.toBool()) << c.value;
  }
  ADAttribute big("n");
  big = "-9000000000";
  EXPECT_EQ(-9000000000LL, big.toInt64().value());
  EXPECT_EQ(static_cast<time_t>(-9000000000LL), big.toUnixTime());
  EXPECT_EQ("-9000000000", static_cast<std::string>(big));
}

TEST(ADAttributeRead, ReadersOnAnEmptyAttributeThrowNamingIt) {
  ADAttribute a("userAccountControl");
  const std::string expected = "SystemException/1: ADAttribute 'userAccountControl' is empty";
  EXPECT_EQ(expected, thrownMessage([&] { (void)static_cast<std::string>(a); }));
  EXPECT_EQ(expected, thrownMessage([&] { a.toInt(); }));
  EXPECT_EQ(expected, thrownMessage([&] { a.toUInt(); }));
  EXPECT_EQ(expected, thrownMessage([&] { a.toInt64(); }));
  EXPECT_EQ(expected, thrownMessage([&] { a.toUnixTime(); }));
  EXPECT_EQ(expected, thrownMessage([&] { a.toTime(); }));
  EXPECT_EQ(expected, thrownMessage([&] { a.toBool(); }));
}

TEST(ADAttributeRead, GeneralizedTimeIsReadAsUtcInEveryZone) {
  const char* zones[] = {"UTC", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe", "EST5EDT"};
  for (const char* tz : zones) {
    TimeZone zone(tz);
    ADAttribute a("whenCreated");
    a = "20230101120000.0Z";
    EXPECT_EQ(1672574400, a.toTime()) << tz;
    a = "20230701120000.0Z";  // summer time where there is one
    EXPECT_EQ(1688212800, a.toTime()) << tz;
  }
}

TEST(ADAttributeRead, TextThatIsNoGeneralizedTimeThrows) {
  struct Case {
    const char* value;
    const char* shown;
  } cases[] = {
      {"20230101120000Z", "20230101120000Z"},
      {"2023010112000.0Z", "2023010112000.0Z"},
      {"2023010112a000.0Z", "2023:01:01:12:a0:00.0Z"},
      {"19600101000000.0Z", "1960:01:01:00:00:00.0Z"},
      {"", ""},
  };
  for (const Case& c : cases) {
    ADAttribute a("whenChanged");
    a.addVal(c.value, false, false);
    EXPECT_EQ(std::string("SystemException/1: ADAttribute 'whenChanged' is not a UTC time, time value is ") + c.shown + " ",
              thrownMessage([&] { a.toTime(); }))
        << c.value;
  }
}

TEST(ADAttributeCompare, ValuesInOrderOnly) {
  ADAttribute a("a");
  ADAttribute b("b");
  a = std::list<std::string>{"x", "y"};
  b.addVal("x", false, true);
  b.addVal("y", false, true);
  EXPECT_TRUE(a == b);
  ADAttribute c("a");
  c = std::list<std::string>{"y", "x"};
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a != c);
  ADAttribute d("a");
  d = std::list<std::string>{"x"};
  EXPECT_FALSE(a == d);
}

// ---- dump lines --------------------------------------------------------------

std::string dumpLine(const ADAttribute& a) {
  std::ostringstream out;
  a.dump(out);
  return out.str();
}

TEST(ADAttributeDump, NameFlagsAndValues) {
  ADAttribute a("cn");
  a = "alice";
  EXPECT_EQ("cn(d):alice\n", dumpLine(a));
  a.addVal("bob", false, true);
  EXPECT_EQ("cn(s):alice,bob\n", dumpLine(a));
  a.addVal("c", true, true);
  EXPECT_EQ("cn(ds):alice,bob,c\n", dumpLine(a));
  ADAttribute b("objectSid");
  b.addVal(std::string("\x01\x02" "AB", 4), false, false);
  b.addVal("plain", false, false);
  EXPECT_EQ("objectSid:01024142,plain\n", dumpLine(b));
  EXPECT_EQ("none:\n", dumpLine(ADAttribute("none")));
}

TEST(ADAttributeDump, TimeAttributesShowTheLocalTimeOfTheFirstValue) {
  TimeZone zone("UTC");
  const std::set<std::string> expectedSet = {"_MembershipAcquired",   "_UnixMembershipAcquired",
                                             "_ObjectExpireTime",     "_MSPAMTGTExpireTime",
                                             "_pACFromUserExpireTime", "_groupSidListPkinitExpireTime",
                                             "_hashTimestamp"};
  EXPECT_EQ(expectedSet, ADAttribute::m_timeAttributeSet);
  EXPECT_EQ(expectedSet, ADAttribute::makeTimeAttributeSet());

  ADAttribute t("_ObjectExpireTime");
  t.addVal("1672574400", false, false);
  t.addVal("0", false, false);
  time_t when = 1672574400;
  struct tm tm;
  gmtime_r(&when, &tm);
  char buf[64];
  strftime(buf, sizeof buf, "%c", &tm);
  EXPECT_EQ(std::string("_ObjectExpireTime:") + buf + " 1672574400," + buf + " 0\n", dumpLine(t));

  ADAttribute other("_objectexpiretime");
  other.addVal("1672574400", false, false);
  EXPECT_EQ("_objectexpiretime:1672574400\n", dumpLine(other));
}

// ---- objects: names, presence, removal ---------------------------------------

TEST(ADObjectAccess, AnySpellingOfADictionaryNameReachesItsSpelling) {
  ADObject o;
  o["objectClass"] = "user";
  ADAttribute& viaUpper = o["OBJECTCLASS"];
  EXPECT_EQ(&o["objectClass"], &viaUpper);
  EXPECT_EQ("[user]", values(viaUpper));
  EXPECT_EQ("objectClass", viaUpper.m_name.m_otype);
  EXPECT_EQ("objectclass", viaUpper.m_name.m_type);
  EXPECT_TRUE(o.attributeExists("objectClass"));
  EXPECT_FALSE(o.attributeExists("OBJECTCLASS"));

  ADAttribute& cn = o["CN"];
  EXPECT_EQ("cn", cn.m_name.m_otype);
  EXPECT_EQ("False", o["FALSE"].m_name.m_otype);  // the later of the two names wins
}

TEST(ADObjectAccess, NamesOutsideTheDictionaryKeepTheirSpelling) {
  ADObject o;
  ADAttribute& a = o["myAttr"];
  ADAttribute& b = o["MYATTR"];
  EXPECT_NE(&a, &b);
  EXPECT_EQ("myAttr", a.m_name.m_otype);
  EXPECT_EQ("MYATTR", b.m_name.m_otype);
}

TEST(ADObjectAccess, AnAbsentNameLeavesAnEmptyEntryThatMakesTheObjectNonNull) {
  ADObject o;
  EXPECT_TRUE(o.isNull());
  EXPECT_TRUE(!o);
  ADAttribute& a = o["description"];
  EXPECT_TRUE(a.empty());
  EXPECT_EQ("--", flags(a));
  EXPECT_FALSE(o.isNull());
  EXPECT_TRUE(o.attributeExists("description"));
  EXPECT_FALSE(o.attributeExists("description", true));
}

TEST(ADObjectAccess, GettersReturnTheDefaultForMissingOrEmptyAttributes) {
  ADObject o;
  EXPECT_EQ("x", o.getString("cn", "x"));
  EXPECT_TRUE(o.attributeExists("cn"));  // GOFAST1 leaves the empty entry
  o["uidNumber"] = "1001";
  o["flagOn"] = "True";
  o["pwdLastSet"] = "133000000000000000";
  o["whenCreated"] = "20230101120000.0Z";
  o["badTime"] = "yesterday";
  o["_ObjectExpireTime"] = "1700000000";
  EXPECT_EQ(1001, o.getInt("uidNumber", -1));
  EXPECT_EQ(-1, o.getInt("gidNumber", -1));
  EXPECT_EQ(1001u, o.getUInt("uidNumber", 7));
  EXPECT_EQ(7u, o.getUInt("gidNumber", 7));
  EXPECT_TRUE(o.getBool("flagOn", false));
  EXPECT_TRUE(o.getBool("flagMissing", true));
  EXPECT_EQ(133000000000000000LL, o.getInt64("pwdLastSet", Int64(0)).value());
  EXPECT_EQ(5, o.getInt64("missing", Int64(5)).value());
  EXPECT_EQ(1672574400, o.getTime("whenCreated", 0));
  EXPECT_EQ(99, o.getTime("badTime", 99));
  EXPECT_EQ(99, o.getTime("missing", 99));
  EXPECT_EQ(1700000000, o.getUnixTime("_ObjectExpireTime", 0));
  EXPECT_EQ(1700000000, o.getExpireTime());
}

TEST(ADObjectAccess, WithGoFastOffGettersTestTheStoredSpellingFirst) {
  GoFastGuard slow(0);
  ADObject o;
  o["objectClass"] = "user";
  EXPECT_EQ("dflt", o.getString("OBJECTCLASS", "dflt"));
  EXPECT_EQ("user", o.getString("objectClass", "dflt"));
  EXPECT_EQ("dflt", o.getString("cn", "dflt"));
  EXPECT_FALSE(o.attributeExists("cn"));  // no entry left behind
}

TEST(ADObjectAccess, EraseRemovesTheExactSpelling) {
  ADObject o;
  o["cn"] = "a";
  EXPECT_EQ(0, o.erase("CN"));
  EXPECT_EQ(1, o.erase("cn"));
  EXPECT_EQ(0, o.erase("cn"));
  EXPECT_FALSE(o.attributeExists("cn"));
}

TEST(ADObjectAccess, CopyAndPreserveAttribute) {
  ADObject src;
  ADObject dst;
  src["mail"].addVal("a@x", false, true);
  src["empty"];
  EXPECT_TRUE(src.copyAttribute(dst, "mail"));
  EXPECT_EQ("[a@x]", values(dst["mail"]));
  EXPECT_EQ("d-", flags(dst["mail"]));
  EXPECT_FALSE(src.copyAttribute(dst, "empty"));
  EXPECT_FALSE(src.copyAttribute(dst, "absent"));
  EXPECT_FALSE(dst.attributeExists("absent"));

  ADObject keep;
  keep["mail"] = "mine";
  EXPECT_TRUE(keep.preserveAttribute(src, "mail", true));
  EXPECT_EQ("[mine]", values(keep["mail"]));
  ADObject fresh;
  EXPECT_TRUE(fresh.preserveAttribute(src, "mail", true));
  EXPECT_EQ("[a@x]", values(fresh["mail"]));
  EXPECT_EQ("d-", flags(fresh["mail"]));
  EXPECT_FALSE(fresh.preserveAttribute(src, "nowhere", false));
}

TEST(ADObjectAccess, EmptyHandleThrowsNullAdobject) {
  ADObject none(static_cast<vorn::ADObjectImpl*>(nullptr));
  EXPECT_TRUE(none.isNull());
  EXPECT_TRUE(!none);
  EXPECT_EQ("(null ADObject)", none.toString());
  std::ostringstream out;
  none.dump(out);
  EXPECT_EQ("null ADObject\n", out.str());
  ADObject other;
  const std::string expected = "SystemException/0: Null adobject";
  EXPECT_EQ(expected, thrownMessage([&] { none["cn"]; }));
  EXPECT_EQ(expected, thrownMessage([&] { none.attributeExists("cn"); }));
  EXPECT_EQ(expected, thrownMessage([&] { none.erase("cn"); }));
  EXPECT_EQ(expected, thrownMessage([&] { none.isNegative(); }));
  EXPECT_EQ(expected, thrownMessage([&] { none.clone(); }));
  EXPECT_EQ(expected, thrownMessage([&] { none.begin(); }));
  EXPECT_EQ(expected, thrownMessage([&] { none.dn(); }));
  EXPECT_EQ(expected, thrownMessage([&] { none.sid(); }));
  EXPECT_EQ(expected, thrownMessage([&] { none.getSerialized(); }));
  EXPECT_EQ(expected, thrownMessage([&] { none.deSerialize(false); }));
  EXPECT_EQ(expected, thrownMessage([&] { none.sdump(out); }));
  EXPECT_EQ(expected, thrownMessage([&] { none.adUsnChanged(other); }));
  EXPECT_EQ(expected, thrownMessage([&] { none.extUsnChanged(other, true); }));
  EXPECT_EQ(expected, thrownMessage([&] { none.getString("cn", ""); }));
}

TEST(ADObjectAccess, NegativeEntries) {
  ADObject o;
  EXPECT_FALSE(o.isNegative());
  o[VORN_NONEXIST] = "TRUE";
  EXPECT_TRUE(o.isNegative());
}

// ---- identity ----------------------------------------------------------------

TEST(ADObjectIdentity, ExtendedDnGivesGuidSidAndPlainDn) {
  ADObject o("<GUID=00112233445566778899aabbccddeeff>;<SID=010500000000000515000000a86a9c0310d7e174c532e449f4010000>;CN=x,DC=y");
  const unsigned char expected[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                      0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  EXPECT_EQ(vorn::Guid(expected), o.guid());
  EXPECT_EQ("CN=x,DC=y", o.dn());
  EXPECT_EQ("S-1-5-21-60582568-1960957712-1239691973-500", o.sid().toString());
  EXPECT_EQ("[S-1-5-21-60582568-1960957712-1239691973-500]", values(o[VORN_SID]));
  EXPECT_FALSE(o.isIndexed());
  EXPECT_EQ("<GUID=00112233445566778899aabbccddeeff>;<SID=010500000000000515000000a86a9c0310d7e174c532e449f4010000>;CN=x,DC=y",
            o.toString());
}

TEST(ADObjectIdentity, DnConstructorCases) {
  ADObject plain("CN=a,DC=b");
  EXPECT_EQ("CN=a,DC=b", plain.dn());
  EXPECT_EQ(vorn::NULL_GUID, plain.guid());
  EXPECT_TRUE(plain.sid().isEmpty());
  EXPECT_EQ("<GUID=00000000000000000000000000000000>;CN=a,DC=b", plain.toString());

  ADObject guidOnly("<GUID=ffeeddccbbaa99887766554433221100>;CN=a");
  EXPECT_EQ("ffeeddccbbaa99887766554433221100", guidOnly.guid().toString());
  EXPECT_FALSE(guidOnly.attributeExists(VORN_SID));

  ADObject noSemicolon("<weird>");
  EXPECT_EQ("<weird>", noSemicolon.dn());

  const std::string sidFirst = "<SID=0105000000000005>;CN=x";
  EXPECT_EQ("BadDataException/0: " + sidFirst + " not extended DN",
            thrownMessage([&] { ADObject bad(sidFirst); }));
}

TEST(ADObjectIdentity, SidFromItsAttributes) {
  ADObject text;
  text[VORN_SID] = "S-1-5-21-1-2-3-1000";
  EXPECT_EQ("S-1-5-21-1-2-3-1000", text.sid().toString());

  ADObject binary;
  const std::string bytes("\x01\x02\x00\x00\x00\x00\x00\x05\x20\x00\x00\x00\x20\x02\x00\x00", 16);
  binary[AD_SID] = bytes;
  EXPECT_EQ("S-1-5-32-544", binary.sid().toString());

  ADObject none;
  EXPECT_TRUE(none.sid().isEmpty());
  EXPECT_FALSE(none.attributeExists(VORN_SID));  // looking does not create entries

  ADObject set;
  set.setSID("S-1-5-21-9-8-7-500");
  EXPECT_EQ("S-1-5-21-9-8-7-500", set.sid().toString());
  EXPECT_EQ("[S-1-5-21-9-8-7-500]", values(set[VORN_SID]));
  EXPECT_NE("no exception", thrownMessage([&] { set.setSID("not a sid"); }));
}

TEST(ADObjectIdentity, DnSetterStripsTheExtendedPart) {
  ADObject o;
  o.dn("<GUID=00112233445566778899aabbccddeeff>;<SID=01>;CN=z,DC=w");
  EXPECT_EQ("CN=z,DC=w", o.dn());
  ADObject none;
  EXPECT_EQ("SystemException/1: ADAttribute '_dn' is empty", thrownMessage([&] { none.dn(); }));
}

// ---- clone and copy ----------------------------------------------------------

TEST(ADObjectCopy, CloneSharesNothing) {
  ADObject o("<GUID=00112233445566778899aabbccddeeff>;CN=a");
  o["cn"] = "a";
  o.setUsn(Int64(17));
  o.setIndexed(true);
  o.setAcquired(1000);
  ADObject c = o.clone();
  EXPECT_NE(o, c);
  EXPECT_EQ(o.guid(), c.guid());
  EXPECT_EQ(17, c.getUsn().value());
  EXPECT_TRUE(c.isIndexed());
  EXPECT_EQ(1000, c.getAcquired());
  c["cn"] = "b";
  EXPECT_EQ("[a]", values(o["cn"]));
  EXPECT_EQ("[b]", values(c["cn"]));
}

TEST(ADObjectCopy, CopyTakesNamedAttributesDnGuidSidAndServer) {
  ADObject o("<GUID=00112233445566778899aabbccddeeff>;CN=a,DC=b");
  o["cn"] = "a";
  o["description"] = "d";
  o["MixedCase"] = "m";
  o[VORN_SID] = "S-1-5-21-1-2-3-4";
  o.server("dc1");
  const char* names[] = {"cn", "mixedcase", "absent", nullptr};
  ADObject c = o.copy(names);
  EXPECT_EQ("CN=a,DC=b", c.dn());
  EXPECT_EQ(o.guid(), c.guid());
  EXPECT_EQ("[a]", values(c["cn"]));
  EXPECT_EQ("[m]", values(c["mixedcase"]));
  EXPECT_EQ("d-", flags(c["mixedcase"]));
  EXPECT_FALSE(c.attributeExists("description"));
  EXPECT_FALSE(c.attributeExists("absent"));
  EXPECT_EQ("dc1", c.server());
  EXPECT_EQ("S-1-5-21-1-2-3-4", c.sid().toString());
}

TEST(ADObjectCopy, IterationSeesEveryAttributeInByteOrder) {
  ADObject o;
  o["zeta"] = "1";
  o["Alpha"] = "2";
  o["cn"] = "3";
  std::string order;
  for (vorn::ADObjectIterator it = o.begin(); it != o.end(); ++it) order += it->first + " ";
  EXPECT_EQ("Alpha cn zeta ", order);
  EXPECT_EQ(3u, o.size());
}

// ---- object category ---------------------------------------------------------

struct CategoryCase {
  const char* objectCategory;
  const char* dn;
  const char* displayName;  // null: no displayName
  const char* expected;
};

class ADObjectCategory : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(ADObjectCategory, FromObjectCategoryDnAndMarkers) {
  const CategoryCase& c = GetParam();
  ADObject o;
  o[AD_OBJECT_CATEGORY] = c.objectCategory;
  o[AD_DN] = c.dn;
  if (c.displayName) o[AD_DISPLAY_NAME] = c.displayName;
  EXPECT_EQ(c.expected, o.category());
  if (*c.expected) {
    EXPECT_EQ(std::string("[") + c.expected + "]", values(o[VORN_OBJECT_CATEGORY]));
    EXPECT_EQ("d-", flags(o[VORN_OBJECT_CATEGORY]));
  } else {
    EXPECT_FALSE(o.attributeExists(VORN_OBJECT_CATEGORY, true));
  }
}


INSTANTIATE_TEST_SUITE_P(
    Rules, ADObjectCategory,
    ::testing::Values(
        CategoryCase{"CN=Person,CN=Schema,CN=Configuration,DC=x", "CN=u,DC=x", nullptr, "Person"},
        CategoryCase{"cn=person,cn=schema,cn=configuration,dc=x", "CN=u,DC=x", nullptr, ""},
        CategoryCase{"CN=Person", "CN=u,DC=x", nullptr, ""},
        CategoryCase{"CN=Container,CN=Schema", "CN=z,DC=x", "$VornZoneVersion3", "_zone"},
        CategoryCase{"CN=Container,CN=Schema", "CN=z,DC=x", "x $VornComputerZoneVersion1", "_zone"},
        CategoryCase{"CN=Organizational-Unit,CN=Schema", "OU=z,DC=x", nullptr, "Container"},
        CategoryCase{"CN=Organizational-Unit,CN=Schema", "OU=z,DC=x", "$VornZoneVersion", "_zone"},
        CategoryCase{"CN=Container,CN=Schema", "CN=auto.master,CN=nisMaps,CN=z,DC=x", nullptr, "automountMap"},
        CategoryCase{"CN=Container,CN=Schema", "CN=m,CN=auto.home,CN=nisMaps,DC=x", nullptr, "Container"},
        CategoryCase{"CN=Container,CN=Schema", "CN=m,DC=x", "$VornAutomountMapVersion1", "automountMap"},
        CategoryCase{"CN=Class-Store,CN=Schema", "CN=e,CN=netgroup,CN=nisMaps,DC=x", "$VornRpcVersion1", "NisNetgroup"},
        CategoryCase{"CN=Class-Store,CN=Schema", "CN=e,DC=x", "$VornRpcVersion1", "oncRpc"},
        CategoryCase{"CN=Class-Store,CN=Schema", "CN=e,CN=hosts,CN=nisMaps,DC=x", nullptr, "ipHost"},
        CategoryCase{"CN=Class-Store,CN=Schema", "CN=e,CN=netmasks,CN=nisMaps,DC=x", nullptr, "IpNetmask"},
        CategoryCase{"CN=Class-Store,CN=Schema", "CN=e,DC=x", "$VornPrinterVersion1", "sunPrinter"},
        CategoryCase{"CN=Class-Store,CN=Schema", "CN=e,CN=auto.home,CN=nisMaps,DC=x", nullptr, "automount"},
        CategoryCase{"CN=Class-Store,CN=Schema", "CN=e,DC=x", "$VornAutomountVersion1", "automount"},
        CategoryCase{"CN=Class-Store,CN=Schema", "CN=e,DC=x", "$VornRpcVersion1 ", "Class-Store"},
        CategoryCase{"CN=Class-Store,CN=Schema", "CN=e,DC=x", nullptr, "Class-Store"},
        CategoryCase{"CN=ms-DS-Az-Role,CN=Schema", "CN=r,DC=x", nullptr, "msDS-AzRole"},
        CategoryCase{"CN=MS-DS-AZ-Operation,CN=Schema", "CN=r,DC=x", nullptr, "msDS-AzOperation"},
        CategoryCase{"CN=ms-DS-Az-Admin-Manager,CN=Schema", "CN=r,DC=x", nullptr, "msDS-AzAdminManager"},
        CategoryCase{"CN=Service-Connection-Point,CN=Schema", "CN=l,DC=x", "$VornLocalUserVersion1", "LocalUser"},
        CategoryCase{"CN=Service-Connection-Point,CN=Schema", "CN=l,DC=x", "$VornLocalGroupVersion1", "LocalGroup"},
        CategoryCase{"CN=Service-Connection-Point,CN=Schema", "CN=l,DC=x", nullptr, "Service-Connection-Point"},
        CategoryCase{"CN=Group,CN=Schema", "CN=g,DC=x", "$VornZoneVersion", "Group"}));

TEST(ADObjectCategoryStored, StoredCategoryWinsAndMissingDnThrows) {
  ADObject o;
  o[AD_OBJECT_CATEGORY] = "CN=Person,CN=Schema,CN=Configuration,DC=x";
  o[AD_DN] = "CN=u,DC=x";
  EXPECT_EQ("Person", o.category());
  o[AD_OBJECT_CATEGORY] = "CN=Group,CN=Schema,CN=Configuration,DC=x";
  EXPECT_EQ("Person", o.category());

  ADObject none;
  EXPECT_EQ("", none.category());

  ADObject noDn;
  noDn[AD_OBJECT_CATEGORY] = "CN=Person,CN=Schema";
  EXPECT_EQ("SystemException/1: ADAttribute '_dn' is empty", thrownMessage([&] { noDn.category(); }));
}

// ---- merge and comparison ----------------------------------------------------

TEST(ADObjectMerge, TakesMissingAttributesAndUnitesAttrHash) {
  ADObject mine;
  ADObject other;
  mine[VORN_ATTRIBUTE_HASH] = std::list<std::string>{"a", "c"};
  mine["cn"] = "mine";
  mine["empty"];
  other[VORN_ATTRIBUTE_HASH] = std::list<std::string>{"b", "a"};
  other["cn"] = "theirs";
  other["empty"] = "filled";
  other["mail"].addVal("m", false, true);
  mine.merge(other);
  EXPECT_EQ("[a][b][c]", values(mine[VORN_ATTRIBUTE_HASH]));
  EXPECT_EQ("d-", flags(mine[VORN_ATTRIBUTE_HASH]));
  EXPECT_EQ("[mine]", values(mine["cn"]));
  EXPECT_EQ("[filled]", values(mine["empty"]));
  EXPECT_EQ("[m]", values(mine["mail"]));
  EXPECT_EQ("d-", flags(mine["mail"]));
}

TEST(ADObjectCompare, CompareAttribute) {
  ADObject a;
  ADObject b;
  EXPECT_TRUE(a.compareAttribute(b, "cn", true));
  EXPECT_FALSE(a.compareAttribute(b, "cn", false));
  a["cn"] = "x";
  EXPECT_FALSE(a.compareAttribute(b, "cn", true));
  b["cn"] = "x";
  EXPECT_TRUE(a.compareAttribute(b, "cn", false));
  b["cn"] = "y";
  EXPECT_FALSE(a.compareAttribute(b, "cn", true));
  ADObject c;
  c["cn"].addVal("", false, false);
  ADObject d;
  EXPECT_TRUE(c.compareAttribute(d, "cn", false));
}

TEST(ADObjectCompare, UsnChanges) {
  EXPECT_FALSE(ADObject::usnChanged("12", "12"));
  EXPECT_TRUE(ADObject::usnChanged("", ""));
  EXPECT_TRUE(ADObject::usnChanged("12", ""));
  EXPECT_TRUE(ADObject::usnChanged("12", "13"));

  ADObject a;
  ADObject b;
  ADObject empty(static_cast<vorn::ADObjectImpl*>(nullptr));
  a[AD_USN_CHANGED] = "100";
  EXPECT_TRUE(a.adUsnChanged(empty));
  EXPECT_TRUE(a.adUsnChanged(b));
  b[AD_USN_CHANGED] = "100";
  EXPECT_FALSE(a.adUsnChanged(b));
  b[AD_USN_CHANGED] = "101";
  EXPECT_TRUE(a.adUsnChanged(b));
}

TEST(ADObjectCompare, ExtensionUsns) {
  ADObject main;
  ADObject ext("<GUID=00112233445566778899aabbccddeeff>;CN=ext");
  ext[AD_USN_CHANGED] = "55";
  const std::string key = VORN_EXTOBJ_USN + "00112233445566778899aabbccddeeff";
  EXPECT_TRUE(main.extUsnChanged(ext, true));
  main[key] = "55";
  EXPECT_FALSE(main.extUsnChanged(ext, true));
  main[key] = "54";
  EXPECT_TRUE(main.extUsnChanged(ext, true));

  ADObject a;
  ADObject b;
  b["cn"] = "b";
  EXPECT_FALSE(a.extUsnChanged(b, false));  // no extensions listed
  b[VORN_OBJ_EXTENDED] = std::list<std::string>{"g1", "g2"};
  b[VORN_EXTOBJ_USN + "g1"] = "1";
  b[VORN_EXTOBJ_USN + "g2"] = "2";
  a[VORN_EXTOBJ_USN + "g1"] = "1";
  EXPECT_TRUE(a.extUsnChanged(b, false));
  a[VORN_EXTOBJ_USN + "g2"] = "2";
  EXPECT_FALSE(a.extUsnChanged(b, false));
  ADObject empty(static_cast<vorn::ADObjectImpl*>(nullptr));
  EXPECT_TRUE(a.extUsnChanged(empty, false));
}

// ---- dumps -------------------------------------------------------------------

TEST(ADObjectDump, HeaderLinesAndAttributes) {
  ADObject o("<GUID=00112233445566778899aabbccddeeff>;CN=a");
  o.setAcquired(1672574400);
  o["cn"] = "a";
  std::ostringstream out;
  o.dump(out);
  time_t t = 1672574400;
  char when[64];
  ctime_r(&t, when);
  EXPECT_EQ(std::string("ADObject: <GUID=00112233445566778899aabbccddeeff>\nAcquired: ") + when +
                "IsIndexed: No\nDeserialized data:\n_dn(d):CN=a\ncn(d):a\n",
            out.str());
  std::ostringstream s;
  o.sdump(s);
  EXPECT_EQ("null ADSerializer\n", s.str());
}

TEST(ADObjectDump, ListDumpNumbersObjects) {
  vorn::ADObjectList list;
  ADObject a("CN=a");
  ADObject b(static_cast<vorn::ADObjectImpl*>(nullptr));
  a.setAcquired(0);
  list.insert(list.end(), a);
  list.insert(list.end(), b);
  std::ostringstream out;
  list.dump(out);
  time_t t = 0;
  char when[64];
  ctime_r(&t, when);
  EXPECT_EQ(std::string("1:ADObject: <GUID=00000000000000000000000000000000>\nAcquired: ") + when +
                "IsIndexed: No\nDeserialized data:\n_dn(d):CN=a\n2:null ADObject\n",
            out.str());
  vorn::ADObjectList copy = list.clone();
  EXPECT_EQ(2u, copy.size());
  EXPECT_NE(*copy.begin(), a);
  EXPECT_EQ("CN=a", copy.begin()->dn());
  EXPECT_TRUE(vorn::ADObjectList(false).isNull());
}

}  // namespace
