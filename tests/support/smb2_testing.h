// SMB2 messages as a server sends them, for the tests of the SMB2 and SMB 3.0
// packet layers: little-endian field writers, a reply with its NetBIOS header
// and 64-byte SMB2 header, and loading such bytes into a NetBuf.
#ifndef TESTS_SUPPORT_SMB2_TESTING_H_
#define TESTS_SUPPORT_SMB2_TESTING_H_

#include <cstdint>
#include <string>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/netbuf.h"

namespace smb2_testing {

inline void le8(std::string& s, uint8_t v) { s += static_cast<char>(v); }
inline void le16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
inline void le32(std::string& s, uint32_t v) {
  le16(s, static_cast<uint16_t>(v & 0xFFFF));
  le16(s, static_cast<uint16_t>(v >> 16));
}
inline void le64(std::string& s, uint64_t v) {
  le32(s, static_cast<uint32_t>(v & 0xFFFFFFFFu));
  le32(s, static_cast<uint32_t>(v >> 32));
}

// ASCII as UTF-16LE.
inline std::string utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// A big-endian NetBIOS session header of the given type in front of smb,
// whose length field is the length of smb plus lengthDelta.
inline std::string nbtFrame(const std::string& smb, uint8_t type = 0, int lengthDelta = 0) {
  const uint32_t length = static_cast<uint32_t>(static_cast<int>(smb.size()) + lengthDelta);
  std::string all;
  all += static_cast<char>(type);
  all += static_cast<char>((length >> 16) & 0xFF);
  all += static_cast<char>((length >> 8) & 0xFF);
  all += static_cast<char>(length & 0xFF);
  return all + smb;
}

// An SMB2 reply: header fields and body.
struct Reply {
  uint8_t marker0 = 0xFE;
  uint16_t structureSize = 64;
  uint32_t status = 0;
  uint16_t command = 0;
  uint32_t flags = 0x00000001;  // server to client
  uint64_t messageId = 0;
  uint64_t asyncId = 0;  // with flag 0x2, in place of Reserved and TreeId
  uint32_t treeId = 0;
  uint64_t sessionId = 0;
  std::string signature = std::string(16, '\0');
  std::string body;
  uint8_t nbtType = 0;
  int lengthDelta = 0;

  // The SMB2 message without its NetBIOS header.
  std::string smb() const {
    std::string s;
    s += static_cast<char>(marker0);
    s += "SMB";
    le16(s, structureSize);
    le16(s, 0);  // CreditCharge
    le32(s, status);
    le16(s, command);
    le16(s, 1);  // CreditResponse
    le32(s, flags);
    le32(s, 0);  // NextCommand
    le64(s, messageId);
    if (flags & 0x2) {
      le64(s, asyncId);
    } else {
      le32(s, 0xFEFF);  // Reserved
      le32(s, treeId);
    }
    le64(s, sessionId);
    s += signature;
    return s + body;
  }
  std::string bytes() const { return nbtFrame(smb(), nbtType, lengthDelta); }
};

// The rc of the exception of class E that f throws (its text into *text);
// -1 when f throws none.
template <typename E, typename F>
int codeOf(F f, std::string* text = nullptr) {
  try {
    f();
  } catch (const E& e) {
    if (text) *text = e.what();
    return e.rc();
  }
  return -1;
}

// What f threw of the system's exceptions: class name, rc and text; an
// empty class name when it threw nothing.
struct Thrown {
  std::string cls;
  int rc = 0;
  std::string text;
};
template <typename F>
Thrown thrownBy(F f) {
  Thrown t;
  try {
    f();
  } catch (const VORNException& e) {
    t.cls = e.className();
    t.rc = e.rc();
    t.text = e.what();
  }
  return t;
}

// bytes into the buffer, cursor at 0.
inline void load(vorn::NetBuf& buf, const std::string& bytes) {
  buf.putBytes(bytes.data(), bytes.size());
  buf.setCursor(0);
}

// The whole content of a buffer.
inline std::string contents(const vorn::NetBuf& buf) {
  return std::string(reinterpret_cast<const char*>(buf.getStart()), buf.getLength());
}

}  // namespace smb2_testing

#endif  // TESTS_SUPPORT_SMB2_TESTING_H_
