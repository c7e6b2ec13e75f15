// The client of a domain controller's SAMR interface over a bound "\samr"
// pipe: the SAM server and domain handles, user creation, opening and the
// account-control word (information level 16), name lookup, and the
// Unicode password change with caller-made encrypted buffers.
#ifndef SMB_RPCCLIENT_INCLUDE_SAMR_H_
#define SMB_RPCCLIENT_INCLUDE_SAMR_H_

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/sid.h"
#include "smb/rpcclient/include/rpcclient.h"
#include "smb/rpcclient/include/rpcparams.h"

namespace vorn {

// The parameters of one password change. The buffers come ready-made from
// the caller: ntNewPassword (516 bytes, the new password encrypted with the
// old NT hash), ntVerifier (16), and the optional LM pair. The hashes are
// only filled by the hash entry point. Secrets are wiped on release and
// never logged.
class SamChgPwdUserParams : public RPCParams {
 public:
  SamChgPwdUserParams() = default;
  ~SamChgPwdUserParams() override;
  // "SamChgPwdUserParams In Parameters:", the base's lines and the user, at
  // DEBUG on "smb.rpc.sam".
  void dump() override;

  std::string user;
  std::string ntNewPassword;
  std::string ntVerifier;
  std::string lmNewPassword;
  std::string lmVerifier;
  std::string ntNewHash;
  std::string ntOldHash;
  std::string lmNewHash;
  std::string lmOldHash;
  uint16_t opnum = 55;
};

// SAMR operation numbers this client sends.
enum : uint16_t {
  SAMR_CLOSE_HANDLE = 1,
  SAMR_OPEN_DOMAIN = 7,
  SAMR_LOOKUP_NAMES_IN_DOMAIN = 17,
  SAMR_OPEN_USER = 34,
  SAMR_QUERY_INFORMATION_USER = 36,
  SAMR_SET_INFORMATION_USER = 37,
  SAMR_CREATE_USER2_IN_DOMAIN = 50,
  SAMR_UNICODE_CHANGE_PASSWORD_USER2 = 55,
  SAMR_CONNECT2 = 57,
};

// A non-zero reply status raises vorn::RPCException with the status as code;
// values read before the status are stored into the outputs first. A reply
// shorter than its layout raises the NetBuf range error.
class SAM : public RPCClient {
 public:
  SAM(const RPCTransportPtr& transport, const boost::shared_ptr<RpcSec>& security);
  // closeConnect, its failures ignored; the domain handle is not closed.
  ~SAM() override;

  // The SAM server handle becomes the policy handle (closed with opnum 1).
  virtual void connect2(const std::string& serverName, uint32_t desiredAccess);
  virtual void closeConnect();
  // BadDataException "SID is Null" for an empty SID.
  virtual void openDomain(uint32_t desiredAccess, const SID& domainSid);
  virtual void closeDomain();
  // Closes the new user's handle once made.
  virtual void createUser2(const std::string& name, uint32_t accountType, uint32_t desiredAccess,
                           uint32_t& grantedAccess, uint32_t& relativeId);
  virtual void openUser(uint32_t relativeId, uint32_t desiredAccess, uint8_t* userHandle);
  virtual void closeUser(uint8_t* userHandle);
  // Level 16 only; any other raises code -1 before anything is sent.
  virtual void setUserInformation(const uint8_t* userHandle, uint16_t level, uint32_t userAccountControl);
  // The reply's status goes into params.ntStatus; a failing status raises
  // nothing. Missing required parameters raise before anything is sent.
  virtual void changePasswordUser(SamChgPwdUserParams& params);
  // A name the server does not map raises the reply's status (its last
  // word) rather than a range error.
  virtual void lookupNamesInDomain(const std::string& name, uint32_t& relativeId);
  virtual void queryInformationUser(const uint8_t* userHandle, uint16_t level, uint32_t& userAccountControl);

  const uint8_t* getDomainHandle() const { return domainHandle; }

 private:
  uint8_t domainHandle[20];
};

}  // namespace vorn

#endif  // SMB_RPCCLIENT_INCLUDE_SAMR_H_
