// Stand-in for the agent's object-oriented local RPC client library
// (liblumo): the session class, the user object and the flag constants that
// the Python module uses, talking to the stand-in agent over the local RPC
// protocol.
#ifndef TESTS_STANDINS_LIBLUMO_INCLUDE_LOCAL_RPC_SESSION_H_
#define TESTS_STANDINS_LIBLUMO_INCLUDE_LOCAL_RPC_SESSION_H_

#include <sys/types.h>

#include <memory>
#include <string>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/error_util.h"

struct SessionClientData;

namespace vorn {

// A broken exchange with a reachable agent.
class IPCException : public IOException {
 public:
  IPCException(const char* file, int line, const char* message, const char* className, int rc)
      : IOException(file, line, message, className, rc) {}
};

// Lookup flags.
const int UNIX_ONLY = 0x1;
const int CHECK_AD_FIRST = 0x2;
const int GROUP_MEMBERSHIP = 0x4;
const int EXPIRED_GRP_MEMBERS = 0x8;
// Cache flush flags.
const int FLUSH_OBJ_CACHE = 0x1;
const int FLUSH_DNS_CACHE = 0x2;
const int FLUSH_AUTH_STORE = 0x4;
const int FLUSH_EXPIRE_OBJ_CACHE = 0x8;
const int FLUSH_TRUSTS_CACHE = 0x10;
const int FLUSH_REFRESH_BINDING = 0x20;
const int FLUSH_REFRESH_CONNECTORS = 0x40;
const int FLUSH_QZCACHE_IF_DISCONNECTED = 0x80;
const int FLUSH_FORCE = 0x100;

// A user as the agent answers it.
class LumoUser {
 public:
  explicit LumoUser(ADObject object) : m_object(object) {}
  virtual ~LumoUser() = default;
  virtual ADObject getADObject() { return m_object; }

 private:
  ADObject m_object;
};

// One session to the agent's socket. Failures to reach the agent throw
// IOException; broken exchanges throw IPCException.
class LocalRpcSession {
 public:
  LocalRpcSession(const std::string& path, bool connectNow, bool authProcess);
  ~LocalRpcSession();
  LocalRpcSession(const LocalRpcSession&) = delete;
  LocalRpcSession& operator=(const LocalRpcSession&) = delete;

  // Null when the agent knows no such user.
  std::shared_ptr<LumoUser> getUser(const std::string& name, int flags);
  std::shared_ptr<LumoUser> getUser(uid_t uid, int flags);
  // 0 on success.
  int flushCache(int flags);
  std::string getCurrentDC();
  ADObject ldapFetch(const std::string& base, const std::string& dn, const char** attributes, bool flag);
  void authenticateProcess();

 private:
  void connect();
  std::shared_ptr<LumoUser> lookup(int mode, uid_t uid, const std::string& name, int flags);

  std::string m_path;
  SessionClientData* m_session = nullptr;
};

}  // namespace vorn

#endif  // TESTS_STANDINS_LIBLUMO_INCLUDE_LOCAL_RPC_SESSION_H_
