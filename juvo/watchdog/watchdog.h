// The generic watchdog of one daemon process: a main loop that has a checker
// thread probe the daemon with doubling time-outs and retries, and restarts or
// stops the daemon (through a subclass) when it fails or a marker file asks.
#ifndef JUVO_WATCHDOG_WATCHDOG_H_
#define JUVO_WATCHDOG_WATCHDOG_H_

#include <cstdint>
#include <ctime>

#include "juvo/util/include/mutex.h"
#include "juvo/watchdog/watchdog_state.h"

class Thread;
class Watchdog;

// The checker thread's entry; its argument is the Watchdog. Answers null.
void* checkThread(void* watchdog);

class Watchdog {
 public:
  // Times in seconds. maxTimeout 0 or less: the doubled time-out has no cap.
  // retryMax further checks follow a failed one before the daemon counts as
  // dead. The marker paths (each may be null) are not copied: they must stay
  // valid as long as the watchdog.
  Watchdog(int64_t checkTimeout, int64_t checkFrequency, int64_t maxTimeout, uint32_t retryMax,
           const char* restartFile, const char* restartExpireFile, const char* stopFile);
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Restarts the daemon; planned is true when a restart marker was found,
  // false when the daemon failed its checks.
  virtual void restart(bool planned) = 0;
  // The planned stop.
  virtual void stop() = 0;
  // Called just before restart when the restart-with-expiry marker was found.
  virtual void expireCache() = 0;
  // While true, the marker tests answer false and leave the files alone.
  virtual bool ignoreMarkerFileForNow();
  // Stops and releases the checker and the shared state. A subclass whose
  // probe uses its own members calls cleanupThread in its own destructor, so
  // that no probe runs on a half-destroyed object.
  virtual ~Watchdog();
  // The probe, run on the checker thread: true when the daemon is alive. The
  // checker may be stopped (cancelled) inside it when its answer comes late.
  virtual bool checkRunning() = 0;

  // The main loop; returns only by an exception (of the base library or of
  // the subclass's operations).
  void run();
  // One check with the given time-out: true only when the checker answered
  // in time that the daemon runs.
  bool check(int64_t timeout);
  // One cycle of checks with retries: true when the daemon answered alive.
  bool checkDaemon();

  // Start, replace and release the checker thread (and the shared state).
  void setupThread();
  void resetThread();
  void cleanupThread();

  bool isPlannedStop();
  bool isPlannedRestart();
  bool isPlannedRestartAndExpire();
  // True when path names a valid marker file, which is then removed; an
  // invalid one is reported and left in place.
  bool checkAndDeleteMarkerFile(const char* path);

  // The time-out of the check with retry number retry (0 for the first).
  int64_t checkTimeoutFor(uint32_t retry) const;

  friend void* checkThread(void* watchdog);

 protected:
  // Wall-clock seconds when the object was constructed.
  time_t startTime() const { return m_startTime; }
  // The mutex that the checker holds while it reports a verdict.
  vorn::Mutex& watchdogMutex() { return m_mutex; }

 private:
  // Stops the current checker, wherever it is, and deletes it. The caller
  // must make sure no one else stops it at the same time.
  void stopChecker();
  void startChecker();
  // The checker's side of one request: waits for it, probes, and reports the
  // verdict unless it was stopped meanwhile. False when the checker must end
  // (a stop request, or the daemon found not running).
  bool answerOneRequest(WatchdogState* state);

  WatchdogState* m_state;  // shared with the checker; null outside setupThread..cleanupThread
  Thread* m_thread;        // the current checker; null when none
  const int64_t m_checkTimeout;
  const int64_t m_checkFrequency;
  const int64_t m_maxTimeout;
  const uint32_t m_retryMax;
  const char* m_flag_file_restart;
  const char* m_flag_file_restart_expire;
  const char* m_flag_file_stop;
  const time_t m_startTime;
  // Makes the checker's report of a verdict and the stopping of the checker
  // exclude each other.
  vorn::Mutex m_mutex;
};

#endif  // JUVO_WATCHDOG_WATCHDOG_H_
