// The directory-search record: its defaults and the UTF-16 names it sends.
#include "smb/client/include/smbsearchrecord.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(SmbSearchRecord, EmptyPatternSearchesEverything) {
  const vorn::SmbSearchRecord r("dir", "", 0x16, 0x104);
  EXPECT_EQ("*", r.pattern);
  EXPECT_EQ(vorn::UString16(1, '*'), r.patternW);
  EXPECT_TRUE(r.firstCall);
  EXPECT_EQ(32u, r.searchCount);
  EXPECT_EQ(6u, r.flags);
  EXPECT_EQ(0x16u, r.searchAttributes);
  EXPECT_EQ(0x104u, r.infoClass);
  EXPECT_EQ(0u, r.searchId);
  EXPECT_EQ(0u, r.entryCount);
  EXPECT_FALSE(r.endOfSearch);
  EXPECT_FALSE(r.dirHandle);
}

TEST(SmbSearchRecord, NamesGoOutAsUtf16) {
  // "Łódź" and U+1F600: non-ASCII names keep their characters, not their bytes.
  vorn::SmbSearchRecord r("\xc5\x81\xc3\xb3" "d\xc5\xba", "*.txt", 0, 3);
  const vorn::UString16 dir = {0x0141, 0x00F3, 'd', 0x017A};
  EXPECT_EQ(dir, r.directoryW);
  const vorn::UString16 pattern = {'*', '.', 't', 'x', 't'};
  EXPECT_EQ(pattern, r.patternW);
  r.setResumeName("a\xf0\x9f\x98\x80");
  const vorn::UString16 resume = {'a', 0xD83D, 0xDE00};
  EXPECT_EQ(resume, r.resumeName);
}

}  // namespace
