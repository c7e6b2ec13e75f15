// Berkeley DB files as the library's own dump program reads them: the
// records of a btree file, read back with the real db5.3_dump, for tests
// that check what the key/value store and its users put on disk.
#ifndef TESTS_SUPPORT_DB_TESTING_H_
#define TESTS_SUPPORT_DB_TESTING_H_

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/testenv.h"

namespace db_testing {

// Key and value of each record, in the file's order.
typedef std::vector<std::pair<std::string, std::string>> Records;

// Two lower-case hex digits per byte.
inline std::string toHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (unsigned char c : bytes) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 0xf]);
  }
  return hex;
}

// The bytes of a text of hex digit pairs (either case); a text of odd
// length loses its last digit.
inline std::string fromHex(const std::string& hex) {
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The records of the btree file at path as "db5.3_dump" prints them in its
// default format (format=bytevalue): after "HEADER=END" one line per key and
// per value, each a blank and the bytes as hex pairs, until "DATA=END".
// Keys and values come back as raw bytes. A dump that fails (no file, not a
// database) gives one pair: "dump failed" and the program's output.
inline Records records(const std::string& path) {
  const std::string out = vorn_test::commandOutput("/usr/bin/db5.3_dump '" + path + "' 2>&1");
  std::istringstream in(out);
  std::string line;
  bool data = false;
  std::vector<std::string> items;
  while (std::getline(in, line)) {
    if (line == "HEADER=END") {
      data = true;
    } else if (line == "DATA=END") {
      data = false;
    } else if (data && !line.empty() && line[0] == ' ') {
      items.push_back(fromHex(line.substr(1)));
    }
  }
  if (out.find("DATA=END") == std::string::npos || items.size() % 2 != 0) return {{"dump failed", out}};
  Records result;
  for (size_t i = 0; i < items.size(); i += 2) result.emplace_back(items[i], items[i + 1]);
  return result;
}

// records with keys and values as lower-case hex (a failure pair as it is).
inline Records hexRecords(const std::string& path) {
  Records result = records(path);
  if (result.size() == 1 && result[0].first == "dump failed") return result;
  for (auto& r : result) r = {toHex(r.first), toHex(r.second)};
  return result;
}

// The keys of records, in order.
inline std::vector<std::string> keys(const Records& records) {
  std::vector<std::string> result;
  for (const auto& r : records) result.push_back(r.first);
  return result;
}

}  // namespace db_testing

#endif  // TESTS_SUPPORT_DB_TESTING_H_
