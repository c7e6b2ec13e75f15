// The exec_attr wildcard ids on arbitrary id and type texts: every chain
// ends within three steps, and each step is "*", "*;*;*;*;*" or a prefix of
// the id ending in "/" followed by "*".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/groupobjecthelper.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const std::string type = fuzz_support::takeText(p, end);
  std::string id = fuzz_support::takeText(p, end);
  const std::string first = id;
  for (int step = 0; step < 3 && !id.empty(); ++step) {
    id = vorn::ExecAttrObjectHelper::wildcardExecId(id, type);
    if (id.empty() || id == "*" || id == "*;*;*;*;*") continue;
    check(id.size() >= 2 && id[id.size() - 1] == '*' && id[id.size() - 2] == '/');
    check(first.compare(0, id.size() - 1, id, 0, id.size() - 1) == 0);
  }
  check(id.empty() || vorn::ExecAttrObjectHelper::wildcardExecId(id, type).empty());
  // Three steps reach the end whatever the start.
  std::string walk = first;
  for (int step = 0; step < 3; ++step) walk = vorn::ExecAttrObjectHelper::wildcardExecId(walk, type);
  check(walk.empty());
  return 0;
}
