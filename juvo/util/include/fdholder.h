// Owners of a file descriptor, a directory stream and a stdio stream: each
// closes what it holds when it goes out of scope, unless it was released
// first.
#ifndef JUVO_UTIL_INCLUDE_FDHOLDER_H_
#define JUVO_UTIL_INCLUDE_FDHOLDER_H_

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace vorn {

class FdHolder {
 public:
  explicit FdHolder(int fd = -1) : m_fd(fd) {}
  ~FdHolder() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FdHolder(const FdHolder&) = delete;
  FdHolder& operator=(const FdHolder&) = delete;
  // Ownership moves; other is left holding none.
  FdHolder(FdHolder&& other) noexcept : m_fd(other.release()) {}
  FdHolder& operator=(FdHolder&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  // The descriptor held; -1 when none.
  int get() const { return m_fd; }

  // Gives up ownership and returns the descriptor without closing it.
  int release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
  }

  // Closes the descriptor held (if any) and takes ownership of fd.
  void reset(int fd = -1) {
    if (m_fd >= 0 && m_fd != fd) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;  // -1: none
};

// The owner of a directory stream (null: none).
class DirHolder {
 public:
  explicit DirHolder(DIR* dir = nullptr) : m_dir(dir) {}
  ~DirHolder() {
    if (m_dir) ::closedir(m_dir);
  }
  DirHolder(const DirHolder&) = delete;
  DirHolder& operator=(const DirHolder&) = delete;

  DIR* get() const { return m_dir; }

 private:
  DIR* m_dir;
};

// Closes a stdio stream for FileHolder.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The owner of a stdio stream (null: none), closed with fclose. The holder
// has nobody to tell of a failed close: where its result counts, the caller
// closes release() itself.
typedef std::unique_ptr<std::FILE, FileCloser> FileHolder;

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_FDHOLDER_H_
