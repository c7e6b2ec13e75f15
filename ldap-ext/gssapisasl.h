// The system's SASL client: the client half of the SASL programming
// interface with exactly one mechanism, GSSAPI (Kerberos V5 through
// GSS-API), and its integrity or confidentiality layer. The LDAP additions'
// bind glue and socket-buffer layer run over it.
#ifndef LDAP_EXT_GSSAPISASL_H_
#define LDAP_EXT_GSSAPISASL_H_

#include <sys/uio.h>

#include <string>
#include <utility>
#include <vector>

// Result codes of the SASL calls.
enum LdapextSaslResult {
  LDAPEXT_SASL_OK = 0,
  LDAPEXT_SASL_CONTINUE = 1,
  LDAPEXT_SASL_FAIL = -1,
  LDAPEXT_SASL_NOMEM = -2,
  LDAPEXT_SASL_BUFOVER = -3,
  LDAPEXT_SASL_NOMECH = -4,
  LDAPEXT_SASL_BADPROT = -5,
  LDAPEXT_SASL_NOTDONE = -6,
  LDAPEXT_SASL_BADPARAM = -7,
  LDAPEXT_SASL_BADSERV = -10,
  LDAPEXT_SASL_BADAUTH = -13,
  LDAPEXT_SASL_NOAUTHZ = -14,
  LDAPEXT_SASL_TOOWEAK = -15,
  LDAPEXT_SASL_ENCRYPT = -16,
  LDAPEXT_SASL_NOLAYER = -29,
};

// The largest receive buffer size the layer announces (three bytes).
#define LDAPEXT_SASL_MAXBUF_MAX 16777215u

namespace ldapext {

// The security properties block an LDAP handle keeps and copies whole into
// each new SASL client connection. The five pointers are the caller's and
// are never freed here.
struct SaslSecProps {
  int level = 1;                         // 0 none, 1 allowed, 2 required, 3 sign only
  unsigned maxbufsize = LDAPEXT_SASL_MAXBUF_MAX;
  unsigned flags = 0x11;                 // noplain | noanonymous
  std::vector<std::pair<std::string, std::string>> properties;  // at most four
  void* krb5UserData = nullptr;          // the KDC locator of the caller's context
  void* gicCallback = nullptr;
  void* gicData = nullptr;
  void* gicDataCopy = nullptr;
  void* gicDataFree = nullptr;
  std::vector<int> enctypes;             // allowed types, zero-terminated; empty: any
};

// The names of the protection levels, as the layer logs them.
const char* protectionLevelName(int level);

// The server's offer in the first unwrapped negotiation token: the offer
// byte's low three bits and its maximum buffer (bytes 2 to 4, big-endian).
// False for a token shorter than 4 bytes.
bool parseLayerOffer(const std::string& token, int* offer, unsigned* maxbuf);

// The 4-byte negotiation reply: the layer byte and the largest receive
// buffer as three big-endian bytes (FF FF FF above 16,777,215).
std::string layerReply(int layer, unsigned maxrecv);

// Results of SaslPacketDecoder::feed.
enum SaslDecodeResult {
  SASL_DECODE_OK = 0,         // all input taken; out holds completed packets
  SASL_DECODE_FAIL = -1,      // a zero length, or the unwrap failed
  SASL_DECODE_NOMEM = -2,
  SASL_DECODE_TOOBIG = -3,    // a packet longer than 16,777,215 bytes
};

// The framing of the protected stream: packets of a 4-byte big-endian
// length and that many bytes, arriving in any pieces.
class SaslPacketDecoder {
 public:
  // Unwraps one whole packet into plain; false on failure.
  typedef bool (*Unwrap)(void* context, const std::string& packet, std::string* plain);

  // capacity: the packet buffer's starting size (at most 16,777,215).
  explicit SaslPacketDecoder(size_t capacity = 0) : m_capacity(capacity) {}
  void reset(size_t capacity);
  // Takes data; the plain text of every packet it completes is appended to
  // *out.
  SaslDecodeResult feed(const unsigned char* data, size_t len, Unwrap unwrap, void* context, std::string* out);
  size_t capacity() const { return m_capacity; }

 private:
  size_t m_needPrefix = 4;      // bytes of the length prefix still missing
  unsigned char m_prefix[4] = {0, 0, 0, 0};
  size_t m_length = 0;          // of the current packet
  std::string m_packet;         // its bytes collected so far
  size_t m_capacity;
};

// The reply byte of the security-layer negotiation for a protection level
// (0..3) and the server's offer (its low three bits); 0 when no layer fits.
int selectLayer(int level, int offer);

}  // namespace ldapext

extern "C" {

typedef struct ldapext_sasl_conn ldapext_sasl_conn_t;

// A new client connection for service ("ldap") on the server host name.
// LDAPEXT_SASL_BADPARAM without service or out; LDAPEXT_SASL_NOMEM.
int ldapext_sasl_client_new(const char* service, const char* serverFQDN, const char* realm, unsigned flags,
                            ldapext_sasl_conn_t** out);

// Copies the security properties block into conn (before the start).
void ldapext_sasl_set_secprops(ldapext_sasl_conn_t* conn, const ldapext::SaslSecProps& props);

// Chooses GSSAPI from mechlist and, when out is given, runs the first step.
// 1 without out, else the step's result; LDAPEXT_SASL_NOMECH when the list
// has no GSSAPI. *out stays owned by conn until its next call.
int ldapext_sasl_client_start(ldapext_sasl_conn_t* conn, const char* mechlist, const char** out, unsigned* outlen,
                              const char** mech);

// One exchange: 1 while more are needed, 0 when authenticated, negative on
// failure (the exchange cannot go on then).
int ldapext_sasl_client_step(ldapext_sasl_conn_t* conn, const char* serverin, unsigned serverinlen, const char** out,
                             unsigned* outlen);

// Protects data for sending (with the negotiated layer). *out stays owned
// by conn until its next call.
int ldapext_sasl_encode(ldapext_sasl_conn_t* conn, const char* data, unsigned len, const char** out,
                        unsigned* outlen);
int ldapext_sasl_encodev(ldapext_sasl_conn_t* conn, const struct iovec* vectors, unsigned count, const char** out,
                         unsigned* outlen);

// Unprotects a piece of the received stream: the plain text of every packet
// completed by it (length 0 while a packet is incomplete).
int ldapext_sasl_decode(ldapext_sasl_conn_t* conn, const char* data, unsigned len, const char** out,
                        unsigned* outlen);

// Releases *conn and sets it to null; null is ignored.
void ldapext_sasl_dispose(ldapext_sasl_conn_t** conn);

// The text of a result code; *lang, when asked for, "en-us".
const char* ldapext_sasl_errstring(int code, const char** lang);

// "SASL(<code>): <text>: " and the connection's error text; null for null.
const char* ldapext_sasl_errdetail(ldapext_sasl_conn_t* conn);

// Negotiated parameters: the mechanism SSF (0, 1 or 56), the largest plain
// text one packet may carry, the user name (empty), and the last GSS-API
// minor status of a failed step.
unsigned ldapext_sasl_ssf(const ldapext_sasl_conn_t* conn);
unsigned ldapext_sasl_maxoutbuf(const ldapext_sasl_conn_t* conn);
const char* ldapext_sasl_username(const ldapext_sasl_conn_t* conn);
unsigned ldapext_sasl_minor_status(const ldapext_sasl_conn_t* conn);

}  // extern "C"

#endif  // LDAP_EXT_GSSAPISASL_H_
