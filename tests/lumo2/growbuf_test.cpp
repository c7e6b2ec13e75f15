// The growable byte buffer under every sequence of puts a caller can make:
// whatever the hint and the size of the first put, the written bytes read
// back unchanged and the storage always holds them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumo2/include/growbuf.h"

namespace {

// Bytes that differ from one position to the next, so a lost or shifted
// byte shows.
unsigned char patternByte(size_t i) { return static_cast<unsigned char>((i * 131u + 7u) & 0xFFu); }

// The buffer beside a plain copy of what was written to it.
class Checked {
 public:
  explicit Checked(uint32_t hint) { NewGrowBuffer(&m_buf, hint); }
  ~Checked() { GrowBufFree(&m_buf, 1); }
  Checked(const Checked&) = delete;
  Checked& operator=(const Checked&) = delete;

  void putmem(size_t n) {
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = patternByte(m_expected.size() + i);
    ASSERT_EQ(GrowBufPutmem(&m_buf, n, bytes.data()), &m_buf) << "put of " << n;
    m_expected.insert(m_expected.end(), bytes.begin(), bytes.end());
    check();
  }
  void putc() {
    unsigned char c = patternByte(m_expected.size());
    ASSERT_EQ(GrowBufPutc(&m_buf, c), &m_buf);
    m_expected.push_back(c);
    check();
  }
  void puts(const std::string& text) {
    ASSERT_EQ(GrowBufPuts(&m_buf, text.c_str()), &m_buf);
    m_expected.insert(m_expected.end(), text.begin(), text.end());
    check();
  }
  void unputc() {
    GrowBufUnputc(&m_buf);
    if (!m_expected.empty()) m_expected.pop_back();
    check();
  }
  // Overwrites the first and the last written bytes, then one past the end
  // (refused, nothing changed).
  void setmemAtEdges() {
    size_t used = m_expected.size();
    const unsigned char mark[2] = {0xA5, 0x5A};
    if (used >= 1) {
      ASSERT_EQ(GrowBufSetmem(&m_buf, 0, 1, mark), &m_buf);
      m_expected[0] = mark[0];
      ASSERT_EQ(GrowBufSetmem(&m_buf, used - 1, 1, mark + 1), &m_buf);
      m_expected[used - 1] = mark[1];
    }
    EXPECT_EQ(GrowBufSetmem(&m_buf, used, 1, mark), nullptr);
    if (used >= 1) {
      EXPECT_EQ(GrowBufSetmem(&m_buf, used - 1, 2, mark), nullptr);
    }
    EXPECT_EQ(GrowBufSetmem(&m_buf, used + 1, 0, mark), nullptr);
    EXPECT_EQ(GrowBufSetmem(&m_buf, used, 0, mark), &m_buf);
    check();
  }
  void check() const {
    size_t used = m_expected.size();
    ASSERT_EQ(GrowBufSize(&m_buf), used);
    if (m_buf.start == nullptr) {
      ASSERT_EQ(used, 0u);
      return;
    }
    ASSERT_GE(static_cast<size_t>(m_buf.limit - m_buf.start), used) << "capacity below the written bytes";
    ASSERT_EQ(std::vector<unsigned char>(m_buf.start, m_buf.start + used), m_expected);
  }
  // Hands the bytes out, checks them, and starts over empty.
  void release() {
    size_t used = m_expected.size();
    unsigned char* bytes = GrowBufRelease(&m_buf);
    if (used > 0) {
      ASSERT_NE(bytes, nullptr);
      EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + used), m_expected);
    }
    std::free(bytes);
    m_expected.clear();
    EXPECT_EQ(GrowBufSize(&m_buf), 0u);
    EXPECT_EQ(GrowBufPeek(&m_buf), nullptr);
  }
  void free(int wipe) {
    GrowBufFree(&m_buf, wipe);
    m_expected.clear();
    EXPECT_EQ(GrowBufSize(&m_buf), 0u);
    EXPECT_EQ(GrowBufPeek(&m_buf), nullptr);
  }
  size_t size() const { return m_expected.size(); }
  GrowBuffer* raw() { return &m_buf; }

 private:
  GrowBuffer m_buf;
  std::vector<unsigned char> m_expected;
};

// The first put of each case: sizes around half the hint are where a
// first allocation of twice the put outgrows the hint.
std::vector<size_t> firstPuts(uint32_t hint) {
  size_t h = hint == 0 ? 512 : hint;
  return {0, 1, h / 2, h / 2 + 1, 3 * h};
}

const uint32_t kHints[] = {0, 1, 128, 512};

enum class Ending { Release, Free, FreeWiped };

TEST(GrowBuffer, AnyFirstPutThenSingleBytes) {
  for (uint32_t hint : kHints) {
    for (size_t first : firstPuts(hint)) {
      for (Ending end : {Ending::Release, Ending::Free, Ending::FreeWiped}) {
        SCOPED_TRACE("hint " + std::to_string(hint) + ", first put " + std::to_string(first) + ", ending " +
                     std::to_string(static_cast<int>(end)));
        Checked b(hint);
        b.putmem(first);
        size_t h = hint == 0 ? 512 : hint;
        for (size_t i = 0; i < 4 * h + 3; ++i) {
          b.putc();
          if (HasFatalFailure()) return;
        }
        b.setmemAtEdges();
        if (end == Ending::Release) {
          b.release();
        } else {
          b.free(end == Ending::FreeWiped);
        }
        // A reset buffer takes puts again from empty.
        b.putmem(first + 1);
        b.putc();
      }
    }
  }
}

TEST(GrowBuffer, RunsOfEveryPutSize) {
  for (uint32_t hint : kHints) {
    for (size_t first : firstPuts(hint)) {
      SCOPED_TRACE("hint " + std::to_string(hint) + ", first put " + std::to_string(first));
      size_t h = hint == 0 ? 512 : hint;
      Checked b(hint);
      b.putmem(first);
      for (size_t n = 0; n <= 2 * h; n += (h >= 128 ? 7 : 1)) {
        b.putmem(n);
        b.putc();
        if (HasFatalFailure()) return;
      }
      b.setmemAtEdges();
      b.release();
    }
  }
}

TEST(GrowBuffer, UnputDownToEmptyAndGrowAgain) {
  for (uint32_t hint : kHints) {
    for (size_t first : firstPuts(hint)) {
      SCOPED_TRACE("hint " + std::to_string(hint) + ", first put " + std::to_string(first));
      Checked b(hint);
      b.putmem(first);
      b.puts(std::string(first / 2 + 3, 'x'));
      while (b.size() > 0) {
        b.unputc();
        if (HasFatalFailure()) return;
      }
      b.unputc();  // nothing left: still empty
      b.setmemAtEdges();
      b.putmem(first + 2);
      for (int i = 0; i < 300; ++i) b.putc();
      b.free(1);
    }
  }
}

// Many small puts move the bytes only a logarithmic number of times, so a
// large message costs linear time to build.
TEST(GrowBuffer, SmallPutsGrowGeometrically) {
  for (uint32_t hint : kHints) {
    SCOPED_TRACE(hint);
    GrowBuffer b;
    NewGrowBuffer(&b, hint);
    int moves = 0;
    const unsigned char* limit = nullptr;
    for (size_t i = 0; i < (1u << 20); ++i) {
      ASSERT_NE(GrowBufPutc(&b, static_cast<int>(i)), nullptr);
      if (b.limit != limit) {
        ++moves;
        limit = b.limit;
      }
    }
    EXPECT_LE(moves, 24);
    for (size_t i = 0; i < (1u << 20); ++i) ASSERT_EQ(b.start[i], static_cast<unsigned char>(i)) << i;
    GrowBufFree(&b, 0);
  }
}

TEST(GrowBuffer, NullBytesWriteNothing) {
  GrowBuffer b;
  NewGrowBuffer(&b, 16);
  EXPECT_EQ(GrowBufPutmem(&b, 10, nullptr), &b);
  EXPECT_EQ(GrowBufPuts(&b, nullptr), &b);
  EXPECT_EQ(GrowBufSetmem(&b, 0, 0, nullptr), &b);
  EXPECT_EQ(GrowBufSize(&b), 0u);
  EXPECT_EQ(GrowBufRelease(&b), nullptr);
  GrowBufFree(&b, 1);
}

// A length that cannot be held refuses with null and leaves the written
// bytes as they were.
TEST(GrowBuffer, LengthTooLargeRefusesAndKeepsTheBytes) {
  for (size_t n : {SIZE_MAX, SIZE_MAX / 2 + 1, SIZE_MAX / 2, static_cast<size_t>(UINT32_MAX)}) {
    SCOPED_TRACE(n);
    Checked b(128);
    b.putmem(70);
    static const unsigned char one = 1;
    EXPECT_EQ(GrowBufPutmem(b.raw(), n, &one), nullptr);
    b.check();
    b.putc();
  }
}

}  // namespace
