// The host's local users and groups: an in-memory picture of "/etc/passwd",
// "/etc/group" and "/etc/shadow" merged with the zone-managed local accounts,
// and the readers, lock set and writers that keep those files in step.
#ifndef JUVO_BASE_INCLUDE_LOCALACCTHANDLER_H_
#define JUVO_BASE_INCLUDE_LOCALACCTHANDLER_H_

#include <stddef.h>
#include <sys/types.h>
#include <time.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/strutil.h"

// The role assignments of local principals (declared with the role cache).
struct LocalPrincipalSets;

namespace vorn {

class ExtendedAttributeTable;

class LocalAccountHandler {
 public:
  // The state of a local account; zone profiles carry it as "_State".
  enum LocalAcctState {
    Enabled = 1,   // exists in the local files and can be used
    Disabled = 2,  // exists; its password field begins with m_disabledPrefix
    Removed = 3,   // to be taken out of the local files
  };

  // What one writer of a local file did.
  enum LocalFileUpdateResult {
    Updated = 0,         // the file was rewritten
    NothingManaged = 1,  // no zone profile of that kind, no strict mode; untouched
    Unchanged = 2,       // nothing to change (or no shadow file); untouched
    Failed = 3,          // could not be rewritten; the old content stays
  };

  enum LocalObjType { UserType = 1, GroupType = 2 };

  // Common part of users and groups.
  struct LocalObj {
    virtual ~LocalObj() {}
    int managed = 0;  // 1: built from a zone profile; 0: read from a local file
    int state = Enabled;
    std::string name;
    ADObject profile;  // the zone profile; empty for an entry of a file
    int type = 0;      // a LocalObjType
    std::map<std::string, std::string> extAttrs;
  };

  struct LocalUser : LocalObj {
    LocalUser() { type = UserType; }
    ~LocalUser() override { wipeMlockString(password); }
    MlockString password;
    std::string uid, gid, gecos, home, shell;  // kept as text
    std::set<std::string> groups;              // local groups the user is treated as a member of
  };

  struct LocalGroup : LocalObj {
    LocalGroup() { type = GroupType; }
    std::string password;
    std::string gid;
    std::list<std::string> members;  // in file order, no empty names
  };

  struct LocalShadow {
    ~LocalShadow() { wipeMlockString(password); }
    int state = Enabled;  // Enabled or Disabled
    std::string name;
    MlockString password;
    std::string lastChange, minDays, maxDays, warnDays, inactiveDays, expireDate, reserved;
  };

  typedef std::shared_ptr<LocalObj> LocalObjPtr;
  typedef std::shared_ptr<LocalUser> LocalUserPtr;
  typedef std::shared_ptr<LocalGroup> LocalGroupPtr;
  typedef std::shared_ptr<LocalShadow> LocalShadowPtr;

  // File-order lists of one reading pass (duplicates included).
  typedef std::list<LocalUserPtr> LocalUserList;
  typedef std::list<LocalGroupPtr> LocalGroupList;
  typedef std::list<LocalShadowPtr> LocalShadowList;

  // Lookup maps by name or by id text.
  typedef std::map<std::string, LocalUserPtr> LocalUserMap;
  typedef std::map<std::string, LocalGroupPtr> LocalGroupMap;

  // Orders records by name, byte-wise; a second record of a name is not
  // inserted. A set so ordered is also searched by the name alone.
  struct ByName {
    typedef void is_transparent;
    template <class P>
    bool operator()(const P& a, const P& b) const {
      return a->name < b->name;
    }
    template <class P>
    bool operator()(const P& a, const std::string& name) const {
      return a->name < name;
    }
    template <class P>
    bool operator()(const std::string& name, const P& b) const {
      return name < b->name;
    }
  };
  typedef std::set<LocalUserPtr, ByName> UserProfileSet;
  typedef std::set<LocalGroupPtr, ByName> GroupProfileSet;
  typedef std::set<LocalObjPtr, ByName> LocalObjSet;

  virtual ~LocalAccountHandler();
  LocalAccountHandler(const LocalAccountHandler&) = delete;
  LocalAccountHandler& operator=(const LocalAccountHandler&) = delete;

  // The process-wide handler, never null: the one standing in the slot
  // LOCAL_ACCOUNT_HANDLER (a test's for the local accounts), else the real
  // one, made on the first call.
  static LocalAccountHandler* getInstance();

  // ---- reload and publication
  // Rebuilds the maps and brings the files in step with the zone; with force
  // the zone profiles are read anew. Exceptions of the steps pass on.
  virtual void reload(bool force);
  // Runs the passwd writer, then (when it did not fail and the host has a
  // shadow file) the shadow writer, and tells the notification command.
  LocalFileUpdateResult updateLocalUserFiles(const LocalUserList& passwdEntries, const LocalUserMap& users,
                                             LocalShadowList& shadowEntries);
  // Both published maps are empty.
  bool loadLocalMapsRequired();
  bool isLoaded();
  // Add every published user (group) to set; names already there stay.
  void getLocalUsers(UserProfileSet& set);
  void getLocalGroups(GroupProfileSet& set);

  // ---- reading the files
  // Append one record per accepted line of "/etc/shadow", "/etc/passwd" or
  // "/etc/group" to the list and (passwd, group) store it in both maps, a
  // later line of a key replacing an earlier one. A missing file adds
  // nothing. shadows is only handed to getUserState.
  void loadLocalShadowFile(LocalShadowList& shadows);
  void loadLocalPasswdFile(const LocalShadowList& shadows, LocalUserList& users, LocalUserMap& byName,
                           LocalUserMap& byUid);
  void loadLocalGroupFile(LocalGroupList& groups, LocalGroupMap& byName, LocalGroupMap& byGid);

  // One line (no newline) as a record, or null when it has not exactly 7,
  // 4 or 9 ":"-separated fields. The passwd record's state is left to the
  // caller; the shadow record is Disabled when its password field begins
  // with disabledPrefix.
  static LocalUserPtr parsePasswdLine(const char* line, size_t size);
  static LocalGroupPtr parseGroupLine(const char* line, size_t size);
  static LocalShadowPtr parseShadowLine(const char* line, size_t size, const std::string& disabledPrefix);

  // ---- writing the files
  // Rewrite the file from the file-order list and the managed records of the
  // map. The passwd writer fills the four name sets (empty on entry); the
  // shadow writer adjusts the password fields of the records of shadows.
  LocalFileUpdateResult updateLocalPasswdFile(const LocalUserList& users, const LocalShadowList& shadows,
                                              const LocalUserMap& byName, std::set<std::string>& newAddedList,
                                              std::set<std::string>& lockedList, std::set<std::string>& unlockedList,
                                              std::set<std::string>& newRemovedList);
  virtual LocalFileUpdateResult updateLocalShadowFile(LocalShadowList& shadows, const LocalUserMap& byName);
  LocalFileUpdateResult updateLocalGroupFile(const LocalGroupList& groups, const LocalGroupMap& byName);

  // The line of one record, without the newline.
  static MlockString formatPasswdLine(const LocalUser& user);
  static std::string formatGroupLine(const LocalGroup& group);
  static MlockString formatShadowLine(const LocalShadow& shadow);
  // Name, uid, gid, gecos, home and shell equal byte for byte.
  static bool samePasswdFields(const LocalUser& a, const LocalUser& b);

  // A zone profile may become a local file line: no field holds ":" or a
  // newline (a member name neither "," nor ":" nor a newline), the name does
  // not begin with "+" or "-", uid and gid are decimal numbers, and a user
  // is not named in m_protectedUsers. False
  // after an INFO line naming the account and the field; the caller drops
  // the profile.
  bool acceptUserProfile(const LocalUser& profile);
  bool acceptGroupProfile(const LocalGroup& profile);

  // ---- zone profiles into the maps
  void addGroups2Maps(LocalGroupMap& byName, LocalGroupMap& byGid);
  void addUsers2Maps(LocalUserMap& byName, LocalUserMap& byUid, const LocalGroupMap& groupsByName,
                     LocalPrincipalSets& principals);
  void filterManagedUserProfiles(const LocalUserMap& profiles, UserProfileSet& enabled, UserProfileSet& removed,
                                 UserProfileSet& disabled);
  void filterManagedGroupProfiles(const LocalGroupMap& profiles, GroupProfileSet& enabled, GroupProfileSet& removed);
  void getManagedUsers(UserProfileSet& enabled, UserProfileSet& removed, UserProfileSet& disabled);
  void getManagedGroups(GroupProfileSet& enabled, GroupProfileSet& removed);
  void setLocalUserGroups(LocalUserMap& users, const LocalGroupMap& groups);
  // Adds to groups the local groups of the local user name with the primary
  // gid text; true when name is a known local account that is not Removed.
  virtual bool getLocalUserGroups(const std::string& name, const std::string& gid, std::set<std::string>& groups);

  // ---- notification command
  void invokeNotificationCli(const std::set<std::string>& added, const std::set<std::string>& locked,
                             const std::set<std::string>& unlocked, const std::set<std::string>& removed);
  bool spawnCommadLine(const std::vector<std::string>& base, std::vector<std::string>& pending,
                       const std::string& option, const std::set<std::string>& names, long limit);
  void execCmd(const std::string& path, const std::vector<std::string>& args);

  // ---- always-permit-login users
  // Adds the names of the local users that assignments always permit, or "+".
  void getAlwaysPermitLoginUsers(const LocalPrincipalSets& assignments, std::set<std::string>& names);

  // ---- virtual operations
  // The password field to write for an account of state from the present
  // one (null: none); forShadow 1 applies the state on a host with shadow.
  virtual MlockString getUserPasswd(int forShadow, int state, const MlockString* current);
  // The state of a passwd entry: its shadow entry's, else by its password.
  virtual int getUserState(const LocalUser& user, const LocalShadowList& shadows);
  virtual void setupExtendedAttrsEx(const LocalObjPtr& record, ADObject& profile, const ExtendedAttributeTable& table);
  virtual void clearExtendedAttrs(LocalObj& object);
  // Hooks with nothing to do on this platform.
  virtual void removeGroupAttrs(const GroupProfileSet& groups);
  virtual void addAccountAttrs(const LocalObjSet& objects);
  virtual void removeUserAttrs(const UserProfileSet& users);
  virtual void removeFileAttrs(const std::string& path, const LocalObjSet& objects);
  virtual void prepareLoad();

 protected:
  // Reads the password-field settings and whether "/etc/shadow" exists.
  LocalAccountHandler();

  // Records a "Local Account Management" event of this process and user
  // with one text parameter.
  void auditEvent(int event, const std::string& parameter);

  const int m_pid;
  std::string m_processUser;
  std::string m_userPasswordField;
  std::string m_disabledPrefix;
  std::string m_groupPasswordField;
  bool m_hasShadow = false;
  bool m_userStrictMode = false;
  bool m_groupStrictMode = false;
  std::set<std::string> m_protectedUsers;  // never deleted by the passwd and shadow writers

  Mutex m_loadMutex;  // its condition wakes reloads that wait for another
  // Written under m_loadMutex and m_mapLock together; read under either.
  bool m_loaded = false;
  int m_loaders GUARDED_BY(m_loadMutex) = 0;

  ReaderWriterLock m_mapLock;
  LocalUserMap m_localUserMap GUARDED_BY(m_mapLock);
  LocalUserMap m_localUidMap GUARDED_BY(m_mapLock);
  LocalGroupMap m_localGroupMap GUARDED_BY(m_mapLock);
  LocalGroupMap m_localGidMap GUARDED_BY(m_mapLock);
  time_t m_lastUpdateTime = 0;  // role-cache time of the last rewrite

  static Mutex g_instanceMutex;
};

// The system's lock files around a rewrite: "/etc/ptmp", "/etc/.pwd.lock",
// "/etc/gtmp" and "/etc/group.lock", taken in that order without waiting and
// released in reverse order when the set is destroyed. Each exclusive lock
// file this set makes records its holder's process id as decimal text (the
// form the account tools' own lock files have), so that a lock file left by
// a process that no longer runs is taken over instead of blocking every
// later rewrite.
class LocalFilesLock {
 public:
  LocalFilesLock();
  ~LocalFilesLock();
  LocalFilesLock(const LocalFilesLock&) = delete;
  LocalFilesLock& operator=(const LocalFilesLock&) = delete;

  // Takes every lock in order; false at the first one that cannot be had
  // (those taken stay held until destruction).
  bool acquireAll();
  // Takes one lock file: an exclusive name must not exist, unless it records
  // a process that no longer runs, and is created with this process's id in
  // it; the other is opened (created when missing). Each is record-locked.
  // The open descriptor, or -1.
  int doLock(const char* path, bool exclusive);

  bool locked = false;

 private:
  // The process id the regular file at path records; 0 when none.
  static pid_t recordedHolder(const char* path);
  // False only when pid is known to run no more (gone, or a zombie).
  static bool processRuns(pid_t pid);
  // An exclusive lock file made anew; the descriptor or -1.
  static int createExclusive(const char* path);
  // The lock file of a dead holder, locked and recorded as this process's.
  static int takeOver(const char* path, pid_t holder);

  struct Held;
  std::vector<std::string> m_names;
  std::vector<std::shared_ptr<Held>> m_held;  // top is the last taken
};

// The retry of a reload that could not take the lock files.
class LocalAcctUpdate : public QueueAble {
 public:
  LocalAcctUpdate();
  void run() override;
  ~LocalAcctUpdate() override;
  bool isDeDupable() override;
  const std::string& getKey() override;
  time_t getTime() override;

 private:
  std::string m_key;
  time_t m_time;
};

// The handler getInstance() answers while one stands here.
extern const EnvSlot<LocalAccountHandler> LOCAL_ACCOUNT_HANDLER;

}  // namespace vorn

// The always-permit-login users list "/etc/morvex/share/apu.lst".
// Writes names as the list; true when it was renamed into place.
bool WriteAlwaysPermitLoginUsersFile(const std::set<std::string>& names);
// Writes a permissive list when none exists or the zone has no sysrights.
bool InitAlwaysPermitLoginUsersFile();
// Rewrites the list from record (null: asks the role cache itself).
bool UpdateAlwaysPermitLoginUsersFile(const LocalPrincipalSets* record);

#endif  // JUVO_BASE_INCLUDE_LOCALACCTHANDLER_H_
