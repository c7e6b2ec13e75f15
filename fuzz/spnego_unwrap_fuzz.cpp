// spnegoUnWrap over any bytes, under the Kerberos, the NTLMSSP and both
// mechanism flags, and spnegoReadResponse: a token either accepts hands back
// windows inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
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
  SpnegoResponse response;
  try {
    spnegoReadResponse(static_cast<int>(size), size ? token.data() : nullptr, response);
  } catch (const BaseException&) {
    return 0;
  }
  unsigned sum = 0;
  const std::pair<const unsigned char*, int> windows[] = {{response.token, response.tokenLength},
                                                           {response.mic, response.micLength}};
  for (const auto& w : windows) {
    if (w.second == 0) continue;
    if (w.second < 0 || w.first < token.data() || w.first + w.second > token.data() + token.size()) std::abort();
    for (int i = 0; i < w.second; ++i) sum += w.first[i];
  }
  g_sink = sum;
  return 0;
}
