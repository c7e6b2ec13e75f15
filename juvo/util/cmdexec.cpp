// Command execution: argument vectors, CmdExec over the spawn operation and
// the dynamic DNS update start.
#include "juvo/util/include/cmdexec.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace {

const char* const LOGGER_NAME = "util.cmdexec";
const char* const DEV_NULL = "/dev/null";

const char* const DDNS_DEFAULT_COMMAND = "/usr/sbin/feddick -U -m";

int openWriteOnly(const char* path, int extraFlags) {
  return ::open(path, O_WRONLY | O_CLOEXEC | extraFlags, 0600);
}

int dupOrNone(int fd) { return fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1; }

}  // namespace

namespace vorn {

ArgV::ArgV(const std::string& commandLine) : m_argv(nullptr) {
  tokenize(commandLine, " ", m_args);
  m_argv = static_cast<char**>(std::calloc(m_args.size() + 1, sizeof(char*)));
  if (m_argv == nullptr) return;
  size_t i = 0;
  for (std::string& word : m_args) m_argv[i++] = &word[0];
}

ArgV::~ArgV() { std::free(m_argv); }

const char* ArgV::program() const {
  if (m_argv == nullptr || m_argv[0] == nullptr) return "";
  return m_argv[0];
}

std::string checkFileSecurity(const std::string& path, bool requireExecutable, bool requireRootOwned,
                              bool followSymlink) {
  return DoFileSecChk(path, requireExecutable, requireRootOwned, followSymlink);
}

std::string checkWorldWritable(const std::string& path) { return DoWorldWritableCheck(path); }

}  // namespace vorn

int CmdExec(const std::string& commandLine, const std::string& outputFile, bool wait, int timeout, char** envp,
            bool inheritStdin) {
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  vorn::ArgV args(commandLine);
  const char* program = args.program();

  int result = -1;
  int savedErrno = 0;
  {
    vorn::FdHolder in(inheritStdin ? dupOrNone(0) : ::open(DEV_NULL, O_RDONLY | O_CLOEXEC));
    // Without an output file the child writes into the void, never into
    // whatever the caller's descriptor 0 happens to be.
    vorn::FdHolder out(openWriteOnly(outputFile.empty() ? DEV_NULL : outputFile.c_str(),
                                 outputFile.empty() ? 0 : O_CREAT | O_APPEND));
    vorn::FdHolder err(dupOrNone(out.get()));
    int fds[3] = {in.get(), out.get(), err.get()};

    if (args.argv() == nullptr || program[0] == '\0') {
      savedErrno = args.argv() == nullptr ? ENOMEM : ENOENT;
    } else {
      errno = 0;
      result = SpawnProcessWithEnv(wait ? 0 : 1, 3, fds, program, args.argv(), timeout, false, envp != nullptr,
                                   nullptr, envp);
      savedErrno = errno;
    }
  }

  if (result == -1) {
    if (savedErrno == ETIMEDOUT) {
      VORN_LOG(logger, vorn::Logger::ERROR, "Timeout waiting for %s to complete", program);
    } else {
      char reason[1024];  // strerror is not safe while other threads run commands
      ErrnoTextBuffer(savedErrno, reason, sizeof reason);
      VORN_LOG(logger, vorn::Logger::ERROR, "Cannot execute %s: %s", program, reason);
    }
  } else if (wait && result != 0) {
    const int signal = result & 0x7f;
    if (signal >= 1 && signal <= 126) {
      VORN_LOG(logger, vorn::Logger::ERROR, "'%s' terminated by signal %d", program, signal);
    } else {
      VORN_LOG(logger, vorn::Logger::DEBUG, "'%s' exited with status %d", program, (result >> 8) & 0xff);
    }
  }
  errno = savedErrno;
  return result;
}

int DynamicDnsUpdate() {
  vorn::Properties& props = *vorn::Props();
  if (!props.getBool(vorn::PN::FEDDICK_ENABLED, false)) return 0;

  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  std::string command = props.getProperty(vorn::PN::FEDDICK_CMD, DDNS_DEFAULT_COMMAND);
  const std::string outputFile = props.getProperty(vorn::PN::FEDDICK_ERROR_FILE, "");

  // The tool runs as root: it must be a file only the system accounts can
  // have put there. The checked path replaces the first word, so the program
  // that runs is the one that was checked.
  std::list<std::string> words;
  vorn::tokenize(command, " ", words);
  const std::string configured = words.empty() ? std::string() : words.front();
  const std::string trusted = vorn::checkFileSecurity(configured, true, true, true);
  if (trusted.empty() || trusted.find(' ') != std::string::npos) {
    VORN_LOG(logger, vorn::Logger::ERROR, "Dynamic DNS: '%s' failed the file security check, not executed",
             configured.c_str());
    errno = EACCES;
    return -1;
  }
  if (trusted != configured) {
    words.front() = trusted;
    command.clear();
    for (const std::string& word : words) command += (command.empty() ? "" : " ") + word;
  }

  VORN_LOG(logger, vorn::Logger::DEBUG, "Dynamic DNS: Executing %s", command.c_str());
  int result = CmdExec(command, outputFile, false, 0, nullptr, false);
  VORN_LOG(logger, vorn::Logger::DEBUG, "Dynamic DNS Command '%s' returns: %d", command.c_str(), result);
  return result;
}
