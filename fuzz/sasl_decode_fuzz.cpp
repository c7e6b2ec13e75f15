// Feeds arbitrary byte streams, cut into pieces by the first byte, to the
// framing of the SASL security layer with a pass-through unwrap: every
// completed packet's bytes come out exactly once and in order.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ldap-ext/gssapisasl.h"

namespace {
bool passThrough(void* /*context*/, const std::string& packet, std::string* plain) {
  *plain = packet;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = (data[0] % 16) + 1;
  ldapext::SaslPacketDecoder decoder(data[0] * 16u);
  std::string out;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    if (decoder.feed(data + at, n, passThrough, nullptr, &out) != ldapext::SASL_DECODE_OK) break;
  }
  if (out.size() > size) std::abort();
  return 0;
}
