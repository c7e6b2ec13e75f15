// Private in-memory credential caches of one process: the naming rule that
// keeps each such cache apart from every other of the process.
#ifndef JUVO_BASE_INCLUDE_MEMORYCCACHE_H_
#define JUVO_BASE_INCLUDE_MEMORYCCACHE_H_

#include <string>

// "MEMORY:" followed by p as printf's %p writes it (at most 49 characters).
// The library keeps one in-memory cache per name for the whole process, so
// the names of two objects alive at the same time never meet.
std::string makeMemoryCCacheName(const void* p);

#endif  // JUVO_BASE_INCLUDE_MEMORYCCACHE_H_
