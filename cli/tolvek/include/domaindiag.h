// The entry of the domain checks (the ad family): the main run calls
// domainDiagnostics, which runs whatever the domain checks registered.
#ifndef CLI_TOLVEK_INCLUDE_DOMAINDIAG_H_
#define CLI_TOLVEK_INCLUDE_DOMAINDIAG_H_

// The domain checks for gCheckOptions.domain.
typedef void (*DomainDiagnosticsEntry)();

// Registers the domain checks; returns the previous entry. Null: none.
DomainDiagnosticsEntry setDomainDiagnosticsEntry(DomainDiagnosticsEntry entry);

// Runs the registered domain checks; nothing while none is registered.
// Exceptions of the checks leave it.
void domainDiagnostics();

#endif  // CLI_TOLVEK_INCLUDE_DOMAINDIAG_H_
