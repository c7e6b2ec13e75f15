// Buffer encryption under a Kerberos enctype, the AES helpers and Base64
// over OpenSSL, and the hash and cipher primitives over the Kerberos
// library's cipher and checksum calls (with the additions of krb5-ext/).
#include "juvo/util/include/kcrypt.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "juvo/util/include/log.h"
#include "juvo/util/include/mlock.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/w2s.h"
#include "krb5-ext/include/crypto_ext.h"

using vorn::KCryptException;

namespace {

const char* const LOGGER_NAME = "com.olvanti.util.kcrypt";

vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER_NAME); }

// A KerberosException carrying message as it is (never a format).
[[noreturn]] void throwKerberos(krb5_error_code code, const std::string& message, int line) {
  throw KerberosException(vorn::sourceUnit(__FILE__), line, vorn::cutMessage(message).c_str(), "KerberosException",
                          code);
}
#define THROW_KRB(code, message) throwKerberos((code), (message), __LINE__)

// A block that held secret bytes: zeroed, then returned to the heap it came
// from (free or mlock_free) at the end of the scope unless released.
class WipedBlock {
 public:
  WipedBlock(char* p, size_t length, bool locked) : m_p(p), m_length(length), m_locked(locked) {}
  ~WipedBlock() {
    if (m_p == nullptr) return;
    explicit_bzero(m_p, m_length);
    if (m_locked)
      mlock_free(m_p);
    else
      std::free(m_p);
  }
  WipedBlock(const WipedBlock&) = delete;
  WipedBlock& operator=(const WipedBlock&) = delete;
  char* get() const { return m_p; }
  char* release() {
    char* p = m_p;
    m_p = nullptr;
    return p;
  }

 private:
  char* m_p;
  size_t m_length;
  bool m_locked;
};

// Zero-filled blocks of the heap and of secret memory; both hand out a block
// for zero bytes too.
char* heapBlock(size_t n) { return static_cast<char*>(std::calloc(n != 0 ? n : 1, 1)); }
char* lockedBlock(size_t n) { return static_cast<char*>(mlock_calloc(n != 0 ? n : 1, 1)); }

krb5_data dataOf(const void* p, size_t n) {
  krb5_data d;
  d.magic = KV5M_DATA;
  d.length = static_cast<unsigned int>(n);
  d.data = static_cast<char*>(const_cast<void*>(p));
  return d;
}

// A key block that views bytes it does not own.
krb5_keyblock keyView(krb5_enctype enctype, const void* bytes, size_t length) {
  krb5_keyblock k;
  k.magic = KV5M_KEYBLOCK;
  k.enctype = enctype;
  k.length = static_cast<unsigned int>(length);
  k.contents = static_cast<krb5_octet*>(const_cast<void*>(bytes));
  return k;
}

// The checksum of the bytes as a byte string; a library failure throws
// KerberosException with failure (and ": " and the library's text with
// libraryText).
std::string checksum(krb5_cksumtype type, const krb5_keyblock* key, int usage, const void* data, int length,
                     const char* failure, bool libraryText = false) {
  krb5_error_code rc = EINVAL;
  if (length >= 0) {
    // The types the extension layer computes itself read no context: a copy
    // of the shared one would cost more than their digest of a message.
    KerberosContextHolder ctx = zav_krb5_c_checksum_needs_context(type, usage) != 0 ? vorn::KCrypt::context()
                                                                                   : KerberosContextHolder();
    krb5_data input = dataOf(data, static_cast<size_t>(length));
    krb5_checksum sum;
    std::memset(&sum, 0, sizeof sum);
    rc = zav_krb5_c_make_checksum(ctx.context, type, key, usage, &input, &sum);
    if (rc == 0) {
      std::string out(reinterpret_cast<const char*>(sum.contents), sum.length);
      krb5_free_checksum_contents(ctx.context, &sum);
      return out;
    }
  }
  THROW_KRB(rc, libraryText ? KerberosErrorText(rc, failure) : std::string(failure));
}

// The count (pointer, uint64_t length) pairs of ap, concatenated.
std::string joinParts(int count, va_list ap) {
  std::string all;
  for (int i = 0; i < count; ++i) {
    const void* p = va_arg(ap, const void*);
    uint64_t n = va_arg(ap, uint64_t);
    if (p != nullptr && n != 0) all.append(static_cast<const char*>(p), static_cast<size_t>(n));
  }
  return all;
}

void requireChecksumType(krb5_cksumtype type) {
  if (!vorn::FipsAllowsChecksumType(type))
    VORN_THROW(vorn::FipsNonCompliantException, 1, "checksum type %d is not allowed in FIPS mode", type);
}

// ---- OpenSSL holders for the AES helpers and Base64 -----------------------

using krb5ext::CipherCtxPtr;
struct BioFree {
  void operator()(BIO* b) const { BIO_free_all(b); }
};
typedef std::unique_ptr<BIO, BioFree> BioPtr;

// The block cipher under the CMAC and the CCM algorithm of the process's
// default library context, fetched once and kept until exit (both are safe
// to share between threads).
struct AesAlgorithms {
  EVP_CIPHER* cbc = nullptr;
  EVP_CIPHER* ccm = nullptr;
};
const AesAlgorithms& aesAlgorithms() {
  static AesAlgorithms a;
  static std::once_flag once;
  std::call_once(once, [] {
    a.cbc = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    a.ccm = EVP_CIPHER_fetch(nullptr, "AES-128-CCM", nullptr);
  });
  return a;
}

[[noreturn]] void throwCrypto(const char* text, int line, int rc = KRB5_CRYPTO_INTERNAL) {
  throw KCryptException(vorn::sourceUnit(__FILE__), line, text, "vorn::KCryptException", rc);
}
#define THROW_CRYPTO(text) throwCrypto((text), __LINE__)
#define THROW_CRYPTO_RC(text, rc) throwCrypto((text), __LINE__, (rc))

void requireCipher(const char* name) {
  if (!vorn::FipsAllowsCipher(name))
    VORN_THROW(vorn::FipsNonCompliantException, 1, "encryption %s is not allowed in FIPS mode", name);
}

// A zero-filled string of n bytes; KCryptException (ENOMEM) with text when
// memory runs out.
std::string zeroBlock(size_t n, const char* text) {
  try {
    return std::string(n, '\0');
  } catch (const std::bad_alloc&) {
    throwCrypto(text, __LINE__, ENOMEM);
  }
}

const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::once_flag g_contextOnce;

}  // namespace

namespace vorn {

// ---- KCrypt -----------------------------------------------------------------

std::unique_ptr<KerberosContext> KCrypt::g_context;

KerberosContextHolder KCrypt::context() {
  // A failed construction leaves the flag unset: the next caller tries again.
  std::call_once(g_contextOnce, [] { g_context.reset(new KerberosContext()); });
  return g_context->clone();
}

void KCrypt::LockedKeyFree::operator()(krb5_keyblock* key) const noexcept {
  if (key == nullptr) return;
  if (key->contents != nullptr) {
    explicit_bzero(key->contents, key->length);
    mlock_free(key->contents);
  }
  explicit_bzero(key, sizeof *key);
  mlock_free(key);
}

KCrypt::KCrypt() : m_encType(0), m_keyUsage(7) {}

KCrypt::KCrypt(const char* encType, const std::string& key, int keyUsage) : m_encType(0), m_keyUsage(keyUsage) {
  setEncType(encType, key);
}

KCrypt::KCrypt(int encType, const std::string& key, int keyUsage) : m_encType(0), m_keyUsage(keyUsage) {
  setEncType(encType, key);
}

// The key's holder wipes and releases it without the library, so nothing
// here can throw.
KCrypt::~KCrypt() {}

void KCrypt::setEncType(const char* encType, const std::string& key) {
  VORN_LOG(logger(), Logger::DEBUG, "KCrypt::setEncType Encryption type = %s\n",
           encType != nullptr ? encType : "(null)");
  krb5_enctype number = 0;
  krb5_error_code rc = zav_krb5_string_to_enctype(encType, &number);
  if (rc != 0)
    VORN_THROW(vorn::KCryptException, rc, "KCrypt::setEncType - krb5_string_to_enctype failed (encType=%s)",
               encType != nullptr ? encType : "(null)");
  setEncType(number, key);
}

void KCrypt::setEncType(int encType, const std::string& key) {
  if (!FipsAllowsEnctype(encType))
    VORN_THROW(vorn::FipsNonCompliantException, 1, "encryption type %d is not allowed in FIPS mode", encType);
  m_encType = encType;
  m_key.reset();

  std::unique_ptr<krb5_keyblock, LockedKeyFree> block(
      static_cast<krb5_keyblock*>(mlock_calloc(1, sizeof(krb5_keyblock))));
  if (!block)
    VORN_THROW(vorn::KCryptException, ENOMEM, "KCrypt::setEncType - krb5_init_keyblock failed (encType=%d)", encType);
  block->magic = KV5M_KEYBLOCK;
  block->enctype = encType;
  if (!key.empty()) {
    block->contents = static_cast<krb5_octet*>(mlock_malloc(key.size()));
    if (block->contents == nullptr)
      VORN_THROW(vorn::KCryptException, ENOMEM, "KCrypt::setEncType - krb5_init_keyblock failed (encType=%d)", encType);
    block->length = static_cast<unsigned int>(key.size());
    std::memcpy(block->contents, key.data(), key.size());
    m_key = std::move(block);
    return;
  }
  // A random key of the enctype, made from random octets in locked memory.
  KerberosContextHolder ctx = context();
  size_t keyBytes = 0, keyLength = 0;
  krb5_error_code rc = krb5_c_keylengths(ctx.context, encType, &keyBytes, &keyLength);
  WipedBlock seed(rc == 0 ? lockedBlock(keyBytes) : nullptr, keyBytes, true);
  if (rc == 0) {
    block->contents = static_cast<krb5_octet*>(mlock_calloc(keyLength != 0 ? keyLength : 1, 1));
    block->length = static_cast<unsigned int>(keyLength);
    if (seed.get() == nullptr || block->contents == nullptr) rc = ENOMEM;
  }
  if (rc == 0) {
    krb5_data random = dataOf(seed.get(), keyBytes);
    rc = krb5_c_random_make_octets(ctx.context, &random);
    if (rc == 0) rc = krb5_c_random_to_key(ctx.context, encType, &random, block.get());
  }
  if (rc != 0)
    VORN_THROW(vorn::KCryptException, rc, "KCrypt::setEncType - krb5_c_make_random_key failed (encType=%d)", encType);
  m_key = std::move(block);
}

void KCrypt::encryptBlock(const char* clear, size_t clearLength, char** out, int* outLength,
                          krb5_data* cipherState) const {
  KerberosContextHolder ctx = context();
  size_t length = 0;
  krb5_error_code rc = zav_krb5_c_encrypt_length(ctx.context, m_key->enctype, clearLength, &length);
  if (rc != 0)
    VORN_THROW(vorn::KCryptException, rc, "KCrypt::encrypt - krb5_c_encrypt_length (size=%d)",
               static_cast<int>(clearLength));
  if (length > static_cast<size_t>(INT_MAX))
    VORN_THROW(vorn::KCryptException, 0, "KCrypt::encrypt - invalid length %d", static_cast<int>(clearLength));
  WipedBlock enc(heapBlock(length), length, false);
  if (enc.get() == nullptr) VORN_THROW(vorn::KCryptException, 0, "KCrypt::encrypt - malloc encbuf failed");
  krb5_enc_data output;
  std::memset(&output, 0, sizeof output);
  output.ciphertext = dataOf(enc.get(), length);
  krb5_data input = dataOf(clear, clearLength);
  rc = zav_krb5_c_encrypt(ctx.context, m_key.get(), m_keyUsage, cipherState, &input, &output);
  if (rc != 0) VORN_THROW(vorn::KCryptException, rc, "KCrypt::encrypt - krb5_c_encrypt failed");
  *outLength = static_cast<int>(output.ciphertext.length);
  *out = enc.release();
}

void KCrypt::encrypt(const char* data, int length, char** out, int* outLength, bool lengthPrefix,
                     krb5_data* cipherState) const {
  if (data == nullptr || out == nullptr || outLength == nullptr)
    VORN_THROW(vorn::KCryptException, 0, "KCrypt::encrypt - null pointer");
  if (!m_key) VORN_THROW(vorn::KCryptException, 0, "KCrypt::encrypt - no key");
  const int64_t body = static_cast<int64_t>(length) + (lengthPrefix ? 4 : 0);
  const int64_t padded = (body + 7) / 8 * 8;
  if (length < 0 || padded > INT_MAX)
    VORN_THROW(vorn::KCryptException, 0, "KCrypt::encrypt - invalid length %d", length);
  const size_t clearLength = static_cast<size_t>(padded);
  // The cleartext holds the secret: secret memory, zeroed before release.
  WipedBlock clear(lockedBlock(clearLength), clearLength, true);
  if (clear.get() == nullptr) VORN_THROW(vorn::KCryptException, 0, "KCrypt::encrypt - malloc clrbuf failed");
  char* at = clear.get();
  if (lengthPrefix) {
    putLE32(at, static_cast<uint32_t>(length));
    at += 4;
  }
  if (length > 0) std::memcpy(at, data, static_cast<size_t>(length));
  encryptBlock(clear.get(), clearLength, out, outLength, cipherState);
}

void KCrypt::encrypt2(const char* data, int length, char** out, int* outLength) const {
  if (data == nullptr || out == nullptr || outLength == nullptr)
    VORN_THROW(vorn::KCryptException, 0, "KCrypt::encrypt2 - null pointer");
  if (!m_key) VORN_THROW(vorn::KCryptException, 0, "KCrypt::encrypt2 - no key");
  if (length < 0) VORN_THROW(vorn::KCryptException, 0, "KCrypt::encrypt2 - invalid length %d", length);
  encryptBlock(data, static_cast<size_t>(length), out, outLength, nullptr);
}

void KCrypt::decrypt(const char* data, int length, char** out, int* outLength, bool lengthPrefix, bool lockedOutput,
                     krb5_data* cipherState) const {
  if (data == nullptr || out == nullptr || outLength == nullptr)
    VORN_THROW(vorn::KCryptException, 0, "KCrypt::decrypt - null pointer");
  if (!m_key) VORN_THROW(vorn::KCryptException, 0, "KCrypt::decrypt - no key");
  if (length < 0) VORN_THROW(vorn::KCryptException, 0, "KCrypt::decrypt - invalid length %d", length);
  const size_t size = static_cast<size_t>(length);
  WipedBlock clear(lockedBlock(size), size, true);
  if (clear.get() == nullptr) VORN_THROW(vorn::KCryptException, 0, "KCrypt::decrypt - malloc failed");
  KerberosContextHolder ctx = context();
  krb5_enc_data input;
  std::memset(&input, 0, sizeof input);
  input.enctype = m_key->enctype;
  input.ciphertext = dataOf(data, size);
  krb5_data output = dataOf(clear.get(), size);
  krb5_error_code rc = zav_krb5_c_decrypt(ctx.context, m_key.get(), m_keyUsage, cipherState, &input, &output);
  if (rc != 0) VORN_THROW(vorn::KCryptException, rc, "KCrypt::decrypt - krb5_c_decrypt failed");
  const int decrypted = static_cast<int>(output.length);
  const char* result = clear.get();
  int n = decrypted;
  if (lengthPrefix) {
    const int32_t real = decrypted >= 4 ? static_cast<int32_t>(getLE32(clear.get())) : 0;
    if (decrypted < 4 || real < 0 || real > decrypted - 4)
      VORN_THROW(vorn::KCryptException, 0, "KCrypt::decrypt - recovered size is wrong (realsize=%d out.length=%d)",
                 real, decrypted);
    result += 4;
    n = real;
  }
  if (lockedOutput) {
    std::memmove(clear.get(), result, static_cast<size_t>(n));
    explicit_bzero(clear.get() + n, size - static_cast<size_t>(n));
    *out = clear.release();
  } else {
    char* heap = heapBlock(static_cast<size_t>(n));
    if (heap == nullptr) VORN_THROW(vorn::KCryptException, 0, "KCrypt::decrypt - malloc failed");
    std::memcpy(heap, result, static_cast<size_t>(n));
    *out = heap;
  }
  *outLength = n;
}

void KCrypt::encryptString(MlockString& secret) const {
  char* out = nullptr;
  int n = 0;
  encrypt(secret.data(), static_cast<int>(secret.size()), &out, &n, true, nullptr);
  WipedBlock cipher(out, static_cast<size_t>(n), false);
  std::fill(secret.begin(), secret.end(), '\0');
  secret.assign(out, static_cast<size_t>(n));
}

void KCrypt::decryptString(MlockString& secret) const {
  char* out = nullptr;
  int n = 0;
  decrypt(secret.data(), static_cast<int>(secret.size()), &out, &n, true, true, nullptr);
  WipedBlock clear(out, static_cast<size_t>(n), true);
  std::fill(secret.begin(), secret.end(), '\0');
  secret.assign(out, static_cast<size_t>(n));
}

std::string KCrypt::unixCrypt(const std::string& password, const std::string& salt) {
  const int kind = Random::instance()->cryptSaltType(salt);
  const krb5_cksumtype type = kind == Random::CRYPT_UNKNOWN ? CKSUMTYPE_RSA_MD4 : kind;
  const int usage = FipsAllowsChecksumType(type) ? ZAV_KEYUSAGE_RAW : ZAV_KEYUSAGE_RAW_NOFIPS;
  std::string input = password + salt;
  KerberosContextHolder ctx = context();
  krb5_data data = dataOf(input.data(), input.size());
  krb5_checksum sum;
  std::memset(&sum, 0, sizeof sum);
  krb5_error_code rc = zav_krb5_c_make_checksum(ctx.context, type, nullptr, usage, &data, &sum);
  wipeString(input);
  if (rc != 0) VORN_THROW(vorn::KCryptException, rc, "KCrypt::unixCrypt - krb5_c_make_checksum");
  std::string digest(reinterpret_cast<const char*>(sum.contents), sum.length);
  krb5_free_checksum_contents(ctx.context, &sum);
  return salt + printableOrHex(digest);
}

// ---- AES-128-CMAC, AES-128-CCM ---------------------------------------------

namespace {

const size_t AES_BLOCK = 16;

// The CMAC subkey step: block shifted left by one bit, the constant 0x87
// folded into its last byte when the bit shifted out was set.
void doubleBlock(const unsigned char* in, unsigned char* out) {
  const unsigned char carry = (in[0] & 0x80) ? 0x87 : 0x00;
  for (size_t i = 0; i + 1 < AES_BLOCK; ++i) out[i] = static_cast<unsigned char>((in[i] << 1) | (in[i + 1] >> 7));
  out[AES_BLOCK - 1] = static_cast<unsigned char>((in[AES_BLOCK - 1] << 1) ^ carry);
}

// Zeroes a few stack bytes that held key material when the scope ends.
class WipeOnExit {
 public:
  WipeOnExit(void* p, size_t n) : m_p(p), m_n(n) {}
  ~WipeOnExit() { explicit_bzero(m_p, m_n); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  void* m_p;
  size_t m_n;
};

}  // namespace

void KCrypt::aes128CmacSign(const std::string& data, std::string& output, const std::string& key) {
  aes128CmacSign(data.data(), data.size(), output, key);
}

// CMAC is a CBC-MAC with a zero IV whose last block is first combined with a
// subkey: the CBC pass over every block but the last runs through the cipher
// in large steps, so the key schedule is made once per call and the cipher
// call happens once per step rather than once per block.
void KCrypt::aes128CmacSign(const void* data, size_t length, std::string& output, const std::string& key) {
  if (!FipsAllowsChecksumName("aes-128-cmac"))
    VORN_THROW(vorn::FipsNonCompliantException, 1, "checksum type aes-128-cmac is not allowed in FIPS mode");
  if (key.size() != 16) THROW_CRYPTO_RC("KCrypt::aes128CmacSign - Invalid key length", KRB5_BAD_KEYSIZE);
  const AesAlgorithms& a = aesAlgorithms();
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) THROW_CRYPTO("KCrypt::aes128CmacSign - Create EVP method context failed");
  if (a.cbc == nullptr) THROW_CRYPTO("KCrypt::aes128CmacSign - Set cipher for key generation context failed");
  const unsigned char zero[AES_BLOCK] = {0};
  if (EVP_EncryptInit_ex2(ctx.get(), a.cbc, bytesOf(key), zero, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
    THROW_CRYPTO("KCrypt::aes128CmacSign - Set key for key generation context failed");

  // Subkeys: L = AES(K, 0), K1 = double(L), K2 = double(K1). The context is
  // then put back to the zero IV (keeping its key) for the MAC itself.
  unsigned char subkeys[3][AES_BLOCK];
  WipeOnExit wipeSubkeys(subkeys, sizeof subkeys);
  int n = 0;
  if (EVP_EncryptUpdate(ctx.get(), subkeys[0], &n, zero, AES_BLOCK) != 1 || n != static_cast<int>(AES_BLOCK) ||
      EVP_EncryptInit_ex2(ctx.get(), nullptr, nullptr, zero, nullptr) != 1)
    THROW_CRYPTO("KCrypt::aes128CmacSign - Generate key failed");
  doubleBlock(subkeys[0], subkeys[1]);
  doubleBlock(subkeys[1], subkeys[2]);

  // Every block but the last goes through CBC in steps of the scratch size;
  // only the chaining value (the last cipher block) is kept.
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  const size_t whole = length == 0 ? 0 : (length - 1) / AES_BLOCK * AES_BLOCK;
  unsigned char scratch[4096];
  for (size_t done = 0; done < whole;) {
    const size_t step = std::min(sizeof scratch, whole - done);
    if (EVP_EncryptUpdate(ctx.get(), scratch, &n, bytes + done, static_cast<int>(step)) != 1 ||
        n != static_cast<int>(step))
      THROW_CRYPTO("KCrypt::aes128CmacSign - Set input data failed");
    done += step;
  }

  // The last block: XOR K1 when it is complete, else padded with 0x80 and
  // zeros and XOR K2. CBC chains it onto the previous cipher block.
  const size_t tail = length - whole;
  unsigned char last[AES_BLOCK] = {0};
  WipeOnExit wipeLast(last, sizeof last);
  if (tail != 0) std::memcpy(last, bytes + whole, tail);
  const unsigned char* subkey = subkeys[1];
  if (tail < AES_BLOCK) {
    last[tail] = 0x80;
    subkey = subkeys[2];
  }
  for (size_t i = 0; i < AES_BLOCK; ++i) last[i] ^= subkey[i];
  unsigned char mac[AES_BLOCK];
  if (EVP_EncryptUpdate(ctx.get(), mac, &n, last, AES_BLOCK) != 1 || n != static_cast<int>(AES_BLOCK))
    THROW_CRYPTO("KCrypt::aes128CmacSign - Generate signature failed");
  explicit_bzero(scratch, std::min(sizeof scratch, whole));
  output.assign(reinterpret_cast<const char*>(mac), sizeof mac);
}

void KCrypt::aes128CcmEncrypt(const std::string& plaintext, std::string& output, const std::string& key,
                              const std::string& nonce, int tagLength, const std::string& aad) {
  requireCipher("aes-128-ccm");
  if (key.size() != 16) THROW_CRYPTO_RC("KCrypt::aes128CcmEncrypt - Invalid key length", KRB5_BAD_KEYSIZE);
  if (tagLength < 0 || plaintext.size() > static_cast<size_t>(INT_MAX - 16) || aad.size() > INT_MAX)
    THROW_CRYPTO("KCrypt::aes128CcmEncrypt - Input data length set failed");
  const AesAlgorithms& a = aesAlgorithms();
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) THROW_CRYPTO("KCrypt::aes128CcmEncrypt - Allocating memory for cipher context failed");
  if (a.ccm == nullptr || EVP_EncryptInit_ex2(ctx.get(), a.ccm, nullptr, nullptr, nullptr) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmEncrypt - EncryptInit failed");
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmEncrypt - nonce length set failed");
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, tagLength, nullptr) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmEncrypt - Tag length set failed");
  if (EVP_EncryptInit_ex2(ctx.get(), nullptr, bytesOf(key), bytesOf(nonce), nullptr) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmEncrypt - Key/nonce set failed");
  const int length = static_cast<int>(plaintext.size());
  int n = 0;
  if (EVP_EncryptUpdate(ctx.get(), nullptr, &n, nullptr, length) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmEncrypt - Input data length set failed");
  if (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytesOf(aad), static_cast<int>(aad.size())) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmEncrypt - AAD set failed");
  const size_t total = plaintext.size() + static_cast<size_t>(tagLength);
  std::string sealed = zeroBlock(total, "KCrypt::aes128CcmEncrypt - malloc failed");
  unsigned char* out = reinterpret_cast<unsigned char*>(&sealed[0]);
  if (EVP_EncryptUpdate(ctx.get(), out, &n, bytesOf(plaintext), length) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmEncrypt - Encrypt failed");
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, tagLength, out + plaintext.size()) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmEncrypt - Get tag failed");
  output.swap(sealed);
}

namespace {

// Opens cipherLength bytes at in with the tag into out (which may be in:
// CCM decrypts in place); returns the bytes written. The checks of key,
// lengths and FIPS rule are the callers'.
size_t ccmOpen(const unsigned char* in, size_t cipherLength, const unsigned char* tag, int tagLength,
               unsigned char* out, const std::string& key, const std::string& nonce, const std::string& aad) {
  const AesAlgorithms& a = aesAlgorithms();
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) THROW_CRYPTO("KCrypt::aes128CcmDecrypt - Allocating memory for cipher context failed");
  if (a.ccm == nullptr || EVP_DecryptInit_ex2(ctx.get(), a.ccm, nullptr, nullptr, nullptr) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmDecrypt - DecrypInit failed");
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmDecrypt - Nonce length set failed");
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, tagLength,
                          const_cast<unsigned char*>(tag)) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmDecrypt - Tag set failed");
  if (EVP_DecryptInit_ex2(ctx.get(), nullptr, bytesOf(key), bytesOf(nonce), nullptr) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmDecrypt - Key/Nonce set failed");
  int n = 0;
  if (EVP_DecryptUpdate(ctx.get(), nullptr, &n, nullptr, static_cast<int>(cipherLength)) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmDecrypt - Input data length set failed");
  if (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytesOf(aad), static_cast<int>(aad.size())) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmDecrypt - AAD set failed");
  // CCM checks the tag in this step (and clears what it decrypted when the tag is wrong).
  if (EVP_DecryptUpdate(ctx.get(), out, &n, in, static_cast<int>(cipherLength)) != 1)
    THROW_CRYPTO("KCrypt::aes128CcmDecrypt - Decrypt failed");
  return static_cast<size_t>(n);
}

void checkCcmOpen(size_t cipherLength, int tagLength, const std::string& aad) {
  if (tagLength < 0 || cipherLength > static_cast<size_t>(INT_MAX) - static_cast<size_t>(tagLength) ||
      aad.size() > INT_MAX)
    THROW_CRYPTO_RC("KCrypt::aes128CcmDecrypt - Invalid input length", KRB5_BAD_MSIZE);
}

}  // namespace

void KCrypt::aes128CcmDecrypt(const std::string& input, std::string& output, const std::string& key,
                              const std::string& nonce, int tagLength, const std::string& aad) {
  requireCipher("aes-128-ccm");
  if (key.size() != 16) THROW_CRYPTO_RC("KCrypt::aes128CcmDecrypt - Invalid key length", KRB5_BAD_KEYSIZE);
  if (tagLength < 0 || input.size() < static_cast<size_t>(tagLength))
    THROW_CRYPTO_RC("KCrypt::aes128CcmDecrypt - Invalid input length", KRB5_BAD_MSIZE);
  const size_t cipherLength = input.size() - static_cast<size_t>(tagLength);
  checkCcmOpen(cipherLength, tagLength, aad);
  std::string opened = zeroBlock(cipherLength, "KCrypt::aes128CcmDecrypt - malloc failed");
  const size_t n = ccmOpen(bytesOf(input), cipherLength, bytesOf(input) + cipherLength, tagLength,
                           reinterpret_cast<unsigned char*>(&opened[0]), key, nonce, aad);
  opened.resize(n);
  output.swap(opened);
}

size_t KCrypt::aes128CcmDecrypt(const void* input, size_t cipherLength, const void* tag, void* output,
                                const std::string& key, const std::string& nonce, int tagLength,
                                const std::string& aad) {
  requireCipher("aes-128-ccm");
  if (key.size() != 16) THROW_CRYPTO_RC("KCrypt::aes128CcmDecrypt - Invalid key length", KRB5_BAD_KEYSIZE);
  checkCcmOpen(cipherLength, tagLength, aad);
  return ccmOpen(static_cast<const unsigned char*>(input), cipherLength, static_cast<const unsigned char*>(tag),
                 tagLength, static_cast<unsigned char*>(output), key, nonce, aad);
}

// ---- Arc4 -------------------------------------------------------------------

Arc4::Arc4() : m_key(nullptr), m_state() { FipsCheckAlgorithm("Arc4"); }

Arc4::Arc4(const std::string& key) : m_key(nullptr), m_state() {
  FipsCheckAlgorithm("Arc4");
  setKey(key);
}

Arc4::~Arc4() { release(); }

void Arc4::release() noexcept {
  if (m_state.data != nullptr) zav_krb5_c_free_state(m_context.context, m_key, &m_state);
  m_state = krb5_data();
  if (m_key != nullptr) krb5_free_keyblock(m_context.context, m_key);
  m_key = nullptr;
}

void Arc4::setKey(const std::string& key) {
  release();
  if (m_context.context == nullptr) m_context = KCrypt::context();
  krb5_error_code rc = krb5_init_keyblock(m_context.context, ENCTYPE_ARCFOUR_HMAC, key.size(), &m_key);
  if (rc == 0) {
    if (!key.empty()) std::memcpy(m_key->contents, key.data(), key.size());
    rc = zav_krb5_c_init_state(m_context.context, m_key, ZAV_KEYUSAGE_RAW, &m_state);
  }
  if (rc != 0) {
    release();
    THROW_KRB(rc, "Arc4::setKey - unable to key arc4");
  }
}

void Arc4::crypt(unsigned char* buffer, int length) {
  krb5_error_code rc = EINVAL;
  if (m_key != nullptr && buffer != nullptr && length >= 0) {
    const size_t n = static_cast<size_t>(length);
    WipedBlock scratch(heapBlock(n), n, false);
    rc = ENOMEM;
    if (scratch.get() != nullptr) {
      krb5_enc_data input;
      std::memset(&input, 0, sizeof input);
      input.enctype = m_key->enctype;
      input.ciphertext = dataOf(buffer, n);
      krb5_data output = dataOf(scratch.get(), n);
      rc = zav_krb5_c_decrypt(m_context.context, m_key, ZAV_KEYUSAGE_RAW, &m_state, &input, &output);
      if (rc == 0) std::memcpy(buffer, scratch.get(), n);
    }
  }
  if (rc != 0) THROW_KRB(rc, "Arc4::crypt - unable to encrypt/decrypt data using arc4");
}

// ---- HMacMD5 ----------------------------------------------------------------

HMacMD5::HMacMD5() : m_keyblock(keyView(0, nullptr, 0)), m_keyUsage(ZAV_KEYUSAGE_RAW) { FipsCheckAlgorithm("HMacMD5"); }

HMacMD5::HMacMD5(const std::string& key, int encType, int keyUsage)
    : m_keyblock(keyView(0, nullptr, 0)), m_keyUsage(keyUsage) {
  if (keyUsage != ZAV_KEYUSAGE_RAW_NOFIPS) FipsCheckAlgorithm("HMacMD5");
  setKey(key, encType, keyUsage);
}

HMacMD5::~HMacMD5() { wipeString(m_key); }

void HMacMD5::setKey(const std::string& key, int encType, int keyUsage) {
  wipeString(m_key);
  m_key = key;
  m_keyblock = keyView(encType, m_key.data(), m_key.size());
  m_keyUsage = keyUsage;
}

std::string HMacMD5::hash(const void* data, int length) const {
  const krb5_cksumtype type =
      m_keyblock.enctype == ENCTYPE_DES_CBC_MD5 ? CKSUMTYPE_RSA_MD5_DES : CKSUMTYPE_HMAC_MD5_ARCFOUR;
  return checksum(type, &m_keyblock, m_keyUsage, data, length, "HMAC-MD5 Hash failed");
}

std::string HMacMD5::hashParts(int count, ...) const {
  va_list ap;
  va_start(ap, count);
  std::string all = joinParts(count, ap);
  va_end(ap);
  if (all.size() > static_cast<size_t>(INT_MAX)) THROW_KRB(EINVAL, "HMAC-MD5 Hash failed");
  std::string out;
  try {
    out = hash(all.data(), static_cast<int>(all.size()));
  } catch (...) {
    wipeString(all);
    throw;
  }
  wipeString(all);
  return out;
}

// ---- SAMR password encodings -------------------------------------------------

SamPwd::~SamPwd() {}

void SamPwd::throwOnError(const char* text) const {
  if (m_status != 0) THROW_KRB(m_status, std::string("Password encryption failure: ") + (text != nullptr ? text : ""));
}

std::string SamPwd::formatBytes(const void* data, int length, bool reverseHex) const {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  if (p == nullptr || length <= 0) return std::string();
  if (!reverseHex) return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = length - 1; i >= 0; --i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 0x0F]);
  }
  return out;
}

SamPwdVerifier::SamPwdVerifier(const std::string& key, const unsigned char value[16]) : SamPwd(4) {
  std::memset(m_value, 0, sizeof m_value);
  if (key.size() < 14) {
    m_status = EINVAL;
    return;
  }
  DesEncrypt(bytesOf(key), value, m_value, 8);
  DesEncrypt(bytesOf(key) + 7, value + 8, m_value + 8, 8);
}

SamPwdBuffer::SamPwdBuffer(const std::string& password, const std::string& rc4Key, int kind) : SamPwd(kind) {
  std::memset(m_buffer, 0, sizeof m_buffer);
  // A character past U+FFFF is sent as its surrogate pair, as the DC reads it.
  UString16 unicode = utf8ToUtf16(password);
  const size_t p = unicode.size() * 2;
  if (p > 512) {
    m_status = EINVAL;
    detail::wipeStorage(unicode);
    return;
  }
  if (p < 512) {
    std::string filler = Random::instance()->Generate(static_cast<int>(512 - p));
    std::memcpy(m_buffer, filler.data(), std::min(filler.size(), 512 - p));
    wipeString(filler);
  }
  std::memcpy(m_buffer + 512 - p, unicode.data(), p);
  detail::wipeStorage(unicode);
  putLE32(m_buffer + 512, static_cast<uint32_t>(p));
  Arc4 rc4(rc4Key);
  rc4.crypt(m_buffer, SIZE);
}

}  // namespace vorn

// ---- Digests, HMACs, NTLM hashes, DES ----------------------------------------

std::string Md4Hash(const void* data, int length, int usage) {
  if (usage != ZAV_KEYUSAGE_RAW_NOFIPS) vorn::FipsCheckAlgorithm("MD4");
  return checksum(CKSUMTYPE_RSA_MD4, nullptr, usage, data, length, "NTLM password hash failed");
}

std::string NtPasswordHash(const std::string& password) {
  // A character past U+FFFF counts as its surrogate pair, as a DC hashes it.
  vorn::UString16 unicode = vorn::utf8ToUtf16(password);
  std::string hash;
  try {
    hash = Md4Hash(unicode.data(), static_cast<int>(unicode.size() * 2), ZAV_KEYUSAGE_RAW_NOFIPS);
  } catch (...) {
    vorn::detail::wipeStorage(unicode);
    throw;
  }
  vorn::detail::wipeStorage(unicode);
  return hash;
}

bool LmPasswordHash(const std::string& password, unsigned char out[16]) {
  // DES of "KGS!@#$%" under a zero key: the half of an empty or short password.
  static const unsigned char EMPTY_HALF[8] = {0xAA, 0xD3, 0xB4, 0x35, 0xB5, 0x14, 0x04, 0xEE};
  static const unsigned char MAGIC[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};
  if (password.size() > 14) return false;
  std::string upper = vorn::toUpper(password);
  unsigned char block[14] = {0};
  std::memcpy(block, upper.data(), upper.size());
  vorn::wipeString(upper);
  unsigned char hash[16];
  try {
    if (password.empty())
      std::memcpy(hash, EMPTY_HALF, 8);
    else
      DesEncrypt(block, MAGIC, hash, 8);
    if (password.size() <= 7)
      std::memcpy(hash + 8, EMPTY_HALF, 8);
    else
      DesEncrypt(block + 7, MAGIC, hash + 8, 8);
  } catch (...) {
    explicit_bzero(block, sizeof block);
    throw;
  }
  explicit_bzero(block, sizeof block);
  std::memcpy(out, hash, sizeof hash);
  return true;
}

std::string LmPasswordHashString(const std::string& password) {
  unsigned char hash[16];
  if (!LmPasswordHash(password, hash)) return std::string();
  return std::string(reinterpret_cast<const char*>(hash), sizeof hash);
}

std::string NtlmV2Hash(const std::string& ntHash, const std::string& user, const std::string& domain) {
  vorn::HMacMD5 mac(ntHash, ENCTYPE_ARCFOUR_HMAC, ZAV_KEYUSAGE_RAW_NOFIPS);
  const vorn::UString16 u = vorn::toUpperW(vorn::toUnicode(user.c_str(), 0));
  const vorn::UString16 d = vorn::toUnicode(vorn::toUpper(domain).c_str(), 0);
  return mac.hashParts(2, static_cast<const void*>(u.data()), static_cast<uint64_t>(u.size() * 2),
                       static_cast<const void*>(d.data()), static_cast<uint64_t>(d.size() * 2));
}

std::string Md5Hash(const void* data, int length, int usage) {
  if (usage != ZAV_KEYUSAGE_RAW_NOFIPS) vorn::FipsCheckAlgorithm("MD5 checksum");
  return checksum(CKSUMTYPE_RSA_MD5, nullptr, usage, data, length, "MD5 Hash failed");
}

std::string Md5HashParts(int count, ...) {
  va_list ap;
  va_start(ap, count);
  std::string all = joinParts(count, ap);
  va_end(ap);
  std::string out;
  try {
    out = checksum(CKSUMTYPE_RSA_MD5, nullptr, 0, all.data(),
                   all.size() > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(all.size()), "MD5 Hash failed");
  } catch (...) {
    vorn::wipeString(all);
    throw;
  }
  vorn::wipeString(all);
  return out;
}

namespace {

int lengthOf(const std::string& s) { return s.size() > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(s.size()); }

}  // namespace

void Sha1Hash(const std::string& input, std::string& output) {
  requireChecksumType(CKSUMTYPE_NIST_SHA);
  output = checksum(CKSUMTYPE_NIST_SHA, nullptr, ZAV_KEYUSAGE_RAW, input.data(), lengthOf(input),
                    "while generate SHA1 hash.");
}

void Sha256Hash(const std::string& input, std::string& output) {
  requireChecksumType(ZAV_CKSUMTYPE_SHA256);
  output = checksum(ZAV_CKSUMTYPE_SHA256, nullptr, ZAV_KEYUSAGE_RAW, input.data(), lengthOf(input),
                    "while generate SHA256 hash", true);
}

void HmacSha1(const std::string& key, const std::string& data, std::string& output) {
  requireChecksumType(ZAV_CKSUMTYPE_HMAC_SHA1);
  const krb5_keyblock k = keyView(0, key.data(), key.size());
  output = checksum(ZAV_CKSUMTYPE_HMAC_SHA1, &k, ZAV_KEYUSAGE_RAW, data.data(), lengthOf(data),
                    "while generating HMAC-SHA1 hash.");
}

void HmacSha256(const std::string& key, const std::string& data, std::string& output) {
  requireChecksumType(ZAV_CKSUMTYPE_HMAC_SHA256);
  const krb5_keyblock k = keyView(0, key.data(), key.size());
  output = checksum(ZAV_CKSUMTYPE_HMAC_SHA256, &k, ZAV_KEYUSAGE_RAW, data.data(), lengthOf(data),
                    "while generate HMAC-SHA256 session key.");
}

void DesEncrypt(const unsigned char key[7], const unsigned char* in, unsigned char* out, int length) {
  vorn::FipsCheckAlgorithm("DES");
  // Seven key bits in the upper seven bits of each byte, the lowest bit
  // making the parity odd.
  unsigned char spread[8] = {
      static_cast<unsigned char>(key[0] >> 1),
      static_cast<unsigned char>(((key[0] & 0x01) << 6) | (key[1] >> 2)),
      static_cast<unsigned char>(((key[1] & 0x03) << 5) | (key[2] >> 3)),
      static_cast<unsigned char>(((key[2] & 0x07) << 4) | (key[3] >> 4)),
      static_cast<unsigned char>(((key[3] & 0x0F) << 3) | (key[4] >> 5)),
      static_cast<unsigned char>(((key[4] & 0x1F) << 2) | (key[5] >> 6)),
      static_cast<unsigned char>(((key[5] & 0x3F) << 1) | (key[6] >> 7)),
      static_cast<unsigned char>(key[6] & 0x7F),
  };
  for (unsigned char& b : spread) {
    b = static_cast<unsigned char>(b << 1);
    if (__builtin_parity(b) == 0) b |= 0x01;
  }
  krb5_error_code rc = KRB5_BAD_MSIZE;
  if (length >= 0 && length % 8 == 0) {
    const krb5_keyblock k = keyView(ZAV_ENCTYPE_DES_CBC_RAW, spread, sizeof spread);
    KerberosContextHolder ctx = vorn::KCrypt::context();
    krb5_data input = dataOf(in, static_cast<size_t>(length));
    krb5_enc_data output;
    std::memset(&output, 0, sizeof output);
    output.ciphertext = dataOf(out, static_cast<size_t>(length));
    rc = zav_krb5_c_encrypt(ctx.context, &k, 0, nullptr, &input, &output);
  }
  explicit_bzero(spread, sizeof spread);
  if (rc != 0) THROW_KRB(rc, "DesEncrypt - krb5_c_encrypt failed");
}

void DesEncrypt14(const std::string& key, const unsigned char* in, unsigned char* out, int length) {
  if (key.size() < 14) THROW_KRB(KRB5_BAD_KEYSIZE, "DesEncrypt - krb5_c_encrypt failed");
  if (length < 0 || length % 8 != 0) THROW_KRB(KRB5_BAD_MSIZE, "DesEncrypt - krb5_c_encrypt failed");
  const size_t n = static_cast<size_t>(length);
  WipedBlock scratch(heapBlock(n), n, false);
  if (scratch.get() == nullptr)
    VORN_THROW(vorn::KCryptException, 0, "DesEncrypt14 - malloc intermediate encryption buffer failed");
  unsigned char* mid = reinterpret_cast<unsigned char*>(scratch.get());
  DesEncrypt(bytesOf(key), in, mid, length);
  DesEncrypt(bytesOf(key) + 7, mid, out, length);
}

// ---- Base64 -----------------------------------------------------------------

std::string Base64Encode(const char* data, int length) {
  BIO* filter = BIO_new(BIO_f_base64());
  BIO* memory = BIO_new(BIO_s_mem());
  if (filter == nullptr || memory == nullptr) {
    BIO_free(filter);
    BIO_free(memory);
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to initialize BIO_f_base64() and/or BIO_s_mem() methods.");
    return std::string();
  }
  BioPtr chain(BIO_push(filter, memory));
  // Nothing to write for no bytes: the text is empty.
  if (length > 0 && data != nullptr && BIO_write(chain.get(), data, length) < 1)
    VORN_THROW(vorn::KCryptException, EIO, "Base64Encode - Failed to write data");
  if (BIO_flush(chain.get()) != 1)
    VORN_THROW(vorn::KCryptException, EIO, "Base64Encode - Failed to flush all the data to buffer");
  BUF_MEM* buffer = nullptr;
  BIO_get_mem_ptr(memory, &buffer);
  std::string text;
  if (buffer != nullptr && buffer->length > 0) {
    text.reserve(buffer->length);
    for (size_t i = 0; i < buffer->length; ++i)
      if (buffer->data[i] != '\n') text.push_back(buffer->data[i]);
  }
  return text;
}
