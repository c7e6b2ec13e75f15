// The check records of the diagnostic program: one Test per check, printed
// as it starts and ends and kept for the reports; the warning and
// serious-issue counting, the progress spinner, the verbose indent and the
// small text and time helpers the checks share.
#ifndef CLI_TOLVEK_INCLUDE_CHECKTEST_H_
#define CLI_TOLVEK_INCLUDE_CHECKTEST_H_

#include <csignal>
#include <ctime>
#include <list>
#include <string>

// The result levels and the words printed for them.
enum TestLevel {
  TEST_PASS = 0,     // "Pass"
  TEST_NOTE = 1,     // "Note"
  TEST_WARNING = 2,  // "Warning", counted in warningCount
  TEST_FAILED = 3,   // "Failed", counted in seriousCount
};

// One check. Creating it writes its header (unless results are deferred);
// destroying the live record keeps a copy in gResults and prints the verdict
// and the comments.
class Test {
 public:
  Test(const std::string& code, const std::string& description);
  Test(const Test& other);  // a recorded copy
  Test& operator=(const Test&) = delete;
  virtual ~Test();

  // Level 3; a warning is uncounted, the serious count rises unless already Failed.
  void setFatal();
  // Level 2 unless Failed; the warning count rises unless already Warning.
  void setWarning();
  // Level 1; the counters are not touched.
  void setNote();

  std::list<std::string> comments;
  int level = TEST_PASS;
  std::string code;
  std::string description;
  bool recordedCopy = false;
};

// Every finished check, in the order the checks ended.
extern std::list<Test> gResults;
// The indent of the verbose lines, in blanks.
extern int verboseIndent;
extern bool spinnerEnabled;  // not verbose, stdout a terminal, no XML on stdout
extern bool spinnerShown;    // a spinner character stands behind the current header
extern bool spinnerActive;   // a check opened by a script is running

// printf-style into a 500-byte buffer (cut to 499 characters), appended.
void addComment(Test& test, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A text appended as it stands, cut to 499 characters.
void addCommentText(Test& test, const std::string& text);

// The word of a level ("Pass", "Note", "Warning", "Failed").
const char* levelWord(int level);
// The header: code in 8 columns, " : ", description in 60, ": ".
std::string headerText(const std::string& code, const std::string& description);
// Optionally the header, then the word, the comments and an empty line after
// them; flushed.
void printResult(const Test& test, bool withHeader);
// The XML report when asked for, then the deferred results.
void outputResults();
// With -r and a configuration that does not let the resolver ask caching
// servers: a warning on test and the setting switched on in memory.
void applyRecursiveOverride(Test& test);

// Draws the next spinner character (after a backspace when one is shown).
void spinnerTick();
// The SIGALRM handler: only marks a tick due; the script runner draws it.
void onAlarm(int signal);
// Draws the spinner when onAlarm marked a tick and a script check runs.
void drawDueSpinnerTick();

// verboseIndent blanks.
std::string indentString();
// Restores verboseIndent when the scope ends; raises it by step.
class IndentGuard {
 public:
  explicit IndentGuard(int step = 0);
  ~IndentGuard();
  IndentGuard(const IndentGuard&) = delete;
  IndentGuard& operator=(const IndentGuard&) = delete;

 private:
  int m_saved;
};

// Local time with "%a %b, %d %T %Z".
std::string formatTime(time_t seconds);
// The time of day in seconds with microseconds.
double nowSeconds();

#endif  // CLI_TOLVEK_INCLUDE_CHECKTEST_H_
