// The targets of audit-trail events: the catalogue of every category and
// event the "AUDIT_TRAIL|" log line can show, the syslog target that writes
// that line, and the audit collector target that hands the event to the
// collector's client library.
#ifndef JUVO_AUDIT_TRAIL_AUDIT_TRAIL_PLUGIN_H_
#define JUVO_AUDIT_TRAIL_AUDIT_TRAIL_PLUGIN_H_

#include <cstdint>
#include <map>
#include <string>
#include <sys/time.h>

#include "juvo/audit_trail/audit_trail_internal.h"

// The description of one catalogued event. Every conversion of format is
// "%s" (each parameter reaches it as text), and there are exactly
// paramCount of them.
struct _ATEventProperties {
  int paramCount;
  const char* format;
  const char* name;  // display name
  int severity;
};

typedef std::map<int, _ATEventProperties> ATEventTable;
typedef std::map<std::string, int> ATCategoryMap;

// The product every catalogued event belongs to.
extern const char* const AT_PRODUCT_NAME;  // "Olvanti Suite"

// Catalogue lookups. Category names are compared exactly (with case).
// The event table of a category, null when the category is not catalogued.
const ATEventTable* GetATEventTable(const std::string& categoryName);
// Category name to category number, all 14 categories.
const ATCategoryMap& GetATCategoryMap();
// The event, null when the category or the event number is unknown.
const _ATEventProperties* FindATEvent(const std::string& categoryName, int eventId);

// Results of SetAuditTrailEvent_Syslog.
const int AT_SYSLOG_OK = 0;
const int AT_SYSLOG_INVALID_CATEGORY = 5;
const int AT_SYSLOG_INVALID_EVENT = 6;
const int AT_SYSLOG_PARAM_COUNT_MISMATCH = 7;
const int AT_SYSLOG_TOO_MANY_PARAMS = 8;
const int AT_SYSLOG_FORMAT_FAILED = 9;

// The most parameters an event line can carry.
const unsigned AT_MAX_EVENT_PARAMS = 15;

// Writes the event as one "AUDIT_TRAIL|" line at INFO on "client.audittrail"
// (without the calling thread's tag). eventTime must not be null. Turns every
// parameter's value into its text in place. The session id and the
// collector's installation name are escaped like parameter texts
// (ATEscapeField); the user name is kept as it is except for "|", CR and LF,
// escaped the same way. productName, machineName and userSid are not used.
int SetAuditTrailEvent_Syslog(const char* productName, const char* categoryName, int eventId,
                              const struct timeval* eventTime, const char* machineName, const char* userName,
                              const char* userSid, const char* sessionId, uint64_t processId,
                              ATParamList& params);

// Replaces each parameter's value by its text (escaped for the line); the
// length becomes the text's length without its NUL. Parameters without a
// value stay as they are. False at the first parameter that cannot be
// converted, the earlier ones staying converted.
bool EscapeATParamCefString(ATParamList& params);

// Escapes text for a field of the audit line: a backslash before every '=',
// '\' and '|', and line breaks written as "\n" and "\r", so that no value can
// end the line or add a field. Returns dst, or null when the result does not
// fit size bytes (then dst holds a cut text). Twice the text's length plus one
// byte always fits.
char* ATEscapeField(char* dst, size_t size, const char* src);

// Hands the event to the audit collector's client library: 0 sent, 1 library
// unavailable, otherwise the library's non-zero result after one reconnect and
// resend. userSid is not used.
int SetAuditTrailEvent_PQ(const char* productName, const char* categoryName, int eventId,
                          const struct timeval* eventTime, const char* machineName, const char* userName,
                          const char* userSid, const char* sessionId, uint64_t processId, ATParamList& params);

// 0 when the collector library is loaded, bound and compatible; else 1.
int FindPQAuditTrailLib();

#endif  // JUVO_AUDIT_TRAIL_AUDIT_TRAIL_PLUGIN_H_
