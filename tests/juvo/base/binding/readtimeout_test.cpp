// Read time-outs on stream connections: a python3 server in a private
// network namespace that sends half of a reply and then stays silent.
#include <lber.h>
#include <ldap.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "ldap-ext/ldap_ext.h"
#include "ldap-ext/readtimeout.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

// Accepts one connection on 127.0.0.1:389, reads the request and sends the
// first 6 bytes of a 14-byte search result, then waits for ever.
const char* const HALF_SERVER = R"PY(
import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', 389)); s.listen(1)
open(sys.argv[1], 'w').close()
c, _ = s.accept()
req = c.recv(4096)
c.sendall(bytes([0x30, 0x0c, 0x02, 0x01, req[4], 0x65]))
time.sleep(3600)
)PY";

class HalfReply : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
    char path[] = "/tmp/readtimeout-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(path));
    m_dir = path;
    vorn_test::writeFile(m_dir + "/server.py", HALF_SERVER, 0644);
    vorn_test::runCommand("ip link set lo up");
    vorn_test::runCommand("python3 " + m_dir + "/server.py " + m_dir + "/ready >" + m_dir + "/err 2>&1 & echo $! >" +
                          m_dir + "/pid");
    ASSERT_TRUE(vorn_test::spinUntil([&] { return ::access((m_dir + "/ready").c_str(), F_OK) == 0; }))
        << vorn_test::readFile(m_dir + "/err");
  }
  void TearDown() override {
    if (!m_dir.empty()) vorn_test::runCommand("kill $(cat " + m_dir + "/pid) 2>/dev/null; rm -rf " + m_dir);
  }
  net_testing::PrivateNetns m_ns;
  std::string m_dir;
};

// Without the layer this search would block for ever on the rest of the
// message; the network time-out bounds the read and the connection is down.
TEST_F(HalfReply, NetworkTimeoutBoundsTheReadOfTheRest) {
  LDAP* ld = ldapext_init("127.0.0.1", 389);
  ASSERT_NE(nullptr, ld);
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  struct timeval two = {2, 0};
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &two));
  LDAPMessage* result = nullptr;
  int rc = ldap_search_ext_s(ld, "", LDAP_SCOPE_BASE, "(objectclass=*)", nullptr, 0, nullptr, nullptr, nullptr, 0,
                             &result);
  EXPECT_EQ(LDAP_SERVER_DOWN, rc);
  if (result != nullptr) ldap_msgfree(result);
  ldapext_unbind(ld);
}

// The option replaces the time-out the connection opened with (none here).
TEST_F(HalfReply, TheOptionSetsTheTimeoutOfAnOpenConnection) {
  LDAP* ld = ldapext_init("127.0.0.1", 389);
  ASSERT_NE(nullptr, ld);
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  ASSERT_EQ(LDAP_SUCCESS, ldap_connect(ld));
  Sockbuf* sb = nullptr;
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldap_get_option(ld, LDAP_OPT_SOCKBUF, &sb));
  struct timeval one = {1, 0};
  EXPECT_EQ(1, ldapext_sockbuf_ctrl(sb, LBER_SB_OPT_SET_TIMEOUT, &one));
  LDAPMessage* result = nullptr;
  EXPECT_EQ(LDAP_SERVER_DOWN, ldap_search_ext_s(ld, "", LDAP_SCOPE_BASE, "(objectclass=*)", nullptr, 0, nullptr,
                                                nullptr, nullptr, 0, &result));
  if (result != nullptr) ldap_msgfree(result);
  ldapext_unbind(ld);
}

TEST(ReadTimeoutOption, OnlyBuffersWithTheLayerTakeIt) {
  Sockbuf* sb = ber_sockbuf_alloc();
  ASSERT_NE(nullptr, sb);
  struct timeval one = {1, 0};
  EXPECT_EQ(-1, ldapext_sockbuf_ctrl(sb, LBER_SB_OPT_SET_TIMEOUT, &one));
  EXPECT_EQ(-1, ldapext_sockbuf_ctrl(sb, LBER_SB_OPT_SET_TIMEOUT, nullptr));
  ber_sockbuf_free(sb);
}

}  // namespace
