// The query side of the role cache: one read-only connection with the role
// SQL functions registered on it, the lazily prepared statements of the role
// questions, and the current user those questions are asked about.
#ifndef JUVO_BASE_INCLUDE_QZDATAREADER_H_
#define JUVO_BASE_INCLUDE_QZDATAREADER_H_

#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "juvo/lumo/adobject.h"

struct sqlite3_context;
struct sqlite3_value;

namespace Sqlite {
class Statement;
}

namespace sam {

class QZCache;

// The week-hour map allows t (local time): an empty map allows every hour;
// a map shorter than 21 bytes allows none (nothing past its end is read).
bool timeBoxAllows(const std::string& timebox, time_t t);

class QZDataReader {
 public:
  // One planned run of one statement: bound with kind (when not empty) and,
  // when bound is set, executed once per principal.
  struct SQLRun {
    int statement;
    std::string kind;
    bool bound;
    std::vector<std::string> principals;
  };
  typedef boost::shared_ptr<SQLRun> SQLRunPtr;
  typedef std::vector<SQLRunPtr> SQLRuns;

  // The number of statements in the table.
  static const int STATEMENT_COUNT = 39;
  // The special principal of setUserByName that stands for every user.
  static const char* const ALL_USERS;

  // A reader without cache, not initialised.
  QZDataReader();
  // Both throw vorn::BadDataException "Could not initialize qzcache reader"
  // when there is no cache, and the SQL exception of init otherwise. The
  // second opens path with the role cache's open flags.
  QZDataReader(bool hierarchical, const boost::shared_ptr<QZCache>& cache, bool readOnlyMode);
  QZDataReader(bool hierarchical, const std::string& path, int openFlags, bool readOnlyMode);
  static boost::shared_ptr<QZDataReader> create(bool hierarchical, const boost::shared_ptr<QZCache>& cache,
                                                bool readOnlyMode);
  static boost::shared_ptr<QZDataReader> create(bool hierarchical, const std::string& path, int openFlags,
                                                bool readOnlyMode);
  // Finalizes the statements before the cache's reference goes.
  ~QZDataReader();
  QZDataReader(const QZDataReader&) = delete;
  QZDataReader& operator=(const QZDataReader&) = delete;

  // Registers the SQL functions and reads the reader's figures; false for a
  // null cache. SQL failures propagate.
  bool init(bool hierarchical, const boost::shared_ptr<QZCache>& cache, bool readOnlyMode);

  // The current user is a directory object named principal in the cache.
  void setUser(const vorn::ADObject& user, const std::string& principal);
  // The current user is a local user name (or ALL_USERS) with its uid and
  // gid texts; ALL_USERS carries no uid or gid.
  void setUserByName(const std::string& principal, const std::string& uid, const std::string& gid);

  // Statement n of the table, cleared when it was used before; prepared on
  // first use. A prepare failure propagates.
  boost::shared_ptr<Sqlite::Statement> getStatement(int n);

  // The runs that match the current user's directory (local) groups: the
  // member-join statement m, the bound statement b or the function
  // statement f.
  void scheduleSqlForADGroup(SQLRuns& runs, int m, int b, int f);
  void scheduleSqlForLocalGroup(SQLRuns& runs, int m, int b, int f);
  bool useOptADGroup();
  bool useOptLocalGroup();

  // The cache's build time; false when it holds none or cannot be read.
  bool getDBTime(int64_t& out);
  // The current row of statement as an object at the end of list.
  void appendRowObject(Sqlite::Statement& statement, vorn::ADObjectList& list);

  // ---- decisions for the current user (never throw)
  // True when the user has a role assignment; sysrights merges the roles
  // in force now, visible tells whether any assigned role is visible.
  bool getSysRights(uint32_t& sysrights, bool& visible, bool useSummary);
  // The user gets only a restricted shell (true on any failure).
  bool isSandBoxed(bool useSummary);
  // A header object, then the user's assignment, PAM-right and
  // command-right rows.
  vorn::ADObjectList getRolesForUser();
  // The next moment the user's access changes; 0 for none.
  int64_t nextCutoff(bool flag);
  // The PAM service may be used.
  bool pamAppOk(const std::string& service, bool flag);

  // ---- lists of principals (the current user plays no part)
  void getAssignments(std::set<std::string>& groups, std::set<std::string>& users,
                      std::set<std::string>& localGroups, bool& allUsers, bool visibleOnly);
  void getAssignmentsForLocal(std::set<std::string>& localGroups, std::set<std::string>& localUsers,
                              std::set<std::string>& localUids, bool& allLocalUsers, bool visibleOnly);
  // False when the list could not be read to its end.
  bool getAlwaysPermitLoginRAs(std::set<std::string>& users, std::set<std::string>& uids,
                               std::set<std::string>& localGroups, bool& allUsers);

  // ---- what init computed
  bool singleRights() const { return m_singleRights; }
  int rights() const { return m_rights; }
  bool rightsVisible() const { return m_rightsVisible; }
  bool anyRestrictedShell() const { return m_anyRestrictedShell; }
  bool noTimeLimits() const { return m_noTimeLimits; }
  int adGroupThreshold() const { return m_adGroupThreshold; }
  int localGroupThreshold() const { return m_localGroupThreshold; }
  int64_t groupStamp() const { return m_groupStamp; }

  // The threshold below which a user's groups are matched one query per
  // group, among n distinct group principals: floor(n / ceil(log2 n)), with
  // the divisor 1 for n <= 1.
  static int groupThreshold(int64_t n);

  // ---- the SQL functions' view of the current user
  // The current user is a member of the directory group (a SID text).
  bool isMember(const std::string& group);
  // The group is among the current user's local groups.
  bool isLocalMember(const std::string& group) const;
  const std::string& principal() const { return m_principal; }
  const std::set<std::string>& localGroups() const { return m_localGroups; }

 private:
  // Called for each row of a planned run; false stops the whole run.
  typedef std::function<bool(Sqlite::Statement&)> RowHandler;
  void runPlanned(const SQLRuns& runs, const RowHandler& row);
  // Every row of statement n, which binds nothing.
  void eachRow(int n, const RowHandler& row);
  void updateUserHasGroups();
  bool userHoldsAttributes();

  bool m_hierarchical = false;
  boost::shared_ptr<QZCache> m_cache;
  std::vector<boost::shared_ptr<Sqlite::Statement> > m_statements;
  bool m_readOnlyMode = false;
  bool m_singleRights = false;
  int m_rights = 0;
  bool m_rightsVisible = false;
  bool m_anyRestrictedShell = false;
  bool m_noTimeLimits = false;
  int m_adGroupThreshold = 0;
  int m_localGroupThreshold = 0;
  int64_t m_groupStamp = 0;

  // The current user.
  vorn::ADObject m_user;
  std::string m_principal;
  std::string m_uid;
  std::string m_gid;
  bool m_userHasGroups = false;
  // The user object's "_groupSidList" values in their order, filled with
  // m_userHasGroups.
  std::vector<std::string> m_groupSids;
  std::set<std::string> m_localGroups;
};

}  // namespace sam

// The role SQL functions, in SQLite's scalar-function form; the user data is
// the sam::QZDataReader that registered them.
extern "C" {
void IsMember(sqlite3_context* context, int argc, sqlite3_value** argv);
void IsLocalMember(sqlite3_context* context, int argc, sqlite3_value** argv);
void TimeBoxFunc(sqlite3_context* context, int argc, sqlite3_value** argv);
void IsAlwaysPermitLoginRole(sqlite3_context* context, int argc, sqlite3_value** argv);
}

#endif  // JUVO_BASE_INCLUDE_QZDATAREADER_H_
