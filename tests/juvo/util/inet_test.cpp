// SockAddress and the address-to-text functions: layout, families, masks and
// networks, equality without ports, and the texts of each conversion.
#include "juvo/util/include/inet.h"

#include <arpa/inet.h>
#include <cstring>
#include <ostream>

#include <gtest/gtest.h>

#include "support/log_testing.h"

namespace {

SockAddress v4(const char* text, uint16_t port = 0) {
  sockaddr_in sin;
  std::memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  ::inet_pton(AF_INET, text, &sin.sin_addr);
  return SockAddress(sin);
}

SockAddress v6(const char* text, uint16_t port = 0) {
  sockaddr_in6 sin6;
  std::memset(&sin6, 0, sizeof sin6);
  sin6.sin6_family = AF_INET6;
  sin6.sin6_port = htons(port);
  ::inet_pton(AF_INET6, text, &sin6.sin6_addr);
  return SockAddress(sin6);
}

TEST(SockAddressValue, NewValueIsAllZero) {
  SockAddress a;
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(a.raw());
  for (size_t i = 0; i < sizeof(SockAddress); ++i) EXPECT_EQ(0, raw[i]) << i;
  EXPECT_EQ(0, a.family());
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ(0u, a.addressBits());
  EXPECT_EQ("0.0.0.0", a.toString());
}

TEST(SockAddressValue, IPv4Layout) {
  SockAddress a = v4("10.1.2.3", 389);
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(a.raw());
  EXPECT_EQ(AF_INET, a.family());
  EXPECT_EQ(htons(389), a.port());
  EXPECT_EQ(0x01, raw[2]);  // 389 = 0x0185, network order
  EXPECT_EQ(0x85, raw[3]);
  const uint8_t address[] = {10, 1, 2, 3};
  EXPECT_EQ(0, std::memcmp(raw + 4, address, 4));
  EXPECT_EQ(raw + 4, a.addressBytes());
  for (size_t i = 16; i < 28; ++i) EXPECT_EQ(0, raw[i]) << i;
  EXPECT_EQ(32u, a.addressBits());
  EXPECT_EQ("10.1.2.3", a.toString());
}

TEST(SockAddressValue, IPv6LayoutAndConstructors) {
  sockaddr_in6 sin6;
  std::memset(&sin6, 0, sizeof sin6);
  sin6.sin6_family = AF_INET6;
  sin6.sin6_port = htons(53);
  sin6.sin6_flowinfo = htonl(7);
  sin6.sin6_scope_id = 3;
  ::inet_pton(AF_INET6, "fd00::1:2", &sin6.sin6_addr);
  SockAddress a(sin6);
  EXPECT_EQ(0, std::memcmp(a.raw(), &sin6, 28));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(a.raw()) + 8, a.addressBytes());
  EXPECT_EQ(128u, a.addressBits());
  EXPECT_EQ("fd00::1:2", a.toString());

  SockAddress b(sin6.sin6_addr);
  EXPECT_EQ(AF_INET6, b.family());
  EXPECT_EQ(0, b.port());
  EXPECT_TRUE(a.equals(b));

  SockAddress fromGeneric(reinterpret_cast<const sockaddr*>(&sin6));
  EXPECT_EQ(0, std::memcmp(fromGeneric.raw(), &sin6, 28));
}

TEST(SockAddressValue, FromInAddrAndGenericSockaddr) {
  in_addr in;
  in.s_addr = ::inet_addr("192.0.2.7");
  SockAddress a(in);
  SockAddress b(in.s_addr);
  EXPECT_EQ(AF_INET, a.family());
  EXPECT_EQ(0, a.port());
  EXPECT_EQ("192.0.2.7", a.toString());
  EXPECT_EQ(0, std::memcmp(a.raw(), b.raw(), 28));

  // A sockaddr_in read through the generic form copies its 16 bytes only.
  struct {
    sockaddr_in sin;
    uint8_t trailer[12];
  } padded;
  std::memset(&padded, 0xAB, sizeof padded);
  padded.sin.sin_family = AF_INET;
  padded.sin.sin_port = htons(88);
  padded.sin.sin_addr.s_addr = ::inet_addr("10.0.0.1");
  std::memset(padded.sin.sin_zero, 0, sizeof padded.sin.sin_zero);
  SockAddress c(reinterpret_cast<const sockaddr*>(&padded));
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(c.raw());
  for (size_t i = 16; i < 28; ++i) EXPECT_EQ(0, raw[i]) << i;
  EXPECT_EQ(htons(88), c.port());
}

TEST(SockAddressValue, OtherFamilyIsEmpty) {
  sockaddr_storage ss;
  std::memset(&ss, 0x5A, sizeof ss);
  ss.ss_family = AF_UNIX;
  SockAddress a(reinterpret_cast<const sockaddr*>(&ss));
  EXPECT_EQ(0, a.family());
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ("0.0.0.0", a.toString());
  SockAddress n(static_cast<const sockaddr*>(nullptr));
  EXPECT_TRUE(n.isEmpty());

  // A family set by hand that is neither IPv4 nor IPv6 also reads as 0.0.0.0.
  SockAddress odd = v6("fd00::5");
  odd.setFamily(AF_PACKET);
  EXPECT_EQ("0.0.0.0", odd.toString());
  EXPECT_EQ(0u, odd.addressBits());
}

TEST(SockAddressValue, UnspecifiedAndEmpty) {
  EXPECT_TRUE(v4("0.0.0.0", 80).isUnspecified());
  EXPECT_TRUE(v4("0.0.0.0").isEmpty());
  EXPECT_FALSE(v4("0.0.0.1").isUnspecified());
  EXPECT_TRUE(v6("::").isUnspecified());
  EXPECT_FALSE(v6("::1").isEmpty());
  SockAddress a = v4("10.0.0.1");
  a.setPort(htons(1234));
  EXPECT_EQ(htons(1234), a.port());
}

TEST(SockAddressValue, EqualsIgnoresPortNotFamily) {
  EXPECT_TRUE(v4("10.0.0.1", 80).equals(v4("10.0.0.1", 443)));
  EXPECT_FALSE(v4("10.0.0.1").equals(v4("10.0.0.2")));
  EXPECT_TRUE(v6("fd00::1", 1).equals(v6("fd00::1", 2)));
  EXPECT_FALSE(v6("fd00::1").equals(v6("fd00::2")));
  EXPECT_FALSE(v4("0.0.0.0").equals(v6("::")));
}

struct MaskCase {
  const char* address;
  size_t prefix;
  const char* masked;
};

std::ostream& operator<<(std::ostream& out, const MaskCase& c) { return out << c.address << "/" << c.prefix; }

class SockAddressMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(SockAddressMask, KeepsThePrefix) {
  const MaskCase& c = GetParam();
  bool six = std::strchr(c.address, ':') != nullptr;
  SockAddress source = six ? v6(c.address, 99) : v4(c.address, 99);
  SockAddress target;
  target.setFamily(source.family());
  source.maskTo(c.prefix, target);
  EXPECT_EQ(c.masked, target.toString());
  EXPECT_EQ(0, target.port());  // only the address moves
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, SockAddressMask,
    ::testing::Values(MaskCase{"192.168.37.200", 20, "192.168.32.0"}, MaskCase{"192.168.37.200", 24, "192.168.37.0"},
                      MaskCase{"192.168.37.200", 32, "192.168.37.200"}, MaskCase{"192.168.37.200", 0, "0.0.0.0"},
                      MaskCase{"192.168.37.200", 1, "128.0.0.0"}, MaskCase{"192.168.37.200", 31, "192.168.37.200"},
                      MaskCase{"10.255.255.255", 9, "10.128.0.0"},
                      MaskCase{"fd00:1234:5678::abcd", 48, "fd00:1234:5678::"},
                      MaskCase{"fd00:1234:5678::abcd", 20, "fd00:1000::"},
                      MaskCase{"fd00:1234:5678::abcd", 128, "fd00:1234:5678::abcd"}));

TEST(SockAddressValue, SameNetwork) {
  struct Case {
    const char* a;
    const char* b;
    size_t prefix;
    bool same;
  } cases[] = {
      {"10.1.2.3", "10.1.200.4", 16, true},  {"10.1.2.3", "10.1.200.4", 24, false},
      {"10.1.2.3", "10.1.2.3", 32, true},    {"10.1.2.3", "10.1.2.4", 32, false},
      {"10.1.2.3", "192.168.0.1", 0, true},  {"172.16.0.1", "172.31.255.1", 12, true},
      {"172.16.0.1", "172.32.0.1", 12, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.same, SockAddress::sameNetwork(v4(c.a, 1), c.prefix, v4(c.b, 2))) << c.a << " " << c.b << "/" << c.prefix;
  EXPECT_TRUE(SockAddress::sameNetwork(v6("fd00:1::5"), 64, v6("fd00:1::9")));
  EXPECT_FALSE(SockAddress::sameNetwork(v6("fd00:1::5"), 64, v6("fd00:2::5")));
}

TEST(AddressText, Conversions) {
  const uint8_t loopback[] = {127, 0, 0, 1};
  in_addr_t address;
  std::memcpy(&address, loopback, 4);
  EXPECT_EQ("127.0.0.1", inaddrToString(address));
  EXPECT_EQ("0.0.0.0", inaddrToString(0));

  in_addr in;
  in.s_addr = ::inet_addr("203.0.113.9");
  EXPECT_EQ("203.0.113.9", inaddrText(in));
  EXPECT_EQ("203.0.113.9", inaddrText(&in));
  EXPECT_EQ("203.0.113.9", inaddrText(in.s_addr));
  EXPECT_EQ("", inaddrText(static_cast<const in_addr*>(nullptr)));

  in6_addr in6;
  ::inet_pton(AF_INET6, "2001:db8::7", &in6);
  EXPECT_EQ("2001:db8::7", addrToString(AF_INET6, &in6));
  EXPECT_EQ("203.0.113.9", addrToString(AF_INET, &in));
}

TEST(AddressText, IpToStringReadsOffsetFourWhateverTheFamily) {
  SockAddress a = v4("198.51.100.4", 80);
  EXPECT_EQ("198.51.100.4", ipToString(a.raw()));
  // An IPv6 record: the four bytes at offset 4 are its flow information.
  sockaddr_in6 sin6;
  std::memset(&sin6, 0, sizeof sin6);
  sin6.sin6_family = AF_INET6;
  const uint8_t flow[] = {1, 2, 3, 4};
  std::memcpy(&sin6.sin6_flowinfo, flow, 4);
  EXPECT_EQ("1.2.3.4", ipToString(reinterpret_cast<const sockaddr*>(&sin6)));
}

class AddressTextLog : public log_testing::LogTest {};

TEST_F(AddressTextLog, IpToStringOfNullIsEmptyAndSilent) {
  log_testing::loadConfig(log_testing::fileConfig("log.util.inet: TRACE\n"));
  EXPECT_EQ("", ipToString(nullptr));
  std::vector<std::string> bodies = log_testing::logBodies();
  for (const std::string& line : bodies) EXPECT_EQ(std::string::npos, line.find("inet_ntop")) << line;
}

}  // namespace
