// Audit-trail events: the call with which components record a security-relevant
// event, the typed parameter list it carries, and the choice of the targets
// (the syslog line and the audit collector) from the configuration.
#ifndef JUVO_AUDIT_TRAIL_AUDIT_TRAIL_INTERNAL_H_
#define JUVO_AUDIT_TRAIL_AUDIT_TRAIL_INTERNAL_H_

#include <cstdint>
#include <string>
#include <sys/time.h>
#include <vector>

#include "juvo/util/include/mutex.h"

// Parameter types. The numbers are the tags of the variadic parameter list
// and the type numbers handed to the audit collector, so they never change.
enum ATParamType {
  AT_PARAM_END = 0,              // no value; ends the list
  AT_PARAM_UINT16 = 1,           // int, stored as 4 bytes
  AT_PARAM_UINT32 = 2,           // unsigned int, 4 bytes
  AT_PARAM_UINT64 = 3,           // uint64_t, 8 bytes
  AT_PARAM_INT16 = 4,            // int, 4 bytes
  AT_PARAM_INT32 = 5,            // int, 4 bytes
  AT_PARAM_INT64 = 6,            // int64_t, 8 bytes
  AT_PARAM_FLOAT = 7,            // double (a float is promoted), 8 bytes
  AT_PARAM_UTF8STRING = 8,       // const char*, the text and its NUL; none for null
  AT_PARAM_WSTRING = 9,          // not accepted
  AT_PARAM_BYTE = 10,            // int, 4 bytes
  AT_PARAM_WCHAR = 11,           // int, 4 bytes
  AT_PARAM_EPOCHTIME = 12,       // const struct timeval*, a 16-byte copy; none for null
  AT_PARAM_GUID = 13,            // not accepted
  AT_PARAM_UTF8STRINGARRAY = 14, // not accepted
  AT_PARAM_WSTRINGARRAY = 15,    // not accepted
  AT_PARAM_TYPE_LIMIT = 16       // tags from here on make the list malformed
};

// One decoded parameter. The record owns value (a malloc'd buffer of length
// bytes, null when the parameter has no value). Targets may replace the value
// by its text in place, so a list serves one call only.
struct ATParam {
  ATParamType type;
  uint32_t length;
  void* value;
};

// The parameters in call order; SetAuditTrailEvent creates and frees it.
typedef std::vector<ATParam*> ATParamList;

// Target bits of a target set.
const int AT_TARGET_PQ = 1;      // the audit collector
const int AT_TARGET_SYSLOG = 2;  // the "AUDIT_TRAIL|" log line

// Results of SetAuditTrailEvent (the targets add their own non-zero results).
const unsigned AT_RESULT_OK = 0;
const unsigned AT_RESULT_INVALID_ARGUMENT = 2;   // product, category or user name null or empty
const unsigned AT_RESULT_UNSUPPORTED_TYPE = 3;   // WSTRING, GUID or an array type in the list
const unsigned AT_RESULT_MALFORMED_LIST = 4;     // a tag of 16 or more

namespace vorn {
// Guards the process-wide default target set.
extern ReaderWriterLock gATTargetMutex;
}  // namespace vorn

// Records one event. The fixed arguments are followed by (int tag, value)
// pairs as ATParamType describes, ended by AT_PARAM_END. eventTime null means
// now, machineName null or empty the long local host name, processId 0 the
// calling process, sessionId null or empty the GUID in "PQ_SESSION_ID" (if
// any). userSid reaches no target. Never throws; 0 when the event was handed
// to every enabled target (or none is enabled).
unsigned int SetAuditTrailEvent(const char* productName, const char* categoryName, int eventId,
                                const struct timeval* eventTime, const char* machineName, const char* userName,
                                const char* userSid, const char* sessionId, uint64_t processId, ...);

// The same event after decoding: resolves the targets, completes the facts and
// calls each enabled target. The collector's failure wins over the syslog
// target's.
int SetAuditTrailEventInternal(const char* productName, const char* categoryName, int eventId,
                               const struct timeval* eventTime, const char* machineName, const char* userName,
                               const char* userSid, const char* sessionId, uint64_t processId,
                               ATParamList& params);

// The target set of the component productName.categoryName: the global set
// ("audittrail.targets", else the default), with the bits named in the
// component's overrides mask taken from its own set. 0 when a name is null or
// empty.
int GetComponentAuditTrailTargets(const char* productName, const char* categoryName);

// Decimal text of the default target set: 3 when the collector library is
// usable at the first call of the process, else 2; kept for the process.
std::string GetDefaultAuditTrailTargets();

// The stored default target set (-1: not worked out yet), read under a read
// lock / stored under the write lock of vorn::gATTargetMutex.
int GetStoredDefaultAuditTrailTargets();
void SetStoredDefaultAuditTrailTargets(int targets);

// The name of a parameter type ("UINT32", ...); "<unknown>" for others.
std::string ATParamTypeName(int type);

#endif  // JUVO_AUDIT_TRAIL_AUDIT_TRAIL_INTERNAL_H_
