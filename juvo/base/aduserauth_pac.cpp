// The Kerberos and NTLM logons and the PAC: validation by the domain
// controller as the PAC validation mode asks, and the update of the user's
// object from it.
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <type_traits>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/aduserauth.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5keytab.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/pac.h"
#include "juvo/base/include/spnego.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/configfiles.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/feature.h"
#include "juvo/util/include/filetime.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/random_util.h"
#include "smb/rpcclient/include/rpcwrap.h"

namespace {

const int MAX_AUTHDATA_ELEMENTS = 10;
const int AD_IF_RELEVANT = 1;

const char* flagText(bool value) { return value ? "true" : "false"; }

const char* opText(int32_t op) {
  switch (op) {
    case vorn::PacUpdateOptions::OP_NONE:
      return "OP_NONE";
    case vorn::PacUpdateOptions::OP_UPDATE:
      return "OP_UPDATE";
    case vorn::PacUpdateOptions::OP_DELETE:
      return "OP_DELETE";
    default:
      return "OP_INVALID";
  }
}

// A FILETIME as ctime text (0 stays 0; the largest value is "MAXINT64").
std::string fileTimeText(uint64_t value) {
  if (value == static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return "MAXINT64";
  time_t seconds = 0;
  if (value != 0) seconds = static_cast<time_t>(vorn::fileTimeToUnix(static_cast<int64_t>(value)));
  char text[64] = {};
  struct tm parts;
  if (localtime_r(&seconds, &parts) == nullptr || std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &parts) == 0)
    return std::to_string(static_cast<long long>(seconds));
  return text;
}

bool found(vorn::ADObject& object) { return !object.isNull() && object.size() > 0; }

}  // namespace

const char* pacValidationModeName(int mode) {
  switch (mode) {
    case 0:
      return "disabled";
    case 1:
      return "enabled";
    case 2:
      return "enforced";
    default:
      return "unknown";
  }
}

vorn::ADObject ADAgent::getKerberosUser(const krb5_data& token, const std::string& service, krb5_data* reply) {
  KerberosContextHolder context = krbContext->clone();
  krb5_context ctx = context.context;
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Getting user (kerberos)");
  if (reply != nullptr) {
    reply->data = nullptr;
    reply->length = 0;
  }
  int length = 0;
  const unsigned char* apreqBytes = nullptr;
  spnegoUnWrap(static_cast<int>(token.length), reinterpret_cast<const unsigned char*>(token.data), length, apreqBytes,
               SPNEGO_FLAG_KERBEROS);
  krb5_data apreq;
  apreq.magic = KV5M_DATA;
  apreq.length = static_cast<unsigned>(length);
  apreq.data = const_cast<char*>(reinterpret_cast<const char*>(apreqBytes));

  const std::string serverName = service + "/" + joinedHostName() + "@" + joinedDomain;
  KrbPrincipalPtr server(nullptr, KrbPrincipalDeleter{ctx});
  krb5_error_code rc = krb5_parse_name(ctx, serverName.c_str(), vorn::outPtr(server));
  if (rc != 0) throwKerberosStep(rc, "long sname to princ");

  const std::string ktName = KeytabName();
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Opening Kerberos keytab = '%s'", ktName.c_str());
  KrbKeytabPtr keytab(nullptr, KrbKeytabDeleter{ctx});
  rc = krb5_kt_resolve(ctx, ktName.c_str(), vorn::outPtr(keytab));
  if (rc != 0) VORN_THROW(vorn::IOException, rc, "Cannot open ktab %s", ktName.c_str());
  KrbAuthContextPtr auth(nullptr, KrbAuthContextDeleter{ctx});
  rc = krb5_auth_con_init(ctx, vorn::outPtr(auth));
  if (rc != 0) throwKerberosStep(rc, "auth con init");

  vorn::ScopedKrb5Ticket ticket;
  ticket.context = ctx;
  krb5_flags apOptions = 0;
  {
    vorn::Lock lock(replayCacheMutex);
    krb5_rcache rcache = nullptr;
    rc = krb5_get_server_rcache(ctx, krb5_princ_component(ctx, server.get(), 0), &rcache);
    if (rc != 0) throwKerberosStep(rc, "get replay cache");
    rc = krb5_auth_con_setrcache(ctx, auth.get(), rcache);
    if (rc != 0) throwKerberosStep(rc, "set replay cache");
    krb5_auth_context authContext = auth.get();
    rc = krb5_rd_req(ctx, &authContext, &apreq, nullptr, keytab.get(), &apOptions, &ticket.ticket);
    if (rc != 0) VORN_THROW(vorn::SystemException, rc, "error decoding kerberos request");
    ticket.owned = true;
  }
  // The library decodes the AP-REQ only while reading it; the ticket's
  // enctype is judged before anything else is done with it.
  if (vorn::IsFipsModeEnabled() && !vorn::FipsAllowsEnctype(ticket.ticket->enc_part.enctype))
    VORN_THROW(vorn::FipsNonCompliantException, 1,
               "User ticket is encrypted using %d enctype, which is not allowed in FIPS mode.",
               static_cast<int>(ticket.ticket->enc_part.enctype));
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Kerberos says OK");
  char* clientName = nullptr;
  rc = krb5_unparse_name(ctx, ticket.ticket->enc_part2->client, &clientName);
  if (rc != 0) throwKerberosStep(rc, "unparse name");
  const std::string userName(clientName);
  krb5_free_unparsed_name(ctx, clientName);
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Got user OK");
  if (reply != nullptr && (apOptions & AP_OPTS_MUTUAL_REQUIRED) != 0) {
    rc = krb5_mk_rep(ctx, auth.get(), reply);
    if (rc != 0) throwKerberosStep(rc, "generate reply");
  }

  int ops = 7;
  vorn::ADObject user = vorn::UserObjectHelper::getInstance()->findUserByADName(userName, &ops, true, false);
  if (found(user) && !user.attributeExists(VORN_NONEXIST, false)) {
    vorn::PacUpdateOptions options;
    options.SkipValidation = false;
    options.updateGroups = vorn::UserObjectHelper::usePacForGroups(user);
    options.updateGroupsPkinit = false;
    options.PACTktExpTimeOp =
        msPamPrivEscalationFeatureEnabled() ? vorn::PacUpdateOptions::OP_UPDATE : vorn::PacUpdateOptions::OP_DELETE;
    options.tktExpTime = 0;
    parsePACInfo(user, ticket, options, &ops);
  }
  return user;
}

vorn::ADObject ADAgent::getNTLMUser(const std::string& name, const std::string& domain, const std::string& validation) {
  const std::string lookup = domain.empty() ? name : qualifyUserName(name, domain);
  vorn::ADObject user;
  int ops = 7;
  try {
    user = vorn::UserObjectHelper::getInstance()->findUserByName(lookup, &ops, true, false);
  } catch (const VORNException& e) {
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Unexpected get NTLM user exception: %s", e.what());
    user = vorn::ADObject();
  }
  if (!found(user))
    VORN_THROW(BaseException, vorn::BASE_NOT_FOUND, "Unable to get AD object for NTLM user=%s domain=%s",
               name.c_str(), domain.c_str());
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Found NTLM user %s in AD as %s", lookup.c_str(), user.dn().c_str());
  if (!validation.empty()) updateUserFromValidationInfo(user, validation, &ops);
  return user;
}

void ADAgent::updateUserFromValidationInfo(vorn::ADObject& user, const std::string& validation, int* cacheOps) {
  try {
    PacInfo info;
    parseNtlmValidationInfo(validation, info);
    updateUserFromPAC(user, info, false, vorn::UserObjectHelper::usePacForGroups(user), false,
                      vorn::PacUpdateOptions::OP_DELETE, 0, cacheOps);
  } catch (const VORNException& e) {
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Failed to decode NTLM PAC: %s", e.what());
  }
}

void ADAgent::parsePACInfo(vorn::ADObject& user, vorn::ScopedKrb5Ticket& ticket,
                           const vorn::PacUpdateOptions& options, int* cacheOps) {
  krb5_ticket* t = ticket.ticket;
  if (t == nullptr || t->enc_part2 == nullptr || t->enc_part2->authorization_data == nullptr) {
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Can't parse PAC for %s.  No authorization data in ticket.",
             user.getString(AD_DN, "").c_str());
    return;
  }
  // In mode "enforced" a PAC that is there but cannot be read or validated
  // fails the logon: unvalidated groups must not be taken for validated ones.
  const bool enforced = !options.SkipValidation && getPacValidationMode() == 2;
  krb5_authdata** elements = t->enc_part2->authorization_data;
  bool sawPac = false;
  for (int i = 0; i < MAX_AUTHDATA_ELEMENTS && elements[i] != nullptr; ++i) {
    if (elements[i]->ad_type != AD_IF_RELEVANT) continue;
    sawPac = true;
    try {
      PacInfo info;
      ParseAuthData(*elements[i], info);
      validatePACAndUpdateUser(user, info, options, cacheOps);
      return;
    } catch (const BaseException& e) {
      if (e.rc() == vorn::BASE_PAC_NOT_VALIDATED) throw;
      VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Failed to decode or update user from PAC[%d]: %s(rc=%d)", i, e.what(),
               e.rc());
    } catch (const VORNException& e) {
      VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Failed to decode or update user from PAC[%d]: %s(rc=%d)", i, e.what(),
               e.rc());
    }
  }
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Got to end of auth data without finding a good PAC for %s",
           user.getString(AD_DN, "").c_str());
  if (enforced && sawPac)
    VORN_THROW(BaseException, vorn::BASE_PAC_NOT_VALIDATED, "KDC failed to validate the PAC checksum.");
}

void ADAgent::validatePACAndUpdateUser(vorn::ADObject& user, const PacInfo& info,
                                       const vorn::PacUpdateOptions& options, int* cacheOps) {
  const int mode = getPacValidationMode();
  if (mode != 0)
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "PAC Validation Config:%s; SkipValidation(ie ignore config):%d",
             pacValidationModeName(mode), options.SkipValidation);
  if (mode != 0 && !options.SkipValidation) {
    std::string request;
    BuildVerifyPacRequest(info, request);
    const uint32_t status = NetLogonValidatePac(joinedDomain, request);
    if (status != 0) {
      const std::string dn = user.getString(AD_DN, "");
      if (mode == 2) {
        VORN_LOG(userAuthLogger(), vorn::Logger::ERROR,
                 "KDC failed to validate PAC checksum for user %s, probably already tampered or DC is down: %s",
                 dn.c_str(), vorn::WinErrorToString(static_cast<int>(status)));
        VORN_THROW(BaseException, vorn::BASE_PAC_NOT_VALIDATED, "KDC failed to validate the PAC checksum.");
      }
      VORN_LOG(userAuthLogger(), vorn::Logger::WARN,
               "KDC failed to validate PAC checksum for user %s, continue to update user with the PAC.", dn.c_str());
    }
  }
  updateUserFromPAC(user, info, true, options.updateGroups, options.updateGroupsPkinit, options.PACTktExpTimeOp,
                    options.tktExpTime, cacheOps);
}

void ADAgent::updateUserFromPAC(vorn::ADObject& user, const PacInfo& info, bool justUpdate, bool updateGroups,
                                bool updateGroupsPkinit, int32_t tktExpTimeOp, int32_t tktExpTime, int* cacheOps) {
  const std::string dn = user.getString(AD_DN, "");
  VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG,
           "Update user %s from PAC, tktExpTime: %lld (justUpdate=%s updateGroups=%s updateGroupsPkinit=%s "
           "PACTktExpTimeOp=%s)",
           dn.c_str(), static_cast<long long>(tktExpTime), flagText(justUpdate), flagText(updateGroups),
           flagText(updateGroupsPkinit), opText(tktExpTimeOp));
  try {
    int membershipOps = 5;
    const bool membershipWasUpdated = vorn::UserObjectHelper::isMembershipUpdated(user, &membershipOps);
    std::vector<std::string> changed;
    if (updateGroups) {
      std::list<std::string> groups;
      for (const vorn::SID& sid : info.groups) groups.push_back(sid.toString());
      user[VORN_GROUPS] = groups;
      vorn::UserObjectHelper::setMembershipAcquired(user);
      if (updateGroupsPkinit) {
        pacUpdateHook();
        std::list<std::string> copy;
        for (const std::string& value : user[VORN_GROUPS]) copy.push_back(value);
        user[VORN_GROUPS_PAC_PKINIT] = copy;
        user[VORN_GROUPS_PAC_PKINIT_EXPIRE_TIME] = static_cast<int>(tktExpTime);
      } else {
        VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "Clean up user's PKINIT group list attribute (%s, %s) for user %s.",
                 VORN_GROUPS_PAC_PKINIT.c_str(), VORN_GROUPS_PAC_PKINIT_EXPIRE_TIME.c_str(), dn.c_str());
        user.erase(VORN_GROUPS_PAC_PKINIT);
        user.erase(VORN_GROUPS_PAC_PKINIT_EXPIRE_TIME);
      }
      user[VORN_SYSRIGHTS_FROM_USERGROUPS] = false;
      VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "User %s: Found %d groups in PAC.", dn.c_str(),
               static_cast<int>(user[VORN_GROUPS].size()));
      changed.push_back(VORN_GROUPS_PAC_PKINIT);
      changed.push_back(VORN_GROUPS_PAC_PKINIT_EXPIRE_TIME);
      changed.push_back(VORN_UPDATE_MEMBERSHIP_NEEDED);
    }
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "User %s: password times: last %s, min %s, max %s", dn.c_str(),
               fileTimeText(info.PasswordLastSet).c_str(), fileTimeText(info.PasswordCanChange).c_str(),
               fileTimeText(info.PasswordMustChange).c_str());
    user[AD_PWCHG_LAST] = static_cast<long long>(info.PasswordLastSet);
    user[AD_PWCHG_MIN] = static_cast<long long>(info.PasswordCanChange);
    user[AD_PWCHG_MAX] = static_cast<long long>(info.PasswordMustChange);
    user[AD_PWCHG_MAX_DISPLAY] = static_cast<long long>(info.PasswordMustChange);
    changed.push_back(AD_PWCHG_LAST);
    changed.push_back(AD_PWCHG_MIN);
    changed.push_back(AD_PWCHG_MAX);
    changed.push_back(AD_PWCHG_MAX_DISPLAY);
    if (vorn::DN::isForeignOrPrivateDN(dn) && !info.FullName.empty()) {
      user[AD_DESCRIPTION] = info.FullName;
      changed.push_back(AD_DESCRIPTION);
    }
    vorn::ThreadState* state = vorn::ThreadState::instance();
    const bool partial = user.getBool(VORN_PARTIAL_USER_INFO, false);
    const bool fromGroups = user.getBool(VORN_SYSRIGHTS_FROM_USERGROUPS, false);
    const bool inSetShell = vorn::UserObjectHelper::isSetShellInProgress();
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG,
             "samShortCircuit = %s, membershipWasUpdated = %s, VORN_PARTIAL_USER_INFO = %s, "
             "VORN_SYSRIGHTS_FROM_USERGROUPS = %s, IsSetShellInProgress = %s",
             flagText(state->samShortCircuit != 0), flagText(membershipWasUpdated), flagText(partial),
             flagText(fromGroups), flagText(inSetShell));
    if (state->samShortCircuit == 0 && !inSetShell && !(!partial && membershipWasUpdated && fromGroups)) {
      VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG,
               "Update sysrights from user' PAC: membershipWasUpdated:%d, sysrightsfromusergroups:%d ",
               membershipWasUpdated, fromGroups);
      user.erase(VORN_SYSRIGHTS);
      user.erase(VORN_ZONE_VISIBLE);
      vorn::UserObjectHelper::setShell(user, false, cacheOps);
      user[VORN_SYSRIGHTS_FROM_USERGROUPS] = true;
      for (const std::string& name : {VORN_PARTIAL_USER_INFO, VORN_SYSRIGHTS, VORN_SYSRIGHTS_ACQUIRED,
                                      VORN_SYSRIGHTS_FROM_USERGROUPS, VORN_SHELL, VORN_USER_REAL_SHELL,
                                      VORN_ZONE_VISIBLE})
        changed.push_back(name);
    }
    changed.push_back(VORN_GROUPS);
    changed.push_back(VORN_MEMBERSHIP_ACQUIRED);
    if (tktExpTimeOp == vorn::PacUpdateOptions::OP_UPDATE) {
      user[VORN_MSPAM_TGT_EXPIRE_TIME] = static_cast<int>(tktExpTime);
      VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "update %s for user %s", VORN_MSPAM_TGT_EXPIRE_TIME.c_str(), dn.c_str());
      changed.push_back(VORN_MSPAM_TGT_EXPIRE_TIME);
    } else if (tktExpTimeOp == vorn::PacUpdateOptions::OP_DELETE) {
      user.erase(VORN_MSPAM_TGT_EXPIRE_TIME);
      VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "erase %s from user %s", VORN_MSPAM_TGT_EXPIRE_TIME.c_str(), dn.c_str());
      changed.push_back(VORN_MSPAM_TGT_EXPIRE_TIME);
    }
    if (cacheOps != nullptr && (*cacheOps & 0x2) != 0 && dcCache != nullptr)
      dcCache->storeUpdateAttrs(user, changed, justUpdate);
  } catch (const VORNException& e) {
    VORN_LOG(userAuthLogger(), vorn::Logger::DEBUG, "PAC update error for %s: %s", dn.c_str(), e.what());
  }
}
