// The connectionless binding, with the LDAP ping and the functional-level
// read that go over it.
#include "juvo/base/include/udpbinding.h"

#include <errno.h>
#include <ldap.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "juvo/base/include/ldaperror.h"
#include "juvo/base/include/ldapsearch.h"
#include "juvo/base/include/netlogonsearch.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"
#include "ldap-ext/cldap.h"
#include "ldap-ext/ldap_ext.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const LoggerPtr l = GetLogger("base.bind.udp");
  return l;
}

// The LDAP ping over the connectionless binding.
class UdpNetlogonSearch : public NetlogonSearch {
 public:
  UdpNetlogonSearch(const std::string& server, const struct timeval& timeout) : m_binding(server) {
    m_binding.setTimeout(timeout);
    m_binding.setSearchTimeout(timeout);
  }
  void search(const std::string& filter, std::vector<ADObject>& objects) override {
    const char* attrs[] = {"netlogon", nullptr};
    ADObjectList found = m_binding.search(filter, "", attrs);
    objects.insert(objects.end(), found.begin(), found.end());
  }

 private:
  UDPBinding m_binding;
};

}  // namespace

NetlogonSearchPtr makeUdpNetlogonSearch(const std::string& server, const struct timeval& timeout) {
  return NetlogonSearchPtr(new UdpNetlogonSearch(server, timeout));
}

int readDomainFunctionality(const std::string& server) {
  UDPBinding binding(server);
  const char* attrs[] = {"domainFunctionality", nullptr};
  ADObject root = binding.fetch("", attrs, "(objectclass=*)");
  if (root.isNull()) return -1;
  const std::string text = root.getString("domainFunctionality", "");
  if (text.empty()) return -1;
  char* end = nullptr;
  errno = 0;
  const long level = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || level < 0 || level > INT_MAX)
    VORN_THROW(BadDataException, -1, "domainFunctionality of %s is no level: %s", server.c_str(), text.c_str());
  return static_cast<int>(level);
}

UDPBinding::UDPBinding(const std::string& server, const std::string& domain, const std::string& site)
    : m_domain(domain), m_site(site) {
  init(server);
}

UDPBinding::~UDPBinding() {}

void UDPBinding::init(const std::string& server) {
  m_connected = false;
  m_server = server;
  m_packetEncryption = DISABLED;
  m_timeout.tv_sec = static_cast<time_t>(Props()->getTime(PN::UDP_SEARCH_TIMEOUT, 's', 15));
  m_timeout.tv_usec = 0;
  m_defaultBase.clear();
  readProperties();
}

void UDPBinding::readProperties() {
  m_socketTimeout = static_cast<int>(Props()->getTime(PN::LDAP_SOCKET_CONNECT_TIMEOUT, 's', 5));
}

void UDPBinding::connectToServer(const std::string& server) {
  Lock guard(m_mutex);
  VORN_LOG(logger(), Logger::DEBUG, "UDPBinding::connectToServer - %s", server.c_str());
  std::string host = server;
  DCInfoPtr record = NetworkState::getDCInfo(server, false);
  if (record) host = (record->address.empty() ? toLower(server) : record->address) + ":389";
  m_connected = false;
  disconnect();
  m_ld.reset(ldapext_init_connectionless(host.c_str(), LDAP_PORT));
  if (!m_ld) VORN_THROW(LDAPException, 0, "UDPBinding::connectToServer - ldap init returned a null ld");
  setSaslProtection();
  int rc = ldapext_set_option(m_ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  if (rc != LDAP_OPT_SUCCESS) VORN_THROW(LDAPException, rc, "set whether to chase referral");
  struct timeval tv = {static_cast<time_t>(m_socketTimeout), 0};
  rc = ldapext_set_option(m_ld.get(), LDAP_OPT_NETWORK_TIMEOUT, &tv);
  if (rc != LDAP_OPT_SUCCESS) VORN_THROW(LDAPException, rc, "UDPBinding::connectToServer - set network timeout failed");
  rc = ldapext_set_option(m_ld.get(), LDAP_OPT_TIMEOUT, &tv);
  if (rc != LDAP_OPT_SUCCESS) VORN_THROW(LDAPException, rc, "UDPBinding::connectToServer - set api timeout failed");
  int version = LDAP_VERSION3;
  rc = ldapext_set_option(m_ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
  if (rc != LDAP_OPT_SUCCESS) VORN_THROW(LDAPException, rc, "UDPBinding::connectToServer - set version 3 failed");
  int on = 1;
  rc = ldapext_set_option(m_ld.get(), LDAP_OPT_X_CONNECTIONLESS, &on);
  if (rc != LDAP_OPT_SUCCESS) VORN_THROW(LDAPException, rc, "UDPBinding::connectToServer - set use udp failed");
  m_connected = true;
}

void UDPBinding::reConnect() {
  disconnect();
  m_connected = false;
  VORN_LOG(logger(), Logger::TRACE, "Attempting reConnect");
  try {
    connectToServer(m_server);
  } catch (const VORNException& e) {
    m_connected = false;
    VORN_LOG(logger(), Logger::WARN, "Unable to connect to domain:%s, site:%s, server:%s reason:%s", m_domain.c_str(),
             m_site.c_str(), m_server.c_str(), e.what());
    throw;
  }
}

ADObjectList UDPBinding::search(const std::string& filter, const std::string& base, const char** attributes) {
  VORN_LOG(logger(), Logger::DEBUG, "UDPBinding::search %s:%s", base.c_str(), filter.c_str());
  if (!m_connected) reConnect();
  return LDAPBinding::search(filter, base, attributes, LDAP_SCOPE_BASE, 0, false, false);
}

ADObject UDPBinding::fetch(const std::string& dn, const char** attributes, const std::string& filter) {
  VORN_LOG(logger(), Logger::TRACE, "UDPBinding::fetch %s:%s", dn.c_str(), filter.c_str());
  if (!m_connected) reConnect();
  VORN_LOG(logger(), Logger::DEBUG, "LDAP fetch %s:%s", dn.c_str(), filter.c_str());
  return LDAPBinding::fetch(dn, attributes, filter, false);
}

}  // namespace vorn
