// A fuzz target that writes the machine's state directory, as the index
// files of the object helpers would: the check of the test command must see
// it when the target runs without its private host, and must not when it
// runs with it.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ::mkdir("/var/morvex", 0755);
  if (FILE* f = std::fopen("/var/morvex/gid.idx", "ab")) {
    std::fwrite(data, 1, size, f);
    std::fputs("written\n", f);
    std::fclose(f);
  }
  return 0;
}
