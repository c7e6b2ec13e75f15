// The process-wide no-cache switch. Logs on "base.nocachemode".
//
// Lock order: a GUID index's store mutex before m_mutex (the indexes call set
// and isSet with their lock held); m_mutex before the configuration store's
// own lock (reset reads the configuration while holding m_mutex).
#include "juvo/base/include/nocachemode.h"

#include "juvo/lumo/names.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"

namespace vorn {

namespace {

const char* const LOGGER_NAME = "base.nocachemode";

// Looked up at every log site: the switch is destroyed at exit, after the
// logger table may be gone, and a lookup then gives an empty logger.
LoggerPtr logger() { return GetLogger(LOGGER_NAME); }

}  // namespace

NoCacheMode gNoCacheMode;

NoCacheMode::NoCacheMode() : m_disabled(false) {}

NoCacheMode::~NoCacheMode() {}

void NoCacheMode::set() {
  Lock guard(m_mutex);
  m_disabled = true;
  // On every call, also when the flag was already set.
  VORN_LOG(logger(), Logger::WARN, "Disabling the agent directory cache");
}

void NoCacheMode::reset() {
  Lock guard(m_mutex);
  const bool before = m_disabled;
  // "true", "yes" and "1" after lower-casing are true; every other value and
  // an absent key are false.
  m_disabled = Props()->getBool(PN::VORND_CACHE_DISABLE, false);
  if (m_disabled != before)
    VORN_LOG(logger(), Logger::INFO, "%s the agent directory cache", m_disabled ? "Disabling" : "Enabling");
}

bool NoCacheMode::isSet() {
  Lock guard(m_mutex);
  return m_disabled;
}

}  // namespace vorn
