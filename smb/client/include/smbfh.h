// One open file, directory or named pipe on an SMB tree connection: the
// fields the packet layer reads for a create request and fills from the
// create reply, and the server's handle.
#ifndef SMB_CLIENT_INCLUDE_SMBFH_H_
#define SMB_CLIENT_INCLUDE_SMBFH_H_

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/filetime.h"

namespace vorn {

class SmbTree;

// The kind of server handle an SmbHandle holds.
enum SmbHandleKind : uint32_t {
  SMB_HANDLE_NONE = 0,
  SMB_HANDLE_SMB1 = 1,  // fid
  SMB_HANDLE_SMB2 = 2,  // persistentId and volatileId (the SMB2 FileId)
};

// The server's handle of an open file.
struct SmbHandle {
  uint16_t fid = 0;
  uint64_t persistentId = 0;
  uint64_t volatileId = 0;
  uint32_t handleKind = SMB_HANDLE_NONE;

  // Kind 1 with a fid that is not 0, or kind 2 with an id that is not 0.
  bool isSet() const;
};

// Facts from the create reply (SMB2 leaves the last four at 0).
struct SmbCreateResults {
  uint8_t oplockLevel = 0;
  uint32_t createAction = 0;
  FILETIME creationTime = {0, 0};
  FILETIME lastAccessTime = {0, 0};
  FILETIME lastWriteTime = {0, 0};
  FILETIME changeTime = {0, 0};
  uint32_t fileAttributes = 0;
  uint64_t allocationSize = 0;
  uint64_t endOfFile = 0;
  uint16_t fileType = 0;
  uint16_t deviceState = 0;
  uint8_t directory = 0;
  uint16_t byteCount = 0;
};

class SmbFH {
 public:
  // The handle starts empty and the create results zero. filename is UTF-8,
  // relative to the share.
  SmbFH(const boost::shared_ptr<SmbTree>& tree, const std::string& filename, uint32_t disposition,
        uint32_t mode, uint32_t desiredAccess, uint32_t rootFID, uint32_t createFlags,
        uint32_t createOptions, uint32_t shareAccess, uint32_t fileAttrs, uint32_t impersonation);

  // close; a failure is only logged.
  ~SmbFH();

  // Opens the file on the server (NT create, or a print file after
  // setPrint) and fills the handle and the create results. An error reply
  // throws and leaves the handle as it was.
  void open();
  // Forgets the old handle, then open.
  void reopen();
  // Closes the handle on the server when it is set and the tree is
  // connected; the handle is cleared before the exchange, so a failure
  // (which throws) leaves it cleared too. A second call sends nothing.
  void close();
  // Marks the handle to be opened as a print file; must precede open.
  void setPrint();
  // Writes the handle and its create values to standard output.
  void print() const;

  // The handle as log lines show it: kind 1 the fid, kind 2 persistentId and
  // volatileId joined by ':', each in lower-case hex without prefix or
  // padding; "0" for any other kind.
  std::string handleText() const;

  boost::shared_ptr<SmbTree> tree;  // keeps the tree alive while the handle lives
  std::string filename;
  uint32_t disposition;    // CreateDisposition
  uint32_t mode;           // kept and printed; no request uses it
  uint32_t desiredAccess;  // DesiredAccess
  uint32_t rootFID;        // RootDirectoryFID (SMB1)
  uint32_t createFlags;    // Flags of NT_CREATE_ANDX
  uint32_t createOptions;  // CreateOptions
  uint32_t shareAccess;    // ShareAccess
  uint32_t fileAttrs;      // ExtFileAttributes / FileAttributes
  uint32_t impersonation;  // ImpersonationLevel
  SmbHandle handle;
  SmbCreateResults created;
  bool doPrint = false;    // open as a print file
};

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_SMBFH_H_
