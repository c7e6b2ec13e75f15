// The DCE-style wrap header size of arbitrary tokens: the first byte picks
// the protocol (bit 0) and the default header size (the rest); the
// remaining bytes are the token. The size reads at most two bytes of it and
// stays within the default size plus the fifteen DER length bytes one byte
// can announce.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "smb/utils/include/gsskerberos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int protocol = data[0] & 1;
  const int defSize = data[0] >> 1;
  // An exact-size copy, so that a read past the token is seen.
  std::vector<uint8_t> token(data + 1, data + size);
  const int h = vorn::dceWrapHeaderSize(protocol, defSize, token.empty() ? nullptr : token.data(), token.size());
  if (protocol != 0) {
    if (h != defSize) std::abort();
  } else if (h != 0 && (h < defSize || h > defSize + 15)) {
    std::abort();
  }
  return 0;
}
