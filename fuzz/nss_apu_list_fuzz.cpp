// Fuzz target over the always-permitted-user list reader: the input's first
// line is the user, the rest the list file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "lib/zorqfw/include/pq_auditlevel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t cut = text.find('\n');
  std::string user = text.substr(0, cut);
  user = user.substr(0, user.find('\0'));
  std::string list = cut == std::string::npos ? "" : text.substr(cut + 1);
  FILE* f = fmemopen(&list[0], list.size() + 1, "r");
  if (f == nullptr) return 0;
  int r = ZORQReadApuList(nullptr, f, user.c_str());
  if (r != 0 && r != 1) __builtin_trap();
  fclose(f);
  return 0;
}
