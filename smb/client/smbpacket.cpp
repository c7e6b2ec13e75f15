// The packet interface's shared bodies: what a dialect inherits unless it
// says otherwise.
#include "smb/client/include/smbpacket.h"

#include <cstdio>

namespace vorn {

namespace {

const char* yesNo(bool b) { return b ? "true" : "false"; }

}  // namespace

SmbPacket::SmbPacket()
    : m_pid(0),
      m_pathIsCaseless(true),
      m_supportLongName(true),
      m_knowExtendedAttr(true),
      m_pathIsDFS(false),
      m_mesgIsSigned(false),
      m_mesgIsEncrypted(false),
      m_async(false),
      m_secMode(0),
      m_capabilities(0),
      m_serverTime{0, 0},
      m_serverTimeZone(0),
      m_vcNumber(0) {}

SmbPacket::~SmbPacket() {}

void SmbPacket::setMessageId(NetBuf&, uint32_t) {}

int SmbPacket::getSmbVersion() { return 0; }

void SmbPacket::print() {
  std::printf("m_pid:%x\n", m_pid);
  std::printf("m_pathIsCaseless:%s\n", yesNo(m_pathIsCaseless));
  std::printf("m_supportLongName:%s\n", yesNo(m_supportLongName));
  std::printf("m_knowExtendedAttr:%s\n", yesNo(m_knowExtendedAttr));
  std::printf("m_pathIsDFS:%s\n", yesNo(m_pathIsDFS));
  std::printf("m_mesgIsSigned:%s\n", yesNo(m_mesgIsSigned));
  std::printf("m_mesgIsEncrypted:%s\n", yesNo(m_mesgIsEncrypted));
  std::printf("m_async:%s\n", yesNo(m_async));
  std::printf("m_secMode:%x\n", m_secMode);
  std::printf("m_capabilities:%x\n", m_capabilities);
  std::printf("m_vcNumber:%u\n", m_vcNumber);
}

bool SmbPacket::supportsRename() { return false; }

void SmbPacket::rename(NetBuf&, const std::string&, const std::string&, uint16_t) {}

bool SmbPacket::isSessionEncrypted() { return false; }

bool SmbPacket::isShareEncrypted() { return false; }

void SmbPacket::deriveKeys(const std::string& sessionKey, std::string& signingKey, std::string&, std::string&) {
  signingKey = sessionKey;
}

void SmbPacket::encryptData(const std::string&, NetBuf&, const std::string&) {}

void SmbPacket::decryptData(const std::string&, NetBuf&) {}

bool SmbPacket::isDialectSupported(uint16_t) { return false; }

}  // namespace vorn
