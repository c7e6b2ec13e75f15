// Feeds arbitrary bytes to the resolv.conf reader as file content. Every
// value must come from one "nameserver" line, trimmed, in file order.
#include <cstdint>
#include <cstdlib>
#include <list>
#include <sstream>
#include <string>
#include <strings.h>

#include "juvo/util/include/dnsconfig.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  std::list<std::string> servers = GenericDNSConfig::readServers(in);

  // The same lines read independently.
  std::list<std::string> expected;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    std::string line = trimmed(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (line.size() >= 10 && ::strncasecmp(line.c_str(), "nameserver", 10) == 0)
      expected.push_back(trimmed(line.substr(10)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (servers != expected) std::abort();
  for (const std::string& s : servers) {
    if (!s.empty() && (isBlank(s.front()) || isBlank(s.back()))) std::abort();
    if (s.find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
