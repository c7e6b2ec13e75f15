// The background log queue (start, stop, order of lines, capacity, the drop
// report at a full queue) and the circular buffer of recent lines (sizes,
// layout, the end marker, wrapping, memory levels from the configuration).
#include "juvo/util/include/logqueue.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/log.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/thread.h"

using log_testing::bodyOf;
using log_testing::contains;
using log_testing::fileConfig;
using log_testing::joined;
using log_testing::loadConfig;
using log_testing::logBodies;
using log_testing::Runner;
using vorn::Logger;

namespace {

const char* const PIPE_LOG = "/var/log/juvo-test.pipe";

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (std::string::size_type nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

// The number N of bodies "<level> <logger> <tag> N" in order of appearance.
std::vector<int> numbered(const std::vector<std::string>& bodies, const std::string& head) {
  std::vector<int> numbers;
  for (const std::string& b : bodies)
    if (b.compare(0, head.size(), head) == 0) numbers.push_back(std::stoi(b.substr(head.size())));
  return numbers;
}

bool strictlyIncreasing(const std::vector<int>& v) {
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i] <= v[i - 1]) return false;
  return true;
}

// Queue throttling waits pass at once.
void noSleep(unsigned /*milliseconds*/) { sched_yield(); }

class LogQueueTest : public log_testing::LogTest {
 protected:
  void TearDown() override { stopThread(vorn::LoggerPtr()); }

  // The queues' sleep, which a test may make pass at once.
  env_testing::TestEnv m_env;
};

// A destination that can be made to block: the log "file" is a pipe whose
// reader the test controls. Filling the pipe makes the next write wait.
class PipeDestination {
 public:
  PipeDestination() : m_reader(-1) {
    ::signal(SIGPIPE, SIG_IGN);
    ::unlink(PIPE_LOG);
    if (::mkfifo(PIPE_LOG, 0600) == 0) m_reader = ::open(PIPE_LOG, O_RDONLY | O_NONBLOCK);
  }
  ~PipeDestination() {
    // The log file goes elsewhere before the reader goes away.
    loadConfig(fileConfig());
    if (m_reader >= 0) ::close(m_reader);
  }
  bool ok() const { return m_reader >= 0; }
  static std::string config(const std::string& extra) {
    return std::string("logger.destination: ") + PIPE_LOG + "\nlogger.file.flush.frequency: 1\n" + extra;
  }
  // Fills the pipe so that the writer's next line waits for the reader.
  bool fill() {
    int writer = ::open(PIPE_LOG, O_WRONLY | O_NONBLOCK);
    if (writer < 0) return false;
    const char filler[] = "fill\n";
    while (::write(writer, filler, sizeof filler - 1) == static_cast<ssize_t>(sizeof filler - 1)) {
    }
    ::close(writer);
    return true;
  }
  // Reads in a thread of its own until stop() and the pipe is empty.
  void startReading() {
    m_thread = std::thread([this] {
      char buf[65536];
      for (;;) {
        ssize_t n = ::read(m_reader, buf, sizeof buf);
        if (n > 0) {
          m_text.append(buf, static_cast<size_t>(n));
          continue;
        }
        if (m_stop) break;
        struct pollfd p = {m_reader, POLLIN, 0};
        ::poll(&p, 1, 10);
      }
    });
  }
  std::vector<std::string> stop() {
    m_stop = true;
    m_thread.join();
    std::vector<std::string> bodies;
    for (const std::string& line : splitLines(m_text))
      if (line != "fill") bodies.push_back(bodyOf(line));
    return bodies;
  }

 private:
  int m_reader;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::string m_text;
};

// ---- The background log queue ------------------------------------------------

TEST_F(LogQueueTest, SizeZeroDisablesTheQueueAndLinesAreWrittenAtOnce) {
  struct Case {
    const char* size;
  } cases[] = {{"0"}, {"-4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ::truncate(log_testing::TEST_LOG, 0);
    loadConfig(fileConfig(std::string("logger.queue.size: ") + c.size + "\n"));
    startThread(vorn::GetLogger("starter"));
    EXPECT_EQ(0, Thread::m_threadsActive.load());
    VORN_LOG(vorn::GetLogger("app"), Logger::INFO, "direct");
    std::vector<std::string> bodies = logBodies();
    EXPECT_EQ((std::vector<std::string>{"WARN  starter LogQueue disabled.  Recommended for debugging only.",
                                        "INFO  app direct"}),
              bodies);
    stopThread(vorn::GetLogger("starter"));
  }
}

TEST_F(LogQueueTest, WriterKeepsTheOrderOfLinesAcrossStartsAndStops) {
  loadConfig(fileConfig("log.starter: DEBUG\nlogger.queue.size: 100000\n"));
  vorn::LoggerPtr starter = vorn::GetLogger("starter");
  vorn::LoggerPtr app = vorn::GetLogger("app");
  const int rounds = 20;
  const int posters = 3;
  const int perPoster = 200;
  for (int round = 0; round < rounds; ++round) {
    VORN_LOG(app, Logger::INFO, "main %d", 3 * round);
    startThread(starter);
    ASSERT_EQ(1, Thread::m_threadsActive.load()) << "the writer thread runs";
    startThread(starter);  // a second start changes nothing
    ASSERT_EQ(1, Thread::m_threadsActive.load());
    VORN_LOG(app, Logger::INFO, "main %d", 3 * round + 1);
    {
      std::vector<std::unique_ptr<Runner>> threads;
      for (int p = 0; p < posters; ++p)
        threads.emplace_back(new Runner([p, round, &app] {
          for (int i = 0; i < perPoster; ++i)
            VORN_LOG(app, Logger::INFO, "p%d %d", p, round * perPoster + i);
        }));
    }
    stopThread(starter);
    EXPECT_EQ(0, Thread::m_threadsActive.load());
    // Written by the caller, after every queued line.
    VORN_LOG(app, Logger::INFO, "main %d", 3 * round + 2);
  }

  std::vector<std::string> bodies = logBodies();
  std::vector<int> mainLines = numbered(bodies, "INFO  app main ");
  ASSERT_EQ(static_cast<size_t>(3 * rounds), mainLines.size());
  for (int i = 0; i < 3 * rounds; ++i) EXPECT_EQ(i, mainLines[i]);
  for (int p = 0; p < posters; ++p) {
    std::vector<int> lines = numbered(bodies, "INFO  app p" + std::to_string(p) + " ");
    ASSERT_EQ(static_cast<size_t>(rounds * perPoster), lines.size()) << "poster " << p;
    for (int i = 0; i < rounds * perPoster; ++i) ASSERT_EQ(i, lines[i]) << "poster " << p;
  }
  // Each poster's lines of a round lie between the main lines around the run.
  size_t at = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string open = "INFO  app main " + std::to_string(3 * round + 1);
    const std::string close = "INFO  app main " + std::to_string(3 * round + 2);
    while (at < bodies.size() && bodies[at] != open) ++at;
    size_t between = 0;
    for (++at; at < bodies.size() && bodies[at] != close; ++at)
      if (bodies[at].compare(0, 11, "INFO  app p") == 0) ++between;
    EXPECT_EQ(static_cast<size_t>(posters * perPoster), between) << "round " << round;
  }
  int started = 0;
  int stopped = 0;
  for (const std::string& b : bodies) {
    if (b == "DEBUG starter starting background log thread") ++started;
    if (b == "DEBUG starter stopped background log thread") ++stopped;
  }
  EXPECT_EQ(rounds, started);
  EXPECT_EQ(rounds, stopped);
}

TEST_F(LogQueueTest, StopWritesEveryQueuedLineBeforeItReturns) {
  for (int round = 0; round < 5; ++round) {
    PipeDestination pipe;
    ASSERT_TRUE(pipe.ok());
    loadConfig(PipeDestination::config("logger.queue.size: 256\n"));
    startThread(vorn::GetLogger("starter"));
    ASSERT_TRUE(pipe.fill());
    vorn::LoggerPtr app = vorn::GetLogger("app");
    for (int i = 1; i <= 50; ++i) VORN_LOG(app, Logger::INFO, "queued %d", i);
    pipe.startReading();
    stopThread(vorn::GetLogger("starter"));
    std::vector<int> lines = numbered(pipe.stop(), "INFO  app queued ");
    std::vector<int> expected;
    for (int i = 1; i <= 50; ++i) expected.push_back(i);
    EXPECT_EQ(expected, lines) << "round " << round;
  }
}

// Posters go on logging while the queue stops under them: a line that meets
// the stopping queue is written by its poster, after the queued ones.
TEST_F(LogQueueTest, LinesLoggedWhileTheQueueStopsAreAllWrittenInOrder) {
  loadConfig(fileConfig("logger.queue.size: 100000\n"));
  m_env.setSleep(&noSleep);
  vorn::LoggerPtr starter = vorn::GetLogger("starter");
  vorn::LoggerPtr app = vorn::GetLogger("app");
  const int rounds = 10;
  const int posters = 8;
  const int perPoster = 400;
  for (int round = 0; round < rounds; ++round) {
    startThread(starter);
    std::atomic<int> posted(0);
    std::vector<std::unique_ptr<Runner>> threads;
    for (int p = 0; p < posters; ++p)
      threads.emplace_back(new Runner([p, round, &app, &posted] {
        for (int i = 0; i < perPoster; ++i) {
          VORN_LOG(app, Logger::INFO, "p%d %d", p, round * perPoster + i);
          ++posted;
        }
      }));
    // Stopped in the middle of the burst.
    while (posted.load() < posters * perPoster / 3) sched_yield();
    stopThread(starter);
    threads.clear();
  }

  std::vector<std::string> bodies = logBodies();
  for (int p = 0; p < posters; ++p) {
    std::vector<int> lines = numbered(bodies, "INFO  app p" + std::to_string(p) + " ");
    ASSERT_EQ(static_cast<size_t>(rounds * perPoster), lines.size()) << "poster " << p;
    for (int i = 0; i < rounds * perPoster; ++i) ASSERT_EQ(i, lines[i]) << "poster " << p;
  }
}

TEST_F(LogQueueTest, FullQueueDropsTheNewestAndReportsIt) {
  PipeDestination pipe;
  ASSERT_TRUE(pipe.ok());
  // With the logger "log" at DEBUG the queue holds four times the size.
  loadConfig(PipeDestination::config("log: DEBUG\nlogger.queue.size: 100\n"));
  m_env.setSleep(&noSleep);
  startThread(vorn::GetLogger("starter"));
  ASSERT_TRUE(pipe.fill());
  vorn::LoggerPtr app = vorn::GetLogger("app");
  for (int i = 1; i <= 450; ++i) VORN_LOG(app, Logger::INFO, "line %d", i);
  pipe.startReading();
  stopThread(vorn::GetLogger("starter"));
  std::vector<std::string> bodies = pipe.stop();

  const std::string dropped =
      "ERROR log Warning: Olvanti logger dropping messages:(runqueue full 400) Please insure syslog is running "
      "correctly or increase the value of logger.queue.size in morvex.conf.";
  EXPECT_TRUE(contains(bodies, dropped)) << joined(bodies);
  EXPECT_TRUE(contains(bodies,
                       "WARN  util.runqueue Log queue is full.  You may need to increase the value of "
                       "logger.queue.size in morvex.conf."))
      << joined(bodies);
  std::vector<int> lines = numbered(bodies, "INFO  app line ");
  EXPECT_TRUE(strictlyIncreasing(lines));
  EXPECT_GE(lines.size(), 390u);
  EXPECT_LE(lines.size(), 401u);
  EXPECT_FALSE(lines.empty() || lines.back() == 450) << "the newest lines were dropped";
}

TEST_F(LogQueueTest, WriterRaisesItsPriorityWhenConfigured) {
  loadConfig(fileConfig("kelvard.clients.threads.priority: yes\nlog.util.thread: DEBUG\n"));
  startThread(vorn::GetLogger("starter"));
  VORN_LOG(vorn::GetLogger("app"), Logger::INFO, "through the writer");
  // Once the writer has written a line it has passed its start.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!contains(logBodies(), "INFO  app through the writer") && std::chrono::steady_clock::now() < end)
    sched_yield();
  stopThread(vorn::GetLogger("starter"));
  int raised = 0;
  for (const std::string& b : logBodies())
    if (b.compare(0, 41, "DEBUG util.thread Increase thread priorit") == 0) ++raised;
  EXPECT_EQ(1, raised) << joined(logBodies());
}

TEST(QueuedMessageTest, KeepsPriorityAndAtMost1023Characters) {
  std::string longText(2000, 'q');
  vorn::QueuedMessage message(LOG_DAEMON | LOG_WARNING, longText.c_str());
  EXPECT_EQ(LOG_DAEMON | LOG_WARNING, message.priority());
  EXPECT_EQ(std::string(1023, 'q'), message.text());
  EXPECT_FALSE(message.isDeDupable());
  EXPECT_EQ("", message.getKey());
  vorn::QueuedMessage empty(LOG_INFO, nullptr);
  EXPECT_STREQ("", empty.text());
}

// ---- The circular buffer -----------------------------------------------------

class CircularBufferTest : public log_testing::LogTest {};

size_t countOf(const char* block, size_t size, const char* text) {
  size_t n = 0;
  const size_t len = std::strlen(text);
  for (size_t i = 0; i + len <= size; ++i)
    if (std::memcmp(block + i, text, len) == 0) ++n;
  return n;
}

// The entries of the block, oldest first: from after the marker to the end
// (blanks and zeros at the end dropped), then from the start to the marker.
// What follows the marker may be the tail of an entry partly overwritten by
// the newest one; it is left out.
std::vector<std::string> entriesOf(const vorn::CircularBuffer& buffer) {
  const std::string block(buffer.block(), buffer.size());
  const std::string::size_type marker = block.find("_cbuf_END__\n");
  std::string older = block.substr(marker + 12);
  std::string::size_type end = older.find_last_not_of(std::string(" \0", 2));
  older = end == std::string::npos ? std::string() : older.substr(0, end + 1);
  if (older.compare(0, 6, "_cbuf ") != 0) {
    std::string::size_type nl = older.find('\n');
    older = nl == std::string::npos ? std::string() : older.substr(nl + 1);
  }
  std::vector<std::string> entries = splitLines(older);
  for (const std::string& e : splitLines(block.substr(0, marker))) entries.push_back(e);
  return entries;
}

// The line of an entry: what follows "_cbuf <prefix>".
std::string lineOf(const std::string& entry) { return bodyOf(entry); }

TEST_F(CircularBufferTest, InitNeedsActivationAndHappensOnce) {
  loadConfig(fileConfig());
  vorn::CircularBuffer buffer;
  vorn::LoggerPtr report = vorn::GetLogger("ring");
  EXPECT_FALSE(buffer.init(report));
  EXPECT_FALSE(buffer.isInUse());
  EXPECT_EQ(nullptr, buffer.block());
  buffer.write("ignored");

  buffer.activate(true);
  EXPECT_TRUE(buffer.init(report));
  EXPECT_TRUE(buffer.isInUse());
  EXPECT_TRUE(buffer.init(report));
  EXPECT_EQ((std::vector<std::string>{"WARN  ring CircularBuffer.init() -  not activated",
                                      "INFO  ring CircularBuffer.init() - initialized and enabled",
                                      "INFO  ring CircularBuffer.init() - already initialized"}),
            logBodies());
  // Once in use, it stays in use.
  buffer.activate(false);
  buffer.write("kept");
  EXPECT_EQ("kept", lineOf(entriesOf(buffer).back()));
}

TEST_F(CircularBufferTest, BlockSizeFromTheConfiguration) {
  struct Case {
    const char* setting;
    size_t size;
  } cases[] = {
      {nullptr, 131072}, {"4", 10240}, {"10", 10240}, {"11", 11264},
      {"64", 65536},     {"0", 10240}, {"-5", 10240}, {"abc", 10240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting != nullptr ? c.setting : "absent");
    loadConfig(fileConfig(c.setting != nullptr ? std::string("logger.memory.bufsize: ") + c.setting + "\n" : ""));
    vorn::CircularBuffer buffer;
    buffer.activate(true);
    ASSERT_TRUE(buffer.init(vorn::GetLogger("ring")));
    EXPECT_EQ(c.size, buffer.size());
    EXPECT_EQ(0u, buffer.position());
    size_t zeros = 0;
    for (size_t i = 0; i < buffer.size(); ++i) zeros += buffer.block()[i] == '\0';
    EXPECT_EQ(c.size, zeros);
  }
}

TEST_F(CircularBufferTest, EntryLayoutAndTheEndMarker) {
  loadConfig(fileConfig("logger.memory.bufsize: 4\n"));
  vorn::CircularBuffer buffer;
  buffer.activate(true);
  ASSERT_TRUE(buffer.init(vorn::GetLogger("ring")));
  time_t before = ::time(nullptr);
  buffer.write("INFO  net.dns lookup done");
  time_t after = ::time(nullptr);

  const std::string head(buffer.block(), buffer.position());
  const std::string body = "INFO  net.dns lookup done\n";
  EXPECT_TRUE(head == "_cbuf " + log_testing::expectedPrefix(before) + body ||
              head == "_cbuf " + log_testing::expectedPrefix(after) + body)
      << head;
  EXPECT_EQ(0, std::memcmp(buffer.block() + buffer.position() - 1, "\n_cbuf_END__\n", 13));

  // An entry holds at most 1023 characters.
  vorn::CircularBuffer big;
  big.activate(true);
  ASSERT_TRUE(big.init(vorn::GetLogger("ring")));
  std::string longLine(2000, 'x');
  big.write(longLine.c_str());
  EXPECT_EQ(1024u, big.position());
  EXPECT_EQ('x', big.block()[1022]);
  EXPECT_EQ(0, std::memcmp(big.block() + 1023, "\n_cbuf_END__\n", 13));
}

TEST_F(CircularBufferTest, WrapsKeepingTheNewestEntriesAndOneMarker) {
  loadConfig(fileConfig("logger.memory.bufsize: 4\n"));
  vorn::CircularBuffer buffer;
  buffer.activate(true);
  ASSERT_TRUE(buffer.init(vorn::GetLogger("ring")));
  size_t lastPosition = 0;
  bool wrapped = false;
  for (int i = 0; i < 1000; ++i) {
    const std::string line = "INFO  app entry " + std::to_string(i) + std::string(static_cast<size_t>(i % 37), '.');
    buffer.write(line.c_str());
    if (buffer.position() < lastPosition) wrapped = true;
    lastPosition = buffer.position();
    ASSERT_EQ(1u, countOf(buffer.block(), buffer.size(), "_cbuf_END__")) << "after entry " << i;
    ASSERT_EQ(0, std::memcmp(buffer.block() + buffer.position() - 1, "\n_cbuf_END__\n", 13));
  }
  EXPECT_TRUE(wrapped);

  std::vector<std::string> entries = entriesOf(buffer);
  ASSERT_GT(entries.size(), 50u);
  // Every entry is whole, and they are the newest lines in order.
  const int first = 1000 - static_cast<int>(entries.size());
  for (size_t k = 0; k < entries.size(); ++k) {
    const int i = first + static_cast<int>(k);
    EXPECT_EQ(0u, entries[k].find("_cbuf ")) << entries[k];
    EXPECT_EQ("INFO  app entry " + std::to_string(i) + std::string(static_cast<size_t>(i % 37), '.'),
              lineOf(entries[k]));
  }
}

TEST_F(CircularBufferTest, LoggerCopiesLinesByMemoryLevel) {
  ActivateCircularBuffer(true);
  loadConfig(fileConfig("logger.memory.enabled: yes\nlogger.memory.bufsize: 16\nlogger.memory.log.deep: DEBUG\n"));
  vorn::CircularBufferPtr ring = vorn::theCircularBuffer();
  ASSERT_TRUE(ring);
  ASSERT_TRUE(ring->isInUse());
  EXPECT_EQ(16384u, ring->size());

  VORN_LOG(vorn::GetLogger("deep.x"), Logger::DEBUG, "memory only");
  VORN_LOG(vorn::GetLogger("other"), Logger::INFO, "both");
  VORN_LOG(vorn::GetLogger("other"), Logger::DEBUG, "neither");

  std::vector<std::string> lines;
  for (const std::string& e : entriesOf(*ring)) lines.push_back(lineOf(e));
  EXPECT_TRUE(contains(lines, "DEBUG deep.x memory only")) << joined(lines);
  EXPECT_TRUE(contains(lines, "INFO  other both")) << joined(lines);
  EXPECT_FALSE(contains(lines, "DEBUG other neither")) << joined(lines);
  std::vector<std::string> file = logBodies();
  EXPECT_FALSE(contains(file, "DEBUG deep.x memory only")) << joined(file);
  EXPECT_TRUE(contains(file, "INFO  other both")) << joined(file);
}

TEST_F(CircularBufferTest, MemoryKeysApplyOnlyOnceActivated) {
  loadConfig(fileConfig("logger.memory.enabled: true\nlogger.memory.log: ERROR\n"));
  EXPECT_EQ(Logger::INFO, Logger::GetGlobalLogger("")->m_memoryLevel);
  ASSERT_TRUE(vorn::theCircularBuffer());
  EXPECT_FALSE(vorn::theCircularBuffer()->isInUse());

  ActivateCircularBuffer(true);
  struct Case {
    const char* config;
    int rootMemory;
    std::vector<std::string> warnings;
  } cases[] = {
      {"logger.memory.log: warn\n", Logger::WARN, {}},
      {"", Logger::INFO, {}},
      {"logger.memory.log: NONE\n",
       Logger::INFO,
       {"WARN  com.olvanti.logger Circular buffer log level cannot be NONE. Using 'INFO'."}},
      {"logger.memory.log.: DEBUG\n",
       Logger::INFO,
       {"WARN  com.olvanti.logger Illegal log.memory name: 'logger.memory.log.'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    ::truncate(log_testing::TEST_LOG, 0);
    loadConfig(fileConfig(c.config));
    EXPECT_EQ(c.rootMemory, Logger::GetGlobalLogger("")->m_memoryLevel);
    EXPECT_EQ(c.warnings, logBodies());
  }
  // A named logger's memory level; an illegal value inherits.
  loadConfig(fileConfig("logger.memory.log.a.b: TRACE\nlogger.memory.log.c: bogus\n"));
  EXPECT_EQ(Logger::TRACE, Logger::GetGlobalLogger("a.b")->m_memoryLevel);
  EXPECT_EQ(-1, Logger::GetGlobalLogger("c")->m_memoryLevel);
  EXPECT_FALSE(vorn::theCircularBuffer()->isInUse());
}

TEST_F(CircularBufferTest, ReconfigureSetsTheRootMemoryLevel) {
  loadConfig(fileConfig());
  ReconfigureCircularBuffer(true, "DEBUG");
  EXPECT_EQ(std::vector<std::string>{"WARN  com.olvanti.logger Cannot reconfigure circular buffer, as its not activated"},
            logBodies());
  EXPECT_EQ(Logger::INFO, Logger::GetGlobalLogger("")->m_memoryLevel);

  ActivateCircularBuffer(true);
  ::truncate(log_testing::TEST_LOG, 0);
  ReconfigureCircularBuffer(false, "NONE");
  EXPECT_EQ(Logger::INFO, Logger::GetGlobalLogger("")->m_memoryLevel);
  EXPECT_EQ(std::vector<std::string>{"WARN  com.olvanti.logger Circular buffer log level cannot be NONE. Using 'INFO'."},
            logBodies());
  ReconfigureCircularBuffer(false, "ERROR");
  EXPECT_EQ(Logger::ERROR, Logger::GetGlobalLogger("")->m_memoryLevel);
  EXPECT_FALSE(vorn::theCircularBuffer()->isInUse());
  ReconfigureCircularBuffer(true, "DEBUG");
  EXPECT_EQ(Logger::DEBUG, Logger::GetGlobalLogger("")->m_memoryLevel);
  EXPECT_TRUE(vorn::theCircularBuffer()->isInUse());
}

TEST_F(CircularBufferTest, ConcurrentWritersNeverInterleave) {
  for (int round = 0; round < 10; ++round) {
    loadConfig(fileConfig("logger.memory.bufsize: 32\n"));
    vorn::CircularBuffer buffer;
    buffer.activate(true);
    ASSERT_TRUE(buffer.init(vorn::GetLogger("ring")));
    {
      std::vector<std::unique_ptr<Runner>> writers;
      for (int w = 0; w < 4; ++w)
        writers.emplace_back(new Runner([w, &buffer] {
          for (int i = 0; i < 400; ++i) {
            const std::string line = "INFO  w" + std::to_string(w) + " " + std::to_string(i);
            buffer.write(line.c_str());
          }
        }));
    }
    ASSERT_EQ(1u, countOf(buffer.block(), buffer.size(), "_cbuf_END__")) << "round " << round;
    std::vector<std::string> lines;
    for (const std::string& e : entriesOf(buffer)) {
      ASSERT_EQ(0u, e.find("_cbuf ")) << e;
      lines.push_back(lineOf(e));
    }
    for (int w = 0; w < 4; ++w)
      EXPECT_TRUE(strictlyIncreasing(numbered(lines, "INFO  w" + std::to_string(w) + " "))) << "writer " << w;
    // The newest entry is the last line of the writer that finished last.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(" 399", lines.back().substr(lines.back().size() - 4)) << lines.back();
    size_t wellFormed = 0;
    for (int w = 0; w < 4; ++w) wellFormed += numbered(lines, "INFO  w" + std::to_string(w) + " ").size();
    EXPECT_EQ(lines.size(), wellFormed) << joined(lines);
  }
}

}  // namespace
