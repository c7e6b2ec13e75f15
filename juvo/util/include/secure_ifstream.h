// Input streams over trusted-file opening: vorn::secure_ifstream opens its
// file under every trust check and throws vorn::FileSecurityException when
// the open is refused.
#ifndef JUVO_UTIL_INCLUDE_SECURE_IFSTREAM_H_
#define JUVO_UTIL_INCLUDE_SECURE_IFSTREAM_H_

#include <cstdio>
#include <istream>
#include <streambuf>
#include <string>

namespace vorn {

class base_ifstream : public std::istream {
 public:
  virtual ~base_ifstream();

 protected:
  base_ifstream();
  // Takes ownership of an open handle (null leaves the stream failed).
  void attach(FILE* handle);

 private:
  std::streambuf* m_buf;
  FILE* m_file;
};

// Opens path for reading under every trust check; a refused open throws
// vorn::FileSecurityException carrying the path and the result code.
class secure_ifstream : public base_ifstream {
 public:
  explicit secure_ifstream(const char* path);
  explicit secure_ifstream(const std::string& path);
};

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_SECURE_IFSTREAM_H_
