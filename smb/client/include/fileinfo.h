// The file information that travels between the SMB client and a server:
// the data of a query, of a set and of each directory-search entry, in the
// wire layout of its information class, with a record of which values the
// last decode filled.
#ifndef SMB_CLIENT_INCLUDE_FILEINFO_H_
#define SMB_CLIENT_INCLUDE_FILEINFO_H_

#include <cstdint>
#include <string>

#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/filetime.h"

namespace vorn {

// File information classes, numbered as on the wire in SMB2 (and in SMB1's
// pass-through levels), plus four classes of the UNIX extensions.
enum FileInfoClass : uint32_t {
  FileDirectoryInformation = 1,
  FileFullDirectoryInformation = 2,
  FileBothDirectoryInformation = 3,
  FileBasicInformation = 4,
  FileStandardInformation = 5,
  FileInternalInformation = 6,
  FileEaInformation = 7,
  FileAccessInformation = 8,
  FileRenameInformation = 10,
  FileNamesInformation = 12,
  FileDispositionInformation = 13,
  FilePositionInformation = 14,
  FileAlignmentInformation = 17,
  FileAllInformation = 18,
  FileAlternateNameInformation = 21,
  FileStreamInformation = 22,
  FilePipeLocalInformation = 24,
  FilePipeRemoteInformation = 25,
  FileCompressionInformation = 28,
  FileNetworkOpenInformation = 34,
  FileAttributeTagInformation = 35,
  FileIdBothDirectoryInformation = 37,
  FileIdFullDirectoryInformation = 38,
  SMB_QUERY_FILE_UNIX_BASIC = 0x200,  // also SMB_SET_FILE_UNIX_BASIC
  SMB_QUERY_FILE_UNIX_LINK = 0x201,   // also SMB_SET_FILE_UNIX_LINK
  SMB_FIND_FILE_UNIX = 0x202,
  SMB_SET_FILE_UNIX_HLINK = 0x203,
};

// Bits of FileInfo::populated: which values the last decode filled.
enum FileInfoField : uint32_t {
  FI_FILE_NAME = 0x1,
  FI_SHORT_NAME = 0x2,
  FI_FILE_INDEX = 0x4,
  FI_CREATION_TIME = 0x8,
  FI_LAST_ACCESS_TIME = 0x10,
  FI_LAST_WRITE_TIME = 0x20,
  FI_CHANGE_TIME = 0x40,
  FI_FILE_ATTRIBUTES = 0x80,
  FI_END_OF_FILE = 0x100,
  FI_ALLOCATION_SIZE = 0x200,
  FI_EA_SIZE = 0x2000,
  FI_ACCESS_FLAGS = 0x4000,
  FI_INDEX_NUMBER = 0x8000,
  FI_CURRENT_BYTE_OFFSET = 0x20000,
  FI_ALIGNMENT = 0x40000,
  FI_DELETE_PENDING = 0x80000,
  FI_DIRECTORY = 0x100000,
  FI_LINK_TARGET = 0x200000,
  FI_NUMBER_OF_LINKS = 0x400000,
  FI_UNIX_MODE = 0x800000,
  FI_UID = 0x1000000,
  FI_GID = 0x2000000,
  FI_DEV_MAJOR = 0x4000000,
  FI_DEV_MINOR = 0x8000000,
  FI_UNIQUE_ID = 0x10000000,
};

// SMB1 information levels that differ from the table's default choice.
const uint16_t SMB_QUERY_FILE_ALL_INFO = 0x0107;
// The pass-through level of a class: this base plus the class number.
const uint16_t SMB_INFO_PASSTHROUGH = 1000;
// The NEGOTIATE capability by which an SMB1 server announces pass-through levels.
const uint32_t SMB_CAP_INFOLEVEL_PASSTHRU = 0x00002000;

// The SMB1 information level that asks for infoClass: the level table
// (class 12 gives 0x0104, class 18 SMB_QUERY_FILE_ALL_INFO, classes not in
// it are sent unchanged). With passThrough (the server announced
// SMB_CAP_INFOLEVEL_PASSTHRU), class 18 is asked as its pass-through level
// 0x03FA, whose reply carries the whole FileAllInformation layout. Safe to
// call from several threads.
uint16_t toFindInfoLevel(uint32_t infoClass, bool passThrough = false);

// One FILETIME read at the cursor: the low, then the high 32 bits.
FILETIME getFileTime(NetBuf& buf);

// The kinds of information a FileInfo carries.
enum FileInfoType : uint32_t {
  FILE_INFO_TYPE_FILE = 1,        // the only kind ever built
  FILE_INFO_TYPE_FILESYSTEM = 2,
};

// A CIFS UNIX file type value that names no type (getUnixFileType).
const uint32_t UNIX_TYPE_UNKNOWN = 0xFFFFFFFF;

// Owned by one caller at a time. Names are UTF-8 here and UTF-16LE on the
// wire. Every failure is SMBClientException rc 6; the object stays usable.
class FileInfo {
 public:
  // infoType 1, the class, empty strings, zero values, uid and gid
  // 4294967294, populated 0.
  explicit FileInfo(uint32_t infoClass);
  virtual ~FileInfo();

  // Length of the marshalled data of the class; throws for a class that
  // cannot be set.
  virtual uint32_t getMarshalLength();
  // Appends the marshalled data of the class at the cursor; throws for a
  // class that cannot be set.
  virtual void marshal(NetBuf& buf);
  // Decodes the information at the buffer's cursor, never reading past the
  // buffer's length. A decode that completes replaces populated by its
  // class's mask; one that fails keeps the old bits and the values read.
  virtual void unmarshal(NetBuf& buf, uint32_t dataLength);
  // The class lies from 512 to 767.
  virtual bool isUnixInfoClass();
  virtual uint32_t getInfoType();
  virtual void setInfoClass(uint32_t infoClass);

  // Returns when any bit of mask is populated; otherwise throws
  // "SMB chkPopulated: Tried to access an unpopulated field (0x%x)".
  void chkPopulated(uint32_t mask) const;

  // The SMB1 level the next reply answers (what toFindInfoLevel gave);
  // SMB_QUERY_FILE_ALL_INFO makes class 18 decode that level's own layout.
  // 0, the default, decodes the MS-FSCC layouts (SMB2 and pass-through).
  void setSmb1InfoLevel(uint16_t level) { m_smb1Level = level; }

  // CIFS UNIX type (0 file .. 6 socket) to and from the type bits of unixMode.
  void setUnixFileType(uint32_t type);
  uint32_t getUnixFileType() const;
  // The low 12 bits (permissions, set-id and sticky bits) of unixMode.
  void setUnixPermissions(uint32_t permissions);
  uint32_t getUnixPermissions() const;

  uint32_t infoType;
  uint32_t infoClass;
  uint32_t fsInfoClass;  // never set
  uint32_t populated;
  std::string fileName;  // also the new name of a rename
  std::string shortName;
  uint32_t fileIndex;    // or the ResumeKey of a Unix search entry
  FILETIME creationTime;
  FILETIME lastAccessTime;
  FILETIME lastWriteTime;
  FILETIME changeTime;
  uint32_t fileAttributes;
  uint64_t endOfFile;
  uint64_t allocationSize;
  uint32_t eaSize;
  uint32_t numberOfLinks;
  uint8_t deletePending;
  uint8_t directory;
  uint32_t accessFlags;
  uint64_t indexNumber;
  uint64_t currentByteOffset;
  uint32_t alignmentRequirement;
  std::string linkTarget;
  uint32_t unixMode;     // type bits (0xF000, POSIX values) and permissions (0xFFF)
  uint64_t uid;
  uint64_t gid;
  uint64_t devMajor;
  uint64_t devMinor;
  uint64_t uniqueId;
  bool replaceIfExists;  // the replace flag of a rename

 private:
  // The decode of one class; returns the mask it fills.
  uint32_t decode(NetBuf& buf, uint32_t dataLength);
  static bool isShortAllInfo(NetBuf& buf, uint32_t dataLength);
  // The four FILETIMEs of the basic data: creation, access, write, change.
  void getBasicTimes(NetBuf& buf);
  void decodeUnixBasic(NetBuf& buf);

  uint16_t m_smb1Level = 0;
};

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_FILEINFO_H_
