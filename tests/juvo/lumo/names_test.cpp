// The names table: every constant present under its exact name and value,
// built before the start-up code of other units reads it.
#include "juvo/lumo/names.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/guid.h"
#include "juvo/util/include/properties.h"

namespace {

// Checks the names table through a static array whose rows tie a qualified name and a literal
// value to the address of the constant itself. Sweeps over the array cover counts, values,
// uniqueness, printable characters, prefixes, shared texts and braced GUIDs, while other tests
// name single constants and look up their rows by name or address. Row order matters as well,
// since a copy must stand after its source. A reader object built at start-up holds copies for the
// last test. The rows have to be kept in step with the library whenever a constant is added or
// removed.
struct Expected {
  // Written with its namespace, as in "vorn::PN::PAM_MAPUSER", or bare for a global constant such
  // as "AD_ANY".
  const char* qualifiedName;
  const char* value;
  // An address can be taken before the constant is constructed, so the array doesn't depend on
  // start-up order. The text is read through the pointer when a test runs.
  const std::string* constant;
};

// The array size is left open so that it follows the number of rows in the included file, which
// must hold nothing but initialisers for this struct.
const Expected EXPECTED[] = {
#include "juvo/lumo/names_expected.inc"
};
const size_t EXPECTED_COUNT = sizeof(EXPECTED) / sizeof(EXPECTED[0]);

// The namespace part of a qualified name: "vorn::PN", "vorn::FN" or "".
std::string spaceOf(const std::string& qualifiedName) {
  // Searches from the end, because the namespace part may itself contain "::".
  // "vorn::PN::PAM_MAPUSER" gives "vorn::PN", where a search from the front would stop at "vorn".
  std::string::size_type at = qualifiedName.rfind("::");
  return at == std::string::npos ? std::string() : qualifiedName.substr(0, at);
}

// Scans the rows for the full name, namespace included, and gives nullptr when there is none. The
// result points into the static array, so it stays valid for the whole run.
const Expected* findEntry(const std::string& qualifiedName) {
  for (const Expected& e : EXPECTED) {
    if (e.qualifiedName == qualifiedName) return &e;
  }
  return nullptr;
}

// Looks a row up by address rather than by text, because several constants share one text and a
// search by value could stop at the wrong one.
size_t indexOf(const std::string* constant) {
  for (size_t i = 0; i < EXPECTED_COUNT; ++i) {
    if (EXPECTED[i].constant == constant) return i;
  }
  // One past the last row means not found. As a source index this value makes the order check in
  // CopiesHoldTheirSourceValue fail, since no index is greater.
  return EXPECTED_COUNT;
}

// What start-up code of another unit sees: this unit is linked ahead of the
// library, so at the default priority its initialisers run before the
// library's own. The list mirrors the trust-information unit's attribute list.
struct StartupReader {
  std::vector<std::string> trustAttrs;
  std::string rootLogger;
  std::string userName;
  // The end of a chain of copies: VORN_UNIXNAME feeds VORN_USERNAME, which feeds VORN_GROUPNAME.
  // This text is right only if all three were built, in that order, before the reader ran.
  std::string groupName;
  std::string extCategory;
  std::string allObjects;
  StartupReader()
      : trustAttrs{AD_OBJECT_CATEGORY, AD_CN, AD_SID, AD_TRUST_ATTRIBUTES, AD_TRUST_DIRECTION, AD_TRUST_TYPE,
                   AD_FLAT_NAME},
        rootLogger(vorn::PN::ROOT_LOGGER_NAME),
        userName(VORN_USERNAME),
        groupName(VORN_GROUPNAME),
        extCategory(VORN_EXT_CATEGORY),
        allObjects(AD_ALL_OBJECTS) {}
};
const StartupReader STARTUP_READER;

}  // namespace

TEST(NamesTable, CountsPerNamespace) {
  std::map<std::string, size_t> counts;
  for (const Expected& e : EXPECTED) ++counts[spaceOf(e.qualifiedName)];
  EXPECT_EQ(EXPECTED_COUNT, 1294u);
  // The parts add up to the total: 555 + 1 + 738 = 1294. Comparing whole maps also catches a row
  // in an unexpected namespace, which separate checks of the three counts would miss.
  EXPECT_EQ(counts, (std::map<std::string, size_t>{{"vorn::PN", 555}, {"vorn::FN", 1}, {"", 738}}));
}

// Every constant, referenced by its name, holds its exact value.
TEST(NamesTable, EveryConstantHoldsItsValue) {
  for (size_t i = 0; i < EXPECTED_COUNT; ++i) {
    SCOPED_TRACE(EXPECTED[i].qualifiedName);
    // EXPECT rather than ASSERT, so one run reports all mismatches. The row number is the
    // zero-based position in the included list.
    EXPECT_EQ(*EXPECTED[i].constant, EXPECTED[i].value) << "row " << i;
  }
}

TEST(NamesTable, NamesAreUniqueWithinTheirNamespace) {
  std::set<std::string> seen;
  std::set<const std::string*> addresses;
  for (const Expected& e : EXPECTED) {
    EXPECT_TRUE(seen.insert(e.qualifiedName).second) << e.qualifiedName;
    // Two rows with different names but one address would mean that a row points at the wrong
    // constant. The name check alone can't see this.
    EXPECT_TRUE(addresses.insert(e.constant).second) << e.qualifiedName;
  }
}

TEST(NamesTable, ValuesArePrintableAsciiWithoutOuterBlanks) {
  std::vector<std::string> empties;
  for (const Expected& e : EXPECTED) {
    const std::string& v = *e.constant;
    // Empty texts are recorded and skipped, because front() and back() below are undefined on an
    // empty string.
    if (v.empty()) {
      empties.push_back(e.qualifiedName);
      continue;
    }
    // Taken as unsigned char so that bytes above 0x7f compare as 128 to 255 and not as negative
    // numbers. The range runs from blank to "~", which rules out tabs and line breaks. The cast to
    // int prints the byte's number instead of the raw character.
    for (unsigned char c : v) EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << e.qualifiedName << " byte " << int(c);
    EXPECT_NE(v.front(), ' ') << e.qualifiedName;
    EXPECT_NE(v.back(), ' ') << e.qualifiedName;
  }
  EXPECT_EQ(empties, std::vector<std::string>{"EMPTY_STRING"});
  EXPECT_EQ(EMPTY_STRING, std::string());
  EXPECT_TRUE(EMPTY_STRING.empty());
}

// Exactly four configuration keys are prefixes (end in ".").
TEST(NamesTable, KeyPrefixes) {
  std::vector<std::string> prefixes;
  for (const Expected& e : EXPECTED) {
    // The emptiness test has to come before back(). Only configuration keys are looked at, so a
    // value in another namespace that ends in "." doesn't count here.
    if (spaceOf(e.qualifiedName) == "vorn::PN" && !e.constant->empty() && e.constant->back() == '.')
      prefixes.push_back(e.qualifiedName);
  }
  // Compared as vectors, so the prefixes must also appear in table order. A new key ending in "."
  // has to be added to this list.
  EXPECT_EQ(prefixes, (std::vector<std::string>{"vorn::PN::PAM_MAPUSER", "vorn::PN::NSS_RUNTIME_VAR",
                                                "vorn::PN::NSS_RUNTIME_DEFAULTVALUE_VAR",
                                                "vorn::PN::CLI_HOOK_PREFIX"}));
  EXPECT_EQ(vorn::PN::PAM_MAPUSER, "pam.mapuser.");
  EXPECT_EQ(vorn::PN::NSS_RUNTIME_VAR, "nss.runtime.var.");
  EXPECT_EQ(vorn::PN::NSS_RUNTIME_DEFAULTVALUE_VAR, "nss.runtime.defaultvalue.var.");
  EXPECT_EQ(vorn::PN::CLI_HOOK_PREFIX, "cli.hook.");
  // A runtime variable's key is the prefix followed directly by its name.
  EXPECT_EQ(vorn::PN::NSS_RUNTIME_VAR + "home", "nss.runtime.var.home");
}

TEST(NamesTable, ValuePrefixesSelectorsAndFilters) {
  // These texts are stated a second time, apart from the table rows, so a slip made both in the
  // library and in the rows would still show.
  struct Case {
    const std::string& constant;
    const char* value;
  } cases[] = {
      {SAM_PREFIX, "~:SAM:"},
      {UPN_PREFIX, "~:UPN:"},
      {AD_MIT_USER, "kerberos:"},
      {VORN_FOREIGN_SERVER, "foreignServer:"},
      {PRIVATE_GROUP_CN, "CN=AutoPrivateGroup,"},
      {TEVRA_PRIMARYGROUP_PRIORITY, "provisioning_primarygroup_priority*"},
      {AD_ANY, "*"},
      {AD_DN_ONLY, "1.1"},
      {AD_ALL_OBJECTS, "(objectclass=*)"},
      {AD_DN, "_dn"},
      {VORN_CN_FOREIGN_USER, "CN=Foreign User,CN=One Way Trust"},
      {MAIN_RUN_QUEUE, "bg-MAIN"},
      {SECOND_RUN_QUEUE, "bg-SECOND"},
      {vorn::FN::MICROSOFT_PAM_PRIV_ESCALATION, "microsoft.pam.privilege.escalation"},
      {vorn::PN::VORND_SOCKET, "kelvard.clients.socket"},
      {AD_USER_ACCNT_CONTROL, "userAccountControl"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.constant, c.value);
}

// Names that break the pattern of their neighbours keep their spelling.
TEST(NamesTable, OddSpellings) {
  struct Case {
    const char* name;
    const std::string& constant;
    const char* value;
  } cases[] = {
      {"vorn::PN::VORDN_GET_BUILTIN_GROUPS", vorn::PN::VORDN_GET_BUILTIN_GROUPS, "kelvard.get.builtin.membership"},
      {"vorn::PN::KRTB_CACHE_INFINITE_RENEWAL_BATCH_GROUPS", vorn::PN::KRTB_CACHE_INFINITE_RENEWAL_BATCH_GROUPS,
       "krb5.cache.infinite.renewal.batch.groups"},
      {"ULASTTTYATTR", ULASTTTYATTR, "aix.tty_last_unsuccessful_login"},
      {"MAXEXPIRED_ATTR_ATTR", MAXEXPIRED_ATTR_ATTR, "aix.maxexpired"},
      {"HISTEXPIRE_ATTR_ATTR", HISTEXPIRE_ATTR_ATTR, "aix.histexpire"},
      {"HISTESIZE_ATTR_ATTR", HISTESIZE_ATTR_ATTR, "aix.histsize"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.constant, c.value) << c.name;
    const Expected* e = findEntry(c.name);
    // ASSERT, because the pointer is dereferenced next and a missing row would crash the run.
    ASSERT_NE(e, nullptr) << c.name;
    // Comparing addresses shows that the row of this name refers to this very constant and not to
    // another one with the same text.
    EXPECT_EQ(e->constant, &c.constant) << c.name;
  }
  // The regular spellings do not exist beside them.
  EXPECT_EQ(findEntry("vorn::PN::VORND_GET_BUILTIN_GROUPS"), nullptr);
  EXPECT_EQ(findEntry("vorn::PN::KRB5_CACHE_INFINITE_RENEWAL_BATCH_GROUPS"), nullptr);
  EXPECT_EQ(findEntry("ULASTTTY_ATTR"), nullptr);
  EXPECT_EQ(findEntry("MAXEXPIRED_ATTR"), nullptr);
}

// Copies hold the value of their source and are built after it.
TEST(NamesTable, CopiesHoldTheirSourceValue) {
  struct Case {
    // References, because the address checks below need the constants themselves. Strings held by
    // value would have addresses of their own, and the check for two separate objects would pass
    // without proving anything.
    const std::string& copy;
    const std::string& source;
    const char* value;
  } cases[] = {
      {VORN_USERNAME, VORN_UNIXNAME, "_UnixName"},
      {VORN_GROUPNAME, VORN_USERNAME, "_UnixName"},
      {SFU_GROUPNAME, SFU_USERNAME, "msSFU30Name"},
      {AD_GROUPNAME, AD_USERNAME, "sAMAccountName"},
      {VORN_EXT_CATEGORY, AD_SCP_CATEGORY, "Service-Connection-Point"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.copy, c.source);
    EXPECT_EQ(c.copy, c.value);
    EXPECT_NE(&c.copy, &c.source);  // two constants, not one under two names
    // Works on row positions in the table. The real build order is tested by the start-up reader,
    // which reads VORN_USERNAME, VORN_GROUPNAME and VORN_EXT_CATEGORY before main.
    EXPECT_LT(indexOf(&c.source), indexOf(&c.copy)) << c.value;
  }
  EXPECT_EQ(VORN_UNIXNAME, VORN_GROUPNAME);
}

// Within a namespace, the only constants that share a value (exactly or in
// another letter case) are these groups; any other clash is a copying slip.
TEST(NamesTable, SharedValuesAreExactlyTheKnownGroups) {
  // Maps a namespace and text, joined as "vorn::PN|log", to the names of the constants that hold
  // that text.
  typedef std::map<std::string, std::set<std::string>> Groups;
  Groups exact;
  Groups folded;
  for (const Expected& e : EXPECTED) {
    std::string space = spaceOf(e.qualifiedName);
    std::string lower = *e.constant;
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can have.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The namespace is part of the key, so the same text in two namespaces is not counted as a
    // clash.
    exact[space + "|" + *e.constant].insert(e.qualifiedName);
    folded[space + "|" + lower].insert(e.qualifiedName);
  }
  // Drops the texts and keeps only the groups of two or more names. Sets of sets make the
  // comparison below independent of the order of rows and names.
  auto shared = [](const Groups& g) {
    std::set<std::set<std::string>> out;
    for (const auto& kv : g)
      if (kv.second.size() > 1) out.insert(kv.second);
    return out;
  };
  std::set<std::set<std::string>> sameText = {
      {"vorn::PN::ROOT_MEMORY_NAME", "vorn::PN::LOGGER_MEMORY_LOG_LEVEL"},
      {"vorn::PN::NSS_USER_IGNORE", "vorn::PN::IGNORE_USERS"},
      {"DS_USER_OBJ", "AD_OC_USER"},
      {"AD_GROUP_MEMBERS", "LOCAL_GROUP_MEMBERS"},
      {"AD_CLASS_STORE_CATEGORY", "AD_CLSSTORE_CATEGORY"},
      {"VORN_UNIXNAME", "VORN_USERNAME", "VORN_GROUPNAME"},
      {"SFU_USERNAME", "SFU_GROUPNAME"},
      {"AD_USERNAME", "AD_GROUPNAME"},
      {"AD_SCP_CATEGORY", "VORN_EXT_CATEGORY"},
  };
  EXPECT_EQ(shared(exact), sameText);
  // Equal texts stay equal after lower-casing, so the exact groups carry over. The pairs added
  // here differ only in letter case, such as "group" and "Group".
  std::set<std::set<std::string>> sameIgnoringCase = sameText;
  sameIgnoringCase.insert({"DS_GROUP_OBJ", "AD_GROUP_CATEGORY"});
  sameIgnoringCase.insert({"AD_USER_CATEGORY", "AD_OC_PERSON"});
  sameIgnoringCase.insert({"AD_COMPUTER_CATEGORY", "AD_OC_COMPUTER"});
  sameIgnoringCase.insert({"VORN_NISDOMAIN", "VORN_ZONE_SFU"});
  EXPECT_EQ(shared(folded), sameIgnoringCase);

  // The group comparison sees only which names agree, not what they hold. Stating the texts
  // catches a change made to all members of a group at once.
  EXPECT_EQ(vorn::PN::ROOT_MEMORY_NAME, "logger.memory.log");
  EXPECT_EQ(vorn::PN::LOGGER_MEMORY_LOG_LEVEL, "logger.memory.log");
  EXPECT_EQ(vorn::PN::ROOT_LOGGER_NAME, "log");
  EXPECT_EQ(DS_GROUP_OBJ, "group");
  EXPECT_EQ(AD_GROUP_CATEGORY, "Group");
  EXPECT_EQ(AD_USER_CATEGORY, "Person");
  EXPECT_EQ(AD_OC_PERSON, "person");
  EXPECT_EQ(AD_COMPUTER_CATEGORY, "Computer");
  EXPECT_EQ(AD_OC_COMPUTER, "computer");
  EXPECT_EQ(VORN_NISDOMAIN, "_nisDomain");
  EXPECT_EQ(VORN_ZONE_SFU, "_NisDomain");
}

// Keys that share a text read the same configuration entry, whatever letter
// case the file uses.
TEST(NamesTable, SharedKeysReadOneConfigurationEntry) {
  vorn::Properties props;
  // Both lines use a different letter case from the constants and have blanks around "=". The
  // expected "alice bob" shows that the outer blanks are dropped and the inner one is kept.
  std::istringstream in("NSS.User.Ignore = alice bob\nLOGGER.MEMORY.LOG = DEBUG\n");
  props.load(in);
  EXPECT_EQ(props.getProperty(vorn::PN::NSS_USER_IGNORE), "alice bob");
  EXPECT_EQ(props.getProperty(vorn::PN::IGNORE_USERS), "alice bob");
  EXPECT_EQ(props.getProperty(vorn::PN::ROOT_MEMORY_NAME), "DEBUG");
  EXPECT_EQ(props.getProperty(vorn::PN::LOGGER_MEMORY_LOG_LEVEL), "DEBUG");
  // This key has no line in the text above, so it must not be found through the entry of
  // NSS_USER_IGNORE.
  EXPECT_FALSE(props.keyExists(vorn::PN::NSS_USER_IGNORE_ALL));
}

bool isHex(const std::string& s) {
  // The emptiness test is needed because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// Accepts the bare form with groups of 8, 4, 4, 4 and 12 digits: 32 digits and 4 dashes make 36
// characters. Braces are not accepted, so callers strip them first.
bool isDashed(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // A dash position must hold "-" and any other position a hexadecimal digit. A dash in the
    // wrong place therefore fails too.
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// The four GUID text forms. The 32-digit texts are either in the order of the
// dashed form (containers) or in binary byte order (schema and rights GUIDs):
// these are all version-1 GUIDs, so only the right reading puts "11" at the
// head of the third group of the dashed form.
TEST(NamesTable, GuidForms) {
  const std::string* dashedOrder[] = {&AD_GUID_COMPUTERS_CONTAINER, &AD_GUID_USERS_CONTAINER,
                                      &AD_GUID_DOMAIN_CONTROLLERS_CONTAINER, &AD_GUID_SYSTEM_CONTAINER};
  for (const std::string* g : dashedOrder) {
    // ASSERT, because substr(12, 2) below throws on a text shorter than 12 characters.
    ASSERT_EQ(g->size(), 32u) << *g;
    EXPECT_TRUE(isHex(*g)) << *g;
    // Without dashes the third group starts at offset 8 + 4 = 12. In "a9d1ca15768811d1..." the two
    // digits there are "11".
    EXPECT_EQ(g->substr(12, 2), "11") << *g;
  }
  EXPECT_EQ(AD_GUID_USERS_CONTAINER, "a9d1ca15768811d1aded00c04fd8d5cd");

  const std::string* binaryOrder[] = {&AD_GUID_SD_APPLY_GROUP_POLICY, &AD_GUID_SD_SCP_KEYWORDS, &AD_GUID_OSVERSION,
                                      &AD_GUID_OSSERVICEPACK, &AD_GUID_OSHOTFIX, &AD_GUID_OS, &AD_GUID_UAC,
                                      &AD_GUID_SPN, &AD_GUID_DNS_HOSTNAME, &AD_GUID_DISPLAYNAME,
                                      &AD_GUID_MANAGEDBY};
  for (const std::string* g : binaryOrder) {
    ASSERT_EQ(g->size(), 32u) << *g;
    EXPECT_TRUE(isHex(*g)) << *g;
    unsigned char bytes[16];
    vorn::guidFromString(*g, bytes);
    std::string dashed = vorn::guidToString(bytes);
    // With dashes the third group starts at 8 + 1 + 4 + 1 = 14. guidToString() turns round the
    // bytes of the first three groups, so a stored "d111" reads "11d1". A text wrongly kept in
    // dashed order would come out with "11" in second place and fail.
    EXPECT_EQ(dashed.substr(14, 2), "11") << *g << " -> " << dashed;
  }
  unsigned char bytes[16];
  // Two full conversions pin down the remaining groups, which the version check doesn't look at.
  // The first group "edacfd8f" is held as "8ffdaced" in binary order, while the last two groups
  // keep their order.
  vorn::guidFromString(AD_GUID_SD_APPLY_GROUP_POLICY, bytes);
  EXPECT_EQ(vorn::guidToString(bytes), "edacfd8f-ffb3-11d1-b41d-00a0c968f939");
  vorn::guidFromString(AD_GUID_UAC, bytes);
  EXPECT_EQ(vorn::guidToString(bytes), "bf967a68-0de6-11d0-a285-00aa003049e2");

  const std::string* dashed[] = {&AD_GUID_RESET_PASSWORD, &AD_GUID_I_NETLOGON, &AD_GUID_I_LSARPC,
                                 &AD_GUID_I_DSSETUP,      &AD_GUID_I_SAMR,     &AD_GUID_I_DRSUAPI,
                                 &AD_GUID_I_EPMP,         &AD_GUID_I_CERT_PASSAGE, &AD_GUID_AUTOENROLL_ALLOW,
                                 &AD_GUID_ENROLL_ALLOW};
  for (const std::string* g : dashed) EXPECT_TRUE(isDashed(*g)) << *g;
  EXPECT_EQ(AD_GUID_RESET_PASSWORD, "00299570-246d-11d0-a768-00aa006e0529");
  // The third group here is "abcd", so the rule about a leading "11" does not hold for this list,
  // and only the shape of its texts is checked.
  EXPECT_EQ(AD_GUID_I_NETLOGON, "12345678-1234-abcd-ef00-01234567cffb");

  // Map version GUIDs: dashed and braced; the version markers beside them.
  size_t braced = 0;
  for (const Expected& e : EXPECTED) {
    std::string name = e.qualifiedName;
    // The suffix has 13 characters. The size is tested first so that size() - 13 can't wrap below
    // zero. In "NETGROUP_VERSION_GUID", 21 characters long, the comparison starts at offset 8.
    if (name.size() > 13 && name.compare(name.size() - 13, 13, "_VERSION_GUID") == 0) {
      ++braced;
      const std::string& v = *e.constant;
      // 36 characters and two braces. ASSERT, because front(), back() and substr() below rely on
      // the text being there.
      ASSERT_EQ(v.size(), 38u) << name;
      EXPECT_EQ(v.front(), '{') << name;
      EXPECT_EQ(v.back(), '}') << name;
      EXPECT_TRUE(isDashed(v.substr(1, 36))) << name;
    }
  }
  // Without the count, a suffix test that matched nothing would let the loop pass with no GUID
  // checked.
  EXPECT_EQ(braced, 20u);
  EXPECT_EQ(NETGROUP_VERSION_GUID, "{408ee104-1864-41fa-b346-19fed4092e68}");
  EXPECT_EQ(GENERIC_VERSION_GUID, "{663f6d9b-6791-4508-9a83-99a9f415ac5c}");
  EXPECT_EQ(AUTOMOUNT_MAP_VERSION, "$VornAutomountMapVersion1");
  EXPECT_EQ(NETGROUP_VERSION2, "$VornNetgroupVersion2");
}

// Start-up code of another unit already found every constant it read set.
TEST(NamesTable, BuiltBeforeOtherUnitsStartUpCode) {
  EXPECT_EQ(STARTUP_READER.trustAttrs,
            (std::vector<std::string>{"objectCategory", "cn", "securityIdentifier", "trustAttributes",
                                      "trustDirection", "trustType", "flatName"}));
  EXPECT_EQ(STARTUP_READER.rootLogger, "log");
  EXPECT_EQ(STARTUP_READER.userName, "_UnixName");
  EXPECT_EQ(STARTUP_READER.groupName, "_UnixName");
  EXPECT_EQ(STARTUP_READER.extCategory, "Service-Connection-Point");
  EXPECT_EQ(STARTUP_READER.allObjects, "(objectclass=*)");
}
