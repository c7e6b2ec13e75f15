// The NIS watchdog: probes one process of the NIS server daemon with the
// null procedure of the NIS protocol and, when it stops answering, aborts it
// and has the NIS flush tool start a fresh daemon.
#ifndef WARDLE_WARDLEDOG_H_
#define WARDLE_WARDLEDOG_H_

#include <cstdint>
#include <string>

#include "juvo/watchdog/watchdog.h"

// The lock file that makes this watchdog the only one on the host.
extern const char* const WARDLE_LOCKFILE;  // "/var/run/wardle.lock"
// Descriptor of the open lock file; -1 while none is open.
extern int lockfd;
// The daemon's process id as read from the command line.
extern int32_t gNivaroPid;

// The null call of the NIS server (program 100004, version 2, procedure 0)
// at host: the ONC RPC client status, 0 on success.
int RpcPingYP(std::string host);

class Wardledog : public Watchdog {
 public:
  // startTimeOfDaemon is the daemon's start time (in clock ticks since boot)
  // when it was noted, 0 when it could not be read: the daemon is signalled
  // only while the process behind its pid has that start time.
  Wardledog(int64_t checkTimeout, int64_t checkFrequency, int64_t deathTimeout, int64_t maxTimeout,
            uint32_t retryMax, int64_t startupDelay, int32_t daemonPid, unsigned long long startTimeOfDaemon,
            const std::string& address);
  ~Wardledog() override;

  // Aborts the daemon (waiting up to the death time-out for it to end),
  // releases the lock file, starts the flush tool and ends the process with
  // status 0. Never returns.
  void restart(bool planned) override;
  // Never called (no marker files): ends the process with status 1.
  void stop() override;
  void expireCache() override;
  bool checkRunning() override;

 private:
  // True while the process behind the daemon pid is the one noted at start.
  bool isSameDaemon() const;

  const int64_t m_deathTimeout;
  char* m_flushCommand[3];  // the flush tool's path, "-r", null
  const int32_t m_daemonPid;
  const std::string m_daemonAddress;
  const int64_t m_startupGrace;  // "nisd.startup.delay" + 1
  const unsigned long long m_daemonStartTime;
};

#endif  // WARDLE_WARDLEDOG_H_
