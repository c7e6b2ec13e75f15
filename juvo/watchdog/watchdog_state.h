// The handshake between a watchdog's main loop and its checker thread: a
// check is requested, the checker answers with a verdict, and the main loop
// waits for that answer with a time-out that survives jumps of the wall clock.
#ifndef JUVO_WATCHDOG_WATCHDOG_STATE_H_
#define JUVO_WATCHDOG_WATCHDOG_STATE_H_

#include <cstdint>
#include <ctime>

#include "juvo/util/include/mutex.h"
#include "juvo/util/include/thread_annotations.h"

class WatchdogState {
 public:
  // The phases of the handshake.
  enum Phase : int32_t {
    READY_TO_CHECK = 1,  // a check was requested and not yet answered
    DONE_CHECKING = 2,   // no request pending
  };

  // The timed wait reads the environment's wall clock (Env::current().now()).
  WatchdogState();
  virtual ~WatchdogState();
  WatchdogState(const WatchdogState&) = delete;
  WatchdogState& operator=(const WatchdogState&) = delete;

  // Back to DONE_CHECKING with the verdict "running", without waking anyone;
  // a stop request is withdrawn (the checker it was meant for has ended).
  void reset();
  // Checker side: waits without limit until a check is requested. False when
  // a stop was requested instead: the checker must then end.
  bool waitReadyToCheck();
  // Main-loop side: requests a check.
  void setReadyToCheck();
  // Checker side: answers the pending request with its verdict.
  void setDoneChecking(bool running);
  // Main-loop side: waits up to timeout seconds for the answer. True when it
  // came in time; an answer found only once the time has fully elapsed counts
  // as a time-out. A clock that goes back, or forward by more than twice the
  // time-out, restarts the wait with the full time-out.
  bool waitDoneChecking(int64_t timeout);

  // The verdict of the last answered check.
  bool isRunning();
  // Asks the checker to end: its waits return at once, and it must not
  // report a verdict any more.
  void requestStop();
  bool stopRequested();

 private:
  time_t now() const;

  vorn::Mutex m_mutex;  // guards the fields below; its condition serves both directions
  int32_t m_phase GUARDED_BY(m_mutex);
  bool m_running GUARDED_BY(m_mutex);
  bool m_stop GUARDED_BY(m_mutex);
};

#endif  // JUVO_WATCHDOG_WATCHDOG_STATE_H_
