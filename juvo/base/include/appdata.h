// The role data values kept in the directory's msDS-AzApplicationData: the
// text form ("key=value|key=value", hierarchical zones) and the binary form
// (hexadecimal bytes behind a 39-byte header, classic zones), read and
// written for every kind of authorization object.
#ifndef JUVO_BASE_INCLUDE_APPDATA_H_
#define JUVO_BASE_INCLUDE_APPDATA_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sam {

// A timebox: one bit per hour of the week, 21 bytes.
const size_t TIMEBOX_SIZE = 21;
// The header of every binary value, in bytes.
const size_t CLASSIC_HEADER_SIZE = 39;

// The 21 all-ones bytes: no time restriction.
std::string fullTimebox();
// Whether a timebox allows the local moment of weekday (0 = Sunday) and
// hour (0-23). A timebox shorter than 21 bytes allows nothing; nothing past
// its end is read.
bool timeboxAllows(const std::string& timebox, int weekday, int hour);
// The byte and bit that govern weekday and hour.
size_t timeboxByte(int weekday, int hour);
int timeboxBit(int hour);

// ---- Text form ----------------------------------------------------------------

typedef std::map<std::string, std::string> AppDataMap;

// The entries of text, honouring "@<length> " prefixes. A prefix without a
// blank after it, or whose length reaches past the end, is bad data.
std::vector<std::string> splitAppData(char separator, const std::string& text);
// Entries as a key to value map: entries without "=" are skipped, the later
// of two equal keys wins.
AppDataMap parseAppDataMap(const std::string& text);
std::string lookupAppDataValue(const AppDataMap& map, const std::string& key, const std::string& def);
// Appends key=value to out (after a "|" when out is not empty), with a
// length prefix when value holds "|"; nothing for an empty value.
void appendAppDataEntry(std::string& out, const std::string& key, const std::string& value);

struct RoleData {
  std::string timebox;  // 21 bytes; all ones for no restriction
  uint32_t sysrights = 0;
  bool allowLocalUser = false;
  bool visible = true;
  std::string customAttr;
};

// Times are UNIX seconds, 0 for none.
struct AssignmentData {
  int64_t start = 0;
  int64_t end = 0;
  std::string ptype = "g";
  std::string customAttr;
};

// FILETIME values (100-nanosecond intervals since 1601).
struct StoreTimes {
  int64_t asgtime = 0;
  int64_t roletime = 0;
  int64_t righttime = 0;
};

struct ComputerRoleData {
  std::string group;
  std::string customAttr;
};

// The run-as text is the run-as users, then ":" and the run-as groups when
// there are any.
struct CommandRightData {
  std::string cmd;
  int form = 0;
  std::string runAs;
  std::string qzshRunAs;
  int pri = 0;
  int umask = 0;
  std::string keep;
  std::string del;
  std::string path;
  std::string add;
  int flags = 0;
  std::string serole;
  std::string setype;
  std::string digest;
};

// Parsers of the text form throw vorn::BadDataException "bad app data" on
// bad data (a role timebox that is not 42 digits, a malformed length prefix).
void parseRoleData(const std::string& text, RoleData& out);
// An empty timebox is written as none.
std::string formatRoleData(const RoleData& role);
void parseAssignmentData(const std::string& text, AssignmentData& out);
std::string formatAssignmentData(const AssignmentData& assignment);
void parseStoreTimes(const std::string& text, StoreTimes& out);
std::string formatStoreTimes(const StoreTimes& times);
void parseComputerRoleData(const std::string& text, ComputerRoleData& out);
std::string formatComputerRoleData(const ComputerRoleData& role);
void parsePamRightData(const std::string& text, std::string& application);
std::string formatPamRightData(const std::string& application);
void parseCommandRightData(const std::string& text, CommandRightData& out);
std::string formatCommandRightData(const CommandRightData& right);

// FILETIME <-> UNIX seconds; 0 stays 0 both ways.
int64_t fileTimeToUnix(int64_t fileTime);
int64_t unixToFileTime(int64_t seconds);

// ---- Binary form --------------------------------------------------------------

// The decoded bytes of a hexadecimal value with a read cursor. Every read is
// checked against the end: a read past it, like a text of odd length, throws
// vorn::BadDataException "bad app data".
class AppDataBuffer {
 public:
  explicit AppDataBuffer(const std::string& hex);
  // Throws unless n bytes remain after the cursor.
  void need(size_t n) const;
  void skip(size_t n);
  // Skips the header by its length byte.
  void skipHeader();
  uint8_t read8();
  uint16_t read16();
  uint32_t read32();
  uint64_t read64();
  std::string readBytes(size_t n);
  // A 16-bit count, then that many bytes.
  std::string readString();
  size_t remaining() const { return m_bytes.size() - m_pos; }

 private:
  std::string m_bytes;
  size_t m_pos;
};

// The audit bits that "kelvard.classiczone.auditlevel" gives a classic-zone
// role, set in sysrights after both are cleared; empty text sets none.
void applyClassicAuditLevel(const std::string& level, uint32_t& sysrights);

// The role's timebox; the audit bits of sysrights from the configuration.
void parseClassicRoleData(const std::string& hex, std::string& timebox, uint32_t& sysrights);
std::string formatClassicRoleData(const std::string& timebox);
void parseClassicAssignmentData(const std::string& hex, int64_t& start, int64_t& end);
std::string formatClassicAssignmentData(int64_t start, int64_t end);
void parseClassicStoreData(const std::string& hex, bool& enabled);
std::string formatClassicStoreData(bool enabled);
void parseClassicPamRightData(const std::string& hex, std::string& application);
std::string formatClassicPamRightData(const std::string& application);
// Fills every field but qzshRunAs, serole, setype and digest; flags holds
// bits 0x01 to 0x10 only.
void parseClassicCommandRightData(const std::string& hex, CommandRightData& out);
std::string formatClassicCommandRightData(const CommandRightData& right);
// "27", the timebox digits (42 "F" for an empty timebox), 32 "0", "00".
std::string formatClassicHeader(const std::string& timebox);
// "0000" for an empty string, else the 16-bit length and the bytes. Throws
// vorn::BadDataException for a string over 65535 bytes.
std::string formatClassicString(const std::string& value);
// Hex of an 8-, 16- or 32-bit value; for width 64, "00000000" and the low
// 32 bits.
std::string formatClassicNumber(uint64_t value, int width);

}  // namespace sam

#endif  // JUVO_BASE_INCLUDE_APPDATA_H_
