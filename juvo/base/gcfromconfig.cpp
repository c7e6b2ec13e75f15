// The global catalogs of a forest from the NTDS settings objects of its
// configuration partition that carry the GC option.
#include "juvo/base/include/gcfromconfig.h"

#include <memory>

#include <ldap.h>

#include "juvo/base/include/adbind.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"

namespace {

const int GC_PORT = 3268;

const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger("network.state");
  return kept->get();
}

// Closes the binding on every path out.
struct Closer {
  ADBinding& binding;
  ~Closer() {
    try {
      binding.close();
    } catch (...) {
      // nothing to report on the way out
    }
  }
};

}  // namespace

void LocateGCFromConfiguration(const std::string& domain, const std::string& site, const std::string& server,
                               const std::string& ccacheName, std::list<HostPort>& out) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST:LocateGCFromConfiguration: domain=%s site=%s server=%s cache=%s",
           domain.c_str(), site.c_str(), server.c_str(), ccacheName.c_str());
  ADBinding binding(domain.c_str(), ccacheName.c_str(), false, server.c_str(), site.c_str(), nullptr);
  Closer closer{binding};
  const char* rootAttributes[] = {"configurationNamingContext", nullptr};
  vorn::ADObject root = binding.fetch("", rootAttributes, "(objectclass=*)", false);
  const std::string context =
      root.isNull() ? std::string() : root.getString("configurationNamingContext", "");
  const size_t at = context.find("CN=Configuration");
  if (at == std::string::npos) {
    const std::string text = "failed to find Configuration Naming Contextfor domain '" + domain + "' in site '" +
                             site + "'. Domain might be mis-configured!!";
    VORN_LOG(logger(), vorn::Logger::ERROR, "%s", text.c_str());
    return;
  }
  const char* dnOnly[] = {"1.1", nullptr};
  vorn::ADObjectList found = binding.search("(&(objectcategory=ntdsdsa)(options=1))", context.substr(at), dnOnly,
                                            LDAP_SCOPE_SUBTREE, 0, false, false);
  if (found.isNull() || found.empty()) {
    const std::string text =
        "failed to find any DC with GC service for domain '" + domain + "' in site '" + site + "'";
    VORN_LOG(logger(), vorn::Logger::WARN, "%s", text.c_str());
    return;
  }
  const char* hostAttributes[] = {"dNSHostName", nullptr};
  for (vorn::ADObject& settings : found) {
    vorn::ADObject serverObject =
        binding.fetch(vorn::DN::parentDN(settings.dn()), hostAttributes, "(objectclass=*)", false);
    if (serverObject.isNull()) continue;
    out.push_back(HostPort(vorn::toLower(serverObject.getString("dNSHostName", "")), "", GC_PORT, 0, 0));
  }
}
