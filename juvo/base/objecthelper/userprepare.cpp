// The preparation of a user object fetched from the directory: zone data,
// UNIX defaults, principal and NTLM names, the password-hash source, what
// only the object cache knew, the index decision, the password times and
// the login shell; and the censoring of password data.
#include "juvo/base/include/userprepare.h"

#include <time.h>

#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/usergroups.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/feature.h"
#include "juvo/util/include/filetime.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

const char* const RESTRICTED_SHELL = "/usr/bin/qzsh";
const char* const FLUSH_EVENT = "TimeEventReConfigSystemServices";
const char* const PASSWORD_HASH_TAG = "zavPasswordHash:";

namespace {

const LoggerPtr& logger() {
  static const KeptLogger* const kept = new KeptLogger("base.objecthelper.user");
  return kept->get();
}

const LoggerPtr& diagLogger() {
  static const KeptLogger* const kept = new KeptLogger("diag.base.objecthelper.user");
  return kept->get();
}

int flagsOf(const int* cacheOps) { return cacheOps != nullptr ? *cacheOps : 0; }

// The first value of an attribute; "" when absent (and nothing added).
std::string first(ADObject& object, const std::string& name) {
  return object.attributeExists(name, true) ? object.getString(name, std::string()) : std::string();
}

bool has(ADObject& object, const std::string& name) { return object.attributeExists(name, true); }

bool hasHandle(const ADObject& object) { return object != static_cast<ADObjectImpl*>(nullptr); }

// Directory time <-> seconds since the epoch.
const int64_t TICKS_PER_SECOND = FILETIME_TICKS_PER_SECOND;
int64_t toEpoch(int64_t ticks) { return ticks == 0 ? 0 : fileTimeToUnix(ticks); }

int64_t int64Of(ADObject& object, const std::string& name, int64_t dflt) {
  return has(object, name) ? object.getInt64(name, Int64(dflt)).value() : dflt;
}

// The NoLogin shell: "nss.shell.nologin" whenever the key is there, even
// empty.
std::string noLoginShell() {
  Properties* props = Props();
  return props->keyExists(PN::NSS_NOLOGIN_SHELL) ? props->getProperty(PN::NSS_NOLOGIN_SHELL, "") : "/bin/false";
}

void postFlush(void* /*argument*/) { UserObjectHelper::flushSystemServices(); }

// The name-service caches are flushed 5 s later; a second post while the
// first waits is merged into it.
void postFlushEvent() { postEvent(FLUSH_EVENT, 5, &postFlush, nullptr, true, false, "bg-MAIN"); }

// The attributes only the object cache knows, in carry-over order: the
// first five are carried by preserveCachedAttrs too.
const char* const CACHE_ONLY[] = {"_hashTimestamp", "pwdLastSet",  "_userServiceTicket",      "_ticketUsn",
                                  "_userSalt",      "_PwSync",     "_UserRealShell",          "_userPrincipalName",
                                  "_preferAdLogin", "_SysRights",  "_SysRightsFromUserGroups", "_ZoneVisible"};
const size_t CACHE_ONLY_BOTH = 5;

const char* const MEMBERSHIP[] = {"_groupSidList",  "_MembershipAcquired", "_primaryGroup",
                                  "_requiredGroups", "_requiredGIDs",      "_unixGroups",
                                  "_unixGIDs",      "_UnixMembershipAcquired", "_updateMembershipNeeded"};

void copyHashes(ADObject& user, ADObject& previous) {
  copyAttrIfMissing(user, previous, "_passwordHash");
  copyAttrIfMissing(user, previous, "_passwordSalt");
}

// The carry-over step of prepare.
void carryOver(ADObject& user, ADObject& previous, int* cacheOps) {
  if (user.getCache() == nullptr) {
    for (const char* name : CACHE_ONLY) copyAttrIfMissing(user, previous, name);
    user.setIndexed(previous.isIndexed());
    if (has(user, VORN_IS_FAKEOBJECT))
      for (const char* name : {"_maxPwdAge", "_maxPwdAgeDisplay", "_minPwdAge"}) copyAttrIfMissing(user, previous, name);
  }
  copyHashes(user, previous);
  UserObjectHelper::preserveGroupsAttr(user, previous, cacheOps);
}

// The password-sync source: the zone's choice, else the tagged
// altSecurityIdentities value, else the first hash attribute present.
void choosePwSync(ADObject& user) {
  ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, nullptr);
  ADObject zone = schema != nullptr ? schema->fetchZoneObject() : ADObject(static_cast<ADObjectImpl*>(nullptr));
  if (hasHandle(zone) && !zone.isNull() && has(zone, VORN_ZONE_PWSYNC)) {
    user["_PwSync"] = zone[VORN_ZONE_PWSYNC].getValues();
    return;
  }
  if (has(user, "altSecurityIdentities")) {
    for (const std::string& value : user["altSecurityIdentities"].getValues())
      if (value.compare(0, 16, PASSWORD_HASH_TAG) == 0) {
        user["_PwSync"] = "altSecurityIdentities";
        break;
      }
  }
  if (has(user, "_PwSync")) return;
  for (const char* source : {"_AltPasswordHash", "unixUserPassword", "msSFU30Password"})
    if (has(user, source)) {
      user["_PwSync"] = source;
      return;
    }
}

// The PSO step: the settings object that applies to the user, copied onto
// him; its failures leave what was copied and are logged only.
void readPso(ADObject& user, ADAgent* agent) {
  const std::string pso = first(user, "msDS-ResultantPSO");
  if (pso.empty()) return;
  VORN_LOG(logger(), Logger::DEBUG, "Found PSO for %s: %s", first(user, AD_DN).c_str(), pso.c_str());
  const std::string domain = DN::DNToDomain(pso);
  try {
    if (agent == nullptr) VORN_THROW(BaseException, 0, "no agent to read %s", pso.c_str());
    VARedarBinding* binding = agent->getBinding(domain);
    if (binding == nullptr) VORN_THROW(BaseException, 0, "no binding of %s", domain.c_str());
    int ops = 0;
    ADObject settings = binding->fetch(pso, nullptr, "(objectclass=*)", &ops);
    if (settings.isNull()) VORN_THROW(BaseException, 0, "%s not found", pso.c_str());
    const struct {
      const char* from;
      const char* to;
      bool integer;
    } copies[] = {{"msDS-MaximumPasswordAge", "_PwageMax", false},
                  {"msDS-MinimumPasswordAge", "_PwageMin", false},
                  {"msDS-LockoutThreshold", "_LockoutCount", true},
                  {"msDS-LockoutDuration", "_lockoutDuration", false}};
    for (const auto& c : copies) {
      if (!has(settings, c.from)) continue;
      if (c.integer)
        user[c.to] = settings.getInt(c.from, 0);
      else
        user[c.to] = static_cast<long long>(settings.getInt64(c.from, Int64(0)).value());
    }
    VORN_LOG(logger(), Logger::DEBUG, "PSO: max=%d, min=%d, badcount=%d, duration=%d", agent->maxPwage(user),
             agent->minPwage(user), agent->lockoutThreshold(user), agent->lockoutDuration(user));
  } catch (const VORNException& e) {
    VORN_LOG(logger(), Logger::DEBUG, "Could not get PSO: %s", e.what());
  }
}

// The password times of a fetched user.
void passwordTimes(ADObject& user) {
  ADAgent* agent = getADAgent(false, true);
  readPso(user, agent);
  if (has(user, "_maxPwdAge"))
    VORN_LOG(logger(), Logger::DEBUG, "AD_PWCHG_MAX already exists: %s. It may be overwritten by AD_PASSWORD_EXPIRY",
             first(user, "_maxPwdAge").c_str());
  if (has(user, "msDS-UserPasswordExpiryTimeComputed")) {
    user["_maxPwdAge"] = static_cast<long long>(int64Of(user, "msDS-UserPasswordExpiryTimeComputed", 0));
    VORN_LOG(logger(), Logger::DEBUG, "Get AD_PWCHG_MAX from AD directly: %s", first(user, "_maxPwdAge").c_str());
  }
  const int64_t maxAge = agent != nullptr ? agent->maxPwage(user) : -1;
  const int64_t minAge = agent != nullptr ? agent->minPwage(user) : 0;
  VORN_LOG(logger(), Logger::TRACE, "maxPwdAge %d secs, maxPwdAgeDisplay %d secs, minPwdAge %d secs",
           static_cast<int>(maxAge), static_cast<int>(maxAge), static_cast<int>(minAge));
  int64_t last = -1;
  if (has(user, "pwdLastSet")) {
    VORN_LOG(logger(), Logger::TRACE, "last change from AD");
    last = int64Of(user, "pwdLastSet", -1);
  }
  if (has(user, "_maxPwdAge")) {
    setMaxPwdAgeDisplay(user);
  } else {
    const unsigned flags = has(user, "userAccountControl") ? user.getUInt("userAccountControl", 0) : 0;
    int64_t maxValue;
    int64_t display;
    const int64_t expiry = last + maxAge * TICKS_PER_SECOND;
    if (flags & 0x10000) {
      maxValue = -1;
      display = -2;
    } else if (flags & 0x40000) {
      maxValue = -1;
      display = last == 0 ? 0 : (last < 0 || maxAge < 1) ? -1 : expiry;
    } else {
      maxValue = last == 0 ? 0 : (last < 0 || maxAge < 1) ? -1 : expiry;
      display = maxValue;
    }
    user["_maxPwdAge"] = static_cast<long long>(maxValue);
    user["_maxPwdAgeDisplay"] = static_cast<long long>(display);
  }
  if (!has(user, "_minPwdAge"))
    user["_minPwdAge"] =
        static_cast<long long>(last == 0 ? 0 : last < 0 ? -1 : last + minAge * TICKS_PER_SECOND);
  if (logger()->isEnabled(Logger::TRACE)) {
    const time_t lastChange = static_cast<time_t>(toEpoch(int64Of(user, "pwdLastSet", 0)));
    const time_t minChange = static_cast<time_t>(toEpoch(int64Of(user, "_minPwdAge", 0)));
    const time_t nextChange = static_cast<time_t>(toEpoch(int64Of(user, "_maxPwdAge", 0)));
    VORN_LOG(logger(), Logger::TRACE, "lastChange %s, minChange %s, nextChange %s", timeToString(&lastChange).c_str(),
             timeToString(&minChange).c_str(), timeToString(&nextChange).c_str());
  }
}

}  // namespace

bool copyAttrIfMissing(ADObject& target, ADObject& source, const std::string& name) {
  if (target.attributeExists(name, true) || !source.attributeExists(name, true)) return false;
  const std::list<std::string> values = source[name].getValues();
  ADAttribute& attribute = target[name];
  attribute = values;
  attribute.setSerialClean(false);
  return true;
}

// ---- preparation

void UserObjectHelper::prepare(ADObject& user, ADObject& previous, int* cacheOps) {
  if (user.attributeExists(VORN_NONEXIST)) return;
  const bool hasPrevious = hasHandle(previous);
  VORN_LOG(logger(), Logger::DEBUG, "prepare %s, cacheOps %x, new usn %s, old usn %s", first(user, AD_DN).c_str(),
           static_cast<unsigned>(flagsOf(cacheOps)), first(user, AD_USN_CHANGED).c_str(),
           hasPrevious ? first(previous, AD_USN_CHANGED).c_str() : "none");
  user.erase(VORN_SHELL_ENABLED);
  user[VORN_EXT_FILTER] = 1;
  try {
    ZoneHierarchy::getInstance()->extendObject(user, cacheOps);
  } catch (...) {
    user.erase(VORN_EXT_FILTER);
    throw;
  }
  user.erase(VORN_EXT_FILTER);
  if (!has(user, AD_USERNAME)) {
    VORN_LOG(logger(), Logger::DEBUG, "user %s has no AD_USERNAME.", first(user, AD_DN).c_str());
    return;
  }
  if (first(user, VORN_GECOS).empty()) {
    Properties* props = Props();
    const std::string source = props->keyExists(PN::NSS_GECOS_ATTR) ? props->getProperty(PN::NSS_GECOS_ATTR, "")
                                                                     : std::string("gecos");
    std::string gecos;
    for (const std::string& name : {getAttributeName(source), std::string("displayName"), std::string(AD_CN)}) {
      gecos = first(user, name);
      if (!gecos.empty()) break;
    }
    user[VORN_GECOS] = gecos.empty() ? first(user, AD_USERNAME) : gecos;
  }
  attributeSanityCheck(user);
  if (!has(user, VORN_USER_PRINCIPAL_NAME)) {
    user[VORN_USER_PRINCIPAL_NAME] = getKerberosName(std::string(), user);
    genNtlmName(user);
    choosePwSync(user);
  }
  if (hasPrevious) {
    carryOver(user, previous, cacheOps);
    if (first(user, VORN_ALT_KEY) == first(previous, VORN_ALT_KEY)) {
      if ((flagsOf(cacheOps) & 0x2) && indexChanged(previous, user)) {
        VORN_LOG(logger(), Logger::TRACE, "re-writing indexes for %s", first(user, AD_CN).c_str());
        clearIndexes(previous);
        user.setIndexed(false);
      } else if (user.isIndexed()) {
        VORN_LOG(logger(), Logger::TRACE, "using existing indexes for %s", first(user, AD_CN).c_str());
      }
    } else {
      user.setIndexed(false);
    }
  }
  passwordTimes(user);
  if (has(user, VORN_UNIXNAME)) {
    if (ThreadState::instance()->samShortCircuit != 0)
      user[VORN_PARTIAL_USER_INFO] = true;
    else
      setShell(user, hasPrevious, cacheOps);
  }
}

bool UserObjectHelper::attributeSanityCheck(ADObject& user) {
  static const char* const CHECKED[] = {"_UnixName", "_HomeDirectory", "_GECOS"};
  bool clean = true;
  for (const char* name : CHECKED) {
    const std::string value = first(user, name);
    std::string fixed = value;
    for (char& c : fixed)
      if (c == ':') c = '_';
    if (fixed == value) continue;
    VORN_LOG(logger(), std::string(name) == "_GECOS" ? Logger::DEBUG : Logger::INFO,
             "Replacing colons with underscores in %s:%s", name, value.c_str());
    user[name] = fixed;
    clean = false;
  }
  return clean;
}

bool UserObjectHelper::hasRequiredAttrs(ADObject& user) {
  if (user.category() == AD_COMPUTER_CATEGORY) return true;
  for (const char** name = getUnixAttributes(); *name != nullptr; ++name) {
    if (has(user, *name)) continue;
    if (std::string(*name) == VORN_SHELL && noLoginShell().empty() && first(user, "_ZoneVisible") == "1" &&
        has(user, "_SysRights")) {
      VORN_LOG(logger(), Logger::DEBUG,
               "User is visible in zone, but NoLogin shell is empty, thus assume the attribute exist.");
      continue;
    }
    return false;
  }
  return true;
}

// ---- carry-over and inheritance

void UserObjectHelper::preserveCachedAttrs(ADObject& user, ADObject& previous, int* cacheOps) {
  if (!hasHandle(previous)) return;
  copyHashes(user, previous);
  if (user.getCache() == nullptr)
    for (size_t i = 0; i < CACHE_ONLY_BOTH; ++i) copyAttrIfMissing(user, previous, CACHE_ONLY[i]);
  preserveGroupsAttr(user, previous, cacheOps);
}

void UserObjectHelper::preserveGroupsAttr(ADObject& user, ADObject& previous, int* cacheOps) {
  for (const char* name : MEMBERSHIP) copyAttrIfMissing(user, previous, name);
  if (msPamPrivEscalationFeatureEnabled()) copyAttrIfMissing(user, previous, "_MSPAMTGTExpireTime");
  if (!isMembershipUpdated(previous, cacheOps)) {
    user["_updateMembershipNeeded"] = true;
    VORN_LOG(logger(), Logger::DEBUG,
             "Cached obj for %s has expired, set flag to force update of user's group membership.",
             first(user, AD_CN).c_str());
  }
}

bool UserObjectHelper::mergeInheritableAttrs(ADObject& user, ADObject& parent) {
  const bool hierarchical = ZoneHierarchy::getInstance()->isHierarchical();
  std::vector<std::string> names;
  for (const char** name = getUnixAttributes(); *name != nullptr; ++name) names.push_back(*name);
  if (hierarchical) names.push_back(VORN_GECOS);
  if (logger()->isEnabled(Logger::TRACE)) {
    const int depth = has(parent, "_depth") ? parent.getInt("_depth", -1) : -1;
    for (const std::string& name : names)
      if (has(parent, name) && !has(user, name))
        VORN_LOG(logger(), Logger::TRACE, "Taking %s (%s) from depth %d", name.c_str(), first(parent, name).c_str(),
                 depth);
  }
  bool complete = true;
  for (const std::string& name : names)
    if (!has(user, name) && !copyAttrIfMissing(user, parent, name)) complete = false;
  if (Props()->getBool(PN::AIX_USER_INHERIT_ATTRS, false) && !mergeExtendedAttr(user, parent)) complete = false;
  VORN_LOG(logger(), Logger::DEBUG, "mergeInheritableAttributes: VORN_USERNAME for %s is %s",
           first(user, AD_DN).c_str(), first(user, VORN_UNIXNAME).c_str());
  return complete;
}

// ---- login shell

void UserObjectHelper::setShell(ADObject& user, bool post, int* cacheOps) {
  if (isSetShellInProgress()) {
    VORN_LOG(logger(), Logger::DEBUG, "setShell is in progress. Skipping further call to setShell");
    return;
  }
  setSetShellInProgress();
  try {
    setShellImpl(user, post, cacheOps);
  } catch (...) {
    clearSetShellInProgress();
    throw;
  }
  user.erase(VORN_PARTIAL_USER_INFO);
  clearSetShellInProgress();
}

void UserObjectHelper::setShellImpl(ADObject& user, bool post, int* cacheOps) {
  if (!has(user, VORN_UNIXNAME)) return;
  const std::string noLogin = noLoginShell();
  ZoneHierarchy* zones = ZoneHierarchy::getInstance();
  if (!zones->isUserVisible(user, cacheOps)) {
    VORN_LOG(logger(), Logger::DEBUG, "User(%s) is not visible, erase unixname, uid and gid.",
             first(user, AD_DN).c_str());
    user.erase(VORN_UNIXNAME);
    user.erase(VORN_UID);
    user.erase(VORN_GID);
    return;
  }
  if (!zones->isUserAllowedLogin(user)) {
    user[VORN_SHELL] = noLogin;
    return;
  }
  const std::string unixName = first(user, VORN_UNIXNAME);
  if (Props()->getBool("pam.deny.change.shell", true) && !IsUserAllowed(user)) {
    user[VORN_SHELL_ENABLED] = false;
    VORN_LOG(logger(), Logger::TRACE, "Login was disabled via pam%s ", unixName.c_str());
    user["_SysRights"] = 0;
    user["_ZoneVisible"] = 1;
    user[VORN_SHELL] = noLogin;
    return;
  }
  const std::string profile = first(user, VORN_SHELL);
  user[VORN_SHELL] = profile.empty() ? noLogin : profile;
  if (!sam::SamReader::Enabled()) {
    VORN_LOG(logger(), Logger::DEBUG,
             "Quorvent is not enabled, skipping check if user %s is forced into restricted environment",
             unixName.c_str());
    return;
  }
  const bool bulk = ThreadState::instance()->samShortCircuit != 0;
  bool haveCurrent = false;
  std::string current;
  try {
    current = static_cast<std::string>(user[VORN_SHELL]);
    haveCurrent = true;
    VORN_LOG(logger(), Logger::DEBUG,
             "checking whether user %s (shell: %s) is forced into restricted environment via Quorvent",
             unixName.c_str(), current.c_str());
    if (sam::SamReader::IsSandBoxed(user, bulk)) {
      VORN_LOG(logger(), Logger::DEBUG, "user %s forced into restricted environment", unixName.c_str());
      if (current != RESTRICTED_SHELL) {
        VORN_LOG(logger(), Logger::DEBUG, "changing shell to %s", RESTRICTED_SHELL);
        user["_UserRealShell"] = current;
        user[VORN_SHELL] = RESTRICTED_SHELL;
        if (post) postFlushEvent();
      }
    } else {
      VORN_LOG(logger(), Logger::DEBUG, "user %s is not forced into restricted environment", unixName.c_str());
      if (current == RESTRICTED_SHELL && user.attributeExists("_UserRealShell")) {
        const std::string real = first(user, "_UserRealShell");
        VORN_LOG(logger(), Logger::DEBUG, "changing shell back to %s", real.c_str());
        user[VORN_SHELL] = real;
        postFlushEvent();
      }
    }
    const time_t cutoff = sam::SamReader::NextCutoff(user, bulk);
    const int64_t expiry = int64Of(user, VORN_OBJECT_EXPIRETIME, 0);
    if (cutoff != 0 && (expiry == 0 || cutoff < expiry)) {
      VORN_LOG(logger(), Logger::DEBUG, "setting user %s QZ expire time to: %lld", unixName.c_str(),
               static_cast<long long>(cutoff));
      user[VORN_OBJECT_EXPIRETIME] = static_cast<long long>(cutoff);
    }
  } catch (const std::exception& e) {
    VORN_LOG(logger(), Logger::ERROR, "Exception from Quorvent for user %s: %s", unixName.c_str(), e.what());
    // A role cache that cannot answer confines the user, as a sandboxing
    // role would: the profile shell waits in "_UserRealShell". A user left
    // without any shell keeps none.
    if (haveCurrent) {
      if (current != RESTRICTED_SHELL) {
        user["_UserRealShell"] = current;
        if (post) postFlushEvent();
      }
      user[VORN_SHELL] = RESTRICTED_SHELL;
    }
  }
}

// ---- password times

void UserObjectHelper::updatePasswordTimes(ADObject& user, VornCache* cache, int32_t seconds) {
  const int64_t now = ::time(nullptr);
  const unsigned flags = has(user, "userAccountControl") ? user.getUInt("userAccountControl", 0) : 0;
  if (flags & 0x10000) {
    VORN_LOG(logger(), Logger::DEBUG, "updatePasswordTimes: set to -1 because user's password set to never expires");
    user["_maxPwdAge"] = -1;
    user["_maxPwdAgeDisplay"] = -2;
  } else if (seconds >= 0) {
    const long long at = unixToFileTime(now + seconds);
    user["_maxPwdAge"] = at;
    user["_maxPwdAgeDisplay"] = at;
  } else if (seconds == -1) {
    user["_maxPwdAge"] = -1;
    user["_maxPwdAgeDisplay"] = -1;
  } else {
    setMaxPwdAgeDisplay(user);
    user["_maxPwdAge"] = -1;
    user["pwdLastSet"] = -1;
  }
  if (cache != nullptr) cache->store(user);
  if (logger()->isEnabled(Logger::DEBUG)) {
    const time_t expires = static_cast<time_t>(toEpoch(int64Of(user, "_maxPwdAge", 0)));
    char text[32] = "";
    ::ctime_r(&expires, text);
    VORN_LOG(logger(), Logger::DEBUG, "Resetting %suser %s: password expiration to %s", cache != nullptr ? "cached " : "",
             first(user, VORN_UNIXNAME).c_str(), text);
  }
}

void UserObjectHelper::refreshPwdTimes(ADObject& user) {
  VORN_LOG(diagLogger(), Logger::DIAG, "refreshPwdTimes for %s from S4U PAC", first(user, AD_DN).c_str());
  try {
    PacUpdateOptions options = s4uPacOptions();
    if (msPamPrivEscalationFeatureEnabled()) {
      options.updateGroups = false;
      options.PACTktExpTimeOp = PacUpdateOptions::OP_NONE;
    }
    int ops = CACHE_OPS_7;
    applyS4UPac(user, options, &ops);
  } catch (const VORNException& e) {
    VORN_LOG(diagLogger(), Logger::DIAG, "Could not get or parse S4U ticket: %s", e.what());
    setMaxPwdAgeDisplay(user);
    if (Props()->getBool("kelvard.unknown.password.expire", false)) {
      VORN_LOG(diagLogger(), Logger::DIAG, "Don't know/unexpired, set password never expire");
      user["_maxPwdAge"] = -1;
    }
    if (user.getCache() != nullptr) user.getCache()->update(user);
  }
}

// ---- password hash and censoring

void UserObjectHelper::getPasswordHash(ADObject& user, std::string& out) {
  if (has(user, "_AltPasswordHash")) {
    out = first(user, "_AltPasswordHash");
    return;
  }
  if (!has(user, "_PwSync")) return;
  const std::string source = first(user, "_PwSync");
  if (source == "msSFU30Password" || source == "unixUserPassword") {
    if (has(user, source)) out = first(user, source);
  } else if (source == "altSecurityIdentities") {
    if (!has(user, source)) return;
    for (const std::string& value : user[source].getValues())
      if (value.compare(0, 16, PASSWORD_HASH_TAG) == 0) {
        out.assign(value, 16, std::string::npos);
        return;
      }
  }
}

void UserObjectHelper::censor(ADObject& user) {
  VORN_LOG(logger(), Logger::DEBUG, "censoring password data");
  user.erase("_passwordHash");
  if (Props()->getBool("nss.passwd.info.hide", true)) {
    for (const char* name : {"_maxPwdAge", "_maxPwdAgeDisplay", "_minPwdAge", "_pwdChangeWarn", "pwdLastSet"})
      user.erase(name);
  } else {
    VORN_LOG(logger(), Logger::TRACE,
             "nss.passwd.info is set to false, thus not censoring PWCHG_ (MAX, MAX_DISPLAY, MIN, WARN, LAST)");
  }
  user.erase("userAccountControl");
  user.erase("msDS-User-Account-Control-Computed");
  if (!Props()->getBool("nss.passwd.hash", false))
    for (const char* name : {"_PwSync", "msSFU30Password", "unixUserPassword", "_AltPasswordHash"}) user.erase(name);
  if (!Props()->getBool("smartcard.name.mapping", false)) user.erase("altSecurityIdentities");
}

void UserObjectHelper::fillShadowAttributes(ADObject& user, int* cacheOps) {
  if (has(user, VORN_SHADOW_LASTCHANGE)) return;
  std::string hash;
  getPasswordHash(user, hash);
  {
    std::string value = hash.empty() ? std::string("NP") : hash;
    user["_userPassword"] = value;
    wipeString(value);
  }
  const int64_t maxAge = int64Of(user, "_maxPwdAge", 0);
  bool noExpiry;
  const unsigned flags = has(user, "userAccountControl") ? user.getUInt("userAccountControl", 0) : 0;
  if (flags & (0x10000 | 0x40000))
    noExpiry = true;
  else
    noExpiry = maxAge == -1 || maxAge == INT64_MAX;
  const auto dayOf = [](int64_t ticks) { return toEpoch(ticks) / 86400; };
  const int64_t lastSet = int64Of(user, "pwdLastSet", 0);
  const int64_t lastChange = lastSet < 0 ? -1 : lastSet == 0 ? 0 : dayOf(lastSet);
  int64_t minDays = -1;
  int64_t maxDays = -1;
  int64_t warnDays = -1;
  if (!noExpiry) {
    ADAgent* agent = getADAgent(false, true);
    minDays = (agent != nullptr ? agent->minPwage(user) : 0) / 86400;
    maxDays = (agent != nullptr ? agent->maxPwage(user) : -1) / 86400;
    warnDays = Props()->getTime("pam.password.expiry.warn", 'd', 14) / 86400;
  }
  const int64_t accountExpires = int64Of(user, "accountExpires", 0);
  const int64_t expire = (accountExpires < 1 || accountExpires == INT64_MAX) ? -1 : dayOf(accountExpires);
  user[VORN_SHADOW_LASTCHANGE] = static_cast<long long>(lastChange);
  user["_shadowMin"] = static_cast<long long>(minDays);
  user["_shadowMax"] = static_cast<long long>(maxDays);
  user["_shadowWarning"] = static_cast<long long>(warnDays);
  user["_shadowInactive"] = -1;
  user["_shadowExpire"] = static_cast<long long>(expire);
  user["_shadowFlag"] = 1;
  if (user.getCache() != nullptr && (flagsOf(cacheOps) & 0x2)) user.getCache()->update(user);
  wipeString(hash);
}

}  // namespace vorn
