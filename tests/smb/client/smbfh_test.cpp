// The file handle record: its text form and when it counts as set.
#include "smb/client/include/smbfh.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

vorn::SmbFH makeHandle(uint32_t kind, uint16_t fid, uint64_t persistentId, uint64_t volatileId) {
  vorn::SmbFH fh(boost::shared_ptr<vorn::SmbTree>(), "dir\\file", 1, 0, 0x120089, 0, 0, 0, 7, 0x80, 2);
  fh.handle.handleKind = kind;
  fh.handle.fid = fid;
  fh.handle.persistentId = persistentId;
  fh.handle.volatileId = volatileId;
  return fh;
}

struct HandleCase {
  uint32_t kind;
  uint16_t fid;
  uint64_t persistentId;
  uint64_t volatileId;
  const char* text;
  bool set;
};

TEST(SmbFH, HandleTextAndSetState) {
  const HandleCase cases[] = {
      {2, 0, 0x1, 0xff, "1:ff", true},
      {1, 0x4001, 0, 0, "4001", true},
      {0, 0x4001, 5, 5, "0", false},
      {7, 0x4001, 5, 5, "0", false},
      {1, 0, 9, 9, "0", false},
      {2, 0, 0, 0, "0:0", false},
      {2, 0x12, 0, 0x10, "0:10", true},
      {2, 0, 0xFFFFFFFFFFFFFFFFull, 0xABCDEF0123456789ull, "ffffffffffffffff:abcdef0123456789", true},
  };
  for (const HandleCase& c : cases) {
    SCOPED_TRACE(c.text);
    const vorn::SmbFH fh = makeHandle(c.kind, c.fid, c.persistentId, c.volatileId);
    EXPECT_EQ(c.text, fh.handleText());
    EXPECT_EQ(c.set, fh.handle.isSet());
  }
}

TEST(SmbFH, StartsWithAnEmptyHandleAndZeroResults) {
  const vorn::SmbFH fh(boost::shared_ptr<vorn::SmbTree>(), "a.txt", 1, 0644, 2, 3, 4, 5, 6, 7, 8);
  EXPECT_EQ("a.txt", fh.filename);
  EXPECT_EQ(1u, fh.disposition);
  EXPECT_EQ(8u, fh.impersonation);
  EXPECT_EQ(0u, fh.handle.handleKind);
  EXPECT_FALSE(fh.handle.isSet());
  EXPECT_EQ("0", fh.handleText());
  EXPECT_EQ(0u, fh.created.endOfFile);
  EXPECT_EQ(0u, fh.created.creationTime.dwLowDateTime);
  EXPECT_FALSE(fh.doPrint);
}

}  // namespace
