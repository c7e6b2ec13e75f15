// The protected credential file: one user name and secret kept in
// "/var/morvex/" + name + ".cred", sealed with a key of the machine keytab
// "/etc/krb5.keytab" (key usage 16), so that only a process that can read the
// machine's keys recovers the secret. Logs on "credapi.protectedcred".
#ifndef JUVO_CREDAPI_INCLUDE_PROTECTEDCRED_H_
#define JUVO_CREDAPI_INCLUDE_PROTECTEDCRED_H_

#include <fcntl.h>

#include <cstdint>
#include <string>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

// Failures of the credential file: 1 socket buffer, 2 reading, 3 encoding,
// 6 writing, 7 no usable key.
VORN_DECLARE_EXCEPTION(CredApiException);

// The four fields of a credential file: a DER SEQUENCE of OCTET STRING
// user, INTEGER kvno, INTEGER enctype, OCTET STRING ciphertext.
struct CredentialRecord {
  std::string user;  // its bytes up to a NUL
  uint32_t kvno = 0;
  int enctype = -1;
  std::string cipher;
};

// Reads one credential record from fd through the locked socket buffer
// (a shared fcntl lock around every read); fd is closed in every case.
// Throws CredApiException "Failed to call ber_sockbuf_alloc" or "Failed to
// call ber_alloc_t" (1), "Failed to call ber_get_next" or "Failed to call
// ber_scanf" (2); a record longer than 1 MiB is refused as unreadable.
void readCredentialRecord(int fd, CredentialRecord& record);

class ProtectedCredential {
 public:
  // The credential name; nothing is read until load.
  explicit ProtectedCredential(const std::string& name);
  virtual ~ProtectedCredential();
  ProtectedCredential(const ProtectedCredential&) = delete;
  ProtectedCredential& operator=(const ProtectedCredential&) = delete;

  // Seals secret for user in memory with the key of the keytab's newest kvno:
  // aes256-cts-hmac-sha1-96 when present, else the first enctype of
  // "kelvard.krb5.permitted.encryption.types" with a key. Throws
  // CredApiException (7) when there is none; leaves the credential not
  // loaded on any failure. Writes nothing.
  void setCred(const std::string& user, const MlockString& secret);
  // The sealed secret into secret; false when no credential is in memory.
  // Throws CredApiException (7) when the keytab lacks the sealing key, and
  // the cipher's failures.
  bool getSecret(MlockString& secret);
  // Seals the credential in memory anew with the keytab's current key.
  void reseal();
  // Reads the file into memory. Throws vorn::AlreadyException (0) when loaded
  // and not forced, vorn::FileSecurityException when the file fails the
  // trust checks, CredApiException when it cannot be read.
  void load(bool force);
  // Writes the credential to the file: a root-owned 0600 temporary file,
  // flushed to disk, then renamed over it. Throws vorn::IOException (-1)
  // or CredApiException; a failure leaves no temporary file and the file as
  // it was.
  void save();
  // Removes the file and forgets the credential in memory.
  void cleanup();

  // fcntl(F_SETLK) with lock, retried every
  // "http.proxy.cred.file.lock.retry.delay" ms (default 5) within
  // "http.proxy.cred.file.lock.retry.total.delay" ms (default 500) while the
  // lock is busy. fcntl's last result (-1 on failure).
  static int lock_with_retry(int fd, struct flock* lock);

  const std::string& name() const { return m_name; }
  const std::string& path() const { return m_path; }
  bool loaded() const { return m_loaded; }
  const std::string& user() const { return m_user; }
  uint32_t kvno() const { return m_kvno; }
  int enctype() const { return m_enctype; }
  const KerberosData& cipher() const { return m_cipher; }

 private:
  // Throws vorn::IOException "Invalid credential name %s" (-1) for a name
  // that is empty or holds a "/".
  void checkName() const;
  // A private copy of the bytes, wiped when released.
  void setCipher(const char* data, size_t length);

  const std::string m_name;
  const std::string m_path;
  bool m_loaded;
  std::string m_user;
  uint32_t m_kvno;
  int m_enctype;
  KerberosData m_cipher;
};

}  // namespace vorn

#endif  // JUVO_CREDAPI_INCLUDE_PROTECTEDCRED_H_
