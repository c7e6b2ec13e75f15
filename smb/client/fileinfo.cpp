#include "smb/client/include/fileinfo.h"

#include <map>

#include "juvo/util/include/log.h"
#include "juvo/util/include/w2s.h"
#include "smb/client/include/smbexception.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const LoggerPtr l = GetLogger("com.olvanti.smb.fileinfo");
  return l;
}

// Masks of the decodes.
const uint32_t kTimes = FI_CREATION_TIME | FI_LAST_ACCESS_TIME | FI_LAST_WRITE_TIME | FI_CHANGE_TIME;
const uint32_t kDirectoryEntryMask = 0x3FF;
const uint32_t kBasicMask = kTimes | FI_FILE_ATTRIBUTES;
const uint32_t kStandardMask =
    FI_ALLOCATION_SIZE | FI_END_OF_FILE | FI_NUMBER_OF_LINKS | FI_DELETE_PENDING | FI_DIRECTORY;
const uint32_t kUnixValues = FI_UNIX_MODE | FI_UID | FI_GID | FI_DEV_MAJOR | FI_DEV_MINOR | FI_UNIQUE_ID;
const uint32_t kUnixBasicMask = FI_END_OF_FILE | FI_ALLOCATION_SIZE | FI_CHANGE_TIME | FI_LAST_ACCESS_TIME |
                                FI_LAST_WRITE_TIME | FI_NUMBER_OF_LINKS | kUnixValues;
const uint32_t kUnixEntryMask = kUnixBasicMask | FI_FILE_NAME | FI_FILE_INDEX;
// SMB_QUERY_FILE_ALL_INFO carries the basic and standard data, EaSize and the name.
const uint32_t kAllInfoSmb1Mask = kBasicMask | kStandardMask | FI_EA_SIZE | FI_FILE_NAME;
const uint32_t kAllInfoMask =
    kAllInfoSmb1Mask | FI_INDEX_NUMBER | FI_ACCESS_FLAGS | FI_CURRENT_BYTE_OFFSET | FI_ALIGNMENT;

// Where the name length stands in the two FileAllInformation layouts.
const uint32_t kAllInfoSmb1NameLengthAt = 68;
const uint32_t kAllInfoNameLengthAt = 96;
// Bytes of the ShortName field of a directory entry.
const uint32_t kShortNameField = 24;
// Length of the marshalled basic and Unix basic data.
const uint32_t kBasicLength = 40;
const uint32_t kUnixBasicLength = 100;

// CIFS UNIX file types and their POSIX type bits.
const uint32_t kUnixTypeBits[] = {0x8000, 0x4000, 0xA000, 0x2000, 0x6000, 0x1000, 0xC000};
const uint32_t kTypeMask = 0xF000;
const uint32_t kPermissionMask = 0xFFF;

const uint64_t kUnknownId = 0xFFFFFFFEu;

void putFileTime(NetBuf& buf, const FILETIME& t) {
  buf.putUint32(t.dwLowDateTime);
  buf.putUint32(t.dwHighDateTime);
}

void put64(NetBuf& buf, uint64_t v) { buf.putUint64(&v); }

// count UTF-16 units at the cursor as UTF-8; the whole run is bounds-checked
// before anything is read.
std::string getName(NetBuf& buf, uint64_t count) {
  if (count == 0) return std::string();
  buf.chkEOB(false, static_cast<size_t>(2 * count));
  UString16 units;
  buf.getUnicodeChars(units, static_cast<uint32_t>(count));
  return utf16ToUtf8(units);
}

// The name made of every byte left in the buffer.
std::string getRestName(NetBuf& buf) {
  const size_t left = buf.getLength() > buf.getOffset() ? buf.getLength() - buf.getOffset() : 0;
  return getName(buf, left / 2);
}

// Bytes of a name written as UTF-16 with a terminating 0 unit.
uint32_t terminatedLength(const std::string& name) {
  return static_cast<uint32_t>(2 * utf8ToUtf16(name).size() + 2);
}

}  // namespace

FILETIME getFileTime(NetBuf& buf) {
  FILETIME t;
  t.dwLowDateTime = buf.getUint32();
  t.dwHighDateTime = buf.getUint32();
  return t;
}

uint16_t toFindInfoLevel(uint32_t infoClass, bool passThrough) {
  if (passThrough && infoClass == FileAllInformation) {
    return static_cast<uint16_t>(SMB_INFO_PASSTHROUGH + FileAllInformation);
  }
  static const std::map<uint32_t, uint16_t> table = {
      {FileDirectoryInformation, 0x0101},      {FileFullDirectoryInformation, 0x0102},
      {FileBothDirectoryInformation, 0x0104},  {FileBasicInformation, 0x0101},
      {FileStandardInformation, 0x0102},       {FileInternalInformation, 0x03EE},
      {FileEaInformation, 0x0103},             {FileNamesInformation, 0x0104},
      {FileDispositionInformation, 0x0102},    {FileAllInformation, SMB_QUERY_FILE_ALL_INFO},
      {FileAlternateNameInformation, 0x0108},  {FileStreamInformation, 0x0109},
      {FileCompressionInformation, 0x010B},    {SMB_QUERY_FILE_UNIX_BASIC, 0x0200},
      {SMB_QUERY_FILE_UNIX_LINK, 0x0201},      {SMB_FIND_FILE_UNIX, 0x0202},
      {SMB_SET_FILE_UNIX_HLINK, 0x0203},
  };
  auto it = table.find(infoClass);
  return it != table.end() ? it->second : static_cast<uint16_t>(infoClass);
}

FileInfo::FileInfo(uint32_t infoClass)
    : infoType(FILE_INFO_TYPE_FILE),
      infoClass(infoClass),
      fsInfoClass(0),
      populated(0),
      fileIndex(0),
      creationTime{0, 0},
      lastAccessTime{0, 0},
      lastWriteTime{0, 0},
      changeTime{0, 0},
      fileAttributes(0),
      endOfFile(0),
      allocationSize(0),
      eaSize(0),
      numberOfLinks(0),
      deletePending(0),
      directory(0),
      accessFlags(0),
      indexNumber(0),
      currentByteOffset(0),
      alignmentRequirement(0),
      unixMode(0),
      uid(kUnknownId),
      gid(kUnknownId),
      devMajor(0),
      devMinor(0),
      uniqueId(0),
      replaceIfExists(false) {}

FileInfo::~FileInfo() = default;

uint32_t FileInfo::getMarshalLength() {
  switch (infoClass) {
    case FileDirectoryInformation:
    case FileFullDirectoryInformation:
    case FileBothDirectoryInformation:
    case FileInternalInformation:
    case FileEaInformation:
    case FileAccessInformation:
    case FileNamesInformation:
    case FileAlignmentInformation:
    case FileAllInformation:
    case FileAlternateNameInformation:
    case FileStreamInformation:
    case FilePipeLocalInformation:
    case FilePipeRemoteInformation:
    case FileCompressionInformation:
    case FileNetworkOpenInformation:
    case FileAttributeTagInformation:
    case FileIdBothDirectoryInformation:
    case FileIdFullDirectoryInformation:
      return 0;
    case FileBasicInformation:
      return kBasicLength;
    case FileRenameInformation:
      return static_cast<uint32_t>(2 * utf8ToUtf16(fileName).size());
    case FileDispositionInformation:
      return 1;
    case SMB_QUERY_FILE_UNIX_BASIC:
    case SMB_FIND_FILE_UNIX:
      return kUnixBasicLength;
    case SMB_QUERY_FILE_UNIX_LINK:
    case SMB_SET_FILE_UNIX_HLINK:
      return terminatedLength(linkTarget);
    default:
      VORN_THROW(vorn::SMBClientException, SMBC_BAD_DATA, "SMB setFileInfo: Unknown Info Level : %d",
                 static_cast<int>(infoClass));
  }
}

void FileInfo::marshal(NetBuf& buf) {
  switch (infoClass) {
    case FileBasicInformation:
      putFileTime(buf, creationTime);
      putFileTime(buf, lastAccessTime);
      putFileTime(buf, lastWriteTime);
      putFileTime(buf, changeTime);
      buf.putUint32(fileAttributes);
      buf.putUint32(0);
      return;
    case FileDispositionInformation:
      buf.putUint8(1);  // delete pending, whatever the object holds
      return;
    case SMB_QUERY_FILE_UNIX_BASIC:
      put64(buf, endOfFile);
      put64(buf, allocationSize);
      putFileTime(buf, changeTime);
      putFileTime(buf, lastAccessTime);
      putFileTime(buf, lastWriteTime);
      put64(buf, uid);
      put64(buf, gid);
      buf.putUint32(getUnixFileType());
      put64(buf, devMajor);
      put64(buf, devMinor);
      put64(buf, uniqueId);
      buf.putUint32(getUnixPermissions());
      buf.putUint32(0);
      buf.putUint32(numberOfLinks);
      buf.putUint32(0);
      return;
    case SMB_QUERY_FILE_UNIX_LINK:
    case SMB_SET_FILE_UNIX_HLINK:
      buf.putUnicodeFromString(linkTarget, true);
      return;
    default:
      VORN_THROW(vorn::SMBClientException, SMBC_BAD_DATA, "SMB setFileInfo: Unknown Info Level : %d",
                 static_cast<int>(infoClass));
  }
}

void FileInfo::unmarshal(NetBuf& buf, uint32_t dataLength) {
  if (infoType == FILE_INFO_TYPE_FILESYSTEM) {
    VORN_THROW(vorn::SMBClientException, SMBC_BAD_DATA, "Unknown FileSystem Info Level : %d",
               static_cast<int>(fsInfoClass));
  }
  if (infoType != FILE_INFO_TYPE_FILE) {
    VORN_LOG(logger(), Logger::INFO, "Only support file and filesystem info type");
    return;
  }
  try {
    populated = decode(buf, dataLength);
  } catch (const NetBufException&) {
    VORN_THROW(vorn::SMBClientException, SMBC_BAD_DATA,
               "SMB unmarshalFileInfo(info level: %d), the info level fields are either incomplete or malformed.",
               static_cast<int>(infoClass));
  }
}

// Whether the FileAllInformation data at the cursor came in the shorter
// layout of SMB_QUERY_FILE_ALL_INFO: some servers answer the pass-through
// level so. The name length that makes the data add up tells the layouts
// apart; when both or neither add up, the full layout stands.
bool FileInfo::isShortAllInfo(NetBuf& buf, uint32_t dataLength) {
  const uint32_t start = buf.getOffset();
  const auto addsUp = [&](uint32_t nameLengthAt) {
    return dataLength >= nameLengthAt + 4 &&
           uint64_t(nameLengthAt) + 4 + buf.getUint32At(start + nameLengthAt) == dataLength;
  };
  return addsUp(kAllInfoSmb1NameLengthAt) && !addsUp(kAllInfoNameLengthAt);
}

uint32_t FileInfo::decode(NetBuf& buf, uint32_t dataLength) {
  switch (infoClass) {
    case FileBothDirectoryInformation: {
      fileIndex = buf.getUint32();
      getBasicTimes(buf);
      endOfFile = buf.getUint64();
      allocationSize = buf.getUint64();
      fileAttributes = buf.getUint32();
      const uint32_t nameLength = buf.getUint32();
      buf.getUint32();  // EaSize
      const uint8_t shortLength = buf.getUint8();
      buf.getUint8();  // reserved
      const uint32_t shortStart = buf.getOffset();
      shortName = getName(buf, shortLength / 2);
      buf.setCursor(shortStart);
      buf.getBytes(kShortNameField);
      fileName = getName(buf, nameLength / 2);
      return kDirectoryEntryMask;
    }
    case FileBasicInformation:
      getBasicTimes(buf);
      fileAttributes = buf.getUint32();
      if (dataLength < 36 || dataLength > 39) buf.getUint32();  // reserved
      return kBasicMask;
    case FileStandardInformation:
      allocationSize = buf.getUint64();
      endOfFile = buf.getUint64();
      numberOfLinks = buf.getUint32();
      deletePending = buf.getUint8();
      directory = buf.getUint8();
      if (dataLength != 22 && dataLength != 23) buf.getUint16();  // reserved
      return kStandardMask;
    case FileInternalInformation:
      indexNumber = buf.getUint64();
      return FI_INDEX_NUMBER;
    case FileAccessInformation:
      accessFlags = buf.getUint32();
      return FI_ACCESS_FLAGS;
    case FilePositionInformation:
      currentByteOffset = buf.getUint64();
      return FI_CURRENT_BYTE_OFFSET;
    case FileAlignmentInformation:
      alignmentRequirement = buf.getUint32();
      return FI_ALIGNMENT;
    case FileAllInformation: {
      const bool smb1Layout = m_smb1Level == SMB_QUERY_FILE_ALL_INFO || isShortAllInfo(buf, dataLength);
      getBasicTimes(buf);
      fileAttributes = buf.getUint32();
      buf.getUint32();  // reserved
      allocationSize = buf.getUint64();
      endOfFile = buf.getUint64();
      numberOfLinks = buf.getUint32();
      deletePending = buf.getUint8();
      directory = buf.getUint8();
      buf.getUint16();  // reserved
      if (!smb1Layout) indexNumber = buf.getUint64();
      eaSize = buf.getUint32();
      if (!smb1Layout) {
        accessFlags = buf.getUint32();
        currentByteOffset = buf.getUint64();
        buf.getUint32();  // Mode
        alignmentRequirement = buf.getUint32();
      }
      const uint32_t nameLength = buf.getUint32();
      fileName = getName(buf, nameLength / 2);
      return smb1Layout ? kAllInfoSmb1Mask : kAllInfoMask;
    }
    case FileAlternateNameInformation: {
      const uint32_t nameLength = buf.getUint32();
      shortName = getName(buf, nameLength / 2);
      return FI_SHORT_NAME;
    }
    case FileStreamInformation:
      buf.getUint32();  // NextEntryOffset
      buf.getUint32();  // StreamNameLength
      endOfFile = buf.getUint64();
      allocationSize = buf.getUint64();
      return FI_END_OF_FILE | FI_ALLOCATION_SIZE;
    case SMB_QUERY_FILE_UNIX_BASIC:
      decodeUnixBasic(buf);
      return kUnixBasicMask;
    case SMB_FIND_FILE_UNIX:
      unixMode = 0;
      fileIndex = buf.getUint32();
      decodeUnixBasic(buf);
      fileName = getRestName(buf);
      return kUnixEntryMask;
    case SMB_QUERY_FILE_UNIX_LINK:
    case SMB_SET_FILE_UNIX_HLINK:
      linkTarget = getRestName(buf);
      return FI_LINK_TARGET;
    default:
      VORN_THROW(vorn::SMBClientException, SMBC_BAD_DATA, "SMB unmarshalFileInfo: Unknown Info Level : %d",
                 static_cast<int>(infoClass));
  }
}

void FileInfo::getBasicTimes(NetBuf& buf) {
  creationTime = getFileTime(buf);
  lastAccessTime = getFileTime(buf);
  lastWriteTime = getFileTime(buf);
  changeTime = getFileTime(buf);
}

void FileInfo::decodeUnixBasic(NetBuf& buf) {
  unixMode = 0;
  endOfFile = buf.getUint64();
  allocationSize = buf.getUint64();
  changeTime = getFileTime(buf);
  lastAccessTime = getFileTime(buf);
  lastWriteTime = getFileTime(buf);
  uid = buf.getUint64();
  gid = buf.getUint64();
  setUnixFileType(buf.getUint32());
  devMajor = buf.getUint64();
  devMinor = buf.getUint64();
  uniqueId = buf.getUint64();
  setUnixPermissions(buf.getUint32());
  buf.getUint32();  // high half of Permissions
  numberOfLinks = buf.getUint32();
  buf.getUint32();  // high half of Nlinks
}

bool FileInfo::isUnixInfoClass() { return infoClass >= 512 && infoClass <= 767; }

uint32_t FileInfo::getInfoType() { return infoType; }

void FileInfo::setInfoClass(uint32_t cls) { infoClass = cls; }

void FileInfo::chkPopulated(uint32_t mask) const {
  if ((populated & mask) != 0) return;
  VORN_THROW(vorn::SMBClientException, SMBC_BAD_DATA, "SMB chkPopulated: Tried to access an unpopulated field (0x%x)",
             mask);
}

void FileInfo::setUnixFileType(uint32_t type) {
  if (type >= sizeof kUnixTypeBits / sizeof kUnixTypeBits[0]) {
    VORN_LOG(logger(), Logger::DEBUG, "setUnixFileType: Unknown file type ");
    return;
  }
  unixMode |= kUnixTypeBits[type];
}

uint32_t FileInfo::getUnixFileType() const {
  for (uint32_t type = 0; type < sizeof kUnixTypeBits / sizeof kUnixTypeBits[0]; ++type) {
    if ((unixMode & kTypeMask) == kUnixTypeBits[type]) return type;
  }
  return UNIX_TYPE_UNKNOWN;
}

void FileInfo::setUnixPermissions(uint32_t permissions) { unixMode |= permissions & kPermissionMask; }

uint32_t FileInfo::getUnixPermissions() const { return unixMode & kPermissionMask; }

}  // namespace vorn
