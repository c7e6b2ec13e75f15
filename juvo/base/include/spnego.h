// SPNEGO tokens and the GSS-API Kerberos token framing exchanged with Windows
// servers and clients: a few writers of fixed token shapes and the readers
// that hand back the mechanism token an incoming token carries.
#ifndef JUVO_BASE_INCLUDE_SPNEGO_H_
#define JUVO_BASE_INCLUDE_SPNEGO_H_

#include <string>
#include <vector>

#include "juvo/base/include/guid.h"  // vorn::Oid, vorn::OidList

// The content octets of each identifier's DER encoding, followed by one NUL:
// the identifier's length is the array size less one.
extern const unsigned char GSS_SPNEGO_OID[7];    // 1.3.6.1.5.5.2
extern const unsigned char KERBEROS_OID[10];     // 1.2.840.113554.1.2.2
extern const unsigned char KERBEROS_BAD_OID[10]; // 1.2.840.48018.1.2.2
extern const unsigned char NTLMSSP_OID[11];      // 1.3.6.1.4.1.311.2.2.10
extern const unsigned char NEGOEX_OID[11];       // 1.3.6.1.4.1.311.2.2.30

// Mechanism type of an identifier.
typedef int OID_type;
enum {
  OID_TYPE_NONE = 0,         // the writers write an empty identifier (06 00)
  OID_TYPE_SPNEGO = 1,
  OID_TYPE_KERBEROS = 2,     // KERBEROS_OID
  OID_TYPE_KERBEROS_BAD = 3, // KERBEROS_BAD_OID
  OID_TYPE_NTLMSSP = 4,
  OID_TYPE_NEGOEX = 5,
  OID_TYPE_UNKNOWN = 6,      // an identifier that is none of the five
  OID_TYPE_COMPLETED = 7,    // a NegTokenResp that completed without a token
};

// Mechanism flags of spnegoWrapInit and spnegoUnWrap.
enum {
  SPNEGO_FLAG_KERBEROS = 1,  // both Kerberos identifiers
  SPNEGO_FLAG_NTLMSSP = 2,
};

// ---- Writers ----------------------------------------------------------------
// Each appends one token to output, around the length bytes at token (length
// >= 0; token may be null when length is 0), reserving the exact final size
// once. BaseException 1002 "addByte failed" means a broken writer (the header
// outgrew its scratch space), never a large payload.

// NegTokenInit in the GSS-API initial-context framing, offering NTLMSSP (flag
// 2) and then both Kerberos identifiers (flag 1), the token as mechToken.
void spnegoWrapInit(int length, const unsigned char* token, std::vector<unsigned char>& output, unsigned int flags);
// NegTokenResp holding only the token as responseToken.
void spnegoWrapResponse(int length, const unsigned char* token, std::vector<unsigned char>& output);
// The SMB client's entry: the same bytes as spnegoWrapResponse.
void spnegoWrapSMBResponse(int length, const unsigned char* token, std::vector<unsigned char>& output);
// NegTokenResp accept-completed with supportedMech KERBEROS_BAD_OID, the
// AP-REP in the Kerberos GSS framing as responseToken.
void spnegoWrapKerberosResponse(int length, const unsigned char* apRep, std::vector<unsigned char>& output);
// NegTokenInit offering KERBEROS_BAD_OID only, with reqFlags (delegation and
// mutual authentication) when requestFlags is set, the AP-REQ in the Kerberos
// GSS framing as mechToken.
void spnegoWrapKerberosInit(int length, const unsigned char* apReq, std::vector<unsigned char>& output,
                            bool requestFlags);

// The DER MechTypeList that spnegoWrapInit offers for the flags, as the
// initiator's and the acceptor's mechListMIC cover it.
void spnegoMechTypes(unsigned int flags, std::vector<unsigned char>& output);
// NegTokenResp holding only the mic as mechListMIC.
void spnegoWrapMechListMic(int length, const unsigned char* mic, std::vector<unsigned char>& output);

// ---- Readers ----------------------------------------------------------------
// Every failure throws BaseException, code 1002, or 1004 for a server's
// reject and for a NegTokenResp without its response token.

// The mechanism token of an incoming token (a NegTokenInit, a NegTokenResp, a
// GSS initial-context token or a bare AP-REQ). On return outLength and out
// give it, out pointing into token (no copy), or outLength 0 when the server
// completed the negotiation without a token (out then left unchanged). The
// mechanism must be one the flags accept.
void spnegoUnWrap(int length, const unsigned char* token, int& outLength, const unsigned char*& out,
                  unsigned int flags);
// The fields of a NegTokenResp (first byte 0xa1): negState (-1 when absent),
// and each of the response token and the mechListMIC as a length (0 when
// absent) and a pointer into token. The supported mechanism is skipped.
enum { SPNEGO_ACCEPT_COMPLETED = 0, SPNEGO_ACCEPT_INCOMPLETE = 1, SPNEGO_REJECT = 2 };
struct SpnegoResponse {
  int negState = -1;
  int tokenLength = 0;
  const unsigned char* token = nullptr;
  int micLength = 0;
  const unsigned char* mic = nullptr;
};
void spnegoReadResponse(int length, const unsigned char* token, SpnegoResponse& response);
// Appends each mechanism identifier offered by the SPNEGO blob of an SMB
// negotiate response to mechs (not cleared first), and assigns the hint name,
// when there is one, to hint. An identifier longer than a vorn::Oid holds is
// skipped.
void spnegoUnwrapNegotiateResponse(int length, const unsigned char* blob, vorn::OidList& mechs, std::string& hint);
// The mechanism type of the identifier of length bytes at oid: fallback when
// there is none (null or empty), OID_TYPE_UNKNOWN when it is none of the five.
OID_type mapOID2OID_type(int length, const unsigned char* oid, int fallback);
// The reader of GSS initial-context tokens (first byte 0x60 or 0xa0): the
// mechanism type; outLength and out give the mechanism token inside token.
OID_type UnWrap(int length, const unsigned char* token, int& outLength, const unsigned char*& out);

#endif  // JUVO_BASE_INCLUDE_SPNEGO_H_
