#include "juvo/base/include/adagent.h"

#include <pwd.h>
#include <unistd.h>

#include "juvo/base/include/osutil.h"

namespace {

// Set once by the agent's start-up (the name rules by the core's) before
// other threads run; read without a lock afterwards.
ADAgent* g_agent = nullptr;
vorn::ADAgentQueries* g_queries = nullptr;
vorn::ADNameRules* g_nameRules = nullptr;

// The system user database's name of uid; "" when it has none.
std::string systemUserName(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return std::string();
  return found->pw_name;
}

}  // namespace

namespace vorn {

void registerADAgent(ADAgent* agent, ADAgentQueries* queries) {
  g_agent = agent;
  g_queries = agent ? queries : nullptr;
}

ADAgentQueries* agentQueries() { return g_agent ? g_queries : nullptr; }

void registerADNameRules(ADNameRules* rules) { g_nameRules = rules; }

ADNameRules* nameRules() { return g_nameRules; }

ADNames::ADNames(ADAgent* agent, const std::string& name) {
  if (g_nameRules) m_forms = g_nameRules->classifyName(agent, name, &m_blocked);
}

ADNames::const_iterator ADNames::find(ADNameForm::Kind kind) const {
  for (const_iterator it = m_forms.begin(); it != m_forms.end(); ++it)
    if (it->kind == kind) return it;
  return m_forms.end();
}

bool ADNames::getBlockedReason(std::string& reason) const {
  if (m_blocked.empty()) return false;
  reason = m_blocked;
  return true;
}

}  // namespace vorn

ADAgent* getADAgent(bool /*create*/, bool /*machineIdentity*/) { return g_agent; }

std::string getKerberosName(const std::string& name, vorn::ADObject& user) {
  return g_nameRules ? g_nameRules->getKerberosName(name, user) : std::string();
}

bool isUserInGroups(const std::string& user, const std::list<std::string>& groups, int kind, int cacheFlags) {
  return g_nameRules ? g_nameRules->isUserInGroups(user, groups, kind, cacheFlags) : false;
}

std::set<std::string> getCurrentUserNames(ADAgent* /*agent*/) {
  std::set<std::string> names;
  for (int uid : CurrentUsers()) {
    std::string name = systemUserName(static_cast<uid_t>(uid));
    if (!name.empty()) names.insert(name);
  }
  return names;
}
