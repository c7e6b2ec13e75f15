// The library's one way up to the agent core: the ADAgent class with the
// members the lower layers ask of it, the accessor getADAgent, and the core's
// name rules (a user's Kerberos name, group membership, the name forms of a
// user-supplied name, the names of the users who own processes). Without an
// agent every question takes its no-agent answer.
#ifndef JUVO_BASE_INCLUDE_ADAGENT_H_
#define JUVO_BASE_INCLUDE_ADAGENT_H_

#include <krb5.h>
#include <stdint.h>
#include <time.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/constants.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/thread_annotations.h"

class ADBind;
class ADBinding;
class Binding;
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

// The process-wide directory agent: the joined domain, its forest, site and
// zone, one caching binding per domain (and the global catalog's), the
// agent's Kerberos context, the machine-credential state and the NTLM domain
// map. Library code only asks for it through getADAgent (false, true) and
// works when there is none; a program that creates it (CreateCLIAgent, a
// daemon) sets dcCache and gcCache and calls start. Logs on "base.adagent".
//
// The members that the lower layers ask of the agent are virtual, so that a
// test may stand in for an agent (derive, answer, install()); the members of
// the agent's later layers (computer object, machine credentials, domain
// map) answer here as an agent that has none of them.
//
// Locks: bindingsMutex guards the binding table only; the maintenance
// passes copy the table under it and work on the copy. pwdChangeMutex is
// taken before machineCredMutex; no other agent mutex is held while another
// is taken.
class ADAgent {
 public:
  // The logger of the agent core, and its handle kept for the process (for
  // the passes, tasks and callbacks).
  static const char* const LOGGER;
  static const vorn::LoggerPtr& logger();

  // A new agent (see getADAgent); machineIdentity: it acts with the host's
  // machine account. Throws the failure of its context, clock or random
  // bytes.
  explicit ADAgent(bool machineIdentity);
  // Deletes the bindings of the table, the NTLM map and the credential
  // store; the object caches stay their owner's.
  virtual ~ADAgent();

  // Installs the process-wide agent (null: none), once before other threads
  // ask for it; afterwards it is only read. For a test's stand-in agent.
  static void install(ADAgent* agent);

  // ---- the agent object
  // DNS answers, the agent is started and dcBinding exists and is not in
  // disconnected mode.
  virtual bool isConnected();
  // A copy of zoneGuid.
  std::string getZoneGuid();
  // Not isKnownUPNSuffix.
  bool isUnknownUPNSuffix(const std::string& suffix);

  // ---- start-up
  // The first start-up phase: domain, site, zone, the two main bindings and
  // their connect; a DC that cannot be reached leaves a partially started
  // agent. Throws BaseException "not joined" (1005) without a domain; ends
  // the process (status 1) when the domain setting cannot be read.
  void start();
  // The second phase: forest from the root DSE, alternate UPN suffixes, zone
  // hierarchy, NTLM map, computer SID. Runs once; does nothing while a phase
  // runs or after it has completed. The caching binding calls it before it
  // connects.
  virtual void postStart();

  // ---- the binding table
  // The caching binding of a DNS domain ("$": the global catalog), made on
  // first use and kept for the agent's life; the key is the upper-cased
  // name. An unknown domain throws KerberosException "No such domain: %s"
  // (KRB5_REALM_UNKNOWN) and adds nothing.
  virtual VARedarBinding* getBinding(const std::string& domain);
  // Machine credentials for the password-change service into creds and a
  // new binding of the joined domain on the machine cache, connected, into
  // out; false (out unchanged) when either fails, or when dcBinding is
  // missing or in disconnected mode. Works in pwdChangeContext when set.
  bool krbCacheBind(boost::shared_ptr<ADBinding>& out, krb5_creds* creds);
  // One ageing pass: idle connections aged, bindings in disconnected mode
  // reconnected; failures of the reconnect steps pass to the caller.
  void ageBindings();
  // Posts the ageing event on "bg-MAIN": every interval seconds
  // ("TimeWorkerAgeBindings"), or once at once for 0 ("FastAgeBindings").
  // False when the queue does not exist or refuses.
  bool scheduleAgeBindings(int interval);
  // Moves connected bindings to a DC of the local site; true when paged
  // searches made it skip or stop (run it again soon).
  bool refreshBindings();
  // The forced load-balancing refresh applies to binding now.
  bool forceRefreshBinding(VARedarBinding* binding);
  // Every binding into disconnected mode ("Network Change").
  void disconnectBindings();
  // The host's computer object can be found through binding and is not
  // disabled.
  bool checkMachineAccount(Binding* binding);
  // The joined domain's binding came back: a background role refresh.
  void onConnect();

  // ---- sites
  // Adopts the locator's preferred site of the joined domain; an empty one
  // never clears site.
  void findSite();
  // A DC of domain in the closest site for LDAP (or the global catalog);
  // empty when the first usable DC is not there. Never throws.
  std::string getBestLocalSiteDC(const std::string& domain, bool globalCatalog);
  // The locator's next closest site of domain (empty: the joined one).
  std::string getNextClosestSite(const std::string& domain);

  // ---- background tasks and shutdown
  // Queues one FlushAllCaches task on "bg-SECOND" when it exists; needs no
  // agent.
  static void ScheduleBGAllCacheFlush();
  // Flushes both object caches, the role cache and the name-service cache
  // on the calling thread, then repopulates the user enumeration.
  void flushAllCaches();
  // Sets shuttingDown; stops nothing.
  void shutdown();

  // ---- the questions of the lower layers
  // The domain's entry in the domain-information map is an MIT realm.
  virtual bool isMITRealm(const std::string& domain);
  // For a domain other than the joined one: its entry has trust direction
  // exactly 2 (outbound only); def when the domain is not in the map; false
  // when the map is empty or not in use.
  virtual bool hasTrustDirection(const std::string& domain, bool def);
  // shuttingDown.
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
  // ntlmDomainMap.
  virtual vorn::NtlmDomainMap* getNtlmDomainMap();
  // Splits a user principal name into its user and realm parts with the
  // agent's name rules (checkBlocked: apply the UPN suffix block list).
  // False when the name does not split; name and domain are then unchanged.
  virtual bool splitUserPrincipal(const std::string& upn, std::string& name, std::string& domain,
                                  bool checkBlocked);
  // Forgets the saved authentication entry of user for the integer (the
  // cache cleaner passes the session-key type of the user's TGT).
  virtual void clearUserAuthInfo(const std::string& user, int enctype);
  // joinedDomain.
  virtual std::string getJoinedDomain();
  // The object with that objectGUID, from the object cache while it is
  // fresh by cacheOps, else from the directory; an empty handle when there
  // is none (always, until the lookups are built).
  virtual vorn::ADObject find(const vorn::Guid& guid, const char** attributes, int* cacheOps);
  // The object of a DN ("<SID=" and "<GUID=" forms go to those finders)
  // with the same conventions; may throw vorn::NotFoundException for an
  // object that no longer exists.
  virtual vorn::ADObject find(const std::string& dn, const char** attributes, int* cacheOps);
  // Acquires the machine's initial credentials when they are missing, or
  // stale and checkStale is set.
  virtual void getInitCreds(bool checkStale, bool allowReset, bool force);
  // Asks for a fresh machine ticket-granting ticket in the background.
  virtual void setReacquireTGT();
  // dcCache and gcCache.
  virtual VornCache* getDCCache();
  virtual VornCache* getGCCache();
  // krbContext.
  virtual KerberosContext* getKerberosContext();
  // machineIdentity (the command-line agent acts without it).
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

  // ---- members of the agent's later layers, as an agent without them
  // The host's computer object through binding (null: the joined domain's)
  // or the cache; throws BaseException 1027 "Unable to fetch our computer
  // object from AD: %s" when it cannot be found (always, here).
  vorn::ADObject findComputer(Binding* binding, bool useCache);
  // Refreshes the stored computer GUID, domain SID and zone (nothing here).
  void searchAndStoreGUID();
  // Records the current DC, connector and sites (null: leave) on the
  // computer object; false only when not connected (nothing written here).
  bool updateInfo2ComputerObject(const std::string* currentDC, const std::string* connector,
                                 const std::string* preferredSite, const std::string* subnetSite);
  // FIPS set-up of the agent's context (nothing here).
  void configureFips();
  // Adopts a credential cache as the agent's machine credentials (nothing
  // here).
  void setMachineCCache(const std::string& ccacheName);
  // The domain is known to the domain info map (every domain, here, as
  // before start-up).
  bool isKnownDomain(const std::string& domain, bool checkBlocked);
  // The classification bits of an alternate UPN suffix (0 here).
  int isKnownUPNSuffix(const std::string& suffix);
  // The alternate UPN suffixes and the domain info map (nothing here).
  void loadAltUPNFromFile();
  void updateLocalAltUPNAndVoru();
  bool updateDomainInfoMap();

  // ---- members, by their names in the agent's design
  std::string joinedDomain;  // upper case; empty: not joined
  vorn::SID domainSid;
  std::string forestName;
  std::string configurationNC;
  std::unique_ptr<KerberosContext> krbContext;  // null only in a stand-in agent
  VARedarBinding* dcBinding = nullptr;
  VARedarBinding* gcBinding = nullptr;
  int32_t machineTgtLifetime = 0;
  int64_t machineTgtTime = 0;
  std::string site;
  std::map<std::string, VARedarBinding*> bindings GUARDED_BY(bindingsMutex);  // owned
  vorn::Mutex bindingsMutex;
  vorn::Mutex domainInfoMutex;
  vorn::Mutex altUpnMutex;
  vorn::Mutex pwdChangeMutex ACQUIRED_BEFORE(machineCredMutex);
  vorn::Mutex machineCredMutex;
  bool starting = false;
  bool started = false;
  bool postStarting = false;
  bool hasMachineCreds = false;
  vorn::Guid foreignNamespace;
  std::string zoneGuid;
  vorn::NtlmDomainMap* ntlmDomainMap = nullptr;  // owned
  std::string machinePrincipal;
  std::string ccacheName;
  boost::shared_ptr<std::list<vorn::ADObject>> domainInfoList;
  int32_t domainInfoState = 0;
  std::string authInfoMask;  // 256 random bytes
  vorn::Mutex authInfoMutex;
  bool shuttingDown = false;
  bool machineIdentity = false;
  time_t createdTime = 0;
  bool reacquireTGT = false;
  // The password change's private Kerberos context, set by the password
  // change before it calls krbCacheBind; not owned here. Null: krbCacheBind
  // works on a private clone of krbContext.
  krb5_context pwdChangeContext = nullptr;
  vorn::ADObject pwdChangeComputer{static_cast<vorn::ADObjectImpl*>(nullptr)};
  vorn::Guid machineGuid;
  VornCache* dcCache = nullptr;  // not owned
  VornCache* gcCache = nullptr;  // not owned

 protected:
  // A stand-in agent: every member empty, no context, nothing made.
  ADAgent();

 private:
  ADAgent(const ADAgent&) = delete;
  ADAgent& operator=(const ADAgent&) = delete;

  // The object's own handle of logger(); empty in a stand-in agent, which a
  // test may destroy at exit, after the logger table is gone.
  vorn::LoggerPtr m_logger;
};

// The caching binding of a domain on the existing agent (null without one);
// *usn, when given, is set to 0. Never creates the agent.
VARedarBinding* getAgentBinding(const std::string& domain, int unused, int64_t* usn);

// The timed-event callback of the ageing pass; silent without an agent.
extern "C" void TimeWorkerAgeBindings(void* argument);

// Builds and starts the agent of a command-line tool from its connected
// binding: the tool's settings go into the in-memory configuration, the
// object cache is off, the agent acts with ccacheName. Rethrows a
// VORNException of the creation after logging it.
void CreateCLIAgent(ADBind& binding, const std::string& zoneName, const std::string& zoneGuid,
                    const std::string& schemaName, const std::string& ccacheName);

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

// The process-wide agent, or null. When there is none and create is set, a
// new one is built (ADAgent (machineIdentity)) and kept; a constructor's
// failure stores nothing and passes. Takes no lock: the agent is made once,
// before other threads ask. Library callers pass (false, true).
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
