// The domain info map: one entry per reachable domain, its persistent copy
// in the "trusts" setting, its two dumps, the questions the agent asks of
// it, and the trust search of one domain.
//
// The trusts cache is one line of nine "|"-separated fields per entry. A
// field value that holds "|" or a line break would forge entries, so it is
// stored empty instead. Read back, an empty field keeps its column and sets
// nothing: dropped, it would move the later fields into the wrong
// attributes (an entry without NTLM name, which the update writes, would
// come back with "TRUE" or "FALSE" as its NTLM name and its site as its
// foreign flag, and be used). A line missing a required value, or whose SID
// does not parse (the "<NULL>" of an entry without SID), is a bad line, so
// that the update rediscovers: a parse error let out of the read would stop
// every update while the map is empty, as only a discovery rewrites the
// cache.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/findsrv.h"
#include "juvo/base/include/gcfromconfig.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/krb5conf.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_texts.h"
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

// FOREIGN and SITE are not read from the directory: the update sets them on the entries, and both
// are columns of the trusts cache.
const char* const FOREIGN = "_Foreign";
const char* const SITE = "_SITE";
const char* const FOREST_TRUST_INFO = "msDS-TrustForestTrustInfo";

// Cache operations of the GC search for a SID's owner: consult, store and
// no revalidation.
const int SID_SEARCH_CACHE_OPS = 0x7;
const int DEFAULT_TRUST_TIMEOUT = 5;

// The object is allocated once and kept for the life of the process, so a message logged while
// static objects are being destroyed still finds it.
const vorn::LoggerPtr& infoLogger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger(LOGGER_NAME);
  return kept->get();
}

const vorn::LoggerPtr& diagLogger() {
  static const vorn::LoggerPtr* const kept = new vorn::LoggerPtr(vorn::getDiagLogger(LOGGER_NAME));
  return *kept;
}

std::string first(vorn::ADObject& entry, const char* name) { return entry.getString(name, ""); }

// An absent attribute reads as 0. The trust rules build on that: a trust object without
// trustDirection counts as disabled, and one without trustAttributes has no flag set.
int intAttribute(vorn::ADObject& entry, const char* name) {
  return entry.attributeExists(name, true) ? entry[name].toInt() : 0;
}

// The name chkNtlmDomainNames settled on, or the one read back from the cache, is in nETBIOSName
// and wins. flatName is what the directory's trust object carries and serves until then.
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
  // An exception from the zone lookup ends as an empty text, so a dump loses its PREFIX ID line
  // and nothing else.
  try {
    vorn::ZoneHierarchy* zones = vorn::ZoneHierarchy::getInstance();
    vorn::ExtSchema* schema = zones->getSchema(1, nullptr);
    int id = 0;
    if (schema != nullptr && schema->getDomainPrefixId(entry.sid(), first(entry, "cn"), id))
      return std::to_string(id);
    // Reached when the schema is missing or does not know the domain. The lookup through the zones
    // goes by name and is tried just for a hierarchical setup.
    if (zones->isHierarchical()) return zones->getDomainIdFromZones(first(entry, "cn"));
  } catch (const std::exception& e) {
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "No prefix id for %s: %s", first(entry, "cn").c_str(), e.what());
  }
  return std::string();
}

// The lines of one entry; width is the label column ("= " follows it).
std::string formatEntry(vorn::ADObject& entry, size_t width) {
  // Each line starts with its own line break, so the entry's DN stays first and no break trails at
  // the end. With width 33, "    CN" (6 characters) is padded by 27 spaces before the "= "; a
  // label longer than the width is not cut.
  auto line = [width](const char* label, const std::string& value) {
    std::string text = "    ";
    text += label;
    if (text.size() < width) text.append(width - text.size(), ' ');
    return "\n" + text + "= " + value;
  };
  auto intOf = [&entry](const char* name) { return intAttribute(entry, name); };
  // "0x", at most eight hex digits of a 32-bit value and the terminator take 11 bytes, so 16 are
  // enough.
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
  // The default of 5 seconds applies when the property is empty. Otherwise the leading digits
  // count as whole seconds, so "12" and "12s" both give 12.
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

}  // namespace

void ADAgent::registerGCLocator() { registerGCConfigurationLocator(&locateGCWithMachineCache); }

// ---- the map, the trusts cache and the dumps

std::string ADAgent::entryDomainName(vorn::ADObject& entry) {
  // The head of a domain is named by the DC parts of its DN, a trust object by its cn. Names are
  // compared exactly throughout the list checks, so a caller that looks for one must pass it in
  // this form, upper-cased for a trust object.
  if (entry.category() == AD_DOMAIN_DNS_CATEGORY) return vorn::DN::DNToDomain(entry.dn());
  return vorn::toUpper(first(entry, "cn"));
}

// The columns must stay in the order of the names table in parseTrustsCache: a change to one needs
// the same change in the other. The foreign flag is always written out as TRUE or FALSE, even for
// an entry that has no such attribute.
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

// True needs at least one entry and no bad line. On false the list still holds the good entries:
// with three lines of which one is bad, two entries are added and the result is false. A caller
// must not take a filled list for a successful read.
bool parseTrustsCache(const std::string& text, std::list<vorn::ADObject>& list) {
  std::list<std::string> lines;
  vorn::tokenize(text, "\n", lines);
  int bad = 0;
  for (const std::string& line : lines) {
    std::vector<std::string> fields;
    vorn::splitKeepEmpty("|", line, fields);
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "cached trust list \"%s\", split into %d items", line.c_str(),
             static_cast<int>(fields.size()));
    // Eight fields are a line without the site column. The upper bound also keeps the index into
    // the nine names below within the table.
    bool good = fields.size() == 8 || fields.size() == 9;
    if (good) {
      vorn::ADObject entry;
      entry.setAcquired(time(nullptr));
      // The null pointer marks the third column, the SID, which goes through setSID instead of
      // being stored as a plain attribute.
      static const char* const names[] = {"_dn", "cn", nullptr, "trustAttributes", "trustDirection",
                                          "trustType", "nETBIOSName", FOREIGN, SITE};
      try {
        // Set first so that the attribute exists even when the line has eight fields or an empty
        // site.
        entry[SITE] = "";
        for (size_t i = 0; i < fields.size(); ++i) {
          if (fields[i].empty()) continue;
          if (names[i] == nullptr)
            entry.setSID(fields[i]);
          else
            entry[names[i]] = fields[i];
        }
        // DN, name, SID and NTLM name are required. The trust numbers and the foreign flag may be
        // missing: the helpers above then read 0 and "not foreign".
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
  // Leaving early saves more than the output: formatEntry asks the zones for a prefix id for each
  // entry. The callers here hold domainInfoMutex while they pass the map in, and this function
  // takes no lock of its own.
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

// Takes no lock. Holding the shared pointer is not enough for the live map: a finished discovery
// swaps in a new list, but the local-domain mode and the cache read change the list in place, so
// domainInfoMutex must be held for it.
std::string ADAgent::formatDomainList(const std::string& heading,
                                      const boost::shared_ptr<std::list<vorn::ADObject>>& list) {
  std::string out = heading;
  if (!list) return out;
  for (vorn::ADObject& entry : *list) out += "\n" + formatEntry(entry, 32);
  return out;
}

// ---- the questions

bool ADAgent::isKnownDomain(const std::string& domain, bool checkBlocked) {
  // With checkBlocked a blocked name is an exception, not a false. Without it, a blocked name can
  // still be known through the map, since the block is tested again just before the DNS query.
  if (checkBlocked && NetworkState::isDomainBlocked(domain))
    VORN_THROW(BaseException, vorn::BASE_NAME_BLOCKED, "domain name is blocked: %s", domain.c_str());
  // Until the agent has started there is no map to judge by, so every name passes, the empty one
  // included. That is why this test stands before the one for an empty name.
  if (!started) return true;
  if (domain.empty()) return false;
  const std::string upper = vorn::toUpper(domain);
  {
    // The lock ends with this block, so a slow DNS query does not hold up the other users of the
    // map.
    vorn::Lock guard(domainInfoMutex);
    if (domainInfoList) {
      for (vorn::ADObject& entry : *domainInfoList) {
        if (first(entry, "cn") == upper) return true;
      }
    }
  }
  return isDNSKnownDomain(domain);
}

// A domain counts as known when DNS lists Kerberos servers for it: for "corp.example" the query is
// "_kerberos._tcp.corp.example". A blocked domain is refused without a query, and a lookup that
// throws counts as no answer.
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

// The result has three values: 0 for a domain of the local forest, 1 for a foreign one, 2 when the
// name is empty or not in the map. It must not be used as a boolean, as 2 would read as foreign.
// The joined domain is answered without the map.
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

// Goes from the cheapest source to the dearest: well-known SIDs, the agent's own domain, the map,
// then a search of the global catalog. For S-1-5-21-1-2-3-1104 the domain part S-1-5-21-1-2-3 is
// what gets compared. An empty result means that no domain was found, for whatever reason, failed
// searches included.
std::string ADAgent::domainFromSID(const vorn::SID& sid) {
  if (sid.isWellKnown()) return joinedDomain;
  const vorn::SID domainPart = sid.domainSID();
  if (domainPart.isEmpty()) {
    VORN_LOG(diagLogger(), vorn::Logger::DIAG, "SID: %s is not a valid sid", sid.toString().c_str());
    return std::string();
  }
  if (domainPart == domainSid) return joinedDomain;
  {
    // Released before the search below, which may wait on the network.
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
    // A foreign security principal carries the SID of an account from elsewhere, so its DN would
    // name the domain that refers to the account and not the owner; it is excluded. The sidHistory
    // half finds an account that was moved and still owns its old SID; the result is then the
    // domain it lives in now.
    const std::string filter = "(&(!(objectCategory=ForeignSecurityPrincipal))(|(objectSid=" + escaped +
                               ")(sidHistory=" + escaped + ")))";
    int cacheOps = SID_SEARCH_CACHE_OPS;
    vorn::ADObjectList found = gcBinding->search(filter, "", vorn::ObjectHelper::dnOnlyAttrs(), LDAP_SCOPE_SUBTREE, 0,
                                                 &cacheOps, false, false);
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
  // The update gives each trust of type 3 this fixed SID, so the SID is the mark of a realm here.
  // Several entries may carry it, hence the comparison of both name and SID.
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
  // State 2 means that the last update met no outbound trust, so the scan can be left out. Note
  // that an empty map gives false and not def: the default is kept for a filled map that lacks the
  // domain.
  if (!domainInfoList || domainInfoList->empty() || domainInfoState == 2 || domain.empty()) return false;
  if (upper == joinedDomain) return false;
  for (vorn::ADObject& entry : *domainInfoList) {
    if (first(entry, "cn") != upper) continue;
    // Only a purely outbound trust counts. A two-way trust (3) and an inbound one (1) both give
    // false.
    return entry.getInt("trustDirection", 0) == 2;
  }
  return def;
}

// The default is returned when the SID leads to no domain, and handed on for a domain that the map
// does not list.
bool ADAgent::isOutBoundTrustSid(const vorn::SID& sid, bool def) {
  const std::string domain = domainFromSID(sid);
  if (!domain.empty()) return hasTrustDirection(domain, def);
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Unmapped SID %s", sid.toString().c_str());
  return def;
}

// A fake object is judged by the domain in its DN alone. A real user must carry the foreign flag
// first, and its domain is then found through the SID in _ParentLink, as the DN is not consulted
// for it.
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
  // An unknown site leaves the entry as it is, so a site inherited from the trust that led to this
  // domain is kept.
  if (!siteName.empty()) entry[SITE] = siteName;
  return siteName;
}

void ADAgent::updateKrb5ConfWithDomains() {
  if (!started) VORN_THROW(vorn::TryAgainException, 0, "start up not complete");
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Searching for domains for krb5.conf");
  // Domains and alternative UPNs are copied out under their own mutexes, one after the other and
  // never both at once. The rewrite of the configuration then runs on the copies with no lock
  // held.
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

namespace {

// Searches the domain's GC, its DC when the GC cannot be reached, for the
// trust objects and domain heads with the agent's machine cache ccache and
// Kerberos context; false (logged) when neither answers.
bool searchDomainTrusts(const std::string& ccache, KerberosContext* context, const std::string& domain,
                        const std::string& siteName, const std::string& filter, const char** attributes,
                        std::vector<vorn::ADObject>& out) {
  const int timeout = trustTimeout();
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Searching %s site:%s for trust objects", domain.c_str(),
           siteName.c_str());
  // Each attempt gets a binding of its own, as the choice between GC and DC is made when it is
  // built. The output is replaced after the search has returned, so a search that throws leaves it
  // untouched.
  auto searchOnce = [&](bool gc) {
    ADBinding binding(domain, ccache, context, gc, "", siteName, false, false);
    struct timeval limit = {timeout, 0};
    binding.setSearchTimeout(limit);
    vorn::ADObjectList found = binding.search(filter, "", attributes, LDAP_SCOPE_SUBTREE, 0, false, false);
    out.clear();
    if (!found.isNull()) out.assign(found.begin(), found.end());
  };
  try {
    searchOnce(true);
    return true;
  } catch (const VORNException& e) {
    // Only an unreachable server is worth the second attempt. Any other error points at the trust
    // itself and ends the search.
    if (!vorn::isServerDownError(&e)) {
      VORN_LOG(infoLogger(), vorn::Logger::INFO, "%s trust object may be invalid: %s ", domain.c_str(), e.what());
      return false;
    }
  }
  // A DC that is not a global catalog holds the objects of its own domain and not of the whole
  // forest. The result may thus be shorter than the GC's, yet it counts as success.
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Can't contact domain %s GC, trying DC", domain.c_str());
  try {
    searchOnce(false);
    VORN_LOG(infoLogger(), vorn::Logger::INFO,
             "%s GC unavailable. Some forest and domain trust relationships may be unavailable", domain.c_str());
    return true;
  } catch (const VORNException& e) {
    if (vorn::isServerDownError(&e))
      VORN_LOG(infoLogger(), vorn::Logger::INFO,
               "%s unavailable. Some forest and domain trust relationships may be unavailable", domain.c_str());
    else
      VORN_LOG(infoLogger(), vorn::Logger::INFO, "%s trust object may be invalid: %s", domain.c_str(), e.what());
  }
  return false;
}

}  // namespace

std::vector<vorn::ADObject> ADAgent::getDomainTrusts(const std::string& domain, const std::string& siteName,
                                                     const std::string& filter,
                                                     const std::vector<std::string>& attributes) {
  // The array points into the caller's strings and ends with the null pointer the search needs, so
  // attributes must stay unchanged until the search is done.
  std::vector<const char*> names;
  for (const std::string& a : attributes) names.push_back(a.c_str());
  names.push_back(nullptr);
  std::vector<vorn::ADObject> out;
  // A failed search and a domain without trusts both give an empty vector; the difference shows in
  // the log alone.
  if (!searchDomainTrusts(ccacheName, krbContext.get(), domain, siteName, filter, names.data(), out)) out.clear();
  return out;
}

// ---- trust rules and NTLM names

namespace {

const char* const TRUST_FILTER = "(|(objectCategory=trustedDomain)(objectCategory=DomainDNS))";
const char* TRUST_ATTRIBUTES[] = {"objectCategory", "cn",        "securityIdentifier", "trustAttributes",
                                  "trustDirection", FOREST_TRUST_INFO, "trustType",    "flatName",
                                  nullptr};
// Cache operations of the forest search and of the trust object reads.
const int TRUST_CACHE_OPS = 0x7;

// Bits of trustAttributes, tested one by one because a value can combine them: 0xC is a forest
// trust (0x8) that is also quarantined (0x4). A value of 0 has none of them and is handled as a
// case of its own by the update.
const int TRUST_WITHIN_FOREST = 0x20;
const int TRUST_FOREST_TRANSITIVE = 0x8;
const int TRUST_QUARANTINED = 0x4;

}  // namespace

// True means that the map is settled and the caller has nothing left to do. The map then holds a
// single entry, the machine's own domain, built from stored settings. The trusts cache is not
// written in this mode.
bool ADAgent::trustLocalDomainOnly() {
  if (!vorn::Props()->getBool(vorn::PN::TRUST_SEARCH_LOCAL, false)) return false;
  VORN_LOG(infoLogger(), vorn::Logger::INFO, "morvex.conf set to disable domain trust discovery  (%s = true)",
           vorn::PN::TRUST_SEARCH_LOCAL.c_str());
  const std::string domain = vorn::loadSettingWithDefault(SETTING_DOMAIN_NAME, "");
  const std::string hostSid = vorn::loadSettingWithDefault(SETTING_HOSTSID, "");
  vorn::SID localSid;
  try {
    // The host's SID without its last part is the SID of its domain. A setting that does not parse
    // costs the entry its SID, not the whole map.
    if (!hostSid.empty()) localSid = vorn::SID(hostSid).domainSID();
  } catch (const VORNException& e) {
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "No domain SID from hostsid %s: %s", hostSid.c_str(), e.what());
  }
  // Must come before getNtlmName below, as it fills the NTLM map that is asked there.
  addDomainListToForestNTLMMap(domain, nullptr);
  std::string ntlm;
  try {
    if (ntlmDomainMap != nullptr) ntlm = ntlmDomainMap->getNtlmName(domain);
  } catch (const VORNException&) {
    ntlm.clear();
  }
  vorn::ADObject entry;
  entry.setAcquired(::time(nullptr));
  entry["_dn"] = vorn::DN::domainToDN(domain);
  entry["cn"] = domain;
  if (!localSid.isEmpty()) entry.setSID(localSid.toString());
  // The same three values that the update gives to the head of a domain: within the forest,
  // two-way (3), type 2.
  entry["trustAttributes"] = TRUST_WITHIN_FOREST;
  entry["trustDirection"] = 3;
  entry["trustType"] = 2;
  entry["nETBIOSName"] = ntlm;
  entry["flatName"] = ntlm;
  entry[FOREIGN] = "FALSE";
  // Taken this late so that the directory search above runs without it. Entry list and state
  // change under the same lock, so a reader does not see one without the other.
  vorn::Lock guard(domainInfoMutex);
  if (!domainInfoList) domainInfoList = boost::make_shared<std::list<vorn::ADObject>>();
  domainInfoList->clear();
  domainInfoList->push_back(entry);
  domainInfoState = 2;
  DumpDomainList("Did not search for trusted domains", "", domainInfoList);
  return true;
}

// True means leave the trust out. The list is the set of entries the trust was found with: the map
// under construction for the local forest, or the answer of the remote domain. The tests run from
// cheap to costly, with a possible DNS query last.
bool ADAgent::skipDomainOrTrust(const std::string& name, vorn::ADObject& trust, std::list<vorn::ADObject>& list) {
  if (trust.isNull()) {
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Skipping TDO %s: Trust object is empty", name.c_str());
    return true;
  }
  if (intAttribute(trust, "trustDirection") == 0) {
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Skipping TDO %s: Trust is disabled", name.c_str());
    return true;
  }
  const int attributes = intAttribute(trust, "trustAttributes");
  // Inside a forest, a domain is usually present twice: as its own head and as the trust object of
  // a neighbour. The head is preferred, so the trust object stays just when no head is in the
  // list.
  if (attributes & TRUST_WITHIN_FOREST) {
    if (isInDomainList(name, list, true)) {
      VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Skipping TDO %s: Within forest bit set and domainDNS exists",
               name.c_str());
      return true;
    }
  } else if (!(attributes & TRUST_FOREST_TRANSITIVE)) {
    // A trust with neither bit is external and not transitive: it serves the domain that holds it
    // and no other. The DN tells the holder, so "CN=partner,CN=System,DC=corp,DC=example" is kept
    // only by a machine joined to corp.example.
    if (vorn::DN::DNToDomain(trust.dn()) != joinedDomain) {
      VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Skipping External forest trust TDO %s: %s", name.c_str(),
               sidText(trust).c_str());
      return true;
    }
  }
  const int type = intAttribute(trust, "trustType");
  if (type != 2 && type != 3) {
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Skipping TDO %s (%s) because of an unsupported trust type: %d",
             name.c_str(), sidText(trust).c_str(), type);
    return true;
  }
  // The last test may go out to DNS, so it comes after the attribute tests. A listed NTLM domain
  // is accepted without that query.
  return !(inNtlmAuthList(name) || isDNSKnownDomain(name));
}

bool ADAgent::isInDomainList(const std::string& name, std::list<vorn::ADObject>& list, bool domainDnsOnly) {
  for (vorn::ADObject& entry : list) {
    // A trust object that is itself in the list would find its own entry; restricting the search
    // to domain heads lets the caller ask whether another, better entry exists.
    if (domainDnsOnly && entry.category() != AD_DOMAIN_DNS_CATEGORY) continue;
    if (entryDomainName(entry) == name) return true;
  }
  return false;
}

// An entry in the list always matches itself once, so the second match is what makes a duplicate.
bool ADAgent::isDuplicateEntry(const std::string& name, std::list<vorn::ADObject>& list) {
  int seen = 0;
  for (vorn::ADObject& entry : list) {
    if (entryDomainName(entry) == name && ++seen == 2) return true;
  }
  return false;
}

// The entry leaves the list as it is handed over, so a held-back trust cannot be added from there
// twice. For an unknown name the result is a new object that carries the acquisition time and
// nothing more.
vorn::ADObject ADAgent::takeFromDomainList(const std::string& name, std::list<vorn::ADObject>& list) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (entryDomainName(*it) != name) continue;
    vorn::ADObject found = *it;
    list.erase(it);
    return found;
  }
  vorn::ADObject fresh;
  fresh.setAcquired(::time(nullptr));
  return fresh;
}

void ADAgent::addDomainListToForestNTLMMap(const std::string& domain, Binding* binding) {
  if (domain.empty()) return;
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "addDomainListToForestNTLMMap for Domain %s.", domain.c_str());
  // For "corp.example" the base is "CN=Partitions,CN=Configuration,DC=corp,DC=example". The
  // crossRef objects there pair the domains of a forest with their NetBIOS names, and the filter
  // drops the partitions that have none.
  const std::string base = "CN=Partitions,CN=Configuration," + vorn::DN::domainToDN(domain);
  const char* const filter = "(&(objectCategory=crossRef)(nETBIOSName=*))";
  const char* attributes[] = {"cn", "nETBIOSName", "nCName", nullptr};
  vorn::ADObjectList found(false);
  // Another forest has its own configuration partition, so its names need a binding to that
  // forest. Without one the agent's own DC is asked.
  if (binding != nullptr) {
    found = binding->search(filter, base, attributes, LDAP_SCOPE_SUBTREE, 0, false, false);
  } else if (dcBinding != nullptr) {
    int cacheOps = TRUST_CACHE_OPS;
    found = dcBinding->search(filter, base, attributes, LDAP_SCOPE_SUBTREE, 0, &cacheOps, false, false);
  }
  if (found.isNull() || ntlmDomainMap == nullptr) return;
  std::list<vorn::ADObject> objects(found.begin(), found.end());
  ntlmDomainMap->addDomainObjects(objects, false);
}

// Looks for each name in three places: the entry itself, the NTLM map, then flatName of the trust
// object read by its DN. Names found in the first or the last are fed back to the map, so that its
// later lookups agree with the entries.
void ADAgent::chkNtlmDomainNames(std::list<vorn::ADObject>& list, const char** attributes) {
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Discovered Domains (count=%d)...", static_cast<int>(list.size()));
  for (vorn::ADObject& entry : list) {
    const std::string domain = first(entry, "cn");
    std::string ntlm = ntlmNameOf(entry);
    if (!ntlm.empty()) {
      VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Adding %s : %s to NTLM Domain map", domain.c_str(), ntlm.c_str());
      if (ntlmDomainMap != nullptr) ntlmDomainMap->addMap(domain, ntlm);
    } else {
      VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Checking domain map file or auto discovered domain map for %s",
               domain.c_str());
      if (ntlmDomainMap != nullptr) ntlm = ntlmDomainMap->getNtlmName(domain);
    }
    if (ntlm.empty()) {
      VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Checking AD trust info for %s", domain.c_str());
      try {
        int cacheOps = TRUST_CACHE_OPS;
        vorn::ADObject trust = find(entry.dn(), attributes, &cacheOps);
        // A cached "not there" comes back as an object with _negativeResponse and must not be
        // taken for a trust without a name.
        if (!trust.isNull() && !trust.attributeExists("_negativeResponse")) {
          ntlm = first(trust, "flatName");
          if (!ntlm.empty() && ntlmDomainMap != nullptr) ntlmDomainMap->addMap(domain, ntlm);
        }
      } catch (const VORNException&) {
        VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Can't find trust info for %s", domain.c_str());
      }
    }
    if (ntlm.empty()) {
      VORN_LOG(infoLogger(), vorn::Logger::INFO,
               "Unable to discover NTLM domain name for %s.Please add it to the domain.conf mapping file",
               domain.c_str());
      // The entry stays in the list and can be used. Its cache line will lack a required value,
      // though, so the next read of the cache leads to a new discovery.
      continue;
    }
    entry["nETBIOSName"] = ntlm;
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "%s : %s", domain.c_str(), ntlm.c_str());
  }
}

// ---- trust discovery

namespace {

// One update's working state.
struct Discovery {
  // The new map is built here, apart from the live one, and is published by swapping the pointer.
  // An update that throws simply drops it.
  boost::shared_ptr<std::list<vorn::ADObject>> found = boost::make_shared<std::list<vorn::ADObject>>();
  // Outbound trusts set aside until the zones show a user from them. What is still here at the end
  // is dropped.
  std::list<vorn::ADObject> heldBack;
  // Domains found through the zones, kept out of the list until the scan is over.
  std::list<vorn::ADObject> additions;
  // Domains or scans that gave no full answer. The count decides at the end whether the new list
  // may replace the old one.
  int failures = 0;
  // Becomes domainInfoState: 1 when an outbound trust was met, 2 when not.
  bool outboundSeen = false;
  // Set when an outbound trust may hide domains that cannot be listed from this side.
  bool zoneScan = false;
};

// Both sides are upper-cased, so the setting may spell the domains in any case.
bool forcedOutbound(const std::string& name) {
  vorn::ValueListPtr forced = vorn::Props()->getValueList(vorn::PN::KELVARD_1WAY_XFOREST_TRUST_FORCE, "");
  if (!forced) return false;
  for (const std::string& entry : *forced) {
    if (vorn::toUpper(entry) == vorn::toUpper(name)) return true;
  }
  return false;
}

}  // namespace

// True means a full answer: a discovery without failures, or the local-domain mode. False means
// usable but not final: the map came from the cache, or was discovered with gaps.
// TryAgainException means that the discovery gave nothing to publish. The update mutex is held
// throughout and taken before the map mutex, which is held just for short steps, so readers work
// with the old map meanwhile.
bool ADAgent::updateDomainInfoMap() {
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "start updateDomainInfoMap");
  vorn::Lock update(domainInfoUpdateMutex);
  if (trustLocalDomainOnly()) return true;
  bool altUpnEmpty;
  {
    vorn::Lock guard(altUpnMutex);
    altUpnEmpty = altUpnMap.empty();
  }
  if (altUpnEmpty) loadAltUPNFromFile();
  bool fromCache = false;
  {
    vorn::Lock guard(domainInfoMutex);
    if (!domainInfoList) domainInfoList = boost::make_shared<std::list<vorn::ADObject>>();
    // The cache is used for an empty map only, which is the case at start. If a line is bad, the
    // good entries stay in the live map and the discovery below goes on to replace them.
    if (domainInfoList->empty() && ReadTrustsCache(*domainInfoList)) {
      if (ntlmDomainMap != nullptr) ntlmDomainMap->addDomainObjects(*domainInfoList, true);
      fromCache = true;
    }
  }
  if (fromCache) {
    // The directory read runs without the map mutex.
    updateAltUPN4LocalForest();
    vorn::Lock guard(domainInfoMutex);
    DumpDomainList("Using domainInfoMap from cache", "", domainInfoList);
    return false;
  }
  // Stands after the cache read, so a disconnected machine still gets the map of its last
  // discovery.
  if (!isConnected())
    VORN_THROW(vorn::TryAgainException, 0,
               "Skipping trusted domains update because the system is in disconnected mode");
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Getting NTLM to AD Domain map within our forest ...");
  addDomainListToForestNTLMMap(forestName, nullptr);

  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Refreshing domain info map");
  Discovery run;
  int cacheOps = TRUST_CACHE_OPS;
  vorn::ADObjectList forest = searchGCorDC(TRUST_FILTER, "", TRUST_ATTRIBUTES, TRUST_ATTRIBUTES, &cacheOps);
  if (!forest.isNull()) run.found->assign(forest.begin(), forest.end());
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "searchGCorDC returns %d objects", static_cast<int>(run.found->size()));

  const bool trustEnabled = vorn::Props()->getBool(vorn::PN::TRUST_SEARCH_ENABLED, true);
  const bool skipInbound = vorn::Props()->getBool(vorn::PN::SKIP_INBOUND_TRUSTS, false);
  const bool skipUnusedOutbound = vorn::Props()->getBool(vorn::PN::SKIP_UNUSED_OUTBOUND_TRUSTS, false);
  const std::string upperForest = vorn::toUpper(forestName);
  std::list<vorn::ADObject>& list = *run.found;
  // The list grows while it is walked: domains found behind a trust are appended and get their
  // turn later, so trusts of trusts are followed as well. Appending to a std::list leaves the
  // iterator valid. Each path through the body must either erase the entry or step on, or the loop
  // would not end.
  for (auto it = list.begin(); it != list.end();) {
    // Asked in each round, as one round may spend several timeouts on the network. The exception
    // leaves live map and cache as they were.
    if (!isConnected())
      VORN_THROW(vorn::TryAgainException, 0,
                 "Stopping trusted domains update because the system is in disconnected mode");
    if (isShuttingDown())
      VORN_THROW(vorn::TryAgainException, 0, "Stopping trusted domain update because system is shutting down");
    vorn::ADObject entry = *it;
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Category=%s name=%s sid=%s", entry.category().c_str(),
             first(entry, "_dn").c_str(), sidText(entry).c_str());
    const std::string name = entryDomainName(entry);
    if (NetworkState::isDomainBlocked(name)) {
      VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Skipping (morvex.conf) excluded domain trust %s", name.c_str());
      it = list.erase(it);
      continue;
    }
    entry["cn"] = name;
    // The head of a domain has no trust attributes of its own, so it gets those of a two-way trust
    // within the forest. The rules and searches below are for trust objects.
    if (entry.category() == AD_DOMAIN_DNS_CATEGORY) {
      setDomainSite(name, entry, "DomainDNS");
      entry["trustDirection"] = 3;
      entry["trustAttributes"] = TRUST_WITHIN_FOREST;
      entry["trustType"] = 2;
      ++it;
      continue;
    }
    // The last argument must be true: the trust object is in this list too and would otherwise be
    // removed as a duplicate of itself.
    if (isInDomainList(name, list, true)) {
      VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Removing duplicate of a forest domain from list %s", name.c_str());
      it = list.erase(it);
      continue;
    }
    // Every rule from here on reads these bits, and a missing attribute would read as 0, an
    // external trust. The object is therefore fetched whole by its DN, and dropped when that
    // fails.
    if (!entry.attributeExists("trustAttributes")) {
      vorn::ADObject whole(static_cast<vorn::ADObjectImpl*>(nullptr));
      try {
        int ops = TRUST_CACHE_OPS;
        whole = find(entry.dn(), TRUST_ATTRIBUTES, &ops);
      } catch (const VORNException&) {
        whole = vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
      }
      if (whole.isNull()) {
        VORN_LOG(infoLogger(), vorn::Logger::INFO, "Can't find trust information for %s", name.c_str());
        it = list.erase(it);
        continue;
      }
      whole["cn"] = name;
      *it = whole;
      entry = whole;
    }
    if (skipDomainOrTrust(name, entry, list)) {
      it = list.erase(it);
      continue;
    }
    // Domain heads have passed above already, so with the trust search disabled the map is left
    // with the domains of the forest.
    if (!trustEnabled) {
      VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Trust search disabled.  No transitive trust info retrieved for %s",
               name.c_str());
      it = list.erase(it);
      continue;
    }
    const int type = intAttribute(entry, "trustType");
    const int attributes = intAttribute(entry, "trustAttributes");
    // Read before the MIT case changes the entry's trustDirection: the branches below go by the
    // direction the directory gave.
    const int direction = intAttribute(entry, "trustDirection");
    if (type == 3) {
      // A realm has no domain SID. The fixed one identifies it to isMITRealm and gives its cache
      // line the SID that a good line needs.
      entry.setSID(vorn::WELL_KNOWN_SID::MIT_REALM_SID);
      entry["trustDirection"] = 2;
      setDomainSite(name, entry, "MIT domain");
    }
    const bool forced = forcedOutbound(name);
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "domain %s is forced out bound trust: %s", name.c_str(),
             forced ? "true" : "false");
    if (direction == 1 && skipInbound) {
      VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Skip probing inbound trusts %s", name.c_str());
      it = list.erase(it);
      continue;
    }
    // Direction 2 always comes in here, direction 3 only when the domain is forced, direction 1
    // never. A forced two-way trust is stored with direction 2 and, like the others here, not
    // searched from this side.
    if (direction != 1 && (forced || direction != 3)) {
      // With an external, quarantined or forest trust, domains behind it may have users in the
      // zones without being listed here, so the zones are asked later.
      if ((attributes == 0 || (attributes & (TRUST_QUARANTINED | TRUST_FOREST_TRANSITIVE))) && name != joinedDomain)
        run.zoneScan = true;
      entry[FOREIGN] = "TRUE";
      if (forced) entry["trustDirection"] = 2;
      run.outboundSeen = true;
      // A held-back trust returns to the list only if the zone scan names its domain. Its site is
      // set then, not now.
      if (skipUnusedOutbound) {
        VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Outbound trust will be included if it has zoned users: %s",
                 name.c_str());
        run.heldBack.push_back(entry);
        it = list.erase(it);
      } else {
        setDomainSite(name, entry, "outbound trust");
        ++it;
      }
      continue;
    }
    const std::string siteName = setDomainSite(name, entry, "inbound or two-way trust");
    // A trust that is neither forest-wide nor within the forest leads to one domain, so the entry
    // is kept without a search. It counts as foreign when it has no flag at all or is quarantined,
    // unless it names the joined domain.
    if (!(attributes & (TRUST_FOREST_TRANSITIVE | TRUST_WITHIN_FOREST))) {
      if ((attributes == 0 || (attributes & TRUST_QUARANTINED)) && name != joinedDomain) entry[FOREIGN] = "TRUE";
      ++it;
      continue;
    }
    // Follow the trust into the trusted domain.
    const bool forestTrust = (attributes & TRUST_FOREST_TRANSITIVE) != 0;
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Checking remote %s %s, %s trust, type: %d",
             (attributes & TRUST_WITHIN_FOREST) ? "domain" : "forest", name.c_str(),
             direction == 3 ? "two-way" : "inbound", type);
    std::vector<vorn::ADObject> results;
    // A domain that does not answer is dropped and counted. The shorter list is then weighed
    // against the live one at the end.
    if (!searchDomainTrusts(ccacheName, krbContext.get(), name, siteName, TRUST_FILTER, TRUST_ATTRIBUTES, results)) {
      it = list.erase(it);
      ++run.failures;
      continue;
    }
    if (forestTrust) entry[FOREIGN] = "TRUE";
    std::list<vorn::ADObject> resultList(results.begin(), results.end());
    for (vorn::ADObject& result : resultList) {
      const std::string remote = entryDomainName(result);
      // Domain heads pass without the trust rules. For trust objects the rules look at the remote
      // answer itself, so a head found in the same answer replaces its trust object.
      if (result.category() != AD_DOMAIN_DNS_CATEGORY && skipDomainOrTrust(remote, result, resultList)) continue;
      // Entries of either kind count here. Besides avoiding duplicates, this stops two forests
      // that trust each other from adding one another without end.
      if (isInDomainList(remote, list, false)) continue;
      // The site used to reach the trusted domain serves its neighbours too, until their own turn
      // finds a preferred one.
      if (!siteName.empty()) result[SITE] = siteName;
      result["cn"] = remote;
      VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Adding new domain to list %s", remote.c_str());
      list.push_back(result);
      if (forestTrust && name != upperForest) {
        result[FOREIGN] = "TRUE";
        result["trustDirection"] = direction;
        result["trustType"] = type;
      }
    }
    // The NTLM names of the agent's own forest were loaded before the loop; each other forest has
    // to be asked for its own. The names live in the configuration partition, so a DC is used
    // here, not the GC. A failure is counted but keeps the domain in the list.
    if (forestTrust && name != upperForest) {
      VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Searching for NTLM Domain Names within forest %s", name.c_str());
      try {
        ADBinding binding(name, ccacheName, krbContext.get(), false, "", siteName, false, false);
        struct timeval limit = {
            static_cast<time_t>(vorn::Props()->getTime(vorn::PN::TRUST_SEARCH_TIMEOUT, 's', DEFAULT_TRUST_TIMEOUT)), 0};
        binding.setSearchTimeout(limit);
        addDomainListToForestNTLMMap(name, &binding);
      } catch (const VORNException& e) {
        VORN_LOG(infoLogger(), vorn::Logger::WARN, "Failed to get NTLM names for domain %s: %s", name.c_str(),
                 e.what());
        ++run.failures;
      }
    }
    ++it;
  }

  vorn::ZoneHierarchy* zones = vorn::ZoneHierarchy::getInstance();
  // Worth its cost only if an outbound trust asked for it. Each schema depth is then searched for
  // the domains of foreign users, and a domain is taken when the list lacks it and DNS knows it.
  if (run.zoneScan && trustEnabled && zones->getSchemaDepth(nullptr) >= 0) {
    try {
      const int deepest = zones->getSchemaDepth(nullptr);
      for (int depth = 0; depth <= deepest; ++depth) {
        vorn::ExtSchema* schema = zones->getSchema(static_cast<unsigned>(depth), dcBinding);
        if (schema == nullptr) continue;
        std::set<std::string> domains;
        schema->getDomainsOfForeignUsers(domains);
        for (const std::string& d : domains) {
          const std::string upper = vorn::toUpper(d);
          if (isInDomainList(upper, list, false)) {
            VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Foreign domain already in the list: %s", upper.c_str());
          } else if (isDNSKnownDomain(upper)) {
            vorn::ADObject held = takeFromDomainList(upper, run.heldBack);
            if (held.isNull()) {
              // No trust object stands behind this domain, so the entry is given a DN of its own,
              // for "corp.example" "CN=outboundTrust,DC=corp,DC=example", and a GUID tied to that
              // DN. Its cn is upper-cased, as the lookups expect.
              const std::string dn = "CN=outboundTrust," + vorn::DN::domainToDN(d);
              held["_dn"] = dn;
              held["cn"] = upper;
              held["trustDirection"] = 2;
              held["trustAttributes"] = TRUST_FOREST_TRANSITIVE;
              held[FOREIGN] = "TRUE";
              held.setGuid(vorn::MarkerObjectHelper::getInstance()->getMarkerGuid(dn, true));
            }
            setDomainSite(upper, held, "outbound trust (with zoned users)");
            run.additions.push_back(held);
          } else {
            VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Foreign domain not in DNS: %s", upper.c_str());
          }
        }
      }
    } catch (const std::exception&) {
      // Domains gathered before the error are still added below; the failure count keeps the
      // result from passing as complete.
      VORN_LOG(infoLogger(), vorn::Logger::WARN, "Problem loading outbound child trust domains");
      ++run.failures;
    }
  }
  // Joined before the two steps below, so that the added domains get NTLM names and are checked
  // for duplicates too.
  list.splice(list.end(), run.additions);
  chkNtlmDomainNames(list, TRUST_ATTRIBUTES);
  for (auto it = list.begin(); it != list.end();) {
    const std::string name = entryDomainName(*it);
    // The earlier entry goes and the last one stays: of three entries with one name, the first two
    // are erased in turn and the third no longer has a double.
    if (isDuplicateEntry(name, list)) {
      VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Found duplicate trusted domain entry: %s!", name.c_str());
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  if (list.empty()) {
    VORN_LOG(infoLogger(), vorn::Logger::WARN, "Unable to discover any trusted domains including our own!");
    VORN_THROW(vorn::TryAgainException, 0, "No trusts found");
  }
  // The size is still valid after the lock is released, because the changes to the map in this
  // function happen under the update mutex, which is held.
  size_t current;
  {
    vorn::Lock guard(domainInfoMutex);
    current = domainInfoList->size();
  }
  VORN_LOG(infoLogger(), vorn::Logger::DEBUG, "Trusted domain count: Current=%d New=%d", static_cast<int>(current),
           static_cast<int>(list.size()));
  // With gaps in the answer, the new list is taken only if it is longer than the live one. For a
  // live map of 5 entries and one failure, 5 new entries are discarded and the update is to be
  // tried again, while 6 are published and the result is false.
  if (run.failures > 0) {
    VORN_LOG(infoLogger(), vorn::Logger::INFO, "Trusted domain discovery completed with %d failures", run.failures);
    if (list.size() <= current)
      VORN_THROW(vorn::TryAgainException, 0, "New trusted domain info discarded due to failures");
    VORN_LOG(infoLogger(), vorn::Logger::DEBUG,
             "Updating trusted domain info with failures because additional domains were discovered");
  }
  WriteTrustsCache(list);
  {
    vorn::Lock guard(domainInfoMutex);
    // The pointer is swapped and the old list is not touched, so whoever holds a reference to it
    // can finish with it. The state changes under the same lock, as hasTrustDirection reads the
    // two together.
    domainInfoList = run.found;
    domainInfoState = run.outboundSeen ? 1 : 2;
    DumpDomainList("Update domain object list complete", "", domainInfoList);
  }
  return run.failures == 0;
}
