// Tickets the agent obtains on behalf of users with its own machine
// credentials: S4U2Self (read back with the machine keytab for the PAC),
// S4U2Proxy to a named service, and the prevalidation tickets that let a
// user's password be checked off-line against the user's own key.
#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adhelpers.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5keytab.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"
#include "krb5-ext/include/context_ext.h"
#include "krb5-ext/include/tktcreds.h"

// Exported by the Kerberos library without a declaration in its headers.
extern "C" {
krb5_error_code krb5_get_credentials_for_user(krb5_context context, krb5_flags options, krb5_ccache ccache,
                                              krb5_creds* in_creds, krb5_data* subject_cert,
                                              krb5_creds** out_creds);
krb5_error_code krb5_get_credentials_for_proxy(krb5_context context, krb5_flags options, krb5_ccache ccache,
                                               krb5_creds* in_creds, krb5_ticket* evidence_tkt,
                                               krb5_creds** out_creds);
krb5_error_code krb5_decrypt_tkt_part(krb5_context context, const krb5_keyblock* key, krb5_ticket* ticket);
}

namespace {

const char* const DEFAULT_PREVALIDATE_SERVICE = "preval";
const char* const PREVAL_MARKER = "Last_preval_user_list";

#define THROW_KRB(code, step) throwAgentKerberos((code), (step), __FILE__, __LINE__)

// KerberosException whose message is KerberosErrorText of step.
[[noreturn]] void throwKerberosText(krb5_error_code code, const std::string& step, int line) {
  const std::string message = vorn::cutMessage(KerberosErrorText(code, step));
  throw KerberosException(vorn::sourceUnit(__FILE__), line, message.c_str(), "KerberosException", code);
}

KrbPrincipalPtr parsePrincipal(krb5_context ctx, const std::string& name, const char* step, int flags = 0) {
  KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{ctx});
  const krb5_error_code rc = krb5_parse_name_flags(ctx, name.c_str(), flags, vorn::outPtr(principal));
  if (rc != 0) THROW_KRB(rc, step);
  return principal;
}

void openCache(krb5_context ctx, const std::string& name, KerberosCCache& cache) {
  const krb5_error_code rc = krb5_cc_resolve(ctx, name.c_str(), &cache.cache);
  if (rc != 0) THROW_KRB(rc, "s4u: getting machine ccache");
  cache.closeOnRelease = true;
}

// The library's S4U2Self request, asked of the ticket-granting service of the
// host principal's realm (the machine account's): the request's server takes
// that realm.
krb5_error_code getCredentialsForUser(krb5_context ctx, krb5_flags options, krb5_ccache cache, krb5_creds* in,
                                      krb5_const_principal host, krb5_creds** out) {
  const krb5_error_code rc =
      krb5_set_principal_realm(ctx, in->server, std::string(host->realm.data, host->realm.length).c_str());
  if (rc != 0) return rc;
  return krb5_get_credentials_for_user(ctx, options, cache, in, nullptr, out);
}

std::string realm() { return vorn::toUpper(vorn::loadSettingWithDefault(SETTING_DOMAIN_NAME, "")); }

std::string firstValue(vorn::ADObject& object, const std::string& name) { return object.getString(name, ""); }

std::string joinList(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& item : list) text += (text.empty() ? "" : ", ") + item;
  return text;
}

}  // namespace

void getS4Ucred(vorn::ADObject& user, krb5_context ctx, const std::string& machineCCacheName, krb5_creds** creds) {
  const std::string userRealm = realm();
  const std::string machine = machineAccountName() + "@" + userRealm;
  const std::string host = "host/" + vorn::loadSettingWithDefault(SETTING_HOST_NAME, "") + "@" + userRealm;
  const std::string userPrincipal = getKerberosName("", user);

  KerberosCreds in(ctx);
  in.creds.client = parsePrincipal(ctx, userPrincipal, "parse s4u user name").release();
  in.creds.server = parsePrincipal(ctx, machine, "parse s4u server name").release();
  KrbPrincipalPtr hostPrincipal = parsePrincipal(ctx, host, "parse s4u service name");
  KerberosCCache cache(ctx);
  openCache(ctx, machineCCacheName, cache);

  KrbCredsPtr out(nullptr, KrbCredsDeleter{ctx});
  const krb5_error_code rc = getCredentialsForUser(ctx, KRB5_GC_NO_STORE | KRB5_GC_FORWARDABLE, cache.cache,
                                                   &in.creds, hostPrincipal.get(), vorn::outPtr(out));
  if (rc != 0) throwKerberosText(rc, "while getting s4u self credentials", __LINE__);
  *creds = out.release();
  VORN_LOG(agentUserLogger(), vorn::Logger::DEBUG, "Returning s4u2self credentials");
}

void ADAgent::getS4U2Self(vorn::ADObject& user, krb5_context ctx, vorn::ScopedKrb5Ticket& ticket) {
  krb5_creds* raw = nullptr;
  getS4Ucred(user, ctx, ccacheName, &raw);
  KrbCredsPtr creds(raw, KrbCredsDeleter{ctx});

  KrbAuthContextPtr first(nullptr, KrbAuthContextDeleter{ctx});
  krb5_error_code rc = krb5_auth_con_init(ctx, vorn::outPtr(first));
  if (rc != 0) THROW_KRB(rc, "init first s4u auth context");
  KerberosData request;
  krb5_auth_context firstContext = first.get();
  rc = krb5_mk_req_extended(ctx, &firstContext, 0, nullptr, creds.get(), &request.data);
  if (rc != 0) THROW_KRB(rc, "make s4u ap req");

  KrbAuthContextPtr second(nullptr, KrbAuthContextDeleter{ctx});
  rc = krb5_auth_con_init(ctx, vorn::outPtr(second));
  if (rc != 0) THROW_KRB(rc, "init second s4u auth context");
  // The request is read back at once by the process that made it: no replay
  // or time checks.
  krb5_auth_con_setflags(ctx, second.get(), 0);
  // The machine keytab of this host, where the library's default may name
  // another file.
  KrbKeytabPtr keytab(nullptr, KrbKeytabDeleter{ctx});
  rc = krb5_kt_resolve(ctx, KeytabName().c_str(), vorn::outPtr(keytab));
  if (rc != 0) THROW_KRB(rc, "read s4u self ticket");
  krb5_ticket* out = nullptr;
  krb5_auth_context secondContext = second.get();
  rc = krb5_rd_req(ctx, &secondContext, &request.data, nullptr, keytab.get(), nullptr, &out);
  if (rc != 0) THROW_KRB(rc, "read s4u self ticket");
  if (ticket.owned && ticket.ticket != nullptr) krb5_free_ticket(ticket.context, ticket.ticket);
  ticket.ticket = out;
  ticket.context = ctx;
  ticket.owned = true;
  VORN_LOG(agentUserLogger(), vorn::Logger::DEBUG, "Returning s4u2self ticket");
}

void ADAgent::getS4U2Proxy(vorn::ADObject& user, const std::string& targetService, krb5_creds* creds) {
  KerberosContextHolder holder = krbContext->clone();
  krb5_context ctx = holder.context;
  krb5_creds* raw = nullptr;
  getS4Ucred(user, ctx, ccacheName, &raw);
  KrbCredsPtr evidence(raw, KrbCredsDeleter{ctx});

  // The library asks with the evidence's server (the machine account) and
  // checks the answer against the request's client: the impersonated user.
  KerberosCreds in(ctx);
  krb5_error_code rc = krb5_copy_principal(ctx, evidence->client, &in.creds.client);
  if (rc != 0) THROW_KRB(rc, "parse s4u proxy client name");
  in.creds.server = parsePrincipal(ctx, targetService, "parse s4u proxy server name").release();
  KerberosCCache cache(ctx);
  openCache(ctx, ccacheName, cache);
  KrbTicketPtr evidenceTicket(nullptr, KrbTicketDeleter{ctx});
  rc = krb5_decode_ticket(&evidence->ticket, vorn::outPtr(evidenceTicket));
  if (rc != 0) THROW_KRB(rc, "s4u: decoding ticket");

  KrbCredsPtr out(nullptr, KrbCredsDeleter{ctx});
  rc = krb5_get_credentials_for_proxy(ctx, KRB5_GC_FORWARDABLE, cache.cache, &in.creds, evidenceTicket.get(),
                                      vorn::outPtr(out));
  if (rc != 0) throwKerberosText(rc, "while getting s4u proxy credentials", __LINE__);
  // The caller's structure takes over the contents; only the shell is freed.
  *creds = *out;
  ::free(out.release());
  VORN_LOG(agentUserLogger(), vorn::Logger::DEBUG, "Returning s4u2proxy credentials");
}

std::string ADAgent::setupPrevalidationCreds(krb5_context ctx, const std::string& userPrincipal, krb5_creds* creds) {
  const std::string service =
      vorn::Props()->getProperty(vorn::PN::PREVALIDATE_SERVICE, DEFAULT_PREVALIDATE_SERVICE) + "/" + userPrincipal;
  KrbPrincipalPtr machine = parsePrincipal(ctx, machinePrincipal, "Failed sname to princ");
  const krb5_error_code rc = krb5_copy_principal(ctx, machine.get(), &creds->client);
  if (rc != 0) THROW_KRB(rc, "copy machine principal");
  creds->server = parsePrincipal(ctx, service, "parse user name").release();
  return service;
}

std::string ADAgent::getUserServiceTicket(vorn::ADObject& user) {
  KerberosContextHolder holder = krbContext->clone();
  krb5_context ctx = holder.context;
  const std::string userPrincipal = getKerberosName("", user);
  KerberosCCache cache(ctx);
  krb5_error_code rc = krb5_cc_resolve(ctx, ccacheName.c_str(), &cache.cache);
  if (rc != 0) THROW_KRB(rc, "resolve ccache");
  cache.closeOnRelease = true;

  KerberosCreds in(ctx);
  const std::string service = setupPrevalidationCreds(ctx, userPrincipal, &in.creds);
  // A revoked or missing machine TGT is replaced from the keytab during the
  // request.
  rc = krb5_set_gic_callback(ctx, gic_with_keytab_callback, nullptr, nullptr, nullptr);
  if (rc != 0) THROW_KRB(rc, "set gic callback");
  krb5_creds* raw = nullptr;
  rc = zav_krb5_get_credentials(ctx, KRB5_GC_NO_STORE, cache.cache, &in.creds, &raw);
  KrbCredsPtr out(raw, KrbCredsDeleter{ctx});
  if (rc == KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN)
    VORN_THROW(vorn::NotFoundException, 0,
               "Unable to get a service ticket for prevalidated user '%s' using SPN '%s'.  Check that the user has "
               "the required SPN registered.  Off-line prevalidation will be disabled for this user",
               userPrincipal.c_str(), service.c_str());
  if (rc != 0) THROW_KRB(rc, "get credentials");
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Successfully got user service ticket for '%s'", userPrincipal.c_str());
  return std::string(out->ticket.data, out->ticket.length);
}

void ADAgent::updateUserServiceTickets() {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Caching prevalidation user service tickets");
  // The tickets live in the object cache, and a new list marker is made on
  // the domain controller's binding.
  if (dcCache == nullptr || dcBinding == nullptr)
    VORN_THROW(BaseException, 0, "No object cache or domain binding to keep prevalidation tickets in");
  vorn::ADObjectSetImpl users;
  getAllowedUsers(users, vorn::PN::PREVALIDATE_ALLOW_USERS, vorn::PN::PREVALIDATE_ALLOW_GROUPS,
                  vorn::PN::PREVALIDATE_DENY_USERS, vorn::PN::PREVALIDATE_DENY_GROUPS,
                  "cache prevalidation service ticket");
  std::vector<std::string> newList;
  for (const vorn::ADObject& user : users) {
    if (user.isNull()) VORN_THROW(vorn::SystemException, 0, "Null adobject");
    newList.push_back(vorn::guidToHex(user.guid().data()));
  }
  std::sort(newList.begin(), newList.end());
  newList.erase(std::unique(newList.begin(), newList.end()), newList.end());

  vorn::Guid markerGuid = vorn::MarkerObjectHelper::getInstance()->getMarkerGuid(PREVAL_MARKER, true);
  vorn::ADObject marker = dcCache->fetch(markerGuid);
  bool unchanged = false;
  if (!marker.isNull()) {
    std::vector<std::string> oldList;
    if (marker.attributeExists(VORN_LAST_PREVAL_USERS))
      for (const std::string& value : marker[VORN_LAST_PREVAL_USERS]) oldList.push_back(value);
    std::sort(oldList.begin(), oldList.end());
    std::vector<std::string> dropped;
    std::set_difference(oldList.begin(), oldList.end(), newList.begin(), newList.end(), std::back_inserter(dropped));
    VORN_LOG(logger(), vorn::Logger::TRACE, "old list: %s", joinList(oldList).c_str());
    VORN_LOG(logger(), vorn::Logger::TRACE, "new list: %s", joinList(newList).c_str());
    VORN_LOG(logger(), vorn::Logger::TRACE, "flush list: %s", joinList(dropped).c_str());
    if (dropped.empty() && oldList.size() == newList.size()) {
      VORN_LOG(logger(), vorn::Logger::TRACE, "no change to preval list");
      unchanged = true;
    } else {
      if (!dropped.empty()) {
        vorn::ADObjectList gone = dcCache->fetchList(std::list<std::string>(dropped.begin(), dropped.end()));
        int cleaned = 0;
        for (vorn::ADObject& object : gone) {
          if (firstValue(object, VORN_USER_SERVICE_TICKET).empty()) continue;
          object[VORN_USER_SERVICE_TICKET].clear();
          object[VORN_USER_SERVICE_TICKET_USN].clear();
          VORN_LOG(logger(), vorn::Logger::DEBUG, "clean up preval ticket for user %s GUID %s",
                   firstValue(object, VORN_UNIXNAME).c_str(), vorn::guidToHex(object.guid().data()).c_str());
          dcCache->storeUpdateAttrs(object, {VORN_USER_SERVICE_TICKET, VORN_USER_SERVICE_TICKET_USN}, false);
          ++cleaned;
        }
        VORN_LOG(logger(), vorn::Logger::DEBUG, "cleaned up preval tickets for %d users", cleaned);
      }
      marker[VORN_LAST_PREVAL_USERS].clear();
      marker.setAcquired(::time(nullptr));
    }
  } else {
    marker = dcBinding->markerObject(markerGuid, PREVAL_MARKER, PREVAL_MARKER);
  }
  if (!unchanged) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "save new preval list: %s", joinList(newList).c_str());
    marker[VORN_LAST_PREVAL_USERS] = std::list<std::string>(newList.begin(), newList.end());
    dcCache->store(marker);
  }

  if (users.empty()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "No users specified for prevalidation.");
    return;
  }
  for (const vorn::ADObject& member : users) {
    vorn::ADObject user = member;
    try {
      const std::string upn = firstValue(user, AD_USER_PRINCIPAL_NAME);
      const std::string usn = firstValue(user, AD_USN_CHANGED);
      if (!usn.empty() && usn == firstValue(user, VORN_USER_SERVICE_TICKET_USN)) {
        VORN_LOG(logger(), vorn::Logger::DEBUG,
                 "Skipping updating service ticket for '%s' because the user's USN hasn't changed.", upn.c_str());
        continue;
      }
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Updating user service ticket for user '%s'", upn.c_str());
      const std::string ticket = getUserServiceTicket(user);
      const std::string salt = getUserKDCSalt(user);
      user[VORN_USER_SERVICE_TICKET] = ticket;
      user[VORN_USER_SALT] = salt;
      user[VORN_USER_SERVICE_TICKET_USN] = usn;
      dcCache->store(user);
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Updated user service ticket for user '%s'", upn.c_str());
    } catch (const std::exception& e) {
      VORN_LOG(logger(), vorn::Logger::WARN, "Unable to cache prevalidation service ticket for user '%s': %s",
               firstValue(user, AD_DN).c_str(), e.what());
    }
  }
}

void ADAgent::validateUserServiceTicket(const std::string& userName, const std::string& password,
                                        vorn::ADObject& user) {
  const std::string cached = firstValue(user, VORN_USER_SERVICE_TICKET);
  if (cached.empty())
    VORN_THROW(BaseException, vorn::BASE_TICKET_NOT_CACHED, "No cached user service ticket was found for '%s'",
               userName.c_str());
  KerberosContextHolder holder = krbContext->clone();
  krb5_context ctx = holder.context;
  krb5_data bytes;
  bytes.magic = KV5M_DATA;
  bytes.length = static_cast<unsigned int>(cached.size());
  bytes.data = const_cast<char*>(cached.data());
  KrbTicketPtr ticket(nullptr, KrbTicketDeleter{ctx});
  krb5_error_code rc = krb5_decode_ticket(&bytes, vorn::outPtr(ticket));
  if (rc != 0) THROW_KRB(rc, "krb5_decode_ticket");
  const krb5_enctype enctype = ticket->enc_part.enctype;
  if (!vorn::FipsAllowsEnctype(enctype))
    VORN_THROW(vorn::FipsNonCompliantException, 1,
               "User ticket is encrypted using %d enctype, which is not allowed in FIPS mode.", enctype);

  std::string salt = firstValue(user, VORN_USER_SALT);
  if (!salt.empty())
    VORN_LOG(agentUserLogger(), vorn::Logger::DEBUG, "Got saved salt: %s", salt.c_str());
  else
    salt = calculateSalt(user);
  KerberosData saltData;
  saltData.notOwned = true;
  saltData.data.length = static_cast<unsigned int>(salt.size());
  saltData.data.data = const_cast<char*>(salt.data());
  KerberosKeyblock key;
  initKeyblock(key, ctx, enctype, password, &saltData);

  rc = krb5_decrypt_tkt_part(ctx, &key.keyblock, ticket.get());
  if (rc == KRB5KRB_AP_ERR_BAD_INTEGRITY) {
    VORN_LOG(agentUserLogger(), vorn::Logger::DEBUG, "Unable to decode saved service ticket for user");
    VORN_THROW(BaseException, vorn::BASE_INVALID_PASSWORD, "Password does not match cached password");
  }
  if (rc != 0) THROW_KRB(rc, "decrypt_tkt_part");
  VORN_LOG(agentUserLogger(), vorn::Logger::DEBUG, "Successfully decoded saved service ticket for user");
}
