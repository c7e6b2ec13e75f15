// The thin layer between the base library and the operating system: daemon
// lock files, process spawning with descriptor remapping and a time-out,
// small system-call wrappers, the program name, the product's private
// temporary directory and the 64-bit integer with decimal text conversion.
// (The process-wide random-number entry points live in the exports library.)
#ifndef JUVO_UTIL_INCLUDE_OSPORT_H_
#define JUVO_UTIL_INCLUDE_OSPORT_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <sys/select.h>
#include <sys/types.h>
#include <signal.h>
#include <time.h>

#include "juvo/util/include/tempdir.h"

// ---- Lock files --------------------------------------------------------------
// A daemon holds a write record lock on its lock file while it runs; others
// probe it. A holder value above 0 is the process id of the process holding
// the lock; 0 means nobody held it and the caller now does; -1 means an error,
// the lock state was not determined.

// ZavLockMode with mode 0.
int ZavLock(const char* path, int* holder);

// Opens (or creates, mode 0700) the lock file at path and tries its lock.
// An entry at path that is not a regular file is removed first. When mode is
// not 0 the file's mode is set to it. Returns the open descriptor (the caller
// keeps it open as long as it holds the lock) and sets *holder as above; -1
// when the file could not be opened, *holder then -1.
int ZavLockMode(const char* path, int* holder, mode_t mode);

// Tries a write record lock on the whole file without waiting: 0 when taken,
// the holder's process id when busy (0 if it was released in between), -1 on
// any other error.
int ZavLock(int fd);

// Releases the whole-file record lock: 0, or -1 as ZavLock(int). The file is
// neither closed nor removed.
int ZavUnlock(int fd);

// ---- Processes ---------------------------------------------------------------

// Called in the child just before the program is executed.
typedef void (*SpawnPreExecHook)();

// Starts path with argv.
//   mode 0: fork and wait for the child (timeout -1: without limit, else
//           about timeout seconds, polling every 0.5 s); returns the wait
//           status, or -1 with errno (ETIMEDOUT when the time ran out: the
//           child is sent SIGTERM when killOnTimeout and is reaped later by
//           ReapChildren).
//   mode 2: no fork, the calling process itself is replaced by the program.
//   other:  fork and return the child's process id (or -1) at once.
// count > 0: fds[i] (a descriptor of the caller) becomes the child's
// descriptor i for i below count, a negative entry leaves i closed, every
// other descriptor is closed. count 0: the child keeps descriptors 0 to 2
// only. useEnv: execute with envp (an empty environment when null) instead
// of the current environment. A path that is not executable fails with -1
// before anything starts; a failed exec ends the child with status -errno.
int SpawnProcessWithEnv(int mode, int count, int* fds, const char* path, char* const argv[], int timeout,
                        bool killOnTimeout, bool useEnv, SpawnPreExecHook preExec, char* const envp[]);
// SpawnProcessWithEnv with no environment list.
int spawnfv(int mode, int count, int* fds, const char* path, char* const argv[], int timeout, bool killOnTimeout,
            bool useEnv, SpawnPreExecHook preExec);
// spawnfv without hook.
int SpawnProcessTimed(int mode, int count, int* fds, const char* path, char* const argv[], int timeout,
                      bool killOnTimeout, bool useEnv);
// Waits without limit, no kill, current environment.
int SpawnProcess(int mode, int count, int* fds, const char* path, char* const argv[]);

// Collects, without blocking, the children started without waiting (or given
// up after a time-out) that have ended or stopped, and forgets them.
void ReapChildren();

// ---- Wrappers ----------------------------------------------------------------

typedef void (*SignalHandler)(int);

// Installs handler with an empty signal mask and no flags; returns the
// previous handler, or SIG_ERR when the system refuses.
SignalHandler SetSignalHandler(int signal, SignalHandler handler);

// setfsuid / setfsgid as the system does them: the previous id.
int SetFsUid(uid_t uid);
int SetFsGid(gid_t gid);
// The current file-system user or group id (left unchanged).
uid_t currentFsUid();
gid_t currentFsGid();

// The system's text for error, copied into buffer (length bytes) and always
// terminated. Returns 0.
int ErrnoTextBuffer(int error, char* buffer, size_t length);
// The system's text for error as a string.
std::string ErrnoText(int error);

// ctime_r: buffer must hold at least 26 bytes. Returns buffer, or null.
char* FormatCTime(const time_t* when, char* buffer);

// pselect; *error is 0, or the error number when the result is negative.
int PSelect(int count, fd_set* readSet, fd_set* writeSet, fd_set* errorSet, const struct timespec* timeout,
            const sigset_t* mask, int* error);

// The longest login name the system records (32).
int GetMaxLoginNameLength();

// Makes sure the process's short program name is set: when the C library
// left it empty, it is taken from "/proc/self/stat", else "unknown".
// Throws vorn::SystemException when its mutex cannot be taken.
void InitProgramName();

// ---- Private temporary directory -----------------------------------------------

// GetOlvantiTempDir, GetOlvantiTempDirForEuid and makeDirPath: the plain-C
// unit juvo/util/include/tempdir.h, included above.

// ---- Int64 -------------------------------------------------------------------

// A signed 64-bit integer with decimal text conversion.
class Int64 {
 public:
  Int64() { m_val = 0; }
  // An optional leading "-", then every further character counts as a digit
  // (its code minus that of "0"); nothing is validated; "" gives 0.
  Int64(const std::string& text);  // NOLINT: converting by design
  Int64(int v) { m_val = v; }                                   // NOLINT
  Int64(unsigned v) { m_val = v; }                              // NOLINT
  Int64(long v) { m_val = v; }                                  // NOLINT
  Int64(unsigned long v) { m_val = static_cast<int64_t>(v); }   // NOLINT
  Int64(long long v) { m_val = v; }                             // NOLINT
  Int64(unsigned long long v) { m_val = static_cast<int64_t>(v); }  // NOLINT
  Int64(const Int64& other) { m_val = other.m_val; }
  Int64& operator=(const Int64& other) {
    m_val = other.m_val;
    return *this;
  }

  int64_t value() const { return m_val; }
  long long toLongLong() const { return m_val; }
  // Decimal text: "0" for zero, a leading "-" for negative values.
  std::string toString() const;
  operator std::string() const { return toString(); }

  static const Int64 ZERO;
  static const Int64 MAXINT64;  // 9223372036854775807

  friend bool operator<(const Int64& a, const Int64& b) { return a.m_val < b.m_val; }
  friend bool operator>(const Int64& a, const Int64& b) { return a.m_val > b.m_val; }
  friend bool operator<=(const Int64& a, const Int64& b) { return a.m_val <= b.m_val; }
  friend bool operator>=(const Int64& a, const Int64& b) { return a.m_val >= b.m_val; }
  friend bool operator==(const Int64& a, const Int64& b) { return a.m_val == b.m_val; }
  friend bool operator!=(const Int64& a, const Int64& b) { return a.m_val != b.m_val; }
  // Two's-complement arithmetic: overflow wraps.
  friend Int64 operator+(const Int64& a, const Int64& b) { return fromBits(a.bits() + b.bits()); }
  friend Int64 operator-(const Int64& a, const Int64& b) { return fromBits(a.bits() - b.bits()); }
  friend Int64 operator*(const Int64& a, const Int64& b) { return fromBits(a.bits() * b.bits()); }
  friend Int64 operator/(const Int64& a, const Int64& b) { return Int64(static_cast<long long>(a.m_val / b.m_val)); }

 private:
  uint64_t bits() const { return static_cast<uint64_t>(m_val); }
  static Int64 fromBits(uint64_t b) { return Int64(static_cast<unsigned long long>(b)); }

  union {
    int64_t m_val;
    unsigned char m_bytes[8];
  };
};

// Writes the decimal text of v.
std::ostream& operator<<(std::ostream& out, const Int64& v);

#endif  // JUVO_UTIL_INCLUDE_OSPORT_H_
