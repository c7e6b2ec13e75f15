#include "juvo/base/include/samreader.h"

#include <stdio.h>

#include <deque>
#include <exception>
#include <stack>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/qzcache.h"
#include "juvo/base/include/qzdatareader.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

namespace sam {

// Queries hold the shared side through withReader; the SamReader constructor upgrades the same
// lock before it opens or builds the cache file.
ReaderWriterLock g_dbBarrier;

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("qz.interface");
  return l;
}

const char* const AUTO_ZONE_SCHEMA = "NULL_AUTO";
// Caps the idle readers, not the queries in progress. If eight queries run at once, eight readers
// can exist, and on release the ones that find five already pooled are dropped.
const size_t POOL_KEEPS = 5;
// Counts the terminating NUL, so a line holds at most 199 characters. A longer one is cut there
// and loses its closing newline.
const size_t INFO_LINE = 200;

// The pool and its mutex live until process exit.
std::stack<SamReaderPtr, std::deque<SamReaderPtr> >& pool() {
  // Held by pointer and not deleted, so no destructor runs at exit while another thread or static
  // object may still use the pool.
  static auto* readers = new std::stack<SamReaderPtr, std::deque<SamReaderPtr> >();
  return *readers;
}

vorn::Mutex& poolMutex() {
  static auto* mutex = new vorn::Mutex();
  return *mutex;
}

// The query protocol: the shared side of the barrier around a borrowed
// reader, which goes back to the pool only when the query returned.
template <typename Query>
auto withReader(bool create, Query query) -> decltype(query(std::declval<SamReader&>())) {
  // Declared before the reader so that it is destroyed after it: the barrier is still held when
  // the reader handle goes away, also when the query throws.
  ReaderLock lock(g_dbBarrier);
  SamReaderPtr reader = SamReader::GetReader(lock, create);
  auto result = query(*reader);
  SamReader::ReleaseReader(reader);
  return result;
}

// One line of the information dump, cut at its buffer.
template <typename... Args>
std::string infoLine(const char* format, Args... args) {
  char buffer[INFO_LINE];
  ::snprintf(buffer, sizeof(buffer), format, args...);
  return buffer;
}

}  // namespace

SamReader::~SamReader() {}

const vorn::EnvSlot<SamReader> SAM_READER("SamReader");

bool SamReader::enabled() { return false; }
bool SamReader::isSandBoxed(vorn::ADObject& /*user*/, bool /*summary*/) { return false; }
time_t SamReader::nextCutoff(vorn::ADObject& /*user*/, bool /*flag*/) { return 0; }
bool SamReader::getSysRights(vorn::ADObject& /*user*/, uint32_t& /*sysrights*/, bool& /*visible*/, bool /*summary*/) {
  return false;
}
std::string SamReader::principalDN(vorn::ADObject& principal) { return vorn::toLower(principal.dn()); }

bool SamReader::Enabled() {
  if (SamReader* standIn = SAM_READER.get()) return standIn->enabled();
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Checking Quorvent Enabled status");
  if (vorn::ZoneHierarchy::getInstance()->isHierarchical()) return true;
  std::string schema;
  try {
    schema = vorn::loadSetting(SETTING_SCHEMA);
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::ERROR,
             "Cannot find ZAV schema type. Make sure machine is properly joined. Error: %s", e.what());
    return false;
  }
  if (schema == AUTO_ZONE_SCHEMA) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Quorvent is not enabled in Auto Zone.");
    return false;
  }
  // An absent property counts as enabled, so the feature has to be switched off explicitly.
  if (!vorn::Props()->getBool(vorn::PN::QZ_ENABLED, true)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Quorvent disabled in config file");
    return false;
  }
  return SamLoader::zoneStoreEnabled();
}

// Gives the lower-case DN under which a principal is looked up. A foreign SID uses its SID text as
// the name, so S-1-5-11 would become cn=s-1-5-11. Without an agent the foreign test is skipped and
// the object's own DN is used.
std::string SamReader::getPrincipalDN(vorn::ADObject& principal) {
  if (SamReader* standIn = SAM_READER.get()) return standIn->principalDN(principal);
  ADAgent* agent = getADAgent(false, true);
  if (agent != nullptr && agent->isForeignSid(principal.sid())) {
    return vorn::toLower("cn=" + principal.sid().toString());
  }
  return vorn::toLower(principal.dn());
}

// ---- the pool

SamReaderPtr SamReader::GetReader(ReaderLock& lock, bool create) {
  SamReaderPtr reader;
  {
    // The mutex covers the pool access alone and is released before a reader is built, because the
    // constructor can reach InternalReload, which takes the same mutex.
    vorn::Lock guard(poolMutex());
    VORN_LOG(logger(), vorn::Logger::TRACE, "samreader GetReader : %ld", static_cast<long>(pool().size()));
    if (!pool().empty()) {
      reader = pool().top();
      pool().pop();
    }
  }
  if (!reader) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "samreader GetReader get new");
    reader.reset(new SamReader(lock, create));
  }
  return reader;
}

void SamReader::ReleaseReader(SamReaderPtr reader) {
  vorn::Lock guard(poolMutex());
  VORN_LOG(logger(), vorn::Logger::TRACE, "samreader ReleaseReader : %ld", static_cast<long>(pool().size()));
  // With a full pool the reader is not kept, and it is destroyed once its last handle goes.
  if (pool().size() < POOL_KEEPS) pool().push(reader);
}

// Drops the idle readers, which were opened on the previous cache file, so that later borrowers
// open the new one. A reader on loan is not touched by this.
void SamReader::InternalReload() {
  vorn::Lock guard(poolMutex());
  VORN_LOG(logger(), vorn::Logger::TRACE, "samreader InternalReload : %ld", static_cast<long>(pool().size()));
  while (!pool().empty()) pool().pop();
  VORN_LOG(logger(), vorn::Logger::TRACE, "samreader InternalReload done : %ld", static_cast<long>(pool().size()));
}

size_t SamReader::PoolSize() {
  vorn::Lock guard(poolMutex());
  return pool().size();
}

SamReader::SamReader(ReaderLock& lock, bool create) {
  // Every new reader works alone: no other query may run while a cache it
  // might build replaces the file.
  lock.upgrade();
  // An exception while opening is handled like a missing file: the pointer stays empty and the
  // build branch below decides what happens.
  boost::shared_ptr<QZCache> cache;
  try {
    cache = QZCache::Open(QZ_CACHE_PATH, QZCache::OPEN_READONLY);
  } catch (const std::exception&) {
    cache.reset();
  }
  const bool built = !cache;
  if (built) {
    // A caller that passed create as false gets NotFoundException here instead of the cost of a
    // full load; GetDBTime relies on this.
    if (!create) VORN_THROW(vorn::NotFoundException, -1, "qz.cache does not exists");
    VORN_LOG(logger(), vorn::Logger::INFO, "Could not open database %s. Will make new one \n", QZ_CACHE_PATH);
    // The load comes first, then the pool is emptied of readers on the old file, then the new file
    // is opened. This second open is not guarded, so its failure reaches the caller.
    SamLoader::ForceLoad();
    InternalReload();
    cache = QZCache::Open(QZ_CACHE_PATH, QZCache::OPEN_READONLY);
  }
  m_reader = QZDataReader::create(vorn::ZoneHierarchy::getInstance()->isHierarchical(), cache, false);
  // Runs only for the reader that built the cache, and needs m_reader set, since
  // getAlwaysPermitLoginRAs goes through it. When that call returns false the users file is left
  // alone.
  if (built) {
    LocalPrincipalSets sets;
    if (getAlwaysPermitLoginRAs(sets.userRA, sets.uidRA, sets.groupRA, sets.allLocals)) {
      UpdateAlwaysPermitLoginUsersFile(&sets);
    }
  }
}

// ---- the borrowed reader's operations

bool SamReader::getDBTime(int64_t& out) { return m_reader->getDBTime(out); }
bool SamReader::getSysRights(uint32_t& sysrights, bool& visible, bool summary) {
  return m_reader->getSysRights(sysrights, visible, summary);
}
time_t SamReader::nextCutoff(bool flag) { return static_cast<time_t>(m_reader->nextCutoff(flag)); }
bool SamReader::isSandBoxed(bool summary) { return m_reader->isSandBoxed(summary); }
bool SamReader::pamAppOk(const std::string& service, bool flag) { return m_reader->pamAppOk(service, flag); }
void SamReader::getAssignments(std::set<std::string>& groups, std::set<std::string>& users,
                               std::set<std::string>& localGroups, bool& allUsers, bool visibleOnly) {
  m_reader->getAssignments(groups, users, localGroups, allUsers, visibleOnly);
}
void SamReader::getAssignmentsForLocal(std::set<std::string>& localGroups, std::set<std::string>& localUsers,
                                       std::set<std::string>& localUids, bool& allLocalUsers, bool visibleOnly) {
  m_reader->getAssignmentsForLocal(localGroups, localUsers, localUids, allLocalUsers, visibleOnly);
}
bool SamReader::getAlwaysPermitLoginRAs(std::set<std::string>& users, std::set<std::string>& uids,
                                        std::set<std::string>& localGroups, bool& allUsers) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Getting APU RAs ...");
  return m_reader->getAlwaysPermitLoginRAs(users, uids, localGroups, allUsers);
}
// The DN goes along separately because getPrincipalDN may replace the object's own DN with the SID
// form for foreign principals.
void SamReader::setUser(vorn::ADObject& user) { m_reader->setUser(user, getPrincipalDN(user)); }
void SamReader::setUserByName(const std::string& name, const std::string& uid, const std::string& gid) {
  m_reader->setUserByName(name, uid, gid);
}

vorn::ADObjectList SamReader::getRolesForUser() {
  vorn::ADObjectList list = m_reader->getRolesForUser();
  // A list of one element is taken as the header with no roles behind it. If DNS is also down, the
  // header is marked offline so the caller can tell that state from a user who has no roles.
  if (list.size() == 1 && !IsDnsAlive()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "samreader getroles reurns no roles and network is down, add offline to header");
    (*list.begin())["offline"] = true;
  }
  return list;
}

// ---- entry points

bool SamReader::GetDBTime(int64_t& out) {
  if (!Enabled()) return false;
  try {
    // Passing false means that asking for the timestamp does not build a cache. The exception for
    // a missing cache is caught below and becomes a false result, whereas the other queries here
    // let exceptions through.
    return withReader(false, [&](SamReader& r) { return r.getDBTime(out); });
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Exception reading QZ DB timestamp: %s", e.what());
    return false;
  }
}

bool SamReader::GetAlwaysPermitLoginRAs(std::set<std::string>& users, std::set<std::string>& uids,
                                        std::set<std::string>& localGroups, bool& allUsers) {
  if (!Enabled()) return false;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Getting always permit login RAs ...");
  return withReader(true, [&](SamReader& r) { return r.getAlwaysPermitLoginRAs(users, uids, localGroups, allUsers); });
}

bool SamReader::GetSysRights(vorn::ADObject& user, uint32_t& sysrights, bool& visible, bool summary) {
  if (SamReader* standIn = SAM_READER.get()) return standIn->getSysRights(user, sysrights, visible, summary);
  if (!Enabled()) return false;
  return withReader(true, [&](SamReader& r) {
    // Must precede the query, since a pooled reader may still be bound to the user of an earlier
    // borrower.
    r.setUser(user);
    return r.getSysRights(sysrights, visible, summary);
  });
}

bool SamReader::GetSysRights(const std::string& name, const std::string& uid, const std::string& gid,
                             uint32_t& sysrights, bool& visible, bool summary) {
  if (!Enabled()) return false;
  return withReader(true, [&](SamReader& r) {
    r.setUserByName(name, uid, gid);
    return r.getSysRights(sysrights, visible, summary);
  });
}

vorn::ADObjectList SamReader::GetRolesForUser(vorn::ADObject& user) {
  if (!Enabled()) return vorn::ADObjectList();
  return withReader(true, [&](SamReader& r) {
    r.setUser(user);
    return r.getRolesForUser();
  });
}

vorn::ADObjectList SamReader::GetRolesForUser(const std::string& name, const std::string& uid,
                                              const std::string& gid) {
  if (!Enabled()) return vorn::ADObjectList();
  return withReader(true, [&](SamReader& r) {
    r.setUserByName(name, uid, gid);
    return r.getRolesForUser();
  });
}

time_t SamReader::NextCutoff(vorn::ADObject& user, bool flag) {
  if (SamReader* standIn = SAM_READER.get()) return standIn->nextCutoff(user, flag);
  if (!Enabled()) return 0;
  return withReader(true, [&](SamReader& r) {
    r.setUser(user);
    return r.nextCutoff(flag);
  });
}

bool SamReader::IsSandBoxed(vorn::ADObject& user, bool summary) {
  if (SamReader* standIn = SAM_READER.get()) return standIn->isSandBoxed(user, summary);
  if (!Enabled()) return false;
  return withReader(true, [&](SamReader& r) {
    r.setUser(user);
    return r.isSandBoxed(summary);
  });
}

// A false result covers both a disabled feature and a refused service, so a caller that must tell
// them apart asks Enabled() first.
bool SamReader::PamAppOk(vorn::ADObject& user, const std::string& service, bool flag) {
  if (!Enabled()) return false;
  return withReader(true, [&](SamReader& r) {
    r.setUser(user);
    return r.pamAppOk(service, flag);
  });
}

void SamReader::GetAssignments(std::set<std::string>& groups, std::set<std::string>& users,
                               std::set<std::string>& localGroups, bool& allUsers, bool visibleOnly) {
  // The output arguments are left untouched when the feature is disabled, so callers initialise
  // allUsers themselves, as GetInfo does.
  if (!Enabled()) return;
  withReader(true, [&](SamReader& r) {
    r.getAssignments(groups, users, localGroups, allUsers, visibleOnly);
    // withReader stores the query's result in a variable, which a void lambda could not supply;
    // the value itself is ignored.
    return true;
  });
}

void SamReader::GetAssignmentsForLocal(std::set<std::string>& localGroups, std::set<std::string>& localUsers,
                                       std::set<std::string>& localUids, bool& allLocalUsers, bool visibleOnly) {
  if (!Enabled()) return;
  withReader(true, [&](SamReader& r) {
    r.getAssignmentsForLocal(localGroups, localUsers, localUids, allLocalUsers, visibleOnly);
    return true;
  });
}

std::string SamReader::GetInfo() {
  std::string text = std::string(17, '=') + " Rolvane Info " + std::string(53, '=') + "\n";
  text += infoLine("  Database: %s\n", QZ_CACHE_PATH);
  // Counts idle readers at this moment, before GetAssignments below borrows one or creates one.
  text += infoLine("  Cached connections: %ld\n", static_cast<long>(PoolSize()));
  text += infoLine("%s", "  Active ZAGs\n");
  std::set<std::string> groups;
  std::set<std::string> users;
  std::set<std::string> localGroups;
  bool allUsers = false;
  GetAssignments(groups, users, localGroups, allUsers, false);
  for (const std::string& group : groups) text += infoLine("    %s\n", group.c_str());
  return text;
}

}  // namespace sam
