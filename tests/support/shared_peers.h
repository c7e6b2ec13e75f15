// Servers that the cases of one test program share (a Samba DC, a KDC, ...):
// started once, in a network namespace of the program, and joined by every
// case, instead of one start per case.
//
// A program declares its peers at namespace scope:
//
//   const shared_peers::Peer g_dc("samba", "SAMBA_DC_DIR=\"$PEER_DIR/run\" .../samba-dc.sh start",
//                                 "SAMBA_DC_DIR=\"$PEER_DIR/run\" .../samba-dc.sh clean");
//
// Under CTest (the program registered with juvo_add_gtests, which finds the
// declaration in its source), a fixture entry runs the program with
// --juvo-peers=up before its cases: it makes the network namespace
// "juvo-<program>-<tag>" (the tag, a hash of the program's path, tells build
// trees apart), starts every declared peer in it and records each one's
// exports and exit status under /run/juvo-peers/<tag>/<peer>/ (short, for
// the peers' socket paths); another runs it with --juvo-peers=down after the
// last case, stopping the peers and removing the namespace. The cases run
// one at a time (a resource lock), each in a process of its own that joins
// the namespace. Run directly, the program starts its peers itself, once, in
// a namespace of its own process, and stops and removes them at exit.
//
// The start command runs with PEER_DIR naming the peer's own directory and
// prints the peer's "export NAME='value'" lines; the stop command gets the
// same PEER_DIR. A peer that cannot start (no root, not installed) makes
// join() false with the start's last words, for a skip.
#ifndef TESTS_SUPPORT_SHARED_PEERS_H_
#define TESTS_SUPPORT_SHARED_PEERS_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace shared_peers {

class Peer {
 public:
  // files: (name, content) pairs written into the peer's directory before
  // the start command runs (data the peer loads at start).
  Peer(const std::string& name, const std::string& start, const std::string& stop,
       const std::vector<std::pair<std::string, std::string>>& files = {});
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Moves the calling thread (the test's) into the program's network
  // namespace, the peers started first when no fixture started them; false
  // with the reason in *why when this peer is not running.
  bool join(std::string* why) const;

  // After a successful join: the start's export lines, one value of them
  // (empty when missing), the peer's directory.
  const std::string& exports() const { return m_exports; }
  std::string value(const std::string& name) const;
  std::string dir() const;

  const std::string& name() const { return m_name; }
  const std::string& startCommand() const { return m_start; }
  const std::string& stopCommand() const { return m_stop; }
  const std::vector<std::pair<std::string, std::string>>& files() const { return m_files; }

 private:
  const std::string m_name, m_start, m_stop;
  const std::vector<std::pair<std::string, std::string>> m_files;
  mutable std::string m_exports;
  mutable std::map<std::string, std::string> m_values;
};

// A kind of peer that a program declares at most once, so that the cases'
// helpers find it: T derives from Declared<T>, and T::declared() is the
// program's declaration (null when it has none).
template <typename T>
class Declared : public Peer {
 public:
  static const T* declared() { return static_cast<const T*>(slot()); }

 protected:
  Declared(const std::string& name, const std::string& start, const std::string& stop,
           const std::vector<std::pair<std::string, std::string>>& files = {})
      : Peer(name, start, stop, files) {
    slot() = this;
  }

 private:
  static const Declared*& slot() {
    static const Declared* declaration = nullptr;
    return declaration;
  }
};

// For the test main: runs the program's fixture step ("up" or "down") and
// returns the process's exit code. Neither step fails the fixture: what went
// wrong is recorded for the cases to report as their skip.
int runStep(const std::string& step);

// The folder holding the program's peers' directories.
std::string stateRoot();

}  // namespace shared_peers

#endif  // TESTS_SUPPORT_SHARED_PEERS_H_
