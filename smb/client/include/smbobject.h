// The base of the SMB object chain (file client, tree connection, session,
// server connection) and the parameters every object of a chain carries:
// which share of which server, reached with which credentials.
#ifndef SMB_CLIENT_INCLUDE_SMBOBJECT_H_
#define SMB_CLIENT_INCLUDE_SMBOBJECT_H_

#include <sys/types.h>

#include <list>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/mutex.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/thread_annotations.h"

namespace vorn {

// The target of an SMB object and how to reach it. Copied whole into every
// object of a chain; only the callback data is shared between copies. The
// lazily filled fields (tree, domain, server, service, credential cache)
// are filled on first request by the thread that uses the object, and kept.
class SmbParams {
 public:
  SmbParams();
  virtual ~SmbParams();
  SmbParams(const SmbParams&) = default;
  SmbParams& operator=(const SmbParams&) = default;

  // Stores path as the tree; when it is not empty, turns every '/' into
  // '\' and splits "\\server\share..." into server and share (the share
  // keeps any deeper directories). A path naming only a server leaves both
  // empty.
  std::string& setTree(const std::string& path);
  // The tree; built as "\\server\share" when empty and both are set. Still
  // empty and mustExist: SMBClientException 10 "Tree is empty".
  std::string& getTree(bool mustExist);
  // The domain; when empty, the "domain" setting upper-cased.
  std::string& getDomain();
  // The server; when empty, the first DC of getDomain() offering SMB from
  // the DC locator. No DC: NotFoundException 0 "No SMB server found.".
  // The locator's and the settings' exceptions pass through.
  std::string& getServer();
  std::string& getShare() { return m_share; }
  // The service, "?????" when it is empty.
  std::string& getService();
  // The credential cache; when empty, that of the process's real user id.
  // Still empty and mustHave: SMBClientException 10 "No credential cache
  // for %d".
  std::string& getCredCache(bool mustHave);
  // Sets the credential cache to the one holding a valid TGT of uid (empty
  // when there is none).
  std::string& uidToCredCache(uid_t uid);

  std::string& domain() { return m_domain; }
  std::string& server() { return m_server; }
  std::string& service() { return m_service; }
  std::string& credCache() { return m_credCache; }

  // Handed to the security layer at session setup; opaque here.
  void* kdcLocatorCallback = nullptr;
  void* initCredsCallback = nullptr;
  boost::shared_ptr<void> callbackData;  // shared by every copy
  void* prompter[2] = {nullptr, nullptr};

 private:
  std::string m_tree;       // "\\server\share"
  std::string m_domain;     // upper case
  std::string m_server;     // host name
  std::string m_share;
  std::string m_service;    // for the tree connect, "IPC" for example
  std::string m_credCache;  // Kerberos credential cache for session setup
};

// One object of the chain. A child creates its parent from its own
// parameters, registers with it (addClient) and keeps it alive through a
// shared pointer of its own class; a parent holds its children only as
// plain pointers, to abort them. Locks: parent's mutex first, then child's.
class SmbObject {
 public:
  SmbObject();
  explicit SmbObject(const SmbParams& params);
  virtual ~SmbObject();
  SmbObject(const SmbObject&) = delete;
  SmbObject& operator=(const SmbObject&) = delete;

  virtual void pktExchange(NetBuf& request, NetBuf& reply, bool fragment) = 0;
  virtual void send(NetBuf& request) = 0;
  virtual void connect() = 0;
  virtual void disconnect() = 0;
  virtual void abortConnect() = 0;
  // Number of registered children.
  virtual unsigned getClientCount();
  // Appends child to the children (a pointer may be registered twice).
  virtual void addClient(SmbObject* child);
  // Removes every entry equal to child.
  virtual void removeClient(SmbObject* child);
  // Calls every child's abortConnect, in registration order, under the
  // object mutex.
  virtual void abortClients();

  SmbParams& params() { return m_params; }

 protected:
  SmbParams m_params;
  Mutex m_mutex;  // recursive
  std::list<SmbObject*> m_clients GUARDED_BY(m_mutex);  // not owned
};

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_SMBOBJECT_H_
