// vorn::NetAddr: parsing of "a.b.c.d[:port]", fills from bytes, the typed
// accessors with their refusals, text form, comparison and assignment.
#include "smb/utils/include/netaddr.h"

#include <arpa/inet.h>
#include <cstring>
#include <ostream>

#include <gtest/gtest.h>

#include "support/testenv.h"

using vorn::NetAddr;

namespace {

uint32_t ip(const char* text) { return ::inet_addr(text); }

struct ParseCase {
  const char* text;
  const char* address;
  uint16_t port;
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c) { return out << '"' << c.text << '"'; }

class NetAddrParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(NetAddrParse, GivesAddressAndPort) {
  const ParseCase& c = GetParam();
  NetAddr a;
  a.init(NetAddr::IPV4, c.text);
  EXPECT_EQ(0u, a.getType());
  EXPECT_EQ(4u, a.getLength());
  EXPECT_EQ(c.port, a.getPort());
  EXPECT_EQ(c.address, a.toString());
  const uint8_t* bytes = a.getAddrBytes();
  for (int i = 4; i < 16; ++i) EXPECT_EQ(0, bytes[i]) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NetAddrParse,
    ::testing::Values(ParseCase{"10.1.2.3:389", "10.1.2.3", 389}, ParseCase{"10.1.2.3", "10.1.2.3", 0},
                      ParseCase{"10.1.2.3:", "10.1.2.3", 0}, ParseCase{"10.1.2.3:ldap", "10.1.2.3", 0},
                      ParseCase{"10.1.2.3:70000", "10.1.2.3", 4464},   // low 16 bits
                      ParseCase{"10.1.2.3:1:2", "10.1.2.3", 1},        // only the first colon counts
                      ParseCase{"10.1.2.3:88abc", "10.1.2.3", 88},     // strtol stops at the letters
                      ParseCase{"10.1.2.3:-1", "10.1.2.3", 65535},
                      ParseCase{"255.255.255.255:65535", "255.255.255.255", 65535},
                      ParseCase{"0.0.0.0:0", "0.0.0.0", 0},
                      // The C library's shortened and hexadecimal forms.
                      ParseCase{"127.1", "127.0.0.1", 0}, ParseCase{"0x7f.0.0.1:53", "127.0.0.1", 53}));

TEST(NetAddr, ParseClearsBytesLeftByAnEarlierFill) {
  NetAddr a;
  uint8_t ones[16];
  std::memset(ones, 0xFF, sizeof ones);
  a.init(NetAddr::IPV4, ones, sizeof ones);
  EXPECT_EQ(16u, a.getLength());
  a.init(NetAddr::IPV4, "10.1.2.3");
  for (int i = 4; i < 16; ++i) EXPECT_EQ(0, a.getAddrBytes()[i]);
}

TEST(NetAddr, HostNameIsNotAnAddress) {
  const char* texts[] = {"dc1.example.com", "", "10.1.2.3.4", "10.1.2.256", " 10.1.2.3x", ":389"};
  for (const char* text : texts) {
    NetAddr a;
    const auto e = vorn_test::caught<vorn::NetAddrException>([&] { a.init(NetAddr::IPV4, text); });
    ASSERT_TRUE(e) << "no exception: " << text;
    EXPECT_EQ(1, e->rc()) << text;
    EXPECT_STREQ("NetAddr::init - Invalid IP Address Format.", e->what()) << text;
    EXPECT_STREQ("NetAddrException", e->className());
    EXPECT_EQ(43, e->classID());
    EXPECT_EQ(0u, a.getLength()) << text;
  }
}

TEST(NetAddr, FailedParseKeepsTypeAndPortButNoLength) {
  NetAddr a(ip("10.9.9.9"), 53);
  EXPECT_THROW(a.init(NetAddr::IPV4, "server:636"), vorn::NetAddrException);
  EXPECT_EQ(0u, a.getType());
  EXPECT_EQ(636, a.getPort());
  EXPECT_EQ(0u, a.getLength());
}

TEST(NetAddr, NullTextIsMissingInput) {
  NetAddr a;
  const auto e =
      vorn_test::caught<vorn::NetAddrException>([&] { a.init(NetAddr::IPV4, static_cast<const char*>(nullptr)); });
  ASSERT_TRUE(e) << "no exception";
  EXPECT_EQ(2, e->rc());
}

TEST(NetAddr, ParsingIPv6AlwaysRefused) {
  const char* texts[] = {"::1", "10.1.2.3", "fe80::1%eth0"};
  for (const char* text : texts) {
    NetAddr a;
    const auto e = vorn_test::caught<vorn::BadDataException>([&] { a.init(NetAddr::IPV6, text); });
    ASSERT_TRUE(e) << "no exception: " << text;
    EXPECT_EQ(-1, e->rc());
    EXPECT_STREQ("NetAddr::init - IPv6 Address type is not supported!! ", e->what());
    EXPECT_EQ(1u, a.getType());
  }
}

TEST(NetAddr, ParsingUnknownTypeOnlyStoresIt) {
  NetAddr a(ip("10.1.2.3"), 389);
  a.init(7, "10.1.2.3:389");
  EXPECT_EQ(7u, a.getType());
  EXPECT_EQ(0u, a.getLength());
  EXPECT_EQ(nullptr, a.getAddrBytes());
}

TEST(NetAddr, DefaultAndFromValue) {
  NetAddr d;
  EXPECT_EQ(0u, d.getType());
  EXPECT_EQ(0u, d.getLength());
  EXPECT_EQ(0, d.getPort());

  NetAddr v(ip("192.168.1.20"), 445);
  EXPECT_EQ(0u, v.getType());
  EXPECT_EQ(4u, v.getLength());
  EXPECT_EQ(445, v.getPort());
  EXPECT_EQ("192.168.1.20", v.toString());
  in_addr out;
  v.getAddr(&out);
  EXPECT_EQ(ip("192.168.1.20"), out.s_addr);
}

TEST(NetAddr, FillFromBytes) {
  const uint8_t bytes[] = {172, 16, 5, 4};
  NetAddr a(ip("10.0.0.1"), 88);
  a.init(NetAddr::IPV4, bytes, sizeof bytes);
  EXPECT_EQ(0u, a.getType());
  EXPECT_EQ(4u, a.getLength());
  EXPECT_EQ(0, a.getPort());
  EXPECT_EQ("172.16.5.4", a.toString());
}

TEST(NetAddr, FillFromBytesRefusals) {
  const uint8_t bytes[20] = {1, 2, 3, 4};
  struct Case {
    const void* bytes;
    size_t count;
  } missing[] = {{nullptr, 4}, {bytes, 0}, {bytes, 17}};
  for (const Case& c : missing) {
    NetAddr a;
    const auto e = vorn_test::caught<vorn::NetAddrException>([&] { a.init(NetAddr::IPV4, c.bytes, c.count); });
    ASSERT_TRUE(e) << "no exception: " << c.count;
    EXPECT_EQ(2, e->rc());
    EXPECT_STREQ("NetAddr::init -  Either given address or size is invalid parameter!!", e->what());
  }
  NetAddr six;
  const auto e = vorn_test::caught<vorn::BadDataException>([&] { six.init(NetAddr::IPV6, bytes, 16); });
  ASSERT_TRUE(e) << "no exception";
  EXPECT_EQ(-1, e->rc());
  EXPECT_STREQ("NetAddr::init - IPv6 Address type is not supported!! ", e->what());
}

TEST(NetAddr, FillWithUnknownTypeKeepsFormerType) {
  const uint8_t bytes[] = {1, 2, 3, 4};
  NetAddr a(ip("10.0.0.1"), 88);
  a.init(9, bytes, sizeof bytes);
  EXPECT_EQ(0u, a.getType());
  EXPECT_EQ(0, a.getPort());
  EXPECT_EQ("10.0.0.1", a.toString());
}

// An address of type IPv6 or an invalid type, built the only way the
// interface allows: a parse that refuses or merely stores the type.
NetAddr ofType(uint32_t type) {
  NetAddr a;
  try {
    a.init(type, "10.1.2.3");
  } catch (const vorn::BadDataException&) {
  }
  return a;
}

TEST(NetAddr, AccessorsByType) {
  NetAddr six = ofType(NetAddr::IPV6);
  const auto bytesError = vorn_test::caught<vorn::BadDataException>([&] { six.getAddrBytes(); });
  ASSERT_TRUE(bytesError) << "no exception";
  EXPECT_EQ(-1, bytesError->rc());
  EXPECT_STREQ("NetAddr::init - IPv6 Address type is not supported!! ", bytesError->what());
  six.setPort(636);
  EXPECT_EQ(636, six.getPort());
  in_addr out;
  const auto addrError = vorn_test::caught<vorn::NetAddrException>([&] { six.getAddr(&out); });
  ASSERT_TRUE(addrError) << "no exception";
  EXPECT_EQ(3, addrError->rc());
  EXPECT_STREQ("NetAddr::getAddr - Network address is not IPv4 address type.", addrError->what());
  const auto textError = vorn_test::caught<vorn::BadDataException>([&] { six.toString(); });
  ASSERT_TRUE(textError) << "no exception";
  EXPECT_STREQ("NetAddr::toString - IPv6 Address type is not supported!! ", textError->what());
  EXPECT_EQ(-1, textError->rc());

  NetAddr bad = ofType(2);
  const auto getPortError = vorn_test::caught<vorn::NetAddrException>([&] { bad.getPort(); });
  ASSERT_TRUE(getPortError) << "no exception";
  EXPECT_EQ(3, getPortError->rc());
  EXPECT_STREQ("NetAddr::getPort - Network address is not IPv4 address type.", getPortError->what());
  const auto setPortError = vorn_test::caught<vorn::NetAddrException>([&] { bad.setPort(1); });
  ASSERT_TRUE(setPortError) << "no exception";
  EXPECT_EQ(3, setPortError->rc());
  EXPECT_STREQ("NetAddr::setPort - Network address is not IPv4 or IPv6  address type.", setPortError->what());
  const auto unknown = vorn_test::caught<vorn::BadDataException>([&] { bad.toString(); });
  ASSERT_TRUE(unknown) << "no exception";
  EXPECT_STREQ("NetAddr::toString - Unknown address type 2", unknown->what());
  EXPECT_EQ(-1, unknown->rc());

  NetAddr v4(ip("10.0.0.1"), 1);
  const auto nullError = vorn_test::caught<vorn::NetAddrException>([&] { v4.getAddr(nullptr); });
  ASSERT_TRUE(nullError) << "no exception";
  EXPECT_EQ(2, nullError->rc());
  EXPECT_STREQ("NetAddr::getAddr - give address is empty.", nullError->what());
}

TEST(NetAddr, CompareIgnoresPortAndType) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"10.1.2.3:389", "10.1.2.3:636", 0},
      {"10.1.2.4", "10.1.2.3", 1},
      {"10.1.2.3", "10.1.2.4", -1},
      {"200.0.0.1", "10.0.0.1", 1},  // bytes compare unsigned
      {"9.255.255.255", "10.0.0.0", -1},
  };
  for (const Case& c : cases) {
    NetAddr a, b;
    a.init(NetAddr::IPV4, c.a);
    b.init(NetAddr::IPV4, c.b);
    EXPECT_EQ(c.expected, a.compare(b)) << c.a << " vs " << c.b;
  }
  NetAddr unset;
  NetAddr other(ip("10.0.0.1"), 0);
  EXPECT_EQ(0, unset.compare(other));  // length 0
}

TEST(NetAddr, AssignmentAndCopy) {
  NetAddr source(ip("10.20.30.40"), 3268);
  NetAddr target(ip("1.1.1.1"), 1);
  target = source;
  EXPECT_EQ("10.20.30.40", target.toString());
  EXPECT_EQ(3268, target.getPort());
  EXPECT_EQ(4u, target.getLength());
  NetAddr copy(source);
  EXPECT_EQ(0, copy.compare(source));
  EXPECT_EQ(3268, copy.getPort());

  // An invalid type carries no address bytes over.
  NetAddr invalid = ofType(5);
  NetAddr kept(ip("10.0.0.9"), 9);
  kept = invalid;
  EXPECT_EQ(5u, kept.getType());
  EXPECT_EQ(0u, kept.getLength());
}

}  // namespace
