// The SMB1 packet layer: request builders and reply parsers of "NT LM 0.12".
#include "smb/client/include/smb1packet.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/w2s.h"
#include "smb/client/include/smbexception.h"
#include "smb/client/include/smbobject.h"

namespace vorn {

namespace {

const uint8_t SMB1_MARKER[4] = {0xFF, 'S', 'M', 'B'};
const uint8_t SMB2_MARKER[4] = {0xFE, 'S', 'M', 'B'};

const uint8_t CMD_CLOSE = 0x04;
const uint8_t CMD_RENAME = 0x07;
const uint8_t CMD_TRANSACTION = 0x25;
const uint8_t CMD_READ_ANDX = 0x2E;
const uint8_t CMD_WRITE_ANDX = 0x2F;
const uint8_t CMD_TRANS2 = 0x32;
const uint8_t CMD_TREE_DISCONNECT = 0x71;
const uint8_t CMD_NEGOTIATE = 0x72;
const uint8_t CMD_SESSION_SETUP_ANDX = 0x73;
const uint8_t CMD_LOGOFF_ANDX = 0x74;
const uint8_t CMD_TREE_CONNECT_ANDX = 0x75;
const uint8_t CMD_NT_TRANSACT = 0xA0;
const uint8_t CMD_NT_CREATE_ANDX = 0xA2;
const uint8_t CMD_NT_CANCEL = 0xA4;
const uint8_t CMD_OPEN_PRINT_FILE = 0xC0;
const uint8_t CMD_CLOSE_PRINT_FILE = 0xC2;
const uint8_t NO_ANDX = 0xFF;

const uint16_t TRANS2_FIND_FIRST2 = 1;
const uint16_t TRANS2_FIND_NEXT2 = 2;
const uint16_t TRANS2_QUERY_PATH_INFORMATION = 5;
const uint16_t TRANS2_SET_PATH_INFORMATION = 6;
const uint16_t TRANS2_QUERY_FILE_INFORMATION = 7;
const uint16_t TRANS2_SET_FILE_INFORMATION = 8;

const uint16_t NT_TRANSACT_SET_SECURITY_DESC = 3;
const uint16_t NT_TRANSACT_QUERY_SECURITY_DESC = 6;

// Where TRANS2 and NT_TRANSACT parameters start (SMB header offset).
const uint16_t TRANS2_PARAMETER_OFFSET = 68;
const uint32_t NT_TRANS_PARAMETER_OFFSET = 76;

const uint32_t CAP_DYNAMIC_REAUTH = 0x80000000;
const uint32_t FILE_RENAME_INFORMATION = 10;

const uint32_t STATUS_NO_SUCH_FILE = 0xC000000F;
const uint32_t STATUS_BUFFER_TOO_SMALL = 0xC0000023;

// The MID counter shared by every SMB1 packet object.
std::atomic<uint16_t> g_nextMid(0);

const LoggerPtr& packetLogger() {
  static const LoggerPtr l = GetLogger("com.olvanti.smb.smbpacket");
  return l;
}

// name (UTF-8) as the UTF-16 units that go on the wire.
UString16 wireName(const std::string& name) { return utf8ToUtf16(name); }

// Moves a reply's cursor to the next 4-byte buffer boundary, never past the
// reply's length (the reads that follow are checked against it).
void alignReply4(NetBuf& reply) {
  const uint32_t at = reply.getOffset();
  uint32_t next = (at + 3) & ~3u;
  if (next > reply.getLength()) next = static_cast<uint32_t>(reply.getLength());
  if (next > at) reply.setCursor(next);
}

// Zero bytes up to the next 4-byte boundary of a request.
void padRequest4(NetBuf& msg) {
  const uint32_t at = msg.getOffset();
  msg.fill(0, ((at + 3) & ~3u) - at);
}

bool hasMarker(NetBuf& reply, const uint8_t* marker) {
  for (uint32_t i = 0; i < 4; ++i)
    if (reply.getUint8At(4 + i) != marker[i]) return false;
  return true;
}

// WordCount and the head of an AndX request with no follow-up command;
// returns where AndXOffset (0 here) lies.
uint32_t putAndXHead(NetBuf& msg, uint8_t wordCount) {
  msg.putUint8(wordCount);
  msg.putUint8(NO_ANDX);
  msg.putUint8(0);  // AndXReserved
  return msg.putUint16(0);
}

// WordCount and the AndX head of a reply, which no parser uses.
void skipAndXHead(NetBuf& reply) {
  reply.getUint8();   // WordCount
  reply.getUint8();   // AndXCommand
  reply.getUint8();   // AndXReserved
  reply.getUint16();  // AndXOffset
}

// The AndXOffset of a finished message: its SMB length.
void finishAndX(NetBuf& msg, uint32_t andXOffsetAt) {
  msg.putUint16At(static_cast<uint16_t>(msg.getLength() - 4), andXOffsetAt);
}

// A failed reply status as the exception the callers catch by its code.
[[noreturn]] void throwServerStatus(uint32_t status) {
  VORN_THROW(vorn::SMBException, static_cast<int>(status), "%s", smbStatusText(status).c_str());
}

}  // namespace

Smb1Packet::Smb1Packet()
    : m_maxBufferSize(0), m_maxMpx(0), m_maxVCs(0), m_maxRawSize(0), m_sessionKey(0) {
  m_pid = static_cast<uint32_t>(::getpid());
  m_vcNumber = 1;
}

Smb1Packet::~Smb1Packet() {}

uint32_t Smb1Packet::getMaxReadSize() { return m_maxBufferSize; }
uint32_t Smb1Packet::getMaxWriteSize() { return m_maxBufferSize; }
uint32_t Smb1Packet::getMaxTransactSize() { return m_maxBufferSize; }

// ---- Header and signing fields ---------------------------------------------

uint16_t Smb1Packet::nextMid() { return g_nextMid.fetch_add(1); }

void Smb1Packet::headerFlags(uint8_t& flags, uint16_t& flags2) {
  flags = static_cast<uint8_t>(0x10 | (m_pathIsCaseless ? 0x08 : 0));
  flags2 = 0xC804;
  if (m_supportLongName) flags2 |= 0x0001;
  if (m_knowExtendedAttr) flags2 |= 0x0002;
  if (m_pathIsDFS) flags2 |= 0x1000;
  if (m_capabilities & CAP_DYNAMIC_REAUTH) flags2 |= 0x0010;
}

void Smb1Packet::putHeader(NetBuf& msg, uint16_t command) {
  msg.setByteOrder(1);
  uint8_t flags;
  uint16_t flags2;
  headerFlags(flags, flags2);
  const bool negotiate = command == CMD_NEGOTIATE;
  msg.putUint32(0);  // NetBIOS header, written by the framing
  msg.putBytes(SMB1_MARKER, sizeof SMB1_MARKER);
  msg.putUint8(static_cast<uint8_t>(command));
  msg.putUint32(0);  // status
  msg.putUint8(flags);
  msg.putUint16(flags2);
  msg.putUint16(negotiate ? 0 : static_cast<uint16_t>(m_pid >> 16));
  msg.fill(0, 8);    // signature
  msg.putUint16(0);  // reserved
  msg.putUint16(0);  // TID
  msg.putUint16(negotiate ? 0xFEFF : static_cast<uint16_t>(m_pid & 0xFFFF));
  msg.putUint16(0);  // UID
  msg.putUint16(command == CMD_NT_CANCEL ? 0 : nextMid());
}

void Smb1Packet::prepareSignature(NetBuf& msg, uint32_t sequence) {
  msg.putUint32At(sequence, 18);
  msg.putUint32At(0, 22);
}

void Smb1Packet::setMessageId(NetBuf&, uint32_t) {}

void Smb1Packet::setSessionId(NetBuf& msg, uint64_t sessionId) {
  msg.putUint16At(static_cast<uint16_t>(sessionId & 0xFFFF), 32);
}

void Smb1Packet::setTreeId(NetBuf& msg, uint32_t treeId) {
  msg.putUint16At(static_cast<uint16_t>(treeId & 0xFFFF), 28);
}

void Smb1Packet::putSignature(NetBuf& msg, const uint8_t* signature) {
  uint8_t flags;
  uint16_t flags2;
  headerFlags(flags, flags2);
  msg.putUint16At(flags2, 14);
  msg.putBytesAt(signature, 8, 18);
}

void Smb1Packet::getSignature(NetBuf& msg, uint8_t* signature, const uint32_t* sequence) {
  const uint32_t cursor = msg.setCursor(18);
  try {
    std::memcpy(signature, msg.getBytes(8), 8);
  } catch (...) {
    msg.setCursor(cursor);
    throw;
  }
  msg.setCursor(cursor);
  if (sequence) prepareSignature(msg, *sequence);
}

bool Smb1Packet::isSigningEnabled() { return (m_secMode & 0x04) != 0; }

bool Smb1Packet::isSigningRequired() { return isSigningEnabled() && (m_secMode & 0x08) != 0; }

std::string Smb1Packet::getSigningAlgorithm() { return "md5"; }

// ---- Reply check -------------------------------------------------------------

void Smb1Packet::recvCommon(NetBuf& reply, const std::string&) {
  reply.setByteOrder(0);
  uint8_t type;
  uint32_t word;
  try {
    type = reply.getUint8At(0);
    word = reply.getUint32At(0);
  } catch (...) {
    reply.setByteOrder(1);
    throw;
  }
  reply.setByteOrder(1);
  const uint32_t length = word & 0xFFFFFF;
  const uint32_t received = static_cast<uint32_t>(reply.getLength() - 4);
  if (length != received)
    VORN_THROW(vorn::SMBClientException, 3, "Bad packet size: Expected=%dReceived=%d", static_cast<int>(length),
               static_cast<int>(received));
  if (type != 0 || !hasMarker(reply, SMB1_MARKER)) {
    if (hasMarker(reply, SMB2_MARKER)) VORN_THROW(vorn::SMBClientException, 11, "Message is a SMB2 Protocol");
    VORN_THROW(vorn::SMBClientException, 2, "Bad NBT message type or SMB signature.");
  }
  const uint32_t status = reply.getUint32At(9);
  m_mesgIsSigned = (reply.getUint16At(14) & 0x0004) != 0;
  const uint16_t pidLow = reply.getUint16At(30);
  if (pidLow != 0xFEFF && pidLow != (m_pid & 0xFFFF))
    VORN_THROW(vorn::SMBClientException, 1, "Bad Process ID (received=%d)(expected %d)", pidLow,
               static_cast<int>(m_pid));
  reply.setCursor(36);
  if (status != 0) throwServerStatus(status);
}

// ---- Negotiate and session -----------------------------------------------------

void Smb1Packet::processNegotiate(NetBuf& reply, std::string& securityBlob) {
  reply.getUint8();   // WordCount
  reply.getUint16();  // DialectIndex
  m_secMode = reply.getUint8();
  m_maxMpx = reply.getUint16();
  m_maxVCs = reply.getUint16();
  m_maxBufferSize = reply.getUint32();
  if (m_maxBufferSize > 0xFFFF)
    VORN_THROW(vorn::SMBClientException, static_cast<int>(STATUS_BUFFER_TOO_SMALL),
               "SMB Negotiate: Maximum negotiated buffer size %u greater than 16-bit!!", m_maxBufferSize);
  m_maxRawSize = reply.getUint32();
  m_sessionKey = reply.getUint32();
  m_capabilities = reply.getUint32();
  m_serverTime = getFileTime(reply);
  m_serverTimeZone = reply.getUint16();
  const uint8_t challengeLength = reply.getUint8();
  const uint16_t byteCount = reply.getUint16();
  reply.getBytes(16);  // server GUID
  const uint16_t expected = static_cast<uint16_t>(challengeLength != 0 ? challengeLength - 16 : byteCount - 16);
  const size_t left = reply.remaining();
  if (left != expected)
    VORN_THROW(vorn::SMBClientException, 3, "SMB Negotiate: Bad bloblen (expected=%ld) (actual=%ld)",
               static_cast<long>(left), static_cast<long>(expected));
  if (left != 0) {
    uint8_t* bytes = reply.getRemainingBuf();
    securityBlob.assign(reinterpret_cast<const char*>(bytes), left);
    std::free(bytes);
  }
  VORN_LOG(packetLogger(), Logger::DEBUG, "Negotiated SMB dialect: NT LM 0.12");
}

void Smb1Packet::sessionSetup(NetBuf& msg, const std::string& securityBlob) {
  msg.reset();
  putHeader(msg, CMD_SESSION_SETUP_ANDX);
  const uint32_t andXAt = putAndXHead(msg, 12);
  msg.putUint16(static_cast<uint16_t>(m_maxBufferSize & 0xFFFF));
  msg.putUint16(m_maxMpx);
  msg.putUint16(m_vcNumber);
  msg.putUint32(0);  // SessionKey
  msg.putUint16(static_cast<uint16_t>(securityBlob.size()));
  msg.putUint32(0);  // Reserved
  msg.putUint32(0x800000D4);
  const uint32_t byteCountAt = msg.putUint16(0);
  msg.putBytes(securityBlob.data(), securityBlob.size());
  if (msg.getOffset() & 1) msg.putUint8(0);
  msg.putUnicode(wireName("Unix"), true);
  msg.putUnicode(wireName("ZAV SMB Client"), true);
  msg.putUint16(0);  // PrimaryDomain
  msg.putUint16At(static_cast<uint16_t>(msg.getLength() - byteCountAt - 2), byteCountAt);
  finishAndX(msg, andXAt);
}

void Smb1Packet::processSessionSetup(NetBuf& reply, std::string& securityBlob, uint64_t& sessionId) {
  sessionId = reply.getUint16At(32);
  const uint16_t blobLength = reply.getUint16At(43);
  reply.getUint16At(45);  // ByteCount
  if (blobLength != 0) {
    reply.setCursor(47);
    securityBlob = reply.getByteString(blobLength);
  }
}

void Smb1Packet::logoff(NetBuf& msg) {
  putHeader(msg, CMD_LOGOFF_ANDX);
  const uint32_t andXAt = putAndXHead(msg, 2);
  msg.putUint16(0);  // ByteCount
  finishAndX(msg, andXAt);
}

// ---- Trees -----------------------------------------------------------------------

void Smb1Packet::treeConnect(NetBuf& msg, SmbParams& params) {
  const UString16 path = wireName(params.getTree(true));
  const std::string service = params.getService();
  putHeader(msg, CMD_TREE_CONNECT_ANDX);
  const uint32_t andXAt = putAndXHead(msg, 4);
  msg.putUint16(0);  // Flags
  msg.putUint16(1);  // PasswordLength
  msg.putUint16(static_cast<uint16_t>(2 * path.size() + service.size() + 4));
  msg.putUint8(0);  // Password
  msg.putUnicode(path, true);
  msg.putString(service, true);
  finishAndX(msg, andXAt);
}

void Smb1Packet::processTreeConnect(NetBuf& reply, uint32_t& treeId) { treeId = reply.getUint16At(28); }

void Smb1Packet::treeDisconnect(NetBuf& msg, uint32_t treeId) {
  putHeader(msg, CMD_TREE_DISCONNECT);
  setTreeId(msg, treeId);
  msg.putUint8(0);
  msg.putUint16(0);
}

// ---- Files -------------------------------------------------------------------------

void Smb1Packet::create(NetBuf& msg, SmbFH& fh) {
  const UString16 name = wireName(fh.filename);
  putHeader(msg, CMD_NT_CREATE_ANDX);
  putAndXHead(msg, 24);
  msg.putUint8(0);   // Reserved
  msg.putUint16(static_cast<uint16_t>(2 * name.size()));
  msg.putUint32(fh.createFlags);
  msg.putUint32(fh.rootFID);
  msg.putUint32(fh.desiredAccess);
  const uint64_t allocation = 0;
  msg.putUint64(&allocation);
  msg.putUint32(fh.fileAttrs);
  msg.putUint32(fh.shareAccess);
  msg.putUint32(fh.disposition);
  msg.putUint32(fh.createOptions);
  msg.putUint32(fh.impersonation);
  msg.putUint8(0);  // SecurityFlags
  msg.putUint16(static_cast<uint16_t>(2 * name.size() + 3));
  msg.putUint8(0);  // pad
  msg.putUnicode(name, true);
}

void Smb1Packet::processCreate(NetBuf& reply, SmbFH& fh) {
  skipAndXHead(reply);
  SmbCreateResults& r = fh.created;
  r.oplockLevel = reply.getUint8();
  fh.handle.fid = reply.getUint16();
  fh.handle.handleKind = SMB_HANDLE_SMB1;
  r.createAction = reply.getUint32();
  r.creationTime = getFileTime(reply);
  r.lastAccessTime = getFileTime(reply);
  r.lastWriteTime = getFileTime(reply);
  r.changeTime = getFileTime(reply);
  r.fileAttributes = reply.getUint32();
  r.allocationSize = reply.getUint64();
  r.endOfFile = reply.getUint64();
  r.fileType = reply.getUint16();
  r.deviceState = reply.getUint16();
  r.directory = reply.getUint8();
  r.byteCount = reply.getUint16();
}

void Smb1Packet::close(NetBuf& msg, const SmbHandle& handle) {
  putHeader(msg, CMD_CLOSE);
  msg.putUint8(3);
  msg.putUint16(handle.fid);
  msg.putUint32(0xFFFFFFFF);  // LastTimeModified: leave it to the server
  msg.putUint16(0);
}

void Smb1Packet::openPrintFile(NetBuf& msg, SmbFH& fh) {
  const UString16 name = wireName(fh.filename);
  putHeader(msg, CMD_OPEN_PRINT_FILE);
  msg.putUint8(2);
  msg.putUint16(0);  // SetupLength
  msg.putUint16(1);  // Mode: graphics
  msg.putUint16(static_cast<uint16_t>(2 * name.size() + 3));
  msg.putUint8(0x04);
  msg.putUnicode(name, true);
}

void Smb1Packet::processOpenPrintFile(NetBuf& reply, SmbFH& fh) {
  reply.getUint8();  // WordCount
  fh.handle.fid = reply.getUint16();
  fh.handle.handleKind = SMB_HANDLE_SMB1;
  reply.getUint16();  // ByteCount
}

void Smb1Packet::closePrintFile(NetBuf& msg, const SmbHandle& handle) {
  putHeader(msg, CMD_CLOSE_PRINT_FILE);
  msg.putUint8(1);
  msg.putUint16(handle.fid);
  msg.putUint16(0);
}

// ---- Data --------------------------------------------------------------------------

void Smb1Packet::write(NetBuf& msg, const SmbHandle& handle, const uint8_t* data, uint32_t length,
                       uint64_t offset) {
  putHeader(msg, CMD_WRITE_ANDX);
  putAndXHead(msg, 14);
  msg.putUint16(handle.fid);
  msg.putUint32(static_cast<uint32_t>(offset & 0xFFFFFFFF));
  msg.putUint32(0);  // Timeout
  msg.putUint16(8);  // WriteMode: the data is in the message
  msg.putUint16(static_cast<uint16_t>(length));  // Remaining
  msg.putUint16(0);                              // DataLengthHigh
  msg.putUint16(static_cast<uint16_t>(length));
  msg.putUint16(64);  // DataOffset
  msg.putUint32(static_cast<uint32_t>(offset >> 32));
  msg.putUint16(static_cast<uint16_t>(length + 1));
  msg.putUint8(0);  // pad
  msg.putBytes(data, length);
}

void Smb1Packet::processWrite(NetBuf& reply, uint32_t& count) {
  skipAndXHead(reply);
  count = reply.getUint16();
  reply.getUint16();  // Available
  reply.getUint32();  // Reserved
  reply.getUint16();  // ByteCount
}

void Smb1Packet::read(NetBuf& msg, const SmbHandle& handle, uint64_t offset, uint32_t length) {
  putHeader(msg, CMD_READ_ANDX);
  putAndXHead(msg, 12);
  msg.putUint16(handle.fid);
  msg.putUint32(static_cast<uint32_t>(offset & 0xFFFFFFFF));
  msg.putUint16(static_cast<uint16_t>(length));  // MaxCountOfBytesToReturn
  msg.putUint16(static_cast<uint16_t>(length));  // MinCountOfBytesToReturn
  msg.putUint32(0);                              // Timeout
  msg.putUint16(static_cast<uint16_t>(length));  // Remaining
  msg.putUint32(static_cast<uint32_t>(offset >> 32));
  msg.putUint16(0);
}

void Smb1Packet::processRead(NetBuf& reply, NetBuf& data, uint32_t& length) {
  skipAndXHead(reply);
  reply.getUint16();  // Available
  reply.getUint16();  // DataCompactionMode
  reply.getUint16();  // Reserved
  const uint16_t dataLength = reply.getUint16();
  reply.getUint16();    // DataOffset
  reply.getBytes(10);   // Reserved
  const uint16_t byteCount = reply.getUint16();
  if (byteCount != dataLength) reply.getUint8();  // pad
  const size_t left = reply.getLength() - reply.getOffset();
  length = static_cast<uint32_t>(left);
  if (left) data.putBytes(reply.getBytes(left), left);
}

// ---- TRANS2 ------------------------------------------------------------------------

Smb1Packet::SMB_QUERY_FIND_INFO_LVL Smb1Packet::toFindInfoLevel(uint32_t infoClass) {
  return vorn::toFindInfoLevel(infoClass);
}

Smb1Packet::SMB_QUERY_FIND_INFO_LVL Smb1Packet::infoLevel(FileInfo& info) const {
  // SMB_QUERY_FILE_ALL_INFO does not carry what the all-information class
  // holds; a server with pass-through levels answers the class itself. The
  // FileInfo is told which level its reply answers.
  const SMB_QUERY_FIND_INFO_LVL level =
      info.infoType == FILE_INFO_TYPE_FILE
          ? vorn::toFindInfoLevel(info.infoClass, (m_capabilities & SMB_CAP_INFOLEVEL_PASSTHRU) != 0)
          : vorn::toFindInfoLevel(0);
  info.setSmb1InfoLevel(level);
  return level;
}

void Smb1Packet::trans2Request(NetBuf& msg, uint16_t byteCountBase, uint8_t wordCount, const uint16_t* words) {
  msg.reset();
  putHeader(msg, CMD_TRANS2);
  msg.putUint8(wordCount);
  for (uint8_t i = 0; i < wordCount; ++i) msg.putUint16(words[i]);
  msg.putUint16(static_cast<uint16_t>(byteCountBase + 3));
  padRequest4(msg);
}

namespace {

// The fifteen words of a TRANS2 request.
struct Trans2Head {
  uint16_t parameterCount;
  uint16_t dataCount;
  uint16_t maxParameterCount;
  uint16_t maxDataCount;
  uint16_t dataOffset;
  uint16_t setup;
};

void putTrans2Head(Smb1Packet& packet, NetBuf& msg, const Trans2Head& h, uint16_t byteCountBase) {
  const uint16_t words[15] = {h.parameterCount, h.dataCount, h.maxParameterCount, h.maxDataCount,
                              0,  // MaxSetupCount, Reserved
                              0,  // Flags
                              0, 0,  // Timeout
                              0,     // Reserved2
                              h.parameterCount, TRANS2_PARAMETER_OFFSET, h.dataCount, h.dataOffset,
                              1,  // SetupCount, Reserved3
                              h.setup};
  packet.trans2Request(msg, byteCountBase, 15, words);
}

// The data of a rename set: the new name in its own layout.
uint16_t renameDataLength(const FileInfo& info) {
  return static_cast<uint16_t>(2 * wireName(info.fileName).size() + 12);
}

void putRenameData(NetBuf& msg, const FileInfo& info) {
  const UString16 name = wireName(info.fileName);
  const uint32_t start = msg.getOffset();
  msg.putUint8(info.replaceIfExists ? 1 : 0);
  msg.fill(0, 3);
  msg.putUint32(0);  // RootDirectory
  msg.putUint32(static_cast<uint32_t>(2 * name.size()));
  msg.putUnicode(name, false);
  const uint32_t written = msg.getOffset() - start;
  msg.fill(0, ((written + 3) & ~3u) - written);
}

bool isRename(const FileInfo& info) { return info.infoType == 1 && info.infoClass == FILE_RENAME_INFORMATION; }

}  // namespace

void Smb1Packet::queryFileInfo(NetBuf& msg, const SmbHandle& handle, FileInfo& info, uint32_t) {
  putTrans2Head(*this, msg, {4, 0, 2, 512, 0, TRANS2_QUERY_FILE_INFORMATION}, 4);
  msg.putUint16(handle.fid);
  msg.putUint16(infoLevel(info));
}

void Smb1Packet::putPathTrans2(NetBuf& msg, uint16_t setup, const std::string& path, FileInfo& info, bool set) {
  const UString16 name = wireName(path);
  const uint16_t parameters = static_cast<uint16_t>(2 * name.size() + 8);
  const uint16_t data = set ? static_cast<uint16_t>(info.getMarshalLength()) : 0;
  const Trans2Head head = {parameters,
                           data,
                           2,
                           static_cast<uint16_t>(set ? 0 : 512),
                           static_cast<uint16_t>(set ? 2 * name.size() + 76 : 0),
                           setup};
  putTrans2Head(*this, msg, head, static_cast<uint16_t>(parameters + data));
  msg.putUint16(infoLevel(info));
  msg.putUint32(0);
  msg.putUnicode(name, true);
  if (set) info.marshal(msg);
}

void Smb1Packet::queryPathInfo(NetBuf& msg, const std::string& path, FileInfo& info) {
  putPathTrans2(msg, TRANS2_QUERY_PATH_INFORMATION, path, info, false);
}

void Smb1Packet::setPathInfo(NetBuf& msg, const std::string& path, FileInfo& info) {
  putPathTrans2(msg, TRANS2_SET_PATH_INFORMATION, path, info, true);
}

void Smb1Packet::setFileInfo(NetBuf& msg, const SmbHandle& handle, FileInfo& info) {
  const bool rename = isRename(info);
  const uint16_t data = rename ? renameDataLength(info) : static_cast<uint16_t>(info.getMarshalLength());
  putTrans2Head(*this, msg, {6, data, 2, 0, 76, TRANS2_SET_FILE_INFORMATION}, static_cast<uint16_t>(data + 8));
  msg.putUint16(handle.fid);
  msg.putUint16(infoLevel(info));
  msg.putUint32(0);
  if (rename)
    putRenameData(msg, info);
  else
    info.marshal(msg);
}

void Smb1Packet::findFirst2(SmbSearchRecord& search, NetBuf& msg) {
  UString16 path = search.directoryW;
  path.push_back('\\');
  path += search.patternW;
  const uint16_t parameters = static_cast<uint16_t>(2 * path.size() + 14);
  putTrans2Head(*this, msg, {parameters, 0, 10, 16384, 0, TRANS2_FIND_FIRST2}, parameters);
  msg.putUint16(search.searchAttributes);
  msg.putUint16(search.searchCount);
  msg.putUint16(search.flags);
  msg.putUint16(toFindInfoLevel(search.infoClass));
  msg.putUint32(0);  // SearchStorageType
  msg.putUnicode(path, true);
}

void Smb1Packet::findNext2(SmbSearchRecord& search, NetBuf& msg) {
  const uint16_t parameters = static_cast<uint16_t>(2 * search.resumeName.size() + 14);
  putTrans2Head(*this, msg, {parameters, 0, 8, 16384, 0, TRANS2_FIND_NEXT2}, parameters);
  msg.putUint16(search.searchId);
  msg.putUint16(search.searchCount);
  msg.putUint16(toFindInfoLevel(search.infoClass));
  msg.putUint32(search.resumeKey);
  msg.putUint16(search.flags);
  msg.putUnicode(search.resumeName, true);
}

void Smb1Packet::queryDirectory(SmbSearchRecord& search, NetBuf& msg, uint32_t) {
  if (search.firstCall) {
    VORN_LOG(packetLogger(), Logger::DEBUG, "Creating trans2FindFirst2 request for SMB1");
    findFirst2(search, msg);
  } else {
    findNext2(search, msg);
  }
}

void Smb1Packet::recvTrans2Common(NetBuf& reply, Trans2Words& w) {
  w.wordCount = reply.getUint8();
  if (w.wordCount != 10)
    VORN_THROW(vorn::SMBClientException, 5, "SMBClient::recvTrans2Common - bad word count (%d).", w.wordCount);
  w.totalParameterCount = reply.getUint16();
  w.totalDataCount = reply.getUint16();
  reply.getUint16();  // Reserved
  w.parameterCount = reply.getUint16();
  w.parameterOffset = reply.getUint16();
  w.parameterDisplacement = reply.getUint16();
  w.dataCount = reply.getUint16();
  w.dataOffset = reply.getUint16();
  w.dataDisplacement = reply.getUint16();
  w.setupCount = static_cast<uint8_t>(reply.getUint16() & 0xFF);  // SetupCount, Reserved2
  w.byteCount = reply.getUint16();
  alignReply4(reply);
}

void Smb1Packet::processQueryFileInfo(NetBuf& reply, uint32_t& dataOffset, uint32_t& dataLength) {
  Trans2Words w;
  recvTrans2Common(reply, w);
  reply.getUint16();  // EaErrorOffset
  reply.getUint16();  // padding
  dataOffset = w.dataOffset;
  dataLength = w.dataCount;
}

void Smb1Packet::processQueryPathInfo(NetBuf& reply, uint32_t& dataOffset, uint32_t& dataLength) {
  processQueryFileInfo(reply, dataOffset, dataLength);
}

void Smb1Packet::processSetFileInfo(NetBuf& reply) {
  Trans2Words w;
  recvTrans2Common(reply, w);
  // EaErrorOffset; no padding follows when no data does.
  reply.getUint16();
}

void Smb1Packet::processQueryDirectory(NetBuf& reply, SmbSearchRecord& search) {
  if (reply.getUint32At(9) == STATUS_NO_SUCH_FILE) {
    search.entryCount = 0;
    return;
  }
  Trans2Words w;
  recvTrans2Common(reply, w);
  if (search.firstCall) {
    search.searchId = reply.getUint16();
    search.firstCall = false;
  }
  search.entryCount = reply.getUint16();
  search.endOfSearch = reply.getUint16() != 0;
  search.eaErrorOffset = reply.getUint16();
  search.lastNameOffset = reply.getUint16();
  alignReply4(reply);
  search.dataOffset = reply.getOffset();
}

// ---- Named-pipe transaction --------------------------------------------------------

void Smb1Packet::transaction(NetBuf& msg, const SmbHandle& handle, NetBuf* data, uint16_t maxData) {
  const uint16_t dataLength = static_cast<uint16_t>(NetBuf::totalLength(data));
  putHeader(msg, CMD_TRANSACTION);
  msg.putUint8(16);
  msg.putUint16(0);           // TotalParameterCount
  msg.putUint16(dataLength);  // TotalDataCount
  msg.putUint16(0);           // MaxParameterCount
  msg.putUint16(maxData);
  msg.putUint8(0);   // MaxSetupCount
  msg.putUint8(0);   // Reserved
  msg.putUint16(0);  // Flags
  msg.putUint32(0);  // Timeout
  msg.putUint16(0);  // Reserved2
  msg.putUint16(0);  // ParameterCount
  const uint32_t parameterOffsetAt = msg.putUint16(0);
  msg.putUint16(dataLength);
  const uint32_t dataOffsetAt = msg.putUint16(0);
  msg.putUint8(2);  // SetupCount
  msg.putUint8(0);  // Reserved3
  msg.putUint16(0x0026);  // TransactNmPipe
  msg.putUint16(handle.fid);
  msg.putUint16(static_cast<uint16_t>(dataLength + 15));
  msg.putUint8(0);  // pad
  msg.putUnicode(wireName("\\PIPE\\"), true);
  const uint16_t behindName = static_cast<uint16_t>(msg.getLength() - 4);
  msg.putUint16At(behindName, parameterOffsetAt);
  msg.putUint16At(behindName, dataOffsetAt);
  if (data) msg.link(data);
}

void Smb1Packet::processTransaction(NetBuf& reply) {
  reply.getUint8();  // WordCount
  for (int i = 0; i < 9; ++i) reply.getUint16();
  reply.getUint8();   // SetupCount
  reply.getUint8();   // Reserved
  reply.getUint16();  // ByteCount
  reply.getUint8();   // pad
}

// ---- NT_TRANSACT ---------------------------------------------------------------------

void Smb1Packet::ntTransRequest(NetBuf& msg, uint8_t setupCount, uint32_t totalParameterCount,
                                uint32_t maxParameterCount, uint32_t totalDataCount, uint32_t maxDataCount,
                                uint16_t function) {
  msg.reset();
  putHeader(msg, CMD_NT_TRANSACT);
  msg.putUint8(static_cast<uint8_t>(19 + setupCount));
  msg.putUint8(setupCount);  // MaxSetupCount
  msg.putUint16(0);          // Reserved1
  msg.putUint32(totalParameterCount);
  msg.putUint32(totalDataCount);
  msg.putUint32(maxParameterCount);
  msg.putUint32(maxDataCount);
  msg.putUint32(totalParameterCount);
  msg.putUint32(totalParameterCount ? NT_TRANS_PARAMETER_OFFSET : 0);
  msg.putUint32(totalDataCount);
  msg.putUint32(totalDataCount ? totalParameterCount + NT_TRANS_PARAMETER_OFFSET : 0);
  msg.putUint8(setupCount);
  msg.putUint16(function);
}

void Smb1Packet::ntTransQuerySecDesc(NetBuf& msg, uint16_t fid, uint32_t securityInformation, uint32_t maxData) {
  ntTransRequest(msg, 0, 8, 4, 0, maxData, NT_TRANSACT_QUERY_SECURITY_DESC);
  msg.putUint16(11);
  padRequest4(msg);
  msg.putUint16(fid);
  msg.putUint16(0);
  msg.putUint32(securityInformation);
}

void Smb1Packet::processNTTransQuerySecDesc(NetBuf& reply, uint32_t& lengthNeeded) {
  NTTransWords w;
  recvNTTransCommon(reply, w);
  lengthNeeded = reply.getUint32();
}

void Smb1Packet::ntTransSetSecDesc(NetBuf& msg, uint16_t fid, const SecurityDescriptor& sd) {
  const uint32_t size = sd.size();
  ntTransRequest(msg, 0, 8, 0, size, 0, NT_TRANSACT_SET_SECURITY_DESC);
  msg.putUint16(static_cast<uint16_t>(size + 11));
  padRequest4(msg);
  msg.putUint16(fid);
  msg.putUint16(0);
  msg.putUint32(static_cast<uint32_t>(sd.populated & 0xF) + 0x20000000);
}

void Smb1Packet::processNTTransSetSecDesc(NetBuf& reply) {
  NTTransWords w;
  recvNTTransCommon(reply, w);
}

void Smb1Packet::recvNTTransCommon(NetBuf& reply, NTTransWords& w) {
  w.wordCount = reply.getUint8();
  reply.getBytes(3);  // Reserved1
  w.totalParameterCount = reply.getUint32();
  w.totalDataCount = reply.getUint32();
  w.parameterCount = reply.getUint32();
  w.parameterOffset = reply.getUint32();
  w.parameterDisplacement = reply.getUint32();
  w.dataCount = reply.getUint32();
  w.dataOffset = reply.getUint32();
  w.dataDisplacement = reply.getUint32();
  w.setupCount = reply.getUint8();
  if (w.wordCount != w.setupCount + 18)
    VORN_THROW(vorn::SMBClientException, 5, "SMBClient::recvNTTransCommon - bad word count (%d).", w.wordCount);
  reply.getBytes(2u * w.setupCount);  // Setup words, which no reply parsed here uses
  w.byteCount = reply.getUint16();
  alignReply4(reply);
}

// ---- Rename, names and dump ------------------------------------------------------------

int Smb1Packet::getSmbVersion() { return 1; }

bool Smb1Packet::supportsRename() { return true; }

void Smb1Packet::rename(NetBuf& msg, const std::string& oldName, const std::string& newName, uint16_t attributes) {
  const UString16 from = wireName(oldName);
  const UString16 to = wireName(newName);
  msg.reset();
  putHeader(msg, CMD_RENAME);
  msg.putUint8(1);
  msg.putUint16(attributes);
  msg.putUint16(static_cast<uint16_t>(2 * (from.size() + to.size()) + 7));
  msg.putUint8(0x04);
  msg.putUnicode(from, true);
  msg.putUint8(0x04);
  if (msg.getOffset() & 1) msg.putUint8(0);
  msg.putUnicode(to, true);
}

std::string Smb1Packet::commandName(uint16_t command) {
  switch (command) {
    case 0x00: return "SMB MKDIR";
    case 0x01: return "SMB RMDIR";
    case 0x04: return "SMB CLOSE";
    case 0x06: return "SMB DELETE";
    case 0x07: return "SMB RENAME";
    case 0x25: return "SMB TRANSACTION";
    case 0x26: return "SMB TRANS_SECONDARY";
    case 0x2D: return "SMB OPEN_ANDX";
    case 0x2E: return "SMB READ_ANDX";
    case 0x2F: return "SMB WRITE_ANDX";
    case 0x32: return "SMB TRANS2";
    case 0x70: return "SMB TREE_CONNECT";
    case 0x71: return "SMB TREE_DISCONNECT";
    case 0x72: return "SMB NEGOTIATE";
    case 0x73: return "SMB SESSION_SETUP_ANDX";
    case 0x74: return "SMB LOGOFF_ANDX";
    case 0x75: return "SMB TREE_CONNECT_ANDX";
    case 0xA0: return "SMB NT_TRANSACT";
    case 0xA1: return "SMB NT_TRANSACT_2";
    case 0xA2: return "SMB NT_CREATE_ANDX";
    case 0xA4: return "SMB CANCEL";
    case 0xC0: return "SMB OPEN_PRINT_FILE";
    case 0xC2: return "SMB CLOSE_PRINT_FILE";
    case 0xFF: return "SMB NO_ANDX";
    default: return format("Unknown SMB cmd 0x%x", command);
  }
}

std::string Smb1Packet::packetCommandName(NetBuf& buffer) { return commandName(buffer.getUint8At(8)); }

void Smb1Packet::print() {
  SmbPacket::print();
  std::printf("m_maxBufferSize:%u\n", m_maxBufferSize);
  std::printf("m_maxMpx:%u\n", m_maxMpx);
  std::printf("m_maxVCs:%u\n", m_maxVCs);
  std::printf("m_maxRawSize:%u\n", m_maxRawSize);
  std::printf("m_sessionKey:%x\n", m_sessionKey);
}

}  // namespace vorn
