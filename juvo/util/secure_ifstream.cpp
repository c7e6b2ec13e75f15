// Input streams over trusted-file opening.
#include "juvo/util/include/secure_ifstream.h"

#include <ext/stdio_filebuf.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/secure_open.h"

namespace vorn {

namespace {
const std::size_t kStreamBufferSize = 8192;
typedef __gnu_cxx::stdio_filebuf<char> StdioBuf;
}  // namespace

base_ifstream::base_ifstream() : std::istream(nullptr), m_buf(nullptr), m_file(nullptr) {}

base_ifstream::~base_ifstream() {
  // The buffer does not own the handle: flush-free teardown, then close.
  rdbuf(nullptr);
  delete m_buf;
  if (m_file) fclose(m_file);
}

void base_ifstream::attach(FILE* handle) {
  if (!handle) return;
  m_file = handle;
  m_buf = new StdioBuf(handle, std::ios_base::in, kStreamBufferSize);
  rdbuf(m_buf);
}

secure_ifstream::secure_ifstream(const char* path) {
  int result = SECURE_OPEN_OTHER;
  FILE* handle = SecureFOpenForReading(path, &result);
  if (!handle) throw FileSecurityException(sourceUnit(__FILE__), __LINE__, path, result);
  attach(handle);
}

secure_ifstream::secure_ifstream(const std::string& path) : secure_ifstream(path.c_str()) {}

}  // namespace vorn
