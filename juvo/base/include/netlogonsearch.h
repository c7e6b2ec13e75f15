// The connectionless search that carries the LDAP ping: a UDP search of a
// DC's root entry for the one attribute "netlogon". The connectionless
// binding (vorn::UDPBinding) carries it unless another maker stands in the
// slot NETLOGON_SEARCH_FACTORY.
#ifndef JUVO_BASE_INCLUDE_NETLOGONSEARCH_H_
#define JUVO_BASE_INCLUDE_NETLOGONSEARCH_H_

#include <sys/time.h>

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/env.h"

namespace vorn {

class NetlogonSearch {
 public:
  virtual ~NetlogonSearch() {}
  // Searches base "" (scope base) with filter for "netlogon" and appends the
  // objects found (none when the search completed without an entry).
  // Failures and time-outs throw an exception of the VORNException tree.
  virtual void search(const std::string& filter, std::vector<ADObject>& objects) = 0;
};
typedef boost::shared_ptr<NetlogonSearch> NetlogonSearchPtr;

// Makes the search for one server (name or dotted address) with the
// operation time-out. May throw when the server cannot be used.
typedef NetlogonSearchPtr (*NetlogonSearchFactory)(const std::string& server, const struct timeval& timeout);

// The maker of the searches made while one stands in the slot; nothing
// there (or a null maker): the one over the connectionless binding.
extern const EnvSlot<NetlogonSearchFactory> NETLOGON_SEARCH_FACTORY;
NetlogonSearchPtr makeNetlogonSearch(const std::string& server, const struct timeval& timeout);

// The wire forms of the ping, for tests and fuzzing: the request
// message and the reading of one reply datagram (true when it is the answer
// to msgid: an entry appended to objects, or the done message; throws
// LDAPException for a done message with an error result).
std::string encodeNetlogonRequest(int msgid, const std::string& filter);
bool decodeNetlogonReply(const std::string& datagram, int msgid, std::vector<ADObject>& objects);

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_NETLOGONSEARCH_H_
