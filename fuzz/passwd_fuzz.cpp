// The passwd line reader on arbitrary file content with small buffers. The
// first byte chooses the buffer length (1 to 128); the rest is the file.
// Every text of an entry read must lie inside the buffer.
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
  const int length = 1 + data[0] % 128;
  std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  FILE* file = ::fmemopen(&content[0], content.size(), "r");
  if (file == nullptr) return 0;
  // Exactly the chosen size on the heap, so that any overrun is caught.
  std::vector<char> buffer(static_cast<size_t>(length));
  const char* begin = buffer.data();
  const char* end = begin + buffer.size();
  struct passwd pw;
  for (size_t guard = 0; guard <= content.size() + 1; ++guard) {
    int rc = LocalNextPasswdEntry(&pw, buffer.data(), length, file);
    if (rc == -1) break;
    check(rc == 0 || rc == 34);
    if (rc != 0) continue;
    for (const char* text : {pw.pw_name, pw.pw_passwd, pw.pw_gecos, pw.pw_dir, pw.pw_shell})
      checkText(text, begin, end);
  }
  std::fclose(file);
  return 0;
}
