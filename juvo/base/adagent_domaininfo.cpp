// The domain info map: one entry per reachable domain, its persistent copy
// in the "trusts" setting, its two dumps, the questions the agent asks of
// it, and the trust search of one domain.
//
// The trusts cache is one line of nine "|"-separated fields per entry. A
// field value that holds "|" or a line break would forge entries, so it is
// stored empty instead; an empty field keeps its column when read back and
// sets nothing, so that such a line is bad and the next start rediscovers.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/findsrv.h"
#include "juvo/base/include/gcfromconfig.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/krb5conf.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbinding.h"
#include "juvo/base/include/zonehierarchy.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/trustforesttrustinfo.h"

namespace {

const char* const LOGGER_NAME = "base.adagent.domaininfo";

const char* const FOREIGN = "_Foreign";
const char* const SITE = "_SITE";
const char* const FOREST_TRUST_INFO = "msDS-TrustForestTrustInfo";

// Cache operations of the GC search for a SID's owner: consult, store and
// no revalidation.
const int SID_SEARCH_CACHE_OPS = 0x7;
const int DEFAULT_TRUST_TIMEOUT = 5;

const vorn::LoggerPtr& infoLogger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger(LOGGER_NAME);
  return kept->get();
}

const vorn::LoggerPtr& diagLogger() {
  static const vorn::LoggerPtr* const kept = new vorn::LoggerPtr(vorn::getDiagLogger(LOGGER_NAME));
  return *kept;
}

std::string first(vorn::ADObject& entry, const char* name) { return entry.getString(name, ""); }

std::string ntlmNameOf(vorn::ADObject& entry) {
  const std::string netbios = first(entry, "nETBIOSName");
  return netbios.empty() ? first(entry, "flatName") : netbios;
}

bool isForeignEntry(vorn::ADObject& entry) {
  return entry.attributeExists(FOREIGN, true) && entry[FOREIGN].toBool();
}

std::string sidText(vorn::ADObject& entry) {
  const vorn::SID& sid = entry.sid();
  return sid.isEmpty() ? std::string("<NULL>") : sid.toString();
}

// A field of a cache line: the value, or the empty text when it would break
// the line.
std::string cacheField(const std::string& value, const char* what, const std::string& dn) {
  if (value.find_first_of("|\n") == std::string::npos) return value;
  VORN_LOG(infoLogger(), vorn::Logger::WARN, "Not storing the %s of trusted domain %s: it holds a separator",
           what, dn.c_str());
  return std::string();
}

// The prefix id the zones give an entry, as text; empty when they give none.
std::string prefixIdOf(vorn::ADObject& entry) {
  try {
    vorn::ExtSchema* schema = vorn::ZoneHierarchy::getInstance()->getSchema(1, nullptr);
    int id = 0;
    if (schema != nullptr && schema->getDomainPrefixId(entry.sid(), first(entry, "cn"), id))
      return std::to_string(id);
  } catch (const std::exception& e) {
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "No prefix id for %s: %s", first(entry, "cn").c_str(), e.what());
  }
  return std::string();
}

// The lines of one entry; width is the label column ("= " follows it).
std::string formatEntry(vorn::ADObject& entry, size_t width) {
  auto line = [width](const char* label, const std::string& value) {
    std::string text = "    ";
    text += label;
    if (text.size() < width) text.append(width - text.size(), ' ');
    return "\n" + text + "= " + value;
  };
  auto intOf = [&entry](const char* name) {
    return entry.attributeExists(name, true) ? entry[name].toInt() : 0;
  };
  char attrs[16];
  std::snprintf(attrs, sizeof attrs, "0x%x", static_cast<unsigned>(intOf("trustAttributes")));
  std::string out = entry.attributeExists("_dn", true) ? entry.dn() : std::string();
  out += line("CN", first(entry, "cn"));
  out += line("SID", sidText(entry));
  out += line("TRUST_ATTRS", attrs);
  out += line("TRUST_DIRECTION", std::to_string(intOf("trustDirection")));
  out += line("TRUST_TYPE", std::to_string(intOf("trustType")));
  out += line("NTLM NAME", ntlmNameOf(entry));
  out += line("LOCAL FOREST", isForeignEntry(entry) ? "NO" : "YES");
  const std::string prefix = prefixIdOf(entry);
  if (!prefix.empty()) out += line("PREFIX ID", prefix);
  if (entry.attributeExists(FOREST_TRUST_INFO, true))
    out += TrustForestTrustInfo(*entry[FOREST_TRUST_INFO].begin()).toString();
  return out;
}

int trustTimeout() {
  const std::string raw = vorn::Props()->getProperty(vorn::PN::TRUST_SEARCH_TIMEOUT, "");
  if (raw.empty()) return DEFAULT_TRUST_TIMEOUT;
  return static_cast<int>(std::strtol(raw.c_str(), nullptr, 10));
}

// The DC locator's reading of global catalogs from the configuration
// partition, with the machine's credential cache: the locator's seam
// carries no cache.
void locateGCWithMachineCache(const std::string& domain, const std::string& siteName, const std::string& server,
                              std::list<HostPort>& out) {
  LocateGCFromConfiguration(domain, siteName, server, getMachineCCacheName(), out);
}

// Installed when the library loads; this unit comes with every agent.
struct GCLocatorInstaller {
  GCLocatorInstaller() { setGCConfigurationLocator(&locateGCWithMachineCache); }
} g_gcLocatorInstaller;

}  // namespace

// ---- the map, the trusts cache and the dumps

vorn::ADObjectList ADAgent::getDomainInfoList() {
  vorn::ADObjectList copy;
  vorn::Lock guard(domainInfoMutex);
  if (domainInfoList) {
    for (const vorn::ADObject& entry : *domainInfoList) copy.insert(copy.end(), entry);
  }
  return copy;
}

std::string ADAgent::entryDomainName(vorn::ADObject& entry) {
  if (entry.category() == AD_DOMAIN_DNS_CATEGORY) return vorn::DN::DNToDomain(entry.dn());
  return vorn::toUpper(first(entry, "cn"));
}

std::string trustsCacheText(std::list<vorn::ADObject>& list) {
  std::string text;
  for (vorn::ADObject& entry : list) {
    const std::string dn = first(entry, "_dn");
    text += cacheField(dn, "DN", dn) + "|";
    text += cacheField(first(entry, "cn"), "name", dn) + "|";
    text += sidText(entry) + "|";
    text += cacheField(first(entry, "trustAttributes"), "trust attributes", dn) + "|";
    text += cacheField(first(entry, "trustDirection"), "trust direction", dn) + "|";
    text += cacheField(first(entry, "trustType"), "trust type", dn) + "|";
    text += cacheField(ntlmNameOf(entry), "NTLM name", dn) + "|";
    text += std::string(isForeignEntry(entry) ? "TRUE" : "FALSE") + "|";
    text += cacheField(first(entry, SITE), "site", dn) + "\n";
  }
  return text;
}

void WriteTrustsCache(std::list<vorn::ADObject>& list) {
  vorn::saveSetting(SETTING_TRUSTS, trustsCacheText(list), vorn::SETTING_PUBLIC, true, true);
}

bool parseTrustsCache(const std::string& text, std::list<vorn::ADObject>& list) {
  std::list<std::string> lines;
  vorn::tokenize(text, "\n", lines);
  int bad = 0;
  for (const std::string& line : lines) {
    std::vector<std::string> fields;
    vorn::splitKeepEmpty("|", line, fields);
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "cached trust list \"%s\", split into %d items", line.c_str(),
             static_cast<int>(fields.size()));
    bool good = fields.size() == 8 || fields.size() == 9;
    if (good) {
      vorn::ADObject entry;
      entry.setAcquired(time(nullptr));
      static const char* const names[] = {"_dn", "cn", nullptr, "trustAttributes", "trustDirection",
                                          "trustType", "nETBIOSName", FOREIGN, SITE};
      try {
        for (size_t i = 0; i < fields.size(); ++i) {
          if (fields[i].empty()) continue;
          if (names[i] == nullptr)
            entry.setSID(fields[i]);
          else
            entry[names[i]] = fields[i];
        }
        if (fields.size() == 8) entry[SITE] = "";
        good = entry.attributeExists("_dn") && entry.attributeExists("cn") && entry.attributeExists("_SID") &&
               entry.attributeExists("nETBIOSName");
      } catch (const VORNException&) {
        good = false;  // a SID field that does not parse
      }
      if (good) list.push_back(entry);
    }
    if (!good) {
      VORN_LOG(infoLogger(), vorn::Logger::WARN, "skipping bad cached trust entry: %s", line.c_str());
      ++bad;
    }
  }
  return !list.empty() && bad == 0;
}

bool ReadTrustsCache(std::list<vorn::ADObject>& list) {
  return parseTrustsCache(vorn::loadSettingWithDefault(SETTING_TRUSTS, ""), list);
}

void DumpDomainList(const std::string& message, const std::string& extra,
                    const boost::shared_ptr<std::list<vorn::ADObject>>& list) {
  if (!infoLogger() || !infoLogger()->isEnabled(vorn::Logger::DEBUG)) return;
  const size_t count = list ? list->size() : 0;
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "%s %s (size=%d)", message.c_str(), extra.c_str(),
           static_cast<int>(count));
  if (!list) return;
  for (vorn::ADObject& entry : *list) {
    std::list<std::string> lines;
    vorn::tokenize(formatEntry(entry, 33), "\n", lines);
    for (const std::string& l : lines) VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "%s", l.c_str());
  }
}

std::string ADAgent::formatDomainList(const std::string& heading,
                                      const boost::shared_ptr<std::list<vorn::ADObject>>& list) {
  std::string out = heading;
  if (!list) return out;
  for (vorn::ADObject& entry : *list) out += "\n" + formatEntry(entry, 32);
  return out;
}

// ---- the questions

bool ADAgent::isKnownDomain(const std::string& domain, bool checkBlocked) {
  if (checkBlocked && NetworkState::isDomainBlocked(domain))
    VORN_THROW(BaseException, 1036, "domain name is blocked: %s", domain.c_str());
  if (!started) return true;
  if (domain.empty()) return false;
  const std::string upper = vorn::toUpper(domain);
  {
    vorn::Lock guard(domainInfoMutex);
    if (domainInfoList) {
      for (vorn::ADObject& entry : *domainInfoList) {
        if (first(entry, "cn") == upper) return true;
      }
    }
  }
  return isDNSKnownDomain(domain);
}

bool ADAgent::isDNSKnownDomain(const std::string& domain) {
  if (!NetworkState::isDomainBlocked(domain)) {
    try {
      std::list<HostPort> records;
      const int status = FindSrv("_kerberos._tcp." + domain, records);
      if ((status == 0 || status == 1) && !records.empty()) return true;
    } catch (const VORNException&) {
      // no answer
    }
  }
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "rejecting domain %s.  Blocked, not in DNS or our domain list",
           domain.c_str());
  return false;
}

int ADAgent::isForeignDomain(const std::string& domain) {
  if (domain.empty()) return 2;
  if (domain == joinedDomain) return 0;
  const std::string upper = vorn::toUpper(domain);
  {
    vorn::Lock guard(domainInfoMutex);
    if (domainInfoList) {
      for (vorn::ADObject& entry : *domainInfoList) {
        if (first(entry, "cn") == upper) return isForeignEntry(entry) ? 1 : 0;
      }
    }
  }
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "isForeignDomain: Domain %s not in map", domain.c_str());
  return 2;
}

std::string ADAgent::domainFromSID(const vorn::SID& sid) {
  if (sid.isWellKnown()) return joinedDomain;
  const vorn::SID domainPart = sid.domainSID();
  if (domainPart.isEmpty()) {
    VORN_LOG(diagLogger(), vorn::Logger::DIAG, "SID: %s is not a valid sid", sid.toString().c_str());
    return std::string();
  }
  if (domainPart == domainSid) return joinedDomain;
  {
    vorn::Lock guard(domainInfoMutex);
    if (domainInfoList) {
      for (vorn::ADObject& entry : *domainInfoList) {
        if (entry.sid() == domainPart) return first(entry, "cn");
      }
    }
  }
  VORN_LOG(diagLogger(), vorn::Logger::DIAG,
           "SID: %s not found in domain info map, searching the GC for sidHistory and foreign security principals",
           sid.toString().c_str());
  try {
    if (gcBinding == nullptr) return std::string();
    const std::string escaped = sid.toEscapedString();
    const std::string filter = "(&(!(objectCategory=ForeignSecurityPrincipal))(|(objectSid=" + escaped +
                               ")(sidHistory=" + escaped + ")))";
    int cacheOps = SID_SEARCH_CACHE_OPS;
    vorn::ADObjectList found =
        gcBinding->search(filter, "", vorn::ObjectHelper::dnOnlyAttrs(), LDAP_SCOPE_SUBTREE, 0, &cacheOps, false, false);
    if (found.isNull() || found.empty()) return std::string();
    return vorn::DN::DNToDomain(found.begin()->dn());
  } catch (const std::exception& e) {
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "domainFromSID search failed: %s", e.what());
    return std::string();
  }
}

bool ADAgent::isMITRealm(const std::string& domain) {
  if (!started || domain.empty()) return false;
  const std::string upper = vorn::toUpper(domain);
  const vorn::SID mit(vorn::WELL_KNOWN_SID::MIT_REALM_SID);
  vorn::Lock guard(domainInfoMutex);
  if (domainInfoList) {
    for (vorn::ADObject& entry : *domainInfoList) {
      if (first(entry, "cn") == upper && entry.sid() == mit) return true;
    }
  }
  return false;
}

bool ADAgent::hasTrustDirection(const std::string& domain, bool def) {
  const std::string upper = vorn::toUpper(domain);
  vorn::Lock guard(domainInfoMutex);
  if (!domainInfoList || domainInfoList->empty() || domainInfoState == 2 || domain.empty()) return false;
  if (upper == joinedDomain) return false;
  for (vorn::ADObject& entry : *domainInfoList) {
    if (first(entry, "cn") != upper) continue;
    return entry.getInt("trustDirection", 0) == 2;
  }
  return def;
}

bool ADAgent::isOutBoundTrustSid(const vorn::SID& sid, bool def) {
  const std::string domain = domainFromSID(sid);
  if (!domain.empty()) return hasTrustDirection(domain, def);
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Unmapped SID %s", sid.toString().c_str());
  return def;
}

bool ADAgent::isOutBoundTrustUser(vorn::ADObject& user, bool def) {
  if (user.attributeExists("_FakeObject", true) && user["_FakeObject"].toBool())
    return hasTrustDirection(vorn::DN::DNToDomain(user.dn()), def);
  if (!isForeignEntry(user)) return false;
  const std::string parent = first(user, "_ParentLink");
  if (parent.empty()) {
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "user %s is foreign with no parentLink", user.dn().c_str());
    return false;
  }
  return isOutBoundTrustSid(vorn::SID(parent), def);
}

std::string ADAgent::setDomainSite(const std::string& domain, vorn::ADObject& entry, const std::string& label) {
  const std::string siteName = NetworkState::getPreferredSite(domain);
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Site for %s %s: %s", label.c_str(), domain.c_str(),
           siteName.c_str());
  if (!siteName.empty()) entry[SITE] = siteName;
  return siteName;
}

void ADAgent::updateKrb5ConfWithDomains() {
  if (!started) VORN_THROW(vorn::TryAgainException, 0, "start up not complete");
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Searching for domains for krb5.conf");
  std::list<std::pair<std::string, std::string>> domains;
  {
    vorn::Lock guard(domainInfoMutex);
    if (domainInfoList) {
      for (vorn::ADObject& entry : *domainInfoList) {
        const std::string cn = first(entry, "cn");
        const std::string siteName = first(entry, SITE);
        VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "krb5Conf: Domain: %s, Site:%s", cn.c_str(), siteName.c_str());
        // Only DNS names reach root's Kerberos configuration.
        if (!isDnsDomainName(cn) || (!siteName.empty() && !isDnsDomainName(siteName))) {
          VORN_LOG(infoLogger(), vorn::Logger::WARN, "Not handing domain %s site %s to krb5.conf: not a DNS name",
                   cn.c_str(), siteName.c_str());
          continue;
        }
        domains.emplace_back(cn, siteName);
      }
    }
  }
  vorn::AltUpnMap altUpn;
  {
    vorn::Lock guard(altUpnMutex);
    altUpn = altUpnMap;
  }
  updateKrb5Conf(joinedHostName(), joinedDomain, getDCBindingServer(), domains, &altUpn, nullptr);
}

// ---- the trust search of one domain

std::vector<vorn::ADObject> ADAgent::getDomainTrusts(const std::string& domain, const std::string& siteName,
                                                     const std::string& filter,
                                                     const std::vector<std::string>& attributes) {
  const int timeout = trustTimeout();
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Searching %s site:%s for trust objects", domain.c_str(),
           siteName.c_str());
  std::vector<const char*> names;
  for (const std::string& a : attributes) names.push_back(a.c_str());
  names.push_back(nullptr);
  auto searchOnce = [&](bool gc) {
    ADBinding binding(domain, ccacheName, krbContext.get(), gc, "", siteName, false, false);
    struct timeval limit = {timeout, 0};
    binding.setSearchTimeout(limit);
    vorn::ADObjectList found = binding.search(filter, "", names.data(), LDAP_SCOPE_SUBTREE, 0, false, false);
    std::vector<vorn::ADObject> out;
    if (!found.isNull()) out.assign(found.begin(), found.end());
    return out;
  };
  try {
    return searchOnce(true);
  } catch (const VORNException& e) {
    if (!vorn::isServerDownError(&e)) {
      VORN_LOG(infoLogger(), vorn::Logger::INFO, "%s trust object may be invalid: %s ", domain.c_str(), e.what());
      return std::vector<vorn::ADObject>();
    }
  }
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Can't contact domain %s GC, trying DC", domain.c_str());
  try {
    std::vector<vorn::ADObject> out = searchOnce(false);
    VORN_LOG(infoLogger(), vorn::Logger::INFO,
             "%s GC unavailable. Some forest and domain trust relationships may be unavailable", domain.c_str());
    return out;
  } catch (const VORNException& e) {
    if (vorn::isServerDownError(&e))
      VORN_LOG(infoLogger(), vorn::Logger::INFO,
               "%s unavailable. Some forest and domain trust relationships may be unavailable", domain.c_str());
    else
      VORN_LOG(infoLogger(), vorn::Logger::INFO, "%s trust object may be invalid: %s", domain.c_str(), e.what());
  }
  return std::vector<vorn::ADObject>();
}
