// The watchdog's main loop, its retry policy, the life of the checker thread
// and the marker files.
#include "juvo/watchdog/watchdog.h"

#include <cstdio>
#include <exception>
#include <unistd.h>

#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/secure_open.h"
#include "juvo/util/include/thread.h"

namespace {

const char* const LOGGER_NAME = "watchdog.base";

// The result codes of the trusted opening that the marker test tells apart.
enum MarkerStatus { MARKER_VALID = 0, MARKER_MISSING = 1 };

}  // namespace

Watchdog::Watchdog(int64_t checkTimeout, int64_t checkFrequency, int64_t maxTimeout, uint32_t retryMax,
                   const char* restartFile, const char* restartExpireFile, const char* stopFile)
    : m_state(nullptr),
      m_thread(nullptr),
      m_checkTimeout(checkTimeout),
      m_checkFrequency(checkFrequency),
      m_maxTimeout(maxTimeout),
      m_retryMax(retryMax),
      m_flag_file_restart(restartFile),
      m_flag_file_restart_expire(restartExpireFile),
      m_flag_file_stop(stopFile),
      m_startTime(::time(nullptr)) {}

Watchdog::~Watchdog() {
  try {
    cleanupThread();
  } catch (const std::exception& e) {
    vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
    VORN_LOG(logger, vorn::Logger::ERROR, "%s", e.what());
  }
}

bool Watchdog::ignoreMarkerFileForNow() { return false; }

void Watchdog::run() {
  setupThread();
  for (;;) {
    const bool stopFound = isPlannedStop();
    const bool restartFound = isPlannedRestart();
    const bool expireFound = isPlannedRestartAndExpire();
    const bool planned = restartFound || expireFound;
    const bool toRestart = planned || !checkDaemon();
    if (stopFound) {
      stop();
    } else if (toRestart) {
      if (expireFound) expireCache();
      restart(planned);
      resetThread();
    } else {
      Thread::sleep(static_cast<long>(m_checkFrequency), 0, 0, 0);
    }
  }
}

bool Watchdog::check(int64_t timeout) {
  m_state->setReadyToCheck();
  return m_state->waitDoneChecking(timeout) && m_state->isRunning();
}

int64_t Watchdog::checkTimeoutFor(uint32_t retry) const {
  int64_t timeout = -1;
  // A shift that overflows (or of a negative value) gives a negative result.
  if (m_checkTimeout >= 0 && retry < 63) {
    const uint64_t shifted = static_cast<uint64_t>(m_checkTimeout) << retry;
    if ((shifted >> retry) == static_cast<uint64_t>(m_checkTimeout)) timeout = static_cast<int64_t>(shifted);
  }
  if (timeout < 0) timeout = 1;
  if (m_maxTimeout > 0 && timeout > m_maxTimeout) timeout = m_maxTimeout;
  return timeout;
}

bool Watchdog::checkDaemon() {
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  uint32_t retry = 0;
  do {
    const int64_t timeout = checkTimeoutFor(retry);
    VORN_LOG(logger, vorn::Logger::DEBUG, "Start checking if daemon is running (retry=%u timeout=%ld)...", retry,
             static_cast<long>(timeout));
    if (check(timeout)) {
      if (retry > 0)
        VORN_LOG(logger, vorn::Logger::INFO, "Found the running daemon (after %u retries)", retry);
      else
        VORN_LOG(logger, vorn::Logger::DEBUG, "Found the running daemon");
      return true;
    }
    if (retry < m_retryMax)
      resetThread();
    else
      cleanupThread();
    ++retry;
  } while (retry <= m_retryMax);
  VORN_LOG(logger, vorn::Logger::ERROR, "Failed to find the running daemon (after %u retries)", m_retryMax);
  return false;
}

void Watchdog::startChecker() {
  m_thread = new Thread();
  try {
    m_thread->start("checkThread", checkThread, this, 50);
  } catch (...) {
    delete m_thread;
    m_thread = nullptr;
    throw;
  }
}

void Watchdog::setupThread() {
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  VORN_LOG(logger, vorn::Logger::DEBUG, "Setting up thread...");
  m_state = new WatchdogState();
  startChecker();
  VORN_LOG(logger, vorn::Logger::DEBUG, "Finished setting up thread");
}

void Watchdog::stopChecker() {
  // The checker may be in the probe (cancelled there), waiting for a request
  // or waiting for the watchdog mutex; the stop request ends the latter two,
  // and it never reports a verdict once the request is seen under the mutex.
  {
    vorn::Lock lock(m_mutex);
    vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
    VORN_LOG(logger, vorn::Logger::DEBUG, "Killing thread...");
    if (m_state != nullptr) m_state->requestStop();
    m_thread->cancel();
  }
  // Joined outside the mutex: a checker waiting for it must be able to take
  // it, see the request and end.
  m_thread->join();
  delete m_thread;
  m_thread = nullptr;
}

void Watchdog::resetThread() {
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  VORN_LOG(logger, vorn::Logger::DEBUG, "Resetting thread...");
  if (m_thread != nullptr) stopChecker();
  // After a cycle that released everything the state is made anew.
  if (m_state == nullptr)
    m_state = new WatchdogState();
  else
    m_state->reset();
  startChecker();
  VORN_LOG(logger, vorn::Logger::DEBUG, "Finished resetting thread");
}

void Watchdog::cleanupThread() {
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  VORN_LOG(logger, vorn::Logger::DEBUG, "Cleaning up thread...");
  if (m_thread != nullptr) stopChecker();
  delete m_state;
  m_state = nullptr;
  VORN_LOG(logger, vorn::Logger::DEBUG, "Finished cleaning up thread");
}

bool Watchdog::isPlannedStop() { return checkAndDeleteMarkerFile(m_flag_file_stop); }

bool Watchdog::isPlannedRestart() { return checkAndDeleteMarkerFile(m_flag_file_restart); }

bool Watchdog::isPlannedRestartAndExpire() { return checkAndDeleteMarkerFile(m_flag_file_restart_expire); }

bool Watchdog::checkAndDeleteMarkerFile(const char* path) {
  if (path == nullptr || ignoreMarkerFileForNow()) return false;
  int status = 0;
  const int fd = SecureOpenForReading(path, &status);
  if (fd >= 0) ::close(fd);
  if (status == MARKER_VALID) {
    ::unlink(path);
    return true;
  }
  if (status != MARKER_MISSING) {
    vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
    VORN_LOG(logger, vorn::Logger::INFO, "Found invalid marker file %s (status=%d), leave it for analysis.", path,
             status);
  }
  return false;
}

JUVO_CANCELLATION_POINT bool Watchdog::answerOneRequest(WatchdogState* state) {
  if (!state->waitReadyToCheck()) return false;
  bool running = false;
  try {
    running = checkRunning();
  } catch (const std::exception& e) {
    // A probe that fails counts as a daemon found not running.
    vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
    VORN_LOG(logger, vorn::Logger::ERROR, "%s", e.what());
  }
  vorn::Lock lock(m_mutex);
  if (state->stopRequested()) return false;
  state->setDoneChecking(running);
  return running;
}

JUVO_CANCELLATION_POINT void* checkThread(void* argument) {
  Watchdog* watchdog = static_cast<Watchdog*>(argument);
  WatchdogState* state = watchdog->m_state;
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  VORN_LOG(logger, vorn::Logger::DEBUG, "Thread starts to check if daemon is running");
  while (watchdog->answerOneRequest(state)) {
  }
  VORN_LOG(logger, vorn::Logger::DEBUG, "Daemon not running. Thread is about to exit");
  return nullptr;
}
