// Connectionless LDAP over the stock library: a handle whose one connection is
// a UDP socket of the system's own, pushed as the provider layer of the
// handle's socket buffer. Requests leave as single datagrams carrying a fresh
// random message id; every LDAP message of a reply datagram from the peer is
// handed to the library with the id it used, and foreign datagrams and
// messages are dropped one by one.
#ifndef LDAP_EXT_CLDAP_H_
#define LDAP_EXT_CLDAP_H_

#include <ldap.h>

#include <cstddef>
#include <string>
#include <vector>

// The handle option of the connectionless flag (pointer to int).
#define LDAP_OPT_X_CONNECTIONLESS 0x1001

// A new handle that sends its requests as UDP datagrams to host (a name or
// dotted IPv4 address, optionally followed by ":port") on port when the text
// names none; port 0 is 389. The host is resolved for IPv4 here; NULL when
// it cannot be, or when the socket or handle cannot be made. The handle is
// recorded in the table of the additions with its connectionless flag set.
LDAP* ldapext_init_connectionless(const char* host, int port);

namespace ldapext {

// One LDAP message found at the start of a buffer.
struct MessageFrame {
  size_t length = 0;       // of the whole message, tag and length included
  size_t idOffset = 0;     // of the message id's INTEGER element
  size_t idLength = 0;     // of that element, tag and length included
  long id = 0;             // the message id
  unsigned char op = 0;    // the tag of the protocol operation
};

// Reads the framing of the message at data: an outer SEQUENCE, then the
// message id as an INTEGER of 1 to 4 bytes, then a protocol-operation tag.
// False when the bytes are not such a message (every read is bounded by
// size and by the lengths the message gives).
bool readMessageFrame(const unsigned char* data, size_t size, MessageFrame* frame);

// The messages of one datagram, in order; false when any part of it is not a
// message (the messages before the fault are still in out).
bool splitDatagram(const std::string& datagram, std::vector<std::string>* out);

// The message re-encoded with id as its message id.
std::string replaceMessageId(const std::string& message, const MessageFrame& frame, long id);

// A fresh message id: 31 random bits from the kernel, never 0.
long randomMessageId();

// The text of an IPv4 or IPv6 socket address: the address, ":" and the port;
// "(bad sockaddr)" for any other family.
std::string addressText(const struct sockaddr* address);

}  // namespace ldapext

#endif  // LDAP_EXT_CLDAP_H_
