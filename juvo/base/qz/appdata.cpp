// The text and binary forms of the role data values.
#include "juvo/base/include/appdata.h"

#include <cstdlib>

#include "juvo/base/include/sysrights.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/filetime.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace sam {

namespace {

const char HEX_DIGITS[] = "0123456789abcdef";
const size_t MAX_CLASSIC_STRING = 65535;

[[noreturn]] void badData() { VORN_THROW(vorn::BadDataException, 0, "bad app data"); }

// A hexadecimal digit's value; anything that is no digit counts as 0.
unsigned hexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 0;
}

std::string decodeHex(const std::string& hex) {
  if (hex.size() % 2) badData();
  std::string bytes(hex.size() / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(hexValue(hex[2 * i]) << 4 | hexValue(hex[2 * i + 1]));
  return bytes;
}

// Leading decimal digits (after an optional sign); 0 when there are none.
int64_t leadingDecimal(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

int decimalInt(const std::string& text) { return static_cast<int>(static_cast<uint32_t>(leadingDecimal(text))); }

// The text of a number that is written only when not 0.
std::string nonZero(int64_t value) { return value ? Int64(static_cast<long long>(value)).toString() : ""; }

std::string lookup(const AppDataMap& map, const char* key) { return lookupAppDataValue(map, key, ""); }

// A timebox given to a writer: 21 bytes, or empty for none.
void checkTimebox(const std::string& timebox) {
  if (!timebox.empty() && timebox.size() != TIMEBOX_SIZE) badData();
}

// The run-as users and groups of a command right's run-as text. Split only
// where the two parts give back the very text, so that what is written reads
// back as the same run-as text.
void splitRunAs(const std::string& runAs, std::string& users, std::string& groups) {
  users = runAs;
  groups.clear();
  std::vector<std::string> parts;
  try {
    parts = splitAppData(':', runAs);
  } catch (const vorn::BadDataException&) {
    return;
  }
  if (parts.size() != 2 || parts[0] + ":" + parts[1] != runAs) return;
  users = parts[0];
  groups = parts[1];
}

}  // namespace

// ---- Timebox --------------------------------------------------------------------

std::string fullTimebox() { return std::string(TIMEBOX_SIZE, '\xff'); }

size_t timeboxByte(int weekday, int hour) { return static_cast<size_t>((3 * weekday + hour / 8 + 1) % 21); }

int timeboxBit(int hour) { return hour % 8; }

bool timeboxAllows(const std::string& timebox, int weekday, int hour) {
  if (timebox.size() < TIMEBOX_SIZE || weekday < 0 || weekday > 6 || hour < 0 || hour > 23) return false;
  return (static_cast<unsigned char>(timebox[timeboxByte(weekday, hour)]) >> timeboxBit(hour)) & 1;
}

// ---- Text form ------------------------------------------------------------------

std::vector<std::string> splitAppData(char separator, const std::string& text) {
  std::vector<std::string> entries;
  size_t p = 0;
  const size_t n = text.size();
  while (p < n) {
    if (text[p] == '@') {
      size_t blank = text.find(' ', p + 1);
      if (blank == std::string::npos || blank == p + 1) badData();
      size_t length = 0;
      for (size_t i = p + 1; i < blank; ++i) {
        if (text[i] < '0' || text[i] > '9') badData();
        length = length * 10 + static_cast<size_t>(text[i] - '0');
        if (length > n) badData();
      }
      if (length > n - blank - 1) badData();
      entries.push_back(text.substr(blank + 1, length));
      p = blank + 1 + length + 1;
      continue;
    }
    size_t sep = text.find(separator, p);
    if (sep == std::string::npos) {
      entries.push_back(text.substr(p));
      break;
    }
    entries.push_back(text.substr(p, sep - p));
    p = sep + 1;
  }
  return entries;
}

AppDataMap parseAppDataMap(const std::string& text) {
  AppDataMap map;
  for (const std::string& entry : splitAppData('|', text)) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    map[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return map;
}

std::string lookupAppDataValue(const AppDataMap& map, const std::string& key, const std::string& def) {
  AppDataMap::const_iterator it = map.find(key);
  return it == map.end() ? def : it->second;
}

void appendAppDataEntry(std::string& out, const std::string& key, const std::string& value) {
  if (value.empty()) return;
  if (!out.empty()) out += '|';
  if (value.find('|') != std::string::npos) out += "@" + std::to_string(key.size() + 1 + value.size()) + " ";
  out += key;
  out += '=';
  out += value;
}

int64_t fileTimeToUnix(int64_t fileTime) {
  // Within the first second of 1601 a time would be written back as 0, which
  // means none: it reads as none already.
  if (fileTime / vorn::FILETIME_TICKS_PER_SECOND == 0) return 0;
  return vorn::fileTimeToUnix(fileTime);
}

int64_t unixToFileTime(int64_t seconds) {
  if (seconds == 0) return 0;
  return vorn::unixToFileTime(seconds);
}

void parseRoleData(const std::string& text, RoleData& out) {
  AppDataMap map = parseAppDataMap(text);
  std::string timebox = lookupAppDataValue(map, "timebox", std::string(2 * TIMEBOX_SIZE, 'F'));
  if (timebox.size() != 2 * TIMEBOX_SIZE) badData();
  out.timebox = decodeHex(timebox);
  out.sysrights = static_cast<uint32_t>(leadingDecimal(lookup(map, "sysrights")));
  out.allowLocalUser = vorn::toLower(lookup(map, "allowlocaluser")) == "true";
  out.visible = vorn::toLower(lookupAppDataValue(map, "visible", "true")) != "false";
  out.customAttr = lookup(map, "customAttr");
}

std::string formatRoleData(const RoleData& role) {
  checkTimebox(role.timebox);
  std::string out;
  appendAppDataEntry(out, "timebox", vorn::toHexString(role.timebox));
  appendAppDataEntry(out, "customAttr", role.customAttr);
  appendAppDataEntry(out, "sysrights", nonZero(role.sysrights));
  appendAppDataEntry(out, "allowlocaluser", vorn::boolToString(role.allowLocalUser));
  appendAppDataEntry(out, "visible", vorn::boolToString(role.visible));
  return out;
}

void parseAssignmentData(const std::string& text, AssignmentData& out) {
  AppDataMap map = parseAppDataMap(text);
  // An empty type, which is never written, reads as absent.
  std::string ptype = lookup(map, "ptype");
  out.ptype = ptype.empty() ? "g" : vorn::toLower(ptype);
  out.customAttr = lookup(map, "customAttr");
  out.start = fileTimeToUnix(Int64(lookup(map, "start")).value());
  out.end = fileTimeToUnix(Int64(lookup(map, "end")).value());
}

std::string formatAssignmentData(const AssignmentData& assignment) {
  std::string out;
  appendAppDataEntry(out, "ptype", assignment.ptype);
  appendAppDataEntry(out, "customAttr", assignment.customAttr);
  appendAppDataEntry(out, "start", nonZero(unixToFileTime(assignment.start)));
  appendAppDataEntry(out, "end", nonZero(unixToFileTime(assignment.end)));
  return out;
}

void parseStoreTimes(const std::string& text, StoreTimes& out) {
  AppDataMap map = parseAppDataMap(text);
  out.asgtime = Int64(lookupAppDataValue(map, "asgtime", "0")).value();
  out.roletime = Int64(lookupAppDataValue(map, "roletime", "0")).value();
  out.righttime = Int64(lookupAppDataValue(map, "righttime", "0")).value();
}

std::string formatStoreTimes(const StoreTimes& times) {
  std::string out;
  appendAppDataEntry(out, "asgtime", Int64(static_cast<long long>(times.asgtime)).toString());
  appendAppDataEntry(out, "roletime", Int64(static_cast<long long>(times.roletime)).toString());
  appendAppDataEntry(out, "righttime", Int64(static_cast<long long>(times.righttime)).toString());
  return out;
}

void parseComputerRoleData(const std::string& text, ComputerRoleData& out) {
  AppDataMap map = parseAppDataMap(text);
  out.group = lookup(map, "group");
  out.customAttr = lookup(map, "customAttr");
}

std::string formatComputerRoleData(const ComputerRoleData& role) {
  std::string out;
  appendAppDataEntry(out, "group", role.group);
  appendAppDataEntry(out, "customAttr", role.customAttr);
  return out;
}

void parsePamRightData(const std::string& text, std::string& application) {
  application = lookup(parseAppDataMap(text), "app");
}

std::string formatPamRightData(const std::string& application) {
  std::string out;
  appendAppDataEntry(out, "app", application);
  return out;
}

void parseCommandRightData(const std::string& text, CommandRightData& out) {
  AppDataMap map = parseAppDataMap(text);
  out.cmd = lookup(map, "cmd");
  out.form = decimalInt(lookup(map, "form"));
  out.runAs = lookup(map, "qzdorunas");
  std::string groups = lookup(map, "qzdorunasgroup");
  if (!groups.empty()) out.runAs += ":" + groups;
  out.qzshRunAs = lookup(map, "qzshrunas");
  out.pri = decimalInt(lookup(map, "pri"));
  out.keep = lookup(map, "keep");
  out.del = lookup(map, "del");
  out.path = lookup(map, "path");
  out.add = lookup(map, "add");
  out.flags = decimalInt(lookup(map, "flags"));
  out.umask = decimalInt(lookup(map, "umask"));
  out.serole = lookup(map, "serole");
  out.setype = lookup(map, "setype");
  out.digest = lookup(map, "digest");
}

std::string formatCommandRightData(const CommandRightData& right) {
  std::string users, groups;
  splitRunAs(right.runAs, users, groups);
  std::string out;
  appendAppDataEntry(out, "cmd", right.cmd);
  appendAppDataEntry(out, "form", nonZero(right.form));
  appendAppDataEntry(out, "qzdorunas", users);
  appendAppDataEntry(out, "qzdorunasgroup", groups);
  appendAppDataEntry(out, "qzshrunas", right.qzshRunAs);
  appendAppDataEntry(out, "pri", nonZero(right.pri));
  appendAppDataEntry(out, "keep", right.keep);
  appendAppDataEntry(out, "del", right.del);
  appendAppDataEntry(out, "path", right.path);
  appendAppDataEntry(out, "add", right.add);
  appendAppDataEntry(out, "flags", nonZero(right.flags));
  appendAppDataEntry(out, "umask", nonZero(right.umask));
  appendAppDataEntry(out, "serole", right.serole);
  appendAppDataEntry(out, "setype", right.setype);
  appendAppDataEntry(out, "digest", right.digest);
  return out;
}

// ---- Binary form ----------------------------------------------------------------

AppDataBuffer::AppDataBuffer(const std::string& hex) : m_bytes(decodeHex(hex)), m_pos(0) {}

void AppDataBuffer::need(size_t n) const {
  if (n > remaining()) badData();
}

void AppDataBuffer::skip(size_t n) {
  need(n);
  m_pos += n;
}

void AppDataBuffer::skipHeader() {
  size_t length = read8();
  if (length == 0) badData();  // the length byte counts itself
  skip(length - 1);
}

uint8_t AppDataBuffer::read8() {
  need(1);
  return static_cast<uint8_t>(m_bytes[m_pos++]);
}

uint16_t AppDataBuffer::read16() {
  uint16_t high = read8();
  return static_cast<uint16_t>(high << 8 | read8());
}

uint32_t AppDataBuffer::read32() {
  uint32_t high = read16();
  return high << 16 | read16();
}

uint64_t AppDataBuffer::read64() {
  uint64_t high = read32();
  return high << 32 | read32();
}

std::string AppDataBuffer::readBytes(size_t n) {
  need(n);
  std::string bytes = m_bytes.substr(m_pos, n);
  m_pos += n;
  return bytes;
}

std::string AppDataBuffer::readString() { return readBytes(read16()); }

void applyClassicAuditLevel(const std::string& level, uint32_t& sysrights) {
  sysrights &= ~static_cast<uint32_t>(SYSRIGHTS_AUDIT_NOT_REQUESTED | SYSRIGHTS_AUDIT_REQUIRED);
  if (level.empty()) return;
  switch (leadingDecimal(level)) {
    case 0:
      sysrights |= SYSRIGHTS_AUDIT_NOT_REQUESTED;
      break;
    case 2:
      sysrights |= SYSRIGHTS_AUDIT_REQUIRED;
      break;
    default:
      break;
  }
}

void parseClassicRoleData(const std::string& hex, std::string& timebox, uint32_t& sysrights) {
  AppDataBuffer buffer(hex);
  buffer.skip(1);
  timebox = buffer.readBytes(TIMEBOX_SIZE);
  applyClassicAuditLevel(vorn::Props()->getProperty(vorn::PN::CLASSICZONE_AUDITLEVEL), sysrights);
}

std::string formatClassicRoleData(const std::string& timebox) { return formatClassicHeader(timebox); }

void parseClassicAssignmentData(const std::string& hex, int64_t& start, int64_t& end) {
  AppDataBuffer buffer(hex);
  buffer.skip(1 + TIMEBOX_SIZE);
  start = static_cast<int64_t>(buffer.read64());
  end = static_cast<int64_t>(buffer.read64());
}

std::string formatClassicAssignmentData(int64_t start, int64_t end) {
  return "27" + std::string(2 * TIMEBOX_SIZE, 'F') + formatClassicNumber(static_cast<uint64_t>(start), 64) +
         formatClassicNumber(static_cast<uint64_t>(end), 64) + "00";
}

void parseClassicStoreData(const std::string& hex, bool& enabled) {
  AppDataBuffer buffer(hex);
  buffer.skipHeader();
  enabled = buffer.read8() != 0;
}

std::string formatClassicStoreData(bool enabled) {
  return formatClassicHeader("") + formatClassicNumber(enabled ? 1 : 0, 8);
}

void parseClassicPamRightData(const std::string& hex, std::string& application) {
  AppDataBuffer buffer(hex);
  buffer.skipHeader();
  application = buffer.readString();
}

std::string formatClassicPamRightData(const std::string& application) {
  return formatClassicHeader("") + formatClassicString(application);
}

void parseClassicCommandRightData(const std::string& hex, CommandRightData& out) {
  AppDataBuffer buffer(hex);
  buffer.skipHeader();
  out.flags = 0;
  out.cmd = buffer.readString();
  out.form = buffer.read8();
  out.runAs = buffer.readString();
  if (buffer.read8()) out.flags |= 0x01;
  if (buffer.read8()) out.flags |= 0x02;
  if (buffer.read8()) out.flags |= 0x04;
  out.pri = buffer.read16();
  if (buffer.read8()) out.flags |= 0x08;
  out.umask = static_cast<int>(buffer.read32());
  if (buffer.read8()) out.flags |= 0x10;
  out.keep = buffer.readString();
  out.del = buffer.readString();
  out.path = buffer.readString();
  out.add.clear();
  if (buffer.remaining()) {
    if (buffer.read8()) out.flags |= 0x10;
    out.add = buffer.readString();
  }
}

std::string formatClassicCommandRightData(const CommandRightData& right) {
  auto bit = [&right](int b) { return formatClassicNumber((right.flags & b) ? 1 : 0, 8); };
  return formatClassicHeader("") + formatClassicString(right.cmd) +
         formatClassicNumber(static_cast<uint32_t>(right.form), 8) + formatClassicString(right.runAs) + bit(0x01) +
         bit(0x02) + bit(0x04) + formatClassicNumber(static_cast<uint32_t>(right.pri), 16) + bit(0x08) +
         formatClassicNumber(static_cast<uint32_t>(right.umask), 32) + bit(0x10) + formatClassicString(right.keep) +
         formatClassicString(right.del) + formatClassicString(right.path) +
         formatClassicNumber(right.add.empty() ? 0 : 1, 8) + formatClassicString(right.add);
}

std::string formatClassicHeader(const std::string& timebox) {
  checkTimebox(timebox);
  const std::string digits = timebox.empty() ? std::string(2 * TIMEBOX_SIZE, 'F') : vorn::toHexString(timebox);
  return "27" + digits + std::string(32, '0') + "00";
}

std::string formatClassicString(const std::string& value) {
  if (value.size() > MAX_CLASSIC_STRING) badData();
  return formatClassicNumber(value.size(), 16) + vorn::toHexString(value);
}

std::string formatClassicNumber(uint64_t value, int width) {
  int digits = width == 8 ? 2 : width == 16 ? 4 : 8;
  std::string hex = width == 64 ? "00000000" : "";
  for (int i = digits - 1; i >= 0; --i) hex += HEX_DIGITS[(value >> (4 * i)) & 0x0f];
  return hex;
}

}  // namespace sam
