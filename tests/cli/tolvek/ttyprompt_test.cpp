// The terminal password prompt on a real pseudo-terminal: the echo is off
// while the line is read and back on afterwards, also after an interrupt;
// from a pipe the first line is read without a prompt.
#include "cli/tolvek/include/ttyprompt.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

const char* const PROMPT = "Administrator@SAMDOM.TEST's password: ";

// Reads from fd until text holds want or nothing comes for 5 s.
std::string readUntil(int fd, const std::string& want) {
  std::string text;
  char buffer[256];
  while (text.find(want) == std::string::npos) {
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

bool echoOn(int fd) {
  termios t;
  return ::tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

void onInterrupt(int) {}

// The child: the prompt on the pty, then the result and the echo state
// through the pipe.
void child(int report, bool keepRunningOnInterrupt) {
  if (keepRunningOnInterrupt) ::signal(SIGINT, onInterrupt);
  const std::string got = get_tty_password(PROMPT);
  const std::string line = got + "|" + (echoOn(0) ? "echo" : "noecho") + "\n";
  if (::write(report, line.data(), line.size()) < 0) ::_exit(2);
  ::_exit(0);
}

struct PtyCase {
  bool interrupt;
  const char* result;
};

TEST(TtyPrompt, OnAPseudoTerminal) {
  for (const PtyCase& c : {PtyCase{false, "s3cret word|echo\n"}, PtyCase{true, "|echo\n"}}) {
    int pipeFds[2];
    ASSERT_EQ(0, ::pipe(pipeFds));
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipeFds[0]);
      child(pipeFds[1], c.interrupt);
    }
    ::close(pipeFds[1]);
    const std::string before = readUntil(master, PROMPT);
    EXPECT_NE(std::string::npos, before.find(PROMPT)) << before;
    EXPECT_FALSE(echoOn(master));
    if (c.interrupt) {
      ASSERT_EQ(0, ::kill(pid, SIGINT));
    } else {
      const std::string typed = "s3cret word\n";
      ASSERT_EQ(static_cast<ssize_t>(typed.size()), ::write(master, typed.data(), typed.size()));
    }
    const std::string report = readUntil(pipeFds[0], "\n");
    EXPECT_EQ(c.result, report);
    const std::string after = readUntil(master, "\n");
    EXPECT_EQ(std::string::npos, (before + after).find("s3cret")) << before + after;
    EXPECT_TRUE(echoOn(master));
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(master);
    ::close(pipeFds[0]);
  }
}

TEST(TtyPrompt, FromAPipeTheFirstLineWithoutPrompt) {
  int in[2];
  ASSERT_EQ(0, ::pipe(in));
  const std::string text = "first\nsecond\n";
  ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(in[1], text.data(), text.size()));
  ::close(in[1]);
  const int savedIn = ::dup(0);
  ASSERT_EQ(0, ::dup2(in[0], 0));
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const std::string got = get_tty_password(PROMPT);
  const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  ::dup2(savedIn, 0);
  ::close(savedIn);
  ::close(in[0]);
  EXPECT_EQ("first", got);
  EXPECT_EQ("", printed);
}

}  // namespace
