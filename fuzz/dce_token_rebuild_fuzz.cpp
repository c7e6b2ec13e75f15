// Rebuilds standard GSS-API wrap tokens from arbitrary DCE-style headers and
// data: the first byte picks the protocol (bit 0) and the default header
// size (the rest), the second where the header ends; the remaining bytes are
// the header followed by the data. A refused header leaves the output as it
// was; an accepted one gives a token of exactly the size its parts and its
// DER length say.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "smb/utils/include/gsskerberos.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int protocol = data[0] & 1;
  const int defSize = data[0] >> 1;
  const uint8_t* rest = data + 2;
  const size_t restLength = size - 2;
  const size_t headerLength = restLength == 0 ? 0 : data[1] % (restLength + 1);
  const uint8_t* header = rest;
  const uint8_t* body = rest + headerLength;
  const size_t bodyLength = restLength - headerLength;
  std::string out = "x";
  const bool ok = vorn::rebuildDceToken(protocol, defSize, header, headerLength, body, bodyLength, &out);
  if (!ok) {
    require(out == "x");
    return 0;
  }
  const std::string token = out.substr(1);
  if (protocol != 0) {
    require(token.size() == static_cast<size_t>(defSize) + bodyLength);
    return 0;
  }
  // First byte, DER length, then exactly the length's bytes.
  require(token.size() >= 2 && static_cast<uint8_t>(token[0]) == header[0]);
  size_t length = static_cast<uint8_t>(token[1]);
  size_t at = 2;
  if (length & 0x80) {
    const size_t bytes = length & 0x7f;
    require(bytes >= 1 && bytes <= 4 && token.size() >= 2 + bytes);
    length = 0;
    for (size_t i = 0; i < bytes; ++i) length = (length << 8) | static_cast<uint8_t>(token[2 + i]);
    at += bytes;
  }
  require(length == static_cast<size_t>(defSize - 2) + bodyLength);
  require(token.size() == at + length);
  return 0;
}
