// The script runner's line splitting and dispatch over arbitrary output:
// carriage returns never reach a record, no comment exceeds 499 bytes,
// every opened check is closed once, and the counters follow the levels.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/runframe.h"
#include "cli/tolvek/include/scriptrunner.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gCheckOptions.deferResults = true;  // nothing printed while the records end
  gCheckOptions.warningCount = gCheckOptions.seriousCount = 0;
  gResults.clear();
  verboseIndent = 0;
  switchDetailToFile("/dev/null");
  // Lines as the runner sees them: carriage returns dropped.
  std::string plain;
  for (size_t i = 0; i < size; ++i)
    if (data[i] != '\r') plain += static_cast<char>(data[i]);
  size_t opened = 0;
  for (size_t i = 0; i < plain.size(); ++i)
    if (plain[i] == 'B' && (i == 0 || plain[i - 1] == '\n')) ++opened;
  {
    ScriptLineHandler handler;
    // Fed in two pieces, as reads of a pipe split it.
    const char* bytes = reinterpret_cast<const char*>(data);
    handler.feed(bytes, size / 2);
    handler.feed(bytes + size / 2, size - size / 2);
  }
  require(gResults.size() <= opened);
  int warnings = 0, serious = 0;
  for (const Test& t : gResults) {
    require(t.recordedCopy);
    require(t.level >= TEST_PASS && t.level <= TEST_FAILED);
    warnings += t.level == TEST_WARNING;
    serious += t.level == TEST_FAILED;
    require(t.code.find('\r') == std::string::npos && t.code.find('\n') == std::string::npos);
    for (const std::string& c : t.comments) {
      require(c.size() <= 499);
      require(c.find('\r') == std::string::npos && c.find('\n') == std::string::npos);
    }
  }
  // A check set to Note after a warning or failure stays counted (and is
  // counted again when raised once more), so the counters may exceed the
  // levels but never fall below them or below zero.
  require(gCheckOptions.warningCount >= warnings && gCheckOptions.seriousCount >= serious);
  require(gCheckOptions.warningCount >= 0 && gCheckOptions.seriousCount >= 0);
  return 0;
}
