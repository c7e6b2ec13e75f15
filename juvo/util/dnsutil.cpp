/*
 * Encodes DNS queries, exchanges them with one server over UDP or TCP, and decodes the replies
 * into host and service records. NSLooker builds a DnsMessage, toNetBuf gives it a fresh random
 * id, and exchangeOnce waits for a reply whose id and questions match. The parsed reply keeps its
 * whole wire buffer, because names inside record data may be compressed pointers into it. Name
 * decoding moves that buffer's cursor and has to put it back, or later pointer checks misjudge.
 * Errors leave as exceptions, and the looker's status tells the caller which outcome the last
 * exchange had.
 */
#include "juvo/util/include/dnsutil.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/socket.h>

#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

const char LOGGER_NAME[] = "dns.resolver";

// Big-endian byte order of NetBuf (any value but 1).
const int BIG_ENDIAN_ORDER = 0;

// The longest name and label the wire allows.
const size_t MAX_NAME_LENGTH = 253;

LoggerPtr dnsLogger() { return GetLogger(LOGGER_NAME); }

void dumpBase(const NetBuf& base) { base.dump(1); }

// Puts a buffer's cursor back where it was when the scope ends.
class CursorRestore {
 public:
  // The offset comes from the caller, not from the buffer: by the time this object is made, the
  // cursor has already been moved to the pointer's target.
  CursorRestore(NetBuf& buffer, uint32_t offset) : m_buffer(buffer), m_offset(offset) {}
  ~CursorRestore() { m_buffer.setCursor(m_offset); }
  CursorRestore(const CursorRestore&) = delete;
  CursorRestore& operator=(const CursorRestore&) = delete;

 private:
  NetBuf& m_buffer;
  const uint32_t m_offset;
};

// A formatted message may hold label bytes that printf would cut at a NUL;
// the label text goes in as it is, and the whole is limited like every
// formatted throw.
[[noreturn]] void throwLabelTooLong(const char* file, int line, int length, const std::string& label) {
  const std::string message = cutMessage("the length(" + std::to_string(length) + ") of label '" + label +
                                         "' exceeds the DNS label size limit");
  throw BadDataException(sourceUnit(file), line, message.c_str(), "vorn::BadDataException", 0);
}

// The name as the wire carries it: labels joined by "." without empty ones,
// so "a..b." and "a.b" compare equal. Letter case is kept.
std::string canonicalName(const std::string& name) {
  std::string out;
  std::string::size_type start = 0;
  // The bound includes the end position, so a last label without a dot after it is still taken.
  // For "a..b." the pieces start at 0, 2, 3 and 5; those at 2 and 5 are empty and add nothing.
  while (start <= name.size()) {
    std::string::size_type dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    if (dot > start) {
      if (!out.empty()) out += '.';
      out.append(name, start, dot - start);
    }
    start = dot + 1;
  }
  return out;
}

// DNS names compare without regard to ASCII case (a server may echo the
// question in another case).
bool sameDnsName(const std::string& a, const std::string& b) {
  return toLower(canonicalName(a)) == toLower(canonicalName(b));
}

// Whether reply answers query: the same questions, names compared as
// DNS names are, type and class exactly.
bool questionMatches(const DnsMessage& query, const DnsMessage& reply) {
  const QueryRecordList& asked = query.questions();
  const QueryRecordList& answered = reply.questions();
  // Equal sizes are what allow the loop below to advance both iterators while testing just one for
  // the end.
  if (asked.size() != answered.size()) return false;
  QueryRecordList::const_iterator a = asked.begin();
  QueryRecordList::const_iterator b = answered.begin();
  for (; a != asked.end(); ++a, ++b) {
    if ((*a)->type != (*b)->type || (*a)->dnsClass != (*b)->dnsClass) return false;
    if (!sameDnsName((*a)->name, (*b)->name)) return false;
  }
  return true;
}

// Appends count records to out, with each record's data copied into a buffer of its own. Names
// inside that copy may still be compressed, so decoding them later needs the message buffer as
// base. lastStart, when given, ends up as the offset of the last record; a count of 0 leaves it
// unchanged.
void readSection(NetBuf& buffer, uint16_t count, DnsRecordList& out, int32_t* lastStart) {
  for (uint16_t i = 0; i < count; ++i) {
    int32_t start = static_cast<int32_t>(buffer.getOffset());
    DnsRecordPtr record(new DnsRecord());
    record->name = GetDnsName(buffer, buffer, 0);
    record->type = buffer.getUint16();
    record->dnsClass = buffer.getUint16();
    record->ttl = buffer.getUint32();
    uint16_t length = buffer.getUint16();
    const uint8_t* bytes = buffer.getBytes(length);
    record->data.putBytes(bytes, length);
    // Later readers of the data expect to begin at its first byte.
    record->data.setCursor(0);
    out.push_back(record);
    if (lastStart) *lastStart = start;
  }
}

void writeRecords(NetBuf& buffer, const DnsRecordList& records) {
  for (DnsRecordList::const_iterator it = records.begin(); it != records.end(); ++it) {
    const DnsRecord& record = **it;
    buffer.putDnsName(record.name);
    buffer.putUint16(static_cast<uint16_t>(record.type));
    buffer.putUint16(static_cast<uint16_t>(record.dnsClass));
    buffer.putUint32(record.ttl);
    // The length field goes in front of the data and has 16 bits, so a record's data must stay
    // below 65536 bytes.
    buffer.putUint16(static_cast<uint16_t>(record.data.getLength()));
    buffer.putBytes(record.data.getStart(), record.data.getLength());
  }
}

// The IPv4 address of an A record's data as dotted text.
std::string addressOfARecord(const DnsRecordPtr& record) { return makeHostRecord(record)->address.toString(); }

// Keeps the order of first appearance and compares exactly, case included. hostentFromReply relies
// on there being no duplicates when it removes the host's own name.
void appendUnique(std::vector<std::string>& list, const std::string& value) {
  for (const std::string& v : list)
    if (v == value) return;
  list.push_back(value);
}

}  // namespace

// ---- Records ------------------------------------------------------------------

DnsRecord::DnsRecord() { data.setByteOrder(BIG_ENDIAN_ORDER); }

// ---- DnsMessage ---------------------------------------------------------------

DnsMessage::DnsMessage() : m_lastAdditionalOffset(0) {}

// Parses a complete reply in wire order: header, questions, then the three record sections.
// Nothing can be skipped, since an entry's start is known only after the one before it was read. A
// message without the reply bit is refused, and an exception from a truncated or malformed entry
// leaves the constructor.
DnsMessage::DnsMessage(const boost::shared_ptr<NetBuf>& buffer) : m_buffer(buffer), m_lastAdditionalOffset(0) {
  NetBuf& in = *m_buffer;
  m_header.id = in.getUint16();
  uint16_t word = in.getUint16();
  if ((word & 0x8000) == 0) VORN_THROW(VEVavException, 1, "DNS Header - Not a reply packet");
  // The second header word holds the reply bit on top, four opcode bits from bit 11, flags from
  // bit 4 and the return code in the low four. For 0x8183 this gives flags 0x18, opcode 0 and
  // rcode 3.
  m_header.flags = static_cast<uint8_t>((word >> 4) & 0x3F);
  m_header.opcode = static_cast<uint8_t>((word >> 11) & 0x0F);
  m_header.rcode = static_cast<uint8_t>(word & 0x0F);
  m_header.qdcount = in.getUint16();
  m_header.ancount = in.getUint16();
  m_header.nscount = in.getUint16();
  m_header.arcount = in.getUint16();

  for (uint16_t i = 0; i < m_header.qdcount; ++i) {
    QueryRecordPtr question(new QueryRecord());
    question->name = GetDnsName(in, in, 0);
    question->type = in.getUint16();
    question->dnsClass = in.getUint16();
    m_questions.push_back(question);
  }
  readSection(in, m_header.ancount, m_answers, nullptr);
  readSection(in, m_header.nscount, m_authority, nullptr);
  readSection(in, m_header.arcount, m_additional, &m_lastAdditionalOffset);
  // Besides letting users of the buffer start at the front, position 0 matters to GetDnsName: it
  // compares the base cursor with a pointer's offset plus 2, and 0 can never equal that.
  in.setCursor(0);
}

DnsMessage::~DnsMessage() {}

void DnsMessage::reset(uint8_t opcode, uint8_t flags) {
  m_header = DnsHeader();
  m_header.opcode = opcode;
  m_header.flags = flags;
  m_questions.clear();
  m_answers.clear();
  m_authority.clear();
  m_additional.clear();
  m_lastAdditionalOffset = 0;
}

void DnsMessage::addQuestion(const std::string& name, int32_t type, int32_t dnsClass) {
  m_questions.push_back(QueryRecordPtr(new QueryRecord(name, type, dnsClass)));
}

// The four counts are taken from the lists at the moment of the call. Records added afterwards do
// not show in the returned reference until this is called again.
DnsHeader& DnsMessage::getHeader() {
  m_header.qdcount = static_cast<uint16_t>(m_questions.size());
  m_header.ancount = static_cast<uint16_t>(m_answers.size());
  m_header.nscount = static_cast<uint16_t>(m_authority.size());
  m_header.arcount = static_cast<uint16_t>(m_additional.size());
  return m_header;
}

// The authority section must hold a record: front() on an empty list is undefined, so callers
// check first.
DnsRecordPtr DnsMessage::firstAuthority() const { return m_authority.front(); }

// Encodes the message with a new id on each call and stores that id in m_header. exchangeOnce
// compares replies with the stored id, so encoding the same query again makes replies to the
// earlier send stop matching.
boost::shared_ptr<NetBuf> DnsMessage::toNetBuf() {
  boost::shared_ptr<NetBuf> out(new NetBuf());
  out->reset();
  out->setByteOrder(BIG_ENDIAN_ORDER);

  std::string random = Random::instance()->Generate(2);
  // The casts to unsigned bytes keep a negative char from spreading its sign bits over the other
  // half of the id.
  uint16_t id = static_cast<uint16_t>((static_cast<uint8_t>(random[0]) << 8) | static_cast<uint8_t>(random[1]));
  random.assign(random.size(), '\0');
  m_header.id = id;
  out->putUint16(id);
  // The reply bit and return code stay 0, as a query needs. A flags value of 0x10 shifts to 0x0100
  // on the wire, the position of "recursion desired".
  out->putUint16(static_cast<uint16_t>(((m_header.flags & 0x7F) << 4) | (m_header.opcode << 11)));
  // The counts come from the lists themselves, so the header cannot disagree with the records
  // written below even if getHeader was not called.
  out->putUint16(static_cast<uint16_t>(m_questions.size()));
  out->putUint16(static_cast<uint16_t>(m_answers.size()));
  out->putUint16(static_cast<uint16_t>(m_authority.size()));
  out->putUint16(static_cast<uint16_t>(m_additional.size()));
  for (QueryRecordList::const_iterator it = m_questions.begin(); it != m_questions.end(); ++it) {
    out->putDnsName((*it)->name);
    out->putUint16(static_cast<uint16_t>((*it)->type));
    out->putUint16(static_cast<uint16_t>((*it)->dnsClass));
  }
  writeRecords(*out, m_answers);
  writeRecords(*out, m_authority);
  writeRecords(*out, m_additional);
  return out;
}

// ---- Name decoding ------------------------------------------------------------

std::string GetDnsName(NetBuf& source, NetBuf& base, int depth) {
  // Reads one name at the source's cursor, following compression pointers into base, where source
  // and base may be the same buffer. The depth limit stops pointers that lead to each other in a
  // circle: beyond depth 10 an empty name is returned instead of an exception, and the outer
  // levels finish with what they have.
  if (depth > 10) {
    VORN_LOG(dnsLogger(), Logger::WARN, "GetDnsName: recursive count reached max");
    dumpBase(base);
    return std::string();
  }
  std::string name;
  for (;;) {
    uint8_t b = source.getUint8();
    if (b == 0) break;
    // Both top bits set mark a pointer; the other 14 bits are an offset from the start of the
    // message. The bytes 0xC0 0x0C give offset 12, the first byte after the header, where the
    // first question's name usually stands.
    if (b >= 192) {
      uint32_t offset = (static_cast<uint32_t>(b & 0x3F) << 8) | source.getUint8();
      if (offset >= base.getLength()) {
        dumpBase(base);
        throw NetBufException(sourceUnit(__FILE__), __LINE__, "getDnsName - Attempt to access past end of data",
                              "NetBufException", NETBUF_OUT_OF_BOUNDS);
      }
      // Offset 0 would read the message header as a name, so the name ends with the labels
      // gathered so far.
      if (offset == 0) {
        VORN_LOG(dnsLogger(), Logger::WARN, "GetDnsName: pointer is zero");
        dumpBase(base);
        break;
      }
      // setCursor hands back the old position. When source is base, that lies just behind the two
      // pointer bytes, so an old position of offset + 2 means the pointer refers to itself: a
      // pointer at 40 has left the cursor at 42 and names offset 40.
      uint32_t previous = base.setCursor(offset);
      if (previous == offset + 2) {
        VORN_LOG(dnsLogger(), Logger::WARN, "GetDnsName: pointer is recursive: name %s",
                 name.empty() ? "empty" : name.c_str());
        dumpBase(base);
        // This branch leaves before the scope guard below exists, so it must put the cursor back
        // itself.
        base.setCursor(previous);
        break;
      }
      if (!name.empty()) name += '.';
      {
        // Also when the pointed-to name is refused: a stale base cursor
        // would make a later pointer look recursive.
        CursorRestore restore(base, previous);
        // From here on the text comes from base alone, even when the outer name began in a
        // record's own data buffer.
        name += GetDnsName(base, base, depth + 1);
      }
      // A pointer is the last element of a name; no terminating zero byte follows it.
      break;
    }
    // Ordinary labels have at most 63 bytes, so values from 64 to 191 are neither a length nor a
    // pointer. The bytes are read just to show them in the exception.
    if (b >= 64) {
      std::string label = source.getByteString(b);
      throwLabelTooLong(__FILE__, __LINE__, b, label);
    }
    if (!name.empty()) name += '.';
    name += source.getByteString(b);
  }
  name = trim(name);
  // The check also runs inside the recursion, on the part of the name each level has collected.
  if (name.size() > MAX_NAME_LENGTH)
    VORN_THROW(vorn::BadDataException, 0, "the length(%d) of name '%s' exceeds the DNS name size limit",
               static_cast<int>(name.size()), name.c_str());
  return name;
}

// Reads the fixed six bytes of priority, weight and port, then the target. base must be the
// message the record came from, because the target may point into it.
SrvRecordPtr makeSrvRecord(const DnsRecordPtr& record, NetBuf& base) {
  SrvRecordPtr srv(new SrvRecord());
  srv->name = record->name;
  srv->type = record->type;
  srv->dnsClass = record->dnsClass;
  srv->ttl = record->ttl;
  // Rewinding first lets the same record be converted more than once.
  record->data.setCursor(0);
  srv->priority = record->data.getUint16();
  srv->weight = record->data.getUint16();
  srv->port = record->data.getUint16();
  srv->target = GetDnsName(record->data, base, 0);
  return srv;
}

HostRecordPtr makeHostRecord(const DnsRecordPtr& record) {
  HostRecordPtr host(new HostRecord());
  host->name = record->name;
  host->type = record->type;
  host->dnsClass = record->dnsClass;
  host->ttl = record->ttl;
  record->data.setCursor(0);
  // Any length but 4 is refused as an IPv6 address, empty data as missing.
  const size_t length = record->data.getLength();
  host->address.init(length == 4 || length == 0 ? NetAddr::IPV4 : NetAddr::IPV6, record->data.getStart(), length);
  return host;
}

// ---- BsdSocket ----------------------------------------------------------------

BsdSocket::BsdSocket() {}

BsdSocket::~BsdSocket() {}

// Returns at least 1 or throws. A return of -2 from the read means a time-out and becomes
// TimeoutException; an end of stream or another error becomes NetIFException. The loop in recv
// relies on this to make progress on each turn.
int BsdSocket::rawReceive(void* memory, size_t count) {
  errno = 0;
  ssize_t got = readRetry(m_fd, memory, count);
  if (got == -2) VORN_THROW(vorn::TimeoutException, -2, "timeout during receive");
  if (got <= 0)
    VORN_THROW(vorn::NetIFException, static_cast<int>(got),
               "BSDSockets::recv - Failed to received data from the socket (ret=%d)!!", static_cast<int>(got));
  return static_cast<int>(got);
}

// Does a single read, which on a UDP socket is one datagram. The result can be shorter than the
// buffer size, unlike with recvNetBufExact.
int BsdSocket::recvNetBuf(NetBuf& buffer) {
  // At least one byte is allocated so that data() gives a usable pointer even with a size of 0.
  const size_t size = m_recvBufSize != 0 ? m_recvBufSize : 1;
  std::vector<uint8_t> scratch(size);
  int got = rawReceive(scratch.data(), m_recvBufSize);
  buffer.putBytes(scratch.data(), static_cast<size_t>(got));
  return got;
}

// Blocks until exactly count bytes have arrived, over as many reads as that takes. A failure part
// of the way throws, and the bytes already consumed are lost to the next reader of the stream.
int BsdSocket::recv(void* memory, int32_t count) {
  uint8_t* out = static_cast<uint8_t*>(memory);
  int32_t done = 0;
  while (done < count) done += rawReceive(out + done, static_cast<size_t>(count - done));
  return count;
}

int BsdSocket::recvNetBufExact(NetBuf& buffer, int32_t count) {
  const int32_t piece = m_recvBufSize != 0 ? m_recvBufSize : 1;
  std::vector<uint8_t> scratch(static_cast<size_t>(piece));
  int32_t done = 0;
  while (done < count) {
    // The last piece is cut to what is left: 1000 bytes with a buffer size of 512 arrive as 512
    // and 488. Reading further would take bytes of the next message.
    int32_t n = count - done < piece ? count - done : piece;
    recv(scratch.data(), n);
    buffer.putBytes(scratch.data(), static_cast<size_t>(n));
    done += n;
  }
  return count;
}

// ---- NSLooker -----------------------------------------------------------------

NSLooker::NSLooker(const std::string& server, int timeout, bool tcp)
    : m_tcp(tcp), m_status(STATUS_NO_REPLY), m_server(server) {
  // The length of this list is also the number of UDP sends, so a single value means one try.
  m_timeouts.push_back(timeout);
  setTimeout(timeout);
}

NSLooker::NSLooker(const std::string& server, const std::list<std::string>& timeouts, bool tcp)
    : m_tcp(tcp), m_status(STATUS_NO_REPLY), m_server(server) {
  int initial = 0;
  for (const std::string& text : timeouts) {
    // Text that does not start with a number becomes 0 and stays in the list. The initial time-out
    // is the first value other than 0: "0", "2", "4" gives 2.
    int32_t value = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
    m_timeouts.push_back(value);
    if (initial == 0) initial = value;
  }
  setTimeout(initial);
}

NSLooker::~NSLooker() {}

void NSLooker::setTcp(bool tcp) {
  // A connected socket keeps its type, so it is closed here and the next exchange connects again
  // with the new one.
  if (tcp != m_tcp) m_socket.disconnect();
  m_tcp = tcp;
}

void NSLooker::setTimeout(int seconds) {
  uint32_t value = static_cast<uint32_t>(seconds);
  m_socket.setConnectTimeout(value);
  m_socket.setSendTimeout(value);
  m_socket.setRecvTimeout(value);
}

DnsMessagePtr NSLooker::exchange(DnsMessage& query) {
  try {
    return exchangeOnce(query);
  } catch (...) {
    // Bytes of a half-read TCP reply, or a late datagram, must not be taken
    // as the reply of the next exchange.
    m_socket.disconnect();
    throw;
  }
}

// Sends the query and returns the first reply that belongs to it. UDP sends again after each
// time-out, with the next value of m_timeouts; TCP sends once with the first value, as its
// time-outs are not caught here. m_status starts as no reply and changes on a matching reply or a
// UDP time-out; other errors leave it for the caller to set.
DnsMessagePtr NSLooker::exchangeOnce(DnsMessage& query) {
  LoggerPtr log = dnsLogger();
  const char* transport = m_tcp ? "tcp" : "udp";
  m_status = STATUS_NO_REPLY;
  // An open connection is reused, so several queries through one looker share a socket.
  if (m_socket.isClosed()) {
    NetAddr address;
    address.init(NetAddr::IPV4, (m_server + ":53").c_str());
    m_socket.connect(address, m_tcp ? SOCK_STREAM : SOCK_DGRAM);
  }
  const int n = static_cast<int>(m_timeouts.size());
  VORN_LOG(log, Logger::TRACE, "NSLooker::exchange %s (%d)\n", transport, n);
  if (n <= 0) {
    m_status = STATUS_TIMEOUT;
    VORN_THROW(vorn::TimeoutException, 0, "timeout during DNS lookup");
  }

  int attempts = 0;
  // With time-outs 1, 2 and 4 a silent server gets three UDP sends, waited on for 1, 2 and 4
  // seconds. The third time-out finds attempts at 3 and throws.
  std::list<int32_t>::const_iterator entry = m_timeouts.begin();
  for (;;) {
    // Send step: every send carries a new id.
    setTimeout(*entry);
    boost::shared_ptr<NetBuf> encoded = query.toNetBuf();
    boost::shared_ptr<NetBuf> wire = encoded;
    // DNS over TCP puts a two-byte length before each message, since a stream has no message
    // borders.
    if (m_tcp) {
      wire.reset(new NetBuf());
      wire->setByteOrder(BIG_ENDIAN_ORDER);
      wire->putUint16(static_cast<uint16_t>(encoded->getLength()));
      wire->putBytes(encoded->getStart(), encoded->getLength());
    }
    VORN_LOG(log, Logger::TRACE, "DNS packet to %s (%s=%ds) txid:%x\n", m_socket.getAddress().toString().c_str(),
             transport, static_cast<int>(*entry), static_cast<unsigned>(query.header().id));
    m_socket.sendNetBuf(*wire);
    if (entry != m_timeouts.end()) ++entry;

    bool resend = false;
    // One turn handles one incoming message. The loop ends by returning a match, by asking for a
    // new send, or by an exception.
    while (!resend) {
      boost::shared_ptr<NetBuf> in(new NetBuf());
      in->setByteOrder(BIG_ENDIAN_ORDER);
      if (m_tcp) {
        uint8_t prefix[2];
        m_socket.recv(prefix, 2);
        int32_t length = (prefix[0] << 8) | prefix[1];
        m_socket.recvNetBufExact(*in, length);
      } else {
        try {
          m_socket.recvNetBuf(*in);
        } catch (TimeoutException&) {
          ++attempts;
          if (attempts < n && entry != m_timeouts.end()) {
            resend = true;
            continue;
          }
          m_status = STATUS_TIMEOUT;
          VORN_THROW(vorn::TimeoutException, 0, "timeout during DNS lookup");
        }
        // Once a datagram has come in, even one that is dropped below, the next time-out ends the
        // exchange without another send.
        attempts = n;
      }
      in->setCursor(0);
      // A message that cannot be parsed throws here and ends the exchange instead of being
      // skipped.
      DnsMessagePtr reply(new DnsMessage(in));
      VORN_LOG(log, Logger::TRACE, "txid out:%x in:%x\n", static_cast<unsigned>(query.header().id),
               static_cast<unsigned>(reply->header().id));
      // A reply counts only when it carries this send's id and answers this
      // question; anything else is dropped and the wait goes on.
      if (reply->header().id != query.header().id || !questionMatches(query, *reply)) continue;
      // The status is the server's return code, so a "no such name" reply is a normal return;
      // callers have to look at the code.
      m_status = reply->header().rcode;
      return reply;
    }
  }
}

DnsMessagePtr NSLooker::query(const std::string& name, int32_t type, bool recurse) {
  DnsMessage message;
  message.reset(0, recurse ? DNS_FLAG_RD : 0);
  message.addQuestion(name, type, DNS_CLASS_IN);
  return exchange(message);
}

// Null means an error code or an empty answer section, and getStatus then tells which. A host that
// is returned can still have no addresses, for instance when the answers hold just a CNAME.
HostentPtr NSLooker::lookup(const std::string& name, bool recurse) {
  DnsMessagePtr reply = query(name, DNS_TYPE_A, recurse);
  if (reply->header().rcode != 0 || reply->answers().empty()) {
    VORN_LOG(dnsLogger(), Logger::DEBUG, "No answers for DNS query looking up %s. Return Code: %d", name.c_str(),
             static_cast<int>(reply->header().rcode));
    return HostentPtr();
  }
  return hostentFromReply(*reply);
}

HostentPtr NSLooker::lookupPtr(uint32_t address, bool recurse) {
  const uint8_t* octets = reinterpret_cast<const uint8_t*>(&address);
  std::string name = format("%u.%u.%u.%u.in-addr.arpa", octets[3], octets[2], octets[1], octets[0]);
  DnsMessagePtr reply = query(name, DNS_TYPE_PTR, recurse);
  uint8_t rcode = reply->header().rcode;
  if (rcode == DNS_RCODE_OK) {
    if (reply->answers().empty()) return HostentPtr();
    HostentPtr host = hostentFromReply(*reply);
    // PTR answers carry a name but no address, so the address asked about is filled in.
    if (host->addresses.empty())
      host->addresses.push_back(format("%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]));
    return host;
  }
  // These two codes mean that no name was found and give null; another error code throws, which
  // makes callers go on to a different server.
  if (rcode == DNS_RCODE_SERVFAIL || rcode == DNS_RCODE_NXDOMAIN) return HostentPtr();
  VORN_THROW(vorn::IOException, rcode, "DNS error looking up %s", name.c_str());
}

HostentPtr NSLooker::hostentFromReply(const DnsMessage& reply) {
  HostentPtr host(new Hostent());
  NetBuf* base = reply.messageBuffer().get();
  for (const DnsRecordPtr& record : reply.answers()) {
    switch (record->type) {
      case DNS_TYPE_A:
        appendUnique(host->aliases, record->name);
        // A name set by an earlier CNAME is kept.
        if (host->name.empty()) host->name = record->name;
        host->addresses.push_back(addressOfARecord(record));
        break;
      case DNS_TYPE_CNAME:
        appendUnique(host->aliases, record->name);
        record->data.setCursor(0);
        // A compressed target points into the whole message; the record's own data serves as base
        // when the message has no buffer.
        host->name = GetDnsName(record->data, base ? *base : record->data, 0);
        break;
      case DNS_TYPE_PTR:
        record->data.setCursor(0);
        host->name = GetDnsName(record->data, base ? *base : record->data, 0);
        break;
      default:
        break;
    }
  }
  for (std::vector<std::string>::iterator it = host->aliases.begin(); it != host->aliases.end(); ++it) {
    if (*it == host->name) {
      host->aliases.erase(it);
      // The list holds no duplicates, so one removal is enough, and erase has made the iterator
      // unusable anyway.
      break;
    }
  }
  return host;
}

// Turns a service name into the site-specific names to ask. With the site "east",
// "_ldap._tcp.example.com" becomes "_ldap._tcp.east._sites.example.com". A name that already has a
// sites part, or for which no sites are configured, is asked as it is. Fewer than three labels
// give an empty list, which lookupSrv treats as an error.
std::list<std::string> NSLooker::siteSrvNames(const std::string& name) {
  std::list<std::string> names;
  if (containsIgnoreCase(name, "._sites.")) {
    names.push_back(name);
    return names;
  }
  std::vector<std::string> pieces;
  split(".", name, pieces);
  if (pieces.size() < 3) return names;
  std::string domain = pieces[2];
  for (size_t i = 3; i < pieces.size(); ++i) domain += "." + pieces[i];

  Properties* props = Props();
  // Sites set for this domain come first; the general list applies when there are none.
  ValueListPtr sites = props->getValueList(PN::LOOKUP_SITES + "." + toLower(domain), "");
  if (!sites || sites->empty()) sites = props->getValueList(PN::LOOKUP_SITES, "");
  if (!sites || sites->empty()) {
    names.push_back(name);
    return names;
  }
  for (const std::string& site : *sites) names.push_back(pieces[0] + "." + pieces[1] + "." + site + "._sites." + domain);
  return names;
}

// Asks each site name in turn and appends to out without clearing it. If a later name throws, the
// records of earlier names are still in out, and DnsSrvLookup depends on that.
void NSLooker::lookupSrv(const std::string& name, bool recurse, SrvRecordList& out) {
  std::list<std::string> names = siteSrvNames(name);
  if (names.empty()) {
    m_status = STATUS_BAD_SRV_NAME;
    VORN_THROW(vorn::BadDataException, 0, "Invalid srv record name for dns search:'%s'", name.c_str());
  }
  for (const std::string& queryName : names) {
    DnsMessagePtr reply = query(queryName, DNS_TYPE_SRV, recurse);
    // A truncated reply is not read at all: its record list would be incomplete. DnsSrvLookup
    // catches this exception and repeats the query over TCP.
    if (reply->header().flags & DNS_FLAG_TC) {
      m_status = STATUS_TRUNCATED;
      VORN_THROW(vorn::TryAgainException, 0, "DNS trunc, retry with tcp");
    }
    uint8_t rcode = reply->header().rcode;
    if (rcode == DNS_RCODE_OK) {
      NetBuf& base = *reply->messageBuffer();
      // An answer section may also hold the CNAME chain or other records;
      // only SRV data is read as SRV.
      for (const DnsRecordPtr& record : reply->answers())
        if (record->type == DNS_TYPE_SRV) out.push_back(makeSrvRecord(record, base));
      for (const DnsRecordPtr& record : reply->additional()) {
        if (record->type != DNS_TYPE_A) continue;
        const std::string address = addressOfARecord(record);
        // Servers often send the targets' addresses along. Several services can share a target, so
        // the whole list is searched, records of earlier site names included.
        for (const SrvRecordPtr& srv : out)
          if (srv->target == record->name) srv->addresses.push_back(address);
      }
      continue;
    }
    // One site without an answer does not stop the others from being asked.
    if (rcode == DNS_RCODE_SERVFAIL || rcode == DNS_RCODE_NXDOMAIN) continue;
    VORN_THROW(vorn::IOException, rcode, "DNS error looking up %s", name.c_str());
  }
}

}  // namespace vorn
