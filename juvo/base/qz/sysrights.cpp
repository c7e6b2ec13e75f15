// The sysrights word's bits, combination rule and audit level names.
#include "juvo/base/include/sysrights.h"

namespace sam {

// The required bit is tested first and so wins when both audit bits are set.
int sysrightsAuditLevel(uint32_t sysrights) {
  if (sysrights & SYSRIGHTS_AUDIT_REQUIRED) return AUDIT_REQUIRED;
  if (sysrights & SYSRIGHTS_AUDIT_NOT_REQUESTED) return AUDIT_NOT_REQUESTED;
  return AUDIT_IF_POSSIBLE;
}

int sysrightsAlwaysPermitLogin(uint32_t sysrights) { return (sysrights & SYSRIGHTS_ALWAYS_PERMIT_LOGIN) ? 1 : 0; }

int sysrightsBit9(uint32_t sysrights) { return (sysrights & SYSRIGHTS_BIT9) ? 1 : 0; }

// Bits are joined by OR, except that the not-requested bit survives only when both sides carry it.
// Merging not-requested with 0 gives 0, which reads as audit if possible.
uint32_t mergeSysrights(uint32_t a, uint32_t b) {
  return ((a | b) & ~static_cast<uint32_t>(SYSRIGHTS_AUDIT_NOT_REQUESTED)) | (a & b & SYSRIGHTS_AUDIT_NOT_REQUESTED);
}

const char* auditLevelName(int level) {
  switch (level) {
    case AUDIT_IF_POSSIBLE:
      return "AuditIfPossible";
    case AUDIT_NOT_REQUESTED:
      return "AuditNotRequested";
    case AUDIT_REQUIRED:
      return "AuditRequired";
    default:
      return "Unknown";
  }
}

}  // namespace sam
