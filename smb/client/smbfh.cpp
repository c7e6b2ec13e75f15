#include "smb/client/include/smbfh.h"

#include <cinttypes>
#include <cstdio>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "smb/client/include/smbtree.h"

namespace vorn {

namespace {

const LoggerPtr& fhLogger() {
  static const KeptLogger l("com.olvanti.smb.smbfh");
  return l.get();
}

}  // namespace

bool SmbHandle::isSet() const {
  return (handleKind == SMB_HANDLE_SMB1 && fid != 0) ||
         (handleKind == SMB_HANDLE_SMB2 && (persistentId != 0 || volatileId != 0));
}

SmbFH::SmbFH(const boost::shared_ptr<SmbTree>& tree, const std::string& filename, uint32_t disposition,
             uint32_t mode, uint32_t desiredAccess, uint32_t rootFID, uint32_t createFlags,
             uint32_t createOptions, uint32_t shareAccess, uint32_t fileAttrs, uint32_t impersonation)
    : tree(tree),
      filename(filename),
      disposition(disposition),
      mode(mode),
      desiredAccess(desiredAccess),
      rootFID(rootFID),
      createFlags(createFlags),
      createOptions(createOptions),
      shareAccess(shareAccess),
      fileAttrs(fileAttrs),
      impersonation(impersonation) {}

SmbFH::~SmbFH() {
  try {
    close();
  } catch (const std::exception& e) {
    VORN_LOG(fhLogger(), Logger::DEBUG, "SMB close of %s failed: %s", filename.c_str(), e.what());
  }
}

void SmbFH::open() {
  VORN_LOG(fhLogger(), Logger::TRACE, "I:SMBFH::ntCreateAndX: %s. \n", filename.c_str());
  SmbPacketPtr packet = tree->getPacket();
  NetBuf request;
  NetBuf reply;
  if (doPrint) {
    packet->openPrintFile(request, *this);
    tree->pktExchange(request, reply, false);
    packet->processOpenPrintFile(reply, *this);
  } else {
    packet->create(request, *this);
    tree->pktExchange(request, reply, false);
    packet->processCreate(reply, *this);
  }
}

void SmbFH::reopen() {
  handle.fid = 0;
  handle.persistentId = 0;
  handle.volatileId = 0;
  open();
}

void SmbFH::close() {
  if (!handle.isSet() || !tree || !tree->isConnected()) return;
  VORN_LOG(fhLogger(), Logger::TRACE, "SMBClient::closeFile - Closing file handle - %s.\n", handleText().c_str());
  SmbPacketPtr packet = tree->getPacket();
  NetBuf request;
  NetBuf reply;
  packet->close(request, handle);
  handle.fid = 0;
  handle.persistentId = 0;
  handle.volatileId = 0;
  tree->pktExchange(request, reply, false);
}

void SmbFH::setPrint() {
  doPrint = true;
  VORN_LOG(fhLogger(), Logger::TRACE, "SMBClient::setPrint - use this to do printing.\n");
}

void SmbFH::print() const {
  std::printf("SmbFH\nfilename: %s\nhandle:%s\n\n", filename.c_str(), handleText().c_str());
  std::printf("disposition: %u\nmode: %u\ndesiredAccess: %u\nrootFID: %u\ncreateFlags: %u\n", disposition, mode,
              desiredAccess, rootFID, createFlags);
  std::printf("createOptions: %u\nshareAccess: %u\nfileAttrs: %u\nimpersonation: %u\ndoPrint: %d\n",
              createOptions, shareAccess, fileAttrs, impersonation, doPrint ? 1 : 0);
}

std::string SmbFH::handleText() const {
  char text[48];
  switch (handle.handleKind) {
    case SMB_HANDLE_SMB1:
      std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(handle.fid));
      return text;
    case SMB_HANDLE_SMB2:
      std::snprintf(text, sizeof text, "%" PRIx64 ":%" PRIx64, handle.persistentId, handle.volatileId);
      return text;
    default:
      return "0";
  }
}

}  // namespace vorn
