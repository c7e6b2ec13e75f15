// The runner of the embedded scripts and their line protocol.
#include "cli/tolvek/include/scriptrunner.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/runframe.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/osport.h"

namespace {

const size_t COMMENT_LIMIT = 499;
const long TICK_MICROSECONDS = 200000;  // the spinner turns every 0.2 s

// The 0.2 s SIGALRM timer of one script run; stopped, with the default
// action back, when the scope ends.
class AlarmTimer {
 public:
  AlarmTimer() {
    SetSignalHandler(SIGALRM, onAlarm);
    struct itimerval it;
    it.it_interval.tv_sec = 0;
    it.it_interval.tv_usec = TICK_MICROSECONDS;
    it.it_value = it.it_interval;
    ::setitimer(ITIMER_REAL, &it, nullptr);
  }
  ~AlarmTimer() {
    struct itimerval it;
    std::memset(&it, 0, sizeof it);
    ::setitimer(ITIMER_REAL, &it, nullptr);
    SetSignalHandler(SIGALRM, SIG_DFL);
  }
  AlarmTimer(const AlarmTimer&) = delete;
  AlarmTimer& operator=(const AlarmTimer&) = delete;
};

// Starts path with its standard output on the write end of a new pipe and
// its standard error on errFd; returns the child's pid (or -1) and the read
// end in readEnd.
pid_t startScript(const std::string& path, int errFd, vorn::FdHolder& readEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  vorn::FdHolder reader(fds[0]);
  vorn::FdHolder writer(fds[1]);
  int childFds[3] = {0, writer.get(), errFd};
  std::string arg0 = path;
  char* argv[] = {&arg0[0], nullptr};
  int pid = SpawnProcessTimed(1, 3, childFds, path.c_str(), argv, -1, false, false);
  if (pid > 0) readEnd = std::move(reader);
  return pid;
}

}  // namespace

void makePayloadFiles(const std::string& directory) {
  for (size_t i = 0; i < PAYLOAD_SCRIPT_COUNT; ++i) {
    const std::string path = directory + PAYLOAD_SCRIPTS[i].name;
    ::unlink(path.c_str());
    vorn::FdHolder fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0755));
    FILE* stream = fd.get() >= 0 ? ::fdopen(fd.get(), "w") : nullptr;
    if (stream == nullptr) {
      const int err = errno;
      VORN_THROW(vorn::IOException, err, "Cannot create file %s: %s", path.c_str(), ErrnoText(err).c_str());
    }
    fd.release();  // the stream owns the descriptor now
    const size_t length = std::strlen(PAYLOAD_SCRIPTS[i].text);
    const bool written = std::fwrite(PAYLOAD_SCRIPTS[i].text, 1, length, stream) == length;
    const int closed = std::fclose(stream);
    if (!written || closed != 0) {
      const int err = errno;
      VORN_THROW(vorn::IOException, err, "Cannot create file %s: %s", path.c_str(), ErrnoText(err).c_str());
    }
  }
}

void dumpStderrFile(const std::string& path, size_t count) {
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) {
    std::cerr << indentString() << "Problem accessing " << path << std::endl;
    return;
  }
  char c;
  for (size_t n = 0; n < count && in.get(c); ++n) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (std::isprint(b) || std::isspace(b)) {
      std::cerr << c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "\\%02x", b);
      std::cerr << hex;
    }
  }
  std::cerr.flush();
}

ScriptLineHandler::~ScriptLineHandler() { closeOpen(); }

void ScriptLineHandler::closeOpen() { m_open.reset(); }

void ScriptLineHandler::feed(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    if (c == '\r') continue;
    if (c != '\n') {
      m_pending += c;
      continue;
    }
    std::cout.flush();
    std::string line;
    line.swap(m_pending);
    if (!line.empty()) handleLine(line);
  }
}

void ScriptLineHandler::handleLine(const std::string& line) {
  if (line.empty()) return;
  const std::string rest = line.substr(1);
  switch (line[0]) {
    case 'B': {
      closeOpen();
      const size_t blank = rest.find(' ');
      const std::string code = blank == std::string::npos ? rest : rest.substr(0, blank);
      const std::string description = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
      m_open.reset(new Test(code, description));
      spinnerActive = true;
      break;
    }
    case 'C':
      if (m_open) m_open->comments.push_back(rest.substr(0, COMMENT_LIMIT));
      break;
    case 'E':
      spinnerActive = false;
      closeOpen();
      break;
    case 'F':
      if (m_open) m_open->setFatal();
      break;
    case 'W':
      if (m_open) m_open->setWarning();
      break;
    case 'N':
      if (m_open) m_open->setNote();
      break;
    case 'V':
      detailStream() << indentString() << rest << std::endl;
      break;
    case '+':
      verboseIndent += 4;
      break;
    case '-':
      verboseIndent -= 4;
      break;
    default:
      break;
  }
}

void runScript(const std::string& path) {
  IndentGuard indent(4);
  // The script's standard error starts empty on every run.
  vorn::FdHolder errFd(::open(gStderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (errFd.get() < 0) {
    std::cerr << "cannot create: " << gStderrFile << std::endl;
    return;
  }
  vorn::FdHolder reader;
  const pid_t pid = startScript(path, errFd.get(), reader);
  errFd.reset();
  if (pid <= 0) {
    const int err = errno;
    std::cerr << " Error running " << path << std::endl;
    errno = err;
    std::perror("eror is ");
    return;
  }

  ScriptLineHandler handler;
  int status = 0;
  {
    spinnerActive = false;
    AlarmTimer timer;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(reader.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) {
        drawDueSpinnerTick();
        continue;
      }
      if (n <= 0) break;
      handler.feed(buffer, static_cast<size_t>(n));
      drawDueSpinnerTick();
    }
    spinnerActive = false;
    reader.reset();
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  struct stat st;
  const bool hasStderr = ::stat(gStderrFile.c_str(), &st) == 0 && st.st_size > 0;
  if (hasStderr || exitCode != 0) {
    std::cerr << "\n******** Internal test failure in " << path << " ********" << std::endl;
    dumpStderrFile(gStderrFile, hasStderr ? static_cast<size_t>(st.st_size) : 0);
    std::cerr << "return code =" << exitCode << std::endl;
  }
  handler.closeOpen();
}
