// SPNEGO writers build each token's header backwards in a small scratch array
// and copy the payload once; the readers scan fixed patterns with liblber and
// return pointers into the caller's own bytes.
#include "juvo/base/include/spnego.h"

#include <lber.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapholders.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"

const unsigned char GSS_SPNEGO_OID[7] = {0x2b, 0x06, 0x01, 0x05, 0x05, 0x02, 0x00};
const unsigned char KERBEROS_OID[10] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x12, 0x01, 0x02, 0x02, 0x00};
const unsigned char KERBEROS_BAD_OID[10] = {0x2a, 0x86, 0x48, 0x82, 0xf7, 0x12, 0x01, 0x02, 0x02, 0x00};
const unsigned char NTLMSSP_OID[11] = {0x2b, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x02, 0x0a, 0x00};
const unsigned char NEGOEX_OID[11] = {0x2b, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x02, 0x1e, 0x00};

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger("juvo.base.spnego");
  return kept->get();
}

void dumpInput(const char* title, int length, const unsigned char* token) {
  const vorn::LoggerPtr& log = logger();
  if (log && log->isEnabled(vorn::Logger::DEBUG))
    log->hexData(vorn::Logger::DEBUG, title, token, static_cast<size_t>(length));
}

struct Identifier {
  const unsigned char* bytes;
  int length;
};

// The constants by type (1 to 4), as the writers write them.
Identifier identifierOf(int type) {
  switch (type) {
    case OID_TYPE_SPNEGO:
      return {GSS_SPNEGO_OID, sizeof(GSS_SPNEGO_OID) - 1};
    case OID_TYPE_KERBEROS:
      return {KERBEROS_OID, sizeof(KERBEROS_OID) - 1};
    case OID_TYPE_KERBEROS_BAD:
      return {KERBEROS_BAD_OID, sizeof(KERBEROS_BAD_OID) - 1};
    case OID_TYPE_NTLMSSP:
      return {NTLMSSP_OID, sizeof(NTLMSSP_OID) - 1};
    default:
      return {nullptr, 0};
  }
}

// ---- Writing ------------------------------------------------------------------

// A token header written backwards: the last byte on the wire first.
class Header {
 public:
  explicit Header(int payloadLength) : m_payload(payloadLength) {
    if (payloadLength < 0) VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "bad packet");
  }

  void addByte(unsigned char byte) {
    if (m_index < 0) VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "addByte failed");
    m_bytes[m_index--] = byte;
  }
  void addLength(size_t n) {
    if (n < 128) {
      addByte(static_cast<unsigned char>(n));
      return;
    }
    unsigned char count = 0;
    while (n != 0) {
      addByte(static_cast<unsigned char>(n & 0xff));
      n >>= 8;
      ++count;
    }
    addByte(static_cast<unsigned char>(0x80 + count));
  }
  void addOid(int type) {
    if (type == OID_TYPE_NEGOEX || type == OID_TYPE_UNKNOWN || type == OID_TYPE_COMPLETED) return;
    const Identifier id = identifierOf(type);
    for (int i = id.length - 1; i >= 0; --i) addByte(id.bytes[i]);
    addLength(static_cast<size_t>(id.length));
    addByte(0x06);
  }
  // An element around everything written so far and the payload.
  void wrapAll(unsigned char tag) {
    addLength(static_cast<size_t>(m_payload) + written());
    addByte(tag);
  }
  // An element around the header bytes written since mark.
  void wrapSince(int mark, unsigned char tag) {
    addLength(static_cast<size_t>(mark - m_index));
    addByte(tag);
  }
  int mark() const { return m_index; }

  void emit(const unsigned char* payload, std::vector<unsigned char>& output) const {
    output.reserve(output.size() + written() + static_cast<size_t>(m_payload));
    output.insert(output.end(), m_bytes + m_index + 1, m_bytes + SIZE);
    if (m_payload > 0) output.insert(output.end(), payload, payload + m_payload);
  }

 private:
  static const int SIZE = 100;
  size_t written() const { return static_cast<size_t>(SIZE - 1 - m_index); }

  unsigned char m_bytes[SIZE];
  int m_index = SIZE - 1;
  const int m_payload;
};

// 60 L, the SPNEGO identifier and a0 L, around everything written so far.
void wrapGssInit(Header& h) {
  h.wrapAll(0xa0);
  h.addOid(OID_TYPE_SPNEGO);
  h.wrapAll(0x60);
}

// ---- Scanning -----------------------------------------------------------------

// The hand-written primitives over one token, used for the Kerberos framing.
class Scanner {
 public:
  Scanner(int length, const unsigned char* data) : m_length(length), m_data(data) {}

  void matchByte(unsigned char expected) {
    if (m_pos >= m_length) VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "read beyond end of buffer (3).");
    if (m_data[m_pos] != expected) VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "failed to match byte");
    ++m_pos;
  }
  int readLength() {
    if (m_pos >= m_length) VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "read beyond end of buffer (1).");
    const unsigned char first = m_data[m_pos++];
    unsigned long n = first;
    if (first >= 0x80) {
      const int count = first & 0x7f;
      if (count > 4) VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "invalid length specified");
      if (count > m_length - m_pos) VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "read beyond end of buffer (2).");
      n = 0;
      for (int i = 0; i < count; ++i) n = (n << 8) | m_data[m_pos++];
    }
    if (n > static_cast<unsigned long>(m_length - m_pos))
      VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "invalid length specified (2).");
    return static_cast<int>(n);
  }
  int readOid() {
    if (m_pos >= m_length) VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "get OID tag: read beyond end of buffer.");
    if (m_data[m_pos] != 0x06) return -1;
    ++m_pos;
    const int n = readLength();
    const int type = mapOID2OID_type(n, m_data + m_pos, -1);
    m_pos += n;
    return type;
  }
  // The Kerberos GSS framing over the whole input: true with the Kerberos
  // message after the 01 00 token identifier; false when the identifier is
  // not KERBEROS_OID.
  bool kerberosFraming(int& outLength, const unsigned char*& out) {
    matchByte(0x60);
    const int n = readLength();
    if (n != m_length - m_pos)
      VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "header contains invalid packet length");
    if (readOid() != OID_TYPE_KERBEROS) return false;
    matchByte(0x01);
    matchByte(0x00);
    outLength = m_length - m_pos;
    out = m_data + m_pos;
    return true;
  }

 private:
  const int m_length;
  const unsigned char* const m_data;
  int m_pos = 0;
};

// A berval that liblber allocated with its bytes ("O").
struct ScannedBytes {
  vorn::BervalHolder holder;
  berval** out() { return holder.out(); }
  bool present() const { return holder.get() != nullptr && holder.get()->bv_val != nullptr; }
  int length() const { return holder ? static_cast<int>(holder.get()->bv_len) : 0; }
  const unsigned char* data() const {
    return holder ? reinterpret_cast<const unsigned char*>(holder.get()->bv_val) : nullptr;
  }
};

// A scanner over a copy of length bytes; null when none could be made.
vorn::BerBufferHolder scannerOver(int length, const void* bytes) {
  berval in;
  in.bv_len = static_cast<ber_len_t>(length);
  in.bv_val = const_cast<char*>(static_cast<const char*>(bytes));
  return vorn::BerBufferHolder(ber_init(&in));
}

// Bytes between the scanner's position and the end of its input.
int remainingBytes(BerElement* ber) {
  ber_len_t left = 0;
  ber_get_option(ber, LBER_OPT_REMAINING_BYTES, &left);
  return static_cast<int>(left);
}

// The NegTokenResp reader (first byte 0xa1).
OID_type unWrapNegTokenTarg(int length, const unsigned char* token, int& outLength, const unsigned char*& out) {
  vorn::BerBufferHolder ber = scannerOver(length, token);
  ber_int_t negResult = 0;
  if (!ber || ber_scanf(ber.get(), "{{{i}", &negResult) == LBER_ERROR)
    VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "unWrapNegTokenTarg: bad SPNEGO response.");
  if (negResult == 2)
    VORN_THROW(BaseException, vorn::BASE_BAD_DATA,
               "unWrapNegTokenTarg: None of the OIDs specified in mechTypes are supported by server.");
  ScannedBytes mech, response;
  if (ber_scanf(ber.get(), "{O}}{O}", mech.out(), response.out()) == LBER_ERROR) {
    if (negResult == 0) {
      outLength = 0;
      return OID_TYPE_COMPLETED;
    }
    VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "unWrapNegTokenTarg: bad SPNEGO response.");
  }
  const OID_type type = mapOID2OID_type(mech.length(), mech.data(), -1);
  if (!response.present())
    VORN_THROW(BaseException, vorn::BASE_BAD_DATA, "unWrapNegTokenTarg: missing SPNEGO response.");
  outLength = response.length();
  out = token + (length - remainingBytes(ber.get()) - response.length());
  return type;
}

[[noreturn]] void unwrapFailure(int length, const unsigned char* token, const char* message) {
  dumpInput("UnWrap: Unable to unwrap this payload", length, token);
  VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "%s", message);
}

}  // namespace

// ---- Writers ------------------------------------------------------------------

namespace {

// The MechTypeList of the flags, written backwards: the mark where it ends.
int addMechTypes(Header& h, unsigned int flags) {
  const int listEnd = h.mark();
  if (flags & SPNEGO_FLAG_KERBEROS) {
    h.addOid(OID_TYPE_KERBEROS);
    h.addOid(OID_TYPE_KERBEROS_BAD);
  }
  if (flags & SPNEGO_FLAG_NTLMSSP) h.addOid(OID_TYPE_NTLMSSP);
  h.wrapSince(listEnd, 0x30);
  return listEnd;
}

}  // namespace

void spnegoMechTypes(unsigned int flags, std::vector<unsigned char>& output) {
  Header h(0);
  addMechTypes(h, flags);
  h.emit(nullptr, output);
}

namespace {

// NegTokenResp holding one octet string under the field's tag.
void wrapResponseField(unsigned char field, int length, const unsigned char* bytes,
                       std::vector<unsigned char>& output) {
  Header h(length);
  h.addLength(static_cast<size_t>(length));
  h.addByte(0x04);
  h.wrapAll(field);
  h.wrapAll(0x30);
  h.wrapAll(0xa1);
  h.emit(bytes, output);
}

}  // namespace

void spnegoWrapMechListMic(int length, const unsigned char* mic, std::vector<unsigned char>& output) {
  wrapResponseField(0xa3, length, mic, output);
}

void spnegoWrapInit(int length, const unsigned char* token, std::vector<unsigned char>& output, unsigned int flags) {
  Header h(length);
  h.addLength(static_cast<size_t>(length));
  h.addByte(0x04);
  h.wrapAll(0xa2);
  const int listEnd = addMechTypes(h, flags);
  h.wrapSince(listEnd, 0xa0);
  h.wrapAll(0x30);
  wrapGssInit(h);
  h.emit(token, output);
}

void spnegoWrapResponse(int length, const unsigned char* token, std::vector<unsigned char>& output) {
  wrapResponseField(0xa2, length, token, output);
}

void spnegoWrapSMBResponse(int length, const unsigned char* token, std::vector<unsigned char>& output) {
  spnegoWrapResponse(length, token, output);
}

void spnegoWrapKerberosResponse(int length, const unsigned char* apRep, std::vector<unsigned char>& output) {
  Header h(length);
  h.addByte(0x00);
  h.addByte(0x02);  // token identifier of an AP-REP
  h.addOid(OID_TYPE_KERBEROS);
  h.wrapAll(0x60);
  h.wrapAll(0x04);
  h.wrapAll(0xa2);
  const int mechEnd = h.mark();
  h.addOid(OID_TYPE_KERBEROS_BAD);
  h.wrapSince(mechEnd, 0xa1);
  for (unsigned char b : {0x00, 0x01, 0x0a, 0x03, 0xa0}) h.addByte(b);  // negResult accept-completed
  h.wrapAll(0x30);
  h.wrapAll(0xa1);
  h.emit(apRep, output);
}

void spnegoWrapKerberosInit(int length, const unsigned char* apReq, std::vector<unsigned char>& output,
                            bool requestFlags) {
  Header h(length);
  h.addByte(0x00);
  h.addByte(0x01);  // token identifier of an AP-REQ
  h.addOid(OID_TYPE_KERBEROS);
  h.wrapAll(0x60);
  h.wrapAll(0x04);
  h.wrapAll(0xa2);
  if (requestFlags)
    for (unsigned char b : {0xc0, 0x01, 0x02, 0x03, 0x04, 0xa1}) h.addByte(b);  // delegFlag, mutualFlag
  const int listEnd = h.mark();
  h.addOid(OID_TYPE_KERBEROS_BAD);
  h.wrapSince(listEnd, 0x30);
  h.wrapSince(listEnd, 0xa0);
  h.wrapAll(0x30);
  wrapGssInit(h);
  h.emit(apReq, output);
}

// ---- Readers ------------------------------------------------------------------

OID_type mapOID2OID_type(int length, const unsigned char* oid, int fallback) {
  if (oid == nullptr || length <= 0) return fallback;
  for (int type : {OID_TYPE_NTLMSSP, OID_TYPE_KERBEROS, OID_TYPE_KERBEROS_BAD, OID_TYPE_SPNEGO}) {
    const Identifier id = identifierOf(type);
    if (id.length == length && std::memcmp(id.bytes, oid, static_cast<size_t>(length)) == 0) return type;
  }
  if (length == static_cast<int>(sizeof(NEGOEX_OID) - 1) && std::memcmp(NEGOEX_OID, oid, sizeof(NEGOEX_OID) - 1) == 0)
    return OID_TYPE_NEGOEX;
  const vorn::LoggerPtr& log = logger();
  if (log && log->isEnabled(vorn::Logger::DEBUG)) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < length; ++i) {
      hex += digits[oid[i] >> 4];
      hex += digits[oid[i] & 0x0f];
    }
    VORN_LOG(log, vorn::Logger::DEBUG, "mapOID2OID_type: unknown OID found: %s", hex.c_str());
  }
  return OID_TYPE_UNKNOWN;
}

OID_type UnWrap(int length, const unsigned char* token, int& outLength, const unsigned char*& out) {
  vorn::BerBufferHolder ber = scannerOver(length, token);
  ScannedBytes oid, inner;
  if (!ber || ber_scanf(ber.get(), "{O{O}}", oid.out(), inner.out()) == LBER_ERROR)
    unwrapFailure(length, token, "Bad SPNEGO init token: failed in scanning for SPNEGO OID.");
  // Where the second element's content ends inside token.
  const int innerEnd = length - remainingBytes(ber.get());

  // The deciding identifier, and the mechanism token that a Kerberos
  // framing is read from or that NTLMSSP hands back. A bare mechanism token
  // decides by its own identifier; its Kerberos framing is the whole input.
  const unsigned char* oidBytes = oid.data();
  int oidLength = oid.length();
  const unsigned char* kerberos = token;
  int kerberosLength = length;
  const unsigned char* mech = token + (innerEnd - inner.length());
  int mechLength = inner.length();
  vorn::LdapValuesHolder mechTypes;

  if (mapOID2OID_type(oid.length(), oid.data(), -1) == OID_TYPE_SPNEGO) {
    vorn::BerBufferHolder fields = scannerOver(inner.length(), inner.data());
    if (!fields) unwrapFailure(length, token, "Bad SPNEGO data: unknown tag in NegTokenInit structure.");
    bool haveToken = false;
    ber_len_t fieldLength = 0;
    for (ber_tag_t tag = ber_peek_tag(fields.get(), &fieldLength); tag != LBER_DEFAULT;
         tag = ber_peek_tag(fields.get(), &fieldLength)) {
      if (tag == 0xa0) {
        berval** list = nullptr;
        if (ber_scanf(fields.get(), "{{V}}", &list) == LBER_ERROR)
          unwrapFailure(length, token, "Bad SPNEGO data: failed in scanning for mechTypesList.");
        mechTypes.reset(list);
      } else if (tag == 0xa1 || tag == 0xa3) {
        if (ber_scanf(fields.get(), "{x}") == LBER_ERROR)
          unwrapFailure(length, token, "Bad SPNEGO data: unknown tag in NegTokenInit structure.");
      } else if (tag == 0xa2) {
        ScannedBytes blob;
        if (ber_scanf(fields.get(), "{O}", blob.out()) == LBER_ERROR)
          unwrapFailure(length, token, "Bad SPNEGO data: failed in scanning for mechToken(krb5_blob).");
        haveToken = true;
        mechLength = blob.length();
        mech = token + (innerEnd - remainingBytes(fields.get()) - blob.length());
      } else {
        unwrapFailure(length, token, "Bad SPNEGO data: unknown tag in NegTokenInit structure.");
      }
    }
    if (!haveToken) unwrapFailure(length, token, "Bad SPNEGO data: missing mechToken(krb5_blob).");
    berval** types = mechTypes.get();
    if (types == nullptr || types[0] == nullptr) unwrapFailure(length, token, "Bad SPNEGO data: missing mechTypes.");
    // Only the first offered mechanism decides.
    oidBytes = reinterpret_cast<const unsigned char*>(types[0]->bv_val);
    oidLength = static_cast<int>(types[0]->bv_len);
    kerberos = mech;
    kerberosLength = mechLength;
  }

  const OID_type type = mapOID2OID_type(oidLength, oidBytes, OID_TYPE_NTLMSSP);
  switch (type) {
    case OID_TYPE_KERBEROS:
    case OID_TYPE_KERBEROS_BAD: {
      bool framed = false;
      try {
        Scanner framing(kerberosLength, kerberos);
        framed = framing.kerberosFraming(outLength, out);
      } catch (const BaseException&) {
        dumpInput("UnWrap: Unable to unwrap this payload", length, token);
        throw;
      }
      if (!framed) unwrapFailure(length, token, "Bad SPNEGO token: failed to unwrap kerberos credential.");
      return type;
    }
    case OID_TYPE_NTLMSSP:
      outLength = mechLength;
      out = mech;
      return type;
    case OID_TYPE_NEGOEX:
      VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "Unsupported authentication method[NegoEx]. Ignore it.");
    default:
      unwrapFailure(length, token, "Bad SPNEGO token: unknown OID found.");
  }
}

void spnegoUnWrap(int length, const unsigned char* token, int& outLength, const unsigned char*& out,
                  unsigned int flags) {
  if (token == nullptr) VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "bad packet");
  if (length <= 0) VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "first byte check: read beyond end of buffer.");
  OID_type type;
  switch (token[0]) {
    case 0x6e:  // a bare AP-REQ
      outLength = length;
      out = token;
      return;
    case 0x60:
    case 0xa0:
      type = UnWrap(length, token, outLength, out);
      break;
    case 0xa1:
      type = unWrapNegTokenTarg(length, token, outLength, out);
      break;
    default:
      dumpInput("spnegoUnWrap: Unable to unwrap this payload", length, token);
      VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "spnegoUnWrap: Unknown SPNEGO Token.");
  }
  const bool accepted = ((flags & SPNEGO_FLAG_KERBEROS) && (type == OID_TYPE_KERBEROS || type == OID_TYPE_KERBEROS_BAD)) ||
                        ((flags & SPNEGO_FLAG_NTLMSSP) && type == OID_TYPE_NTLMSSP) || type == OID_TYPE_COMPLETED;
  if (!accepted) {
    dumpInput("spnegoUnWrap: Unable to unwrap this payload", length, token);
    VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "spnegoUnWrap: unexpected MechType[%u] returned",
               static_cast<unsigned>(type));
  }
}

void spnegoReadResponse(int length, const unsigned char* token, SpnegoResponse& response) {
  response = SpnegoResponse();
  vorn::BerBufferHolder ber;
  if (token != nullptr && length > 0 && token[0] == 0xa1) ber = scannerOver(length, token);
  ber_len_t fieldLength = 0;
  if (!ber || ber_scanf(ber.get(), "{{") == LBER_ERROR)
    VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "spnegoReadResponse: bad SPNEGO response.");
  // Fields in any order; an unknown tag ends the reading.
  for (ber_tag_t tag = ber_peek_tag(ber.get(), &fieldLength); tag != LBER_DEFAULT;
       tag = ber_peek_tag(ber.get(), &fieldLength)) {
    if (tag == 0xa0) {
      ber_int_t state = 0;
      if (ber_scanf(ber.get(), "{e}", &state) == LBER_ERROR)
        VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "spnegoReadResponse: bad negState.");
      response.negState = state;
    } else if (tag == 0xa1) {
      if (ber_scanf(ber.get(), "{x}") == LBER_ERROR)
        VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "spnegoReadResponse: bad supportedMech.");
    } else if (tag == 0xa2 || tag == 0xa3) {
      ScannedBytes blob;
      if (ber_scanf(ber.get(), "{O}", blob.out()) == LBER_ERROR || !blob.present())
        VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "spnegoReadResponse: bad octet string.");
      const unsigned char* at = token + (length - remainingBytes(ber.get()) - blob.length());
      if (tag == 0xa2) {
        response.tokenLength = blob.length();
        response.token = at;
      } else {
        response.micLength = blob.length();
        response.mic = at;
      }
    } else {
      break;
    }
  }
  if (response.negState == SPNEGO_REJECT)
    VORN_THROW(BaseException, vorn::BASE_BAD_DATA,
               "spnegoReadResponse: None of the OIDs specified in mechTypes are supported by server.");
}

void spnegoUnwrapNegotiateResponse(int length, const unsigned char* blob, vorn::OidList& mechs, std::string& hint) {
  vorn::BerBufferHolder ber;
  if (blob != nullptr && length > 0) ber = scannerOver(length, blob);
  ScannedBytes oid;
  berval** list = nullptr;
  if (!ber || ber_scanf(ber.get(), "{O}{{{{V}}}}", oid.out(), &list) == LBER_ERROR)
    VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "spnegoUnwrapSMBNegotiateResponse: bad data");
  vorn::LdapValuesHolder listHolder(list);
  char* hintName = nullptr;
  if (ber_scanf(ber.get(), "{{{a}}}", &hintName) == LBER_ERROR) hintName = nullptr;
  vorn::LdapMemHolder hintHolder(hintName);
  if (!oid.present() || list == nullptr || mapOID2OID_type(oid.length(), oid.data(), -1) != OID_TYPE_SPNEGO)
    VORN_THROW(BaseException, vorn::BASE_BAD_PACKET, "spnegoUnwrapNegotiateResponse: bad SPNEGO response");
  for (berval** entry = list; *entry != nullptr; ++entry) {
    if ((*entry)->bv_len > vorn::Oid::MAX_LENGTH) {
      VORN_LOG(logger(), vorn::Logger::DEBUG,
               "spnegoUnwrapNegotiateResponse: skipping an offered identifier of %lu bytes",
               static_cast<unsigned long>((*entry)->bv_len));
      continue;
    }
    vorn::addOid(mechs, (*entry)->bv_val, (*entry)->bv_len);
  }
  if (hintName != nullptr) hint = hintName;
}
