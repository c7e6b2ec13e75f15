// Thread: the only way the system creates threads. Its constructor and
// destructor keep the count that switches the scoped lock on and off.
#ifndef JUVO_UTIL_INCLUDE_THREAD_H_
#define JUVO_UTIL_INCLUDE_THREAD_H_

#include <atomic>
#include <pthread.h>
#include <string>

// Marks the library's functions that may act on a cancellation request. A
// cancellation unwinds their frames without the address sanitizer clearing
// the frames' guard zones; built without guard zones they leave none behind.
#define JUVO_CANCELLATION_POINT __attribute__((no_sanitize_address))

class Thread {
 public:
  typedef void* (*EntryFunction)(void*);

  Thread();
  // Lowers the count only; a started thread must have ended first.
  virtual ~Thread();
  // Called when a started thread ends while still registered.
  virtual void onCancel();

  void start(const char* name, EntryFunction entry, void* argument, int unused = 0);
  static Thread* self();
  void join();
  void detach();
  void cancel();
  void kill();
  static bool sleep(long seconds, int milliseconds = 0, int microseconds = 0, int nanoseconds = 0);
  static void yield();
  static void enableCancel();
  static void disableCancel();
  static void setThreadsActive(bool active);
  static bool checkThreadSupport();

  const std::string& getName() const { return name; }
  bool isRunning() const { return running; }
  bool isCancelled() const { return cancelled; }
  pthread_t getThreadId() const { return threadId; }

  // Number of Thread objects alive; locking is skipped while it is below 1.
  static std::atomic<int> m_threadsActive;
  static bool m_threadsSupported;
  static bool m_threadSupportKnown;
  static int m_numCpuCoreInUse;

  // Internal: state shared with the start routine.
  std::string name;
  std::atomic<bool> running;
  bool joined;
  pthread_t threadId;
  EntryFunction entry;
  std::atomic<bool> cancelled;
  void* argument;
};

// Binds the process to one CPU (mono) or releases the binding.
void SetMonoProcessor(bool mono);
// Raises or lowers a thread's real-time priority when the configuration allows it.
void changePriority(Thread* thread, int delta);

#endif  // JUVO_UTIL_INCLUDE_THREAD_H_
