// The process's environment: the clock the library reads and sets, the roots
// of its files, and the stand-ins put in place of its process-wide objects
// and hooks. Env::current() answers for the whole process; programs keep the
// system's own (Env::system()). A test installs an EnvWrapper over it that
// overrides only what it replaces and forwards the rest, and removes it
// before the process goes on without it.
#ifndef JUVO_UTIL_INCLUDE_ENV_H_
#define JUVO_UTIL_INCLUDE_ENV_H_

#include <sys/time.h>
#include <sys/timex.h>

#include <ctime>
#include <string>

namespace vorn {

class Env {
 public:
  Env() = default;
  virtual ~Env();
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  // ---- the clock
  // Seconds since the epoch: time(2).
  virtual time_t now();
  // Waits milliseconds on the calling thread (Thread::sleep: a cancellation
  // point; a signal may end it early).
  virtual void sleepMilliseconds(unsigned milliseconds);
  // The local clock as the time service reads, slews and steps it:
  // gettimeofday(2), ntp_adjtime(3) and settimeofday(2), with their results.
  virtual int getTimeOfDay(struct timeval* tv);
  virtual int adjustTime(struct timex* tx);
  virtual int setTimeOfDay(const struct timeval* tv);

  // ---- the file roots
  // The directory of the configuration files, "/etc/morvex/", and the
  // data directory, "/var/morvex/" (each with its closing slash).
  virtual std::string configRoot();
  virtual std::string dataRoot();

  // ---- the stand-ins
  // What stands in the slot named slot (see EnvSlot): null when nothing
  // does, and the library then uses its own.
  virtual void* standIn(const char* slot);

  // The environment of the process: the one installed, else system().
  static Env& current();
  // The system's own environment.
  static Env& system();
  // Installs env for the whole process (null: the system's) and returns the
  // one it replaces. Done before the threads that read it start, or after
  // they end: readers never wait for it.
  static Env* install(Env* env);
};

// Forwards every call to a target environment; a test derives from it and
// overrides only what it replaces.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : m_target(target) {}
  Env& target() const { return m_target; }

  time_t now() override { return m_target.now(); }
  void sleepMilliseconds(unsigned milliseconds) override { m_target.sleepMilliseconds(milliseconds); }
  int getTimeOfDay(struct timeval* tv) override { return m_target.getTimeOfDay(tv); }
  int adjustTime(struct timex* tx) override { return m_target.adjustTime(tx); }
  int setTimeOfDay(const struct timeval* tv) override { return m_target.setTimeOfDay(tv); }
  std::string configRoot() override { return m_target.configRoot(); }
  std::string dataRoot() override { return m_target.dataRoot(); }
  void* standIn(const char* slot) override { return m_target.standIn(slot); }

 private:
  Env& m_target;
};

// A named place for one stand-in of type T, declared once beside what it
// stands in for (an object the process has one of, a maker, a hook). The
// name is the key the environment answers by.
template <typename T>
class EnvSlot {
 public:
  explicit constexpr EnvSlot(const char* name) : m_name(name) {}
  const char* name() const { return m_name; }
  // The stand-in of the current environment; null when there is none.
  T* get() const { return static_cast<T*>(Env::current().standIn(m_name)); }
  // A copy of the stand-in, or fallback when there is none.
  T valueOr(const T& fallback) const {
    const T* standIn = get();
    return standIn != nullptr ? *standIn : fallback;
  }

 private:
  const char* m_name;
};

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_ENV_H_
