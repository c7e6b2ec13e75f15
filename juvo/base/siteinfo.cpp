#include "juvo/base/include/siteinfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "juvo/base/include/guid.h"
#include "juvo/base/include/netlogonsearch.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const LoggerPtr l = GetLogger("dns.siteinfo");
  return l;
}

const size_t MAX_DNS_NAME = 253;

// A backslash before each backslash, "*", "(" and ")".
std::string escapeFilterValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '*' || c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out;
}

// A backslash before every pair of characters.
std::string escapePairs(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    out += '\\';
    out += hex.substr(i, 2);
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The hex text read as one big-endian number from its end, at most 8
// bytes, cut to 32 bits; a non-hex character counts as 0.
uint32_t versionWord(const std::string& text) {
  uint64_t value = 0;
  int shift = 0;
  for (size_t end = text.size(); end > 0 && shift < 64; shift += 8) {
    const size_t start = end >= 2 ? end - 2 : 0;
    unsigned byte = 0;
    for (size_t i = start; i < end; ++i) byte = byte * 16 + hexDigit(text[i]);
    value |= static_cast<uint64_t>(byte) << shift;
    end = start;
  }
  return static_cast<uint32_t>(value);
}

const char* boolText(uint32_t flags, uint32_t bit) { return (flags & bit) ? "true" : "false"; }

// The trimmed name, refused when longer than a DNS name may be.
std::string checkedName(const std::string& name) {
  std::string out = trim(name);
  if (out.size() > MAX_DNS_NAME)
    VORN_THROW(BadDataException, 0, "the length(%d) of name '%s' exceeds the DNS name size limit",
               static_cast<int>(out.size()), out.c_str());
  return out;
}

// Reads one name at the cursor. A compression pointer must lead before the
// start of the name that holds it, so each jump goes further back and every
// chain of pointers ends.
std::string readName(NetBuf& buffer) {
  const uint32_t start = buffer.getOffset();
  std::string name;
  for (;;) {
    const uint32_t at = buffer.getOffset();
    const uint8_t length = buffer.getUint8();
    if (length == 0) break;
    if ((length & 0xC0) == 0xC0) {
      const uint32_t offset = (static_cast<uint32_t>(length & 0x3F) << 8) | buffer.getUint8();
      if (offset >= buffer.getLength())
        VORN_THROW(NetBufException, NETBUF_OUT_OF_BOUNDS,
                   "SiteInfo::getRFC1035String - Attempt to access past end of data");
      if (offset >= start)
        VORN_THROW(BadDataException, 0,
                   "SiteInfo::getRFC1035String - compression pointer at %u does not point back (%u)",
                   static_cast<unsigned>(at), static_cast<unsigned>(offset));
      const uint32_t resume = buffer.getOffset();
      buffer.setCursor(offset);
      const std::string rest = checkedName(readName(buffer));
      buffer.setCursor(resume);
      if (!name.empty()) name += ".";
      name += rest;
      break;
    }
    if (length > 63) {
      VORN_THROW(BadDataException, 0, "the length(%d) of label '%s' exceeds the DNS label size limit",
                 static_cast<int>(length),
                 std::string(reinterpret_cast<const char*>(buffer.getStart() + buffer.getOffset()),
                             std::min<size_t>(length, buffer.remaining()))
                     .c_str());
    }
    if (!name.empty()) name += ".";
    name += buffer.getByteString(length);
  }
  return name;
}

void logAnswer(const LdapPingResponse& a) {
  const LoggerPtr& l = logger();
  VORN_LOG(l, Logger::TRACE, "SiteInfo::decodeNetLogon...");
  VORN_LOG(l, Logger::TRACE, "NetLogon OpCode = %d", static_cast<int>(a.opcode));
  VORN_LOG(l, Logger::TRACE, "flags = %d", static_cast<int>(a.flags));
  VORN_LOG(l, Logger::TRACE, "uuid = %s", guidToHex(a.domainGuid).c_str());
  VORN_LOG(l, Logger::DEBUG, "forest = %s", a.forest.c_str());
  VORN_LOG(l, Logger::DEBUG, "domain = %s", a.domain.c_str());
  VORN_LOG(l, Logger::DEBUG, "hostName = %s", a.hostName.c_str());
  VORN_LOG(l, Logger::TRACE, "nbDomain = %s", a.netbiosDomain.c_str());
  VORN_LOG(l, Logger::TRACE, "nbHostName = %s", a.netbiosHostName.c_str());
  VORN_LOG(l, Logger::TRACE, "userName = %s", a.userName.c_str());
  VORN_LOG(l, Logger::DEBUG, "siteName1 (DC Site) = %s", a.dcSite.c_str());
  VORN_LOG(l, Logger::DEBUG, "siteName2 (Client Site) = %s", a.clientSite.c_str());
  VORN_LOG(l, Logger::DEBUG, "nextClosestSite = %s", a.nextClosestSite.c_str());
  VORN_LOG(l, Logger::TRACE, "version = %0x", a.version);
  VORN_LOG(l, Logger::TRACE, "isGoodNDNC = %s", boolText(a.flags, 0x400));
  VORN_LOG(l, Logger::TRACE, "isGoodNTP = %s", boolText(a.flags, 0x200));
  static const struct {
    const char* format;
    uint32_t bit;
  } debugFlags[] = {{"isWritable = %s", 0x100}, {"isRODC = %s", 0x800},      {"isClosestSite = %s", 0x80},
                    {"isTimeServer = %s", 0x40}, {"isKDC = %s", 0x20},        {"isDSRV = %s", 0x10},
                    {"isLDAP = %s", 0x8},        {"isGC = %s", 0x4},          {"isPDC = %s", 0x1},
                    {"isWin2k12 = %s", 0x4000},  {"isWin2k12r2 = %s", 0x8000}};
  for (const auto& f : debugFlags) VORN_LOG(l, Logger::DEBUG, f.format, boolText(a.flags, f.bit));
}

}  // namespace

// ---- the request ----------------------------------------------------------

uint32_t SiteInfo::buildFilter(const std::string& defaultVersion, std::string& filter) const {
  filter = "(&";
  if (!m_domain.empty()) filter += "(DnsDomain=" + m_domain + ".)";
  if (!m_host.empty()) filter += "(Host=" + escapeFilterValue(toUpper(m_host)) + ")";
  if (!m_user.empty()) filter += "(User=" + escapeFilterValue(toUpper(m_user)) + ")";
  if (!m_accountControl.empty()) filter += "(AAC=" + escapePairs(m_accountControl) + ")";
  if (!m_domainSid.empty()) filter += "(DomainSid=" + escapePairs(m_domainSid) + ")";
  if (!m_domainGuid.empty()) filter += "(DomainGuid=" + escapePairs(m_domainGuid) + ")";
  const std::string& version = m_versionOverride.empty() ? defaultVersion : m_versionOverride;
  filter += "(NtVer=" + escapePairs(version) + "))";
  return versionWord(version);
}

bool SiteInfo::pingServer(const std::string& domain, const std::string& server, LdapPingResponse& answer,
                          float timeout) {
  SiteInfo request(domain, server);
  return request.loadSiteInfo(answer, timeout);
}

bool SiteInfo::loadSiteInfo(LdapPingResponse& answer, float timeout) {
  struct timeval tv;
  tv.tv_sec = static_cast<time_t>(timeout);
  tv.tv_usec = static_cast<suseconds_t>((timeout - static_cast<float>(tv.tv_sec)) * 1000000.0f);
  NetlogonSearchPtr search = makeNetlogonSearch(toLower(m_server), tv);
  try {
    std::string filter;
    answer.requestedVersion = buildFilter("16000000", filter);
    std::vector<ADObject> objects;
    search->search(filter, objects);
    if (objects.empty() && m_versionOverride.empty()) {
      VORN_LOG(logger(), Logger::DEBUG, "Trying alternate NtVer needed if NT4Emulator registry key is set");
      answer.requestedVersion = buildFilter("16000001", filter);
      search->search(filter, objects);
    }
    if (objects.empty()) {
      VORN_LOG(logger(), Logger::DEBUG, "Failed to retrieve Site Info request from server: %s", m_server.c_str());
      return false;
    }
    decodeNetLogon(objects.front(), answer);
    return true;
  } catch (const std::exception&) {
    VORN_LOG(logger(), Logger::DEBUG, "loadSiteInfo got exception");
    return false;
  }
}

// ---- decoding ---------------------------------------------------------------

void SiteInfo::decodeNetLogon(ADObject& object, LdapPingResponse& answer) {
  if (!object.attributeExists("netlogon", true))
    VORN_THROW(BadDataException, -1, "The netlogon attribute has no value");
  decodeNetLogonBytes(object["netlogon"].getValues().front(), answer);
}

void SiteInfo::decodeNetLogonBytes(const std::string& value, LdapPingResponse& answer) {
  logger()->hexData(Logger::TRACE, "LDAP Ping Response", value.data(), value.size());
  NetBuf buffer;
  buffer.setByteOrder(1);
  buffer.putBytes(value.data(), value.size());
  buffer.setCursor(0);
  answer.opcode = buffer.getUint16();
  if (answer.opcode == 19)
    answer.decodeSamResponse(buffer);
  else if (answer.opcode == 23)
    answer.decodeSamResponseEx(buffer);
  else
    VORN_THROW(BadDataException, -1, "Do not know how to parse this opcode %0x structure", answer.opcode);
  logAnswer(answer);
  const std::string override = getSiteOverride(answer.forest);
  if (!override.empty()) {
    if (override == answer.dcSite)
      answer.flags |= 0x80;
    else
      answer.flags &= ~0x80u;
  }
}

void LdapPingResponse::decodeSamResponse(NetBuf& buffer) {
  if (opcode != 19) VORN_THROW(BadDataException, -1, "Do not know how to parse this opcode %0x structure", opcode);
  netbiosHostName = SiteInfo::getUnicodeString(buffer);
  userName = SiteInfo::getUnicodeString(buffer);
  netbiosDomain = SiteInfo::getUnicodeString(buffer);
  std::memcpy(domainGuid, buffer.getBytes(16), 16);
  buffer.getBytes(16);
  forest = SiteInfo::getRFC1035String(buffer);
  domain = SiteInfo::getRFC1035String(buffer);
  hostName = SiteInfo::getRFC1035String(buffer);
  buffer.getBytes(4);
  flags = buffer.getUint32();
  version = buffer.getUint32();
  tokens = buffer.getUint32();
}

void LdapPingResponse::decodeSamResponseEx(NetBuf& buffer) {
  if (opcode != 23) VORN_THROW(BadDataException, -1, "Do not know how to parse this opcode %0x structure", opcode);
  buffer.getBytes(2);
  flags = buffer.getUint32();
  std::memcpy(domainGuid, buffer.getBytes(16), 16);
  forest = SiteInfo::getRFC1035String(buffer);
  domain = SiteInfo::getRFC1035String(buffer);
  hostName = SiteInfo::getRFC1035String(buffer);
  netbiosDomain = SiteInfo::getRFC1035String(buffer);
  netbiosHostName = SiteInfo::getRFC1035String(buffer);
  userName = SiteInfo::getRFC1035String(buffer);
  dcSite = SiteInfo::getRFC1035String(buffer);
  clientSite = SiteInfo::getRFC1035String(buffer);
  if (requestedVersion & 0x08000000) {
    buffer.getBytes(1);
    buffer.getBytes(16);
  }
  if (requestedVersion & 0x10000000) {
    if (buffer.remaining() <= 8)
      VORN_LOG(logger(), Logger::DEBUG, "Requested the next closest site, but not included in response!");
    else
      nextClosestSite = SiteInfo::getRFC1035String(buffer);
  }
  version = buffer.getUint32();
  tokens = buffer.getUint32();
}

std::string SiteInfo::getRFC1035String(NetBuf& buffer) { return checkedName(readName(buffer)); }

std::string SiteInfo::getUnicodeString(NetBuf& buffer) {
  std::string out;
  for (;;) {
    const uint16_t unit = buffer.getUint16();
    if (unit == 0) break;
    out += static_cast<char>(unit & 0xFF);
  }
  return out;
}

std::string SiteInfo::getSiteOverride(const std::string& forest) {
  if (forest.empty()) return std::string();
  Properties* props = Props();
  const std::string perForest = "kelvard.preferred.site." + toLower(forest);
  std::string site;
  if (props->keyExists(perForest))
    site = props->getProperty(perForest);
  else if (props->keyExists("kelvard.preferred.site"))
    site = props->getProperty("kelvard.preferred.site");
  if (!site.empty())
    VORN_LOG(logger(), Logger::DEBUG, "Overriding preferred site for forest %s with %s", forest.c_str(), site.c_str());
  return site;
}

}  // namespace vorn
