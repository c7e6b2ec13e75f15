// An in-memory user directory for tests, installed while it lives as the
// process's user helper (users by name and uid) and as a stand-in agent
// (not started, joined to EXAMPLE.COM unless told otherwise, no NTLM map)
// answering group memberships. Names are classified and Kerberos names
// computed by the agent core's real rules: a user's principal comes from its
// "_dn", userPrincipalName and sAMAccountName.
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
#include "juvo/util/include/dn.h"
#include "juvo/util/include/properties.h"

namespace user_directory_testing {

struct User {
  std::string unixName;
  unsigned uid;
  unsigned gid;
  std::string sam;
  std::string dn;  // e.g. CN=bob,CN=Users,DC=example,DC=com
  std::string upn;
  // The Kerberos name the agent's rules are to give. add() fills an empty dn
  // from it: CN=<sam>,CN=Users under the domain of its realm.
  std::string principal;
  std::set<std::string> groups;  // sAMAccountName@domain as listed
};

class FakeUserDirectory : public vorn::UserObjectHelper, public ADAgent {
 public:
  explicit FakeUserDirectory(const std::string& joined = "EXAMPLE.COM") {
    joinedDomain = joined;
    vorn::UserObjectHelper::install(this);
    ADAgent::install(this);
  }
  ~FakeUserDirectory() override {
    ADAgent::install(nullptr);
    vorn::UserObjectHelper::install(nullptr);
  }
  FakeUserDirectory(const FakeUserDirectory&) = delete;
  FakeUserDirectory& operator=(const FakeUserDirectory&) = delete;

  // A user; one without a dn gets the one its principal implies, so that
  // the real Kerberos name rules give that principal (sAMAccountName, or
  // the UPN's name when its suffix is the dn's domain, @ the dn's domain).
  void add(const User& user) {
    m_users.push_back(user);
    User& u = m_users.back();
    const std::string::size_type at = u.principal.rfind('@');
    if (!u.dn.empty() || at == std::string::npos) return;
    const std::string cn = u.sam.empty() ? u.principal.substr(0, at) : u.sam;
    u.dn = "CN=" + cn + ",CN=Users," + vorn::DN::domainToDN(u.principal.substr(at + 1));
  }
  // A cached negative answer for this name and uid.
  void addNegative(const std::string& name, unsigned uid) {
    m_negativeNames.insert(name);
    m_negativeUids.insert(uid);
  }
  // Puts the UPN suffix on the real "kelvard.excluded.upn.suffixes" of the
  // loaded configuration (in memory: the next reload of the configuration
  // drops it), so that names with that suffix are refused.
  void block(const std::string& suffix) {
    m_blockedSuffixes.push_back(suffix);
    vorn::Props()->setValueList(vorn::PN::UPN_BLOCK, m_blockedSuffixes);
  }

  int lookups = 0;  // findUserByName and findUserByUID calls
  // splitUserPrincipal calls: the name classifier asks once for each name
  // that reaches its UPN step (one not settled as a DN, GUID, SID or NTLM name).
  int classifications = 0;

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
  bool splitUserPrincipal(const std::string& upn, std::string& name, std::string& domain,
                          bool checkBlocked) override {
    ++classifications;
    return ADAgent::splitUserPrincipal(upn, name, domain, checkBlocked);
  }
  bool userInGroups(const std::string& user, const std::list<std::string>& groups, int, int) override {
    for (const User& u : m_users)
      if (::strcasecmp(u.unixName.c_str(), user.c_str()) == 0)
        for (const std::string& g : groups)
          if (u.groups.count(g)) return true;
    return false;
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
    return o;
  }

  std::vector<User> m_users;
  std::set<std::string> m_negativeNames;
  vorn::ValueList m_blockedSuffixes;
  std::set<unsigned> m_negativeUids;
};

}  // namespace user_directory_testing

#endif  // TESTS_SUPPORT_USER_DIRECTORY_TESTING_H_
