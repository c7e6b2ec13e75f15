// The audit collector's client library, loaded at run time.
#include "juvo/audit_trail/audit_trail_pq_libloader.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"

const char* const AT_PQ_LIB_DIR = "/usr/share/morvex/";
const char* const AT_PQ_LIB_ARCH = "lib64";
const char* const AT_PQ_LIB_NAME = "/libatpq.so";

static_assert(sizeof(AtapiParamEntry) == 16, "parameter entry layout");
static_assert(offsetof(AtapiParamEntry, value) == 8, "parameter entry layout");
static_assert(sizeof(AtapiSendArgs) == 104, "AtapiSendArgs layout");
static_assert(offsetof(AtapiSendArgs, eventId) == 24, "AtapiSendArgs layout");
static_assert(offsetof(AtapiSendArgs, eventTime) == 32, "AtapiSendArgs layout");
static_assert(offsetof(AtapiSendArgs, userSid) == 56, "AtapiSendArgs layout");
static_assert(offsetof(AtapiSendArgs, processId) == 72, "AtapiSendArgs layout");
static_assert(offsetof(AtapiSendArgs, paramCount) == 80, "AtapiSendArgs layout");
static_assert(offsetof(AtapiSendArgs, params) == 88, "AtapiSendArgs layout");
static_assert(offsetof(AtapiSendArgs, atapiErrno) == 96, "AtapiSendArgs layout");
static_assert(sizeof(AtapiConnectArgs) == 16, "AtapiConnectArgs layout");
static_assert(offsetof(AtapiConnectArgs, atapiErrno) == 8, "AtapiConnectArgs layout");

namespace vorn {

// The mutex is defined before the loader, so that it outlives the loader's
// release at exit.
Mutex ATPqLibDynamicLoader::gATPqLibMutex;
boost::shared_ptr<ATPqLibDynamicLoader> ATPqLibDynamicLoader::gATPqLibLoader;

namespace {

LoggerPtr loaderLogger() { return GetLogger("audittrail.pqloader"); }

unsigned encodeVersion(unsigned major, unsigned minor, unsigned patch) {
  return major * 100 + minor * 10 + patch;
}

}  // namespace

ATPqLibDynamicLoader::ATPqLibDynamicLoader()
    : m_loadState(LOAD_NOT_TRIED),
      m_bound(false),
      m_versionState(VERSION_NOT_CHECKED),
      m_handle(nullptr),
      m_getVerMajor(nullptr),
      m_getVerMinor(nullptr),
      m_getVerPatch(nullptr),
      m_getMinSupportVerMajor(nullptr),
      m_getMinSupportVerMinor(nullptr),
      m_getMinSupportVerPatch(nullptr),
      m_getInstallationName(nullptr),
      m_command(nullptr),
      m_verMajor(0),
      m_verMinor(0),
      m_verPatch(0),
      m_minSupportVerMajor(0),
      m_minSupportVerMinor(0),
      m_minSupportVerPatch(0) {}

ATPqLibDynamicLoader::~ATPqLibDynamicLoader() { unload(); }

std::string ATPqLibDynamicLoader::libraryPath() {
  return std::string(AT_PQ_LIB_DIR) + AT_PQ_LIB_ARCH + AT_PQ_LIB_NAME;
}

boost::shared_ptr<ATPqLibDynamicLoader> ATPqLibDynamicLoader::getInstance() {
  Lock lock(gATPqLibMutex);
  if (!gATPqLibLoader) gATPqLibLoader.reset(new ATPqLibDynamicLoader());
  ATPqLibDynamicLoader& loader = *gATPqLibLoader;
  if (loader.m_loadState == LOAD_NOT_TRIED || loader.m_loadState == LOAD_FAILED) loader.loadLibrary();
  if (loader.m_loadState == LOAD_LOADED && !loader.m_bound) {
    loader.bindSymbols();
    if (!loader.m_bound) return gATPqLibLoader;
  }
  if (loader.m_loadState == LOAD_LOADED && loader.m_versionState == VERSION_NOT_CHECKED) loader.checkVersion();
  return gATPqLibLoader;
}

void ATPqLibDynamicLoader::loadLibrary() {
  const std::string path = libraryPath();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    VORN_LOG(loaderLogger(), Logger::DEBUG,
             "Unable to locate PQ audit trail library %s (errno=%d). Please make sure you have Skarnel install or "
             "the installed PQ does support AuditTrail event logging. Skip logging AuditTrail event to PQ.",
             path.c_str(), err);
    m_loadState = LOAD_NO_FILE;
    return;
  }
  void* handle = ::dlopen(path.c_str(), RTLD_LAZY);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    VORN_LOG(loaderLogger(), Logger::INFO, "Fail to load library %s, reason:%s, will try again in next round",
             path.c_str(), reason != nullptr ? reason : "");
    m_loadState = LOAD_FAILED;
    return;
  }
  m_handle = handle;
  m_loadState = LOAD_LOADED;
}

namespace {

// dlsym returns an object pointer; entry points are functions.
template <typename Fn>
Fn lookup(void* handle, const char* name) {
  void* symbol = ::dlsym(handle, name);
  Fn fn;
  static_assert(sizeof fn == sizeof symbol, "function and object pointers differ");
  std::memcpy(&fn, &symbol, sizeof fn);
  return fn;
}

}  // namespace

void ATPqLibDynamicLoader::bindSymbols() {
  if (m_loadState != LOAD_LOADED || m_handle == nullptr) return;
  m_getVerMajor = lookup<VersionFn>(m_handle, "AtapiGetVerMajor");
  m_getVerMinor = lookup<VersionFn>(m_handle, "AtapiGetVerMinor");
  m_getVerPatch = lookup<VersionFn>(m_handle, "AtapiGetVerPatch");
  m_getMinSupportVerMajor = lookup<VersionFn>(m_handle, "AtapiGetMinSupportVerMajor");
  m_getMinSupportVerMinor = lookup<VersionFn>(m_handle, "AtapiGetMinSupportVerMinor");
  m_getMinSupportVerPatch = lookup<VersionFn>(m_handle, "AtapiGetMinSupportVerPatch");
  m_getInstallationName = lookup<InstallationNameFn>(m_handle, "AtapiGetInstallationName");
  m_command = lookup<CommandFn>(m_handle, "AtapiCommand");
  m_bound = m_getVerMajor && m_getVerMinor && m_getVerPatch && m_getMinSupportVerMajor && m_getMinSupportVerMinor &&
            m_getMinSupportVerPatch && m_command;
}

unsigned ATPqLibDynamicLoader::getVersion() {
  if (!m_bound) return 0;
  m_verMajor = m_getVerMajor();
  m_verMinor = m_getVerMinor();
  m_verPatch = m_getVerPatch();
  return encodeVersion(m_verMajor, m_verMinor, m_verPatch);
}

unsigned ATPqLibDynamicLoader::getMinSupportVersion() {
  if (!m_bound) return 0;
  m_minSupportVerMajor = m_getMinSupportVerMajor();
  m_minSupportVerMinor = m_getMinSupportVerMinor();
  m_minSupportVerPatch = m_getMinSupportVerPatch();
  return encodeVersion(m_minSupportVerMajor, m_minSupportVerMinor, m_minSupportVerPatch);
}

void ATPqLibDynamicLoader::checkVersion() {
  if (!m_bound) return;
  const unsigned version = getVersion();
  const unsigned minimum = getMinSupportVersion();
  m_versionState = VERSION_INCOMPATIBLE;
  if (version < AT_PQ_OWN_VERSION) {
    VORN_LOG(loaderLogger(), Logger::INFO,
             "The ZAV min support version %u.%u.%u is newer than PQ audit trail library version %u.%u.%u, the "
             "logging to PQ is skipped. please update PQ audit trail library",
             AT_PQ_OWN_VERSION_MAJOR, AT_PQ_OWN_VERSION_MINOR, AT_PQ_OWN_VERSION_PATCH, m_verMajor, m_verMinor,
             m_verPatch);
  } else if (version == AT_PQ_OWN_VERSION || minimum <= AT_PQ_OWN_VERSION) {
    m_versionState = VERSION_COMPATIBLE;
  } else {
    VORN_LOG(loaderLogger(), Logger::INFO,
             "The PQ audit trail library min support version %u.%u.%u is newer than ZAV version %u.%u.%u, the "
             "logging to PQ is skipped. please update ZAV",
             m_minSupportVerMajor, m_minSupportVerMinor, m_minSupportVerPatch, AT_PQ_OWN_VERSION_MAJOR,
             AT_PQ_OWN_VERSION_MINOR, AT_PQ_OWN_VERSION_PATCH);
  }
}

bool ATPqLibDynamicLoader::isAvailable() {
  Lock lock(gATPqLibMutex);
  return m_loadState == LOAD_LOADED && m_bound && m_versionState == VERSION_COMPATIBLE;
}

int ATPqLibDynamicLoader::command(const char* name, void* args) {
  Lock lock(gATPqLibMutex);
  if (m_versionState != VERSION_COMPATIBLE || m_command == nullptr) return 1;
  return m_command(name, args);
}

int ATPqLibDynamicLoader::getInstallationName(char** name, int* error) {
  InstallationNameFn fn = m_getInstallationName;
  if (fn == nullptr) {
    *error = 1;
    *name = nullptr;
    return 0;
  }
  return fn(name, error);
}

void ATPqLibDynamicLoader::unload() {
  Lock lock(gATPqLibMutex);
  if (m_handle != nullptr) {
    // The Disconnect goes to this loader directly: at exit the process-wide
    // pointer to it is being released and must not be copied again.
    if (m_command != nullptr) {
      AtapiDisconnectArgs args;
      args.typeName = "AtapiDisconnectArgs";
      command("Disconnect", &args);
    }
    m_getVerMajor = m_getVerMinor = m_getVerPatch = nullptr;
    m_getMinSupportVerMajor = m_getMinSupportVerMinor = m_getMinSupportVerPatch = nullptr;
    m_getInstallationName = nullptr;
    m_command = nullptr;
    ::dlclose(m_handle);
    m_handle = nullptr;
  }
  m_loadState = LOAD_NOT_TRIED;
  m_bound = false;
  m_versionState = VERSION_NOT_CHECKED;
}

}  // namespace vorn
