// The cut of the up-time program's output over arbitrary bytes: the answer is
// the whole input or a part of it that lies after an "up" and holds no blank
// at either end; nothing is thrown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/adagent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string cut = cutComputerUpTime(text);
  if (cut == text) return 0;
  const std::string::size_type up = text.find("up");
  if (up == std::string::npos) std::abort();
  if (text.find(cut, up + 2) == std::string::npos) std::abort();
  if (!cut.empty() && (cut.front() == ' ' || cut.front() == '\t' || cut.back() == ' ' || cut.back() == '\t'))
    std::abort();
  return 0;
}
