// The sysrights word that every role carries: the bits the system acts on,
// how the words of a user's roles combine, and the audit levels.
#ifndef JUVO_BASE_INCLUDE_SYSRIGHTS_H_
#define JUVO_BASE_INCLUDE_SYSRIGHTS_H_

#include <cstdint>

namespace sam {

// Bits of the sysrights word; bits not named here are carried unchanged.
enum SysrightsBit : uint32_t {
  // Any of the three grants a login right.
  SYSRIGHTS_LOGIN_MASK = 0x07,
  // Besides a login right: a directory-disabled account does not count as
  // disabled for its holder.
  SYSRIGHTS_IGNORE_DISABLED = 0x04,
  // Normal shell: without it a hierarchical-zone user is confined to the
  // restricted shell.
  SYSRIGHTS_NORMAL_SHELL = 0x08,
  SYSRIGHTS_AUDIT_NOT_REQUESTED = 0x10,
  // Wins over SYSRIGHTS_AUDIT_NOT_REQUESTED.
  SYSRIGHTS_AUDIT_REQUIRED = 0x20,
  SYSRIGHTS_ALWAYS_PERMIT_LOGIN = 0x40,
  SYSRIGHTS_BIT9 = 0x200,
};

// Audit levels made from the two audit bits.
enum AuditLevel {
  AUDIT_IF_POSSIBLE = 0,    // neither audit bit
  AUDIT_NOT_REQUESTED = 1,  // 0x10 without 0x20
  AUDIT_REQUIRED = 2,       // 0x20, with or without 0x10
};

// The audit level of a word (an AuditLevel).
int sysrightsAuditLevel(uint32_t sysrights);
// 1 when the word grants always-permit-login, else 0.
int sysrightsAlwaysPermitLogin(uint32_t sysrights);
// 1 when bit 0x200 is set, else 0.
int sysrightsBit9(uint32_t sysrights);
// Two roles' words combined: every bit from either word, except that "audit
// not requested" stays only when both words carry it.
uint32_t mergeSysrights(uint32_t a, uint32_t b);
// "AuditIfPossible", "AuditNotRequested", "AuditRequired"; "Unknown" for any
// other code.
const char* auditLevelName(int level);

}  // namespace sam

#endif  // JUVO_BASE_INCLUDE_SYSRIGHTS_H_
