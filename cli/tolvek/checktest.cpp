// Check records, the text results and the progress spinner.
#include "cli/tolvek/include/checktest.h"

#include <cstdarg>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

#include <sys/time.h>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/xmlreport.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"

std::list<Test> gResults;
int verboseIndent = 0;
bool spinnerEnabled = false;
bool spinnerShown = false;
bool spinnerActive = false;

namespace {

const size_t COMMENT_BUFFER = 500;  // a comment holds at most 499 characters
const char SPINNER_CHARS[8] = {'-', '\\', '|', '/', '-', '\\', '|', '/'};
int spinnerIndex = 0;
volatile sig_atomic_t tickDue = 0;

void writeHeader(const std::string& code, const std::string& description) {
  std::cout << headerText(code, description);
}

}  // namespace

Test::Test(const std::string& c, const std::string& d) : code(c), description(d) {
  if (!gCheckOptions.deferResults) {
    writeHeader(code, description);
    std::cout.flush();
  }
  spinnerShown = false;
  applyRecursiveOverride(*this);
}

Test::Test(const Test& other)
    : comments(other.comments), level(other.level), code(other.code), description(other.description),
      recordedCopy(true) {}

Test::~Test() {
  if (recordedCopy) return;
  gResults.push_back(*this);
  if (!gCheckOptions.deferResults) {
    if (spinnerShown) std::cout << '\b';
    printResult(*this, false);
  }
}

void Test::setFatal() {
  if (level == TEST_WARNING) --gCheckOptions.warningCount;
  if (level != TEST_FAILED) ++gCheckOptions.seriousCount;
  level = TEST_FAILED;
}

void Test::setWarning() {
  if (level == TEST_FAILED) return;
  if (level != TEST_WARNING) ++gCheckOptions.warningCount;
  level = TEST_WARNING;
}

void Test::setNote() { level = TEST_NOTE; }

void addComment(Test& test, const char* format, ...) {
  char buffer[COMMENT_BUFFER];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  test.comments.push_back(buffer);
}

void addCommentText(Test& test, const std::string& text) {
  test.comments.push_back(text.substr(0, COMMENT_BUFFER - 1));
}

const char* levelWord(int level) {
  switch (level) {
    case TEST_PASS:
      return "Pass";
    case TEST_NOTE:
      return "Note";
    case TEST_WARNING:
      return "Warning";
    case TEST_FAILED:
      return "Failed";
    default:
      return "";
  }
}

std::string headerText(const std::string& code, const std::string& description) {
  std::ostringstream out;
  out << std::left << std::setw(8) << code << " : " << std::setw(60) << description << ": ";
  return out.str();
}

void printResult(const Test& test, bool withHeader) {
  if (withHeader) writeHeader(test.code, test.description);
  std::cout << levelWord(test.level) << '\n';
  for (const std::string& comment : test.comments) std::cout << "         : " << comment << '\n';
  if (!test.comments.empty()) std::cout << '\n';
  std::cout.flush();
}

void outputResults() {
  const CheckOptions& o = gCheckOptions;
  if (!o.xmlFile.empty()) writeXmlFile(o.xmlFile);
  if (o.xmlFile != "-" && o.deferResults)
    for (const Test& t : gResults) printResult(t, true);
}

void applyRecursiveOverride(Test& test) {
  if (!gCheckOptions.recursive) return;
  vorn::Properties* props = vorn::Props(false, false);
  if (props->getBool(vorn::PN::DNS_USE_CACHINGSERVER, false)) return;
  test.setWarning();
  addComment(test, "Option \"--recursive\" is specified, which conflicts with");
  addComment(test, "the configuration %s", vorn::PN::DNS_USE_CACHINGSERVER.c_str());
  addComment(test, "in morvex.conf. This option will override the configuration.");
  props->setProperty(vorn::PN::DNS_USE_CACHINGSERVER, "true");
}

void spinnerTick() {
  if (!spinnerEnabled) return;
  if (spinnerShown) std::cout << '\b';
  std::cout << SPINNER_CHARS[spinnerIndex];
  std::cout.flush();
  spinnerIndex = (spinnerIndex + 1) % 8;
  spinnerShown = true;
}

void onAlarm(int) { tickDue = 1; }

void drawDueSpinnerTick() {
  if (!tickDue) return;
  tickDue = 0;
  if (spinnerActive) spinnerTick();
}

std::string indentString() { return std::string(verboseIndent > 0 ? verboseIndent : 0, ' '); }

IndentGuard::IndentGuard(int step) : m_saved(verboseIndent) { verboseIndent += step; }
IndentGuard::~IndentGuard() { verboseIndent = m_saved; }

std::string formatTime(time_t seconds) {
  struct tm local;
  char buffer[39];
  if (::localtime_r(&seconds, &local) == nullptr) return std::string();
  size_t n = std::strftime(buffer, sizeof buffer, "%a %b, %d %T %Z", &local);
  return std::string(buffer, n);
}

double nowSeconds() {
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}
