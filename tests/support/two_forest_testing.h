// Two Samba AD forests in the test's own network namespace, joined by a
// two-way forest trust: SAMDOM.TEST on 127.0.0.2 (dc1) and OTHER.TEST on
// 127.0.0.3 (dc2), each forwarding DNS to a dnsmasq that forwards each
// domain to its DC, and a chronyd -x on each DC's address as its clock.
// The test prepares the private host (mounts, resolver; see
// tolvek_testing::PrivateHost) first:
//
//   two_forest_testing::TwoForests forests(tmp);
//   std::string skip, fail;
//   if (!forests.start(host.dns1, &skip, &fail)) { ... skip or fail ... }
//   ASSERT_TRUE(forests.createTrust()) << forests.trustLog();
#ifndef TESTS_SUPPORT_TWO_FOREST_TESTING_H_
#define TESTS_SUPPORT_TWO_FOREST_TESTING_H_

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dns_testing.h"
#include "support/net_testing.h"
#include "support/netstate_testing.h"
#include "support/samba_dc_testing.h"
#include "support/shared_peers.h"
#include "support/testenv.h"

namespace two_forest_testing {

// The command that makes the two-way forest trust from dc1's side, its
// output into log.
inline std::string trustCommand(const samba_dc_testing::SambaDc& dc1, const samba_dc_testing::SambaDc& dc2,
                                const std::string& log) {
  return "/usr/bin/samba-tool domain trust create other.test --type=forest --direction=both "
         "--create-location=both -s " +
         dc1.value("SAMBA_DC_CLIENT_CONF") +
         " --local-dc-ipaddress=127.0.0.2 --local-dc-username=Administrator --local-dc-password='" +
         dc1.value("SAMBA_DC_ADMIN_PASSWORD") + "' -U 'OTHER\\Administrator%" + dc2.value("SAMBA_DC_ADMIN_PASSWORD") +
         "' >" + log + " 2>&1";
}

// The Kerberos configuration text of the first forest's DC with the second
// realm added, for the cross-realm binds into OTHER.TEST; "" when the text
// has no [realms] or no [domain_realm] section.
inline std::string withOtherRealm(std::string text) {
  const std::string realms = "[realms]\n";
  const std::string domains = "[domain_realm]\n";
  size_t at = text.find(realms);
  if (at == std::string::npos) return std::string();
  text.insert(at + realms.size(), "\tOTHER.TEST = {\n\t\tkdc = 127.0.0.3\n\t}\n");
  at = text.find(domains);
  if (at == std::string::npos) return std::string();
  text.insert(at + domains.size(), "\t.other.test = OTHER.TEST\n\tother.test = OTHER.TEST\n");
  return text;
}

class TwoForests {
 public:
  // The DCs' run directories and the clocks' files live under dir, which
  // outlives this; the templates under /tmp/juvo-dc-templates.
  explicit TwoForests(const vorn_test::TempDir& dir)
      : m_dir(dir),
        m_dc1(samba_dc_testing::OWN_DC, common(dir)),
        m_dc2(samba_dc_testing::OWN_DC,
              "SAMBA_DC_ADDR=127.0.0.3 SAMBA_DC_REALM=OTHER.TEST SAMBA_DC_DOMAIN=OTHER SAMBA_DC_HOST=dc2 " +
                  common(dir)) {}
  TwoForests(const TwoForests&) = delete;
  TwoForests& operator=(const TwoForests&) = delete;

  samba_dc_testing::SambaDc& dc1() { return m_dc1; }
  samba_dc_testing::SambaDc& dc2() { return m_dc2; }

  // The hosts file and smb.conf bound over, both DCs, dns forwarding each
  // domain to its DC (then named in resolv.conf after dc1), the clocks.
  // False with *fail when the host's files could not be set, with *skip
  // when a peer did not start.
  bool start(dns_testing::Dnsmasq& dns, std::string* skip, std::string* fail) {
    if (netstate_testing::fileExists("/etc/samba/smb.conf") &&
        !dns_testing::bindFileOver("/etc/samba/smb.conf", "[global]\nsecurity = user\n", fail))
      return false;
    if (!dns_testing::bindHosts(
            "127.0.0.1 localhost\n127.0.0.2 dc1.samdom.test dc1\n127.0.0.3 dc2.other.test dc2\n", fail))
      return false;
    std::string why;
    if (!m_dc1.start(&why)) return setReason(skip, "the first Samba DC did not start: " + why);
    if (!m_dc2.start(&why)) return setReason(skip, "the second Samba DC did not start: " + why);
    dns.line("server=/samdom.test/127.0.0.2");
    dns.line("server=/other.test/127.0.0.3");
    if (!dns.start(skip)) return false;
    if (!dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.2", dns.address()}), fail)) return false;
    for (const char* address : {"127.0.0.2", "127.0.0.3"})
      if (!startChronyd(address)) return setReason(skip, std::string("chronyd did not start on ") + address);
    return true;
  }

  // The trust (a two-way forest trust unless options say otherwise), made
  // from the first DC's side.
  bool createTrust(const std::string& options = "--type=forest --direction=both") {
    return trustCommand("create other.test " + options + " --create-location=both");
  }
  // The forest trust removed on both sides.
  bool deleteTrust() { return trustCommand("delete other.test --delete-location=both"); }
  std::string trustLog() const { return vorn_test::readFile(m_dir.file("trust.log")); }

 private:
  // One base for every program: each forest's template is provisioned once
  // per machine and every start copies it into the case's own run directory.
  static std::string common(const vorn_test::TempDir& /*dir*/) {
    return "SAMBA_DC_BASE=/tmp/juvo-samba-forests SAMBA_DC_CONF_EXTRA='dns forwarder = 127.0.0.53'";
  }
  bool trustCommand(const std::string& arguments) {
    const std::string command =
        "/usr/bin/samba-tool domain trust " + arguments + " -s " + m_dc1.value("SAMBA_DC_CLIENT_CONF") +
        " --local-dc-ipaddress=127.0.0.2 --local-dc-username=Administrator --local-dc-password='" +
        m_dc1.value("SAMBA_DC_ADMIN_PASSWORD") + "' -U 'OTHER\\Administrator%" +
        m_dc2.value("SAMBA_DC_ADMIN_PASSWORD") + "' >" + m_dir.file("trust.log") + " 2>&1";
    return vorn_test::runCommand(command) == 0;
  }
  static bool setReason(std::string* to, const std::string& text) {
    if (to) *to = text;
    return false;
  }
  // chronyd -x as the clock of the DC at address.
  bool startChronyd(const std::string& address) {
    const std::string conf = m_dir.file("chrony-" + address + ".conf");
    vorn_test::writeFile(conf, "bindaddress " + address + "\nallow 127.0.0.0/8\ncmdport 0\nlocal stratum 10\n"
                               "pidfile " + m_dir.file("chronyd-" + address + ".daemon.pid") + "\ndriftfile " +
                               m_dir.file("drift-" + address) + "\n");
    m_chronyds.emplace_back();
    return netstate_testing::startChronyd(m_dir, "chronyd-" + address, conf, m_chronyds.back(),
                                          [&] { return net_testing::udpPortHeld(address.c_str(), 123); });
  }

  const vorn_test::TempDir& m_dir;
  // Declared in this order, dc2 stops before dc1 and the clocks first.
  samba_dc_testing::SambaDc m_dc1, m_dc2;
  std::vector<std::unique_ptr<netstate_testing::Background>> m_chronyds;
};

// Both forests and their trust in the network namespace ns (made by the
// caller): the joined domain's DC for an agent test, or null with *reason
// (a skip) when a peer could not start; a failure of the host's files or of
// the trust is a test failure.
inline samba_dc_testing::SambaDc* startWithTrust(net_testing::PrivateNetns& ns, dns_testing::Dnsmasq& dns,
                                                 const vorn_test::TempDir& dir, std::unique_ptr<TwoForests>& forests,
                                                 std::string* reason) {
  if (!ns.ok()) {
    *reason = "no private network namespace: " + ns.reason();
    return nullptr;
  }
  forests.reset(new TwoForests(dir));
  std::string fail;
  if (!forests->start(dns, reason, &fail)) {
    EXPECT_EQ("", fail);
    return nullptr;
  }
  if (!forests->createTrust()) {
    ADD_FAILURE() << "the forest trust was not made: " << forests->trustLog();
    return nullptr;
  }
  return &forests->dc1();
}

// The same two forests as peers that a program's cases share
// (support/shared_peers.h), with no dnsmasq or clocks: the program declares
// the first forest's DC as its SharedSambaDc with sharedFirstSettings (its
// DNS forwards to the second DC, which has no forwarder: a name of neither
// domain is refused at once, never passed round) and the second as a
// SharedOtherForest. A case names dc1 (127.0.0.2) as its resolver, which
// answers both domains, and makes the trust once with ensureSharedTrust:
//
//   const samba_dc_testing::SharedSambaDc g_dc(two_forest_testing::sharedFirstSettings("/tmp/juvo-x"));
//   const two_forest_testing::SharedOtherForest g_other("/tmp/juvo-x");
inline std::string sharedFirstSettings(const std::string& base) {
  return "SAMBA_DC_BASE=" + base + "-dc1 SAMBA_DC_MODEL=single SAMBA_DC_CONF_EXTRA='dns forwarder = 127.0.0.3'";
}

class SharedOtherForest : public shared_peers::Declared<SharedOtherForest> {
 public:
  explicit SharedOtherForest(const std::string& base)
      : Declared("samba-other", settings(base) + " SAMBA_DC_DIR=\"$PEER_DIR/run\" " + samba_dc_testing::dcScript() +
                                    " start",
                 settings(base) + " SAMBA_DC_DIR=\"$PEER_DIR/run\" " + samba_dc_testing::dcScript() + " clean") {}

 private:
  static std::string settings(const std::string& base) {
    return "SAMBA_DC_ADDR=127.0.0.3 SAMBA_DC_REALM=OTHER.TEST SAMBA_DC_DOMAIN=OTHER SAMBA_DC_HOST=dc2 "
           "SAMBA_DC_BASE=" + base + "-dc2 SAMBA_DC_MODEL=single";
  }
};

// The hosts file and resolver of a case of such a program: dc1 answers both
// domains. False with *why when the files could not be bound.
inline bool useSharedForests(std::string* why) {
  return dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.2"}), why) &&
         dns_testing::bindHosts("127.0.0.1 localhost\n127.0.0.2 dc1.samdom.test dc1\n127.0.0.3 dc2.other.test dc2\n",
                                why);
}

// The two-way forest trust between the shared DCs, made by the first case
// that asks (it stays in both databases for the later cases). Needs the
// case's resolver of useSharedForests. False with the tool's words in *why.
inline bool ensureSharedTrust(const samba_dc_testing::SambaDc& dc1, const samba_dc_testing::SambaDc& dc2,
                              const vorn_test::TempDir& dir, std::string* why) {
  const std::string known = dc1.python(
      "res = db.search(base='CN=System,' + str(db.domain_dn()), expression='(&(objectClass=trustedDomain)(cn=other.test))')\n"
      "print('trusts=%d' % len(res))\n",
      "");
  if (known.find("trusts=1") != std::string::npos) return true;
  if (vorn_test::runCommand(trustCommand(dc1, dc2, dir.file("trust.log"))) == 0) return true;
  if (why) *why = "samba-tool domain trust create failed: " + vorn_test::readFile(dir.file("trust.log"));
  return false;
}

}  // namespace two_forest_testing

#endif  // TESTS_SUPPORT_TWO_FOREST_TESTING_H_
