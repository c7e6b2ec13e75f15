// The audit collector's client library, loaded at run time: found at its fixed
// path, its entry points bound by name, its version checked against ours, and
// every call into it serialised. The argument records of its command entry
// point are laid out as the library expects them.
#ifndef JUVO_AUDIT_TRAIL_AUDIT_TRAIL_PQ_LIBLOADER_H_
#define JUVO_AUDIT_TRAIL_AUDIT_TRAIL_PQ_LIBLOADER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/time.h>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/mutex.h"

// Where the audit product installs its client library.
extern const char* const AT_PQ_LIB_DIR;      // "/usr/share/morvex/"
extern const char* const AT_PQ_LIB_ARCH;     // "lib64"
extern const char* const AT_PQ_LIB_NAME;     // "/libatpq.so"

// Our own version as the library sees it (1.0.0), in the encoding
// major * 100 + minor * 10 + patch.
const unsigned AT_PQ_OWN_VERSION_MAJOR = 1;
const unsigned AT_PQ_OWN_VERSION_MINOR = 0;
const unsigned AT_PQ_OWN_VERSION_PATCH = 0;
const unsigned AT_PQ_OWN_VERSION = 100;

// Argument records of AtapiCommand. Each begins with a pointer to its own type
// name. The layout is fixed for x86-64 (natural alignment, little-endian).
struct AtapiParamEntry {
  int32_t type;        // the ATParamType number
  int32_t padding;
  const void* value;   // the stored value, null when there is none
};

struct AtapiSendArgs {
  const char* typeName;               // "AtapiSendArgs"
  const char* productName;
  const char* categoryName;
  int32_t eventId;
  int32_t padding1;
  const struct timeval* eventTime;    // never null
  const char* machineName;            // never null
  const char* userName;
  const char* userSid;                // always null
  const char* sessionId;              // may be null
  uint64_t processId;
  int32_t paramCount;
  int32_t padding2;
  AtapiParamEntry* params;
  int32_t atapiErrno;                 // 0 before the call, the library's error after it
  int32_t padding3;
};

struct AtapiConnectArgs {
  const char* typeName;  // "AtapiConnectArgs"
  int32_t atapiErrno;
  int32_t padding;
};

struct AtapiDisconnectArgs {
  const char* typeName;  // "AtapiDisconnectArgs"
};

namespace vorn {

class ATPqLibDynamicLoader {
 public:
  // Load states.
  enum {
    LOAD_NOT_TRIED = 0,
    LOAD_NO_FILE = 1,   // the file does not exist: not tried again in this process
    LOAD_LOADED = 2,
    LOAD_FAILED = 3     // dlopen failed: tried again at the next use
  };
  // Version states.
  enum { VERSION_NOT_CHECKED = 0, VERSION_COMPATIBLE = 1, VERSION_INCOMPATIBLE = 2 };

  typedef unsigned (*VersionFn)();
  typedef int (*InstallationNameFn)(char** name, int* error);
  typedef int (*CommandFn)(const char* command, void* args);

  // Every field zero or null.
  ATPqLibDynamicLoader();
  // Unloads the library (a Disconnect first when it is in use).
  ~ATPqLibDynamicLoader();
  ATPqLibDynamicLoader(const ATPqLibDynamicLoader&) = delete;
  ATPqLibDynamicLoader& operator=(const ATPqLibDynamicLoader&) = delete;

  // The process-wide loader, created on first use and made ready as far as
  // possible: loaded, bound and version-checked.
  static boost::shared_ptr<ATPqLibDynamicLoader> getInstance();

  // Loaded, bound and compatible.
  bool isAvailable();
  // AtapiCommand(name, args) when the library is compatible, else 1 without
  // calling it. Calls never overlap.
  int command(const char* name, void* args);
  // AtapiGetInstallationName when the library has it; otherwise *error = 1,
  // *name = null and 0. *name, when set, is freed by the caller with free.
  // Takes no lock.
  int getInstallationName(char** name, int* error);
  // The library's version / the oldest caller version it accepts, encoded;
  // 0 when not bound. The three parts are kept in the loader.
  unsigned getVersion();
  unsigned getMinSupportVersion();
  // Releases the library; every state returns to zero, so the next use tries
  // again.
  void unload();

  // The library path: AT_PQ_LIB_DIR + AT_PQ_LIB_ARCH + AT_PQ_LIB_NAME.
  static std::string libraryPath();

  int loadState() const { return m_loadState; }
  bool isBound() const { return m_bound; }
  int versionState() const { return m_versionState; }

  // Guards gATPqLibLoader, every loader field and every library call except
  // the installation-name query. Recursive: unload issues its Disconnect
  // through command while holding it.
  // The loader fields stay unmarked: the state accessors below and the
  // installation-name query read them without the lock.
  static Mutex gATPqLibMutex;
  static boost::shared_ptr<ATPqLibDynamicLoader> gATPqLibLoader GUARDED_BY(gATPqLibMutex);

 private:
  void loadLibrary() REQUIRES(gATPqLibMutex);
  void bindSymbols() REQUIRES(gATPqLibMutex);
  void checkVersion() REQUIRES(gATPqLibMutex);

  int m_loadState;
  bool m_bound;  // the six version entry points and AtapiCommand were found
  int m_versionState;
  void* m_handle;
  VersionFn m_getVerMajor;
  VersionFn m_getVerMinor;
  VersionFn m_getVerPatch;
  VersionFn m_getMinSupportVerMajor;
  VersionFn m_getMinSupportVerMinor;
  VersionFn m_getMinSupportVerPatch;
  InstallationNameFn m_getInstallationName;  // may be missing
  CommandFn m_command;
  unsigned m_verMajor;
  unsigned m_verMinor;
  unsigned m_verPatch;
  unsigned m_minSupportVerMajor;
  unsigned m_minSupportVerMinor;
  unsigned m_minSupportVerPatch;
};

}  // namespace vorn

#endif  // JUVO_AUDIT_TRAIL_AUDIT_TRAIL_PQ_LIBLOADER_H_
