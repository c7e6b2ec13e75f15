// The SMB object tree's base and parameters: the tree split, the lazily
// filled server (from the DC locator, once) and credential cache, and the
// children list with its aborts.
#include "smb/client/include/smbobject.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/setting.h"
#include "smb/client/include/smbexception.h"
#include "support/dns_testing.h"
#include "support/fake_tgt_testing.h"
#include "support/log_testing.h"
#include "support/net_testing.h"
#include "support/netstate_testing.h"
#include "support/testenv.h"

namespace {

TEST(SmbParams, SetTreeSplitsServerAndShare) {
  struct Case {
    const char* path;
    const char* tree;
    const char* server;
    const char* share;
  };
  const Case cases[] = {
      {"//srv/share/dir", "\\\\srv\\share\\dir", "srv", "share\\dir"},
      {"\\\\dc1.samdom.test\\IPC$", "\\\\dc1.samdom.test\\IPC$", "dc1.samdom.test", "IPC$"},
      {"//srv", "\\\\srv", "", ""},
      {"share/dir", "share\\dir", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    vorn::SmbParams p;
    p.server() = "old";
    EXPECT_EQ(c.tree, p.setTree(c.path));
    EXPECT_EQ(c.server, p.server());
    EXPECT_EQ(c.share, p.getShare());
    EXPECT_EQ(c.tree, p.getTree(true));  // a tree given is returned as given
  }
}

TEST(SmbParams, GetTreeBuildsTheUncPath) {
  vorn::SmbParams p;
  EXPECT_EQ("", p.getTree(false));
  EXPECT_TRUE(vorn_test::throwsWith<vorn::SMBClientException>([&] { p.getTree(true); }, "Tree is empty", 10));
  p.setTree("//server/IPC$");
  vorn::SmbParams built;
  built.server() = p.server();
  built.getShare() = p.getShare();
  EXPECT_EQ("\\\\server\\IPC$", built.getTree(true));
}

TEST(SmbParams, ServiceDefaultsToFiveQuestionMarks) {
  vorn::SmbParams p;
  EXPECT_EQ("?????", p.getService());
  p.service() = "";
  EXPECT_EQ("?????", p.getService());
  p.service() = "IPC";
  EXPECT_EQ("IPC", p.getService());
  // Copies own their strings; the callback data is shared.
  p.callbackData = boost::shared_ptr<void>(new int(5), [](void* v) { delete static_cast<int*>(v); });
  vorn::SmbParams copy(p);
  copy.service() = "A:";
  EXPECT_EQ("IPC", p.getService());
  EXPECT_EQ(p.callbackData.get(), copy.callbackData.get());
}

// The locator answers for samdom.test from its cache (dc1 fresh and up, the
// domain's favourite), in a network namespace of the test's own whose
// resolver points at a loopback address where nothing answers.
class ServerLookup : public netstate_testing::LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.53"})));
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/hosts", "127.0.0.1 localhost\n127.0.0.11 dc1.samdom.test\n"
                                                        "127.0.0.12 dc2.samdom.test\n"));
    config("kelvard.tcp.connect.timeout: 1\nlog.com.olvanti.smb.smbobject: DEBUG\n");
  }
  size_t locatorCalls(const std::string& domain) {
    const std::vector<std::string> l = lines();
    return static_cast<size_t>(std::count_if(l.begin(), l.end(), [&](const std::string& line) {
      return line.find("NST:getDCsForDomain: domain=" + domain + " ") != std::string::npos;
    }));
  }
  net_testing::PrivateNetns m_ns;
};

TEST_F(ServerLookup, AskedOnceAndKept) {
  vorn::saveSetting("domain", "samdom.test");
  vorn::saveSetting("dc.samdom.test", "dc1.samdom.test");
  netstate_testing::cachedDC("dc1.samdom.test", 0x1fd, true, "127.0.0.11");
  netstate_testing::cachedDC("dc2.samdom.test", 0x1fd, true, "127.0.0.12");

  vorn::SmbParams p;
  EXPECT_EQ("SAMDOM.TEST", p.getDomain());
  EXPECT_EQ("dc1.samdom.test", p.getServer());
  EXPECT_EQ(1u, locatorCalls("samdom.test")) << log_testing::joined(lines());

  // The locator would now answer dc2; the stored answer stays.
  vorn::saveSetting("dc.samdom.test", "dc2.samdom.test");
  EXPECT_EQ("dc1.samdom.test", p.getServer());
  EXPECT_EQ("dc1.samdom.test", p.getServer());
  EXPECT_EQ(1u, locatorCalls("samdom.test"));
  vorn::SmbParams fresh;
  EXPECT_EQ("dc2.samdom.test", fresh.getServer());
  EXPECT_EQ(2u, locatorCalls("samdom.test"));
}

TEST_F(ServerLookup, NoDomainControllerFound) {
  vorn::saveSetting("domain", "nodc.test");
  // A name server (dnsmasq) that knows no DC of the domain: an empty answer.
  dns_testing::Dnsmasq dns("127.0.0.53");
  dns.line("local=/nodc.test/");
  std::string err;
  if (!dns.start(&err)) GTEST_SKIP() << err;
  vorn::SmbParams p;
  EXPECT_TRUE(vorn_test::throwsWith<vorn::NotFoundException>([&] { p.getServer(); }, "No SMB server found.", 0));
  EXPECT_EQ("", p.server());
  EXPECT_EQ(1u, locatorCalls("nodc.test"));
}

TEST_F(ServerLookup, LocatorFailuresPassThrough) {
  vorn::saveSetting("domain", "nodns.test");
  vorn::SmbParams p;
  // No name server answers.
  const auto down = vorn_test::caught<VORNException>([&] { p.getServer(); });
  ASSERT_TRUE(down.has_value());
  EXPECT_STREQ("DNS is down", down->what());
  EXPECT_EQ("", p.server());
}

// A FILE cache at path holding a TGT of joe@SAMDOM.TEST valid for an hour.
void writeCacheWithTgt(const std::string& path) {
  ASSERT_TRUE(fake_tgt_testing::writeCache("FILE:" + path, "joe", "SAMDOM.TEST"));
}

class CredCache : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    for (const char* dir : {"/etc/morvex", "/var/morvex", "/var/log", "/tmp"}) ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
    log_testing::loadConfig(log_testing::fileConfig("log.com.olvanti.smb.smbobject: DEBUG\n"));
    ::unsetenv("KRB5CCNAME");
  }
  void TearDown() override { ::unsetenv("KRB5CCNAME"); }
  vorn_test::Mounts m_mounts;
};

TEST_F(CredCache, FollowsKrb5ccname) {
  writeCacheWithTgt("/var/morvex/joe.cc");
  ::setenv("KRB5CCNAME", "/var/morvex/joe.cc", 1);
  vorn::SmbParams p;
  EXPECT_EQ("FILE:/var/morvex/joe.cc", p.getCredCache(true));
  EXPECT_TRUE(log_testing::contains(log_testing::loggerLines("com.olvanti.smb.smbobject"),
                                    "DEBUG SMB map uid=" + std::to_string(::getuid()) +
                                        " to credCache=FILE:/var/morvex/joe.cc"))
      << log_testing::joined(log_testing::loggerLines("com.olvanti.smb.smbobject"));
}

TEST_F(CredCache, NoCacheForTheUser) {
  ::setenv("KRB5CCNAME", "/var/morvex/missing.cc", 1);
  vorn::SmbParams p;
  EXPECT_EQ("", p.getCredCache(false));
  EXPECT_TRUE(vorn_test::throwsWith<vorn::SMBClientException>(
      [&] { p.getCredCache(true); }, "No credential cache for " + std::to_string(::getuid()), 10));
  // A cache set by the caller is kept as it is.
  p.credCache() = "MEMORY:given";
  EXPECT_EQ("MEMORY:given", p.getCredCache(true));
}

// An object that records its aborts.
class Recorder : public vorn::SmbObject {
 public:
  explicit Recorder(std::vector<Recorder*>* aborted, vorn::SmbObject* parent = nullptr)
      : m_aborted(aborted), m_parent(parent) {}
  void pktExchange(vorn::NetBuf&, vorn::NetBuf&, bool) override {}
  void send(vorn::NetBuf&) override {}
  void connect() override {}
  void disconnect() override {}
  void abortConnect() override {
    m_aborted->push_back(this);
    abortClients();
    if (m_parent != nullptr) m_parent->removeClient(this);  // detaches while its parent aborts
  }

 private:
  std::vector<Recorder*>* m_aborted;
  vorn::SmbObject* m_parent;
};

class Children : public CredCache {};

TEST_F(Children, RemoveTakesEveryEntryOfThePointer) {
  std::vector<Recorder*> aborted;
  Recorder parent(&aborted);
  Recorder a(&aborted);
  Recorder b(&aborted);
  parent.addClient(&a);
  parent.addClient(&b);
  parent.addClient(&a);
  EXPECT_EQ(3u, parent.getClientCount());
  parent.removeClient(&a);
  EXPECT_EQ(1u, parent.getClientCount());
  Recorder unknown(&aborted);
  parent.removeClient(&unknown);
  EXPECT_EQ(1u, parent.getClientCount());
}

TEST_F(Children, AbortWalksTheChainInOrder) {
  std::vector<Recorder*> aborted;
  Recorder server(&aborted);
  Recorder user(&aborted, &server);
  Recorder tree1(&aborted, &user);
  Recorder tree2(&aborted, &user);
  server.addClient(&user);
  user.addClient(&tree1);
  user.addClient(&tree2);
  server.abortClients();
  EXPECT_EQ((std::vector<Recorder*>{&user, &tree1, &tree2}), aborted);
  EXPECT_EQ(0u, user.getClientCount());
  EXPECT_EQ(0u, server.getClientCount());
  const std::vector<std::string> lines = log_testing::loggerLines("com.olvanti.smb.smbobject");
  EXPECT_EQ(3, std::count(lines.begin(), lines.end(), "DEBUG SMB abort clients")) << log_testing::joined(lines);
}

TEST_F(Children, AbortWithoutChildrenLogsNothing) {
  std::vector<Recorder*> aborted;
  Recorder lonely(&aborted);
  lonely.abortClients();
  EXPECT_TRUE(aborted.empty());
  EXPECT_TRUE(log_testing::loggerLines("com.olvanti.smb.smbobject").empty());
}

}  // namespace
