// Feeds arbitrary unwrapped negotiation tokens to the offer reader and the
// layer choice: short tokens are refused, every choice is a table value
// and every reply is 4 bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ldap-ext/gssapisasl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string token(reinterpret_cast<const char*>(data), size);
  int offer = 0;
  unsigned maxbuf = 0;
  const bool ok = ldapext::parseLayerOffer(token, &offer, &maxbuf);
  if (ok != (size >= 4)) std::abort();
  if (!ok) return 0;
  if (offer < 0 || offer > 7 || maxbuf > 0xFFFFFFu) std::abort();
  for (int level = 0; level <= 3; ++level) {
    const int layer = ldapext::selectLayer(level, offer);
    if (layer < 0 || layer > 7) std::abort();
    if (ldapext::layerReply(layer, maxbuf).size() != 4) std::abort();
  }
  return 0;
}
