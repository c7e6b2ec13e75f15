// Reference computations on OpenSSL's EVP calls alone, for tests that hold
// the system's own cryptography against them: HMAC, MD5 and one pass of a
// cipher without padding.
#ifndef TESTS_SUPPORT_EVP_TESTING_H_
#define TESTS_SUPPORT_EVP_TESTING_H_

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <string>

#include <gtest/gtest.h>

namespace evp_testing {

// HMAC under key with the digest ("MD5", "SHA256", ...).
inline std::string evpMac(const char* digest, const std::string& key, const std::string& data) {
  unsigned char out[64];
  size_t n = 0;
  EXPECT_NE(nullptr, EVP_Q_mac(nullptr, "HMAC", nullptr, digest, nullptr, key.data(), key.size(),
                               reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, sizeof out, &n));
  return std::string(reinterpret_cast<char*>(out), n);
}

inline std::string evpMd5(const std::string& data) {
  unsigned char out[16];
  unsigned int n = 0;
  EXPECT_EQ(1, EVP_Digest(data.data(), data.size(), out, &n, EVP_md5(), nullptr));
  return std::string(reinterpret_cast<char*>(out), n);
}

// One pass of the cipher ("RC4", "AES-128-CFB8", "DES-ECB", ...) over data
// without padding; iv empty stands for all zero. The legacy provider is
// loaded for RC4 and DES.
inline std::string evpCipher(const char* name, const std::string& key, const std::string& iv, const std::string& data,
                             bool encrypt) {
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
  (void)legacy;
  (void)standard;
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  EXPECT_NE(nullptr, cipher);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const std::string vector = iv.empty() ? std::string(16, '\0') : iv;
  EXPECT_EQ(1, EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr));
  EXPECT_EQ(1, EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())));
  EXPECT_EQ(1, EVP_CipherInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                  reinterpret_cast<const unsigned char*>(vector.data()), encrypt ? 1 : 0, nullptr));
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::string out(data.size() + 32, '\0');
  int n = 0;
  int tail = 0;
  EXPECT_EQ(1, EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &n,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())));
  EXPECT_EQ(1, EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[n]), &tail));
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

}  // namespace evp_testing

#endif  // TESTS_SUPPORT_EVP_TESTING_H_
