// A private rsyslogd for the tests of lines that go to the system log: it
// listens on a /dev/log of the test's own (an overlay over /dev inside the
// test's mount namespace) and writes every message it receives to a file.
#ifndef TESTS_SUPPORT_SYSLOG_TESTING_H_
#define TESTS_SUPPORT_SYSLOG_TESTING_H_

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/mount.h>
#include <vector>

#include "support/log_testing.h"
#include "support/testenv.h"

namespace syslog_testing {

inline bool haveRsyslogd() {
  return vorn_test::runCommand("command -v rsyslogd >/dev/null || test -x /usr/sbin/rsyslogd") == 0;
}

// One rsyslogd, stopped (and its /dev overlay undone) by stop() or when the
// peer goes. Its messages are written to DIR/messages, one a line, as
// facility|severity|tag|message.
class RsyslogPeer {
 public:
  RsyslogPeer() = default;
  ~RsyslogPeer() { stop(); }
  RsyslogPeer(const RsyslogPeer&) = delete;
  RsyslogPeer& operator=(const RsyslogPeer&) = delete;

  // Starts the daemon with its scratch files in dir (which must exist) and
  // waits until it listens. False, with the starter's output in *out, when
  // it did not start.
  bool start(const std::string& dir, std::string* out) {
    m_dir = dir;
    *out = vorn_test::commandOutput(std::string(JUVO_TEST_SOURCE_DIR) + "/peers/start-rsyslog.sh " + dir);
    m_pid = std::atoi(out->c_str());
    return m_pid > 0;
  }

  // Ends the daemon, waits until it is gone and removes the overlay over
  // /dev with the tmpfs below it. Nothing when it is not running.
  void stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    // The daemon is not our child: wait for it to be gone.
    for (int i = 0; i < 1000 && ::kill(m_pid, 0) == 0; ++i) {
      struct timespec pause = {0, 10 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
    ::umount2("/dev", MNT_DETACH);
    ::umount2((m_dir + "/dev-overlay").c_str(), MNT_DETACH);
    m_pid = 0;
  }

  // The messages the daemon wrote that contain marker, once there are count
  // of them (or after ten seconds, whatever has arrived).
  std::vector<std::string> messages(const std::string& marker, size_t count) const {
    std::vector<std::string> found;
    for (int i = 0; i < 1000; ++i) {
      found.clear();
      for (const std::string& line : log_testing::fileLines(m_dir + "/messages"))
        if (line.find(marker) != std::string::npos) found.push_back(line);
      if (found.size() >= count) break;
      struct timespec pause = {0, 10 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
    return found;
  }

 private:
  std::string m_dir;  // the scratch directory given to start
  int m_pid = 0;      // the daemon's process id; 0 when none runs
};

}  // namespace syslog_testing

#endif  // TESTS_SUPPORT_SYSLOG_TESTING_H_
