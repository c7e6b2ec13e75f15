#include "smb/rpcclient/include/securechannel.h"

#include <cstdio>

#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"
#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbfile.h"
#include "smb/rpcclient/include/hostpwd.h"

namespace vorn {

namespace {

const uint32_t CHANNEL_FLAGS = 0x4017FFFF;

const LoggerPtr& channelLogger() {
  static const KeptLogger l("smb.rpc.schannel");
  return l.get();
}

}  // namespace

SecureChannel::SecureChannel(const boost::shared_ptr<SMBClient>& client, const RPCTransportPtr& transport)
    : NetLogon(transport), m_client(client), m_transport(transport) {}

SecureChannel::~SecureChannel() {
  close();
  m_fh.reset();
  m_transport.reset();
  m_client.reset();
}

bool SecureChannel::isPipeOpen() const { return m_fh && m_fh->handle.isSet(); }

void SecureChannel::open(const std::string* domain, const std::string* server) {
  VORN_LOG(channelLogger(), Logger::DEBUG, "SecureChannel::open: domain=%s server=%s",
           domain ? domain->c_str() : "<NULL>", server ? server->c_str() : "<NULL>");
  if (isPipeOpen()) return;
  std::string account;
  std::string key;
  getHostPassword(account, key, false);
  try {
    account = toUpper(account);
    m_fh = m_client->openFile("\\NetLogon", 1, 0, 0x0002019F, 0, 0, 0x00400040, 3, 0, 2);
    if (auto* smb = dynamic_cast<SMBRPCTransport*>(m_transport.get())) smb->setPipe(m_fh);
    bindEndPoint("NETLOGON", 0);
    logon(server ? *server : std::string(), account, key, CHANNEL_FLAGS, true);
  } catch (...) {
    wipeString(key);
    throw;
  }
  wipeString(key);
}

void SecureChannel::close() {
  if (channelLogger() && channelLogger()->isEnabled(Logger::DEBUG)) {
    const std::string shown = !m_fh ? std::string("0x00") : m_fh->handleText();
    VORN_LOG(channelLogger(), Logger::DEBUG, "SecureChannel::close: m_fh=%s", shown.c_str());
  }
  if (!isPipeOpen()) return;
  try {
    m_client->closeFile(m_fh);
  } catch (...) {
    VORN_LOG(channelLogger(), Logger::DEBUG, "SecureChannel::close: Error disconnecting from server");
    try {
      m_client->disconnect();
    } catch (...) {
    }
  }
}

std::string SecureChannel::getSessKey() const { return std::string(sessionKey.data(), sessionKey.size()); }

}  // namespace vorn
