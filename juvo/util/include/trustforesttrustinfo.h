// The forest trust information of a trusted forest's trust object
// ("msDS-TrustForestTrustInfo"): a bounds-checked reader that keeps the
// top-level names the blob lists, which this system takes as that forest's
// alternate UPN suffixes.
#ifndef JUVO_UTIL_INCLUDE_TRUSTFORESTTRUSTINFO_H_
#define JUVO_UTIL_INCLUDE_TRUSTFORESTTRUSTINFO_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <ostream>
#include <string>

class TrustForestTrustInfo {
 public:
  // Copies the blob and parses it. A blob too short for its version and
  // record count throws vorn::BadDataException; a malformed record list
  // leaves the object without names.
  explicit TrustForestTrustInfo(const std::string& blob);
  TrustForestTrustInfo(const void* data, size_t length);

  TrustForestTrustInfo(const TrustForestTrustInfo&) = delete;
  TrustForestTrustInfo& operator=(const TrustForestTrustInfo&) = delete;

  // The top-level names, in blob order.
  std::list<std::string> getSuffixes() const { return names; }
  // "\nmsDS-TrustForestTrustInfo: : number of ALTUPN suffixes = N\n" and
  // one "\t<name>\n" per name.
  std::string toString() const;

  int32_t getVersion() const { return version; }
  int32_t getRecordCount() const { return recordCount; }

 private:
  void parse();
  unsigned char peekByte() const;
  unsigned char getByte();
  void skip(int64_t count);
  int32_t getInt32();
  std::string getString(int32_t count);

  const unsigned char* start = nullptr;
  const unsigned char* cursor = nullptr;
  size_t size = 0;
  std::list<std::string> names;
  std::string blob;
  int32_t recordCount = 0;
  int32_t version = 0;
};

std::ostream& operator<<(std::ostream& out, const TrustForestTrustInfo& info);

#endif  // JUVO_UTIL_INCLUDE_TRUSTFORESTTRUSTINFO_H_
