#include "smb/rpcclient/include/netlogon.h"

#include <krb5.h>

#include <cstdint>
#include <cstring>
#include <ctime>

#include "juvo/base/include/guid.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/kcrypt.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/random_util.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/w2s.h"
#include "krb5-ext/include/crypto_ext.h"
#include "smb/rpcclient/include/hostpwd.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/rpcclient/include/rpcsecchannel.h"

namespace vorn {

const char* const NETLOGON_GENERIC_INFO_PKG_KERB = "Kerberos";
const char* const NETLOGON_GENERIC_INFO_PKG_WDIGEST = "WDigest";

namespace {

const uint16_t OP_REQ_CHALLENGE = 4;
const uint16_t OP_AUTHENTICATE2 = 15;
const uint16_t OP_AUTHENTICATE3 = 26;
const uint16_t OP_SAM_LOGON = 2;
const uint16_t OP_SAM_LOGON_EX = 39;
const uint16_t OP_GET_DOMAIN_INFO = 29;
const uint16_t OP_ENUM_TRUSTS_EX = 36;
const uint16_t OP_GET_DC_NAME_EX2 = 34;

const uint32_t FIRST_REFERENT = 0x00020000;
const uint32_t CHALLENGE_REFERENT = 0x0014FCF8;
const uint32_t STATUS_INVALID_PARAMETER = 0xC000000D;
const uint32_t STATUS_ACCESS_DENIED = 0xC0000022;
const uint32_t STATUS_TRUST_FAILURE = 0xC000018D;
const uint32_t STATUS_NO_USER_SESSION_KEY = 0xC0000202;
const int KRB_WEAK_DES_KEY = static_cast<int>(0x96C73ABB);
const int WEAK_KEY_ATTEMPTS = 10;
const int RPC_X_BAD_STUB_DATA = 1783;
const uint32_t RPC_C_AUTHN_NETLOGON_TYPE = 68;
const size_t TRUST_ENTRY_SIZE = 44;
const uint32_t DC_INFO_FIXED_SIZE = 48;
const uint32_t OS_VERSION_BYTES = 284;
const size_t SERVICE_PACK_UNITS = 127;
const size_t SERVICE_PACK_BYTES = 256;

const LoggerPtr& nlLogger() {
  static const KeptLogger l("smb.rpc.netlogon");
  return l.get();
}

const LoggerPtr& traceLog() {
  static const KeptLogger l("net.trace");
  return l.get();
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void setLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Zero bytes up to the next multiple of 4 from the stub start.
void pad4(NetBuf& b) {
  while (b.getOffset() % 4) b.putUint8(0);
}

// The NDR conformant varying array of s in UTF-16LE, optionally counting a
// terminating 0 unit, optionally padded.
void putStringArray(NetBuf& b, const std::string& s, bool terminated, bool padded) {
  b.putNdrUnicodeString(s.c_str(), terminated, false);
  if (padded) pad4(b);
}

size_t unitsOf(const std::string& s) { return toUnicode(s.c_str(), 0).size(); }

// A copy of the session key for the primitives; the caller wipes it.
std::string plainKey(const MlockString& key) { return std::string(key.data(), key.size()); }

// AES-128-CFB8 (zero vector) with the AES bit, else RC4, in place.
void cryptUnderSessionKey(const MlockString& sessionKey, uint32_t flags, uint8_t* data, size_t length,
                          bool encrypt) {
  if (length == 0) return;
  std::string key = plainKey(sessionKey);
  try {
    if (flags & NETLOGON_NEG_AES) {
      aes128Cfb8(data, length, reinterpret_cast<const unsigned char*>(key.data()), nullptr, encrypt);
    } else {
      Arc4 stream(key);
      stream.crypt(data, static_cast<int>(length));
    }
  } catch (...) {
    wipeString(key);
    throw;
  }
  wipeString(key);
}

}  // namespace

// ---- SamLogonParams ------------------------------------------------------

SamLogonParams::SamLogonParams() {}

SamLogonParams::~SamLogonParams() { wipeString(ntresponse); }

void SamLogonParams::fillFromAgent() {
  RPCParams::fillFromAgent();
  negFlags = 0x000701FF;
}

void SamLogonParams::fill(const std::string& adDomainName, const std::string& netbiosDomain,
                          const std::string& server) {
  RPCParams::fill(adDomainName, netbiosDomain, server);
  negFlags = 0x000701FF;
}

void SamLogonParams::dump() {
  const LoggerPtr& logger = nlLogger();
  if (!logger || !logger->isEnabled(Logger::DEBUG)) return;
  VORN_LOG(logger, Logger::DEBUG, "SamLogon In Parameters:");
  RPCParams::dump();
  VORN_LOG(logger, Logger::DEBUG, "%s", formatHex("negFlags", negFlags).c_str());
  VORN_LOG(logger, Logger::DEBUG, "%s", formatText("localHostName", localHostName).c_str());
  VORN_LOG(logger, Logger::DEBUG, "%s", formatBytes("challenge", challenge).c_str());
  VORN_LOG(logger, Logger::DEBUG, "%s", formatText("user", user).c_str());
  VORN_LOG(logger, Logger::DEBUG, "%s", formatHex("authLevel", authLevel).c_str());
}

// ---- NetLogon: construction and the key computations ---------------------

NetLogon::NetLogon(const RPCTransportPtr& transport, const boost::shared_ptr<RpcSec>& security)
    : RPCClient(transport, security) {
  reset();
}

NetLogon::NetLogon(const RPCTransportPtr& transport) : RPCClient(transport) { reset(); }

NetLogon::~NetLogon() {
  wipeMlockString(sessionKey);
  std::memset(clientCredential, 0, 8);
  std::memset(storedCredential, 0, 8);
}

void NetLogon::reset() {
  std::memset(clientChallenge, 0, 8);
  std::memset(serverChallenge, 0, 8);
  std::memset(clientCredential, 0, 8);
  std::memset(storedCredential, 0, 8);
  sequence = 0;
  negotiateFlags = 0x000001FF;
  channelOpen = false;
  m_referent = FIRST_REFERENT;
}

void NetLogon::resetBuffers() {
  request.reset();
  reply.reset();
  m_referent = FIRST_REFERENT;
}

uint32_t NetLogon::nextReferent() {
  const uint32_t r = m_referent;
  m_referent += 4;
  return r;
}

std::string NetLogon::sessionKeyOf(const std::string& machineKey, const uint8_t cc[8], const uint8_t sc[8],
                                   uint32_t flags) {
  if (machineKey.size() != 16) VORN_THROW_RPC(STATUS_INVALID_PARAMETER, "NetLogon: machine key size %lu",
                                              static_cast<unsigned long>(machineKey.size()));
  std::string key;
  if (flags & NETLOGON_NEG_AES) {
    std::string both(reinterpret_cast<const char*>(cc), 8);
    both.append(reinterpret_cast<const char*>(sc), 8);
    HmacSha256(machineKey, both, key);
    key.resize(16);
  } else if (flags & NETLOGON_NEG_STRONG_KEYS) {
    const uint8_t zeros[4] = {0, 0, 0, 0};
    std::string digest = Md5HashParts(3, static_cast<const void*>(zeros), uint64_t(4), static_cast<const void*>(cc),
                                      uint64_t(8), static_cast<const void*>(sc), uint64_t(8));
    HMacMD5 mac(machineKey, ENCTYPE_ARCFOUR_HMAC, ZAV_KEYUSAGE_RAW);
    key = mac.hash(digest.data(), static_cast<int>(digest.size()));
  } else {
    // Word-wise sums: no carry from the low word into the high one.
    uint8_t sum[8];
    setLe32(sum, le32(cc) + le32(sc));
    setLe32(sum + 4, le32(cc + 4) + le32(sc + 4));
    const unsigned char* k = reinterpret_cast<const unsigned char*>(machineKey.data());
    uint8_t first[8];
    uint8_t out[8];
    DesEncrypt(k, sum, first, 8);
    DesEncrypt(k + 9, first, out, 8);
    key.assign(reinterpret_cast<const char*>(out), 8);
    key.append(8, '\0');
    std::memset(first, 0, 8);
    std::memset(out, 0, 8);
  }
  return key;
}

void NetLogon::credentialOf(const std::string& key, uint32_t flags, const uint8_t in[8], uint8_t out[8]) {
  if (flags & NETLOGON_NEG_AES) {
    std::memcpy(out, in, 8);
    aes128Cfb8(out, 8, reinterpret_cast<const unsigned char*>(key.data()), nullptr, true);
  } else {
    DesEncrypt14(key, in, out, 8);
  }
}

std::string NetLogon::computeSessionKeyFor(const std::string& cc, const std::string& sc) {
  if (cc.size() != 8 || sc.size() != 8)
    VORN_THROW_RPC(STATUS_INVALID_PARAMETER, "NetLogon::computeSessionKeyFor - wrong challenge size");
  std::string account;
  std::string machineKey;
  getHostPassword(account, machineKey, true);
  std::memcpy(clientChallenge, cc.data(), 8);
  std::memcpy(serverChallenge, sc.data(), 8);
  std::string key;
  try {
    key = sessionKeyOf(machineKey, clientChallenge, serverChallenge, negotiateFlags);
  } catch (...) {
    wipeString(machineKey);
    throw;
  }
  wipeString(machineKey);
  return key;
}

// ---- The challenge and authenticate exchange -----------------------------

void NetLogon::requestChallenge(const std::string& server, const std::string& computer) {
  VORN_LOG(nlLogger(), Logger::DIAG, "requestChallenge - server=%s, computer=%s\n", server.c_str(),
           computer.c_str());
  logonServer = "\\\\" + server;
  computerName = computer;
  accountName = computer + "$";
  workstationName = "\\\\" + computer;
  const std::string random = Random::instance()->Generate(8);
  std::memcpy(clientChallenge, random.data(), 8);
  resetBuffers();
  request.putUint32(CHALLENGE_REFERENT);
  putStringArray(request, logonServer, true, true);
  putStringArray(request, computerName, true, false);
  request.putBytes(clientChallenge, 8);
  transaction(OP_REQ_CHALLENGE, request, reply);
  const uint32_t status = reply.getLastUint32();
  if (status != 0) VORN_THROW_RPC(static_cast<int>(status), "NetLogon::requestChallenge failed");
  std::memcpy(serverChallenge, reply.getBytes(8), 8);
}

void NetLogon::authenticate(const std::string& machineKey, uint32_t flags, bool useAuthenticate3) {
  VORN_LOG(nlLogger(), Logger::DIAG, "authenticate - useAuthen3=%d.\n", useAuthenticate3 ? 1 : 0);
  negotiateFlags = flags | NETLOGON_NEG_AES;
  const uint16_t opnum = useAuthenticate3 ? OP_AUTHENTICATE3 : OP_AUTHENTICATE2;
  resetBuffers();
  for (int attempt = 0;; ++attempt) {
    std::string key = sessionKeyOf(machineKey, clientChallenge, serverChallenge, negotiateFlags);
    sessionKey.assign(key.data(), key.size());
    uint8_t expected[8];
    try {
      credentialOf(key, negotiateFlags, clientChallenge, clientCredential);
      credentialOf(key, negotiateFlags, serverChallenge, expected);
    } catch (...) {
      wipeString(key);
      throw;
    }
    wipeString(key);
    std::memcpy(storedCredential, clientCredential, 8);
    sequence = static_cast<uint32_t>(std::time(nullptr));

    request.putUint32(CHALLENGE_REFERENT);
    putStringArray(request, logonServer, true, true);
    putStringArray(request, accountName, true, false);
    request.putUint16(2);
    pad4(request);
    putStringArray(request, computerName, true, false);
    request.putBytes(clientCredential, 8);
    pad4(request);
    request.putUint32(negotiateFlags);
    transaction(opnum, request, reply);

    const uint32_t status = reply.getLastUint32();
    const uint32_t stubStart = reply.getOffset();
    uint8_t serverCredential[8];
    std::memcpy(serverCredential, reply.getBytes(8), 8);
    const uint32_t dcFlags = reply.getUint32At(stubStart + 8);
    if (status == 0) {
      if (std::memcmp(serverCredential, expected, 8) == 0) return;
      VORN_THROW_RPC(static_cast<int>(STATUS_TRUST_FAILURE), "NetLogon::authenticate failed");
    }
    if (status == STATUS_ACCESS_DENIED && attempt == 0 && (negotiateFlags & NETLOGON_NEG_AES) &&
        !(dcFlags & NETLOGON_NEG_AES)) {
      negotiateFlags &= ~NETLOGON_NEG_AES;
      resetBuffers();
      VORN_LOG(nlLogger(), Logger::DEBUG, "NetLogon::authenticate - retry by unsetting AES session key.");
      continue;
    }
    VORN_THROW_RPC(static_cast<int>(status == STATUS_ACCESS_DENIED ? STATUS_TRUST_FAILURE : status),
                   "NetLogon::authenticate failed");
  }
}

void NetLogon::logon(const std::string& server, const std::string& computer, const std::string& machineKey,
                     uint32_t flags, bool useAuthenticate3) {
  VORN_LOG(nlLogger(), Logger::DIAG, "login server %s, computer %s", server.c_str(), computer.c_str());
  for (int weak = 1;; ++weak) {
    try {
      requestChallenge(server, computer);
      authenticate(machineKey, flags, useAuthenticate3);
      break;
    } catch (const VORNException& e) {
      if (e.rc() != KRB_WEAK_DES_KEY || weak >= WEAK_KEY_ATTEMPTS) throw;
      VORN_LOG(nlLogger(), Logger::DIAG, "requestChallenge discarding a weak DES key");
    }
  }
  channelOpen = true;
}

// ---- The authenticator chain ---------------------------------------------

void NetLogon::putAuthenticator(NetBuf& out) {
  sequence += 2;
  uint8_t value[8];
  std::memcpy(value, storedCredential, 8);
  setLe32(value, le32(storedCredential) + sequence);
  uint8_t credential[8];
  std::string key = plainKey(sessionKey);
  try {
    credentialOf(key, negotiateFlags, value, credential);
  } catch (...) {
    wipeString(key);
    throw;
  }
  wipeString(key);
  setLe32(storedCredential, le32(storedCredential) + sequence + 1);
  out.putBytes(credential, 8);
  out.putUint32(sequence);
}

uint32_t NetLogon::checkReturnAuthenticator(uint32_t status, uint32_t offset) {
  if (status != 0) return status;
  const uint32_t at = reply.getOffset();
  reply.setCursor(at + offset);
  uint8_t returned[8];
  std::memcpy(returned, reply.getBytes(8), 8);
  reply.setCursor(at);
  uint8_t expected[8];
  std::string key = plainKey(sessionKey);
  try {
    credentialOf(key, negotiateFlags, storedCredential, expected);
  } catch (...) {
    wipeString(key);
    throw;
  }
  wipeString(key);
  return std::memcmp(returned, expected, 8) == 0 ? 0 : STATUS_ACCESS_DENIED;
}

bool NetLogon::overSchannel() const { return security && security->getAuthType() == RPC_C_AUTHN_NETLOGON_TYPE; }

// ---- The logon calls -----------------------------------------------------

namespace {

// u16 Length and MaximumLength (2 per UTF-16 unit) and a referent, 0 for an
// empty name.
void putNameHeader(NetBuf& b, const std::string& s, uint32_t referent) {
  const uint16_t bytes = static_cast<uint16_t>(2 * unitsOf(s));
  b.putUint16(bytes);
  b.putUint16(bytes);
  b.putUint32(s.empty() ? 0 : referent);
}

void putEmptyHeader(NetBuf& b) {
  b.putUint16(0);
  b.putUint16(0);
  b.putUint32(0);
}

}  // namespace

void NetLogon::putLogonInfo(const NetLogonLogonInfo& info) {
  request.putUint16(info.level);
  const auto refFor = [this](const std::string& s) { return s.empty() ? 0u : nextReferent(); };
  if (info.level == 2) {
    request.putUint32(nextReferent());
    putNameHeader(request, info.domain, refFor(info.domain));
    request.putUint32(info.paramControl);
    request.fill(0x55, 8);
    putNameHeader(request, info.user, refFor(info.user));
    putNameHeader(request, info.workstation, refFor(info.workstation));
    std::string challenge = info.lmChallenge;
    challenge.resize(8, '\0');
    request.putBytes(challenge.data(), 8);
    const uint16_t ntLength = static_cast<uint16_t>(info.ntResponse.size());
    request.putUint16(ntLength);
    request.putUint16(ntLength);
    request.putUint32(info.ntResponse.empty() ? 0 : nextReferent());
    putEmptyHeader(request);
    for (const std::string* s : {&info.domain, &info.user, &info.workstation})
      if (!s->empty()) putStringArray(request, *s, false, true);
    if (!info.ntResponse.empty())
      request.putNdrByteString(reinterpret_cast<const uint8_t*>(info.ntResponse.data()), ntLength, false);
  } else {
    pad4(request);
    request.putUint32(nextReferent());
    putNameHeader(request, info.domain, refFor(info.domain));
    request.putUint32(info.paramControl);
    request.fill(0, 8);
    putEmptyHeader(request);
    putEmptyHeader(request);
    putNameHeader(request, info.packageName, refFor(info.packageName));
    request.putUint32(info.dataLength);
    request.putUint32(nextReferent());
    for (const std::string* s : {&info.domain, &info.packageName})
      if (!s->empty()) putStringArray(request, *s, false, true);
    request.putUint32(info.dataLength);
    request.putBytes(info.data.data(), info.data.size());
  }
}

uint32_t NetLogon::samLogonCall(const NetLogonLogonInfo& info, uint16_t validationLevel, bool ex) {
  resetBuffers();
  request.putUint32(nextReferent());
  putStringArray(request, logonServer, true, true);
  request.putUint32(nextReferent());
  putStringArray(request, computerName, true, true);
  if (!ex) {
    request.putUint32(nextReferent());
    putAuthenticator(request);
    request.putUint32(nextReferent());
    request.fill(0, 12);
  }
  request.putUint16(info.level);
  putLogonInfo(info);
  request.putUint16(validationLevel);
  if (ex) {
    pad4(request);
    request.putUint32(0);
  }
  const char* name = ex ? "samLogonEx" : "samLogon";
  VORN_LOG(traceLog(), Logger::TRACE, "%p NetLogon::%s sendSize=%lu", static_cast<void*>(&request), name,
           static_cast<unsigned long>(request.getLength()));
  transaction(ex ? OP_SAM_LOGON_EX : OP_SAM_LOGON, request, reply);
  uint32_t status = reply.getLastUint32();
  if (!ex) status = checkReturnAuthenticator(status, 4);
  if (ex)
    VORN_LOG(traceLog(), Logger::TRACE, "%p NetLogon::samLogonEx recvSize=%lu ntStatus=0x%x",
             static_cast<void*>(&reply), static_cast<unsigned long>(reply.getLength()), status);
  else
    VORN_LOG(traceLog(), Logger::TRACE, "%p NetLogon::samLogon recvSize=%lu ntStatus=ox%x",
             static_cast<void*>(&reply), static_cast<unsigned long>(reply.getLength()), status);
  return status;
}

uint32_t NetLogon::samLogon(const NetLogonLogonInfo& info, uint16_t validationLevel) {
  return samLogonCall(info, validationLevel, false);
}

uint32_t NetLogon::samLogonEx(const NetLogonLogonInfo& info, uint16_t validationLevel) {
  return samLogonCall(info, validationLevel, true);
}

uint32_t NetLogon::samLogonNetworkLogon(const std::string& user, const std::string& domain,
                                        const std::string& challenge, const std::string& response,
                                        uint32_t paramControl, std::string& userSessionKey,
                                        std::string& validation) {
  if (challenge.size() != 8 || response.size() < 24) {
    char text[160];
    std::snprintf(text, sizeof(text), "NetLogon::samLogonNetworkLogon - wrong challenge (%ld) or response (%ld) size",
                  static_cast<long>(challenge.size()), static_cast<long>(response.size()));
    VORN_LOG(nlLogger(), Logger::ERROR, "'%s' %s", user.c_str(), text);
    VORN_THROW_RPC(static_cast<int>(STATUS_INVALID_PARAMETER), "%s", text);
  }
  VORN_LOG(nlLogger(), Logger::DIAG, "samLogonNetworkLogon - user=%s domain=%s paramControl=0x%x", user.c_str(),
           domain.c_str(), paramControl);
  NetLogonLogonInfo info;
  info.level = 2;
  info.domain = domain;
  info.paramControl = paramControl;
  info.user = user;
  info.workstation = workstationName;
  info.lmChallenge = challenge;
  info.ntResponse = response;
  const bool ex = overSchannel();
  const uint32_t status = samLogonCall(info, 3, ex);
  wipeString(info.ntResponse);
  if (status != 0) return status;
  const uint32_t stubStart = reply.getOffset();
  const size_t end = reply.getLength() - 4;
  const uint32_t keyAt = ex ? 128 : 144;
  if (end < stubStart + size_t(keyAt) + 16) reply.chkEOB(false, size_t(keyAt) + 16 + 4);
  std::string out(reinterpret_cast<const char*>(reply.getStart() + stubStart), end - stubStart);
  uint8_t* key = reinterpret_cast<uint8_t*>(&out[keyAt]);
  cryptUnderSessionKey(sessionKey, negotiateFlags, key, 16, false);
  std::string clear(reinterpret_cast<const char*>(key), 16);
  validation.swap(out);
  wipeString(out);
  userSessionKey.swap(clear);
  wipeString(clear);
  if (userSessionKey.find_first_not_of('\0') == std::string::npos) return STATUS_NO_USER_SESSION_KEY;
  return 0;
}

uint32_t NetLogon::samLogonGenericInfo(const std::string& packageName, const std::string& domain,
                                       const std::string& logonData, std::string& validationData) {
  if (packageName != NETLOGON_GENERIC_INFO_PKG_KERB && packageName != NETLOGON_GENERIC_INFO_PKG_WDIGEST)
    VORN_THROW_RPC(static_cast<int>(STATUS_INVALID_PARAMETER), "NetLogon::samLogonGenericInfo, invalid package name: %s",
                   packageName.c_str());
  VORN_LOG(nlLogger(), Logger::DIAG, "samLogonGenericInfo - packageName=%s domain=%s ", packageName.c_str(),
           domain.c_str());
  NetLogonLogonInfo info;
  info.level = 4;
  info.domain = domain;
  info.paramControl = 0;
  info.packageName = packageName;
  info.dataLength = static_cast<uint32_t>(logonData.size());
  info.data = logonData;
  const bool ex = overSchannel();
  const uint32_t status = samLogonCall(info, 5, ex);
  if (status != 0) return status;
  const uint32_t stubStart = reply.getOffset();
  if (!ex) reply.getBytes(16);
  const uint16_t level = reply.getUint16();
  if (level != 5)
    VORN_THROW_RPC(13, "NetLogon::samLogonGenericInfo, invalid validation level %d  returned when validating package  %s",
                   level, packageName.c_str());
  reply.getUint16();
  reply.getUint32();
  const uint32_t length = reply.getUint32();
  reply.getUint32();
  std::string data;
  if (length != 0) {
    reply.getUint32();
    data = reply.getByteString(length);
  }
  const uint8_t authoritative = reply.getUint8();
  while ((reply.getOffset() - stubStart) % 4) reply.getUint8();
  const uint32_t extraFlags = ex ? reply.getUint32() : 0;
  validationData.swap(data);
  VORN_LOG(nlLogger(), Logger::DEBUG,
           "NetLogon::samLogonGenericInfo:UseSamLogonEx =%d, Validation data size=%ld, authoritative=%d, "
           "extraflags=0x%04x.",
           ex ? 1 : 0, static_cast<long>(validationData.size()), authoritative, extraFlags);
  return status;
}

std::string NetLogon::encryptGenericData(const std::string& data) {
  std::string out = data;
  cryptUnderSessionKey(sessionKey, negotiateFlags, reinterpret_cast<uint8_t*>(&out[0]), out.size(), true);
  return out;
}

// ---- Workstation information, trusts and the DC name ---------------------

uint32_t NetLogon::getDomainInfo(const WorkstationInfo& info) {
  VORN_LOG(nlLogger(), Logger::DIAG, "I:getDomainInfo");
  resetBuffers();
  putStringArray(request, logonServer, true, true);
  request.putUint32(0x00020000);
  putStringArray(request, computerName, true, true);
  putAuthenticator(request);
  request.putUint32(0x008FF0C4);
  request.putUint32(0x008FF0C4);
  request.putUint32(0x00000200);
  request.putUint32(1);
  request.putUint32(1);
  request.putUint32(0x00020004);
  // NETLOGON_WORKSTATION_INFO; its fixed pointers use referents up to
  // 0x00020010, so the OS name takes the one after them.
  request.putUint32(0);
  request.putUint32(0);
  request.putUint32(0x00020008);
  request.putUint32(0x0002000C);
  for (int i = 0; i < 4; ++i) request.putUint32(0);
  request.putUint16(static_cast<uint16_t>(OS_VERSION_BYTES));
  request.putUint16(static_cast<uint16_t>(OS_VERSION_BYTES));
  request.putUint32(0x00020010);
  m_referent = 0x00020014;
  putNameHeader(request, info.osName, info.osName.empty() ? 0 : nextReferent());
  request.fill(0, 16);
  request.putUint32(3);
  for (int i = 0; i < 3; ++i) request.putUint32(0);
  putStringArray(request, info.dnsHostName, true, true);
  putStringArray(request, info.siteName, true, true);
  request.putUint32(OS_VERSION_BYTES / 2);
  request.putUint32(0);
  request.putUint32(OS_VERSION_BYTES / 2);
  request.putUint32(OS_VERSION_BYTES);
  request.putUint32(info.majorVersion);
  request.putUint32(info.minorVersion);
  request.putUint32(info.buildNumber);
  request.putUint32(info.platformId);
  UString16 sp = toUnicode(info.servicePack.c_str(), 0);
  if (sp.size() > SERVICE_PACK_UNITS) sp.resize(SERVICE_PACK_UNITS);
  request.putUint16Array(sp, static_cast<uint32_t>(sp.size()));
  request.fill(0, SERVICE_PACK_BYTES - 2 * sp.size());
  request.putUint16(info.servicePackMajor);
  request.putUint16(info.servicePackMinor);
  request.putUint16(info.suiteMask);
  request.putUint8(info.productType);
  request.putUint8(info.reserved);
  if (!info.osName.empty()) putStringArray(request, info.osName, false, false);
  transaction(OP_GET_DOMAIN_INFO, request, reply);
  return checkReturnAuthenticator(reply.getLastUint32(), 0);
}

uint32_t NetLogon::getDomainTrusts(const std::string& serverName, std::vector<ADObject>& trusts) {
  VORN_LOG(nlLogger(), Logger::DIAG, "I:getDomainTrusts");
  resetBuffers();
  request.putUint32(nextReferent());
  putStringArray(request, serverName, true, true);
  transaction(OP_ENUM_TRUSTS_EX, request, reply);
  const uint32_t status = reply.getLastUint32();
  if (status != 0) return status;
  const uint32_t count = reply.getUint32();
  reply.getUint32();
  reply.getUint32();
  const uint32_t fixedStart = reply.getOffset();
  // The fixed parts must all lie inside the reply before any is read.
  reply.chkEOB(false, TRUST_ENTRY_SIZE * size_t(count));
  const uint32_t deferred = fixedStart + static_cast<uint32_t>(TRUST_ENTRY_SIZE * count);
  uint32_t running = 0;
  std::vector<ADObject> found;
  for (uint32_t i = 0; i < count; ++i) {
    reply.setCursor(fixedStart + static_cast<uint32_t>(TRUST_ENTRY_SIZE * i));
    const std::string netbios = reply.getUnicodeStringPtr(deferred, running, true);
    const std::string dns = reply.getUnicodeStringPtr(deferred, running, true);
    const uint32_t flags = reply.getUint32();
    const uint32_t parent = reply.getUint32();
    const uint32_t type = reply.getUint32();
    const uint32_t attributes = reply.getUint32();
    const SID sid = reply.getSIDPtr(deferred, running, true);
    const uint8_t* guid = reply.getGUID();
    ADObject trust("");
    trust[AD_NETBIOS_NAME].addVal(netbios, false, false);
    trust[AD_DN].addVal(dns, false, false);
    trust[MSRPC_TRUST_FLAGS].addVal(std::to_string(flags), false, false);
    trust[MSRPC_PARENT_INDEX].addVal(std::to_string(parent), false, false);
    trust[AD_TRUST_TYPE].addVal(std::to_string(type), false, false);
    trust[AD_TRUST_ATTRIBUTES].addVal(std::to_string(attributes), false, false);
    if (!sid.isEmpty()) {
      try {
        trust.setSID(sid.toString());
      } catch (const VORNException& e) {
        VORN_THROW_RPC(RPC_X_BAD_STUB_DATA, "NetLogon::getDomainTrusts - bad domain SID (%s)", e.what());
      }
    }
    trust.setGuid(Guid(guid));
    trust[AD_CN].addVal(dns, false, false);
    trust[AD_FLAT_NAME].addVal(netbios, false, false);
    found.push_back(trust);
  }
  trusts.insert(trusts.end(), found.begin(), found.end());
  return status;
}

uint32_t NetLogon::getDcNameEx2(const std::string& server, const std::string& domain, const std::string* site,
                                uint32_t flags, DomainControllerInfo& dcInfo) {
  VORN_LOG(nlLogger(), Logger::DIAG, "I:dsrGetDcName: server=%s domain=%s site=%s flags=0x%x", server.c_str(),
           domain.c_str(), site ? site->c_str() : "NULL", flags);
  resetBuffers();
  request.putUint32(nextReferent());
  putStringArray(request, server, true, true);
  request.putUint32(0);
  request.putUint32(0);
  request.putUint32(nextReferent());
  putStringArray(request, domain, true, true);
  request.putUint32(0);
  if (site != nullptr) {
    request.putUint32(nextReferent());
    putStringArray(request, *site, true, true);
  } else {
    request.putUint32(0);
  }
  request.putUint32(flags);
  transaction(OP_GET_DC_NAME_EX2, request, reply);
  const uint32_t status = reply.getLastUint32();
  if (status == 0 && reply.getUint32() != 0) {
    const uint32_t base = reply.getOffset();
    uint32_t running = DC_INFO_FIXED_SIZE;
    DomainControllerInfo info;
    info.dcName = reply.getUnicodeStringPtr(base, running, true);
    info.dcAddress = reply.getUnicodeStringPtr(base, running, true);
    info.addressType = reply.getUint32();
    std::memcpy(info.dcGuid, reply.getGUID(), 16);
    info.domainName = reply.getUnicodeStringPtr(base, running, true);
    info.forestName = reply.getUnicodeStringPtr(base, running, true);
    info.flags = reply.getUint32();
    info.dcSite = reply.getUnicodeStringPtr(base, running, true);
    info.clientSite = reply.getUnicodeStringPtr(base, running, true);
    dcInfo = info;
    VORN_LOG(nlLogger(), Logger::DIAG,
             "dsrGetDcName: server=%s addr=%s addrType=%d guid=%s domain=%s forest=%s dcSite=%s clientSite=%s "
             "flags=0x%x",
             info.dcName.c_str(), info.dcAddress.c_str(), static_cast<int>(info.addressType),
             guidToString(info.dcGuid).c_str(), info.domainName.c_str(), info.forestName.c_str(),
             info.dcSite.c_str(), info.clientSite.c_str(), info.flags);
  }
  VORN_LOG(nlLogger(), Logger::DIAG, "dsrGetDcName returns 0x%x: %s", status,
           WinErrorToString(static_cast<int>(status)));
  return status;
}

}  // namespace vorn
