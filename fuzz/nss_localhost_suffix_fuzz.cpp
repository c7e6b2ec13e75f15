// Fuzz target over the "@localhost" suffix of override mode: the result fits
// its 512-byte buffer and always ends in "@localhost".
#include <cstdint>
#include <cstring>
#include <string>

#include "lib/zorqfw/include/nss_query_daemon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find('\0'));
  char out[512];
  std::memset(out, 'Q', sizeof(out));
  if (AddLocalhostSuffix(name.c_str(), out, sizeof(out)) == 0) {
    size_t n = strnlen(out, sizeof(out));
    if (n >= sizeof(out) || n < 10 || std::strcmp(out + n - 10, "@localhost") != 0) __builtin_trap();
  }
  return 0;
}
