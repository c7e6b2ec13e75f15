// Secret memory: ordinary heap blocks behind their own entry points, so that
// every secret allocation and release goes through one place.
#include "juvo/util/include/mlock.h"

#include <cstdlib>

extern "C" void* mlock_malloc(size_t size) {
  return std::malloc(size);
}

extern "C" void* mlock_calloc(size_t count, size_t size) {
  return std::calloc(count, size);
}

extern "C" void mlock_free(void* ptr) {
  std::free(ptr);
}
