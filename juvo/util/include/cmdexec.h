// Command execution: the one routine through which the system starts outside
// programs (with chosen standard descriptors, an environment and a time-out)
// and the start of the dynamic DNS update tool. The whole-file gzip copies
// (GzipFile, GunzipFile) are declared with the file utilities.
#ifndef JUVO_UTIL_INCLUDE_CMDEXEC_H_
#define JUVO_UTIL_INCLUDE_CMDEXEC_H_

#include <list>
#include <string>

#include "juvo/util/include/file_util.h"  // GzipFile and GunzipFile, the gzip copies

namespace vorn {

// The argument vector of one command line, ready for exec. The words are the
// runs of characters between blanks (0x20 only: tabs, quotes and backslashes
// have no meaning and stay inside words, so no word can hold a blank).
class ArgV {
 public:
  explicit ArgV(const std::string& commandLine);
  virtual ~ArgV();

  // The first word, the program path as given (never looked up in PATH);
  // the empty string when the line holds no word.
  const char* program() const;

  // n + 1 slots for n words, the last one NULL; valid while *this lives.
  // Null only when the slots could not be allocated.
  char** argv() const { return m_argv; }

 private:
  ArgV(const ArgV&) = delete;
  ArgV& operator=(const ArgV&) = delete;

  char** m_argv;                  // points into m_args; owned, released with free
  std::list<std::string> m_args;  // the words; list nodes never move, so m_argv stays valid
};

// The file trust check of a configured program (DoFileSecChk): the path to
// run, or the empty string when the file must not be trusted.
std::string checkFileSecurity(const std::string& path, bool requireExecutable, bool requireRootOwned,
                              bool followSymlink);

// DoWorldWritableCheck: the resolved path when no directory on it is
// world-writable, else the empty string.
std::string checkWorldWritable(const std::string& path);

}  // namespace vorn

// Runs the program named by the first word of commandLine with the other
// words as its arguments. Standard input is a dup of the caller's descriptor
// 0 with inheritStdin, else "/dev/null". Standard output and error both go to
// outputFile (opened O_WRONLY|O_CREAT|O_APPEND, mode 0600 when created), or
// to "/dev/null" when outputFile is empty; when the chosen file cannot be
// opened the child runs with them closed. envp, when not NULL, is the
// child's whole environment; NULL keeps the caller's.
// With wait: the wait status as waitpid reports it, or -1 with errno when the
// program did not start or did not end within about timeout + 0.5 seconds
// (ETIMEDOUT; the child then keeps running and is reaped later by
// ReapChildren). timeout -1 waits without limit. Without wait: the child's
// process id, or -1 with errno. Failures and abnormal ends are logged on
// "util.cmdexec".
int CmdExec(const std::string& commandLine, const std::string& outputFile, bool wait, int timeout, char** envp,
            bool inheritStdin);

// Starts the configured dynamic DNS update command when
// "kelvard.dynamic.dns.enabled" is on, without waiting for it: 0 when the
// feature is off, the process id, or -1 when the program failed the file
// trust check (it must be an absolute path to a root-owned executable that
// neither group nor others can write, below no world-writable directory) or
// did not start.
int DynamicDnsUpdate();

#endif  // JUVO_UTIL_INCLUDE_CMDEXEC_H_
