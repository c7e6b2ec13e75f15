// The agent's machine Kerberos credentials: acquiring the machine TGT from
// the keytab, asking for a fresh one, the Kerberos clock and key version,
// a user's salt from the KDC, the host's up-time text, the new password's
// way into Samba and the bind with the default machine password after an
// administrator reset the computer account.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/adhelpers.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/find_kdc.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5keytab.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/samba_interop.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/syshealth.h"

namespace {

const char* const UPTIME_PROGRAM = "/usr/bin/uptime";
const char* const KPASSWD_SERVICE = "kadmin/changepw";
// Ticket and renewal lifetime of the reset bind's credentials: a year.
const int RESET_CREDS_LIFETIME = 31536000;
// The default machine password is at most this long.
const size_t DEFAULT_PASSWORD_MAX = 14;

// The Kerberos codes that lead the acquisition's failure handling.
const krb5_error_code PREAUTH_FAILED = -1765328360;
const krb5_error_code KDC_UNREACH = -1765328228;
const krb5_error_code KT_NOTFOUND = -1765328203;

std::string kerberosMessage(krb5_error_code rc, const char* text) {
  return vorn::cutMessage(KerberosErrorText(rc, text));
}

// The "text:library message" form (no blank after the colon).
std::string kerberosMessageTight(krb5_error_code rc, const char* text) {
  return vorn::cutMessage(vorn::formatMessage("%s:%s", text, KerberosErrorMessage(rc)));
}

void disconnectMainBindings(VARedarBinding* dc, VARedarBinding* gc, const std::string& reason) {
  if (dc != nullptr) dc->unexpectedDisconnect(reason);
  if (gc != nullptr && gc != dc) gc->unexpectedDisconnect(reason);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Closes a pipe of popen; a failing close is only logged.
struct PipeCloser {
  void operator()(FILE* pipe) const {
    if (::pclose(pipe) == -1) {
      const int err = errno;
      VORN_LOG(ADAgent::logger(), vorn::Logger::DEBUG, "Failed to close pipe for %s: errno = %d (%s)", UPTIME_PROGRAM,
               err, ::strerror(err));
    }
  }
};

}  // namespace

void ADAgent::getInitCreds(bool checkStale, bool allowReset, bool force) {
  // A stand-in agent has no context to acquire with.
  if (!krbContext) return;
  bool acquired;
  {
    vorn::Lock lock(machineCredMutex);
    acquired = hasMachineCreds;
  }
  if (!force && acquired && (!checkStale || !isTGTStale())) return;
  try {
    vorn::Lock lock(machineCredMutex);
    VORN_LOG(logger(), vorn::Logger::DEBUG, "(re)acquiring Init credentials: reacquireTGT=%d, force=%d, checkStale=%d",
             reacquireTGT ? 1 : 0, force ? 1 : 0, checkStale ? 1 : 0);
    // Released in reverse order: the cache, the principal, the clone.
    KerberosContextHolder clone = krbContext->clone();
    KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{clone.context});
    // The library parses an empty name into the default realm alone: an
    // agent without a machine principal has nothing to acquire (and must
    // not take a missing key for a reset account).
    const krb5_error_code rc = machinePrincipal.empty()
                                   ? KRB5_PARSE_MALFORMED
                                   : krb5_parse_name(clone.context, machinePrincipal.c_str(), vorn::outPtr(principal));
    if (rc != 0) VORN_THROW(KerberosException, rc, "%s", kerberosMessage(rc, "Failed sname to princ").c_str());
    KerberosCCache holder(clone.context);
    machineTgtTime =
        getMachineCredsIntoCCache(clone.context, ccacheName, principal.get(), holder, machineTgtLifetime);
    reacquireTGT = false;
    ResetSubSystemHealth(vorn::SYS_HEALTH_HOST_AUTH);
    hasMachineCreds = true;
  } catch (const VORNException& e) {
    // machineCredMutex is free again here: the password change below takes
    // pwdChangeMutex, which comes first in the lock order.
    SetSubSystemHealth(vorn::SYS_HEALTH_HOST_AUTH, e, "Host authenticate");
    const int code = e.rc();
    if ((code == PREAUTH_FAILED || code == KT_NOTFOUND) && allowReset) {
      if (!defaultMachinePasswordAllowed()) {
        VORN_LOG(logger(), vorn::Logger::WARN,
                 "Machine credentials refused (%s); binding with the default machine password is switched off",
                 e.what());
        throw;
      }
      disconnectMainBindings(dcBinding, gcBinding, e.what());
      std::string password = vorn::Random::instance()->newPassword();
      vorn::SecretGuard guard(password);
      {
        // Released before the password change: pwdChangeMutex comes first.
        vorn::Lock lock(machineCredMutex);
        hasMachineCreds = true;
      }
      changePassword(password, false);
      return;
    }
    if (code == KDC_UNREACH) disconnectMainBindings(dcBinding, gcBinding, e.what());
    throw;
  }
}

bool ADAgent::setReacquireTGT() {
  try {
    vorn::Lock lock(machineCredMutex, true);
    reacquireTGT = true;
    return true;
  } catch (const vorn::TryAgainException&) {
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "Cannot acquire lock for getInitCreds(), this mean getInitCreds() is updating TGT; so we are good!");
  }
  // The running acquisition owns the flag until it ends; it is not read
  // without the lock.
  return false;
}

bool ADAgent::reacquireRequested() {
  vorn::Lock lock(machineCredMutex);
  return reacquireTGT;
}

bool ADAgent::isTGTStale() {
  int64_t endTime;
  {
    vorn::Lock lock(machineCredMutex);
    endTime = machineTgtTime;
  }
  if (endTime >= static_cast<int64_t>(kerberosTimeOfDay())) return false;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Kerberos TGT expired");
  return true;
}

int32_t ADAgent::kerberosTimeOfDay() {
  KerberosContextHolder clone = krbContext->clone();
  krb5_timestamp now = 0;
  const krb5_error_code rc = krb5_timeofday(clone.context, &now);
  if (rc != 0) VORN_THROW(KerberosException, rc, "%s", kerberosMessage(rc, "getting TOD").c_str());
  return static_cast<int32_t>(now);
}

int32_t ADAgent::kvnoFromCreds(krb5_creds* creds) {
  KerberosContextHolder clone = krbContext->clone();
  vorn::ScopedKrb5Ticket ticket;
  ticket.context = clone.context;
  const krb5_error_code rc = krb5_decode_ticket(&creds->ticket, &ticket.ticket);
  if (rc != 0) VORN_THROW(KerberosException, rc, "%s", kerberosMessageTight(rc, "kvnoFromCreds").c_str());
  ticket.owned = true;
  return static_cast<int32_t>(ticket.ticket->enc_part.kvno);
}

std::string ADAgent::getUserKDCSalt(vorn::ADObject& user) {
  const std::string name = getKerberosName(std::string(), user);
  KerberosContextHolder clone = krbContext->clone();
  KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{clone.context});
  const krb5_error_code rc = krb5_parse_name(clone.context, name.c_str(), vorn::outPtr(principal));
  if (rc != 0) VORN_THROW(KerberosException, rc, "%s", kerberosMessageTight(rc, "krb5_parse_name").c_str());
  // The buffer is released (zeroed when so marked) before the principal.
  KerberosData salt;
  const krb5_error_code got = GetSaltFromKDC(clone.context, principal.get(), salt);
  if (got != 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to get salt from KDC: %s", KerberosErrorMessage(got));
    return std::string();
  }
  std::string answer;
  if (salt.data.data != nullptr) answer.assign(salt.data.data, salt.data.length);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "ADAgent get salt from KDC for user %s: %s", name.c_str(), answer.c_str());
  return answer;
}

void ADAgent::sambaSync(const std::string& password) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Check if we are sharing password with Samba");
  try {
    SambaInterop interop(joinedDomain, preWin2kHostName(), "");
    interop.syncPassword(password.c_str());
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Did not synchronize password with samba: %s", e.what());
  }
}

bool ADAgent::defaultMachinePasswordAllowed() {
  return vorn::Props()->getBool(vorn::PN::KRB5_MACHINE_PASSWORD_RESET_DEFAULT, true);
}

void ADAgent::krbResetBind(boost::shared_ptr<ADBinding>& binding, krb5_creds* creds) {
  if (!defaultMachinePasswordAllowed())
    VORN_THROW(BaseException, vorn::BASE_ACCOUNT_DISABLED, "Binding with the default machine password is off (%s)",
               vorn::PN::KRB5_MACHINE_PASSWORD_RESET_DEFAULT.c_str());
  const std::string hostUser = machineAccountName();
  std::string password = vorn::toLower(preWin2kHostName());
  vorn::SecretGuard guard(password);
  if (password.size() > DEFAULT_PASSWORD_MAX) password.resize(DEFAULT_PASSWORD_MAX);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Machine password reset? Try binding as host=%s", hostUser.c_str());

  KerberosContextHolder privateContext;
  krb5_context context = pwdChangeContext;
  if (context == nullptr) {
    privateContext = krbContext->clone();
    context = privateContext.context;
  }
  // The credentials are for the password-change service: the change step
  // hands them to kpasswd, which takes no TGT.
  KerberosCreds scratch(context);
  std::string salt;
  const krb5_error_code rc =
      getCredentialsByName(context, hostUser.c_str(), password, creds != nullptr ? creds : &scratch.creds, salt,
                           KPASSWD_SERVICE, nullptr, joinedDomain.c_str(), RESET_CREDS_LIFETIME, nullptr);
  if (rc != 0) {
    VORN_LOG(logger(), vorn::Logger::ERROR,
             "Can't use default machine password. Please reset computer account in Active Directory");
    VORN_THROW(KerberosException, rc, "%s", kerberosMessage(rc, "resetPassword").c_str());
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "changePassword - binding as hostuser=%s", hostUser.c_str());
  const std::string forced = NetworkState::getForcedKdc(joinedDomain);
  binding.reset(new ADBinding(joinedDomain, hostUser, password, site, false, forced, krb5_dc_locator_callback, false));
  binding->connect(forced, "", false);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Machine password reset bind: Success");
}

void ADAgent::configureFips() {
  if (!vorn::IsFipsModeEnabled()) return;
  if (!vorn::Props()->getBool(vorn::PN::KRB5_KEYTAB_CLEAN_NON_FIPS_ENCTYPES, false)) return;
  KerberosContextHolder clone = krbContext->clone();
  vorn::FipsConfigureContext(clone.context);
}

std::string cutComputerUpTime(const std::string& output) {
  const size_t up = output.find("up");
  size_t comma = std::string::npos;
  if (up != std::string::npos) {
    const size_t user = output.find("user", up);
    comma = user == std::string::npos ? output.rfind(',') : output.rfind(',', user);
    // A "," before the text after "up" cuts nothing.
    if (comma != std::string::npos && comma < up + 2) comma = std::string::npos;
  }
  if (comma == std::string::npos) {
    VORN_LOG(ADAgent::logger(), vorn::Logger::DEBUG, "failed to get computer up time");
    return output;
  }
  size_t begin = up + 2;
  size_t end = comma;
  while (begin < end && isBlank(output[begin])) ++begin;
  while (end > begin && isBlank(output[end - 1])) --end;
  const std::string answer = output.substr(begin, end - begin);
  VORN_LOG(ADAgent::logger(), vorn::Logger::DEBUG, "get computer up time: %s", answer.c_str());
  return answer;
}

std::string GetComputerUpTime() {
  std::unique_ptr<FILE, PipeCloser> pipe(::popen(UPTIME_PROGRAM, "r"));
  if (!pipe) {
    const int err = errno;
    VORN_LOG(ADAgent::logger(), vorn::Logger::DEBUG, "Failed to open pipe for %s: errno = %d (%s)", UPTIME_PROGRAM,
             err, ::strerror(err));
    return std::string();
  }
  std::string output;
  char chunk[1024];
  size_t got;
  while ((got = ::fread(chunk, 1, sizeof(chunk) - 1, pipe.get())) > 0) output.append(chunk, got);
  pipe.reset();
  return cutComputerUpTime(output);
}
