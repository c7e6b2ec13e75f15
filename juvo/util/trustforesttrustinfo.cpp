// The forest trust information reader: version, record count, then records
// of which only the top-level names (type 0) are kept.
#include "juvo/util/include/trustforesttrustinfo.h"

#include "juvo/util/include/error_util.h"

namespace {

// Flags, time stamp and record type: the bytes of a record that follow its
// length field and precede its type-specific part.
const int32_t kRecordHeader = 13;

}  // namespace

TrustForestTrustInfo::TrustForestTrustInfo(const std::string& data) : blob(data) { parse(); }

TrustForestTrustInfo::TrustForestTrustInfo(const void* data, size_t length)
    : blob(static_cast<const char*>(data), length) {
  parse();
}

void TrustForestTrustInfo::parse() {
  start = reinterpret_cast<const unsigned char*>(blob.data());
  size = blob.size();
  cursor = start;
  names.clear();
  version = getInt32();
  recordCount = getInt32();
  try {
    for (int32_t i = 0; i < recordCount; ++i) {
      const int32_t length = getInt32();
      skip(4);  // flags: a disabled name is still listed
      skip(8);  // time stamp
      const unsigned char type = getByte();
      std::string name;
      if (type == 0) {
        name = getString(getInt32());
      } else {
        // A length that does not cover the record's own header would move
        // the cursor back and could repeat a record without end.
        if (length < kRecordHeader)
          VORN_THROW(vorn::BadDataException, 0, "bad record length %d in TrustForestTrustInfo", length);
        skip(static_cast<int64_t>(length) - kRecordHeader);
      }
      if (!name.empty()) names.push_back(name);
    }
  } catch (const vorn::BadDataException&) {
    names.clear();
  }
  cursor = start;
}

unsigned char TrustForestTrustInfo::peekByte() const {
  if (cursor < start || cursor > start + size)
    VORN_THROW(vorn::BadDataException, 0, "peekByte buffer overrun in TrustForestTrustInfo");
  return cursor < start + size ? *cursor : 0;
}

unsigned char TrustForestTrustInfo::getByte() {
  if (cursor < start || cursor >= start + size)
    VORN_THROW(vorn::BadDataException, 0, "getByte buffer overrun in TrustForestTrustInfo");
  return *cursor++;
}

void TrustForestTrustInfo::skip(int64_t count) {
  // The cursor is kept inside [start, start + size]: a skip that would leave
  // it is refused before the pointer is moved.
  const int64_t offset = static_cast<int64_t>(cursor - start) + count;
  if (offset < 0 || offset > static_cast<int64_t>(size))
    VORN_THROW(vorn::BadDataException, 0, "peekByte buffer overrun in TrustForestTrustInfo");
  cursor = start + offset;
  peekByte();
}

int32_t TrustForestTrustInfo::getInt32() {
  uint32_t value = 0;
  for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(getByte()) << shift;
  return static_cast<int32_t>(value);
}

std::string TrustForestTrustInfo::getString(int32_t count) {
  // A negative length runs past the end, as the byte reader reports it.
  if (count < 0 || static_cast<size_t>(count) > size - static_cast<size_t>(cursor - start))
    VORN_THROW(vorn::BadDataException, 0, "getByte buffer overrun in TrustForestTrustInfo");
  std::string out(reinterpret_cast<const char*>(cursor), static_cast<size_t>(count));
  cursor += count;
  return out;
}

std::string TrustForestTrustInfo::toString() const {
  std::string out = "\nmsDS-TrustForestTrustInfo: : number of ALTUPN suffixes = " + std::to_string(names.size()) + "\n";
  for (const std::string& name : names) out += "\t" + name + "\n";
  return out;
}

std::ostream& operator<<(std::ostream& out, const TrustForestTrustInfo& info) { return out << info.toString(); }
