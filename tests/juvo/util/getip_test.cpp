// getip and hasRunningInterface: the flag filter, this machine's addresses
// against iproute2's view, and known addresses inside a private network
// namespace (up, running, down, IPv6, loopback).
#include "juvo/util/include/getip.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <algorithm>
#include <set>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

struct FilterCase {
  unsigned flags;
  int filter;
  bool kept;
};

TEST(GetipFilter, FlagRule) {
  const unsigned up = IFF_UP, running = IFF_RUNNING, lo = IFF_LOOPBACK;
  const FilterCase cases[] = {
      {up | running, 0, true}, {0, 0, true},           {up | running | lo, 0, false},
      {up, 1, true},           {running, 1, false},    {up | running | lo, 1, false},
      {running, 2, true},      {up, 2, false},         {0, 2, false},
      {up, 3, true},           {running, 3, true},     {0, 3, false},
      {up | lo, 3, false},     {IFF_BROADCAST, 1, false},
  };
  for (const FilterCase& c : cases)
    EXPECT_EQ(c.kept, getipKeeps(c.flags, c.filter)) << "flags " << c.flags << " filter " << c.filter;
}

std::string v4Text(uint64_t ipv4) { return inaddrToString(static_cast<in_addr_t>(ipv4)); }

// "name address" of every IPv4 entry.
std::set<std::string> v4Entries(const std::list<InterfaceAddress>& list) {
  std::set<std::string> out;
  for (const InterfaceAddress& ia : list)
    if (ia.address.family() == AF_INET) out.insert(ia.name + " " + v4Text(ia.ipv4));
  return out;
}

TEST(GetipHost, MatchesTheSystemsAddressList) {
  // iproute2's one-line listing: "<index>: <name> inet <address>/<prefix> ...".
  std::istringstream listing(vorn_test::commandOutput("ip -o -4 addr show 2>/dev/null"));
  std::set<std::string> expected;
  std::string line;
  while (std::getline(listing, line)) {
    std::istringstream words(line);
    std::string index, name, family, address;
    words >> index >> name >> family >> address;
    if (family != "inet" || name == "lo") continue;
    expected.insert(name + " " + address.substr(0, address.find('/')));
  }
  if (expected.empty()) GTEST_SKIP() << "iproute2 lists no IPv4 address besides loopback";

  std::list<InterfaceAddress> all;
  getip(all, 0, false);
  EXPECT_EQ(expected, v4Entries(all));
  for (const InterfaceAddress& ia : all) {
    EXPECT_EQ(0u, ia.flags & IFF_LOOPBACK) << ia.name;
    EXPECT_EQ(AF_INET, ia.address.family());
    EXPECT_EQ(static_cast<in_addr_t>(ia.ipv4), *reinterpret_cast<const in_addr_t*>(ia.address.addressBytes()));
  }
}

TEST(GetipHost, AppendsBehindExistingEntries) {
  std::list<InterfaceAddress> out(1);
  out.front().name = "kept";
  getip(out, 0, true);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ("kept", out.front().name);
  for (auto it = std::next(out.begin()); it != out.end(); ++it) EXPECT_NE("kept", it->name);
}

class GetipNetns : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_NETNS(m_ns);
    // a0/a1: both ends up, so a0 is up and running.
    // b0/b1: b0 up without carrier (up, not running); b1 down.
    bool built = m_ns.run("ip link add a0 type veth peer name a1") && m_ns.run("ip addr add 10.77.0.1/24 dev a0") &&
                 m_ns.run("ip -6 addr add fd00:77::1/64 dev a0 nodad") && m_ns.run("ip link set a0 up") &&
                 m_ns.run("ip link set a1 up") && m_ns.run("ip link add b0 type veth peer name b1") &&
                 m_ns.run("ip addr add 10.78.0.1/16 dev b0") && m_ns.run("ip link set b0 up") &&
                 m_ns.run("ip addr add 10.79.0.1/24 dev b1");
    if (!built) GTEST_SKIP() << "could not build veth interfaces in the namespace";
    // Carrier changes reach the operational state asynchronously.
    ASSERT_TRUE(waitForState("a0", "UP"));
    ASSERT_TRUE(waitForState("b0", "LOWERLAYERDOWN"));
  }

  // Waits (at most 5 s) until iproute2 reports the operational state.
  bool waitForState(const std::string& dev, const std::string& state) {
    for (int i = 0; i < 100; ++i) {
      std::string out = vorn_test::commandOutput("ip -br link show dev " + dev + " 2>/dev/null");
      std::istringstream words(out);
      std::string name, current;
      words >> name >> current;
      if (current == state) return true;
      ::usleep(50000);
    }
    return false;
  }

  static const InterfaceAddress* find(const std::list<InterfaceAddress>& list, const std::string& text) {
    for (const InterfaceAddress& ia : list)
      if (ia.address.toString() == text) return &ia;
    return nullptr;
  }

  net_testing::PrivateNetns m_ns;
};

TEST_F(GetipNetns, FiltersByUpAndRunning) {
  struct Case {
    int filter;
    std::set<std::string> expected;
  } cases[] = {
      {0, {"a0 10.77.0.1", "b0 10.78.0.1", "b1 10.79.0.1"}},
      {1, {"a0 10.77.0.1", "b0 10.78.0.1"}},
      {2, {"a0 10.77.0.1"}},
      {3, {"a0 10.77.0.1", "b0 10.78.0.1"}},
  };
  for (const Case& c : cases) {
    std::list<InterfaceAddress> out;
    getip(out, c.filter, false);
    EXPECT_EQ(c.expected, v4Entries(out)) << "filter " << c.filter;
    EXPECT_EQ(c.expected.size(), out.size()) << "filter " << c.filter;
  }
}

TEST_F(GetipNetns, IPv4EntryFields) {
  std::list<InterfaceAddress> out;
  getip(out, 0, false);
  const InterfaceAddress* b0 = find(out, "10.78.0.1");
  ASSERT_NE(nullptr, b0);
  EXPECT_EQ("b0", b0->name);
  EXPECT_EQ(::inet_addr("10.78.0.1"), static_cast<in_addr_t>(b0->ipv4));
  EXPECT_EQ(::inet_addr("255.255.0.0"), static_cast<in_addr_t>(b0->ipv4Mask));
  EXPECT_EQ(0u, b0->ipv4 >> 32);
  EXPECT_EQ("255.255.0.0", b0->netmask.toString());
  EXPECT_EQ(AF_INET, b0->netmask.family());
  EXPECT_NE(0u, b0->flags & IFF_UP);
  EXPECT_EQ(0u, b0->flags & IFF_RUNNING);
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(b0->address.raw());
  for (size_t i = 16; i < 28; ++i) EXPECT_EQ(0, raw[i]);
}

TEST_F(GetipNetns, IPv6OnlyWhenAsked) {
  std::list<InterfaceAddress> without;
  getip(without, 1, false);
  EXPECT_EQ(nullptr, find(without, "fd00:77::1"));

  std::list<InterfaceAddress> with;
  getip(with, 1, true);
  const InterfaceAddress* six = find(with, "fd00:77::1");
  ASSERT_NE(nullptr, six);
  EXPECT_EQ("a0", six->name);
  EXPECT_EQ(AF_INET6, six->address.family());
  EXPECT_EQ(0u, six->ipv4);
  EXPECT_EQ(0u, six->ipv4Mask);
  EXPECT_EQ("ffff:ffff:ffff:ffff::", six->netmask.toString());
  EXPECT_NE(nullptr, find(with, "10.77.0.1"));
  for (const InterfaceAddress& ia : with) {
    EXPECT_NE("lo", ia.name);  // neither 127.0.0.1 nor ::1
    EXPECT_TRUE(ia.address.family() == AF_INET || ia.address.family() == AF_INET6);
  }
}

TEST_F(GetipNetns, HasRunningInterface) {
  EXPECT_TRUE(hasRunningInterface());
  ASSERT_TRUE(m_ns.run("ip link set a1 down"));  // a0 loses its carrier
  ASSERT_TRUE(waitForState("a0", "LOWERLAYERDOWN"));
  EXPECT_FALSE(hasRunningInterface());
}

TEST(GetipLoopbackOnly, NothingButLoopback) {
  net_testing::PrivateNetns ns;
  REQUIRE_NETNS(ns);
  std::list<InterfaceAddress> out;
  getip(out, 0, true);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(hasRunningInterface());
}

}  // namespace
