// The agent's two background tasks of the time queue "bg-SECOND": the flush
// of every cache and the renewal of the users' Kerberos credentials after
// the joined domain came back. Both are de-duplicated by their names.
#ifndef JUVO_BASE_INCLUDE_ADAGENT_TASKS_H_
#define JUVO_BASE_INCLUDE_ADAGENT_TASKS_H_

#include <string>

#include "juvo/util/include/runqueue.h"

// Runs ADAgent::flushAllCaches on the existing agent (nothing without one).
// Due when made, plus the process's random delay.
class FlushAllCaches : public vorn::RandomDelayQueueAble {
 public:
  FlushAllCaches();
  void run() override;
  ~FlushAllCaches() override;
  bool isDeDupable() override;
  // "FlushAllCaches".
  const std::string& getKey() override;

 private:
  std::string name;
};

// Runs the users' credential renewal pass (renewKrb5Credentials) with the
// agent's object cache and the server of its DC binding, on a clone of the
// agent's Kerberos context that is freed however the pass ends; nothing
// without an agent, its context or that binding. A failure of the pass
// leaves run, for the queue to log. Due at once.
class BGKrb5CredRenew : public vorn::QueueAble {
 public:
  BGKrb5CredRenew();
  void run() override;
  ~BGKrb5CredRenew() override;
  bool isDeDupable() override;
  // "BGKrb5CredRenew".
  const std::string& getKey() override;

 private:
  std::string name;
};

#endif  // JUVO_BASE_INCLUDE_ADAGENT_TASKS_H_
