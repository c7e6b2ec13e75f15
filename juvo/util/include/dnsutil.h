// The DNS client of the resolver: DNS messages (queries built, replies
// decoded with bounded name decompression), the records a lookup hands back,
// the client socket, and the query engine that asks one DNS server for host
// addresses, address names and service (SRV) records over UDP or TCP port 53.
#ifndef JUVO_UTIL_INCLUDE_DNSUTIL_H_
#define JUVO_UTIL_INCLUDE_DNSUTIL_H_

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "smb/utils/include/bsdsockets.h"
#include "juvo/util/include/error_util.h"
#include "juvo/base/include/juvoexcept.h"
#include "smb/utils/include/netaddr.h"
#include "juvo/util/include/netbuf.h"

namespace vorn {

// A receive on the DNS client socket failed (peer closed: code 0; a failed
// read: its negative result). Class name "vorn::NetIFException".
VORN_DECLARE_EXCEPTION(NetIFException);

// A message that should have been a DNS reply is not one (QR bit clear):
// "DNS Header - Not a reply packet", code 1. Class name "VEVavException".
JUVO_DECLARE_EXCEPTION(VEVavException);

// Wire values used by the lookups.
enum {
  DNS_TYPE_A = 1,
  DNS_TYPE_CNAME = 5,
  DNS_TYPE_PTR = 12,
  DNS_TYPE_TXT = 16,
  DNS_TYPE_SRV = 33,
  DNS_CLASS_IN = 1,
};

// RCODE values the lookups tell apart.
enum {
  DNS_RCODE_OK = 0,
  DNS_RCODE_FORMERR = 1,
  DNS_RCODE_SERVFAIL = 2,
  DNS_RCODE_NXDOMAIN = 3,
  DNS_RCODE_NOTIMP = 4,
  DNS_RCODE_REFUSED = 5,
  DNS_RCODE_YXDOMAIN = 6,
  DNS_RCODE_YXRRSET = 7,
  DNS_RCODE_NXRRSET = 8,
  DNS_RCODE_NOTAUTH = 9,
  DNS_RCODE_NOTZONE = 10,
};

// Bits of DnsHeader::flags (header bits 4 to 10 shifted down by 4). A decoded
// reply keeps Z, RA, RD and TC; AA is dropped.
enum {
  DNS_FLAG_Z_MASK = 0x07,
  DNS_FLAG_RA = 0x08,
  DNS_FLAG_RD = 0x10,
  DNS_FLAG_TC = 0x20,
  DNS_FLAG_AA = 0x40,
};

// One question of a message.
struct QueryRecord {
  std::string name;
  int32_t type = 0;
  int32_t dnsClass = 0;

  QueryRecord() = default;
  QueryRecord(const std::string& n, int32_t t, int32_t c) : name(n), type(t), dnsClass(c) {}
};

// One resource record as it came off the wire. data holds exactly the RDATA
// bytes (big-endian, cursor at the start); names inside it are decoded
// against the message buffer of the reply the record belongs to.
struct DnsRecord {
  std::string name;  // owner
  int32_t type = 0;
  int32_t dnsClass = 0;
  uint32_t ttl = 0;
  NetBuf data;

  DnsRecord();
};

// A service record: the SRV data of a DnsRecord, with the IPv4 addresses of
// its target that the lookup found in the same reply.
struct SrvRecord {
  std::string name;  // owner
  int32_t type = 0;
  int32_t dnsClass = 0;
  uint32_t ttl = 0;
  uint16_t priority = 0;
  uint16_t port = 0;
  uint16_t weight = 0;
  std::string target;
  std::vector<std::string> addresses;  // dotted IPv4 texts; empty until the lookup fills it
};

// An address record: the IPv4 address of an A record.
struct HostRecord {
  std::string name;  // owner
  int32_t type = 0;
  int32_t dnsClass = 0;
  uint32_t ttl = 0;
  NetAddr address;
};

// What a host or address lookup found. A lookup that finds nothing hands
// back an empty pointer instead.
struct Hostent {
  std::string name;                    // canonical name
  std::vector<std::string> aliases;    // in the order found
  std::vector<std::string> addresses;  // dotted IPv4 texts, in the order found
};

typedef boost::shared_ptr<QueryRecord> QueryRecordPtr;
typedef boost::shared_ptr<DnsRecord> DnsRecordPtr;
typedef boost::shared_ptr<SrvRecord> SrvRecordPtr;
typedef boost::shared_ptr<HostRecord> HostRecordPtr;
typedef boost::shared_ptr<Hostent> HostentPtr;
typedef std::list<QueryRecordPtr> QueryRecordList;
typedef std::list<DnsRecordPtr> DnsRecordList;
typedef std::list<SrvRecordPtr> SrvRecordList;

// The header fields of a message.
struct DnsHeader {
  uint8_t opcode = 0;
  uint8_t rcode = 0;
  uint8_t flags = 0;  // DNS_FLAG_* bits
  uint16_t qdcount = 0;
  uint16_t ancount = 0;
  uint16_t nscount = 0;
  uint16_t arcount = 0;
  uint16_t id = 0;  // drawn when a query is encoded; read from a reply
};

// One DNS message. A query is built empty, reset(0, flags), given one
// question and encoded; a reply is decoded from a buffer. Reading a decoded
// record's data moves the cursors of the record's data and of the message
// buffer, so a message, like its NetBufs, belongs to one thread at a time.
class DnsMessage {
 public:
  // Header fields 0, no message buffer, four empty sections.
  DnsMessage();
  // Decodes a reply whose first byte is at buffer's cursor; buffer becomes
  // the message buffer (the base of compression pointers in record data) and
  // its cursor is rewound to the start. Throws VEVavException (not a reply),
  // NetBufException code 3 (short message or pointer out of range) or
  // BadDataException (bad label or name length); no message then exists.
  explicit DnsMessage(const boost::shared_ptr<NetBuf>& buffer);
  virtual ~DnsMessage();
  DnsMessage(const DnsMessage&) = delete;
  DnsMessage& operator=(const DnsMessage&) = delete;

  // Header fields 0, then opcode and flags set; sections emptied; last
  // additional offset 0.
  void reset(uint8_t opcode, uint8_t flags);
  void addQuestion(const std::string& name, int32_t type, int32_t dnsClass);
  // Refreshes the four counts from the sections and gives the header.
  DnsHeader& getHeader();
  // The header as it stands (counts as decoded, or as last refreshed).
  const DnsHeader& header() const { return m_header; }
  // The first record of the authority section, which must not be empty.
  DnsRecordPtr firstAuthority() const;
  // Encodes the message big-endian with a freshly drawn id (stored in the
  // header); BadDataException for a name or label over the DNS limits.
  boost::shared_ptr<NetBuf> toNetBuf();

  const QueryRecordList& questions() const { return m_questions; }
  const DnsRecordList& answers() const { return m_answers; }
  const DnsRecordList& authority() const { return m_authority; }
  const DnsRecordList& additional() const { return m_additional; }
  QueryRecordList& questions() { return m_questions; }
  DnsRecordList& answers() { return m_answers; }
  DnsRecordList& authority() { return m_authority; }
  DnsRecordList& additional() { return m_additional; }
  // The buffer a reply was decoded from; empty for a built query.
  const boost::shared_ptr<NetBuf>& messageBuffer() const { return m_buffer; }
  // Offset of the last additional record of a decoded reply; 0 when none.
  int32_t lastAdditionalOffset() const { return m_lastAdditionalOffset; }

 private:
  DnsHeader m_header;
  boost::shared_ptr<NetBuf> m_buffer;  // the decoded reply's bytes
  QueryRecordList m_questions;
  DnsRecordList m_answers;
  DnsRecordList m_authority;
  DnsRecordList m_additional;
  int32_t m_lastAdditionalOffset;
};

typedef boost::shared_ptr<DnsMessage> DnsMessagePtr;

// Decodes the name at source's cursor, following compression pointers into
// base (the whole message); outside callers pass depth 0. At most ten nested
// pointers are followed; a zero pointer or one to itself ends the name (WARN
// on "dns.resolver"). A pointer at or past base's length throws
// NetBufException "getDnsName - Attempt to access past end of data" (code 3);
// a length byte 64-191 or a name over 253 characters throws BadDataException
// (code 0); running off the end of source throws NetBufException (code 3).
// source's cursor ends after the name; base's cursor is restored.
std::string GetDnsName(NetBuf& source, NetBuf& base, int depth);

// The SRV data of record (priority, weight, port, target) in a new record;
// names in the data are decoded against base. Data shorter than its fields
// throws NetBufException.
SrvRecordPtr makeSrvRecord(const DnsRecordPtr& record, NetBuf& base);
// The IPv4 address of an A record; data that is not 4 bytes long is refused
// by NetAddr (BadDataException, or NetAddrException when empty).
HostRecordPtr makeHostRecord(const DnsRecordPtr& record);

// The socket of the DNS client: a BSDSockets whose receive operations report
// a time-out as TimeoutException "timeout during receive" (code -2) and any
// other failure, the peer's close included, as NetIFException.
class BsdSocket : public BSDSockets {
 public:
  BsdSocket();
  ~BsdSocket() override;

  // One receive of at most the receive-buffer size, appended to buffer at its
  // cursor (the cursor is not rewound); returns the byte count. On a datagram
  // socket: exactly one datagram.
  int recvNetBuf(NetBuf& buffer) override;
  // Receives exactly count bytes into memory, each wait under the receive
  // time-out; returns count (0 at once for a count of 0).
  int recv(void* memory, int32_t count) override;
  // Receives exactly count bytes in pieces of at most the receive-buffer size
  // and appends them to buffer; returns count.
  int recvNetBufExact(NetBuf& buffer, int32_t count);

  void setConnectTimeout(uint32_t seconds) { m_connectTimeout = seconds; }
  uint16_t getRecvBufSize() const { return m_recvBufSize; }

 private:
  // One read under the receive time-out, repeated while interrupted; throws
  // the two receive failures; returns a count above 0.
  int rawReceive(void* memory, size_t count);
};

// The client of one DNS server. Not locked: one thread at a time.
class NSLooker {
 public:
  // Status values besides the RCODE (0-15) of the last reply.
  static constexpr int16_t STATUS_NO_REPLY = -1;     // construction; start of every exchange
  static constexpr int16_t STATUS_TIMEOUT = -2;      // attempt schedule empty or used up
  static constexpr int16_t STATUS_TRUNCATED = -3;    // an SRV reply was truncated
  static constexpr int16_t STATUS_SERVER_DEAD = -4;  // written by the server list only
  static constexpr int16_t STATUS_BAD_SRV_NAME = -5; // the SRV name gives no query name

  // One attempt waited on for timeout seconds.
  NSLooker(const std::string& server, int timeout, bool tcp);
  // One attempt per text, each converted like strtol (base 10); the socket's
  // initial time-outs are the first non-zero entry (0 when none).
  NSLooker(const std::string& server, const std::list<std::string>& timeouts, bool tcp);
  ~NSLooker();
  NSLooker(const NSLooker&) = delete;
  NSLooker& operator=(const NSLooker&) = delete;

  // Changing the transport closes the socket; the next exchange reconnects.
  void setTcp(bool tcp);
  bool isTcp() const { return m_tcp; }
  // The socket's connect, send and receive time-outs.
  void setTimeout(int seconds);

  // Sends query and returns the reply that carries its id and its question.
  // UDP re-sends on time-out along the schedule; TCP is sent once. After a
  // failed exchange the socket is closed, so that nothing left over from it
  // is read by the next one.
  DnsMessagePtr exchange(DnsMessage& query);

  // A host name to its addresses, aliases and canonical name; empty when the
  // reply has an error RCODE or no answers.
  HostentPtr lookup(const std::string& name, bool recurse);
  // An IPv4 address (network byte order) to its name; empty for RCODE 2 or 3
  // or no answers; IOException "DNS error looking up %s" for other RCODEs.
  HostentPtr lookupPtr(uint32_t address, bool recurse);
  // The SRV records of name (and of its site-specific names) appended to out,
  // with the additional section's addresses of their targets. Throws
  // BadDataException for a name of fewer than 3 labels, TryAgainException
  // "DNS trunc, retry with tcp" for a truncated reply (records of earlier
  // names stay in out), IOException for RCODEs other than 0, 2, 3.
  void lookupSrv(const std::string& name, bool recurse, SrvRecordList& out);

  // The names to query for a service name: the name alone when it names a
  // site or no site is configured ("kelvard.lookup.sites.<domain>", then
  // "kelvard.lookup.sites"), else one per configured site; empty for a name
  // of fewer than 3 labels.
  static std::list<std::string> siteSrvNames(const std::string& name);
  // The host that a reply's answer section describes (A, CNAME, PTR records).
  static HostentPtr hostentFromReply(const DnsMessage& reply);

  int16_t getStatus() const { return m_status; }
  void setStatus(int16_t status) { m_status = status; }
  const std::string& getServer() const { return m_server; }
  const std::list<int32_t>& getTimeouts() const { return m_timeouts; }
  BsdSocket& getSocket() { return m_socket; }

 private:
  // Builds the one-question query of a lookup and exchanges it.
  DnsMessagePtr query(const std::string& name, int32_t type, bool recurse);
  DnsMessagePtr exchangeOnce(DnsMessage& query);

  BsdSocket m_socket;
  bool m_tcp;
  int16_t m_status;
  std::list<int32_t> m_timeouts;  // the attempt schedule, seconds
  const std::string m_server;     // dotted IPv4, no port
};

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_DNSUTIL_H_
