// The targets of audit-trail events: the event catalogue, the "AUDIT_TRAIL|"
// log line and the hand-over to the audit collector's client library.
#include "juvo/audit_trail/audit_trail_plugin.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "juvo/audit_trail/audit_trail_pq_libloader.h"
#include "juvo/util/include/cutil.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"

// Delivers one audit event to either of two destinations. Static arrays describe the known events,
// and a catalogue built from them at start-up answers every lookup. The syslog path finds the
// event by category and id, checks the parameter count, turns the parameters into escaped text
// inside the caller's list, fills in the event's format and logs one line. The collector path
// consults no catalogue: it passes the typed values on as they are and reconnects once if sending
// fails. Because the syslog path overwrites the values, a list meant for both must go to the
// collector first.
const char* const AT_PRODUCT_NAME = "Olvanti Suite";

namespace {

// ---- The catalogue -------------------------------------------------------

struct ATEventEntry {
  // Unique only within its own table: id 100 stands in several of them with different meanings, so
  // an event is identified by category and id together.
  int eventId;
  // The initialisers below give, in order, the parameter count, the format, the event name and the
  // severity. The count must equal the number of "%s" in the format, because the syslog target
  // checks the caller's list against the count and then relies on the format needing no more.
  _ATEventProperties properties;
};

// Pairs a category name with the number that goes into the global event id of the syslog line,
// which is number * 3000 + event id. Changing a number therefore changes every global id of that
// category.
struct ATCategoryEntry {
  const char* name;
  int number;
};

// Ties a category name to one of the event arrays above. The length travels with the pointer
// because an array loses its size once it is held as a pointer.
struct ATCategoryTable {
  const char* name;
  const ATEventEntry* entries;
  size_t count;
};

// The order of the "%s" in a format is the order in which the caller must pass the parameters; the
// count check notices a missing value but not two swapped ones. For 2101 the reason comes last,
// after the five values that 2100 also takes.
const ATEventEntry kOlvantiCommandsEvents[] = {
    {0, {1, "status=GRANTED service=%s",
          "Auditing enabled", 5}},
    {1, {2, "status=DENIED service=%s reason=%s",
          "Auditing not enabled", 5}},
    {100, {1, "status=GRANTED service=%s",
          "Auditing disabled", 5}},
    {101, {2, "status=DENIED service=%s reason=%s",
          "Auditing not disabled", 5}},
    {200, {2, "status=SUCCESS service=%s tty=%s",
          "The user login to the system successfully", 5}},
    {300, {0, "status=GRANTED",
          "Desktop auditing enabled", 5}},
    {301, {1, "status=DENIED reason=%s",
          "Desktop auditing not enabled", 5}},
    {400, {0, "status=GRANTED",
          "Desktop auditing disabled", 5}},
    {401, {1, "status=DENIED reason=%s",
          "Desktop auditing not disabled", 5}},
    {500, {0, "status=SUCCESS",
          "Session auditing started", 5}},
    {501, {0, "status=SUCCESS",
          "Session auditing ended", 5}},
    {2100, {5, "status=SUCCESS service=nestrel parameters=%s zone=%s domain=%s computer=%s runas=%s",
          "Joined domain", 5}},
    {2101, {6, "status=FAILURE service=nestrel parameters=%s zone=%s domain=%s computer=%s runas=%s reason=%s",
          "Join failed", 5}},
    {2200, {1, "status=SUCCESS service=pomfrit parameters=%s",
          "Left domain", 5}},
    {2201, {2, "status=FAILURE service=pomfrit parameters=%s reason=%s",
          "Leaving domain failed", 5}},
    {2300, {1, "status=SUCCESS service=quandel parameters=%s",
          "Query as root was successful", 5}},
    {2301, {1, "status=SUCCESS service=quandel parameters=%s",
          "Query was successful", 5}},
    {2302, {2, "status=FAILURE service=quandel parameters=%s reason=%s",
          "Query request failed", 5}},
    {2400, {2, "status=SUCCESS service=pennik parameters=%s unixUser=%s",
          "Password changed", 5}},
    {2401, {3, "status=FAILURE service=pennik parameters=%s unixUser=%s reason=%s",
          "Password change failed", 5}},
    {2500, {1, "status=SUCCESS service=relvin parameters=%s",
          "Configuration settings (morvex.conf) reloaded", 5}},
    {2501, {2, "status=FAILURE service=relvin parameters=%s reason=%s",
          "Configuration settings (morvex.conf) failed to reload", 5}},
    {2600, {1, "status=SUCCESS service=trosk parameters=%s",
          "Local cache flushed", 5}},
    {2601, {2, "status=FAILURE service=trosk parameters=%s reason=%s",
          "Cache flush failed", 5}},
    {2650, {1, "status=SUCCESS service=larroway parameters=%s",
          "Object refreshed", 5}},
    {2651, {2, "status=FAILURE service=larroway parameters=%s reason=%s",
          "Object refresh failed", 5}},
    {2900, {1, "status=GRANTED service=%s",
          "Advanced monitoring enabled", 5}},
    {2901, {2, "status=DENIED service=%s reason=%s",
          "Advanced monitoring not enabled", 5}},
    {2910, {1, "status=GRANTED service=%s",
          "Advanced monitoring disabled", 5}},
    {2911, {2, "status=DENIED service=%s reason=%s",
          "Advanced monitoring not disabled", 5}},
    {3100, {1, "status=SUCCESS service=plinkett parameters=%s",
          "Changing web proxy configuration succeeded", 5}},
    {3101, {2, "status=FAILURE service=plinkett parameters=%s reason=%s",
          "Changing web proxy configuration failed", 5}},
};

// The parameter count is fixed per id, so a variant with more fields needs an id of its own: 100
// takes 6 values, and 104 is the same grant with MfaRequired and EntityName added, hence 8. In the
// scp and sftp events the service is part of the format and is not passed.
const ATEventEntry kOlvantiSshdEvents[] = {
    {0, {2, "status=GRANTED service=%s client=%s",
          "QZ SSH right granted", 5}},
    {1, {3, "status=DENIED service=%s client=%s reason=%s",
          "QZ SSH right denied", 5}},
    {100, {6, "status=GRANTED service=%s tty=%s authMechanism=%s client=%s sshRights=%s command=%s",
          "SSHD granted", 5}},
    {101, {5, "status=DENIED service=%s tty=%s authMechanism=%s client=%s reason=%s",
          "SSHD denied", 5}},
    {102, {5, "status=SUCCESS service=%s tty=%s authMechanism=%s client=%s reason=%s",
          "SSHD connection close successfully", 5}},
    {104, {8, "status=GRANTED service=%s tty=%s authMechanism=%s client=%s sshRights=%s command=%s MfaRequired=%s EntityName=%s",
          "SSHD granted", 5}},
    {105, {7, "status=DENIED service=%s tty=%s authMechanism=%s client=%s reason=%s MfaRequired=%s EntityName=%s",
          "SSHD denied", 5}},
    {200, {3, "status=SUCCESS service=scp dataFlowType=%s fileType=%s pathname=%s",
          "SCP succeeded", 5}},
    {201, {4, "status=FAILURE service=scp dataFlowType=%s fileType=%s pathname=%s reason=%s",
          "SCP failed", 5}},
    {300, {2, "status=SUCCESS service=sftp operation=%s arguments=%s",
          "SFTP command execution succeeded", 5}},
    {301, {3, "status=FAILURE service=sftp operation=%s arguments=%s reason=%s",
          "SFTP command execution failed", 5}},
};

const ATEventEntry kCommandEvents[] = {
    {100, {1, "status=SUCCESS command=%s",
          "Audited command is executed", 5}},
    {101, {2, "status=FAILURE command=%s reason=%s",
          "Audited command fails to be executed", 5}},
};

// The file events 300 and 301 carry accType between cwd and cmd, so they take 14 values where the
// others take 13. 400 and 401 also take 13, but their formats label two of the fields pid and
// command instead of procid and cmd.
const ATEventEntry kSkarnelAdvancedMonitoringEvents[] = {
    {200, {13, "status=SUCCESS syscall=%s exitcode=%s timestamp=%s auid=%s uid=%s procid=%s ppid=%s gid=%s euid=%s cwd=%s cmd=%s argc=%s args=%s",
          "Monitored program is executed", 5}},
    {201, {13, "status=FAILED syscall=%s exitcode=%s timestamp=%s auid=%s uid=%s procid=%s ppid=%s gid=%s euid=%s cwd=%s cmd=%s argc=%s args=%s",
          "Monitored program failed to execute", 5}},
    {300, {14, "status=SUCCESS syscall=%s exitcode=%s timestamp=%s auid=%s uid=%s procid=%s ppid=%s gid=%s euid=%s cwd=%s accType=%s cmd=%s argc=%s args=%s",
          "Monitored file modification attempted", 5}},
    {301, {14, "status=FAILED syscall=%s exitcode=%s timestamp=%s auid=%s uid=%s procid=%s ppid=%s gid=%s euid=%s cwd=%s accType=%s cmd=%s argc=%s args=%s",
          "Monitored file modification attempt failed", 5}},
    {400, {13, "status=SUCCESS syscall=%s exitcode=%s timestamp=%s auid=%s uid=%s pid=%s ppid=%s gid=%s euid=%s cwd=%s command=%s argc=%s args=%s",
          "Command execution is started", 5}},
    {401, {13, "status=FAILED syscall=%s exitcode=%s timestamp=%s auid=%s uid=%s pid=%s ppid=%s gid=%s euid=%s cwd=%s command=%s argc=%s args=%s",
          "Command execution fails to start", 5}},
};

// An entry with a count of 0 has no conversion in its format, so the caller passes an empty list
// and the status text is printed unchanged. One surplus parameter is enough to have the event
// rejected.
const ATEventEntry kSkarnelUnixAgentEvents[] = {
    {0, {0, "status=SUCCESS service=vesk",
          "Skarnel agent (vesk) started", 5}},
    {1, {1, "status=FAILURE service=vesk reason=%s",
          "Skarnel agent (vesk) failed to start", 5}},
    {100, {0, "status=SUCCESS service=vesk",
          "Skarnel agent (vesk) stopped", 5}},
    {101, {1, "status=FAILURE service=vesk reason=%s",
          "Skarnel agent (vesk) failed to stop", 5}},
};

const ATEventEntry kVirelantUnixAgentEvents[] = {
    {2000, {0, "status=SUCCESS service=kelvard",
          "Olvanti agent (kelvard) started", 5}},
    {2001, {1, "status=FAILURE service=kelvard reason=%s",
          "Olvanti agent (kelvard) failed to start", 5}},
    {2002, {0, "status=SUCCESS service=kelvard",
          "Olvanti agent (kelvard) stopped", 5}},
    {2003, {1, "status=FAILURE service=kelvard reason=%s",
          "Olvanti agent (kelvard) failed to stop", 5}},
};

// 100 and 101 both take three values, but the third is the ccache in one and the reason in the
// other. The count check cannot tell them apart, so the caller has to choose the id before it
// builds the list.
const ATEventEntry kKerberosEvents[] = {
    {100, {3, "status=SUCCESS service=kcm process=%s pid=%s ccache=%s",
          "Generating new KCM credential cache name succeeded", 5}},
    {101, {3, "status=FAILED service=kcm process=%s pid=%s reason=%s",
          "Generating new KCM credential cache name failed", 5}},
    {200, {4, "status=SUCCESS service=kcm process=%s pid=%s ccache=%s principal=%s",
          "Initializing KCM credential cache succeeded", 5}},
    {201, {5, "status=FAILED service=kcm process=%s pid=%s ccache=%s principal=%s reason=%s",
          "Initializing KCM credential cache failed", 5}},
    {300, {3, "status=SUCCESS service=kcm process=%s pid=%s ccache=%s",
          "Destroying KCM credential cache succeeded", 5}},
    {301, {4, "status=FAILED service=kcm process=%s pid=%s ccache=%s reason=%s",
          "Destroying KCM credential cache failed", 5}},
    {400, {5, "status=SUCCESS service=kcm process=%s pid=%s ccache=%s principal=%s services=%s",
          "Updating KCM credential cache succeeded", 5}},
    {401, {4, "status=FAILED service=kcm process=%s pid=%s ccache=%s reason=%s",
          "Updating KCM credential cache failed", 5}},
    {500, {3, "status=SUCCESS service=kcm process=%s pid=%s ccache=%s",
          "Retrieving credential in the given KCM credential cache succeeded", 5}},
    {501, {4, "status=FAILED service=kcm process=%s pid=%s ccache=%s reason=%s",
          "Retrieving credential in the given KCM credential cache failed", 5}},
    {600, {4, "status=SUCCESS service=kcm process=%s pid=%s ccache=%s principal=%s",
          "Reading principal in the given KCM credential cache succeeded", 5}},
    {601, {4, "status=FAILED service=kcm process=%s pid=%s ccache=%s reason=%s",
          "Reading principal in the given KCM credential cache failed", 5}},
    {700, {3, "status=SUCCESS service=kcm process=%s pid=%s ccache=%s",
          "Iterating credentials in the given KCM credential cache succeeded", 5}},
    {701, {4, "status=FAILED service=kcm process=%s pid=%s ccache=%s reason=%s",
          "Iterating credentials in the given KCM credential cache failed", 5}},
    {800, {3, "status=SUCCESS service=kcm process=%s pid=%s ccache=%s",
          "Reading credentials in the given KCM credential cache succeeded", 5}},
    {801, {4, "status=FAILED service=kcm process=%s pid=%s ccache=%s reason=%s",
          "Reading credentials in the given KCM credential cache failed", 5}},
    {900, {5, "status=SUCCESS service=kcm process=%s pid=%s ccache=%s principal=%s services=%s",
          "Removing credentials from KCM credential cache succeeded", 5}},
    {901, {4, "status=FAILED service=kcm process=%s pid=%s ccache=%s reason=%s",
          "Removing credentials from KCM credential cache failed", 5}},
    {1000, {2, "status=SUCCESS service=kcm process=%s pid=%s",
          "Iterating KCM credential caches succeeded", 5}},
    {1001, {3, "status=FAILED service=kcm process=%s pid=%s reason=%s",
          "Iterating KCM credential caches failed", 5}},
    {1100, {2, "status=SUCCESS service=kcm process=%s pid=%s",
          "Reading KCM credential caches succeeded", 5}},
    {1101, {3, "status=FAILED service=kcm process=%s pid=%s reason=%s",
          "Reading KCM credential caches failed", 5}},
    {1200, {5, "status=SUCCESS service=kcm process=%s pid=%s ccache=%s uid=%s gid=%s",
          "Changing the ownership for the given credential cache succeeded", 5}},
    {1201, {4, "status=FAILED service=kcm process=%s pid=%s ccache=%s reason=%s",
          "Changing the ownership for the given credential cache failed", 5}},
    {1300, {3, "status=SUCCESS service=kcm process=%s pid=%s ccache=%s",
          "Reading status for the given KCM credential cache succeeded", 5}},
    {1301, {4, "status=FAILED service=kcm process=%s pid=%s ccache=%s reason=%s",
          "Reading status for the given KCM credential cache failed", 5}},
};

// Not every success has a failure partner here: 101 is the only failure among the passwd file
// events, so an id such as 201 is unknown and is rejected by the syslog target.
const ATEventEntry kLocalAccountManagementEvents[] = {
    {100, {1, "status=SUCCESS enabledUser=%s",
          "Adding enabled local user to local passwd file", 5}},
    {101, {1, "status=FAILURE reason=%s",
          "Local passwd file update failed", 5}},
    {200, {1, "status=SUCCESS disabledUser=%s",
          "Adding disabled local user to local passwd file", 5}},
    {300, {1, "status=SUCCESS removedUser=%s",
          "Removing local user from local passwd file", 5}},
    {400, {1, "status=SUCCESS localUser=%s",
          "Local user is marked as disabled", 5}},
    {500, {1, "status=SUCCESS localUser=%s",
          "Local user is marked as enabled", 5}},
    {600, {1, "status=SUCCESS parameters=%s",
          "Invoking notification cli succeeded", 5}},
    {601, {1, "status=FAILURE reason=%s",
          "Invoking notification cli failed", 5}},
    {1000, {1, "status=SUCCESS enabledGroup=%s",
          "Adding enabled local group to local group file", 5}},
    {1001, {1, "status=FAILURE reason=%s",
          "Local group file update failed", 5}},
    {1100, {1, "status=SUCCESS removedGroup=%s",
          "Removing local group from local group file", 5}},
    {2000, {1, "status=SUCCESS parameters=%s",
          "Managing local accounts succeeded", 5}},
    {2001, {2, "status=FAILURE parameters=%s reason=%s",
          "Managing local accounts failed", 5}},
};

// Event 103 has the longest list of the catalogue with 15 parameters, exactly the number of texts
// the syslog target passes to its format call. A longer event needs that call extended as well.
const ATEventEntry kMfaEvents[] = {
    {100, {4, "status=SUCCEED service=%s tty=%s client=%s challenge=%s",
          "MFA challenge succeeded", 5}},
    {101, {5, "status=FAILED service=%s tty=%s client=%s challenge=%s reason=%s",
          "MFA challenge failed", 5}},
    {102, {14, "status=SUCCEED service=%s tty=%s authmethod=%s factorcount=%s factors=%s mfaresult=%s sourcehost=%s username=%s entityname=%s devicetype=%s initiatortype=%s entitytype=%s rolename=%s command=%s",
          "MFA challenge succeeded", 5}},
    {103, {15, "status=FAILED service=%s tty=%s authmethod=%s factorcount=%s factors=%s mfaresult=%s sourcehost=%s username=%s entityname=%s devicetype=%s initiatortype=%s entitytype=%s rolename=%s command=%s reason=%s",
          "MFA challenge failed", 5}},
};

// In 103 the reason stands before MfaRequired and EntityName, so the extra values are appended to
// the list of 101 and not inserted ahead of its reason.
const ATEventEntry kPamEvents[] = {
    {100, {3, "status=GRANTED service=%s tty=%s client=%s",
          "PAM authentication granted", 5}},
    {101, {4, "status=DENIED service=%s tty=%s client=%s reason=%s",
          "PAM authentication denied", 5}},
    {102, {5, "status=GRANTED service=%s tty=%s client=%s MfaRequired=%s EntityName=%s",
          "PAM authentication granted", 5}},
    {103, {6, "status=DENIED service=%s tty=%s client=%s reason=%s MfaRequired=%s EntityName=%s",
          "PAM authentication denied", 5}},
    {200, {3, "status=GRANTED service=%s tty=%s client=%s",
          "PAM set credentials granted", 5}},
    {201, {4, "status=DENIED service=%s tty=%s client=%s reason=%s",
          "PAM set credentials denied", 5}},
    {300, {3, "status=GRANTED service=%s tty=%s client=%s",
          "PAM account management granted", 5}},
    {301, {4, "status=DENIED service=%s tty=%s client=%s reason=%s",
          "PAM account management denied", 5}},
    {400, {3, "status=GRANTED service=%s tty=%s client=%s",
          "PAM change password granted", 5}},
    {401, {4, "status=DENIED service=%s tty=%s client=%s reason=%s",
          "PAM change password denied", 5}},
    {500, {3, "status=GRANTED service=%s tty=%s client=%s",
          "PAM open session granted", 5}},
    {501, {4, "status=DENIED service=%s tty=%s client=%s reason=%s",
          "PAM open session denied", 5}},
    {600, {3, "status=GRANTED service=%s tty=%s client=%s",
          "PAM close session granted", 5}},
    {601, {4, "status=DENIED service=%s tty=%s client=%s reason=%s",
          "PAM close session denied", 5}},
    {700, {3, "status=SUCCESS service=%s tty=%s client=%s",
          "The user logins to the system in rescue mode", 5}},
};

const ATEventEntry kTrustedPathEvents[] = {
    {2700, {1, "status=GRANTED server=%s",
          "Trusted path granted", 5}},
    {2701, {2, "status=DENIED server=%s reason=%s",
          "Trusted path denied", 5}},
};

// 4 and 5 are the grant and denial of 0 and 1 with the two MFA fields added. There is no id 3.
// Since the service name is fixed in each format that shows one, the first value of a grant is the
// command.
const ATEventEntry kQzdoEvents[] = {
    {0, {4, "status=GRANTED service=qzdo command=%s runas=%s role=%s env=%s",
          "qzdo granted", 5}},
    {1, {3, "status=DENIED service=qzdo command=%s runas=%s reason=%s",
          "qzdo denied", 5}},
    {2, {1, "status=SUCCESS ticket=%s",
          "Trouble ticket entered", 5}},
    {4, {6, "status=GRANTED service=qzdo command=%s runas=%s role=%s env=%s MfaRequired=%s EntityName=%s",
          "qzdo granted", 5}},
    {5, {5, "status=DENIED service=qzdo command=%s runas=%s reason=%s MfaRequired=%s EntityName=%s",
          "qzdo denied", 5}},
    {100, {6, "status=SUCCESS service=qzdo command=%s runas=%s role=%s env=%s MfaRequired=%s EntityName=%s",
          "qzdo command execution starts", 5}},
    {101, {2, "status=SUCCESS service=qzdo command=%s exitcode=%s",
          "qzdo command execution ends", 5}},
};

const ATEventEntry kQzinfoEvents[] = {
    {3000, {1, "status=SUCCESS service=qzinfo parameters=%s",
          "Qzinfo successful", 5}},
    {3001, {2, "status=FAILURE service=qzinfo parameters=%s reason=%s",
          "Qzinfo failed", 5}},
};

// Here the MFA variants of 0 and 1 are 2 and 3, unlike qzdo, where 2 is the trouble ticket and the
// variants are 4 and 5. Ids cannot be carried over from one table to another.
const ATEventEntry kQzshEvents[] = {
    {0, {4, "status=GRANTED service=qzsh command=%s runas=%s role=%s env=%s",
          "qzsh command execution granted", 5}},
    {1, {2, "status=DENIED service=qzsh command=%s reason=%s",
          "qzsh command execution denied", 5}},
    {2, {6, "status=GRANTED service=qzsh command=%s runas=%s role=%s env=%s MfaRequired=%s EntityName=%s",
          "qzsh command execution granted", 5}},
    {3, {4, "status=DENIED service=qzsh command=%s reason=%s MfaRequired=%s EntityName=%s",
          "qzsh command execution denied", 5}},
    {1000, {2, "status=GRANTED service=qzsh fromRole=%s toRole=%s",
          "qzsh role change granted", 5}},
    {1001, {3, "status=DENIED service=qzsh fromRole=%s toRole=%s reason=%s",
          "qzsh role change denied", 5}},
};

// Each name must also be in kCategoryTables with the same spelling; the syslog target looks in
// both and rejects a category missing from either. Ids of 3000 and above reach into the block of
// the next number: Olvanti Commands 3100 gives 6 * 3000 + 3100 = 21100, while Trusted Path starts
// at 21000. New numbers and ids must keep the sums distinct.
const ATCategoryEntry kCategories[] = {
    {"Olvanti Commands", 6},
    {"Olvanti sshd", 9},
    {"Command", 16},
    {"Skarnel Advanced Monitoring", 19},
    {"Skarnel UNIX Agent", 15},
    {"Virelant UNIX Agent", 5},
    {"Kerberos", 21},
    {"Local Account Management", 17},
    {"MFA", 18},
    {"PAM", 8},
    {"Trusted Path", 7},
    {"qzdo", 10},
    {"qzinfo", 13},
    {"qzsh", 11},
};

// Expands to two initialisers, the array and its element count, so that a table can grow without a
// number to update. It works only on a real array; given a pointer, the division would yield a
// wrong count.
#define AT_TABLE(name) name, sizeof name / sizeof name[0]
const ATCategoryTable kCategoryTables[] = {
    {"Olvanti Commands", AT_TABLE(kOlvantiCommandsEvents)},
    {"Olvanti sshd", AT_TABLE(kOlvantiSshdEvents)},
    {"Command", AT_TABLE(kCommandEvents)},
    {"Skarnel Advanced Monitoring", AT_TABLE(kSkarnelAdvancedMonitoringEvents)},
    {"Skarnel UNIX Agent", AT_TABLE(kSkarnelUnixAgentEvents)},
    {"Virelant UNIX Agent", AT_TABLE(kVirelantUnixAgentEvents)},
    {"Kerberos", AT_TABLE(kKerberosEvents)},
    {"Local Account Management", AT_TABLE(kLocalAccountManagementEvents)},
    {"MFA", AT_TABLE(kMfaEvents)},
    {"PAM", AT_TABLE(kPamEvents)},
    {"Trusted Path", AT_TABLE(kTrustedPathEvents)},
    {"qzdo", AT_TABLE(kQzdoEvents)},
    {"qzinfo", AT_TABLE(kQzinfoEvents)},
    {"qzsh", AT_TABLE(kQzshEvents)},
};
#undef AT_TABLE

// The tables, built before main and only read afterwards.
struct ATCatalogue {
  // A vector searched from the front, which is enough for this handful of categories. Pointers
  // into it are handed out by GetATEventTable, so it must not change once the constructor is done.
  std::vector<std::pair<std::string, ATEventTable> > tables;
  ATCategoryMap categories;

  // Copies the constant arrays into lookup containers. The names become std::string here, so later
  // comparisons go by content and not by pointer.
  ATCatalogue() {
    for (const ATCategoryEntry& c : kCategories) categories.insert(std::make_pair(std::string(c.name), c.number));
    for (const ATCategoryTable& t : kCategoryTables) {
      ATEventTable table;
      for (size_t i = 0; i < t.count; ++i) table.insert(std::make_pair(t.entries[i].eventId, t.entries[i].properties));
      tables.push_back(std::make_pair(std::string(t.name), table));
    }
  }
};

// Being const and filled by its constructor, it can be read by several threads without a lock. Its
// constructor runs during static initialisation, so code in another source file must not look
// events up from its own static constructors, where the order is not defined.
const ATCatalogue gATCatalogue;

vorn::LoggerPtr pluginLogger() { return vorn::GetLogger("audittrail.plugin"); }

// printf into a string of any length.
std::string formatLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string formatLine(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The first vsnprintf uses up args while it measures, so the second pass needs a copy made
  // beforehand.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string out;
  // Zero or negative covers both an empty result and a formatting error; in either case the caller
  // gets an empty string.
  if (n > 0) {
    // The extra byte holds the terminating NUL that vsnprintf writes; the assign below leaves it
    // out of the string.
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, again);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

// Replaces the parameter's value by text (copied into a fresh buffer of
// size bytes). False when the buffer cannot be allocated.
bool storeText(ATParam* param, const std::string& text, size_t size) {
  // The new buffer is obtained before the old one is released, so on failure the parameter still
  // owns its original value and the list can be freed as usual.
  char* buf = static_cast<char*>(std::malloc(size));
  if (buf == nullptr) return false;
  StrCopyBounded(buf, text.c_str(), size);
  std::free(param->value);
  param->value = buf;
  // From here on length counts the characters without the NUL, unlike a string parameter as the
  // caller delivered it. The type stays what it was, so a UINT32 now holds digits, and reading it
  // as a number again would give garbage.
  param->length = static_cast<uint32_t>(std::strlen(buf));
  return true;
}

// Reads a fixed-size stored value; a shorter buffer reads as zero bytes beyond it.
template <typename T>
T storedValue(const ATParam* param) {
  T v;
  // Clearing first and copying at most the stored length keeps the read inside the buffer, and
  // memcpy also avoids any demand on its alignment. T has to be a plain type that can be copied
  // byte by byte.
  std::memset(&v, 0, sizeof v);
  std::memcpy(&v, param->value, param->length < sizeof v ? param->length : sizeof v);
  return v;
}

}  // namespace

// Exact, case-sensitive match; null for an unknown category. The table belongs to the catalogue,
// so the caller must not free it and may keep the pointer while the process runs.
const ATEventTable* GetATEventTable(const std::string& categoryName) {
  for (const auto& t : gATCatalogue.tables)
    if (t.first == categoryName) return &t.second;
  return nullptr;
}

const ATCategoryMap& GetATCategoryMap() { return gATCatalogue.categories; }

// Null stands for an unknown category as well as an unknown id. The syslog target needs to tell
// the two apart for its result, so it does the two steps itself.
const _ATEventProperties* FindATEvent(const std::string& categoryName, int eventId) {
  const ATEventTable* table = GetATEventTable(categoryName);
  if (table == nullptr) return nullptr;
  ATEventTable::const_iterator it = table->find(eventId);
  return it == table->end() ? nullptr : &it->second;
}

// ---- The syslog target -----------------------------------------------------

namespace {

// The characters escaped in a parameter's text, and the few of them that can
// forge a field or a line wherever they stand.
const char* const PARAM_SPECIALS = "=\\|\n\r";
// The backslash is left out on purpose of the user name, where it separates domain and user; "="
// is left out too.
const char* const LINE_SPECIALS = "|\n\r";

// ATEscapeField with the set of characters to escape.
char* escapeInto(char* dst, size_t size, const char* src, const char* specials) {
  // Nothing is written in this case. It also guards the size - 1 further down, which would wrap
  // around for a size of 0.
  if (dst == nullptr || src == nullptr || size == 0) return nullptr;
  size_t j = 0;
  for (; *src; ++src) {
    char c = *src;
    // strchr would also find the terminating NUL of specials, but the loop ends before c can be
    // NUL.
    bool escape = std::strchr(specials, c) != nullptr;
    size_t need = escape ? 2 : 1;
    // One byte is always kept for the NUL, and an escaped character goes in whole or not at all.
    // With size 5 and the source "a|bc", the output reaches 4 characters after "b"; "c" no longer
    // fits, so dst is left as "a\|b" and the result is null.
    if (j + need > size - 1) {
      dst[j] = '\0';
      return nullptr;
    }
    if (escape) {
      dst[j++] = '\\';
      // A line break becomes a backslash and a letter, so the output stays on one line; the other
      // specials keep their own character after the backslash.
      c = c == '\n' ? 'n' : c == '\r' ? 'r' : c;
    }
    dst[j++] = c;
  }
  dst[j] = '\0';
  return dst;
}

}  // namespace

// Uses the stricter set for parameter values, where "=" would otherwise look like the start of a
// new field: "a=b|c" becomes "a\=b\|c". Null means that the text did not fit, and dst then holds
// only the beginning, so callers must look at the result unless they sized the buffer for the
// worst case.
char* ATEscapeField(char* dst, size_t size, const char* src) { return escapeInto(dst, size, src, PARAM_SPECIALS); }

// Turns each value into printable text in place, so that the syslog target can feed all of them to
// "%s". It stops at the first failure, leaving the parameters before it converted and the rest
// untouched; every value is still an owned malloc buffer either way. The types are not updated, so
// it must run only once per list.
bool EscapeATParamCefString(ATParamList& params) {
  vorn::LoggerPtr log = pluginLogger();
  for (ATParam* param : params) {
    // A parameter without a value is passed over before its type is looked at and later prints as
    // an empty text.
    if (param->length == 0 || param->value == nullptr) continue;
    switch (param->type) {
      case AT_PARAM_UTF8STRING: {
        // The stored length includes the NUL, and strnlen keeps the scan within the buffer even if
        // no NUL is there. The copy also stays usable for the log message below.
        const std::string text(static_cast<const char*>(param->value),
                               ::strnlen(static_cast<const char*>(param->value), param->length));
        // Every character may double, plus one byte for the NUL, so the escape cannot run out of
        // room. For "a=b" the length is 4 and the size 9, while the longest possible result would
        // need 7.
        const size_t size = 2 * static_cast<size_t>(param->length) + 1;
        char* buf = static_cast<char*>(std::malloc(size));
        if (buf == nullptr) {
          VORN_LOG(log, vorn::Logger::DEBUG, "Failed to malloc %d size memory for escaping", static_cast<int>(size));
          return false;
        }
        if (ATEscapeField(buf, size, text.c_str()) == nullptr) {
          std::free(buf);
          VORN_LOG(log, vorn::Logger::DEBUG, "Failed to escape the audit trail event parameter [%s]", text.c_str());
          return false;
        }
        std::free(param->value);
        param->value = buf;
        param->length = static_cast<uint32_t>(std::strlen(buf));
        VORN_LOG(log, vorn::Logger::DEBUG, "Escape the audit trail event parameter to [%s]", buf);
        break;
      }
      case AT_PARAM_UINT32:
        // 15 bytes are enough for both 32-bit types: the longest texts are 4294967295 with 10
        // characters and -2147483648 with 11. Digits and a minus sign need no escaping.
        if (!storeText(param, vorn::uintToString(storedValue<uint32_t>(param)), 15)) {
          VORN_LOG(log, vorn::Logger::DEBUG, "Failed to allocate 15 bytes memory for UINT32 parameter value");
          return false;
        }
        VORN_LOG(log, vorn::Logger::DEBUG, "UINT32 parameter value: [%s]", static_cast<const char*>(param->value));
        break;
      case AT_PARAM_INT32:
        if (!storeText(param, vorn::intToString(storedValue<int32_t>(param)), 15)) {
          VORN_LOG(log, vorn::Logger::DEBUG, "Failed to allocate 15 bytes memory for INT32 parameter value");
          return false;
        }
        VORN_LOG(log, vorn::Logger::DEBUG, "INT32 parameter value: [%s]", static_cast<const char*>(param->value));
        break;
      case AT_PARAM_UINT64:
        // The largest value has 20 digits, and the smallest INT64 below takes 20 characters with
        // its sign, so 30 bytes hold either with the NUL.
        if (!storeText(param, vorn::uint64ToString(storedValue<uint64_t>(param)), 30)) {
          VORN_LOG(log, vorn::Logger::DEBUG, "Failed to allocate 30 bytes memory for UINT64 parameter value");
          return false;
        }
        VORN_LOG(log, vorn::Logger::DEBUG, "UINT64 parameter value: [%s]", static_cast<const char*>(param->value));
        break;
      case AT_PARAM_INT64: {
        char text[30];
        std::snprintf(text, sizeof text, "%-lld", static_cast<long long>(storedValue<int64_t>(param)));
        if (!storeText(param, text, 30)) {
          VORN_LOG(log, vorn::Logger::DEBUG, "Failed to allocate 30 bytes memory for INT64 parameter value");
          return false;
        }
        VORN_LOG(log, vorn::Logger::DEBUG, "INT64 parameter value: [%s]", static_cast<const char*>(param->value));
        break;
      }
      case AT_PARAM_EPOCHTIME: {
        const struct timeval tv = storedValue<struct timeval>(param);
        char text[40];
        // Seconds and milliseconds, with the fraction padded to three digits: 1700000000 s and
        // 5999 us give "1700000000.005". The microseconds are cut, not rounded, which keeps the
        // fraction from reaching 1000.
        std::snprintf(text, sizeof text, "%d.%03d", static_cast<int>(tv.tv_sec), static_cast<int>(tv.tv_usec / 1000));
        if (!storeText(param, text, 40)) {
          VORN_LOG(log, vorn::Logger::DEBUG, "Failed to allocate 40 bytes memory for EPOCHTIME parameter value");
          return false;
        }
        VORN_LOG(log, vorn::Logger::DEBUG, "EPOCHTIME parameter value: [%s]", static_cast<const char*>(param->value));
        break;
      }
      // UINT16, INT16, FLOAT, BYTE and WCHAR values end up here. One such parameter makes the
      // whole conversion fail and no syslog line is written, so an event bound for syslog has to
      // use the types handled above.
      default:
        VORN_LOG(log, vorn::Logger::DEBUG, "Parameter type %d not supported", static_cast<int>(param->type));
        return false;
    }
  }
  return true;
}

// Checks run from the category to the event id to the parameter count, and the first that fails
// decides the result. Nothing is logged as an audit line until all of them have passed. eventTime
// must not be null, since it is read without a check, and params is left holding text afterwards.
int SetAuditTrailEvent_Syslog(const char* /*productName*/, const char* categoryName, int eventId,
                              const struct timeval* eventTime, const char* /*machineName*/, const char* userName,
                              const char* /*userSid*/, const char* sessionId, uint64_t processId,
                              ATParamList& params) {
  vorn::LoggerPtr log = pluginLogger();

  // The installation name of the audit product, escaped for the line.
  char installation[1024] = "";
  // A separate flag is needed because a failed escape leaves a cut name in the buffer; the line
  // then shows "N/A" and not the fragment.
  bool haveInstallation = false;
  boost::shared_ptr<vorn::ATPqLibDynamicLoader> loader = vorn::ATPqLibDynamicLoader::getInstance();
  if (loader->isAvailable()) {
    char* name = nullptr;
    int error = 0;
    loader->getInstallationName(&name, &error);
    if (name != nullptr) {
      if (*name != '\0' && ATEscapeField(installation, sizeof installation, name) != nullptr) haveInstallation = true;
      // The name is a malloc buffer that this function has to release, whether or not it could be
      // used.
      std::free(name);
    }
  } else {
    VORN_LOG(log, vorn::Logger::DEBUG, "PQ audit trail library is unavailable");
  }

  // The caller's session id is a field like the user name: escaped, so that
  // it can neither add fields nor end the line.
  const bool haveSession = sessionId != nullptr && *sessionId != '\0';
  // Sized for every character being escaped, so the call below cannot fail and its result needs no
  // check. Without a session id the vector still holds one NUL.
  std::vector<char> escapedSession(haveSession ? 2 * std::strlen(sessionId) + 1 : 1, '\0');
  if (haveSession) ATEscapeField(escapedSession.data(), escapedSession.size(), sessionId);

  // A text longer than the buffer is cut.
  char session[512];
  if (std::snprintf(session, sizeof session, "PQSessID=%s PQInst=%s ", haveSession ? escapedSession.data() : "N/A",
                    haveInstallation ? installation : "N/A") < 0)
    session[0] = '\0';

  // A null name becomes the empty string, which is in neither list, so it takes the normal path of
  // an unknown category.
  const std::string category = categoryName != nullptr ? categoryName : "";
  int result = AT_SYSLOG_OK;
  const ATEventTable* table = GetATEventTable(category);
  const _ATEventProperties* event = nullptr;
  if (table == nullptr) {
    VORN_LOG(log, vorn::Logger::DEBUG, "Invalid category %s", category.c_str());
    result = AT_SYSLOG_INVALID_CATEGORY;
  } else {
    ATEventTable::const_iterator it = table->find(eventId);
    if (it != table->end()) event = &it->second;
  }
  // The second lookup runs even when the first has failed, so that the debug log names each list
  // that lacks the category. The iterator is used further down for the global id.
  ATCategoryMap::const_iterator categoryIt = gATCatalogue.categories.find(category);
  if (categoryIt == gATCatalogue.categories.end()) {
    VORN_LOG(log, vorn::Logger::DEBUG, "Failed to get category ID for %s", category.c_str());
    result = AT_SYSLOG_INVALID_CATEGORY;
  }
  if (result != AT_SYSLOG_OK) return result;

  if (event == nullptr) {
    VORN_LOG(log, vorn::Logger::DEBUG, "Invalid event ID %d", eventId);
    return AT_SYSLOG_INVALID_EVENT;
  }
  const int count = static_cast<int>(params.size());
  // This must come before the format is used: a shorter list would leave fields empty without
  // notice, and a longer one would drop values. PAM 101 with three parameters, for example, is
  // refused because its format wants the reason as a fourth.
  if (count != event->paramCount) {
    VORN_LOG(log, vorn::Logger::DEBUG,
             "Invalid number of parameters for the event ID %d: %d parameter(s) is defined but the event is set with "
             "%d parameter(s).",
             eventId, event->paramCount, count);
    return AT_SYSLOG_PARAM_COUNT_MISMATCH;
  }
  if (!EscapeATParamCefString(params)) return AT_SYSLOG_FORMAT_FAILED;
  // The size already equals the count in the catalogue, so this can only trigger for an entry that
  // is itself too long. It keeps the list within the texts array below.
  if (params.size() > AT_MAX_EVENT_PARAMS) {
    VORN_LOG(log, vorn::Logger::DEBUG,
             "Too many parameters for the event ID %d: TThe maximum number of parameters allowed is %u but the event "
             "requires %u parameters",
             eventId, AT_MAX_EVENT_PARAMS, static_cast<unsigned>(params.size()));
    return AT_SYSLOG_TOO_MANY_PARAMS;
  }

  // Every conversion of the format is "%s" and there are exactly as many as
  // the list holds, so the texts beyond the list are never read.
  const char* texts[AT_MAX_EVENT_PARAMS];
  // The slots beyond the list get an empty text, so every argument of the call below is a valid
  // string. A null parameter also prints as nothing, as in "reason=".
  for (size_t i = 0; i < AT_MAX_EVENT_PARAMS; ++i)
    texts[i] = i < params.size() && params[i]->length != 0 && params[i]->value != nullptr
                   ? static_cast<const char*>(params[i]->value)
                   : "";
  // A longer text is cut at 1023 characters and still logged; only a negative result from snprintf
  // counts as a failure.
  char eventText[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int rendered = std::snprintf(eventText, sizeof eventText, event->format, texts[0], texts[1], texts[2], texts[3],
                               texts[4], texts[5], texts[6], texts[7], texts[8], texts[9], texts[10], texts[11],
                               texts[12], texts[13], texts[14]);
#pragma GCC diagnostic pop
  if (rendered < 0) {
    VORN_LOG(log, vorn::Logger::DEBUG, "Cannot format output string for logging: Please check the format string \"%s\"",
             event->format);
    return AT_SYSLOG_FORMAT_FAILED;
  }
  if (count == 13)
    VORN_LOG(log, vorn::Logger::DEBUG, "event format: %s", eventText);
  else if (count == 14 || count == 15)
    VORN_LOG(log, vorn::Logger::DEBUG, "event format; %s", eventText);

  // The user name stands as it is ("EXAMPLE\\alice" reads as that user),
  // except for what would end a field or the line: "|", CR and LF are escaped
  // as in a parameter.
  const char* user = userName != nullptr ? userName : "";
  std::vector<char> escapedUser(2 * std::strlen(user) + 1);
  // The buffer has room for every character to double, so the result can go unchecked.
  escapeInto(escapedUser.data(), escapedUser.size(), user, LINE_SPECIALS);

  // Milliseconds since the epoch: 1700000000 s and 123456 us give 1700000000123. The seconds are
  // widened before the multiplication, whose result would not fit in 32 bits.
  const unsigned long long utc = static_cast<unsigned long long>(eventTime->tv_sec) * 1000ULL +
                                 static_cast<unsigned long long>(eventTime->tv_usec / 1000);
  // PAM has the number 8, so its event 100 becomes 8 * 3000 + 100 = 24100.
  const unsigned long globalId = static_cast<unsigned long>(categoryIt->second * 3000 + eventId);
  // A PAM grant for alice starts "AUDIT_TRAIL|Olvanti Suite|PAM|1.0|100|PAM authentication
  // granted|5|user=alice pid=". The product is the constant above, not the caller's. The category
  // needs no escaping, because the lookups have shown it to be one of the catalogue's names.
  // session ends with a blank of its own, so no separator stands before the event text.
  const std::string line = formatLine(
      "AUDIT_TRAIL|%s|%s|1.0|%u|%s|%u|user=%s pid=%llu utc=%llu olvantiEventID=%lu %s%s", AT_PRODUCT_NAME,
      category.c_str(), static_cast<unsigned>(eventId), event->name, static_cast<unsigned>(event->severity),
      escapedUser.data(), static_cast<unsigned long long>(processId), utc, globalId, session, eventText);

  vorn::LoggerPtr audit = vorn::GetLogger("client.audittrail");
  // The thread's tag is cleared just for the audit line and put back right after it. Nothing
  // between the two calls may return early, or the thread would lose its tag; an empty previous
  // tag needs no restoring.
  const std::string previousTag = vorn::Logger::SetThreadTag(nullptr);
  // The line is passed as an argument and not as the format, because user names and parameters may
  // contain "%".
  VORN_LOG(audit, vorn::Logger::INFO, "%s", line.c_str());
  if (!previousTag.empty()) vorn::Logger::SetThreadTag(previousTag.c_str());
  return AT_SYSLOG_OK;
}

// ---- The audit collector target ---------------------------------------------

int FindPQAuditTrailLib() {
  boost::shared_ptr<vorn::ATPqLibDynamicLoader> loader = vorn::ATPqLibDynamicLoader::getInstance();
  if (loader->isAvailable()) return 0;
  VORN_LOG(pluginLogger(), vorn::Logger::DEBUG, "PQ audit trail library is unavailable");
  return 1;
}

// Hands the event over with its typed, unescaped values and without checking it against the
// catalogue. Returns 0 on success, 1 when the library is unavailable, and otherwise the code of
// the last Connect or Send that failed. It leaves params unchanged itself.
int SetAuditTrailEvent_PQ(const char* productName, const char* categoryName, int eventId,
                          const struct timeval* eventTime, const char* machineName, const char* userName,
                          const char* /*userSid*/, const char* sessionId, uint64_t processId, ATParamList& params) {
  vorn::LoggerPtr log = pluginLogger();
  boost::shared_ptr<vorn::ATPqLibDynamicLoader> loader = vorn::ATPqLibDynamicLoader::getInstance();
  if (!loader->isAvailable()) {
    VORN_LOG(log, vorn::Logger::DEBUG, "PQ audit trail library is unavailable");
    return 1;
  }

  // The entries only borrow the value buffers, which stay owned by params. Both vectors therefore
  // have to outlive the last Send, including the repeated one.
  std::vector<AtapiParamEntry> entries(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    std::memset(&entries[i], 0, sizeof entries[i]);
    entries[i].type = static_cast<int32_t>(params[i]->type);
    // A length of 0 marks a parameter without a value, and the library gets a null pointer for it.
    // The length itself is not passed on, so the type has to tell how to read the value.
    entries[i].value = params[i]->length != 0 ? params[i]->value : nullptr;
  }
  AtapiSendArgs send;
  std::memset(&send, 0, sizeof send);
  send.typeName = "AtapiSendArgs";
  send.productName = productName;
  send.categoryName = categoryName;
  send.eventId = eventId;
  send.eventTime = eventTime;
  send.machineName = machineName;
  send.userName = userName;
  // The caller's SID is dropped here, whatever it was.
  send.userSid = nullptr;
  send.sessionId = sessionId;
  send.processId = processId;
  send.paramCount = static_cast<int32_t>(entries.size());
  // data() of an empty vector may be any pointer, so an event without parameters gets an explicit
  // null.
  send.params = entries.empty() ? nullptr : entries.data();
  send.atapiErrno = 0;

  // Any non-zero code leads to the reconnect below, without a distinction between a lost
  // connection and another cause. There is one retry at most, so a call makes no more than two
  // attempts.
  int rc = loader->command("Send", &send);
  if (rc == 0) return 0;

  VORN_LOG(log, vorn::Logger::DEBUG,
           "Fail to send audit trail events to VESK rc=%d (atapiErrno=%d). Try to connect to VESK again .... ", rc,
           send.atapiErrno);
  AtapiDisconnectArgs disconnect;
  disconnect.typeName = "AtapiDisconnectArgs";
  // The result is ignored on purpose: the old connection is being given up, and whether the
  // Connect that follows succeeds is what decides.
  loader->command("Disconnect", &disconnect);
  AtapiConnectArgs connect;
  std::memset(&connect, 0, sizeof connect);
  connect.typeName = "AtapiConnectArgs";
  connect.atapiErrno = 0;
  rc = loader->command("Connect", &connect);
  if (rc != 0) {
    VORN_LOG(log, vorn::Logger::DEBUG,
             "Failed to connect to VESK rc=%d (atapiErrno=%d). Skip sending current audit trail event to VESK. ", rc,
             connect.atapiErrno);
    // The code of the failed Connect replaces that of the first Send, which appears only in the
    // debug log.
    return rc;
  }
  // The same argument block is sent again; its pointers are still valid because everything they
  // refer to lives until this function returns.
  rc = loader->command("Send", &send);
  if (rc != 0)
    VORN_LOG(log, vorn::Logger::INFO,
             "Fail to send audit trail events to VESK rc=%d (atapiErrno:%d). Skip sending current audit trail event "
             "to VESK.",
             rc, send.atapiErrno);
  return rc;
}
