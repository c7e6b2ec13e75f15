// Cipher and checksum additions at the boundary of the Kerberos library: the
// types the Windows-facing protocols need and Debian's libk5crypto lacks
// (AES-128 in 8-bit CFB mode, raw single DES, raw RC4 with a running key
// stream, HMAC-SHA1, HMAC-SHA256, SHA-256 and plain HMAC-MD5), computed over
// OpenSSL. Every other type goes to the stock call of the same name. The
// legacy algorithms (RC4, DES) come from a library context of this unit's
// own; the process's default OpenSSL context is never changed.
#ifndef KRB5_EXT_INCLUDE_CRYPTO_EXT_H_
#define KRB5_EXT_INCLUDE_CRYPTO_EXT_H_

#include <krb5.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// "aes128-cfb8-raw": AES-128 in 8-bit CFB mode, 16-byte key, no confounder
// and no checksum; the 16-byte initialisation vector is the cipher state.
#define ZAV_ENCTYPE_AES128_CFB8_RAW (-200)
// Single DES in CBC mode (enctype 4, des-cbc-raw): 8-byte key, the data a
// multiple of 8 bytes, the 8-byte initialisation vector the cipher state
// (zero without one).
#define ZAV_ENCTYPE_DES_CBC_RAW 4

#define ZAV_CKSUMTYPE_HMAC_SHA256 (-200)  // "hmac-sha256", keyed with the key bytes, 32 bytes
#define ZAV_CKSUMTYPE_HMAC_SHA1 (-201)    // "hmac-sha1", keyed with the key bytes, 20 bytes
#define ZAV_CKSUMTYPE_SHA256 (-202)       // "sha256", unkeyed, 32 bytes

// Raw mode: an arcfour key enciphers the data alone (RC4), and the
// hmac-md5-rc4 checksum (-138) is plain HMAC-MD5 keyed with the key bytes.
#define ZAV_KEYUSAGE_RAW 100
// As ZAV_KEYUSAGE_RAW for the checksum; callers also skip their FIPS notice.
#define ZAV_KEYUSAGE_RAW_NOFIPS 101

// krb5_string_to_enctype that also knows "aes128-cfb8-raw" (any case).
krb5_error_code zav_krb5_string_to_enctype(const char* name, krb5_enctype* enctype);

// krb5_c_encrypt_length; the raw enctypes give the input length.
krb5_error_code zav_krb5_c_encrypt_length(krb5_context context, krb5_enctype enctype, size_t inputlen, size_t* length);

// A cipher state for the key and usage. For an arcfour key under
// ZAV_KEYUSAGE_RAW it holds the RC4 key stream, which then runs on across
// every zav_krb5_c_encrypt and zav_krb5_c_decrypt given it (raw RC4 takes no
// other state: one that this call did not make gives EINVAL); the raw AES
// and DES enctypes get an all-zero initialisation vector. Release it with
// zav_krb5_c_free_state.
krb5_error_code zav_krb5_c_init_state(krb5_context context, const krb5_keyblock* key, krb5_keyusage usage,
                                      krb5_data* state);
krb5_error_code zav_krb5_c_free_state(krb5_context context, const krb5_keyblock* key, krb5_data* state);

// krb5_c_encrypt. The raw enctypes and raw RC4 write as many bytes as the
// input has (output->ciphertext.length must be at least that and is set to
// it; the ciphertext's enctype and kvno are left as the caller set them). A
// DES input that is no multiple of 8 gives KRB5_BAD_MSIZE, a key of the
// wrong size KRB5_BAD_KEYSIZE, a cipher state of the wrong size
// KRB5_BAD_MSIZE. The initialisation vector is read from the cipher state,
// which these enctypes leave unchanged.
krb5_error_code zav_krb5_c_encrypt(krb5_context context, const krb5_keyblock* key, krb5_keyusage usage,
                                   const krb5_data* cipher_state, const krb5_data* input, krb5_enc_data* output);

// krb5_c_decrypt, with the same raw cases (output->length must be at least
// the input length and is set to it).
krb5_error_code zav_krb5_c_decrypt(krb5_context context, const krb5_keyblock* key, krb5_keyusage usage,
                                   const krb5_data* cipher_state, const krb5_enc_data* input, krb5_data* output);

// krb5_c_make_checksum, with the types -200, -201 and -202, and type -138
// under ZAV_KEYUSAGE_RAW and ZAV_KEYUSAGE_RAW_NOFIPS as plain HMAC-MD5. The
// contents are released with krb5_free_checksum_contents.
krb5_error_code zav_krb5_c_make_checksum(krb5_context context, krb5_cksumtype cksumtype, const krb5_keyblock* key,
                                         krb5_keyusage usage, const krb5_data* input, krb5_checksum* cksum);

// 0 when zav_krb5_c_make_checksum computes the type under the usage itself:
// it then never reads its context, which may be null. 1 when it goes to the
// stock call, which needs a context.
int zav_krb5_c_checksum_needs_context(krb5_cksumtype cksumtype, krb5_keyusage usage);

#ifdef __cplusplus
}

#include <openssl/evp.h>

#include <memory>

namespace krb5ext {

// Holders of the OpenSSL contexts of this unit and of the AES helpers.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
typedef std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> CipherCtxPtr;
struct MacCtxFree {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};
typedef std::unique_ptr<EVP_MAC_CTX, MacCtxFree> MacCtxPtr;

}  // namespace krb5ext
#endif

#endif  // KRB5_EXT_INCLUDE_CRYPTO_EXT_H_
