// The embedded check scripts: writing them into the run directory, running
// one and turning its one-letter line protocol into check records.
#ifndef CLI_TOLVEK_INCLUDE_SCRIPTRUNNER_H_
#define CLI_TOLVEK_INCLUDE_SCRIPTRUNNER_H_

#include <cstddef>
#include <memory>
#include <string>

#include "cli/tolvek/include/checktest.h"

// One script the program carries: its file name and its text.
struct PayloadScript {
  const char* name;
  const char* text;
};
// The seven scripts in the order they are written (generated at build time).
extern const PayloadScript PAYLOAD_SCRIPTS[];
extern const size_t PAYLOAD_SCRIPT_COUNT;

// Writes the seven scripts into directory (which ends in "/"), each created
// exclusively with mode 0755 after removing what stood at its name. Throws
// vorn::IOException "Cannot create file <path>: <error text>".
void makePayloadFiles(const std::string& directory);

// Runs one script (without a shell: its output to a pipe, its standard error
// to gStderrFile) and turns its lines into check records.
void runScript(const std::string& path);

// Copies up to count bytes of the file to standard error, every byte that is
// neither printable nor white space as a backslash and two hex digits.
void dumpStderrFile(const std::string& path, size_t count);

// The interpreter of the protocol lines of one script run: owns the check
// that the lines opened last and closes it at the latest when destroyed.
class ScriptLineHandler {
 public:
  ScriptLineHandler() = default;
  ~ScriptLineHandler();
  ScriptLineHandler(const ScriptLineHandler&) = delete;
  ScriptLineHandler& operator=(const ScriptLineHandler&) = delete;

  // Feeds output bytes: carriage returns are dropped, a newline ends a line;
  // a last line without newline stays pending and is never handled.
  void feed(const char* bytes, size_t count);
  // One complete line (without its newline).
  void handleLine(const std::string& line);
  // Closes the open check, if any.
  void closeOpen();
  bool hasOpen() const { return static_cast<bool>(m_open); }

 private:
  std::unique_ptr<Test> m_open;
  std::string m_pending;
};

#endif  // CLI_TOLVEK_INCLUDE_SCRIPTRUNNER_H_
