// The DC locator's persisted favourites: per domain the DC that last served
// each service, kept in the voru setting "dc." + domain, and the joined
// domain's "domaincontroller" and "globalcatalog".
#include <cctype>

#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

using vorn::DCInfoPtr;

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("network.state");
  return l;
}

// The domain as the favourites know it: lower case, the joined one when empty.
std::string favouriteDomain(const std::string& domain) {
  const std::string lower = vorn::toLower(domain);
  return lower.empty() ? getJoinedDomain() : lower;
}

// The domain becomes part of a file name: only DNS names are used.
bool usableDomain(const std::string& domain) {
  if (isDnsDomainName(domain)) return true;
  VORN_LOG(logger(), vorn::Logger::WARN, "NST: domain %s is no DNS name, no favorite DC kept for it",
           domain.c_str());
  return false;
}

}  // namespace

bool isDnsDomainName(const std::string& name) {
  if (name.empty()) return false;
  bool labelEmpty = true;
  for (char c : name) {
    if (c == '.') {
      if (labelEmpty) return false;
      labelEmpty = true;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
      labelEmpty = false;
    } else {
      return false;
    }
  }
  return !labelEmpty;
}

void getDCListFromVoru(const std::string& domain, vorn::DCList& list, bool rootDir) {
  const std::string lower = vorn::toLower(domain);
  if (!usableDomain(lower)) return;
  const std::string value = vorn::loadSettingWithDefault("dc." + lower, "", rootDir);
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST:getDCListFromVoru: %s", value.c_str());
  if (!value.empty()) getDCListFromStr(value, list);
}

std::string NetworkState::getDCFromVoru(const std::string& domain, ServiceType type, bool writable, bool rootDir) {
  const std::string lower = favouriteDomain(domain);
  vorn::DCList list(vorn::DCLIST_SIZE);
  getDCListFromVoru(lower, list, rootDir);
  const int index = static_cast<int>(type);
  std::string answer;
  if (index >= 0 && static_cast<size_t>(index) < list.size()) {
    const std::pair<std::string, std::string>& entry = list[index];
    answer = writable ? entry.second : (entry.first.empty() ? entry.second : entry.first);
  }
  if (!answer.empty() && isDCBlocked(answer, lower, type == ServiceType::GC)) answer.clear();
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Got favorite dc:%s from voru for serviceType:%s", answer.c_str(),
           serviceTypeKeyword(type).c_str());
  return answer;
}

void NetworkState::saveDomainDC(const std::string& domain, const std::string& dcName) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "saveDomainDC (NOP): domain:%s dc:%s", domain.c_str(), dcName.c_str());
}

void updateDCListFromDCInfo(vorn::DCList& list, const DCInfoPtr& record, const std::string& dcName,
                            ServiceType type) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST:updateDCListFromDCInfo: server=%s (dci%s) serviceType=%s",
           dcName.c_str(), record->name.c_str(), serviceTypeKeyword(type).c_str());
  const bool write = (record->dsFlags & DS_WRITABLE_FLAG) != 0;
  if (CheckGoodService(ServiceType::LDAP, record, write)) {
    // A good LDAP server is also the favourite KDC and password server.
    const bool ldapGroup = type == ServiceType::LDAP || type == ServiceType::KDC || type == ServiceType::KPasswd;
    for (ServiceType t : {ServiceType::LDAP, ServiceType::KDC, ServiceType::KPasswd})
      setDCListEntry(list, static_cast<int>(t), dcName, write, ldapGroup);
  }
  for (ServiceType t : {ServiceType::GC, ServiceType::SMB, ServiceType::NTP})
    if (CheckGoodService(t, record, write)) setDCListEntry(list, static_cast<int>(t), dcName, write, type == t);
  VORN_LOG(logger(), vorn::Logger::TRACE, "O:NST:updateDCListFromDCInfo: serviceType:%s %s",
           serviceTypeKeyword(type).c_str(), dcListToString(list).c_str());
}

void updateVoruFromDCList(const std::string& domain, const DCInfoPtr& record, ServiceType type) {
  const std::string lower = vorn::toLower(domain);
  if (!usableDomain(lower)) return;
  vorn::DCList list(vorn::DCLIST_SIZE);
  getDCListFromVoru(lower, list, false);
  updateDCListFromDCInfo(list, record, record->name, type);
  const std::string text = dcListToString(list);
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST:updateVoruFromDCList: SaveSetting %s", text.c_str());
  vorn::saveSetting("dc." + lower, text);
  if (lower == getJoinedDomain()) {
    const std::string& ldap = list[static_cast<int>(ServiceType::LDAP)].first;
    vorn::saveSetting("domaincontroller", ldap.empty() ? record->name : ldap);
  }
}

void updateVoruFromDCList(const std::string& domain, const std::string& dcName, ServiceType type) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST:updateVoruFromDCList: domain=%s dc=%s serviceType:%s",
           domain.c_str(), dcName.c_str(), serviceTypeKeyword(type).c_str());
  // A sniff that got no answer gives a down record, which says nothing of
  // the DC's services: merging it would change no entry, yet would record
  // the silent DC as the joined domain's "domaincontroller" when the list
  // has no LDAP favourite. Such a record is abandoned like a missing one.
  DCInfoPtr record = NetworkState::getDCInfo(dcName, true);
  if (!record || !record->up) {
    VORN_LOG(logger(), vorn::Logger::WARN,
             "Unable to get DCInfo for server:%s,this server may be dead now,voru update abandoned", dcName.c_str());
    return;
  }
  updateVoruFromDCList(domain, record, type);
}

void saveDC(const std::string& domain, const DCInfoPtr& record, ServiceType type) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "SaveDC: domain=%s, server=%s serviceType:%s", domain.c_str(),
           record->name.c_str(), serviceTypeKeyword(type).c_str());
  if (type == ServiceType::GC && (record->dsFlags & DS_GC_FLAG)) {
    if (vorn::toLower(vorn::loadSettingWithDefault("forest", "")) == record->forest) {
      VORN_LOG(logger(), vorn::Logger::TRACE, "Update GC to %s", record->name.c_str());
      vorn::saveSetting("globalcatalog", record->name);
    }
  }
  const std::string lower = favouriteDomain(domain);
  if (lower != record->domain) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "Server %s in domain %s instead of current domain %s, won't save into voru.",
             record->name.c_str(), record->domain.c_str(), lower.c_str());
    return;
  }
  // The record in hand is merged as it is: the caller holds the
  // network-state mutex, and no DC is sniffed under it.
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST:updateVoruFromDCList: domain=%s dc=%s serviceType:%s", lower.c_str(),
           record->name.c_str(), serviceTypeKeyword(type).c_str());
  updateVoruFromDCList(lower, record, type);
}
