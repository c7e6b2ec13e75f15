// The trust pass: TRUST, the trust query and the domain checks of every
// trusted domain.
#include "cli/tolvek/include/trustchecks.h"

#include <ldap.h>

#include <cstdlib>
#include <ostream>

#include "cli/include/cli_juvoutils.h"
#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/checktest.h"
#include "cli/tolvek/include/domainchecks.h"
#include "cli/tolvek/include/runframe.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dnsconfig.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

boost::shared_ptr<ADBinding> gTrustBinding;

namespace {

const int DEFAULT_TRUST_TIMEOUT_SECONDS = 5;
// Bit of trustAttributes: the trust is forest transitive.
const int FOREST_TRANSITIVE = 0x8;

// LDAP result codes after which the domain's own DCs are asked instead.
const int LDAP_CODE_BUSY = 51;
const int LDAP_CODE_UNAVAILABLE = 52;
const int LDAP_CODE_SERVER_DOWN = -1;
const int LDAP_CODE_TIMEOUT = -5;
const int LDAP_CODE_CONNECT_ERROR = -11;

const std::string& trustFilter() {
  static const std::string filter = "(objectCategory=trustedDomain)";
  return filter;
}

const char** trustAttributes() {
  static const char* attributes[] = {"objectCategory", "cn",        "securityIdentifier", "trustAttributes",
                                     "trustDirection", "trustType", "flatName",           nullptr};
  return attributes;
}

bool gcUnavailable(const VORNException& e) {
  if (dynamic_cast<const vorn::DNSUnavailableException*>(&e) != nullptr) return true;
  if (dynamic_cast<const LDAPException*>(&e) == nullptr) return false;
  switch (e.rc()) {
    case LDAP_CODE_BUSY:
    case LDAP_CODE_UNAVAILABLE:
    case LDAP_CODE_SERVER_DOWN:
    case LDAP_CODE_TIMEOUT:
    case LDAP_CODE_CONNECT_ERROR:
      return true;
    default:
      return false;
  }
}

int trustTimeoutSeconds() {
  const std::string text = vorn::Props()->getProperty(vorn::PN::TRUST_SEARCH_TIMEOUT, "");
  if (text.empty()) return DEFAULT_TRUST_TIMEOUT_SECONDS;
  return std::atoi(text.c_str());
}

// One trust query with a temporary binding that shares the trust binding's
// cache and context.
void searchOnce(const std::string& domain, const std::string& site, bool gc, int timeout, const std::string& filter,
                const char** attributes, vorn::ADObjectList& results) {
  ADBinding binding(domain, gTrustBinding->getCCacheName(), gTrustBinding->getKerberosContext(), gc, "", site,
                    false, false);
  struct timeval tv = {timeout, 0};
  binding.setSearchTimeout(tv);
  results = binding.search(filter, "", attributes, LDAP_SCOPE_SUBTREE, 0, false, false);
}

// The options the trust pass changes, restored when it ends.
struct SavedOptions {
  SavedOptions() {
    const CheckOptions& o = gCheckOptions;
    currentDc = o.currentDc;
    dcLacksFunctionality = o.dcLacksFunctionality;
    forestDomain = o.forestDomain;
    site = o.site;
    partialDcScan = o.partialDcScan;
    domain = o.domain;
    server = o.server;
    xdomain = o.xdomain;
  }
  ~SavedOptions() {
    CheckOptions& o = gCheckOptions;
    o.currentDc = currentDc;
    o.dcLacksFunctionality = dcLacksFunctionality;
    o.forestDomain = forestDomain;
    o.site = site;
    o.partialDcScan = partialDcScan;
    o.domain = domain;
    o.server = server;
    o.xdomain = xdomain;
  }
  SavedOptions(const SavedOptions&) = delete;
  SavedOptions& operator=(const SavedOptions&) = delete;

  DCRecord* currentDc;
  bool dcLacksFunctionality;
  std::string forestDomain, site;
  bool partialDcScan;
  std::string domain, server;
  bool xdomain;
};

// The authenticated binding of the pass; false after the Failed TRUST test.
bool makeTrustBinding() {
  CheckOptions& o = gCheckOptions;
  std::string ccacheName;
  const bool useCache = DetermineCredentials(o.user, o.password, ccacheName, o.domain, true);
  try {
    boost::shared_ptr<ADBinding> binding;
    if (useCache)
      binding.reset(new ADBinding(o.domain.c_str(), ccacheName.c_str(), false, o.server.c_str(), o.site.c_str(),
                                  krb5_dc_locator_callback));
    else {
      binding.reset(new ADBinding(o.domain, o.user, o.password, o.site, false, o.server, krb5_dc_locator_callback,
                                  false));
      // The binding keeps the password's callback for every later bind, so
      // that a TGT the KDC revokes during the pass can be replaced.
      binding->setGicCallback(gic_with_password_callback, boost::shared_ptr<Shredder>(new Shredder(o.password)),
                              gic_shredder_callback_data_copy_function, gic_shredder_callback_data_free_function);
    }
    binding->connect("", "", false);
    gTrustBinding = binding;
    return true;
  } catch (const JUVOException& e) {
    Test test("TRUST", "Prepare binding for trust domains check");
    test.setFatal();
    addComment(test, "Failed to authenticate to the domain.");
    detailStream() << indentString() << "Please check if the correct password was supplied: " << e.what()
                   << std::endl;
    return false;
  }
}

}  // namespace

bool trustedDomainSearch(const std::string& domain, const std::string& site, const std::string& filter,
                         const char** attributes, vorn::ADObjectList& results) {
  const int timeout = trustTimeoutSeconds();
  try {
    searchOnce(domain, site, true, timeout, filter, attributes, results);
    return true;
  } catch (const VORNException& e) {
    if (!gcUnavailable(e)) return false;
  }
  try {
    searchOnce(domain, site, false, timeout, filter, attributes, results);
  } catch (const VORNException&) {
    detailStream() << domain << " unavailable. Some forest and domain trust relationships may be unavailable"
                   << std::endl;
    return false;
  }
  detailStream() << domain << " GC unavailable. Some forest and domain trust relationships may be unavailable"
                 << std::endl;
  return true;
}

void trustDomainDiagnostics(const std::string& name) {
  CheckOptions& o = gCheckOptions;
  detailStream() << indentString() << "Trust Domain Diagnostics:" << name << std::endl;
  o.domain = name;
  o.server.clear();
  o.xdomain = false;
  o.currentDc = nullptr;
  o.dcLacksFunctionality = false;
  o.forestDomain.clear();
  o.site.clear();
  o.partialDcScan = false;
  runDomainDiagnostics();
}

void enumerateTrusts(const std::string& domain, VisitedDomains& visited) {
  vorn::ADObjectList results;
  if (!trustedDomainSearch(domain, "", trustFilter(), trustAttributes(), results)) return;
  for (vorn::ADObject& object : results) {
    const int trust = object.getInt("trustAttributes", 0);
    const std::string name = vorn::toUpper(object.getString("cn", ""));
    if (visited.count(name) != 0) continue;
    visited[name] = name;
    trustDomainDiagnostics(name);
    if ((trust & FOREST_TRANSITIVE) != 0) enumerateTrusts(name, visited);
  }
}

void trustCheck() {
  if (!gTrustBinding && !makeTrustBinding()) return;
  SavedOptions saved;
  VisitedDomains visited;
  const std::string domain = gCheckOptions.domain;
  visited[vorn::toUpper(domain)] = domain;
  enumerateTrusts(domain, visited);
}
