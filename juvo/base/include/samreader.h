// The role-cache reader pool: every role question of the system goes through
// the static entry points of sam::SamReader, which borrow a pooled reader of
// the role cache under the shared side of sam::g_dbBarrier. Whoever replaces
// the cache file holds the exclusive side and empties the pool.
#ifndef JUVO_BASE_INCLUDE_SAMREADER_H_
#define JUVO_BASE_INCLUDE_SAMREADER_H_

#include <stdint.h>
#include <time.h>

#include <set>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/mutex.h"

// The always-permit-login principals as the role cache lists them.
struct LocalPrincipalSets {
  std::set<std::string> groupRA;  // group names
  std::set<std::string> userRA;   // user names
  std::set<std::string> uidRA;    // uids as text
  bool allLocals = false;         // every local user has an assignment
};

namespace sam {

class QZDataReader;

// Held shared by every query from before it borrows a reader until after it
// returned it; held exclusive while the cache file is replaced or deleted
// and the pool emptied, and by a query whose reader builds a missing cache.
// Taken before the pool mutex.
extern ReaderWriterLock g_dbBarrier;

class SamReader;
typedef boost::shared_ptr<SamReader> SamReaderPtr;

class SamReader {
 public:
  virtual ~SamReader();

  // ---- entry points; each answers its default when Enabled is false.
  // The authorization feature is on.
  static bool Enabled();
  // The cache's build time; false when none could be read. Never builds a
  // missing cache and never throws.
  static bool GetDBTime(int64_t& out);
  static bool GetAlwaysPermitLoginRAs(std::set<std::string>& users, std::set<std::string>& uids,
                                      std::set<std::string>& localGroups, bool& allUsers);
  // True when the user has a role assignment.
  static bool GetSysRights(vorn::ADObject& user, uint32_t& sysrights, bool& visible, bool summary);
  static bool GetSysRights(const std::string& name, const std::string& uid, const std::string& gid,
                           uint32_t& sysrights, bool& visible, bool summary);
  static vorn::ADObjectList GetRolesForUser(vorn::ADObject& user);
  static vorn::ADObjectList GetRolesForUser(const std::string& name, const std::string& uid, const std::string& gid);
  // The next time (seconds since the epoch) the user's access changes; 0
  // for none.
  static time_t NextCutoff(vorn::ADObject& user, bool flag);
  // The user's roles confine him to the restricted shell.
  static bool IsSandBoxed(vorn::ADObject& user, bool summary);
  static bool PamAppOk(vorn::ADObject& user, const std::string& service, bool flag);
  // Outputs untouched when disabled.
  static void GetAssignments(std::set<std::string>& groups, std::set<std::string>& users,
                             std::set<std::string>& localGroups, bool& allUsers, bool visibleOnly);
  static void GetAssignmentsForLocal(std::set<std::string>& localGroups, std::set<std::string>& localUsers,
                                     std::set<std::string>& localUids, bool& allLocalUsers, bool visibleOnly);
  // The diagnostic dump of the pool and the groups holding roles.
  static std::string GetInfo();

  // ---- the pool
  // The most recently returned pooled reader, else a new one (which
  // upgrades lock to the exclusive side). The caller holds lock's shared side.
  static SamReaderPtr GetReader(ReaderLock& lock, bool create);
  // Pools the reader while the pool holds 4 or fewer, else drops it.
  static void ReleaseReader(SamReaderPtr reader);
  // Empties the pool; the caller holds g_dbBarrier exclusively.
  static void InternalReload();
  // Readers now pooled.
  static size_t PoolSize();

  // The DN under which the role cache names a principal (lower case): "cn="
  // and the SID for a principal of a trusted foreign domain, else its DN.
  static std::string getPrincipalDN(vorn::ADObject& principal);

  // Opens the live cache (building it when create is set and it is
  // missing); upgrades lock. Throws vorn::NotFoundException "qz.cache does
  // not exists" (-1) when it is missing and create is clear.
  SamReader(ReaderLock& lock, bool create);

  // ---- the borrowed reader's operations
  bool getDBTime(int64_t& out);
  bool getSysRights(uint32_t& sysrights, bool& visible, bool summary);
  vorn::ADObjectList getRolesForUser();
  time_t nextCutoff(bool flag);
  bool isSandBoxed(bool summary);
  bool pamAppOk(const std::string& service, bool flag);
  void getAssignments(std::set<std::string>& groups, std::set<std::string>& users,
                      std::set<std::string>& localGroups, bool& allUsers, bool visibleOnly);
  void getAssignmentsForLocal(std::set<std::string>& localGroups, std::set<std::string>& localUsers,
                              std::set<std::string>& localUids, bool& allLocalUsers, bool visibleOnly);
  bool getAlwaysPermitLoginRAs(std::set<std::string>& users, std::set<std::string>& uids,
                               std::set<std::string>& localGroups, bool& allUsers);
  void setUser(vorn::ADObject& user);
  void setUserByName(const std::string& name, const std::string& uid, const std::string& gid);
  QZDataReader& dataReader() { return *m_reader; }

 protected:
  // For a stand-in: holds no reader.
  SamReader() {}
  virtual bool enabled();
  virtual bool isSandBoxed(vorn::ADObject& user, bool summary);
  virtual time_t nextCutoff(vorn::ADObject& user, bool flag);
  virtual bool getSysRights(vorn::ADObject& user, uint32_t& sysrights, bool& visible, bool summary);
  virtual std::string principalDN(vorn::ADObject& principal);

 private:
  SamReader(const SamReader&) = delete;
  SamReader& operator=(const SamReader&) = delete;

  boost::shared_ptr<QZDataReader> m_reader;
};

// A stand-in for the whole feature (a test of a caller): Enabled,
// IsSandBoxed, NextCutoff, GetSysRights of a user object and getPrincipalDN
// answer through the reader standing here while one does.
extern const vorn::EnvSlot<SamReader> SAM_READER;

}  // namespace sam

#endif  // JUVO_BASE_INCLUDE_SAMREADER_H_
