// Security identifiers: binary form, text forms and the well-known SIDs.
#include "juvo/util/include/sid.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace WELL_KNOWN_SID {
const char* const NULL_AUTHORITY = "S-1-0";
const char* const NOBODY = "S-1-0-0";
const char* const WORLD_AUTHORIY = "S-1-1";
const char* const EVERYONE = "S-1-1-0";
const char* const LOCAL_AUTHORITY = "S-1-2";
const char* const LOCAL = "S-1-2-0";
const char* const CONSOLE_LOGON = "S-1-2-1";
const char* const CREATOR_AUTHORITY = "S-1-3";
const char* const CREATOR_OWNER = "S-1-3-0";
const char* const CREATOR_GROUP = "S-1-3-1";
const char* const CREATOR_OWNER_SERVER = "S-1-3-2";
const char* const CREATOR_GROUP_SERVER = "S-1-3-3";
const char* const OWNER_RIGHTS = "S-1-3-4";
const char* const NON_UNIQUE_AUTHORITY = "S-1-4";
const char* const NT_AUTHORITY = "S-1-5";
const char* const DIALUP = "S-1-5-1";
const char* const NETWORK = "S-1-5-2";
const char* const BATCH = "S-1-5-3";
const char* const INTERACTIVE = "S-1-5-4";
const char* const SERVICE = "S-1-5-6";
const char* const ANONYMOUS = "S-1-5-7";
const char* const PROXY = "S-1-5-8";
const char* const ENTERPRISE_DOMAIN_CONTROLLERS = "S-1-5-9";
const char* const PRINCIPAL_SELF = "S-1-5-10";
const char* const AUTHENTICATED_USERS = "S-1-5-11";
const char* const RESTRICTED_CODE = "S-1-5-12";
const char* const TERMINAL_SERVER_USERS = "S-1-5-13";
const char* const REMOTE_INTERACTIVE_LOGON = "S-1-5-14";
const char* const THIS_ORGANIZATION = "S-1-5-15";
const char* const LOCAL_SYSTEM = "S-1-5-18";
const char* const LOCAL_SERVICE = "S-1-5-19";
const char* const NETWORK_SERVICE = "S-1-5-20";
const char* const COMPOUNDED_AUTHENTICATION = "S-1-5-21-0-0-0-496";
const char* const CLAIMS_VALID = "S-1-5-21-0-0-0-497";
const char* const WRITE_RESTRICTED_CODE = "S-1-5-33";
const char* const THIS_ORGANIZATION_CERTIFICATE = "S-1-5-65-1";
const char* const VIRTUAL_MACHINES = "S-1-5-83-0";
const char* const USER_MODE_DRIVERS = "S-1-5-84-0-0-0-0-0";
const char* const LOCAL_ACCOUNT = "S-1-5-113";
const char* const LOCAL_ACCOUNT_AND_MEMBER_OF_ADMINISTRATORS_GROUP = "S-1-5-114";
const char* const OTHER_ORGANIZATION = "S-1-5-1000";
const char* const ALL_APP_PACKAGES = "S-1-15-2-1";
const char* const NT_SERVICE = "S-1-5-80";
const char* const ALL_SERVICES = "S-1-5-80-0";
const char* const AUTHENTICATION_AUTHORITY_ASSERTED_IDENTITY = "S-1-18-1";
const char* const SERVICE_ASSERTED_IDENTITY = "S-1-18-2";

const char* const LOGON_SESSION_PREFIX = "S-1-5-5";
const char* const DOMAIN_PREFIX = "S-1-5-21";
const char* const BUILTIN_GROUP_PREFIX = "S-1-5-32";
const char* const ASSERTED_IDENTITY_PREFIX = "S-1-18";
const char* const FAKE_SID_REVISION = "99";
const char* const MIT_REALM_SID = "S-1-5-21-11-11-11";
const std::string MIT_FAKE_SID = MIT_REALM_SID;

const char* LIST[46] = {
    NULL_AUTHORITY,
    NOBODY,
    WORLD_AUTHORIY,
    EVERYONE,
    LOCAL_AUTHORITY,
    LOCAL,
    CONSOLE_LOGON,
    CREATOR_AUTHORITY,
    CREATOR_OWNER,
    CREATOR_GROUP,
    CREATOR_OWNER_SERVER,
    CREATOR_GROUP_SERVER,
    OWNER_RIGHTS,
    NON_UNIQUE_AUTHORITY,
    NT_AUTHORITY,
    DIALUP,
    NETWORK,
    BATCH,
    INTERACTIVE,
    SERVICE,
    ANONYMOUS,
    PROXY,
    ENTERPRISE_DOMAIN_CONTROLLERS,
    PRINCIPAL_SELF,
    AUTHENTICATED_USERS,
    RESTRICTED_CODE,
    TERMINAL_SERVER_USERS,
    REMOTE_INTERACTIVE_LOGON,
    THIS_ORGANIZATION,
    LOCAL_SYSTEM,
    LOCAL_SERVICE,
    NETWORK_SERVICE,
    COMPOUNDED_AUTHENTICATION,
    CLAIMS_VALID,
    WRITE_RESTRICTED_CODE,
    THIS_ORGANIZATION_CERTIFICATE,
    VIRTUAL_MACHINES,
    USER_MODE_DRIVERS,
    LOCAL_ACCOUNT,
    LOCAL_ACCOUNT_AND_MEMBER_OF_ADMINISTRATORS_GROUP,
    OTHER_ORGANIZATION,
    ALL_APP_PACKAGES,
    NT_SERVICE,
    ALL_SERVICES,
    AUTHENTICATION_AUTHORITY_ASSERTED_IDENTITY,
    SERVICE_ASSERTED_IDENTITY,
};
}  // namespace WELL_KNOWN_SID

namespace {

const size_t kHeaderSize = 8;
const size_t kMaxSubAuthorities = 15;
const size_t kReserved = kHeaderSize + kMaxSubAuthorities * 4;  // 68

LoggerPtr sidLogger() { return GetLogger("util.sid"); }

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The byte of the two hex digits at text[i] and text[i + 1]; -1 when either
// is not a hex digit (a mistyped digit must never read as 0).
int hexByteAt(const std::string& text, size_t i) {
  const int hi = hexNibble(text[i]);
  const int lo = hexNibble(text[i + 1]);
  return hi < 0 || lo < 0 ? -1 : (hi << 4) | lo;
}

// Reads the decimal numbers of the "S-" text form one after the other. Each
// number must be made of digits and be followed by a separator ('-' or '\')
// or the end of the text: a mistyped character never reads as 0, so a typo
// cannot silently turn into another valid SID. Values keep their low 32 bits.
class MSStringReader {
 public:
  explicit MSStringReader(const std::string& text) : m_text(text), m_pos(2) {}

  uint32_t next() {
    const char* s = m_text.c_str();
    if (m_pos >= m_text.size()) {
      // Nothing left: the text ended right after the authority (S-1-5), and
      // such a number reads as 0. After a separator a number must follow.
      if (m_afterSeparator) bad();
      return 0;
    }
    if (!isDecimalDigit(s[m_pos])) bad();
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s + m_pos, &end, 10);
    m_pos = static_cast<size_t>(end - s);
    m_afterSeparator = false;
    if (m_pos < m_text.size()) {
      if (s[m_pos] != '-' && s[m_pos] != '\\') bad();
      ++m_pos;
      m_afterSeparator = true;
    }
    return static_cast<uint32_t>(v);
  }

  size_t pos() const { return m_pos; }
  // Throws when text remains that no number took.
  void checkDone() const {
    if (m_pos < m_text.size()) bad();
  }

 private:
  [[noreturn]] void bad() const {
    VORN_THROW(BaseException, BASE_BAD_DATA, "Bad character in SID string: %s", m_text.c_str());
  }

  const std::string& m_text;
  size_t m_pos;
  bool m_afterSeparator = false;
};

// Standard Base64 (RFC 4648 alphabet): white space ignored, padding checked,
// unused bits of the last character must be zero, at most maxOut bytes.
bool decodeBase64(const std::string& text, std::string& out, size_t maxOut) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string chars;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) chars += c;
  if (chars.size() % 4 != 0) return false;
  size_t padding = 0;
  while (padding < chars.size() && chars[chars.size() - 1 - padding] == '=') ++padding;
  if (padding > 2) return false;
  out.clear();
  uint32_t acc = 0;
  int bits = 0;
  const size_t dataChars = chars.size() - padding;
  for (size_t i = 0; i < dataChars; ++i) {
    const char* p = std::strchr(kAlphabet, chars[i]);
    if (!p || chars[i] == '\0') return false;
    acc = (acc << 6) | static_cast<uint32_t>(p - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
      if (out.size() > maxOut) return false;
    }
  }
  // The bits left over are the unused bits of the last character.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return false;
  return true;
}

}  // namespace

// ---- Construction and access ------------------------------------------------

SID::SID() {}

SID::SID(const SID& other) : m_bytes(other.m_bytes) {}

SID::SID(const std::string& text) {
  clear();
  if (text.empty()) return;
  try {
    if (startsWith(text, "S-")) {
      fromMSString(text);
    } else if (text.find("<SID=") != std::string::npos) {
      fromDN(text);
    } else if (text[0] == '\\') {
      fromEscapedString(text);
    } else if (text[0] == 'A') {
      fromB64String(text);
    } else if (text[0] == 0x01) {
      fromBinary(text.data(), text.size());
    } else if (text.find("<GUID=") == std::string::npos) {
      VORN_LOG(sidLogger(), Logger::ERROR, "Bad SID string: %s", printableOrHex(text).c_str());
    }
  } catch (const BaseException& e) {
    VORN_LOG(sidLogger(), Logger::DEBUG, "SID(): Invalid SID string: %s %s", text.c_str(), e.what());
    clear();
  }
}

SID& SID::operator=(const SID& other) {
  m_bytes = other.m_bytes;
  return *this;
}

SID::~SID() {}

void SID::clear() {
  m_bytes.clear();
  m_bytes.reserve(kReserved);
}

void SID::checkNotNull() const {
  if (m_bytes.empty()) VORN_THROW(vorn::BadDataException, 0, "SID is Null");
}

const uint8_t* SID::getBytes() const {
  checkNotNull();
  return reinterpret_cast<const uint8_t*>(m_bytes.data());
}

uint8_t SID::getSubAuthorityCount() const {
  checkNotNull();
  return static_cast<uint8_t>(m_bytes[1]);
}

uint32_t SID::getSubAuthority(size_t i) const {
  checkNotNull();
  if (i >= static_cast<uint8_t>(m_bytes[1])) return 0;
  return getLE32(m_bytes.data() + kHeaderSize + 4 * i);
}

uint32_t SID::getRid() const { return getSubAuthority(4); }

void SID::setSubAuthority(size_t i, uint32_t value) {
  if (i > kMaxSubAuthorities - 1)
    VORN_THROW(BaseException, BASE_BAD_DATA, "setSubAuthority index must be less than %d",
               static_cast<int>(kMaxSubAuthorities));
  checkNotNull();
  if (i >= static_cast<uint8_t>(m_bytes[1])) {
    m_bytes[1] = static_cast<char>(i + 1);
    m_bytes.resize(kHeaderSize + 4 * (i + 1), '\0');
  }
  putLE32(&m_bytes[kHeaderSize + 4 * i], value);
}

void SID::setRid(uint32_t rid) { setSubAuthority(4, rid); }

bool SID::fromBinary(const void* p, size_t n) {
  clear();
  if (!p || n <= 1) return false;
  const uint8_t* b = static_cast<const uint8_t*>(p);
  const size_t size = kHeaderSize + 4 * static_cast<size_t>(b[1]);
  if (n < size) return false;
  m_bytes.assign(reinterpret_cast<const char*>(b), size);
  return true;
}

// ---- Text forms out -----------------------------------------------------------

std::string SID::toString() const {
  if (m_bytes.empty()) return "<NULL>";
  std::string s = "S-" + std::to_string(static_cast<uint8_t>(m_bytes[0])) + "-" +
                  std::to_string(static_cast<uint8_t>(m_bytes[7]));
  size_t count = static_cast<uint8_t>(m_bytes[1]);
  if (count > kMaxSubAuthorities) count = kMaxSubAuthorities;
  for (size_t i = 0; i < count; ++i)
    s += "-" + std::to_string(getLE32(m_bytes.data() + kHeaderSize + 4 * i));
  return s;
}

std::string SID::toEscapedString() const {
  checkNotNull();
  return escapeHexPairs(toHexString(m_bytes));
}

std::string SID::toDN() const { return "<SID=" + printableOrHex(m_bytes) + ">"; }

// ---- Text forms in --------------------------------------------------------------

void SID::fromMSString(const std::string& text) {
  VORN_LOG(sidLogger(), Logger::TRACE, "SID::fromMSString - %s", text.c_str());
  clear();
  if (text.empty()) {
    VORN_LOG(sidLogger(), Logger::WARN, "Empty sid string supplied for MS style SID string");
    return;
  }
  if (text.size() <= 4)
    VORN_THROW(BaseException, BASE_BAD_DATA, "Sid too short: (%ld) %s", static_cast<long>(text.size()),
               text.c_str());
  if (!startsWith(text, "S-")) VORN_THROW(BaseException, BASE_BAD_DATA, "Bad SID prefix: %s", text.c_str());

  MSStringReader reader(text);
  const uint32_t revision = reader.next() & 0xFF;
  const uint32_t fakeRevision = static_cast<uint32_t>(std::atoi(WELL_KNOWN_SID::FAKE_SID_REVISION));
  if (revision != 1 && revision != fakeRevision)
    VORN_THROW(BaseException, BASE_BAD_DATA, "Unknown SID revision: %s", text.c_str());
  const uint32_t authority = reader.next() & 0xFF;
  size_t count = 1;
  for (size_t i = reader.pos(); i < text.size(); ++i)
    if (text[i] == '-') ++count;
  if (count > kMaxSubAuthorities)
    VORN_THROW(BaseException, BASE_BAD_DATA, "Too many SID sub-authorities: %s", text.c_str());

  std::string bytes(kHeaderSize + 4 * count, '\0');
  bytes[0] = static_cast<char>(revision);
  bytes[1] = static_cast<char>(count);
  bytes[7] = static_cast<char>(authority);
  for (size_t i = 0; i < count; ++i) putLE32(&bytes[kHeaderSize + 4 * i], reader.next());
  reader.checkDone();
  m_bytes = bytes;
}

void SID::fromDN(const std::string& text) {
  clear();
  const size_t open = text.find("<SID=");
  const size_t close = open == std::string::npos ? open : text.find('>', open + 5);
  if (close == std::string::npos)
    VORN_THROW(BaseException, BASE_BAD_DATA, "SID: Bad extended DN: %s", text.c_str());
  const size_t first = open + 5;
  std::string bytes;
  for (size_t i = first; i + 1 < close; i += 2) {
    const int b = hexByteAt(text, i);
    if (b < 0) VORN_THROW(BaseException, BASE_BAD_DATA, "SID: Bad extended DN: %s", text.c_str());
    bytes += static_cast<char>(b);
  }
  // Only bytes that form exactly one complete SID are taken.
  if (!fromBinary(bytes.data(), bytes.size()) || m_bytes.size() != bytes.size()) {
    clear();
    VORN_THROW(BaseException, BASE_BAD_DATA, "SID: Bad extended DN: %s", text.c_str());
  }
}

void SID::fromEscapedString(const std::string& text) {
  VORN_LOG(sidLogger(), Logger::TRACE, "SID::fromEscString - %s", text.c_str());
  if (text.empty() || text[0] != '\\')
    VORN_THROW(BaseException, BASE_BAD_DATA, "Escape SID must start with a '\\' ");
  if (text.size() % 3 != 0)
    VORN_THROW(BaseException, BASE_BAD_DATA, "Escape SID length must be a factor of three: (length=%ld)",
               static_cast<long>(text.size()));
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 3) {
    // Each byte is a separator and two hex digits.
    const bool separator = text[i] == '\\' || (i > 0 && text[i] == '-');
    const int b = separator ? hexByteAt(text, i + 1) : -1;
    if (b < 0)
      VORN_THROW(BaseException, BASE_BAD_DATA, "Bad character in escaped SID string: %s", text.c_str());
    bytes += static_cast<char>(b);
  }
  if (!fromBinary(bytes.data(), bytes.size()))
    VORN_THROW(BaseException, BASE_BAD_DATA, "SID cannot be extracted");
}

void SID::fromB64String(const std::string& text) {
  VORN_LOG(sidLogger(), Logger::TRACE, "SID::fromB54String - %s", text.c_str());
  if (text.empty() || text[0] != 'A' || text.find("==") == std::string::npos)
    VORN_THROW(BaseException, BASE_BAD_DATA, "Base 64 SID must start with a 'A' and end with '=='");
  std::string bytes;
  if (!decodeBase64(text, bytes, 1024)) VORN_THROW(BaseException, BASE_BAD_DATA, "Base 64 conversion failed");
  if (!fromBinary(bytes.data(), bytes.size()))
    VORN_THROW(BaseException, BASE_BAD_DATA, "SID cannot be extracted");
}

// ---- Classification -------------------------------------------------------------

bool SID::isWellKnown() const {
  const std::string s = toString();
  if (startsWith(s, WELL_KNOWN_SID::BUILTIN_GROUP_PREFIX) ||
      startsWith(s, WELL_KNOWN_SID::LOGON_SESSION_PREFIX))
    return true;
  for (const char* known : WELL_KNOWN_SID::LIST)
    if (s == known) return true;
  return false;
}

bool SID::isDomain() const { return startsWith(toString(), WELL_KNOWN_SID::DOMAIN_PREFIX); }

SID SID::domainSID() const {
  checkNotNull();
  const uint8_t count = static_cast<uint8_t>(m_bytes[1]);
  if (static_cast<uint8_t>(m_bytes[0]) != 1 || static_cast<uint8_t>(m_bytes[7]) != 5 || count < 4 ||
      (getSubAuthority(0) & 0xFF) != 21)
    return SID();
  SID domain(*this);
  domain.m_bytes[1] = static_cast<char>(count - 1);
  domain.m_bytes.resize(kHeaderSize + 4 * (count - 1));
  VORN_LOG(sidLogger(), Logger::TRACE, "Domain SID of %s is %s", toString().c_str(),
           domain.toString().c_str());
  return domain;
}

}  // namespace vorn
