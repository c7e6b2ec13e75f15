/*
 * Answers what a user may do from role assignments held in a SQLite cache: merged rights,
 * restricted shell, PAM services, the next time change and role listings. Setup registers SQL
 * functions that carry the reader as user data and computes summary facts that let some questions
 * skip their queries. For the current user, a decision builds a list of runs, each a statement
 * number with the principals to bind, and one executor feeds the resulting rows to a lambda. Group
 * runs use the stored member table, one query per group, or a scan filtered by a SQL function that
 * calls back into the reader. Since user, group lists and prepared statements are shared state, a
 * plan must be built and finished for one user before another is set.
 */
#include "juvo/base/include/qzdatareader.h"

#include <fnmatch.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/qzcache.h"
#include "juvo/base/include/sysrights.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/sqlwrap.h"
#include "juvo/util/include/strutil.h"

namespace sam {

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("qz.datareader");
  return l;
}

const char* const ETC_GROUP = "/etc/group";
// One bit for each hour of a week: 7 days * 24 hours = 168 bits = 21 bytes.
const size_t TIMEBOX_BYTES = 21;
// Starting value of the search in nextCutoff, which turns it into 0 on return when no candidate
// was found. A time beyond this value can't be chosen, because candidates only ever lower it.
const int64_t NO_CUTOFF = 2147483647;
const int HOURS_PER_WEEK = 168;

// Pieces of the statement table.
#define QZ_RIGHTS_COLUMNS "select role.sysrights, assignment.start, assignment.end, role.timebox, role.visible "
// nextCutoff reads these by position: 0 is the time box, 1 the start, 2 the end. Changing the
// order here means changing the indexes there.
#define QZ_TIME_COLUMNS "select role.timebox, assignment.start, assignment.end "
// The literal in tname tells row kinds apart once they share one result list: 'a' here, 'p' in
// statement 17 and 'c' in statement 18. getRolesForUser relies on assignment.id being column 1 and
// assignment.role column 2.
#define QZ_DUMP_COLUMNS                                                                                        \
  "select distinct 'a' as tname, assignment.id, assignment.role, assignment.principal_type, "                  \
  "assignment.principal, assignment.start, assignment.end, assignment.computer_role, role.id, role.name, "     \
  "role.timebox, role.sysrights, role.rsh, role.description, role.dn, role.allowlocaluser, role.visible "
// The join drops an assignment whose role row does not exist.
#define QZ_AR "from assignment, role where assignment.role = role.id"
// The brackets quote the name as an identifier. For [group] they are required, since GROUP is an
// SQL keyword.
#define QZ_AR_MEMBER "from assignment, role, [member] where assignment.role = role.id"
#define QZ_BOUND " and assignment.principal_type=? and assignment.principal=?"
// Takes its parameters in the same order as QZ_BOUND, the type and then one principal, so
// runPlanned can bind both forms alike. Here the principal is matched against member.[user], and
// the join finds the assignments of that user's groups.
#define QZ_MEMBER_JOIN " and assignment.principal_type=? and member.[user] = ? and member.[group] = assignment.principal"
// Has no parameters: the scan visits the 'g' assignments once and asks the reader about each
// principal through ismember.
#define QZ_GROUP_FN " and assignment.principal_type='g' and ismember(assignment.principal)"
#define QZ_LGROUP_FN " and assignment.principal_type='%' and islmember(assignment.principal)"
#define QZ_ALL_AD " and assignment.principal_type='a'"
#define QZ_ALL_LOCAL " and assignment.principal_type='x'"
// In statements 25 to 33 this piece has to stand before any other that holds a parameter, because
// runPlanned binds the present time to positions 1 and 2. A null start or end leaves that side
// open.
#define QZ_NOW                                                                                    \
  " and (assignment.start < ? or assignment.start is null) and (assignment.end > ? or assignment.end is null)" \
  " and timebox(role.timebox)"
#define QZ_PAM_JOIN " and role_pam.role = role.id and role_pam.pam = pam.id"
#define QZ_PAM_FROM "select pam.application from assignment, role, role_pam, pam where assignment.role = role.id"
#define QZ_PAM_FROM_MEMBER \
  "select pam.application from assignment, role, role_pam, pam, [member] where assignment.role = role.id"
#define QZ_APL " and isalwayspermitloginrole(role.sysrights)"

// The statement table; the numbers are the indexes the queries plan with.
const char* const STATEMENTS[QZDataReader::STATEMENT_COUNT] = {
    /* 0 */ QZ_RIGHTS_COLUMNS QZ_AR QZ_BOUND,
    /* 1 */ QZ_RIGHTS_COLUMNS QZ_AR QZ_GROUP_FN,
    /* 2 */ QZ_RIGHTS_COLUMNS QZ_AR QZ_LGROUP_FN,
    /* 3 */ QZ_RIGHTS_COLUMNS QZ_AR_MEMBER QZ_MEMBER_JOIN,
    /* 4 */ QZ_RIGHTS_COLUMNS QZ_AR QZ_ALL_AD,
    /* 5 */ QZ_RIGHTS_COLUMNS QZ_AR QZ_ALL_LOCAL,
    /* 6 */ "select assignment.principal, assignment.principal_type from assignment",
    /* 7 */ "select assignment.principal, assignment.principal_type " QZ_AR " and role.visible = 1",
    /* 8 */ "select distinct assignment.principal, assignment.principal_type " QZ_AR
            " and assignment.principal_type in ('#', '%', 'x')",
    /* 9 */ "select distinct assignment.principal, assignment.principal_type " QZ_AR
            " and role.visible = 1 and assignment.principal_type in ('#', '%', 'x')",
    /* 10 */ QZ_DUMP_COLUMNS QZ_AR QZ_BOUND,
    /* 11 */ QZ_DUMP_COLUMNS QZ_AR QZ_GROUP_FN,
    /* 12 */ QZ_DUMP_COLUMNS QZ_AR QZ_LGROUP_FN,
    /* 13 */ QZ_DUMP_COLUMNS QZ_AR_MEMBER QZ_MEMBER_JOIN,
    /* 14 */ QZ_DUMP_COLUMNS QZ_AR QZ_ALL_AD,
    /* 15 */ QZ_DUMP_COLUMNS QZ_AR QZ_ALL_LOCAL,
    /* 16 */ QZ_DUMP_COLUMNS QZ_AR " and assignment.computer_role is NOT NULL",
    /* 17 */ "select 'p' as tname, pam.id, pam.name, pam.description, pam.application, pam.operation, pam.dn, "
             "role.name as rname from role_pam, pam, role where role_pam.role = role.id and role_pam.pam = pam.id "
             "and role.id=?",
    /* 18 */ "select 'c' as tname, command.id, command.name, command.description, command.cmd, command.form, "
             "command.qzdo_runas, command.flags, command.priority, command.umask, command.keep_env, "
             "command.del_env, command.add_env, command.path, command.operation, command.qzsh_runas, command.dn, "
             "command.serole, command.setype, command.digest, role.name as rname from role_cmd, command, role "
             "where role_cmd.role = role.id and role_cmd.cmd = command.id and role.id=?",
    /* 19 */ QZ_TIME_COLUMNS QZ_AR QZ_BOUND,
    /* 20 */ QZ_TIME_COLUMNS QZ_AR QZ_GROUP_FN,
    /* 21 */ QZ_TIME_COLUMNS QZ_AR QZ_LGROUP_FN,
    /* 22 */ QZ_TIME_COLUMNS QZ_AR_MEMBER QZ_MEMBER_JOIN,
    /* 23 */ QZ_TIME_COLUMNS QZ_AR QZ_ALL_AD,
    /* 24 */ QZ_TIME_COLUMNS QZ_AR QZ_ALL_LOCAL,
    /* 25 */ "select role.rsh " QZ_AR QZ_NOW QZ_BOUND,
    /* 26 */ "select role.rsh " QZ_AR QZ_NOW QZ_GROUP_FN,
    /* 27 */ "select role.rsh " QZ_AR_MEMBER QZ_NOW QZ_MEMBER_JOIN,
    /* 28 */ QZ_PAM_FROM QZ_PAM_JOIN QZ_NOW QZ_BOUND,
    /* 29 */ QZ_PAM_FROM QZ_PAM_JOIN QZ_NOW QZ_GROUP_FN,
    /* 30 */ QZ_PAM_FROM QZ_PAM_JOIN QZ_NOW QZ_LGROUP_FN,
    /* 31 */ QZ_PAM_FROM_MEMBER QZ_PAM_JOIN QZ_NOW QZ_MEMBER_JOIN,
    /* 32 */ QZ_PAM_FROM QZ_PAM_JOIN QZ_NOW QZ_ALL_AD,
    /* 33 */ QZ_PAM_FROM QZ_PAM_JOIN QZ_NOW QZ_ALL_LOCAL,
    /* 34 */ "select [user], [group] from [member] where [user] = ? and [group] = ?",
    /* 35 */ "select distinct assignment.principal " QZ_AR QZ_ALL_LOCAL QZ_APL,
    /* 36 */ "select distinct assignment.principal " QZ_AR " and assignment.principal_type='%'" QZ_APL,
    /* 37 */ "select distinct assignment.principal " QZ_AR " and assignment.principal_type='#'" QZ_APL,
    /* 38 */ "select value from olvanti_sam_db_data where key = 'db_time';",
};

// The statements whose first two parameters are the present time.
bool bindsNow(int n) { return n >= 25 && n <= 33; }

// SQL NULL reads as "", any other value as its bytes.
std::string valueBytes(sqlite3_value* value) {
  // The blob is fetched before its length, the order SQLite advises, so that no conversion can
  // happen between the two calls. Taking the length from SQLite keeps zero bytes inside the value,
  // which a time box map may contain.
  const void* bytes = sqlite3_value_blob(value);
  if (bytes == nullptr) return std::string();
  return std::string(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_value_bytes(value)));
}

// The pointer is the one init passed as user data when it registered the functions.
QZDataReader* readerOf(sqlite3_context* context) { return static_cast<QZDataReader*>(sqlite3_user_data(context)); }

// An empty kind means that no type parameter is bound. When bound is false the statement runs once
// and the principals are not used.
QZDataReader::SQLRunPtr makeRun(int statement, const std::string& kind, bool bound,
                                const std::vector<std::string>& principals) {
  QZDataReader::SQLRunPtr run(new QZDataReader::SQLRun);
  run->statement = statement;
  run->kind = kind;
  run->bound = bound;
  run->principals = principals;
  return run;
}

QZDataReader::SQLRunPtr unboundRun(int statement) { return makeRun(statement, "", false, {}); }

// A directory or local user's own principals: the name and "#" + uid.
std::vector<std::string> namedPrincipals(const std::string& principal, const std::string& uid) {
  // Assignments can name a local user either way, so both forms are tried: with uid 1000 the
  // second is "#1000".
  return {principal, "#" + uid};
}

}  // namespace

const char* const QZDataReader::ALL_USERS = "all users";

// An empty map means no restriction. Otherwise the local hour of t selects one bit of the weekly
// map, and set means allowed. Bytes past the first 21 are ignored.
bool timeBoxAllows(const std::string& timebox, time_t t) {
  if (timebox.empty()) return true;
  // A map the loader never writes: nothing can be read from it safely.
  if (timebox.size() < TIMEBOX_BYTES) return false;
  struct tm local;
  // A time that can't be converted to local time is refused.
  if (::localtime_r(&t, &local) == nullptr) return false;
  // Each day takes three bytes of eight hours, and the whole map is shifted by one byte. Wednesday
  // 10:00 gives 3*3 + 10/8 + 1 = 11 and bit 10 % 8 = 2. Saturday 16:00 gives 3*6 + 2 + 1 = 21,
  // which the modulo wraps to byte 0.
  const size_t index = static_cast<size_t>(3 * local.tm_wday + local.tm_hour / 8 + 1) % TIMEBOX_BYTES;
  const unsigned bit = static_cast<unsigned>(local.tm_hour % 8);
  return ((static_cast<unsigned char>(timebox[index]) >> bit) & 1U) != 0;
}

QZDataReader::QZDataReader() : m_statements(STATEMENT_COUNT), m_user(static_cast<vorn::ADObjectImpl*>(nullptr)) {}

QZDataReader::QZDataReader(bool hierarchical, const boost::shared_ptr<QZCache>& cache, bool readOnlyMode)
    : QZDataReader() {
  m_user = vorn::ADObject();
  // A null cache ends here too, since init returns false for it. The delegated constructor has
  // already completed at this point, so the destructor runs when this throws.
  if (!init(hierarchical, cache, readOnlyMode)) {
    VORN_THROW(vorn::BadDataException, 0, "Could not initialize qzcache reader");
  }
}

QZDataReader::QZDataReader(bool hierarchical, const std::string& path, int openFlags, bool readOnlyMode)
    : QZDataReader(hierarchical, QZCache::Open(path, openFlags), readOnlyMode) {}

boost::shared_ptr<QZDataReader> QZDataReader::create(bool hierarchical, const boost::shared_ptr<QZCache>& cache,
                                                     bool readOnlyMode) {
  return boost::shared_ptr<QZDataReader>(new QZDataReader(hierarchical, cache, readOnlyMode));
}

boost::shared_ptr<QZDataReader> QZDataReader::create(bool hierarchical, const std::string& path, int openFlags,
                                                     bool readOnlyMode) {
  return boost::shared_ptr<QZDataReader>(new QZDataReader(hierarchical, path, openFlags, readOnlyMode));
}

QZDataReader::~QZDataReader() {
  // Statements hold a plain pointer to the connection: they go first.
  m_statements.clear();
  m_cache.reset();
}

// Returns n divided by its base-2 logarithm rounded up, the number of groups below which separate
// lookups are preferred to one scan. For n = 1000 the logarithm rounds up to 10 and the result is
// 100. For n = 0 the result is 0, so the scan is chosen whatever the list size.
int QZDataReader::groupThreshold(int64_t n) {
  int k = 1;
  if (n > 1) {
    k = static_cast<int>(std::ceil(std::log(static_cast<double>(n)) / 0.6931471805599453));
    // Keeps the divisor at least 1 should rounding yield less.
    if (k < 1) k = 1;
  }
  return static_cast<int>(std::floor(static_cast<double>(n) / k));
}

// Binds the reader to a cache and computes the summary fields once. They describe the database as
// it was at this moment and are not refreshed by later queries.
bool QZDataReader::init(bool hierarchical, const boost::shared_ptr<QZCache>& cache, bool readOnlyMode) {
  if (!cache) return false;
  m_hierarchical = hierarchical;
  m_cache = cache;
  m_readOnlyMode = readOnlyMode;
  m_statements.assign(STATEMENT_COUNT, boost::shared_ptr<Sqlite::Statement>());

  sqlite3* db = m_cache->handle();
  // SQLite resolves function names when it prepares a statement, so these must be registered
  // before getStatement first prepares one that uses them. Passing this lets the SQL text see the
  // user who is current when the statement is stepped.
  sqlite3_create_function(db, "ismember", 1, SQLITE_UTF8, this, &IsMember, nullptr, nullptr);
  sqlite3_create_function(db, "islmember", 1, SQLITE_UTF8, this, &IsLocalMember, nullptr, nullptr);
  sqlite3_create_function(db, "timebox", 1, SQLITE_UTF8, this, &TimeBoxFunc, nullptr, nullptr);
  sqlite3_create_function(db, "isalwayspermitloginrole", 1, SQLITE_UTF8, this, &IsAlwaysPermitLoginRole, nullptr,
                          nullptr);

  m_singleRights = false;
  m_rights = 0;
  m_rightsVisible = false;
  {
    boost::shared_ptr<Sqlite::Statement> pairs = m_cache->prepare(
        "select distinct role.sysrights, role.visible from role,assignment where assignment.role = role.id");
    if (pairs->step()) {
      // The shortcut holds only if a first distinct pair exists and a second does not. With pairs
      // (5, 1) and (5, 0) the rights agree but visibility differs, so the flag is taken back. With
      // no assigned roles it stays false.
      m_singleRights = true;
      m_rights = pairs->getInt(0);
      m_rightsVisible = pairs->getInt(1) != 0;
      if (pairs->step()) m_singleRights = false;
    }
  }
  m_anyRestrictedShell =
      m_cache->prepare("select count(*) from role,assignment where assignment.role = role.id and role.rsh not null")
          ->getSingleInt() > 0;
  const int timeboxes =
      m_cache
          ->prepare("select count(*) from role,assignment where assignment.role = role.id and role.timebox not null")
          ->getSingleInt();
  const int bounded = m_cache
                          ->prepare("select count(*) from role,assignment where assignment.role = role.id and "
                                    "(assignment.start not null or assignment.end not null)")
                          ->getSingleInt();
  // True only if no assigned role has a time box and no assignment has a start or an end.
  // nextCutoff then answers without a query.
  m_noTimeLimits = timeboxes == 0 && bounded == 0;

  std::map<std::string, int64_t> stats;
  boost::shared_ptr<Sqlite::Statement> rows = m_cache->prepare("select key, value from olvanti_sam_stat1");
  while (rows->step()) stats[rows->getString(0)] = rows->getInt64(1);
  // A key absent from the table reads as 0 through the map. A zero stamp makes the group file look
  // changed unless its own time is 0, and a zero threshold rules out the per-group queries.
  m_groupStamp = stats["groupstamp"];
  m_adGroupThreshold = groupThreshold(stats["adgroup"]);
  m_localGroupThreshold = groupThreshold(stats["lgroup"]);
  return true;
}

// Only records the user. Group lists are emptied so that the previous user's can't answer, and are
// filled again when a plan is scheduled.
void QZDataReader::setUser(const vorn::ADObject& user, const std::string& principal) {
  m_user = user;
  m_principal = principal;
  m_uid.clear();
  m_gid.clear();
  m_userHasGroups = false;
  m_groupSids.clear();
  m_localGroups.clear();
}

void QZDataReader::setUserByName(const std::string& principal, const std::string& uid, const std::string& gid) {
  // The null object is what makes userHoldsAttributes answer false, which sends the decisions down
  // the local user path.
  m_user = vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  m_principal = principal;
  // "all users" names nobody: an earlier user's ids must not answer for it.
  if (principal == ALL_USERS) {
    m_uid.clear();
    m_gid.clear();
  } else {
    m_uid = uid;
    m_gid = gid;
  }
  m_userHasGroups = false;
  m_groupSids.clear();
  m_localGroups.clear();
}

// Prepares a statement on first use and keeps it in its slot. A second request for the same number
// clears and returns the same object, so two uses of one number must not overlap. A number outside
// the table throws from at().
boost::shared_ptr<Sqlite::Statement> QZDataReader::getStatement(int n) {
  boost::shared_ptr<Sqlite::Statement>& slot = m_statements.at(static_cast<size_t>(n));
  if (slot) {
    slot->clear();
  } else {
    slot = m_cache->prepare(STATEMENTS[n]);
  }
  return slot;
}

bool QZDataReader::userHoldsAttributes() { return !m_user.isNull(); }

// Rebuilds the group list from the user object. The flag becomes true only for an object of the AD
// user category with a non-empty group attribute; in the other cases the planner falls back on the
// stored member rows.
void QZDataReader::updateUserHasGroups() {
  m_userHasGroups = false;
  m_groupSids.clear();
  if (m_user.isNull()) return;
  if (m_user.category().empty() || !m_user.attributeExists(VORN_GROUPS, true)) return;
  if (m_user.category() != AD_USER_CATEGORY) return;
  const vorn::ADAttribute& groups = m_user[VORN_GROUPS];
  if (groups.empty()) return;
  m_groupSids.assign(groups.begin(), groups.end());
  m_userHasGroups = true;
}

bool QZDataReader::useOptADGroup() {
  const int n = static_cast<int>(m_groupSids.size());
  VORN_LOG(logger(), vorn::Logger::TRACE, "Use optimized sql for AD group: %d < %d", n, m_adGroupThreshold);
  // With a threshold of 100, a user in 40 groups gets 40 bound lookups, while one in 150 groups
  // gets a single scan calling ismember.
  return n < m_adGroupThreshold;
}

bool QZDataReader::useOptLocalGroup() {
  const int n = static_cast<int>(m_localGroups.size());
  VORN_LOG(logger(), vorn::Logger::TRACE, "Use optimized sql for local group: %d < %d", n, m_localGroupThreshold);
  return n < m_localGroupThreshold;
}

// Adds at most one run for AD groups. The three numbers are alternatives for the same question: m
// joins the member table, b is bound once per group, and f filters with ismember. They must select
// the same columns, since one row handler serves them all.
void QZDataReader::scheduleSqlForADGroup(SQLRuns& runs, int m, int b, int f) {
  updateUserHasGroups();
  if (m_userHasGroups) {
    if (useOptADGroup()) {
      if (!m_groupSids.empty()) runs.push_back(makeRun(b, "g", true, m_groupSids));
    } else {
      runs.push_back(unboundRun(f));
    }
    return;
  }
  // Without a group list on the user object, the membership stored in the cache decides.
  runs.push_back(makeRun(m, "g", true, {m_principal}));
}

// Works like the AD group scheduler, but first decides whether the stored membership still matches
// the system's group file. The live group list is fetched only if it does not.
void QZDataReader::scheduleSqlForLocalGroup(SQLRuns& runs, int m, int b, int f) {
  std::string name;
  std::string gid;
  if (userHoldsAttributes()) {
    name = m_user.getString(VORN_UNIXNAME, "");
    gid = m_user.getString(VORN_GID, "");
  } else {
    name = m_principal;
    gid = m_gid;
  }
  if (name.empty()) return;

  // The statement runs twice, once for the name and once for the primary group written as "#" plus
  // gid, for example "#100".
  const SQLRunPtr memberRows = makeRun(m, "%", true, {name, "#" + gid});
  struct stat st;
  // The test is for equality, so a group file with an older time than the stamp also counts as
  // changed. If the file can't be examined, the stored rows are used.
  if (::stat(ETC_GROUP, &st) != 0 || static_cast<int64_t>(st.st_mtime) == m_groupStamp) {
    runs.push_back(memberRows);
    return;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "/etc/group is newer than qz.cache, need to read from LAH");
  // Read-only mode accepts stored rows that may be out of date rather than asking the account
  // handler.
  if (m_readOnlyMode) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "Update local group info is disabled in read-only mode.");
    runs.push_back(memberRows);
    return;
  }
  // The set is filled before the plan runs because islmember reads it while the scan is being
  // stepped. Clearing it first keeps groups from an earlier lookup out.
  m_localGroups.clear();
  vorn::LocalAccountHandler::getInstance()->getLocalUserGroups(name, gid, m_localGroups);
  if (useOptLocalGroup()) {
    // A user in no local group needs no query at all here.
    if (!m_localGroups.empty()) {
      runs.push_back(makeRun(b, "%", true, std::vector<std::string>(m_localGroups.begin(), m_localGroups.end())));
    }
  } else {
    runs.push_back(unboundRun(f));
  }
}

void QZDataReader::eachRow(int n, const RowHandler& row) {
  SQLRuns runs;
  runs.push_back(unboundRun(n));
  runPlanned(runs, row);
}

// Executes the runs in order, one at a time, so several may share a statement number. A handler
// that returns false ends the whole plan, not just the current statement. Exceptions pass through
// to the caller, which chooses the answer for a failure.
void QZDataReader::runPlanned(const SQLRuns& runs, const RowHandler& row) {
  for (const SQLRunPtr& run : runs) {
    boost::shared_ptr<Sqlite::Statement> statement = getStatement(run->statement);
    int index = 1;
    // The time takes the first two positions and pushes the type and the principal back: a bound
    // run of statement 25 uses 1 and 2 for the time, 3 for the type and 4 for the principal.
    if (bindsNow(run->statement)) {
      const int64_t now = static_cast<int64_t>(::time(nullptr));
      statement->bind(index++, now);
      statement->bind(index++, now);
    }
    if (!run->kind.empty()) statement->bind(index++, run->kind);
    // One execution without a principal when the run is not bound.
    const size_t executions = run->bound ? run->principals.size() : 1;
    for (size_t i = 0; i < executions; ++i) {
      // Only the principal changes between executions. The time and type are bound once, which
      // counts on reset keeping the bindings.
      if (run->bound) statement->bind(index, run->principals[i]);
      while (statement->step()) {
        if (!row(*statement)) {
          // The statement stays cached after an early stop, so its cursor is closed here instead
          // of being left open on a row.
          statement->reset();
          return;
        }
      }
      statement->reset();
    }
  }
}

// Leaves out unchanged and returns false if there is no row or the query fails.
bool QZDataReader::getDBTime(int64_t& out) {
  try {
    boost::shared_ptr<Sqlite::Statement> statement = getStatement(38);
    const bool found = statement->step();
    if (found) out = statement->getInt64(0);
    statement->reset();
    return found;
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Exception reading QZ DB timestamp: %s", e.what());
    return false;
  }
}

// Turns one row into an object whose attributes are named after the columns. An empty value leaves
// the attribute present but without a value. If two columns have the same name, the later one
// wins.
void QZDataReader::appendRowObject(Sqlite::Statement& statement, vorn::ADObjectList& list) {
  vorn::ADObject object;
  object.setAcquired(::time(nullptr));
  const int columns = statement.getColumnCount();
  for (int i = 0; i < columns; ++i) {
    const std::string value = statement.getString(i);
    vorn::ADAttribute& attribute = object[statement.getColumnName(i)];
    attribute.clear();
    if (!value.empty()) attribute = value;
  }
  list.insert(list.end(), object);
}

// ---- the SQL functions' view of the current user

bool QZDataReader::isMember(const std::string& group) {
  if (m_userHasGroups) {
    if (m_readOnlyMode) return std::find(m_groupSids.begin(), m_groupSids.end(), group) != m_groupSids.end();
    // The list is kept sorted by byte value.
    const auto it = std::lower_bound(m_groupSids.begin(), m_groupSids.end(), group);
    return it != m_groupSids.end() && !(group < *it);
  }
  // This lookup can run while another statement is being stepped, because it has a slot of its
  // own.
  boost::shared_ptr<Sqlite::Statement> statement = getStatement(34);
  statement->bind(1, m_principal);
  statement->bind(2, group);
  const bool found = statement->step();
  statement->reset();
  return found;
}

bool QZDataReader::isLocalMember(const std::string& group) const { return m_localGroups.count(group) != 0; }

// ---- decisions for the current user

bool QZDataReader::getSysRights(uint32_t& sysrights, bool& visible, bool useSummary) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "qzdatareader sysrights dn:%s", m_principal.c_str());
  // The summary answers from what init stored, without looking at the current user.
  if (useSummary && m_singleRights) {
    sysrights = static_cast<uint32_t>(m_rights);
    visible = m_rightsVisible;
    return true;
  }
  sysrights = 0;
  visible = false;
  bool result = false;
  try {
    const int64_t now = static_cast<int64_t>(::time(nullptr));
    SQLRuns runs;
    if (userHoldsAttributes()) {
      // Directory users are matched as type 'u' plus the rows for all AD users. Local users are
      // matched as type '#' by name and uid plus the rows for all local users.
      runs.push_back(makeRun(0, "u", true, {m_principal}));
      runs.push_back(unboundRun(4));
      scheduleSqlForADGroup(runs, 3, 0, 1);
    } else {
      runs.push_back(makeRun(0, "#", true, namedPrincipals(m_principal, m_uid)));
      runs.push_back(unboundRun(5));
    }
    scheduleSqlForLocalGroup(runs, 3, 0, 2);
    bool first = true;
    runPlanned(runs, [&](Sqlite::Statement& row) {
      // Visibility and the return value are settled before the time tests. A role that is expired
      // or not yet started therefore still makes the method return true, though it adds no rights.
      if (row.getInt(4) != 0) visible = true;
      result = true;
      const int64_t start = row.getInt64(1);
      const int64_t end = row.getInt64(2);
      // A start or end of 0 is treated as no limit on that side.
      if (start != 0 && start > now) return true;
      if ((end == 0 || end >= now) && timeBoxAllows(row.getString(3), static_cast<time_t>(now))) {
        const uint32_t word = static_cast<uint32_t>(row.getInt(0));
        // The first role in force supplies the word as it is. Merging it with the initial 0 would
        // make that 0 count as a role of its own.
        sysrights = first ? word : mergeSysrights(sysrights, word);
        first = false;
      }
      return true;
    });
    return result;
  } catch (const std::exception&) {
    // Rows handled before the failure may already have set these, so a failed query must not leave
    // partial rights behind.
    sysrights = 0;
    visible = false;
    return false;
  }
}

// In hierarchical mode the answer comes from one rights bit. Otherwise it comes from the shells of
// the roles in force: a single role without a restricted shell is enough to answer false, and so
// is having no role.
bool QZDataReader::isSandBoxed(bool useSummary) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "qzdatareader sandbox dn:%s", m_principal.c_str());
  if (useSummary && !m_anyRestrictedShell) return false;
  try {
    if (m_hierarchical) {
      uint32_t sysrights = 0;
      // A rights value on the user object itself takes precedence over one computed from the
      // roles.
      const std::string own = m_user.isNull() ? std::string() : m_user.getString(VORN_SYSRIGHTS, "");
      if (!own.empty()) {
        sysrights = static_cast<uint32_t>(std::strtoul(own.c_str(), nullptr, 10));
      } else {
        bool visible = false;
        getSysRights(sysrights, visible, useSummary);
      }
      // The result of getSysRights is not needed: if it found nothing or failed, the word is 0 and
      // the user counts as sandboxed.
      return (sysrights & SYSRIGHTS_NORMAL_SHELL) == 0;
    }
    SQLRuns runs;
    runs.push_back(makeRun(25, "u", true, {m_principal}));
    scheduleSqlForADGroup(runs, 27, 25, 26);
    bool result = false;
    runPlanned(runs, [&](Sqlite::Statement& row) {
      result = true;
      if (row.getString(0).empty()) {
        result = false;
        // One empty shell decides the matter, so the remaining runs are skipped. With shells "x"
        // and then empty, the answer goes from true to false here.
        return false;
      }
      return true;
    });
    return result;
  } catch (const std::exception&) {
    // A failed query answers with the restricted case.
    return true;
  }
}

vorn::ADObjectList QZDataReader::getRolesForUser() {
  VORN_LOG(logger(), vorn::Logger::TRACE, "qzdatareader getroles dn:%s", m_principal.c_str());
  vorn::ADObjectList list;
  vorn::ADObject header;
  // The header is the first element of the list, so even a failed or empty lookup returns one
  // object.
  header["version"] = m_hierarchical ? 2 : 1;
  list.insert(list.end(), header);
  try {
    SQLRuns runs;
    if (userHoldsAttributes()) {
      runs.push_back(makeRun(10, "u", true, {m_principal}));
      runs.push_back(unboundRun(14));
      scheduleSqlForADGroup(runs, 13, 10, 11);
    } else if (m_principal != ALL_USERS) {
      runs.push_back(makeRun(10, "#", true, namedPrincipals(m_principal, m_uid)));
      runs.push_back(unboundRun(15));
    } else {
      // "all users" stands for no real account, so its rows are those with a computer role set.
      runs.push_back(unboundRun(16));
    }
    scheduleSqlForLocalGroup(runs, 13, 10, 12);
    std::set<int> assignments;
    std::set<int> roles;
    runPlanned(runs, [&](Sqlite::Statement& row) {
      // Several runs can return the same assignment, and the distinct in the SQL covers only one
      // execution. The assignment id removes the repeats across runs.
      if (!assignments.insert(row.getInt(1)).second) return true;
      appendRowObject(row, list);
      roles.insert(row.getInt(2));
      return true;
    });
    // Adds the PAM rows of every role and then the command rows. Using a set of role ids lists
    // these once even if the user holds a role through several assignments.
    for (int statementNo : {17, 18}) {
      for (int role : roles) {
        boost::shared_ptr<Sqlite::Statement> statement = getStatement(statementNo);
        statement->bind(1, role);
        while (statement->step()) appendRowObject(*statement, list);
        statement->clear();
      }
    }
  } catch (const std::exception&) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Exception loading roles for user\n");
  }
  return list;
}

// Returns the earliest future moment at which an assignment starts, ends or changes its time box
// state, or 0 if none is found or the query fails.
int64_t QZDataReader::nextCutoff(bool /*flag*/) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "qzdatareader cutoff dn:%s", m_principal.c_str());
  if (m_noTimeLimits) return 0;
  try {
    const int64_t start0 = static_cast<int64_t>(::time(nullptr));
    SQLRuns runs;
    runs.push_back(makeRun(19, "u", true, {m_principal}));
    runs.push_back(unboundRun(23));
    scheduleSqlForADGroup(runs, 22, 19, 20);
    scheduleSqlForLocalGroup(runs, 22, 19, 21);
    int64_t cutoff = NO_CUTOFF;
    runPlanned(runs, [&](Sqlite::Statement& row) {
      const std::string timebox = row.getString(0);
      const int64_t start = row.getInt64(1);
      const int64_t end = row.getInt64(2);
      int64_t flip = 0;
      if (!timebox.empty()) {
        const time_t t = ::time(nullptr);
        const bool state = timeBoxAllows(timebox, t);
        // The map repeats after 168 hours, so offsets 1 to 167 cover every other hour of the week.
        // A map that gives the same answer throughout leaves flip at 0.
        for (int k = 1; k < HOURS_PER_WEEK; ++k) {
          // Probes lie whole hours from now, not on the clock hour. At 10:20, with a box open
          // until 12:00, 11:20 is still open and 12:20 is the first that differs.
          const time_t probe = t + 3600 * static_cast<time_t>(k);
          if (timeBoxAllows(timebox, probe) != state) {
            flip = static_cast<int64_t>(probe);
            break;
          }
        }
      }
      if (flip != 0 && flip < cutoff) cutoff = flip;
      // For an assignment that has not begun, the start is the next change and its end is not
      // considered. Otherwise the end counts, provided it is still ahead.
      if (start != 0 && start > start0) {
        cutoff = std::min(cutoff, start);
      } else if (end != 0 && end > start0 && end <= cutoff) {
        cutoff = end;
      }
      return true;
    });
    return cutoff == NO_CUTOFF ? 0 : cutoff;
  } catch (const std::exception&) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Exception loading roles for user\n");
    return 0;
  }
}

bool QZDataReader::pamAppOk(const std::string& service, bool /*flag*/) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "qzdatareader pam:%s", m_principal.c_str());
  VORN_LOG(logger(), vorn::Logger::DEBUG, "SAM, is user %s allowed to use PAM %s?\n", m_principal.c_str(),
           service.c_str());
  // Service names beginning with "qzdo", ignoring case and surrounding blanks, are accepted before
  // any role is looked at.
  if (vorn::toLower(vorn::trim(service)).compare(0, 4, "qzdo") == 0) return true;
  try {
    SQLRuns runs;
    runs.push_back(makeRun(28, "u", true, {m_principal}));
    runs.push_back(unboundRun(32));
    scheduleSqlForADGroup(runs, 31, 28, 29);
    scheduleSqlForLocalGroup(runs, 31, 28, 30);
    bool result = false;
    bool anyRow = false;
    runPlanned(runs, [&](Sqlite::Statement& row) {
      anyRow = true;
      // The stored application is the pattern and the service is the text, so a stored "ss*"
      // accepts "sshd". The first match ends the plan.
      if (::fnmatch(row.getString(0).c_str(), service.c_str(), 0) == 0) {
        result = true;
        return false;
      }
      return true;
    });
    // If no role in force lists a PAM application, the service is allowed outside hierarchical
    // mode and refused within it. Once at least one is listed, only a match allows it.
    if (!result) result = !m_hierarchical && !anyRow;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "SAM, is user %s allowed to use PAM %s? %c\n", m_principal.c_str(),
             service.c_str(), result ? 'Y' : 'N');
    return result;
  } catch (const std::exception&) {
    // A failed query refuses the service.
    return false;
  }
}

// ---- lists of principals

void QZDataReader::getAssignments(std::set<std::string>& groups, std::set<std::string>& users,
                                  std::set<std::string>& localGroups, bool& allUsers, bool visibleOnly) {
  // Only this flag is reset. The sets are added to, so earlier contents stay, and a failure keeps
  // what was read up to then.
  allUsers = false;
  try {
    // Statement 6 reads assignments without joining roles, while 7 requires an existing, visible
    // role. Principals of the local types '#' and 'x' match no branch below and are skipped.
    eachRow(visibleOnly ? 7 : 6, [&](Sqlite::Statement& row) {
      const std::string principal = row.getString(0);
      const std::string kind = row.getString(1);
      if (kind == "u") {
        users.insert(principal);
      } else if (kind == "g") {
        groups.insert(principal);
      } else if (kind == "%") {
        localGroups.insert(principal);
      } else if (kind == "a") {
        allUsers = true;
      }
      return true;
    });
  } catch (const std::exception&) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Exception loading roles for user\n");
  }
}

void QZDataReader::getAssignmentsForLocal(std::set<std::string>& localGroups, std::set<std::string>& localUsers,
                                          std::set<std::string>& localUids, bool& allLocalUsers, bool visibleOnly) {
  allLocalUsers = false;
  try {
    eachRow(visibleOnly ? 9 : 8, [&](Sqlite::Statement& row) {
      const std::string principal = row.getString(0);
      const std::string kind = row.getString(1);
      if (kind == "%") {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Local group %s has visible role assigned", principal.c_str());
        // As in getAssignments, results are added to the caller's sets and survive a later
        // failure.
        localGroups.insert(principal);
      } else if (kind == "#" && principal.compare(0, 1, "#") != 0) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Local user %s has visible role assigned", principal.c_str());
        localUsers.insert(principal);
      } else if (kind == "#") {
        // Type '#' covers names and uids, told apart by the leading "#". "#1000" is stored as
        // "1000", without the mark.
        const std::string uid = principal.substr(1);
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Local uid %s has visible role assigned", uid.c_str());
        localUids.insert(uid);
      } else if (kind == "x") {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "All local users have visible role assigned");
        allLocalUsers = true;
      }
      return true;
    });
  } catch (const std::exception&) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Exception loading roles for local user\n");
  }
}

// Collects the principals whose role has the always-permit-login bit. allUsers is written only
// when it becomes true, so the caller supplies its starting value.
bool QZDataReader::getAlwaysPermitLoginRAs(std::set<std::string>& users, std::set<std::string>& uids,
                                           std::set<std::string>& localGroups, bool& allUsers) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Getting APU RAs ...");
  try {
    boost::shared_ptr<Sqlite::Statement> everyone = getStatement(35);
    // One row is enough to know that all local users are covered. The statement is then reset, and
    // the sets are left as they were because separate entries would add nothing.
    const bool all = everyone->step();
    everyone->reset();
    if (all) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "All users are APU");
      allUsers = true;
      return true;
    }
    eachRow(36, [&](Sqlite::Statement& row) {
      const std::string principal = row.getString(0);
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Group %s is always permitted login.", principal.c_str());
      localGroups.insert(principal);
      return true;
    });
    eachRow(37, [&](Sqlite::Statement& row) {
      const std::string principal = row.getString(0);
      if (principal.compare(0, 1, "#") != 0) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "User %s is always permitted login.", principal.c_str());
        users.insert(principal);
      } else {
        const std::string uid = principal.substr(1);
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Uid %s is always permitted login.", uid.c_str());
        uids.insert(uid);
      }
      return true;
    });
    return true;
  } catch (const std::exception&) {
    VORN_LOG(logger(), vorn::Logger::ERROR, "Exception getting APU list\n");
    // Entries gathered before the failure remain in the sets, so the return value tells the caller
    // whether the lists are complete.
    return false;
  }
}

}  // namespace sam

// ---- the SQL functions

extern "C" {

// isMember may run a query that throws, and a C++ exception must not unwind through SQLite's C
// frames. A failure therefore answers "not a member", which filters the assignment out.
void IsMember(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  int answer = 0;
  try {
    answer = sam::readerOf(context)->isMember(sam::valueBytes(argv[0])) ? 1 : 0;
  } catch (const std::exception&) {
    answer = 0;
  }
  sqlite3_result_int(context, answer);
}

void IsLocalMember(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  sqlite3_result_int(context, sam::readerOf(context)->isLocalMember(sam::valueBytes(argv[0])) ? 1 : 0);
}

// A null time box arrives as an empty string, so a role without one passes the filter. The clock
// is read on each call, separately from the time runPlanned binds.
void TimeBoxFunc(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  sqlite3_result_int(context, sam::timeBoxAllows(sam::valueBytes(argv[0]), ::time(nullptr)) ? 1 : 0);
}

void IsAlwaysPermitLoginRole(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  // Null or a value of another type counts as 0, so such a role does not permit login.
  const int sysrights = sqlite3_value_type(argv[0]) == SQLITE_INTEGER ? sqlite3_value_int(argv[0]) : 0;
  sqlite3_result_int(context, (static_cast<uint32_t>(sysrights) & sam::SYSRIGHTS_ALWAYS_PERMIT_LOGIN) != 0 ? 1 : 0);
}

}  // extern "C"
