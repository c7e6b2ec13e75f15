// A scripted DCE/RPC transport and PDU builders for the client's tests and
// its fuzz target: every PDU written is recorded, every PDU read comes from
// a queue of answers.
#ifndef TESTS_SUPPORT_RPC_TESTING_H_
#define TESTS_SUPPORT_RPC_TESTING_H_

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "smb/rpcclient/include/rpcclient.h"
#include "smb/rpcclient/include/rpctransport.h"

namespace rpc_testing {

using Bytes = std::vector<uint8_t>;

class ScriptedTransport : public vorn::RPCTransport {
 public:
  struct Sent {
    std::string how;  // "transact" or "send"
    Bytes pdu;
  };

  void connect() override {}
  void connectTo(const char*, uint16_t) override {}
  void close() override { ++closes; }
  void transact(vorn::NetBuf& request, vorn::NetBuf& response, uint16_t maxResponse) override {
    record("transact", request);
    lastMaxResponse = maxResponse;
    // The SMB client leaves its reply's head in front of the pipe data.
    if (transactPrefix) response.fill(0xA5, transactPrefix);
    answer(response);
  }
  void send(vorn::NetBuf& pdu) override { record("send", pdu); }
  void receive(vorn::NetBuf& pdu) override { answer(pdu); }
  int getProtocolId() override { return 99; }
  std::string getName() override { return "scripted"; }

  void queue(const Bytes& pdu) { answers.push_back(pdu); }

  std::vector<Sent> sent;
  std::deque<Bytes> answers;
  int closes = 0;
  size_t transactPrefix = 0;
  uint16_t lastMaxResponse = 0;

 private:
  void record(const char* how, const vorn::NetBuf& pdu) {
    Bytes b(pdu.getStart(), pdu.getStart() + pdu.getLength());
    for (const vorn::NetBuf* l = pdu.getLinked(); l; l = l->getLinked())
      b.insert(b.end(), l->getStart(), l->getStart() + l->getLength());
    sent.push_back({how, b});
  }
  void answer(vorn::NetBuf& pdu) {
    // An exhausted script reads as a closed pipe: nothing comes back.
    if (answers.empty()) {
      pdu.setCursor(0);
      return;
    }
    const Bytes b = answers.front();
    answers.pop_front();
    const uint32_t at = pdu.getOffset();
    if (!b.empty()) pdu.putBytes(b.data(), b.size());
    pdu.setCursor(at);
  }
};

// The named-pipe transport, noting each PDU written (noted) and each one
// read (answers): type, call id, opnum (requests; -1 otherwise),
// auth_length, the verifier's auth type (0 without one) and token, length
// and bytes.
class RecordingTransport : public vorn::SMBRPCTransport {
 public:
  struct Noted {
    int type;
    uint32_t callId;
    int opnum;
    uint16_t authLength;
    uint32_t authType;
    size_t length;
    Bytes bytes;
    std::string token;
  };

  using SMBRPCTransport::SMBRPCTransport;
  void send(vorn::NetBuf& pdu) override {
    note(pdu, 0, noted);
    SMBRPCTransport::send(pdu);
  }
  void transact(vorn::NetBuf& request, vorn::NetBuf& response, uint16_t maxResponse) override {
    note(request, 0, noted);
    SMBRPCTransport::transact(request, response, maxResponse);
    note(response, response.getOffset(), answers);
  }
  void receive(vorn::NetBuf& pdu) override {
    SMBRPCTransport::receive(pdu);
    note(pdu, pdu.getOffset(), answers);
  }
  // The opnums of the requests, in order.
  std::vector<int> opnums() const {
    std::vector<int> out;
    for (const Noted& n : noted)
      if (n.type == vorn::RPC_REQUEST) out.push_back(n.opnum);
    return out;
  }
  std::vector<Noted> noted;
  std::vector<Noted> answers;

  // What a PDU of n bytes holds; a short one only its length and bytes.
  static Noted noteOf(const uint8_t* pdu, size_t n) {
    Noted out{-1, 0, -1, 0, 0, n, Bytes(pdu, pdu + n), std::string()};
    if (n < 16) return out;
    out.type = pdu[2];
    out.callId = pdu[12] | pdu[13] << 8 | pdu[14] << 16 | static_cast<uint32_t>(pdu[15]) << 24;
    out.authLength = static_cast<uint16_t>(pdu[10] | pdu[11] << 8);
    if (out.type == vorn::RPC_REQUEST && n >= 24) out.opnum = pdu[22] | pdu[23] << 8;
    const size_t fragLength = pdu[8] | pdu[9] << 8;
    if (out.authLength > 0 && fragLength <= n && out.authLength + 8u <= fragLength) {
      const uint8_t* head = pdu + fragLength - out.authLength - 8;
      out.authType = head[0];
      out.token.assign(reinterpret_cast<const char*>(head + 8), out.authLength);
    }
    return out;
  }

 private:
  // A PDU written starts the buffer; one read starts at its cursor.
  static void note(vorn::NetBuf& pdu, uint32_t start, std::vector<Noted>& into) {
    into.push_back(noteOf(pdu.getStart() + start, pdu.getLength() - start));
  }
};

inline void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
  put16(b, static_cast<uint16_t>(v));
  put16(b, static_cast<uint16_t>(v >> 16));
}
inline uint16_t get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }
inline uint32_t get32(const Bytes& b, size_t at) { return get16(b, at) | (uint32_t(get16(b, at + 2)) << 16); }

// The header fields a case may spoil.
struct Head {
  uint8_t version = 5;
  uint8_t minor = 0;
  uint8_t flags = 3;
  uint32_t dataRep = 0x10;
  uint32_t callId = 1;
  int fragAdjust = 0;  // added to the true fragment length
};

// A PDU of type with body behind the 16-byte common header.
inline Bytes pdu(uint8_t type, const Bytes& body, const Head& h = Head()) {
  Bytes b;
  b.push_back(h.version);
  b.push_back(h.minor);
  b.push_back(type);
  b.push_back(h.flags);
  put32(b, h.dataRep);
  put16(b, static_cast<uint16_t>(16 + body.size() + h.fragAdjust));
  put16(b, 0);
  put32(b, h.callId);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// A RESPONSE fragment carrying stub with allocation hint hint.
inline Bytes response(const Bytes& stub, uint32_t hint, const Head& h = Head()) {
  Bytes body;
  put32(body, hint);
  put16(body, 0);
  put16(body, 0);
  body.insert(body.end(), stub.begin(), stub.end());
  return pdu(vorn::RPC_RESPONSE, body, h);
}

inline const uint8_t* ndrUuid() {
  static const uint8_t u[16] = {0x04, 0x5d, 0x88, 0x8a, 0xeb, 0x1c, 0xc9, 0x11,
                                0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60};
  return u;
}

// A BIND_ACK (or ALTER_CONTEXT_RESP) with one result, secondary address
// "\PIPE\lsass", fragment sizes 4280 and the verifier bytes behind it.
inline Bytes bindAck(uint16_t result = 0, uint32_t syntaxVersion = 2, bool ndr = true, const Head& h = Head(),
                     uint8_t type = vorn::RPC_BIND_ACK, const Bytes& verifier = Bytes()) {
  Bytes body;
  put16(body, 4280);
  put16(body, 4280);
  put32(body, 0x1234);
  const std::string addr = "\\PIPE\\lsass";
  put16(body, static_cast<uint16_t>(addr.size() + 1));
  body.insert(body.end(), addr.begin(), addr.end());
  body.push_back(0);
  while ((16 + body.size()) % 4) body.push_back(0);
  put32(body, 1);
  put16(body, result);
  put16(body, 0);
  for (int i = 0; i < 16; ++i) body.push_back(ndr ? ndrUuid()[i] : 0xEE);
  put32(body, syntaxVersion);
  body.insert(body.end(), verifier.begin(), verifier.end());
  return pdu(type, body, h);
}

inline Bytes fault(uint32_t status, const Head& h = Head()) {
  Bytes body;
  put32(body, 32);
  put16(body, 0);
  put16(body, 0);
  put32(body, status);
  put32(body, 0);
  return pdu(vorn::RPC_FAULT, body, h);
}

}  // namespace rpc_testing

#endif  // TESTS_SUPPORT_RPC_TESTING_H_
