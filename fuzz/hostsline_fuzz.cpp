// Feeds arbitrary bytes to the hosts-file line parser, one line at a time as
// the hosts lookup reads them. An accepted line must give at least two
// tokens, none empty or holding a blank, tab or "#", the first one a dotted
// IPv4 address; the tokens are exactly the blank-separated words before the
// first "#".
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <list>
#include <sstream>
#include <string>

#include "juvo/util/include/dnswrap.h"

namespace {

std::list<std::string> words(const std::string& text) {
  std::list<std::string> out;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  while (std::getline(in, line)) {
    std::list<std::string> tokens;
    const bool accepted = ParseHostsLine(line, tokens);
    if (!accepted) continue;
    if (line.empty() || line[0] == '#') std::abort();
    if (tokens.size() < 2) std::abort();
    for (const std::string& token : tokens)
      if (token.empty() || token.find_first_of(" \t#") != std::string::npos) std::abort();
    struct in_addr addr;
    if (::inet_pton(AF_INET, tokens.front().c_str(), &addr) != 1) std::abort();
    if (tokens != words(line.substr(0, line.find('#')))) std::abort();
  }
  return 0;
}
