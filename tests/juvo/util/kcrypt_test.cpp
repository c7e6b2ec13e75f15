// The cipher object and the primitives beside it against published known
// answers: digests and HMACs, RC4, the NTLM hashes and DES (checked against
// OpenSSL's command line), KCrypt's cleartext layout under the stock library,
// AES-128 CMAC and CCM, Base64; and the refusals of bad input.
#include "juvo/util/include/kcrypt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "juvo/util/include/mlock.h"
#include "juvo/util/include/w2s.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

namespace {

using wire_testing::hexOf;
using wire_testing::unhex;

std::string repeat(char c, size_t n) { return std::string(n, c); }

std::string range(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s.push_back(static_cast<char>(i));
  return s;
}

const std::string SHA_448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

struct DigestCase {
  const char* what;
  std::function<std::string()> digest;
  const char* hex;
};

TEST(Digests, PublishedAnswers) {
  auto md4 = [](const std::string& s) { return [s] { return Md4Hash(s.data(), static_cast<int>(s.size()), 100); }; };
  auto md5 = [](const std::string& s) { return [s] { return Md5Hash(s.data(), static_cast<int>(s.size()), 100); }; };
  auto sha1 = [](const std::string& s) {
    return [s] {
      std::string o;
      Sha1Hash(s, o);
      return o;
    };
  };
  auto sha256 = [](const std::string& s) {
    return [s] {
      std::string o;
      Sha256Hash(s, o);
      return o;
    };
  };
  const DigestCase cases[] = {
      {"MD4 empty", md4(""), "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"MD4 a", md4("a"), "bde52cb31de33e46245e05fbdbd6fb24"},
      {"MD4 abc", md4("abc"), "a448017aaf21d8525fc10ae87aa6729d"},
      {"MD4 message digest", md4("message digest"), "d9130a8164549fe818874806e1c7014b"},
      {"MD4 alphabet", md4("abcdefghijklmnopqrstuvwxyz"), "d79e1c308aa5bbcdeea8ed63df412da9"},
      {"MD5 empty", md5(""), "d41d8cd98f00b204e9800998ecf8427e"},
      {"MD5 abc", md5("abc"), "900150983cd24fb0d6963f7d28e17f72"},
      {"MD5 message digest", md5("message digest"), "f96b697d7cb7938d525a2f31aaf161d0"},
      {"MD5 parts ab + c",
       [] {
         return Md5HashParts(2, static_cast<const void*>("ab"), uint64_t(2), static_cast<const void*>("c"),
                             uint64_t(1));
       },
       "900150983cd24fb0d6963f7d28e17f72"},
      {"MD5 no parts", [] { return Md5HashParts(0); }, "d41d8cd98f00b204e9800998ecf8427e"},
      {"SHA-1 abc", sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"SHA-1 448 bits", sha1(SHA_448), "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"SHA-256 abc", sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"SHA-256 448 bits", sha256(SHA_448), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const DigestCase& c : cases) EXPECT_EQ(c.hex, hexOf(c.digest())) << c.what;
}

struct MacCase {
  std::string key, data;
  const char* md5;   // RFC 2202 (its keys of cases 1, 3 and 5 are 16 bytes)
  const char* sha1;  // RFC 2202 (20-byte keys in cases 1, 3 and 5)
};

TEST(Macs, HmacMd5AndSha1OfRfc2202) {
  const std::string big1 = "Test Using Larger Than Block-Size Key - Hash Key First";
  const std::string big2 = "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data";
  const MacCase cases[] = {
      {repeat('\x0b', 20), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738",
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {repeat('\xaa', 20), repeat('\xdd', 50), "56be34521d144c88dbb8c733f0e8b3f6",
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {range(1, 25), repeat('\xcd', 50), "697eaf0aca3a3aea3a75164746ffaa79",
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {repeat('\x0c', 20), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c",
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {repeat('\xaa', 80), big1, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd", "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {repeat('\xaa', 80), big2, "6f630fad67cda0ee1fb1f562db3aa53e", "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  int n = 0;
  for (const MacCase& c : cases) {
    ++n;
    const bool shortKey = n == 1 || n == 3 || n == 5;
    const std::string md5Key = shortKey ? c.key.substr(0, 16) : c.key;
    for (int usage : {100, 101}) {
      vorn::HMacMD5 mac(md5Key, ENCTYPE_ARCFOUR_HMAC, usage);
      EXPECT_EQ(c.md5, hexOf(mac.hash(c.data.data(), static_cast<int>(c.data.size())))) << n << " usage " << usage;
    }
    std::string out;
    HmacSha1(c.key, c.data, out);
    EXPECT_EQ(c.sha1, hexOf(out)) << n;
  }
  // The parts concatenated give the same MAC.
  vorn::HMacMD5 mac("Jefe", ENCTYPE_ARCFOUR_HMAC, 100);
  EXPECT_EQ("750c783e6ab0b503eaa86e310a5db738",
            hexOf(mac.hashParts(2, static_cast<const void*>("what do ya want "), uint64_t(16),
                                static_cast<const void*>("for nothing?"), uint64_t(12))));
}

TEST(Macs, HmacSha256OfRfc4231) {
  const struct {
    std::string key, data;
    const char* hex;
  } cases[] = {
      {repeat('\x0b', 20), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {repeat('\xaa', 20), repeat('\xdd', 50), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {range(1, 25), repeat('\xcd', 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {repeat('\xaa', 131), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {repeat('\xaa', 131),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : cases) {
    std::string out;
    HmacSha256(c.key, c.data, out);
    EXPECT_EQ(c.hex, hexOf(out));
  }
}

TEST(Arc4, Rfc6229KeyStreamRunsOnAcrossCalls) {
  const std::string key = unhex("0102030405060708090a0b0c0d0e0f10");
  unsigned char zeros[16] = {0};
  vorn::Arc4 one(key);
  one.crypt(zeros, 16);
  EXPECT_EQ("9ac7cc9a609d1ef7b2932899cde41b97", hexOf(zeros, 16));

  unsigned char whole[10], split[10];
  std::memcpy(whole, "0123456789", 10);
  std::memcpy(split, "0123456789", 10);
  vorn::Arc4 a(key), b(key);
  a.crypt(whole, 10);
  b.crypt(split, 5);
  b.crypt(split + 5, 5);
  EXPECT_EQ(hexOf(whole, 10), hexOf(split, 10));
  vorn::Arc4 back(key);
  back.crypt(split, 10);
  EXPECT_EQ("0123456789", std::string(reinterpret_cast<char*>(split), 10));
}

// DES-ECB of data under an 8-byte key (hex) by OpenSSL's command line.
std::string opensslDes(const std::string& keyHex, const std::string& data) {
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("in"), data);
  const std::string out = dir.file("out");
  vorn_test::runCommand("openssl enc -des-ecb -provider legacy -provider default -nopad -K " + keyHex + " -in " +
                        dir.file("in") + " -out " + out + " 2>/dev/null");
  return vorn_test::readFile(out);
}

TEST(NtlmAndDes, PublishedHashesAndOpensslDes) {
  EXPECT_EQ("a4f49c406510bdcab6824ee7c30fd852", hexOf(NtPasswordHash("Password")));
  EXPECT_EQ("31d6cfe0d16ae931b73c59d7e0c089c0", hexOf(NtPasswordHash("")));
  // Characters past U+FFFF (U+1F600, U+20BB7) as their surrogate pairs: MD4
  // of 50 00 .. 2e 00 3d d8 00 de 42 d8 b7 df.
  EXPECT_EQ("a273e816a9d0488b8b7158ea9d145f0f", hexOf(NtPasswordHash("Passw0rd.\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7")));
  EXPECT_EQ("e52cac67419a9a224a3b108f3fa6cb6d", hexOf(LmPasswordHashString("password")));
  EXPECT_EQ(LmPasswordHashString("PASSWORD"), LmPasswordHashString("password"));
  EXPECT_EQ("aad3b435b51404eeaad3b435b51404ee", hexOf(LmPasswordHashString("")));
  EXPECT_EQ("aad3b435b51404ee", hexOf(LmPasswordHashString("Seven77")).substr(16));
  unsigned char untouched[16];
  std::memset(untouched, 0x5a, sizeof untouched);
  EXPECT_FALSE(LmPasswordHash("fifteen-bytes!!", untouched));
  EXPECT_EQ(repeat('\x5a', 16), std::string(reinterpret_cast<char*>(untouched), 16));
  EXPECT_EQ("", LmPasswordHashString("fifteen-bytes!!"));
  // The domain is upper-cased as well.
  EXPECT_EQ("f38efea48ada6afaa95ae44669e5634b", hexOf(NtlmV2Hash(NtPasswordHash("Password"), "User", "Domain")));

  const unsigned char key7[7] = {1, 2, 3, 4, 5, 6, 7};
  const std::string block = "KGS!@#$%";
  unsigned char out[8];
  DesEncrypt(key7, reinterpret_cast<const unsigned char*>(block.data()), out, 8);
  EXPECT_EQ(hexOf(opensslDes("018080614029190e", block)), hexOf(out, 8));

  const std::string key14 = range(1, 14);
  unsigned char twice[8];
  DesEncrypt14(key14, reinterpret_cast<const unsigned char*>(block.data()), twice, 8);
  // Key bytes 08..0e spread to 08044340b061341c.
  EXPECT_EQ(hexOf(opensslDes("08044340b061341c", opensslDes("018080614029190e", block))), hexOf(twice, 8));

  const std::string hash = unhex("a4f49c406510bdcab6824ee7c30fd852");
  vorn::SamPwdVerifier verifier(key14, reinterpret_cast<const unsigned char*>(hash.data()));
  EXPECT_EQ(0, verifier.status());
  EXPECT_EQ(4, verifier.kind());
  EXPECT_EQ(hexOf(opensslDes("018080614029190e", hash.substr(0, 8)) + opensslDes("08044340b061341c", hash.substr(8))),
            hexOf(verifier.value(), 16));
  EXPECT_EQ("0201", verifier.formatBytes("\x01\x02", 2, true));
}

TEST(NtlmAndDes, SamPasswordBufferEndsWithPasswordAndLength) {
  const std::string key = unhex("000102030405060708090a0b0c0d0e0f");
  vorn::SamPwdBuffer buffer("Passw\xc3\xb6rd", key, 24);
  EXPECT_EQ(0, buffer.status());
  EXPECT_EQ(24, buffer.kind());
  unsigned char clear[vorn::SamPwdBuffer::SIZE];
  std::memcpy(clear, buffer.buffer(), sizeof clear);
  vorn::Arc4 rc4(key);
  rc4.crypt(clear, sizeof clear);
  const vorn::UString16 unicode = vorn::toUnicode("Passw\xc3\xb6rd", 0);
  const std::string expected(reinterpret_cast<const char*>(unicode.data()), unicode.size() * 2);
  EXPECT_EQ(hexOf(expected), hexOf(clear + 512 - 16, 16));
  EXPECT_EQ("10000000", hexOf(clear + 512, 4));
  EXPECT_NO_THROW(buffer.throwOnError("set"));

  // U+1F600 ends the password as the surrogate pair D83D DE00 (UTF-16LE).
  vorn::SamPwdBuffer past("ab\xf0\x9f\x98\x80", key, 24);
  EXPECT_EQ(0, past.status());
  std::memcpy(clear, past.buffer(), sizeof clear);
  vorn::Arc4 again(key);
  again.crypt(clear, sizeof clear);
  EXPECT_EQ("610062003dd800de", hexOf(clear + 512 - 8, 8));
  EXPECT_EQ("08000000", hexOf(clear + 512, 4));
}

// ---- Refusals where the input would overrun ---------------------------------

TEST(Refusals, DesLengthAndSamBufferOverflow) {
  const unsigned char key7[7] = {1, 2, 3, 4, 5, 6, 7};
  unsigned char in[12] = {0};
  unsigned char out[16];
  std::memset(out, 0x77, sizeof out);
  EXPECT_TRUE(vorn_test::throwsWith<KerberosException>([&] { DesEncrypt(key7, in, out, 12); },
                                                       "DesEncrypt - krb5_c_encrypt failed", KRB5_BAD_MSIZE));
  EXPECT_TRUE(vorn_test::throwsWith<KerberosException>([&] { DesEncrypt14(range(1, 14), in, out, 12); },
                                                       "DesEncrypt - krb5_c_encrypt failed", KRB5_BAD_MSIZE));
  EXPECT_EQ(repeat('\x77', 16), std::string(reinterpret_cast<char*>(out), 16));

  // 257 UTF-16 units do not fit the 512 bytes: nothing is written, the status tells.
  vorn::SamPwdBuffer big(repeat('x', 257), "key", 24);
  EXPECT_EQ(EINVAL, big.status());
  EXPECT_EQ(repeat('\0', vorn::SamPwdBuffer::SIZE),
            std::string(reinterpret_cast<const char*>(big.buffer()), vorn::SamPwdBuffer::SIZE));
  EXPECT_TRUE(vorn_test::throwsWith<KerberosException>([&] { big.throwOnError("encrypting the password"); },
                                                       "Password encryption failure: encrypting the password", EINVAL));
  vorn::SamPwdBuffer full(repeat('x', 256), "key", 24);
  EXPECT_EQ(0, full.status());
}

// ---- KCrypt -----------------------------------------------------------------

const std::string AES256_KEY = range(0x20, 0x3f);

// The stock library's decryption of KCrypt's ciphertext (aes256-cts, usage 7).
std::string stockDecrypt(const std::string& cipher, int usage = 7) {
  KerberosContext ctx;
  krb5_keyblock key;
  key.magic = KV5M_KEYBLOCK;
  key.enctype = ENCTYPE_AES256_CTS_HMAC_SHA1_96;
  key.length = 32;
  key.contents = reinterpret_cast<krb5_octet*>(const_cast<char*>(AES256_KEY.data()));
  krb5_enc_data in;
  std::memset(&in, 0, sizeof in);
  in.enctype = key.enctype;
  in.ciphertext.data = const_cast<char*>(cipher.data());
  in.ciphertext.length = static_cast<unsigned>(cipher.size());
  std::string out(cipher.size(), '\0');
  krb5_data clear = {KV5M_DATA, static_cast<unsigned>(out.size()), &out[0]};
  if (krb5_c_decrypt(ctx.context, &key, usage, nullptr, &in, &clear) != 0) return "decrypt failed";
  out.resize(clear.length);
  return out;
}

std::string encrypted(const vorn::KCrypt& k, const std::string& data, bool prefix, krb5_data* state = nullptr) {
  char* out = nullptr;
  int n = 0;
  k.encrypt(data.data(), static_cast<int>(data.size()), &out, &n, prefix, state);
  std::string s(out, static_cast<size_t>(n));
  std::free(out);
  return s;
}

std::string decrypted(const vorn::KCrypt& k, const std::string& data, bool prefix, bool locked,
                      krb5_data* state = nullptr) {
  char* out = nullptr;
  int n = 0;
  k.decrypt(data.data(), static_cast<int>(data.size()), &out, &n, prefix, locked, state);
  std::string s(out, static_cast<size_t>(n));
  if (locked)
    mlock_free(out);
  else
    std::free(out);
  return s;
}

TEST(KCrypt, CleartextLayoutUnderTheStockLibrary) {
  const vorn::KCrypt k("aes256-cts", AES256_KEY, 7);
  EXPECT_EQ(ENCTYPE_AES256_CTS_HMAC_SHA1_96, k.encType());
  const std::string five = encrypted(k, "hello", true);
  EXPECT_EQ(44u, five.size());
  EXPECT_EQ(hexOf(std::string("\x05\0\0\0hello\0\0\0\0\0\0\0", 16)), hexOf(stockDecrypt(five)));

  const struct {
    const char* data;
    bool prefix;
    const char* clearHex;  // what the stock library recovers
  } cases[] = {
      {"", true, "0000000000000000"},
      {"", false, ""},
      {"ABCDEFGH", true,
       "080000004142434445464748"
       "00000000"},
      {"ABCDEFGH", false, "4142434445464748"},
      {"ABCDEFGHI", true,
       "09000000414243444546474849"
       "000000"},
      {"ABCDEFGHI", false,
       "414243444546474849"
       "00000000000000"},
  };
  for (const auto& c : cases) {
    const std::string cipher = encrypted(k, c.data, c.prefix);
    const std::string clear = stockDecrypt(cipher);
    EXPECT_EQ(c.clearHex, hexOf(clear)) << c.data << " prefix " << c.prefix;
    EXPECT_EQ(clear.size() + 28, cipher.size());
    // Without the prefix the padding stays.
    EXPECT_EQ(c.prefix ? std::string(c.data) : clear, decrypted(k, cipher, c.prefix, false));
    EXPECT_EQ(c.prefix ? std::string(c.data) : clear, decrypted(k, cipher, c.prefix, true));
  }

  vorn::MlockString secret("p4ssw0rd");
  k.encryptString(secret);
  EXPECT_EQ(44u, secret.size());
  k.decryptString(secret);
  EXPECT_EQ("p4ssw0rd", std::string(secret.data(), secret.size()));
}

TEST(KCrypt, WrongKeysUsagesAndPrefixesAreRefused) {
  const vorn::KCrypt k("aes256-cts", AES256_KEY, 7);
  const std::string cipher = encrypted(k, "hello", true);
  const vorn::KCrypt otherKey("aes256-cts", range(0x40, 0x5f), 7);
  const vorn::KCrypt otherUsage("aes256-cts", AES256_KEY, 16);
  for (const vorn::KCrypt* wrong : {&otherKey, &otherUsage})
    EXPECT_TRUE(vorn_test::throwsWith<vorn::KCryptException>([&] { decrypted(*wrong, cipher, true, false); },
                                                             "KCrypt::decrypt - krb5_c_decrypt failed",
                                                             KRB5KRB_AP_ERR_BAD_INTEGRITY));

  // A cleartext whose first four bytes claim more than there is, or a negative count.
  for (const char* claim : {"\x09\0\0\0ABCD",
                            "\xff\xff\xff\xff"
                            "ABCD"}) {
    const std::string forged = encrypted(k, std::string(claim, 8), false);
    const std::string text = claim[0] == '\x09'
                                 ? "KCrypt::decrypt - recovered size is wrong (realsize=9 out.length=8)"
                                 : "KCrypt::decrypt - recovered size is wrong (realsize=-1 out.length=8)";
    EXPECT_TRUE(vorn_test::throwsWith<vorn::KCryptException>([&] { decrypted(k, forged, true, true); }, text, 0));
  }

  const vorn::KCrypt a("aes256-cts", "", 7), b("aes256-cts", "", 7);
  const std::string fromA = encrypted(a, "secret", true);
  EXPECT_EQ("secret", decrypted(a, fromA, true, true));
  EXPECT_TRUE(vorn_test::throwsWith<vorn::KCryptException>([&] { decrypted(b, fromA, true, true); },
                                                           "KCrypt::decrypt - krb5_c_decrypt failed",
                                                           KRB5KRB_AP_ERR_BAD_INTEGRITY));

  EXPECT_TRUE(vorn_test::throwsWith<vorn::KCryptException>(
      [] { vorn::KCrypt("des-cbc-md5", "12345678", 7); },
      "KCrypt::setEncType - krb5_string_to_enctype failed (encType=des-cbc-md5)", EINVAL));
}

TEST(KCrypt, MissingKeysNullsAndImpossibleLengthsAreRefused) {
  const vorn::KCrypt none;
  EXPECT_EQ(0, none.encType());
  EXPECT_EQ(7, none.keyUsage());
  char* out = nullptr;
  int n = 0;
  const char data[8] = "1234567";
  const struct {
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {[&] { none.encrypt(data, 4, &out, &n, true, nullptr); }, "KCrypt::encrypt - no key"},
      {[&] { none.encrypt2(data, 4, &out, &n); }, "KCrypt::encrypt2 - no key"},
      {[&] { none.decrypt(data, 4, &out, &n, true, false, nullptr); }, "KCrypt::decrypt - no key"},
      {[&] { none.encrypt(nullptr, 4, &out, &n, true, nullptr); }, "KCrypt::encrypt - null pointer"},
      {[&] { none.encrypt2(data, 4, nullptr, &n); }, "KCrypt::encrypt2 - null pointer"},
  };
  for (const auto& c : cases) EXPECT_TRUE(vorn_test::throwsWith<vorn::KCryptException>(c.call, c.text, 0)) << c.text;

  // Refused before anything is allocated or read: the buffer is 8 bytes.
  const vorn::KCrypt k("aes256-cts", AES256_KEY, 7);
  const struct {
    std::function<void()> call;
    const char* text;
  } lengths[] = {
      {[&] { k.encrypt(data, -1, &out, &n, true, nullptr); }, "KCrypt::encrypt - invalid length -1"},
      {[&] { k.encrypt(data, INT_MAX, &out, &n, true, nullptr); }, "KCrypt::encrypt - invalid length 2147483647"},
      {[&] { k.encrypt(data, INT_MAX - 3, &out, &n, false, nullptr); }, "KCrypt::encrypt - invalid length 2147483644"},
      {[&] { k.encrypt2(data, -8, &out, &n); }, "KCrypt::encrypt2 - invalid length -8"},
      {[&] { k.decrypt(data, -2, &out, &n, true, true, nullptr); }, "KCrypt::decrypt - invalid length -2"},
  };
  for (const auto& c : lengths) EXPECT_TRUE(vorn_test::throwsWith<vorn::KCryptException>(c.call, c.text, 0)) << c.text;
  EXPECT_EQ(nullptr, out);
}

TEST(KCrypt, Aes128Cfb8RawUnderTheCallersVector) {
  const vorn::KCrypt k("AES128-CFB8-RAW", unhex("2b7e151628aed2a6abf7158809cf4f3c"), 100);
  EXPECT_EQ(-200, k.encType());
  std::string iv = range(0, 15);
  krb5_data state = {KV5M_DATA, 16, &iv[0]};
  const std::string plain = unhex("6bc1bee22e409f96e93d7e117393172aae2d");
  const std::string cipher = encrypted(k, plain, false, &state);
  EXPECT_EQ(
      "3b79424c9c0dd436bace9e0ed4586a4f32b9"
      "545a4a003a0a",
      hexOf(cipher));
  std::string iv2 = range(0, 15);
  krb5_data state2 = {KV5M_DATA, 16, &iv2[0]};
  EXPECT_EQ(hexOf(plain) + "000000000000", hexOf(decrypted(k, cipher, false, false, &state2)));
  // The caller's vector stays as it was.
  EXPECT_EQ(hexOf(range(0, 15)), hexOf(iv));
  EXPECT_EQ(hexOf(range(0, 15)), hexOf(iv2));
  // encrypt2: the bytes as they are, from a zero vector.
  char* out = nullptr;
  int n = 0;
  k.encrypt2(plain.data(), 3, &out, &n);
  EXPECT_EQ(3, n);
  std::free(out);
}

// The MD5 or SHA-256 hex digest of text by Python's hashlib.
std::string pythonDigest(const char* algorithm, const std::string& text) {
  std::string out = vorn_test::commandOutput(std::string("python3 -c 'import hashlib,sys; print(hashlib.") + algorithm +
                                             "(sys.argv[1].encode()).hexdigest())' '" + text + "'");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(KCrypt, UnixCryptDigestsBySaltKind) {
  EXPECT_EQ("$1$abc$" + pythonDigest("md5", "secret$1$abc$"), vorn::KCrypt::unixCrypt("secret", "$1$abc$"));
  const std::string salt5 = "$5$0123456789abcdef$";
  const std::string sha = vorn::KCrypt::unixCrypt("secret", salt5);
  EXPECT_EQ(salt5.size() + 64, sha.size());
  EXPECT_EQ(salt5 + pythonDigest("sha256", "secret" + salt5), sha);
  const std::string md4 = Md4Hash("secretab", 8, 100);
  EXPECT_EQ("ab" + vorn::printableOrHex(md4), vorn::KCrypt::unixCrypt("secret", "ab"));
  // Nine characters before the final "$" are no MD5 salt.
  EXPECT_EQ("$1$123456789$" + vorn::printableOrHex(Md4Hash("x$1$123456789$", 14, 100)),
            vorn::KCrypt::unixCrypt("x", "$1$123456789$"));
}

// ---- AES-128-CMAC, AES-128-CCM, Base64 ---------------------------------------

TEST(Aes, CmacOfRfc4493) {
  const std::string key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string m = unhex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
      "f69f2445df4f9b17ad2b417be66c3710");
  const struct {
    size_t length;
    const char* mac;
  } cases[] = {{0, "bb1d6929e95937287fa37d129b756746"},
               {16, "070a16b46b4d4144f79bdd9dd04a287c"},
               {40, "dfa66747de9ae63030ca32611497c827"},
               {64, "51f0bebf7e3b9d92fc49741779363cfe"}};
  const vorn::KCrypt k;
  for (const auto& c : cases) {
    std::string out;
    k.aes128CmacSign(m.substr(0, c.length), out, key);
    EXPECT_EQ(c.mac, hexOf(out)) << c.length;
  }
  for (size_t size : {15u, 17u}) {
    std::string out = "kept";
    EXPECT_TRUE(vorn_test::throwsWith<vorn::KCryptException>(
        [&] { vorn::KCrypt::aes128CmacSign(m, out, std::string(size, 'k')); },
        "KCrypt::aes128CmacSign - Invalid key length", KRB5_BAD_KEYSIZE));
    EXPECT_EQ("kept", out);
  }
}

namespace {

// OpenSSL's own CMAC over the same bytes, one block at a time.
std::string referenceCmac(const std::string& data, const std::string& key) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  OSSL_PARAM params[2] = {OSSL_PARAM_construct_utf8_string("cipher", const_cast<char*>("AES-128-CBC"), 0),
                          OSSL_PARAM_construct_end()};
  unsigned char out[16];
  size_t written = 0;
  const bool ok = ctx && EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(key.data()), key.size(), params) == 1 &&
                  EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1 &&
                  EVP_MAC_final(ctx, out, &written, sizeof out) == 1;
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  return ok ? std::string(reinterpret_cast<const char*>(out), written) : std::string();
}

}  // namespace

TEST(Aes, CmacOfEveryTailLengthAndOfAFullRead) {
  const std::string key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
  std::string m(65536 + 17, '\0');
  for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<char>((i * 131 + 7) & 0xff);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 80; ++n) lengths.push_back(n);
  for (size_t n : {4095u, 4096u, 4097u, 4111u, 4112u, 4113u, 65535u, 65536u, 65537u, 65536u + 17u})
    lengths.push_back(n);
  for (size_t n : lengths) {
    const std::string part = m.substr(0, n);
    std::string fromString, fromBytes;
    vorn::KCrypt::aes128CmacSign(part, fromString, key);
    vorn::KCrypt::aes128CmacSign(part.data(), part.size(), fromBytes, key);
    EXPECT_EQ(hexOf(referenceCmac(part, key)), hexOf(fromString)) << n;
    EXPECT_EQ(fromString, fromBytes) << n;
  }
  std::string empty;
  vorn::KCrypt::aes128CmacSign(nullptr, 0, empty, key);
  EXPECT_EQ("bb1d6929e95937287fa37d129b756746", hexOf(empty));
  std::string out = "kept";
  EXPECT_TRUE(vorn_test::throwsWith<vorn::KCryptException>(
      [&] { vorn::KCrypt::aes128CmacSign(m.data(), 64, out, std::string(15, 'k')); },
      "KCrypt::aes128CmacSign - Invalid key length", KRB5_BAD_KEYSIZE));
  EXPECT_EQ("kept", out);
}

TEST(Aes, CcmOpensInPlaceOverCallerBuffers) {
  const std::string key = unhex("404142434445464748494a4b4c4d4e4f");
  const std::string nonce = unhex("101112131415161718191a");
  const std::string aad(32, 'a');
  std::string plain(65536, '\0');
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7);
  std::string sealed;
  vorn::KCrypt::aes128CcmEncrypt(plain, sealed, key, nonce, 16, aad);
  std::string buffer = sealed.substr(0, plain.size());
  const std::string tag = sealed.substr(plain.size());
  EXPECT_EQ(plain.size(), vorn::KCrypt::aes128CcmDecrypt(&buffer[0], buffer.size(), tag.data(), &buffer[0], key,
                                                         nonce, 16, aad));
  EXPECT_EQ(plain, buffer);
  // A wrong tag throws and leaves no plaintext behind.
  buffer = sealed.substr(0, plain.size());
  std::string badTag = tag;
  badTag[0] = static_cast<char>(badTag[0] ^ 1);
  EXPECT_TRUE(vorn_test::throwsWith<vorn::KCryptException>(
      [&] { vorn::KCrypt::aes128CcmDecrypt(&buffer[0], buffer.size(), badTag.data(), &buffer[0], key, nonce, 16, aad); },
      "KCrypt::aes128CcmDecrypt - Decrypt failed", KRB5_CRYPTO_INTERNAL));
  EXPECT_EQ(std::string::npos, buffer.find(plain.substr(0, 64)));
  EXPECT_TRUE(vorn_test::throwsWith<vorn::KCryptException>(
      [&] { vorn::KCrypt::aes128CcmDecrypt(&buffer[0], 16, tag.data(), &buffer[0], key.substr(1), nonce, 16, aad); },
      "KCrypt::aes128CcmDecrypt - Invalid key length", KRB5_BAD_KEYSIZE));
}

TEST(Aes, CcmOfRfc3610AndSp80038c) {
  const std::string rfcKey = range(0xc0, 0xcf);
  const std::string nistKey = unhex("404142434445464748494a4b4c4d4e4f");
  const struct {
    std::string key, nonce, aad, plain;
    int tag;
    const char* out;
  } cases[] = {
      {rfcKey, unhex("00000003020100a0a1a2a3a4a5"), range(0, 7), range(8, 30), 8,
       "588c979a61c663d2f066d0c2c0f989806d5f6b61dac38417e8d12cfdf926e0"},
      {rfcKey, unhex("00000004030201a0a1a2a3a4a5"), range(0, 7), range(8, 31), 8,
       "72c91a36e135f8cf291ca894085c87e3cc15c439c9e43a3ba091d56e10400916"},
      {rfcKey, unhex("00000005040302a0a1a2a3a4a5"), range(0, 7), range(8, 32), 8,
       "51b1e5f44a197d1da46b0f8e2d282ae871e838bb64da8596574adaa76fbd9fb0c5"},
      {nistKey, unhex("10111213141516"), range(0, 7), unhex("20212223"), 4, "7162015b4dac255d"},
      {nistKey, unhex("1011121314151617"), range(0, 15), unhex("202122232425262728292a2b2c2d2e2f"), 6,
       "d2a1f0e051ea5f62081a7792073d593d1fc64fbfaccd"},
      {nistKey, unhex("101112131415161718191a1b"), range(0, 19),
       unhex("202122232425262728292a2b2c2d2e2f3031323334353637"), 8,
       "e3b201a9f5b71a7a9b1ceaeccd97e70b6176aad9a4428aa5484392fbc1b09951"},
  };
  for (const auto& c : cases) {
    std::string sealed, opened;
    vorn::KCrypt::aes128CcmEncrypt(c.plain, sealed, c.key, c.nonce, c.tag, c.aad);
    EXPECT_EQ(c.out, hexOf(sealed));
    vorn::KCrypt::aes128CcmDecrypt(sealed, opened, c.key, c.nonce, c.tag, c.aad);
    EXPECT_EQ(hexOf(c.plain), hexOf(opened));
  }
}

TEST(Aes, CcmSmbShapeAndEveryFlippedBit) {
  const std::string key = range(1, 16), nonce = range(0x30, 0x3a), aad = range(0x40, 0x5f);
  const std::string plain = "an SMB 3 message body";
  std::string sealed, opened;
  vorn::KCrypt::aes128CcmEncrypt(plain, sealed, key, nonce, 16, aad);
  ASSERT_EQ(plain.size() + 16, sealed.size());
  std::string noAad;
  vorn::KCrypt::aes128CcmEncrypt(plain, noAad, key, nonce, 16, "");
  EXPECT_NE(sealed.substr(plain.size()), noAad.substr(plain.size()));
  vorn::KCrypt::aes128CcmDecrypt(sealed, opened, key, nonce, 16, aad);
  EXPECT_EQ(plain, opened);

  auto flip = [](std::string s, size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x01);
    return s;
  };
  const struct {
    const char* what;
    std::string input, nonce, aad;
  } damaged[] = {
      {"ciphertext", flip(sealed, 3), nonce, aad},
      {"tag", flip(sealed, sealed.size() - 1), nonce, aad},
      {"nonce", sealed, flip(nonce, 0), aad},
      {"additional data", sealed, nonce, flip(aad, 31)},
  };
  for (const auto& d : damaged) {
    std::string out = "kept";
    auto open = [&] { vorn::KCrypt::aes128CcmDecrypt(d.input, out, key, d.nonce, 16, d.aad); };
    auto e = vorn_test::caught<vorn::KCryptException>(open);
    ASSERT_TRUE(e.has_value()) << d.what;
    EXPECT_EQ(KRB5_CRYPTO_INTERNAL, e->rc()) << d.what;
    EXPECT_EQ("kept", out);
  }
  std::string out;
  auto e = vorn_test::caught<vorn::KCryptException>(
      [&] { vorn::KCrypt::aes128CcmDecrypt(sealed.substr(0, 15), out, key, nonce, 16, aad); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(KRB5_BAD_MSIZE, e->rc());

  // An empty plaintext seals to the tag alone and opens to nothing.
  std::string tagOnly, empty = "x";
  vorn::KCrypt::aes128CcmEncrypt("", tagOnly, key, nonce, 16, aad);
  EXPECT_EQ(16u, tagOnly.size());
  vorn::KCrypt::aes128CcmDecrypt(tagOnly, empty, key, nonce, 16, aad);
  EXPECT_EQ("", empty);
}

TEST(Base64, Rfc4648AndOneLine) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) EXPECT_EQ(c.out, Base64Encode(c.in, static_cast<int>(std::strlen(c.in)))) << c.in;
  const std::string hundred = range(0, 99);
  const std::string text = Base64Encode(hundred.data(), 100);
  EXPECT_EQ(136u, text.size());
  EXPECT_EQ(std::string::npos, text.find('\n'));
}

TEST(Providers, TheProcessDefaultKeepsNoLegacyAlgorithm) {
  // Every legacy algorithm of the primitives once.
  EXPECT_EQ(16u, Md4Hash("x", 1, 100).size());
  unsigned char block[8] = {0};
  const unsigned char key7[7] = {1, 2, 3, 4, 5, 6, 7};
  DesEncrypt(key7, block, block, 8);
  vorn::Arc4 rc4("key");
  rc4.crypt(block, 8);
  EVP_MD* md4 = EVP_MD_fetch(nullptr, "MD4", nullptr);
  EXPECT_EQ(nullptr, md4);
  EVP_MD_free(md4);
  EVP_CIPHER* rc4Default = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  EXPECT_EQ(nullptr, rc4Default);
  EVP_CIPHER_free(rc4Default);
}

}  // namespace
