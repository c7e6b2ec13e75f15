// The cipher and checksum additions at the library's boundary: the names and
// types they add, the stock answers they leave alone, and the cipher states
// of the raw ciphers.
#include "krb5-ext/include/crypto_ext.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "juvo/base/include/kerb_wrap.h"
#include "support/wire_testing.h"

namespace {

using wire_testing::hexOf;
using wire_testing::unhex;

krb5_keyblock keyOf(krb5_enctype enctype, std::string& bytes) {
  return {KV5M_KEYBLOCK, enctype, static_cast<unsigned>(bytes.size()), reinterpret_cast<krb5_octet*>(&bytes[0])};
}

// Enciphers plain[at, at + n) into out[at, at + n).
krb5_error_code encryptPart(krb5_context ctx, const krb5_keyblock& key, krb5_keyusage usage, const krb5_data* state,
                            std::string& plain, size_t at, size_t n, std::string& out) {
  krb5_data in = {KV5M_DATA, static_cast<unsigned>(n), &plain[at]};
  krb5_enc_data o;
  std::memset(&o, 0, sizeof o);
  o.ciphertext = {KV5M_DATA, static_cast<unsigned>(n), &out[at]};
  return zav_krb5_c_encrypt(ctx, &key, usage, state, &in, &o);
}

TEST(CryptoExt, AddedNamesAndTypesBesideTheStockOnes) {
  krb5_enctype e = 0;
  EXPECT_EQ(0, zav_krb5_string_to_enctype("aes128-cfb8-raw", &e));
  EXPECT_EQ(ZAV_ENCTYPE_AES128_CFB8_RAW, e);
  EXPECT_EQ(0, zav_krb5_string_to_enctype("aes256-cts", &e));
  EXPECT_EQ(ENCTYPE_AES256_CTS_HMAC_SHA1_96, e);
  EXPECT_EQ(EINVAL, zav_krb5_string_to_enctype("des-cbc-crc", &e));
  KerberosContext ctx;
  size_t length = 0;
  EXPECT_EQ(0, zav_krb5_c_encrypt_length(ctx.context, ZAV_ENCTYPE_DES_CBC_RAW, 24, &length));
  EXPECT_EQ(24u, length);
  EXPECT_EQ(0, zav_krb5_c_encrypt_length(ctx.context, ENCTYPE_AES256_CTS_HMAC_SHA1_96, 16, &length));
  EXPECT_EQ(44u, length);
  // Type 8 is not added: the stock answer stands.
  krb5_checksum sum;
  krb5_data in = {KV5M_DATA, 3, const_cast<char*>("abc")};
  EXPECT_EQ(KRB5_BAD_ENCTYPE, zav_krb5_c_make_checksum(ctx.context, CKSUMTYPE_RSA_MD5_DES, nullptr, 100, &in, &sum));
  ASSERT_EQ(0, zav_krb5_c_make_checksum(ctx.context, ZAV_CKSUMTYPE_SHA256, nullptr, 100, &in, &sum));
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", hexOf(sum.contents, sum.length));
  krb5_free_checksum_contents(ctx.context, &sum);
  // hmac-md5-rc4 under another usage keeps the stock signature-key form.
  std::string key(16, '\x0b');
  const krb5_keyblock arcfour = keyOf(ENCTYPE_ARCFOUR_HMAC, key);
  krb5_data hi = {KV5M_DATA, 8, const_cast<char*>("Hi There")};
  ASSERT_EQ(0, zav_krb5_c_make_checksum(ctx.context, CKSUMTYPE_HMAC_MD5_ARCFOUR, &arcfour, 100, &hi, &sum));
  EXPECT_EQ("9294727a3638bb1c13f48ef8158bfc9d", hexOf(sum.contents, sum.length));
  krb5_free_checksum_contents(ctx.context, &sum);
  ASSERT_EQ(0, zav_krb5_c_make_checksum(ctx.context, CKSUMTYPE_HMAC_MD5_ARCFOUR, &arcfour, 7, &hi, &sum));
  EXPECT_NE("9294727a3638bb1c13f48ef8158bfc9d", hexOf(sum.contents, sum.length));
  krb5_free_checksum_contents(ctx.context, &sum);
}

TEST(CryptoExt, RawCipherStates) {
  KerberosContext ctx;
  // DES-CBC: the state is the vector of each call and stays as it is, so two
  // calls under it give the same bytes; a zero state is no state.
  std::string desKey = unhex("018080614029190e");
  const krb5_keyblock des = keyOf(ZAV_ENCTYPE_DES_CBC_RAW, desKey);
  std::string plain = "ABCDEFGHIJKLMNOP", once(16, '\0'), twice(16, '\0');
  krb5_data state;
  ASSERT_EQ(0, zav_krb5_c_init_state(ctx.context, &des, 0, &state));
  ASSERT_EQ(8u, state.length);
  ASSERT_EQ(0, encryptPart(ctx.context, des, 0, nullptr, plain, 0, 16, once));
  ASSERT_EQ(0, encryptPart(ctx.context, des, 0, &state, plain, 0, 16, twice));
  EXPECT_EQ(hexOf(once), hexOf(twice));
  EXPECT_EQ(std::string(8, '\0'), std::string(state.data, state.length));
  EXPECT_EQ(0, zav_krb5_c_free_state(ctx.context, &des, &state));
  EXPECT_EQ(KRB5_BAD_MSIZE, encryptPart(ctx.context, des, 0, nullptr, plain, 0, 12, once));

  // RC4 under usage 100: the state carries the key stream; without one each
  // call starts the stream afresh, and a state of the stock library is refused.
  std::string rc4Key = unhex("0102030405060708090a0b0c0d0e0f10");
  const krb5_keyblock rc4 = keyOf(ENCTYPE_ARCFOUR_HMAC, rc4Key);
  std::string zeros(16, '\0'), stream(16, '\0'), fresh(16, '\0');
  ASSERT_EQ(0, zav_krb5_c_init_state(ctx.context, &rc4, 100, &state));
  ASSERT_EQ(0, encryptPart(ctx.context, rc4, 100, &state, zeros, 0, 5, stream));
  ASSERT_EQ(0, encryptPart(ctx.context, rc4, 100, &state, zeros, 5, 11, stream));
  EXPECT_EQ("9ac7cc9a609d1ef7b2932899cde41b97", hexOf(stream));
  ASSERT_EQ(0, encryptPart(ctx.context, rc4, 100, nullptr, zeros, 5, 11, fresh));
  EXPECT_EQ(hexOf(stream.substr(0, 11)), hexOf(fresh.substr(5, 11)));
  EXPECT_EQ(0, zav_krb5_c_free_state(ctx.context, &rc4, &state));
  krb5_data stock;
  ASSERT_EQ(0, krb5_c_init_state(ctx.context, &rc4, 100, &stock));
  EXPECT_EQ(EINVAL, encryptPart(ctx.context, rc4, 100, &stock, zeros, 0, 16, fresh));
  krb5_c_free_state(ctx.context, &rc4, &stock);
}

}  // namespace
