// Space from both ends of a caller's buffer: the process-wide name-lookup
// entry points place every string and array of a struct hostent inside the
// memory their caller handed them, and nowhere else.
#ifndef JUVO_UTIL_INCLUDE_FBBUF_H_
#define JUVO_UTIL_INCLUDE_FBBUF_H_

#include <cstddef>
#include <string>

// Hands out pieces of one buffer: front pieces grow upwards from its start,
// back pieces downwards from its end, each end with its own alignment (0 for
// none, otherwise a power of two). A piece that would make the ends cross
// throws vorn::BufferFullException (code 28) and leaves the object as it was,
// so the caller may catch it and report the size error. The object never owns
// or frees the buffer; the buffer must stay live while pieces are in use.
// Made on the stack for one packing and used by one thread.
class FBBufCtrl {
 public:
  // Front at buffer, back at buffer + length (both null for a null buffer);
  // both alignments take the given value. Nothing is checked here: a null
  // buffer or a bad alignment is reported by the first allocation.
  FBBufCtrl(char* buffer, size_t length, size_t alignment);
  FBBufCtrl(const FBBufCtrl&) = delete;
  FBBufCtrl& operator=(const FBBufCtrl&) = delete;

  // Change one alignment; allowed between allocations.
  void setFrontAlign(size_t alignment) { m_frontAlign = alignment; }
  void setBackAlign(size_t alignment) { m_backAlign = alignment; }

  // Throws vorn::BadDataException (code 0) for a null buffer or an
  // alignment that is neither 0 nor a power of two. Run by every allocation.
  void checkValid() const;

  // The start of count bytes from the front, aligned to the front alignment;
  // padding is skipped, not written.
  char* fAlloc(size_t count);
  // The start of count bytes from the back, aligned down to the back
  // alignment. A piece that uses up the whole free space succeeds.
  char* bAlloc(size_t count);

  // A copy of length bytes at the front / back, followed by a NUL when
  // terminate is set. The string forms always add the NUL.
  char* fDup(const void* bytes, size_t length, bool terminate);
  char* fDup(const std::string& text);
  char* bDup(const void* bytes, size_t length, bool terminate);
  char* bDup(const std::string& text);

  // The formatted text with its NUL, written unaligned at the front. When it
  // does not fit, the free area may hold a cut-off copy; front stays put.
  char* fsprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Bytes between the two ends.
  size_t freeSpace() const;

 private:
  char* m_front;  // first free byte
  char* m_back;   // one past the last free byte
  size_t m_frontAlign;
  size_t m_backAlign;
};

#endif  // JUVO_UTIL_INCLUDE_FBBUF_H_
