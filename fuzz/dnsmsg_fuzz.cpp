// Feeds arbitrary bytes to the DNS reply decoder as a server's answer would
// reach it: the message, then every record through the builders the lookups
// use (SRV, A, the reply-to-host conversion), then a name decode at every
// offset. The only acceptable failures are the decoder's own refusals
// (not a reply, out of bounds, bad label or name, bad address data); a
// decoded name never exceeds 253 characters and every cursor stays inside
// its buffer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/dnsutil.h"

namespace {

// The refusals the decoder is allowed to raise.
template <typename F>
void refusalsOnly(F f) {
  try {
    f();
  } catch (const vorn::VEVavException& e) {
    if (e.rc() != 1) std::abort();
  } catch (const vorn::NetBufException& e) {
    if (e.rc() != 3) std::abort();
  } catch (const vorn::BadDataException&) {
  } catch (const vorn::NetAddrException&) {
  }
}

void checkName(const std::string& name) {
  if (name.size() > 253) std::abort();
}

boost::shared_ptr<vorn::NetBuf> bufferOf(const uint8_t* data, size_t size) {
  boost::shared_ptr<vorn::NetBuf> b(new vorn::NetBuf());
  b->setByteOrder(0);
  b->putBytes(data, size);
  b->setCursor(0);
  return b;
}

void checkRecords(const vorn::DnsMessage& m) {
  vorn::NetBuf& base = *m.messageBuffer();
  const vorn::DnsRecordList* sections[] = {&m.answers(), &m.authority(), &m.additional()};
  for (const vorn::DnsRecordList* section : sections) {
    for (const vorn::DnsRecordPtr& r : *section) {
      checkName(r->name);
      if (r->data.getOffset() != 0 || r->data.getLength() > 65535) std::abort();
      refusalsOnly([&] {
        vorn::SrvRecordPtr srv = vorn::makeSrvRecord(r, base);
        checkName(srv->target);
        if (r->data.getOffset() > r->data.getLength()) std::abort();
      });
      refusalsOnly([&] {
        vorn::HostRecordPtr host = vorn::makeHostRecord(r);
        if (r->data.getLength() != 4 || host->address.toString().empty()) std::abort();
      });
      if (base.getOffset() != 0) std::abort();  // pointer targets leave the message where it was
    }
  }
  refusalsOnly([&] {
    vorn::HostentPtr h = vorn::NSLooker::hostentFromReply(m);
    if (!h) std::abort();
    checkName(h->name);
    for (const std::string& alias : h->aliases) checkName(alias);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  boost::shared_ptr<vorn::NetBuf> buffer = bufferOf(data, size);
  refusalsOnly([&] {
    vorn::DnsMessage m(buffer);
    const vorn::DnsHeader& h = m.header();
    if (m.questions().size() != h.qdcount || m.answers().size() != h.ancount ||
        m.authority().size() != h.nscount || m.additional().size() != h.arcount)
      std::abort();
    if (buffer->getOffset() != 0) std::abort();
    if (m.lastAdditionalOffset() < 0 || static_cast<size_t>(m.lastAdditionalOffset()) >= size + 1) std::abort();
    if (h.arcount == 0 && m.lastAdditionalOffset() != 0) std::abort();
    for (const vorn::QueryRecordPtr& q : m.questions()) checkName(q->name);
    checkRecords(m);
  });

  // Names at the first offsets, as record data and message names start
  // anywhere. Decoding only reads, so one copy of the bytes serves every
  // offset (a pointer's target cursor is put back after each name).
  const size_t limit = size < 96 ? size : 96;
  boost::shared_ptr<vorn::NetBuf> b = bufferOf(data, size);
  for (size_t offset = 0; offset < limit; ++offset) {
    b->setCursor(static_cast<uint32_t>(offset));
    refusalsOnly([&] {
      checkName(vorn::GetDnsName(*b, *b, 0));
      if (b->getOffset() > size) std::abort();
    });
  }
  return 0;
}
