#include "smb/client/include/smbobject.h"

#include <unistd.h>

#include <algorithm>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"
#include "smb/client/include/smbexception.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const LoggerPtr l = GetLogger("com.olvanti.smb.smbobject");
  return l;
}

const char* const kDefaultService = "?????";

}  // namespace

SmbParams::SmbParams() : m_service(kDefaultService) {}

SmbParams::~SmbParams() = default;

std::string& SmbParams::setTree(const std::string& path) {
  m_tree = path;
  if (m_tree.empty()) return m_tree;
  m_server.clear();
  m_share.clear();
  std::replace(m_tree.begin(), m_tree.end(), '/', '\\');
  if (m_tree[0] != '\\' && (m_tree.size() < 2 || m_tree[1] != '\\')) return m_tree;
  const std::string::size_type slash = m_tree.size() > 2 ? m_tree.find('\\', 2) : std::string::npos;
  if (slash == std::string::npos) return m_tree;
  m_server = m_tree.substr(2, slash - 2);
  m_share = m_tree.substr(slash + 1);
  return m_tree;
}

std::string& SmbParams::getTree(bool mustExist) {
  if (m_tree.empty() && !m_server.empty() && !m_share.empty()) m_tree = "\\\\" + m_server + "\\" + m_share;
  if (m_tree.empty() && mustExist) VORN_THROW(vorn::SMBClientException, SMBC_MISSING_PARAMETER, "Tree is empty");
  return m_tree;
}

std::string& SmbParams::getDomain() {
  if (m_domain.empty()) m_domain = toUpper(loadSetting(SETTING_DOMAIN_NAME));
  return m_domain;
}

std::string& SmbParams::getServer() {
  if (m_server.empty()) {
    std::list<HostPort> dcs;
    NetworkState::getDCsForDomain(getDomain(), ServiceType::SMB, dcs, 0, false);
    if (dcs.empty()) VORN_THROW(vorn::NotFoundException, 0, "No SMB server found.");
    m_server = dcs.front().host;
  }
  return m_server;
}

std::string& SmbParams::getService() {
  if (m_service.empty()) m_service = kDefaultService;
  return m_service;
}

std::string& SmbParams::getCredCache(bool mustHave) {
  if (m_credCache.empty()) uidToCredCache(::getuid());
  if (m_credCache.empty() && mustHave) {
    VORN_THROW(vorn::SMBClientException, SMBC_MISSING_PARAMETER, "No credential cache for %d",
               static_cast<int>(::getuid()));
  }
  return m_credCache;
}

std::string& SmbParams::uidToCredCache(uid_t uid) {
  m_credCache = findUserCCache(Krb5CredentialsCache::instance(), uid, true);
  VORN_LOG(logger(), Logger::DEBUG, "SMB map uid=%d to credCache=%s", static_cast<int>(uid), m_credCache.c_str());
  return m_credCache;
}

SmbObject::SmbObject() = default;

SmbObject::SmbObject(const SmbParams& params) : m_params(params) {}

SmbObject::~SmbObject() = default;

unsigned SmbObject::getClientCount() {
  Lock lock(m_mutex);
  return static_cast<unsigned>(m_clients.size());
}

void SmbObject::addClient(SmbObject* child) {
  Lock lock(m_mutex);
  m_clients.push_back(child);
}

void SmbObject::removeClient(SmbObject* child) {
  Lock lock(m_mutex);
  m_clients.remove(child);
}

void SmbObject::abortClients() {
  Lock lock(m_mutex);
  // A child may detach itself (removeClient, same thread) while it aborts.
  const std::list<SmbObject*> children = m_clients;
  for (SmbObject* child : children) {
    VORN_LOG(logger(), Logger::DEBUG, "SMB abort clients");
    child->abortConnect();
  }
}

}  // namespace vorn
