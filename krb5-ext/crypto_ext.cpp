// Cipher and checksum additions over OpenSSL 3, beside the stock calls of
// the Kerberos library.
#include "krb5-ext/include/crypto_ext.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// The algorithms of this unit, fetched once from a library context of its
// own that has the default and the legacy providers; they live until exit.
struct Algorithms {
  OSSL_LIB_CTX* context = nullptr;
  EVP_CIPHER* rc4 = nullptr;
  EVP_CIPHER* desCbc = nullptr;
  EVP_CIPHER* aes128Cfb8 = nullptr;
  EVP_MAC* hmac = nullptr;
  EVP_MD* sha256 = nullptr;
};

const Algorithms& algorithms() {
  static Algorithms a;
  static std::once_flag once;
  std::call_once(once, [] {
    a.context = OSSL_LIB_CTX_new();
    if (a.context == nullptr) return;
    if (OSSL_PROVIDER_load(a.context, "default") == nullptr || OSSL_PROVIDER_load(a.context, "legacy") == nullptr)
      return;
    a.rc4 = EVP_CIPHER_fetch(a.context, "RC4", nullptr);
    a.desCbc = EVP_CIPHER_fetch(a.context, "DES-CBC", nullptr);
    a.aes128Cfb8 = EVP_CIPHER_fetch(a.context, "AES-128-CFB8", nullptr);
    a.hmac = EVP_MAC_fetch(a.context, "HMAC", nullptr);
    a.sha256 = EVP_MD_fetch(a.context, "SHA256", nullptr);
  });
  return a;
}

using krb5ext::CipherCtxPtr;
using krb5ext::MacCtxPtr;

const size_t AES_BLOCK = 16;
const size_t DES_BLOCK = 8;
const uint32_t RC4_STATE_MAGIC = 0x7a617634;  // "zav4"

// The cipher state of a raw RC4 stream: the keyed context, which keeps the
// position in the key stream between calls.
struct Rc4State {
  uint32_t magic;
  EVP_CIPHER_CTX* ctx;
};

bool isArcfour(krb5_enctype e) { return e == ENCTYPE_ARCFOUR_HMAC || e == ENCTYPE_ARCFOUR_HMAC_EXP; }

bool rawRc4(const krb5_keyblock* key, krb5_keyusage usage) {
  return key != nullptr && isArcfour(key->enctype) && usage == ZAV_KEYUSAGE_RAW;
}

bool rawBlockEnctype(krb5_enctype e) { return e == ZAV_ENCTYPE_AES128_CFB8_RAW || e == ZAV_ENCTYPE_DES_CBC_RAW; }

Rc4State* rc4StateOf(const krb5_data* state) {
  if (state == nullptr || state->data == nullptr || state->length != sizeof(Rc4State)) return nullptr;
  Rc4State* s = reinterpret_cast<Rc4State*>(state->data);
  return s->magic == RC4_STATE_MAGIC ? s : nullptr;
}

// A context keyed for RC4 with the key's bytes (any length from 1 byte).
krb5_error_code newRc4(const krb5_keyblock* key, CipherCtxPtr& out) {
  const Algorithms& a = algorithms();
  if (a.rc4 == nullptr) return KRB5_CRYPTO_INTERNAL;
  if (key->length == 0 || key->contents == nullptr) return KRB5_BAD_KEYSIZE;
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), a.rc4, nullptr, nullptr, 1, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key->length)) != 1 ||
      EVP_CipherInit_ex2(ctx.get(), nullptr, key->contents, nullptr, 1, nullptr) != 1)
    return KRB5_CRYPTO_INTERNAL;
  out = std::move(ctx);
  return 0;
}

krb5_error_code update(EVP_CIPHER_CTX* ctx, const unsigned char* in, size_t length, unsigned char* out) {
  if (length > static_cast<size_t>(INT32_MAX)) return KRB5_BAD_MSIZE;
  int n = 0;
  if (length > 0 && EVP_CipherUpdate(ctx, out, &n, in, static_cast<int>(length)) != 1) return KRB5_CRYPTO_INTERNAL;
  return 0;
}

// RC4 of the bytes: on the stream of the cipher state when there is one,
// else on a fresh stream of the key.
krb5_error_code rc4(const krb5_keyblock* key, const krb5_data* state, const unsigned char* in, size_t length,
                    unsigned char* out) {
  if (state != nullptr) {
    Rc4State* s = rc4StateOf(state);
    if (s == nullptr) return EINVAL;
    return update(s->ctx, in, length, out);
  }
  CipherCtxPtr ctx;
  krb5_error_code rc = newRc4(key, ctx);
  return rc != 0 ? rc : update(ctx.get(), in, length, out);
}

// AES-128-CFB8 or DES-CBC of the bytes; the initialisation vector is read
// from the cipher state (zero without one), which stays as it is: every
// caller of these enctypes gives the vector of its own message.
krb5_error_code blockCipher(const krb5_keyblock* key, const krb5_data* state, bool encrypt, const unsigned char* in,
                            size_t length, unsigned char* out) {
  const Algorithms& a = algorithms();
  const bool aes = key->enctype == ZAV_ENCTYPE_AES128_CFB8_RAW;
  const EVP_CIPHER* cipher = aes ? a.aes128Cfb8 : a.desCbc;
  const size_t block = aes ? AES_BLOCK : DES_BLOCK;
  if (cipher == nullptr) return KRB5_CRYPTO_INTERNAL;
  if (key->length != (aes ? 16u : 8u) || key->contents == nullptr) return KRB5_BAD_KEYSIZE;
  if (!aes && length % DES_BLOCK != 0) return KRB5_BAD_MSIZE;
  unsigned char iv[AES_BLOCK] = {0};
  if (state != nullptr) {
    if (state->length != block || state->data == nullptr) return KRB5_BAD_MSIZE;
    std::memcpy(iv, state->data, block);
  }
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), cipher, key->contents, iv, encrypt ? 1 : 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
    return KRB5_CRYPTO_INTERNAL;
  return update(ctx.get(), in, length, out);
}

krb5_error_code hmac(const char* digest, const krb5_keyblock* key, const krb5_data* input, unsigned char* out,
                     size_t size) {
  const Algorithms& a = algorithms();
  if (a.hmac == nullptr) return KRB5_CRYPTO_INTERNAL;
  if (key == nullptr || (key->contents == nullptr && key->length != 0)) return EINVAL;
  MacCtxPtr ctx(EVP_MAC_CTX_new(a.hmac));
  OSSL_PARAM params[2] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
                          OSSL_PARAM_construct_end()};
  static const unsigned char none = 0;
  const unsigned char* k = key->length != 0 ? key->contents : &none;
  size_t written = 0;
  if (!ctx || EVP_MAC_init(ctx.get(), k, key->length, params) != 1 ||
      EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(input->data), input->length) != 1 ||
      EVP_MAC_final(ctx.get(), out, &written, size) != 1 || written != size)
    return KRB5_CRYPTO_INTERNAL;
  return 0;
}

krb5_error_code sha256(const krb5_data* input, unsigned char* out) {
  const Algorithms& a = algorithms();
  unsigned int written = 0;
  if (a.sha256 == nullptr || EVP_Digest(input->data, input->length, out, &written, a.sha256, nullptr) != 1 ||
      written != 32)
    return KRB5_CRYPTO_INTERNAL;
  return 0;
}

// Whether the key and usage take one of this unit's raw ciphers.
bool rawCase(const krb5_keyblock* key, krb5_keyusage usage) {
  return key != nullptr && (rawRc4(key, usage) || rawBlockEnctype(key->enctype));
}

// The raw cipher of the key over in into out, as long as in (out must have
// room for it); the direction matters to the block ciphers only.
krb5_error_code rawCrypt(const krb5_keyblock* key, krb5_keyusage usage, const krb5_data* state, bool encrypt,
                         const krb5_data& in, krb5_data& out) {
  if (out.length < in.length) return KRB5_BAD_MSIZE;
  const unsigned char* from = reinterpret_cast<const unsigned char*>(in.data);
  unsigned char* to = reinterpret_cast<unsigned char*>(out.data);
  krb5_error_code rc =
      rawRc4(key, usage) ? rc4(key, state, from, in.length, to) : blockCipher(key, state, encrypt, from, in.length, to);
  if (rc == 0) out.length = in.length;
  return rc;
}

// Whether this unit computes the checksum type under the usage itself: then
// size is its length and digest the HMAC's digest (null for plain SHA-256).
bool ownChecksum(krb5_cksumtype cksumtype, krb5_keyusage usage, size_t& size, const char*& digest) {
  switch (cksumtype) {
    case ZAV_CKSUMTYPE_HMAC_SHA256:
      size = 32;
      digest = "SHA256";
      return true;
    case ZAV_CKSUMTYPE_HMAC_SHA1:
      size = 20;
      digest = "SHA1";
      return true;
    case ZAV_CKSUMTYPE_SHA256:
      size = 32;
      digest = nullptr;
      return true;
    case CKSUMTYPE_HMAC_MD5_ARCFOUR:
      if (usage != ZAV_KEYUSAGE_RAW && usage != ZAV_KEYUSAGE_RAW_NOFIPS) return false;
      size = 16;
      digest = "MD5";
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" krb5_error_code zav_krb5_string_to_enctype(const char* name, krb5_enctype* enctype) {
  if (name != nullptr && ::strcasecmp(name, "aes128-cfb8-raw") == 0) {
    *enctype = ZAV_ENCTYPE_AES128_CFB8_RAW;
    return 0;
  }
  return krb5_string_to_enctype(const_cast<char*>(name), enctype);
}

extern "C" krb5_error_code zav_krb5_c_encrypt_length(krb5_context context, krb5_enctype enctype, size_t inputlen,
                                                     size_t* length) {
  if (rawBlockEnctype(enctype)) {
    *length = inputlen;
    return 0;
  }
  return krb5_c_encrypt_length(context, enctype, inputlen, length);
}

extern "C" krb5_error_code zav_krb5_c_init_state(krb5_context context, const krb5_keyblock* key, krb5_keyusage usage,
                                                 krb5_data* state) {
  if (rawRc4(key, usage)) {
    CipherCtxPtr ctx;
    krb5_error_code rc = newRc4(key, ctx);
    if (rc != 0) return rc;
    Rc4State* s = static_cast<Rc4State*>(std::malloc(sizeof(Rc4State)));
    if (s == nullptr) return ENOMEM;
    s->magic = RC4_STATE_MAGIC;
    s->ctx = ctx.release();
    state->magic = KV5M_DATA;
    state->data = reinterpret_cast<char*>(s);
    state->length = sizeof(Rc4State);
    return 0;
  }
  if (key != nullptr && rawBlockEnctype(key->enctype)) {
    const size_t block = key->enctype == ZAV_ENCTYPE_AES128_CFB8_RAW ? AES_BLOCK : DES_BLOCK;
    state->data = static_cast<char*>(std::calloc(1, block));
    if (state->data == nullptr) return ENOMEM;
    state->magic = KV5M_DATA;
    state->length = static_cast<unsigned int>(block);
    return 0;
  }
  return krb5_c_init_state(context, key, usage, state);
}

extern "C" krb5_error_code zav_krb5_c_free_state(krb5_context context, const krb5_keyblock* key, krb5_data* state) {
  if (state == nullptr) return 0;
  if (Rc4State* s = rc4StateOf(state)) {
    EVP_CIPHER_CTX_free(s->ctx);
  } else if (!(key != nullptr && rawBlockEnctype(key->enctype))) {
    return krb5_c_free_state(context, key, state);
  }
  if (state->data != nullptr) {
    explicit_bzero(state->data, state->length);
    std::free(state->data);
  }
  state->data = nullptr;
  state->length = 0;
  return 0;
}

extern "C" krb5_error_code zav_krb5_c_encrypt(krb5_context context, const krb5_keyblock* key, krb5_keyusage usage,
                                              const krb5_data* cipher_state, const krb5_data* input,
                                              krb5_enc_data* output) {
  if (!rawCase(key, usage)) return krb5_c_encrypt(context, key, usage, cipher_state, input, output);
  return rawCrypt(key, usage, cipher_state, true, *input, output->ciphertext);
}

extern "C" krb5_error_code zav_krb5_c_decrypt(krb5_context context, const krb5_keyblock* key, krb5_keyusage usage,
                                              const krb5_data* cipher_state, const krb5_enc_data* input,
                                              krb5_data* output) {
  if (!rawCase(key, usage)) return krb5_c_decrypt(context, key, usage, cipher_state, input, output);
  return rawCrypt(key, usage, cipher_state, false, input->ciphertext, *output);
}

extern "C" int zav_krb5_c_checksum_needs_context(krb5_cksumtype cksumtype, krb5_keyusage usage) {
  size_t size = 0;
  const char* digest = nullptr;
  return ownChecksum(cksumtype, usage, size, digest) ? 0 : 1;
}

extern "C" krb5_error_code zav_krb5_c_make_checksum(krb5_context context, krb5_cksumtype cksumtype,
                                                    const krb5_keyblock* key, krb5_keyusage usage,
                                                    const krb5_data* input, krb5_checksum* cksum) {
  size_t size = 0;
  const char* digest = nullptr;
  if (!ownChecksum(cksumtype, usage, size, digest))
    return krb5_c_make_checksum(context, cksumtype, key, usage, input, cksum);
  unsigned char* out = static_cast<unsigned char*>(std::malloc(size));
  if (out == nullptr) return ENOMEM;
  krb5_error_code rc = digest != nullptr ? hmac(digest, key, input, out, size) : sha256(input, out);
  if (rc != 0) {
    explicit_bzero(out, size);
    std::free(out);
    return rc;
  }
  cksum->magic = KV5M_CHECKSUM;
  cksum->checksum_type = cksumtype;
  cksum->length = static_cast<unsigned int>(size);
  cksum->contents = out;
  return 0;
}
