// The binding to one Active Directory domain: an LDAP binding that finds its
// domain controller or global catalog through the DC locator, authenticates
// with Kerberos only and refuses changes on read-only servers.
#ifndef JUVO_BASE_INCLUDE_ADBIND_H_
#define JUVO_BASE_INCLUDE_ADBIND_H_

#include <netinet/in.h>
#include <sys/time.h>

#include <ctime>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/thread_annotations.h"
#include "krb5-ext/include/context_ext.h"

// A binding to one AD domain, as the layers above the LDAP binding see it.
class ADBind : public virtual Binding {
 public:
  // The binding talks to a global catalog (port 3268).
  virtual bool isGC() = 0;
  // The upper-case DNS name of the domain ("$" or empty until the first
  // connect of a binding that takes the domain of its server).
  virtual std::string getDomain() = 0;
  // The name of the credential cache the binding binds with.
  virtual std::string getCCacheName() = 0;
  // The Kerberos context the binding works with; never changed by it.
  virtual KerberosContext* getKerberosContext() = 0;
  // The preferred site (informational).
  virtual std::string getSite() = 0;
};

class PrivateCCache;

// The AD binding. Connects on demand: every directory operation first runs
// the connection road when the binding is unconnected, under the binding
// mutex. Kerberos steps work on clones of the context, so bindings that
// share a context never disturb one another. Logs on "base.bind.ad".
//
// Ownership: a Kerberos context the binding made itself, and the private
// in-memory cache of a user-and-password binding, are shared with the copies
// made from it (constructors 5 and 6); the last binding holding them frees
// the context and destroys the cache. A context passed in by the caller
// stays the caller's, who keeps it alive for the life of every binding that
// names it.
class ADBinding : public ADBind, public LDAPBinding {
 public:
  // 1. For a domain with the caller's credential cache and context. unused
  // is ignored; reserved is kept and copied, nothing consults it.
  ADBinding(const std::string& domain, const std::string& ccacheName, KerberosContext* context, bool gc,
            const std::string& server, const std::string& site, bool unused, bool reserved);
  // 2. For a user and password with the caller's context: the first bind
  // gets a ticket into the binding's private in-memory cache, and the
  // password is wiped after it.
  ADBinding(const std::string& domain, const std::string& user, const std::string& password, KerberosContext* context,
            const std::string& site, bool gc, const std::string& server, bool reserved);
  // 3. As 2 with a context of the binding's own, its default realm the
  // domain; locator (may be null) becomes the context's user data. Throws
  // KerberosException when no context can be made.
  ADBinding(const std::string& domain, const std::string& user, const std::string& password,
            const std::string& site, bool gc, const std::string& server, krb5_dc_locator_fn locator, bool reserved);
  // 4. From C strings: the caller's cache, a context of the binding's own as
  // in 3. server may be null.
  ADBinding(const char* domain, const char* ccacheName, bool gc, const char* server, const char* site,
            krb5_dc_locator_fn locator);
  // 5. For another domain with the settings of source (no server: the first
  // connect asks the DC locator).
  ADBinding(const std::string& domain, ADBinding& source);
  // 6. A copy of source, as a global catalog when gc is set. The global-
  // catalog copy of a domain-controller binding reads the forest root from
  // the source's rootDSE (connecting the source when needed) and passes on
  // its failures; an empty answer throws BaseException "Error: Bind Domain
  // empty.".
  ADBinding(ADBinding& source, bool gc);
  ~ADBinding() override;
  ADBinding(const ADBinding&) = delete;
  ADBinding& operator=(const ADBinding&) = delete;

  // ---- Binding: connect on demand; the changing ones need a writable server
  // (else LDAPException "The DC %s is not writable", code 0, nothing sent).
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
  void getAttributeValues(vorn::ADObject& object, const std::string& name, bool keepExtendedDN) override;
  void move(vorn::ADObject& object, const std::string& newParent) override;

  // ---- ADBind
  bool isGC() override { return m_gc; }
  std::string getDomain() override { return m_domain; }
  std::string getCCacheName() override { return m_ccacheName; }
  KerberosContext* getKerberosContext() override { return m_context; }
  std::string getSite() override { return m_site; }

  // Drops any connection and runs the connection road: server (when not
  // empty) becomes the preferred server, site (when not empty) the site;
  // with tryPreferredServerOnly the road stops after the preferred server.
  // Throws the road's failure; the binding is then unconnected.
  virtual void connect(const std::string& server, const std::string& site, bool tryPreferredServerOnly);
  // End of the last authenticated connect (seconds since the epoch), 0 before.
  virtual time_t getConnectTime() { return m_connectTime; }
  // Zeroes the peer address, unbinds and forgets the handle. Never throws.
  void disconnect() override;
  virtual void close() { disconnect(); }
  virtual bool isDomainLevelW2K() { return m_domainLevelW2K; }
  virtual bool isMixedMode() { return m_mixedMode; }
  // The levels of the last connect; -1 before any.
  virtual int getDCFunctionality() { return m_dcFunctionality; }
  virtual int getDomainFunctionality() { return m_domainFunctionality; }
  virtual int getForestFunctionality() { return m_forestFunctionality; }
  // The DC record of the current server (sniffed when missing or down) has
  // the writable flag; false without a record.
  virtual bool isWritable();

  // Replaces the handle's SD-flags control by one with value flags, keeping
  // every other control. Throws LDAPException "set SD flag" (the stored value
  // unchanged) when the handle refuses the list.
  void setSDFlags(unsigned flags);
  unsigned getSDFlags() const { return m_sdFlags; }
  // The user principal the binding authenticates as (after a cache-only
  // bind: the cache's principal).
  std::string getUserPrincipal() const { return m_userPrincipal; }
  // A password is held for the next bind.
  bool holdsPassword() const { return m_password != nullptr; }
  // The peer of the current connection (zero when unconnected).
  struct sockaddr_in getPeerAddress();
  // The get-initial-credentials callback set the GSSAPI client gets at each
  // bind (callback, its data, and the functions that copy and free the
  // data); copies made from this binding share it. All null: none.
  void setGicCallback(krb5_gic_callback_fn callback, const boost::shared_ptr<Shredder>& data,
                      krb5_gic_data_copy_fn copy, krb5_gic_data_free_fn free);
  krb5_gic_callback_fn getGicCallback() const { return m_gicCallback; }

 protected:
  // One server of the road: opens and prepares the connection, binds and
  // notes the connect time; a service other than LDAP or GC only warns.
  void connectAndAuthenticate(const HostPort& candidate, int port, unsigned type);

 private:
  // The road's steps; all run under the binding mutex.
  void connectToDomain(const std::string& domain, const std::string& server, const std::string& site,
                       bool tryPreferredServerOnly) REQUIRES(m_mutex);
  void connectToServiceInDomain(const std::string& domain, const std::string& server, const std::string& site,
                                ServiceType type, int port, bool tryPreferredServerOnly) REQUIRES(m_mutex);
  void connectToList(std::list<HostPort>& list, int port, ServiceType type) REQUIRES(m_mutex);
  void connectToServer(const HostPort& candidate, int port) REQUIRES(m_mutex);
  void kerbAuthenticate() REQUIRES(m_mutex);
  void getPasswordCreds();
  // The settings every constructor starts from.
  void initDefaults();
  // The user principal of a user name (escaped first part, upper-cased realm).
  void setUserPrincipal(const std::string& user);
  // A context of the binding's own with the domain as its default realm.
  void makeOwnContext(krb5_dc_locator_fn locator);
  // A private in-memory cache named after this binding.
  void makePrivateCCache();
  // Copies the settings shared by constructors 5 and 6.
  void copySettings(ADBinding& source);

  bool m_ownsContext;
  bool m_ownsCCache;
  std::string m_ccacheName;
  KerberosContext* m_context;
  // Keeps a context of the binding's own (or of its source) alive; empty
  // for a caller's context.
  boost::shared_ptr<KerberosContext> m_contextOwner;
  // Destroys the private in-memory cache when the last binding naming it goes.
  boost::shared_ptr<PrivateCCache> m_ccacheOwner;
  bool m_gc;
  std::string m_domain;
  std::string m_userPrincipal;
  std::string* m_password;  // wiped and freed by the next bind; may be null
  std::string m_site;
  vorn::Mutex m_ownMutex;  // guards the server copy of getServer and the peer address
  struct sockaddr_in m_peerAddress GUARDED_BY(m_ownMutex);
  bool m_reserved;
  unsigned m_sdFlags;
  bool m_domainLevelW2K;
  bool m_mixedMode;
  int32_t m_dcFunctionality;
  int32_t m_domainFunctionality;
  int32_t m_forestFunctionality;
  time_t m_connectTime;
  krb5_gic_callback_fn m_gicCallback;
  boost::shared_ptr<Shredder> m_gicData;
  krb5_gic_data_copy_fn m_gicCopy;
  krb5_gic_data_free_fn m_gicFree;
};

// Holds the binding mutex for its life and doubles the binding's operation
// and search time-outs for one retry; halves them again at the end. A
// negative time-out (no limit) stays as it is.
class LDAPTimeoutExtender {
 public:
  explicit LDAPTimeoutExtender(LDAPBinding* binding);
  ~LDAPTimeoutExtender();
  LDAPTimeoutExtender(const LDAPTimeoutExtender&) = delete;
  LDAPTimeoutExtender& operator=(const LDAPTimeoutExtender&) = delete;

 private:
  LDAPBinding* m_binding;
  vorn::Lock m_lock;
};

// True for the Kerberos failures after which no further server is tried:
// service principal unknown, client revoked, TGT revoked, client not yet
// valid, ticket expired, clock skew, no credentials cache.
bool isFatalKerberosError(const std::exception& e);

// The server's DC record (sniffed when missing or down) is up and names
// domain (compared without case).
bool ServerInDomain(const std::string& server, const std::string& domain);

// Makes binding use a writable server of its kind (DC or GC), possibly
// forcing the KDC of its domain for the calling thread. Throws
// vorn::NotFoundException "No writable %s found." or "Did not connect to a
// writable %s!"; connect failures pass through.
void connectToWritable(ADBinding& binding);

// Deletes every entry below root (passes repeat while parents are refused
// with code 66; a pass that deletes nothing ends with its last such
// LDAPException). The root itself is never deleted; with disableRoot a root
// without children is disabled. For a computer root the deletes run as the
// machine, from a private in-memory cache, through a second binding.
void removeSubtree(ADBinding& binding, vorn::ADObject& root, bool disableRoot);

// Sets bit 0x2 of the entry's userAccountControl when it is clear.
void disableAccount(ADBinding& binding, vorn::ADObject& entry);

// Stores the machine's credentials (ticket lifetime in seconds) in the
// credential cache named ccacheName, made for the machine principal; throws
// on failure. The default takes the machine principal's TGT from the machine
// keytab (getMachinePrincipal, getMachineCredsIntoCCache).
typedef void (*MachineCredsLoader)(KerberosContext* context, const std::string& ccacheName, int lifetime);
// The loader removeSubtree uses while one stands in the slot (a null loader:
// none, and removeSubtree of a computer throws BaseException "No machine
// credentials available to remove the subtree of %s"); nothing there: the
// default.
extern const vorn::EnvSlot<MachineCredsLoader> MACHINE_CREDS_LOADER;

#endif  // JUVO_BASE_INCLUDE_ADBIND_H_
