// The forest trust information reader over blobs built here: the names kept,
// the bounds of every read and skip, and the dump.
#include "juvo/util/include/trustforesttrustinfo.h"

#include <cstdint>
#include <list>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "juvo/util/include/error_util.h"

namespace {

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::string header(uint32_t version, uint32_t count) {
  std::string out;
  put32(out, version);
  put32(out, count);
  return out;
}

// A top-level name record; flags given so that a disabled name can be built.
std::string nameRecord(const std::string& name, uint32_t flags = 0) {
  std::string out;
  put32(out, static_cast<uint32_t>(17 + name.size()));
  put32(out, flags);
  out.append(8, '\x01');
  out.push_back('\0');
  put32(out, static_cast<uint32_t>(name.size()));
  out += name;
  return out;
}

// A record of another type whose RecordLength is given; body bytes follow.
std::string otherRecord(uint32_t length, size_t body, unsigned char type = 2) {
  std::string out;
  put32(out, length);
  put32(out, 0);
  out.append(8, '\0');
  out.push_back(static_cast<char>(type));
  out.append(body, 'x');
  return out;
}

std::list<std::string> namesOf(const std::string& blob) { return TrustForestTrustInfo(blob).getSuffixes(); }

TEST(TrustForestTrustInfo, ShortBlobsThrowFromTheConstructor) {
  for (const std::string& blob : {std::string(), std::string("\x01\x00\x00", 3), header(1, 0).substr(0, 7)}) {
    try {
      TrustForestTrustInfo info(blob);
      FAIL() << "no exception for " << blob.size() << " bytes";
    } catch (const vorn::BadDataException& e) {
      EXPECT_NE(std::string(e.what()).find("getByte buffer overrun in TrustForestTrustInfo"), std::string::npos);
    }
  }
}

TEST(TrustForestTrustInfo, NamesOfRecordLists) {
  const struct {
    const char* what;
    std::string blob;
    std::list<std::string> names;
  } cases[] = {
      {"no records", header(1, 0), {}},
      {"negative count reads nothing", header(1, 0x80000000u) + nameRecord("a.test"), {}},
      {"two names around a domain record",
       header(1, 3) + nameRecord("one.test") + otherRecord(13 + 20, 20) + nameRecord("two.test"),
       {"one.test", "two.test"}},
      {"empty name adds nothing", header(1, 2) + nameRecord("") + nameRecord("b.test"), {"b.test"}},
      {"disabled name is still listed", header(1, 1) + nameRecord("off.test", 0x3), {"off.test"}},
      {"skip ending exactly at the end", header(1, 2) + nameRecord("a.test") + otherRecord(13 + 4, 4), {"a.test"}},
      {"skip one past the end empties all", header(1, 2) + nameRecord("a.test") + otherRecord(13 + 5, 4), {}},
      {"negative record length empties all", header(1, 2) + nameRecord("a.test") + otherRecord(0x80000000u, 0), {}},
      {"length below its header is malformed", header(1, 2) + nameRecord("a.test") + otherRecord(12, 0), {}},
      {"zero length repeating record is malformed", header(1, 0x7fffffff) + otherRecord(0, 0), {}},
      {"name past the end", header(1, 1) + nameRecord("abc").substr(0, 20), {}},
      {"negative name length", header(1, 1) + nameRecord("").substr(0, 17) + std::string("\xff\xff\xff\xff", 4), {}},
      {"fewer records than counted", header(1, 3) + nameRecord("a.test"), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(namesOf(c.blob), c.names) << c.what;
}

TEST(TrustForestTrustInfo, KeepsVersionAndCountAndDumps) {
  TrustForestTrustInfo empty(header(1, 0));
  EXPECT_EQ(empty.getVersion(), 1);
  EXPECT_EQ(empty.getRecordCount(), 0);
  EXPECT_EQ(empty.toString(), "\nmsDS-TrustForestTrustInfo: : number of ALTUPN suffixes = 0\n");

  const std::string blob = header(7, 2) + nameRecord("corp.example") + nameRecord("x.example");
  TrustForestTrustInfo info(blob.data(), blob.size());
  std::ostringstream out;
  out << info;
  EXPECT_EQ(out.str(), "\nmsDS-TrustForestTrustInfo: : number of ALTUPN suffixes = 2\n\tcorp.example\n\tx.example\n");
  EXPECT_EQ(info.getVersion(), 7);
}

}  // namespace
