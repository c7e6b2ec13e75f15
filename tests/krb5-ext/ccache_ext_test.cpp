// The cache status and owner additions: decoding of KCM replies, the MEMORY
// and FILE types, and types without the query.
#include "krb5-ext/include/ccache_ext.h"

#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "support/testenv.h"

namespace {

// Lays each value out as four bytes, highest first, so 16 becomes 0, 0, 0, 16. Negative error
// codes are cast to uint32_t by the callers, because a braced list refuses to narrow them.
std::vector<unsigned char> be32(std::initializer_list<uint32_t> values) {
  std::vector<unsigned char> out;
  for (uint32_t v : values)
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
  return out;
}

// A good frame is a length word, an answer code, and a body whose first word is a status code. In
// the first case the length 16 covers the status word and 12 bytes of payload. The oversized
// length has only four bytes of body behind it, yet its own error is expected rather than
// KRB5_CC_IO, so the limit is checked before the body is looked for.
TEST(KcmReplyTest, FramesAndStatusReplies) {
  const struct {
    const char* what;
    std::vector<unsigned char> frame;
    krb5_error_code rc;
    size_t payload;
  } cases[] = {
      {"status reply", be32({16, 0, 0, 1000, 1001, 0100600}), 0, 12},
      {"short header", {0, 0, 0, 4, 0, 0}, KRB5_CC_IO, 0},
      {"answer code", be32({0, static_cast<uint32_t>(KRB5_FCC_PERM)}), KRB5_FCC_PERM, 0},
      {"status code", be32({4, 0, static_cast<uint32_t>(KRB5_FCC_NOFILE)}), KRB5_FCC_NOFILE, 0},
      {"body shorter than its length", be32({20, 0, 0, 1}), KRB5_CC_IO, 0},
      {"no status word", {0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, KRB5_KCM_MALFORMED_REPLY, 0},
      {"oversized length", be32({0x7fffffff, 0, 0}), KRB5_KCM_REPLY_TOO_BIG, 0},
  };
  for (const auto& c : cases) {
    const unsigned char* payload = nullptr;
    // Starts at a value no case expects, so a failing decode passes only if it sets the length to
    // 0.
    size_t length = 99;
    EXPECT_EQ(c.rc, zav_kcm_decode_reply(c.frame.data(), c.frame.size(), &payload, &length)) << c.what;
    EXPECT_EQ(c.payload, length) << c.what;
  }

  const std::vector<unsigned char> full = be32({1000, 1001, 0100600});
  krb5_cc_stat_record st = krb5_cc_stat_record();
  // Eight bytes hold the uid and gid but not the mode. Such a reply must leave nothing marked
  // valid, and both accessors then refuse the record.
  EXPECT_EQ(KRB5_CC_IO, zav_kcm_decode_stat_reply(full.data(), 8, &st));
  EXPECT_EQ(0, st.valid);
  EXPECT_EQ(KRB5_CC_IO, krb5_cc_stat_owner(&st, nullptr, nullptr));
  EXPECT_EQ(KRB5_CC_IO, krb5_cc_stat_mode(&st, nullptr));
  ASSERT_EQ(0, zav_kcm_decode_stat_reply(full.data(), full.size(), &st));
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  // Either half of the owner can be left out by passing null for it.
  EXPECT_EQ(0, krb5_cc_stat_owner(&st, &uid, nullptr));
  EXPECT_EQ(0, krb5_cc_stat_owner(&st, nullptr, &gid));
  EXPECT_EQ(0, krb5_cc_stat_mode(&st, &mode));
  EXPECT_EQ(1000u, uid);
  EXPECT_EQ(1001u, gid);
  EXPECT_EQ(0100600u, mode);
}

// The caches are locals of the test bodies, so they are released before the context and the
// directory they depend on.
class CCacheExtTest : public ::testing::Test {
 protected:
  krb5_context ctx() { return m_context.context; }
  KerberosContext m_context;
  vorn_test::TempDir m_dir;
};

TEST_F(CCacheExtTest, MemoryCachesBelongToTheProcess) {
  KerberosCCache cache(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), "MEMORY:ext", &cache.cache));
  cache.closeOnRelease = true;
  krb5_cc_stat_t st = nullptr;
  ASSERT_EQ(0, krb5_cc_stat(ctx(), cache.cache, &st));
  // Neither id starts at 0, so a run as root cannot pass with values that were never written.
  uid_t uid = 1;
  gid_t gid = 1;
  mode_t mode = 0;
  EXPECT_EQ(0, krb5_cc_stat_owner(st, &uid, &gid));
  EXPECT_EQ(0, krb5_cc_stat_mode(st, &mode));
  krb5_cc_stat_free(ctx(), st);
  EXPECT_EQ(::geteuid(), uid);
  EXPECT_EQ(::getegid(), gid);
  // Only permission bits are expected here; the FILE type below also reports the kind of file.
  EXPECT_EQ(0600u, mode);
  // The ids are not those of the process, and the call still reports success for a MEMORY cache.
  EXPECT_EQ(0, krb5_cc_chown(ctx(), cache.cache, 4321, 4321));
}

TEST_F(CCacheExtTest, FileStatusAndOwnerChange) {
  const std::string path = m_dir.file("krb5cc_x");
  // An empty file is enough, since the query needs no credentials in it.
  vorn_test::writeFile(path, "", 0600);
  KerberosCCache cache(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), ("FILE:" + path).c_str(), &cache.cache));
  cache.closeOnRelease = true;
  krb5_cc_stat_t st = nullptr;
  ASSERT_EQ(0, krb5_cc_stat(ctx(), cache.cache, &st));
  mode_t mode = 0;
  EXPECT_EQ(0, krb5_cc_stat_mode(st, &mode));
  krb5_cc_stat_free(ctx(), st);
  EXPECT_EQ(static_cast<mode_t>(S_IFREG | 0600), mode);

  // Giving a file to other ids takes root, so other users skip this part.
  if (::geteuid() == 0) {
    ASSERT_EQ(0, krb5_cc_chown(ctx(), cache.cache, 1000, 1001));
    struct stat sb;
    ASSERT_EQ(0, ::stat(path.c_str(), &sb));
    EXPECT_EQ(1000u, sb.st_uid);
    EXPECT_EQ(1001u, sb.st_gid);
  }

  // A FIFO is reported as one (never blocking), and never given away.
  const std::string fifo = m_dir.file("krb5cc_fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  KerberosCCache pipe(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), ("FILE:" + fifo).c_str(), &pipe.cache));
  pipe.closeOnRelease = true;
  ASSERT_EQ(0, krb5_cc_stat(ctx(), pipe.cache, &st));
  EXPECT_EQ(0, krb5_cc_stat_mode(st, &mode));
  krb5_cc_stat_free(ctx(), st);
  EXPECT_TRUE(S_ISFIFO(mode));
  // This stands outside the root branch: a FIFO is refused whoever runs the test.
  EXPECT_EQ(KRB5_CC_IO, krb5_cc_chown(ctx(), pipe.cache, 1000, 1000));

  KerberosCCache missing(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), ("FILE:" + m_dir.file("none")).c_str(), &missing.cache));
  missing.closeOnRelease = true;
  EXPECT_EQ(KRB5_FCC_NOFILE, krb5_cc_stat(ctx(), missing.cache, &st));
  krb5_cc_stat_free(ctx(), st);
  // Fetched before the next call on this context, which could replace the stored message. The text
  // has to name the path, not only the error.
  const char* text = krb5_get_error_message(ctx(), KRB5_FCC_NOFILE);
  EXPECT_NE(nullptr, std::strstr(text, m_dir.file("none").c_str())) << text;
  krb5_free_error_message(ctx(), text);
  EXPECT_EQ(KRB5_FCC_NOFILE, krb5_cc_chown(ctx(), missing.cache, 1000, 1000));
}

TEST_F(CCacheExtTest, TypesWithoutTheQuery) {
  KerberosCCache cache(ctx());
  ASSERT_EQ(0, krb5_cc_resolve(ctx(), "KEYRING:thread:ccache-ext", &cache.cache));
  cache.closeOnRelease = true;
  krb5_cc_stat_t st = nullptr;
  EXPECT_EQ(KRB5_CC_NOSUPP, krb5_cc_stat(ctx(), cache.cache, &st));
  EXPECT_EQ(nullptr, st);
  // The owner change reports success even where the status query is unsupported, so a 0 from it
  // does not prove that an owner was changed.
  EXPECT_EQ(0, krb5_cc_chown(ctx(), cache.cache, 1000, 1000));
}

}  // namespace
