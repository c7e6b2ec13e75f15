// Random bytes, generated passwords and their configuration keys, crypt
// salts, the time helpers, the FIPS switches and the OS-name test.
#include "juvo/util/include/random_util.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/utsname.h>

#include <gtest/gtest.h>

#include "support/env_testing.h"
#include "support/file_testing.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/log.h"
#include "support/log_testing.h"
#include "juvo/util/include/osversion.h"
#include "juvo/util/include/properties.h"
#include "support/testenv.h"

namespace {

using log_testing::TEST_LOG;
const std::string UNMET =
    "Couldn't meet password requirements after %d random attempts. Return the password which meet the following "
    "complexity: ";
const std::string BAD_LENGTH =
    "The setting of kelvard.random.password.length.min or kelvard.random.password.length.max is incorrect and "
    "fall back to default.";
const std::string SALT_ALPHABET = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string unmet(int tries, const std::string& classes) {
  std::string text = UNMET;
  text.replace(text.find("%d"), 2, std::to_string(tries));
  return text + classes;
}

bool allPrintable(const std::string& password) {
  for (char c : password)
    if (c < '!' || c > '|') return false;
  return true;
}

bool hasClass(const std::string& s, int (*test)(int)) {
  for (char c : s)
    if (test(static_cast<unsigned char>(c))) return true;
  return false;
}

// A private /etc/morvex with the given keys; INFO lines go to TEST_LOG.
class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    mount("/etc/morvex");
    mount("/var/log");
    configure("");
  }

  void TearDown() override { m_mounts.undo(); }

  void mount(const std::string& dir) {
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
  }

  static void configure(const std::string& keys) { log_testing::loadConfig(log_testing::fileConfig(keys)); }

  // The messages of the INFO lines of "util.random".
  static std::vector<std::string> infoLines() {
    const std::string info = "INFO ";
    std::vector<std::string> lines;
    for (const std::string& line : log_testing::loggerLines("util.random"))
      if (line.compare(0, info.size(), info) == 0) lines.push_back(line.substr(info.size()));
    return lines;
  }

  vorn_test::Mounts m_mounts;
};

// ---- Random bytes --------------------------------------------------------------

TEST_F(RandomTest, GenerateGivesTheAskedNumberOfBytes) {
  vorn::Random* random = vorn::Random::instance();
  ASSERT_NE(nullptr, random);
  EXPECT_EQ(random, vorn::Random::instance());
  EXPECT_EQ(0u, random->Generate(0).size());
  EXPECT_EQ(1u, random->Generate(1).size());
  std::string a = random->Generate(64);
  std::string b = random->Generate(64);
  EXPECT_EQ(64u, a.size());
  EXPECT_NE(a, b);
  // All byte values occur: over 64 KiB every one of 256 values appears.
  std::string many = random->Generate(65536);
  std::set<unsigned char> seen(many.begin(), many.end());
  EXPECT_EQ(256u, seen.size());
}

// Threads that all ask for the instance at its first use get one and the same.
// Each round runs in a fresh child, where the instance does not exist yet;
// the threads are released together from a spin so that their first calls
// overlap.
TEST(RandomInstance, FirstUseFromManyThreadsGivesOneInstance) {
  for (int round = 0; round < 50; ++round) {
    std::string got = file_testing::inChild([] {
      const int THREADS = 8;
      std::atomic<int> ready(0);
      std::atomic<bool> go(false);
      std::vector<vorn::Random*> seen(THREADS, nullptr);
      std::vector<std::thread> threads;
      for (int i = 0; i < THREADS; ++i)
        threads.emplace_back([&ready, &go, &seen, i] {
          ++ready;
          while (!go) {
          }
          seen[static_cast<size_t>(i)] = vorn::Random::instance();
        });
      while (ready < THREADS) {
      }
      go = true;
      for (std::thread& t : threads) t.join();
      return std::to_string(std::set<vorn::Random*>(seen.begin(), seen.end()).size());
    });
    ASSERT_EQ("1", got) << "round " << round;
  }
}

krb5_error_code failingEmptyProfile(krb5_context*) { return KRB5_CONFIG_CANTOPEN; }
KerberosContextExtensions FAILING_EMPTY_PROFILE = {failingEmptyProfile, nullptr, nullptr, nullptr, nullptr};

// A Kerberos failure passes through Generate and everything built on it.
TEST_F(RandomTest, KerberosFailuresPassThrough) {
  env_testing::TestEnv env;
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("krb5.conf"), "[libdefaults\n");
  configure("kelvard.krb5.conf.file: " + dir.file("krb5.conf") + "\n");
  ::setenv("KRB5_CONFIG", dir.file("krb5.conf").c_str(), 1);
  env.put(KERBEROS_CONTEXT_EXTENSIONS, &FAILING_EMPTY_PROFILE);
  EXPECT_THROW(vorn::Random::instance()->Generate(8), KerberosException);
  vorn_test::writeFile(dir.file("krb5.conf"), "[libdefaults\n");
  EXPECT_THROW(vorn::Random::instance()->newPassword(), KerberosException);
  vorn_test::writeFile(dir.file("krb5.conf"), "[libdefaults\n");
  EXPECT_THROW(vorn::Random::instance()->md5Salt(), KerberosException);
  ::unsetenv("KRB5_CONFIG");
}

// ---- Passwords -------------------------------------------------------------------

TEST_F(RandomTest, NewPasswordWithDefaults) {
  for (int i = 0; i < 40; ++i) {
    std::string password = vorn::Random::instance()->newPassword();
    EXPECT_GE(password.size(), 15u);
    EXPECT_LE(password.size(), 21u);
    EXPECT_TRUE(allPrintable(password)) << password;
    bool met = hasClass(password, isupper) && hasClass(password, islower) && hasClass(password, isdigit);
    if (!met) {
      std::vector<std::string> lines = infoLines();
      ASSERT_FALSE(lines.empty()) << password;
      EXPECT_EQ(0u, lines.back().find(unmet(10, ""))) << lines.back();
    }
  }
}

TEST_F(RandomTest, LengthFromTheClockWithinTheConfiguredRange) {
  configure("kelvard.random.password.length.min: 25\nkelvard.random.password.length.max: 25\n");
  EXPECT_EQ(25u, vorn::Random::instance()->newPassword().size());
  configure("kelvard.random.password.length.min: 30\nkelvard.random.password.length.max: 31\n");
  // time(NULL) mod 2 + 30, read on both sides of the call.
  time_t before = ::time(nullptr);
  size_t size = vorn::Random::instance()->newPasswordSize(0).size();
  time_t after = ::time(nullptr);
  std::set<size_t> allowed{static_cast<size_t>(before % 2 + 30), static_cast<size_t>(after % 2 + 30)};
  EXPECT_TRUE(allowed.count(size)) << size;
  EXPECT_TRUE(infoLines().empty());
}

TEST_F(RandomTest, ExplicitLengthWins) {
  configure("kelvard.random.password.length.min: 25\nkelvard.random.password.length.max: 25\n");
  EXPECT_EQ(40u, vorn::Random::instance()->newPasswordSize(40).size());
  EXPECT_EQ(3u, vorn::Random::instance()->Printable(3).size());
}

TEST_F(RandomTest, InvalidLengthSettingsFallBack) {
  const char* configs[] = {
      "kelvard.random.password.length.min: 0\n",
      "kelvard.random.password.length.min: 30\nkelvard.random.password.length.max: 20\n",
      "kelvard.random.password.length.min: ten\n",  // reads as 0
      "kelvard.random.password.length.max: -3\n",
  };
  for (const char* config : configs) {
    SCOPED_TRACE(config);
    ::truncate(TEST_LOG, 0);
    configure(config);
    std::string password = vorn::Random::instance()->newPassword();
    EXPECT_GE(password.size(), 15u);
    EXPECT_LE(password.size(), 21u);
    std::vector<std::string> lines = infoLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(BAD_LENGTH, lines.front());
  }
}

TEST_F(RandomTest, PatternOfAllFourClasses) {
  configure("kelvard.random.password.complexity.pattern: 15\n");
  for (int i = 0; i < 20; ++i) {
    std::string password = vorn::Random::instance()->Printable(40);
    EXPECT_TRUE(hasClass(password, isupper) && hasClass(password, islower) && hasClass(password, isdigit) &&
                hasClass(password, ispunct))
        << password;
  }
  EXPECT_TRUE(infoLines().empty());
}

TEST_F(RandomTest, PatternWithHigherBitsIsNeverMet) {
  configure("kelvard.random.password.complexity.pattern: 16\nkelvard.random.password.generate.try: 3\n");
  std::string password = vorn::Random::instance()->Printable(20);
  EXPECT_EQ(20u, password.size());
  EXPECT_EQ(std::vector<std::string>{unmet(3, "")}, infoLines());
}

TEST_F(RandomTest, UnmetPatternListsTheClassesOfTheLastPassword) {
  // 31 asks for every class and one that is never tested; 80 characters meet
  // the four tested classes all but certainly.
  configure("kelvard.random.password.complexity.pattern: 31\nkelvard.random.password.generate.try: 2\n");
  vorn::Random::instance()->Printable(80);
  EXPECT_EQ(std::vector<std::string>{unmet(2, "Lower Case, Upper Case, Numeric, Non-Alpha ")}, infoLines());
  ::truncate(TEST_LOG, 0);
  // Only the classes of the pattern are marked.
  configure("kelvard.random.password.complexity.pattern: 20\n");
  vorn::Random::instance()->Printable(80);
  EXPECT_EQ(std::vector<std::string>{unmet(10, "Numeric, ")}, infoLines());
}

TEST_F(RandomTest, TriesBelowOneMakeOneAttempt) {
  configure("kelvard.random.password.complexity.pattern: 16\nkelvard.random.password.generate.try: 0\n");
  EXPECT_EQ(10u, vorn::Random::instance()->Printable(10).size());
  EXPECT_EQ(std::vector<std::string>{unmet(0, "")}, infoLines());
}

TEST_F(RandomTest, PatternZeroAcceptsTheFirstPassword) {
  configure("kelvard.random.password.complexity.pattern: 0\nkelvard.random.password.generate.try: 1\n");
  for (int i = 0; i < 20; ++i) {
    // A single character cannot meet more than one class; it is accepted all the same.
    std::string password = vorn::Random::instance()->Printable(1);
    EXPECT_EQ(1u, password.size());
    EXPECT_TRUE(allPrintable(password));
  }
  configure("kelvard.random.password.complexity.pattern: none\n");
  vorn::Random::instance()->Printable(1);
  EXPECT_TRUE(infoLines().empty());
}

TEST_F(RandomTest, EmptyValuesTakeTheDefaults) {
  configure(
      "kelvard.random.password.complexity.pattern:\nkelvard.random.password.length.min:\n"
      "kelvard.random.password.length.max:\nkelvard.random.password.generate.try:\n");
  std::string password = vorn::Random::instance()->newPassword();
  EXPECT_GE(password.size(), 15u);
  EXPECT_LE(password.size(), 21u);
  std::vector<std::string> lines = infoLines();
  for (const std::string& line : lines) EXPECT_NE(BAD_LENGTH, line);
}

// ---- Crypt salts -----------------------------------------------------------------

TEST_F(RandomTest, CryptSaltsOfBothKinds) {
  vorn::Random* random = vorn::Random::instance();
  struct Case {
    int kind;
    const char* prefix;
    size_t chars;
  };
  const Case cases[] = {{7, "$1$", 8}, {-202, "$5$", 16}};
  for (const Case& c : cases) {
    std::string salt = random->cryptSalt(c.kind);
    ASSERT_EQ(3 + c.chars + 1, salt.size()) << salt;
    EXPECT_EQ(c.prefix, salt.substr(0, 3));
    EXPECT_EQ('$', salt.back());
    for (size_t i = 3; i < 3 + c.chars; ++i) EXPECT_NE(std::string::npos, SALT_ALPHABET.find(salt[i])) << salt;
    EXPECT_EQ(c.kind, random->cryptSaltType(salt));
  }
  EXPECT_EQ("$1$", random->md5Salt().substr(0, 3));
  EXPECT_EQ(12u, random->md5Salt().size());
  EXPECT_EQ("$5$", random->sha256Salt().substr(0, 3));
  EXPECT_EQ(20u, random->sha256Salt().size());
  EXPECT_EQ("", random->cryptSalt(5));
  EXPECT_EQ("", random->cryptSalt(0));
}

TEST(CryptSaltType, Table) {
  struct Case {
    const char* salt;
    int kind;
  };
  const Case cases[] = {
      {"$1$abcdefgh$", 7},
      {"$1$a$", 7},
      {"$1$abcdefghi$", 511},  // nine characters
      {"$1$abcdefgh", 511},    // no closing "$"
      {"$1$$", 511},           // nothing between the markers
      {"$1$", 511},
      {"$5$x$", -202},
      {"$5$0123456789abcdef$", -202},
      {"$5$0123456789abcdefg$", 511},
      {"$6$abc$", 511},
      {"", 511},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind, vorn::Random::instance()->cryptSaltType(c.salt)) << c.salt;
}

// ---- Time helpers ----------------------------------------------------------------

TEST(TimeHelpers, TimeLeft) {
  struct timeval remaining = {2, 500000};
  timeLeft(&remaining, 3.0);
  EXPECT_EQ(0, remaining.tv_sec);
  EXPECT_EQ(0, remaining.tv_usec);
  remaining = {2, 500000};
  timeLeft(&remaining, 1.25);
  EXPECT_EQ(1, remaining.tv_sec);
  EXPECT_EQ(250000, remaining.tv_usec);
  remaining = {2, 500000};
  timeLeft(&remaining, 2.5);
  EXPECT_EQ(0, remaining.tv_sec);
  EXPECT_EQ(0, remaining.tv_usec);
  timeLeft(nullptr, 1.0);
}

TEST(TimeHelpers, TimeOfDayAndElapsed) {
  double now = getTimeOfDay();
  EXPECT_LE(std::fabs(now - static_cast<double>(::time(nullptr))), 1.5);
  double elapsed = elapsedSince(now);
  EXPECT_GE(elapsed, 0.0);
  EXPECT_LT(elapsed, 5.0);
  EXPECT_NEAR(10.0, elapsedSince(now - 10.0), 1.0);
}

TEST(TimeHelpers, AppendInts) {
  std::vector<int> out{1};
  const int values[] = {17, 18, 23};
  appendInts(values, 3, out);
  EXPECT_EQ((std::vector<int>{1, 17, 18, 23}), out);
  appendInts(values, 0, out);
  EXPECT_EQ(4u, out.size());
}

// ---- FIPS switches ----------------------------------------------------------------

TEST(FipsSwitches, NothingIsRestricted) {
  EXPECT_FALSE(vorn::IsFipsModeEnabled());
  for (const char* name : {"NTLM", "HMacMD5", "Arc4", "DES", "MD4", "MD5 checksum"}) vorn::FipsCheckAlgorithm(name);
  EXPECT_TRUE(vorn::FipsAllowsEnctype(ENCTYPE_ARCFOUR_HMAC));
  EXPECT_TRUE(vorn::FipsAllowsEnctype(ENCTYPE_DES_CBC_CRC));
  EXPECT_TRUE(vorn::FipsAllowsChecksumType(CKSUMTYPE_RSA_MD5));
  EXPECT_TRUE(vorn::FipsAllowsCipher("Arc4"));
  EXPECT_TRUE(vorn::FipsAllowsChecksumName("MD5 checksum"));
  EXPECT_TRUE(vorn::FipsAllows());
  krb5_context ctx = nullptr;
  ASSERT_EQ(0, krb5_init_context(&ctx));
  vorn::FipsConfigureContext(ctx);
  krb5_free_context(ctx);
}

// ---- The OS-name test ---------------------------------------------------------------

const char* g_sysname = "AIX";
int fakeUname(struct utsname* info) {
  std::memset(info, 0, sizeof *info);
  std::strncpy(info->sysname, g_sysname, sizeof info->sysname - 1);
  std::strncpy(info->release, "2", sizeof info->release - 1);
  std::strncpy(info->version, "7", sizeof info->version - 1);
  return 0;
}

TEST(IsRedHatMacOrAix, FollowsTheOperatingSystemName) {
  // This machine runs Debian.
  EXPECT_FALSE(vorn::isRedHatMacOrAix());
  SetOSVersionUname(fakeUname);
  g_sysname = "AIX";
  EXPECT_TRUE(vorn::isRedHatMacOrAix());
  g_sysname = "Darwin";  // not identified, so not "OS X" either
  EXPECT_FALSE(vorn::isRedHatMacOrAix());
  SetOSVersionUname(nullptr);
}

}  // namespace
