// Read time-outs on stream connections: a python3 server in a private
// network namespace that sends half of a reply and then stays silent.
#include <errno.h>
#include <lber.h>
#include <ldap.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldaperror.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "ldap-ext/ldap_ext.h"
#include "ldap-ext/readtimeout.h"
#include "support/net_testing.h"
#include "support/testenv.h"

extern "C" ber_slen_t ber_int_sb_read(Sockbuf* sb, void* buf, ber_len_t len);

namespace {

// Accepts connections on 127.0.0.1:389; on each it reads the request and
// sends the first 6 bytes of a 14-byte search result, then stays silent.
const char* const HALF_SERVER = R"PY(
import socket, sys, threading, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', 389)); s.listen(8)
open(sys.argv[1], 'w').close()
def serve(c):
    req = c.recv(4096)
    c.sendall(bytes([0x30, 0x0c, 0x02, 0x01, req[4], 0x65]))
    time.sleep(3600)
while True:
    c, _ = s.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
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

// The caller's remaining wait bounds each read of the reply: a 2 s result
// wait ends with the connection down instead of waiting for the rest.
TEST_F(HalfReply, TheResultWaitBoundsTheRead) {
  LDAP* ld = ldapext_init("127.0.0.1", 389);
  ASSERT_NE(nullptr, ld);
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  int msgid = 0;
  ASSERT_EQ(LDAP_SUCCESS, ldap_search_ext(ld, "", LDAP_SCOPE_BASE, "(objectclass=*)", nullptr, 0, nullptr, nullptr,
                                          nullptr, 0, &msgid));
  struct timeval two = {2, 0};
  LDAPMessage* result = nullptr;
  EXPECT_EQ(-1, ldapext_result(ld, msgid, LDAP_MSG_ALL, &two, &result));
  int code = 0;
  ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &code);
  EXPECT_EQ(LDAP_SERVER_DOWN, code);
  if (result != nullptr) ldap_msgfree(result);
  ldapext_unbind(ld);
}

// The binding's own waits: with a network time-out of 10 s, a 2 s
// operation time-out ends the read of the rest of the reply after about
// 2 s, and the connection is down.
TEST_F(HalfReply, TheBindingsWaitsBoundTheirReads) {
  vorn::Props()->setProperty(vorn::PN::LDAP_SOCKET_CONNECT_TIMEOUT, "10");
  const char* attrs[] = {"cn", nullptr};
  const struct {
    const char* name;
    std::function<void(LDAPBinding&)> call;
  } cases[] = {
      {"search",
       [&](LDAPBinding& b) {
         b.setSearchTimeout({2, 0});
         b.search("(objectclass=*)", "", attrs, LDAP_SCOPE_BASE, 0, false, false);
       }},
      {"fetch",
       [&](LDAPBinding& b) {
         b.setTimeout({2, 0});
         b.fetch("", attrs, "(objectclass=*)", false);
       }},
  };
  for (const auto& c : cases) {
    LDAPBinding binding;
    binding.connectToServer("127.0.0.1");
    const auto start = std::chrono::steady_clock::now();
    auto e = vorn_test::caught<LDAPException>([&] { c.call(binding); });
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(LDAP_SERVER_DOWN, e->rc()) << c.name << ": " << e->what();
    EXPECT_GE(took, 1.8) << c.name;
    EXPECT_LT(took, 4.0) << c.name;
  }
  vorn::Props()->erase(vorn::PN::LDAP_SOCKET_CONNECT_TIMEOUT);
}

// A provider whose first reads find nothing although the socket is
// readable: spurious wake-ups.
int g_spurious = 0;
int g_reads = 0;

ber_slen_t spuriousRead(Sockbuf_IO_Desc* sbiod, void* buf, ber_len_t len) {
  ++g_reads;
  if (g_spurious > 0) {
    --g_spurious;
    errno = EAGAIN;
    return -1;
  }
  ber_socket_t fd = -1;
  ber_sockbuf_ctrl(sbiod->sbiod_sb, LBER_SB_OPT_GET_FD, &fd);
  return ::read(fd, buf, len);
}
ber_slen_t spuriousWrite(Sockbuf_IO_Desc*, void*, ber_len_t len) { return static_cast<ber_slen_t>(len); }
int spuriousSetup(Sockbuf_IO_Desc*, void*) { return 0; }
int spuriousRemove(Sockbuf_IO_Desc*) { return 0; }
int spuriousCtrl(Sockbuf_IO_Desc*, int, void*) { return 0; }
Sockbuf_IO g_spuriousIo = {spuriousSetup, spuriousRemove, spuriousCtrl, spuriousRead, spuriousWrite, nullptr};

TEST(ReadRetries, ThreeSpuriousWakeUpsAreRetriedAFourthIsNot) {
  const struct {
    int spurious;
    ber_slen_t result;
    int reads;
  } cases[] = {{0, 1, 1}, {3, 1, 4}, {4, -1, 4}};
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
    ASSERT_EQ(1, ::write(fds[1], "x", 1));
    Sockbuf* sb = ber_sockbuf_alloc();
    ASSERT_EQ(1, ber_sockbuf_ctrl(sb, LBER_SB_OPT_SET_FD, &fds[0]));
    ASSERT_EQ(0, ber_sockbuf_add_io(sb, &g_spuriousIo, LBER_SBIOD_LEVEL_PROVIDER, nullptr));
    struct timeval one = {1, 0};
    ASSERT_EQ(0, ldapext_add_read_timeout(sb, &one));
    g_spurious = c.spurious;
    g_reads = 0;
    char byte = 0;
    EXPECT_EQ(c.result, ber_int_sb_read(sb, &byte, 1)) << c.spurious;
    EXPECT_EQ(c.reads, g_reads) << c.spurious;
    ber_sockbuf_free(sb);
    ::close(fds[1]);
  }
}

// A zero time-out fails a read that finds nothing at once; after the
// option is set to none the same read waits until the byte arrives.
TEST(ReadTimeoutOption, NoneWaitsWithoutLimit) {
  int fds[2];
  ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  Sockbuf* sb = ber_sockbuf_alloc();
  ASSERT_EQ(1, ber_sockbuf_ctrl(sb, LBER_SB_OPT_SET_FD, &fds[0]));
  ASSERT_EQ(0, ber_sockbuf_add_io(sb, &g_spuriousIo, LBER_SBIOD_LEVEL_PROVIDER, nullptr));
  struct timeval zero = {0, 0};
  ASSERT_EQ(0, ldapext_add_read_timeout(sb, &zero));
  g_spurious = 0;
  char byte = 0;
  errno = 0;
  EXPECT_EQ(-1, ber_int_sb_read(sb, &byte, 1));
  EXPECT_EQ(ETIME, errno);
  EXPECT_EQ(1, ldapext_sockbuf_ctrl(sb, LBER_SB_OPT_SET_TIMEOUT, nullptr));
  std::thread writer([&] {
    ::usleep(100000);
    EXPECT_EQ(1, ::write(fds[1], "y", 1));
  });
  EXPECT_EQ(1, ber_int_sb_read(sb, &byte, 1));
  EXPECT_EQ('y', byte);
  writer.join();
  ber_sockbuf_free(sb);
  ::close(fds[1]);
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
