#include "smb/client/include/smbfh.h"

#include <cinttypes>
#include <cstdio>

namespace vorn {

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
