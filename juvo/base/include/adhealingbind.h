// The self-healing AD binding: an AD binding that connects lazily, retries an
// operation once after a lost or slow server, refuses every operation at once
// while its server is gone (disconnected mode) and closes idle connections;
// and the counting semaphore whose units the caching binding's private
// copies hold.
#ifndef JUVO_BASE_INCLUDE_ADHEALINGBIND_H_
#define JUVO_BASE_INCLUDE_ADHEALINGBIND_H_

#include <netinet/in.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/adbind.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/thread_annotations.h"

// A counting semaphore of free slots, shared through boost::shared_ptr by a
// caching binding and the private copies it makes for paged searches.
class Semaphore {
 public:
  // A semaphore with count free slots.
  explicit Semaphore(int count);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Gives one slot back; every waiter is woken when the count was 0.
  void post() EXCLUDES(m_mutex);
  // Takes one slot, waiting on the condition while none is free until
  // deadline (absolute wall-clock time) passes; false when it passed first.
  // A null deadline never waits. Waiting needs a Thread in the process (the
  // condition does nothing without one).
  bool take(const struct timespec* deadline) EXCLUDES(m_mutex);
  // The free slots now.
  int count() EXCLUDES(m_mutex);

 private:
  vorn::Mutex m_mutex;  // with its condition, on which takers wait
  int m_count GUARDED_BY(m_mutex);
};

// The self-healing binding. It owns one ADBinding (the inner binding) and
// forwards every operation to it; the operations are serialised by the
// operation mutex. Logs on "base.bind.healing".
//
// Locks, in the order they are taken: the operation mutex; the inner
// binding's own mutex; the binding guard; the inner binding's server-
// information lock. The state mutex is taken alone. The accessors take only
// the binding guard, so they never wait behind a running operation and
// never see a deleted inner binding.
class ADHealingBinding : public ADBind {
 public:
  // The connection states, kept as an integer.
  enum ConnectionState {
    NotConnected = 0,  // at first, after disconnect and at the start of a connect
    Closed = 1,        // closed after the idle time
    Disconnected = 2,  // disconnected mode: operations refused until tryReconnect succeeds
    Connected = 3,     // the inner binding is connected
    Closing = 4        // while the inner connection is being closed
  };

  // A binding to domain through an inner ADBinding made from the same values
  // (reserved is the inner binding's kept flag). Contacts nobody.
  ADHealingBinding(const std::string& domain, const std::string& ccacheName, KerberosContext* context, bool gc,
                   const std::string& server, const std::string& site, bool reserved);
  // A binding to domain with the credentials and settings of source's inner
  // binding, pointed at source's server. Contacts nobody.
  ADHealingBinding(const std::string& domain, ADHealingBinding& source);
  // Gives back the semaphore unit this binding holds, if any, and deletes
  // the inner binding.
  ~ADHealingBinding() override;
  ADHealingBinding(const ADHealingBinding&) = delete;
  ADHealingBinding& operator=(const ADHealingBinding&) = delete;

  // ---- Binding. The directory operations are retried once after a lost or
  // slow server; in disconnected or closing state they throw LDAPException
  // -1 at once.
  std::string getServer() override;
  vorn::ADObject fetch(const std::string& dn, const char** attributes, const std::string& filter,
                       bool keepExtendedDN) override;
  vorn::ADObjectList search(const std::string& filter, const std::string& base, const char** attributes,
                            int scope, int sizeLimit, bool keepExtendedDN, bool firstPageOnly) override;
  vorn::ADObjectList children(vorn::ADObject& parent, const char** attributes) override;
  void add(vorn::ADObject& object) override;
  void rename(vorn::ADObject& object, const std::string& newName) override;
  void update(vorn::ADObject& object, int operation) override;
  void remove(vorn::ADObject& object, bool treeDelete) override;
  void doPagedSearch(boost::shared_ptr<PagedObjectListImpl> list, int pageSize) override;
  void doPagedSearch(PagedObjectListImpl& list, int pageSize) override;
  // The cursor's pages come from the inner binding.
  boost::shared_ptr<PagedObjectListImpl> pagedSearch(int pageSize, const std::string& filter,
                                                     const std::string& base, const char** attributes,
                                                     bool keepExtendedDN) override;
  // The state is Connected.
  bool isConnected() override;

  // ---- ADBind: the inner binding's answers, under the binding guard.
  bool isGC() override;
  std::string getDomain() override;
  std::string getCCacheName() override;
  KerberosContext* getKerberosContext() override;
  std::string getSite() override;

  // ---- the healing binding
  // Whether a reconnect may go to another DC: always without a failover
  // delay ("kelvard.binding.dc.failover.delay" or its per-domain form);
  // with one, not before the binding was used, and not until more than the
  // delay has passed since the last unexpected disconnect.
  virtual bool allowDCFailover();
  // The socket address of the server the inner binding is connected to
  // (zero when unconnected).
  virtual struct sockaddr_in getServerAddress();
  // Closes the connection and rebuilds the inner binding for domain, with
  // the current binding's cache, context, GC flag, server and site.
  virtual void setDomain(const std::string& domain);
  // The idle check: a Connected binding unused for longer than the idle time
  // is closed.
  virtual void age();
  // The state is not Disconnected.
  virtual bool isConnectedMode();
  // Connects once (failures ignored) if the binding never connected; then
  // answers as isConnectedMode.
  virtual bool verifyConnectedMode();
  // Some connect has succeeded.
  virtual bool hasConnected();
  // Closes and connects the inner binding (the given server only, unless
  // allowDCFailover allows another DC); the connect's failure passes
  // unchanged, a binding in disconnected mode staying in it.
  virtual void connect(const std::string& server, const std::string& site);
  // In disconnected mode, a connect attempt; its failures are logged, not
  // thrown (but those outside the exception tree of the directory layers).
  virtual void tryReconnect(const std::string& server, const std::string& site);
  // Enters disconnected mode, reason being the failure's text.
  virtual void unexpectedDisconnect(const std::string& reason);
  // Closes the connection into NotConnected.
  virtual void disconnect();
  // Retried, as the directory operations of Binding.
  virtual void getAttributeValues(vorn::ADObject& object, const std::string& name, bool keepExtendedDN);
  virtual void move(vorn::ADObject& object, const std::string& newParent);
  // The inner binding's server takes writes (by its DC record).
  virtual bool isWritable();
  // The inner binding's levels of its last connect.
  virtual bool isDomainLevelW2K();
  // The domainFunctionality the inner binding read at its last connect (-1
  // before any).
  virtual int getDomainFunctionality();
  virtual bool isMixedMode();
  // The inner binding's get-initial-credentials callback (see
  // ADBinding::setGicCallback); taken under the operation mutex, so that it
  // reaches the binding that the next operation uses.
  void setGicCallback(krb5_gic_callback_fn callback, const boost::shared_ptr<Shredder>& data,
                      krb5_gic_data_copy_fn copy, krb5_gic_data_free_fn free);
  // The server the inner binding's next connect uses.
  virtual void setServer(const std::string& server);
  // The inner binding's time of its last authenticated connect (0 before),
  // read under the binding guard so that a concurrent setBinding never
  // leaves the reader with a deleted inner binding.
  time_t getConnectTime();

  // Connects when the state is not Connected, then notes the binding as
  // used. A failed connect enters disconnected mode, unless it is a Kerberos
  // failure other than an unreachable KDC (a clock skew is no lost server).
  // Throws the refusal of unexpectedDisconnectCheck and the connect's
  // failures unchanged.
  void ensureConnected(const std::string& server) REQUIRES(m_operationMutex);
  // Throws LDAPException -1 in disconnected or closing state (counting the
  // refusal for a DC binding); returns otherwise.
  void unexpectedDisconnectCheck();
  // Closes the inner connection into state (Closing meanwhile).
  void closeConnection(ConnectionState state);
  void setState(ConnectionState state);
  // Takes over binding (not null) as the inner binding and deletes the old
  // one; the state stays, the times are kept only when both name the same
  // server.
  void setBinding(ADBinding* binding);
  // Reads the idle time ("kelvard.binding.idle.time", minutes by default, 5).
  void loadIdleTime() EXCLUDES(m_operationMutex);

  // The state, the last use, the time of the last unexpected disconnect (0
  // for none) and the idle time.
  ConnectionState getState() const { return static_cast<ConnectionState>(m_state.load()); }
  time_t getLastUse() const { return m_lastUse.load(); }
  time_t getLastUnexpectedDisconnect() const { return m_lastUnexpectedDisconnect.load(); }
  int32_t getIdleTime() EXCLUDES(m_operationMutex);
  // The binding holds a unit of semaphore from now on (the caching binding
  // sets it on the copies it makes); the destructor gives it back. Set it
  // before other threads use the binding.
  void setSemaphore(const boost::shared_ptr<Semaphore>& semaphore) { m_semaphore = semaphore; }

  // An LDAPException whose code is -1 (server down) or -5 (time-out): the
  // failures after which an operation is tried once more.
  static bool isRetryableError(const std::exception* e);

 private:
  // The inner binding; changed only under the operation mutex, and a
  // replaced one is deleted under the binding guard.
  ADBinding* inner() const { return m_binding.load(); }
  // "(GC)" for a global-catalog binding, else "".
  const char* gcTag();
  // Sets the time of the last unexpected disconnect when it is 0.
  void noteUnexpectedDisconnect();
  // Counts a refused operation or a lost connection of a DC binding.
  void countDisconnection();
  // Runs call on the inner binding under the retry rule of the directory
  // operations; name is the operation's name in the retry messages and
  // failure logs the operation's failure line with the error text.
  template <typename Call, typename Failure>
  auto retried(const char* name, Call call, Failure failure) -> decltype(call(static_cast<ADBinding*>(nullptr)));

  std::atomic<ADBinding*> m_binding;
  vorn::Mutex m_operationMutex ACQUIRED_BEFORE(m_bindingGuard);  // recursive
  vorn::Mutex m_bindingGuard;
  std::string m_ccacheName;
  std::atomic<time_t> m_lastUse;                   // 0: none
  std::atomic<time_t> m_lastUnexpectedDisconnect;  // 0: none
  int32_t m_idleTime GUARDED_BY(m_operationMutex);  // seconds
  std::atomic<int> m_state;                        // a ConnectionState
  std::atomic<bool> m_connectedOnce;
  vorn::Mutex m_stateMutex;  // serialises state changes; taken alone
  boost::shared_ptr<Semaphore> m_semaphore;  // the unit held, if any
};

#endif  // JUVO_BASE_INCLUDE_ADHEALINGBIND_H_
