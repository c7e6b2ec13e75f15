#include "support/shared_peers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/peer_env.h"
#include "support/testenv.h"

namespace vorn_test {
void setUpPrivateMounts();
}

namespace shared_peers {

namespace {

std::vector<const Peer*>& registry() {
  static std::vector<const Peer*> peers;
  return peers;
}

std::string programPath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n <= 0 ? std::string("unknown") : std::string(buf, static_cast<size_t>(n));
}

// A short tag of the program's path: two build trees running the same
// program at once keep apart, and the peers' socket paths below the state
// folder stay short.
std::string programTag() {
  char tag[16];
  std::snprintf(tag, sizeof tag, "%06zx", std::hash<std::string>()(programPath()) & 0xffffff);
  return tag;
}

std::string programName() {
  const std::string path = programPath();
  return path.substr(path.rfind('/') + 1) + "-" + programTag();
}

// Under CTest the fixture and the cases meet in one namespace and folder of
// the program's name; a direct run keeps to its own.
bool underFixture() { return std::getenv("JUVO_SHARED_PEERS") != nullptr; }

// The fixture's up step has run (whether or not its peers started).
bool fixtureWasUp() { return underFixture() && ::access((stateRoot() + "/up").c_str(), F_OK) == 0; }

std::string netnsName() { return "juvo-" + programName(); }
std::string netnsPath() { return "/run/netns/" + netnsName(); }

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string peerDir(const Peer& peer) { return stateRoot() + "/" + peer.name(); }

std::string tail(const std::string& text, size_t n) { return text.size() > n ? text.substr(text.size() - n) : text; }

bool enterNetns(const std::string& path, std::string* why) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = "cannot open the network namespace " + path + ": " + std::strerror(errno);
    return false;
  }
  int rc = ::setns(fd, CLONE_NEWNET);
  int saved = errno;
  ::close(fd);
  if (rc != 0) {
    *why = "cannot enter the network namespace " + path + ": " + std::strerror(saved);
    return false;
  }
  return true;
}

// Starts every declared peer in the current network namespace, recording
// each one's exports, messages and exit status in its folder.
void startAll() {
  for (const Peer* peer : registry()) {
    const std::string dir = peerDir(*peer);
    vorn_test::runCommand("mkdir -p " + quoted(dir) + " && rm -f " + quoted(dir + "/exports") + " " +
                          quoted(dir + "/start.log") + " " + quoted(dir + "/status"));
    for (const auto& file : peer->files()) vorn_test::writeFile(dir + "/" + file.first, file.second, 0600);
    const int rc = vorn_test::runCommand("export PEER_DIR=" + quoted(dir) + "; " + peer->startCommand() + " >" +
                                         quoted(dir + "/exports") + " 2>" + quoted(dir + "/start.log"));
    vorn_test::writeFile(dir + "/status", std::to_string(rc) + "\n");
  }
}

void stopAll() {
  const std::vector<const Peer*>& peers = registry();
  for (auto it = peers.rbegin(); it != peers.rend(); ++it) {
    const std::string dir = peerDir(**it);
    vorn_test::runCommand("export PEER_DIR=" + quoted(dir) + "; " + (*it)->stopCommand() + " >>" +
                          quoted(dir + "/stop.log") + " 2>&1");
  }
}

// Every peer marked as not started, for the given reason.
void recordFailure(const std::string& reason) {
  for (const Peer* peer : registry()) {
    const std::string dir = peerDir(*peer);
    vorn_test::writeFile(dir + "/start.log", reason + "\n");
    vorn_test::writeFile(dir + "/status", "1\n");
  }
}

// The peers of a direct run: started in a namespace of this process, stopped at exit.
void stopOwn() {
  stopAll();
  vorn_test::runCommand("rm -rf " + quoted(stateRoot()));
}

bool g_joined = false;
std::string g_joinError;

void joinOnce() {
  if (g_joined) return;
  g_joined = true;
  if (::geteuid() != 0) {
    g_joinError = "needs root for a network namespace";
    return;
  }
  if (fixtureWasUp()) {
    if (!enterNetns(netnsPath(), &g_joinError)) return;
  } else {
    if (::unshare(CLONE_NEWNET) != 0) {
      g_joinError = std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
      return;
    }
    if (vorn_test::runCommand("ip link set lo up >/dev/null 2>&1") != 0) {
      g_joinError = "ip link set lo up failed in the new namespace";
      return;
    }
    startAll();
    std::atexit(stopOwn);
  }
  vorn_test::keepVisible(stateRoot());
}

}  // namespace

Peer::Peer(const std::string& name, const std::string& start, const std::string& stop,
           const std::vector<std::pair<std::string, std::string>>& files)
    : m_name(name), m_start(start), m_stop(stop), m_files(files) {
  registry().push_back(this);
}

bool Peer::join(std::string* why) const {
  const std::string dir = peerDir(*this);
  auto started = [&] {
    if (vorn_test::readFile(dir + "/status") == "0\n") return true;
    *why = m_name + " did not start: " + tail(vorn_test::readFile(dir + "/start.log"), 1500);
    return false;
  };
  // A fixture that could not start the peer said why; that is the reason to give.
  if (fixtureWasUp() && !started()) return false;
  joinOnce();
  if (!g_joinError.empty()) {
    *why = m_name + ": " + g_joinError;
    return false;
  }
  if (!started()) return false;
  if (m_exports.empty()) {
    m_exports = vorn_test::readFile(dir + "/exports");
    m_values = peer_env::exportsOf(m_exports);
  }
  return true;
}

std::string Peer::value(const std::string& name) const {
  auto it = m_values.find(name);
  return it == m_values.end() ? std::string() : it->second;
}

std::string Peer::dir() const { return peerDir(*this); }

std::string stateRoot() {
  std::string root = "/run/juvo-peers/" + programTag();
  if (!underFixture()) root += "." + std::to_string(::getpid());
  return root;
}

int runStep(const std::string& step) {
  if (step != "up" && step != "down") return 2;
  const std::string root = stateRoot();
  // A namespace left by a run that was cut short goes first.
  if (::access(netnsPath().c_str(), F_OK) == 0) {
    std::string ignored;
    int saved = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (enterNetns(netnsPath(), &ignored)) stopAll();
    if (saved >= 0) {
      ::setns(saved, CLONE_NEWNET);
      ::close(saved);
    }
    vorn_test::runCommand("ip netns delete " + quoted(netnsName()) + " >/dev/null 2>&1");
  }
  ::unlink((root + "/up").c_str());
  if (step == "down") return 0;

  vorn_test::runCommand("mkdir -p " + quoted(root));
  vorn_test::writeFile(root + "/program", programPath() + "\n");
  if (::geteuid() != 0) {
    recordFailure("needs root for a network namespace");
  } else if (vorn_test::runCommand("ip netns add " + quoted(netnsName()) + " >/dev/null 2>&1") != 0) {
    recordFailure("ip netns add " + netnsName() + " failed");
  } else {
    // The peers start with the fixed paths private, as a case would.
    vorn_test::setUpPrivateMounts();
    std::string why;
    if (!enterNetns(netnsPath(), &why)) {
      recordFailure(why);
    } else if (vorn_test::runCommand("ip link set lo up >/dev/null 2>&1") != 0) {
      recordFailure("ip link set lo up failed in " + netnsName());
    } else {
      startAll();
    }
  }
  vorn_test::writeFile(root + "/up", "");
  return 0;
}

}  // namespace shared_peers
