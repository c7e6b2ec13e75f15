// The PAC read in place: Buffer windows onto the caller's bytes, each read
// checked against its own window, and only strings, SIDs and signatures
// copied out into the record.
#include "juvo/base/include/pac.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/filetime.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/utf8.h"

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger("base.pac");
  return kept->get();
}

bool tracing() {
  const vorn::LoggerPtr& log = logger();
  return log && log->isEnabled(vorn::Logger::TRACE);
}

void traceBytes(const char* title, const unsigned char* data, size_t count) {
  if (tracing()) logger()->hexData(vorn::Logger::TRACE, title, data, count);
}

[[noreturn]] void overrun(const char* which) { VORN_THROW(vorn::BadDataException, 0, "%s PAC Buffer overrun", which); }

// Buffer table types that are read; the others are skipped.
enum {
  PAC_LOGON_INFO = 1,
  PAC_SERVER_CHECKSUM = 6,
  PAC_KDC_CHECKSUM = 7,
};

// UserFlags bits of the logon information.
const uint32_t EXTRA_SIDS_PRESENT = 0x20;
const uint32_t RESOURCE_GROUPS_PRESENT = 0x200;

// The PAC's ad-type inside AD-IF-RELEVANT.
const uint64_t AD_WIN2K_PAC = 0x80;

// The ctime text of a FILETIME (0 for a zero value), without its newline.
std::string fileTimeText(uint64_t fileTime) {
  const time_t when = fileTime == 0 ? 0 : static_cast<time_t>(vorn::fileTimeToUnix(static_cast<int64_t>(fileTime)));
  char text[32] = {0};
  if (FormatCTime(&when, text) == nullptr) return std::string();
  std::string s(text);
  if (!s.empty() && s[s.size() - 1] == '\n') s.erase(s.size() - 1);
  return s;
}

void traceSummary(const PacInfo& info) {
  if (!tracing()) return;
  const vorn::LoggerPtr& log = logger();
  const vorn::Logger::LogLevel T = vorn::Logger::TRACE;
  VORN_LOG(log, T, "LogonTime: %s", fileTimeText(info.LogonTime).c_str());
  VORN_LOG(log, T, "LogoffTime: %s", fileTimeText(info.LogoffTime).c_str());
  VORN_LOG(log, T, "KickoffTime: %s", fileTimeText(info.KickOffTime).c_str());
  VORN_LOG(log, T, "PasswordLastSet: %s", fileTimeText(info.PasswordLastSet).c_str());
  VORN_LOG(log, T, "PasswordCanChange: %s", fileTimeText(info.PasswordCanChange).c_str());
  VORN_LOG(log, T, "PasswordMustChange: %s", fileTimeText(info.PasswordMustChange).c_str());
  VORN_LOG(log, T, "EffectiveName: %s", info.EffectiveName.c_str());
  VORN_LOG(log, T, "FullName: %s", info.FullName.c_str());
  VORN_LOG(log, T, "LogonScript: %s", info.LogonScript.c_str());
  VORN_LOG(log, T, "ProfilePath: %s", info.ProfilePath.c_str());
  VORN_LOG(log, T, "HomeDirectory: %s", info.HomeDirectory.c_str());
  VORN_LOG(log, T, "HomeDirectoryDrive: %s", info.HomeDirectoryDrive.c_str());
  VORN_LOG(log, T, "LogonCount: %hu", info.LogonCount);
  VORN_LOG(log, T, "BadPasswordCount: %hu", info.BadPasswordCount);
  VORN_LOG(log, T, "UserID: %lu", static_cast<unsigned long>(info.UserId));
  VORN_LOG(log, T, "UserSID: %s", info.UserSid.isEmpty() ? "<NA>" : info.UserSid.toString().c_str());
  VORN_LOG(log, T, "PrimaryGroupId: %lu", static_cast<unsigned long>(info.PrimaryGroupId));
  VORN_LOG(log, T, "LogonServer: %s", info.LogonServer.c_str());
  VORN_LOG(log, T, "LogonDomainName: %s", info.LogonDomainName.c_str());
  VORN_LOG(log, T, "LogonDomainSid: %s", info.LogonDomainSid.toString().c_str());
  VORN_LOG(log, T, "UserAccountControl: %lx", static_cast<unsigned long>(info.UserAccountControl));
  VORN_LOG(log, T, "ResourceGroupDomainSid: %s", info.ResourceGroupDomainSid.toString().c_str());
  VORN_LOG(log, T, "SID List (acct domain/resource domain/other domain)");
  for (const vorn::SID& sid : info.groups) VORN_LOG(log, T, "  %s", sid.toString().c_str());
}

// A copy of domain with sub-authority 4 set to rid.
vorn::SID groupSid(const vorn::SID& domain, uint32_t rid) {
  vorn::SID sid(domain);
  sid.setSubAuthority(4, rid);
  return sid;
}

// A wire count of records of size bytes each must fit in what is left of
// buffer before anything is reserved or read for them.
void checkCount(const Buffer& buffer, uint64_t count, uint64_t size) {
  if (count * size > buffer.remaining()) overrun("peekByte");
}

}  // namespace

// ---- Buffer -------------------------------------------------------------------

Buffer::Buffer(const unsigned char* start, int length, bool aligned)
    : m_start(start), m_length(length > 0 ? length : 0), m_aligned(aligned) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "buffer length %d, starting at %p", length,
           static_cast<const void*>(start));
}

unsigned char Buffer::getByte() {
  if (m_pos >= static_cast<size_t>(m_length)) overrun("getByte");
  return m_start[m_pos++];
}

void Buffer::peekByte() const {
  if (m_pos > static_cast<size_t>(m_length)) overrun("peekByte");
}

void Buffer::skip(size_t n) {
  if (n > remaining()) overrun("peekByte");
  m_pos += n;
}

void Buffer::align(size_t n) {
  const size_t rounded = (m_pos + n - 1) / n * n;
  if (rounded > static_cast<size_t>(m_length)) overrun("peekByte");
  m_pos = rounded;
}

uint16_t Buffer::getUShort() {
  if (m_aligned) align(2);
  const uint16_t low = getByte();
  return static_cast<uint16_t>(low | (getByte() << 8));
}

uint32_t Buffer::getULong() {
  if (m_aligned) align(4);
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(getByte()) << (8 * i);
  return value;
}

uint64_t Buffer::getFileTime() {
  const uint64_t low = getULong();
  const uint64_t high = getULong();
  return low | (high << 32);
}

uint64_t Buffer::getBigEndian(uint64_t n) {
  if (n > 8) VORN_THROW(vorn::BadDataException, 0, "PAC length too long");
  uint64_t value = 0;
  for (uint64_t i = 0; i < n; ++i) value = (value << 8) | getByte();
  return value;
}

uint64_t Buffer::getLength() {
  const unsigned char first = getByte();
  if (first & 0x80) return getBigEndian(first & 0x7f);
  return first;
}

vorn::SID Buffer::getSID() {
  getULong();  // the conformant array's count
  vorn::SID sid;
  if (!sid.fromBinary(cursor(), remaining())) VORN_THROW(vorn::BadDataException, 0, "SID cannot be extracted");
  skip(sid.size());
  return sid;
}

vorn::SID Buffer::getSIDPtr(Buffer& fixed, Buffer& deferred) {
  if (fixed.getULong() == 0) return vorn::SID();
  return deferred.getSID();
}

std::string Buffer::getUnicodeString(Buffer& fixed, Buffer& deferred) {
  const uint16_t length = fixed.getUShort();
  fixed.getUShort();  // MaximumLength
  if (fixed.getULong() == 0) return std::string();
  for (int i = 0; i < 3; ++i) deferred.getULong();  // maximum count, offset, actual count
  const unsigned char* units = deferred.cursor();
  deferred.skip(length);
  if (length == 0) return std::string();
  char* text = nullptr;
  size_t textLength = 0;
  ucs2BufToUtf8(units, length, &text, &textLength, UCS2_LITTLE_ENDIAN);
  const std::unique_ptr<char, void (*)(void*)> owner(text, std::free);
  return text ? std::string(text, textLength) : std::string();
}

void Buffer::dump() const {
  if (m_length <= 0) VORN_THROW(vorn::BadDataException, 0, "offset larger than length");
  for (int line = 0; line < m_length; line += 40) {
    const int end = line + 40 < m_length ? line + 40 : m_length;
    bool printable = true;
    for (int i = line; i < end; ++i) printable = printable && std::isprint(m_start[i]);
    for (int i = line; i < end; ++i) {
      if (printable)
        std::putchar(m_start[i]);
      else
        std::printf("%02x ", m_start[i]);
    }
    std::putchar('\n');
  }
}

// ---- The PAC ------------------------------------------------------------------

void ParseAuthData(const krb5_authdata& element, PacInfo& info) {
  Buffer buffer(element.contents, static_cast<int>(element.length), false);
  traceBytes("### Complete Authorization Data going to be parsed ...", element.contents, element.length);
  struct Expected {
    unsigned char byte;
    const char* message;
  };
  const Expected sequences[] = {{0x30, "PAC format error: ASN_SEQUENCE 1 != %d"},
                                {0x30, "PAC format error: ASN_SEQUENCE 2 != %d"},
                                {0xa0, "PAC format error: ASN_APP_DEFINED != %d"}};
  for (const Expected& e : sequences) {
    const unsigned char found = buffer.getByte();
    if (found != e.byte) VORN_THROW(vorn::BadDataException, found, e.message, found);
    buffer.getLength();
  }
  if (buffer.getByte() != 0x02) VORN_THROW(vorn::BadDataException, 0, "PAC asn1 format error");
  const uint64_t adType = buffer.getBigEndian(buffer.getLength());
  if ((adType & 0xff) != AD_WIN2K_PAC)
    VORN_THROW(vorn::BadDataException, static_cast<int>(adType), "PAC format error: MS_PAC_AUTHTYPE != %d",
               static_cast<int>(adType));
  const Expected data[] = {{0xa1, "PAC format error: ASN_APP_DEFINED | 1 != %d"},
                           {0x04, "PAC format error: ASN_OCTETSTRING != %d"}};
  for (const Expected& e : data) {
    const unsigned char found = buffer.getByte();
    if (found != e.byte) VORN_THROW(vorn::BadDataException, found, e.message, found);
    buffer.getLength();
  }
  ParseADWin2KPAC(buffer, info);
}

void ParseADWin2KPAC(Buffer& buffer, PacInfo& info) {
  const size_t base = buffer.offset();
  const uint64_t pacLength = buffer.remaining();
  const uint32_t cBuffers = buffer.getULong();
  const uint32_t version = buffer.getULong();
  if (version != 0) VORN_THROW(vorn::BadDataException, static_cast<int>(version), "PAC format error");
  VORN_LOG(logger(), vorn::Logger::TRACE, "PAC version %lu, cBuffers %lu, payloadOffset: %d", 0UL,
           static_cast<unsigned long>(cBuffers), static_cast<int>(base));
  for (uint32_t i = 0; i < cBuffers; ++i) {
    const uint32_t type = buffer.getULong();
    const uint32_t size = buffer.getULong();
    const uint64_t offset = buffer.getFileTime();
    VORN_LOG(logger(), vorn::Logger::TRACE, "cBuffer %u: type: %lu, cbBufferSize: %lu, offset: %llu", i,
             static_cast<unsigned long>(type), static_cast<unsigned long>(size),
             static_cast<unsigned long long>(offset));
    // The entry's bytes must lie inside the PAC, whatever its type.
    if (offset > pacLength || size > pacLength - offset) VORN_THROW(vorn::BadDataException, 0, "PAC format error");
    const char* title = nullptr;
    switch (type) {
      case PAC_LOGON_INFO:
        title = "### PAC parsing: LogonInfo portion buffer ...";
        break;
      case PAC_SERVER_CHECKSUM:
        title = "### PAC parsing: Server signature portion buffer ...";
        break;
      case PAC_KDC_CHECKSUM:
        title = "### PAC parsing: KDC signature portion buffer ...";
        break;
      default:
        continue;
    }
    const unsigned char* at = buffer.start() + base + offset;
    Buffer part(at, static_cast<int>(size), true);
    traceBytes(title, at, size);
    if (type == PAC_LOGON_INFO)
      DoLogonInfo(part, info, false);
    else
      parsePacSignature(part, type == PAC_SERVER_CHECKSUM ? info.ServerSignature : info.KdcSignature);
  }
}

void parsePacBytes(int length, const unsigned char* bytes, PacInfo& info) {
  Buffer buffer(bytes, length, false);
  ParseADWin2KPAC(buffer, info);
}

void parsePacSignature(Buffer& buffer, PacSignature& signature) {
  signature = PacSignature();
  bool haveBytes = false;
  try {
    signature.SignatureType = buffer.getULong();
    size_t length = 0;
    const krb5_error_code rc =
        krb5_c_checksum_length(nullptr, static_cast<krb5_cksumtype>(signature.SignatureType), &length);
    if (rc == KRB5_BAD_ENCTYPE)
      VORN_THROW(vorn::BadDataException, static_cast<int>(rc), "Server Signature Type %d is unknown",
                 static_cast<int>(signature.SignatureType));
    if (rc != 0) length = 0;
    if (length > buffer.remaining()) overrun("peekByte");
    signature.Signature.assign(reinterpret_cast<const char*>(buffer.cursor()), length);
    buffer.skip(length);
    haveBytes = true;
    if (buffer.remaining() == 0) return;
    if (buffer.aligned()) buffer.align(2);
    const uint16_t low = buffer.getByte();
    signature.RODCIdentifier = static_cast<uint16_t>(low | (buffer.getByte() << 8));
  } catch (const vorn::BadDataException& e) {
    if (!haveBytes)
      VORN_LOG(logger(), vorn::Logger::INFO, "Failed to parse signature in PAC: %s (rc=%d)", e.what(), e.rc());
    else
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Signature is available but failed to read RODC ID/kvno in PAC: %s (rc=%d)",
               e.what(), e.rc());
  }
}

void BuildVerifyPacRequest(const PacInfo& info, std::string& request) {
  vorn::NetBuf buf;
  buf.setByteOrder(1);
  buf.setAlignment(1);
  buf.putUint32(3);  // MessageType
  buf.putUint32(static_cast<uint32_t>(info.ServerSignature.Signature.size()));
  buf.putUint32(info.KdcSignature.SignatureType);
  buf.putUint32(static_cast<uint32_t>(info.KdcSignature.Signature.size()));
  buf.putBytes(info.ServerSignature.Signature.data(), info.ServerSignature.Signature.size());
  buf.putBytes(info.KdcSignature.Signature.data(), info.KdcSignature.Signature.size());
  request.assign(reinterpret_cast<const char*>(buf.getStart()), buf.getLength());
}

// ---- Logon information --------------------------------------------------------

namespace {

// The extra SIDs: the entries at the deferred cursor, their SIDs after the
// whole array.
void readExtraSids(Buffer& deferred, PacInfo& info) {
  const uint64_t arrayBytes = 8ULL * info.SidCount;
  checkCount(deferred, info.SidCount, 8);
  Buffer sids(deferred.cursor() + arrayBytes, static_cast<int>(deferred.remaining() - arrayBytes), true);
  const vorn::LoggerPtr& log = logger();
  for (uint32_t i = 0; i < info.SidCount; ++i) {
    deferred.getULong();  // the SID's pointer
    const unsigned long attributes = deferred.getULong();
    const vorn::SID sid = sids.getSID();
    const std::string text = sid.toString();
    if (i == 0 && info.UserId == 0) {
      info.UserSid = sid;
      VORN_LOG(log, vorn::Logger::DEBUG,
               "  UserID is 0, and this %s is SID for the users, skip adding to groups list, attribute=0x%08lX",
               text.c_str(), attributes);
    } else if (text.compare(0, 6, vorn::WELL_KNOWN_SID::ASSERTED_IDENTITY_PREFIX) == 0) {
      VORN_LOG(log, vorn::Logger::DEBUG, "  Skipping well-known SID %s, attribute=0x%08lX", text.c_str(), attributes);
    } else {
      info.groups.push_back(sid);
      VORN_LOG(log, vorn::Logger::DEBUG, "  Adding remote group SID=%s, attribute=0x%08lX", text.c_str(), attributes);
    }
  }
  deferred.skip(sids.offset());
}

void readResourceGroups(Buffer& deferred, PacInfo& info) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Resource Domain SID: %s; total of %ld resource groups.  ",
           info.ResourceGroupDomainSid.toString().c_str(), static_cast<long>(info.ResourceGroupCount));
  checkCount(deferred, info.ResourceGroupCount, 8);
  for (uint32_t i = 0; i < info.ResourceGroupCount; ++i) {
    const uint32_t rid = deferred.getULong();
    const unsigned long attributes = deferred.getULong();
    info.groups.push_back(groupSid(info.ResourceGroupDomainSid, rid));
    VORN_LOG(logger(), vorn::Logger::DEBUG, "  Adding resource domain group rid=%ld, attribute=0x%08lX",
             static_cast<long>(rid), attributes);
  }
}

// An array's conformant count from deferred, which must equal the count of
// the fixed part; message names the two.
void checkConformantCount(Buffer& deferred, uint32_t count, const char* message) {
  const uint32_t found = deferred.getULong();
  if (found != count)
    VORN_THROW(vorn::BadDataException, 0, message, static_cast<unsigned long>(count), static_cast<unsigned long>(found));
}

}  // namespace

void DoLogonInfo(Buffer& fixed, PacInfo& info, bool ntlm) {
  const vorn::LoggerPtr& log = logger();
  VORN_LOG(log, vorn::Logger::TRACE, "DoLogonInfo: NTLM %s", ntlm ? "true" : "false");
  const size_t header = ntlm ? 24 : 20;
  const size_t fixedBytes = ntlm ? 204 : 216;
  const size_t deferredStart = header + fixedBytes;
  if (static_cast<size_t>(fixed.length()) < deferredStart) overrun("peekByte");
  Buffer deferred(fixed.start() + deferredStart, static_cast<int>(fixed.length() - deferredStart), true);
  fixed.skip(header);
  traceBytes("### PAC parsing: PAC info with header skipped ...", fixed.cursor(), fixedBytes);
  traceBytes("### PAC parsing: LogonInfo params section info ...", deferred.start(), deferred.remaining());

  info.LogonTime = fixed.getFileTime();
  info.LogoffTime = fixed.getFileTime();
  info.KickOffTime = fixed.getFileTime();
  info.PasswordLastSet = fixed.getFileTime();
  info.PasswordCanChange = fixed.getFileTime();
  info.PasswordMustChange = fixed.getFileTime();
  info.EffectiveName = Buffer::getUnicodeString(fixed, deferred);
  info.FullName = Buffer::getUnicodeString(fixed, deferred);
  info.LogonScript = Buffer::getUnicodeString(fixed, deferred);
  info.ProfilePath = Buffer::getUnicodeString(fixed, deferred);
  info.HomeDirectory = Buffer::getUnicodeString(fixed, deferred);
  info.HomeDirectoryDrive = Buffer::getUnicodeString(fixed, deferred);
  info.LogonCount = fixed.getUShort();
  info.BadPasswordCount = fixed.getUShort();
  info.UserId = fixed.getULong();
  info.PrimaryGroupId = fixed.getULong();
  const uint32_t groupCount = fixed.getULong();

  VORN_LOG(log, vorn::Logger::TRACE, "Parsing %lu account domain groups", static_cast<unsigned long>(groupCount));
  std::vector<uint32_t> rids;
  if (fixed.getULong() != 0) {
    deferred.getULong();  // the array's maximum count
    checkCount(deferred, groupCount, 8);
    rids.reserve(groupCount);
    for (uint32_t i = 0; i < groupCount; ++i) {
      rids.push_back(deferred.getULong());
      deferred.getULong();  // attributes
    }
  }
  info.UserFlags = fixed.getULong();
  for (int i = 0; i < 4; ++i) fixed.getULong();  // UserSessionKey
  info.LogonServer = Buffer::getUnicodeString(fixed, deferred);
  info.LogonDomainName = Buffer::getUnicodeString(fixed, deferred);
  info.LogonDomainSid = Buffer::getSIDPtr(fixed, deferred);

  VORN_LOG(log, vorn::Logger::TRACE, "Convert %ld account domain group RIDS to SIDS", static_cast<long>(rids.size()));
  for (uint32_t rid : rids) {
    info.groups.push_back(groupSid(info.LogonDomainSid, rid));
    VORN_LOG(log, vorn::Logger::TRACE, "  Adding account domain group %s (rid=%lu)  ",
             info.groups.back().toString().c_str(), static_cast<unsigned long>(rid));
  }
  for (int i = 0; i < 2; ++i) fixed.getULong();  // Reserved1
  info.UserAccountControl = fixed.getULong();
  for (int i = 0; i < 7; ++i) fixed.getULong();  // SubAuthStatus ... Reserved3
  info.SidCount = fixed.getULong();
  VORN_LOG(log, vorn::Logger::TRACE, "Parsing %lu remote groups (extrasids)", static_cast<unsigned long>(info.SidCount));
  if (fixed.getULong() != 0) {
    checkConformantCount(deferred, info.SidCount, "PAC SID count inconsistent: %lu != %lu");
    if ((info.UserFlags & EXTRA_SIDS_PRESENT) && info.SidCount > 0) readExtraSids(deferred, info);
  }
  if (!ntlm) {
    info.ResourceGroupDomainSid = Buffer::getSIDPtr(fixed, deferred);
    info.ResourceGroupCount = fixed.getULong();
    if (fixed.getULong() != 0) {
      checkConformantCount(deferred, info.ResourceGroupCount, "PAC Resource Group count inconsistent: %lu != %lu");
      if ((info.UserFlags & RESOURCE_GROUPS_PRESENT) && info.ResourceGroupCount > 0) readResourceGroups(deferred, info);
    }
  }
  VORN_LOG(log, vorn::Logger::TRACE, "Found %ld total groups", static_cast<long>(info.groups.size()));
  traceSummary(info);
}

void parseNtlmValidationInfo(const std::string& bytes, PacInfo& info) {
  Buffer buffer(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), false);
  DoLogonInfo(buffer, info, true);
}
