// Threads: the wrapper over POSIX threads, its start routine and the
// process-level scheduling helpers.
#include "juvo/util/include/thread.h"

#include <cerrno>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"

std::atomic<int> Thread::m_threadsActive(0);
bool Thread::m_threadsSupported = false;
bool Thread::m_threadSupportKnown = false;
int Thread::m_numCpuCoreInUse = 1;

// The start routine of every Thread and the thread key's destructor.
extern "C" void* ThreadStart(void* object);
extern "C" void ThreadCancelCleanup(void* object);

namespace {

// Guards changes of Thread::m_threadsActive. Built on first use, so Thread
// objects made by other units' static initialisers find it ready.
vorn::Mutex& threadCountMutex() {
  static vorn::Mutex mutex;
  return mutex;
}

pthread_key_t g_threadKey;
pthread_once_t g_threadKeyOnce = PTHREAD_ONCE_INIT;
bool g_threadKeyCreated = false;

void createThreadKey() { g_threadKeyCreated = ::pthread_key_create(&g_threadKey, ThreadCancelCleanup) == 0; }

// The switch for real-time scheduling: "true", "yes" or "1" in any case.
bool priorityWanted() { return vorn::Props()->getBool(vorn::PN::VORND_USE_THREAD_PRIORITY, false); }

// Owns a thread attribute object for the length of Thread::start.
class ThreadAttr {
 public:
  ThreadAttr() {
    int rc = ::pthread_attr_init(&m_attr);
    if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
  }
  ~ThreadAttr() { ::pthread_attr_destroy(&m_attr); }
  ThreadAttr(const ThreadAttr&) = delete;
  ThreadAttr& operator=(const ThreadAttr&) = delete;
  pthread_attr_t* get() { return &m_attr; }

 private:
  pthread_attr_t m_attr;
};

}  // namespace

// Runs only when a started thread ends while still registered: it was
// cancelled or left its entry function by other means.
extern "C" void ThreadCancelCleanup(void* object) {
  Thread* thread = static_cast<Thread*>(object);
  if (thread == nullptr) return;
  thread->onCancel();
  thread->running = false;
}

extern "C" void* ThreadStart(void* object) {
  Thread* thread = static_cast<Thread*>(object);
  vorn::LoggerPtr logger = vorn::GetLogger("util.thread");
  // The creator stores the id after the thread may already run.
  while (__atomic_load_n(&thread->threadId, __ATOMIC_ACQUIRE) == 0) ::sched_yield();
  ::pthread_once(&g_threadKeyOnce, createThreadKey);
  if (g_threadKeyCreated) ::pthread_setspecific(g_threadKey, thread);
  thread->running = true;
  void* result = thread->entry(thread->argument);
  if (g_threadKeyCreated) ::pthread_setspecific(g_threadKey, nullptr);
  thread->running = false;
  return result;
}

Thread::Thread()
    : running(false), joined(false), threadId(0), entry(nullptr), cancelled(false), argument(nullptr) {
  vorn::Lock guard(threadCountMutex());
  ++m_threadsActive;
}

Thread::~Thread() {
  // The count is at least 1 (this object), so a scoped lock would lock too;
  // the mutex is held directly so that a destructor never acts on a pending
  // cancellation request.
  vorn::Mutex& mutex = threadCountMutex();
  bool locked = true;
  try {
    mutex.lock();
  } catch (const VORNException&) {
    locked = false;  // a destructor cannot report it; the count must still drop
  }
  --m_threadsActive;
  if (!locked) return;
  try {
    mutex.unlock();
  } catch (const VORNException&) {
  }
}

void Thread::onCancel() {}

void Thread::start(const char* threadName, EntryFunction entryFunction, void* arg, int /*unused*/) {
  entry = entryFunction;
  argument = arg;
  if (threadName != nullptr) name = threadName;

  ThreadAttr attr;
  vorn::LoggerPtr logger = vorn::GetLogger("util.thread");

  // The raw text of the key: no default, no expansion; empty when missing.
  std::string stackText = vorn::Props()->getProperty(vorn::PN::VORND_STACKSIZE_CLIENT_THREADS);
  if (!stackText.empty()) {
    long stackSize = std::strtol(stackText.c_str(), nullptr, 10);
    if (stackSize > 0) {
      if (::pthread_attr_setstacksize(attr.get(), static_cast<size_t>(stackSize)) != 0) {
        VORN_LOG(logger, vorn::Logger::DEBUG, "Failed to set the thread stack size, using system default");
      } else {
        VORN_LOG(logger, vorn::Logger::DEBUG, "Set the pthread stack size to %d", static_cast<int>(stackSize));
      }
    }
  }

  // The policy of the attribute object is used only with explicit
  // scheduling (the default inherits the creator's), and first-in-first-out
  // scheduling needs a priority of at least its minimum.
  bool realTime = false;
  if (priorityWanted()) {
    struct sched_param param;
    param.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
    realTime = ::pthread_attr_setinheritsched(attr.get(), PTHREAD_EXPLICIT_SCHED) == 0 &&
               ::pthread_attr_setschedpolicy(attr.get(), SCHED_FIFO) == 0 &&
               ::pthread_attr_setschedparam(attr.get(), &param) == 0;
    if (!realTime) ::pthread_attr_setinheritsched(attr.get(), PTHREAD_INHERIT_SCHED);
  }

  pthread_t id;
  int rc = ::pthread_create(&id, attr.get(), ThreadStart, this);
  if (rc == EPERM && realTime) {
    // Real-time scheduling needs a privilege the process lacks: run the
    // thread with the creator's scheduling instead.
    VORN_LOG(logger, vorn::Logger::DEBUG, "Real-time thread scheduling not permitted, using inherited scheduling");
    ::pthread_attr_setinheritsched(attr.get(), PTHREAD_INHERIT_SCHED);
    rc = ::pthread_create(&id, attr.get(), ThreadStart, this);
  }
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
  __atomic_store_n(&threadId, id, __ATOMIC_RELEASE);
}

Thread* Thread::self() {
  ::pthread_once(&g_threadKeyOnce, createThreadKey);
  if (!g_threadKeyCreated) return nullptr;
  return static_cast<Thread*>(::pthread_getspecific(g_threadKey));
}

void Thread::join() {
  // Never started: there is no thread to wait for.
  if (joined || threadId == 0) return;
  int rc = ::pthread_join(threadId, nullptr);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
  joined = true;
}

void Thread::detach() {
  // Never started, or already joined or detached: nothing to let go.
  if (joined || threadId == 0) return;
  int rc = ::pthread_detach(threadId);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
  joined = true;
}

void Thread::cancel() {
  if (!running) return;
  cancelled = true;
  int rc = ::pthread_cancel(threadId);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
}

void Thread::kill() {
  cancel();
  join();
}

JUVO_CANCELLATION_POINT bool Thread::sleep(long seconds, int milliseconds, int microseconds, int nanoseconds) {
  ::pthread_testcancel();
  struct timespec interval;
  interval.tv_sec = seconds;
  interval.tv_nsec = milliseconds * 1000000L + microseconds * 1000L + nanoseconds;
  bool whole = true;
  if (::nanosleep(&interval, nullptr) != 0) {
    int err = errno;
    if (err != EINTR) VORN_THROW_SYS(-1, err, "OS call failed");
    whole = false;
  }
  ::pthread_testcancel();
  return whole;
}

JUVO_CANCELLATION_POINT void Thread::yield() {
  ::pthread_testcancel();
  if (::sched_yield() != 0) {
    int err = errno;
    VORN_THROW_SYS(err, err, "OS call failed");
  }
}

JUVO_CANCELLATION_POINT void Thread::enableCancel() {
  int previous;
  int rc = ::pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
  ::pthread_testcancel();
}

void Thread::disableCancel() {
  int previous;
  int rc = ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
  if (rc != 0) VORN_THROW_SYS(rc, rc, "OS call failed");
}

void Thread::setThreadsActive(bool active) {
  vorn::Lock guard(threadCountMutex());
  if (active)
    ++m_threadsActive;
  else
    m_threadsActive = 0;
}

bool Thread::checkThreadSupport() {
  // The threads functions are part of the C library this system links
  // against, so the answer is always yes; it is decided once, thread-safely.
  static const bool decided = [] {
    m_threadsSupported = true;
    m_threadSupportKnown = true;
    return true;
  }();
  (void)decided;
  return m_threadsSupported;
}

void SetMonoProcessor(bool mono) {
  vorn::LoggerPtr logger = vorn::GetLogger("util.thread");
  const int maskCpus = 4096;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  Thread::m_numCpuCoreInUse = mono ? 1 : static_cast<int>(online);

  cpu_set_t* mask = CPU_ALLOC(maskCpus);
  const size_t maskSize = CPU_ALLOC_SIZE(maskCpus);
  int rc = -1;
  int err = ENOMEM;
  if (mask != nullptr) {
    CPU_ZERO_S(maskSize, mask);
    if (mono) {
      CPU_SET_S(0, maskSize, mask);
    } else {
      for (int cpu = 0; cpu < maskCpus; ++cpu) CPU_SET_S(cpu, maskSize, mask);
    }
    rc = ::sched_setaffinity(0, maskSize, mask);
    err = errno;
    CPU_FREE(mask);
  }
  if (rc != 0) {
    char buf[256];
    const char* text = ::strerror_r(err, buf, sizeof buf);
    if (mono) {
      VORN_LOG(logger, vorn::Logger::ERROR, "Unable to bind to processor 0: %s\n", text);
      VORN_LOG(logger, vorn::Logger::WARN, "Continuing without setting processor affinity");
      Thread::m_numCpuCoreInUse = static_cast<int>(online);
    } else {
      VORN_LOG(logger, vorn::Logger::WARN, "Unable to release binding to processor: %s", text);
    }
  }
  VORN_LOG(logger, vorn::Logger::DEBUG, "kelvard will use %d CPU core(s)", Thread::m_numCpuCoreInUse);
}

void changePriority(Thread* thread, int delta) {
  if (!priorityWanted()) return;
  vorn::LoggerPtr logger = vorn::GetLogger("util.thread");
  int policy;
  struct sched_param param;
  int rc = ::pthread_getschedparam(thread->threadId, &policy, &param);
  if (rc != 0) {
    VORN_LOG(logger, vorn::Logger::DEBUG, "Can't determine previous thread priority: %d", rc);
    return;
  }
  param.sched_priority += delta;
  const char* word = delta > 0 ? "Increase" : "Decrease";
  rc = ::pthread_setschedparam(thread->threadId, SCHED_FIFO, &param);
  if (rc != 0) {
    VORN_LOG(logger, vorn::Logger::DEBUG, "%s thread priority failed: %d", word, rc);
  } else {
    VORN_LOG(logger, vorn::Logger::DEBUG, "%s thread priority to %d", word, param.sched_priority);
  }
}
