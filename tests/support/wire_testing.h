// Helpers of the tests of wire values (buffers, SIDs, GUIDs, security
// descriptors): hex text of bytes and back, and the text values captured from
// a directory server beside its binary fixtures.
#ifndef TESTS_SUPPORT_WIRE_TESTING_H_
#define TESTS_SUPPORT_WIRE_TESTING_H_

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>

namespace wire_testing {

// Two lower-case hex digits per byte, no separator.
inline std::string hexOf(const void* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  const uint8_t* b = static_cast<const uint8_t*>(p);
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[b[i] >> 4];
    out += kDigits[b[i] & 0x0F];
  }
  return out;
}

inline std::string hexOf(const std::string& bytes) { return hexOf(bytes.data(), bytes.size()); }

// The bytes of hex text, two digits a byte; blanks are skipped and an odd
// last digit is dropped.
inline std::string unhex(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  std::string out;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

// The directory server's captured objects: binary attribute values, LDIF and
// SDDL files, and values.txt.
inline std::string fixtureDir() { return std::string(JUVO_TEST_SOURCE_DIR) + "/fixtures/samba/"; }

// values.txt: one "object: attribute: value" per line ('#' lines and lines
// without both separators skipped), keyed "object:attribute"; an attribute
// given several times keeps every value, in file order. Empty when the file
// cannot be read.
inline std::multimap<std::string, std::string> fixtureValues() {
  std::multimap<std::string, std::string> values;
  std::ifstream in(fixtureDir() + "values.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find(": ");
    const size_t b = a == std::string::npos ? a : line.find(": ", a + 2);
    if (b == std::string::npos) continue;
    values.emplace(line.substr(0, a) + ":" + line.substr(a + 2, b - a - 2), line.substr(b + 2));
  }
  return values;
}

}  // namespace wire_testing

#endif  // TESTS_SUPPORT_WIRE_TESTING_H_
