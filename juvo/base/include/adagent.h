// The library's one way up to the agent core: the ADAgent class with the
// members the lower layers ask of it, the accessor getADAgent, and the core's
// name rules (a user's Kerberos name, group membership, the name forms of a
// user-supplied name, the names of the users who own processes). Without an
// agent every question takes its no-agent answer.
#ifndef JUVO_BASE_INCLUDE_ADAGENT_H_
#define JUVO_BASE_INCLUDE_ADAGENT_H_

#include <list>
#include <set>
#include <string>
#include <vector>

#include "juvo/lumo/adobject.h"
#include "juvo/lumo/constants.h"

class KerberosContext;
class VARedarBinding;
class VornCache;

namespace vorn {

class NtlmDomainMap;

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

}  // namespace vorn

// The process-wide directory agent: the joined domain with its bindings,
// domain map and machine credentials. Library code only asks for it through
// getADAgent and works when there is none.
//
// Until the agent core lands, the members below are the questions the lower
// layers ask of a running agent; their bodies here are the answers of an
// agent that knows nothing, and whoever makes an agent (a test standing in
// for the core) derives from this class and installs it with install().
class ADAgent {
 public:
  virtual ~ADAgent();

  // Installs the process-wide agent (null: none), once before other threads
  // ask for it; afterwards it is only read. The agent's own start-up takes
  // this place when the core lands.
  static void install(ADAgent* agent);

  // The domain's entry in the domain-information map is an MIT realm.
  virtual bool isMITRealm(const std::string& domain);
  // For a domain other than the joined one: its entry has trust direction
  // exactly 2 (outbound only); def when the domain is not in the map; false
  // when the map is empty or not in use.
  virtual bool hasTrustDirection(const std::string& domain, bool def);
  // The agent is shutting down.
  virtual bool isShuttingDown();
  // The trusted-domain objects of domain (searched through the agent's
  // binding of that domain); errors of the search pass to the caller.
  virtual std::vector<vorn::ADObject> getDomainTrusts(const std::string& domain, const std::string& site,
                                                      const std::string& filter,
                                                      const std::vector<std::string>& attributes);
  // The domain's functional level is below Windows Server 2008 (its tickets
  // then carry no AES-SHA1 types).
  virtual bool DomainLevelIsPreW2K8(const std::string& domain);
  // The agent's binding of the domain found it at the Windows 2000
  // functional level (domainFunctionality 0) at its last connect.
  virtual bool isDomainLevelW2K(const std::string& domain);
  // Splits a user-supplied name in place into its name part and its domain
  // part with the agent's name rules, never refusing. This answer takes the
  // text after the last "@" as the domain (name unchanged without one).
  virtual void parseName(std::string& name, std::string& domain);
  // The NTLM domain map the agent owns; null when it keeps none.
  virtual vorn::NtlmDomainMap* getNtlmDomainMap();
  // Splits a user principal name into its user and realm parts with the
  // agent's name rules (checkBlocked: apply the UPN suffix block list).
  // False when the name does not split; name and domain are then unchanged.
  virtual bool splitUserPrincipal(const std::string& upn, std::string& name, std::string& domain,
                                  bool checkBlocked);
  // Forgets the saved authentication entry of user for the integer (the
  // cache cleaner passes the session-key type of the user's TGT).
  virtual void clearUserAuthInfo(const std::string& user, int enctype);
  // The DNS domain the agent is joined to, upper case; "" when not joined.
  virtual std::string getJoinedDomain();
  // The agent's caching binding of a DNS domain ("$": the global catalog),
  // made on first use and kept by the agent. An unknown domain throws
  // KerberosException "No such domain: %s"; this answer knows none.
  virtual VARedarBinding* getBinding(const std::string& domain);
  // The object with that objectGUID, from the object cache while it is
  // fresh by cacheOps, else from the directory; an empty handle when there
  // is none (always, here).
  virtual vorn::ADObject find(const vorn::Guid& guid, const char** attributes, int* cacheOps);
  // The object of a DN ("<SID=" and "<GUID=" forms go to those finders)
  // with the same conventions; may throw vorn::NotFoundException for an
  // object that no longer exists.
  virtual vorn::ADObject find(const std::string& dn, const char** attributes, int* cacheOps);

  // DNS answers, the agent is started and its joined-domain binding is not
  // in disconnected mode (an agent that knows nothing: false).
  virtual bool isConnected();
  // The second start-up phase; the caching binding calls it before it
  // connects.
  virtual void postStart();
  // Acquires the machine's initial credentials when they are missing, or
  // stale and checkStale is set.
  virtual void getInitCreds(bool checkStale, bool second, bool force);
  // Asks for a fresh machine ticket-granting ticket in the background.
  virtual void setReacquireTGT();
  // The object caches of the domain controllers and of the global catalog;
  // null when the agent keeps none (as here).
  virtual VornCache* getDCCache();
  virtual VornCache* getGCCache();
  // The agent's Kerberos context; null here.
  virtual KerberosContext* getKerberosContext();
  // The agent was made with the machine's credentials (the command-line
  // agent is not); false here.
  virtual bool hasMachineCredentials();

  // The agent core's name rules, answered by the installed agent until the
  // core defines getKerberosName, isUserInGroups and vorn::ADNames itself
  // (see those below): the user's Kerberos principal name, membership in one
  // of groups, and the candidate forms of a user-supplied name (a refusal
  // sets *blockedReason).
  virtual std::string kerberosName(const std::string& name, vorn::ADObject& user);
  virtual bool userInGroups(const std::string& user, const std::list<std::string>& groups, int kind,
                            int cacheFlags);
  virtual std::vector<vorn::ADNameForm> nameForms(const std::string& name, std::string* blockedReason);

 protected:
  ADAgent() {}

 private:
  ADAgent(const ADAgent&) = delete;
  ADAgent& operator=(const ADAgent&) = delete;
};

namespace vorn {

// The classified forms of a user-supplied name. Without an agent a name has
// no form.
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

// The process-wide agent: the installed one, or null. Nothing here can make
// an agent yet, so create only matters to the agent's own start-up; library
// callers pass (false, true) and handle null.
ADAgent* getADAgent(bool create, bool machineIdentity);

// The user's Kerberos principal name in the configured name form; "" without
// an agent.
std::string getKerberosName(const std::string& name, vorn::ADObject& user);

// The user (looked up by name) is a member of one of groups; kind 0 UNIX,
// 1 Windows, 2 either. False for an unknown user and without an agent.
bool isUserInGroups(const std::string& user, const std::list<std::string>& groups, int kind, int cacheFlags);

// The names of the uids that own entries of /proc, through the system user
// database (uids without a name are left out). agent is not used.
std::set<std::string> getCurrentUserNames(ADAgent* agent);

#endif  // JUVO_BASE_INCLUDE_ADAGENT_H_
