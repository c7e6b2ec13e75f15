// The one environment a test puts in place of the system's: the clock it
// drives, and the stand-ins it puts in the library's slots. A TestEnv is
// installed for the process while it lives and puts the previous
// environment back when it goes; what it does not replace, it asks of the
// environment it was made over (the system's, or an outer TestEnv).
#ifndef TESTS_SUPPORT_ENV_TESTING_H_
#define TESTS_SUPPORT_ENV_TESTING_H_

#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "juvo/util/include/env.h"

namespace env_testing {

// T, in a place where a call's arguments do not deduce it.
template <typename T>
struct SlotType {
  typedef T type;
};

class TestEnv : public vorn::EnvWrapper {
 public:
  TestEnv() : vorn::EnvWrapper(vorn::Env::current()) { m_previous = vorn::Env::install(this); }
  ~TestEnv() override { vorn::Env::install(m_previous); }
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;

  // ---- stand-ins: standIn (not owned; null empties the slot) answers for
  // slot until it is replaced or this environment goes. The slot alone says
  // what T is, so that an object of a derived class, or nullptr, is put
  // as it is.
  template <typename T>
  void put(const vorn::EnvSlot<T>& slot, typename SlotType<T>::type* standIn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (standIn == nullptr) {
      m_standIns.erase(slot.name());
    } else {
      m_standIns[slot.name()] = standIn;
    }
  }
  void* standIn(const char* slot) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_standIns.find(slot);
    return it != m_standIns.end() ? it->second : target().standIn(slot);
  }

  // ---- the clock: fixed at a time that only the test moves, or a function
  // of the test's; the system's until one is set.
  void setNow(time_t when) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fixedNow = when;
    m_fixed = true;
    m_clock = nullptr;
  }
  void advance(time_t seconds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fixedNow += seconds;
  }
  void setClock(std::function<time_t()> clock) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(clock);
    m_fixed = false;
  }
  void useSystemClock() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = nullptr;
    m_fixed = false;
  }
  time_t now() override {
    std::function<time_t()> clock;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_fixed) return m_fixedNow;
      clock = m_clock;
    }
    return clock ? clock() : target().now();
  }

  // ---- sleeping: sleep (null: a real sleep) is called instead of waiting,
  // so that a test can move its clock rather than wait for it.
  void setSleep(std::function<void(unsigned milliseconds)> sleep) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sleep = std::move(sleep);
  }
  void sleepMilliseconds(unsigned milliseconds) override {
    std::function<void(unsigned)> sleep;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      sleep = m_sleep;
    }
    if (sleep) {
      sleep(milliseconds);
    } else {
      target().sleepMilliseconds(milliseconds);
    }
  }

 private:
  vorn::Env* m_previous = nullptr;
  std::mutex m_mutex;
  std::map<std::string, void*> m_standIns;
  bool m_fixed = false;
  time_t m_fixedNow = 0;
  std::function<time_t()> m_clock;
  std::function<void(unsigned)> m_sleep;
};

}  // namespace env_testing

#endif  // TESTS_SUPPORT_ENV_TESTING_H_
