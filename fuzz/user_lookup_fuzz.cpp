// The user helper's name lookups over arbitrary name bytes in a process
// without agent and zone: every answer is an empty object, and the only
// failure that may leave is the DN helpers' vorn::BadDataException
// ("Malformed DN ...").
//
// Input: the first byte chooses the lookup (bit 0: findUserByADName instead
// of findUserByName), the foreign and UNIX-only flags (bits 1, 2) and the
// cache operations (the high nibble); the rest is the name.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/util/include/error_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // No index file is ever opened: the indexes answer nothing.
  static const bool off = (vorn::gNoCacheMode.set(), true);
  (void)off;
  const uint8_t mode = data[0];
  const std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);
  int ops = mode >> 4;
  vorn::UserObjectHelper* users = vorn::UserObjectHelper::getInstance();
  try {
    vorn::ADObject found = (mode & 1) ? users->findUserByADName(name, &ops, (mode & 2) != 0, (mode & 4) != 0)
                                      : users->findUserByName(name, &ops, (mode & 2) != 0, (mode & 4) != 0);
    if (!found.isNull()) std::abort();
    if (ops != (mode >> 4)) std::abort();
  } catch (const vorn::BadDataException& e) {
    if (std::string(e.what()).compare(0, 12, "Malformed DN") != 0) std::abort();
  }
  return 0;
}
