// The SPNEGO writers' exact bytes, the readers over hand-built tokens (the
// mechanism token they hand back lies inside the caller's input), the
// negotiate-response reader, and cut tokens that fail cleanly.
#include "juvo/base/include/spnego.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

namespace {

using wire_testing::hexOf;
using wire_testing::unhex;

// Builds SPNEGO tokens by hand from small DER helpers and holds the writers and readers of
// spnego.h against them. The writers must match byte for byte and append to what the vector
// already holds. The readers copy nothing: they hand back a pointer and a length into the caller's
// token, so the cases check that this window lies within the token before they compare its bytes.
// Expected failures carry code 1004 where the peer rejects and 1002 where the token is malformed
// or does not fit the flags. Among the flags, 1 selects Kerberos and 2 NTLMSSP.
std::string bytes(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
// The identifier constants are arrays that end in an extra zero byte, which sizeof counts; it is
// cut off here.
std::string oid(const unsigned char* constant, size_t size) { return bytes(constant, size - 1); }
// A macro, because an array passed to a function decays to a pointer and sizeof would give the
// pointer's size.
#define OID(name) oid(name, sizeof(name))

// A DER element: tag, minimal length, content.
std::string der(unsigned char tag, const std::string& content) {
  // Lengths below 128 take one byte, those up to 255 the prefix 81, and larger ones 82 and two
  // bytes: 16 gives 10, 200 gives 81 c8, 260 gives 82 01 04. Two bytes reach to 65535, so longer
  // content must not be passed in.
  std::string out(1, static_cast<char>(tag));
  const size_t n = content.size();
  if (n < 128) {
    out += static_cast<char>(n);
  } else if (n < 256) {
    out += "\x81";
    out += static_cast<char>(n);
  } else {
    out += "\x82";
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xff);
  }
  return out + content;
}

std::string oidElement(const std::string& content) { return der(0x06, content); }

// The Kerberos GSS framing of an AP-REQ.
std::string kerberosToken(const std::string& id, const std::string& apReq) {
  // The two bytes 01 00 mark an initial token; the writer for Kerberos answers puts 02 00 there.
  // The length argument keeps the zero byte.
  return der(0x60, oidElement(id) + std::string("\x01\x00", 2) + apReq);
}

// A NegTokenInit in the initial-context framing; fields in wire order.
std::string negTokenInit(const std::vector<std::string>& mechs, const std::string& mechToken,
                         const std::string& moreFields = std::string()) {
  std::string list;
  // Order matters: the reader goes by the first mechanism in the list.
  for (const std::string& m : mechs) list += oidElement(m);
  // Extra fields follow the mechToken inside the same sequence, so the enclosing lengths cover
  // them too.
  const std::string fields = der(0xa0, der(0x30, list)) + der(0xa2, der(0x04, mechToken)) + moreFields;
  return der(0x60, oidElement(OID(GSS_SPNEGO_OID)) + der(0xa0, der(0x30, fields)));
}

// Starts with the tag of an AP-REQ, and its lengths agree: 11 bytes follow the first two, 9 the
// next two.
const std::string AP_REQ = unhex("6e 0b 30 09 a0 03 02 01 05 a1 02 02 00");
// The count 12 is needed because the text holds zero bytes, and a plain conversion from the
// literal would stop at the first.
const std::string NTLM_MESSAGE = std::string("NTLMSSP\0\x01\x00\x00\x00", 12);

// Byte i holds i modulo 256, so a byte lost, doubled or moved shows up in the comparison.
std::string payload(size_t n) {
  std::string p;
  for (size_t i = 0; i < n; ++i) p += static_cast<char>(i & 0xff);
  return p;
}

TEST(SpnegoWriters, WriteTheTokensByteForByte) {
  enum Writer { INIT, RESPONSE, SMB_RESPONSE, KERBEROS_RESPONSE, KERBEROS_INIT };
  struct Case {
    const char* name;
    Writer writer;
    unsigned flags;  // spnegoWrapInit's flags, spnegoWrapKerberosInit's request flags
    size_t payloadLength;
    const char* header;  // the bytes before the payload
  };
  // How the lengths of the first row add up for 16 payload bytes: 04 10, then a2 12 for 18; 30 2e
  // for that field's 20 bytes plus the 26 of the mechanism list; a0 30 for 48; and 60 3a for those
  // 50 plus the 8 of the SPNEGO identifier. The outermost length comes first, so a writer has to
  // know the payload length before it writes anything.
  const Case cases[] = {
      {"init, Kerberos", INIT, 1, 16,
       "60 3a 06 06 2b 06 01 05 05 02 a0 30 30 2e a0 18 30 16 06 09 2a 86 48 82 f7 12 01 02 02 06 09 2a 86 48 86 "
       "f7 12 01 02 02 a2 12 04 10"},
      {"init, no mechanism", INIT, 0, 16, "60 24 06 06 2b 06 01 05 05 02 a0 1a 30 18 a0 02 30 00 a2 12 04 10"},
      {"init, NTLMSSP first", INIT, 3, 16,
       "60 46 06 06 2b 06 01 05 05 02 a0 3c 30 3a a0 24 30 22 06 0a 2b 06 01 04 01 82 37 02 02 0a 06 09 2a 86 48 "
       "82 f7 12 01 02 02 06 09 2a 86 48 86 f7 12 01 02 02 a2 12 04 10"},
      {"response", RESPONSE, 0, 16, "a1 16 30 14 a2 12 04 10"},
      {"SMB response", SMB_RESPONSE, 0, 16, "a1 16 30 14 a2 12 04 10"},
      {"Kerberos response", KERBEROS_RESPONSE, 0, 16,
       "a1 37 30 35 a0 03 0a 01 00 a1 0b 06 09 2a 86 48 82 f7 12 01 02 02 a2 21 04 1f 60 1d 06 09 2a 86 48 86 f7 "
       "12 01 02 02 02 00"},
      {"Kerberos init with request flags", KERBEROS_INIT, 1, 16,
       "60 44 06 06 2b 06 01 05 05 02 a0 3a 30 38 a0 0d 30 0b 06 09 2a 86 48 82 f7 12 01 02 02 a1 04 03 02 01 c0 "
       "a2 21 04 1f 60 1d 06 09 2a 86 48 86 f7 12 01 02 02 01 00"},
      {"Kerberos init", KERBEROS_INIT, 0, 16,
       "60 3e 06 06 2b 06 01 05 05 02 a0 34 30 32 a0 0d 30 0b 06 09 2a 86 48 82 f7 12 01 02 02 a2 21 04 1f 60 1d "
       "06 09 2a 86 48 86 f7 12 01 02 02 01 00"},
      {"127 bytes", RESPONSE, 0, 127, "a1 81 87 30 81 84 a2 81 81 04 7f"},
      {"128 bytes", RESPONSE, 0, 128, "a1 81 89 30 81 86 a2 81 83 04 81 80"},
      {"256 bytes", SMB_RESPONSE, 0, 256, "a1 82 01 0c 30 82 01 08 a2 82 01 04 04 82 01 00"},
      {"empty payload", RESPONSE, 0, 0, "a1 06 30 04 a2 02 04 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sizes around 128 probe the length forms: 127 still fits one byte, but the field around
    // it holds 129 bytes and needs 81 81. At 128 the payload's own length takes the longer form as
    // well.
    const std::string p = payload(c.payloadLength);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(p.data());
    const int n = static_cast<int>(p.size());
    std::vector<unsigned char> out = {0xee};  // the token is appended
    switch (c.writer) {
      case INIT:
        spnegoWrapInit(n, data, out, c.flags);
        break;
      case RESPONSE:
        spnegoWrapResponse(n, data, out);
        break;
      case SMB_RESPONSE:
        spnegoWrapSMBResponse(n, data, out);
        break;
      case KERBEROS_RESPONSE:
        spnegoWrapKerberosResponse(n, data, out);
        break;
      case KERBEROS_INIT:
        // The flags column is a yes or no for this writer: it decides whether the a1 field with
        // the request flags is written.
        spnegoWrapKerberosInit(n, data, out, c.flags != 0);
        break;
    }
    EXPECT_EQ("ee" + hexOf(unhex(c.header)) + hexOf(p), hexOf(out.data(), out.size()));
  }
}

TEST(SpnegoWriters, TheLargestHeaderFitsTheScratchSpace) {
  // Both flags and four-byte lengths: a 76-byte header.
  const std::string p(0x1000000, 'x');
  std::vector<unsigned char> out;
  spnegoWrapInit(static_cast<int>(p.size()), reinterpret_cast<const unsigned char*>(p.data()), out, 3);
  // 0x1000000 is the smallest size whose length needs four bytes.
  ASSERT_EQ(p.size() + 76, out.size());
  // The outer length is the payload plus the 70 header bytes that follow these six: 0x1000000 +
  // 0x46.
  EXPECT_EQ("608401000046", hexOf(out.data(), 6));
  // In the last twelve header bytes a2 covers the payload and the six bytes of the inner header,
  // and 04 covers the payload alone.
  EXPECT_EQ("a28401000006048401000000", hexOf(out.data() + 64, 12));
}

struct ReadCase {
  const char* name;
  std::string token;
  unsigned flags;
  std::string expected;  // the mechanism token, or the exception's message
  int rc;                // 0: success
};

TEST(SpnegoReaders, UnwrapGivesTheMechanismTokenOrTheFailure) {
  const std::string krbInit = negTokenInit({OID(KERBEROS_BAD_OID), OID(KERBEROS_OID)},
                                           kerberosToken(OID(KERBEROS_OID), AP_REQ));
  // State 0 and no token: a success of length 0, under each of the flag values 0 to 3.
  const std::string completed = unhex("a1 07 30 05 a0 03 0a 01 00");
  const std::string mic = der(0xa3, der(0x04, "0123456789abcdef"));
  const std::string apRep = unhex("6f 05 30 03 a0 01 05");
  // The number in MechType[n] is the one mapOID2OID_type gives. krbInit lists KERBEROS_BAD_OID
  // first, so under NTLMSSP flags the message says 3, while an NTLMSSP answer under Kerberos flags
  // says 4. What comes back depends on the token: under Kerberos flags a NegTokenInit is stripped
  // down to the AP-REQ, a NegTokenResp yields its response token whole, and a bare AP-REQ passes
  // unchanged even under NTLMSSP flags.
  const ReadCase cases[] = {
      {"accept-completed, no token, flags 0", completed, 0, "", 0},
      {"accept-completed, no token, flags 1", completed, 1, "", 0},
      {"accept-completed, no token, flags 2", completed, 2, "", 0},
      {"accept-completed, no token, flags 3", completed, 3, "", 0},
      {"reject", unhex("a1 07 30 05 a0 03 0a 01 02"), 1,
       "unWrapNegTokenTarg: None of the OIDs specified in mechTypes are supported by server.", 1004},
      {"accept-incomplete without a token", unhex("a1 07 30 05 a0 03 0a 01 01"), 1,
       "unWrapNegTokenTarg: bad SPNEGO response.", 1002},
      {"a NegTokenResp without negResult", unhex("a1 08 30 06 a2 04 04 02 61 62"), 1,
       "unWrapNegTokenTarg: bad SPNEGO response.", 1002},
      {"Kerberos answer", der(0xa1, der(0x30, unhex("a0 03 0a 01 00") + der(0xa1, oidElement(OID(KERBEROS_BAD_OID))) +
                                                 der(0xa2, der(0x04, apRep)))),
       1, apRep, 0},
      {"NTLMSSP answer under Kerberos flags",
       der(0xa1, der(0x30, unhex("a0 03 0a 01 01") + der(0xa1, oidElement(OID(NTLMSSP_OID))) +
                               der(0xa2, der(0x04, NTLM_MESSAGE)))),
       1, "spnegoUnWrap: unexpected MechType[4] returned", 1002},
      {"bare AP-REQ under NTLMSSP flags", AP_REQ, 2, AP_REQ, 0},
      {"Kerberos init", krbInit, 1, AP_REQ, 0},
      {"Kerberos init under NTLMSSP flags", krbInit, 2, "spnegoUnWrap: unexpected MechType[3] returned", 1002},
      {"NegoEx first", negTokenInit({OID(NEGOEX_OID), OID(KERBEROS_OID)}, kerberosToken(OID(KERBEROS_OID), AP_REQ)),
       1, "Unsupported authentication method[NegoEx]. Ignore it.", 1002},
      {"mechListMIC after the mechToken",
       negTokenInit({OID(KERBEROS_OID)}, kerberosToken(OID(KERBEROS_OID), AP_REQ), mic), 1, AP_REQ, 0},
      {"reqFlags before the mechToken",
       der(0x60, oidElement(OID(GSS_SPNEGO_OID)) +
                     der(0xa0, der(0x30, der(0xa0, der(0x30, oidElement(OID(KERBEROS_OID)))) +
                                             unhex("a1 04 03 02 01 c0") +
                                             der(0xa2, der(0x04, kerberosToken(OID(KERBEROS_OID), AP_REQ)))))),
       1, AP_REQ, 0},
      {"NTLMSSP init", negTokenInit({OID(NTLMSSP_OID)}, NTLM_MESSAGE), 2, NTLM_MESSAGE, 0},
      {"unknown first mechanism", negTokenInit({unhex("2a 03")}, NTLM_MESSAGE), 3,
       "Bad SPNEGO token: unknown OID found.", 1002},
      {"missing mechTypes",
       der(0x60, oidElement(OID(GSS_SPNEGO_OID)) + der(0xa0, der(0x30, der(0xa2, der(0x04, NTLM_MESSAGE))))), 2,
       "Bad SPNEGO data: missing mechTypes.", 1002},
      {"empty mechTypes", negTokenInit({}, NTLM_MESSAGE), 2, "Bad SPNEGO data: missing mechTypes.", 1002},
      {"missing mechToken",
       der(0x60, oidElement(OID(GSS_SPNEGO_OID)) + der(0xa0, der(0x30, der(0xa0, der(0x30, oidElement(OID(NTLMSSP_OID))))))),
       2, "Bad SPNEGO data: missing mechToken(krb5_blob).", 1002},
      {"unknown NegTokenInit field",
       der(0x60, oidElement(OID(GSS_SPNEGO_OID)) + der(0xa0, der(0x30, der(0xa5, der(0x04, "x"))))), 2,
       "Bad SPNEGO data: unknown tag in NegTokenInit structure.", 1002},
      {"GSS Kerberos token", kerberosToken(OID(KERBEROS_OID), AP_REQ), 1, AP_REQ, 0},
      {"GSS framing with the Microsoft identifier", kerberosToken(OID(KERBEROS_BAD_OID), AP_REQ), 1,
       "Bad SPNEGO token: failed to unwrap kerberos credential.", 1002},
      {"bare NegTokenInit", der(0xa0, der(0x30, der(0xa0, der(0x30, oidElement(OID(KERBEROS_OID)))))), 1,
       "Bad SPNEGO init token: failed in scanning for SPNEGO OID.", 1002},
      {"length byte 0x85", negTokenInit({OID(KERBEROS_OID)}, unhex("60 85 00 00 00 00 03 06 01 00")), 1,
       "invalid length specified", 1002},
      {"framing length short of the token",
       negTokenInit({OID(KERBEROS_OID)}, unhex("60 02") + oidElement(OID(KERBEROS_OID)) + unhex("01 00")), 1,
       "header contains invalid packet length", 1002},
      {"framing without its token identifier", negTokenInit({OID(KERBEROS_OID)}, unhex("60 0b 06 09") +
                                                                                   OID(KERBEROS_OID)),
       1, "read beyond end of buffer (3).", 1002},
      {"unknown first byte", unhex("30 00"), 3, "spnegoUnWrap: Unknown SPNEGO Token.", 1002},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(c.token.data());
    const int n = static_cast<int>(c.token.size());
    // No token has length -1, so a success without a token has to write the 0 itself.
    int outLength = -1;
    const unsigned char* out = nullptr;
    if (c.rc != 0) {
      // Message and code are both compared, since many failures share 1002 and only the text tells
      // which check refused the token.
      EXPECT_TRUE(vorn_test::throwsWith<BaseException>([&] { spnegoUnWrap(n, in, outLength, out, c.flags); },
                                                       c.expected, c.rc));
      continue;
    }
    ASSERT_NO_THROW(spnegoUnWrap(n, in, outLength, out, c.flags));
    ASSERT_EQ(static_cast<int>(c.expected.size()), outLength);
    if (outLength == 0) {
      EXPECT_EQ(nullptr, out);  // left as it was
      continue;
    }
    // A window onto the caller's own bytes.
    ASSERT_GE(out, in);
    // Asserted before the bytes are compared, so that a wrong window is not read.
    ASSERT_LE(out + outLength, in + n);
    EXPECT_EQ(hexOf(c.expected), hexOf(out, static_cast<size_t>(outLength)));
  }
}

TEST(SpnegoReaders, NoTokenIsRefused) {
  int n = 0;
  const unsigned char* out = nullptr;
  const unsigned char byte = 0x6e;
  // A null pointer is refused even with a length of 1, and a length of 0 even with a valid
  // pointer; each has its own message.
  EXPECT_TRUE(vorn_test::throwsWith<BaseException>([&] { spnegoUnWrap(1, nullptr, n, out, 1); }, "bad packet", 1002));
  EXPECT_TRUE(vorn_test::throwsWith<BaseException>([&] { spnegoUnWrap(0, &byte, n, out, 1); },
                                                   "first byte check: read beyond end of buffer.", 1002));
}

TEST(SpnegoReaders, WrittenTokensReadBack) {
  const std::string krb = kerberosToken(OID(KERBEROS_OID), AP_REQ);
  const struct {
    std::string mechToken;
    unsigned flags;
    std::string expected;
  } cases[] = {{krb, 1, AP_REQ},
               // NTLMSSP listed first decides: the token comes back as it is.
               {krb, 3, krb},
               {NTLM_MESSAGE, 2, NTLM_MESSAGE}};
  // Writer and reader get the same flags. With 1 the reader finds a Kerberos mechanism first and
  // removes the framing from krb, leaving AP_REQ.
  for (const auto& c : cases) {
    std::vector<unsigned char> token;
    spnegoWrapInit(static_cast<int>(c.mechToken.size()), reinterpret_cast<const unsigned char*>(c.mechToken.data()),
                   token, c.flags);
    int n = 0;
    const unsigned char* out = nullptr;
    spnegoUnWrap(static_cast<int>(token.size()), token.data(), n, out, c.flags);
    EXPECT_EQ(hexOf(c.expected), hexOf(out, static_cast<size_t>(n))) << c.flags;
  }
  // This writer adds the Kerberos framing itself, with the identifier 02 00, so it is given the
  // AP-REQ bare.
  std::vector<unsigned char> answer;
  spnegoWrapKerberosResponse(static_cast<int>(AP_REQ.size()), reinterpret_cast<const unsigned char*>(AP_REQ.data()),
                             answer);
  int n = 0;
  const unsigned char* out = nullptr;
  spnegoUnWrap(static_cast<int>(answer.size()), answer.data(), n, out, 1);
  // A NegTokenResp hands back its response token as it is, framing included.
  EXPECT_EQ(hexOf(der(0x60, oidElement(OID(KERBEROS_OID)) + unhex("02 00") + AP_REQ)), hexOf(out, static_cast<size_t>(n)));
}

// Both length and bytes have to match: the first 8 of the 9 Kerberos bytes and the NTLMSSP
// identifier with a byte added both count as unknown, type 6.
TEST(SpnegoReaders, IdentifiersMapToTheirTypes) {
  const struct {
    std::string id;
    int expected;
  } cases[] = {
      {OID(GSS_SPNEGO_OID), 1},
      {OID(KERBEROS_OID), 2},
      {OID(KERBEROS_BAD_OID), 3},
      {OID(NTLMSSP_OID), 4},
      {OID(NEGOEX_OID), 5},
      {OID(KERBEROS_OID).substr(0, 8), 6},  // a proper prefix
      {OID(NTLMSSP_OID) + "\x01", 6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, mapOID2OID_type(static_cast<int>(c.id.size()),
                                          reinterpret_cast<const unsigned char*>(c.id.data()), -1))
        << hexOf(c.id);
  // The third argument comes back when there is no identifier at all; an unknown one gives 6 and
  // not this default.
  EXPECT_EQ(-9, mapOID2OID_type(0, nullptr, -9));
  // The closing zero that oid() cuts off: six bytes of identifier and one more make 7.
  EXPECT_EQ(7u, sizeof(GSS_SPNEGO_OID));
  EXPECT_EQ(0, GSS_SPNEGO_OID[6]);
  EXPECT_EQ(0, NEGOEX_OID[10]);
}

// The blob of an SMB negotiate response: the offered mechanisms and the hint.
std::string negotiateBlob(const std::vector<std::string>& mechs, const std::string& hint) {
  std::string list;
  for (const std::string& m : mechs) list += oidElement(m);
  std::string fields = der(0xa0, der(0x30, list));
  // An empty hint leaves the field out altogether, which is how a case asks for a blob without
  // one.
  if (!hint.empty()) fields += der(0xa3, der(0x30, der(0xa0, der(0x1b, hint))));
  return der(0x60, oidElement(OID(GSS_SPNEGO_OID)) + der(0xa0, der(0x30, fields)));
}

TEST(SpnegoReaders, NegotiateResponseListsTheMechanismsInOrder) {
  const std::string hint = "not_defined_in_RFC4178@please_ignore";
  // One byte over the longest identifier that is kept. Such an entry is passed over without an
  // error, and the ones after it are still read.
  const std::string longId(65, '\x2b');
  const struct {
    const char* name;
    std::string blob;
    std::vector<std::string> mechs;
    std::string hint;
  } cases[] = {
      {"with the hint", negotiateBlob({OID(KERBEROS_BAD_OID), OID(KERBEROS_OID), OID(NTLMSSP_OID)}, hint),
       {OID(KERBEROS_BAD_OID), OID(KERBEROS_OID), OID(NTLMSSP_OID)}, hint},
      {"without a hint", negotiateBlob({OID(NTLMSSP_OID)}, ""), {OID(NTLMSSP_OID)}, "kept"},
      {"an identifier of 65 bytes is skipped", negotiateBlob({OID(KERBEROS_OID), longId, OID(NTLMSSP_OID)}, ""),
       {OID(KERBEROS_OID), OID(NTLMSSP_OID)}, "kept"},
      {"64 bytes are kept", negotiateBlob({longId.substr(1)}, ""), {longId.substr(1)}, "kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vorn::OidList mechs;
    vorn::addOid(mechs, "\x01", 1);  // not cleared
    // Without a hint in the blob the caller's string stays as it was, so this preset text must
    // survive.
    std::string gotHint = "kept";
    spnegoUnwrapNegotiateResponse(static_cast<int>(c.blob.size()), reinterpret_cast<const unsigned char*>(c.blob.data()),
                                  mechs, gotHint);
    std::vector<std::string> got;
    for (const vorn::Oid& o : mechs) got.push_back(hexOf(o.data(), o.length()));
    // The entry 01 put in above stays in front, and the mechanisms follow in the order of the
    // blob.
    std::vector<std::string> expected = {"01"};
    for (const std::string& m : c.mechs) expected.push_back(hexOf(m));
    EXPECT_EQ(expected, got);
    EXPECT_EQ(c.hint, gotHint);
  }
  // The last row is well formed but carries the Kerberos identifier where SPNEGO's is due, so it
  // gets past the check on the outer tag and fails later, with a different message.
  const struct {
    std::string blob;
    const char* message;
  } bad[] = {
      {unhex("30 00"), "spnegoUnwrapSMBNegotiateResponse: bad data"},
      {std::string(), "spnegoUnwrapSMBNegotiateResponse: bad data"},
      {der(0x60, oidElement(OID(KERBEROS_OID)) + der(0xa0, der(0x30, der(0xa0, der(0x30, oidElement(OID(NTLMSSP_OID))))))),
       "spnegoUnwrapNegotiateResponse: bad SPNEGO response"},
  };
  for (const auto& b : bad) {
    vorn::OidList mechs;
    std::string gotHint;
    EXPECT_TRUE(vorn_test::throwsWith<BaseException>(
        [&] {
          spnegoUnwrapNegotiateResponse(static_cast<int>(b.blob.size()),
                                        reinterpret_cast<const unsigned char*>(b.blob.data()), mechs, gotHint);
        },
        b.message, 1002))
        << hexOf(b.blob);
  }
}

// Every prefix of a good token fails with the readers' exception and reads
// nothing outside itself (the prefix lives in a buffer of its own size).
TEST(SpnegoReaders, CutTokensFailCleanly) {
  const std::vector<std::string> tokens = {
      negTokenInit({OID(KERBEROS_BAD_OID), OID(KERBEROS_OID)}, kerberosToken(OID(KERBEROS_OID), AP_REQ),
                   der(0xa3, der(0x04, "mic"))),
      der(0xa1, der(0x30, unhex("a0 03 0a 01 00") + der(0xa1, oidElement(OID(KERBEROS_BAD_OID))) +
                              der(0xa2, der(0x04, AP_REQ)))),
      kerberosToken(OID(KERBEROS_OID), AP_REQ),
      negotiateBlob({OID(KERBEROS_BAD_OID), OID(NTLMSSP_OID)}, "not_defined_in_RFC4178@please_ignore"),
  };
  for (const std::string& t : tokens) {
    for (size_t cut = 1; cut < t.size(); ++cut) {
      // A vector of exactly the cut length puts a read beyond it outside the allocation, where a
      // memory checker can see it.
      std::vector<unsigned char> prefix(t.begin(), t.begin() + static_cast<long>(cut));
      int n = 0;
      const unsigned char* out = nullptr;
      // An exception is not demanded: a cut also passes if what comes back lies within the prefix.
      bool threw = false;
      try {
        // Only the negotiate blob contains the hint; it is the one token here that goes to the
        // other reader.
        if (t[0] == 0x60 && t.find("please_ignore") != std::string::npos) {
          vorn::OidList mechs;
          std::string hint;
          spnegoUnwrapNegotiateResponse(static_cast<int>(cut), prefix.data(), mechs, hint);
        } else {
          spnegoUnWrap(static_cast<int>(cut), prefix.data(), n, out, 3);
        }
      } catch (const BaseException& e) {
        threw = true;
        EXPECT_TRUE(e.rc() == 1002 || e.rc() == 1004) << e.what();
      }
      // A prefix may end on an element boundary where the reader stops; what
      // it then hands back lies inside the prefix.
      if (!threw && n > 0) {
        EXPECT_GE(out, prefix.data());
        EXPECT_LE(out + n, prefix.data() + prefix.size());
      }
    }
  }
}

TEST(SpnegoMechListMic, TheOfferedListAndTheMicTokenByteForByte) {
  // The list is the one the NegTokenInit carries, so both MICs cover it.
  std::vector<unsigned char> list;
  // Written as the bare sequence, without the a0 field that surrounds it in the NegTokenInit; the
  // search below puts a0 back to find it there.
  spnegoMechTypes(SPNEGO_FLAG_KERBEROS, list);
  const std::string expectedList = der(0x30, oidElement(OID(KERBEROS_BAD_OID)) + oidElement(OID(KERBEROS_OID)));
  EXPECT_EQ(hexOf(expectedList), hexOf(bytes(list.data(), list.size())));
  std::vector<unsigned char> init;
  spnegoWrapInit(static_cast<int>(AP_REQ.size()), reinterpret_cast<const unsigned char*>(AP_REQ.data()), init,
                 SPNEGO_FLAG_KERBEROS);
  EXPECT_NE(std::string::npos, bytes(init.data(), init.size()).find(der(0xa0, expectedList)));

  const std::string mic = payload(28);
  std::vector<unsigned char> resp;
  // The token holds the MIC and nothing else, neither a state nor a response token. The next test
  // reads this same shape in its last row.
  spnegoWrapMechListMic(static_cast<int>(mic.size()), reinterpret_cast<const unsigned char*>(mic.data()), resp);
  EXPECT_EQ(hexOf(der(0xa1, der(0x30, der(0xa3, der(0x04, mic))))), hexOf(bytes(resp.data(), resp.size())));
}

TEST(SpnegoMechListMic, ResponseFieldsPointIntoTheToken) {
  struct Case {
    const char* name;
    std::string token;
    // -1 when the token has no state field, because 0 already means completed. An absent response
    // token or MIC reads as length 0.
    int negState;
    std::string response;
    std::string mic;
  };
  const std::string state1 = unhex("a0 03 0a 01 01");
  const std::string state0 = unhex("a0 03 0a 01 00");
  const std::string mech = der(0xa1, oidElement(OID(KERBEROS_OID)));
  const Case cases[] = {
      {"incomplete with the acceptor's MIC", der(0xa1, der(0x30, state1 + der(0xa3, der(0x04, "acceptor-mic")))), 1,
       "", "acceptor-mic"},
      {"completed alone", der(0xa1, der(0x30, state0)), 0, "", ""},
      {"every field", der(0xa1, der(0x30, state1 + mech + der(0xa2, der(0x04, AP_REQ)) + der(0xa3, der(0x04, "m")))),
       1, AP_REQ, "m"},
      {"the client's MIC alone", der(0xa1, der(0x30, der(0xa3, der(0x04, "mine")))), -1, "", "mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> t(c.token.begin(), c.token.end());
    SpnegoResponse r;
    spnegoReadResponse(static_cast<int>(t.size()), t.data(), r);
    EXPECT_EQ(c.negState, r.negState);
    ASSERT_EQ(static_cast<int>(c.response.size()), r.tokenLength);
    ASSERT_EQ(static_cast<int>(c.mic.size()), r.micLength);
    // A pointer is looked at only when its length is above 0. It has to lie inside t, which
    // therefore must outlive the use of r.
    if (r.tokenLength > 0) {
      EXPECT_GE(r.token, t.data());
      EXPECT_LE(r.token + r.tokenLength, t.data() + t.size());
      EXPECT_EQ(c.response, bytes(r.token, static_cast<size_t>(r.tokenLength)));
    }
    if (r.micLength > 0) {
      EXPECT_GE(r.mic, t.data());
      EXPECT_LE(r.mic + r.micLength, t.data() + t.size());
      EXPECT_EQ(c.mic, bytes(r.mic, static_cast<size_t>(r.micLength)));
    }
  }
}

TEST(SpnegoMechListMic, RejectsAndBrokenResponsesThrow) {
  const std::string reject = der(0xa1, der(0x30, unhex("a0 03 0a 01 02")));
  const std::vector<unsigned char> r(reject.begin(), reject.end());
  SpnegoResponse out;
  // Written out as try and catch to get at the code: a reject gives 1004, where a damaged token
  // gives 1002.
  try {
    spnegoReadResponse(static_cast<int>(r.size()), r.data(), out);
    ADD_FAILURE() << "a reject was read";
  } catch (const BaseException& e) {
    EXPECT_EQ(1004, e.rc());
  }
  const std::string full = der(0xa1, der(0x30, unhex("a0 03 0a 01 01") + der(0xa3, der(0x04, "acceptor-mic"))));
  for (size_t cut = 0; cut < full.size(); ++cut) {
    const std::vector<unsigned char> prefix(full.begin(), full.begin() + static_cast<long>(cut));
    bool threw = false;
    try {
      // For the empty cut the reader gets a null pointer and length 0.
      spnegoReadResponse(static_cast<int>(cut), cut ? prefix.data() : nullptr, out);
    } catch (const BaseException& e) {
      threw = true;
      EXPECT_EQ(1002, e.rc()) << e.what();
    }
    // The MIC is the last field, so each cut shortens or removes it. The reader either throws or
    // reports no MIC; a partial one must not come back.
    EXPECT_TRUE(threw || out.micLength == 0) << cut;
  }
}

}  // namespace
