// Directory objects built from what a real domain controller sent (the Samba
// AD DC captures under tests/fixtures/samba): object categories from
// objectCategory DNs, generalized times, binary SIDs and GUIDs, extended DNs
// in both forms, and the serialised form of whole real entries.
#include "juvo/lumo/adobject.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/dn.h"
#include "support/testenv.h"

using vorn::ADAttribute;
using vorn::ADObject;

namespace {

const std::string FIXTURES = std::string(JUVO_TEST_SOURCE_DIR) + "/fixtures/samba/";
const char* const PREFIXES[] = {"domain", "administrator", "jdoe", "domain-admins", "users"};

std::string base64Decode(const std::string& in) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=') break;
    const size_t v = alphabet.find(c);
    if (v == std::string::npos) continue;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

// One LDIF entry as ldapsearch printed it: (attribute, value) in order, base64
// values ("attr:: ...") decoded.
std::vector<std::pair<std::string, std::string>> readLdif(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> entry;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    if (line.compare(colon, 3, ":: ") == 0) {
      entry.emplace_back(name, base64Decode(line.substr(colon + 3)));
    } else {
      entry.emplace_back(name, line.size() > colon + 2 ? line.substr(colon + 2) : std::string());
    }
  }
  return entry;
}

// values.txt: "prefix: name: value" lines; a name may repeat.
std::multimap<std::string, std::string> readValues() {
  std::multimap<std::string, std::string> values;
  std::ifstream in(FIXTURES + "values.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find(": ");
    const size_t b = line.find(": ", a + 2);
    if (a == std::string::npos || b == std::string::npos) continue;
    values.emplace(line.substr(0, a) + "/" + line.substr(a + 2, b - a - 2), line.substr(b + 2));
  }
  return values;
}

const std::multimap<std::string, std::string>& fixtureValues() {
  static const std::multimap<std::string, std::string> v = readValues();
  return v;
}

std::string value(const std::string& prefix, const std::string& name) {
  auto it = fixtureValues().find(prefix + "/" + name);
  return it == fixtureValues().end() ? std::string() : it->second;
}

std::vector<std::string> allValues(const std::string& prefix, const std::string& name) {
  std::vector<std::string> out;
  auto range = fixtureValues().equal_range(prefix + "/" + name);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

std::string readBinary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The object a binding would build from the entry: "_dn", the GUID, the binary
// SID in securityIdentifier, every attribute with its values.
ADObject objectFromLdif(const std::string& prefix) {
  const auto entry = readLdif(FIXTURES + prefix + ".ldif");
  EXPECT_FALSE(entry.empty()) << prefix;
  ADObject o;
  for (const auto& av : entry) {
    if (av.first == "dn") {
      o.dn(av.second);
    } else {
      o[av.first] += av.second;
      if (av.first == "objectGUID") o.setGuid(vorn::Guid(av.second.data()));
      if (av.first == "objectSid") o[AD_SID] = av.second;
    }
  }
  return o;
}

class SambaObject : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (value(GetParam(), "dn").empty()) GTEST_SKIP() << "fixture values missing under " << FIXTURES;
  }
};

TEST_P(SambaObject, CategoryFromTheObjectCategoryDn) {
  const std::string prefix = GetParam();
  ADObject o = objectFromLdif(prefix);
  const std::string dn = value(prefix, "objectCategory");
  // The expected category is the first RDN of the captured DN.
  const std::string expected = dn.substr(3, dn.find(',') - 3);
  EXPECT_EQ(dn, o.getString(AD_OBJECT_CATEGORY, ""));
  EXPECT_EQ(expected, o.category());
  EXPECT_EQ(expected, o.getString(VORN_OBJECT_CATEGORY, ""));
}

TEST_P(SambaObject, GeneralizedTimesAreUtc) {
  const std::string prefix = GetParam();
  ADObject o = objectFromLdif(prefix);
  for (const char* name : {"whenCreated", "whenChanged"}) {
    const std::string text = value(prefix, name);
    ASSERT_EQ(17u, text.size()) << text;
    struct tm tm = {};
    tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(text.substr(4, 2)) - 1;
    tm.tm_mday = std::stoi(text.substr(6, 2));
    tm.tm_hour = std::stoi(text.substr(8, 2));
    tm.tm_min = std::stoi(text.substr(10, 2));
    tm.tm_sec = std::stoi(text.substr(12, 2));
    EXPECT_EQ(timegm(&tm), o[name].toTime()) << prefix << " " << name;
    EXPECT_EQ(timegm(&tm), o.getTime(name, 0)) << prefix << " " << name;
  }
}

TEST_P(SambaObject, BinarySidAndGuid) {
  const std::string prefix = GetParam();
  ADObject o = objectFromLdif(prefix);
  EXPECT_EQ(value(prefix, "objectGUID.hex"), o.guid().toString());
  EXPECT_EQ(readBinary(FIXTURES + prefix + ".objectGUID.bin"), std::string(reinterpret_cast<const char*>(o.guid().data()), 16));
  if (value(prefix, "objectSid") == "none") {
    EXPECT_TRUE(o.sid().isEmpty());
    return;
  }
  EXPECT_EQ(value(prefix, "objectSid.string"), o.sid().toString());
  EXPECT_EQ(readBinary(FIXTURES + prefix + ".objectSid.bin"), o.sid().bytes());
}

TEST_P(SambaObject, HexExtendedDnGivesGuidSidAndDn) {
  const std::string prefix = GetParam();
  const std::string ext = value(prefix, "extdn-hex.dn");
  ADObject o(ext);
  EXPECT_EQ(value(prefix, "dn"), o.dn());
  EXPECT_EQ(value(prefix, "objectGUID.hex"), o.guid().toString());
  if (value(prefix, "objectSid") == "none") {
    EXPECT_TRUE(o.sid().isEmpty());
    EXPECT_FALSE(o.attributeExists(VORN_SID));
  } else {
    EXPECT_EQ(value(prefix, "objectSid.string"), o.sid().toString());
    EXPECT_EQ(value(prefix, "objectSid.string"), o.getString(VORN_SID, ""));
  }
  // The object's text form is the extended DN it came from.
  EXPECT_EQ(ext, o.toString());

  // The extended DN as the entry carried it, base64 in the LDIF.
  const auto entry = readLdif(FIXTURES + prefix + ".extdn-hex.ldif");
  ASSERT_FALSE(entry.empty());
  EXPECT_EQ("dn", entry[0].first);
  EXPECT_EQ(ext, entry[0].second);
}

TEST_P(SambaObject, StringExtendedDnIsNotTaken) {
  const std::string ext = value(GetParam(), "extdn-string.dn");
  try {
    ADObject o(ext);
    ADD_FAILURE() << "accepted " << ext;
  } catch (const vorn::BadDataException& e) {
    EXPECT_EQ(ext + " not extended DN", e.what());
  }
}

TEST_P(SambaObject, CategoryDnWithGuidOnly) {
  const std::string ext = value(GetParam(), "extdn-hex.objectCategory");
  ADObject o(ext);
  EXPECT_EQ(value(GetParam(), "objectCategory"), o.dn());
  EXPECT_TRUE(o.sid().isEmpty());
  EXPECT_EQ(ext.substr(6, 32), o.guid().toString());
}

TEST_P(SambaObject, SerialisedRealEntryReadsBack) {
  const std::string prefix = GetParam();
  ADObject o = objectFromLdif(prefix);
  vorn::ADSerializer* s = o.getSerialized();
  const std::string bytes(s->get(), s->len());
  char* copy = static_cast<char*>(std::malloc(bytes.size()));
  std::memcpy(copy, bytes.data(), bytes.size());
  ADObject back(bytes.size(), copy, true, nullptr);
  EXPECT_EQ(o.guid(), back.guid());
  EXPECT_EQ(readBinary(FIXTURES + prefix + ".nTSecurityDescriptor.bin"), back.getString("nTSecurityDescriptor", ""));
  EXPECT_EQ(value(prefix, "dn"), back.dn());
  EXPECT_EQ(o.category(), back.category());
  back.deSerialize(false);
  for (vorn::ADObjectIterator it = o.begin(); it != o.end(); ++it) {
    EXPECT_TRUE(it->second == back[it->first]) << prefix << " " << it->first;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SambaObject, ::testing::ValuesIn(PREFIXES));

TEST(SambaMembers, ExtendedDnsOfGroupMemberships) {
  const std::vector<std::string> hex = allValues("administrator", "extdn-hex.memberOf");
  const std::vector<std::string> text = allValues("administrator", "extdn-string.memberOf");
  ASSERT_EQ(5u, hex.size());
  ASSERT_EQ(hex.size(), text.size());
  for (size_t i = 0; i < hex.size(); ++i) {
    ADObject group(hex[i]);
    // The string form carries the SID text between "<SID=" and ">".
    const size_t at = text[i].find("<SID=") + 5;
    EXPECT_EQ(text[i].substr(at, text[i].find('>', at) - at), group.sid().toString()) << hex[i];
    EXPECT_EQ(vorn::DN::stripExtendedDN(hex[i]), group.dn());
    EXPECT_EQ(hex[i], group.toString());
  }
  ADObject builtin(hex.back());
  EXPECT_EQ("S-1-5-32-544", builtin.sid().toString());
}

}  // namespace
