// The group line reader on arbitrary file content with small buffers. The
// first byte chooses the buffer length (1 to 256); the rest is the file.
// Every text and the member vector of an entry read must lie inside the
// buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "juvo/util/include/localfiles.h"
#include "fuzz/localfiles_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int length = 1 + data[0];
  std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  FILE* file = ::fmemopen(&content[0], content.size(), "r");
  if (file == nullptr) return 0;
  std::vector<char> buffer(static_cast<size_t>(length));
  const char* begin = buffer.data();
  const char* end = begin + buffer.size();
  struct group gr;
  for (size_t guard = 0; guard <= content.size() + 1; ++guard) {
    int rc = LocalNextGroupEntry(&gr, buffer.data(), length, file);
    if (rc == -1) break;
    check(rc == 0 || rc == 34);
    if (rc != 0) continue;
    checkText(gr.gr_name, begin, end);
    checkText(gr.gr_passwd, begin, end);
    check(gr.gr_mem != nullptr);
    char** slot = gr.gr_mem;
    for (;;) {
      const char* s = reinterpret_cast<const char*>(slot);
      check(s >= begin && s + sizeof(char*) <= end);
      check(reinterpret_cast<uintptr_t>(s) % 8 == 0);
      if (*slot == nullptr) break;
      checkText(*slot, begin, end);
      check((*slot)[0] != '\0');
      ++slot;
    }
  }
  std::fclose(file);
  return 0;
}
