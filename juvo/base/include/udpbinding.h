// The connectionless LDAP binding: rootDSE reads and LDAP pings to one
// directory server in UDP datagrams, without bind, signing or referrals.
#ifndef JUVO_BASE_INCLUDE_UDPBINDING_H_
#define JUVO_BASE_INCLUDE_UDPBINDING_H_

#include <string>

#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/netlogonsearch.h"

namespace vorn {

// One exchange with one server, made on the stack and used by one thread.
// Not connected after construction and after any failed connect; search and
// fetch connect first when not connected. Logs on "base.bind.udp".
class UDPBinding : public LDAPBinding {
 public:
  // No network traffic; domain and site appear only in the reconnect
  // failure message.
  explicit UDPBinding(const std::string& server, const std::string& domain = std::string(),
                      const std::string& site = std::string());
  ~UDPBinding() override;

  // Connected false, the server, packet encryption DISABLED whatever the
  // configuration says, the operation time-out "kelvard.udp.timeout"
  // (default 15 s), an empty default base; then readProperties.
  void init(const std::string& server);
  // The socket time-out "kelvard.ldap.socket.timeout" (default 5 s).
  void readProperties() override;
  // Opens the connectionless handle to the server: the address of its DC
  // record (or its lower-case name when the record has none) on port 389,
  // the name unchanged without a record. Throws LDAPException on failure,
  // leaving the binding not connected.
  void connectToServer(const std::string& server);
  // Drops the handle and connects again to the stored server; a failure is
  // logged (WARN) and thrown on.
  void reConnect();
  // The stream binding's own forms stay callable beside the short ones below.
  using LDAPBinding::fetch;
  using LDAPBinding::search;
  // Base-scope search of base (empty: the rootDSE) with the filter as given.
  vorn::ADObjectList search(const std::string& filter, const std::string& base, const char** attributes);
  // The one entry at dn matching filter; an empty handle unless exactly one.
  vorn::ADObject fetch(const std::string& dn, const char** attributes, const std::string& filter);

  bool connected() const { return m_connected; }
  int socketTimeout() const { return m_socketTimeout; }

 private:
  std::string m_domain;
  std::string m_site;
  bool m_connected = false;
  int m_socketTimeout = 5;
};

// The LDAP ping over a UDPBinding to server, with timeout as both its
// operation and search time-out: the default maker of the ping seam.
NetlogonSearchPtr makeUdpNetlogonSearch(const std::string& server, const struct timeval& timeout);

// The rootDSE "domainFunctionality" of server, read over a UDPBinding with
// its operation time-out: the level, or -1 when the server has no rootDSE
// or the attribute is absent. A failed exchange throws its LDAPException, a
// value that is no level BadDataException. The DC locator's FIPS rule reads
// a candidate's level with it.
int readDomainFunctionality(const std::string& server);

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_UDPBINDING_H_
