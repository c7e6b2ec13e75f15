// The keytab additions: the bounds-checked reader of keytab file images, the
// add that keeps an entry's timestamp (read back by the stock klist), and
// case-insensitive principal comparison.
#include "krb5-ext/include/keytab_ext.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testenv.h"

namespace {

// Big-endian whatever the host's byte order, as the keytab format needs. Only the low 16 bits
// survive, so 300 becomes the bytes 0x01 0x2c.
std::string u16(size_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string u32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}
// Length-prefixed text without a terminating NUL, the form that the realm, the components and the
// key all take.
std::string counted(const std::string& s) { return u16(s.size()) + s; }

// One record (length field included) of a principal in realm R.TEST.
std::string record(const std::vector<std::string>& components, uint32_t kvno, uint32_t time, bool kvno32 = true) {
  // The count leaves out the realm, although the realm is written first: {"host", "h"} gives 2.
  std::string body = u16(components.size()) + counted("R.TEST");
  for (const std::string& c : components) body += counted(c);
  // The fixed fields that follow the names. The key version here is one byte, so 300 is stored as
  // 44.
  body += u32(1) + u32(time) + std::string(1, static_cast<char>(kvno & 0xff)) + u16(18) +
          counted(std::string(32, '\x11'));
  // The optional 32-bit key version at the tail. Only this field can carry 300 whole.
  if (kvno32) body += u32(kvno);
  // The length covers the body but not its own four bytes. For {"a"} without the tail the body is
  // 58 bytes, with it 62.
  return u32(static_cast<uint32_t>(body.size())) + body;
}

// What the scan callback gathers, one element per record in each vector, so that equal indexes
// describe the same record. Results add up over scans unless the object is reset.
struct Seen {
  std::vector<std::string> names;
  std::vector<uint32_t> kvnos;
  std::vector<uint32_t> times;
};

int collect(const zav_kt_record* rec, const unsigned char* components, void* data) {
  Seen* seen = static_cast<Seen*>(data);
  std::string name;
  for (uint16_t i = 0; i < rec->ncomponents; ++i) {
    const unsigned char* text = nullptr;
    uint16_t length = zav_kt_record_component(components, i, &text);
    // The text is taken by pointer and length because the image holds no NUL after a component or
    // the realm.
    name += (i ? "/" : "") + std::string(reinterpret_cast<const char*>(text), length);
  }
  seen->names.push_back(name + "@" + std::string(reinterpret_cast<const char*>(rec->realm), rec->realm_length));
  seen->kvnos.push_back(rec->kvno);
  seen->times.push_back(rec->timestamp);
  return 0;
}

TEST(KeytabImageTest, RecordsAndBadLengths) {
  const std::string header = "\x05\x02";
  const std::string two = header + record({"host", "h"}, 5, 1000) + record({"web$"}, 300, 2000);
  struct Case {
    const char* what;
    std::string image;
    krb5_error_code rc;
    size_t records;
    size_t end;
  };
  // An end of 0 means that the offset is not checked. In the "end mark" row the expected end is
  // the offset of the zero length itself, not the one after it.
  const Case cases[] = {
      {"two records", two, 0, 2, two.size()},
      {"header only", header, 0, 0, 2},
      {"8-bit key version only", header + record({"a"}, 7, 1, false), 0, 1, 0},
      {"hole skipped", header + u32(static_cast<uint32_t>(-8)) + std::string(8, '\0') + record({"a"}, 1, 1), 0, 1, 0},
      {"end mark", two + u32(0) + "garbage", 0, 2, two.size()},
      {"truncated record", two.substr(0, two.size() - 7), KRB5_KT_FORMAT, 0, 0},
      {"truncated length", header + std::string(2, '\0'), KRB5_KT_FORMAT, 0, 0},
      {"negative beyond the end", header + u32(0x80000001u), KRB5_KT_FORMAT, 0, 0},
      {"most negative length", header + u32(0x80000000u), KRB5_KT_FORMAT, 0, 0},
      {"oversized length", header + u32(0x7fffffffu) + std::string(8, '\0'), KRB5_KT_FORMAT, 0, 0},
      {"component overruns its record", header + u32(9) + u16(3) + counted("R") + "\xff\xff\0", KRB5_KT_FORMAT, 0, 0},
      {"version 0x501", "\x05\x01" + record({"a"}, 1, 1), KRB5_KT_FORMAT, 0, 0},
      {"empty", "", KRB5_KT_FORMAT, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen;
    size_t end = 0;
    EXPECT_EQ(c.rc, zav_kt_scan_image(reinterpret_cast<const unsigned char*>(c.image.data()), c.image.size(), collect,
                                      &seen, &end));
    // For a rejected image only the return code is compared, not what the callback saw before the
    // error.
    if (c.rc == 0) {
      EXPECT_EQ(c.records, seen.names.size());
      if (c.end) {
        EXPECT_EQ(c.end, end);
      }
    }
  }
  Seen seen;
  ASSERT_EQ(0, zav_kt_scan_image(reinterpret_cast<const unsigned char*>(two.data()), two.size(), collect, &seen, nullptr));
  EXPECT_EQ((std::vector<std::string>{"host/h@R.TEST", "web$@R.TEST"}), seen.names);
  // 300 can come only from the 32-bit tail; the 8-bit field alone would give 44.
  EXPECT_EQ((std::vector<uint32_t>{5, 300}), seen.kvnos);
  EXPECT_EQ((std::vector<uint32_t>{1000, 2000}), seen.times);
}

class KeepTimeAddTest : public ::testing::Test {
 protected:
  // The configuration must be written and KRB5_CONFIG set before krb5_init_context, which reads
  // them; this keeps the host's own krb5.conf out of the tests.
  void SetUp() override {
    m_conf = m_dir.file("krb5.conf");
    vorn_test::writeFile(m_conf, "[libdefaults]\n\tdefault_realm = R.TEST\n");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    ASSERT_EQ(0, krb5_init_context(&m_ctx));
    m_path = m_dir.file("kt");
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp fails, so the context may still be null.
    if (m_ctx) krb5_free_context(m_ctx);
    ::unsetenv("KRB5_CONFIG");
  }
  // Adds one AES-256 entry to the keytab at m_path and returns the code of the add, so that a test
  // can also expect a refusal. The checks inside are EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  krb5_error_code add(const char* name, krb5_kvno kvno, krb5_timestamp time) {
    krb5_keytab kt = nullptr;
    EXPECT_EQ(0, krb5_kt_resolve(m_ctx, ("WRFILE:" + m_path).c_str(), &kt));
    krb5_keytab_entry e;
    std::memset(&e, 0, sizeof e);
    EXPECT_EQ(0, krb5_parse_name(m_ctx, name, &e.principal));
    std::string key(32, '\x22');
    e.vno = kvno;
    e.timestamp = time;
    e.key.enctype = ENCTYPE_AES256_CTS_HMAC_SHA1_96;
    e.key.length = 32;
    // The contents are borrowed from the local string. So only the principal is freed below:
    // krb5_free_keytab_entry_contents would also free the string's buffer.
    e.key.contents = reinterpret_cast<krb5_octet*>(&key[0]);
    krb5_error_code rc = krb5_kt_add_entry_keep_time(m_ctx, kt, &e);
    krb5_free_principal(m_ctx, e.principal);
    krb5_kt_close(m_ctx, kt);
    return rc;
  }
  vorn_test::TempDir m_dir;
  std::string m_conf, m_path;
  krb5_context m_ctx = nullptr;
};

TEST_F(KeepTimeAddTest, StockToolsReadTheEntriesWithTheirTimes) {
  ASSERT_EQ(0, add("host/h@R.TEST", 300, 1000000));
  ASSERT_EQ(0, add("web$@R.TEST", 7, 2000000));
  const std::string out = vorn_test::commandOutput("TZ=UTC klist -k -t -e " + m_path + " 2>&1");
  // 1000000 seconds are 11 days and 49600 seconds, hence 12 January 13:46:40; TZ=UTC keeps the
  // host's zone out of it.
  EXPECT_NE(std::string::npos, out.find(" 300 01/12/70 13:46:40 host/h@R.TEST (aes256-cts-hmac-sha1-96)")) << out;
  EXPECT_NE(std::string::npos, out.find("   7 01/24/70 03:33:20 web$@R.TEST (aes256-cts-hmac-sha1-96)")) << out;
  // The library itself adds after them and reads them back.
  krb5_keytab kt = nullptr;
  ASSERT_EQ(0, krb5_kt_resolve(m_ctx, ("WRFILE:" + m_path).c_str(), &kt));
  krb5_principal p = nullptr;
  ASSERT_EQ(0, krb5_parse_name(m_ctx, "host/h@R.TEST", &p));
  krb5_keytab_entry e;
  ASSERT_EQ(0, krb5_kt_get_entry(m_ctx, kt, p, 300, ENCTYPE_AES256_CTS_HMAC_SHA1_96, &e));
  EXPECT_EQ(1000000, e.timestamp);
  // Here the library allocated the principal and the key, so the whole contents are released,
  // unlike in add.
  krb5_free_keytab_entry_contents(m_ctx, &e);
  krb5_free_principal(m_ctx, p);
  krb5_kt_close(m_ctx, kt);
}

TEST_F(KeepTimeAddTest, ZeroTimeIsNowAndBadFilesAreLeftAlone) {
  // Taken before the add, so the stamp may equal it within the same second but must not be lower.
  const krb5_timestamp before = static_cast<krb5_timestamp>(::time(nullptr));
  ASSERT_EQ(0, add("a@R.TEST", 1, 0));
  const std::string image = vorn_test::readFile(m_path);
  Seen seen;
  ASSERT_EQ(0, zav_kt_scan_image(reinterpret_cast<const unsigned char*>(image.data()), image.size(), collect, &seen,
                                 nullptr));
  ASSERT_EQ(1u, seen.times.size());
  EXPECT_GE(static_cast<krb5_timestamp>(seen.times[0]), before);

  // A truncated last record: nothing is appended to a file the reader rejects.
  vorn_test::writeFile(m_path, image.substr(0, image.size() - 3), 0600);
  EXPECT_EQ(KRB5_KT_FORMAT, add("b@R.TEST", 1, 5));
  EXPECT_EQ(image.size() - 3, vorn_test::readFile(m_path).size());
  // Bytes after an end mark are dropped and the record takes their place.
  vorn_test::writeFile(m_path, image + std::string(4, '\0') + "junk", 0600);
  ASSERT_EQ(0, add("b@R.TEST", 2, 5));
  const std::string now = vorn_test::readFile(m_path);
  seen = Seen();
  ASSERT_EQ(0, zav_kt_scan_image(reinterpret_cast<const unsigned char*>(now.data()), now.size(), collect, &seen,
                                 nullptr));
  EXPECT_EQ((std::vector<std::string>{"a@R.TEST", "b@R.TEST"}), seen.names);
}

TEST_F(KeepTimeAddTest, PrincipalsCompareWithoutCase) {
  krb5_principal a = nullptr, b = nullptr, c = nullptr;
  // The first two names differ only in case, in both components and in the realm; the third has a
  // different host, web2.
  ASSERT_EQ(0, krb5_parse_name(m_ctx, "Host/WEB.r.test@R.TEST", &a));
  ASSERT_EQ(0, krb5_parse_name(m_ctx, "host/web.R.TEST@r.test", &b));
  ASSERT_EQ(0, krb5_parse_name(m_ctx, "host/web2.r.test@R.TEST", &c));
  EXPECT_TRUE(zav_krb5_principal_compare_nocase(m_ctx, a, b));
  EXPECT_FALSE(zav_krb5_principal_compare_nocase(m_ctx, a, c));
  // The stock comparison tells the same pair apart, which shows that the match above comes from
  // ignoring case.
  EXPECT_FALSE(krb5_principal_compare(m_ctx, a, b));
  krb5_free_principal(m_ctx, a);
  krb5_free_principal(m_ctx, b);
  krb5_free_principal(m_ctx, c);
}

}  // namespace
