// The connectionless binding against a python3 responder in a private
// network namespace: replies from a foreign address or with an id never sent
// are dropped, the genuine one is taken in the same wait, ids are random and
// the filter goes as given.
#include <lber.h>
#include <ldap.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/udpbinding.h"
#include "juvo/base/include/ldapsearch.h"
#include "ldap-ext/cldap.h"
#include "ldap-ext/ldap_ext.h"
#include "ldap-ext/readtimeout.h"
#include "ldap-ext/urlrewrite.h"
#include "support/env_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

// Answers every request on 127.0.0.1:389/udp twice, the entry and the result
// in one datagram each time: first with a wrong value, which must be
// dropped, then from 127.0.0.1:389 with the request's id. In mode "source"
// the first answer comes from 127.0.0.2:389 with the request's id, in mode
// "id" from 127.0.0.1:389 with the id XOR 0x40000000. Logs "id requesthex"
// per request.
const char* const RESPONDER = R"PY(
import socket, sys, time
log = open(sys.argv[1], 'w', buffering=1)
mode = sys.argv[3]
def tlv(tag, body):
    n = len(body)
    if n < 0x80: l = bytes([n])
    elif n < 0x100: l = bytes([0x81, n])
    else: l = bytes([0x82, n >> 8, n & 0xff])
    return bytes([tag]) + l + body
def integer(v):
    b = v.to_bytes((v.bit_length() + 8) // 8, 'big')
    return tlv(0x02, b)
def length(data, at):
    n = data[at]; at += 1
    if n & 0x80:
        c = n & 0x7f; n = int.from_bytes(data[at:at + c], 'big'); at += c
    return n, at
good = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
good.bind(('127.0.0.1', 389))
bad = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
bad.bind(('127.0.0.2', 389))
open(sys.argv[2], 'w').close()
while True:
    data, peer = good.recvfrom(65536)
    _, at = length(data, 1)
    idlen, at = length(data, at + 1)
    msgid = int.from_bytes(data[at:at + idlen], 'big')
    log.write('%d %s\n' % (msgid, data.hex()))
    def reply(value, rid):
        attr = tlv(0x30, tlv(0x04, b'domainFunctionality') + tlv(0x31, tlv(0x04, value)))
        entry = tlv(0x30, integer(rid) + tlv(0x64, tlv(0x04, b'') + tlv(0x30, attr)))
        done = tlv(0x30, integer(rid) + tlv(0x65, b'\x0a\x01\x00\x04\x00\x04\x00'))
        return entry + done
    if mode == 'source':
        bad.sendto(reply(b'9', msgid), peer)
    else:
        good.sendto(reply(b'9', msgid ^ 0x40000000), peer)
    time.sleep(0.2)
    good.sendto(reply(b'4', msgid), peer)
)PY";

std::string g_debug;
void captureDebug(const char* text) { g_debug += text; }

class Responder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
    vorn_test::runCommand("ip addr add 127.0.0.2/8 dev lo 2>/dev/null; ip link set lo up");
  }
  void TearDown() override {
    stop();
    int level = 0;
    ldap_set_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &level);
  }
  // Starts the responder in mode (see RESPONDER) in a new directory.
  void start(const std::string& mode) {
    char path[] = "/tmp/udpbinding-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(path));
    m_dir = path;
    vorn_test::writeFile(m_dir + "/responder.py", RESPONDER, 0644);
    vorn_test::runCommand("python3 " + m_dir + "/responder.py " + m_dir + "/log " + m_dir + "/ready " + mode + " >" +
                          m_dir + "/err 2>&1 & echo $! >" + m_dir + "/pid");
    ASSERT_TRUE(vorn_test::spinUntil([&] { return ::access((m_dir + "/ready").c_str(), F_OK) == 0; }))
        << vorn_test::readFile(m_dir + "/err");
  }
  void stop() {
    if (!m_dir.empty()) vorn_test::runCommand("kill $(cat " + m_dir + "/pid) 2>/dev/null; rm -rf " + m_dir);
    m_dir.clear();
  }
  // The requests the responder saw ("id requesthex"), in order.
  std::vector<std::string> requests() {
    std::vector<std::string> lines;
    std::string text = vorn_test::readFile(m_dir + "/log");
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) break;
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }

  net_testing::PrivateNetns m_ns;
  std::string m_dir;
};

// A reply from a foreign address, and one from the peer that carries an id
// the handle never sent, are each dropped with their debug line; the
// genuine reply that follows is taken in the same wait.
TEST_F(Responder, ForeignReplyIsDroppedAndTheGenuineOneTakenInTheSameWait) {
  const struct {
    const char* mode;
    const char* dropped;  // the debug line of the drop, up to the first id
  } cases[] = {
      {"source", "read1msg: source address 127.0.0.2:389 did not equal destination 127.0.0.1:389"},
      {"id", "read1msg: dropping a reply to unknown message id "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    start(c.mode);
    vorn::UDPBinding binding("127.0.0.1");
    EXPECT_EQ(LDAPBinding::DISABLED, binding.packetEncryption());
    EXPECT_FALSE(binding.connected());
    g_debug.clear();
    int level = 0x8;
    ldap_set_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &level);
    ber_set_option(nullptr, LBER_OPT_LOG_PRINT_FN, reinterpret_cast<const void*>(captureDebug));
    const char* attrs[] = {"domainFunctionality", nullptr};
    vorn::ADObject root = binding.fetch("", attrs, "(objectclass=*)");
    ASSERT_FALSE(root.isNull());
    EXPECT_EQ("4", std::string(root["domainFunctionality"]));
    ASSERT_TRUE(binding.connected());
    LDAP* first = binding.handle();
    vorn::ADObjectList again = binding.search("(objectclass=*)", "", attrs);
    EXPECT_EQ(first, binding.handle()) << "the second search reconnected";
    ASSERT_EQ(1u, again.size());
    EXPECT_EQ("4", std::string((*again.begin())["domainFunctionality"]));
    ber_set_option(nullptr, LBER_OPT_LOG_PRINT_FN, nullptr);

    std::vector<std::string> seen = requests();
    ASSERT_EQ(2u, seen.size());
    const std::string id1 = seen[0].substr(0, seen[0].find(' '));
    const std::string id2 = seen[1].substr(0, seen[1].find(' '));
    EXPECT_NE("1", id1);
    EXPECT_NE("2", id2);
    EXPECT_NE(id1, id2);
    std::string expected = c.dropped;
    if (std::string(c.mode) == "id") expected += std::to_string(std::stol(id1) ^ 0x40000000L) + "\n";
    EXPECT_NE(std::string::npos, g_debug.find(expected)) << g_debug;
    // The filter went as given: no conflict filter ("CNF:" is 434e463a).
    EXPECT_EQ(std::string::npos, seen[0].find("434e463a")) << seen[0];
    int flag = 0;
    EXPECT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(binding.handle(), LDAP_OPT_X_CONNECTIONLESS, &flag));
    EXPECT_EQ(1, flag);
    stop();
  }
}

// No SRV records anywhere: the rewriting leaves every URL as it is and
// never reaches DNS.
int noServers(const char*, const char*, int, int, char**) { return LDAP_UNAVAILABLE; }

// A "cldap" URL makes a connectionless handle, given to ldapext_initialize
// or as the "URI" keyword of the system configuration file; a stream
// handle keeps its transport and refuses one.
TEST_F(Responder, CldapUrlsMakeConnectionlessHandles) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn_test::Mounts mounts;
  std::string err;
  for (const char* dir : {"/etc/morvex", "/var/morvex"}) ASSERT_TRUE(mounts.tmpfs(dir, &err)) << err;
  vorn_test::runCommand("mkdir -p /etc/morvex/openldap");
  vorn_test::writeFile("/etc/morvex/openldap/ldap.conf", "URI cldap://127.0.0.1\n", 0644);
  // Names resolve only through a loopback address where nothing answers.
  vorn_test::writeFile("/etc/morvex/resolv.conf", "nameserver 127.0.0.53\noptions timeout:1 attempts:1\n", 0644);
  ASSERT_TRUE(mounts.bind("/etc/morvex/resolv.conf", "/etc/resolv.conf", &err)) << err;
  env_testing::TestEnv env;
  ldapext::HostListLookup lookup = noServers;
  env.put(ldapext::HOST_LIST_LOOKUP, &lookup);
  start("source");
  const char* const urls[] = {"cldap://127.0.0.1", "URL:CLDAP://127.0.0.1:389/", nullptr};
  for (const char* url : urls) {
    SCOPED_TRACE(url ? url : "(the configured URI)");
    LDAP* ld = nullptr;
    ASSERT_EQ(LDAP_SUCCESS, ldapext_initialize(&ld, url));
    int flag = 0, port = 0;
    EXPECT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(ld, LDAP_OPT_X_CONNECTIONLESS, &flag));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(ld, LDAP_OPT_X_DEFAULT_PORT, &port));
    EXPECT_EQ(389, port);
    char* attrs[] = {const_cast<char*>("domainFunctionality"), nullptr};
    struct timeval five = {5, 0};
    LDAPMessage* result = nullptr;
    EXPECT_EQ(LDAP_SUCCESS, ldapext_search_ext_s(ld, "", LDAP_SCOPE_BASE, "(objectclass=*)", attrs, 0, nullptr,
                                                 nullptr, &five, 0, &result));
    LDAPMessage* entry = result ? ldap_first_entry(ld, result) : nullptr;
    ASSERT_NE(nullptr, entry);
    struct berval** values = ldap_get_values_len(ld, entry, "domainFunctionality");
    ASSERT_NE(nullptr, values);
    EXPECT_EQ("4", std::string(values[0]->bv_val, values[0]->bv_len));
    ldap_value_free_len(values);
    ldap_msgfree(result);
    ldapext_unbind(ld);
  }
  EXPECT_EQ(LDAP_CONNECT_ERROR, [] {
    LDAP* ld = nullptr;
    return ldapext_initialize(&ld, "cldap://nowhere.invalid");
  }());

  LDAP* stream = ldapext_init("127.0.0.1", 389);
  ASSERT_NE(nullptr, stream);
  char* before = nullptr;
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldap_get_option(stream, LDAP_OPT_URI, &before));
  EXPECT_EQ(LDAP_PARAM_ERROR, ldapext_set_option(stream, LDAP_OPT_URI, "cldap://127.0.0.1"));
  char* after = nullptr;
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldap_get_option(stream, LDAP_OPT_URI, &after));
  EXPECT_STREQ(before, after);
  ldap_memfree(before);
  ldap_memfree(after);
  ldapext_unbind(stream);
}

// Answers the n-th request on 127.0.0.1:389/udp with the n-th of its
// further arguments as "domainFunctionality" ("-": no such attribute).
const char* const LEVEL_RESPONDER = R"PY(
import socket, sys
def tlv(tag, body):
    n = len(body)
    return bytes([tag]) + (bytes([n]) if n < 0x80 else bytes([0x81, n])) + body
def length(data, at):
    n = data[at]; at += 1
    if n & 0x80:
        c = n & 0x7f; n = int.from_bytes(data[at:at + c], 'big'); at += c
    return n, at
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(('127.0.0.1', 389))
open(sys.argv[1], 'w').close()
for value in sys.argv[2:]:
    data, peer = s.recvfrom(65536)
    _, at = length(data, 1)
    idlen, at = length(data, at + 1)
    msgid = tlv(0x02, data[at:at + idlen])
    attrs = b'' if value == '-' else tlv(0x30, tlv(0x04, b'domainFunctionality') + tlv(0x31, tlv(0x04, value.encode())))
    entry = tlv(0x30, msgid + tlv(0x64, tlv(0x04, b'') + tlv(0x30, attrs)))
    done = tlv(0x30, msgid + tlv(0x65, b'\x0a\x01\x00\x04\x00\x04\x00'))
    s.sendto(entry + done, peer)
)PY";

// The DC locator's functional-level reader: the level as a number, -1
// without the attribute, an exception for a value that is no level.
TEST(DomainFunctionality, ReadFromTheRootDse) {
  net_testing::PrivateNetns ns;
  if (!ns.ok()) GTEST_SKIP() << "no private network namespace: " << ns.reason();
  if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("responder.py"), LEVEL_RESPONDER, 0644);
  vorn_test::runCommand("ip link set lo up");
  struct Case {
    const char* sent;
    int level;
    bool throws;
  } cases[] = {{"4", 4, false}, {"0", 0, false}, {"-", -1, false}, {"2x", 0, true}, {"-3", 0, true}};
  std::string values;
  for (const Case& c : cases) values += std::string(" ") + c.sent;
  vorn_test::runCommand("python3 " + dir.file("responder.py") + " " + dir.file("ready") + values + " >" +
                        dir.file("err") + " 2>&1 & echo $! >" + dir.file("pid"));
  ASSERT_TRUE(vorn_test::spinUntil([&] { return ::access(dir.file("ready").c_str(), F_OK) == 0; }))
      << vorn_test::readFile(dir.file("err"));
  for (const Case& c : cases) {
    if (c.throws) {
      EXPECT_THROW(vorn::readDomainFunctionality("127.0.0.1"), VORNException) << c.sent;
    } else {
      EXPECT_EQ(c.level, vorn::readDomainFunctionality("127.0.0.1")) << c.sent;
    }
  }
  vorn_test::runCommand("kill $(cat " + dir.file("pid") + ") 2>/dev/null");
}

TEST(UdpBinding, ConstructionReadsTheSettingsAndSendsNothing) {
  vorn::UDPBinding binding("DC1.Example.Test", "example.test", "Site1");
  EXPECT_FALSE(binding.connected());
  EXPECT_EQ(nullptr, binding.handle());
  EXPECT_EQ(15, binding.getTimeout().tv_sec);
  EXPECT_EQ(5, binding.socketTimeout());
  EXPECT_EQ("", binding.getDefaultBase());
  EXPECT_EQ("DC1.Example.Test", binding.getServer());
  // The conflict filter is left out for this binding only.
  EXPECT_EQ("(cn=x)", ignoreReplicationErrors(&binding, "(cn=x)"));
  LDAPBinding plain;
  EXPECT_NE("(cn=x)", ignoreReplicationErrors(&plain, "(cn=x)"));
}

TEST(UdpBinding, StreamHandlesCannotTakeTheConnectionlessFlag) {
  LDAP* ld = ldapext_init("127.0.0.1", 389);
  ASSERT_NE(nullptr, ld);
  int on = 1, off = 0, flag = -1;
  EXPECT_EQ(LDAP_OPT_ERROR, ldapext_set_option(ld, LDAP_OPT_X_CONNECTIONLESS, &on));
  EXPECT_EQ(LDAP_OPT_SUCCESS, ldapext_get_option(ld, LDAP_OPT_X_CONNECTIONLESS, &flag));
  EXPECT_EQ(0, flag);
  EXPECT_EQ(LDAP_OPT_ERROR, ldapext_set_option(ld, LDAP_OPT_X_CONNECTIONLESS, nullptr));
  EXPECT_EQ(LDAP_OPT_ERROR, ldapext_set_option(nullptr, LDAP_OPT_X_CONNECTIONLESS, &off));
  ldapext_unbind(ld);
}

// Datagram framing: every message of a datagram, ids re-encoded exactly.
TEST(CldapFraming, SplitsEveryMessageAndReplacesIds) {
  const std::string entry("\x30\x0c\x02\x01\x05\x64\x07\x04\x00\x30\x03\x30\x01\x00", 14);
  const std::string done("\x30\x0c\x02\x01\x05\x65\x07\x0a\x01\x00\x04\x00\x04\x00", 14);
  std::vector<std::string> parts;
  ASSERT_TRUE(ldapext::splitDatagram(entry + done, &parts));
  ASSERT_EQ(2u, parts.size());
  EXPECT_EQ(done, parts[1]);
  ldapext::MessageFrame frame;
  ASSERT_TRUE(ldapext::readMessageFrame(reinterpret_cast<const unsigned char*>(done.data()), done.size(), &frame));
  EXPECT_EQ(5, frame.id);
  EXPECT_EQ(0x65, frame.op);
  EXPECT_EQ(std::string("\x30\x0f\x02\x04\x00\x80\x00\x00\x65\x07\x0a\x01\x00\x04\x00\x04\x00", 17),
            ldapext::replaceMessageId(done, frame, 0x800000));
  std::vector<std::string> none;
  EXPECT_FALSE(ldapext::splitDatagram(done + std::string("\x30\x05\x02\x01", 4), &none));
  EXPECT_FALSE(ldapext::splitDatagram(std::string("\x30\x03\x02\x01\xff", 5), &none));
  long a = ldapext::randomMessageId(), b = ldapext::randomMessageId();
  EXPECT_GT(a, 0);
  EXPECT_LE(a, 0x7FFFFFFFL);
  EXPECT_NE(a, b);
}

}  // namespace
