// The zone schema's NIS map entry parsers, its netgroup parser and the
// filters of its key look-ups, without a directory: one table of entries
// (key and value line) with the warnings each gives, the attributes it
// leaves and whether it ends marked; a second parse of marked entries; the
// netgroup line rules; the key filters and the escapes of pair values; and
// every line of Debian's /etc/services, /etc/protocols and /etc/rpc read as
// an entry, against what the C library's own reader gives for it (its
// nsswitch.conf, bound in the test's mount namespace, says "files").
#include "juvo/base/include/zavschema.h"

#include <netdb.h>
#include <netinet/in.h>
#include <rpc/netdb.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/testenv.h"

namespace {

using object_helper_testing::HelperTest;
using vorn::ADObject;
using vorn::ZAVSchema;

// The schema under test is made for this zone, and the entries' DNs lie below it.
const char* const ZONE_DN = "CN=Zone1,CN=Zones,DC=samdom,DC=test";
const char* const ZAV_LOG = "base.schema.zav";
// All entries made by entry() share this DN, so bad() can put it into every expected warning.
const char* const DN = "CN=e,CN=map,CN=NisMaps,CN=Zone1,CN=Zones,DC=samdom,DC=test";
// The literal is in two pieces because a hex escape takes every hex digit that follows: in one
// piece, the a and b of the word would become part of the escape.
const char* const ABSENT = "\x01" "absent";  // a value line that is not there

// A parser returns nothing. It reads the key and the value line from the entry it is given, and
// leaves the split fields, or the invalid mark, in that same entry.
typedef void (ZAVSchema::*Parser)(ADObject&);

// A map word, its parser and the attribute its key is copied into.
struct Map {
  Parser parse;
  const std::string* key;
};

// The table is built on the first call and shared after that. The words are also the ones the
// parsers print in their warnings, so bad() can use them as they are. Netgroups have no row, as
// their parser is called directly.
const std::map<std::string, Map>& maps() {
  // The key is not always the first field of the line: a host entry is keyed by its address, which
  // does come first, but an ether entry by its host name, which follows the address.
  static const std::map<std::string, Map> all = {
      {"service", {&ZAVSchema::parseService, &VORN_SERVICE_NAME}},
      {"protocol", {&ZAVSchema::parseProtocol, &VORN_PROTOCOL_NAME}},
      {"rpc", {&ZAVSchema::parseRpc, &VORN_RPC_NAME}},
      {"net", {&ZAVSchema::parseNet, &VORN_NET_NAME}},
      {"host", {&ZAVSchema::parseHost, &VORN_HOST_IPADDR}},
      {"ether", {&ZAVSchema::parseEther, &VORN_ETHER_NAME}},
      {"alias", {&ZAVSchema::parseAlias, &VORN_ALIAS_NAME}},
      {"bootparams", {&ZAVSchema::parseBootparams, &VORN_BOOTPARAMS_NAME}},
      {"netmask", {&ZAVSchema::parseNetmask, &VORN_NETMASK_NAME}},
      {"printer", {&ZAVSchema::parsePrinter, &VORN_PRINTER_NAME}},
      {"project", {&ZAVSchema::parseProject, &VORN_PROJECT_NAME}},
      {"userAttr", {&ZAVSchema::parseUserAttr, &VORN_USER_ATTR_NAME}},
      {"authAttr", {&ZAVSchema::parseAuthAttr, &VORN_AUTH_ATTR_NAME}},
      {"execAttr", {&ZAVSchema::parseExecAttr, &VORN_EXEC_ATTR_NAME}},
      {"profAttr", {&ZAVSchema::parseProfAttr, &VORN_PROF_ATTR_NAME}},
      {"auUser", {&ZAVSchema::parseAuUser, &VORN_AUUSER_NAME}},
  };
  return all;
}

// The values of an attribute joined with "|"; "-" when it has none.
std::string valuesOf(ADObject& entry, const std::string& name) {
  // A missing attribute gives "-", while one that is there with an empty value gives an empty
  // string, so a test can tell the two apart.
  if (!entry.attributeExists(name, true)) return "-";
  std::string out;
  for (const std::string& v : entry[name]) out += (out.empty() ? "" : "|") + v;
  return out;
}

// Each test starts with a new schema. No directory is involved: the parsers work on entries built
// in memory and the filter builder returns a string.
class ZavNisTest : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    schema.reset(new ZAVSchema(6, vorn::SCHEMA_ZAV_V2_0, ZONE_DN, 1));
  }
  // Makes an entry as it would look before parsing: the DN, the key already in the map's own name
  // attribute, and the value line in adminDescription. For ABSENT the attribute is left out
  // altogether, which the parsers report differently from a line that holds only a comment.
  ADObject entry(const std::string& keyAttribute, const std::string& key, const std::string& value) {
    ADObject e;
    e[AD_DN] = DN;
    e[keyAttribute] = key;
    if (value != ABSENT) e[AD_ADM_DESCRIPTION] = value;
    return e;
  }
  // The lines of the zone logger written by f, of one level ("" any).
  std::vector<std::string> linesOf(const std::function<void()>& f, const std::string& level = "WARN") {
    // The logger's lines pile up over the whole test, so the count before the call marks where the
    // new ones start.
    const size_t before = log_testing::loggerLines(ZAV_LOG).size();
    f();
    const std::vector<std::string> all = log_testing::loggerLines(ZAV_LOG);
    std::vector<std::string> out;
    // The level has to be followed by a blank at the start of the line, so a level's name
    // elsewhere in the text does not count.
    for (size_t i = before; i < all.size(); ++i)
      if (level.empty() || all[i].compare(0, level.size() + 1, level + " ") == 0) out.push_back(all[i]);
    return out;
  }
  std::unique_ptr<ZAVSchema> schema;
};

// Builds the full warning from its varying end, so the tables need to hold only the part after the
// prefix.
std::string bad(const std::string& word, const std::string& rest) {
  return "WARN Badly formatted " + word + " object \"" + DN + "\": " + rest;
}

TEST_F(ZavNisTest, ParsersSplitTheLineOrWarnAndMark) {
  // Numbers are not read alike in all maps. A protocol number 6x is refused, while rpc reads
  // 100000abc as 100000 and project reads 12x as 12. A service port of 70000 is kept although it
  // does not fit 16 bits, but 4294967319, which is 2^32 + 23, is refused rather than wrapped round
  // to 23. The protocol number 2147483648 is one more than a signed 32-bit integer holds.
  const struct {
    const char* word;
    // The key has to equal the name in the line, letter case included: telnet does not match
    // Telnet. Blanks around it are ignored in the comparison. The protocol parser also stores the
    // trimmed name, while the service parser leaves the key as it was. A blank inside the key is
    // refused for service, netmask, printer and project, but a userAttr key may have one.
    const char* key;
    // Text from "#" on is dropped by the service, bootparams and execAttr parsers, and bootparams
    // keeps the blank before it. The netmask parser keeps the comment as part of the mask.
    // Colon-separated lines may stop early, and their remaining fields are then simply absent;
    // execAttr ignores what follows its seventh field.
    const char* value;
    // One fault can give several lines. A service without a value line is reported as missing,
    // then as empty, and then as an invalid key, because the parser goes on after each of the
    // first two.
    std::vector<std::string> warnings;  // after the prefix, in order
    // A "-" demands that the attribute is absent; attributes not named in a row are not checked. A
    // refused entry is not always bare: net keeps its name when the number is missing, ether keeps
    // the address when the host name is wrong, and the alias line "boss: root" leaves boss as a
    // member.
    std::map<std::string, std::string> attributes;
    // In these rows an entry ends marked exactly when it gave a warning.
    bool marked;
  } rows[] = {
      {"service", "telnet", "telnet  23/tcp\ttelnetd # remote login", {},
       {{"_servicePort", "23"}, {"_serviceProto", "tcp"}, {"_serviceAliases", "telnetd"}}, false},
      {"service", " telnet ", "telnet 23/tcp", {}, {{"_servicePort", "23"}, {"_serviceName", " telnet "}}, false},
      {"service", "telnet", "Telnet 23/tcp",
       {"The name is not included in value part name telnet in key, name Telnet in value.", "Invalid service key"},
       {{"_servicePort", "-"}}, true},
      {"service", "telnet", "telnet 70000/tcp", {}, {{"_servicePort", "70000"}}, false},
      {"service", "telnet", "telnet 23/tcp/x", {}, {{"_serviceProto", "tcp/x"}}, false},
      {"service", "telnet", "telnet -1/tcp", {"Invalid service key"}, {}, true},
      {"service", "telnet", "telnet 23/", {"Invalid service key"}, {}, true},
      {"service", "telnet", "telnet 4294967319/tcp", {"Invalid service key"}, {{"_servicePort", "-"}}, true},
      {"service", "svc", "svc 23/tcp my\\ alias", {}, {{"_serviceAliases", "my\\ alias"}}, false},
      {"service", "telnet", ABSENT,
       {"Missing adminDescription", "Empty adminDescription", "Invalid service key"}, {}, true},
      {"service", "telnet", "   # x",
       {"Empty adminDescription", "Empty adminDescription", "Invalid service key"}, {}, true},
      {"service", "tel net", "tel net 23/tcp", {"Invalid service key"}, {}, true},
      {"protocol", " tcp ", "tcp 6 TCP", {},
       {{"_protoName", "tcp"}, {"_protoNumber", "6"}, {"_protoAliases", "TCP"}}, false},
      {"protocol", "tcp", "tcp 6x TCP", {"Invalid adminDescription 6x, TCP"},
       {{"_protoName", "tcp"}, {"_protoNumber", "-"}}, true},
      {"protocol", "tcp", "tcp 2147483648", {"Invalid adminDescription 2147483648"}, {{"_protoNumber", "-"}}, true},
      {"protocol", "tcp", "tcp", {"protocol number is not defined"}, {}, true},
      {"protocol", "tcp", "udp 17",
       {"The name is not included in value part name tcp in key, name udp in value."}, {}, true},
      {"rpc", "portmapper", "portmapper 100000abc portmap", {},
       {{"_rpcNumber", "100000"}, {"_rpcAliases", "portmap"}}, false},
      {"rpc", "portmapper", "portmapper abc", {"Invalid adminDescription abc"}, {}, true},
      {"rpc", "portmapper", "portmapper 99999999999", {"Invalid adminDescription 99999999999"}, {}, true},
      {"rpc", "portmapper", "portmapper", {"rpc port is not defined"}, {}, true},
      {"net", "loopback", "loopback 127 loop", {}, {{"_netNet", "127"}, {"_netAliases", "loop"}}, false},
      {"net", "bcast", "bcast 255.255.255.255", {"Invalid net number"}, {{"_netNet", "-"}}, true},
      {"net", "long", "long 0000000000000010", {"Invalid net number"}, {}, true},
      {"net", "lan", "lan", {"net number is not defined"}, {{"_netName", "lan"}}, true},
      {"host", "10.0.0.1", "10.0.0.1 web www", {}, {{"_hostName", "web"}, {"_hostAliases", "www"}}, false},
      {"host", "::1", "::1 localhost6", {}, {{"_hostName", "localhost6"}}, false},
      {"host", "10.0.0.300", "10.0.0.300 web", {"ip address 10.0.0.300 is invalid"}, {{"_hostName", "-"}}, true},
      {"host", "255.255.255.255", "255.255.255.255 web", {"ip address 255.255.255.255 is invalid"}, {}, true},
      {"host", "10.0.0.1", "10.0.0.1", {"hostname is empty"}, {}, true},
      {"host", "10.0.0.1", "10.0.0.01 web",
       {"The name is not included in value part name 10.0.0.1 in key, name 10.0.0.01 in value."},
       {{"_hostName", "-"}}, true},
      {"ether", "web", "0:a0:c9:1:2:3 web", {}, {{"_etherAddr", "0:a0:c9:1:2:3"}}, false},
      {"ether", "web", "0:a0:c9:1:2:3 www", {"Invalid key is defined in ether(web != www)"},
       {{"_etherAddr", "0:a0:c9:1:2:3"}}, true},
      {"ether", "web", "0:a0:c9:1:2:3 web extra", {"Invalid adminDescription 0:a0:c9:1:2:3, web, extra"},
       {{"_etherAddr", "-"}}, true},
      {"ether", "web", "0:a0::1:2:3 web", {"ether address is invalid"}, {}, true},
      {"alias", "postmaster", "postmaster: root, admin ,, :include:/etc/list", {},
       {{"_aliasMembers", "root|admin"}}, false},
      {"alias", "postmaster", "root, admin", {}, {{"_aliasMembers", "root|admin"}}, false},
      {"alias", "postmaster", "boss: root",
       {"The name is not included in value part name postmaster in key, name boss in value."},
       {{"_aliasMembers", "boss"}}, true},
      {"alias", "postmaster", " , ,", {"All entries in postmaster are invalid"}, {}, true},
      {"alias", "postmaster", ",,,", {"Empty adminDescription"}, {}, true},
      {"bootparams", "c1", "root=srv:/export/root/c1 # c1", {},
       {{"_bootparamsDesc", "root=srv:/export/root/c1 "}}, false},
      {"bootparams", "c1", "# nothing", {}, {{"_bootparamsDesc", "-"}}, false},
      {"netmask", "10.0.0.0", "255.255.255.0 # lan", {}, {{"_netmaskMask", "255.255.255.0 # lan"}}, false},
      {"netmask", "10.0.0.0 x", "255.255.255.0", {"Invalid netmask name"}, {}, true},
      {"printer", "a", "a|b|c:opts", {}, {{"_printerAliases", "a|b|c"}, {"_printerDesc", "a|b|c:opts"}}, false},
      {"printer", "lp", "lp", {}, {{"_printerAliases", "lp"}}, false},
      {"printer", "lp", ":::", {}, {{"_printerAliases", "-"}, {"_printerDesc", ":::"}}, false},
      {"printer", "l p", "lp", {"Invalid printer name"}, {}, true},
      {"project", "p", "p:100:comment:a,,b::attr", {},
       {{"_projectProjid", "100"}, {"_projectComment", "comment"}, {"_projectUsers", "a|b"},
        {"_projectGroups", "-"}, {"_projectAttr", "attr"}},
       false},
      {"project", "p", "p:12x", {}, {{"_projectProjid", "12"}}, false},
      {"project", "p", "p::", {"Invalid adminDescription , "}, {}, true},
      {"project", "p", "p:3000000000", {"Invalid adminDescription 3000000000"}, {{"_projectProjid", "-"}}, true},
      {"project", "p", "p", {"projid is not defined"}, {}, true},
      {"project", "p q", "p q:1", {"Invalid project name"}, {}, true},
      {"execAttr", "All", "All:suser:cmd:::0:uid=0:more # c", {},
       {{"_execAttrPolicy", "suser"}, {"_execAttrType", "cmd"}, {"_execAttrRes1", "-"}, {"_execAttrId", "0"},
        {"_execAttrAttr", "uid=0"}},
       false},
      {"userAttr", "u", "u", {}, {{"_userAttrQualifier", "-"}}, false},
      {"userAttr", "u v", "u v:q", {}, {{"_userAttrQualifier", "q"}}, false},
      {"authAttr", "a", "b:x",
       {"The name is not included in value part name a in key, name b in value."}, {{"_authAttrRes1", "-"}}, true},
      {"profAttr", "p", "p:::Desc:help=x", {}, {{"_profAttrDesc", "Desc"}, {"_profAttrAttr", "help=x"}}, false},
      {"auUser", "u", "u:lo", {}, {{"_auUserAlways", "lo"}, {"_auUserNever", "-"}}, false},
  };
  for (const auto& r : rows) {
    // at() throws for a word that is not in the table, so a misspelt row cannot pass unnoticed.
    const Map& map = maps().at(r.word);
    ADObject e = entry(*map.key, r.key, r.value);
    // Only WARN lines are gathered, and the whole list is compared below, so an extra warning or a
    // different order fails as well.
    const std::vector<std::string> warned = linesOf([&] { ((*schema).*map.parse)(e); });
    std::vector<std::string> expected;
    for (const std::string& w : r.warnings) expected.push_back(bad(r.word, w));
    const std::string label = std::string(r.word) + " '" + r.key + "' '" + r.value + "'";
    EXPECT_EQ(expected, warned) << label;
    for (const auto& a : r.attributes) EXPECT_EQ(a.second, valuesOf(e, a.first)) << label << " " << a.first;
    // The mark is either the text TRUE or no attribute at all; there is no value for a good entry.
    EXPECT_EQ(r.marked ? "TRUE" : "-", valuesOf(e, VORN_NSSENTRY_INVALID)) << label;
  }
}

TEST_F(ZavNisTest, ParsersLogTheirDebugLines) {
  ADObject protocol = entry(VORN_PROTOCOL_NAME, "tcp", "tcp 6x TCP");
  // The 6 of 6x is not accepted on its own. The DEBUG line gives the cause, where the warning only
  // repeats the fields.
  const std::vector<std::string> lines = linesOf([&] { schema->parseProtocol(protocol); }, "DEBUG");
  EXPECT_TRUE(log_testing::contains(lines, "DEBUG Protocol number includes non-numeric character(s)"))
      << log_testing::joined(lines);
  // A number out of range is refused without that line.
  ADObject big = entry(VORN_PROTOCOL_NAME, "tcp", "tcp 2147483648");
  // This number has digits only and fails by its size, so the line about other characters would be
  // misleading.
  EXPECT_FALSE(log_testing::contains(linesOf([&] { schema->parseProtocol(big); }, "DEBUG"),
                                     "DEBUG Protocol number includes non-numeric character(s)"));
  const struct {
    const char* word;
    const char* key;
    const char* value;
    // The line is put together from the parsed fields and not copied from the input, so fields
    // that were not given show as empty. All:suser:cmd has three of seven fields and is printed
    // with four more colons; p:7:c:u1,u2 has four of six and gets two.
    const char* line;
  } rows[] = {
      {"service", "telnet", "telnet 23/tcp a b", "DEBUG Parsed service telnet:23/tcp a b"},
      {"host", "10.0.0.1", "10.0.0.1 web www w3", "DEBUG Parsed host web:10.0.0.1 www, w3"},
      {"alias", "pm", "pm: root, :include:/x", "DEBUG Removing unsupported alias type  :include:/x!"},
      {"execAttr", "All", "All:suser:cmd", "DEBUG Parsed execAttr All:suser:cmd::::"},
      {"project", "p", "p:7:c:u1,u2", "DEBUG Parsed project p:7:c:u1,u2::"},
      {"printer", "a", "a|b:x", "DEBUG Parsed printer a a, b a|b:x"},
  };
  for (const auto& r : rows) {
    const Map& map = maps().at(r.word);
    ADObject e = entry(*map.key, r.key, r.value);
    const std::vector<std::string> got = linesOf([&] { ((*schema).*map.parse)(e); }, "DEBUG");
    // Other DEBUG lines may appear beside the expected one.
    EXPECT_TRUE(log_testing::contains(got, r.line)) << r.line << "\n" << log_testing::joined(got);
  }
}

// An entry can reach its parser again with the attributes and the mark of the first parse still in
// it. This pins what each parser then says, and that the entry does not become valid by it.
TEST_F(ZavNisTest, ASecondParseOfAMarkedEntryRepeatsOrStaysSilent) {
  const struct {
    const char* word;
    const char* key;
    const char* value;
    // Empty means the second parse is silent, as for protocol, rpc and net. Service and host give
    // the same warning again. Ether gives a different one: the first parse complains that web is
    // not www, the second that the whole line is invalid.
    std::vector<std::string> again;
  } rows[] = {
      {"service", "telnet", "telnet -1/tcp", {"Invalid service key"}},
      {"protocol", "tcp", "tcp 6x", {}},
      {"rpc", "r", "r x", {}},
      {"net", "n", "n 255.255.255.255", {}},
      {"host", "10.0.0.300", "10.0.0.300 web", {"ip address 10.0.0.300 is invalid"}},
      {"ether", "web", "0:a0:c9:1:2:3 www", {"Invalid adminDescription 0:a0:c9:1:2:3, www"}},
  };
  for (const auto& r : rows) {
    const Map& map = maps().at(r.word);
    ADObject e = entry(*map.key, r.key, r.value);
    ((*schema).*map.parse)(e);
    // Stops here if the first parse left no mark, since the second would then not be the case
    // under test.
    ASSERT_EQ("TRUE", valuesOf(e, VORN_NSSENTRY_INVALID)) << r.word;
    std::vector<std::string> expected;
    for (const std::string& w : r.again) expected.push_back(bad(r.word, w));
    EXPECT_EQ(expected, linesOf([&] { ((*schema).*map.parse)(e); })) << r.word;
    EXPECT_EQ("TRUE", valuesOf(e, VORN_NSSENTRY_INVALID)) << r.word;
  }
}

TEST_F(ZavNisTest, TheSplitterKeepsEmptyFieldsOnlyWhenAsked) {
  // Three separators make four fields: a, an empty one, b and another empty one after the last
  // colon.
  ADObject e = entry(VORN_USER_ATTR_NAME, "a", "a::b:");
  std::list<std::string> kept;
  // Keeping empty fields matters where a field's meaning comes from its place: in
  // All:suser:cmd:::0 the 0 is the id only if the two empty fields before it are counted.
  schema->parseNetdbAliases(e, kept, "userAttr", ":", true);
  EXPECT_EQ((std::list<std::string>{"a", "", "b", ""}), kept);
  std::list<std::string> dropped;
  // Dropping them suits plain lists, where an empty item means nothing, as in a project's users
  // a,,b.
  schema->parseNetdbAliases(e, dropped, "userAttr", ":", false);
  EXPECT_EQ((std::list<std::string>{"a", "b"}), dropped);
  // Splitting does not judge the entry: neither call may mark it.
  EXPECT_FALSE(e.attributeExists(VORN_NSSENTRY_INVALID));
}

TEST_F(ZavNisTest, LoadAttributesRunsTheParserOfTheEntrysMap) {
  ADObject e("CN=telnet,CN=services,CN=NisMaps," + std::string(ZONE_DN));
  // The object category by itself does not name a map. The forced type below makes category()
  // answer with the service category, which is checked before the load so that a failure there is
  // not taken for a parser's.
  e[AD_OBJECT_CATEGORY] = "CN=Class-Store,CN=Schema,CN=Configuration,DC=samdom,DC=test";
  // Here the key is where the directory has it, in description. loadAttributes has to copy it into
  // the service name, a step that the parser tests skip by setting the name themselves.
  e[AD_DESCRIPTION] = "telnet";
  e[AD_ADM_DESCRIPTION] = "telnet 23/tcp";
  e[VORN_EXT_FILTER] = vorn::EXT_SERVICE;
  ASSERT_EQ(AD_SERVICE_CATEGORY, e.category());
  schema->loadAttributes(e, e);
  EXPECT_EQ("telnet", valuesOf(e, VORN_SERVICE_NAME));
  EXPECT_EQ("23", valuesOf(e, VORN_SERVICE_PORT));
  // The display name was not set above, so it is loadAttributes that supplies it.
  EXPECT_EQ("$VornServiceVersion1", valuesOf(e, AD_DISPLAY_NAME));
}

TEST_F(ZavNisTest, NetgroupLinesGiveSortedTriplesMembersAndGroups) {
  const struct {
    // An open triple at the end of the line drops the rest of the line. An open triple followed by
    // another "(" drops only the text before that one, so (a,b (c,d,e) still gives (c,d,e). A
    // triple ends at its first ")", which leaves "x)" of (h,u,d)x) as a member. The escape \2c
    // stands for a comma, which is decoded in the stored name.
    const char* line;
    const char* setting;  // "kelvard.parse.netgroup"; null: absent
    // Complete log lines, as netgroup warnings name the entry by its key and not by its DN, so
    // bad() does not fit.
    std::vector<std::string> warnings;
    // Sorted and without repeats: (h,,d) is on the line twice and is kept once. Its empty user
    // field stays as it is, while (a,b) is refused because it has only two fields.
    const char* triples;
    const char* members;
    // A name with "@" is taken for a directory group unless the setting is "no". It is kept here
    // as written, and the members get it in lower case with "-at-" in place of the "@". With "no"
    // it is an ordinary member and keeps its spelling.
    const char* groups;
  } rows[] = {
      {"(a,b,c) (d,e", nullptr,
       {"WARN Unterminated triple found in netgroup. Truncating remaining info ng:  (d,e"}, "(a,b,c)", "-", "-"},
      {"(a,b (c,d,e)", nullptr,
       {"WARN Unterminated triple found in netgroup. Skipping to next open-paren ng: (a,b (c,d,e)"}, "(c,d,e)", "-",
       "-"},
      {"sub2 (h,,d) sub1\t(h,,d) sub2 (,u,)", nullptr, {}, "(,u,)|(h,,d)", "sub1|sub2", "-"},
      {"(h,u,d)x)", nullptr, {}, "(h,u,d)", "x)", "-"},
      {"(a,b)", nullptr, {"WARN Failed to parse netgroup triple. Skipping ng: (a,b)"}, "-", "-", "-"},
      {"Staff@samdom.test web", nullptr, {}, "-", "staff-at-samdom.test|web", "Staff@samdom.test"},
      {"Staff@samdom.test web", "no", {}, "-", "Staff@samdom.test|web", "-"},
      {"esc\\2cname", nullptr, {}, "-", "esc,name", "-"},
  };
  for (const auto& r : rows) {
    // Set afresh for every row, because parsing a directory group turns the property to "true",
    // which would otherwise carry over to the rows that follow.
    vorn::Props()->setProperty(vorn::PN::KELVARD_PARSE_NETGROUP, r.setting ? r.setting : "");
    ADObject e = entry(VORN_NETGROUP_NAME, "ng", r.line);
    const std::vector<std::string> warned = linesOf([&] { schema->parseNetgroup(e); });
    EXPECT_EQ(r.warnings, warned) << r.line;
    EXPECT_EQ(r.triples, valuesOf(e, VORN_NETGROUP_TRIPLES)) << r.line;
    EXPECT_EQ(r.members, valuesOf(e, VORN_NETGROUP_MEMBER_GROUPS)) << r.line;
    EXPECT_EQ(r.groups, valuesOf(e, VORN_NETGROUP_AD_GROUPS)) << r.line;
    // A directory group sets the switch's default.
    if (r.setting == nullptr && std::string(r.groups) != "-") {
      EXPECT_EQ("true", vorn::Props()->getProperty(vorn::PN::KELVARD_PARSE_NETGROUP, ""));
    }
  }
  vorn::Props()->setProperty(vorn::PN::KELVARD_PARSE_NETGROUP, "");
  // Three triples are written but (a,,) is there twice, so the count logged is 2. The count is of
  // what is stored and not of what was read.
  ADObject e = entry(VORN_NETGROUP_NAME, "ng", "(a,,) (b,,) (a,,) m");
  const std::vector<std::string> lines = linesOf([&] { schema->parseNetgroup(e); }, "DEBUG");
  EXPECT_TRUE(log_testing::contains(lines, "DEBUG Put 2 triples, 1 subgroups and 0 AD groups into ng"))
      << log_testing::joined(lines);
  ADObject none = entry(VORN_NETGROUP_NAME, "ng", ABSENT);
  // Triples left from an earlier parse have to go when the value line is gone, or the netgroup
  // would keep members the directory no longer gives it.
  none[VORN_NETGROUP_TRIPLES] = "(old,,)";
  EXPECT_TRUE(log_testing::contains(linesOf([&] { schema->parseNetgroup(none); }, "DEBUG"),
                                    "DEBUG parseNetgroup(ng) attr:adminDescription has no members"));
  EXPECT_EQ("-", valuesOf(none, VORN_NETGROUP_TRIPLES));
}

TEST_F(ZavNisTest, KeyFiltersEscapeKeysAndPairValues) {
  // Keeps out hidden entries, whose CN starts with byte 1. Every filter that is built ends with
  // this clause.
  const std::string hidden = "(!(CN=\\01*))";
  const struct {
    // A key is compared as a whole, with (, ) and * escaped by a backslash, so a star in a key is
    // a plain character and not a wildcard.
    const char* key;
    // Pair values are set into a pattern of the value line, in the order of the line's fields:
    // port 22, protocol tcp and alias "x y" give *22/tcp*x\20y*. Execution attributes always give
    // all seven fields. An automount map name leaves no trace in the filter. An empty value leaves
    // a single star, which matches any entry that has the attribute.
    std::map<std::string, std::string> pairs;
    // The spelling counts: IpProtocol gives a filter and ipProtocol none.
    const char* category;
    // With false, the attribute names in the filter are in lower case too, as the fe80 row shows.
    bool caseSensitive;
    // Empty when no filter can be made: an unknown category, or neither key nor pairs. Host, ether
    // and netgroup values keep their stars as wildcards, and parentheses, a zero byte and a lone
    // backslash become hex escapes; a sequence that is already escaped, such as \2a, is not
    // escaped twice. A protocol number is treated more strictly: its own star is escaped, so the
    // value )(x=* ends in \* followed by the wildcard that the pattern adds.
    std::string filter;
  } rows[] = {
      {"ssh", {{VORN_SERVICE_PROTO, "tcp"}}, "ipService", true,
       "(&(description=ssh)(adminDescription=*/tcp*)" + hidden + ")"},
      {"", {{VORN_SERVICE_PORT, "22"}, {VORN_SERVICE_PROTO, "tcp"}, {VORN_SERVICE_ALIASES, "x y"}}, "ipService", true,
       "(&(adminDescription=*22/tcp*x\\20y*)" + hidden + ")"},
      {"", {{VORN_EXEC_ATTR_TYPE, "cmd"}, {VORN_EXEC_ATTR_ID, "0"}}, "SolarisExecAttr", true,
       "(&(adminDescription=*:*:cmd:*:*:0:*)" + hidden + ")"},
      {"", {{VORN_EXEC_ATTR_POLICY, "suser"}}, "SolarisExecAttr", true,
       "(&(adminDescription=*:suser:*:*:*:*:*)" + hidden + ")"},
      {"", {{VORN_HOST_NAME, "fe80::*:1"}}, "ipHost", false, "(&(admindescription=*fe80::*:1*)(!(cn=\\01*)))"},
      {"", {{VORN_HOST_NAME, "*web"}}, "ipHost", true, "(&(adminDescription=*web*)" + hidden + ")"},
      {"", {{VORN_NETGROUP_TRIPLES, "*a)(cn=*"}}, "NisNetgroup", true,
       "(&(adminDescription=*a\\29\\28cn=*)" + hidden + ")"},
      {"", {{VORN_ETHER_ADDR, std::string("a\0b\\", 4)}}, "ieee802Device", true,
       "(&(adminDescription=*a\\00b\\5c*)" + hidden + ")"},
      {"", {{VORN_HOST_NAME, "a\\2ab\\*c"}}, "ipHost", true, "(&(adminDescription=*a\\2ab\\*c*)" + hidden + ")"},
      {"a(b)*", {}, "ipProtocol", true, ""},
      {"a(b)*", {}, "IpProtocol", true, "(&(description=a\\(b\\)\\*)" + hidden + ")"},
      {"", {{VORN_PROTOCOL_NUMBER, ")(x=*"}}, "IpProtocol", true,
       "(&(adminDescription=*\\)\\(x\\3D\\**)" + hidden + ")"},
      {"", {{VORN_PROTOCOL_NUMBER, ""}}, "IpProtocol", true, "(&(adminDescription=*)" + hidden + ")"},
      {"home", {{VORN_AUTO_MAPNAME, "auto.home"}}, "automount", true, "(&(description=home)" + hidden + ")"},
      {"", {}, "ipHost", true, ""},
      {"x", {}, "Person", true, ""},
  };
  for (const auto& r : rows)
    EXPECT_EQ(r.filter, schema->findByNssKeyValueFilter(r.key, r.pairs, r.category, r.caseSensitive))
        << r.key << " " << r.category;
}

// The entry lines of a netdb file: text before "#" that is not blank.
std::vector<std::string> entryLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(vorn_test::readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    // Without a "#", find gives npos and substr takes the whole line.
    const std::string text = line.substr(0, line.find('#'));
    // The line is kept with its comment, so that the parser under test has to cut it off itself.
    if (text.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Needs a line with some text in it, which entryLines ensures. If no blank follows the field, the
// length is larger than what remains and substr stops at the end of the line.
std::string firstField(const std::string& line) {
  const size_t start = line.find_first_not_of(" \t");
  return line.substr(start, line.find_first_of(" \t", start) - start);
}

// Joins a null-terminated C array in the form valuesOf uses, "-" for none included, so that the
// two results can be compared directly.
std::string aliasesOf(char** aliases) {
  std::string out;
  for (char** a = aliases; a != nullptr && *a != nullptr; ++a) out += (out.empty() ? "" : "|") + std::string(*a);
  return out.empty() ? "-" : out;
}

TEST_F(ZavNisTest, DebianNetdbFilesParseAsTheCLibraryReadsThem) {
  vorn_test::TempDir dir;
  // Only the local files may answer. With another source in the list, the C library could return
  // entries that are not in the lines being parsed.
  vorn_test::writeFile(dir.file("nsswitch.conf"), "services: files\nprotocols: files\nrpc: files\n");
  std::string err;
  ASSERT_TRUE(m_mounts.bind(dir.file("nsswitch.conf"), "/etc/nsswitch.conf", &err)) << err;
  const std::vector<std::string> services = entryLines("/etc/services");
  const std::vector<std::string> protocols = entryLines("/etc/protocols");
  const std::vector<std::string> rpcs = entryLines("/etc/rpc");
  // Without these lower bounds, a missing or nearly empty file would let the loops below pass with
  // nothing compared.
  ASSERT_GT(services.size(), 100u) << "netbase's /etc/services";
  ASSERT_GT(protocols.size(), 20u);
  ASSERT_GT(rpcs.size(), 10u);
  size_t compared = 0;
  std::set<std::string> seen;
  for (const std::string& line : services) {
    const std::string key = firstField(line);
    ADObject e = entry(VORN_SERVICE_NAME, key, line);
    schema->parseService(e);
    ASSERT_FALSE(e.attributeExists(VORN_NSSENTRY_INVALID)) << line;
    const std::string proto = valuesOf(e, VORN_SERVICE_PROTO);
    // The C library answers with the first line of a name and protocol.
    if (!seen.insert(key + "/" + proto).second) continue;
    // The C library looks through aliases as well as names, so the entry it returns may belong to
    // another line. Such a line is left out of the comparison below.
    const struct servent* s = ::getservbyname(key.c_str(), proto.c_str());
    ASSERT_NE(nullptr, s) << line;
    if (key != s->s_name) continue;  // an earlier line's alias
    // s_port is an int that holds a 16-bit port in network byte order, hence the cast and ntohs
    // before it is compared as text. The protocol and rpc numbers further down are in host order
    // already.
    EXPECT_EQ(std::to_string(ntohs(static_cast<uint16_t>(s->s_port))), valuesOf(e, VORN_SERVICE_PORT)) << line;
    EXPECT_EQ(s->s_proto, proto) << line;
    EXPECT_EQ(aliasesOf(s->s_aliases), valuesOf(e, VORN_SERVICE_ALIASES)) << line;
    ++compared;
  }
  for (const std::string& line : protocols) {
    const std::string key = firstField(line);
    ADObject e = entry(VORN_PROTOCOL_NAME, key, line);
    schema->parseProtocol(e);
    ASSERT_FALSE(e.attributeExists(VORN_NSSENTRY_INVALID)) << line;
    // Protocols are looked up by name alone, so no set of names already seen is kept here; a line
    // whose name belongs to another entry is dropped by the comparison of names.
    const struct protoent* p = ::getprotobyname(key.c_str());
    ASSERT_NE(nullptr, p) << line;
    if (key != p->p_name) continue;
    EXPECT_EQ(std::to_string(p->p_proto), valuesOf(e, VORN_PROTOCOL_NUMBER)) << line;
    EXPECT_EQ(aliasesOf(p->p_aliases), valuesOf(e, VORN_PROTOCOL_ALIASES)) << line;
    ++compared;
  }
  for (const std::string& line : rpcs) {
    const std::string key = firstField(line);
    ADObject e = entry(VORN_RPC_NAME, key, line);
    schema->parseRpc(e);
    ASSERT_FALSE(e.attributeExists(VORN_NSSENTRY_INVALID)) << line;
    // The same scheme for rpc: the entry is parsed first and must not be marked, and only then is
    // the C library asked.
    const struct rpcent* r = ::getrpcbyname(key.c_str());
    ASSERT_NE(nullptr, r) << line;
    if (key != r->r_name) continue;
    EXPECT_EQ(std::to_string(r->r_number), valuesOf(e, VORN_RPC_NUMBER)) << line;
    EXPECT_EQ(aliasesOf(r->r_aliases), valuesOf(e, VORN_RPC_ALIASES)) << line;
    ++compared;
  }
  // The count runs over all three files and is measured against the services: with 300 service
  // lines, more than 270 comparisons are needed. This limits how much the continue statements can
  // skip before the test fails.
  EXPECT_GT(compared, services.size() * 9 / 10) << "lines compared with the C library's answer";
}

}  // namespace
