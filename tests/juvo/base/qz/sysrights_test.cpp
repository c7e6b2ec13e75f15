// The sysrights word: combination, audit levels and the single-bit tests.
#include "juvo/base/include/sysrights.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Ordinary bits are combined with OR, as in 0x01 and 0x08 giving 0x09. Bit 0x10 survives only if
// both words have it, so 0x10 with 0x00 gives 0, and 0x20 from either side displaces it.
TEST(Sysrights, Merge) {
  struct Case {
    uint32_t a, b, merged;
  } cases[] = {
      {0x10, 0x00, 0x00}, {0x10, 0x10, 0x10}, {0x10, 0x20, 0x20}, {0x19, 0x11, 0x19},
      {0x01, 0x08, 0x09}, {0x40, 0x10, 0x40}, {0x80000000u, 0x200, 0x80000200u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.merged, sam::mergeSysrights(c.a, c.b)) << std::hex << c.a << " " << c.b;
    // Swapping the arguments must not change the result, since roles come in no fixed order.
    EXPECT_EQ(c.merged, sam::mergeSysrights(c.b, c.a)) << std::hex << c.b << " " << c.a;
  }
  // A user's roles one after another: "not requested" only when all say so.
  uint32_t all = 0x11;
  // The word goes from 0x11 to 0x11 and then 0x19, keeping 0x10 throughout. Merging 0x01, which
  // lacks that bit, leaves 0x09 and drops the level to "if possible".
  for (uint32_t w : {0x10u, 0x18u}) all = sam::mergeSysrights(all, w);
  EXPECT_EQ(sam::AUDIT_NOT_REQUESTED, sam::sysrightsAuditLevel(all));
  EXPECT_EQ(sam::AUDIT_IF_POSSIBLE, sam::sysrightsAuditLevel(sam::mergeSysrights(all, 0x01)));
}

TEST(Sysrights, AuditLevelsAndNames) {
  struct Case {
    uint32_t word;
    int level;
    const char* name;
  } cases[] = {
      {0x30, 2, "AuditRequired"}, {0x20, 2, "AuditRequired"}, {0x10, 1, "AuditNotRequested"},
      {0x47, 0, "AuditIfPossible"}, {0x00, 0, "AuditIfPossible"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.level, sam::sysrightsAuditLevel(c.word)) << std::hex << c.word;
    EXPECT_STREQ(c.name, sam::auditLevelName(sam::sysrightsAuditLevel(c.word)));
  }
  for (int other : {3, -1, 100}) EXPECT_STREQ("Unknown", sam::auditLevelName(other)) << other;
}

TEST(Sysrights, SingleBits) {
  struct Case {
    uint32_t word;
    int alwaysPermit, bit9;
    bool login;
  } cases[] = {
      {0x40, 1, 0, false}, {0x3f, 0, 0, true}, {0x200, 0, 1, false},
      {0x08, 0, 0, false},  // a normal shell alone is no login right
      {0x244, 1, 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.alwaysPermit, sam::sysrightsAlwaysPermitLogin(c.word)) << std::hex << c.word;
    EXPECT_EQ(c.bit9, sam::sysrightsBit9(c.word)) << std::hex << c.word;
    EXPECT_EQ(c.login, (c.word & sam::SYSRIGHTS_LOGIN_MASK) != 0) << std::hex << c.word;
  }
}

}  // namespace
