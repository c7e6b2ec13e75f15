// Audit-trail events: validation of the call, decoding of the parameter list,
// the target sets from the configuration and the completion of the facts.
#include "juvo/audit_trail/audit_trail_internal.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <sys/time.h>
#include <unistd.h>

#include "juvo/audit_trail/audit_trail_plugin.h"
#include "juvo/lumo/constants.h"
#include "juvo/base/include/guid.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/base/include/osutil.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"

namespace vorn {
// Turns an audit call with a variable argument list into an event for the targets that the
// configuration selects. SetAuditTrailEvent checks the names, settles session and process, and
// copies the arguments into records; SetAuditTrailEventInternal then fills in machine and time and
// calls the collector and syslog. Both ask GetComponentAuditTrailTargets, the first so that an
// event without targets is dropped, with success, before its arguments are decoded. The default
// target set is worked out on demand and kept behind this lock.
ReaderWriterLock gATTargetMutex;
}  // namespace vorn

namespace {

// The default target set; -1 until the first event that needs it.
int gDefaultTargets GUARDED_BY(vorn::gATTargetMutex) = -1;

// Read only when the caller passes no session ID, and used only if it holds a GUID.
const char* const AT_SESSION_ENV = "PQ_SESSION_ID";
// Category names are compared whole and case-sensitively, so another spelling gets the ordinary
// handling.
const char* const AT_CATEGORY_TRUSTED_PATH = "Trusted Path";
const char* const AT_CATEGORY_ADVANCED_MONITORING = "Skarnel Advanced Monitoring";

vorn::LoggerPtr internalLogger() { return vorn::GetLogger("audittrail.internal"); }

std::string property(const std::string& key) { return vorn::Props()->getProperty(key); }

// Text that does not start with a number reads as 0, which for a targets setting means no targets.
// Callers test for an empty text first, where another default applies.
long numberOf(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

const char* orNull(const char* s) { return s != nullptr ? s : "(null)"; }

bool isEmpty(const char* s) { return s == nullptr || *s == '\0'; }

// The parameter list of one call: freed when the call returns, the value
// buffers first, then the records.
class ParamListHolder {
 public:
  ParamListHolder() = default;
  ~ParamListHolder() {
    // The values come from malloc and the records from new, so each needs its own way of release.
    for (ATParam* p : list) std::free(p->value);
    for (ATParam* p : list) delete p;
    list.clear();
  }
  // The list holds raw pointers, so a copy would free them twice.
  ParamListHolder(const ParamListHolder&) = delete;
  ParamListHolder& operator=(const ParamListHolder&) = delete;
  ATParamList list;
};

// Stores a copy of size bytes at src as the parameter's value. A copy that
// cannot be allocated leaves the parameter without a value.
void storeCopy(ATParam* param, const void* src, size_t size) {
  // The record owns this copy, so it stays valid whatever happens to the caller's argument. When
  // malloc fails, length stays 0 and value null, which is what the readers of the list test for.
  void* copy = std::malloc(size);
  if (copy == nullptr) return;
  std::memcpy(copy, src, size);
  param->value = copy;
  param->length = static_cast<uint32_t>(size);
}

}  // namespace

// Returns -1 while no default has been stored, so callers must test for it before using the bits.
int GetStoredDefaultAuditTrailTargets() {
  ReaderLock lock(vorn::gATTargetMutex);
  return gDefaultTargets;
}

void SetStoredDefaultAuditTrailTargets(int targets) {
  WriterLock lock(vorn::gATTargetMutex);
  gDefaultTargets = targets;
}

std::string ATParamTypeName(int type) {
  // Built once, on first use; function-local statics are initialised
  // thread-safely.
  static const std::map<int, std::string> names = {
      {AT_PARAM_END, "END"},
      {AT_PARAM_UINT16, "UINT16"},
      {AT_PARAM_UINT32, "UINT32"},
      {AT_PARAM_UINT64, "UINT64"},
      {AT_PARAM_INT16, "INT16"},
      {AT_PARAM_INT32, "INT32"},
      {AT_PARAM_INT64, "INT64"},
      {AT_PARAM_FLOAT, "FLOAT"},
      {AT_PARAM_UTF8STRING, "UTF8STRING"},
      {AT_PARAM_WSTRING, "WSTRING"},
      {AT_PARAM_BYTE, "BYTE"},
      {AT_PARAM_WCHAR, "WCHAR"},
      {AT_PARAM_EPOCHTIME, "EPOCHTIME"},
      {AT_PARAM_GUID, "GUID"},
      {AT_PARAM_UTF8STRINGARRAY, "UTF8STRINGARRAY"},
      {AT_PARAM_WSTRINGARRAY, "WSTRINGARRAY"},
  };
  std::map<int, std::string>::const_iterator it = names.find(type);
  // find keeps the shared map unchanged, and a type outside it gets a printable name instead of an
  // empty one.
  return it == names.end() ? "<unknown>" : it->second;
}

// Returns the set as text so that it can stand in for a missing property and be parsed the same
// way.
std::string GetDefaultAuditTrailTargets() {
  int targets = GetStoredDefaultAuditTrailTargets();
  // The lock is taken separately for the read and for the store, so two first callers may both
  // look for the library; the later store stands.
  if (targets == -1) {
    // A result of 0 means the library was found, so the collector joins syslog in the set. The
    // answer is kept, so a library that appears later does not change it.
    if (FindPQAuditTrailLib() == 0) {
      targets = AT_TARGET_PQ | AT_TARGET_SYSLOG;
      VORN_LOG(internalLogger(), vorn::Logger::DEBUG, "Set the default audit targets to syslog and vesk: [%d]",
               targets);
    } else {
      targets = AT_TARGET_SYSLOG;
    }
    SetStoredDefaultAuditTrailTargets(targets);
  }
  return std::to_string(targets);
}

// Works out the set for one product and category: the global set, with the bits named by the
// component's overrides property replaced by those of its own targets property. A missing name
// gives 0, which callers take as nothing to do.
int GetComponentAuditTrailTargets(const char* productName, const char* categoryName) {
  if (isEmpty(productName) || isEmpty(categoryName)) return 0;
  vorn::LoggerPtr log = internalLogger();

  std::string baseText = property(vorn::PN::AUDITTRAIL_TARGETS);
  // Only an empty property falls back to the default; a configured "0" stays 0 and turns off the
  // targets that no component override sets.
  if (baseText.empty()) baseText = GetDefaultAuditTrailTargets();
  const int base = static_cast<int>(numberOf(baseText));

  std::string component = std::string(productName) + "." + categoryName;
  // Blanks in either name are replaced to form the property key. The search resumes one character
  // after each replaced blank.
  for (std::string::size_type at = component.find(' '); at != std::string::npos; at = component.find(' ', at + 1))
    component.replace(at, 1, vorn::BLANK_REPLACEMENT);

  const std::string overridesText = property("audittrail." + component + ".overrides");
  // A missing overrides property counts as 0, so a component's targets setting alone changes
  // nothing.
  const int overrides = overridesText.empty() ? 0 : static_cast<int>(numberOf(overridesText));

  int result = base;
  const std::string ownText = property("audittrail." + component + ".targets");
  const int own = ownText.empty() ? -1 : static_cast<int>(numberOf(ownText));
  if (own != -1) {
    // Bits set in overrides come from own, the others from base. With base 3, overrides 2 and own
    // 0 the result is (3 & ~2) | (0 & 2) = 1: bit 2 is switched off and bit 1 is inherited.
    if (overrides != 0) result = (base & ~overrides) | (own & overrides);
  } else {
    VORN_LOG(log, vorn::Logger::DEBUG,
             "The targets setting of %s/%s is -1, don't known what value to override, so will inherit global "
             "targets setting",
             productName, categoryName);
  }
  VORN_LOG(log, vorn::Logger::DEBUG, "The final targets setting of %s/%s is %d.", productName, categoryName, result);
  return result;
}

// Takes the fixed facts and then pairs of a type tag and a value, closed by AT_PARAM_END. The list
// must have that end tag, since nothing else tells the loop where the arguments stop. The event is
// passed on only when the whole list was decoded without an error.
unsigned int SetAuditTrailEvent(const char* productName, const char* categoryName, int eventId,
                                const struct timeval* eventTime, const char* machineName, const char* userName,
                                const char* userSid, const char* sessionId, uint64_t processId, ...) {
  vorn::LoggerPtr log = internalLogger();
  if (isEmpty(productName)) {
    VORN_LOG(log, vorn::Logger::DEBUG, "Invalid value for productName.");
    return AT_RESULT_INVALID_ARGUMENT;
  }
  if (isEmpty(categoryName)) {
    VORN_LOG(log, vorn::Logger::DEBUG, "Invalid value for categoryName.");
    return AT_RESULT_INVALID_ARGUMENT;
  }
  // Comes before the check of userName, so with no targets a call without a user name still
  // returns AT_RESULT_OK.
  if (GetComponentAuditTrailTargets(productName, categoryName) == 0) {
    VORN_LOG(log, vorn::Logger::DEBUG, "No targets are specified, do nothing and return.");
    return AT_RESULT_OK;
  }
  if (isEmpty(userName)) {
    VORN_LOG(log, vorn::Logger::DEBUG, "Invalid value for userName.");
    return AT_RESULT_INVALID_ARGUMENT;
  }

  const char* session = nullptr;
  if (!isEmpty(sessionId)) {
    // A session ID given by the caller is taken as it is; the GUID test applies to the
    // environment's text alone.
    session = sessionId;
    VORN_LOG(log, vorn::Logger::DEBUG, "Session ID from audit trail proxy API: %s", session);
  } else {
    const char* fromEnv = std::getenv(AT_SESSION_ENV);
    if (vorn::isGuidString(fromEnv)) {
      session = fromEnv;
      VORN_LOG(log, vorn::Logger::DEBUG, "No session ID provided.  Get from environment variable value: %s", session);
    } else {
      VORN_LOG(log, vorn::Logger::DEBUG,
               "No session ID provided. Read a string suppose to be session ID from environment variable, but it is "
               "not a valid GUID. Using NULL as the ID.");
    }
  }
  // The environment's text may change under a later setenv; the call keeps its own copy.
  const std::string sessionCopy = session != nullptr ? session : "";

  // An ID of 0 means not given and is replaced by the calling process's own.
  if (processId == 0) {
    VORN_LOG(log, vorn::Logger::DEBUG, "No processID provided, getting process ID.");
    processId = static_cast<uint64_t>(::getpid());
    if (processId == 0) VORN_LOG(log, vorn::Logger::DEBUG, "Cannot determine process ID.");
  }

  // The user's SID is left out on purpose of the format: the line shows the literal <userSid> in
  // its place.
  VORN_LOG(log, vorn::Logger::DEBUG, "AuditTrailEvent: %s %s %u %u.%u %s %s <userSid> %s %llu", productName,
           categoryName, static_cast<unsigned>(eventId),
           eventTime != nullptr ? static_cast<unsigned>(eventTime->tv_sec) : 0u,
           eventTime != nullptr ? static_cast<unsigned>(eventTime->tv_usec) : 0u, orNull(machineName), userName,
           session != nullptr ? sessionCopy.c_str() : "(null)", static_cast<unsigned long long>(processId));

  unsigned int result = AT_RESULT_OK;
  // Owns the decoded records, so that they are freed on every way out, including an exception.
  ParamListHolder params;
  va_list args;
  va_start(args, processId);
  for (;;) {
    // The cast makes a negative tag a very large number, so the limit test below catches it as
    // well.
    const unsigned tag = static_cast<unsigned>(va_arg(args, int));
    if (tag == AT_PARAM_END) break;
    if (tag >= AT_PARAM_TYPE_LIMIT) {
      VORN_LOG(log, vorn::Logger::DEBUG, "Unknown parameter type %u, parameter list is malformed.", tag);
      // Decoding has to stop here: without a known type the size of the next argument is unknown,
      // and the arguments after it cannot be found.
      result = AT_RESULT_MALFORMED_LIST;
      break;
    }
    ATParam* param = new ATParam;
    param->type = static_cast<ATParamType>(tag);
    param->length = 0;
    param->value = nullptr;
    // The record joins the list before its value is stored, so the holder frees it whatever the
    // switch does.
    params.list.push_back(param);
    const std::string name = ATParamTypeName(static_cast<int>(tag));
    switch (tag) {
      case AT_PARAM_UINT16: {
        // Small integers are promoted to int in a variable argument list. The record keeps the
        // whole int, so its length is sizeof(int), not 2.
        int v = va_arg(args, int);
        storeCopy(param, &v, sizeof v);
        VORN_LOG(log, vorn::Logger::DEBUG, "%s: %u", name.c_str(), static_cast<unsigned>(v));
        break;
      }
      case AT_PARAM_UINT32: {
        unsigned v = va_arg(args, unsigned);
        storeCopy(param, &v, sizeof v);
        VORN_LOG(log, vorn::Logger::DEBUG, "%s: %lu", name.c_str(), static_cast<unsigned long>(v));
        break;
      }
      case AT_PARAM_UINT64: {
        uint64_t v = va_arg(args, uint64_t);
        storeCopy(param, &v, sizeof v);
        VORN_LOG(log, vorn::Logger::DEBUG, "%s: %llu", name.c_str(), static_cast<unsigned long long>(v));
        break;
      }
      case AT_PARAM_INT16: {
        int v = va_arg(args, int);
        storeCopy(param, &v, sizeof v);
        VORN_LOG(log, vorn::Logger::DEBUG, "%s: %d", name.c_str(), v);
        break;
      }
      case AT_PARAM_INT32: {
        int v = va_arg(args, int);
        storeCopy(param, &v, sizeof v);
        VORN_LOG(log, vorn::Logger::DEBUG, "%s: %ld", name.c_str(), static_cast<long>(v));
        break;
      }
      case AT_PARAM_INT64: {
        int64_t v = va_arg(args, int64_t);
        storeCopy(param, &v, sizeof v);
        VORN_LOG(log, vorn::Logger::DEBUG, "%s: %lld", name.c_str(), static_cast<long long>(v));
        break;
      }
      case AT_PARAM_FLOAT: {
        // A float argument arrives as a double and is stored as one, so a reader of the record
        // must expect sizeof(double) bytes; only the log narrows it.
        double v = va_arg(args, double);
        storeCopy(param, &v, sizeof v);
        VORN_LOG(log, vorn::Logger::DEBUG, "%s: %f", name.c_str(), static_cast<double>(static_cast<float>(v)));
        break;
      }
      case AT_PARAM_UTF8STRING: {
        const char* v = va_arg(args, const char*);
        // The length counts the terminator: "abc" is stored with length 4. A null string stays in
        // the list as a record without a value, so later positions do not shift.
        if (v != nullptr) storeCopy(param, v, std::strlen(v) + 1);
        VORN_LOG(log, vorn::Logger::DEBUG, "%s: %s", name.c_str(), orNull(v));
        break;
      }
      case AT_PARAM_BYTE: {
        // Promoted like the 16-bit types: the record holds an int, and the log shows its low byte.
        int v = va_arg(args, int);
        storeCopy(param, &v, sizeof v);
        VORN_LOG(log, vorn::Logger::DEBUG, "%s: 0x%02x", name.c_str(), static_cast<unsigned>(v) & 0xFFu);
        break;
      }
      case AT_PARAM_WCHAR: {
        int v = va_arg(args, int);
        storeCopy(param, &v, sizeof v);
        VORN_LOG(log, vorn::Logger::DEBUG, "%s: 0x%04x", name.c_str(), static_cast<unsigned>(v));
        break;
      }
      case AT_PARAM_EPOCHTIME: {
        const struct timeval* v = va_arg(args, const struct timeval*);
        // Copies the structure, not the pointer, so the record does not depend on the caller's
        // timeval.
        if (v != nullptr) storeCopy(param, v, sizeof *v);
        VORN_LOG(log, vorn::Logger::DEBUG, "%s: tv_sec=%u, tv_usec=%u", name.c_str(),
                 v != nullptr ? static_cast<unsigned>(v->tv_sec) : 0u,
                 v != nullptr ? static_cast<unsigned>(v->tv_usec) : 0u);
        break;
      }
      default:  // WSTRING, GUID and the array types: read and dropped
        (void)va_arg(args, const void*);
        VORN_LOG(log, vorn::Logger::DEBUG, "%s: <parameter type is not supported>", name.c_str());
        // Unlike an unknown tag this one still uses up a pointer argument, so the loop goes on and
        // logs the rest. The event is not sent.
        result = AT_RESULT_UNSUPPORTED_TYPE;
        break;
    }
  }
  va_end(args);

  // A malformed or unsupported list reaches no target, not even with the parameters decoded before
  // the error.
  if (result == AT_RESULT_OK)
    result = static_cast<unsigned int>(SetAuditTrailEventInternal(productName, categoryName, eventId, eventTime,
                                                                  machineName, userName, userSid,
                                                                  session != nullptr ? sessionCopy.c_str() : nullptr,
                                                                  processId, params.list));
  return result;
}

// Completes the facts and delivers the event. Pointers passed in may be redirected to the locals
// below, which therefore live until the function returns. The parameter list can be changed: the
// syslog step may shorten a name in it.
int SetAuditTrailEventInternal(const char* productName, const char* categoryName, int eventId,
                               const struct timeval* eventTime, const char* machineName, const char* userName,
                               const char* userSid, const char* sessionId, uint64_t processId,
                               ATParamList& params) {
  vorn::LoggerPtr log = internalLogger();

  std::string machineAccount;
  try {
    // The account is asked for only on a joined host. A failure is logged and leaves the name
    // empty, so the event is still delivered.
    if (vorn::isJoined()) machineAccount = machineAccountName();
  } catch (const std::exception& e) {
    VORN_LOG(log, vorn::Logger::DEBUG, "No machine principal name is found(reason: %s), set it to empty string.",
             e.what());
    machineAccount.clear();
  }

  // Asked again because this function takes the names itself and needs the bits to choose the
  // targets.
  const int targets = GetComponentAuditTrailTargets(productName, categoryName);
  if (targets == 0) {
    VORN_LOG(log, vorn::Logger::DEBUG, "No targets are specified, do nothing and return.");
    return 0;
  }

  const std::string category = categoryName != nullptr ? categoryName : "";
  // Declared outside the branch because eventTime may point to it until the targets have been
  // called.
  struct timeval monitoredTime;
  if (category == AT_CATEGORY_ADVANCED_MONITORING) {
    // Monitoring events carry their facts at fixed positions: index 2 the time, 3 the user name, 5
    // the process. Size, type and value are tested first, and a parameter that does not fit leaves
    // the caller's fact in place.
    if (params.size() >= 6 && params[5]->value != nullptr && params[5]->length != 0) {
      if (params[5]->type == AT_PARAM_UINT32) {
        uint32_t pid;
        // The type decides how many bytes are copied: four here, eight in the branch below,
        // matching what the decoder stores.
        std::memcpy(&pid, params[5]->value, sizeof pid);
        processId = pid;
        VORN_LOG(log, vorn::Logger::DEBUG, "Use 32-bit PID from PQ Advanced monitoring event: %llu",
                 static_cast<unsigned long long>(processId));
      } else if (params[5]->type == AT_PARAM_UINT64) {
        uint64_t pid;
        std::memcpy(&pid, params[5]->value, sizeof pid);
        processId = pid;
        VORN_LOG(log, vorn::Logger::DEBUG, "Use 64-bit PID from PQ Advanced monitoring event: %llu",
                 static_cast<unsigned long long>(processId));
      }
    }
    if (params.size() >= 3 && params[2]->type == AT_PARAM_EPOCHTIME && params[2]->value != nullptr &&
        params[2]->length >= sizeof monitoredTime) {
      // The time inside the event replaces the one passed by the caller, even when that was set.
      std::memcpy(&monitoredTime, params[2]->value, sizeof monitoredTime);
      eventTime = &monitoredTime;
      VORN_LOG(log, vorn::Logger::DEBUG, "Use event time from PQ monitoring event: %d s %d us",
               static_cast<int>(monitoredTime.tv_sec), static_cast<int>(monitoredTime.tv_usec));
    }
  }

  // Keeps the text alive for machineName, which points into it.
  std::string hostName;
  if (isEmpty(machineName)) {
    hostName = longHostName();
    machineName = hostName.c_str();
    VORN_LOG(log, vorn::Logger::DEBUG, "No machine provided, use long local hostname %s.", machineName);
  }

  struct timeval now;
  // Reached after the monitoring step, so the current time is used only when neither the caller
  // nor the event gave one.
  if (eventTime == nullptr) {
    ::gettimeofday(&now, nullptr);
    eventTime = &now;
    VORN_LOG(log, vorn::Logger::DEBUG, "No eventTime provided, use now time %u.%u.", static_cast<unsigned>(now.tv_sec),
             static_cast<unsigned>(now.tv_usec));
  }

  // Events of the machine's own account may stay away from the collector.
  // Only a real machine account can match: on a host that is not joined it is
  // empty, and such events still reach the collector.
  bool skipPq = false;
  // The match is on a part of the name: an account "host$" is found in "host$@EXAMPLE.COM". An
  // empty account must be excluded, since strstr finds an empty text in every name.
  if (category == AT_CATEGORY_TRUSTED_PATH && !machineAccount.empty() && userName != nullptr &&
      std::strstr(userName, machineAccount.c_str()) != nullptr) {
    // Skipping is the default and the property can turn it off. It affects the collector alone;
    // syslog still gets the event.
    skipPq = vorn::Props()->getBool(vorn::PN::AUDITTRAIL_OLVANTI_SUITE_TRUSTED_PATH_MACHINECRED_SKIPPQ, true);
  }

  int result = 0;
  // The collector must come before syslog, because the syslog step cuts the user name in the
  // shared parameter list.
  if ((targets & AT_TARGET_PQ) != 0 && !skipPq)
    result = SetAuditTrailEvent_PQ(productName, categoryName, eventId, eventTime, machineName, userName, userSid,
                                   sessionId, processId, params);

  if ((targets & AT_TARGET_SYSLOG) != 0) {
    // The collector has the whole name; the line shows it without its domain.
    if (category == AT_CATEGORY_ADVANCED_MONITORING && params.size() >= 4 &&
        params[3]->type == AT_PARAM_UTF8STRING && params[3]->value != nullptr && params[3]->length != 0) {
      char* text = static_cast<char*>(params[3]->value);
      char* at = static_cast<char*>(std::memchr(text, '@', params[3]->length));
      if (at != nullptr) {
        *at = '\0';
        params[3]->length = static_cast<uint32_t>(at - text) + 1;
      }
    }
    int r = SetAuditTrailEvent_Syslog(productName, categoryName, eventId, eventTime, machineName, userName, userSid,
                                      sessionId, processId, params);
    // Syslog is tried even when the collector failed. The first failure is returned, so a syslog
    // error shows only if the collector succeeded or was not called.
    if (result == 0) result = r;
  }
  return result;
}
