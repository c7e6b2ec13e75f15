// The self-healing binding: lazy connects, the retry of a directory operation
// after a lost or slow server, disconnected mode, the DC failover delay and
// the idle close; and the paged-search semaphore.
#include "juvo/base/include/adhealingbind.h"

#include <ldap.h>

#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/ldapsearch.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/thread.h"

namespace {

const char* const LOGGER = "base.bind.healing";
const char* const IDLE_TIME_KEY = "kelvard.binding.idle.time";
const char* const FAILOVER_DELAY_KEY = "kelvard.binding.dc.failover.delay";

vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER); }

// The clock of last use, idle close and failover delay.
time_t clockNow() { return vorn::Env::current().now(); }

}  // namespace

// ---- Semaphore

Semaphore::Semaphore(int count) : m_count(count) {}

void Semaphore::post() {
  vorn::Lock guard(m_mutex);
  if (m_count++ == 0) guard.signalAll();
}

bool Semaphore::take(const struct timespec* deadline) {
  vorn::Lock guard(m_mutex);
  while (m_count == 0) {
    if (deadline == nullptr || !guard.wait(deadline)) {
      // A wake-up can come together with the deadline.
      if (m_count == 0) return false;
      break;
    }
  }
  --m_count;
  return true;
}

int Semaphore::count() {
  vorn::Lock guard(m_mutex);
  return m_count;
}

// ---- construction

ADHealingBinding::ADHealingBinding(const std::string& domain, const std::string& ccacheName,
                                   KerberosContext* context, bool gc, const std::string& server,
                                   const std::string& site, bool reserved)
    : m_binding(new ADBinding(domain, ccacheName, context, gc, server, site, false, reserved)),
      m_ccacheName(ccacheName),
      m_lastUse(0),
      m_lastUnexpectedDisconnect(0),
      m_idleTime(0),
      m_state(NotConnected),
      m_connectedOnce(false) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "creating new binding %s%s", getServer().c_str(), gcTag());
  loadIdleTime();
}

ADHealingBinding::ADHealingBinding(const std::string& domain, ADHealingBinding& source)
    : m_binding(nullptr),
      m_lastUse(0),
      m_lastUnexpectedDisconnect(0),
      m_idleTime(0),
      m_state(NotConnected),
      m_connectedOnce(false) {
  {
    vorn::Lock guard(source.m_bindingGuard);
    m_binding.store(new ADBinding(domain, *source.inner()));
  }
  m_ccacheName = inner()->getCCacheName();
  inner()->setServer(source.getServer());
  VORN_LOG(logger(), vorn::Logger::DEBUG, "creating cloned binding to %s:%s%s", getDomain().c_str(),
           getServer().c_str(), gcTag());
  loadIdleTime();
}

ADHealingBinding::~ADHealingBinding() {
  if (m_semaphore) m_semaphore->post();
  delete m_binding.exchange(nullptr);
  m_semaphore.reset();
}

void ADHealingBinding::loadIdleTime() {
  const int32_t idle = static_cast<int32_t>(vorn::Props()->getTime(IDLE_TIME_KEY, 'm', 5));
  vorn::Lock operation(m_operationMutex);
  m_idleTime = idle;
}

int32_t ADHealingBinding::getIdleTime() {
  vorn::Lock operation(m_operationMutex);
  return m_idleTime;
}

const char* ADHealingBinding::gcTag() { return isGC() ? "(GC)" : ""; }

// ---- accessors

std::string ADHealingBinding::getServer() {
  vorn::Lock guard(m_bindingGuard);
  return inner()->getServer();
}

bool ADHealingBinding::isGC() {
  vorn::Lock guard(m_bindingGuard);
  return inner()->isGC();
}

std::string ADHealingBinding::getDomain() {
  vorn::Lock guard(m_bindingGuard);
  return inner()->getDomain();
}

std::string ADHealingBinding::getCCacheName() {
  vorn::Lock guard(m_bindingGuard);
  return inner()->getCCacheName();
}

KerberosContext* ADHealingBinding::getKerberosContext() {
  vorn::Lock guard(m_bindingGuard);
  return inner()->getKerberosContext();
}

std::string ADHealingBinding::getSite() {
  vorn::Lock guard(m_bindingGuard);
  return inner()->getSite();
}

bool ADHealingBinding::isWritable() {
  vorn::Lock guard(m_bindingGuard);
  return inner()->isWritable();
}

struct sockaddr_in ADHealingBinding::getServerAddress() {
  vorn::Lock guard(m_bindingGuard);
  return inner()->getPeerAddress();
}

bool ADHealingBinding::isDomainLevelW2K() {
  vorn::Lock guard(m_bindingGuard);
  return inner()->isDomainLevelW2K();
}

int ADHealingBinding::getDomainFunctionality() {
  vorn::Lock guard(m_bindingGuard);
  return inner()->getDomainFunctionality();
}

bool ADHealingBinding::isMixedMode() {
  vorn::Lock guard(m_bindingGuard);
  return inner()->isMixedMode();
}

void ADHealingBinding::setGicCallback(krb5_gic_callback_fn callback, const boost::shared_ptr<Shredder>& data,
                                      krb5_gic_data_copy_fn copy, krb5_gic_data_free_fn free) {
  // The inner binding takes its own mutex, which comes before the binding
  // guard; the operation mutex keeps the inner binding from being replaced.
  vorn::Lock operation(m_operationMutex);
  inner()->setGicCallback(callback, data, copy, free);
}

void ADHealingBinding::setServer(const std::string& server) {
  const std::string copy(server);
  vorn::Lock operation(m_operationMutex);
  ADBinding* binding = inner();
  // The inner operations and connect read the name under the binding's own
  // mutex, the accessors under the guard.
  vorn::Lock own(binding->bindingMutex());
  vorn::Lock guard(m_bindingGuard);
  binding->setServer(copy);
}

time_t ADHealingBinding::getConnectTime() {
  vorn::Lock guard(m_bindingGuard);
  return inner()->getConnectTime();
}

bool ADHealingBinding::isConnected() { return getState() == Connected; }

bool ADHealingBinding::isConnectedMode() { return getState() != Disconnected; }

bool ADHealingBinding::hasConnected() { return m_connectedOnce.load(); }

void ADHealingBinding::setState(ConnectionState state) {
  vorn::Lock guard(m_stateMutex);
  m_state.store(state);
}

// ---- connecting

void ADHealingBinding::noteUnexpectedDisconnect() {
  time_t none = 0;
  m_lastUnexpectedDisconnect.compare_exchange_strong(none, clockNow());
}

void ADHealingBinding::countDisconnection() {
  if (isGC()) return;
  vorn::ThreadState* state = vorn::ThreadState::instance();
  if (state == nullptr) {
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "Unable to get thread data to increment disconnection count. This is unexpected");
    return;
  }
  state->disconnectCount += 1;
}

bool ADHealingBinding::allowDCFailover() {
  const std::string domain = getDomain();
  const std::string domainKey = std::string(FAILOVER_DELAY_KEY) + "." + domain;
  vorn::Properties* props = vorn::Props();
  int64_t delay;
  if (props->keyExists(domainKey)) {
    delay = props->getTime(domainKey, 'm', 0);
    VORN_LOG(logger(), vorn::Logger::TRACE, "domain specific failover delay setting: %s = %d", domainKey.c_str(),
             static_cast<int>(delay));
  } else {
    delay = props->getTime(FAILOVER_DELAY_KEY, 'm', 0);
  }
  if (delay <= 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "No failover delay, DC failover allowed now");
    return true;
  }
  const time_t now = clockNow();
  const time_t lastUse = m_lastUse.load();
  const time_t disconnectedAt = m_lastUnexpectedDisconnect.load();
  if (lastUse == 0 && disconnectedAt == 0) {
    // Never used: its first connect keeps to the server it was given.
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "Binding (preferred server(GC=%d) '%s') to domain '%s', force to used this server only in first "
             "connect attempt, until we know its connection state.",
             isGC() ? 1 : 0, getServer().c_str(), domain.c_str());
    return false;
  }
  if (lastUse == 0 || (disconnectedAt != 0 && static_cast<int32_t>(now - disconnectedAt) <= delay)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "Binding (current server(GC=%d) '%s' disconnected at %d) to domain '%s' will attempt to failover in %ds.",
             isGC() ? 1 : 0, getServer().c_str(), static_cast<int>(disconnectedAt), domain.c_str(),
             static_cast<int>(delay + disconnectedAt - now));
    return false;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Failover delay passed, DC failover allowed now");
  return true;
}

void ADHealingBinding::connect(const std::string& server, const std::string& site) {
  vorn::Lock operation(m_operationMutex);
  inner()->disconnect();
  // A binding in disconnected mode stays in it until a connect succeeds.
  if (getState() != Disconnected) setState(NotConnected);
  const bool failover = allowDCFailover();
  inner()->connect(server, site, !failover);
  setState(Connected);
  m_connectedOnce.store(true);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "reset %s%s disconnect state to connected", getDomain().c_str(), gcTag());
  m_lastUnexpectedDisconnect.store(0);
  m_lastUse.store(clockNow());
}

void ADHealingBinding::ensureConnected(const std::string& server) {
  unexpectedDisconnectCheck();
  if (getState() != Connected) {
    try {
      connect(server, "");
      if (!isGC()) NetworkState::saveDomainDC(inner()->getDomain(), inner()->getServer());
    } catch (const KerberosException& e) {
      // Only a KDC out of reach means the server is gone; other Kerberos
      // failures (a clock skew, a bad ticket) are no lost server.
      if (e.rc() == KRB5_KDC_UNREACH) unexpectedDisconnect(e.what());
      throw;
    } catch (const std::exception& e) {
      unexpectedDisconnect(e.what());
      throw;
    }
  }
  m_lastUnexpectedDisconnect.store(0);
  m_lastUse.store(clockNow());
}

void ADHealingBinding::unexpectedDisconnectCheck() {
  const ConnectionState state = getState();
  if (state != Disconnected && state != Closing) return;
  countDisconnection();
  if (state == Disconnected)
    VORN_THROW(LDAPException, LDAP_SERVER_DOWN, "Last error was unexpected disconnect %s%s; deferring reconnect.",
               getServer().c_str(), gcTag());
  VORN_THROW(LDAPException, LDAP_SERVER_DOWN, "Server connection is closing %s%s; deferring reconnect.",
             getServer().c_str(), gcTag());
}

void ADHealingBinding::unexpectedDisconnect(const std::string& reason) {
  countDisconnection();
  std::string server = getServer();
  if (server.empty()) server = getDomain();
  VORN_LOG(logger(), vorn::Logger::INFO, "Lost connection to %s%s. Running in disconnected mode: %s", server.c_str(),
           gcTag(), reason.c_str());
  NetworkState::reportFailure(server);
  closeConnection(Disconnected);
}

void ADHealingBinding::tryReconnect(const std::string& server, const std::string& site) {
  vorn::Lock operation(m_operationMutex);
  if (getState() != Disconnected) return;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "trying unexpected disconnect reconnect %s%s, lastUnexpectedDisconnect: %d.",
           getServer().c_str(), gcTag(), static_cast<int>(m_lastUnexpectedDisconnect.load()));
  try {
    connect(server, site);
    VORN_LOG(logger(), vorn::Logger::INFO, "Reconnected to %s%s.  Running in connected mode.", getServer().c_str(),
             gcTag());
  } catch (const KerberosException& e) {
    if (e.rc() == KRB5KRB_AP_ERR_SKEW)
      VORN_LOG(logger(), vorn::Logger::WARN,
               "ADHealingBinding tryReconnect failed: clock skew too great between this machine and the current "
               "DC(%s). Please enable NTP or synchronize this system's time to the domain controller.",
               getServer().c_str());
    else
      VORN_LOG(logger(), vorn::Logger::DEBUG,
               "ADHealingBinding tryReconnect failed: Caught kerberos exception: %s, rc: %d",
               e.what(), e.rc());
  } catch (const JUVOException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "unexpected disconnect reconnect %s%s failed: %s", getServer().c_str(),
             gcTag(), e.what());
  }
}

void ADHealingBinding::closeConnection(ConnectionState state) {
  // Closing is set first, so that other threads are refused at once while
  // the close waits for a running operation.
  setState(Closing);
  vorn::Lock operation(m_operationMutex);
  inner()->disconnect();
  setState(state);
  if (state != Disconnected) {
    m_lastUse.store(0);
    m_lastUnexpectedDisconnect.store(0);
  } else {
    noteUnexpectedDisconnect();
  }
}

void ADHealingBinding::disconnect() { closeConnection(NotConnected); }

void ADHealingBinding::age() {
  vorn::Lock operation(m_operationMutex);
  if (!isConnected()) return;
  const int32_t idle = static_cast<int32_t>(clockNow() - m_lastUse.load());
  if (idle <= m_idleTime) return;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Binding '%s%s' idle for %d seconds - closing", getServer().c_str(),
           gcTag(), static_cast<int>(m_idleTime));
  closeConnection(Closed);
}

bool ADHealingBinding::verifyConnectedMode() {
  if (!hasConnected()) {
    vorn::Lock operation(m_operationMutex);
    try {
      ensureConnected("");
    } catch (const std::exception&) {
      // The state tells what the connect found.
    }
  }
  return isConnectedMode();
}

// ---- replacing the inner binding

void ADHealingBinding::setBinding(ADBinding* binding) {
  ADBinding* old;
  {
    vorn::Lock operation(m_operationMutex);
    old = inner();
    if (binding == old) return;
    m_binding.store(binding);
    if (old->getServer() != binding->getServer()) {
      m_lastUse.store(0);
      m_lastUnexpectedDisconnect.store(0);
    }
  }
  vorn::Lock guard(m_bindingGuard);
  delete old;
}

void ADHealingBinding::setDomain(const std::string& domain) {
  ADBinding* old;
  {
    vorn::Lock operation(m_operationMutex);
    disconnect();
    old = inner();
    m_binding.store(new ADBinding(domain, old->getCCacheName(), old->getKerberosContext(), old->isGC(),
                                  old->getServer(), old->getSite(), false, false));
  }
  vorn::Lock guard(m_bindingGuard);
  delete old;
}

// ---- the retried operations

bool ADHealingBinding::isRetryableError(const std::exception* e) {
  const LDAPException* ldap = dynamic_cast<const LDAPException*>(e);
  return ldap != nullptr && (ldap->rc() == LDAP_SERVER_DOWN || ldap->rc() == LDAP_TIMEOUT);
}

template <typename Call, typename Failure>
auto ADHealingBinding::retried(const char* name, Call call, Failure failure)
    -> decltype(call(static_cast<ADBinding*>(nullptr))) {
  unexpectedDisconnectCheck();
  vorn::Lock operation(m_operationMutex);
  try {
    ensureConnected(getServer());
    try {
      return call(inner());
    } catch (const VORNException& first) {
      if (vorn::isServerDownError(&first)) noteUnexpectedDisconnect();
      if (!isRetryableError(&first)) throw;
      const std::exception_ptr firstFailure = std::current_exception();
      // Twice the time-outs, and the inner binding to this thread alone,
      // until the second attempt is over.
      std::unique_ptr<LDAPTimeoutExtender> longer(new LDAPTimeoutExtender(inner()));
      try {
        const std::string server = getServer();
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Retrying %s after failure (DC:%s): %s", name, server.c_str(),
                 first.what());
        setState(NotConnected);
        ensureConnected(server);
        return call(inner());
      } catch (const VORNException& second) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Second attempt at %s failed: %s", name, second.what());
        NetworkState::flushDC(getServer());
        if (vorn::isServerDownError(&second)) {
          longer.reset();
          std::rethrow_exception(firstFailure);
        }
        throw;
      }
    }
  } catch (const JUVOException& e) {
    failure(e.what());
    if (vorn::isServerDownError(&e)) unexpectedDisconnect(e.what());
    throw;
  }
}

vorn::ADObject ADHealingBinding::fetch(const std::string& dn, const char** attributes, const std::string& filter,
                                       bool keepExtendedDN) {
  return retried(
      "fetch", [&](ADBinding* b) { return b->fetch(dn, attributes, filter, keepExtendedDN); },
      [&](const char* error) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "LDAP fetch %s failed: %s", dn.c_str(), error);
      });
}

vorn::ADObjectList ADHealingBinding::search(const std::string& filter, const std::string& base,
                                            const char** attributes, int scope, int sizeLimit, bool keepExtendedDN,
                                            bool firstPageOnly) {
  return retried(
      "search",
      [&](ADBinding* b) {
        return b->search(filter, base, attributes, scope, sizeLimit, keepExtendedDN, firstPageOnly);
      },
      [&](const char* error) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "LDAP search %s:%s failed: %s", base.c_str(), filter.c_str(), error);
      });
}

vorn::ADObjectList ADHealingBinding::children(vorn::ADObject& parent, const char** attributes) {
  return retried(
      "children", [&](ADBinding* b) { return b->children(parent, attributes); },
      [&](const char* error) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "LDAP children %s failed: %s", parent.toString().c_str(), error);
      });
}

void ADHealingBinding::add(vorn::ADObject& object) {
  retried(
      "add", [&](ADBinding* b) { b->add(object); },
      [&](const char* error) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "LDAP add %s failed: %s", object.toString().c_str(), error);
      });
}

void ADHealingBinding::rename(vorn::ADObject& object, const std::string& newName) {
  retried(
      "rename", [&](ADBinding* b) { b->rename(object, newName); },
      [&](const char*) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "rename %s (%s) LDAP unavailable", object.toString().c_str(),
                 newName.c_str());
      });
}

void ADHealingBinding::update(vorn::ADObject& object, int operation) {
  retried(
      "update", [&](ADBinding* b) { b->update(object, operation); },
      [&](const char* error) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "LDAP update %s failed: %s", object.toString().c_str(), error);
      });
}

void ADHealingBinding::remove(vorn::ADObject& object, bool treeDelete) {
  retried(
      "remove", [&](ADBinding* b) { b->remove(object, treeDelete); },
      [&](const char* error) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "LDAP remove %s failed: %s", object.toString().c_str(), error);
      });
}

void ADHealingBinding::doPagedSearch(boost::shared_ptr<PagedObjectListImpl> list, int pageSize) {
  retried(
      "doPagedSearch", [&](ADBinding* b) { b->doPagedSearch(list, pageSize); },
      [&](const char* error) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "LDAP doPagedSearch (%s, %d) failed: %s", list->filter.c_str(),
                 pageSize, error);
      });
}

void ADHealingBinding::doPagedSearch(PagedObjectListImpl& list, int pageSize) {
  retried(
      "doPagedSearch", [&](ADBinding* b) { b->doPagedSearch(list, pageSize); },
      [&](const char* error) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "LDAP doPagedSearch (%s, %d) failed: %s", list.filter.c_str(),
                 pageSize, error);
      });
}

boost::shared_ptr<PagedObjectListImpl> ADHealingBinding::pagedSearch(int pageSize, const std::string& filter,
                                                                     const std::string& base,
                                                                     const char** attributes, bool keepExtendedDN) {
  return retried(
      "pagedSearch", [&](ADBinding* b) { return b->pagedSearch(pageSize, filter, base, attributes, keepExtendedDN); },
      [&](const char* error) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "LDAP pagedSearch(%d, %s, %s, \"\") failed: %s", pageSize,
                 filter.c_str(), base.c_str(), error);
      });
}

void ADHealingBinding::getAttributeValues(vorn::ADObject& object, const std::string& name, bool keepExtendedDN) {
  retried(
      "getAttributeValues", [&](ADBinding* b) { b->getAttributeValues(object, name, keepExtendedDN); },
      [&](const char* error) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "LDAP getAttributeValues %s (%s) failed: %s",
                 object.getString(AD_DN, "").c_str(), name.c_str(), error);
      });
}

void ADHealingBinding::move(vorn::ADObject& object, const std::string& newParent) {
  retried(
      "move", [&](ADBinding* b) { b->move(object, newParent); },
      [&](const char* error) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "LDAP move %s (%s) failed: %s", object.toString().c_str(),
                 newParent.c_str(), error);
      });
}
