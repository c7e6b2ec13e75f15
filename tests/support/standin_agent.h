// The one stand-in agent of the tests, benches and fuzz targets: an ADAgent
// that a test configures rather than derives from. Every question of the
// lower layers that a test answers has a setter taking the answer (a value
// or a function); what the test leaves unset is ADAgent's own answer. The
// agent's state that tests set (the joined domain, its SID, site, the two
// main bindings and caches, the domain information list, ...) has setters
// too, and what the agent's own work leaves there that ADAgent has no
// accessor for has readers: the stand-in is the tests' one door to the
// agent's state. The stand-in is the process's agent in a test's
// environment between install(env) and uninstall() (or its end).
//
//   standin_agent::StandInAgent agent;
//   agent.setJoinedDomain("SAMDOM.TEST");
//   agent.setBinding("SAMDOM.TEST", &binding);
//   agent.onFindByDn([&](const std::string& dn, const char**, int*) { return objects.at(dn); });
//   agent.install(env);
//
// Only juvo headers and the test environment (named from the source root)
// are included, so that the benches and fuzz targets, which name it
// "tests/support/standin_agent.h" from the source root, reach it as the
// tests do ("support/standin_agent.h").
#ifndef TESTS_SUPPORT_STANDIN_AGENT_H_
#define TESTS_SUPPORT_STANDIN_AGENT_H_

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/lumo/adobject.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/thread_annotations.h"
#include "tests/support/env_testing.h"

namespace standin_agent {

class StandInAgent : public ADAgent {
 public:
  // A stand-in: every member empty, no Kerberos context, nothing made.
  StandInAgent() {}
  // A real agent (ADAgent (machineIdentity)) whose answers a test may still
  // set.
  explicit StandInAgent(bool machineIdentity) : ADAgent(machineIdentity) {}
  // Leaves the process's agent place when it still holds it. The bindings
  // and caches given to the setters stay the test's.
  ~StandInAgent() override { uninstall(); }
  StandInAgent(const StandInAgent&) = delete;
  StandInAgent& operator=(const StandInAgent&) = delete;

  // ---- the process's agent: the only place where a test's agent is put
  // in env's agent slot and taken out again (only while it still stands
  // there).
  void install(env_testing::TestEnv& env) {
    m_env = &env;
    env.put(AD_AGENT, this);
  }
  void uninstall() {
    if (m_env != nullptr && AD_AGENT.get() == this) m_env->put(AD_AGENT, nullptr);
    m_env = nullptr;
  }

  // ---- the agent's state
  void setJoinedDomain(const std::string& domain) { joinedDomain = domain; }
  void setForestName(const std::string& forest) { forestName = forest; }
  void setDomainSid(const vorn::SID& sid) { domainSid = sid; }
  void setSite(const std::string& name) { site = name; }
  void setStarted(bool value) { started = value; }
  void setShuttingDown(bool value) { shuttingDown = value; }
  void setMachineIdentity(bool value) { machineIdentity = value; }
  void setZoneGuid(const std::string& guid) { zoneGuid = guid; }
  void setMachineGuid(const vorn::Guid& guid) { machineGuid = guid; }
  // The machine TGT's state: credentials held, the time after which the TGT
  // counts as stale, and the request for a fresh one.
  void setHasMachineCreds(bool value) {
    vorn::Lock guard(machineCredMutex);
    hasMachineCreds = value;
  }
  void setMachineTgtTime(int64_t time) {
    vorn::Lock guard(machineCredMutex);
    machineTgtTime = time;
  }
  void setReacquireRequested(bool value) {
    vorn::Lock guard(machineCredMutex);
    reacquireTGT = value;
  }
  // Runs f while holding the machine TGT's lock, as an acquisition does.
  void whileMachineCredsLocked(const std::function<void()>& f) {
    vorn::Lock guard(machineCredMutex);
    f();
  }
  // The two main bindings and the two object caches (not owned).
  void setDCBinding(VARedarBinding* binding) { dcBinding = binding; }
  void setGCBinding(VARedarBinding* binding) { gcBinding = binding; }
  void setDCCache(VornCache* cache) { dcCache = cache; }
  void setGCCache(VornCache* cache) { gcCache = cache; }
  // The machine credential cache, and the agent's own Kerberos context
  // (owned by the agent from now on).
  void setCCacheName(const std::string& name) { ccacheName = name; }
  void adoptKerberosContext(KerberosContext* context) { krbContext.reset(context); }
  // A binding in the agent's own binding table under key (upper case),
  // which deletes it with the agent; getBinding answers it only when the
  // test leaves that question to ADAgent.
  void adoptBinding(const std::string& key, VARedarBinding* binding) {
    vorn::Lock guard(bindingsMutex);
    bindings[key] = binding;
  }
  // adoptBinding, answering the binding that was there (null: none), which
  // is the test's from now on.
  VARedarBinding* swapBinding(const std::string& key, VARedarBinding* binding) {
    vorn::Lock guard(bindingsMutex);
    VARedarBinding* old = bindings[key];
    bindings[key] = binding;
    return old;
  }
  // A copy of the agent's own binding table.
  std::map<std::string, VARedarBinding*> bindingTable() {
    vorn::Lock guard(bindingsMutex);
    return bindings;
  }
  // The NTLM domain map, owned by the agent from now on (the previous one
  // is deleted).
  void setNtlmDomainMap(vorn::NtlmDomainMap* map) {
    delete ntlmDomainMap;
    ntlmDomainMap = map;
  }
  // The domain information list (empty unless the test gives one), one
  // entry more, and the list's state.
  void setDomainInfoList(const std::list<vorn::ADObject>& list = std::list<vorn::ADObject>()) {
    vorn::Lock guard(domainInfoMutex);
    domainInfoList = boost::make_shared<std::list<vorn::ADObject>>(list);
  }
  void addDomainInfo(const vorn::ADObject& entry) {
    vorn::Lock guard(domainInfoMutex);
    if (!domainInfoList) domainInfoList = boost::make_shared<std::list<vorn::ADObject>>();
    domainInfoList->push_back(entry);
  }
  void setDomainInfoState(int32_t state) {
    vorn::Lock guard(domainInfoMutex);
    domainInfoState = state;
  }
  // The agent's own domain information list (null before one is loaded),
  // not a copy: a test may change its entries in place; and its state.
  boost::shared_ptr<std::list<vorn::ADObject>> heldDomainInfoList() {
    vorn::Lock guard(domainInfoMutex);
    return domainInfoList;
  }
  int32_t heldDomainInfoState() {
    vorn::Lock guard(domainInfoMutex);
    return domainInfoState;
  }
  // The alternate UPN suffixes by forest.
  typedef std::map<std::string, std::list<std::string>> AltUpnMap;
  void setAltUpnMap(const AltUpnMap& map) {
    vorn::Lock guard(altUpnMutex);
    altUpnMap = map;
  }
  AltUpnMap altUpns() {
    vorn::Lock guard(altUpnMutex);
    return altUpnMap;
  }

  // ---- what the agent's own work left in its state, for a test to read
  std::string joinedDomainName() const { return joinedDomain; }
  std::string siteName() const { return site; }
  std::string configurationNCName() const { return configurationNC; }
  vorn::Guid machineGuidValue() const { return machineGuid; }
  time_t createdAt() const { return createdTime; }
  bool isPostStarting() const { return postStarting; }
  bool machineCredsHeld() {
    vorn::Lock guard(machineCredMutex);
    return hasMachineCreds;
  }
  int64_t machineTgtTimeHeld() {
    vorn::Lock guard(machineCredMutex);
    return machineTgtTime;
  }
  // The fresh-TGT request read without its lock, for a test whose other
  // thread holds that lock and changes nothing.
  bool reacquireFlagUnlocked() NO_THREAD_SAFETY_ANALYSIS { return reacquireTGT; }

  // ---- the binding table: with bindings given, getBinding answers the
  // binding of the upper-cased domain ("$" the global catalog; a domain
  // given null has none) and throws as the agent does for any other.
  void setBinding(const std::string& domain, VARedarBinding* binding) {
    m_bindings[vorn::toUpper(domain)] = binding;
    m_bindingTable = true;
  }
  // The binding table without bindings: every domain throws.
  void answerBindingsFromTable() { m_bindingTable = true; }
  void clearBindings() { m_bindings.clear(); }

  // ---- objects by GUID: with answerFindByGuidFromTable (or an object put
  // here), find by GUID answers the fresh objects put by GUID (hex text);
  // the copies kept in the object cache only for a lookup that ignores the
  // ages (cache operations with 0x10, as the disconnected fallbacks' 0x51);
  // an empty handle for any other. Each lookup is recorded as "<guid hex>
  // 0x<cache operations>".
  void answerFindByGuidFromTable() { m_guidTable = true; }
  void putObject(const std::string& guid, const vorn::ADObject& object) {
    m_objects[guid] = object;
    m_guidTable = true;
  }
  void putCachedCopy(const std::string& guid, const vorn::ADObject& object) {
    m_cacheCopies[guid] = object;
    m_guidTable = true;
  }
  // The entries themselves (made empty when missing), for a test that
  // changes what is stored.
  vorn::ADObject& object(const std::string& guid) {
    m_guidTable = true;
    return m_objects[guid];
  }
  vorn::ADObject& cachedCopy(const std::string& guid) {
    m_guidTable = true;
    return m_cacheCopies[guid];
  }
  const std::vector<std::string>& guidFinds() const { return m_guidFinds; }
  void clearGuidFinds() { m_guidFinds.clear(); }

  // ---- the domain answers of an agent without domain information, once
  // answerWithoutTrusts or a setter below was called: no MIT realm but
  // those added, the caller's default for a trust direction not set, and
  // the trust objects set for a domain (none for the others), each domain
  // and filter asked recorded as "domain filter".
  void answerWithoutTrusts() { m_trustTables = true; }
  void addMITRealm(const std::string& realm) {
    m_mitRealms.insert(realm);
    m_trustTables = true;
  }
  void setTrustDirection(const std::string& domain, int direction) {
    m_trustDirections[domain] = direction;
    m_trustTables = true;
  }
  void setDomainTrusts(const std::string& domain, const std::vector<vorn::ADObject>& trusts) {
    m_domainTrusts[domain] = trusts;
    m_trustTables = true;
  }
  const std::vector<std::string>& domainTrustsAsked() const { return m_domainTrustsAsked; }

  // ---- the answers: a function set here answers the question instead of
  // ADAgent (and of the tables above); null gives the question back. The
  // two value setters are fixed answers.
  void setConnected(bool value) {
    onIsConnected([value] { return value; });
  }
  void setMachineCredentials(bool value) {
    onHasMachineCredentials([value] { return value; });
  }

  void onIsConnected(std::function<bool()> f) { m_isConnected = std::move(f); }
  void onPostStart(std::function<void()> f) { m_postStart = std::move(f); }
  void onGetBinding(std::function<VARedarBinding*(const std::string& domain)> f) { m_getBinding = std::move(f); }
  void onIsMITRealm(std::function<bool(const std::string& domain)> f) { m_isMITRealm = std::move(f); }
  void onHasTrustDirection(std::function<bool(const std::string& domain, bool def)> f) {
    m_hasTrustDirection = std::move(f);
  }
  void onIsShuttingDown(std::function<bool()> f) { m_isShuttingDown = std::move(f); }
  typedef std::function<std::vector<vorn::ADObject>(const std::string& domain, const std::string& site,
                                                    const std::string& filter,
                                                    const std::vector<std::string>& attributes)>
      DomainTrustsAnswer;
  void onGetDomainTrusts(DomainTrustsAnswer f) { m_getDomainTrusts = std::move(f); }
  void onIsDomainLevelW2K(std::function<bool(const std::string& domain)> f) { m_isDomainLevelW2K = std::move(f); }
  void onGetNtlmDomainMap(std::function<vorn::NtlmDomainMap*()> f) { m_getNtlmDomainMap = std::move(f); }
  void onClearUserAuthInfo(std::function<void(const std::string& user, int enctype)> f) {
    m_clearUserAuthInfo = std::move(f);
  }
  void onGetUserAuthInfo(std::function<void(const std::string& principal, int enctype, krb5_keyblock* key)> f) {
    m_getUserAuthInfo = std::move(f);
  }
  void onSaveUserAuthInfoRequired(std::function<bool()> f) { m_saveUserAuthInfoRequired = std::move(f); }
  void onUpdateUserCCache(std::function<void(const std::string& principal, krb5_creds* creds, uid_t uid, gid_t gid,
                                             const std::string& ccache)>
                              f) {
    m_updateUserCCache = std::move(f);
  }
  void onGetCredStore(std::function<CredStore*()> f) { m_getCredStore = std::move(f); }
  void onGetJoinedDomain(std::function<std::string()> f) { m_getJoinedDomain = std::move(f); }
  void onGetDCBindingServer(std::function<std::string()> f) { m_getDCBindingServer = std::move(f); }
  void onGetInitCreds(std::function<void(bool checkStale, bool allowReset, bool force)> f) {
    m_getInitCreds = std::move(f);
  }
  void onSetReacquireTGT(std::function<bool()> f) { m_setReacquireTGT = std::move(f); }
  void onGetDCCache(std::function<VornCache*()> f) { m_getDCCache = std::move(f); }
  void onGetGCCache(std::function<VornCache*()> f) { m_getGCCache = std::move(f); }
  void onGetKerberosContext(std::function<KerberosContext*()> f) { m_getKerberosContext = std::move(f); }
  void onHasMachineCredentials(std::function<bool()> f) { m_hasMachineCredentials = std::move(f); }
  void onUserInGroups(
      std::function<bool(const std::string& user, const std::list<std::string>& groups, int kind, int cacheFlags)> f) {
    m_userInGroups = std::move(f);
  }
  void onMaxPwage(std::function<int(vorn::ADObject& user)> f) { m_maxPwage = std::move(f); }
  void onMinPwage(std::function<int(vorn::ADObject& user)> f) { m_minPwage = std::move(f); }
  void onGetKrb5CredsWithUserAuthInfo(
      std::function<void(krb5_context ctx, const std::string& principal, krb5_creds* creds)> f) {
    m_getKrb5CredsWithUserAuthInfo = std::move(f);
  }
  void onInternalValidateUserGroup(std::function<bool(vorn::ADObject& user, const std::vector<std::string>& groups,
                                                      int nameKind, bool skipGidCheck, int* cacheFlags)>
                                       f) {
    m_internalValidateUserGroup = std::move(f);
  }
  void onValidateUserGroup(
      std::function<bool(vorn::ADObject& user, const std::vector<std::string>& groups, int kind, int* cacheOps)> f) {
    m_validateUserGroup = std::move(f);
  }
  typedef std::function<vorn::ADObject(const vorn::SID& sid, const char** attributes, int* cacheOps)> SidFinder;
  typedef std::function<vorn::ADObject(const vorn::Guid& guid, const char** attributes, int* cacheOps)> GuidFinder;
  typedef std::function<vorn::ADObject(const std::string& dn, const char** attributes, int* cacheOps)> DnFinder;
  void onFindBySid(SidFinder f) { m_findBySid = std::move(f); }
  void onFindByGuid(GuidFinder f) { m_findByGuid = std::move(f); }
  void onFindByDn(DnFinder f) { m_findByDn = std::move(f); }
  void onGetDomainLevel(std::function<int(const std::string& domain)> f) { m_getDomainLevel = std::move(f); }
  void onIsDCBindingConnected(std::function<bool()> f) { m_isDCBindingConnected = std::move(f); }
  void onSplitUserPrincipal(
      std::function<bool(const std::string& upn, std::string& name, std::string& domain, bool checkBlocked)> f) {
    m_splitUserPrincipal = std::move(f);
  }
  void onParseName(std::function<void(std::string& name, std::string& domain)> f) { m_parseName = std::move(f); }
  void onGetS4U2Self(std::function<void(vorn::ADObject& user, krb5_context ctx, vorn::ScopedKrb5Ticket& ticket)> f) {
    m_getS4U2Self = std::move(f);
  }
  void onParsePACInfo(std::function<void(vorn::ADObject& user, vorn::ScopedKrb5Ticket& ticket,
                                         const vorn::PacUpdateOptions& options, int* cacheOps)>
                          f) {
    m_parsePACInfo = std::move(f);
  }

  // ---- ADAgent's questions
  bool isConnected() override { return m_isConnected ? m_isConnected() : ADAgent::isConnected(); }
  void postStart() override {
    if (m_postStart) {
      m_postStart();
    } else {
      ADAgent::postStart();
    }
  }
  VARedarBinding* getBinding(const std::string& domain) override {
    if (m_getBinding) return m_getBinding(domain);
    if (!m_bindingTable) return ADAgent::getBinding(domain);
    return tableBinding(domain);
  }
  // The binding table's answer, for an answer that adds to it.
  VARedarBinding* tableBinding(const std::string& domain) {
    auto it = m_bindings.find(vorn::toUpper(domain));
    if (it == m_bindings.end()) VORN_THROW(KerberosException, KRB5_REALM_UNKNOWN, "No such domain: %s", domain.c_str());
    return it->second;
  }
  bool isMITRealm(const std::string& domain) override {
    if (m_isMITRealm) return m_isMITRealm(domain);
    if (m_trustTables) return m_mitRealms.count(domain) != 0;
    return ADAgent::isMITRealm(domain);
  }
  bool hasTrustDirection(const std::string& domain, bool def) override {
    if (m_hasTrustDirection) return m_hasTrustDirection(domain, def);
    if (!m_trustTables) return ADAgent::hasTrustDirection(domain, def);
    auto it = m_trustDirections.find(domain);
    return it == m_trustDirections.end() ? def : it->second == 2;
  }
  bool isShuttingDown() override { return m_isShuttingDown ? m_isShuttingDown() : ADAgent::isShuttingDown(); }
  std::vector<vorn::ADObject> getDomainTrusts(const std::string& domain, const std::string& siteName,
                                              const std::string& filter,
                                              const std::vector<std::string>& attributes) override {
    if (m_getDomainTrusts) return m_getDomainTrusts(domain, siteName, filter, attributes);
    if (!m_trustTables) return ADAgent::getDomainTrusts(domain, siteName, filter, attributes);
    m_domainTrustsAsked.push_back(domain + " " + filter);
    return m_domainTrusts[domain];
  }
  bool isDomainLevelW2K(const std::string& domain) override {
    return m_isDomainLevelW2K ? m_isDomainLevelW2K(domain) : ADAgent::isDomainLevelW2K(domain);
  }
  vorn::NtlmDomainMap* getNtlmDomainMap() override {
    return m_getNtlmDomainMap ? m_getNtlmDomainMap() : ADAgent::getNtlmDomainMap();
  }
  void clearUserAuthInfo(const std::string& user, int enctype) override {
    if (m_clearUserAuthInfo) {
      m_clearUserAuthInfo(user, enctype);
    } else {
      ADAgent::clearUserAuthInfo(user, enctype);
    }
  }
  void getUserAuthInfo(const std::string& principal, int enctype, krb5_keyblock* key) override {
    if (m_getUserAuthInfo) {
      m_getUserAuthInfo(principal, enctype, key);
    } else {
      ADAgent::getUserAuthInfo(principal, enctype, key);
    }
  }
  bool saveUserAuthInfoRequired() override {
    return m_saveUserAuthInfoRequired ? m_saveUserAuthInfoRequired() : ADAgent::saveUserAuthInfoRequired();
  }
  void updateUserCCache(const std::string& principal, krb5_creds* creds, uid_t uid, gid_t gid,
                        const std::string& ccache) override {
    if (m_updateUserCCache) {
      m_updateUserCCache(principal, creds, uid, gid, ccache);
    } else {
      ADAgent::updateUserCCache(principal, creds, uid, gid, ccache);
    }
  }
  CredStore* getCredStore() override { return m_getCredStore ? m_getCredStore() : ADAgent::getCredStore(); }
  std::string getJoinedDomain() override {
    return m_getJoinedDomain ? m_getJoinedDomain() : ADAgent::getJoinedDomain();
  }
  std::string getDCBindingServer() override {
    return m_getDCBindingServer ? m_getDCBindingServer() : ADAgent::getDCBindingServer();
  }
  void getInitCreds(bool checkStale, bool allowReset, bool force) override {
    if (m_getInitCreds) {
      m_getInitCreds(checkStale, allowReset, force);
    } else {
      ADAgent::getInitCreds(checkStale, allowReset, force);
    }
  }
  bool setReacquireTGT() override { return m_setReacquireTGT ? m_setReacquireTGT() : ADAgent::setReacquireTGT(); }
  VornCache* getDCCache() override { return m_getDCCache ? m_getDCCache() : ADAgent::getDCCache(); }
  VornCache* getGCCache() override { return m_getGCCache ? m_getGCCache() : ADAgent::getGCCache(); }
  KerberosContext* getKerberosContext() override {
    return m_getKerberosContext ? m_getKerberosContext() : ADAgent::getKerberosContext();
  }
  bool hasMachineCredentials() override {
    return m_hasMachineCredentials ? m_hasMachineCredentials() : ADAgent::hasMachineCredentials();
  }
  bool userInGroups(const std::string& user, const std::list<std::string>& groups, int kind,
                    int cacheFlags) override {
    return m_userInGroups ? m_userInGroups(user, groups, kind, cacheFlags)
                          : ADAgent::userInGroups(user, groups, kind, cacheFlags);
  }
  int maxPwage(vorn::ADObject& user) override { return m_maxPwage ? m_maxPwage(user) : ADAgent::maxPwage(user); }
  int minPwage(vorn::ADObject& user) override { return m_minPwage ? m_minPwage(user) : ADAgent::minPwage(user); }
  void getKrb5CredsWithUserAuthInfo(krb5_context ctx, const std::string& principal, krb5_creds* creds) override {
    if (m_getKrb5CredsWithUserAuthInfo) {
      m_getKrb5CredsWithUserAuthInfo(ctx, principal, creds);
    } else {
      ADAgent::getKrb5CredsWithUserAuthInfo(ctx, principal, creds);
    }
  }
  bool internalValidateUserGroup(vorn::ADObject& user, const std::vector<std::string>& groups, int nameKind,
                                 bool skipGidCheck, int* cacheFlags) override {
    return m_internalValidateUserGroup
               ? m_internalValidateUserGroup(user, groups, nameKind, skipGidCheck, cacheFlags)
               : ADAgent::internalValidateUserGroup(user, groups, nameKind, skipGidCheck, cacheFlags);
  }
  bool validateUserGroup(vorn::ADObject& user, const std::vector<std::string>& groups, int kind,
                         int* cacheOps) override {
    return m_validateUserGroup ? m_validateUserGroup(user, groups, kind, cacheOps)
                               : ADAgent::validateUserGroup(user, groups, kind, cacheOps);
  }
  vorn::ADObject find(const vorn::SID& sid, const char** attributes, int* cacheOps) override {
    return m_findBySid ? m_findBySid(sid, attributes, cacheOps) : ADAgent::find(sid, attributes, cacheOps);
  }
  vorn::ADObject find(const vorn::Guid& guid, const char** attributes, int* cacheOps) override {
    if (m_findByGuid) return m_findByGuid(guid, attributes, cacheOps);
    if (!m_guidTable) return ADAgent::find(guid, attributes, cacheOps);
    char ops[16];
    std::snprintf(ops, sizeof ops, "0x%x", cacheOps ? static_cast<unsigned>(*cacheOps) : 0u);
    m_guidFinds.push_back(guid.toString() + " " + ops);
    auto it = m_objects.find(guid.toString());
    if (it != m_objects.end()) return it->second;
    if (cacheOps != nullptr && (*cacheOps & 0x10)) {
      it = m_cacheCopies.find(guid.toString());
      if (it != m_cacheCopies.end()) return it->second;
    }
    return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  }
  vorn::ADObject find(const std::string& dn, const char** attributes, int* cacheOps) override {
    return m_findByDn ? m_findByDn(dn, attributes, cacheOps) : ADAgent::find(dn, attributes, cacheOps);
  }
  int getDomainLevel(const std::string& domain) override {
    return m_getDomainLevel ? m_getDomainLevel(domain) : ADAgent::getDomainLevel(domain);
  }
  bool isDCBindingConnected() override {
    return m_isDCBindingConnected ? m_isDCBindingConnected() : ADAgent::isDCBindingConnected();
  }
  bool splitUserPrincipal(const std::string& upn, std::string& name, std::string& domain,
                          bool checkBlocked) override {
    return m_splitUserPrincipal ? m_splitUserPrincipal(upn, name, domain, checkBlocked)
                                : ADAgent::splitUserPrincipal(upn, name, domain, checkBlocked);
  }
  // ADAgent's own rule, for an answer that adds to it.
  bool agentSplitUserPrincipal(const std::string& upn, std::string& name, std::string& domain, bool checkBlocked) {
    return ADAgent::splitUserPrincipal(upn, name, domain, checkBlocked);
  }
  void parseName(std::string& name, std::string& domain) override {
    if (m_parseName) {
      m_parseName(name, domain);
    } else {
      ADAgent::parseName(name, domain);
    }
  }
  void getS4U2Self(vorn::ADObject& user, krb5_context ctx, vorn::ScopedKrb5Ticket& ticket) override {
    if (m_getS4U2Self) {
      m_getS4U2Self(user, ctx, ticket);
    } else {
      ADAgent::getS4U2Self(user, ctx, ticket);
    }
  }
  void parsePACInfo(vorn::ADObject& user, vorn::ScopedKrb5Ticket& ticket, const vorn::PacUpdateOptions& options,
                    int* cacheOps) override {
    if (m_parsePACInfo) {
      m_parsePACInfo(user, ticket, options, cacheOps);
    } else {
      ADAgent::parsePACInfo(user, ticket, options, cacheOps);
    }
  }

 private:
  env_testing::TestEnv* m_env = nullptr;  // where install put it
  bool m_bindingTable = false;
  std::map<std::string, VARedarBinding*> m_bindings;  // not owned
  bool m_guidTable = false;
  std::map<std::string, vorn::ADObject> m_objects;      // by GUID hex
  std::map<std::string, vorn::ADObject> m_cacheCopies;  // by GUID hex
  std::vector<std::string> m_guidFinds;
  bool m_trustTables = false;
  std::set<std::string> m_mitRealms;
  std::map<std::string, int> m_trustDirections;
  std::map<std::string, std::vector<vorn::ADObject>> m_domainTrusts;
  std::vector<std::string> m_domainTrustsAsked;

  std::function<bool()> m_isConnected;
  std::function<void()> m_postStart;
  std::function<VARedarBinding*(const std::string&)> m_getBinding;
  std::function<bool(const std::string&)> m_isMITRealm;
  std::function<bool(const std::string&, bool)> m_hasTrustDirection;
  std::function<bool()> m_isShuttingDown;
  DomainTrustsAnswer m_getDomainTrusts;
  std::function<bool(const std::string&)> m_isDomainLevelW2K;
  std::function<vorn::NtlmDomainMap*()> m_getNtlmDomainMap;
  std::function<void(const std::string&, int)> m_clearUserAuthInfo;
  std::function<void(const std::string&, int, krb5_keyblock*)> m_getUserAuthInfo;
  std::function<bool()> m_saveUserAuthInfoRequired;
  std::function<void(const std::string&, krb5_creds*, uid_t, gid_t, const std::string&)> m_updateUserCCache;
  std::function<CredStore*()> m_getCredStore;
  std::function<std::string()> m_getJoinedDomain;
  std::function<std::string()> m_getDCBindingServer;
  std::function<void(bool, bool, bool)> m_getInitCreds;
  std::function<bool()> m_setReacquireTGT;
  std::function<VornCache*()> m_getDCCache;
  std::function<VornCache*()> m_getGCCache;
  std::function<KerberosContext*()> m_getKerberosContext;
  std::function<bool()> m_hasMachineCredentials;
  std::function<bool(const std::string&, const std::list<std::string>&, int, int)> m_userInGroups;
  std::function<int(vorn::ADObject&)> m_maxPwage;
  std::function<int(vorn::ADObject&)> m_minPwage;
  std::function<void(krb5_context, const std::string&, krb5_creds*)> m_getKrb5CredsWithUserAuthInfo;
  std::function<bool(vorn::ADObject&, const std::vector<std::string>&, int, bool, int*)> m_internalValidateUserGroup;
  std::function<bool(vorn::ADObject&, const std::vector<std::string>&, int, int*)> m_validateUserGroup;
  SidFinder m_findBySid;
  GuidFinder m_findByGuid;
  DnFinder m_findByDn;
  std::function<int(const std::string&)> m_getDomainLevel;
  std::function<bool()> m_isDCBindingConnected;
  std::function<bool(const std::string&, std::string&, std::string&, bool)> m_splitUserPrincipal;
  std::function<void(std::string&, std::string&)> m_parseName;
  std::function<void(vorn::ADObject&, krb5_context, vorn::ScopedKrb5Ticket&)> m_getS4U2Self;
  std::function<void(vorn::ADObject&, vorn::ScopedKrb5Ticket&, const vorn::PacUpdateOptions&, int*)> m_parsePACInfo;
};

}  // namespace standin_agent

#endif  // TESTS_SUPPORT_STANDIN_AGENT_H_
