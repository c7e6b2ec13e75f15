// Configuration files for ZProps: loading the input as a file, then every
// lookup over every key it defines.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumo2/include/zprops.h"

// Writes the input to a temporary file, loads that file as properties and deletes it, then
// collects the keys and runs the lookups on each of them. No result is compared with an expected
// one, so a run finds crashes, hangs and what a sanitizer reports. FreeProperties comes last
// because the lookups need the handle.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/zprops_fuzz.XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) return 0;
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop resumes at done; an error leaves a shorter
  // file, which is loaded all the same.
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  unsigned st = 0;
  ZPropertiesHandle p = LoadPropertiesWithoutSecurity(path, nullptr, &st);
  ::unlink(path);
  if (p == nullptr) return 0;
  // Holds copies of the names, so the lookups can run after the iterator is freed.
  std::vector<std::string> keys;
  PropIterator* it = PropertyIterator(p, nullptr, &st);
  while (const char* k = PropertyNext(it)) keys.push_back(k);
  FreePropertyIterator(it);
  for (const std::string& k : keys) {
    GetProperty(p, k.c_str(), nullptr, &st);
    GetPropertyBool(p, k.c_str(), 0, &st);
    GetPropertyInt(p, k.c_str(), 0, &st);
    GetPropertyTime(p, k.c_str(), 'm', 5, &st);
    int n = 0;
    char** list = GetValueList(p, k.c_str(), &n, &st);
    for (int i = 0; list != nullptr && i < n; ++i) {
      IsStringInPropertyList(p, k.c_str(), list[i], nullptr, 1, &st);
      free(list[i]);
    }
    free(list);
    IsStringInPropertyList(p, k.c_str(), "bill", "!bob,b*", 1, &st);
    IsStringInPropertyList(p, k.c_str(), "x*y", nullptr, 0, &st);
    IsIntegerInPropertyList(p, k.c_str(), 15, "1-10", &st);
  }
  FreeProperties(p);
  return 0;
}
