// The user helper's and the agent core's name rules' answers without a
// helper or an agent, and ones standing in a test's environment reached
// through them.
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/adagent.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/util/include/error_texts.h"
#include "support/env_testing.h"
#include "support/testenv.h"
#include "support/user_directory_testing.h"

namespace {

TEST(UserDirectorySeam, NoDirectoryAnswers) {
  env_testing::TestEnv env;
  env.put(AD_AGENT, nullptr);
  vorn::UserObjectHelper* helper = vorn::UserObjectHelper::getInstance();
  // No zone and no agent: nothing to find and nowhere to store a miss.
  vorn::gNoCacheMode.set();
  int ops = 7;
  EXPECT_TRUE(helper->findUserByName("alice", &ops, false, true).isNull());
  EXPECT_TRUE(helper->findUserByUID(1000, &ops).isNull());
  vorn::gNoCacheMode.reset();
  vorn::ADNames forms(nullptr, "alice@example.com");
  EXPECT_TRUE(forms.begin() == forms.end());
  std::string reason;
  EXPECT_FALSE(forms.getBlockedReason(reason));
  vorn::ADObject none(static_cast<vorn::ADObjectImpl*>(nullptr));
  // Without a name there is no user to look up.
  EXPECT_TRUE(vorn_test::throwsWith<BaseException>([&] { getKerberosName("", none); },
                                                   "No username nor object is provided.", vorn::BASE_NOT_FOUND));
  EXPECT_FALSE(isUserInGroups("alice", {"Admins@EXAMPLE.COM"}, 1, 7));
}

TEST(UserDirectorySeam, CurrentUserNamesComeFromTheSystemDatabase) {
  // This process runs as some uid that the system database names.
  const std::set<std::string> names = getCurrentUserNames(nullptr);
  struct passwd* me = ::getpwuid(::geteuid());
  ASSERT_NE(nullptr, me);
  EXPECT_EQ(1u, names.count(me->pw_name));
}

TEST(UserDirectorySeam, RegisteredDirectoryAnswers) {
  env_testing::TestEnv env;
  user_directory_testing::FakeUserDirectory directory(env);
  directory.add({"alice", 1000, 1000, "alice", "", "", "alice@EXAMPLE.COM", {"Admins@EXAMPLE.COM"}});
  vorn::ADObject alice = directory.findUserByUID(1000, 7);
  ASSERT_FALSE(alice.isNull());
  EXPECT_EQ("alice@EXAMPLE.COM", getKerberosName("", alice));
  EXPECT_TRUE(isUserInGroups("alice", {"Admins@EXAMPLE.COM"}, 1, 7));
  // The directory is the agent: its real rules classify names.
  vorn::ADNames forms(getADAgent(false, true), "bob@example.com");
  vorn::ADNames::const_iterator samdom = forms.find(vorn::SAMDOM_NAME);
  ASSERT_TRUE(samdom != forms.end());
  EXPECT_EQ("bob", (*samdom)->name);
  EXPECT_EQ("example.com", (*samdom)->domain);
  EXPECT_TRUE(forms.find(vorn::SAM_NAME) == forms.end());
}

}  // namespace
