// The AES helpers of vorn::KCrypt (aes128CmacSign, aes128CcmEncrypt: a
// context made, keyed and freed per call) against one OpenSSL context keyed
// once and reused, over 64 KiB and 1 KiB messages; and 64-byte KCrypt
// encryptions (a copy of the shared Kerberos context per call) against bare
// krb5_c_encrypt on one context, all in one run. Prints each rate and the
// ratio helper / baseline.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "juvo/util/include/kcrypt.h"

namespace {

// Calls per second of f, run for about a second after a short warm-up.
double rate(const std::function<void()>& f) {
  for (int i = 0; i < 50; ++i) f();
  long n = 0;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> spent(0);
  while (spent.count() < 1.0) {
    for (int i = 0; i < 50; ++i) f();
    n += 50;
    spent = std::chrono::steady_clock::now() - start;
  }
  return static_cast<double>(n) / spent.count();
}

void report(const char* what, size_t bytes, double helper, double baseline) {
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::printf("%-28s %6zu B: helper %10.0f/s (%8.1f MiB/s), baseline %10.0f/s (%8.1f MiB/s), ratio %.2f\n", what, bytes,
              helper, helper * mib, baseline, baseline * mib, baseline > 0 ? helper / baseline : 0.0);
}

const std::string KEY = "0123456789abcdef";
const std::string NONCE = "0123456789a";  // 11 bytes, as SMB 3 uses
const std::string AAD(32, 'h');

// CMAC on one context keyed once: every message restarts it with the key kept.
struct CmacBaseline {
  CmacBaseline() {
    mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    ctx = EVP_MAC_CTX_new(mac);
    OSSL_PARAM params[2] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, const_cast<char*>("AES-128-CBC"), 0),
        OSSL_PARAM_construct_end()};
    EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(KEY.data()), KEY.size(), params);
  }
  ~CmacBaseline() {
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
  }
  void sign(const std::string& data, std::string& out) {
    unsigned char tag[16];
    size_t n = 0;
    EVP_MAC_init(ctx, nullptr, 0, nullptr);
    EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    EVP_MAC_final(ctx, tag, &n, sizeof tag);
    out.assign(reinterpret_cast<char*>(tag), n);
  }
  EVP_MAC* mac;
  EVP_MAC_CTX* ctx;
};

// CCM on one context keyed once: every message sets only its nonce.
struct CcmBaseline {
  CcmBaseline() {
    ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex2(ctx, EVP_aes_128_ccm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(NONCE.size()), nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, nullptr);
    EVP_EncryptInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(KEY.data()), nullptr, nullptr);
  }
  ~CcmBaseline() { EVP_CIPHER_CTX_free(ctx); }
  void seal(const std::string& plain, std::string& out) {
    out.resize(plain.size() + 16);
    unsigned char* o = reinterpret_cast<unsigned char*>(&out[0]);
    int n = 0;
    EVP_EncryptInit_ex2(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(NONCE.data()), nullptr);
    EVP_EncryptUpdate(ctx, nullptr, &n, nullptr, static_cast<int>(plain.size()));
    EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(AAD.data()),
                      static_cast<int>(AAD.size()));
    EVP_EncryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, o + plain.size());
  }
  EVP_CIPHER_CTX* ctx;
};

}  // namespace

int main() {
  try {
    CmacBaseline cmac;
    CcmBaseline ccm;
    std::string out, check;
    for (size_t size : {size_t(64 * 1024), size_t(1024)}) {
      const std::string message(size, 'm');
      // Both sides give the same bytes before they are timed.
      std::string cmacOut, cmacCheck;
      vorn::KCrypt::aes128CmacSign(message, cmacOut, KEY);
      cmac.sign(message, cmacCheck);
      vorn::KCrypt::aes128CcmEncrypt(message, out, KEY, NONCE, 16, AAD);
      ccm.seal(message, check);
      if (out != check || cmacOut != cmacCheck) {
        std::fprintf(stderr, "kcrypt_bench: the helper and the baseline disagree\n");
        return 1;
      }
      const double cmacHelper = rate([&] { vorn::KCrypt::aes128CmacSign(message, out, KEY); });
      const double cmacBase = rate([&] { cmac.sign(message, out); });
      report("aes128CmacSign", size, cmacHelper, cmacBase);
      const double ccmHelper = rate([&] { vorn::KCrypt::aes128CcmEncrypt(message, out, KEY, NONCE, 16, AAD); });
      const double ccmBase = rate([&] { ccm.seal(message, out); });
      report("aes128CcmEncrypt", size, ccmHelper, ccmBase);
    }

    // 64 bytes under aes256-cts, usage 7, with the length prefix (72 bytes of
    // cleartext), against the library's call on the same cleartext.
    const std::string key(32, 'k');
    const vorn::KCrypt crypt("aes256-cts", key, 7);
    const std::string data(64, 'd');
    KerberosContext context;
    krb5_keyblock block = {KV5M_KEYBLOCK, ENCTYPE_AES256_CTS_HMAC_SHA1_96, 32,
                           reinterpret_cast<krb5_octet*>(const_cast<char*>(key.data()))};
    std::string clear(72, '\0');
    std::memcpy(&clear[4], data.data(), data.size());
    clear[0] = 64;
    size_t length = 0;
    krb5_c_encrypt_length(context.context, block.enctype, clear.size(), &length);
    std::string cipher(length, '\0');
    const double kcrypt = rate([&] {
      char* p = nullptr;
      int n = 0;
      crypt.encrypt(data.data(), static_cast<int>(data.size()), &p, &n, true, nullptr);
      std::free(p);
    });
    const double bare = rate([&] {
      krb5_data in = {KV5M_DATA, static_cast<unsigned>(clear.size()), &clear[0]};
      krb5_enc_data enc;
      std::memset(&enc, 0, sizeof enc);
      enc.ciphertext = {KV5M_DATA, static_cast<unsigned>(cipher.size()), &cipher[0]};
      krb5_c_encrypt(context.context, &block, 7, nullptr, &in, &enc);
    });
    report("KCrypt::encrypt", data.size(), kcrypt, bare);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kcrypt_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
