// The registration of the domain checks.
#include "cli/tolvek/include/domaindiag.h"

namespace {
DomainDiagnosticsEntry gDomainEntry = nullptr;
}  // namespace

DomainDiagnosticsEntry setDomainDiagnosticsEntry(DomainDiagnosticsEntry entry) {
  DomainDiagnosticsEntry previous = gDomainEntry;
  gDomainEntry = entry;
  return previous;
}

void domainDiagnostics() {
  if (gDomainEntry != nullptr) gDomainEntry();
}
