// spnegoUnWrap over any bytes, under the Kerberos, the NTLMSSP and both
// mechanism flags: a token it accepts hands back a window inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/spnego.h"

namespace {
volatile unsigned g_sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // A copy of the input's own size, so that a read past it is seen.
  const std::vector<unsigned char> token(data, data + size);
  for (unsigned flags : {1u, 2u, 3u}) {
    int n = 0;
    const unsigned char* out = nullptr;
    try {
      spnegoUnWrap(static_cast<int>(size), size ? token.data() : nullptr, n, out, flags);
    } catch (const BaseException&) {
      continue;
    }
    if (n == 0) continue;
    if (n < 0 || out < token.data() || out + n > token.data() + token.size()) std::abort();
    unsigned sum = 0;
    for (int i = 0; i < n; ++i) sum += out[i];
    g_sink = sum;
  }
  return 0;
}
