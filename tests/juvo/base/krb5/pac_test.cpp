// The PAC readers over PACs that Samba's NDR bindings pack (tests/juvo/base/
// krb5/pac_craft.py), byte-patched where a count must disagree: the buffer
// walk, the signatures, the group list in its order, the refusals with their
// codes, PACs cut at every byte, the NETLOGON validation form and the
// verify-PAC request.
#include "juvo/base/include/pac.h"

#include <krb5/krb5.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

namespace {

using wire_testing::hexOf;
using wire_testing::unhex;

const std::string CRAFT = std::string(JUVO_TEST_SOURCE_DIR) + "/juvo/base/krb5/pac_craft.py";

bool haveSamba() { return vorn_test::runCommand("/usr/bin/python3 -c 'import samba.dcerpc.krb5pac' 2>/dev/null") == 0; }

// "name hex" lines of the craft script, by name.
std::map<std::string, std::string> crafted(const std::string& what) {
  std::map<std::string, std::string> out;
  std::istringstream lines(vorn_test::commandOutput("/usr/bin/python3 " + CRAFT + " " + what));
  std::string name, hex;
  while (lines >> name >> hex) out[name] = unhex(hex);
  return out;
}

// An AD-IF-RELEVANT element's content around a PAC: its first entry with
// the ad-type bytes given (02 02 00 80 for AD-WIN2K-PAC).
std::string ifRelevant(const std::string& adType, const std::string& pac) {
  auto der = [](unsigned char tag, const std::string& content) {
    std::string out(1, static_cast<char>(tag));
    if (content.size() < 128) {
      out += static_cast<char>(content.size());
    } else {
      out += "\x82";
      out += static_cast<char>(content.size() >> 8);
      out += static_cast<char>(content.size() & 0xff);
    }
    return out + content;
  };
  return der(0x30, der(0x30, der(0xa0, adType) + der(0xa1, der(0x04, pac))));
}

std::string signatureText(const PacSignature& s) {
  return std::to_string(static_cast<int>(s.SignatureType)) + ":" + hexOf(s.Signature) + ":" +
         std::to_string(s.RODCIdentifier);
}

// The record's identity, groups and signatures as one line.
std::string summary(const PacInfo& i) {
  std::string groups;
  for (const vorn::SID& g : i.groups) groups += (groups.empty() ? "" : ",") + g.toString();
  return i.EffectiveName + " uid=" + std::to_string(i.UserId) + " user=" + i.UserSid.toString() +
         " sids=" + std::to_string(i.SidCount) + " groups=" + groups + " server=" + signatureText(i.ServerSignature) +
         " kdc=" + signatureText(i.KdcSignature);
}

void parseAuthData(const std::string& content, PacInfo& info) {
  std::vector<krb5_octet> bytes(content.begin(), content.end());
  krb5_authdata element;
  element.magic = KV5M_AUTHDATA;
  element.ad_type = KRB5_AUTHDATA_IF_RELEVANT;
  element.length = static_cast<unsigned>(bytes.size());
  element.contents = bytes.data();
  ParseAuthData(element, info);
}

std::string patched(std::string bytes, size_t at, const std::string& with) { return bytes.replace(at, with.size(), with); }

const char* const D = "S-1-5-21-1-2-3";
const std::string ACCOUNT_GROUPS = std::string(D) + "-513," + D + "-512," + D + "-1105";
const std::string SERVER = "16:101112131415161718191a1b:0";
const std::string KDC = "-138:202122232425262728292a2b2c2d2e2f";

class CraftedPac : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveSamba()) GTEST_SKIP() << "python3-samba is not installed";
    m_pacs = crafted("pacs");
    ASSERT_EQ(5u, m_pacs.size());
  }
  std::map<std::string, std::string> m_pacs;
};

TEST_F(CraftedPac, ReadsTheBuffersAndRefusesBadOnes) {
  const std::string pac = unhex("02 02 00 80");
  const std::string& full = m_pacs["full"];
  struct Case {
    const char* name;
    std::string content;  // the AD-IF-RELEVANT content
    std::string expected;  // the summary, or the exception's message
    int rc;                // -1: success
  };
  const Case cases[] = {
      {"types 1, 10, 12, 6, 7", ifRelevant(pac, full),
       "alice uid=1104 user=<NULL> sids=2 groups=" + ACCOUNT_GROUPS + "," + D +
           "-1200,S-1-5-21-9-9-9-600,S-1-5-21-9-9-9-601 server=" + SERVER + " kdc=" + KDC + ":7",
       -1},
      {"UserFlags without 0x20 and 0x200", ifRelevant(pac, m_pacs["noflags"]),
       "alice uid=1104 user=<NULL> sids=2 groups=" + ACCOUNT_GROUPS + " server=0::0 kdc=0::0", -1},
      {"UserId 0", ifRelevant(pac, m_pacs["userid0"]),
       "alice uid=0 user=" + std::string(D) + "-1104 sids=2 groups=" + ACCOUNT_GROUPS + "," + D +
           "-1200,S-1-5-21-9-9-9-600,S-1-5-21-9-9-9-601 server=0::0 kdc=0::0",
       -1},
      {"a signature of an unknown type", ifRelevant(pac, m_pacs["unknownsig"]),
       " uid=0 user=<NULL> sids=0 groups= server=12345::0 kdc=" + KDC + ":0", -1},
      {"cBuffers 0", ifRelevant(pac, unhex("00000000 00000000")),
       " uid=0 user=<NULL> sids=0 groups= server=0::0 kdc=0::0", -1},
      {"extra SIDs counted 3 against SidCount 2", ifRelevant(pac, m_pacs["sidcount"]),
       "PAC SID count inconsistent: 2 != 3", 0},
      {"Version 1", ifRelevant(pac, patched(full, 4, unhex("01"))), "PAC format error", 1},
      {"a buffer past the PAC's end", ifRelevant(pac, patched(full, 8 + 4, unhex("ffff0000"))), "PAC format error", 0},
      {"an offset past the PAC's end", ifRelevant(pac, patched(full, 8 + 8, unhex("0000000001000000"))),
       "PAC format error", 0},
      {"ad-type 1", ifRelevant(unhex("02 01 01"), full), "PAC format error: MS_PAC_AUTHTYPE != 1", 1},
      {"not an integer ad-type", ifRelevant(unhex("04 01 80"), full), "PAC asn1 format error", 0},
      {"an ad-type of nine bytes", ifRelevant(unhex("02 09 00 00 00 00 00 00 00 00 80"), full), "PAC length too long",
       0},
      {"not a SEQUENCE", patched(ifRelevant(pac, full), 0, "\x31"), "PAC format error: ASN_SEQUENCE 1 != 49", 49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacInfo info;
    if (c.rc >= 0) {
      EXPECT_TRUE(vorn_test::throwsWith<vorn::BadDataException>([&] { parseAuthData(c.content, info); }, c.expected,
                                                                 c.rc));
      continue;
    }
    ASSERT_NO_THROW(parseAuthData(c.content, info));
    EXPECT_EQ(c.expected, summary(info));
  }
}

TEST_F(CraftedPac, ReadsEveryLogonField) {
  PacInfo info;
  const std::string& full = m_pacs["full"];
  parsePacBytes(static_cast<int>(full.size()), reinterpret_cast<const unsigned char*>(full.data()), info);
  EXPECT_EQ(132000000000000000u, info.LogonTime);
  EXPECT_EQ(0x7fffffffffffffffu, info.LogoffTime);
  EXPECT_EQ(0x7fffffffffffffffu, info.KickOffTime);
  EXPECT_EQ(132000000010000000u, info.PasswordLastSet);
  EXPECT_EQ(132000864010000000u, info.PasswordCanChange);
  EXPECT_EQ(0x7fffffffffffffffu, info.PasswordMustChange);
  EXPECT_EQ("alice", info.EffectiveName);
  EXPECT_EQ("Alice Example", info.FullName);
  EXPECT_EQ("", info.LogonScript);
  EXPECT_EQ("\\\\fs\\profiles\\alice", info.ProfilePath);
  EXPECT_EQ("\\\\fs\\home\\alice", info.HomeDirectory);
  EXPECT_EQ("H:", info.HomeDirectoryDrive);
  EXPECT_EQ(7, info.LogonCount);
  EXPECT_EQ(2, info.BadPasswordCount);
  EXPECT_EQ(513u, info.PrimaryGroupId);
  EXPECT_EQ(0x220u, info.UserFlags);
  EXPECT_EQ("DC1", info.LogonServer);
  EXPECT_EQ("SAMDOM", info.LogonDomainName);
  EXPECT_EQ(D, info.LogonDomainSid.toString());
  EXPECT_EQ(0x210u, info.UserAccountControl);
  EXPECT_EQ("S-1-5-21-9-9-9", info.ResourceGroupDomainSid.toString());
  EXPECT_EQ(2u, info.ResourceGroupCount);
}

// A PAC cut short at any byte before the end of its last buffer ends in the
// readers' exception (the padding after it may go); the cut bytes live in a
// buffer of their own size, so a read past them is seen.
TEST_F(CraftedPac, CutPacsFailCleanly) {
  for (const char* name : {"full", "userid0"}) {
    const std::string& whole = m_pacs[name];
    size_t end = 0;
    for (uint32_t i = 0; i < static_cast<unsigned char>(whole[0]); ++i) {
      const unsigned char* entry = reinterpret_cast<const unsigned char*>(whole.data()) + 8 + 16 * i;
      const size_t size = entry[4] | entry[5] << 8;
      const size_t offset = entry[8] | entry[9] << 8;
      end = std::max(end, offset + size);
    }
    ASSERT_LT(end, whole.size() + 1) << name;
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
      const std::vector<unsigned char> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
      PacInfo info;
      if (cut < end)
        EXPECT_THROW(parsePacBytes(static_cast<int>(cut), bytes.data(), info), vorn::BadDataException)
            << name << " cut at " << cut;
      else
        EXPECT_NO_THROW(parsePacBytes(static_cast<int>(cut), bytes.data(), info)) << name << " cut at " << cut;
    }
  }
}

TEST_F(CraftedPac, NtlmValidationInfoFillsTheSameRecord) {
  const std::map<std::string, std::string> ntlm = crafted("ntlm");
  ASSERT_EQ(1u, ntlm.count("ntlm"));
  PacInfo info;
  parseNtlmValidationInfo(ntlm.at("ntlm"), info);
  EXPECT_EQ("alice uid=1104 user=<NULL> sids=2 groups=" + ACCOUNT_GROUPS + "," + D + "-1200 server=0::0 kdc=0::0",
            summary(info));
  EXPECT_EQ("Alice Example", info.FullName);
  EXPECT_EQ("SAMDOM", info.LogonDomainName);
  EXPECT_EQ(132000000010000000u, info.PasswordLastSet);
  // The NTLM form has no resource groups.
  EXPECT_TRUE(info.ResourceGroupDomainSid.isEmpty());
  EXPECT_EQ(0u, info.ResourceGroupCount);
}

// 228 bytes with every pointer zero: the fixed fields are read, no group.
TEST(NtlmValidationInfo, ZeroPointersGiveNoStringsAndNoGroups) {
  std::string bytes(228, '\0');
  const size_t fixed = 24;
  bytes = patched(bytes, fixed, unhex("0100000002000000"));        // LogonTime
  bytes = patched(bytes, fixed + 96, unhex("0300 0400"));          // LogonCount, BadPasswordCount
  bytes = patched(bytes, fixed + 100, unhex("51040000 01020000 05000000"));  // UserId, PrimaryGroupId, GroupCount
  bytes = patched(bytes, fixed + 116, unhex("20000000"));          // UserFlags
  bytes = patched(bytes, fixed + 164, unhex("10020000"));          // UserAccountControl
  bytes = patched(bytes, fixed + 196, unhex("02000000"));          // SidCount
  PacInfo info;
  parseNtlmValidationInfo(bytes, info);
  EXPECT_EQ(0x0000000200000001u, info.LogonTime);
  EXPECT_EQ(3, info.LogonCount);
  EXPECT_EQ(4, info.BadPasswordCount);
  EXPECT_EQ(1105u, info.UserId);
  EXPECT_EQ(513u, info.PrimaryGroupId);
  EXPECT_EQ(0x20u, info.UserFlags);
  EXPECT_EQ(0x210u, info.UserAccountControl);
  EXPECT_EQ(2u, info.SidCount);
  EXPECT_TRUE(info.groups.empty());
  EXPECT_TRUE(info.LogonDomainSid.isEmpty());
  EXPECT_EQ("", info.EffectiveName);
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    PacInfo part;
    EXPECT_THROW(parseNtlmValidationInfo(bytes.substr(0, cut), part), vorn::BadDataException) << cut;
  }
}

TEST(VerifyPacRequest, CarriesBothChecksums) {
  PacInfo info;
  info.ServerSignature.SignatureType = static_cast<uint32_t>(-138);
  info.ServerSignature.Signature = unhex("000102030405060708090a0b0c0d0e0f");
  info.ServerSignature.RODCIdentifier = 7;
  info.KdcSignature.SignatureType = static_cast<uint32_t>(-138);
  info.KdcSignature.Signature = unhex("101112131415161718191a1b1c1d1e1f");
  std::string request = "left over";
  BuildVerifyPacRequest(info, request);
  EXPECT_EQ(
      "03000000" "10000000" "76ffffff" "10000000"
      "000102030405060708090a0b0c0d0e0f" "101112131415161718191a1b1c1d1e1f",
      hexOf(request));
  if (!haveSamba()) GTEST_SKIP() << "python3-samba is not installed";
  EXPECT_EQ("3 16 -138 16\n",
            vorn_test::commandOutput("/usr/bin/python3 " + CRAFT + " validate " + hexOf(request) + " 2>&1"));
}

}  // namespace
