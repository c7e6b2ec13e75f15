// The global catalogs of a forest read from its configuration partition,
// for the DC locator when DNS lists none.
#ifndef JUVO_BASE_INCLUDE_GCFROMCONFIG_H_
#define JUVO_BASE_INCLUDE_GCFROMCONFIG_H_

#include <list>
#include <string>

#include "juvo/base/include/findsrv.h"

// Appends one entry (host lower-cased, port 3268) per global catalog of the
// domain's forest, found through a domain binding (never a GC) with the
// credential cache on server and site. A configuration naming context
// without "CN=Configuration" is logged at ERROR and appends nothing;
// failures of the binding pass to the caller.
void LocateGCFromConfiguration(const std::string& domain, const std::string& site, const std::string& server,
                               const std::string& ccacheName, std::list<HostPort>& out);

#endif  // JUVO_BASE_INCLUDE_GCFROMCONFIG_H_
