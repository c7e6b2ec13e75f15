// Records per second through evquill's record step (read from a pipe, header
// check, forward) into the stand-in collector, beside a plain read-and-write
// copy of the same records into the same collector in the same run. Prints
// both rates and their ratio. Run by hand: evquill_bench [records]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "evquill/include/evquill.h"

namespace {

std::string g_socket;  // the stand-in's socket in the scratch directory

// Used by both sides: plainCopy calls it directly and throughEvquill hands it over as the
// connector, so both reach the same socket.
int connectStandin() {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the copy stops one byte short, so the path stays terminated; a
  // longer path would be cut.
  std::strncpy(address.sun_path, g_socket.c_str(), sizeof(address.sun_path) - 1);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return EVQUILL_CONNECT_FAILED;
}

// Records of real audit texts, alternating a login line and a full data area.
std::string records(int count) {
  const std::string login =
      "audit(1700000000.123:456): pid=4242 uid=0 auid=1000 ses=3 msg='op=login acct=\"alice\" "
      "exe=\"/usr/sbin/sshd\" hostname=? addr=127.0.0.1 terminal=ssh res=success'";
  std::string out;
  out.reserve(static_cast<size_t>(count) * EVQUILL_RECORD_SIZE);
  for (int i = 0; i < count; ++i) {
    // The fill already serves as the data area of odd records; even ones overwrite its start with
    // the login text, and the rest stays as padding.
    std::string rec(EVQUILL_RECORD_SIZE, 'd');
    uint32_t size = (i % 2) ? static_cast<uint32_t>(EVQUILL_MAX_DATA) : static_cast<uint32_t>(login.size());
    // Four 32-bit words, so the data size lies at byte 12, where plainCopy reads it back.
    const uint32_t header[4] = {0, EVQUILL_HEADER_SIZE, 1112, size};
    std::memcpy(&rec[0], header, sizeof(header));
    if (!(i % 2)) std::memcpy(&rec[EVQUILL_HEADER_SIZE], login.data(), login.size());
    out += rec;
  }
  return out;
}

// Writes data into a new pipe from a thread; answers the read end.
int feed(const std::string& data, std::thread* writer) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  *writer = std::thread([fd = fds[1], &data] {
    size_t off = 0;
    while (off < data.size()) {
      ssize_t n = ::write(fd, data.data() + off, data.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    ::close(fd);
  });
  return fds[0];
}

double throughEvquill(const std::string& data) {
  std::thread writer;
  int input = feed(data, &writer);
  auto start = std::chrono::steady_clock::now();
  evquillSetConnector(connectStandin);
  evquillBeginInput(input);
  // The step does all the work; any result other than continue ends the run.
  while (evquillProcessRecord() == EVQUILL_STEP_CONTINUE) {
  }
  evquillEndInput();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  writer.join();
  ::close(input);
  return seconds;
}

double plainCopy(const std::string& data) {
  std::thread writer;
  int input = feed(data, &writer);
  std::vector<char> buffer(EVQUILL_RECORD_SIZE);
  auto start = std::chrono::steady_clock::now();
  int out = connectStandin();
  for (;;) {
    size_t got = 0;
    // A pipe read may return part of a record, so reads are gathered until one is whole. End of
    // file leaves the buffer short, which ends the outer loop.
    while (got < buffer.size()) {
      ssize_t n = ::read(input, buffer.data() + got, buffer.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got < buffer.size()) break;
    uint32_t size;
    std::memcpy(&size, buffer.data() + 12, 4);
    // Only header and used data are sent, not the padding. The length must not exceed the buffer,
    // which holds for the sizes that records() writes.
    size_t length = EVQUILL_HEADER_SIZE + size, sent = 0;
    while (sent < length) {
      // With MSG_NOSIGNAL a closed collector shows up as a failed send instead of a SIGPIPE that
      // kills the program.
      ssize_t n = ::send(out, buffer.data() + sent, length - sent, MSG_NOSIGNAL);
      if (n <= 0) std::exit(1);
      sent += static_cast<size_t>(n);
    }
  }
  ::close(out);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  writer.join();
  ::close(input);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  char dir[] = "/tmp/evquill_bench.XXXXXX";
  if (!::mkdtemp(dir)) return 1;
  // Set before the fork, so the child's argument and the parent's later connects name the same
  // path.
  g_socket = std::string(dir) + "/event";
  pid_t standin = ::fork();
  if (standin == 0) {
    ::execl(VESK_EVENT_STANDIN_BIN, VESK_EVENT_STANDIN_BIN, g_socket.c_str(), dir, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  struct stat st;
  // Polls for the socket file every 10 ms, at most 1000 times, so about 10 seconds.
  for (int i = 0; i < 1000 && ::stat(g_socket.c_str(), &st) != 0; ++i) ::usleep(10000);
  std::string data = records(count);
  double copy = plainCopy(data);
  double evquill = throughEvquill(data);
  ::kill(standin, SIGTERM);
  ::waitpid(standin, nullptr, 0);
  std::system((std::string("rm -rf ") + dir).c_str());
  std::printf("records: %d (%zu bytes on the pipe)\n", count, data.size());
  std::printf("plain copy: %.0f records/s\n", count / copy);
  std::printf("evquill:    %.0f records/s\n", count / evquill);
  // The rates' quotient reduces to the inverse quotient of the times: 0.5 s for the copy and 1.0 s
  // for evquill print 0.500.
  std::printf("ratio evquill/copy: %.3f\n", copy / evquill);
  return 0;
}
