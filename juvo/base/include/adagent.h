// The library's one way up to the agent core: the accessor getADAgent and the
// small set of questions the lower layers ask the agent, and the core's name
// rules (a user's Kerberos name, group membership, the classification of a
// user-supplied name, the names of the users who own processes). The agent
// registers itself here when it is made, the name rules when the core is
// linked; without them every question takes its no-agent answer.
#ifndef JUVO_BASE_INCLUDE_ADAGENT_H_
#define JUVO_BASE_INCLUDE_ADAGENT_H_

#include <list>
#include <set>
#include <string>
#include <vector>

#include "juvo/lumo/adobject.h"

// The process-wide agent. Library code only asks for it, never makes it.
class ADAgent;

namespace vorn {

class NtlmDomainMap;

// What the lower layers ask of a running agent. The agent implements it and
// registers it together with itself.
class ADAgentQueries {
 public:
  virtual ~ADAgentQueries() {}
  // The domain's entry in the agent's domain-information map is an MIT realm.
  virtual bool isMITRealm(const std::string& domain) = 0;
  // For a domain other than the joined one: its entry has trust direction
  // exactly 2 (outbound only); def when the domain is not in the map; false
  // when the map is empty or not in use.
  virtual bool hasTrustDirection(const std::string& domain, bool def) = 0;
  // The agent is shutting down.
  virtual bool isShuttingDown() = 0;
  // The trusted-domain objects of domain (searched through the agent's
  // binding of that domain); errors of the search pass to the caller.
  virtual std::vector<ADObject> getDomainTrusts(const std::string& domain, const std::string& site,
                                                const std::string& filter,
                                                const std::vector<std::string>& attributes) = 0;
  // The domain's functional level is below Windows Server 2008 (its tickets
  // then carry no AES-SHA1 types).
  virtual bool domainLevelIsPreW2K8(const std::string& domain) {
    (void)domain;
    return false;
  }
  // The agent's binding of the domain found it at the Windows 2000
  // functional level (domainFunctionality 0) at its last connect.
  virtual bool domainLevelIsW2K(const std::string& domain) {
    (void)domain;
    return false;
  }
  // Splits a user-supplied name in place into its name part and its domain
  // part with the agent's name rules, never refusing. This default takes
  // the text after the last "@" as the domain (name unchanged without one).
  virtual void parseName(std::string& name, std::string& domain) {
    const std::string::size_type at = name.rfind('@');
    if (at == std::string::npos) return;
    domain = name.substr(at + 1);
    name.erase(at);
  }
  // The NTLM domain map the agent owns; null when it keeps none.
  virtual NtlmDomainMap* ntlmDomainMap() { return nullptr; }
  // Splits a user principal name into its user and realm parts with the
  // agent's name rules (blockCheck: apply the UPN suffix block list). False
  // when the name does not split; user and realm are then unchanged.
  virtual bool splitUserPrincipal(const std::string& name, std::string& user, std::string& realm, bool blockCheck) {
    (void)name;
    (void)user;
    (void)realm;
    (void)blockCheck;
    return false;
  }
  // The Active Directory salt of the user or computer named by principal
  // name; empty when it cannot be calculated. Throws BaseException 1008 when
  // no such security principal is found.
  virtual std::string calculateSaltForName(const std::string& principalName) {
    (void)principalName;
    return std::string();
  }
  // Forgets the saved authentication entry of user for the integer (the
  // cache cleaner passes the session-key type of the user's TGT).
  virtual void clearUserAuthInfo(const std::string& user, int enctype) {
    (void)user;
    (void)enctype;
  }
};

// Registers the agent and its answers (both null: no agent). The agent is
// made once before other threads ask for it; afterwards it is only read.
void registerADAgent(ADAgent* agent, ADAgentQueries* queries);

// The answers of the registered agent; null while no agent exists.
ADAgentQueries* agentQueries();

// One candidate reading of a user-supplied name.
struct ADNameForm {
  enum Kind {
    UNKNOWN = 0,
    NTLM = 1,
    UPN = 2,
    ALTUPN = 3,
    SAMDOM = 4,  // sAMAccountName plus domain
    MIT = 5,
    SPN = 6,
    CANONICAL = 7,
    FQDN = 8,
    GUID = 9,
    SID = 10,
    SAM = 11,  // a bare sAMAccountName
    SHORT_SPN = 12
  };
  Kind kind;
  std::string name;
  std::string domain;
};

// The agent core's name rules, which answer with or without an agent. The
// core implements them and registers them; exceptions of their lookups reach
// the callers.
class ADNameRules {
 public:
  virtual ~ADNameRules() {}
  // The user's Kerberos principal name in the configured name form.
  virtual std::string getKerberosName(const std::string& name, ADObject& user) = 0;
  // The user (looked up by name) is a member of one of groups; kind 0 UNIX,
  // 1 Windows, 2 either. False for an unknown user.
  virtual bool isUserInGroups(const std::string& user, const std::list<std::string>& groups, int kind,
                              int cacheFlags) = 0;
  // The candidate forms of a user-supplied name, in the order to try them;
  // a refused name sets *blockedReason to the refusal's text.
  virtual std::vector<ADNameForm> classifyName(ADAgent* agent, const std::string& name,
                                               std::string* blockedReason) = 0;
};

// Registers the name rules (null: none). Made once before other threads
// ask; afterwards only read.
void registerADNameRules(ADNameRules* rules);
// The registered name rules, or null.
ADNameRules* nameRules();

// The classified forms of a user-supplied name. Without name rules a name
// has no form.
class ADNames {
 public:
  typedef std::vector<ADNameForm>::const_iterator const_iterator;

  ADNames(ADAgent* agent, const std::string& name);

  const_iterator begin() const { return m_forms.begin(); }
  const_iterator end() const { return m_forms.end(); }
  // The first form of kind, or end().
  const_iterator find(ADNameForm::Kind kind) const;
  // True with the message when the name was refused.
  bool getBlockedReason(std::string& reason) const;

 private:
  std::vector<ADNameForm> m_forms;
  std::string m_blocked;
};

}  // namespace vorn

// The process-wide agent: the registered one, or null. Nothing here can make
// an agent, so create only matters to the agent's own start-up, which
// registers it; library callers pass (false, true) and handle null.
ADAgent* getADAgent(bool create, bool machineIdentity);

// The user's Kerberos principal name; "" without name rules.
std::string getKerberosName(const std::string& name, vorn::ADObject& user);

// See ADNameRules::isUserInGroups; false without name rules.
bool isUserInGroups(const std::string& user, const std::list<std::string>& groups, int kind, int cacheFlags);

// The names of the uids that own entries of /proc, through the system user
// database (uids without a name are left out). agent is not used.
std::set<std::string> getCurrentUserNames(ADAgent* agent);

#endif  // JUVO_BASE_INCLUDE_ADAGENT_H_
