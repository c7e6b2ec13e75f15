// Managed local account profiles for the tests of the local account writers:
// the user and group records a zone's profiles hand to the handler.
#ifndef TESTS_SUPPORT_LOCALACCT_TESTING_H_
#define TESTS_SUPPORT_LOCALACCT_TESTING_H_

#include <list>
#include <memory>
#include <string>
#include <utility>

#include "juvo/base/include/localaccthandler.h"

namespace localacct_testing {

// A managed user profile in the given state, password field "x", shell
// /bin/sh.
inline vorn::LocalAccountHandler::LocalUserPtr managedUser(const std::string& name, int state, const std::string& uid,
                                                           const std::string& gid, const std::string& gecos,
                                                           const std::string& home) {
  auto user = std::make_shared<vorn::LocalAccountHandler::LocalUser>();
  user->managed = 1;
  user->state = state;
  user->name = name;
  user->password.push_back('x');
  user->uid = uid;
  user->gid = gid;
  user->gecos = gecos;
  user->home = home;
  user->shell = "/bin/sh";
  return user;
}

// A managed group profile in the given state, password field "x".
inline vorn::LocalAccountHandler::LocalGroupPtr managedGroup(const std::string& name, int state,
                                                             const std::string& gid, std::list<std::string> members) {
  auto group = std::make_shared<vorn::LocalAccountHandler::LocalGroup>();
  group->managed = 1;
  group->state = state;
  group->name = name;
  group->password = "x";
  group->gid = gid;
  group->members = std::move(members);
  return group;
}

}  // namespace localacct_testing

#endif  // TESTS_SUPPORT_LOCALACCT_TESTING_H_
