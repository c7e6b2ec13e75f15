#include "juvo/base/include/MemoryCCache.h"

#include <cstdio>

std::string makeMemoryCCacheName(const void* p) {
  char name[50];
  std::snprintf(name, sizeof(name), "MEMORY:%p", p);
  return name;
}
