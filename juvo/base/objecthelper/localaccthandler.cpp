// The local account handler: its records, singleton and read side, the
// readers and lock set of the local account files and their writers.
#include "juvo/base/include/localaccthandler.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "juvo/audit_trail/audit_trail_internal.h"
#include "juvo/base/include/samreader.h"
#include "juvo/util/include/conf_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/path.h"
#include "juvo/util/include/properties.h"

namespace vorn {

namespace {

const char* const PASSWD_FILE = "/etc/passwd";
const char* const GROUP_FILE = "/etc/group";
const char* const SHADOW_FILE = "/etc/shadow";
const char* const PWD_LOCK = "/etc/.pwd.lock";
const char* const AUDIT_PRODUCT = "Olvanti Suite";
const char* const AUDIT_CATEGORY = "Local Account Management";

LoggerPtr logger() { return GetLogger("base.lah"); }

// Appends [begin, end) to s; storage outgrown is wiped before it goes.
void appendSecure(MlockString& s, const char* begin, const char* end) {
  const size_t need = s.size() + static_cast<size_t>(end - begin);
  if (need > s.capacity()) {
    MlockString bigger;
    bigger.reserve(need * 2);
    bigger.assign(s);
    wipeMlockString(s);
    s.swap(bigger);
  }
  s.append(begin, end);
}

// Zeroes the buffers of one reading pass on every way out.
struct WipeOnExit {
  MlockString& a;
  MlockString& b;
  ~WipeOnExit() {
    wipeMlockString(a);
    wipeMlockString(b);
  }
};

enum class ReadOutcome { NotOpened, Failed, Done };

// Hands each line of path ("\n" not included; a last line without one too)
// to each, the bytes held only in buffers that are wiped. Stops at the end
// of the file or at a read error.
template <class F>
ReadOutcome forEachLine(const char* path, F&& each) {
  FdHolder fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return ReadOutcome::NotOpened;
  MlockString chunk(65536, '\0');
  MlockString line;
  WipeOnExit wipe{chunk, line};
  for (;;) {
    ssize_t n = ::read(fd.get(), &chunk[0], chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadOutcome::Failed;
    if (n == 0) break;
    const char* p = chunk.data();
    const char* const end = p + n;
    while (p < end) {
      const char* nl = static_cast<const char*>(::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (nl == nullptr) {
        appendSecure(line, p, end);
        break;
      }
      appendSecure(line, p, nl);
      each(static_cast<const MlockString&>(line));
      line.clear();
      p = nl + 1;
    }
  }
  if (!line.empty()) each(static_cast<const MlockString&>(line));
  return ReadOutcome::Done;
}

// The most fields a line of the three files has.
const size_t MAX_FIELDS = 9;

typedef std::pair<const char*, size_t> Field;

// The ":"-separated fields of [line, line + size) into fields (room for
// count of them) when there are exactly count of them.
bool splitFields(const char* line, size_t size, size_t count, Field* fields) {
  size_t n = 0;
  const char* p = line;
  const char* const end = line + size;
  for (;;) {
    if (n == count) return false;
    const char* colon = static_cast<const char*>(::memchr(p, ':', static_cast<size_t>(end - p)));
    const char* stop = colon != nullptr ? colon : end;
    fields[n++] = Field(p, static_cast<size_t>(stop - p));
    if (colon == nullptr) break;
    p = colon + 1;
  }
  return n == count;
}

std::string text(const Field& field) { return std::string(field.first, field.second); }

bool startsWith(const MlockString& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix.c_str(), prefix.size()) == 0;
}

// One reading pass over a local file with the DEBUG frame lines; parse
// answers whether the line was accepted.
template <class F>
void readLocalFile(const char* path, const char* what, F&& parse) {
  VORN_LOG(logger(), Logger::DEBUG, "Start reading in entries in local %s file", what);
  forEachLine(path, [&](const MlockString& line) {
    if (line.empty()) {
      VORN_LOG(logger(), Logger::DEBUG, "Empty line is found, skipping it");
    } else if (!parse(line)) {
      VORN_LOG(logger(), Logger::DEBUG, "Invalid line is found, skipping it");
    }
  });
  VORN_LOG(logger(), Logger::DEBUG, "Finish reading in entries in local %s file", what);
}

// map[key] = value; a key above every key already there (as in a file
// whose lines come in key order) goes in at the end without a search.
template <class Map>
void storeLast(Map& map, const std::string& key, const typename Map::mapped_type& value) {
  if (map.empty() || map.rbegin()->first < key)
    map.emplace_hint(map.end(), key, value);
  else
    map[key] = value;
}

bool isDecimal(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The first character of value that may not stand in a field of a local
// file line: ":" and the line ends, and the extra ones given.
bool fieldSafe(const std::string& value, const char* extra = "") {
  for (char c : value) {
    if (c == ':' || c == '\n' || c == '\r' || c == '\0') return false;
    for (const char* e = extra; *e; ++e)
      if (c == *e) return false;
  }
  return true;
}

bool fieldSafe(const MlockString& value) {
  for (char c : value)
    if (c == ':' || c == '\n' || c == '\r' || c == '\0') return false;
  return true;
}

// An account name: not empty, fit for a field, and not read as a NIS
// inclusion ("+" or "-" first).
bool nameSafe(const std::string& name) {
  return !name.empty() && name[0] != '+' && name[0] != '-' && fieldSafe(name);
}

void refuseProfile(const char* kind, const std::string& name, const char* field) {
  VORN_LOG(logger(), Logger::INFO, "Zone local %s '%s' is not applied: its %s cannot be written to a local file",
           kind, name.c_str(), field);
}

// The content of one rewrite, each line ended by "\n", in one buffer that
// is wiped when the writer is done.
class Lines {
 public:
  Lines() = default;
  ~Lines() { wipeMlockString(m_text); }
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;

  // The line's own storage is wiped once it is copied.
  void add(MlockString line) {
    put(line.data(), line.size());
    wipeMlockString(line);
  }
  void add(const std::string& line) { put(line.data(), line.size()); }
  const MlockString& text() const { return m_text; }

 private:
  void put(const char* data, size_t size) {
    static const char NEWLINE = '\n';
    appendSecure(m_text, data, data + size);
    appendSecure(m_text, &NEWLINE, &NEWLINE + 1);
  }

  MlockString m_text;
};

// Copies the bytes of path to out, with a "\n" after a last line that has
// none: the file's lines, each ended by "\n". The bytes pass through a
// buffer that is wiped.
ReadOutcome copyLines(const char* path, std::ostream& out) {
  FdHolder fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return ReadOutcome::NotOpened;
  MlockString chunk(65536, '\0');
  MlockString none;
  WipeOnExit wipe{chunk, none};
  char last = '\n';
  for (;;) {
    ssize_t n = ::read(fd.get(), &chunk[0], chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadOutcome::Failed;
    if (n == 0) break;
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    last = chunk[static_cast<size_t>(n) - 1];
  }
  if (last != '\n') out.put('\n');
  return ReadOutcome::Done;
}

enum class CommitOutcome { Committed, NoTempCopy, Failed };

// Replaces path by lines through an edited and a backup copy beside it
// (path's mode and owner), the backup holding path's present lines, each
// ended by "\n". Copies not renamed into place are removed on every way out.
CommitOutcome commitFile(const char* path, const Lines& content) {
  UnlinkGuard editedPending("");
  UnlinkGuard backupPending("");
  std::ofstream edited;
  std::ofstream backup;
  if (!createTempStreams(path, editedPending.path, edited, backupPending.path, backup, false))
    return CommitOutcome::NoTempCopy;
  const std::string editedName = editedPending.path;
  const std::string backupName = backupPending.path;
  bool ok = copyLines(path, backup) == ReadOutcome::Done;
  edited.write(content.text().data(), static_cast<std::streamsize>(content.text().size()));
  backup.close();
  edited.close();
  ok = ok && !backup.fail() && !edited.fail();
  postProcessConfig(ok ? EDIT_CHANGED : EDIT_FAILED, path, editedName, editedPending.path, backupName,
                    backupPending.path);
  return ok ? CommitOutcome::Committed : CommitOutcome::Failed;
}

// The failure text of a passwd or group commit that did not happen; a
// missing file is also logged.
std::string commitFailure(CommitOutcome outcome, const char* path, const char* accounts, const char* file) {
  if (outcome != CommitOutcome::NoTempCopy) return std::string("Failed to save local ") + file + " file";
  const std::string text = "File does not exist";
  VORN_LOG(logger(), Logger::WARN, "Failed to update local %s with managed local %s's profiles: %s", path, accounts,
           text.c_str());
  return text;
}

template <class Set, class P>
P takeByName(Set& set, const std::string& name) {
  auto it = set.find(name);
  if (it == set.end()) return P();
  P found = *it;
  set.erase(it);
  return found;
}

// Takes out of work, in order, every entry that keep refuses; those entries.
template <class List, class Keep>
List dropUnless(List& work, Keep keep) {
  List dropped;
  for (auto it = work.begin(); it != work.end();) {
    if (keep(*it)) {
      ++it;
    } else {
      dropped.push_back(*it);
      it = work.erase(it);
    }
  }
  return dropped;
}

template <class Set>
bool holdsName(const Set& set, const std::string& name) {
  return set.find(name) != set.end();
}

// The names of a writer's output list, or of the profiles it manages: what
// the per-line rules ask of it, answered without walking it.
typedef std::unordered_set<std::string> NameSet;

template <class Set>
NameSet namesOf(const Set& a, const Set& b, const Set& c) {
  NameSet names(a.size() + b.size() + c.size());
  for (const Set* set : {&a, &b, &c})
    for (const auto& entry : *set) names.insert(entry->name);
  return names;
}

}  // namespace

Mutex LocalAccountHandler::g_instanceMutex;

LocalAccountHandler::LocalAccountHandler() : m_pid(::getpid()) {
  Properties* props = Props();
  m_userPasswordField = props->getProperty("kelvard.local.account.user.password.field", "x");
  m_disabledPrefix = props->getProperty("kelvard.local.account.disabled.user.shadow.prefix", "!");
  m_groupPasswordField = props->getProperty("kelvard.local.account.group.password.field", "x");
  VORN_LOG(logger(), Logger::DEBUG, "The password field for enabled zone local user is '%s'",
           m_userPasswordField.c_str());
  VORN_LOG(logger(), Logger::DEBUG, "The password field for enabled zone local group is '%s'",
           m_groupPasswordField.c_str());
  struct stat st;
  m_hasShadow = ::stat(SHADOW_FILE, &st) == 0;
}

LocalAccountHandler::~LocalAccountHandler() {}

const EnvSlot<LocalAccountHandler> LOCAL_ACCOUNT_HANDLER("LocalAccountHandler");

LocalAccountHandler* LocalAccountHandler::getInstance() {
  if (LocalAccountHandler* standIn = LOCAL_ACCOUNT_HANDLER.get()) return standIn;
  Lock lock(g_instanceMutex);
  static std::unique_ptr<LocalAccountHandler> instance(new LocalAccountHandler());
  return instance.get();
}

bool LocalAccountHandler::loadLocalMapsRequired() {
  size_t users = 0;
  size_t groups = 0;
  {
    ReaderLock lock(m_mapLock);
    users = m_localUserMap.size();
    groups = m_localGroupMap.size();
  }
  if (users == 0 && groups == 0) return true;
  VORN_LOG(logger(), Logger::DEBUG,
           "No need to reload local accounts into memory: m_localUserMap.size():%u, m_localGroupMap.size():%u",
           static_cast<unsigned>(users), static_cast<unsigned>(groups));
  return false;
}

bool LocalAccountHandler::isLoaded() {
  ReaderLock lock(m_mapLock);
  return m_loaded;
}

void LocalAccountHandler::getLocalUsers(UserProfileSet& set) {
  if (loadLocalMapsRequired()) reload(false);
  ReaderLock lock(m_mapLock);
  for (const auto& entry : m_localUserMap) set.insert(entry.second);
}

void LocalAccountHandler::getLocalGroups(GroupProfileSet& set) {
  if (loadLocalMapsRequired()) reload(false);
  ReaderLock lock(m_mapLock);
  for (const auto& entry : m_localGroupMap) set.insert(entry.second);
}

int LocalAccountHandler::getUserState(const LocalUser& user, const LocalShadowList& shadows) {
  if (m_hasShadow) {
    for (const LocalShadowPtr& shadow : shadows)
      if (shadow->name == user.name) return shadow->state;
    return Enabled;
  }
  return startsWith(user.password, m_disabledPrefix) ? Disabled : Enabled;
}

void LocalAccountHandler::clearExtendedAttrs(LocalObj& object) { object.extAttrs.clear(); }
void LocalAccountHandler::removeGroupAttrs(const GroupProfileSet& /*groups*/) {}
void LocalAccountHandler::addAccountAttrs(const LocalObjSet& /*objects*/) {}
void LocalAccountHandler::removeUserAttrs(const UserProfileSet& /*users*/) {}
void LocalAccountHandler::removeFileAttrs(const std::string& /*path*/, const LocalObjSet& /*objects*/) {}
void LocalAccountHandler::prepareLoad() {}

// ---- Lines

LocalAccountHandler::LocalUserPtr LocalAccountHandler::parsePasswdLine(const char* line, size_t size) {
  Field f[MAX_FIELDS];
  if (!splitFields(line, size, 7, f)) return LocalUserPtr();
  LocalUserPtr user = std::make_shared<LocalUser>();
  user->name = text(f[0]);
  user->password.assign(f[1].first, f[1].second);
  user->uid = text(f[2]);
  user->gid = text(f[3]);
  user->gecos = text(f[4]);
  user->home = text(f[5]);
  user->shell = text(f[6]);
  return user;
}

LocalAccountHandler::LocalGroupPtr LocalAccountHandler::parseGroupLine(const char* line, size_t size) {
  Field f[MAX_FIELDS];
  if (!splitFields(line, size, 4, f)) return LocalGroupPtr();
  LocalGroupPtr group = std::make_shared<LocalGroup>();
  group->name = text(f[0]);
  group->password = text(f[1]);
  group->gid = text(f[2]);
  const char* p = f[3].first;
  const char* const end = p + f[3].second;
  while (p < end) {
    const char* comma = static_cast<const char*>(::memchr(p, ',', static_cast<size_t>(end - p)));
    const char* stop = comma != nullptr ? comma : end;
    if (stop > p) group->members.emplace_back(p, stop);
    p = stop + 1;
  }
  return group;
}

LocalAccountHandler::LocalShadowPtr LocalAccountHandler::parseShadowLine(const char* line, size_t size,
                                                                         const std::string& disabledPrefix) {
  Field f[MAX_FIELDS];
  if (!splitFields(line, size, 9, f)) return LocalShadowPtr();
  LocalShadowPtr shadow = std::make_shared<LocalShadow>();
  shadow->name = text(f[0]);
  shadow->password.assign(f[1].first, f[1].second);
  shadow->lastChange = text(f[2]);
  shadow->minDays = text(f[3]);
  shadow->maxDays = text(f[4]);
  shadow->warnDays = text(f[5]);
  shadow->inactiveDays = text(f[6]);
  shadow->expireDate = text(f[7]);
  shadow->reserved = text(f[8]);
  shadow->state = startsWith(shadow->password, disabledPrefix) ? Disabled : Enabled;
  return shadow;
}

MlockString LocalAccountHandler::formatPasswdLine(const LocalUser& user) {
  MlockString line;
  line.reserve(user.name.size() + user.password.size() + user.uid.size() + user.gid.size() + user.gecos.size() +
               user.home.size() + user.shell.size() + 6);
  // Appended by pointer and length: a range of another string type would
  // first be copied into a temporary of this one.
  line.append(user.name.data(), user.name.size()).append(1, ':');
  line.append(user.password).append(1, ':');
  for (const std::string* field : {&user.uid, &user.gid, &user.gecos, &user.home})
    line.append(field->data(), field->size()).append(1, ':');
  line.append(user.shell.data(), user.shell.size());
  return line;
}

std::string LocalAccountHandler::formatGroupLine(const LocalGroup& group) {
  std::string line = group.name + ":" + group.password + ":" + group.gid + ":";
  bool first = true;
  for (const std::string& member : group.members) {
    if (!first) line += ',';
    line += member;
    first = false;
  }
  return line;
}

MlockString LocalAccountHandler::formatShadowLine(const LocalShadow& shadow) {
  MlockString line;
  line.reserve(shadow.name.size() + shadow.password.size() + shadow.lastChange.size() + shadow.minDays.size() +
               shadow.maxDays.size() + shadow.warnDays.size() + shadow.inactiveDays.size() +
               shadow.expireDate.size() + shadow.reserved.size() + 8);
  line.append(shadow.name.data(), shadow.name.size()).append(1, ':');
  line.append(shadow.password);
  for (const std::string* field : {&shadow.lastChange, &shadow.minDays, &shadow.maxDays, &shadow.warnDays,
                                   &shadow.inactiveDays, &shadow.expireDate, &shadow.reserved})
    line.append(1, ':').append(field->data(), field->size());
  return line;
}

bool LocalAccountHandler::samePasswdFields(const LocalUser& a, const LocalUser& b) {
  return a.name == b.name && a.uid == b.uid && a.gid == b.gid && a.gecos == b.gecos && a.home == b.home &&
         a.shell == b.shell;
}

bool LocalAccountHandler::acceptUserProfile(const LocalUser& profile) {
  const char* bad = nullptr;
  if (!nameSafe(profile.name)) bad = "name";
  else if (!fieldSafe(profile.password)) bad = "password";
  else if (!isDecimal(profile.uid)) bad = "uid";
  else if (!isDecimal(profile.gid)) bad = "gid";
  else if (!fieldSafe(profile.gecos)) bad = "gecos";
  else if (!fieldSafe(profile.home)) bad = "home";
  else if (!fieldSafe(profile.shell)) bad = "shell";
  if (bad != nullptr) {
    refuseProfile("user", profile.name, bad);
    return false;
  }
  if (m_protectedUsers.count(profile.name) != 0) {
    VORN_LOG(logger(), Logger::INFO, "Zone local user '%s' is a protected local user, its profile is not applied",
             profile.name.c_str());
    return false;
  }
  return true;
}

bool LocalAccountHandler::acceptGroupProfile(const LocalGroup& profile) {
  const char* bad = nullptr;
  if (!nameSafe(profile.name)) bad = "name";
  else if (!fieldSafe(profile.password)) bad = "password";
  else if (!isDecimal(profile.gid)) bad = "gid";
  for (const std::string& member : profile.members)
    if (bad == nullptr && (member.empty() || !fieldSafe(member, ","))) bad = "members";
  if (bad != nullptr) {
    refuseProfile("group", profile.name, bad);
    return false;
  }
  return true;
}

// ---- Reading

void LocalAccountHandler::loadLocalShadowFile(LocalShadowList& shadows) {
  readLocalFile(SHADOW_FILE, "shadow", [&](const MlockString& line) {
    LocalShadowPtr shadow = parseShadowLine(line.data(), line.size(), m_disabledPrefix);
    if (shadow) shadows.push_back(shadow);
    return static_cast<bool>(shadow);
  });
}

void LocalAccountHandler::loadLocalPasswdFile(const LocalShadowList& shadows, LocalUserList& users,
                                              LocalUserMap& byName, LocalUserMap& byUid) {
  // The first shadow entry of each name, which is the one getUserState's
  // walk would find: handing it over alone keeps the read linear in the
  // size of the files.
  std::unordered_map<std::string, LocalShadowPtr> firstShadow(shadows.size());
  for (const LocalShadowPtr& shadow : shadows) firstShadow.emplace(shadow->name, shadow);
  // One list of one entry and an empty one, handed over in turn, so that no
  // line costs a list of its own.
  LocalShadowList own(1);
  const LocalShadowList none;
  readLocalFile(PASSWD_FILE, "passwd", [&](const MlockString& line) {
    LocalUserPtr user = parsePasswdLine(line.data(), line.size());
    if (!user) return false;
    auto found = firstShadow.find(user->name);
    if (found != firstShadow.end()) {
      own.front() = found->second;
      user->state = getUserState(*user, own);
    } else {
      user->state = getUserState(*user, none);
    }
    users.push_back(user);
    storeLast(byName, user->name, user);
    storeLast(byUid, user->uid, user);
    return true;
  });
  own.front().reset();
}

void LocalAccountHandler::loadLocalGroupFile(LocalGroupList& groups, LocalGroupMap& byName, LocalGroupMap& byGid) {
  readLocalFile(GROUP_FILE, "group", [&](const MlockString& line) {
    LocalGroupPtr group = parseGroupLine(line.data(), line.size());
    if (!group) return false;
    groups.push_back(group);
    storeLast(byName, group->name, group);
    storeLast(byGid, group->gid, group);
    return true;
  });
}

// ---- Lock files

struct LocalFilesLock::Held {
  std::shared_ptr<FdHolder> fd;
  std::shared_ptr<UnlinkGuard> file;  // only for lock files this set created
};

LocalFilesLock::LocalFilesLock() : m_names{"/etc/ptmp", PWD_LOCK, "/etc/gtmp", "/etc/group.lock"} {}

LocalFilesLock::~LocalFilesLock() {
  while (!m_held.empty()) {
    std::shared_ptr<Held> top = m_held.back();
    m_held.pop_back();
    top->file.reset();  // the lock file goes before its descriptor closes
    top->fd.reset();
  }
  locked = false;
  m_names.clear();
}

int LocalFilesLock::doLock(const char* path, bool exclusive) {
  if (path == nullptr) {
    VORN_LOG(logger(), Logger::DEBUG, "Invalid file name which is NULL.");
    return -1;
  }
  struct stat st;
  if (::lstat(path, &st) == 0) {
    if (exclusive) {
      const pid_t holder = recordedHolder(path);
      if (holder > 0 && !processRuns(holder)) return takeOver(path, holder);
      VORN_LOG(logger(), Logger::INFO, "Lock file '%s' already exist, unable to continue to acquire locks!", path);
      return -1;
    }
    FdHolder fd(::open(path, O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) {
      VORN_LOG(logger(), Logger::INFO,
               "Failed to open lock file '%s' (errno:%d), unable to continue to acquire locks!", path, errno);
      return -1;
    }
    if (ZavLock(fd.get()) == 0) return fd.release();
  } else {
    if (exclusive) return createExclusive(path);
    FdHolder fd(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
      VORN_LOG(logger(), Logger::INFO,
               "Failed to create lock file '%s' (errno:%d), unable to continue to acquire locks!", path, errno);
      return -1;
    }
    if (ZavLock(fd.get()) == 0) return fd.release();
  }
  VORN_LOG(logger(), Logger::INFO, "Failed to acquire lock for lockfile '%s', unable to continue to acquire locks!",
           path);
  return -1;
}

namespace {

// The decimal process id of a lock file's text, optionally followed by
// white space; 0 for any other text.
pid_t parseHolder(const char* text, ssize_t length) {
  if (length <= 0) return 0;
  long value = 0;
  ssize_t i = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) return 0;
  }
  if (i == 0) return 0;
  for (; i < length; ++i)
    if (text[i] != '\n' && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') return 0;
  return static_cast<pid_t>(value);
}

// The holder an open lock file records; 0 when it records none.
pid_t holderOf(int fd) {
  char text[32];
  const ssize_t n = ::pread(fd, text, sizeof text, 0);
  return n < static_cast<ssize_t>(sizeof text) ? parseHolder(text, n) : 0;
}

// Writes this process's id as the file's whole content.
bool recordSelf(int fd) {
  const std::string text = std::to_string(::getpid());
  return ::ftruncate(fd, 0) == 0 &&
         ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

}  // namespace

pid_t LocalFilesLock::recordedHolder(const char* path) {
  FdHolder fd(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return holderOf(fd.get());
}

bool LocalFilesLock::processRuns(pid_t pid) {
  if (pid == ::getpid()) return true;
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  // A killed process that its parent has not yet collected runs no more.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const std::string::size_type close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

int LocalFilesLock::createExclusive(const char* path) {
  // The name appears with its holder already recorded, so that no one ever
  // finds it empty; where the file system has no unnamed files it is
  // created by name and recorded at once.
  const std::string name(path);
  const std::string::size_type slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  FdHolder fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
  if (fd.get() >= 0) {
    if (!recordSelf(fd.get()) || ZavLock(fd.get()) != 0) {
      VORN_LOG(logger(), Logger::INFO,
               "Failed to acquire lock for lockfile '%s', unable to continue to acquire locks!", path);
      return -1;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return fd.release();
    if (errno == EEXIST) {
      VORN_LOG(logger(), Logger::INFO, "Lock file '%s' already exist, unable to continue to acquire locks!", path);
    } else {
      VORN_LOG(logger(), Logger::INFO,
               "Failed to create lock file '%s' (errno:%d), unable to continue to acquire locks!", path, errno);
    }
    return -1;
  }
  fd.reset(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.get() < 0) {
    VORN_LOG(logger(), Logger::INFO,
             "Failed to create lock file '%s' (errno:%d), unable to continue to acquire locks!", path, errno);
    return -1;
  }
  if (ZavLock(fd.get()) == 0 && recordSelf(fd.get())) return fd.release();
  fd.reset();
  ::unlink(path);
  VORN_LOG(logger(), Logger::INFO, "Failed to acquire lock for lockfile '%s', unable to continue to acquire locks!",
           path);
  return -1;
}

int LocalFilesLock::takeOver(const char* path, pid_t holder) {
  // The file is taken as it is, not replaced: of two processes taking over
  // the same file only the one holding its record lock goes on, and the
  // file must still be the one under the name and still record the dead
  // holder.
  FdHolder fd(::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    VORN_LOG(logger(), Logger::INFO,
             "Failed to open lock file '%s' (errno:%d), unable to continue to acquire locks!", path, errno);
    return -1;
  }
  if (ZavLock(fd.get()) != 0) {
    VORN_LOG(logger(), Logger::INFO,
             "Failed to acquire lock for lockfile '%s', unable to continue to acquire locks!", path);
    return -1;
  }
  struct stat held, named;
  if (::fstat(fd.get(), &held) != 0 || ::lstat(path, &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino || holderOf(fd.get()) != holder) {
    VORN_LOG(logger(), Logger::INFO, "Lock file '%s' already exist, unable to continue to acquire locks!", path);
    return -1;
  }
  if (!recordSelf(fd.get())) {
    VORN_LOG(logger(), Logger::INFO,
             "Failed to acquire lock for lockfile '%s', unable to continue to acquire locks!", path);
    return -1;
  }
  VORN_LOG(logger(), Logger::INFO, "Lock file '%s' was left by process %d, which no longer runs: taking it over",
           path, static_cast<int>(holder));
  return fd.release();
}

bool LocalFilesLock::acquireAll() {
  for (const std::string& name : m_names) {
    const bool exclusive = name != PWD_LOCK;
    int fd = doLock(name.c_str(), exclusive);
    if (fd == -1) {
      locked = false;
      return false;
    }
    std::shared_ptr<Held> held = std::make_shared<Held>();
    held->fd = std::make_shared<FdHolder>(fd);
    if (exclusive) held->file = std::make_shared<UnlinkGuard>(name);
    m_held.push_back(held);
  }
  locked = true;
  return true;
}

// ---- Writing

void LocalAccountHandler::auditEvent(int event, const std::string& parameter) {
  SetAuditTrailEvent(AUDIT_PRODUCT, AUDIT_CATEGORY, event, nullptr, nullptr, m_processUser.c_str(), nullptr,
                     nullptr, static_cast<uint64_t>(m_pid), AT_PARAM_UTF8STRING, parameter.c_str(), AT_PARAM_END);
}

LocalAccountHandler::LocalFileUpdateResult LocalAccountHandler::updateLocalPasswdFile(
    const LocalUserList& users, const LocalShadowList& /*shadows*/, const LocalUserMap& byName,
    std::set<std::string>& newAddedList, std::set<std::string>& lockedList, std::set<std::string>& unlockedList,
    std::set<std::string>& newRemovedList) {
  std::string failure;
  try {
    UserProfileSet enabled, removed, disabled;
    filterManagedUserProfiles(byName, enabled, removed, disabled);
    if (enabled.empty() && removed.empty() && disabled.empty() && !m_userStrictMode) {
      VORN_LOG(logger(), Logger::DEBUG, "There's no managed local user, no need to update local passwd file.");
      return NothingManaged;
    }
    LocalUserList work(users.begin(), users.end());
    LocalUserList output;
    const NameSet managed = namesOf(enabled, removed, disabled);
    NameSet outputNames;
    bool changed = false;
    VORN_LOG(logger(), Logger::DEBUG, "Start checking for enable/remove/disable users in existing local passwd list");
    for (auto it = work.begin(); it != work.end();) {
      const LocalUserPtr entry = *it;
      const std::string& name = entry->name;
      if (newRemovedList.count(name) != 0 || outputNames.count(name) != 0) {
        VORN_LOG(logger(), Logger::DEBUG, "Duplicated passwd entry for local user %s, delete it.", name.c_str());
        it = work.erase(it);
        changed = true;
      } else if (managed.count(name) == 0) {
        ++it;
      } else if (LocalUserPtr profile = takeByName<UserProfileSet, LocalUserPtr>(removed, name)) {
        VORN_LOG(logger(), Logger::DEBUG, "removed local user %s", name.c_str());
        auditEvent(300, name);
        newRemovedList.insert(name);
        it = work.erase(it);
        changed = true;
      } else if (LocalUserPtr profile = takeByName<UserProfileSet, LocalUserPtr>(disabled, name)) {
        if (!m_hasShadow) profile->password = getUserPasswd(0, Disabled, &entry->password);
        if (entry->state != Disabled) {
          VORN_LOG(logger(), Logger::DEBUG, "local user %s marked for disabled", name.c_str());
          auditEvent(400, name);
          lockedList.insert(name);
          if (!m_hasShadow) changed = true;
        }
        if (!samePasswdFields(*entry, *profile)) changed = true;
        output.push_back(profile);
        outputNames.insert(name);
        it = work.erase(it);
      } else if (LocalUserPtr profile = takeByName<UserProfileSet, LocalUserPtr>(enabled, name)) {
        if (entry->state != Enabled) {
          VORN_LOG(logger(), Logger::DEBUG, "local user %s enabled", name.c_str());
          auditEvent(500, name);
          unlockedList.insert(name);
          if (!m_hasShadow) changed = true;
        }
        if (!samePasswdFields(*entry, *profile)) changed = true;
        if (!m_hasShadow) profile->password = getUserPasswd(0, Enabled, &entry->password);
        output.push_back(profile);
        outputNames.insert(name);
        it = work.erase(it);
      } else {
        ++it;
      }
    }
    if (m_userStrictMode) {
      const LocalUserList dropped = dropUnless(work, [&](const LocalUserPtr& user) {
        if (user->uid != "0") return false;
        if (user->name != "root") {
          VORN_LOG(logger(), Logger::DEBUG,
                   "The user's name is \"%s\", but its uid is \"%s\", then will not delete this user.",
                   user->name.c_str(), "0");
          m_protectedUsers.insert(user->name);
        }
        return true;
      });
      if (!dropped.empty()) changed = true;
    }
    if (!enabled.empty()) changed = true;
    if (!changed && disabled.empty()) {
      VORN_LOG(logger(), Logger::DEBUG, "There's no change for managed local user, no need to update local passwd file.");
      return Unchanged;
    }
    Lines content;
    for (const LocalUserPtr& user : work) content.add(formatPasswdLine(*user));
    for (const LocalUserPtr& user : output) content.add(formatPasswdLine(*user));
    for (const LocalUserPtr& user : enabled) content.add(formatPasswdLine(*user));
    for (const LocalUserPtr& user : disabled) content.add(formatPasswdLine(*user));
    const CommitOutcome outcome = commitFile(PASSWD_FILE, content);
    if (outcome == CommitOutcome::Committed) {
      for (const LocalUserPtr& user : enabled) {
        auditEvent(100, user->name);
        newAddedList.insert(user->name);
      }
      for (const LocalUserPtr& user : disabled) {
        auditEvent(200, user->name);
        lockedList.insert(user->name);
      }
      VORN_LOG(logger(), Logger::INFO, "Local passwd file is updated successfully");
      return Updated;
    }
    failure = commitFailure(outcome, PASSWD_FILE, "user", "passwd");
  } catch (const std::exception& e) {
    failure = e.what();
    VORN_LOG(logger(), Logger::ERROR, "Failed to update local passwd file: %s", failure.c_str());
  }
  auditEvent(101, failure);
  return Failed;
}

LocalAccountHandler::LocalFileUpdateResult LocalAccountHandler::updateLocalShadowFile(LocalShadowList& shadows,
                                                                                      const LocalUserMap& byName) {
  if (!m_hasShadow) return Unchanged;
  try {
    UserProfileSet enabled, removed, disabled;
    filterManagedUserProfiles(byName, enabled, removed, disabled);
    if (enabled.empty() && removed.empty() && disabled.empty() && !m_userStrictMode) {
      VORN_LOG(logger(), Logger::DEBUG, "There's no managed local user, no need to update local shadow file.");
      return NothingManaged;
    }
    LocalShadowList work(shadows.begin(), shadows.end());
    LocalShadowList output;
    const NameSet managed = namesOf(enabled, removed, disabled);
    NameSet outputNames;
    bool changed = false;
    for (auto it = work.begin(); it != work.end();) {
      const LocalShadowPtr entry = *it;
      const std::string& name = entry->name;
      if (outputNames.count(name) != 0) {
        VORN_LOG(logger(), Logger::DEBUG, "Duplicated shadow entry for local user %s, delete it.", name.c_str());
        it = work.erase(it);
        changed = true;
      } else if (managed.count(name) == 0) {
        ++it;
      } else if (holdsName(removed, name)) {
        it = work.erase(it);
        changed = true;
      } else if (takeByName<UserProfileSet, LocalUserPtr>(disabled, name)) {
        entry->password = getUserPasswd(1, Disabled, &entry->password);
        if (entry->state == Enabled) changed = true;
        output.push_back(entry);
        outputNames.insert(name);
        it = work.erase(it);
      } else if (takeByName<UserProfileSet, LocalUserPtr>(enabled, name)) {
        entry->password = getUserPasswd(1, Enabled, &entry->password);
        if (entry->state == Disabled) changed = true;
        output.push_back(entry);
        outputNames.insert(name);
        it = work.erase(it);
      } else {
        ++it;
      }
    }
    if (m_userStrictMode) {
      const LocalShadowList dropped = dropUnless(
          work, [&](const LocalShadowPtr& entry) { return m_protectedUsers.count(entry->name) != 0; });
      if (!dropped.empty()) changed = true;
    }
    if (!enabled.empty()) changed = true;
    if (!changed && disabled.empty()) {
      VORN_LOG(logger(), Logger::DEBUG, "There's no change for managed local user, no need to update local shadow file.");
      return Unchanged;
    }
    Lines content;
    for (const LocalShadowPtr& entry : work) content.add(formatShadowLine(*entry));
    for (const LocalShadowPtr& entry : output) {
      content.add(formatShadowLine(*entry));
      VORN_LOG(logger(), Logger::DEBUG, "add to shadow (merged): %s", entry->name.c_str());
    }
    for (const auto& pass : {std::make_pair(&enabled, Enabled), std::make_pair(&disabled, Disabled)}) {
      for (const LocalUserPtr& profile : *pass.first) {
        LocalShadow fresh;
        fresh.name = profile->name;
        fresh.state = pass.second;
        fresh.password = getUserPasswd(1, pass.second, nullptr);
        content.add(formatShadowLine(fresh));
        VORN_LOG(logger(), Logger::DEBUG, "add to shadow (%s): %s", pass.second == Enabled ? "enabled" : "disabled",
                 profile->name.c_str());
      }
    }
    const CommitOutcome outcome = commitFile(SHADOW_FILE, content);
    if (outcome == CommitOutcome::Committed) {
      VORN_LOG(logger(), Logger::INFO, "Local shadow file is updated successfully");
      return Updated;
    }
    if (outcome == CommitOutcome::NoTempCopy)
      VORN_LOG(logger(), Logger::DEBUG, "Local shadow file %s does not exist, do nothing", SHADOW_FILE);
  } catch (const std::exception& e) {
    VORN_LOG(logger(), Logger::WARN,
             "Failed to add users to local shadow file (reason:%s), the local users might not able to set password. "
             "Please add them to local shadow file manually.",
             e.what());
  }
  return Failed;
}

LocalAccountHandler::LocalFileUpdateResult LocalAccountHandler::updateLocalGroupFile(const LocalGroupList& groups,
                                                                                     const LocalGroupMap& byName) {
  std::string failure;
  try {
    GroupProfileSet enabled, removed;
    filterManagedGroupProfiles(byName, enabled, removed);
    if (enabled.empty() && removed.empty() && !m_groupStrictMode) {
      VORN_LOG(logger(), Logger::DEBUG, "There's no managed local group, no need to update local group file.");
      return NothingManaged;
    }
    removeGroupAttrs(removed);
    LocalObjSet attrs;
    for (const LocalGroupPtr& profile : enabled) {
      LocalObjPtr obj = std::make_shared<LocalObj>();
      obj->name = profile->name;
      obj->state = profile->state;
      obj->extAttrs = profile->extAttrs;
      obj->type = GroupType;
      attrs.insert(obj);
    }
    LocalGroupList work(groups.begin(), groups.end());
    LocalGroupList output;
    NameSet outputNames;
    bool changed = false;
    VORN_LOG(logger(), Logger::DEBUG, "Start checking for enable/remove/disable groups in existing local group list");
    for (auto it = work.begin(); it != work.end();) {
      const LocalGroupPtr entry = *it;
      const std::string& name = entry->name;
      if (outputNames.count(name) != 0) {
        VORN_LOG(logger(), Logger::DEBUG, "Duplicated group entry for local group %s, delete it.", name.c_str());
        it = work.erase(it);
        changed = true;
      } else if (holdsName(removed, name)) {
        VORN_LOG(logger(), Logger::DEBUG, "removed local group %s", name.c_str());
        auditEvent(1100, name);
        it = work.erase(it);
        changed = true;
      } else if (LocalGroupPtr profile = takeByName<GroupProfileSet, LocalGroupPtr>(enabled, name)) {
        if (entry->name != profile->name || entry->gid != profile->gid || entry->members != profile->members)
          changed = true;
        output.push_back(profile);
        outputNames.insert(name);
        it = work.erase(it);
      } else {
        ++it;
      }
    }
    if (m_groupStrictMode) {
      const LocalGroupList dropped = dropUnless(work, [&](const LocalGroupPtr& group) {
        if (group->gid != "0") return false;
        if (group->name != "root")
          VORN_LOG(logger(), Logger::DEBUG,
                   "The group's name is \"%s\", but its gid is \"%s\", then will not delete this group.",
                   group->name.c_str(), "0");
        return true;
      });
      if (!dropped.empty()) changed = true;
      removeGroupAttrs(GroupProfileSet(dropped.begin(), dropped.end()));
    }
    if (enabled.empty() && !changed) {
      VORN_LOG(logger(), Logger::DEBUG, "remove and add local group attributes for enabled groups");
      removeFileAttrs("/etc/security/group", attrs);
      addAccountAttrs(attrs);
      return Unchanged;
    }
    Lines content;
    for (const LocalGroupPtr& group : work) content.add(formatGroupLine(*group));
    for (const LocalGroupPtr& group : output) content.add(formatGroupLine(*group));
    for (const LocalGroupPtr& group : enabled) content.add(formatGroupLine(*group));
    const CommitOutcome outcome = commitFile(GROUP_FILE, content);
    if (outcome == CommitOutcome::Committed)
      for (const LocalGroupPtr& group : enabled) auditEvent(1000, group->name);
    VORN_LOG(logger(), Logger::DEBUG, "remove and add local group attributes for enabled groups");
    removeFileAttrs("/etc/security/group", attrs);
    addAccountAttrs(attrs);
    if (outcome == CommitOutcome::Committed) {
      VORN_LOG(logger(), Logger::INFO, "Local group file is updated successfully");
      return Updated;
    }
    failure = commitFailure(outcome, GROUP_FILE, "group", "group");
  } catch (const std::exception& e) {
    failure = e.what();
    VORN_LOG(logger(), Logger::ERROR, "Failed to update local group file: %s", failure.c_str());
  }
  auditEvent(1001, failure);
  return Failed;
}

}  // namespace vorn
