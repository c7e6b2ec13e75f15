// The trust pass of the ad family (-X): the domain checks once more for
// every domain the domain under test trusts, through an authenticated
// binding made from the command line's credentials.
#ifndef CLI_TOLVEK_INCLUDE_TRUSTCHECKS_H_
#define CLI_TOLVEK_INCLUDE_TRUSTCHECKS_H_

#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/adbind.h"
#include "juvo/lumo/adobject.h"

// The authenticated binding of the trust pass: made on its first run, kept
// until the process ends.
extern boost::shared_ptr<ADBinding> gTrustBinding;

// Upper-case domain name to its name: the domains already checked in a pass.
typedef std::map<std::string, std::string> VisitedDomains;

// TRUST: makes gTrustBinding when needed (a Failed TRUST test when it cannot
// be made or connected), then checks every trusted domain of
// gCheckOptions.domain and restores the options of the domain under test.
// The failures of DetermineCredentials leave it.
void trustCheck();

// Checks the domains that domain trusts, depth first into forest-transitive
// trusts, skipping those in visited (every checked one is added).
void enumerateTrusts(const std::string& domain, VisitedDomains& visited);

// The domain checks for the trusted domain name, without a server, site or
// trust pass of their own.
void trustDomainDiagnostics(const std::string& name);

// The trust objects of domain from its global catalog, else from its own
// DCs (with the "GC unavailable" line); false when neither answered.
bool trustedDomainSearch(const std::string& domain, const std::string& site, const std::string& filter,
                         const char** attributes, vorn::ADObjectList& results);

#endif  // CLI_TOLVEK_INCLUDE_TRUSTCHECKS_H_
