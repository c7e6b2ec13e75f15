// An in-memory user directory for tests, installed while it lives as the
// process's user helper (users by name and uid) and as an agent carrying the
// agent core's name rules (Kerberos names, group memberships, and a
// classifier for the plain name forms).
#ifndef TESTS_SUPPORT_USER_DIRECTORY_TESTING_H_
#define TESTS_SUPPORT_USER_DIRECTORY_TESTING_H_

#include <strings.h>

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/userdirectory.h"
#include "juvo/lumo/names.h"

namespace user_directory_testing {

struct User {
  std::string unixName;
  unsigned uid;
  unsigned gid;
  std::string sam;
  std::string dn;  // e.g. CN=bob,CN=Users,DC=example,DC=com
  std::string upn;
  std::string principal;  // the Kerberos name
  std::set<std::string> groups;  // sAMAccountName@domain as listed
};

class FakeUserDirectory : public vorn::UserObjectHelper, public ADAgent {
 public:
  FakeUserDirectory() {
    vorn::UserObjectHelper::install(this);
    ADAgent::install(this);
  }
  ~FakeUserDirectory() override {
    ADAgent::install(nullptr);
    vorn::UserObjectHelper::install(nullptr);
  }
  FakeUserDirectory(const FakeUserDirectory&) = delete;
  FakeUserDirectory& operator=(const FakeUserDirectory&) = delete;

  void add(const User& user) { m_users.push_back(user); }
  // A cached negative answer for this name and uid.
  void addNegative(const std::string& name, unsigned uid) {
    m_negativeNames.insert(name);
    m_negativeUids.insert(uid);
  }
  // Names classified as refused.
  void block(const std::string& name) { m_blocked.insert(name); }

  int lookups = 0;             // findUserByName and findUserByUID calls
  int classifications = 0;     // classifyName calls

  vorn::ADObject findUserByName(const std::string& name, int, bool, bool) override {
    ++lookups;
    if (m_negativeNames.count(name)) return negative();
    for (const User& u : m_users)
      if (::strcasecmp(u.unixName.c_str(), name.c_str()) == 0 || ::strcasecmp(u.upn.c_str(), name.c_str()) == 0)
        return object(u);
    return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  }
  vorn::ADObject findUserByUID(uid_t uid, int) override {
    ++lookups;
    if (m_negativeUids.count(uid)) return negative();
    for (const User& u : m_users)
      if (u.uid == uid) return object(u);
    return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  }
  std::string kerberosName(const std::string&, vorn::ADObject& user) override {
    return user.getString("_kerberosName", "");
  }
  bool userInGroups(const std::string& user, const std::list<std::string>& groups, int, int) override {
    for (const User& u : m_users)
      if (::strcasecmp(u.unixName.c_str(), user.c_str()) == 0)
        for (const std::string& g : groups)
          if (u.groups.count(g)) return true;
    return false;
  }
  // name@domain: UPN and SAMDOM (domain upper-cased); DOMAIN\name: NTLM;
  // anything else: SAM.
  std::vector<vorn::ADNameForm> nameForms(const std::string& name, std::string* blocked) override {
    ++classifications;
    if (m_blocked.count(name)) {
      *blocked = "blocked suffix";
      return {};
    }
    std::string::size_type at = name.find('@');
    if (at != std::string::npos) {
      std::string domain = name.substr(at + 1);
      for (char& c : domain) c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
      return {{vorn::ADNameForm::UPN, name, domain}, {vorn::ADNameForm::SAMDOM, name.substr(0, at), domain}};
    }
    std::string::size_type slash = name.find('\\');
    if (slash != std::string::npos) return {{vorn::ADNameForm::NTLM, name.substr(slash + 1), name.substr(0, slash)}};
    return {{vorn::ADNameForm::SAM, name, ""}};
  }

 private:
  static vorn::ADObject negative() {
    vorn::ADObject o;
    o[VORN_NONEXIST] = "TRUE";
    return o;
  }
  static vorn::ADObject object(const User& u) {
    vorn::ADObject o;
    if (!u.dn.empty()) o[AD_DN] = u.dn;
    o[VORN_UNIXNAME] = u.unixName;
    o[VORN_UID] = std::to_string(u.uid);
    o[VORN_GID] = std::to_string(u.gid);
    if (!u.sam.empty()) o[AD_USERNAME] = u.sam;
    if (!u.upn.empty()) o[AD_USER_PRINCIPAL_NAME] = u.upn;
    if (!u.principal.empty()) o["_kerberosName"] = u.principal;
    return o;
  }

  std::vector<User> m_users;
  std::set<std::string> m_negativeNames, m_blocked;
  std::set<unsigned> m_negativeUids;
};

}  // namespace user_directory_testing

#endif  // TESTS_SUPPORT_USER_DIRECTORY_TESTING_H_
