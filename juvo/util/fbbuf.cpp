// Space from both ends of a caller's buffer.
#include "juvo/util/include/fbbuf.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"

namespace {

const char LOGGER_NAME[] = "util.fbbuf";

vorn::LoggerPtr logger() { return vorn::Logger::GetThreadPrivateLogger(LOGGER_NAME); }

bool isPowerOfTwoOrZero(size_t value) { return (value & (value - 1)) == 0; }

[[noreturn]] void throwFull(const char* message) {
  throw vorn::BufferFullException(vorn::sourceUnit(__FILE__), __LINE__, message, "BufferFullException", 28);
}

}  // namespace

FBBufCtrl::FBBufCtrl(char* buffer, size_t length, size_t alignment)
    : m_front(buffer), m_back(buffer ? buffer + length : nullptr), m_frontAlign(alignment), m_backAlign(alignment) {}

void FBBufCtrl::checkValid() const {
  if (m_front == nullptr || m_back == nullptr) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "FBBufCtrl - checkValid failed: Buffer is NULL.");
    VORN_THROW(vorn::BadDataException, 0, "FBBufCtrl - Buffer is NULL.");
  }
  if (!isPowerOfTwoOrZero(m_frontAlign)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "FBBufCtrl - checkValid failed: Front align size(%lu) is not power of 2.",
             static_cast<unsigned long>(m_frontAlign));
    VORN_THROW(vorn::BadDataException, 0, "FBBufCtrl - Front align size must be power of 2.");
  }
  if (!isPowerOfTwoOrZero(m_backAlign)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "FBBufCtrl - checkValid failed: Back align size(%lu) is not power of 2.",
             static_cast<unsigned long>(m_backAlign));
    VORN_THROW(vorn::BadDataException, 0, "FBBufCtrl - Back align size must be power of 2.");
  }
}

size_t FBBufCtrl::freeSpace() const {
  if (m_front == nullptr || m_back == nullptr) return 0;
  return static_cast<size_t>(m_back - m_front);
}

// Addresses are compared as integers so that a rounded-up front beyond the
// buffer is never formed as a pointer.
char* FBBufCtrl::fAlloc(size_t count) {
  checkValid();
  const uintptr_t front = reinterpret_cast<uintptr_t>(m_front);
  const uintptr_t back = reinterpret_cast<uintptr_t>(m_back);
  uintptr_t p = front;
  if (m_frontAlign != 0) p = (front + (m_frontAlign - 1)) & ~static_cast<uintptr_t>(m_frontAlign - 1);
  if (p < front || p > back || count > back - p) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "FBBufCtrl - fAlloc failed: Insufficient space");
    throwFull("FBBufCtrl - Insufficient space");
  }
  char* piece = m_front + (p - front);
  m_front = piece + count;
  return piece;
}

char* FBBufCtrl::bAlloc(size_t count) {
  checkValid();
  const uintptr_t front = reinterpret_cast<uintptr_t>(m_front);
  const uintptr_t back = reinterpret_cast<uintptr_t>(m_back);
  uintptr_t p = back - front >= count ? back - count : 0;
  if (m_backAlign != 0) p &= ~static_cast<uintptr_t>(m_backAlign - 1);
  if (back - front < count || p < front) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "FBBufCtrl - bAlloc failed: Insufficient space");
    throwFull("FBBufCtrl - Insufficient space");
  }
  m_back = m_front + (p - front);
  return m_back;
}

char* FBBufCtrl::fDup(const void* bytes, size_t length, bool terminate) {
  char* piece = fAlloc(length + (terminate ? 1 : 0));
  if (length != 0) std::memcpy(piece, bytes, length);
  if (terminate) piece[length] = '\0';
  return piece;
}

char* FBBufCtrl::fDup(const std::string& text) { return fDup(text.data(), text.size(), true); }

char* FBBufCtrl::bDup(const void* bytes, size_t length, bool terminate) {
  char* piece = bAlloc(length + (terminate ? 1 : 0));
  if (length != 0) std::memcpy(piece, bytes, length);
  if (terminate) piece[length] = '\0';
  return piece;
}

char* FBBufCtrl::bDup(const std::string& text) { return bDup(text.data(), text.size(), true); }

char* FBBufCtrl::fsprintf(const char* format, ...) {
  checkValid();
  const size_t room = freeSpace();
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(m_front, room, format, args);
  va_end(args);
  if (written < 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "FBBufCtrl - fsprintf failed: vsnprintf returned %d.", written);
    throwFull("FBBufCtrl - buffer overflow");
  }
  const size_t needed = static_cast<size_t>(written) + 1;
  if (needed > room) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "FBBufCtrl - fsprintf failed: Buffer overflow: len: %d remained: %lu.",
             written + 1, static_cast<unsigned long>(room));
    throwFull("FBBufCtrl - Buffer overflow");
  }
  char* text = m_front;
  m_front += needed;
  return text;
}
