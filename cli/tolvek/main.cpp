// The diagnostic program's entry: registers the global-catalog reader and
// the domain checks, then runs.
#include "cli/tolvek/include/domainchecks.h"
#include "cli/tolvek/include/domaindiag.h"
#include "cli/tolvek/include/runframe.h"
#include "juvo/base/include/adagent.h"

int main(int argc, char** argv) {
  // The trust checks bind to global catalogs without an agent; their
  // locator reads the configuration partition as the agent's does.
  ADAgent::registerGCLocator();
  setDomainDiagnosticsEntry(runDomainDiagnostics);
  return mainWrapper(argc, argv);
}
