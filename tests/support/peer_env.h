// The `export NAME=value` lines that the peer scripts (tests/peers/*.sh
// start) print, read into a map; single quotes around a value are removed.
#ifndef TESTS_SUPPORT_PEER_ENV_H_
#define TESTS_SUPPORT_PEER_ENV_H_

#include <map>
#include <sstream>
#include <string>

namespace peer_env {

inline std::map<std::string, std::string> exportsOf(const std::string& text) {
  std::map<std::string, std::string> env;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 7, "export ") != 0) continue;
    std::string::size_type eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
    env[line.substr(7, eq - 7)] = value;
  }
  return env;
}

}  // namespace peer_env

#endif  // TESTS_SUPPORT_PEER_ENV_H_
