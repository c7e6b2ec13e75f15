// The system's environment and the process's choice of one.
#include "juvo/util/include/env.h"

#include <sys/time.h>
#include <sys/timex.h>
#include <time.h>

#include <atomic>

#include "juvo/util/include/thread.h"

namespace vorn {

namespace {

const char* const CONFIG_ROOT = "/etc/morvex/";
const char* const DATA_ROOT = "/var/morvex/";

std::atomic<Env*> g_installed(nullptr);

}  // namespace

Env::~Env() {}

time_t Env::now() { return ::time(nullptr); }

void Env::sleepMilliseconds(unsigned milliseconds) {
  Thread::sleep(static_cast<long>(milliseconds / 1000), static_cast<int>(milliseconds % 1000));
}

int Env::getTimeOfDay(struct timeval* tv) { return ::gettimeofday(tv, nullptr); }

int Env::adjustTime(struct timex* tx) { return ::ntp_adjtime(tx); }

int Env::setTimeOfDay(const struct timeval* tv) { return ::settimeofday(tv, nullptr); }

std::string Env::configRoot() { return CONFIG_ROOT; }

std::string Env::dataRoot() { return DATA_ROOT; }

void* Env::standIn(const char*) { return nullptr; }

Env& Env::system() {
  static Env* const s = new Env();  // never destroyed: read until the process ends
  return *s;
}

Env& Env::current() {
  Env* env = g_installed.load(std::memory_order_acquire);
  return env != nullptr ? *env : system();
}

Env* Env::install(Env* env) {
  Env* previous = g_installed.exchange(env, std::memory_order_acq_rel);
  return previous != nullptr ? previous : &system();
}

}  // namespace vorn
