// Named loggers: the layout of a written line, and levels, facilities and
// show-more flags applied from the configuration file.
#include "juvo/util/include/log.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <map>
#include <string>
#include <syslog.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_testing.h"
#include "juvo/util/include/thread.h"

using log_testing::contains;
using log_testing::fileConfig;
using log_testing::joined;
using log_testing::loadConfig;
using log_testing::logBodies;
using vorn::Logger;
using vorn::LoggerPtr;

namespace {

class LogLineTest : public log_testing::LogTest {};
class LogLevelTest : public log_testing::LogTest {};

// ---- Line layout -------------------------------------------------------------

TEST_F(LogLineTest, FileLineCarriesTimeHostProgramAndPid) {
  loadConfig(fileConfig());
  // The clock may tick between this reading and the log call. Taking the time on both sides allows
  // the line to carry either second.
  time_t before = ::time(nullptr);
  VORN_LOG(vorn::GetLogger("net.dns"), Logger::INFO, "lookup done");
  time_t after = ::time(nullptr);

  std::vector<std::string> lines = log_testing::fileLines(log_testing::TEST_LOG);
  ASSERT_EQ(1u, lines.size()) << joined(lines);
  const std::string body = "INFO  net.dns lookup done";
  EXPECT_TRUE(lines[0] == log_testing::expectedPrefix(before) + body ||
              lines[0] == log_testing::expectedPrefix(after) + body)
      << lines[0];
}

TEST_F(LogLineTest, LevelColumnIsSixWide) {
  // Without this the levels below INFO would be missing, and the count of lines would not match
  // the table.
  loadConfig(fileConfig("log.lvl: TRACE\n"));
  LoggerPtr l = vorn::GetLogger("lvl");
  struct Case {
    // Five characters of the name and a blank, padded when the name is shorter. DISABLED is cut to
    // "DISAB", and a number with no name gives six blanks.
    int level;
    const char* column;
  } cases[] = {
      {Logger::TRACE, "TRACE "}, {Logger::DEBUG, "DEBUG "}, {Logger::DIAG, "DIAG  "},
      {Logger::INFO, "INFO  "},  {Logger::WARN, "WARN  "},  {Logger::ERROR, "ERROR "},
      {Logger::FATAL, "FATAL "}, {Logger::DISABLED, "DISAB "}, {9, "      "},
  };
  for (const Case& c : cases) l->log(static_cast<Logger::LogLevel>(c.level), nullptr, 0, nullptr, "m%d", c.level);

  std::vector<std::string> bodies = logBodies();
  // The loop below uses the line number as an index into the table, so the counts must agree
  // before it runs.
  ASSERT_EQ(sizeof cases / sizeof cases[0], bodies.size()) << joined(bodies);
  for (size_t i = 0; i < bodies.size(); ++i)
    EXPECT_EQ(std::string(cases[i].column) + "lvl m" + std::to_string(cases[i].level), bodies[i]);
}

TEST_F(LogLineTest, NameColumn) {
  loadConfig(fileConfig());
  // The name is left out for "client" and the loggers below it; "clientx" shows that a whole name
  // part has to match, not just its first letters. A leading "diag." is dropped before that test.
  // The empty name still gets its separating blank, hence three blanks in the last row.
  struct Case {
    const char* logger;
    const char* body;
  } cases[] = {
      {"client", "INFO  text"},
      {"client.tool", "INFO  text"},
      {"clientx", "INFO  clientx text"},
      {"diag.client.tool", "INFO  text"},
      {"diag.base.bind", "INFO  base.bind text"},
      {"", "INFO   text"},
  };
  for (const Case& c : cases) VORN_LOG(vorn::GetLogger(c.logger), Logger::INFO, "text");
  std::vector<std::string> bodies = logBodies();
  ASSERT_EQ(sizeof cases / sizeof cases[0], bodies.size()) << joined(bodies);
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(cases[i].body, bodies[i]) << cases[i].logger;
}

TEST_F(LogLineTest, ShowMoreFlags) {
  loadConfig(fileConfig());
  struct Case {
    int flags;
    const char* file;
    int line;
    const char* function;
    const char* body;
  } cases[] = {
      {1, nullptr, 812, "connect", "INFO  sm msg"},
      {1, "", 812, "connect", "INFO  sm msg"},
      {1, "/src/juvo/base/adbind", 812, "connect", "INFO  sm \"adbind\" msg"},
      {2, "/src/juvo/base/adbind", 812, "connect", "INFO  sm msg"},
      {3, "/src/juvo/base/adbind", 812, "connect", "INFO  sm \"adbind:812\" msg"},
      {3, "/src/juvo/base/adbind", 0, "connect", "INFO  sm \"adbind\" msg"},
      {4, nullptr, 0, "f", "INFO  sm \"f()\" msg"},
      {4, "/src/juvo/base/adbind", 812, "", "INFO  sm msg"},
      {4, nullptr, 0, nullptr, "INFO  sm msg"},
      {5, "adbind", 812, "connect", "INFO  sm \"adbind:connect()\" msg"},
      {5, "adbind", 812, "", "INFO  sm \"adbind:\" msg"},
      {7, "/src/juvo/base/adbind", 812, "connect", "INFO  sm \"adbind:812:connect()\" msg"},
      {7, nullptr, 812, "connect", "INFO  sm \"connect()\" msg"},
  };
  LoggerPtr l = vorn::GetLogger("sm");
  for (const Case& c : cases) {
    // Set directly on the logger, without a new configuration; the next line already has to follow
    // it.
    l->m_showMore = c.flags;
    l->log(Logger::INFO, c.file, c.line, c.function, "msg");
  }
  std::vector<std::string> bodies = logBodies();
  ASSERT_EQ(sizeof cases / sizeof cases[0], bodies.size()) << joined(bodies);
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(cases[i].body, bodies[i]) << "case " << i;
}

TEST_F(LogLineTest, FullLineWithThreadTag) {
  loadConfig(fileConfig("logger.showmore: 7\n"));
  // SetThreadTag returns the tag that was in force before, so the first call gives the empty
  // string and the clearing call below gives "worker".
  EXPECT_EQ("", Logger::SetThreadTag("worker"));
  vorn::GetLogger("base.bind.ad")->log(Logger::WARN, "/src/juvo/base/adbind", 812, "connect", "connection refused");
  EXPECT_EQ("worker", Logger::SetThreadTag(nullptr));
  // All show-more flags are still on, but with no file, line or function there is nothing to put
  // in quotes.
  vorn::GetLogger("base.bind.ad")->log(Logger::WARN, nullptr, 0, nullptr, "untagged");

  std::vector<std::string> bodies = logBodies();
  ASSERT_EQ(2u, bodies.size()) << joined(bodies);
  EXPECT_EQ("WARN  <worker> base.bind.ad \"adbind:812:connect()\" connection refused", bodies[0]);
  EXPECT_EQ("WARN  base.bind.ad untagged", bodies[1]);
}

TEST_F(LogLineTest, SysErrAppendsErrorText) {
  loadConfig(fileConfig());
  // The error number is passed in, so the text does not depend on errno still being intact. It
  // follows the formatted message after a colon and a blank.
  VORN_LOG_SYSERR(vorn::GetLogger("util.file"), Logger::WARN, ENOENT, "open %s failed", "/x");
  std::vector<std::string> bodies = logBodies();
  ASSERT_EQ(1u, bodies.size());
  EXPECT_EQ("WARN  util.file open /x failed: No such file or directory", bodies[0]);
}

TEST_F(LogLineTest, LongMessageIsCutAt1023Characters) {
  loadConfig(fileConfig());
  std::string message(2000, 'x');
  VORN_LOG(vorn::GetLogger("net.dns"), Logger::INFO, "%s", message.c_str());
  std::vector<std::string> bodies = logBodies();
  ASSERT_EQ(1u, bodies.size());
  EXPECT_EQ(1023u, bodies[0].size());
  // The limit covers the level, name and message together, but not the prefix before them. "INFO
  // net.dns " takes 14 characters, which leaves 1009 for the message.
  EXPECT_EQ("INFO  net.dns " + std::string(1023 - 14, 'x'), bodies[0]);
}

TEST_F(LogLineTest, HexDataLayout) {
  loadConfig(fileConfig("log.hx: INFO\n"));
  // Seventeen bytes: sixteen fill one row and 'Z' starts a second. The bytes 0x01, 0x7f and 0x80
  // probe the edges of what the text column shows as it is.
  const unsigned char data[] = {'H', 'e', 'l', 'l', 'o', ',', ' ', 'W', 'o', 'r', 'l', 'd', '!', 0x01, 0x7f, 0x80, 'Z'};
  LoggerPtr l = vorn::GetLogger("hx");
  l->hexData(Logger::INFO, "dump", data, sizeof data);
  // The logger stands at INFO, so neither the heading nor any row of this dump may appear.
  l->hexData(Logger::DEBUG, "hidden", data, sizeof data);
  // Flag 4 adds the function name, and hexData passes its own, on the heading as well as on each
  // row.
  l->m_showMore = 4;
  l->hexData(Logger::INFO, "one", data + 16, 1);

  std::vector<std::string> bodies = logBodies();
  // Two rows and a heading from the first dump, then a heading and one row from the last.
  ASSERT_EQ(5u, bodies.size()) << joined(bodies);
  EXPECT_EQ("INFO  hx dump", bodies[0]);
  // In the text column 0x01 and 0x80 become dots, while 0x7f is written unchanged.
  EXPECT_EQ("INFO  hx 48 65 6c 6c 6f 2c 20 57 6f 72 6c 64 21 01 7f 80   Hello, World!.\x7f. ", bodies[1]);
  // Short rows are padded so the text lines up: a full row has 47 characters of hex and 3 blanks,
  // this one has 2 and 48, and both start the text at column 50.
  EXPECT_EQ("INFO  hx 5a" + std::string(48, ' ') + "Z ", bodies[2]);
  EXPECT_EQ("INFO  hx \"hexData()\" one", bodies[3]);
  EXPECT_EQ("INFO  hx \"hexData()\" 5a" + std::string(48, ' ') + "Z ", bodies[4]);
}

TEST_F(LogLineTest, HexDataMessageIsTextNotFormat) {
  loadConfig(fileConfig("log.hx: INFO\n"));
  const unsigned char data[] = {'A'};
  // Used as a format, this message would make "%s" read an argument that was not passed and "%n"
  // write through one. It has to come out letter for letter.
  vorn::GetLogger("hx")->hexData(Logger::INFO, "100% %s %n done", data, 1);
  std::vector<std::string> bodies = logBodies();
  ASSERT_EQ(2u, bodies.size()) << joined(bodies);
  EXPECT_EQ("INFO  hx 100% %s %n done", bodies[0]);
}

// ---- Levels --------------------------------------------------------------------

// Writes one line per level on each logger and returns what reached the file.
std::vector<std::string> writeAllLevels(const std::vector<std::string>& loggers) {
  for (const std::string& name : loggers) {
    LoggerPtr l = vorn::GetLogger(name);
    VORN_LOG(l, Logger::DEBUG, "debug");
    VORN_LOG(l, Logger::INFO, "info");
    VORN_LOG(l, Logger::WARN, "warn");
  }
  // Returns the bodies of the whole file, so warnings written while the configuration was loaded
  // come before the lines from here.
  return logBodies();
}

TEST_F(LogLevelTest, BuiltInRootWithoutConfiguration) {
  loadConfig(fileConfig());
  LoggerPtr l = vorn::GetLogger("base.bind.ad");
  std::vector<std::string> bodies = writeAllLevels({"base.bind.ad"});
  // The debug line is missing because the built-in root level is INFO and the logger has no level
  // of its own.
  EXPECT_EQ((std::vector<std::string>{"INFO  base.bind.ad info", "WARN  base.bind.ad warn"}), bodies);
  EXPECT_EQ(Logger::INFO, l->effectiveLevel());
  EXPECT_EQ(LOG_AUTH, l->effectiveFacility());
  EXPECT_EQ(0, l->effectiveShowMore());
}

TEST_F(LogLevelTest, LevelOfAParentReachesItsChildren) {
  loadConfig(fileConfig("log.base: DEBUG\n"));
  // "util" lies outside the configured branch and serves as the control: its debug line must stay
  // hidden.
  std::vector<std::string> bodies = writeAllLevels({"base", "base.bind", "base.bind.ad", "util"});
  EXPECT_TRUE(contains(bodies, "DEBUG base debug")) << joined(bodies);
  EXPECT_TRUE(contains(bodies, "DEBUG base.bind debug"));
  EXPECT_TRUE(contains(bodies, "DEBUG base.bind.ad debug"));
  EXPECT_FALSE(contains(bodies, "DEBUG util debug"));
  EXPECT_TRUE(contains(bodies, "INFO  util info"));
}

TEST_F(LogLevelTest, RootLevelIsCaseInsensitive) {
  loadConfig(fileConfig("log: warn\n"));
  std::vector<std::string> bodies = writeAllLevels({"base"});
  EXPECT_EQ((std::vector<std::string>{"WARN  base warn"}), bodies);
  // The logger with the empty name is the root, and the plain "log" key sets its level.
  EXPECT_EQ(Logger::WARN, Logger::GetGlobalLogger("")->m_level);
}

TEST_F(LogLevelTest, IllegalRootLevelWarnsAndUsesInfo) {
  loadConfig(fileConfig("log: verbose\n"));
  std::vector<std::string> bodies = writeAllLevels({"base"});
  // The warning about the bad value is itself in the log file, ahead of the first ordinary line.
  EXPECT_EQ((std::vector<std::string>{
                "WARN  com.olvanti.logger Illegal value for property 'log': 'verbose'. Using 'INFO'.",
                "INFO  base info", "WARN  base warn"}),
            bodies);
}

TEST_F(LogLevelTest, BadPerLoggerKeysWarnAndChangeNothing) {
  // The first key has an empty name after the dot, the second a level that does not exist. Each
  // gives its own warning, and "x" goes on using the root's INFO.
  loadConfig(fileConfig("log.: DEBUG\nlog.x: loud\n"));
  std::vector<std::string> bodies = writeAllLevels({"x"});
  EXPECT_EQ((std::vector<std::string>{
                "WARN  com.olvanti.logger Illegal log name: 'log.'",
                "WARN  com.olvanti.logger Illegal log level. Property: 'log.x', value: 'loud'",
                "INFO  x info", "WARN  x warn"}),
            bodies);
  EXPECT_EQ(Logger::INFO, Logger::GetGlobalLogger("")->m_level);
}

TEST_F(LogLevelTest, UsedLoggerFollowsReconfiguration) {
  loadConfig(fileConfig());
  LoggerPtr l = vorn::GetLogger("net.dns");
  // Asking whether a level is enabled looks it up along the parents and stores the result in
  // m_level, which the next line reads.
  EXPECT_TRUE(l->isEnabled(Logger::INFO));
  EXPECT_EQ(Logger::INFO, l->m_level);  // the resolved value is kept
  VORN_LOG(l, Logger::INFO, "before");

  loadConfig(fileConfig("log: ERROR\n"));
  // Loading a configuration resets the stored level to -1, meaning not resolved. The next use
  // looks it up again, so a logger handle obtained earlier need not be fetched anew.
  EXPECT_EQ(-1, l->m_level);
  VORN_LOG(l, Logger::INFO, "hidden");
  VORN_LOG(l, Logger::ERROR, "after");
  // The hidden line was enough to resolve the level again, this time to the new root level.
  EXPECT_EQ(Logger::ERROR, l->m_level);
  EXPECT_EQ((std::vector<std::string>{"INFO  net.dns before", "ERROR net.dns after"}), logBodies());
}

TEST_F(LogLevelTest, ClientLoggersWriteEverything) {
  loadConfig(fileConfig("log: ERROR\n"));
  VORN_LOG(vorn::GetLogger("client.tool"), Logger::TRACE, "trace");
  VORN_LOG(vorn::GetLogger("other"), Logger::WARN, "hidden");
  // The "client" logger has its own TRACE level, so the root's ERROR does not reach its children.
  // The name is missing from the line because client loggers do not show it.
  EXPECT_EQ((std::vector<std::string>{"TRACE trace"}), logBodies());
  EXPECT_EQ(Logger::TRACE, Logger::GetGlobalLogger("client")->m_level);
}

TEST_F(LogLevelTest, DisabledLoggerWritesNothing) {
  loadConfig(fileConfig("log.quiet: DISABLED\n"));
  LoggerPtr l = vorn::GetLogger("quiet.sub");
  VORN_LOG(l, Logger::FATAL, "fatal");
  // A direct call at level DISABLED must not get round the switched-off logger, although that
  // level ranks above FATAL.
  l->log(Logger::DISABLED, nullptr, 0, nullptr, "disabled");
  EXPECT_TRUE(logBodies().empty()) << joined(logBodies());
}

TEST_F(LogLevelTest, DiagnosticLoggers) {
  loadConfig(fileConfig());
  // The second argument puts "diag." in front of the name, so the logger belongs to a separate
  // branch with parents "diag.base", "diag" and then the root.
  LoggerPtr l = vorn::GetLogger("base.bind", true);
  EXPECT_EQ("diag.base.bind", l->fullName());
  EXPECT_EQ("base.bind", l->displayName());
  ASSERT_TRUE(l->parent());
  EXPECT_EQ("diag.base", l->parent()->fullName());
  ASSERT_TRUE(l->parent()->parent());
  EXPECT_EQ("diag", l->parent()->parent()->fullName());
  // The prefix is stripped only when a name follows it; the bare "diag" logger keeps its own name.
  EXPECT_EQ("diag", l->parent()->parent()->displayName());
  LoggerPtr root = l->parent()->parent()->parent();
  ASSERT_TRUE(root);
  EXPECT_EQ(Logger::GetGlobalLogger(""), root);
  // The root has no parent, which is where a walk up the tree ends.
  EXPECT_FALSE(root->parent());

  // The helper, the flag and the written-out name must all lead to the one logger, or settings
  // made through one of them would miss the others.
  EXPECT_EQ(l, vorn::getDiagLogger("base.bind"));
  EXPECT_EQ(l, vorn::GetLogger(std::string("diag.base.bind")));

  LoggerPtr x = vorn::GetLogger("x");
  // Called without the namespace; the compiler finds the function through the type of its
  // argument.
  LoggerPtr dx = getDiagLogger(x);
  EXPECT_EQ("diag.x", dx->fullName());
  // A diagnostic logger is returned as it is, with no second "diag." in front.
  EXPECT_EQ(dx, getDiagLogger(dx));
  EXPECT_NE(x, dx);
}

TEST_F(LogLevelTest, FacilityForAllThenForTheProgram) {
  loadConfig(fileConfig("logger.facility.*: local3\n"));
  LoggerPtr l = vorn::GetLogger("base.bind.ad");
  EXPECT_EQ(LOG_LOCAL3, l->effectiveFacility());
  // The star entry is also kept on a logger that is literally named "*", besides taking effect at
  // the root.
  EXPECT_EQ(LOG_LOCAL3, Logger::GetGlobalLogger("*")->m_facility);

  loadConfig(fileConfig(std::string("logger.facility.*: local3\nlogger.facility.") + program_invocation_short_name +
                        ": DAEMON\nlogger.facility.net: mail\n"));
  // The entry for the running program wins over the star, whatever the star says, and the entry
  // for "net" wins over both within its branch.
  EXPECT_EQ(LOG_DAEMON, l->effectiveFacility());
  EXPECT_EQ(LOG_MAIL, vorn::GetLogger("net.dns")->effectiveFacility());
  // The star, program and branch keys are all legal, so no warning may have been written.
  EXPECT_TRUE(logBodies().empty()) << joined(logBodies());
}

TEST_F(LogLevelTest, RemovedFacilityFallsBackToAuthOnReload) {
  loadConfig(fileConfig("logger.facility.*: local3\n"));
  LoggerPtr l = vorn::GetLogger("base.bind.ad");
  EXPECT_EQ(LOG_LOCAL3, l->effectiveFacility());
  // The new configuration has no facility at all. The handle from before must give the built-in
  // value and not the local3 it resolved earlier.
  loadConfig(fileConfig());
  EXPECT_EQ(LOG_AUTH, l->effectiveFacility());
}

TEST_F(LogLevelTest, BadFacilitiesWarn) {
  loadConfig(fileConfig("logger.facility.*: bogus\nlogger.facility.: local1\n"));
  std::vector<std::string> bodies = logBodies();
  // The star key is handled twice, once as the setting for the root and once as an ordinary logger
  // name, so its bad value gives two different warnings. The first names the value used instead.
  EXPECT_TRUE(contains(bodies, "WARN  com.olvanti.logger Illegal value facility name: 'bogus' for "
                               "'logger.facility.*'. Using 'auth'."))
      << joined(bodies);
  EXPECT_TRUE(contains(bodies, "WARN  com.olvanti.logger Illegal facility name: 'logger.facility.'"));
  EXPECT_TRUE(contains(bodies, "WARN  com.olvanti.logger Illegal log facility. Property: 'logger.facility.*', "
                               "value: 'bogus'"));
  EXPECT_EQ(LOG_AUTH, Logger::GetGlobalLogger("")->m_facility);
}

TEST_F(LogLevelTest, ShowMoreForAllAndOffForABranch) {
  // The last key has an empty name after the dot and is there to cause a warning, which is the
  // first of the three lines checked below.
  loadConfig(fileConfig("logger.showmore: 7\nlogger.showmore.base: 0\nlogger.showmore.: 1\n"));
  // Has to stay directly above the log call: the expected line number is that of the next source
  // line.
  int line = __LINE__ + 1;
  VORN_LOG(vorn::GetLogger("net.dns"), Logger::INFO, "shown");
  VORN_LOG(vorn::GetLogger("base.bind"), Logger::INFO, "plain");

  std::vector<std::string> bodies = logBodies();
  ASSERT_EQ(3u, bodies.size()) << joined(bodies);
  // The root flags are already 7 when the bad key is reported.
  EXPECT_EQ(0u, bodies[0].find("WARN  com.olvanti.logger \"log.cpp:")) << bodies[0];
  // The line number inside log.cpp lies between the two checked pieces and is left open, so edits
  // there do not break the test.
  EXPECT_NE(std::string::npos,
            bodies[0].find(":reconfigureShowMore()\" Illegal log name: 'logger.showmore.'"))
      << bodies[0];
  // GoogleTest puts the code of a test in a method called TestBody, which is the function name the
  // macro picks up.
  EXPECT_EQ("INFO  net.dns \"log_test.cpp:" + std::to_string(line) + ":TestBody()\" shown", bodies[1]);
  EXPECT_EQ("INFO  base.bind plain", bodies[2]);
}

TEST_F(LogLevelTest, ShowMoreMinusOneMeansNone) {
  loadConfig(fileConfig("logger.showmore: -1\n"));
  // Read as bits, -1 would have all flags set; it is stored as 0 instead.
  EXPECT_EQ(0, Logger::GetGlobalLogger("")->m_showMore);
}

TEST_F(LogLevelTest, IgnoredPrograms) {
  // The names are separated by blanks and compared whole and by case: "tolve" is only the start of
  // an entry, and "TOLVEK" differs in case.
  loadConfig(fileConfig("logger.program.ignore: tolvek wardle\n"));
  EXPECT_TRUE(Logger::IsProgramIgnored("tolvek"));
  EXPECT_TRUE(Logger::IsProgramIgnored("wardle"));
  EXPECT_FALSE(Logger::IsProgramIgnored("tolve"));
  EXPECT_FALSE(Logger::IsProgramIgnored("TOLVEK"));
}

TEST(LogNames, LevelAndFacilityNames) {
  // An empty name counts as INFO, while an unknown one gives -1, so a caller can tell a missing
  // level from a wrong one.
  EXPECT_EQ(Logger::INFO, vorn::levelFromName(""));
  EXPECT_EQ(Logger::DIAG, vorn::levelFromName("diag"));
  EXPECT_EQ(Logger::DISABLED, vorn::levelFromName("Disabled"));
  EXPECT_EQ(-1, vorn::levelFromName("NONE"));
  EXPECT_EQ(LOG_LOCAL7, vorn::facilityFromName("LOCAL7"));
  EXPECT_EQ(LOG_AUTHPRIV, vorn::facilityFromName("authpriv"));
  EXPECT_EQ(-1, vorn::facilityFromName("local8"));
  // A number outside the levels gives an empty string and not a null pointer.
  EXPECT_STREQ("", vorn::levelName(8));
  EXPECT_STREQ("FATAL", vorn::levelName(Logger::FATAL));
}

TEST(LogTables, ThreadPrivateTableHandsOutTheSameLoggers) {
  LoggerPtr global = Logger::GetGlobalLogger("util.thread.private");
  Thread alive;  // a Thread object switches lookups to the thread's own table
  LoggerPtr first = Logger::GetThreadPrivateLogger("util.thread.private");
  LoggerPtr later = Logger::GetThreadPrivateLogger("util.thread.later");
  // The thread's own table takes an existing logger from the process-wide table instead of making
  // a second one.
  EXPECT_EQ(global, first);
  // A name first looked up through the thread's table is entered in the process-wide table as
  // well, so other threads get the same logger.
  EXPECT_EQ(Logger::GetGlobalLogger("util.thread.later"), later);
  EXPECT_EQ(later, Logger::GetThreadPrivateLogger("util.thread.later"));
}

// Threads that look up the same new names at once share one logger per name,
// each under the one parent of that name; the table loses none of them (the
// leak check at exit would report a lost entry).
TEST(LogTables, SameNewNamesFromManyThreadsAtOnceGiveOneLoggerEach) {
  Thread alive;  // locking is on while a Thread object exists
  // The 150 names fall into ten branches, b0 to b9, with fifteen names each, so threads compete
  // for the parents as well as for the loggers.
  const int threads = 6, names = 150;
  // Sized for all threads before any starts. Each thread appends to its own inner vector, so the
  // results need no lock.
  std::vector<std::vector<LoggerPtr>> seen(threads);
  std::atomic<int> ready{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, &seen, &ready] {
      // Each thread reports in and waits for the others, so that they all reach the first lookups
      // together instead of one finishing before the next begins.
      ++ready;
      while (ready.load() < threads) std::this_thread::yield();
      // Half the threads go up the list, half down, so they also meet in the middle.
      for (int n = 0; n < names; ++n) {
        // Even threads count up and odd ones down: at n = 0 thread 0 asks for name 0 and thread 1
        // for name 149.
        const int i = t % 2 == 0 ? n : names - 1 - n;
        seen[t].push_back(Logger::GetGlobalLogger("mt.table.b" + std::to_string(i % 10) + ".n" + std::to_string(i)));
      }
    });
  }
  // The results may be read only after the join, which also makes the writes of each thread
  // visible here.
  for (std::thread& w : workers) w.join();

  for (int i = 0; i < names; ++i) {
    const std::string branch = "mt.table.b" + std::to_string(i % 10);
    const std::string name = branch + ".n" + std::to_string(i);
    LoggerPtr logger = Logger::GetGlobalLogger(name);
    ASSERT_TRUE(logger);
    EXPECT_EQ(name, logger->fullName());
    // A second copy of a branch, made by a thread that lost the race, would show up here as a
    // parent other than the one in the table.
    EXPECT_EQ(Logger::GetGlobalLogger(branch), logger->parent()) << name;
    for (int t = 0; t < threads; ++t) {
      // Turns the name back into the position at which this thread asked for it: an odd thread saw
      // name 149 at 0.
      const int n = t % 2 == 0 ? i : names - 1 - i;
      EXPECT_EQ(logger, seen[t][n]) << name << " as thread " << t << " saw it";
    }
  }
}

TEST_F(LogLineTest, ConcurrentWritersKeepLinesWhole) {
  // A cache of seven lines makes the threads share one buffer. The 1200 lines leave a remainder of
  // three, so some are still cached when the writers finish.
  loadConfig(std::string("logger.destination: ") + log_testing::TEST_LOG + "\nlogger.file.flush.frequency: 7\n");
  Thread alive;  // locking is on while a Thread object exists
  const int threads = 4, lines = 300;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t] {
      Logger::SetThreadTag(("t" + std::to_string(t)).c_str());
      LoggerPtr l = vorn::GetLogger("mt.worker" + std::to_string(t));
      // The 40 letters differ by thread, 'a' for thread 0 up to 'd' for thread 3, so a line mixed
      // from two writers would not match.
      for (int i = 0; i < lines; ++i) VORN_LOG(l, Logger::INFO, "line %d %s", i, std::string(40, 'a' + t).c_str());
    });
  }
  for (std::thread& w : workers) w.join();
  // Must come after the join and before reading, or the lines still in the cache would be missing
  // from the count.
  loadConfig(log_testing::fileConfig());  // closing the file writes out the cache

  std::vector<std::string> bodies = logBodies();
  ASSERT_EQ(static_cast<size_t>(threads * lines), bodies.size());
  std::map<int, int> next;
  for (const std::string& b : bodies) {
    int t = -1, i = -1;
    // The "%*d" skips the number in the logger name without counting it, so two results mean that
    // both the tag and the line number were read.
    ASSERT_EQ(2, std::sscanf(b.c_str(), "INFO  <t%d> mt.worker%*d line %d", &t, &i)) << b;
    // The value is used to build the expected letter and as a key, so it has to be in range first.
    ASSERT_TRUE(t >= 0 && t < threads) << b;
    EXPECT_EQ("INFO  <t" + std::to_string(t) + "> mt.worker" + std::to_string(t) + " line " + std::to_string(i) + " " +
                  std::string(40, 'a' + t),
              b);
    // A new map entry starts at 0, so each thread's lines must run 0, 1, 2 and so on without gaps.
    // Lines of different threads may come in any order.
    EXPECT_EQ(next[t]++, i) << "lines of one thread keep their order";
  }
}

TEST(LogTables, NoLoggerAfterShutdown) {
  // Taken before the shutdown, this handle keeps its logger alive when the table lets go of it.
  LoggerPtr kept = vorn::GetLogger("kept");
  ASSERT_TRUE(kept);
  Logger::Shutdown();
  EXPECT_FALSE(Logger::GetGlobalLogger("kept"));
  // Even the root is no longer handed out, so code that logs late has to expect an empty pointer.
  EXPECT_FALSE(Logger::GetGlobalLogger(""));
  EXPECT_FALSE(vorn::GetLogger("other"));
  // With the table gone, a kept logger still answers with the built-in level instead of failing.
  EXPECT_EQ(Logger::INFO, kept->effectiveLevel());
}

// A thread's own table answers without the process-wide one: after shutdown
// it still hands out the loggers the thread looked up before.
TEST(LogTables, ThreadPrivateTableOutlivesShutdown) {
  Thread alive;  // a Thread object switches lookups to the thread's own table
  // This lookup puts the logger into the thread's table; without it the lookup after the shutdown
  // would find nothing.
  LoggerPtr first = Logger::GetThreadPrivateLogger("util.thread.private");
  ASSERT_TRUE(first);
  Logger::Shutdown();
  EXPECT_FALSE(Logger::GetGlobalLogger("util.thread.private"));
  EXPECT_EQ(first, Logger::GetThreadPrivateLogger("util.thread.private"));
  // This name was not looked up before, so the thread's table has to ask the process-wide one,
  // which no longer has anything to give.
  EXPECT_FALSE(Logger::GetThreadPrivateLogger("util.thread.never"));
}

}  // namespace
