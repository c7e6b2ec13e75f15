// The stdio stream holder: what it closes and when. Each stream is the write
// end of a pipe, so the read end sees the end of the data exactly when the
// stream has been closed.
#include "juvo/util/include/fdholder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include <gtest/gtest.h>

namespace {

// A pipe whose read end stays here; the write end is handed out as a stream.
struct StreamPipe {
  int readEnd = -1;
  ~StreamPipe() {
    if (readEnd >= 0) ::close(readEnd);
  }
  // The write end as a new stream; null when no pipe could be made.
  std::FILE* open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    readEnd = fds[0];
    std::FILE* stream = ::fdopen(fds[1], "w");
    if (stream == nullptr) ::close(fds[1]);
    return stream;
  }
  // True when every writer is gone: the pipe is empty and at its end.
  bool closed() const {
    char c;
    return ::read(readEnd, &c, 1) == 0;
  }
};

TEST(FileHolder, ClosesAtTheEndOfTheScope) {
  StreamPipe pipe;
  {
    vorn::FileHolder holder(pipe.open());
    ASSERT_TRUE(holder);
    EXPECT_FALSE(pipe.closed());
  }
  EXPECT_TRUE(pipe.closed());
}

TEST(FileHolder, ReleaseGivesTheStreamUpUnclosed) {
  StreamPipe pipe;
  std::FILE* stream = vorn::FileHolder(pipe.open()).release();
  ASSERT_NE(nullptr, stream);
  EXPECT_FALSE(pipe.closed());
  EXPECT_EQ(0, std::fclose(stream));
  EXPECT_TRUE(pipe.closed());
}

TEST(FileHolder, ResetAndMoveCloseOnlyWhatIsReplaced) {
  StreamPipe first, second;
  vorn::FileHolder holder(first.open());
  vorn::FileHolder other(second.open());
  ASSERT_TRUE(holder && other);
  holder = std::move(other);  // the first stream goes, the second moves over
  EXPECT_TRUE(first.closed());
  EXPECT_FALSE(other);
  EXPECT_FALSE(second.closed());
  holder.reset();
  EXPECT_TRUE(second.closed());
  EXPECT_FALSE(holder);
}

}  // namespace
