// The directory binding interface through which every directory access of the
// system goes, and the exceptions of LDAP failures.
#ifndef JUVO_BASE_INCLUDE_LDAPBIND_H_
#define JUVO_BASE_INCLUDE_LDAPBIND_H_

#include <sys/time.h>

#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapholders.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/mutex.h"

// An LDAP failure: the message, and the LDAP result code as rc unless the
// throw site says otherwise.
JUVO_DECLARE_EXCEPTION(LDAPException);

// The server answered with a referral; the message is the first referral URL.
class LDAPReferralException : public LDAPException {
 public:
  LDAPReferralException(const char* file, int line, const char* message, const char* className, int rc)
      : LDAPException(file, line, message, className, rc) {}
};

// A search whose base does not exist (code 32).
class LDAPNoSuchObjectException : public LDAPException {
 public:
  LDAPNoSuchObjectException(const char* file, int line, const char* message, const char* className,
                            int rc)
      : LDAPException(file, line, message, className, rc) {}
};

// The state of one paged search, served page by page by a binding.
class PagedObjectListImpl;
class VARedarBinding;

// A connection to a directory server.
//
// Arguments used throughout: dn, base, filter and newName are texts;
// attributes is a NULL-terminated array of attribute names, or NULL for all;
// scope is the LDAP scope number (0 base, 1 one level, 2 subtree); sizeLimit 0
// means no limit; with keepExtendedDN false, values in the extended DN form
// arrive as the plain DN. Failures of the LDAP exchange throw LDAPException.
class Binding {
 public:
  // The server name the binding talks to.
  virtual std::string getServer() = 0;
  // The one entry at dn in base scope that matches filter; a null object
  // unless exactly one entry matched.
  virtual vorn::ADObject fetch(const std::string& dn, const char** attributes,
                               const std::string& filter, bool keepExtendedDN) = 0;
  // One-shot search, objects in server order. An empty base is the binding's
  // default naming context (the whole forest on a global-catalog connection).
  virtual vorn::ADObjectList search(const std::string& filter, const std::string& base,
                                    const char** attributes, int scope, int sizeLimit,
                                    bool keepExtendedDN, bool firstPageOnly) = 0;
  // The objects one level below parent.
  virtual vorn::ADObjectList children(vorn::ADObject& parent, const char** attributes) = 0;
  // Creates the entry.
  virtual void add(vorn::ADObject& object) = 0;
  // Changes the entry's RDN.
  virtual void rename(vorn::ADObject& object, const std::string& newName) = 0;
  // Writes the object's dirty attributes; operation -1 chooses per attribute,
  // else the LDAP modify operation (0 add, 1 delete, 2 replace) for all.
  virtual void update(vorn::ADObject& object, int operation) = 0;
  // Deletes the entry, with treeDelete its whole subtree.
  virtual void remove(vorn::ADObject& object, bool treeDelete) = 0;
  // Fetches the next page of the list the pointer holds.
  virtual void doPagedSearch(boost::shared_ptr<PagedObjectListImpl> list, int pageSize) = 0;
  // Fetches the next page of list.
  virtual void doPagedSearch(PagedObjectListImpl& list, int pageSize) = 0;
  // Starts a subtree paged search without size limit.
  virtual boost::shared_ptr<PagedObjectListImpl> pagedSearch(int pageSize, const std::string& filter,
                                                             const std::string& base,
                                                             const char** attributes,
                                                             bool keepExtendedDN) = 0;
  // The connection is open and its last result is neither server down nor a
  // connect error.
  virtual bool isConnected() = 0;
  // The caching binding this binding is (the one that knows the cache
  // flags); null for a binding that reads and writes the directory alone.
  virtual VARedarBinding* cachingBinding() { return nullptr; }
  virtual ~Binding() {}
};

// binding's caching binding; null for a null binding or one without the
// object cache.
inline VARedarBinding* cachingBindingOf(Binding* binding) {
  return binding != nullptr ? binding->cachingBinding() : nullptr;
}


// A directory binding over one handle of the LDAP library: the handle, the
// per-binding settings and the recursive binding mutex that serialises every
// exchange on the handle, so that one binding carries one operation at a
// time. Closed (no handle) after construction and disconnect; open after a
// successful connectToServer or a derived class's connect. Settings survive
// disconnect and reconnect. Logs on "base.bind.ldap".
class LDAPBinding : public virtual Binding {
 public:
  // The packet-encryption levels of "kelvard.ldap.packet.encrypt".
  enum PacketEncryption { DISABLED = 1, ALLOWED = 2, REQUIRED = 3, SIGNONLY = 4 };

  // No handle, empty server and base; the time-outs and the packet-encryption
  // level from the configuration (read once, here); the LDAP library's debug
  // output routed to the log when "openldap.logging.enabled" says so.
  LDAPBinding();
  ~LDAPBinding() override;
  LDAPBinding(const LDAPBinding&) = delete;
  LDAPBinding& operator=(const LDAPBinding&) = delete;

  // ---- Binding
  std::string getServer() override;
  vorn::ADObject fetch(const std::string& dn, const char** attributes, const std::string& filter,
                       bool keepExtendedDN) override;
  vorn::ADObjectList search(const std::string& filter, const std::string& base, const char** attributes,
                            int scope, int sizeLimit, bool keepExtendedDN, bool firstPageOnly) override;
  vorn::ADObjectList children(vorn::ADObject& parent, const char** attributes) override;
  void add(vorn::ADObject& object) override;
  // newName is the new RDN when it begins with "cn=" or "ou=" (any case),
  // else the value of a new CN (escaped). The object keeps its old DN.
  void rename(vorn::ADObject& object, const std::string& newName) override;
  void update(vorn::ADObject& object, int operation) override;
  void remove(vorn::ADObject& object, bool treeDelete) override;
  void doPagedSearch(boost::shared_ptr<PagedObjectListImpl> list, int pageSize) override;
  void doPagedSearch(PagedObjectListImpl& list, int pageSize) override;
  boost::shared_ptr<PagedObjectListImpl> pagedSearch(int pageSize, const std::string& filter,
                                                     const std::string& base, const char** attributes,
                                                     bool keepExtendedDN) override;
  bool isConnected() override;

  // ---- LDAPBinding
  // The object of one search entry of this binding's handle; attribute names
  // with an option (";range=...") are cut at the ";" and marked truncated.
  virtual vorn::ADObject makeObject(LDAPMessage* entry, bool keepExtendedDN);
  // Passes the packet-encryption level to the handle as its SASL protection;
  // the library's result. The caller holds the binding mutex.
  virtual int setSaslProtection() REQUIRES(m_mutex);
  // Reads the packet-encryption level (a WARN line and ALLOWED for an
  // unknown value).
  virtual void readProperties();
  // The port the handle was created with; -1 without a handle or when the
  // option cannot be read. The caller holds the binding mutex.
  virtual int getPort() REQUIRES(m_mutex);
  // The handle's last result code (LDAP_OPT_RESULT_CODE); -1 (server down)
  // without a handle. The caller holds the binding mutex.
  virtual int getLastError() REQUIRES(m_mutex);
  // Unbinds and forgets the handle, if any.
  virtual void disconnect();
  virtual void setServer(const std::string& server);
  virtual vorn::ADObjectList searchScoped(const std::string& filter, const std::string& base,
                                          const char** attributes, int scope, bool keepExtendedDN,
                                          bool firstPageOnly);
  virtual vorn::ADObjectList searchSubtree(const std::string& filter, const std::string& base,
                                           const char** attributes, bool keepExtendedDN, bool firstPageOnly);
  // Moves the entry below newParent under its current RDN; the object keeps
  // its old DN.
  virtual void move(vorn::ADObject& object, const std::string& newParent);
  // Starts a paged search: the list holds the first page when this returns.
  virtual boost::shared_ptr<PagedObjectListImpl> pagedSearch(int pageSize, const std::string& filter,
                                                             const std::string& base, const char** attributes,
                                                             int scope, int sizeLimit, bool keepExtendedDN);
  // Appends every value of the attribute name of object, asking range after
  // range while the directory hands them out in ranges.
  virtual void getAttributeValues(vorn::ADObject& object, const std::string& name, bool keepExtendedDN);
  // Seconds -1: no time limit. Not locked: a caller that changes a time-out
  // while others use the binding holds the binding mutex.
  virtual void setTimeout(struct timeval timeout);
  virtual void setSearchTimeout(struct timeval timeout);

  // Opens a new handle to server (a host, or host:port) with its options set;
  // no bind. The previous handle is dropped first.
  void connectToServer(const std::string& server);
  // A simple bind on the open handle; the password is neither kept nor logged.
  void bindSimple(const std::string& user, const std::string& password);
  // Waits for the result of the asynchronous operation msgid, which concerns
  // object, and turns it into success or an exception; what names the call.
  // A time-out abandons the operation. The caller holds the binding mutex.
  void waitResult(int msgid, vorn::ADObject& object, const char* what) REQUIRES(m_mutex);
  // The sink of the LDAP library's debug output: DEBUG on "external.openldap".
  static void ldapbinding_logger(const char* text);

  // The settings as read or set.
  int packetEncryption() const { return m_packetEncryption; }
  struct timeval getTimeout() const { return m_timeout; }
  struct timeval getSearchTimeout() const { return m_searchTimeout; }
  const std::string& getDefaultBase() const { return m_defaultBase; }
  // The open handle, or NULL; valid while the caller holds the binding mutex.
  LDAP* handle() const REQUIRES(m_mutex) { return m_ld.get(); }
  vorn::Mutex& bindingMutex() RETURN_CAPABILITY(m_mutex) { return m_mutex; }

 protected:
  // A DIAG line (when DIAG is enabled on "base.bind.ldap") on its diagnostic
  // twin, after the handle's host name.
  void diagLine(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void setDefaultBase(const std::string& base) { m_defaultBase = base; }

  vorn::Mutex m_mutex;            // the binding mutex (recursive)
  vorn::LdapHandle m_ld GUARDED_BY(m_mutex);  // empty while not connected
  // The settings below are not marked as guarded: getServer and the setting
  // accessors read them without the binding mutex, the operations with it. A
  // change while others use the binding follows the rule of setTimeout.
  int m_packetEncryption;         // a PacketEncryption level
  std::string m_server;           // host, or host:port
  std::string m_defaultBase;      // base of searches given an empty base
  struct timeval m_timeout;       // operation time-out; seconds -1: none
  struct timeval m_searchTimeout; // search time-out; seconds -1: none
};

// The value of "attribute=" in a filter or DN: the text after the first
// occurrence (case-insensitive, plain substring) up to the next ")" or ",";
// empty when attribute= does not occur. An unclosed or empty value throws
// LDAPException code 21.
std::string getValueFromFilter(const std::string& attribute, const std::string& text);

#endif  // JUVO_BASE_INCLUDE_LDAPBIND_H_
