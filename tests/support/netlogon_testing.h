// Builders of LDAP-ping answers for the tests: hex texts, DNS names in wire
// form, little-endian words, UTF-16 strings, an opcode-23 answer, the
// captured Samba answer, and the scripted connectionless responder.
#ifndef TESTS_SUPPORT_NETLOGON_TESTING_H_
#define TESTS_SUPPORT_NETLOGON_TESTING_H_

#include <cstdint>
#include <string>

#include "support/netstate_testing.h"
#include "support/testenv.h"

namespace netlogon_testing {

inline std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

inline std::string toHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

// The NETLOGON value the Samba DC of tests/peers sends to an empty ping.
inline std::string sambaAnswer() {
  std::string hex = vorn_test::readFile(std::string(JUVO_TEST_SOURCE_DIR) + "/fixtures/siteinfo/samba_netlogon.hex");
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' ')) hex.pop_back();
  return fromHex(hex);
}

// A DNS name in wire form, without compression.
inline std::string wireName(const std::string& name) {
  std::string out;
  size_t at = 0;
  while (at <= name.size() && !name.empty()) {
    size_t dot = name.find('.', at);
    if (dot == std::string::npos) dot = name.size();
    out += static_cast<char>(dot - at);
    out += name.substr(at, dot - at);
    at = dot + 1;
  }
  return out + std::string(1, '\0');
}

inline std::string le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

inline std::string utf16z(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    out += '\0';
  }
  return out + std::string(2, '\0');
}

// An opcode-23 answer with the given sites and trailing bytes.
inline std::string exAnswer(uint32_t flags, const std::string& dcSite, const std::string& tail,
                            const std::string& clientSite = "Client-Site") {
  return std::string("\x17\x00\x00\x00", 4) + le32(flags) + std::string(16, '\x11') + wireName("samdom.test") +
         wireName("samdom.test") + wireName("dc1.samdom.test") + wireName("SAMDOM") + wireName("DC1") +
         std::string(1, '\0') + wireName(dcSite) + wireName(clientSite) + tail;
}

// The scripted connectionless LDAP server on address:389 (in the caller's
// network namespace) answering with the netlogon value; mode "retry" or
// "entry" (tests/fixtures/siteinfo/cldap_responder.py).
class CldapResponder {
 public:
  CldapResponder(const vorn_test::TempDir& dir, const std::string& address, const std::string& mode,
                 const std::string& netlogon)
      : m_ready(dir.file("ready-" + address)), m_requests(dir.file("requests-" + address)),
        m_process(dir, "cldap-" + address,
                  "/usr/bin/python3 " + std::string(JUVO_TEST_SOURCE_DIR) + "/fixtures/siteinfo/cldap_responder.py " +
                      address + " " + mode + " " + toHex(netlogon) + " " + m_ready + " " + m_requests) {}
  // Waits until the socket is bound.
  bool ready() const {
    return vorn_test::spinUntil([this] { return netstate_testing::fileExists(m_ready); });
  }
  std::string requests() const { return vorn_test::readFile(m_requests); }
  std::string output() const { return m_process.output(); }

 private:
  std::string m_ready;
  std::string m_requests;
  netstate_testing::Background m_process;
};

}  // namespace netlogon_testing

#endif  // TESTS_SUPPORT_NETLOGON_TESTING_H_
