// The watchdog handshake: one recursive mutex whose condition variable wakes
// the checker for a request and the main loop for the answer.
#include "juvo/watchdog/watchdog_state.h"

#include "juvo/util/include/env.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"

namespace {

const char* const LOGGER_NAME = "watchdog.state";

}  // namespace

WatchdogState::WatchdogState() : m_phase(DONE_CHECKING), m_running(true), m_stop(false) {}

WatchdogState::~WatchdogState() {}

time_t WatchdogState::now() const { return vorn::Env::current().now(); }

void WatchdogState::reset() {
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  vorn::Lock lock(m_mutex);
  VORN_LOG(logger, vorn::Logger::TRACE, "Resetting state...");
  m_phase = DONE_CHECKING;
  m_running = true;
  m_stop = false;
  VORN_LOG(logger, vorn::Logger::TRACE, "Finished resetting state");
}

bool WatchdogState::waitReadyToCheck() {
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  vorn::Lock lock(m_mutex);
  VORN_LOG(logger, vorn::Logger::TRACE, "Waiting for next checking to be ready...");
  while (m_phase != READY_TO_CHECK && !m_stop) lock.wait(nullptr);
  if (m_stop) return false;
  VORN_LOG(logger, vorn::Logger::TRACE, "Next checking is ready");
  return true;
}

void WatchdogState::setReadyToCheck() {
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  vorn::Lock lock(m_mutex);
  VORN_LOG(logger, vorn::Logger::TRACE, "Signalling that checking is ready...");
  m_phase = READY_TO_CHECK;
  lock.signalAll();
  VORN_LOG(logger, vorn::Logger::TRACE, "Signalled that checking is ready");
}

void WatchdogState::setDoneChecking(bool running) {
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  vorn::Lock lock(m_mutex);
  VORN_LOG(logger, vorn::Logger::TRACE, "Signalling that checking is done...");
  m_phase = DONE_CHECKING;
  m_running = running;
  lock.signalAll();
  VORN_LOG(logger, vorn::Logger::TRACE, "Signalled that checking is done");
}

bool WatchdogState::waitDoneChecking(int64_t timeout) {
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  vorn::Lock lock(m_mutex);
  VORN_LOG(logger, vorn::Logger::TRACE, "Waiting for checking to be done...");
  time_t start = now();
  struct timespec deadline = {static_cast<time_t>(start + timeout), 0};
  while (m_phase != DONE_CHECKING) {
    lock.wait(&deadline);
    const time_t current = now();
    const int64_t elapsed = static_cast<int64_t>(current) - start;
    if (elapsed < 0 || elapsed > 2 * timeout) {
      // The wall clock jumped: the wait starts again from the new time.
      start = current;
      deadline.tv_sec = static_cast<time_t>(start + timeout);
      continue;
    }
    if (timeout - elapsed > 0) continue;
    VORN_LOG(logger, vorn::Logger::TRACE, "Checking is timed out (timeout=%ld)", static_cast<long>(timeout));
    return false;
  }
  VORN_LOG(logger, vorn::Logger::TRACE, "Checking is done in %ld seconds", static_cast<long>(now() - start));
  return true;
}

bool WatchdogState::isRunning() {
  vorn::Lock lock(m_mutex);
  return m_running;
}

void WatchdogState::requestStop() {
  vorn::Lock lock(m_mutex);
  m_stop = true;
  lock.signalAll();
}

bool WatchdogState::stopRequested() {
  vorn::Lock lock(m_mutex);
  return m_stop;
}
