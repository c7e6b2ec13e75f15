// Credential files as the protected credential reads them: outside bytes of
// any shape (truncated elements, long and indefinite lengths, missing or
// mistyped fields) through the locked socket-buffer layer over a memfd.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>

#include "juvo/credapi/include/protectedcred.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("credential", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  ::lseek(fd, 0, SEEK_SET);
  vorn::CredentialRecord record;
  try {
    // The reader owns the descriptor from here on.
    vorn::readCredentialRecord(fd, record);
  } catch (const std::exception&) {
  }
  return 0;
}
