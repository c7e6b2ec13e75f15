// The LDAP ping: filters, the search with its retry, the decoding of the
// NETLOGON answer (a captured Samba answer and built ones), DNS names with
// compression pointers, the site override, and a scripted responder.
#include "juvo/base/include/siteinfo.h"

#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/netlogonsearch.h"
#include "juvo/util/include/error_util.h"
#include "support/env_testing.h"
#include "support/net_testing.h"
#include "support/netlogon_testing.h"
#include "support/netstate_testing.h"
#include "support/testenv.h"

namespace {

using netstate_testing::LocatorTest;
using namespace netlogon_testing;
using vorn::LdapPingResponse;
using vorn::SiteInfo;

// Takes the LDAP ping apart and then runs it whole: the search filter and its wire bytes, the
// decoder that turns a NETLOGON value into an LdapPingResponse, the DNS name reader beneath it,
// and last loadSiteInfo and pingServer, which join these. Optional fields in an answer depend on
// what was asked for, so a decoding case that checks them sets requestedVersion first, while a
// ping fills it in by itself. ScriptedSearch replaces the network through a factory in the
// environment; its static queue and record outlive each search object. The last case puts the
// built-in search in front of a responder on the loopback address.
TEST(PingFilter, Terms) {
  struct Case {
    SiteInfo request;
    const char* version;
    const char* filter;
    uint32_t word;
  };
  // The server name dc1 leaves no trace in the filter. The domain gains a closing dot, host and
  // user are upper-cased, special characters get a backslash, so my(h*st) becomes MY\(H\*ST\), and
  // fields given as hex text turn into one escape per byte, so 0104 becomes \01\04.
  SiteInfo full("samdom.test", "dc1");
  full.m_host = "my(h*st)";
  full.m_user = "a\\b";
  full.m_accountControl = "80000000";
  full.m_domainSid = "0104";
  full.m_domainGuid = "a1b2";
  // The override wins over the version argument in both results: 16000000 is passed in, yet the
  // filter carries \06\00\00\00 and the returned word is 0x06000000.
  SiteInfo override;
  override.m_versionOverride = "06000000";
  const Case cases[] = {
      {SiteInfo(), "16000000", "(&(NtVer=\\16\\00\\00\\00))", 0x16000000},
      {SiteInfo(), "16000001", "(&(NtVer=\\16\\00\\00\\01))", 0x16000001},
      {SiteInfo("samdom.test", ""), "16000000", "(&(DnsDomain=samdom.test.)(NtVer=\\16\\00\\00\\00))", 0x16000000},
      {full, "16000000",
       "(&(DnsDomain=samdom.test.)(Host=MY\\(H\\*ST\\))(User=A\\\\B)(AAC=\\80\\00\\00\\00)(DomainSid=\\01\\04)"
       "(DomainGuid=\\a1\\b2)(NtVer=\\16\\00\\00\\00))",
       0x16000000},
      {override, "16000000", "(&(NtVer=\\06\\00\\00\\00))", 0x06000000},
  };
  for (const Case& c : cases) {
    std::string filter;
    EXPECT_EQ(c.word, c.request.buildFilter(c.version, filter)) << c.filter;
    EXPECT_EQ(c.filter, filter);
  }
}

std::string fixtureHex(const char* name) {
  std::string hex = vorn_test::readFile(std::string(JUVO_TEST_SOURCE_DIR) + "/fixtures/siteinfo/" + name);
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' ')) hex.pop_back();
  return hex;
}

TEST(PingRequest, WireBytesAndReply) {
  // The request recorded against the Samba DC: message 1, a base search of
  // "" for netlogon with the AND of one NtVer term.
  EXPECT_EQ(fixtureHex("ping_request.hex"), toHex(vorn::encodeNetlogonRequest(1, "(&(NtVer=\\16\\00\\00\\00))")));
  EXPECT_THROW(vorn::encodeNetlogonRequest(1, "(|(a=b))"), vorn::BadDataException);
  // Its reply: the entry and the done message in one datagram.
  std::vector<vorn::ADObject> objects;
  EXPECT_TRUE(vorn::decodeNetlogonReply(fromHex(fixtureHex("samba_reply.hex")), 1, objects));
  ASSERT_EQ(1u, objects.size());
  EXPECT_EQ(sambaAnswer(), objects[0]["netlogon"].getValues().front());
  objects.clear();
  // The reply carries message ID 1. Asked for ID 2, the decoder neither throws nor adds an object
  // but returns false, so a stray datagram can be told from a broken one.
  EXPECT_FALSE(vorn::decodeNetlogonReply(fromHex(fixtureHex("samba_reply.hex")), 2, objects));
  EXPECT_TRUE(objects.empty());
  EXPECT_THROW(vorn::decodeNetlogonReply(fromHex(fixtureHex("samba_reply.hex")).substr(0, 40), 1, objects),
               vorn::BadDataException);
}

TEST_F(LocatorTest, DecodesTheCapturedSambaAnswer) {
  const std::string value = sambaAnswer();
  ASSERT_FALSE(value.empty()) << "missing fixture";
  LdapPingResponse answer;
  // The value itself does not say what was asked for. This word does, and it leads to the log line
  // below about a next closest site that was requested but is absent.
  answer.requestedVersion = 0x16000000;
  SiteInfo::decodeNetLogonBytes(value, answer);
  EXPECT_EQ(23u, answer.opcode);
  EXPECT_EQ(0x13fdu, answer.flags);
  EXPECT_EQ("samdom.test", answer.forest);
  EXPECT_EQ("samdom.test", answer.domain);
  EXPECT_EQ("dc1.samdom.test", answer.hostName);
  EXPECT_EQ("SAMDOM", answer.netbiosDomain);
  EXPECT_EQ("DC1", answer.netbiosHostName);
  EXPECT_EQ("Default-First-Site-Name", answer.dcSite);
  EXPECT_EQ("Default-First-Site-Name", answer.clientSite);
  EXPECT_EQ("", answer.nextClosestSite);
  EXPECT_EQ(5u, answer.version);
  EXPECT_TRUE(logged("DEBUG Requested the next closest site, but not included in response!", "dns.siteinfo"));
  EXPECT_TRUE(logged("DEBUG hostName = dc1.samdom.test", "dns.siteinfo"));
  EXPECT_TRUE(logged("DEBUG isWritable = true", "dns.siteinfo"));
}

// The override acts on one bit, 0x80: 0x13fd has it, 0x137d does not. A preferred site equal to
// the answer's site sets the bit, a different one clears it, and no preference leaves the flags as
// sent. In the last row the key that ends in the forest name beats the general key.
TEST_F(LocatorTest, SiteOverrideSetsOrClearsClosest) {
  struct Case {
    const char* config;
    uint32_t sent;
    uint32_t flags;
  } cases[] = {
      {"", 0x13fd, 0x13fd},
      {"kelvard.preferred.site: Default-First-Site-Name\n", 0x137d, 0x13fd},
      {"kelvard.preferred.site: Other\n", 0x13fd, 0x137d},
      {"kelvard.preferred.site: Other\nkelvard.preferred.site.samdom.test: Default-First-Site-Name\n", 0x137d, 0x13fd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    config(c.config);
    LdapPingResponse answer;
    answer.requestedVersion = 0x16000000;
    SiteInfo::decodeNetLogonBytes(exAnswer(c.sent, "Default-First-Site-Name", le32(5) + le32(0xffffffff)), answer);
    EXPECT_EQ(c.flags, answer.flags);
  }
  config("kelvard.preferred.site.samdom.test: Mine\n");
  // The forest is matched without regard to case, while the log keeps the caller's spelling.
  EXPECT_EQ("Mine", SiteInfo::getSiteOverride("SAMDOM.TEST"));
  EXPECT_TRUE(logged("DEBUG Overriding preferred site for forest SAMDOM.TEST with Mine", "dns.siteinfo"));
  EXPECT_EQ("", SiteInfo::getSiteOverride(""));
}

TEST(PingDecode, NextClosestSiteAndSocketAddress) {
  LdapPingResponse answer;
  answer.requestedVersion = 0x18000000;  // with IP and closest site
  // A length byte of 16 and sixteen filler bytes stand between the sites and the next closest
  // site. The decoder has to step over them, or a filler byte 0x02 would be taken for the length
  // of a label.
  const std::string sockaddr = std::string(1, '\x10') + std::string(16, '\x02');
  SiteInfo::decodeNetLogonBytes(exAnswer(0x8, "Site", sockaddr + wireName("Next-Site") + le32(5) + le32(7)), answer);
  EXPECT_EQ("Next-Site", answer.nextClosestSite);
  EXPECT_EQ(5u, answer.version);
  EXPECT_EQ(7u, answer.tokens);
}

TEST(PingDecode, Opcode19KeepsSitesAndNarrowsNames) {
  // Opcode 19 has its own layout: three UTF-16 names, two 16-byte identifiers, three DNS names,
  // four more bytes, then the flags and two words. The four 0x7f bytes must be passed over, or
  // 0x1fc would not arrive in flags. The explicit length 2 keeps the zero byte of the opcode.
  const std::string body = std::string("\x13\x00", 2) + utf16z("DC1") + utf16z("") + utf16z("SAMDOM") +
                           std::string(16, '\x22') + std::string(16, '\0') + wireName("samdom.test") +
                           wireName("samdom.test") + wireName("dc1.samdom.test") + std::string(4, '\x7f') +
                           le32(0x1fc) + le32(1) + le32(0xffffffff);
  LdapPingResponse answer;
  // This layout has no site names, so the decoder must leave the field alone; the preset value
  // shows that it does.
  answer.dcSite = "kept";
  SiteInfo::decodeNetLogonBytes(body, answer);
  EXPECT_EQ(19u, answer.opcode);
  EXPECT_EQ("DC1", answer.netbiosHostName);
  EXPECT_EQ("SAMDOM", answer.netbiosDomain);
  EXPECT_EQ("dc1.samdom.test", answer.hostName);
  EXPECT_EQ(0x1fcu, answer.flags);
  EXPECT_EQ("kept", answer.dcSite);
  EXPECT_EQ(0x22, answer.domainGuid[0]);
}

TEST(PingDecode, Failures) {
  LdapPingResponse answer;
  EXPECT_TRUE(vorn_test::throwsWith<vorn::BadDataException>(
      [&] { SiteInfo::decodeNetLogonBytes(std::string("\x05\x00", 2), answer); },
      "Do not know how to parse this opcode 5 structure", -1));
  answer.opcode = 19;
  vorn::NetBuf buffer;
  EXPECT_THROW(answer.decodeSamResponseEx(buffer), vorn::BadDataException);
  EXPECT_THROW(SiteInfo::decodeNetLogonBytes(exAnswer(0, "Site", ""), answer), vorn::NetBufException);
  vorn::ADObject empty("");
  EXPECT_THROW(SiteInfo::decodeNetLogon(empty, answer), vorn::BadDataException);
}

// The whole string goes into the buffer and only the cursor moves, because compression pointers
// count from the start of the buffer and not from the name that holds them.
std::string readName(const std::string& bytes, uint32_t at) {
  vorn::NetBuf buffer;
  buffer.putBytes(bytes.data(), bytes.size());
  buffer.setCursor(at);
  return SiteInfo::getRFC1035String(buffer);
}

TEST(DnsNames, LabelsNamesAndPointers) {
  const std::string label63 = std::string(1, 63) + std::string(63, 'a') + std::string(1, '\0');
  EXPECT_EQ(std::string(63, 'a'), readName(label63, 0));
  const std::string label64 = std::string(1, 64) + std::string(64, 'a') + std::string(1, '\0');
  EXPECT_TRUE(vorn_test::throwsWith<vorn::BadDataException>(
      [&] { readName(label64, 0); },
      "the length(64) of label '" + std::string(64, 'a') + "' exceeds the DNS label size limit", 0));

  // Four labels of 63 and one of 61: 253 characters; one more is too long.
  auto longName = [](size_t last) {
    std::string out;
    // Three labels of 63, the last label and three dots make 3 * 63 + 3 + last characters: 253 for
    // last = 61, and 254 for last = 62, which is refused.
    for (int i = 0; i < 3; ++i) out += std::string(1, 63) + std::string(63, 'b');
    return out + std::string(1, static_cast<char>(last)) + std::string(last, 'c') + std::string(1, '\0');
  };
  EXPECT_EQ(253u, readName(longName(61), 0).size());
  const std::string b63(63, 'b');
  EXPECT_TRUE(vorn_test::throwsWith<vorn::BadDataException>(
      [&] { readName(longName(62), 0); },
      "the length(254) of name '" + b63 + "." + b63 + "." + b63 + "." + std::string(62, 'c') +
          "' exceeds the DNS name size limit",
      0));

  const std::string base = wireName("samdom.test");  // 13 bytes at offset 0
  // At offset 13 stand the label dc1 and the pointer c0 00, which sends the reader back to offset
  // 0 for the rest. The literal is split after \x03 because d and c are hex digits and would
  // extend the escape.
  EXPECT_EQ("dc1.samdom.test", readName(base + std::string("\x03" "dc1\xc0\x00", 6), 13));
  EXPECT_TRUE(vorn_test::throwsWith<vorn::NetBufException>(
      [&] { readName(base + std::string("\xc0\x0f", 2), 13); },
      "SiteInfo::getRFC1035String - Attempt to access past end of data", 3));
  // A pointer to itself and a pair of pointers that lead to each other end
  // in an exception instead of a loop.
  EXPECT_THROW(readName(std::string("\xc0\x00", 2), 0), vorn::BadDataException);
  // Each turn of this loop would also add a label, so the name would keep growing. The next case
  // does the same from offset 3, where the label b is followed by a pointer back to 3.
  EXPECT_THROW(readName(std::string("\x01" "a\xc0\x00", 4), 0), vorn::BadDataException);
  EXPECT_THROW(readName(std::string("\x01" "a\x00\x01" "b\xc0\x03", 7), 3), vorn::BadDataException);
}

// ---- the ping over a scripted search --------------------------------------

struct ScriptedSearch : public vorn::NetlogonSearch {
  // The filter is recorded before anything can fail, so a search that times out still counts. An
  // empty queue plays the time-out, an empty string a search that ends without an entry, and
  // another string becomes the netlogon value of one entry.
  void search(const std::string& filter, std::vector<vorn::ADObject>& objects) override {
    filters.push_back(filter);
    if (replies.empty()) VORN_THROW(vorn::TimeoutException, -5, "search : Timed out");
    std::string next = replies.front();
    replies.pop_front();
    if (next.empty()) return;
    vorn::ADObject object("");
    object["netlogon"].addVal(next, false, false);
    objects.push_back(object);
  }
  // Static because makeScripted hands out a new object on each call; a test fills the queue before
  // the ping and reads the record after it.
  static std::deque<std::string> replies;
  static std::vector<std::string> filters;
  static std::string server;
};
std::deque<std::string> ScriptedSearch::replies;
std::vector<std::string> ScriptedSearch::filters;
std::string ScriptedSearch::server;

// The timeout joins the recorded server name as seconds and six-digit microseconds; without the
// zero padding 1.05 s would read as 1.50000.
vorn::NetlogonSearchPtr makeScripted(const std::string& server, const struct timeval& timeout) {
  ScriptedSearch::server = server + vorn::format(" %ld.%06ld", static_cast<long>(timeout.tv_sec),
                                                 static_cast<long>(timeout.tv_usec));
  return vorn::NetlogonSearchPtr(new ScriptedSearch);
}
vorn::NetlogonSearchFactory g_scripted = makeScripted;

class ScriptedPing : public LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    ScriptedSearch::replies.clear();
    ScriptedSearch::filters.clear();
    m_env.put(vorn::NETLOGON_SEARCH_FACTORY, &g_scripted);
  }
};

TEST_F(ScriptedPing, RetriesOnceWithoutNT4Emulation) {
  // The empty first reply means no entry, and that is what starts the second search. Its version
  // ends in 1 instead of 0, and requestedVersion has to follow, since the answer belongs to the
  // second request.
  ScriptedSearch::replies = {"", exAnswer(0x1fd, "S", le32(5) + le32(0))};
  LdapPingResponse answer;
  SiteInfo request("", "DC1.Samdom.Test");
  EXPECT_TRUE(request.loadSiteInfo(answer, 1.25f));
  EXPECT_EQ("dc1.samdom.test 1.250000", ScriptedSearch::server);
  EXPECT_EQ(std::vector<std::string>({"(&(NtVer=\\16\\00\\00\\00))", "(&(NtVer=\\16\\00\\00\\01))"}),
            ScriptedSearch::filters);
  EXPECT_EQ(0x16000001u, answer.requestedVersion);
  EXPECT_EQ(23u, answer.opcode);
  EXPECT_TRUE(logged("DEBUG Trying alternate NtVer needed if NT4Emulator registry key is set", "dns.siteinfo"));
}

TEST_F(ScriptedPing, OverrideIsSearchedOnce) {
  // Two replies are queued so that a second search would find one; the single recorded filter then
  // shows that a fixed version is not retried.
  ScriptedSearch::replies = {"", ""};
  LdapPingResponse answer;
  SiteInfo request("", "Dc1");
  request.m_versionOverride = "06000000";
  EXPECT_FALSE(request.loadSiteInfo(answer, 1));
  EXPECT_EQ(1u, ScriptedSearch::filters.size());
  EXPECT_FALSE(logged("DEBUG Trying alternate NtVer needed if NT4Emulator registry key is set", "dns.siteinfo"));
  EXPECT_TRUE(logged("DEBUG Failed to retrieve Site Info request from server: Dc1", "dns.siteinfo"));
}

TEST_F(ScriptedPing, FailuresReadAsNoAnswer) {
  struct Case {
    std::deque<std::string> replies;
    size_t searches;
  } cases[] = {
      {{}, 1},                                    // time-out: no retry
      {{std::string("\x63\x00", 2)}, 1},          // unknown opcode
      {{"", ""}, 2},                              // empty twice
      {{exAnswer(0, "S", "")}, 1},                // short answer
  };
  for (const Case& c : cases) {
    ScriptedSearch::replies = c.replies;
    ScriptedSearch::filters.clear();
    LdapPingResponse answer;
    EXPECT_FALSE(SiteInfo::pingServer("", "dc1", answer, 0.5f));
    EXPECT_EQ(c.searches, ScriptedSearch::filters.size());
  }
  EXPECT_TRUE(logged("DEBUG loadSiteInfo got exception", "dns.siteinfo"));
}

// ---- the built-in search against a scripted responder ----------------------

TEST_F(LocatorTest, BuiltInSearchRetriesAgainstAScriptedResponder) {
  // No factory is put into the environment here, so pingServer uses its own search over a socket.
  // The private namespace gives the responder a loopback of its own.
  net_testing::PrivateNetns ns;
  REQUIRE_NETNS(ns);
  vorn_test::TempDir dir;
  CldapResponder responder(dir, "127.0.0.1", "retry",
                           exAnswer(0x1fd, "Default-First-Site-Name", le32(5) + le32(0xffffffff)));
  ASSERT_TRUE(responder.ready()) << responder.output();

  LdapPingResponse answer;
  ASSERT_TRUE(SiteInfo::pingServer("", "127.0.0.1", answer, 2.0f));
  EXPECT_EQ(0x16000001u, answer.requestedVersion);
  EXPECT_EQ("Default-First-Site-Name", answer.dcSite);
  EXPECT_EQ(0x1fdu, answer.flags);
  const std::string requests = responder.requests();
  EXPECT_EQ(2, std::count(requests.begin(), requests.end(), '\n')) << requests;
  // The filter term of the second request in bytes: 04 05 and NtVer in ASCII, then 04 04 and the
  // value 16 00 00 01.
  EXPECT_NE(std::string::npos, requests.find("04054e74566572040416000001")) << requests;

  config("kelvard.preferred.site: Elsewhere\n");
  LdapPingResponse cleared;
  ASSERT_TRUE(SiteInfo::pingServer("", "127.0.0.1", cleared, 2.0f));
  EXPECT_EQ(0x17du, cleared.flags);
}

}  // namespace
