#include "smb/rpcclient/include/samr.h"

#include <cstring>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/w2s.h"

namespace vorn {

namespace {

const LoggerPtr& samLogger() {
  static const LoggerPtr logger = Logger::GetGlobalLogger("smb.rpc.sam");
  return logger;
}

// A reply's status that the caller turns into an exception, with the value
// read before the status already stored.
[[noreturn]] void throwStatus(uint32_t status, const char* what) {
  VORN_THROW_RPC(static_cast<int>(status), "SAM::%s error response code=0x%x", what, status);
}

uint32_t unitsOf(const std::string& s) { return static_cast<uint32_t>(toUnicode(s.c_str(), 0).size()); }

// Name header (lengths in bytes, 2 x units) with the constant referent 1,
// then the string array without terminator.
void putConstName(NetBuf& stub, const std::string& name) {
  const uint16_t bytes = static_cast<uint16_t>(2 * unitsOf(name));
  stub.putUint16(bytes);
  stub.putUint16(bytes);
  stub.putUint32(1);
  stub.putNdrUnicodeString(name.c_str(), false, true);
}

// Name header with the buffer's next referent, the array behind it, the
// header patched to what the array holds.
void putReferentName(NetBuf& stub, const std::string& name) {
  const uint32_t header = stub.putUnicodeStringHeader(&name, 2);
  stub.putUnicodeStringAt(&name, header, true);
}

}  // namespace

SamChgPwdUserParams::~SamChgPwdUserParams() {
  wipeString(ntNewPassword);
  wipeString(ntVerifier);
  wipeString(lmNewPassword);
  wipeString(lmVerifier);
  wipeString(ntNewHash);
  wipeString(ntOldHash);
  wipeString(lmNewHash);
  wipeString(lmOldHash);
}

void SamChgPwdUserParams::dump() {
  const LoggerPtr& logger = samLogger();
  if (!logger || !logger->isEnabled(Logger::DEBUG)) return;
  VORN_LOG(logger, Logger::DEBUG, "SamChgPwdUserParams In Parameters:");
  RPCParams::dump();
  VORN_LOG(logger, Logger::DEBUG, "%s", formatText("user", user).c_str());
}

SAM::SAM(const RPCTransportPtr& transport, const boost::shared_ptr<RpcSec>& security)
    : RPCClient(transport, security) {
  std::memset(domainHandle, 0, sizeof(domainHandle));
}

SAM::~SAM() {
  try {
    closeConnect();
  } catch (...) {
    VORN_LOG(samLogger(), Logger::DEBUG, "SAM: ignoring a failed close of the server handle");
  }
}

void SAM::connect2(const std::string& serverName, uint32_t desiredAccess) {
  NetBuf stub;
  stub.putUint32(1);
  stub.putNdrUnicodeString(serverName.c_str(), true, true);
  stub.putUint32(desiredAccess);
  openPolicyHandle(SAMR_CONNECT2, SAMR_CLOSE_HANDLE, stub);
}

void SAM::closeConnect() { closePolicyHandle(); }

void SAM::openDomain(uint32_t desiredAccess, const SID& domainSid) {
  if (domainSid.isEmpty()) VORN_THROW(BadDataException, -1, "SID is Null");
  NetBuf stub;
  stub.putBytes(policyHandle, sizeof(policyHandle));
  stub.putUint32(desiredAccess);
  stub.putUint32(domainSid.getSubAuthorityCount());
  stub.putSID(domainSid);
  NetBuf reply;
  transaction(SAMR_OPEN_DOMAIN, stub, reply);
  std::memcpy(domainHandle, reply.getBytes(sizeof(domainHandle)), sizeof(domainHandle));
  const uint32_t status = reply.getUint32();
  if (status != 0) throwStatus(status, "openDomain");
}

void SAM::closeDomain() { closeHandle(SAMR_CLOSE_HANDLE, domainHandle); }

void SAM::createUser2(const std::string& name, uint32_t accountType, uint32_t desiredAccess,
                      uint32_t& grantedAccess, uint32_t& relativeId) {
  NetBuf stub;
  stub.putBytes(domainHandle, sizeof(domainHandle));
  putConstName(stub, name);
  stub.putUint32(accountType);
  stub.putUint32(desiredAccess);
  NetBuf reply;
  transaction(SAMR_CREATE_USER2_IN_DOMAIN, stub, reply);
  uint8_t userHandle[20];
  std::memcpy(userHandle, reply.getBytes(sizeof(userHandle)), sizeof(userHandle));
  grantedAccess = reply.getUint32();
  relativeId = reply.getUint32();
  const uint32_t status = reply.getUint32();
  if (status != 0) throwStatus(status, "createUser2");
  closeUser(userHandle);
}

void SAM::openUser(uint32_t relativeId, uint32_t desiredAccess, uint8_t* userHandle) {
  NetBuf stub;
  stub.putBytes(domainHandle, sizeof(domainHandle));
  stub.putUint32(desiredAccess);
  stub.putUint32(relativeId);
  NetBuf reply;
  transaction(SAMR_OPEN_USER, stub, reply);
  std::memcpy(userHandle, reply.getBytes(20), 20);
  const uint32_t status = reply.getUint32();
  if (status != 0) throwStatus(status, "openUser");
}

void SAM::closeUser(uint8_t* userHandle) { closeHandle(SAMR_CLOSE_HANDLE, userHandle); }

void SAM::setUserInformation(const uint8_t* userHandle, uint16_t level, uint32_t userAccountControl) {
  if (level != 16)
    VORN_THROW_RPC(-1, "SAM::setUserInformation - Only level 16 is supported. (Requested=%d)", level);
  NetBuf stub;
  stub.putBytes(userHandle, 20);
  stub.putUint16(level);
  stub.putUint16(level);
  stub.putUint32(userAccountControl);
  NetBuf reply;
  transaction(SAMR_SET_INFORMATION_USER, stub, reply);
  const uint32_t status = reply.getUint32();
  if (status != 0) throwStatus(status, "setUserInformation");
}

void SAM::queryInformationUser(const uint8_t* userHandle, uint16_t level, uint32_t& userAccountControl) {
  if (level != 16)
    VORN_THROW_RPC(-1, "SAM::queryInformationUser Only level 16 is supported. (Requested=%d)", level);
  NetBuf stub;
  stub.putBytes(userHandle, 20);
  stub.putUint16(level);
  NetBuf reply;
  transaction(SAMR_QUERY_INFORMATION_USER, stub, reply);
  // A failed query carries a null pointer and no information: only the
  // status follows.
  if (reply.remaining() == 8 && reply.getUint32At(reply.getOffset()) == 0) {
    reply.getUint32();
    const uint32_t status = reply.getUint32();
    if (status != 0) throwStatus(status, "queryInformationUser");
  }
  reply.getUint32();  // referent
  reply.getUint16();  // level
  reply.getUint16();  // padding
  userAccountControl = reply.getUint32();
  const uint32_t status = reply.getUint32();
  if (status != 0) throwStatus(status, "queryInformationUser");
}

void SAM::lookupNamesInDomain(const std::string& name, uint32_t& relativeId) {
  NetBuf stub;
  stub.putBytes(domainHandle, sizeof(domainHandle));
  stub.putUint32(1);
  stub.putUint32(1000);
  stub.putUint32(0);
  stub.putUint32(1);
  putConstName(stub, name);
  NetBuf reply;
  transaction(SAMR_LOOKUP_NAMES_IN_DOMAIN, stub, reply);
  // An unmapped name comes back with empty arrays: the status is the last
  // word, and it is what the caller learns.
  if (reply.remaining() < 36) {
    if (reply.remaining() < 4) reply.getBytes(4);  // the range error of a truncated reply
    const uint32_t status = reply.getLastUint32();
    throwStatus(status ? status : 0xC0000073u, "lookupNamesInDomain");
  }
  reply.getUint32();  // count
  reply.getUint32();  // referent
  reply.getUint32();  // maximum count
  relativeId = reply.getUint32();
  reply.getBytes(16);  // the use array
  const uint32_t status = reply.getUint32();
  if (status != 0) throwStatus(status, "lookupNamesInDomain");
}

void SAM::changePasswordUser(SamChgPwdUserParams& params) {
  const std::string server = "\\\\" + params.get(true, "serverShortName", params.serverShortName);
  const std::string& user = params.get(true, "user", params.user);
  const std::string& ntNew = params.get(true, "ntNewPassword", params.ntNewPassword);
  const std::string& ntVerifier = params.get(true, "ntVerifier", params.ntVerifier);
  const bool withLm = !params.lmNewPassword.empty();
  if (withLm) params.get(true, "lmVerifier", params.lmVerifier);

  NetBuf stub;
  stub.putUint32(1);
  putReferentName(stub, server);
  putReferentName(stub, user);
  stub.putUint32(1);
  stub.putBytes(ntNew.data(), ntNew.size());
  stub.putUint32(1);
  stub.putBytes(ntVerifier.data(), ntVerifier.size());
  if (withLm) {
    stub.putUint32(1);
    stub.putUint32(1);
    stub.putBytes(params.lmNewPassword.data(), params.lmNewPassword.size());
    stub.putUint32(1);
    stub.putBytes(params.lmVerifier.data(), params.lmVerifier.size());
  } else {
    stub.putUint32(0);
    stub.putUint32(0);
    stub.putUint32(0);
  }
  VORN_LOG(GetLogger("smb.rpc.sam", true), Logger::DIAG, "Sending %s to server %s for user %s",
           "SamrChangePasswordUser2", server.c_str(), user.c_str());
  NetBuf reply;
  transaction(params.opnum, stub, reply);
  if (reply.getLength() < 4) reply.getBytes(4);
  params.ntStatus = reply.getLastUint32();
  // The stub held the encrypted buffers.
  std::memset(stub.getStart(), 0, stub.getLength());
}

}  // namespace vorn
