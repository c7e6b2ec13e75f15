// The command-line credential and server helpers: the realm completion,
// the server check's messages, the choice of credentials (cache found
// through the registry, prompt from a pipe, no prompt allowed), and the
// binding maker without a cache; ValidateServer against the Samba DC of
// the program.
#include "cli/include/cli_juvoutils.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/outptr.h"

#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

// The DC of the cases that need one.
const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-tolvek-juvoutils");

struct RealmCase {
  const char* user;
  const char* domain;
  const char* completed;
};

TEST(CompleteUserRealm, AddsOrUpperCasesTheRealm) {
  const RealmCase cases[] = {
      {"Administrator", "samdom.test", "Administrator@SAMDOM.TEST"},
      {"Administrator@", "samdom.test", "Administrator@SAMDOM.TEST"},
      {"joe@other.test", "samdom.test", "joe@OTHER.TEST"},
      {"joe@sub@dom", "samdom.test", "joe@SUB@DOM"},
      {"joe@other.test", "", "joe@other.test"},
      {"joe", "", "joe"},
  };
  for (const RealmCase& c : cases) EXPECT_EQ(c.completed, completeUserRealm(c.user, c.domain)) << c.user;
}

// What f wrote to standard error.
template <class F>
std::string stderrOf(F f) {
  vorn_test::TempDir dir;
  const std::string path = dir.file("err");
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 2);
  ::close(fd);
  f();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  return vorn_test::readFile(path);
}

struct ServerCase {
  const char* server;
  bool refuseIp;
  bool valid;
  const char* message;
};

TEST(ValidateServer, NamesThatNeedNoDirectory) {
  const ServerCase cases[] = {
      {"", true, true, ""},
      {"10.1.2.3", true, false,
       "Server '10.1.2.3' appears to be an IP address\nServer must be a fully qualified DNS name\n"
       "For example, dc1.example.com\n"},
      {"12345", true, false,
       "Server '12345' appears to be an IP address\nServer must be a fully qualified DNS name\n"
       "For example, dc1.example.com\n"},
  };
  for (const ServerCase& c : cases) {
    bool valid = !c.valid;
    const std::string err =
        stderrOf([&] { valid = ValidateServer(vorn::LoggerPtr(), c.server, false, false, c.refuseIp, "samdom.test"); });
    EXPECT_EQ(c.valid, valid) << c.server;
    EXPECT_EQ(c.message, err) << c.server;
  }
}

// The registry's cache for the calling user, set by the test.
std::string g_foundCache;
std::string foundCache(uid_t) { return g_foundCache; }

class CredentialsTest : public testing::Test {
 protected:
  void SetUp() override {
    m_registry.findUserCCache = foundCache;
    m_env.put(CLI_CCACHE_REGISTRY, &m_registry);
    g_foundCache.clear();
  }
  CliCCacheRegistry m_registry = {};
  env_testing::TestEnv m_env;
};

TEST_F(CredentialsTest, NoPasswordAndNoPromptAllowedThrows) {
  std::string user, password, cache;
  EXPECT_TRUE(vorn_test::throwsWith<vorn::BadDataException>(
      [&] { DetermineCredentials(user, password, cache, "samdom.test", false); },
      "No credentials found, need user and password", 0));
  EXPECT_EQ("Administrator", user);
  EXPECT_EQ("", cache);
}

TEST_F(CredentialsTest, GivenPasswordWithoutUserIsTheAdministrators) {
  std::string user, password = "pw", cache;
  EXPECT_FALSE(DetermineCredentials(user, password, cache, "samdom.test", false));
  EXPECT_EQ("Administrator", user);
  EXPECT_EQ("pw", password);
}

TEST_F(CredentialsTest, FoundCacheWithoutDomainIsUsedUntested) {
  KerberosContext context;
  const std::string name = "MEMORY:cli-juvoutils-test";
  KerberosCCache cache(context.context);
  ASSERT_EQ(0, krb5_cc_resolve(context.context, name.c_str(), &cache.cache));
  cache.destroyOnRelease = true;
  KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{context.context});
  ASSERT_EQ(0, krb5_parse_name(context.context, "joe@SAMDOM.TEST", vorn::outPtr(principal)));
  ASSERT_EQ(0, krb5_cc_initialize(context.context, cache.cache, principal.get()));
  g_foundCache = name;
  std::string user, password, found;
  EXPECT_TRUE(DetermineCredentials(user, password, found, "", false));
  EXPECT_EQ("joe@SAMDOM.TEST", user);
  EXPECT_EQ(name, found);
  std::string principalName;
  EXPECT_EQ(name, getCredentialCacheByType(CREDENTIALS_OWN_CACHE, "", nullptr, &principalName, nullptr, nullptr,
                                           false));
  EXPECT_EQ("joe@SAMDOM.TEST", principalName);
}

// DetermineCredentials in a child without a terminal, standard input the
// text; the child reports "result|user|password" through a pipe.
std::string determineFromPipe(const std::string& user, const std::string& domain, const std::string& input) {
  int in[2], report[2];
  if (::pipe(in) != 0 || ::pipe(report) != 0) return "pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(in[0], 0);
    ::close(in[1]);
    std::string u = user, password, cache;
    const bool cached = DetermineCredentials(u, password, cache, domain, true);
    const std::string line = std::string(cached ? "cache" : "password") + "|" + u + "|" + password;
    if (::write(report[1], line.data(), line.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(in[0]);
  ::close(report[1]);
  if (::write(in[1], input.data(), input.size()) < 0) return "write";
  ::close(in[1]);
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return got;
}

TEST_F(CredentialsTest, PromptedPasswordComesFromThePipeForTheCompletedUser) {
  EXPECT_EQ("password|joe@SAMDOM.TEST|first line", determineFromPipe("joe", "samdom.test", "first line\nsecond\n"));
  EXPECT_EQ("password|Administrator@SAMDOM.TEST|pw", determineFromPipe("", "samdom.test", "pw\n"));
  EXPECT_EQ("password|joe@OTHER.TEST|x", determineFromPipe("joe@other.test", "samdom.test", "x\n"));
}

TEST_F(CredentialsTest, BindingWithoutOwnCacheThrows1008) {
  boost::shared_ptr<ADBinding> binding;
  std::string cache = "unchanged";
  EXPECT_TRUE(vorn_test::throwsWith<BaseException>(
      [&] { getBindingPtr(binding, CREDENTIALS_OWN_CACHE, "samdom.test", "", "", cache, "", false, false, nullptr); },
      "No credential cache found", 1008));
  EXPECT_FALSE(binding);
  EXPECT_EQ("", cache);
}

TEST(CredentialKinds, UnknownKindHasNoCache) {
  std::string principal = "unchanged";
  EXPECT_EQ("", getCredentialCacheByType(7, "joe", nullptr, &principal, nullptr, nullptr, false));
  EXPECT_EQ("unchanged", principal);
}

// Against the program's Samba DC, in its network namespace.
class ServerOnDcTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    if (!dns_testing::bindHosts("127.0.0.1 localhost\n127.0.0.2 dc1.samdom.test dc1\n", &why)) GTEST_SKIP() << why;
    if (!dns_testing::bindResolvConf("nameserver 127.0.0.2\n", &why)) GTEST_SKIP() << why;
  }
  samba_dc_testing::SambaDc m_dc;
};

TEST_F(ServerOnDcTest, ChecksTheServersDomainAndRoles) {
  const ServerCase cases[] = {
      {"dc1.samdom.test", true, true, ""},
      {"127.0.0.9", false, false, "Server '127.0.0.9' is not reachable\n"},
  };
  for (const ServerCase& c : cases) {
    bool valid = !c.valid;
    const std::string err = stderrOf(
        [&] { valid = ValidateServer(vorn::LoggerPtr(), c.server, true, true, c.refuseIp, "samdom.test"); });
    EXPECT_EQ(c.valid, valid) << c.server;
    EXPECT_EQ(c.message, err) << c.server;
  }
  bool valid = true;
  const std::string err =
      stderrOf([&] { valid = ValidateServer(vorn::LoggerPtr(), "dc1.samdom.test", false, false, true, "other.test"); });
  EXPECT_FALSE(valid);
  EXPECT_EQ("Server 'dc1.samdom.test' does not host AD domain 'other.test\nPlease select a server that does\n", err);
}

}  // namespace
