// The exclusion and infinite-renewal lists of the credential-cache cleaners,
// over an in-memory user directory.
#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/krb5cache.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/user_directory_testing.h"

namespace {

using user_directory_testing::FakeUserDirectory;
using user_directory_testing::User;

class CacheListsTest : public log_testing::FileLogTest {
 protected:
  void SetUp() override {
    FileLogTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_dir_.reset(new FakeUserDirectory(m_env));
    m_dir_->add({"alice", 1000, 1000, "alice", "CN=alice,CN=Users,DC=example,DC=com", "alice@example.com", "", {}});
    m_dir_->add({"robert", 1001, 1001, "bob", "CN=bob,CN=Users,DC=example,DC=com", "bob@example.com", "",
                 {"Admins@EXAMPLE.COM"}});
  }
  void TearDown() override { m_dir_.reset(); }
  void lists(const std::string& users, const std::string& groups) {
    configure("log: DEBUG\nkrb5.cache.infinite.renewal.batch.users: " + users +
              "\nkrb5.cache.infinite.renewal.batch.groups: " + groups + "\n");
  }
  std::vector<std::string> debug() { return messagesOf("base.kerberos.krb5cache"); }
  bool logged(const std::string& text) {
    for (const std::string& l : debug())
      if (l == text) return true;
    return false;
  }

  env_testing::TestEnv m_env;
  std::unique_ptr<FakeUserDirectory> m_dir_;
};

TEST_F(CacheListsTest, ExclusionListIgnoresCase) {
  configure("log: DEBUG\nkrb5.cache.clean.exclusion: Bob, carol\n");
  EXPECT_TRUE(IsInExclusionList("bob"));
  EXPECT_TRUE(IsInExclusionList("CAROL"));
  EXPECT_FALSE(IsInExclusionList("alice"));
  EXPECT_TRUE(logged("User CAROL is in krb5 cache clean exclusion list")) << log_testing::joined(debug());
  configure("log: DEBUG\n");
  EXPECT_FALSE(IsInExclusionList("bob"));
}

struct UsersCase {
  const char* users;
  const char* groups;
  const char* name;
  bool listed;
  int classifications;  // -1: not counted
};

TEST_F(CacheListsTest, UsersAndGroupsLists) {
  const UsersCase cases[] = {
      {"", "", "alice", false, 0},                          // both empty: no lookup at all
      {"alice", "", "ALICE", true, 0},                      // the UNIX name, without classification
      {"carol, bob", "", "robert", true, 2},                // the SAM form of bob names robert's account
      {"bob@OTHER.COM", "", "robert", false, 1},            // SAMDOM and UPN of another domain
      {"bob@example.com", "", "robert", true, 1},           // the UPN of the user's domain
      {"nobody", "Admins@EXAMPLE.COM", "ghost", false, 0},  // unknown user: the groups are not asked
      {"", "Admins@EXAMPLE.COM", "robert", true, 1},
      {"", "Admins@EXAMPLE.COM", "alice", false, 1},
  };
  for (const UsersCase& c : cases) {
    lists(c.users, c.groups);
    m_dir_->classifications = 0;
    m_dir_->lookups = 0;
    EXPECT_EQ(c.listed, IsInInfiniteRenewalList(c.name)) << c.users << " / " << c.groups << " / " << c.name;
    EXPECT_EQ(c.classifications, m_dir_->classifications) << c.users << " / " << c.name;
    if (!*c.users && !*c.groups) {
      EXPECT_EQ(0, m_dir_->lookups);
    }
  }
  EXPECT_TRUE(logged("No such unix user 'ghost'")) << log_testing::joined(debug());
  EXPECT_TRUE(logged("User robert is member of krb5 cache infinite renewal batch group Admins@EXAMPLE.COM"));
  EXPECT_TRUE(logged("User ALICE is in krb5 cache infinite renewal batch users list"));
}

TEST_F(CacheListsTest, MalformedGroupEntriesAreSkipped) {
  // A group entry needs its sAMAccountName@domain form: a plain name is
  // skipped and the next entry tried.
  lists("", "Admins, Admins@EXAMPLE.COM");
  EXPECT_TRUE(IsInInfiniteRenewalList("robert"));
  EXPECT_TRUE(logged("Failed to find the group (Admins) sAMAccountName@domain format name, skip it"))
      << log_testing::joined(debug());
}

TEST_F(CacheListsTest, BlockedEntryIsSkippedAndTheNextTried) {
  lists("carol@blocked.test alice", "");
  m_dir_->block("blocked.test");
  EXPECT_TRUE(IsInInfiniteRenewalList("alice"));
  lists("carol@blocked.test", "");
  m_dir_->block("blocked.test");
  EXPECT_FALSE(IsInInfiniteRenewalList("alice"));
  bool seen = false;
  for (const std::string& l : debug())
    seen = seen || l.find("Name 'carol@blocked.test' is from NTLM domain being blocked") == 0;
  EXPECT_TRUE(seen) << log_testing::joined(debug());
}

TEST_F(CacheListsTest, NegativeAnswerAndNoDirectoryMeanUnknown) {
  m_dir_->addNegative("dave", 1005);
  lists("dave", "");
  EXPECT_FALSE(IsInInfiniteRenewalList("dave"));
  m_dir_.reset();
  lists("alice", "Admins@EXAMPLE.COM");
  EXPECT_FALSE(IsInInfiniteRenewalList("alice"));
  EXPECT_TRUE(logged("No such unix user 'alice'")) << log_testing::joined(debug());
}

}  // namespace
