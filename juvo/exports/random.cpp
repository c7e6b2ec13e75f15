// The process-wide random-number entry points. A program that links this
// library exports them, so every library loaded into it (the LDAP and UUID
// libraries among them) draws from the one 48-bit generator below instead of
// the C library's own.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <pthread.h>

#include "juvo/util/include/error_util.h"

namespace {

pthread_mutex_t g_randomMutex = PTHREAD_MUTEX_INITIALIZER;
bool g_seeded = false;

[[noreturn]] void throwLockFailure(int err) { VORN_THROW_SYS(err, err, "OS call failed"); }

// Holds the random mutex for one call.
class RandomLock {
 public:
  RandomLock() {
    int err = ::pthread_mutex_lock(&g_randomMutex);
    if (err != 0) throwLockFailure(err);
  }
  ~RandomLock() { ::pthread_mutex_unlock(&g_randomMutex); }
  RandomLock(const RandomLock&) = delete;
  RandomLock& operator=(const RandomLock&) = delete;
};

}  // namespace

// The C library declares these functions as never throwing, so a failure to
// take the mutex (which a statically initialised mutex does not report in
// practice) ends the process instead of unwinding into a C caller.
extern "C" {

long random() noexcept {
  RandomLock hold;
  if (!g_seeded) {
    ::srand48(static_cast<long>(::time(nullptr)));
    g_seeded = true;
  }
  return ::lrand48();
}

int rand() noexcept { return static_cast<int>(random()); }

void srandom(unsigned seed) noexcept {
  RandomLock hold;
  ::srand48(static_cast<long>(seed));
  g_seeded = true;
}

void srand(unsigned seed) noexcept { srandom(seed); }

}  // extern "C"
