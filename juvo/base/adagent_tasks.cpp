#include "juvo/base/include/adagent_tasks.h"

#include <exception>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5renew.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/daemon/include/session_data.h"
#include "juvo/lumo/dsobjecttype.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/runqueue.h"

namespace {

// Flushes one object cache; a process that set no cache has nothing to
// flush.
void forceFlush(VornCache* cache) {
  if (cache != nullptr) cache->flush(true);
}

}  // namespace

// ---- the agent's side

void ADAgent::ScheduleBGAllCacheFlush() {
  vorn::TimeQueue* queue = vorn::RunQueue::getTimeQueue(SECOND_RUN_QUEUE, false);
  if (queue == nullptr) return;
  vorn::QueueAblePtr task(new FlushAllCaches());
  VORN_LOG(logger(), vorn::Logger::DEBUG, "schedule background all caches flush");
  try {
    queue->post(task);
  } catch (const vorn::EndOfFileException&) {
    // The queue is shutting down: nothing would run the flush anyway.
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::WARN, "schedule background all caches flush failed: %s", e.what());
  }
}

void ADAgent::flushAllCaches() {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "force flush all caches");
  {
    // Held only around the object caches, so that no other whole-cache
    // flush runs between the two.
    vorn::Lock flushGuard(vorn::gCacheFlushMutex);
    forceFlush(dcCache);
    forceFlush(gcCache);
  }
  sam::SamLoader::DeleteCache(true, true, false);
  ReConfigSystemServices("flush", false);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "force flush all caches finished");
  vorn::ScheduleBGIterationTask(DSObjectType_User, 0);
}

void ADAgent::shutdown() {
  VORN_LOG(logger(), vorn::Logger::INFO, "agent shutting down");
  shuttingDown = true;
}

// ---- the tasks

FlushAllCaches::FlushAllCaches() : name("FlushAllCaches") {}

void FlushAllCaches::run() {
  // Queued in a process that never made the agent: nothing to flush.
  ADAgent* agent = getADAgent(false, true);
  if (agent != nullptr) agent->flushAllCaches();
}

FlushAllCaches::~FlushAllCaches() {}

bool FlushAllCaches::isDeDupable() { return true; }

const std::string& FlushAllCaches::getKey() { return name; }

BGKrb5CredRenew::BGKrb5CredRenew() : name("BGKrb5CredRenew") {}

void BGKrb5CredRenew::run() {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return;
  if (agent->getDCBinding() == nullptr || agent->getKerberosContext() == nullptr) {
    VORN_LOG(ADAgent::logger(), vorn::Logger::DEBUG, "credential renewal skipped: the agent has no DC binding yet");
    return;
  }
  // The pass runs on this queue's thread with a context of its own; the
  // holder frees it however the pass ends. A failure of the pass goes to the
  // queue, which logs it.
  KerberosContextHolder context = agent->getKerberosContext()->clone();
  const std::string server = agent->getDCBinding()->getServer();
  renewKrb5Credentials(agent->getDCCache(), server, context.context, "");
}

BGKrb5CredRenew::~BGKrb5CredRenew() {}

bool BGKrb5CredRenew::isDeDupable() { return true; }

const std::string& BGKrb5CredRenew::getKey() { return name; }
