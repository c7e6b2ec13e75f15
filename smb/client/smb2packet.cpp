// The SMB 2.002 packet layer.
#include "smb/client/include/smb2packet.h"

#include <cstdio>
#include <stdexcept>

#include "juvo/util/include/log.h"
#include "juvo/util/include/w2s.h"
#include "smb/client/include/fileinfo.h"
#include "smb/client/include/smbexception.h"
#include "smb/client/include/smbobject.h"

namespace vorn {

// ---- The SMB2 packet layer ---------------------------------------------------

namespace {

const uint8_t SMB2_MARKER[4] = {0xFE, 'S', 'M', 'B'};

const uint16_t SMB2_SESSION_SETUP = 1;
const uint16_t SMB2_LOGOFF = 2;
const uint16_t SMB2_TREE_CONNECT = 3;
const uint16_t SMB2_TREE_DISCONNECT = 4;
const uint16_t SMB2_CREATE = 5;
const uint16_t SMB2_CLOSE = 6;
const uint16_t SMB2_READ = 8;
const uint16_t SMB2_WRITE = 9;
const uint16_t SMB2_IOCTL = 11;
const uint16_t SMB2_QUERY_DIRECTORY = 14;
const uint16_t SMB2_QUERY_INFO = 16;
const uint16_t SMB2_SET_INFO = 17;

const uint32_t FLAG_ASYNC = 0x00000002;
const uint32_t FLAG_SIGNED = 0x00000008;
const uint32_t FLAG_DFS = 0x10000000;

const uint32_t STATUS_PENDING = 0x00000103;
const uint32_t STATUS_MORE_PROCESSING_REQUIRED = 0xC0000016;
const uint32_t STATUS_NO_MORE_FILES = 0x80000006;
const uint32_t STATUS_NO_SUCH_FILE = 0xC000000F;

const uint32_t FSCTL_PIPE_TRANSCEIVE = 0x0011C017;
const uint32_t FILE_RENAME_INFORMATION = 10;

// Buffer offsets of header fields.
const uint32_t AT_STATUS = 12;
const uint32_t AT_COMMAND = 16;
const uint32_t AT_FLAGS = 20;
const uint32_t AT_MESSAGE_ID = 28;
const uint32_t AT_TREE_ID = 40;
const uint32_t AT_SESSION_ID = 44;
const uint32_t AT_SIGNATURE = 52;
const uint32_t SIGNATURE_SIZE = 16;

const char* const COMMAND_NAMES[] = {
    "SMB2 NEGOTIATE",  "SMB2 SESSION_SETUP",   "SMB2 LOGOFF",         "SMB2 TREE_CONNECT", "SMB2 TREE_DISCONNECT",
    "SMB2 CREATE",     "SMB2 CLOSE",           "SMB2 FLUSH",          "SMB2 READ",         "SMB2 WRITE",
    "SMB2 LOCK",       "SMB2 IOCTL",           "SMB2 CANCEL",         "SMB2 ECHO",         "SMB2 QUERY_DIRECTORY",
    "SMB2 CHANGE_NOTIFY", "SMB2 QUERY_INFO",   "SMB2 SET_INFO",       "SMB2 OPLOCK_BREAK"};

const LoggerPtr& smb2Logger() {
  static const LoggerPtr l = GetLogger("com.olvanti.smb.smb2packet");
  return l;
}

// A failed reply status as the exception the callers catch by its code.
[[noreturn]] void throwServerStatus(uint32_t status) {
  VORN_THROW(vorn::SMBException, static_cast<int>(status), "%s", smbStatusText(status).c_str());
}

// Moves the reply's cursor to a buffer offset inside its data; an offset
// past the length fails in the buffer's own bounds check.
void seekReply(NetBuf& reply, uint64_t offset) {
  const uint64_t length = reply.getLength();
  if (offset > length) {
    reply.setCursor(static_cast<uint32_t>(length));
    reply.chkEOB(false, static_cast<size_t>(offset - length));
  }
  reply.setCursor(static_cast<uint32_t>(offset));
}

// Bytes of the reply from the cursor to its length.
uint64_t bytesLeft(const NetBuf& reply) {
  const uint64_t at = reply.getOffset();
  return at < reply.getLength() ? reply.getLength() - at : 0;
}

// The persistent and then the volatile file id.
void putFileId(NetBuf& msg, const SmbHandle& handle) {
  msg.putUint64(&handle.persistentId);
  msg.putUint64(&handle.volatileId);
}

// Writes a 16-bit offset field's final value: the SMB header offset of the
// cursor.
void fillOffset16(NetBuf& msg, uint32_t fieldAt) {
  msg.putUint16At(static_cast<uint16_t>(msg.getOffset() - 4), fieldAt);
}

void fillOffset32(NetBuf& msg, uint32_t fieldAt) { msg.putUint32At(msg.getOffset() - 4, fieldAt); }

uint32_t cappedOutputLength(uint32_t maxLength) {
  return maxLength < SMB2_MAX_OUTPUT_BUFFER ? maxLength : SMB2_MAX_OUTPUT_BUFFER;
}

}  // namespace

Smb2Packet::Smb2Packet() : m_maxTransactSize(0), m_maxReadSize(0), m_maxWriteSize(0), m_asyncResponse(false) {
  m_pid = 0xFEFF;
  m_vcNumber = 0;
}

Smb2Packet::~Smb2Packet() {}

uint32_t Smb2Packet::getMaxReadSize() { return m_maxReadSize; }
uint32_t Smb2Packet::getMaxWriteSize() { return m_maxWriteSize; }
uint32_t Smb2Packet::getMaxTransactSize() { return m_maxTransactSize; }

// ---- Header and signing fields -------------------------------------------------

void Smb2Packet::prepareSignature(NetBuf& msg, uint32_t) {
  const uint8_t zero[SIGNATURE_SIZE] = {0};
  msg.putBytesAt(zero, SIGNATURE_SIZE, AT_SIGNATURE);
}

void Smb2Packet::setMessageId(NetBuf& msg, uint32_t messageId) {
  const uint64_t id = messageId;
  msg.putUint64At(&id, AT_MESSAGE_ID);
}

void Smb2Packet::setSessionId(NetBuf& msg, uint64_t sessionId) { msg.putUint64At(&sessionId, AT_SESSION_ID); }

void Smb2Packet::setTreeId(NetBuf& msg, uint32_t treeId) { msg.putUint32At(treeId, AT_TREE_ID); }

void Smb2Packet::putSignature(NetBuf& msg, const uint8_t* signature) {
  if (msg.getUint16At(AT_COMMAND) == SMB2_SESSION_SETUP) return;
  m_mesgIsSigned = true;
  msg.putUint32At((m_pathIsDFS ? FLAG_DFS : 0) | FLAG_SIGNED, AT_FLAGS);
  msg.putBytesAt(signature, SIGNATURE_SIZE, AT_SIGNATURE);
}

void Smb2Packet::getSignature(NetBuf& msg, uint8_t* signature, const uint32_t* sequence) {
  const uint32_t cursor = msg.setCursor(AT_SIGNATURE);
  const uint8_t* field;
  try {
    field = msg.getBytes(SIGNATURE_SIZE);
  } catch (...) {
    msg.setCursor(cursor);
    throw;
  }
  msg.setCursor(cursor);
  for (uint32_t i = 0; i < SIGNATURE_SIZE; ++i) signature[i] = field[i];
  if (sequence) prepareSignature(msg, *sequence);
}

bool Smb2Packet::isSigningEnabled() { return (m_secMode & 0x01) != 0; }

bool Smb2Packet::isSigningRequired() { return (m_secMode & 0x02) != 0; }

std::string Smb2Packet::getSigningAlgorithm() { return "hmac-sha256"; }

void Smb2Packet::putHeader(NetBuf& msg, uint16_t command) {
  m_asyncResponse = false;
  const uint64_t zero64 = 0;
  msg.putUint32(0);  // NetBIOS session header, filled in by the framing
  msg.putBytes(SMB2_MARKER, sizeof SMB2_MARKER);
  msg.putUint16(64);  // StructureSize
  msg.putUint16(0);   // CreditCharge
  msg.putUint32(0);   // Status
  msg.putUint16(command);
  msg.putUint16(0);  // CreditRequest
  msg.putUint32((m_pathIsDFS ? FLAG_DFS : 0) | (m_mesgIsSigned ? FLAG_SIGNED : 0));
  msg.putUint32(0);  // NextCommand
  msg.putUint64(&zero64);  // MessageId
  msg.putUint32(m_pid);
  msg.putUint32(0);  // TreeId
  msg.putUint64(&zero64);  // SessionId
  msg.fill(0, SIGNATURE_SIZE);
}

// ---- Reply check ---------------------------------------------------------------

void Smb2Packet::checkNbtHeader(NetBuf& reply) {
  reply.setCursor(0);
  reply.setByteOrder(0);
  const uint8_t type = reply.getUint8At(0);
  const uint32_t word = reply.getUint32();
  if (type != 0) VORN_THROW(vorn::SMBClientException, 2, "Bad NBT message type.");
  const uint32_t length = word & 0xFFFFFF;
  const uint32_t received = static_cast<uint32_t>(reply.getLength() - 4);
  if (length != received)
    VORN_THROW(vorn::SMBClientException, 3, "Bad packet size: Expected=%dReceived=%d", static_cast<int>(length),
               static_cast<int>(received));
}

void Smb2Packet::checkFrame(NetBuf& reply) {
  try {
    checkNbtHeader(reply);
  } catch (...) {
    reply.setByteOrder(1);
    throw;
  }
  reply.setByteOrder(1);
}

void Smb2Packet::recvCommon(NetBuf& reply, const std::string&) {
  checkFrame(reply);
  const uint8_t* marker = reply.getBytes(4);
  for (uint32_t i = 0; i < 4; ++i)
    if (marker[i] != SMB2_MARKER[i]) VORN_THROW(vorn::SMBClientException, 2, "Bad SMB2 ProtocolId.");
  const uint16_t size = reply.getUint16();
  if (size != 64)
    VORN_THROW(vorn::SMBClientException, 3, "Bad SMB2 Header size: Expected=%dReceived=%d", 64,
               static_cast<int>(size));
  reply.getUint16();  // CreditCharge
  const uint32_t status = reply.getUint32();
  const uint16_t command = reply.getUint16();
  reply.getUint16();  // CreditResponse
  const uint32_t flags = reply.getUint32();
  m_mesgIsSigned = (flags & FLAG_SIGNED) != 0;
  m_asyncResponse = (flags & FLAG_ASYNC) != 0;
  m_pathIsDFS = (flags & FLAG_DFS) != 0;
  reply.getUint32();  // NextCommand
  reply.getUint64();  // MessageId
  if (m_asyncResponse) {
    const uint64_t asyncId = reply.getUint64();
    VORN_LOG(smb2Logger(), Logger::DEBUG, "SMB2 Server responded with async command, async id=%llx",
             static_cast<unsigned long long>(asyncId));
  } else {
    reply.getUint32();  // Reserved
    reply.getUint32();  // TreeId
  }
  reply.getUint64();  // SessionId
  reply.getBytes(SIGNATURE_SIZE);
  if (m_asyncResponse && status == STATUS_PENDING)
    VORN_THROW(vorn::SMBException, 16, "Server responded rc %x that  request is being processed (SMB2 cmd=%x)",
               STATUS_PENDING, command);
  if (status != 0) processSmb2Error(reply, status);
}

void Smb2Packet::processSmb2Error(NetBuf& reply, uint32_t status) {
  if (status == STATUS_MORE_PROCESSING_REQUIRED) throwServerStatus(status);
  const uint16_t size = reply.getUint16();
  VORN_LOG(smb2Logger(), Logger::DEBUG, "Size of SMB2_Error packet is %d", size);
  reply.getUint16();  // Reserved
  const uint32_t byteCount = reply.getUint32();
  if (byteCount == 0) throwServerStatus(status);
}

// ---- Negotiate, session and tree -----------------------------------------------

void Smb2Packet::processNegotiate(NetBuf& reply, std::string& securityBlob) {
  reply.getUint16();  // StructureSize
  m_secMode = reply.getUint16();
  const uint16_t dialect = reply.getUint16();
  if (!isDialectSupported(dialect))
    VORN_THROW(vorn::SMBClientException, 12, "Unsupportd SMB2 dialect is used: %x", dialect);
  VORN_LOG(smb2Logger(), Logger::DEBUG, "Negotiated SMB dialect: 0x%x", dialect);
  reply.getUint16();  // Reserved
  reply.getBytes(16);  // ServerGuid
  m_capabilities = reply.getUint32();
  m_maxTransactSize = reply.getUint32();
  m_maxReadSize = reply.getUint32();
  m_maxWriteSize = reply.getUint32();
  m_serverTime = getFileTime(reply);
  reply.getUint64();  // ServerStartTime
  reply.getUint16();  // SecurityBufferOffset
  const uint16_t blobLength = reply.getUint16();
  reply.getUint32();  // Reserved2
  if (blobLength != 0) securityBlob = reply.getByteString(blobLength);
}

void Smb2Packet::sessionSetup(NetBuf& msg, const std::string& securityBlob) {
  const uint64_t zero64 = 0;
  msg.reset();
  putHeader(msg, SMB2_SESSION_SETUP);
  msg.putUint16(25);  // StructureSize
  msg.putUint8(0);    // Flags
  msg.putUint8(2);    // SecurityMode: signing required
  msg.putUint32(0);   // Capabilities
  msg.putUint32(0);   // Channel
  const uint32_t offsetAt = msg.putUint16(0);
  msg.putUint16(static_cast<uint16_t>(securityBlob.size()));
  msg.putUint64(&zero64);  // PreviousSessionId
  fillOffset16(msg, offsetAt);
  msg.putBytes(securityBlob.data(), securityBlob.size());
}

void Smb2Packet::processSessionSetup(NetBuf& reply, std::string& securityBlob, uint64_t& sessionId) {
  reply.getUint16();  // StructureSize
  const uint16_t sessionFlags = reply.getUint16();
  VORN_LOG(smb2Logger(), Logger::DEBUG, "Session flags received: %x", sessionFlags);
  reply.getUint16();  // SecurityBufferOffset
  const uint16_t blobLength = reply.getUint16();
  if (blobLength != 0) securityBlob = reply.getByteString(blobLength);
  sessionId = reply.getUint64At(AT_SESSION_ID);
}

void Smb2Packet::logoff(NetBuf& msg) {
  putHeader(msg, SMB2_LOGOFF);
  msg.putUint16(4);  // StructureSize
  msg.putUint16(0);  // Reserved
}

void Smb2Packet::treeConnect(NetBuf& msg, SmbParams& params) {
  const UString16 path = utf8ToUtf16(params.getTree(true));
  putHeader(msg, SMB2_TREE_CONNECT);
  msg.putUint16(9);  // StructureSize
  msg.putUint16(0);  // Reserved
  const uint32_t offsetAt = msg.putUint16(0);
  msg.putUint16(static_cast<uint16_t>(2 * path.size()));
  fillOffset16(msg, offsetAt);
  msg.putUnicode(path, false);
}

void Smb2Packet::processTreeConnect(NetBuf& reply, uint32_t& treeId) { treeId = reply.getUint32At(AT_TREE_ID); }

void Smb2Packet::treeDisconnect(NetBuf& msg, uint32_t treeId) {
  putHeader(msg, SMB2_TREE_DISCONNECT);
  msg.putUint32At(treeId, AT_TREE_ID);
  msg.putUint16(4);  // StructureSize
  msg.putUint16(0);  // Reserved
}

// ---- Create and close ----------------------------------------------------------

std::string Smb2Packet::mapToSmb2PipeName(const std::string& name) {
  if (name.empty() || name[0] != '\\') return name;
  std::string mapped = name.substr(1);
  for (char& c : mapped)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  VORN_LOG(smb2Logger(), Logger::DEBUG, "using path name '%s' for SMB2.", mapped.c_str());
  return mapped;
}

void Smb2Packet::create(NetBuf& msg, SmbFH& fh) {
  const uint64_t zero64 = 0;
  const UString16 name = utf8ToUtf16(mapToSmb2PipeName(fh.filename));
  putHeader(msg, SMB2_CREATE);
  msg.putUint16(57);  // StructureSize
  msg.putUint8(0);    // SecurityFlags
  msg.putUint8(0);    // RequestedOplockLevel
  msg.putUint32(fh.impersonation);
  msg.putUint64(&zero64);  // SmbCreateFlags
  msg.putUint64(&zero64);  // Reserved
  msg.putUint32(fh.desiredAccess);
  msg.putUint32(fh.fileAttrs);
  msg.putUint32(fh.shareAccess);
  msg.putUint32(fh.disposition);
  msg.putUint32(fh.createOptions);
  const uint32_t offsetAt = msg.putUint16(0);
  msg.putUint16(static_cast<uint16_t>(2 * name.size()));
  msg.putUint32(0);  // CreateContextsOffset
  msg.putUint32(0);  // CreateContextsLength
  fillOffset16(msg, offsetAt);
  if (name.empty())
    msg.putUint8(0);
  else
    msg.putUnicode(name, false);
}

void Smb2Packet::processCreate(NetBuf& reply, SmbFH& fh) {
  SmbCreateResults& r = fh.created;
  reply.getUint16();  // StructureSize
  r.oplockLevel = reply.getUint8();
  reply.getUint8();  // Flags
  r.createAction = reply.getUint32();
  r.creationTime = getFileTime(reply);
  r.lastAccessTime = getFileTime(reply);
  r.lastWriteTime = getFileTime(reply);
  r.changeTime = getFileTime(reply);
  r.allocationSize = reply.getUint64();
  r.endOfFile = reply.getUint64();
  r.fileAttributes = reply.getUint32();
  reply.getUint32();  // Reserved2
  const uint64_t persistentId = reply.getUint64();
  const uint64_t volatileId = reply.getUint64();
  fh.handle.persistentId = persistentId;
  fh.handle.volatileId = volatileId;
  fh.handle.handleKind = SMB_HANDLE_SMB2;
  const uint32_t contextsOffset = reply.getUint32();
  const uint32_t contextsLength = reply.getUint32();
  if (contextsOffset != 0) {
    VORN_LOG(smb2Logger(), Logger::INFO, "No support of SMB2 Create Context, skip all");
    seekReply(reply, static_cast<uint64_t>(contextsOffset) + 4);
    reply.getBytes(contextsLength);
  }
}

void Smb2Packet::close(NetBuf& msg, const SmbHandle& handle) {
  putHeader(msg, SMB2_CLOSE);
  msg.putUint16(24);  // StructureSize
  msg.putUint16(0);   // Flags
  msg.putUint32(0);   // Reserved
  putFileId(msg, handle);
}

void Smb2Packet::openPrintFile(NetBuf& msg, SmbFH& fh) {
  std::string name;
  name.swap(fh.filename);
  try {
    create(msg, fh);
  } catch (...) {
    name.swap(fh.filename);
    throw;
  }
  name.swap(fh.filename);
}

void Smb2Packet::processOpenPrintFile(NetBuf& reply, SmbFH& fh) { processCreate(reply, fh); }

void Smb2Packet::closePrintFile(NetBuf& msg, const SmbHandle& handle) { close(msg, handle); }

// ---- Data ----------------------------------------------------------------------

void Smb2Packet::write(NetBuf& msg, const SmbHandle& handle, const uint8_t* data, uint32_t length, uint64_t offset) {
  putHeader(msg, SMB2_WRITE);
  msg.putUint16(49);  // StructureSize
  const uint32_t offsetAt = msg.putUint16(0);
  msg.putUint32(length);
  msg.putUint64(&offset);
  putFileId(msg, handle);
  msg.putUint32(0);       // Channel
  msg.putUint32(length);  // RemainingBytes
  msg.putUint16(0);       // WriteChannelInfoOffset
  msg.putUint16(0);       // WriteChannelInfoLength
  msg.putUint32(0);       // Flags
  fillOffset16(msg, offsetAt);
  msg.putBytes(data, length);
}

void Smb2Packet::processWrite(NetBuf& reply, uint32_t& count) {
  reply.getUint16();  // StructureSize
  reply.getUint16();  // Reserved
  count = reply.getUint32();
  reply.getUint32();  // Remaining
  reply.getUint32();  // WriteChannelInfoOffset and WriteChannelInfoLength
}

void Smb2Packet::read(NetBuf& msg, const SmbHandle& handle, uint64_t offset, uint32_t length) {
  putHeader(msg, SMB2_READ);
  msg.putUint16(49);  // StructureSize
  msg.putUint8(0);    // Padding
  msg.putUint8(0);    // Flags
  msg.putUint32(length);
  msg.putUint64(&offset);
  putFileId(msg, handle);
  msg.putUint32(0);  // MinimumCount
  msg.putUint32(0);  // Channel
  msg.putUint32(0);  // RemainingBytes
  msg.putUint16(0);  // ReadChannelInfoOffset
  msg.putUint16(0);  // ReadChannelInfoLength
  msg.putUint8(0);   // Buffer
}

void Smb2Packet::processRead(NetBuf& reply, NetBuf& data, uint32_t& length) {
  reply.getUint16();  // StructureSize
  reply.getUint8();   // DataOffset
  reply.getUint8();   // Reserved
  const uint32_t dataLength = reply.getUint32();
  reply.getUint32();  // DataRemaining
  reply.getUint32();  // Reserved2
  const uint64_t held = bytesLeft(reply);
  if (dataLength > held)
    VORN_THROW(vorn::SMBClientException, 3, "Bad SMB2 READ data length: Expected=%uReceived=%u", dataLength,
               static_cast<unsigned>(held));
  if (dataLength != 0) data.putBytes(reply.getBytes(dataLength), dataLength);
  length = dataLength;
}

// ---- Information ---------------------------------------------------------------

void Smb2Packet::queryFileInfo(NetBuf& msg, const SmbHandle& handle, FileInfo& info, uint32_t maxLength) {
  const uint32_t type = info.getInfoType();
  putHeader(msg, SMB2_QUERY_INFO);
  msg.putUint16(41);  // StructureSize
  msg.putUint8(static_cast<uint8_t>(type));
  msg.putUint8(static_cast<uint8_t>(type == 1 ? info.infoClass : 0));
  msg.putUint32(cappedOutputLength(maxLength));
  const uint32_t offsetAt = msg.putUint16(0);
  msg.putUint16(0);  // Reserved
  msg.putUint32(0);  // InputBufferLength
  msg.putUint32(0);  // AdditionalInformation
  msg.putUint32(0);  // Flags
  putFileId(msg, handle);
  fillOffset16(msg, offsetAt);
}

void Smb2Packet::processQueryFileInfo(NetBuf& reply, uint32_t& dataOffset, uint32_t& dataLength) {
  reply.getUint16();  // StructureSize
  reply.getUint16();  // OutputBufferOffset
  const uint32_t length = reply.getUint32();
  const uint64_t held = bytesLeft(reply);
  if (length > held)
    VORN_THROW(vorn::SMBClientException, 3, "Bad SMB2 QUERY_INFO output length: Expected=%uReceived=%u", length,
               static_cast<unsigned>(held));
  dataOffset = reply.getOffset();
  dataLength = length;
}

void Smb2Packet::queryPathInfo(NetBuf&, const std::string&, FileInfo&) {
  VORN_THROW(vorn::SMBException, SMB_NEEDS_FILE_HANDLE,
             "Does not support query path info directly,you need to get a file handle ");
}

void Smb2Packet::processQueryPathInfo(NetBuf& reply, uint32_t& dataOffset, uint32_t& dataLength) {
  processQueryFileInfo(reply, dataOffset, dataLength);
}

void Smb2Packet::setFileInfo(NetBuf& msg, const SmbHandle& handle, FileInfo& info) {
  const uint32_t type = info.getInfoType();
  const bool isRename = type == 1 && info.infoClass == FILE_RENAME_INFORMATION;
  const UString16 newName = isRename ? utf8ToUtf16(info.fileName) : UString16();
  // A rename's data is its 20-byte head and the new name.
  const uint32_t dataLength = info.getMarshalLength() + (isRename ? 20 : 0);
  putHeader(msg, SMB2_SET_INFO);
  msg.putUint16(33);  // StructureSize
  msg.putUint8(static_cast<uint8_t>(type));
  msg.putUint8(static_cast<uint8_t>(type == 1 ? info.infoClass : 0));
  msg.putUint32(dataLength);
  const uint32_t offsetAt = msg.putUint16(0);
  msg.putUint16(0);  // Reserved
  msg.putUint32(0);  // AdditionalInformation
  putFileId(msg, handle);
  fillOffset16(msg, offsetAt);
  if (isRename) {
    const uint64_t zero64 = 0;
    msg.putUint8(info.replaceIfExists ? 1 : 0);
    msg.fill(0, 7);
    msg.putUint64(&zero64);  // RootDirectory
    msg.putUint32(2 * static_cast<uint32_t>(newName.size()));
    msg.putUnicode(newName, false);
    msg.fill(0, 4);  // not counted in BufferLength
  } else {
    info.marshal(msg);
  }
}

void Smb2Packet::processSetFileInfo(NetBuf& reply) { reply.getUint16(); }

void Smb2Packet::setPathInfo(NetBuf&, const std::string&, FileInfo&) {
  VORN_THROW(vorn::SMBException, SMB_NEEDS_FILE_HANDLE,
             "Does not support set path info directly,you need to get a file handle");
}

// ---- Directory search ----------------------------------------------------------

void Smb2Packet::queryDirectory(SmbSearchRecord& search, NetBuf& msg, uint32_t maxLength) {
  if (!search.dirHandle || !search.dirHandle->handle.isSet())
    VORN_THROW(vorn::SMBException, SMB_NEEDS_FILE_HANDLE, "you need to get a file handle for directory to query.");
  putHeader(msg, SMB2_QUERY_DIRECTORY);
  msg.putUint16(33);  // StructureSize
  msg.putUint8(static_cast<uint8_t>(search.infoClass));
  msg.putUint8(0);   // Flags
  msg.putUint32(0);  // FileIndex
  putFileId(msg, search.dirHandle->handle);
  const uint32_t offsetAt = msg.putUint16(0);
  msg.putUint16(static_cast<uint16_t>(2 * search.patternW.size()));
  msg.putUint32(cappedOutputLength(maxLength));
  fillOffset16(msg, offsetAt);
  msg.putUnicode(search.patternW, false);
}

void Smb2Packet::processQueryDirectory(NetBuf& reply, SmbSearchRecord& search) {
  const uint32_t status = reply.getUint32At(AT_STATUS);
  if (status == STATUS_NO_MORE_FILES) {
    search.endOfSearch = true;
    search.outputLength = 0;
    return;
  }
  if (status == STATUS_NO_SUCH_FILE) {
    search.outputLength = 0;
    return;
  }
  reply.getUint16();  // StructureSize
  reply.getUint16();  // OutputBufferOffset
  const uint32_t length = reply.getUint32();
  const uint64_t held = bytesLeft(reply);
  if (length > held)
    VORN_THROW(vorn::SMBClientException, 3, "Bad SMB2 QUERY_DIRECTORY output length: Expected=%uReceived=%u",
               length, static_cast<unsigned>(held));
  search.outputLength = length;
}

// ---- Named-pipe transaction ----------------------------------------------------

void Smb2Packet::transaction(NetBuf& msg, const SmbHandle& handle, NetBuf* data, uint16_t maxData) {
  putHeader(msg, SMB2_IOCTL);
  msg.putUint16(57);  // StructureSize
  msg.putUint16(0);   // Reserved
  msg.putUint32(FSCTL_PIPE_TRANSCEIVE);
  putFileId(msg, handle);
  const uint32_t inputOffsetAt = msg.putUint32(0);
  msg.putUint32(data ? static_cast<uint32_t>(data->getLength()) : 0);  // InputCount
  msg.putUint32(0);        // MaxInputResponse
  msg.putUint32(0);        // OutputOffset
  msg.putUint32(0);        // OutputCount
  msg.putUint32(maxData);  // MaxOutputResponse
  msg.putUint32(1);        // Flags: FSCTL
  msg.putUint32(0);        // Reserved2
  fillOffset32(msg, inputOffsetAt);
  if (data) msg.link(data);
}

void Smb2Packet::processTransaction(NetBuf& reply) {
  reply.getUint16();  // StructureSize
  reply.getUint16();  // Reserved
  const uint32_t ctlCode = reply.getUint32();
  if (ctlCode != FSCTL_PIPE_TRANSCEIVE)
    VORN_THROW(vorn::SMBException, 15,
               "Unsupported Control code (%x) received for SMB2 IOCTL, currently only PIPE_TRANSCEIVED is supported",
               ctlCode);
  reply.getBytes(16);  // FileId
  reply.getUint32();   // InputOffset
  reply.getUint32();   // InputCount
  const uint32_t outputOffset = reply.getUint32();
  const uint32_t outputCount = reply.getUint32();
  reply.getUint32();  // Flags
  reply.getUint32();  // Reserved2
  seekReply(reply, static_cast<uint64_t>(outputOffset) + 4);
  if (bytesLeft(reply) != outputCount) VORN_THROW(vorn::SMBException, 3, "Data length is not correct");
}

// ---- Names and dump ------------------------------------------------------------

int Smb2Packet::getSmbVersion() { return 2; }

void Smb2Packet::print() {
  SmbPacket::print();
  std::printf("m_maxTransactSize:%u\n", m_maxTransactSize);
  std::printf("m_maxReadSize:%u\n", m_maxReadSize);
  std::printf("m_maxWriteSize:%u\n", m_maxWriteSize);
}

bool Smb2Packet::isDialectSupported(uint16_t dialect) { return dialect == 0x0202; }

std::string Smb2Packet::commandName(uint16_t command) {
  if (command < sizeof COMMAND_NAMES / sizeof COMMAND_NAMES[0]) return COMMAND_NAMES[command];
  char text[32];
  std::snprintf(text, sizeof text, "Unknown SMB2 cmd 0x%x", command);
  return text;
}

std::string Smb2Packet::packetCommandName(NetBuf& buffer) { return commandName(buffer.getUint16At(AT_COMMAND)); }

}  // namespace vorn
