// The alternate UPN suffixes of the local and the trusted forests: the
// in-memory map, its copy in the "altupn" setting, the local forest's
// suffixes from its partitions container, those of trusted forests from
// their forest trust information, and which forest owns a suffix.
//
// Only forests and suffixes that are DNS names are kept: they reach the
// setting and, through the hand-off of the domains, root's Kerberos
// configuration, where any other text would be written as it stands.
#include <algorithm>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/trustforesttrustinfo.h"

namespace {

typedef std::map<std::string, std::list<std::string>> AltUpnMap;

const vorn::LoggerPtr& altLogger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger("base.adagent.altupn");
  return kept->get();
}

// The cache operations of the partitions read: consult, store, and no
// background work.
const int PARTITIONS_CACHE_OPS = 0xF;

bool usableName(const std::string& what, const std::string& forest, const std::string& suffix) {
  if (isDnsDomainName(forest) && isDnsDomainName(suffix)) return true;
  VORN_LOG(altLogger(), vorn::Logger::WARN, "Ignoring %s alternate UPN suffix that is not a DNS name: %s=%s",
           what.c_str(), forest.c_str(), suffix.c_str());
  return false;
}

// "DC=" and every "." replaced by ",DC=".
std::string forestDN(const std::string& forest) {
  std::string dn = "DC=";
  for (char c : forest) {
    if (c == '.')
      dn += ",DC=";
    else
      dn += c;
  }
  return dn;
}

}  // namespace

void parseAltUPNText(const std::string& text, std::map<std::string, std::list<std::string>>& map) {
  std::vector<std::string> lines;
  vorn::splitKeepEmpty("\n", text, lines);
  for (const std::string& line : lines) {
    std::vector<std::string> pieces;
    vorn::splitKeepEmpty("=", line, pieces);
    if (pieces.size() < 2) continue;
    const std::string& forest = pieces[0];
    const std::string& suffix = pieces[1];
    if (!usableName("stored", forest, suffix)) continue;
    map[forest].push_back(suffix);
    VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Loading into internal altupn map: %s=%s\n", forest.c_str(),
             suffix.c_str());
  }
}

void ADAgent::loadAltUPNFromFile() {
  const std::string text = vorn::loadSettingWithDefault(SETTING_ALTUPN, "");
  if (text.empty()) return;
  VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Getting altupn info from voru...");
  AltUpnMap fresh;
  parseAltUPNText(text, fresh);
  vorn::Lock guard(altUpnMutex);
  altUpnMap.swap(fresh);
}

void ADAgent::writeAltUPNToFile() {
  VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Updating altupn voru file...");
  AltUpnMap copy;
  {
    vorn::Lock guard(altUpnMutex);
    copy = altUpnMap;
  }
  std::string text;
  for (const auto& forest : copy) {
    for (const std::string& suffix : forest.second)
      text += vorn::toLower(forest.first) + "=" + vorn::toLower(suffix) + "\n";
  }
  vorn::saveSetting(SETTING_ALTUPN, text, vorn::SETTING_PUBLIC, true, true);
}

bool ADAgent::fetchAltUPN4LocalForest(std::list<std::string>& list) {
  VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Retrieving alternate UPN suffix list from the local forest...");
  list.clear();
  if (!vorn::Props()->getBool(vorn::PN::KELVARD_LOCAL_FOREST_ALTUPN_LOOKUP, true)) {
    VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Local forest ALTUPN lookup is disabled, skip it.");
    return true;
  }
  const std::string lowerForest = vorn::toLower(forestName);
  const std::string lowerJoined = vorn::toLower(joinedDomain);
  try {
    if (dcBinding == nullptr) VORN_THROW(JUVOException, 0, "no binding to the joined domain");
    const char* attributes[] = {"uPNSuffixes", nullptr};
    int cacheOps = PARTITIONS_CACHE_OPS;
    vorn::ADObject partitions = dcBinding->fetch("CN=Partitions,CN=Configuration," + forestDN(forestName), attributes,
                                                 "(objectclass=*)", &cacheOps);
    if (!partitions.isNull() && partitions.attributeExists("uPNSuffixes", true)) {
      for (const std::string& value : partitions["uPNSuffixes"]) {
        const std::string lower = vorn::toLower(value);
        if (lower == lowerForest || lower == lowerJoined) continue;
        if (!usableName("directory", lowerForest, lower)) continue;
        list.push_back(lower);
        VORN_LOG(altLogger(), vorn::Logger::DEBUG, "ALTUPN for local forest %s: %s\n", forestName.c_str(),
                 value.c_str());
      }
    }
    return true;
  } catch (const JUVOException& e) {
    VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Can't find partition info for local forest %s: %s",
             forestName.c_str(), e.what());
    return false;
  }
}

bool ADAgent::updateAltUPN4LocalForest() {
  VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Updating local forest only ALTUPN suffix list in memory...");
  std::list<std::string> list;
  if (fetchAltUPN4LocalForest(list)) {
    {
      vorn::Lock guard(altUpnMutex);
      altUpnMap[vorn::toLower(forestName)] = list;
    }
    VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Updated local forest only ALTUPN suffix in memory.");
    return true;
  }
  VORN_LOG(altLogger(), vorn::Logger::DEBUG,
           "Network is not healthy or we are in disconnected mode. No updating to local forest only ALTUPN suffix "
           "list.");
  return false;
}

void ADAgent::updateLocalAltUPNAndVoru() {
  VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Updating local forest only ALTUPN suffix list in memory and Voru...");
  if (updateAltUPN4LocalForest()) writeAltUPNToFile();
}

void ADAgent::updateAltUPNSuffixList() {
  VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Updating ALTUPN suffix list...");
  boost::shared_ptr<std::list<vorn::ADObject>> domains;
  {
    vorn::Lock guard(domainInfoMutex);
    domains = domainInfoList;
  }
  const std::string lowerForest = vorn::toLower(forestName);
  VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Trying to retrieve ALTUPN suffix list for the local forest %s",
           forestName.c_str());
  std::list<std::string> local;
  if (!fetchAltUPN4LocalForest(local)) {
    VORN_LOG(altLogger(), vorn::Logger::DEBUG, "No update to ALTUPN suffix list in disconnected mode!");
    return;
  }
  AltUpnMap fresh;
  fresh[lowerForest] = local;
  const size_t count = domains ? domains->size() : 0;
  VORN_LOG(altLogger(), vorn::Logger::DEBUG, "The total size of list of trusted domain objects is: %d",
           static_cast<int>(count));
  std::vector<std::string> domainNames;
  if (domains) {
    for (vorn::ADObject& entry : *domains) {
      const std::string name = vorn::toLower(entry.getString("cn", ""));
      domainNames.push_back(name);
      if (!entry.attributeExists("msDS-TrustForestTrustInfo", true)) continue;
      VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Trying to retrieve ALTUPN suffix list for foreign forest %s",
               name.c_str());
      const std::string blob = *entry["msDS-TrustForestTrustInfo"].begin();
      std::list<std::string> suffixes;
      for (const std::string& suffix : TrustForestTrustInfo(blob).getSuffixes()) {
        if (usableName("trusted forest", name, suffix)) suffixes.push_back(suffix);
      }
      if (!suffixes.empty()) fresh[name] = suffixes;
    }
  }
  for (auto& forest : fresh) {
    forest.second.remove_if([&domainNames](const std::string& suffix) {
      return std::find(domainNames.begin(), domainNames.end(), suffix) != domainNames.end();
    });
  }
  if (!isConnected()) return;
  VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Trying to update ALTUPN suffix list...");
  {
    vorn::Lock guard(altUpnMutex);
    altUpnMap.swap(fresh);
  }
  VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Updated ALTUPN suffix list in memory.");
  writeAltUPNToFile();
  VORN_LOG(altLogger(), vorn::Logger::DEBUG, "Updated ALTUPN suffix list to voru.");
}

int ADAgent::resolveUPNSuffix(const std::string& suffix, std::vector<std::string>* list, bool fill) {
  if (fill && list != nullptr) list->clear();
  const std::string lower = vorn::toLower(suffix);
  const std::string lowerForest = vorn::toLower(forestName);
  if (lower == vorn::toLower(joinedDomain) || lower == lowerForest) return 0;
  const std::string upper = vorn::toUpper(suffix);
  {
    vorn::Lock guard(domainInfoMutex);
    if (domainInfoList) {
      for (vorn::ADObject& entry : *domainInfoList) {
        if (entry.category() != AD_TRUSTED_DN_CATEGORY) continue;
        if (vorn::toUpper(entry.getString("cn", "")) == upper) return 0;
      }
    }
  }
  int bits = 0;
  {
    vorn::Lock guard(altUpnMutex);
    for (const auto& forest : altUpnMap) {
      if (std::find(forest.second.begin(), forest.second.end(), lower) == forest.second.end()) continue;
      if (fill && list != nullptr) list->push_back(forest.first);
      bits |= vorn::toLower(forest.first) == lowerForest ? 0x1 : 0x2;
    }
  }
  if ((bits & 0x1) == 0) {
    std::vector<std::string> configured;
    vorn::split(" ,", vorn::Props()->getProperty(vorn::PN::KELVARD_ALT_UPN, "mil"), configured);
    for (const std::string& entry : configured) {
      if (vorn::toLower(entry) != lower) continue;
      if (fill && list != nullptr) list->push_back(lowerForest);
      bits |= 0x1;
      break;
    }
  }
  return bits;
}

int ADAgent::isKnownUPNSuffix(const std::string& suffix) { return resolveUPNSuffix(suffix, nullptr, false); }
