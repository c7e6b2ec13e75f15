// The NTLM security support provider: messages, responses, session keys and
// sealing.
#include "smb/utils/include/ntlmssp.h"

#include <krb5.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "juvo/util/include/filetime.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/w2s.h"
#include "krb5-ext/include/crypto_ext.h"

namespace {

const char* const LOGGER_NAME = "smb.util.ntlmssp";

vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER_NAME); }

const uint8_t SIGNATURE[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};

// The random session key of the published test vectors.
const uint8_t TEST_CONSTANT[16] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                   0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
const uint64_t TEST_TIME_STAMP = 0x5555555555555555ull;

const char* const CLIENT_SIGNING_MAGIC = "session key to client-to-server signing key magic constant";
const char* const SERVER_SIGNING_MAGIC = "session key to server-to-client signing key magic constant";
const char* const CLIENT_SEALING_MAGIC = "session key to client-to-server sealing key magic constant";
const char* const SERVER_SEALING_MAGIC = "session key to server-to-client sealing key magic constant";

// Where the fixed part of an AUTHENTICATE keeps the security buffers whose
// payloads are secret: LmChallengeResponse, NtChallengeResponse and
// EncryptedRandomSessionKey.
const uint32_t SECRET_FIELDS[3] = {12, 20, 52};

// A temporary plain copy of a secret, wiped when it goes.
class PlainCopy {
 public:
  explicit PlainCopy(const vorn::MlockString& secret) : m_text(secret.data(), secret.size()) {}
  explicit PlainCopy(std::string&& text) : m_text(std::move(text)) {}
  ~PlainCopy() { vorn::wipeString(m_text); }
  PlainCopy(const PlainCopy&) = delete;
  PlainCopy& operator=(const PlainCopy&) = delete;
  const std::string& str() const { return m_text; }

 private:
  std::string m_text;
};

// Stores a plain string into a secret one and wipes the plain one.
void keep(vorn::MlockString& secret, std::string&& plain) {
  PlainCopy copy(std::move(plain));
  vorn::wipeMlockString(secret);
  secret.assign(copy.str().data(), copy.str().size());
}

// Replaces a secret, wiping the old value first (an assignment would leave
// the tail of a longer old value in the storage it reuses).
void replace(vorn::MlockString& secret, const vorn::MlockString& value) {
  vorn::wipeMlockString(secret);
  secret.assign(value.data(), value.size());
}

// Writes with the wire's settings (little-endian values, no alignment
// steps), and gives the caller's back afterwards.
class WireSettings {
 public:
  explicit WireSettings(vorn::NetBuf& buf)
      : m_buf(buf), m_alignment(buf.setAlignment(1)), m_byteOrder(buf.setByteOrder(1)) {}
  ~WireSettings() {
    m_buf.setAlignment(m_alignment);
    m_buf.setByteOrder(m_byteOrder);
  }
  WireSettings(const WireSettings&) = delete;
  WireSettings& operator=(const WireSettings&) = delete;

 private:
  vorn::NetBuf& m_buf;
  const int m_alignment;
  const int m_byteOrder;
};

// A reader's dump of the bytes from the cursor to the length.
void dumpInput(const char* title, const vorn::NetBuf& in) {
  const vorn::LoggerPtr log = logger();
  if (!log || !log->isEnabled(vorn::Logger::TRACE)) return;
  const size_t at = in.getOffset();
  const size_t n = at < in.getLength() ? in.getLength() - at : 0;
  log->hexData(vorn::Logger::TRACE, title, in.getStart() + at, n);
}

// The dump of bytes that hold an AUTHENTICATE message at messageAt: the LM
// and NT responses and the encrypted session key (which with the challenge
// are what an offline password guess needs) are left out and shown as their
// lengths; every other byte is kept.
void dumpAuthenticate(const char* title, const uint8_t* bytes, size_t length, size_t messageAt) {
  const vorn::LoggerPtr log = logger();
  if (!log || !log->isEnabled(vorn::Logger::TRACE)) return;
  std::vector<std::pair<size_t, size_t>> cut;  // [begin, end) of the bytes left out
  uint32_t lengths[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const size_t field = messageAt + SECRET_FIELDS[i];
    if (field + 8 > length) continue;
    const uint16_t n = vorn::getLE16(bytes + field);
    const uint32_t offset = vorn::getLE32(bytes + field + 4);
    lengths[i] = n;
    const size_t begin = std::min(length, messageAt + offset);
    const size_t end = std::min(length, begin + n);
    if (begin < end) cut.emplace_back(begin, end);
  }
  std::sort(cut.begin(), cut.end());
  std::string shown;
  size_t at = 0;
  for (const auto& c : cut) {
    if (c.first > at) shown.append(reinterpret_cast<const char*>(bytes) + at, c.first - at);
    at = std::max(at, c.second);
  }
  if (at < length) shown.append(reinterpret_cast<const char*>(bytes) + at, length - at);
  VORN_LOG(log, vorn::Logger::TRACE,
           "%s - LmChallengeResponse (%u bytes), NtChallengeResponse (%u bytes) and EncryptedRandomSessionKey "
           "(%u bytes) not shown",
           title, lengths[0], lengths[1], lengths[2]);
  log->hexData(vorn::Logger::TRACE, title, shown.data(), shown.size());
}

// A buffer whose bytes are zeroed before it goes: it may hold responses and
// keys.
class WipedNetBuf : public vorn::NetBuf {
 public:
  ~WipedNetBuf() { explicit_bzero(getStart(), getCapacity()); }
};

// The string form of a reader: the bytes and a terminating NUL in a new
// buffer, read from its start.
template <typename Read>
void readCopy(const std::string& in, Read read) {
  WipedNetBuf buf;
  buf.putString(in, true);
  buf.setCursor(0);
  read(buf);
}

// The string form of a writer: the message built in a new buffer, all its
// bytes.
template <typename Write>
void writeCopy(std::string& out, Write write) {
  WipedNetBuf buf;
  write(buf);
  out.assign(reinterpret_cast<const char*>(buf.getStart()), buf.getLength());
}

// DESL: DES of the 8-byte challenge under the three 7-byte thirds of the key
// extended by zero bytes to 21 bytes.
std::string desl(const std::string& key, const std::string& challenge) {
  unsigned char k[21] = {0};
  std::memcpy(k, key.data(), std::min<size_t>(key.size(), 16));
  unsigned char c[8] = {0};
  std::memcpy(c, challenge.data(), std::min<size_t>(challenge.size(), 8));
  unsigned char out[24];
  try {
    for (int i = 0; i < 3; ++i) DesEncrypt(k + 7 * i, c, out + 8 * i, 8);
  } catch (...) {
    explicit_bzero(k, sizeof k);
    throw;
  }
  explicit_bzero(k, sizeof k);
  std::string response(reinterpret_cast<const char*>(out), sizeof out);
  explicit_bzero(out, sizeof out);
  return response;
}

// A value cut or padded with zero bytes to 8 bytes, as the challenge fields
// hold it.
std::string eightBytes(std::string s) {
  s.resize(8, '\0');
  return s;
}

void putSecret(vorn::NetBuf& out, const vorn::MlockString& s) { out.putBytes(s.data(), s.size()); }

}  // namespace

// ---- Construction ---------------------------------------------------------------

NtlmSSP::NtlmSSP() : NtlmSSP("", "", "", vorn::MlockString(), NTLMSSP_DEFAULT_FLAGS, 2, false) {}

NtlmSSP::NtlmSSP(const std::string& domain, const std::string& workstation, const std::string& user,
                 const vorn::MlockString& password, uint32_t negotiateFlags, int version, bool lmResponse)
    : m_testMode(false),
      m_netlogonMode(false),
      m_version(2),
      m_lmResponseWanted(false),
      m_negotiateFlags(0),
      m_serverFlags(0),
      m_clientChallenge(8, '\0'),
      m_serverChallenge(8, '\0'),
      m_sealingKeyed(false) {
  init(domain, workstation, user, password, negotiateFlags, version, lmResponse);
}

NtlmSSP::~NtlmSSP() {
  for (vorn::MlockString* s : {&m_password, &m_ntHash, &m_lmResponse, &m_ntResponse, &m_exportedSessionKey,
                               &m_sessionBaseKey, &m_clientSigningKey, &m_serverSigningKey, &m_clientSealingKey,
                               &m_serverSealingKey})
    vorn::wipeMlockString(*s);
}

void NtlmSSP::init(const std::string& domain, const std::string& workstation, const std::string& user,
                   const vorn::MlockString& password, uint32_t negotiateFlags, int version, bool lmResponse) {
  m_testMode = false;
  m_netlogonMode = false;
  m_serverFlags = 0;
  m_domain = vorn::toUpper(domain);
  m_workstation = workstation;
  m_user = user;
  replace(m_password, password);
  if (!password.empty()) {
    const PlainCopy plain(password);
    keep(m_ntHash, NtPasswordHash(plain.str()));
  }
  m_negotiateFlags = negotiateFlags;
  m_responseKey = std::make_shared<vorn::HMacMD5>();
  m_clientSigning = std::make_shared<vorn::HMacMD5>();
  m_serverSigning = std::make_shared<vorn::HMacMD5>();
  m_clientSealing = std::make_shared<vorn::Arc4>();
  m_serverSealing = std::make_shared<vorn::Arc4>();
  m_sealingKeyed = false;
  m_version = version;
  m_lmResponseWanted = lmResponse;
  VORN_LOG(logger(), vorn::Logger::TRACE,
           "NtlmSSP::init - user=%s: domain=%s: Ntlm2=%s: version=%d genLMResponse=%s", m_user.c_str(),
           m_domain.c_str(), (m_negotiateFlags & NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY) ? "Yes" : "No",
           m_version, m_lmResponseWanted ? "Yes" : "No");
}

// ---- Shared pieces ---------------------------------------------------------------

void chkSigAndMsgType(vorn::NetBuf& in, uint32_t expected) {
  const WireSettings wire(in);
  if (std::memcmp(in.getBytes(sizeof SIGNATURE), SIGNATURE, sizeof SIGNATURE) != 0)
    VORN_THROW(vorn::NTLMException, NTLM_STATUS_FAILURE, "chkSigAndMsgType: Missing signature");
  const uint32_t type = in.getUint32();
  if (type != expected)
    VORN_THROW(vorn::NTLMException, NTLM_STATUS_FAILURE, "chkSigAndMsgType: Bad message type %d - expected %d",
               static_cast<int>(type), static_cast<int>(expected));
}

vorn::MlockString ntlmRandom(int n, bool testMode) {
  n = std::max(0, std::min(n, static_cast<int>(sizeof TEST_CONSTANT)));
  if (testMode) return vorn::MlockString(reinterpret_cast<const char*>(TEST_CONSTANT), static_cast<size_t>(n));
  vorn::MlockString out;
  keep(out, vorn::Random::instance()->Generate(n));
  return out;
}

uint32_t NtlmSSP::challengeFlags(uint32_t clientFlags) {
  if (clientFlags == 0) return NTLMSSP_DEFAULT_FLAGS;
  return (clientFlags & 0xFF7EFFFCu) | 0x00810001u;
}

// ---- Client messages -------------------------------------------------------------

void NtlmSSP::genNegotiate(vorn::NetBuf& out) {
  {
    const WireSettings wire(out);
    const uint32_t start = out.getOffset();
    out.putBytes(SIGNATURE, sizeof SIGNATURE);
    out.putUint32(NTLMSSP_NEGOTIATE);
    out.putUint32(m_negotiateFlags);
    uint32_t payload = 32;
    out.putSecBufferHeader(payload, m_domain, false);
    out.putSecBufferHeader(payload, m_workstation, false);
    out.putString(m_domain, false);
    // The workstation's offset counts from the message's start: it is the
    // next even position from there (the skipped byte is not written).
    out.setCursor(start + ((out.getOffset() - start + 1) & ~1u));
    out.putString(m_workstation, false);
  }
  const vorn::LoggerPtr log = logger();
  if (log && log->isEnabled(vorn::Logger::TRACE))
    log->hexData(vorn::Logger::TRACE, "NtlmSSP::genNegotiate", out.getStart(), out.getLength());
}

void NtlmSSP::genNegotiate(std::string& out) {
  writeCopy(out, [this](vorn::NetBuf& buf) { genNegotiate(buf); });
}

void NtlmSSP::setMsgType2(vorn::NetBuf& in) {
  const uint32_t base = in.getOffset();
  dumpInput("NtlmSSP::setMsgType2", in);
  chkSigAndMsgType(in, NTLMSSP_CHALLENGE);
  const WireSettings wire(in);
  in.getSecBufferUnicode(base);  // the target name is not kept
  m_serverFlags = in.getUint32();
  m_serverChallenge = in.getByteString(8);
  if (m_serverFlags & NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY) {
    in.getBytes(8);  // Reserved
    m_targetInfo = in.getSecBufferBytes(base);
  }
}

void NtlmSSP::setMsgType2(const std::string& in) {
  readCopy(in, [this](vorn::NetBuf& buf) { setMsgType2(buf); });
}

void NtlmSSP::ntlmAuth3(vorn::NetBuf& out) {
  genResponses();
  const uint32_t start = out.getOffset();
  {
    const WireSettings wire(out);
    const vorn::UString16 domain = vorn::widenToUnicode(m_domain, 0);
    const vorn::UString16 user = vorn::toUnicode(m_user.c_str(), 0);
    const vorn::UString16 workstation = vorn::toUnicode(m_workstation.c_str(), 0);
    // The encrypted random session key: RC4 under the session base key of
    // the exported session key.
    vorn::MlockString encryptedKey;
    if (m_sessionBaseKey.size() == 16) {
      const PlainCopy baseKey(m_sessionBaseKey);
      vorn::Arc4 rc4(baseKey.str());
      encryptedKey = m_exportedSessionKey;
      rc4.crypt(reinterpret_cast<unsigned char*>(&encryptedKey[0]), static_cast<int>(encryptedKey.size()));
    }
    out.putBytes(SIGNATURE, sizeof SIGNATURE);
    out.putUint32(NTLMSSP_AUTHENTICATE);
    uint32_t payload = 64;
    {
      // Only the lengths of the secret payloads go into the headers.
      const std::string lm(m_lmResponse.size(), '\0');
      const std::string nt(m_ntResponse.size(), '\0');
      const std::string key(encryptedKey.size(), '\0');
      out.putSecBufferHeader(payload, lm, false);
      out.putSecBufferHeader(payload, nt, false);
      out.putSecBufferHeaderUnicode(payload, domain, false);
      out.putSecBufferHeaderUnicode(payload, user, false);
      out.putSecBufferHeaderUnicode(payload, workstation, false);
      out.putSecBufferHeader(payload, key, false);
    }
    out.putUint32(m_serverFlags & ~(NTLMSSP_TARGET_TYPE_DOMAIN | NTLMSSP_TARGET_TYPE_SERVER | 0x00040000u));
    putSecret(out, m_lmResponse);
    putSecret(out, m_ntResponse);
    out.putUnicode(domain, false);
    out.putUnicode(user, false);
    out.putUnicode(workstation, false);
    putSecret(out, encryptedKey);
    vorn::wipeMlockString(encryptedKey);
  }
  dumpAuthenticate("NtlmSSP::ntlmAuth3", out.getStart(), out.getLength(), start);
}

void NtlmSSP::ntlmAuth3(std::string& out) {
  writeCopy(out, [this](vorn::NetBuf& buf) { ntlmAuth3(buf); });
}

std::string NtlmSSP::authenticate(const std::string& challenge) {
  setMsgType2(challenge);
  std::string out;
  ntlmAuth3(out);
  return out;
}

// ---- Server-side messages --------------------------------------------------------

void NtlmSSP::setMsgType1(vorn::NetBuf& in) {
  const uint32_t base = in.getOffset();
  dumpInput("NtlmSSP::setMsgType1", in);
  chkSigAndMsgType(in, NTLMSSP_NEGOTIATE);
  const WireSettings wire(in);
  m_negotiateFlags = in.getUint32();
  m_domain = in.getSecBufferBytes(base);
  m_workstation = in.getSecBufferBytes(base);
}

void NtlmSSP::setMsgType1(const std::string& in) {
  readCopy(in, [this](vorn::NetBuf& buf) { setMsgType1(buf); });
}

void NtlmSSP::setMsgType3(vorn::NetBuf& in) {
  const uint32_t base = in.getOffset();
  const size_t end = std::max<size_t>(in.getLength(), base);
  dumpAuthenticate("NtlmSSP::setMsgType3", in.getStart() + base, end - base, 0);
  chkSigAndMsgType(in, NTLMSSP_AUTHENTICATE);
  const WireSettings wire(in);
  keep(m_lmResponse, in.getSecBufferBytes(base));
  keep(m_ntResponse, in.getSecBufferBytes(base));
  m_domain = in.getSecBufferBytes(base);
  m_user = in.getSecBufferBytes(base);
  m_workstation = in.getSecBufferBytes(base);
}

void NtlmSSP::setMsgType3(const std::string& in) {
  readCopy(in, [this](vorn::NetBuf& buf) { setMsgType3(buf); });
}

std::string NtlmSSP::buildTargetInfo(const std::string& nbDomain, const std::string& nbComputer,
                                     const std::string& dnsDomain, const std::string& dnsComputer,
                                     const std::string& dnsTree) {
  const std::pair<uint16_t, std::string> pairs[] = {
      {2, vorn::toUpper(nbDomain)},  {1, vorn::toUpper(nbComputer)}, {4, vorn::toLower(dnsDomain)},
      {3, vorn::toLower(dnsComputer)}, {5, vorn::toLower(dnsTree)},
  };
  vorn::NetBuf buf;
  for (const auto& pair : pairs) {
    const vorn::UString16 value = vorn::toUnicode(pair.second.c_str(), 0);
    buf.putUint16(pair.first);
    buf.putUint16(static_cast<uint16_t>(2 * value.size()));
    buf.putUnicode(value, false);
  }
  buf.putUint16(0);
  buf.putUint16(0);
  return std::string(reinterpret_cast<const char*>(buf.getStart()), buf.getLength());
}

std::string NtlmSSP::genChallenge(const std::string& nbDomain, const std::string& nbComputer,
                                  const std::string& dnsDomain, const std::string& dnsComputer,
                                  const std::string& dnsTree) {
  const vorn::MlockString challenge = ntlmRandom(8, m_testMode);
  m_serverChallenge.assign(challenge.data(), challenge.size());
  m_targetInfo = buildTargetInfo(nbDomain, nbComputer, dnsDomain, dnsComputer, dnsTree);
  const vorn::UString16 targetName = vorn::widenToUnicode(nbDomain, 0);
  vorn::NetBuf out;
  out.putBytes(SIGNATURE, sizeof SIGNATURE);
  out.putUint32(NTLMSSP_CHALLENGE);
  uint32_t payload = 56;
  out.putSecBufferHeaderUnicode(payload, targetName, false);
  out.putUint32(challengeFlags(m_negotiateFlags));
  out.putBytes(m_serverChallenge.data(), 8);
  out.fill(0, 8);  // Reserved
  out.putSecBufferHeader(payload, m_targetInfo, false);
  out.fill(0, 8);  // Version
  out.putUnicode(targetName, false);
  out.putString(m_targetInfo, false);
  return std::string(reinterpret_cast<const char*>(out.getStart()), out.getLength());
}

void NtlmSSP::loadChallenge(vorn::NetBuf& in) {
  const uint32_t base = in.getOffset();
  chkSigAndMsgType(in, NTLMSSP_CHALLENGE);
  const WireSettings wire(in);
  m_domain = in.getSecBufferBytes(base);
  m_negotiateFlags = in.getUint32();
  m_serverChallenge = in.getByteString(8);
  in.getBytes(8);  // Reserved
  m_targetInfo = in.getSecBufferBytes(base);
}

// ---- Responses -------------------------------------------------------------------

void NtlmSSP::genResponses() {
  if (m_version == 2) {
    genClientChallenge();
    setResponseKey();
    genNtlmV2ResponseAndSessKey();
    genLmV2Response();
  } else {
    genNtlmV1Response();
    genLmV1Response();
  }
}

void NtlmSSP::setNtHash(const vorn::MlockString& ntHash) { replace(m_ntHash, ntHash); }

void NtlmSSP::genClientChallenge() {
  const vorn::MlockString challenge = ntlmRandom(8, m_testMode);
  m_clientChallenge.assign(challenge.data(), challenge.size());
}

void NtlmSSP::setResponseKey() {
  const PlainCopy ntHash(m_ntHash);
  const PlainCopy key(NtlmV2Hash(ntHash.str(), m_user, m_domain));
  m_responseKey->setKey(key.str(), ENCTYPE_ARCFOUR_HMAC, ZAV_KEYUSAGE_RAW_NOFIPS);
}

void NtlmSSP::genNtlmV2ResponseAndSessKey() {
  uint64_t timeStamp = TEST_TIME_STAMP;
  if (m_testMode) {
    m_serverChallenge.assign(8, '\x55');
  } else {
    const vorn::FILETIME now = vorn::unixTimeToFileTime(::time(nullptr), true);
    timeStamp = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  }
  vorn::NetBuf blob;
  blob.putUint8(1);  // RespType
  blob.putUint8(1);  // HiRespType
  blob.putUint16(0);
  blob.putUint32(0);
  blob.putUint64(&timeStamp);
  blob.putBytes(m_clientChallenge.data(), 8);
  blob.putUint32(0);
  blob.putString(m_targetInfo, false);
  const uint8_t* const blobBytes = blob.getStart();
  const uint64_t blobLength = blob.getLength();
  const PlainCopy proof(m_responseKey->hashParts(2, static_cast<const void*>(m_serverChallenge.data()),
                                                 static_cast<uint64_t>(8), static_cast<const void*>(blobBytes),
                                                 blobLength));
  vorn::wipeMlockString(m_ntResponse);
  m_ntResponse.assign(proof.str().data(), proof.str().size());
  m_ntResponse.append(reinterpret_cast<const char*>(blobBytes), blobLength);
  if (m_netlogonMode) {
    VORN_LOG(vorn::GetLogger(LOGGER_NAME, true), vorn::Logger::DIAG,
             "Skip generating NTLM session key, since we are using netlogon.");
    return;
  }
  vorn::FipsCheckAlgorithm("NTLM");
  keep(m_sessionBaseKey, m_responseKey->hash(proof.str().data(), static_cast<int>(proof.str().size())));
  deriveSessionKeys();
}

void NtlmSSP::genLmV2Response() {
  if (!m_lmResponseWanted) return;
  keep(m_lmResponse,
       m_responseKey->hashParts(2, static_cast<const void*>(m_serverChallenge.data()), static_cast<uint64_t>(8),
                                static_cast<const void*>(m_clientChallenge.data()), static_cast<uint64_t>(8)) +
           m_clientChallenge);
}

void NtlmSSP::genNtlmV1Response() {
  std::string challenge = m_serverChallenge;
  if (m_negotiateFlags & NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY) {
    genClientChallenge();
    challenge = Md5HashParts(2, static_cast<const void*>(m_serverChallenge.data()), static_cast<uint64_t>(8),
                             static_cast<const void*>(m_clientChallenge.data()), static_cast<uint64_t>(8))
                    .substr(0, 8);
  }
  const PlainCopy ntHash(m_ntHash);
  keep(m_ntResponse, desl(ntHash.str(), challenge));
}

void NtlmSSP::genLmV1Response() {
  if (m_negotiateFlags & NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY) {
    keep(m_lmResponse, m_clientChallenge + std::string(16, '\0'));
    return;
  }
  if (!m_lmResponseWanted) return;
  const PlainCopy password(m_password);
  unsigned char hash[16];
  if (!LmPasswordHash(password.str(), hash)) {
    // No LM hash exists for such a password: send the NT response in its
    // place, as a client does that has no LM response to send.
    replace(m_lmResponse, m_ntResponse);
    return;
  }
  PlainCopy lmHash(std::string(reinterpret_cast<const char*>(hash), sizeof hash));
  explicit_bzero(hash, sizeof hash);
  keep(m_lmResponse, desl(lmHash.str(), m_serverChallenge));
}

// ---- Keys, signing and sealing ---------------------------------------------------

vorn::MlockString NtlmSSP::deriveKey(const char* magic) const {
  vorn::MlockString key;
  keep(key, Md5HashParts(2, static_cast<const void*>(m_exportedSessionKey.data()),
                         static_cast<uint64_t>(m_exportedSessionKey.size()), static_cast<const void*>(magic),
                         static_cast<uint64_t>(std::strlen(magic) + 1)));
  return key;
}

void NtlmSSP::deriveSessionKeys() {
  replace(m_exportedSessionKey, ntlmRandom(16, m_testMode));
  vorn::MlockString keys[4] = {deriveKey(CLIENT_SIGNING_MAGIC), deriveKey(SERVER_SIGNING_MAGIC),
                               deriveKey(CLIENT_SEALING_MAGIC), deriveKey(SERVER_SEALING_MAGIC)};
  // In test mode one object must open what it sealed itself: both
  // directions take the client-to-server keys.
  const PlainCopy clientSigning(keys[0]);
  const PlainCopy serverSigning(keys[m_testMode ? 0 : 1]);
  const PlainCopy clientSealing(keys[2]);
  const PlainCopy serverSealing(keys[m_testMode ? 2 : 3]);
  for (vorn::MlockString& key : keys) vorn::wipeMlockString(key);
  m_clientSigning->setKey(clientSigning.str(), ENCTYPE_ARCFOUR_HMAC, ZAV_KEYUSAGE_RAW);
  m_serverSigning->setKey(serverSigning.str(), ENCTYPE_ARCFOUR_HMAC, ZAV_KEYUSAGE_RAW);
  m_clientSealing->setKey(clientSealing.str());
  m_serverSealing->setKey(serverSealing.str());
  m_sealingKeyed = true;
}

void NtlmSSP::genSessionKeys(const std::string& serverChallenge, const std::string& clientChallenge,
                             const std::string& targetInfo) {
  m_serverChallenge = eightBytes(serverChallenge);
  m_clientChallenge = eightBytes(clientChallenge);
  m_targetInfo = targetInfo;
  m_testMode = true;
  setResponseKey();
  genNtlmV2ResponseAndSessKey();
  genLmV2Response();
  replace(m_clientSigningKey, deriveKey(CLIENT_SIGNING_MAGIC));
  replace(m_serverSigningKey, deriveKey(SERVER_SIGNING_MAGIC));
  replace(m_clientSealingKey, deriveKey(CLIENT_SEALING_MAGIC));
  replace(m_serverSealingKey, deriveKey(SERVER_SEALING_MAGIC));
}

void NtlmSSP::crypt(vorn::Arc4& stream, vorn::NetBuf& buffer, size_t n, const char* text) {
  vorn::FipsCheckAlgorithm("NTLM");
  if (!m_sealingKeyed) VORN_THROW(vorn::NTLMException, NTLM_STATUS_FAILURE, "%s - no sealing key", text);
  unsigned char* p = const_cast<unsigned char*>(buffer.getBytes(n));
  // The stream takes at most INT_MAX bytes a call; it continues across calls.
  while (n > 0) {
    const int step = static_cast<int>(std::min<size_t>(n, INT_MAX));
    stream.crypt(p, step);
    p += step;
    n -= static_cast<size_t>(step);
  }
}

void NtlmSSP::seal(vorn::NetBuf& buffer, size_t n) { crypt(*m_clientSealing, buffer, n, "NtlmSSP::seal"); }

void NtlmSSP::unseal(vorn::NetBuf& buffer, size_t n) { crypt(*m_serverSealing, buffer, n, "NtlmSSP::unseal"); }
