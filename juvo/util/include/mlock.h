// Secret memory: the allocation functions for blocks that hold passwords,
// keys and tickets, and the allocator of the secret-string type built on them.
// They are the ordinary heap functions (no page locking); a block obtained
// from mlock_malloc or mlock_calloc is released with mlock_free only.
#ifndef JUVO_UTIL_INCLUDE_MLOCK_H_
#define JUVO_UTIL_INCLUDE_MLOCK_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// As malloc (size) and calloc (count, size); null when memory runs out.
void* mlock_malloc(size_t size);
void* mlock_calloc(size_t count, size_t size);
// Returns the block to the C heap with free; null is accepted.
void mlock_free(void* ptr);

#ifdef __cplusplus
}

#include <cstddef>
#include <limits>
#include <new>

namespace vorn {

// Standard allocator over mlock_malloc / mlock_free. Stateless: every
// instance can release what another allocated.
template <class T>
class MlockAlloc {
 public:
  typedef T value_type;
  typedef T* pointer;
  typedef const T* const_pointer;
  typedef T& reference;
  typedef const T& const_reference;
  typedef std::size_t size_type;
  typedef std::ptrdiff_t difference_type;

  template <class U>
  struct rebind {
    typedef MlockAlloc<U> other;
  };

  MlockAlloc() noexcept {}
  template <class U>
  MlockAlloc(const MlockAlloc<U>&) noexcept {}

  // Throws std::bad_alloc when the block cannot be had.
  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    void* p = mlock_malloc(bytes != 0 ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { mlock_free(p); }

  std::size_t max_size() const noexcept {
    return std::numeric_limits<std::size_t>::max() / sizeof(T);
  }
};

template <class T, class U>
bool operator==(const MlockAlloc<T>&, const MlockAlloc<U>&) noexcept {
  return true;
}
template <class T, class U>
bool operator!=(const MlockAlloc<T>&, const MlockAlloc<U>&) noexcept {
  return false;
}

}  // namespace vorn

#endif  // __cplusplus

#endif  // JUVO_UTIL_INCLUDE_MLOCK_H_
