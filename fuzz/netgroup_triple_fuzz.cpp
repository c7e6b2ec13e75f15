// The netgroup triple parser on arbitrary text: it never throws, and a
// triple it reads, written back with makeTriple, reads again to the same
// three parts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/groupobjecthelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vorn::NetgroupObjectHelper;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string host, user, domain;
  if (!NetgroupObjectHelper::parseTriple(text, host, user, domain)) return 0;
  const std::string triple = NetgroupObjectHelper::makeTriple(host, user, domain);
  std::string host2, user2, domain2;
  if (!NetgroupObjectHelper::parseTriple(triple, host2, user2, domain2)) std::abort();
  if (host2 != host || user2 != user || domain2 != domain) std::abort();
  return 0;
}
