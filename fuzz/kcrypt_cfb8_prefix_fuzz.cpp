// vorn::KCrypt decryption with the length prefix under aes128-cfb8-raw, the
// enctype without an integrity check: every input decrypts, so every one
// reaches the test of the recovered length against the decrypted bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "juvo/util/include/kcrypt.h"
#include "juvo/util/include/mlock.h"

namespace {
volatile unsigned g_sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vorn::KCrypt crypt("aes128-cfb8-raw", std::string("0123456789abcdef"), 100);
  if (size > (1u << 20)) return 0;
  for (bool locked : {false, true}) {
    std::string iv(16, '\0');
    krb5_data state = {KV5M_DATA, 16, &iv[0]};
    char* out = nullptr;
    int n = 0;
    try {
      crypt.decrypt(reinterpret_cast<const char*>(data), static_cast<int>(size), &out, &n, true, locked, &state);
    } catch (const std::exception&) {
      continue;
    }
    // The result is n readable bytes.
    unsigned sum = 0;
    for (int i = 0; i < n; ++i) sum += static_cast<unsigned char>(out[i]);
    g_sink = sum;
    if (locked)
      mlock_free(out);
    else
      std::free(out);
  }
  return 0;
}
