// The SAMR client over a scripted transport with no authentication: the
// stubs it writes, the replies it reads, and what it refuses before
// sending anything.
#include "smb/rpcclient/include/samr.h"

#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "smb/rpcclient/include/rpcsec.h"
#include "tests/support/rpc_testing.h"

namespace {

using rpc_testing::Bytes;
using rpc_testing::get16;
using rpc_testing::get32;
using rpc_testing::put16;
using rpc_testing::put32;
using rpc_testing::ScriptedTransport;

// A bound SAM client; sent[0] is the BIND.
struct Bound {
  boost::shared_ptr<ScriptedTransport> transport{new ScriptedTransport};
  vorn::SAM sam{transport, boost::shared_ptr<vorn::RpcSec>(new vorn::RpcSec)};
  Bound() {
    transport->queue(rpc_testing::bindAck());
    sam.bindEndPoint("samr", 0);
  }
  // Replies answer the calls in order: call ids 1, 2, ...
  void answer(const Bytes& stub) {
    rpc_testing::Head h;
    h.callId = ++answered;
    transport->queue(rpc_testing::response(stub, static_cast<uint32_t>(stub.size()), h));
  }
  uint32_t answered = 0;
  size_t requests() const { return transport->sent.size() - 1; }
  // The stub of the n-th request (0 = the first after the BIND).
  Bytes stub(size_t n) const {
    const Bytes& pdu = transport->sent.at(n + 1).pdu;
    return Bytes(pdu.begin() + 24, pdu.end());
  }
  uint16_t opnum(size_t n) const { return get16(transport->sent.at(n + 1).pdu, 22); }
};

Bytes handleBytes(uint8_t fill) { return Bytes(20, fill); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes word(uint32_t v) {
  Bytes b;
  put32(b, v);
  return b;
}

vorn::SamChgPwdUserParams& changeParams(vorn::SamChgPwdUserParams& p) {
  p.serverShortName = "DC1";
  p.user = "alice";
  p.ntNewPassword.assign(516, '\x11');
  p.ntVerifier.assign(16, '\x22');
  return p;
}

TEST(SAM, PasswordChangeRequestAndStatusWithoutException) {
  Bound b;
  b.answer(word(0xC000006A));
  vorn::SamChgPwdUserParams p;
  b.sam.changePasswordUser(changeParams(p));
  EXPECT_EQ(p.ntStatus, 0xC000006Au);
  ASSERT_EQ(b.requests(), 1u);
  EXPECT_EQ(b.opnum(0), 55);
  const Bytes s = b.stub(0);
  size_t at = 0;
  EXPECT_EQ(get32(s, at), 1u);
  // "\\DC1": 5 units in the header, the array padded to 4.
  EXPECT_EQ(get16(s, 4), 10);
  EXPECT_EQ(get16(s, 6), 10);
  EXPECT_EQ(get32(s, 8), 0x00020000u);
  EXPECT_EQ(get32(s, 12), 5u);
  EXPECT_EQ(get32(s, 16), 0u);
  EXPECT_EQ(get32(s, 20), 5u);
  EXPECT_EQ(get16(s, 24), '\\');
  EXPECT_EQ(get16(s, 32), '1');
  at = 36;  // 24 + 10 bytes, padded
  EXPECT_EQ(get16(s, at), 10);
  EXPECT_EQ(get32(s, at + 4), 0x00020004u);
  EXPECT_EQ(get32(s, at + 8), 5u);
  EXPECT_EQ(get16(s, at + 20), 'a');
  at += 8 + 12 + 12;  // header, counts, "alice" padded
  EXPECT_EQ(get32(s, at), 1u);
  EXPECT_EQ(s.at(at + 4), 0x11);
  EXPECT_EQ(s.at(at + 4 + 515), 0x11);
  at += 4 + 516;
  EXPECT_EQ(get32(s, at), 1u);
  EXPECT_EQ(s.at(at + 4), 0x22);
  at += 4 + 16;
  ASSERT_EQ(s.size(), at + 12);
  EXPECT_EQ(get32(s, at), 0u);
  EXPECT_EQ(get32(s, at + 4), 0u);
  EXPECT_EQ(get32(s, at + 8), 0u);
}

TEST(SAM, PasswordChangeWithTheLmPair) {
  Bound b;
  b.answer(word(0));
  vorn::SamChgPwdUserParams p;
  changeParams(p);
  p.lmNewPassword.assign(516, '\x33');
  p.lmVerifier.assign(16, '\x44');
  b.sam.changePasswordUser(p);
  EXPECT_EQ(p.ntStatus, 0u);
  const Bytes s = b.stub(0);
  const size_t lm = s.size() - (4 + 4 + 516 + 4 + 16);
  EXPECT_EQ(get32(s, lm), 1u);
  EXPECT_EQ(get32(s, lm + 4), 1u);
  EXPECT_EQ(s.at(lm + 8), 0x33);
  EXPECT_EQ(get32(s, lm + 8 + 516), 1u);
  EXPECT_EQ(s.at(lm + 12 + 516), 0x44);
}

TEST(SAM, RefusedBeforeSending) {
  struct Case {
    const char* name;
    std::function<void(vorn::SAM&)> call;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"lm pair without verifier",
       [](vorn::SAM& s) {
         vorn::SamChgPwdUserParams p;
         changeParams(p).lmNewPassword.assign(516, 'x');
         s.changePasswordUser(p);
       },
       static_cast<int>(0xC000000D), "RPCParams: Missing required parameter: lmVerifier"},
      {"no user",
       [](vorn::SAM& s) {
         vorn::SamChgPwdUserParams p;
         changeParams(p).user.clear();
         s.changePasswordUser(p);
       },
       static_cast<int>(0xC000000D), "RPCParams: Missing required parameter: user"},
      {"level 17",
       [](vorn::SAM& s) { s.setUserInformation(handleBytes(1).data(), 17, 0x210); }, -1,
       "SAM::setUserInformation - Only level 16 is supported. (Requested=17)"},
      {"query level 2",
       [](vorn::SAM& s) {
         uint32_t uac = 0;
         s.queryInformationUser(handleBytes(1).data(), 2, uac);
       },
       -1, "SAM::queryInformationUser Only level 16 is supported. (Requested=2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bound b;
    try {
      c.call(b.sam);
      ADD_FAILURE() << "no exception";
    } catch (const vorn::RPCException& e) {
      EXPECT_EQ(e.rc(), c.code);
      EXPECT_EQ(std::string(e.what()).compare(0, c.message.size() + 2, c.message + ": "), 0) << e.what();
    }
    EXPECT_EQ(b.requests(), 0u);
  }
  Bound b;
  EXPECT_THROW(b.sam.openDomain(0x200, vorn::SID()), vorn::BadDataException);
  EXPECT_EQ(b.requests(), 0u);
}

TEST(SAM, HandlesUsersAndTheControlWord) {
  Bound b;
  b.answer(cat({handleBytes(0xAA), word(0)}));
  b.sam.connect2("\\\\DC1", 0x02000000);
  EXPECT_TRUE(b.sam.isPolicyHandleOpen());
  EXPECT_EQ(b.opnum(0), 57);
  Bytes s = b.stub(0);
  EXPECT_EQ(get32(s, 0), 1u);
  EXPECT_EQ(get32(s, 4), 6u);  // five characters and the terminator
  EXPECT_EQ(get32(s, s.size() - 4), 0x02000000u);

  // A failing open still replaces the stored domain handle.
  b.answer(cat({handleBytes(0xBB), word(0xC0000022)}));
  const vorn::SID sid("S-1-5-21-1-2-3");
  try {
    b.sam.openDomain(0x200, sid);
    ADD_FAILURE() << "no exception";
  } catch (const vorn::RPCException& e) {
    EXPECT_EQ(static_cast<uint32_t>(e.rc()), 0xC0000022u);
    EXPECT_EQ(std::string(e.what()).find("SAM::openDomain error response code=0xc0000022: "), 0u) << e.what();
  }
  EXPECT_EQ(b.sam.getDomainHandle()[0], 0xBB);
  s = b.stub(1);
  EXPECT_EQ(s.at(0), 0xAA);
  EXPECT_EQ(get32(s, 20), 0x200u);
  EXPECT_EQ(get32(s, 24), 4u);
  EXPECT_EQ(s.at(28), 1);
  EXPECT_EQ(s.at(29), 4);
  EXPECT_EQ(s.size(), 28u + 8 + 16);

  // A user made: opnum 50, then its handle closed with opnum 1.
  b.answer(cat({handleBytes(0xCC), word(0xF07FF), word(1105), word(0)}));
  b.answer(cat({handleBytes(0), word(0)}));
  uint32_t granted = 0;
  uint32_t rid = 0;
  b.sam.createUser2("bob", 0x10, 0x2000000, granted, rid);
  EXPECT_EQ(granted, 0xF07FFu);
  EXPECT_EQ(rid, 1105u);
  ASSERT_EQ(b.requests(), 4u);
  EXPECT_EQ(b.opnum(2), 50);
  EXPECT_EQ(b.opnum(3), 1);
  EXPECT_EQ(b.stub(3), handleBytes(0xCC));
  s = b.stub(2);
  EXPECT_EQ(get16(s, 20), 6);
  EXPECT_EQ(get32(s, 24), 1u);

  // The control word of level 16.
  b.answer(cat({word(0x00020000), Bytes{16, 0, 0, 0}, word(0x210), word(0)}));
  uint32_t uac = 0;
  b.sam.queryInformationUser(handleBytes(0xDD).data(), 16, uac);
  EXPECT_EQ(uac, 0x210u);
  EXPECT_EQ(b.opnum(4), 36);
  b.answer(word(0));
  b.sam.setUserInformation(handleBytes(0xDD).data(), 16, 0x10);
  s = b.stub(5);
  EXPECT_EQ(b.opnum(5), 37);
  EXPECT_EQ(get16(s, 20), 16);
  EXPECT_EQ(get16(s, 22), 16);
  EXPECT_EQ(get32(s, 24), 0x10u);
}

TEST(SAM, NameLookup) {
  Bound b;
  Bytes mapped = cat({word(1), word(0x20000), word(1), word(500), word(1), word(0x20004), word(1), word(1), word(0)});
  b.answer(mapped);
  uint32_t rid = 0;
  b.sam.lookupNamesInDomain("Administrator", rid);
  EXPECT_EQ(rid, 500u);
  const Bytes s = b.stub(0);
  EXPECT_EQ(get32(s, 20), 1u);
  EXPECT_EQ(get32(s, 24), 1000u);
  EXPECT_EQ(get32(s, 28), 0u);
  EXPECT_EQ(get32(s, 32), 1u);
  EXPECT_EQ(get16(s, 36), 26);
  EXPECT_EQ(get32(s, 40), 1u);

  // Unmapped: empty arrays; the status is what the caller learns.
  b.answer(cat({word(0), word(0), word(0), word(0), word(0xC0000073)}));
  try {
    b.sam.lookupNamesInDomain("nobody", rid);
    ADD_FAILURE() << "no exception";
  } catch (const vorn::RPCException& e) {
    EXPECT_EQ(static_cast<uint32_t>(e.rc()), 0xC0000073u);
  }
  // A reply cut inside the layout is the buffer's range error.
  b.answer(Bytes{1, 2});
  try {
    b.sam.lookupNamesInDomain("nobody", rid);
    ADD_FAILURE() << "no exception";
  } catch (const vorn::NetBufException& e) {
    EXPECT_EQ(e.rc(), 3);
  }
}

}  // namespace
