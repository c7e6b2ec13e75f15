// The library's one way up to the agent core: the ADAgent class with the
// members the lower layers ask of it, the accessor getADAgent, and the core's
// name rules (a user's Kerberos name, group membership, the name forms of a
// user-supplied name, the names of the users who own processes). Without an
// agent every question takes its no-agent answer.
#ifndef JUVO_BASE_INCLUDE_ADAGENT_H_
#define JUVO_BASE_INCLUDE_ADAGENT_H_

#include <krb5.h>
#include <netinet/in.h>
#include <stdint.h>
#include <time.h>

#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/aduserauth.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/constants.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/thread_annotations.h"

class ADBind;
class ADBinding;
class CredStore;
class Binding;
class VARedarBinding;
class VornCache;
struct PacInfo;

namespace vorn {

class NtlmDomainMap;
class ADNames;

// The kinds of candidate reading of a user-supplied account name, with the
// texts typeName gives them.
enum ADNameType : int32_t {
  UNKNOWN_NAME = 0,    // "Unknown": never produced by the parsers
  NTLM_NAME = 1,       // "NTLM": an NTLM domain, a separator, a user
  UPN_NAME = 2,        // "UPN": user@suffix
  ALTUPN_NAME = 3,     // "ALTUPN": user@ an alternate UPN suffix of a forest
  SAMDOM_NAME = 4,     // "SAMDOM": the part before "@" in the domain the suffix names
  MIT_NAME = 5,        // "MIT": a principal of an MIT Kerberos realm
  SPN_NAME = 6,        // "SPN": a service principal with a host domain or realm
  CANONICAL_NAME = 7,  // "CANONICAL": domain/path/name of a known domain
  FQDN_NAME = 8,       // "FQDN": a distinguished name with domain components
  GUID_NAME = 9,       // "GUID": "<GUID=" + 32 hex digits + ">"
  SID_NAME = 10,       // "SID": an extended SID name "<SID=..."
  SAM_NAME = 11,       // "SAM": a plain account name in the joined domain
  SHORT_SPN_NAME = 12  // "SHORT_SPN": a service principal without host domain or realm
};

// One candidate reading of a user-supplied name, shared by the list that
// holds it and any caller that copies its pointer.
struct ADNameForm {
  ADNameType type;
  std::string name;           // what to search for in this form
  std::string domain;         // where to search (empty for GUID and SID)
  std::string blockedReason;  // non-empty: the form was refused
};
typedef boost::shared_ptr<ADNameForm> ADNameFormPtr;

// An ordered set of directory objects by their 16-byte GUIDs compared as
// bytes, without duplicates.
struct ADObjectGuidOrder {
  bool operator()(const ADObject& a, const ADObject& b) const { return a.guid() < b.guid(); }
};
typedef std::set<ADObject, ADObjectGuidOrder> ADObjectSetImpl;
typedef boost::shared_ptr<ADObjectSetImpl> ADObjectSet;

// A Kerberos ticket that is freed (krb5_free_ticket under context) when the
// guard ends, if the guard owns it.
struct ScopedKrb5Ticket {
  krb5_ticket* ticket = nullptr;
  bool owned = false;
  krb5_context context = nullptr;

  ScopedKrb5Ticket() {}
  ~ScopedKrb5Ticket() {
    if (owned && ticket != nullptr) krb5_free_ticket(context, ticket);
  }
  ScopedKrb5Ticket(const ScopedKrb5Ticket&) = delete;
  ScopedKrb5Ticket& operator=(const ScopedKrb5Ticket&) = delete;
};

// How the PAC of a ticket updates a user object (ADAgent::parsePACInfo).
struct PacUpdateOptions {
  enum { OP_NONE = 0, OP_UPDATE = 1, OP_DELETE = 2 };
  bool SkipValidation = false;  // apply the PAC without asking for its validation
  bool updateGroups = false;
  bool updateGroupsPkinit = false;
  int32_t PACTktExpTimeOp = OP_NONE;  // what becomes of "_MSPAMTGTExpireTime"
  int32_t tktExpTime = 0;
};

}  // namespace vorn

// The process-wide directory agent: the joined domain, its forest, site and
// zone, one caching binding per domain (and the global catalog's), the
// agent's Kerberos context, the machine-credential state and the NTLM domain
// map. Library code only asks for it through getADAgent (false, true) and
// works when there is none; a command-line tool creates it with its object
// cache and starts it through CreateCLIAgent (startForCLI). Logs on
// "base.adagent".
//
// The members that the lower layers ask of the agent are virtual, so that a
// test may stand in for an agent (derive, answer, and put it in the slot
// AD_AGENT).
//
// Locks: bindingsMutex guards the binding table only; the maintenance
// passes copy the table under it and work on the copy. domainInfoMutex
// guards the domain information list and its state, altUpnMutex the
// alternate UPN map, authInfoMutex the saved keys, machineCredMutex the
// machine TGT's state, pwdChangeMutex the password-change record.
// pwdChangeMutex is taken before machineCredMutex; no other agent mutex is
// held while another is taken.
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

  // Puts the agent's reading of global catalogs from the configuration
  // partition (with the machine credential cache) under the DC locator
  // (registerGCConfigurationLocator). Making the agent (getADAgent) and
  // start() call it; a program that locates global catalogs without an
  // agent calls it before it does. Called again, it changes nothing.
  static void registerGCLocator();

  // ---- the agent object
  // DNS answers, the agent is started and dcBinding exists and is not in
  // disconnected mode.
  virtual bool isConnected();
  // The first start-up phase has completed (started), or runs (starting).
  bool isStarted() const { return started; }
  bool isStarting() const { return starting; }
  // The caching bindings of the joined domain's DC (dcBinding) and of the
  // global catalog (gcBinding), made by start; null before it. Not owned
  // by the caller.
  VARedarBinding* getDCBinding() const { return dcBinding; }
  VARedarBinding* getGCBinding() const { return gcBinding; }
  // A copy of the joined domain's SID (domainSid).
  vorn::SID getDomainSid() const { return domainSid; }
  // The agent acts with the host's machine account (machineIdentity).
  bool hasMachineIdentity() const { return machineIdentity; }
  // Copies of the machine principal and of the name of the machine
  // credential cache (machinePrincipal, ccacheName); empty without the
  // machine identity.
  std::string getMachineAccountPrincipal() const { return machinePrincipal; }
  std::string getCCacheName() const { return ccacheName; }
  // A copy of the forest name of the joined domain (forestName), read from
  // the root DSE by postStart; empty before it.
  std::string getForestName() const { return forestName; }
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
  // missing or in disconnected mode. Works in pwdChangeContext when set;
  // a step of the password change, under pwdChangeMutex.
  bool krbCacheBind(boost::shared_ptr<ADBinding>& out, krb5_creds* creds) REQUIRES(pwdChangeMutex);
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
  // The start of a command-line tool's agent (CreateCLIAgent): both object
  // caches are cache (not owned), the machine credentials are those of the
  // cache ccache, the agent acts without the machine identity; then start
  // and updateDomainInfoMap, whose failures pass.
  void startForCLI(VornCache* cache, const std::string& ccache);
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
  // The trust objects and domain heads of domain: its global catalog, its
  // DC when the GC cannot be reached; empty when neither answers (logged).
  virtual std::vector<vorn::ADObject> getDomainTrusts(const std::string& domain, const std::string& site,
                                                      const std::string& filter,
                                                      const std::vector<std::string>& attributes);
  // The agent's binding of the domain (getBinding: made when there is none
  // yet) found it at the Windows 2000 functional level (domainFunctionality
  // 0) at its last connect. Throws what getBinding throws.
  virtual bool isDomainLevelW2K(const std::string& domain);
  // ntlmDomainMap.
  virtual vorn::NtlmDomainMap* getNtlmDomainMap();
  // Forgets the saved key of user for enctype (the cache cleaner passes the
  // session-key type of the user's TGT); a missing entry is no error.
  virtual void clearUserAuthInfo(const std::string& user, int enctype);
  // The key saved for principal and enctype into key (magic, enctype,
  // length, malloc'ed contents); length 0 and no contents when none is
  // saved. The caller frees the contents with krb5_free_keyblock_contents.
  // Throws vorn::AllocationFailedException "malloc(skey)" (12).
  virtual void getUserAuthInfo(const std::string& principal, int enctype, krb5_keyblock* key);
  // Saved keys must be kept: "krb5.cache.infinite.renewal" on, or the
  // privilege-escalation switch on.
  virtual bool saveUserAuthInfoRequired();
  // Stores creds of principal into the cache named ccache (empty: the name
  // userCCacheName chooses for uid), owned by uid:gid. Throws
  // vorn::BadDataException for a principal that does not parse, else the
  // failures of opening and writing the cache.
  virtual void updateUserCCache(const std::string& principal, krb5_creds* creds, uid_t uid, gid_t gid,
                                const std::string& ccache);
  // The store of transient credentials; null when there is none (a
  // stand-in agent).
  virtual CredStore* getCredStore();
  // joinedDomain.
  virtual std::string getJoinedDomain();
  // The host name of the server that dcBinding talks to; empty without a
  // domain-controller binding.
  virtual std::string getDCBindingServer();
  // Acquires the machine TGT from the keytab into ccacheName when forced,
  // when none was acquired yet, or when checkStale and it is stale. With
  // allowReset, a pre-authentication failure or a missing key disconnects
  // both main bindings and starts a password change from the default
  // machine password instead of failing; other failures pass.
  virtual void getInitCreds(bool checkStale, bool allowReset, bool force);
  // Asks for a fresh machine TGT at the next acquisition; never waits: while
  // an acquisition runs the flag stays as it is and the answer is false.
  // Answers the flag.
  virtual bool setReacquireTGT() EXCLUDES(machineCredMutex);
  // The flag setReacquireTGT sets, read under machineCredMutex.
  bool reacquireRequested() EXCLUDES(machineCredMutex);
  // dcCache and gcCache.
  virtual VornCache* getDCCache();
  virtual VornCache* getGCCache();
  // krbContext.
  virtual KerberosContext* getKerberosContext();
  // machineIdentity (the command-line agent acts without it).
  virtual bool hasMachineCredentials();
  // Whether the user (looked up by name with findUserByName, both switches
  // off) is a member of one of groups; kind 0 UNIX, 1 Windows, 2 either.
  // False for an unknown user or a remembered miss; else validateUserGroup.
  virtual bool userInGroups(const std::string& user, const std::list<std::string>& groups, int kind,
                            int cacheFlags);

  // ---- account policy, tickets, PACs and group walks
  // The account rules of the user unit (aduser.h) for the user: maximum and
  // minimum password age and lockout duration in seconds (-1: never or no
  // limit), and the lockout threshold. Seconds beyond the range of int are
  // cut to it.
  virtual int maxPwage(vorn::ADObject& user);
  virtual int minPwage(vorn::ADObject& user);
  virtual int lockoutThreshold(vorn::ADObject& user);
  virtual int lockoutDuration(vorn::ADObject& user);
  // The user's S4U2Self ticket to the machine account, decrypted with the
  // machine keytab (its PAC included), into ticket, owned by it and freed
  // under ctx. Throws KerberosException when none can be had.
  virtual void getS4U2Self(vorn::ADObject& user, krb5_context ctx, vorn::ScopedKrb5Ticket& ticket);
  // Finds the PAC among the first 10 authorization-data elements of
  // ticket (may be empty), validates it by the PAC validation mode and
  // updates the user from it as options say. Throws only BaseException 1042
  // (the PAC could not be validated in mode "enforced").
  virtual void parsePACInfo(vorn::ADObject& user, vorn::ScopedKrb5Ticket& ticket,
                            const vorn::PacUpdateOptions& options, int* cacheOps);
  // A TGT for principal from the keys saved at the user's logon into creds,
  // trying the enctypes of the principal's realm in order; throws
  // KerberosException when none can be had: the first enctype's failure
  // when it had a key, else KRB5KRB_AP_ERR_NOKEY.
  virtual void getKrb5CredsWithUserAuthInfo(krb5_context ctx, const std::string& principal, krb5_creds* creds);
  // Forgets the saved keys of principal for every configured enctype;
  // other users' keys stay.
  virtual void clearAllUserAuthInfo(const std::string& principal);
  // The anti-spoofing test: a service ticket for "host/" + the joined host
  // name got with the user's TGT in creds must be read back with the host
  // keytab; ticket receives the decoded ticket, or stays empty when the
  // test is switched off or ends early under the weak-key switch. Throws
  // KerberosException when the test fails (also when the KDC answered
  // without a ticket).
  virtual void verifyCredentials(krb5_context ctx, krb5_creds* creds, vorn::ScopedKrb5Ticket& ticket);
  // Appends to the user's "_groupSidList" the SIDs of the primary group
  // and of every group above the user, walked by member searches to depth
  // 31 (a foreign user: from its foreign security principal); SIDs that
  // name no object go to "_unknownSidListTemp". Search failures pass; what
  // was appended stays.
  virtual void findAllGroups(vorn::ADObject& user);
  // The same for a foreign user from the SIDs of its token groups (SID
  // texts), searched in batches of "kelvard.fetch.object.count" (5); no
  // SIDs: findAllGroups.
  virtual void findAllGroupsForForeignUser(vorn::ADObject& user, std::list<std::string>& sids);
  // Appends the groups of the kinds in groupType (bits 4 local, 2 global,
  // 8 universal) found through binding whose member is dn ("<GUID=...>" or
  // "<SID=...>"), and walks on above each new one; depth 32 and beyond
  // searches nothing (WARN).
  virtual void loadParentGroups(VARedarBinding* binding, vorn::ADObject& user, const std::string& dn, int groupType,
                                int depth);
  // The user belongs to a domain trusted outbound only; def when the domain
  // is not known.
  virtual bool isOutBoundTrustUser(vorn::ADObject& user, bool def);

  // ---- group membership and foreign objects (adagent_groups, adagent_foreign)
  // The user is a member of one of groupNames, read as nameKind says (0
  // UNIX names, 1 Windows names, 2 either; others find no group): by equal
  // "_Gid" unless skipGidCheck, else by the group's SID in the user's
  // fetched group list (for UNIX names a group's "_MembershipOver" keeps
  // only its "_Members"). A VORNException makes it false. Logs on
  // "base.aduser".
  virtual bool internalValidateUserGroup(vorn::ADObject& user, const std::vector<std::string>& groupNames,
                                         int nameKind, bool skipGidCheck, int* cacheFlags);
  // The parent searches of one member of the walk (kind: the member's own
  // group kind, 0 for the user itself): domain local groups of the joined
  // domain, global groups of the user's domain, universal groups in the
  // global catalog, each through loadParentGroups.
  virtual void expandParentGroups(vorn::ADObject& user, const std::string& member, int kind, int depth);
  // The object of a SID of a domain that does not trust the joined one,
  // built by the agent: the cached one while fresh, else a new one kept in
  // dcCache when the zone data names it; an empty handle when trust
  // searches are off, dcBinding is disconnected or the zone knows nothing.
  vorn::ADObject makeForeignObject(const vorn::SID& sid, int* cacheOps);
  // The GUID of every foreign object of sid: the name-based (SHA-1) UUID of
  // its text form in foreignNamespace, in the byte order of the UUID.
  vorn::Guid foreignObjectGuid(const vorn::SID& sid) const;

  // ---- credential caches and delegation (adagent_ccache, adagent_delegation)
  // The cache name for new credentials of uid when the caller names none:
  // with "krb5.cache.file.name.compat" on (the default), the type's default
  // name unless a cache of that name already holds credentials, then (and
  // with the switch off) getUserCCacheName's name.
  std::string userCCacheName(krb5_context ctx, uid_t uid);
  // Service credentials of user to targetService (a principal name) into
  // creds (the caller frees their contents), asked with the user's S4U2Self
  // ticket as evidence. Throws KerberosException; a refusal of the KDC's
  // reads "while getting s4u proxy credentials: ...".
  void getS4U2Proxy(vorn::ADObject& user, const std::string& targetService, krb5_creds* creds);
  // Fills the client (machinePrincipal) and the server ("<service>/<user
  // principal>") of request credentials under ctx and returns that service
  // name; the caller frees the credentials' contents.
  std::string setupPrevalidationCreds(krb5_context ctx, const std::string& userPrincipal, krb5_creds* creds);
  // The encoded service ticket of the user's prevalidation principal, which
  // the KDC encrypts with the user's own key. vorn::NotFoundException when
  // the principal does not exist, else KerberosException.
  std::string getUserServiceTicket(vorn::ADObject& user);
  // Refreshes the cached prevalidation tickets of every allowed user and
  // clears those of users who left the list; per-user failures are logged.
  void updateUserServiceTickets();
  // Returns when password decrypts the user's cached prevalidation ticket;
  // BaseException 1033 without a ticket, 1030 for a wrong password, else
  // KerberosException. userName only names the user in messages.
  void validateUserServiceTicket(const std::string& userName, const std::string& password, vorn::ADObject& user);

  // ---- user authentication (base/aduserauth, base/aduserauth_pac)
  // The password logon of the user (found by the caller) with name and
  // password: initial credentials into creds (the caller frees them), the
  // anti-spoofing test, the PAC and the saved key. Answers a handle to the
  // same object body. Throws BaseException 1001, 1012, 1019, 1030, the
  // account conditions of a revoked account, 1042, or KerberosException.
  vorn::ADObject getPlainTextUser(const std::string& name, const std::string& password, vorn::ADObject& user,
                                  krb5_creds* creds);
  // The user of an AP-REQ (bare or in a SPNEGO token) for service on this
  // host, updated from the ticket's PAC; an empty handle when the directory
  // does not know the client. reply (may be null) receives the AP-REP when
  // the client asked for mutual authentication; the caller frees it with
  // krb5_free_data_contents. Throws vorn::SystemException "error decoding
  // kerberos request" for a ticket that cannot be read (replays included),
  // KerberosException, vorn::IOException or vorn::FipsNonCompliantException.
  vorn::ADObject getKerberosUser(const krb5_data& token, const std::string& service, krb5_data* reply);
  // The user of an NTLM logon of name in NTLM domain (may be empty),
  // updated from the NETLOGON validation information (may be empty; bytes
  // that do not decode leave the user as found). Throws BaseException 1008.
  vorn::ADObject getNTLMUser(const std::string& name, const std::string& domain, const std::string& validation);
  // The NTLM logon's update of the user from the validation information:
  // bytes that do not decode leave the user as it was (logged).
  void updateUserFromValidationInfo(vorn::ADObject& user, const std::string& validation, int* cacheOps);
  // Asks the DC to validate the PAC by the validation mode unless
  // options.SkipValidation, then updateUserFromPAC. Throws BaseException
  // 1042 in mode "enforced" when the DC refuses or cannot be asked.
  void validatePACAndUpdateUser(vorn::ADObject& user, const PacInfo& info, const vorn::PacUpdateOptions& options,
                                int* cacheOps);
  // Applies the PAC to the user (groups, password times, description of a
  // foreign user, system rights, ticket expiry); with bit 0x2 of *cacheOps
  // the changed attributes go to dcCache. Never throws a VORNException.
  void updateUserFromPAC(vorn::ADObject& user, const PacInfo& info, bool justUpdate, bool updateGroups,
                         bool updateGroupsPkinit, int32_t tktExpTimeOp, int32_t tktExpTime, int* cacheOps);
  // Derives the key of enctype from password and salt (empty: asked of the
  // KDC or calculated; none for enctype 23) and keeps it encrypted, when
  // force or saveUserAuthInfoRequired. Throws KerberosException for a
  // principal that does not parse.
  void saveUserAuthInfo(const std::string& principal, int enctype, const std::string& password,
                        const std::string& salt, bool force);
  // Keeps the keys of every configured enctype that has none yet for the
  // user, whatever the configuration says.
  void saveUserAuthInfoDisconnected(vorn::ADObject& user, const std::string& password);
  // Changes the password of the user named name from oldPassword to
  // newPassword through kpasswd, then logs on with the new one into creds
  // (the caller frees them). Answers the refreshed user object. Throws
  // KerberosException (old password refused) or BaseException 1013, 1014.
  vorn::ADObject changeUserPassword(const std::string& name, const std::string& newPassword,
                                    const std::string& oldPassword, krb5_creds* creds);
  // Serialises the use of the replay cache, from getting it to the end of
  // reading an AP-REQ.
  vorn::Mutex replayCacheMutex;
  // The saved keys by masked (principal, enctype), see saveUserAuthInfo.
  std::map<std::string, vorn::SecretStore> authInfo GUARDED_BY(authInfoMutex);

  // ---- lookups by SID, GUID, DN and attribute
  // One object of category whose attribute holds value: through dc (may be
  // null) first, else found in the global catalog (gc, may be null) and read
  // in full through its own domain's binding; attributes null: the
  // category's list. An empty handle when none; checkBlocked: an object of a
  // blocked domain found through the GC throws BaseException 1036.
  vorn::ADObject findbyAttr(VARedarBinding* dc, VARedarBinding* gc, const std::string& category,
                            const std::string& attribute, const std::string& value, bool unixOnly, int* cacheOps,
                            const char** attributes, bool checkBlocked);
  // The object of a SID: directly in its domain, else by sIDHistory, else
  // a foreign object for a SID of a one-way trust. An empty handle when
  // none (at once for a SID of revision 99).
  virtual vorn::ADObject find(const vorn::SID& sid, const char** attributes, int* cacheOps);
  // The object with that objectGUID, from the object cache while it is
  // fresh by cacheOps (0x41: from the cache alone), else refreshed from its
  // own domain; an empty handle when there is none.
  virtual vorn::ADObject find(const vorn::Guid& guid, const char** attributes, int* cacheOps);
  // The object of a DN ("<SID=" and "<GUID=" forms go to those finders; a
  // "<GUID=...>;DN" marker is read by its GUID part in the DN's domain). A
  // DN without "DC=" and "/" throws vorn::BadDataException; an unknown
  // domain answers an empty handle.
  virtual vorn::ADObject find(const std::string& dn, const char** attributes, int* cacheOps);
  // A base fetch of dn from the joined domain's DC that follows an object
  // missing there through the GC to its own domain.
  vorn::ADObject findSpecialDN(const std::string& dn, const char** attributes, int* cacheOps);
  // A subtree search of the global catalog, or of the joined domain's DC
  // when the GC cannot be reached; the result is recorded as a search marker
  // in the GC object cache.
  vorn::ADObjectList searchGCorDC(const std::string& filter, const std::string& base, const char** gcAttributes,
                                  const char** dcAttributes, int* cacheOps);
  // With checkBlocked: the object's domain is refused by the domain filter
  // (message: why). False without checkBlocked.
  bool isBlockedObject(bool checkBlocked, const std::string& value, vorn::ADObject& object, std::string& message);
  // The "<GUID=" + 32 hex + ">" part of an extended DN that begins with "<"
  // and holds a ";"; any other DN unchanged. vorn::BadDataException when the
  // leading part is no GUID.
  static std::string extendedDNGuidPart(const std::string& dn);

  // ---- lookups by name and principal
  // The object of category that a user-supplied name names, trying each of
  // its forms in its own domain through that domain's DC and the GC; an
  // empty handle when none. Throws BaseException 1036 when nothing was found
  // and the name was refused.
  vorn::ADObject findObject(const std::string& name, const std::string& category, bool unixOnly, int* cacheOps);
  vorn::ADObject findObject(vorn::ADNames& names, const std::string& category, bool unixOnly, int* cacheOps);
  // The object with that DN when its category matches ("user" accepts
  // "Person" and "Computer"); unixOnly: only one with UNIX data.
  vorn::ADObject findByName(const std::string& category, const std::string& dn, bool unixOnly, int* cacheOps);
  // A user (or computer, "kelvard.user.computers") by any name form; an
  // empty object when the lookup failed; refusals (1036) pass.
  vorn::ADObject findPrincipal(const std::string& name, bool unixOnly, int* cacheOps);

  // ---- password set by an administrator (adagent_setpwd)
  // Sets the password of the user userName names (any form getKerberosName
  // takes) with the administrator's ticket-granting ticket in adminCCache,
  // then reads the user again, checks the new password with the KDC,
  // recomputes the password times and forgets the user's saved key of the
  // new ticket's enctype. Returns the user as read again. Throws
  // BaseException 1008 for an unknown user, 1013 when the policy refuses the
  // password, 1014 when the set is rejected as modified, KerberosException
  // for other failures of the set; a failed check afterwards is only logged.
  vorn::ADObject setUserPassword(const std::string& userName, const std::string& newPassword,
                                 krb5_ccache adminCCache);
  // The same with the administrator's name and password, whose credentials
  // are held in a private in-memory cache for the call. BaseException 1001
  // "Administrator name or password is incorrect" when they are refused.
  vorn::ADObject setUserPassword(const std::string& userName, const std::string& newPassword,
                                 const std::string& adminName, const std::string& adminPassword);

  // ---- the host's computer object
  // The host's computer object through binding (null: the DC binding), by
  // its remembered GUID or by the machine account name; useCache: read the
  // object cache. Throws BaseException 1027 "Unable to fetch our computer
  // object from AD: %s" when it cannot be found.
  vorn::ADObject findComputer(Binding* binding, bool useCache);
  // Refreshes the stored computer GUID, domain SID and zone, switching the
  // zone when the computer names another. Never throws a VORNException.
  void searchAndStoreGUID();
  // Records the current DC, connector and sites (null: leave) on the
  // computer object; false only when not connected.
  bool updateInfo2ComputerObject(const std::string* currentDC, const std::string* connector,
                                 const std::string* preferredSite, const std::string* subnetSite);

  // ---- machine Kerberos credentials (adagent_machine)
  // True when the Kerberos time of day has passed machineTgtTime (read
  // under machineCredMutex).
  bool isTGTStale() EXCLUDES(machineCredMutex);
  // The Kerberos library's time of day; KerberosException "getting TOD: ..."
  // on failure.
  int32_t kerberosTimeOfDay();
  // The key version of the ticket in creds; KerberosException
  // "kvnoFromCreds:..." when the ticket cannot be decoded.
  int32_t kvnoFromCreds(krb5_creds* creds);
  // The salt the KDC announces for the user's Kerberos principal; empty
  // when it gives none. A name the library cannot parse throws
  // KerberosException "krb5_parse_name:...".
  std::string getUserKDCSalt(vorn::ADObject& user);
  // Hands the new machine password to Samba when it shares the machine
  // account; never fails.
  void sambaSync(const std::string& password);
  // Binds to the joined domain as the machine account with the default
  // machine password (the pre-Windows-2000 name, lower case, at most 14
  // characters): creds receive credentials for the password-change service,
  // binding the new connected binding. KerberosException "resetPassword: ..."
  // when the account refuses the password; BaseException 1027 when
  // "kelvard.krb5.machine.password.reset.default" is off.
  void krbResetBind(boost::shared_ptr<ADBinding>& binding, krb5_creds* creds) REQUIRES(pwdChangeMutex);
  // The default machine password may be tried
  // ("kelvard.krb5.machine.password.reset.default", default on).
  static bool defaultMachinePasswordAllowed();

  // ---- machine password change (adagent_pwdchange)
  enum PwdChangeState : int32_t {
    PWD_CHANGE_IDLE = 0,
    PWD_CHANGE_START = 1,
    PWD_CHANGE_CHANGE = 2,
    PWD_CHANGE_VERIFY = 3,
    PWD_CHANGE_KEYTAB = 4,
    PWD_CHANGE_POST = 5
  };
  enum PwdChangeStatus : int32_t {
    PWD_STATUS_NONE = 0,
    PWD_STATUS_IN_PROGRESS = 1,
    PWD_STATUS_SUCCESS = 2,
    PWD_STATUS_START_FAILED = 3,
    PWD_STATUS_CHANGE_FAILED = 4,
    PWD_STATUS_VERIFY_FAILED = 5,
    PWD_STATUS_KEYTAB_FAILED = 6,
    PWD_STATUS_UNKNOWN = 7
  };
  // Changes the machine password to password in the caller's thread; the
  // run's failures pass to the caller. BaseException 1039 "Password change
  // is in progress" while a change (or its verification retry) is pending;
  // 1039 "Password change verification is in progress" when a failed
  // verification was rescheduled on "bg-MAIN".
  void changePassword(const std::string& password, bool useKrbCache);
  // The retry event's entry: runs the pending change again; never throws.
  void pwdChangeRetry();
  // "Last Password Change Attempt: <time> Status: <text>", or "No password
  // change attempt since last adagent restart"; read under pwdChangeMutex.
  std::string pwdChangeStatusReport() EXCLUDES(pwdChangeMutex);
  // The status of the last password change (PWD_STATUS_...), read under
  // pwdChangeMutex.
  int32_t pwdChangeStatus() EXCLUDES(pwdChangeMutex);
  // The key version the last password change gave the machine account (0
  // before one), read under pwdChangeMutex.
  int32_t pwdChangeKvno() EXCLUDES(pwdChangeMutex);
  // Pins (for the calling thread) the kpasswd server of domain; never fails.
  void setKPasswdServer(const std::string& domain);
  // Removes every pin of the calling thread.
  void resetKPasswdServer();
  static std::string pwdChangeStatusText(int32_t status);
  static std::string pwdChangeStateName(int32_t state);
  // The status that records a run failed in state.
  static int32_t pwdChangeStateCode(int32_t state);
  // Called with "Start", "Change", "Verify", "Keytab", "Keytab test" or
  // "Post" as each step begins while one stands in the slot (the hook may
  // throw to fail the step); nothing there (or an empty one): no call.
  typedef std::function<void(const char* step)> PwdChangeStepHook;
  static const vorn::EnvSlot<PwdChangeStepHook> PWD_CHANGE_STEP_HOOK;
  // The steps of a run; the caller holds pwdChangeMutex.
  void pwdChangeFSM() REQUIRES(pwdChangeMutex);
  void pwdChangeStart() REQUIRES(pwdChangeMutex);
  void pwdChange() REQUIRES(pwdChangeMutex);
  void pwdChangeVerify() REQUIRES(pwdChangeMutex);
  void pwdChangeKeytab() REQUIRES(pwdChangeMutex);
  void pwdChangePost() REQUIRES(pwdChangeMutex);
  bool pwdChangeReschedule() REQUIRES(pwdChangeMutex);
  void pwdChangeSetup(const std::string& password, bool useKrbCache) REQUIRES(pwdChangeMutex);
  // Ends the run with status; a final verification failure first makes
  // sure the keytab still gets a ticket (see pwdChangeKeepKeytabUsable).
  void pwdChangeFinish(int32_t status) REQUIRES(pwdChangeMutex);
  // After kpasswd took the password but its verification failed for good:
  // when the keytab no longer gets a TGT, writes the new password's keys
  // with the account's current key version. Never throws.
  void pwdChangeKeepKeytabUsable() REQUIRES(pwdChangeMutex);

  // ---- domains, functional level and user lists
  // Turns a domain (NTLM or AD name; empty: the joined one) into its NTLM
  // name in place and its AD name in *adDomain (may be null); an unknown
  // domain stays as given with an empty AD name. checkBlocked: a refused
  // domain throws BaseException 1036 "Domain is blocked: %s".
  void parseDomain(std::string& domain, std::string* adDomain, bool checkBlocked);
  // A plain account name prefixed with its domain's NTLM name and the first
  // name separator; any other name unchanged. Refusals throw 1036.
  std::string qualifyUserName(const std::string& name, const std::string& domain);
  // The domain (empty: the joined one) runs below the Windows Server 2008
  // functional level: from the agent's binding when there is an agent,
  // else read once from a DC's root DSE and cached for the process. An
  // unknown level answers false. Works with or without an agent.
  static bool DomainLevelIsPreW2K8(const std::string& domain);
  // The functional level the domain's binding learnt at its connect; -1
  // when there is no binding.
  virtual int getDomainLevel(const std::string& domain);
  // The users of the names and the members of the groups into set; names
  // that cannot be found or fail are logged and skipped.
  void getUsersAndGroups(const std::vector<std::string>& users, const std::vector<std::string>& groups,
                         vorn::ADObjectSetImpl& set, const std::string& operation);
  // The users the four lists (configuration keys) allow and do not deny;
  // "all@zone" among the allowed groups stands for every user of the zone.
  void getAllowedUsers(vorn::ADObjectSetImpl& set, const std::string& allowUsersKey,
                       const std::string& allowGroupsKey, const std::string& denyUsersKey,
                       const std::string& denyGroupsKey, const std::string& operation);
  // Every user of the zone's enumeration.
  void getAllZoneUsers(vorn::ADObjectSetImpl& set);
  // The binding kept for the domain (upper-cased), or null; makes none.
  VARedarBinding* findBinding(const std::string& domain);
  // Closes the binding kept under exactly that key; it stays in the table.
  void closeBinding(const std::string& domain);
  // The socket address of the server that the domain's binding (upper-
  // cased key) is connected to; all zero without a binding or when asking
  // fails.
  struct sockaddr_in getBindingInfo(const std::string& domain);
  // A copy of the domain information list (one object per domain of the
  // forest and its trusts: "cn" the domain, its SID), taken under
  // domainInfoMutex; empty before the list is loaded.
  virtual boost::shared_ptr<std::list<vorn::ADObject>> getDomainInfoList();
  // Started, and the domain controller's binding exists and is not in
  // disconnected mode (the DNS test of isConnected aside).
  virtual bool isDCBindingConnected();
  // heading and the domain information list, as text.
  std::string dumpDomainInfo(const std::string& heading);
  // The binding table and the NETLOGON secure channel, as text.
  std::string dumpInternals();

  // ---- name parsing and the NTLM and UPN block lists
  // The UPN suffix is refused ("kelvard.excluded.upn.suffixes" wins over
  // "kelvard.included.upn.suffixes").
  bool isUpnBlocked(const std::string& suffix);
  // The NTLM domain is refused; the joined domain's NTLM name never is.
  bool isNtlmBlocked(const std::string& domain);
  // An entry of "pam.ntlm.auth.domains", upper-cased, equals domain.
  bool inNtlmAuthList(const std::string& domain);
  // Splits name at the last "@" whose suffix is a known domain or
  // alternate UPN suffix; false (name = whole name, domain untouched) when
  // none. checkBlocked: refused suffixes and domains throw 1036.
  virtual bool splitUserPrincipal(const std::string& upn, std::string& name, std::string& domain,
                                  bool checkBlocked);
  // Splits name at the first name separator whose prefix names a domain:
  // user, the prefix's NTLM name and its AD domain. checkBlocked: refused
  // domains throw 1036.
  bool splitNtlmName(const std::string& name, std::string& user, std::string& prefix, std::string& domain,
                     bool checkBlocked);
  // Replaces name by its user part and sets domain from a DN, a UPN or an
  // NTLM name; never refuses.
  virtual void parseName(std::string& name, std::string& domain);
  // The user part and domain of name (the joined domain when it has none);
  // true when the name carried a domain of its own that is not merely an
  // alternate UPN suffix.
  bool crackName(const std::string& name, std::string& user, std::string& domain);

  // ---- FIPS and the adopted machine cache
  // FIPS set-up of the agent's context: with FIPS mode on and
  // "kelvard.krb5.keytab.clean.nonfips.enctypes" true, a clone of the
  // context is configured for FIPS (adagent_machine).
  void configureFips();
  // Adopts the credential cache ccacheName as the agent's machine
  // credentials: ccacheName and machinePrincipal (the cache's principal) are
  // set first, then hasMachineCreds and machineTgtTime (the TGT's end time).
  // Throws KerberosException; -1 "<name> does not contain a valid TGT" when
  // the cache holds no valid TGT. Called before other threads use the agent.
  void setMachineCCache(const std::string& ccacheName);
  // ---- the domain info map (adagent_domaininfo)
  // The domain is in the map or has Kerberos SRV records; every domain
  // before start-up completes. checkBlocked: a domain the DC locator's
  // filter refuses throws BaseException 1036 "domain name is blocked: %s".
  bool isKnownDomain(const std::string& domain, bool checkBlocked);
  // Not blocked and "_kerberos._tcp.<domain>" has SRV records.
  bool isDNSKnownDomain(const std::string& domain);
  // 0 the joined domain or a domain of the local forest, 1 a foreign
  // domain of the map, 2 unknown (empty or not in the map).
  int isForeignDomain(const std::string& domain);
  // The domain of the SID is not a domain of the local forest.
  bool isForeignSid(const vorn::SID& sid) { return isForeignDomain(domainFromSID(sid)) != 0; }
  // The domain owning the SID: the joined one for well-known SIDs, else the
  // map's, else the domain of the GC object carrying it; "" when none.
  std::string domainFromSID(const vorn::SID& sid);
  // hasTrustDirection of the SID's domain; def when it has none.
  bool isOutBoundTrustSid(const vorn::SID& sid, bool def);
  // The DC locator's preferred site of domain, also stored in the entry's
  // "_SITE" when not empty.
  std::string setDomainSite(const std::string& domain, vorn::ADObject& entry, const std::string& label);
  // Hands the map's domains and sites and the alternate UPN suffixes to the
  // Kerberos configuration writer; vorn::TryAgainException before start-up
  // completes.
  void updateKrb5ConfWithDomains();
  // The domain name of an entry: of its DN for a domain head, else its cn
  // upper-cased.
  static std::string entryDomainName(vorn::ADObject& entry);
  // ---- trust rules, NTLM names and discovery (adagent_domaininfo)
  // With "kelvard.ldap.trust.local.domain.only" on: the map becomes the
  // joined domain alone (state 2) and the answer is true.
  bool trustLocalDomainOnly();
  // The trust object (of list) is to be left out: empty, disabled, within
  // the forest with its domain head listed, external and held by another
  // domain, of an unsupported type, or neither in the NTLM list nor in DNS.
  bool skipDomainOrTrust(const std::string& name, vorn::ADObject& trust, std::list<vorn::ADObject>& list);
  // An entry of list has that domain name (domain heads only with the flag).
  static bool isInDomainList(const std::string& name, std::list<vorn::ADObject>& list, bool domainDnsOnly);
  // At least two entries of list have that domain name.
  static bool isDuplicateEntry(const std::string& name, std::list<vorn::ADObject>& list);
  // Adds the NTLM names of the crossRef objects of the domain's forest to
  // the NTLM domain map, searched through binding (null: the agent's
  // caching binding to the joined domain). Search failures pass.
  void addDomainListToForestNTLMMap(const std::string& domain, Binding* binding);
  // Sets "nETBIOSName" of every entry whose NTLM name can be found and adds
  // the pairs to the NTLM domain map.
  void chkNtlmDomainNames(std::list<vorn::ADObject>& list, const char** attributes);
  // Removes and returns the first entry of list with that domain name; a
  // new empty object when there is none.
  static vorn::ADObject takeFromDomainList(const std::string& name, std::list<vorn::ADObject>& list);

  // The user is a member of one of groups (kind 0 UNIX names, 1 Windows
  // names, any other either): internalValidateUserGroup with the primary-GID
  // shortcut allowed.
  virtual bool validateUserGroup(vorn::ADObject& user, const std::vector<std::string>& groups, int kind,
                                 int* cacheOps);
  // heading and a domain information list as text.
  std::string formatDomainList(const std::string& heading, const boost::shared_ptr<std::list<vorn::ADObject>>& list);

  // ---- alternate UPN suffixes (adagent_altupn)
  // 0x1 a suffix of the local forest, 0x2 of another forest, 0 none; with
  // fill, list (may be null) receives the owning forests' keys.
  int resolveUPNSuffix(const std::string& suffix, std::vector<std::string>* list, bool fill);
  // resolveUPNSuffix without the list.
  int isKnownUPNSuffix(const std::string& suffix);
  // Replaces the map by the "altupn" setting; an empty setting keeps it.
  void loadAltUPNFromFile();
  // Stores the map as the "altupn" setting.
  void writeAltUPNToFile();
  // The local forest's suffixes from its partitions container; false when
  // the directory could not be read.
  bool fetchAltUPN4LocalForest(std::list<std::string>& list);
  // Replaces the local forest's entry by a fresh read; false when it failed.
  bool updateAltUPN4LocalForest();
  // updateAltUPN4LocalForest, then the setting when it succeeded.
  void updateLocalAltUPNAndVoru();
  // Rebuilds the map from the local forest and the forest trust information
  // of the trusted domains and stores it (connected only).
  void updateAltUPNSuffixList();
  // The foreign objects of one-way trusts. removeForeignObject drops the
  // cached foreign object of sid (never a real object); getForeignObject
  // answers the cached foreign object, a cached real object holding sid in
  // its sIDHistory, or makeForeignObject (attributes are not consulted).
  // Both log on "base.adagent.user".
  void removeForeignObject(const vorn::SID& sid);
  vorn::ADObject getForeignObject(const vorn::SID& sid, const char** attributes, int* cacheOps);
  // A new user object of a domain reached by a one-way trust only, known
  // by its sAMAccountName: DN "CN=Foreign User,CN=One Way Trust," + the
  // domain's DN, a random GUID, marked fake; kept in dcCache with 0x2. An
  // empty object without dcBinding.
  virtual vorn::ADObject getForeignUser(const std::string& name, const std::string& domain, int* cacheOps);
  // Fills the domain info map: from the trusts cache when the map is empty
  // and the cache reads back whole (false), else by discovery (true when it
  // had no failures). vorn::TryAgainException when discovery cannot be
  // completed or its result is refused; the map is then unchanged.
  bool updateDomainInfoMap();

 protected:
  // A stand-in agent: every member empty, no context, nothing made.
  ADAgent();

  // ---- members, by their names in the agent's design; the stand-in agent of
  // the tests sets and reads these.
  std::string joinedDomain;  // upper case; empty: not joined
  vorn::SID domainSid;
  std::string forestName;
  std::string configurationNC;
  std::unique_ptr<KerberosContext> krbContext;  // null only in a stand-in agent
  VARedarBinding* dcBinding = nullptr;
  VARedarBinding* gcBinding = nullptr;
  int64_t machineTgtTime GUARDED_BY(machineCredMutex) = 0;
  std::string site;
  std::map<std::string, VARedarBinding*> bindings GUARDED_BY(bindingsMutex);  // owned
  vorn::Mutex bindingsMutex;
  vorn::Mutex domainInfoMutex;
  vorn::Mutex altUpnMutex;
  vorn::Mutex machineCredMutex;
  bool starting = false;
  bool started = false;
  bool postStarting = false;
  bool hasMachineCreds GUARDED_BY(machineCredMutex) = false;
  std::string zoneGuid;
  vorn::NtlmDomainMap* ntlmDomainMap = nullptr;  // owned
  std::string machinePrincipal;
  std::string ccacheName;
  boost::shared_ptr<std::list<vorn::ADObject>> domainInfoList GUARDED_BY(domainInfoMutex);
  int32_t domainInfoState GUARDED_BY(domainInfoMutex) = 0;
  bool shuttingDown = false;
  bool machineIdentity = false;
  time_t createdTime = 0;
  bool reacquireTGT GUARDED_BY(machineCredMutex) = false;
  vorn::Guid machineGuid;
  VornCache* dcCache = nullptr;  // not owned
  VornCache* gcCache = nullptr;  // not owned

  // Forest name to its alternate UPN suffixes, in the order found.
  std::map<std::string, std::list<std::string>> altUpnMap GUARDED_BY(altUpnMutex);

 private:
  ADAgent(const ADAgent&) = delete;
  ADAgent& operator=(const ADAgent&) = delete;

  // A copy of the binding table, so that a maintenance pass never blocks the
  // lookups; bindings added meanwhile are handled by the next pass.
  std::map<std::string, VARedarBinding*> bindingTableCopy() EXCLUDES(bindingsMutex);

  // ---- members, by their names in the agent's design, that only the
  // agent's own units touch.
  vorn::Mutex domainInfoUpdateMutex;  // held for a whole updateDomainInfoMap
  vorn::Mutex pwdChangeMutex ACQUIRED_BEFORE(machineCredMutex);
  vorn::Mutex authInfoMutex;

  // The object's own handle of logger(); empty in a stand-in agent, which a
  // test may destroy at exit, after the logger table is gone.
  vorn::LoggerPtr m_logger;

  int32_t machineTgtLifetime = 0;
  // The namespace of the foreign objects' name-based GUIDs.
  vorn::Guid foreignNamespace;
  std::string authInfoMask;  // 256 random bytes
  // Made with the agent, lifetime "kelvard.transient.cred.expiration";
  // null in a stand-in agent (getCredStore).
  CredStore* credStore = nullptr;  // owned

  // The password-change record; readers take pwdChangeMutex through the
  // accessors above.
  time_t pwdChangeTime GUARDED_BY(pwdChangeMutex) = 0;
  int32_t pwdChangeState GUARDED_BY(pwdChangeMutex) = PWD_CHANGE_IDLE;
  int32_t m_pwdChangeStatus GUARDED_BY(pwdChangeMutex) = PWD_STATUS_NONE;
  std::string newPassword GUARDED_BY(pwdChangeMutex);  // wiped when the change ends
  bool useKrbCache GUARDED_BY(pwdChangeMutex) = false;
  // pwdChangeContext's owner.
  KerberosContextHolder pwdChangeContextHolder GUARDED_BY(pwdChangeMutex);
  // Owned, under pwdChangeContext.
  krb5_creds* pwdChangeCreds GUARDED_BY(pwdChangeMutex) = nullptr;
  int32_t verifyRetries GUARDED_BY(pwdChangeMutex) = 0;
  int32_t verifyInterval GUARDED_BY(pwdChangeMutex) = 0;
  int32_t newKvno GUARDED_BY(pwdChangeMutex) = 0;
  bool inForeground GUARDED_BY(pwdChangeMutex) = false;
  // The Change step's kpasswd call threw.
  bool pwdChangeKerberosFailed GUARDED_BY(pwdChangeMutex) = false;
  // The password change's private Kerberos context, set by the password
  // change before it calls krbCacheBind; not owned here. Null: krbCacheBind
  // works on a private clone of krbContext.
  krb5_context pwdChangeContext GUARDED_BY(pwdChangeMutex) = nullptr;
  vorn::ADObject pwdChangeComputer GUARDED_BY(pwdChangeMutex){static_cast<vorn::ADObjectImpl*>(nullptr)};
};

// The "altupn" setting's text ("forest=suffix" lines) into map, as
// ADAgent::loadAltUPNFromFile reads it; lines that are not two DNS names
// are left out (WARN).
void parseAltUPNText(const std::string& text, std::map<std::string, std::list<std::string>>& map);

// The trusts cache (the "trusts" setting): one line per entry of the
// domain info map. trustsCacheText builds the text that WriteTrustsCache
// stores; parseTrustsCache appends the entries of a text to list and is
// true when list is then non-empty and every line was good, as
// ReadTrustsCache is for the stored text.
std::string trustsCacheText(std::list<vorn::ADObject>& list);
void WriteTrustsCache(std::list<vorn::ADObject>& list);
bool parseTrustsCache(const std::string& text, std::list<vorn::ADObject>& list);
bool ReadTrustsCache(std::list<vorn::ADObject>& list);
// Logs message, extra and the list at DEBUG on "base.adagent.domaininfo";
// nothing when that logger is above DEBUG.
void DumpDomainList(const std::string& message, const std::string& extra,
                    const boost::shared_ptr<std::list<vorn::ADObject>>& list);

// The caching binding of a domain on the existing agent (null without one);
// *usn, when given, is set to 0. Never creates the agent.
VARedarBinding* getAgentBinding(const std::string& domain, int unused, int64_t* usn);

// The user's S4U2Self credentials to the machine account, asked with the
// machine credentials of the cache machineCCacheName under ctx; *creds is
// new, freed by the caller with krb5_free_creds. Throws KerberosException.
void getS4Ucred(vorn::ADObject& user, krb5_context ctx, const std::string& machineCCacheName, krb5_creds** creds);
// The logger of the agent's work for users ("base.adagent.user").
const vorn::LoggerPtr& agentUserLogger();
// Throws the KerberosException of a failed library call made at file:line:
// step + ":" + the library's text of code, at most 511 characters.
[[noreturn]] void throwAgentKerberos(krb5_error_code code, const std::string& step, const char* file, int line);

// The timed-event callback of the ageing pass; silent without an agent.
extern "C" void TimeWorkerAgeBindings(void* argument);

// Builds and starts the agent of a command-line tool from its connected
// binding: the tool's settings go into the in-memory configuration, the
// object cache is off, the agent acts with ccacheName. Rethrows a
// VORNException of the creation after logging it.
void CreateCLIAgent(ADBind& binding, const std::string& zoneName, const std::string& zoneGuid,
                    const std::string& schemaName, const std::string& ccacheName);

namespace vorn {

// The candidate forms of one user-supplied account name, worked out once by
// the constructor: a DN, a GUID or SID form, a service principal, a
// canonical name, an NTLM name, a UPN (with its SAMDOM, ALTUPN or MIT
// readings) or a plain account name, each with the domain to look it up in.
// A refusal by the UPN, NTLM or domain block lists never leaves the
// constructor: it becomes the pending blockedReason (or the blockedReason of
// the form added after it). Without an agent a name has no form. Built on
// the caller's stack for one lookup; holds no lock.
class ADNames {
 public:
  typedef std::vector<ADNameFormPtr> FormList;
  typedef FormList::const_iterator const_iterator;

  ADNames(ADAgent* agent, const std::string& name);
  virtual ~ADNames();

  const_iterator begin() const { return forms.begin(); }
  const_iterator end() const { return forms.end(); }
  // The first form of type, or end().
  const_iterator find(ADNameType type) const;
  // True with the pending refusal text in reason; false leaves it alone.
  bool getBlockedReason(std::string& reason) const;
  // "ADNames: " + name, then one line per form ("name: N type=T domain=D",
  // " (blocked)" for a refused form), or " Unknown!" and a line feed.
  std::string toString() const;
  // The text of a name type ("<Not Implemented>" for other values).
  static std::string typeName(int type);

  ADAgent* agent;  // not owned; may be null
  std::string name;
  bool resolved = false;
  FormList forms;
  std::string blockedReason;

 private:
  ADNames(const ADNames&) = delete;
  ADNames& operator=(const ADNames&) = delete;

  bool parseDN();
  bool parseSPN();
  bool parseCanonical();
  bool parseNTLM();
  bool parseUPN();
  bool parseSAM();
  void addName(ADNameType type, const std::string& formName, const std::string& domain);
  std::string joinedDomain() const;
  bool isKnownDomain(const std::string& domain);
  void recordBlocked(const std::exception& error);
  bool isServiceAllowed(const std::string& serviceClass) const;
};

}  // namespace vorn

// The process-wide agent, or null: the one standing in the slot AD_AGENT,
// else the one the program made. When there is neither and create is set,
// a new one is built (ADAgent (machineIdentity)) and kept; a constructor's
// failure stores nothing and passes. Takes no lock: the agent is made once,
// before other threads ask. Library callers pass (false, true).
ADAgent* getADAgent(bool create, bool machineIdentity);
extern const vorn::EnvSlot<ADAgent> AD_AGENT;

// The Kerberos principal name a user asks the KDC under (the configured
// sAMAccountName or UPN form, or the user's Kerberos mapping), also stored
// in the user's "_KerberosName"; user empty: looked up by name. Throws
// BaseException 1008 for no name and no object, and for an unknown user.
std::string getKerberosName(const std::string& name, vorn::ADObject& user);

// The user (looked up by name) is a member of one of groups; kind 0 UNIX,
// 1 Windows, 2 either. False for an unknown user and without an agent.
bool isUserInGroups(const std::string& user, const std::list<std::string>& groups, int kind, int cacheFlags);

// The host's up-time as "/usr/bin/uptime" prints it (the text between "up"
// and the "," before the user count); the whole output when it has no such
// part, "" when the program cannot be run.
std::string GetComputerUpTime();
// The cut GetComputerUpTime makes of the program's output.
std::string cutComputerUpTime(const std::string& output);

// The names of the uids that own entries of /proc (GetUserNameByUid; uids
// without a name are left out). agent is not used.
std::set<std::string> getCurrentUserNames(ADAgent* agent);

#endif  // JUVO_BASE_INCLUDE_ADAGENT_H_
