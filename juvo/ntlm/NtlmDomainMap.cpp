// The NTLM domain map: two ordered maps filled from the configuration and
// directory objects, guarded by one mutex.
#include "juvo/ntlm/include/NtlmDomainMap.h"

#include "juvo/util/include/dn.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

std::string firstValue(ADObject& object, const char* name) {
  if (!object.attributeExists(name, true)) return std::string();
  return object[name].getValues().front();
}

std::string lookup(const std::map<std::string, std::string>& preferred,
                   const std::map<std::string, std::string>& map, const std::string& key) {
  std::map<std::string, std::string>::const_iterator it = preferred.find(key);
  if (it != preferred.end()) return it->second;
  it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

}  // namespace

NtlmDomainMap::NtlmDomainMap(const LoggerPtr& logger) : m_logger(logger) {}

void NtlmDomainMap::addMap(const std::string& adName, const std::string& ntlmName) {
  Lock lock(m_mutex);
  if (adName.empty() || ntlmName.empty()) {
    VORN_LOG(m_logger, Logger::DEBUG, "addMap: Missing name - skipping: adName=%s ntlmName=%s", adName.c_str(),
             ntlmName.c_str());
    return;
  }
  VORN_LOG(m_logger, Logger::DEBUG, "addMap: %s <-> %s ", adName.c_str(), ntlmName.c_str());
  m_ntlmToAD[toUpper(ntlmName)] = toUpper(adName);
  m_adToNtlm[toUpper(adName)] = toUpper(ntlmName);
}

void NtlmDomainMap::loadDomainsFile() {
  Lock lock(m_mutex);
  m_configNtlmToAD.clear();
  m_configADToNtlm.clear();
  ValueListPtr entries = Props()->getValueList("kelvard.ntlm.domains", "");
  if (!entries || entries->empty()) return;
  VORN_LOG(m_logger, Logger::DEBUG, "Loading configured NTLM domains mapping");
  for (const std::string& entry : *entries) {
    std::list<std::string> tokens;
    tokenize(entry, ":", tokens);
    if (tokens.size() < 2) {
      VORN_LOG(m_logger, Logger::WARN, "Bad domain map line: %s", entry.c_str());
      continue;
    }
    std::list<std::string>::const_iterator it = tokens.begin();
    const std::string adName = trim(*it++);
    const std::string ntlmName = trim(*it);
    VORN_LOG(m_logger, Logger::DEBUG, "NtlmDomainMap::loadDomainsFile: ADDomain=%s NtlmDomain=%s", adName.c_str(),
             ntlmName.c_str());
    addMap(adName, ntlmName);
  }
}

void NtlmDomainMap::addDomainObjects(std::list<ADObject>& objects, bool byCn) {
  Lock lock(m_mutex);
  for (ADObject& object : objects) {
    std::string adName;
    if (byCn) {
      adName = firstValue(object, "cn");
    } else {
      const std::string nc = firstValue(object, "nCName");
      adName = DN::DNToDomain(nc.empty() ? object.dn() : nc);
    }
    std::string ntlmName = firstValue(object, "nETBIOSName");
    if (ntlmName.empty()) ntlmName = firstValue(object, "flatName");
    addMap(adName, ntlmName);
  }
}

std::string NtlmDomainMap::getADName(const std::string& ntlmName) {
  Lock lock(m_mutex);
  return lookup(m_configNtlmToAD, m_ntlmToAD, toUpper(ntlmName));
}

std::string NtlmDomainMap::getNtlmName(const std::string& adName) {
  Lock lock(m_mutex);
  return lookup(m_configADToNtlm, m_adToNtlm, toUpper(adName));
}

void NtlmDomainMap::dump(std::ostream& out) {
  Lock lock(m_mutex);
  out << "NTLM Name to AD Domain Map: \n";
  for (const auto& e : m_ntlmToAD) out << "    " << e.first << "(NTLM) -> " << e.second << "(AD)\n";
  out << "\nAD to NTLM Domain Map:\n";
  for (const auto& e : m_adToNtlm) out << "    " << e.first << "(AD) -> " << e.second << "(NTLM)\n";
}

}  // namespace vorn
