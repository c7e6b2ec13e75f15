// Fuzz target over the NSS module's /etc/passwd line reader: every entry it
// builds lies inside the caller's buffer and carries seven fields.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "nss/include/nss_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  FILE* f = fmemopen(&text[0], text.size() + 1, "r");
  if (f == nullptr) return 0;
  char buffer[1024];
  struct passwd e;
  for (int i = 0; i < 10000; ++i) {
    int r = nextPasswdLine(&e, buffer, sizeof(buffer), f);
    if (r == -1) break;
    if (r != 0) continue;
    for (const char* t : {e.pw_name, e.pw_passwd, e.pw_gecos, e.pw_dir, e.pw_shell})
      if (t < buffer || t + std::strlen(t) >= buffer + sizeof(buffer) || std::strchr(t, ':') != nullptr)
        __builtin_trap();
  }
  fclose(f);
  return 0;
}
