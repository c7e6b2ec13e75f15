// Canonical names and partial DNs to full DNs.
#include "juvo/util/include/adnames.h"

#include <strings.h>

#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/strutil.h"

namespace {

vorn::LoggerPtr logger() { return vorn::GetLogger("util.adnames"); }

// Position of the first "/" at or after from (and never at 0) that isEscaped
// does not report.
size_t findUnescapedSlash(const std::string& text, size_t from) {
  for (size_t p = text.find('/', from); p != std::string::npos; p = text.find('/', p + 1)) {
    if (p != 0 && !vorn::isEscaped(text, p)) return p;
  }
  return std::string::npos;
}

// Position of the last "/" of text that isEscaped does not report.
size_t findLastUnescapedSlash(const std::string& text) {
  size_t p = text.rfind('/');
  while (p != std::string::npos) {
    if (!vorn::isEscaped(text, p)) return p;
    if (p == 0) break;
    p = text.rfind('/', p - 1);
  }
  return std::string::npos;
}

// text without one trailing "/" that is not escaped.
std::string withoutTrailingSlash(const std::string& text) {
  if (!text.empty() && text.back() == '/' && !vorn::isEscaped(text, text.size() - 1)) {
    return text.substr(0, text.size() - 1);
  }
  return text;
}

}  // namespace

void parseCanonicalName(const std::string& canonical, std::string& name, std::string& domain) {
  name.clear();
  domain.clear();
  std::string domainText = canonical;
  std::string path;
  const size_t slash = findUnescapedSlash(canonical, 0);
  if (slash != std::string::npos) {
    domainText = canonical.substr(0, slash);
    path = canonical.substr(slash + 1);
  }
  domain = vorn::DN::domainToDN(domainText);
  // A trailing "/" only ends the name: Users/John/ names John.
  const std::string trimmed = withoutTrailingSlash(path);
  const size_t last = findLastUnescapedSlash(trimmed);
  name = last == std::string::npos ? trimmed : trimmed.substr(last + 1);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Canonical name = %s, name = %s, domain = %s",
           canonical.c_str(), name.c_str(), domain.c_str());
}

std::string dnFromCanonical(const std::string& canonical, Binding& binding, const char** attributes,
                            const std::string& category) {
  std::string target;
  try {
    target = vorn::DN::unescapeCanonical(withoutTrailingSlash(canonical));
  } catch (const vorn::BadDataException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to unescape canonical name '%s': %s",
             canonical.c_str(), e.what());
    return std::string();
  }

  std::string name;
  std::string domain;
  parseCanonicalName(canonical, name, domain);

  std::string result;
  bool domainExists = true;
  try {
    binding.fetch(domain, vorn::ADObjectHelper::getAllAttributes(), AD_ALL_OBJECTS, false);
  } catch (const LDAPException&) {
    domainExists = false;
  }

  if (domainExists) {
    result = domain;
    if (!name.empty()) {
      result.clear();
      std::string filter = "(name=" + vorn::DN::escapeLdapValue(vorn::DN::unescapeCanonical(name)) + ")";
      if (!category.empty()) filter = "(&(objectCategory=" + category + ")" + filter + ")";
      try {
        vorn::ADObjectList objects = binding.search(filter, "", attributes, 2, 0, false, false);
        bool found = false;
        for (vorn::ADObjectList::iterator it = objects.begin(); !found && it != objects.end(); ++it) {
          vorn::ADAttribute& dns = (*it)[AD_DN];
          for (const std::string& dn : dns) {
            if (strcasecmp(vorn::DN::unescapeCanonical(vorn::DN::canonicalFromDN(dn)).c_str(),
                           target.c_str()) == 0) {
              result = dn;
              found = true;
              break;
            }
          }
        }
      } catch (const VORNException&) {
        result.clear();
      }
    }
  }

  VORN_LOG(logger(), vorn::Logger::DEBUG, "Canonical name = %s, distinguished name = %s",
           canonical.c_str(), result.c_str());
  return result;
}

std::string dnFromName(const std::string& name, Binding& binding, const std::string& domain) {
  std::string dn = vorn::toUpper(name);
  std::string result;
  if (dn.find("OU=") == std::string::npos && dn.find("CN=") == std::string::npos) {
    result = dnFromCanonical(name, binding, vorn::ObjectHelper::dnOnlyAttrs(), "");
  } else {
    if (dn.find("DC=") == std::string::npos) dn += "," + domain;
    try {
      binding.fetch(dn, vorn::ObjectHelper::dnOnlyAttrs(), AD_ALL_OBJECTS, false);
      result = dn;
    } catch (const VORNException& e) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Distinguished name %s check failed: %s", dn.c_str(),
               e.what());
    }
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "name = %s, distinguished name = %s", name.c_str(),
           result.c_str());
  return result;
}
