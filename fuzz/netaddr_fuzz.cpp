// Feeds arbitrary text and bytes to vorn::NetAddr. A text may only be refused
// with NetAddrException code 1 (IPv4) or BadDataException (IPv6); a text that
// is taken must agree with the C library's reading of it and survive a round
// trip through its dotted form. Fills from bytes are bounded to 16 bytes.
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "smb/utils/include/netaddr.h"

namespace {

void checkText(const std::string& text) {
  const char* c = text.c_str();  // as the callers pass it: up to the first NUL
  vorn::NetAddr a;
  bool taken = false;
  try {
    a.init(vorn::NetAddr::IPV4, c);
    taken = true;
  } catch (const vorn::NetAddrException& e) {
    if (e.rc() != 1) std::abort();
    if (a.getLength() != 0) std::abort();  // never half an address
  }

  std::string plain(c);
  std::string::size_type colon = plain.find(':');
  uint16_t port = 0;
  if (colon != std::string::npos) {
    port = static_cast<uint16_t>(static_cast<unsigned long>(std::strtol(plain.c_str() + colon + 1, nullptr, 10)));
    plain.erase(colon);
  }
  in_addr expected;
  bool valid = ::inet_aton(plain.c_str(), &expected) != 0;
  if (taken != valid) std::abort();
  if (a.getPort() != port || a.getType() != vorn::NetAddr::IPV4) std::abort();
  if (!taken) return;

  if (a.getLength() != 4) std::abort();
  const uint8_t* bytes = a.getAddrBytes();
  if (std::memcmp(bytes, &expected.s_addr, 4) != 0) std::abort();
  for (int i = 4; i < 16; ++i)
    if (bytes[i] != 0) std::abort();

  vorn::NetAddr again;
  again.init(vorn::NetAddr::IPV4, (a.toString() + ":" + std::to_string(a.getPort())).c_str());
  if (again.compare(a) != 0 || a.compare(again) != 0 || again.getPort() != a.getPort()) std::abort();

  vorn::NetAddr copy;
  copy = a;
  if (copy.compare(a) != 0 || copy.toString() != a.toString()) std::abort();

  try {
    vorn::NetAddr six;
    six.init(vorn::NetAddr::IPV6, c);
    std::abort();
  } catch (const vorn::BadDataException& e) {
    if (e.rc() != -1) std::abort();
  }
}

void checkBytes(const uint8_t* data, size_t size) {
  vorn::NetAddr a;
  try {
    a.init(vorn::NetAddr::IPV4, data, size);
  } catch (const vorn::NetAddrException& e) {
    if (e.rc() != 2 || (size != 0 && size <= 16)) std::abort();
    return;
  }
  if (size == 0 || size > 16 || a.getLength() != size) std::abort();
  if (a.compare(a) != 0) std::abort();
  (void)a.toString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkText(std::string(reinterpret_cast<const char*>(data), size));
  checkBytes(size ? data : nullptr, size);
  return 0;
}
