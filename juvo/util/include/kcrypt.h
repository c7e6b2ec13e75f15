// The symmetric cipher object of the system (vorn::KCrypt: byte buffers
// under one Kerberos encryption type, key and key usage), the AES-128 CMAC
// and CCM helpers of SMB 3 and Base64, and the small hash and cipher
// primitives of the Windows-facing protocols: RC4, keyed MD5, DES with 7-byte
// keys, the NTLM password hashes, digests, HMACs and the SAMR password
// encodings. Logs on "com.olvanti.util.kcrypt".
#ifndef JUVO_UTIL_INCLUDE_KCRYPT_H_
#define JUVO_UTIL_INCLUDE_KCRYPT_H_

#include <krb5.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

// Failures of vorn::KCrypt and the primitives beside it; the code is the
// Kerberos library's (or 0 for the object's own checks).
VORN_DECLARE_EXCEPTION(KCryptException);

class KCrypt {
 public:
  // No key, enctype 0, key usage 7: only the AES helpers work on it.
  KCrypt();
  // Stores keyUsage, then setEncType(encType, key).
  KCrypt(const char* encType, const std::string& key, int keyUsage);
  KCrypt(int encType, const std::string& key, int keyUsage);
  // Wipes and releases the key; never throws.
  virtual ~KCrypt();
  KCrypt(const KCrypt&) = delete;
  KCrypt& operator=(const KCrypt&) = delete;

  // The library's number of the name (any case; also "aes128-cfb8-raw"),
  // then as by number. Throws KCryptException "KCrypt::setEncType -
  // krb5_string_to_enctype failed (encType=%s)" with the library's code.
  void setEncType(const char* encType, const std::string& key);
  // Installs enctype and key, wiping the old key first; an empty key asks for
  // a random key of the enctype. The key's length is not checked here. Throws
  // vorn::FipsNonCompliantException (1) or KCryptException with the
  // library's code. Must not run beside any other use of the object.
  void setEncType(int encType, const std::string& key);

  // Encrypts length bytes at data: with lengthPrefix a 32-bit little-endian
  // length comes first, and zero bytes pad the cleartext to a multiple of 8.
  // *out gets a malloc'ed block (the caller frees it) of *outLength bytes.
  // cipherState (may be null) is the library's initialisation vector. Throws
  // KCryptException: null pointer, no key, a negative length or one whose
  // padded size is no int (code 0), or the library's failure.
  void encrypt(const char* data, int length, char** out, int* outLength, bool lengthPrefix,
               krb5_data* cipherState) const;
  // The bytes as they are (no prefix, no padding, no cipher state).
  void encrypt2(const char* data, int length, char** out, int* outLength) const;
  // Decrypts; with lengthPrefix the result is the counted bytes after the
  // prefix, else every decrypted byte (padding included). With lockedOutput
  // *out is released with mlock_free, else with free. Throws KCryptException
  // as encrypt does, and "KCrypt::decrypt - recovered size is wrong
  // (realsize=%d out.length=%d)" (0) for a prefix out of range.
  void decrypt(const char* data, int length, char** out, int* outLength, bool lengthPrefix, bool lockedOutput,
               krb5_data* cipherState) const;
  // The secret replaced by its ciphertext (with the prefix), and back. Every
  // intermediate copy is wiped.
  void encryptString(MlockString& secret) const;
  void decryptString(MlockString& secret) const;

  // The salt followed by the digest of password + salt: MD5 for a "$1$"
  // salt, SHA-256 for a "$5$" salt, MD4 for any other; the digest as its
  // bytes when all are printable, else as lower-case hex. Throws
  // KCryptException "KCrypt::unixCrypt - krb5_c_make_checksum".
  static std::string unixCrypt(const std::string& password, const std::string& salt);

  // output = the 16-byte AES-128-CMAC of data under the 16-byte key. Throws
  // KCryptException with KRB5_BAD_KEYSIZE or KRB5_CRYPTO_INTERNAL.
  static void aes128CmacSign(const std::string& data, std::string& output, const std::string& key);
  // The same over the length bytes at data, which need not be a string's.
  static void aes128CmacSign(const void* data, size_t length, std::string& output, const std::string& key);
  // output = AES-128-CCM ciphertext followed by the tag of tagLength bytes.
  // Empty additional data is not passed at all.
  static void aes128CcmEncrypt(const std::string& plaintext, std::string& output, const std::string& key,
                               const std::string& nonce, int tagLength, const std::string& aad);
  // input = ciphertext followed by the tag; output = plaintext. A wrong key,
  // nonce, tag, ciphertext or additional data throws with
  // KRB5_CRYPTO_INTERNAL, an input shorter than the tag with KRB5_BAD_MSIZE.
  static void aes128CcmDecrypt(const std::string& input, std::string& output, const std::string& key,
                               const std::string& nonce, int tagLength, const std::string& aad);
  // The same over caller buffers: the cipherLength bytes at input, with
  // the tagLength bytes at tag, open into output, which may be input itself
  // (decryption in place); returns the bytes written (cipherLength). When
  // the tag is wrong the cipher clears the bytes at output before throwing.
  static size_t aes128CcmDecrypt(const void* input, size_t cipherLength, const void* tag, void* output,
                                 const std::string& key, const std::string& nonce, int tagLength,
                                 const std::string& aad);

  int encType() const { return m_encType; }
  int keyUsage() const { return m_keyUsage; }

  // The Kerberos context of all KCrypt work, created once on first use and
  // kept until exit; every operation works on a private copy (context()).
  static std::unique_ptr<KerberosContext> g_context;
  // A copy of g_context (created first when there is none yet).
  static KerberosContextHolder context();

 private:
  // Wipes the contents and returns block and contents to mlock_free.
  struct LockedKeyFree {
    void operator()(krb5_keyblock* key) const noexcept;
  };

  void encryptBlock(const char* clear, size_t clearLength, char** out, int* outLength, krb5_data* cipherState) const;

  std::unique_ptr<krb5_keyblock, LockedKeyFree> m_key;  // block from mlock_calloc; null = none
  int m_encType;
  const int m_keyUsage;
};

// ---- Hash and cipher primitives ------------------------------------------

// RC4 with one key stream across calls (raw arcfour under key usage 100).
// Not for two threads at once.
class Arc4 {
 public:
  Arc4();
  explicit Arc4(const std::string& key);
  virtual ~Arc4();
  Arc4(const Arc4&) = delete;
  Arc4& operator=(const Arc4&) = delete;

  // Keys the object afresh; the key stream restarts. Throws KerberosException.
  void setKey(const std::string& key);
  // RC4 of length bytes in place, continuing the key stream. Throws
  // KerberosException "Arc4::crypt - unable to encrypt/decrypt data using
  // arc4" (also when no key is set).
  void crypt(unsigned char* buffer, int length);

 private:
  void release() noexcept;

  KerberosContextHolder m_context;
  krb5_keyblock* m_key;  // library allocation; null = none
  krb5_data m_state;     // the key stream; empty = none
};

// Keyed MD5: plain HMAC-MD5 under key usages 100 and 101. The key copy is
// wiped by the destructor.
class HMacMD5 {
 public:
  HMacMD5();
  HMacMD5(const std::string& key, int encType, int keyUsage);
  virtual ~HMacMD5();
  HMacMD5(const HMacMD5&) = delete;
  HMacMD5& operator=(const HMacMD5&) = delete;

  void setKey(const std::string& key, int encType, int keyUsage);
  // The 16-byte keyed checksum of the bytes: type 8 (RSA-MD5-DES) for a key
  // of enctype 3, else type -138 with the object's usage. Throws
  // KerberosException "HMAC-MD5 Hash failed".
  std::string hash(const void* data, int length) const;
  // hash of count parts, each given as (const void* pointer, uint64_t
  // length), concatenated in order.
  std::string hashParts(int count, ...) const;

 private:
  std::string m_key;
  krb5_keyblock m_keyblock;  // a view: contents point into m_key
  int m_keyUsage;
};

// The SAMR password encodings. A non-zero status is a failure that
// throwOnError reports.
class SamPwd {
 public:
  explicit SamPwd(int kind) : m_kind(kind), m_status(0) {}
  virtual ~SamPwd();
  // Throws KerberosException "Password encryption failure: " + text (nothing
  // after it for null) with the status as code, when the status is not 0.
  virtual void throwOnError(const char* text) const;
  // The bytes as a string; with reverseHex their lower-case hex digits,
  // last byte first.
  virtual std::string formatBytes(const void* data, int length, bool reverseHex) const;

  int kind() const { return m_kind; }
  int status() const { return m_status; }

 protected:
  int m_kind;
  int m_status;
};

// A 16-byte hash encrypted with a 14-byte key: DES of bytes 0-7 under key
// bytes 0-6, then of bytes 8-15 under key bytes 7-13. A key shorter than 14
// bytes sets the status EINVAL.
class SamPwdVerifier : public SamPwd {
 public:
  SamPwdVerifier(const std::string& key, const unsigned char value[16]);
  const unsigned char* value() const { return m_value; }

 private:
  unsigned char m_value[16];
};

// The 516-byte encrypted password buffer: random filler, the UTF-16LE
// password in bytes 512 - P to 511, P little-endian in 512 to 515, all under
// RC4 with the key. A password of more than 512 UTF-16 bytes sets the status
// EINVAL and leaves the buffer zero.
class SamPwdBuffer : public SamPwd {
 public:
  static const int SIZE = 516;
  SamPwdBuffer(const std::string& password, const std::string& rc4Key, int kind);
  const unsigned char* buffer() const { return m_buffer; }

 private:
  unsigned char m_buffer[SIZE];
};

}  // namespace vorn

// Digests, HMACs and the NTLM password hashes: results as byte strings.
// Library failures throw KerberosException with the text given and the
// library's code.
// MD4 ("NTLM password hash failed").
std::string Md4Hash(const void* data, int length, int usage);
// MD4 of the UTF-16LE password (usage 101).
std::string NtPasswordHash(const std::string& password);
// LMOWFv1 into out; false (out untouched) for a password over 14 bytes.
bool LmPasswordHash(const std::string& password, unsigned char out[16]);
// LmPasswordHash as a string; empty when it gives false.
std::string LmPasswordHashString(const std::string& password);
// HMAC-MD5 under the NT hash of the upper-cased user and the upper-cased
// domain, both UTF-16LE ("HMAC-MD5 Hash failed").
std::string NtlmV2Hash(const std::string& ntHash, const std::string& user, const std::string& domain);
// MD5 ("MD5 Hash failed").
std::string Md5Hash(const void* data, int length, int usage);
// MD5 of count parts, each given as (const void* pointer, uint64_t length).
std::string Md5HashParts(int count, ...);
void Sha1Hash(const std::string& input, std::string& output);
void Sha256Hash(const std::string& input, std::string& output);
void HmacSha1(const std::string& key, const std::string& data, std::string& output);
void HmacSha256(const std::string& key, const std::string& data, std::string& output);

// DES (CBC, zero vector: ECB for one block) of length bytes under the 7-byte
// key spread to 8 bytes with odd parity. A length that is no multiple of 8
// throws KerberosException "DesEncrypt - krb5_c_encrypt failed" with
// KRB5_BAD_MSIZE before anything is read.
void DesEncrypt(const unsigned char key[7], const unsigned char* in, unsigned char* out, int length);
// DesEncrypt under key bytes 0-6, then under bytes 7-13. A key shorter than
// 14 bytes throws the DesEncrypt text with KRB5_BAD_KEYSIZE.
void DesEncrypt14(const std::string& key, const unsigned char* in, unsigned char* out, int length);

// Standard Base64 of the bytes as one line (no line breaks, "=" padding kept).
std::string Base64Encode(const char* data, int length);

#endif  // JUVO_UTIL_INCLUDE_KCRYPT_H_
