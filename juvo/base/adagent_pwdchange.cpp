// The machine password change: a state machine of five steps (bind, change,
// verify, keytab, post) run under pwdChangeMutex in the caller's thread, with
// verification retries on "bg-MAIN", and the per-thread kpasswd pin that the
// user password change shares.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <list>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5keytab.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/credapi/include/protectedcred.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/cmdexec.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/syshealth.h"

namespace {

const char* const LOGGER_NAME = "base.adagent.pwdchange";
const char* const RETRY_EVENT = "Verify Password";
const char* const RETRY_QUEUE = "bg-MAIN";
const char* const PROXY_CREDENTIAL = "httpproxy";
// Ticket and renewal lifetime asked when the new password is tested.
const int VERIFY_LIFETIME = 31536000;
// The hook may run this long, in seconds.
const int HOOK_TIMEOUT = 5;
const int USE_DES_KEY_ONLY = 0x200000;

const vorn::LoggerPtr& pwdLogger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger(LOGGER_NAME);
  return kept->get();
}

const vorn::LoggerPtr& diagLogger() {
  static const vorn::LoggerPtr* const kept = new vorn::LoggerPtr(vorn::getDiagLogger(LOGGER_NAME));
  return *kept;
}

void runHook(const char* step) {
  const ADAgent::PwdChangeStepHook* hook = ADAgent::PWD_CHANGE_STEP_HOOK.get();
  if (hook != nullptr && *hook) (*hook)(step);
}

// The retry event: runs on the queue's thread for the agent of the process.
void verifyPasswordEvent(void* /*argument*/) {
  ADAgent* agent = getADAgent(false, true);
  if (agent != nullptr) agent->pwdChangeRetry();
}

// Loads, reseals under the current keytab key and saves the HTTP proxy's
// protected credential when there is one; never fails.
void resealProxyCredential() {
  try {
    vorn::ProtectedCredential credential(PROXY_CREDENTIAL);
    if (::access(credential.path().c_str(), F_OK) != 0) {
      VORN_LOG(pwdLogger(), vorn::Logger::TRACE, "The http proxy credential file '%s' does not exist",
               credential.path().c_str());
      return;
    }
    credential.load(true);
    credential.reseal();
    credential.save();
  } catch (const VORNException& e) {
    VORN_LOG(pwdLogger(), vorn::Logger::WARN, "Failed to reseal the http proxy credential: %s (rc:%d)", e.what(),
             e.rc());
  }
}

// Runs the configured program after a successful change when the file may
// be trusted; its failures are only logged.
void runChangeHook() {
  const std::string hook = vorn::Props()->getProperty(vorn::PN::KRB5_PASSWORD_CHANGE_HOOK, "");
  if (hook.empty()) return;
  const std::string trusted = DoFileSecChk(hook, true, true, false);
  if (trusted.empty()) {
    VORN_LOG(pwdLogger(), vorn::Logger::WARN, "Security check of password change hook %s failed. Skip the hook.",
             hook.c_str());
    return;
  }
  const int status = CmdExec(trusted, "", true, HOOK_TIMEOUT, nullptr, false);
  if (status != -1 && WIFSIGNALED(status)) {
    VORN_LOG(pwdLogger(), vorn::Logger::WARN, "Run password change hook %s terminated unexpectedly", hook.c_str());
  } else if (status == -1 || WEXITSTATUS(status) != 0) {
    VORN_LOG(pwdLogger(), vorn::Logger::WARN, "Run password change hook %s failed, exit code = %u", hook.c_str(),
             status == -1 ? static_cast<unsigned>(-1) : static_cast<unsigned>(WEXITSTATUS(status)));
  }
}

// A configured count: a missing, empty or negative value gives 0.
int32_t configuredCount(const std::string& key) {
  const int value = vorn::Props()->getInt(key, 0);
  return value > 0 ? value : 0;
}

// Writes the keys of password with kvno for the computer object's SPNs and
// account name under the machine principal into the default keytab.
void writeMachineKeytab(krb5_context context, const std::string& machinePrincipal, vorn::ADObject& computer,
                        const std::string& password, int32_t kvno) {
  const int uac = computer.getInt(AD_USER_ACCNT_CONTROL, 0);
  const std::string account = computer.getString(AD_USERNAME, "");
  SpnList spns;
  if (computer.attributeExists(AD_SERVER_PRINCIPAL_NAME, true)) {
    const std::list<std::string>& values = computer[AD_SERVER_PRINCIPAL_NAME].getValues();
    spns.assign(values.begin(), values.end());
  }
  if (spns.empty() || account.empty())
    VORN_THROW(BaseException, vorn::BASE_INVALID_HOST_NAME,
               "Missing computer attributes (SPN or Name) needed to write the keytab");
  KrbPrincipalPtr principal(nullptr, KrbPrincipalDeleter{context});
  const krb5_error_code rc = krb5_parse_name(context, machinePrincipal.c_str(), vorn::outPtr(principal));
  if (rc != 0)
    VORN_THROW(KerberosException, rc, "%s", vorn::cutMessage(KerberosErrorText(rc, "Failed sname to princ")).c_str());
  // The library reads the bytes of a copy that is wiped when it goes.
  const Shredder copy(password);
  krb5_data data;
  data.magic = 0;
  data.data = copy.str().empty() ? nullptr : const_cast<char*>(copy.str().data());
  data.length = static_cast<unsigned>(copy.str().size());
  writeKrb5Keytab(context, data, principal.get(), spns, account, static_cast<uint32_t>(kvno), defaultKeytabEnctypes(),
                  (uac & USE_DES_KEY_ONLY) != 0, "", "kelvard", 0);
}

}  // namespace

const vorn::EnvSlot<ADAgent::PwdChangeStepHook> ADAgent::PWD_CHANGE_STEP_HOOK("ADAgent.PwdChangeStepHook");

std::string ADAgent::pwdChangeStatusText(int32_t status) {
  switch (status) {
    case PWD_STATUS_NONE:
      return "No password change attempts since last kelvard restart";
    case PWD_STATUS_IN_PROGRESS:
      return "In progress";
    case PWD_STATUS_SUCCESS:
      return "Success";
    case PWD_STATUS_START_FAILED:
      return "Failed prior to password change attempt";
    case PWD_STATUS_CHANGE_FAILED:
      return "Password change failed";
    case PWD_STATUS_VERIFY_FAILED:
      return "Password verification process failed";
    case PWD_STATUS_KEYTAB_FAILED:
      return "Updating Keytab failed";
    default:
      return "Unknown";
  }
}

std::string ADAgent::pwdChangeStateName(int32_t state) {
  switch (state) {
    case PWD_CHANGE_IDLE:
      return "Idle";
    case PWD_CHANGE_START:
      return "Start";
    case PWD_CHANGE_CHANGE:
      return "Change";
    case PWD_CHANGE_VERIFY:
      return "Verify";
    case PWD_CHANGE_KEYTAB:
      return "Keytab";
    default:
      return "Unknown";
  }
}

int32_t ADAgent::pwdChangeStateCode(int32_t state) {
  switch (state) {
    case PWD_CHANGE_IDLE:
      return PWD_STATUS_SUCCESS;
    case PWD_CHANGE_START:
      return PWD_STATUS_START_FAILED;
    case PWD_CHANGE_CHANGE:
      return PWD_STATUS_CHANGE_FAILED;
    case PWD_CHANGE_VERIFY:
      return PWD_STATUS_VERIFY_FAILED;
    case PWD_CHANGE_KEYTAB:
      return PWD_STATUS_KEYTAB_FAILED;
    default:
      return PWD_STATUS_UNKNOWN;
  }
}

std::string ADAgent::pwdChangeStatusReport() {
  time_t when;
  int32_t status;
  {
    vorn::Lock lock(pwdChangeMutex);
    when = pwdChangeTime;
    status = m_pwdChangeStatus;
  }
  if (when == 0) return "No password change attempt since last adagent restart";
  return "Last Password Change Attempt: " + vorn::timeToString(&when) + " Status: " + pwdChangeStatusText(status);
}

int32_t ADAgent::pwdChangeStatus() {
  vorn::Lock lock(pwdChangeMutex);
  return m_pwdChangeStatus;
}

int32_t ADAgent::pwdChangeKvno() {
  vorn::Lock lock(pwdChangeMutex);
  return newKvno;
}

void ADAgent::setKPasswdServer(const std::string& domain) {
  try {
    std::list<HostPort> dcs;
    NetworkState::getDCsForDomain(domain, ServiceType::KPasswd, dcs, 0, false);
    if (!dcs.empty()) {
      NetworkState::setForcedKdc(domain, dcs.front().host);
      NetworkState::setForceKPasswd(false);
    }
  } catch (const VORNException& e) {
    VORN_LOG(pwdLogger(), vorn::Logger::DEBUG, "getDCsForDomain failed : %s", e.what());
  }
}

void ADAgent::resetKPasswdServer() {
  NetworkState::clearForcedKdcs();
  NetworkState::setForceKPasswd(false);
}

void ADAgent::changePassword(const std::string& password, bool withKrbCache) {
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "changePassword - useKrbCache=%d", withKrbCache ? 1 : 0);
  vorn::Lock lock(pwdChangeMutex);
  if (pwdChangeState != PWD_CHANGE_IDLE) {
    VORN_LOG(diagLogger(), vorn::Logger::DIAG, "Already changing password state = %d", pwdChangeState);
    VORN_THROW(BaseException, vorn::BASE_IN_PROGRESS, "Password change is in progress");
  }
  pwdChangeSetup(password, withKrbCache);
  inForeground = true;
  pwdChangeFSM();
}

void ADAgent::pwdChangeRetry() {
  vorn::Lock lock(pwdChangeMutex);
  inForeground = false;
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "chgPwdRetry RetryCount=%d", verifyRetries);
  // A retry that finds no pending verification has nothing to run.
  if (pwdChangeState != PWD_CHANGE_VERIFY || m_pwdChangeStatus != PWD_STATUS_IN_PROGRESS) return;
  try {
    pwdChangeFSM();
  } catch (const std::exception& e) {
    VORN_LOG(pwdLogger(), vorn::Logger::ERROR, "Password change retry failed: %s", e.what());
  }
}

void ADAgent::pwdChangeSetup(const std::string& password, bool withKrbCache) {
  pwdChangeTime = ::time(nullptr);
  pwdChangeState = PWD_CHANGE_START;
  m_pwdChangeStatus = PWD_STATUS_IN_PROGRESS;
  vorn::wipeString(newPassword);
  newPassword = password;
  useKrbCache = withKrbCache;
  pwdChangeKerberosFailed = false;
  verifyRetries = configuredCount(vorn::PN::KRB5_PASSWORD_CHANGE_VERIFY_RETRIES);
  verifyInterval = configuredCount(vorn::PN::KRB5_PASSWORD_CHANGE_VERIFY_INTERVAL);
}

void ADAgent::pwdChangeFSM() {
  int32_t failed = pwdChangeState;
  try {
    setKPasswdServer(joinedDomain);
    while (m_pwdChangeStatus == PWD_STATUS_IN_PROGRESS) {
      failed = pwdChangeState;
      switch (pwdChangeState) {
        case PWD_CHANGE_START:
          pwdChangeStart();
          break;
        case PWD_CHANGE_CHANGE:
          pwdChange();
          break;
        case PWD_CHANGE_VERIFY:
          pwdChangeVerify();
          break;
        case PWD_CHANGE_KEYTAB:
          pwdChangeKeytab();
          break;
        case PWD_CHANGE_POST:
          pwdChangePost();
          break;
        default:
          // Ends the run as a failure of an unknown state.
          VORN_LOG(pwdLogger(), vorn::Logger::ERROR, "Unhandled PWD Change State!!");
          VORN_THROW(BaseException, vorn::BASE_IN_PROGRESS, "Unhandled password change state %d", pwdChangeState);
      }
    }
    resetKPasswdServer();
    pwdChangeFinish(PWD_STATUS_SUCCESS);
  } catch (const VORNException& e) {
    SetSubSystemHealth(vorn::SYS_HEALTH_HOST_PASSWD, e, "Host change password");
    resetKPasswdServer();
    const bool rescheduled = pwdChangeReschedule();
    if (inForeground) {
      if (rescheduled)
        VORN_THROW(BaseException, vorn::BASE_IN_PROGRESS, "Password change verification is in progress");
      if (pwdChangeState != PWD_CHANGE_IDLE) pwdChangeFinish(pwdChangeStateCode(failed));
      throw;
    }
    if (!rescheduled && pwdChangeState != PWD_CHANGE_IDLE) pwdChangeFinish(pwdChangeStateCode(failed));
    return;
  }
  resealProxyCredential();
}

void ADAgent::pwdChangeStart() {
  runHook("Start");
  VORN_LOG(pwdLogger(), vorn::Logger::DEBUG, "PWD FSM: Start");
  pwdChangeContextHolder = krbContext->clone();
  pwdChangeContext = pwdChangeContextHolder.context;
  pwdChangeCreds = new krb5_creds();
  boost::shared_ptr<ADBinding> binding;
  const bool bound = useKrbCache && krbCacheBind(binding, pwdChangeCreds);
  if (!bound) {
    krb5_free_cred_contents(pwdChangeContext, pwdChangeCreds);
    *pwdChangeCreds = krb5_creds();
    krbResetBind(binding, pwdChangeCreds);
  }
  VORN_LOG(pwdLogger(), vorn::Logger::DEBUG, "Refreshing computer object before password change");
  pwdChangeComputer = findComputer(binding.get(), false);
  m_pwdChangeStatus = PWD_STATUS_IN_PROGRESS;
  pwdChangeState = PWD_CHANGE_CHANGE;
}

void ADAgent::pwdChange() {
  runHook("Change");
  VORN_LOG(pwdLogger(), vorn::Logger::DEBUG, "Changing the machine password now");
  const Shredder copy(newPassword);
  try {
    changeKrb5Password(pwdChangeContext, pwdChangeCreds, copy.str());
  } catch (const KerberosException& e) {
    // The Verify step finds out whether the account took the password.
    VORN_LOG(pwdLogger(), vorn::Logger::DEBUG, "Change password exception %s. Proceeding away.", e.what());
    pwdChangeKerberosFailed = true;
  }
  m_pwdChangeStatus = PWD_STATUS_IN_PROGRESS;
  pwdChangeState = PWD_CHANGE_VERIFY;
}

void ADAgent::pwdChangeVerify() {
  runHook("Verify");
  VORN_LOG(pwdLogger(), vorn::Logger::DEBUG, "Testing new machine password");
  // The ticket is for the machine account itself, so it is encrypted in
  // the account's new key and names its key version.
  const std::string account = machineAccountName();
  const std::string service = machinePrincipal.empty() ? account : machinePrincipal;
  KerberosCreds creds(pwdChangeContext);
  std::string salt;
  const krb5_error_code rc = getCredentialsByName(pwdChangeContext, account.c_str(), newPassword, &creds.creds, salt,
                                                  service.c_str(), nullptr, joinedDomain.c_str(), VERIFY_LIFETIME,
                                                  nullptr);
  if (rc != 0) VORN_THROW(KerberosException, rc, "%s", vorn::cutMessage(KerberosErrorMessage(rc)).c_str());
  newKvno = kvnoFromCreds(&creds.creds);
  VORN_LOG(pwdLogger(), vorn::Logger::DEBUG, "Get credentials with new machine password: Success. New kvno=%d",
           newKvno);
  m_pwdChangeStatus = PWD_STATUS_IN_PROGRESS;
  pwdChangeState = PWD_CHANGE_KEYTAB;
}

void ADAgent::pwdChangeKeytab() {
  runHook("Keytab");
  VORN_LOG(pwdLogger(), vorn::Logger::DEBUG, "Updating keytab after password change");
  writeMachineKeytab(pwdChangeContext, machinePrincipal, pwdChangeComputer, newPassword, newKvno);
  m_pwdChangeStatus = PWD_STATUS_KEYTAB_FAILED;
  VORN_LOG(pwdLogger(), vorn::Logger::DEBUG, "Testing new keytab entries");
  try {
    runHook("Keytab test");
    getInitCreds(false, false, true);
  } catch (const VORNException& e) {
    VORN_LOG(pwdLogger(), vorn::Logger::ERROR, "Failed to obtain ticket via new keytab after successful change (%s).",
             e.what());
    throw;
  }
  VORN_LOG(pwdLogger(), vorn::Logger::DEBUG, "New keytab entries test: Success");
  m_pwdChangeStatus = PWD_STATUS_IN_PROGRESS;
  pwdChangeState = PWD_CHANGE_POST;
}

void ADAgent::pwdChangePost() {
  runHook("Post");
  sambaSync(newPassword);
  if (started) {
    const bool dcDown = dcBinding != nullptr && !dcBinding->isConnectedMode();
    const bool gcDown = gcBinding != nullptr && !gcBinding->isConnectedMode();
    if (dcDown || gcDown) {
      VORN_LOG(pwdLogger(), vorn::Logger::DEBUG, "Post event for running ageBinding");
      scheduleAgeBindings(0);
    }
  } else {
    postStart();
  }
  resetKPasswdServer();
  ResetSubSystemHealth(vorn::SYS_HEALTH_HOST_PASSWD);
  runChangeHook();
  m_pwdChangeStatus = PWD_STATUS_SUCCESS;
  pwdChangeState = PWD_CHANGE_IDLE;
  VORN_LOG(pwdLogger(), vorn::Logger::DEBUG, "Machine password complete: Changed and tested successfully!");
}

bool ADAgent::pwdChangeReschedule() {
  VORN_LOG(diagLogger(), vorn::Logger::DIAG, "pwdChangeReschedule: state=%s inForeground=%s retryRemaining=%d",
           pwdChangeStateName(pwdChangeState).c_str(), inForeground ? "yes" : "no", verifyRetries);
  if (pwdChangeState != PWD_CHANGE_VERIFY) return false;
  if (verifyRetries < 1) {
    pwdChangeFinish(PWD_STATUS_VERIFY_FAILED);
    return false;
  }
  if (!postEvent(RETRY_EVENT, verifyInterval, verifyPasswordEvent, nullptr, true, false, RETRY_QUEUE)) {
    VORN_LOG(pwdLogger(), vorn::Logger::ERROR, "pwdChangeReschedule: TimeQ post failed: %s",
             "the queue does not exist or refused the event");
    return false;
  }
  --verifyRetries;
  return true;
}

void ADAgent::pwdChangeKeepKeytabUsable() {
  // Only a change that kpasswd accepted can have moved the account's key.
  if (pwdChangeKerberosFailed || newPassword.empty() || pwdChangeComputer.isNull() || pwdChangeContext == nullptr)
    return;
  try {
    getInitCreds(false, false, true);
    return;
  } catch (const VORNException& e) {
    VORN_LOG(pwdLogger(), vorn::Logger::WARN, "The keytab no longer gets a ticket after the change: %s", e.what());
  }
  try {
    // The directory's key version of the account now; without an answer the
    // change is taken to have added one.
    int32_t kvno = pwdChangeComputer.getInt(AD_KEY_VERSION_NUMBER, 0) + 1;
    try {
      vorn::ADObject current = findComputer(nullptr, false);
      kvno = current.getInt(AD_KEY_VERSION_NUMBER, kvno);
    } catch (const VORNException& e) {
      VORN_LOG(pwdLogger(), vorn::Logger::DEBUG, "Key version not read from the directory: %s", e.what());
    }
    writeMachineKeytab(pwdChangeContext, machinePrincipal, pwdChangeComputer, newPassword, kvno);
    getInitCreds(false, false, true);
    VORN_LOG(pwdLogger(), vorn::Logger::WARN, "Keytab written with key version %d after the failed verification",
             kvno);
  } catch (const VORNException& e) {
    VORN_LOG(pwdLogger(), vorn::Logger::ERROR, "Keytab could not be brought to the new password: %s", e.what());
  }
}

void ADAgent::pwdChangeFinish(int32_t status) {
  // A verification that failed for good must not leave the host with a
  // keytab that no longer matches its account.
  if (status == PWD_STATUS_VERIFY_FAILED) pwdChangeKeepKeytabUsable();
  pwdChangeState = PWD_CHANGE_IDLE;
  m_pwdChangeStatus = status;
  verifyRetries = 0;
  verifyInterval = 0;
  vorn::wipeString(newPassword);
  if (pwdChangeCreds != nullptr) {
    if (pwdChangeContext != nullptr) krb5_free_cred_contents(pwdChangeContext, pwdChangeCreds);
    delete pwdChangeCreds;
    pwdChangeCreds = nullptr;
  }
  pwdChangeContext = nullptr;
  pwdChangeContextHolder = KerberosContextHolder();
  pwdChangeComputer = vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  pwdChangeKerberosFailed = false;
}
