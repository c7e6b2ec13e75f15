// Stand-in liblumo: each call is one local RPC exchange with the agent.
#include "tests/standins/liblumo/include/local_rpc_session.h"

#include <cstdlib>

#include "lumo2/include/msg.h"
#include "lumo2/include/session.h"

namespace vorn {

namespace {

struct MsgFreer {
  void operator()(MsgData* m) const { MsgFree(m); }
};
using Msg = std::unique_ptr<MsgData, MsgFreer>;

Msg request(MsgType type) {
  int st = 0;
  return Msg(MsgNew(type, MSG_REQUEST, GetMsgTable(), LUMO2_HEADER_LEN_V5, &st));
}

// An object from a key/value set of attribute values (keys repeat for more values).
ADObject objectFrom(MsgHandle reply) {
  MsgKeyValuePair* kv = nullptr;
  if (MsgReadKeyValueSet(reply, &kv) != 0) throw IPCException(__FILE__, __LINE__, "bad reply", "vorn::IPCException", 0);
  ADObject obj;
  for (MsgKeyValuePair* p = kv; p->key != nullptr || p->value != nullptr; ++p) {
    if (p->key == nullptr || p->value == nullptr) continue;
    ADAttribute& a = obj[p->key];
    std::list<std::string> values = a.getValues();
    values.push_back(p->value);
    a = values;
  }
  FreeMsgKeyValueSet(kv, 0);
  return obj;
}

}  // namespace

LocalRpcSession::LocalRpcSession(const std::string& path, bool connectNow, bool authProcess) : m_path(path) {
  if (connectNow || authProcess) connect();
}

LocalRpcSession::~LocalRpcSession() { SessionClientClose(m_session); }

void LocalRpcSession::connect() {
  if (m_session != nullptr) return;
  int st = 0;
  m_session = SessionConnectWithTimeout(m_path.c_str(), GetMsgTable(), 5, 30, 5, 0, &st);
  if (m_session == nullptr) throw IOException(__FILE__, __LINE__, "cannot reach the agent", "vorn::IOException", st);
}

// Sends req and answers the reply after its Int32 status (0 expected).
static Msg exchange(SessionClientData* s, MsgHandle req, int32_t* status) {
  MsgComplete(req);
  int st = 0;
  Msg reply(SessionSend(s, req, &st));
  if (!reply || MsgReadInt32(reply.get(), status) != 0)
    throw IPCException(__FILE__, __LINE__, "broken exchange", "vorn::IPCException", st);
  return reply;
}

std::shared_ptr<LumoUser> LocalRpcSession::lookup(int mode, uid_t uid, const std::string& name, int flags) {
  connect();
  Msg req = request(ZoneGetUser);
  MsgWriteInt32(req.get(), mode);
  if (mode == 0) {
    MsgWriteUInt32(req.get(), uid);
  } else {
    MsgWriteString(req.get(), name.c_str());
  }
  MsgWriteUInt32(req.get(), static_cast<uint32_t>(flags));
  int32_t status = 0;
  Msg reply = exchange(m_session, req.get(), &status);
  if (status != 0) return nullptr;
  return std::make_shared<LumoUser>(objectFrom(reply.get()));
}

std::shared_ptr<LumoUser> LocalRpcSession::getUser(const std::string& name, int flags) {
  return lookup(1, 0, name, flags);
}

std::shared_ptr<LumoUser> LocalRpcSession::getUser(uid_t uid, int flags) { return lookup(0, uid, "", flags); }

int LocalRpcSession::flushCache(int flags) {
  connect();
  Msg req = request(ControlFlushCache);
  MsgWriteUInt32(req.get(), static_cast<uint32_t>(flags));
  int32_t status = 0;
  exchange(m_session, req.get(), &status);
  return status;
}

std::string LocalRpcSession::getCurrentDC() {
  connect();
  Msg req = request(FENXGetDomainControllers);
  int32_t status = 0;
  Msg reply = exchange(m_session, req.get(), &status);
  char* dc = nullptr;
  MsgReadString(reply.get(), &dc);
  std::string out = dc == nullptr ? "" : dc;
  free(dc);
  return out;
}

ADObject LocalRpcSession::ldapFetch(const std::string& base, const std::string& dn, const char** attributes,
                                    bool flag) {
  (void)attributes;
  (void)flag;
  connect();
  Msg req = request(FENXLdapFetch);
  MsgWriteString(req.get(), base.c_str());
  MsgWriteString(req.get(), dn.c_str());
  int32_t status = 0;
  Msg reply = exchange(m_session, req.get(), &status);
  if (status != 0) return ADObject();
  return objectFrom(reply.get());
}

void LocalRpcSession::authenticateProcess() {
  connect();
  Msg req = request(ControlPing);
  int32_t status = 0;
  exchange(m_session, req.get(), &status);
}

}  // namespace vorn
