// Helpers of the logger tests: a real configuration file in a private
// /etc/morvex, a private /var/log, and the lines of the log file without
// their time/host/program prefix.
#ifndef TESTS_SUPPORT_LOG_TESTING_H_
#define TESTS_SUPPORT_LOG_TESTING_H_

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "support/testenv.h"

namespace log_testing {

const char* const TEST_LOG = "/var/log/juvo-test.log";

// The configuration that sends every line to TEST_LOG at once.
inline std::string fileConfig(const std::string& extra = "") {
  return std::string("logger.destination: ") + TEST_LOG + "\nlogger.file.flush.frequency: 1\n" + extra;
}

// Writes /etc/morvex/morvex.conf and (re)loads the store, which applies the
// logging keys.
inline void loadConfig(const std::string& content) {
  vorn_test::writeFile("/etc/morvex/morvex.conf", content, 0644);
  vorn::Props(false, true);
}

inline std::string hostName() {
  char buf[65] = "";
  if (::gethostname(buf, 64) != 0 || buf[0] == '\0') return "NOHOSTNAME";
  std::string name(buf);
  std::string::size_type dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The prefix of a file line written at time t.
inline std::string expectedPrefix(time_t t) {
  struct tm tm;
  ::localtime_r(&t, &tm);
  char when[64];
  ::strftime(when, sizeof when, "%F %T %z", &tm);
  return std::string(when) + " " + hostName() + " " + program_invocation_short_name + "[" +
         std::to_string(::getpid()) + "]: ";
}

// The lines of a text (a program's output), without their line ends.
inline std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The lines of the file at path (none when it cannot be read).
inline std::vector<std::string> fileLines(const std::string& path) { return textLines(vorn_test::readFile(path)); }

// The lines of the file with the prefix (up to "<program>[<pid>]: ") removed.
inline std::vector<std::string> logBodies(const std::string& path = TEST_LOG) {
  const std::string marker = std::string(program_invocation_short_name) + "[" + std::to_string(::getpid()) + "]: ";
  std::vector<std::string> bodies;
  for (const std::string& line : fileLines(path)) {
    std::string::size_type at = line.find(marker);
    bodies.push_back(at == std::string::npos ? line : line.substr(at + marker.size()));
  }
  return bodies;
}

// The lines of one logger in the file as "LEVEL message", written by this
// process or any other (the prefix is cut at its first "]: ").
inline std::vector<std::string> loggerLines(const std::string& logger, const std::string& path = TEST_LOG) {
  const std::string name = " " + logger + " ";
  std::vector<std::string> lines;
  for (const std::string& line : fileLines(path)) {
    std::string::size_type at = line.find("]: ");
    std::string body = at == std::string::npos ? line : line.substr(at + 3);
    std::string::size_type n = body.find(name);
    if (n == std::string::npos) continue;
    lines.push_back(body.substr(0, body.find(' ')) + " " + body.substr(n + name.size()));
  }
  return lines;
}

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// Private /etc/morvex and /var/log for every test.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/log", &err)) << err;
  }
};

// Sends the log to a file of a private directory through a configuration
// file in a private /etc/morvex (the machine's /var/log stays untouched).
class FileLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
    m_log = m_dir.file("x.log");
  }
  // Writes the configuration (the log file lines, then keys) and reloads it.
  void configure(const std::string& keys) {
    vorn_test::writeFile("/etc/morvex/morvex.conf",
                         "logger.destination: " + m_log + "\nlogger.file.flush.frequency: 1\n" + keys);
    vorn::Props(false, true);
    ConfigureDestination(true);
  }
  std::vector<std::string> lines() const { return fileLines(m_log); }
  // How many lines the logger wrote.
  int linesOf(const std::string& logger) const {
    int n = 0;
    for (const std::string& l : lines())
      if (l.find(" " + logger + " ") != std::string::npos) ++n;
    return n;
  }
  // The messages of the logger (the text after its name column).
  std::vector<std::string> messagesOf(const std::string& logger) const {
    std::vector<std::string> result;
    const std::string marker = " " + logger + " ";
    for (const std::string& l : lines()) {
      std::string::size_type at = l.find(marker);
      if (at != std::string::npos) result.push_back(l.substr(at + marker.size()));
    }
    return result;
  }

  vorn_test::TempDir m_dir;
  std::string m_log;
};

}  // namespace log_testing

// ---- Threads and destination lines of the queue and logger tests ----------

#include <functional>

#include "juvo/util/include/thread.h"

namespace log_testing {

// A Thread (so that the library's locking is on) that runs a function; the
// destructor waits for it.
class Runner {
 public:
  explicit Runner(std::function<void()> f) : m_f(std::move(f)) { m_thread.start("runner", &Runner::body, this); }
  ~Runner() { join(); }
  void join() { m_thread.join(); }

 private:
  static void* body(void* self) {
    static_cast<Runner*>(self)->m_f();
    return nullptr;
  }
  std::function<void()> m_f;
  Thread m_thread;
};

// The body of one destination line: what follows "<program>[<pid>]: " (the
// whole line when the marker is missing), as logBodies gives it.
inline std::string bodyOf(const std::string& line) {
  const std::string marker = std::string(program_invocation_short_name) + "[" + std::to_string(::getpid()) + "]: ";
  std::string::size_type at = line.find(marker);
  return at == std::string::npos ? line : line.substr(at + marker.size());
}

}  // namespace log_testing

#endif  // TESTS_SUPPORT_LOG_TESTING_H_
