// A DNS reply as the resolver receives it, turned into a host entry and
// packed into caller buffers of several sizes, as the exported name-lookup
// entry points do. Whatever the reply holds, decoding fails cleanly or gives
// an entry; packing either reports no room or lays out an entry whose every
// string and array lies inside the buffer and reads back as the record.
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/dnsutil.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/zavaddrinfo.h"

namespace {

bool inside(const void* p, size_t n, const char* buf, size_t size) {
  const char* c = static_cast<const char*>(p);
  return c >= buf && n <= size && c <= buf + size - n;
}

void check(bool ok) {
  if (!ok) std::abort();
}

void packInto(const vorn::Hostent& host, size_t size) {
  // Exactly sized, so that the sanitizer sees any byte written outside.
  std::unique_ptr<char[]> buf(new char[size == 0 ? 1 : size]);
  struct hostent entry;
  const int rc = packHostent(host, buf.get(), size, &entry);
  if (rc != 0) {
    check(rc == 28);
    return;
  }
  check(entry.h_addrtype == AF_INET && entry.h_length == 4);
  check(inside(entry.h_name, host.name.size() + 1, buf.get(), size));
  check(std::memcmp(entry.h_name, host.name.c_str(), host.name.size() + 1) == 0);
  check(inside(entry.h_addr_list, (host.addresses.size() + 1) * sizeof(char*), buf.get(), size));
  for (size_t i = 0; i < host.addresses.size(); ++i) {
    check(inside(entry.h_addr_list[i], 4, buf.get(), size));
    const in_addr_t expected = ::inet_addr(host.addresses[i].c_str());
    check(std::memcmp(entry.h_addr_list[i], &expected, 4) == 0);
  }
  check(entry.h_addr_list[host.addresses.size()] == nullptr);
  check(inside(entry.h_aliases, (host.aliases.size() + 1) * sizeof(char*), buf.get(), size));
  for (size_t i = 0; i < host.aliases.size(); ++i) {
    check(inside(entry.h_aliases[i], host.aliases[i].size() + 1, buf.get(), size));
    check(std::memcmp(entry.h_aliases[i], host.aliases[i].c_str(), host.aliases[i].size() + 1) == 0);
  }
  check(entry.h_aliases[host.aliases.size()] == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  boost::shared_ptr<vorn::NetBuf> buffer(new vorn::NetBuf());
  buffer->setByteOrder(0);  // big-endian, as on the wire
  buffer->putBytes(data, size);
  buffer->setCursor(0);
  vorn::HostentPtr host;
  try {
    vorn::DnsMessage reply(buffer);
    host = vorn::NSLooker::hostentFromReply(reply);
  } catch (const VORNException&) {
    return 0;
  }
  if (!host) return 0;
  for (size_t bytes : {size_t(0), size_t(16), size_t(64), size_t(256), size_t(1024), size_t(4096), size_t(8192)})
    packInto(*host, bytes);
  return 0;
}
