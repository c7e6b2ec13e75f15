// Builds SRV records from arbitrary record data against an arbitrary message.
// Input: two bytes (big-endian) giving the length of the record data, the
// record data, then the message that compression pointers in the data refer
// to. A record that is built has the first six data bytes as priority, weight
// and port, and a target of at most 253 characters that can be written as a
// DNS name again; decoding the written name never gives a longer text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/dnsutil.h"

namespace {

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The written name decoded again; the same bytes serve as source and base.
std::string roundTrip(const std::string& name) {
  vorn::NetBuf out;
  out.setByteOrder(0);
  out.putDnsName(name);
  out.setCursor(0);
  std::string again = vorn::GetDnsName(out, out, 0);
  if (out.getOffset() != out.getLength()) std::abort();
  return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t length = be16(data);
  if (length > size - 2) length = size - 2;
  const uint8_t* rdata = data + 2;
  const uint8_t* message = rdata + length;
  const size_t messageSize = size - 2 - length;

  vorn::DnsRecordPtr record(new vorn::DnsRecord());
  record->name = "_ldap._tcp.example.test";
  record->type = vorn::DNS_TYPE_SRV;
  record->dnsClass = vorn::DNS_CLASS_IN;
  record->ttl = 600;
  record->data.putBytes(rdata, length);
  record->data.setCursor(0);

  vorn::NetBuf base;
  base.setByteOrder(0);
  base.putBytes(message, messageSize);
  base.setCursor(0);

  vorn::SrvRecordPtr srv;
  try {
    srv = vorn::makeSrvRecord(record, base);
  } catch (const vorn::NetBufException& e) {
    if (e.rc() != 3) std::abort();
    return 0;
  } catch (const vorn::BadDataException&) {
    return 0;
  }
  if (length < 7) std::abort();  // six bytes of numbers and at least the root byte
  if (srv->priority != be16(rdata) || srv->weight != be16(rdata + 2) || srv->port != be16(rdata + 4)) std::abort();
  if (srv->name != record->name || srv->type != 33 || srv->dnsClass != 1 || srv->ttl != 600) std::abort();
  if (!srv->addresses.empty()) std::abort();
  if (srv->target.size() > 253) std::abort();
  if (base.getOffset() != 0) std::abort();

  // Every piece between dots lies inside one label of at most 63 bytes, so
  // the target can always be written again.
  std::string once;
  try {
    once = roundTrip(srv->target);
  } catch (const VORNException&) {
    std::abort();
  }
  if (once.size() > srv->target.size()) std::abort();
  if (roundTrip(once).size() > once.size()) std::abort();
  return 0;
}
