#include "juvo/util/include/libtdbso.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/path.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/samba_interop.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const KeptLogger kept("samba.libtdbso");
  return kept.get();
}

// dlsym answers an object pointer; the entry points are functions.
template <typename Fn>
void lookup(void* lib, const char* name, Fn* fn) {
  void* symbol = ::dlsym(lib, name);
  static_assert(sizeof(Fn) == sizeof symbol, "function and object pointers differ");
  std::memcpy(fn, &symbol, sizeof symbol);
}

// tdb's replace flag of tdb_store.
const int TDB_REPLACE = 1;

// The keys of the machine records, cut at 127 characters.
const char* const KEY_MACHINE_PASSWORD = "SECRETS/MACHINE_PASSWORD/%s";
const char* const KEY_MACHINE_LAST_CHANGE_TIME = "SECRETS/MACHINE_LAST_CHANGE_TIME/%s";
const char* const KEY_MACHINE_SEC_CHANNEL_TYPE = "SECRETS/MACHINE_SEC_CHANNEL_TYPE/%s";

struct RecordKey {
  RecordKey(const char* format, const char* domain) { std::snprintf(text, sizeof text, format, domain); }
  char text[128];
};

bool isEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

LibTdbSo::LibTdbSo(const std::string& libraryPath) { openLib(libraryPath); }

LibTdbSo::~LibTdbSo() {
  if (m_lib != nullptr) {
    if (m_db != nullptr) close();
    ::dlclose(m_lib);
    m_lib = nullptr;
    forgetEntryPoints();
  }
}

void LibTdbSo::forgetEntryPoints() {
  m_tdbOpen = nullptr;
  m_tdbClose = nullptr;
  m_tdbFetch = nullptr;
  m_tdbStore = nullptr;
  m_tdbTraverse = nullptr;
  m_setMachineInfo = nullptr;
  m_getMachineInfo = nullptr;
  m_libOpen = nullptr;
  m_libClose = nullptr;
  m_libRead = nullptr;
  m_libWrite = nullptr;
  m_libTraverse = nullptr;
}

bool LibTdbSo::openLib(const std::string& path) {
  m_lib = nullptr;
  m_db = nullptr;
  forgetEntryPoints();
  m_loaded = false;
  try {
    m_libPath = findLibTdb(path);
  } catch (const NotFoundException& e) {
    VORN_LOG(logger(), Logger::ERROR, "Libtdb does not exists - %s", e.what());
    return false;
  }
  VORN_LOG(logger(), Logger::DEBUG, "Location to libtdb: %s", m_libPath.c_str());
  if (m_libPath.empty()) return false;
  m_lib = ::dlopen(m_libPath.c_str(), RTLD_LAZY);
  if (m_lib == nullptr) return false;
  lookup(m_lib, "tdb_open", &m_tdbOpen);
  lookup(m_lib, "tdb_close", &m_tdbClose);
  lookup(m_lib, "tdb_fetch", &m_tdbFetch);
  lookup(m_lib, "tdb_store", &m_tdbStore);
  lookup(m_lib, "tdb_traverse", &m_tdbTraverse);
  lookup(m_lib, "libtdb_set_machineinfo", &m_setMachineInfo);
  lookup(m_lib, "libtdb_get_machineinfo", &m_getMachineInfo);
  lookup(m_lib, "libtdb_open", &m_libOpen);
  lookup(m_lib, "libtdb_close", &m_libClose);
  lookup(m_lib, "libtdb_read", &m_libRead);
  lookup(m_lib, "libtdb_write", &m_libWrite);
  lookup(m_lib, "libtdb_traverse", &m_libTraverse);
  m_loaded = true;
  return true;
}

std::string LibTdbSo::findLibTdb(const std::string& path) {
  if (!path.empty()) return path;
  const std::string configured = Props(false, true)->getProperty(PN::SAMBA_LIBTDB_PATH, "");
  if (!configured.empty()) return configured;

  SambaInfo info("");
  if (!info.populate("")) {
    VORN_LOG(logger(), Logger::WARN, "Unable to determine LIBDIR in samba, can't locate libtdb.");
    return std::string();
  }
  const std::string candidate = info.libDir() + "/libtdb." + info.shlibExt();
  struct stat st;
  if (::stat(candidate.c_str(), &st) == 0) return candidate;

  DirHolder dir(openDirectory(info.libDir()));
  while (struct dirent* entry = ::readdir(dir.get())) {
    const std::string name = trim(entry->d_name);
    if (::strncasecmp(name.c_str(), "libtdb", 6) == 0 && !containsIgnoreCase(name, ".la"))
      return info.libDir() + "/" + entry->d_name;
  }
  return std::string();
}

int LibTdbSo::open(const char* path, int openFlags, mode_t mode) {
  if (m_libOpen != nullptr) return m_libOpen(path, openFlags, mode, &m_db);
  if (m_tdbOpen == nullptr) return TDB_NOT_LOADED;
  m_db = m_tdbOpen(path, 0, 0, openFlags, mode);
  return m_db != nullptr ? TDB_SUCCESS : TDB_OPEN_FAILED;
}

int LibTdbSo::close() {
  if (m_libClose != nullptr) {
    const int rc = m_libClose(m_db);
    m_db = nullptr;
    return rc;
  }
  if (m_tdbClose == nullptr) return TDB_NOT_LOADED;
  if (m_db == nullptr) return TDB_CLOSE_FAILED;
  if (m_tdbClose(m_db) != 0) return TDB_CLOSE_FAILED;
  m_db = nullptr;
  return TDB_SUCCESS;
}

int LibTdbSo::fetch(const char* key, void* buffer, size_t size, size_t* length) {
  if (m_libRead != nullptr) return m_libRead(m_db, key, buffer, size, length);
  if (m_tdbFetch == nullptr) return TDB_NOT_LOADED;
  TdbData k = {reinterpret_cast<unsigned char*>(const_cast<char*>(key)), std::strlen(key)};
  TdbData value = m_tdbFetch(m_db, k);
  if (length != nullptr) *length = value.dsize;
  int rc = TDB_SUCCESS;
  if (value.dptr == nullptr || value.dsize == 0)
    rc = TDB_NO_RECORD;
  else if (value.dsize > size)
    rc = TDB_TOO_LONG;
  else
    std::memcpy(buffer, value.dptr, value.dsize);
  // A machine password must not stay readable in released memory.
  if (value.dptr != nullptr) {
    explicit_bzero(value.dptr, value.dsize);
    std::free(value.dptr);
  }
  return rc;
}

int LibTdbSo::store(const char* key, const void* value, size_t length) {
  if (m_libWrite != nullptr) return m_libWrite(m_db, key, value, length);
  if (m_tdbStore == nullptr) return TDB_NOT_LOADED;
  TdbData k = {reinterpret_cast<unsigned char*>(const_cast<char*>(key)), std::strlen(key)};
  TdbData v = {static_cast<unsigned char*>(const_cast<void*>(value)), length};
  return m_tdbStore(m_db, k, v, TDB_REPLACE) != 0 ? TDB_STORE_FAILED : TDB_SUCCESS;
}

int LibTdbSo::libtdb_traverse_callback(void* tdb, TdbData key, TdbData value, void* privateData) {
  TraverseState* state = static_cast<TraverseState*>(privateData);
  state->tdb = tdb;
  state->key = key.dptr;
  state->keyLength = static_cast<uint32_t>(key.dsize);
  state->value = value.dptr;
  state->valueLength = static_cast<uint32_t>(value.dsize);
  return state->perRecord(state, state->key, state->keyLength, state->value, state->valueLength);
}

int LibTdbSo::traverse(const char* path, TraverseState* state) {
  if (m_libTraverse != nullptr) return m_libTraverse(path, state);
  if (m_tdbOpen == nullptr || m_tdbTraverse == nullptr || m_tdbClose == nullptr) return TDB_NOT_LOADED;
  if (isEmpty(path) || state == nullptr) return TDB_BAD_ARGUMENT;
  const int rc = open(path, O_RDONLY, 0600);
  if (rc != TDB_SUCCESS) return rc;
  const int visited = m_tdbTraverse(m_db, &LibTdbSo::libtdb_traverse_callback, state);
  state->result = visited;
  close();
  return visited == -1 ? TDB_TRAVERSE_FAILED : TDB_SUCCESS;
}

int LibTdbSo::getMachineInfo(const char* path, const char* domain, char* password, size_t size, size_t* passwordLength,
                             uint64_t* lastChange, int* channelType) {
  if (m_getMachineInfo != nullptr)
    return m_getMachineInfo(path, domain, password, size, passwordLength, lastChange, channelType);
  if (m_tdbOpen == nullptr || m_tdbFetch == nullptr || m_tdbClose == nullptr) return TDB_NOT_LOADED;
  if (isEmpty(path) || isEmpty(domain) || password == nullptr) return TDB_BAD_ARGUMENT;
  int rc = open(path, O_RDONLY, 0600);
  if (rc != TDB_SUCCESS) return rc;
  rc = fetch(RecordKey(KEY_MACHINE_PASSWORD, domain).text, password, size, passwordLength);
  unsigned char scratch[8] = {0};
  if (rc == TDB_SUCCESS) {
    rc = fetch(RecordKey(KEY_MACHINE_LAST_CHANGE_TIME, domain).text, scratch, sizeof scratch, nullptr);
    if (rc == TDB_SUCCESS && lastChange != nullptr) *lastChange = getLE32(scratch);
  }
  if (rc == TDB_SUCCESS) {
    std::memset(scratch, 0, sizeof scratch);
    rc = fetch(RecordKey(KEY_MACHINE_SEC_CHANNEL_TYPE, domain).text, scratch, 4, nullptr);
    if (rc == TDB_SUCCESS && channelType != nullptr) *channelType = static_cast<int>(getLE32(scratch));
  }
  close();
  return rc;
}

int LibTdbSo::setMachineInfo(const char* path, const char* domain, const char* password, int channelType) {
  if (m_setMachineInfo != nullptr) return m_setMachineInfo(path, domain, password, channelType);
  if (m_tdbOpen == nullptr || m_tdbStore == nullptr || m_tdbClose == nullptr) return TDB_NOT_LOADED;
  if (isEmpty(path) || isEmpty(domain) || isEmpty(password)) return TDB_BAD_ARGUMENT;
  const time_t now = std::time(nullptr);
  int rc = open(path, O_RDWR | O_CREAT, 0600);
  if (rc != TDB_SUCCESS) return rc;
  // The password's bytes and its NUL, straight from the caller's text.
  rc = store(RecordKey(KEY_MACHINE_PASSWORD, domain).text, password, std::strlen(password) + 1);
  if (rc != TDB_SUCCESS) {
    close();
    return rc;
  }
  unsigned char changed[8] = {0};
  putLE32(changed, static_cast<uint32_t>(static_cast<uint64_t>(now)));
  rc = store(RecordKey(KEY_MACHINE_LAST_CHANGE_TIME, domain).text, changed, sizeof changed);
  if (rc != TDB_SUCCESS) {
    close();
    return rc;
  }
  unsigned char type[4];
  putLE32(type, static_cast<uint32_t>(channelType));
  rc = store(RecordKey(KEY_MACHINE_SEC_CHANNEL_TYPE, domain).text, type, sizeof type);
  close();
  return rc;
}

}  // namespace vorn
