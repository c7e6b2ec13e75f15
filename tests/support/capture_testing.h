// A tcpdump capture on the loopback interface of the test's namespace, for
// proving what crossed the wire during a call: the bytes seen (is a marker
// text in clear?) and the number of TCP data packets (was the directory
// asked at all?).
//
//   capture_testing::Capture c(dir, "tcp port 389 or tcp port 3268");
//   ASSERT_TRUE(c.ok()) << c.reason();
//   ... the call ...
//   EXPECT_EQ(0u, c.stop());  // no data packet
#ifndef TESTS_SUPPORT_CAPTURE_TESTING_H_
#define TESTS_SUPPORT_CAPTURE_TESTING_H_

#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/testenv.h"

namespace capture_testing {

// tcpdump can be run.
inline bool available() { return ::access("/usr/bin/tcpdump", X_OK) == 0; }

class Capture {
 public:
  // Starts tcpdump on lo with the pcap filter (ports); files live under
  // prefix (a path the test owns). dataOnly keeps packets carrying TCP
  // payload only (no handshakes, acknowledgements or closes).
  Capture(const std::string& prefix, const std::string& filter, bool dataOnly = true)
      : m_capture(prefix + "-capture.pcap"), m_log(prefix + "-tcpdump.log"), m_pidFile(prefix + "-tcpdump.pid") {
    if (!available()) {
      m_reason = "tcpdump is not installed";
      return;
    }
    std::string f = "(" + filter + ")";
    if (dataOnly) f += " and (((ip[2:2] - ((ip[0]&0xf)<<2)) - ((tcp[12]&0xf0)>>2)) != 0)";
    vorn_test::runCommand("rm -f " + m_capture + " " + m_log + " " + m_pidFile);
    vorn_test::runCommand("tcpdump -i lo --immediate-mode -U -w " + m_capture + " '" + f + "' >" + m_log + " 2>&1 & echo $! >" +
                          m_pidFile);
    if (!vorn_test::spinUntil([&] { return vorn_test::readFile(m_log).find("listening") != std::string::npos; })) {
      m_reason = "tcpdump did not start: " + vorn_test::readFile(m_log);
      return;
    }
    m_pid = std::atoi(vorn_test::readFile(m_pidFile).c_str());
    m_ok = m_pid > 0;
    if (!m_ok) m_reason = "no tcpdump pid";
  }
  ~Capture() {
    stop();
    vorn_test::runCommand("rm -f " + m_capture + " " + m_log + " " + m_pidFile);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  bool ok() const { return m_ok; }
  const std::string& reason() const { return m_reason; }

  // Stops the capture (once; tcpdump writes out what it holds) and returns
  // the number of packets captured.
  size_t stop() {
    if (m_pid > 0) {
      // Let packets in flight reach tcpdump before it stops.
      ::usleep(200 * 1000);
      ::kill(m_pid, SIGINT);
      vorn_test::spinUntil([&] { return !alive(m_pid); });
      m_pid = 0;
      m_bytes = vorn_test::readFile(m_capture);
    }
    return packets();
  }
  // stop() once the kernel's buffered packets have reached tcpdump: it hands
  // them on only after its buffer wait (one second), so a capture stopped
  // sooner would miss the packets of the last call.
  size_t settleAndStop() {
    ::usleep(1200 * 1000);
    return stop();
  }
  // The captured file's bytes (after stop).
  const std::string& bytes() const { return m_bytes; }
  // The packets of the captured file (after stop): the records after the
  // 24-byte pcap header.
  size_t packets() const {
    size_t n = 0;
    for (size_t at = 24; at + 16 <= m_bytes.size(); ++n) {
      uint32_t captured = 0;
      ::memcpy(&captured, m_bytes.data() + at + 8, 4);
      at += 16 + captured;
    }
    return n;
  }

 private:
  // The process runs (an exited child not yet reaped counts as gone).
  static bool alive(int pid) {
    const std::string stat = vorn_test::readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string::size_type close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
  }

  std::string m_capture, m_log, m_pidFile;
  std::string m_bytes;
  std::string m_reason;
  int m_pid = 0;
  bool m_ok = false;
};

}  // namespace capture_testing

#endif  // TESTS_SUPPORT_CAPTURE_TESTING_H_
