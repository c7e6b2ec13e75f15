// The diagnostic program's entry: registers the domain checks, then runs.
#include "cli/tolvek/include/domainchecks.h"
#include "cli/tolvek/include/domaindiag.h"
#include "cli/tolvek/include/runframe.h"

int main(int argc, char** argv) {
  setDomainDiagnosticsEntry(runDomainDiagnostics);
  return mainWrapper(argc, argv);
}
