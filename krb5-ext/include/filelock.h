// The Kerberos library's own lock on an open file, held for one scope: the
// library's FILE cache and file keytab lock with it, so that writers of this
// layer and of the library exclude each other.
#ifndef KRB5_EXT_INCLUDE_FILELOCK_H_
#define KRB5_EXT_INCLUDE_FILELOCK_H_

#include <krb5.h>

// Exported by the library, not declared in its public headers.
extern "C" krb5_error_code krb5_lock_file(krb5_context context, int fd, int mode);

namespace krb5ext {

// The lock modes of krb5_lock_file.
const int LOCKMODE_SHARED = 0x0001;
const int LOCKMODE_EXCLUSIVE = 0x0002;
const int LOCKMODE_UNLOCK = 0x0008;

// Takes the lock of mode on fd; rc() is the library's result, and only a
// lock that was taken is given back at the end of the scope. fd must stay
// open while the lock lives.
class FileLock {
 public:
  FileLock(krb5_context context, int fd, int mode) : m_context(context), m_fd(fd) {
    m_rc = krb5_lock_file(context, fd, mode);
  }
  ~FileLock() {
    if (m_rc == 0) krb5_lock_file(m_context, m_fd, LOCKMODE_UNLOCK);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  krb5_error_code rc() const { return m_rc; }

 private:
  krb5_context m_context;
  int m_fd;
  krb5_error_code m_rc;
};

}  // namespace krb5ext

#endif  // KRB5_EXT_INCLUDE_FILELOCK_H_
