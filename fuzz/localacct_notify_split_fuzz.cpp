// The notification command's split of a user list over arbitrary names and
// limits: every name is sent once, in order, and no command line (started,
// or left pending beside the base part) reaches the limit.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/localacctnotify.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

size_t length(const std::vector<std::string>& args) {
  size_t n = 0;
  for (const std::string& a : args) n += a.size();
  return n;
}

// The names of the option groups of a line past the base part.
void collect(const std::vector<std::string>& args, size_t from, std::vector<std::string>& names) {
  require((args.size() - from) % 2 == 0);
  for (size_t i = from; i < args.size(); i += 2) {
    require(args[i] == "-r");
    size_t begin = 0;
    const std::string& group = args[i + 1];
    for (;;) {
      const size_t comma = group.find(',', begin);
      names.push_back(group.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
      if (comma == std::string::npos) break;
      begin = comma + 1;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The limit comes from the first two bytes, the names (without commas,
  // not empty) from the rest, one per newline.
  const long limit = static_cast<long>(data[0]) * 4 + data[1] % 4;
  std::set<std::string> names;
  std::string current;
  for (size_t i = 2; i <= size; ++i) {
    const char c = i < size ? static_cast<char>(data[i]) : '\n';
    if (c == '\n') {
      if (!current.empty()) names.insert(current);
      current.clear();
    } else if (c != ',') {
      current += c;
    }
  }
  const std::vector<std::string> base = {"/usr/bin/notify", "-c", "\"h$\"", "-z", "\"z\""};
  std::vector<std::string> pending;
  std::vector<std::string> sent;
  const bool ok = vorn::splitNotificationArgs(base, pending, "-r", names, limit,
                                              [&](const std::vector<std::string>& line) {
                                                require(length(line) < static_cast<size_t>(limit));
                                                require(line.size() > base.size());
                                                collect(line, base.size(), sent);
                                              });
  if (!ok) {
    for (const std::string& name : sent) require(names.count(name) == 1);
    return 0;
  }
  std::vector<std::string> line = base;
  line.insert(line.end(), pending.begin(), pending.end());
  if (!pending.empty()) require(length(line) < static_cast<size_t>(limit));
  collect(line, base.size(), sent);
  require(sent == std::vector<std::string>(names.begin(), names.end()));
  return 0;
}
