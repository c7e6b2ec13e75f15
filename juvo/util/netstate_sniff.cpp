// DC sniffing (one LDAP ping and the port probes of one DC) and the sweeps
// over candidate lists, with the site bookkeeping they do.
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/siteinfo.h"
#include "juvo/util/include/dnswrap.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

using vorn::DCInfo;
using vorn::DCInfoPtr;
using vorn::Lock;

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("network.state");
  return l;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The NetBIOS host of an MIT or trust record: the DC name less "." and the
// domain at its end, upper case.
std::string hostPart(const std::string& dcName, const std::string& domain) {
  const long keep = static_cast<long>(dcName.size()) - static_cast<long>(domain.size()) - 1;
  return vorn::toUpper(keep > 0 ? dcName.substr(0, static_cast<size_t>(keep)) : std::string());
}

void fillMITRecord(const DCInfoPtr& r, const std::string& domain, const std::string& address) {
  const std::string lower = vorn::toLower(domain);
  r->up = true;
  r->address = address;
  r->ping = 10.0;
  r->domain = lower;
  r->dsFlags = 0x20;
  r->blockedServices = 0;
  r->forest = lower;
  r->netbiosDomain = vorn::toUpper(domain);
  r->netbiosHost = hostPart(r->name, domain);
  r->version = 5;
}

bool agentShuttingDown() {
  ADAgent* agent = getADAgent(false, true);
  return agent && agent->isShuttingDown();
}

// A down record that still counts: a KDC of an outbound-only trust.
bool keptDespiteDown(ServiceType type, const DCInfoPtr& r) {
  return type == ServiceType::KDC && isOutBoundTrust(r->domain);
}

void updateSites(const DCInfoPtr& r) {
  const std::string& forest = r->forest;
  std::string preferred = vorn::SiteInfo::getSiteOverride(forest);
  if (preferred.empty()) preferred = r->clientSite;
  std::string subnet = r->clientSite;
  std::string next = r->nextClosestSite;
  {
    Lock lock(NetworkState::mutex());
    vorn::SitesMap& sites = NetworkState::siteMapLocked();
    vorn::SitesMap::iterator it = sites.find(forest);
    if ((preferred.empty() || subnet.empty()) && it != sites.end()) {
      preferred = it->second.preferredSite;
      subnet = it->second.subnetSite;
      next = it->second.nextClosestSite;
    }
    if (preferred.empty()) return;
    if (!subnet.empty()) {
      vorn::Sites& entry = sites[forest];
      entry.preferredSite = preferred;
      entry.subnetSite = subnet;
      entry.nextClosestSite = next;
    }
  }
  if (preferred.empty() || subnet.empty() || r->domain != getJoinedDomain() || ::geteuid() != 0) return;
  const struct {
    const char* name;
    const std::string& value;
  } settings[] = {{"site", preferred}, {"subnetsite", subnet}, {"nextclosestsite", next}};
  for (const auto& s : settings)
    if (vorn::loadSettingWithDefault(s.name, "") != s.value) vorn::saveSetting(s.name, s.value);
}

}  // namespace

DCInfoPtr NetworkState::SniffDC(const std::string& dcName, const std::string& domain, float timeout) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "Sniff DC %s, Domain %s to=%f secs", dcName.c_str(), domain.c_str(),
           static_cast<double>(timeout));
  DCInfoPtr record(new DCInfo);
  record->name = dcName;
  record->sniffed = ::time(nullptr);
  vorn::HostentPtr host = IntegratedLookup(dcName, false, false);
  if (!host || host->addresses.empty()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "DC %s can not be resolved", dcName.c_str());
    return record;
  }
  const std::string lowerDomain = vorn::toLower(domain);
  for (const std::string& address : host->addresses) {
    try {
      if (isMITRealm(lowerDomain)) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "MIT KDC: %s", dcName.c_str());
        fillMITRecord(record, domain, address);
        break;
      }
      vorn::LdapPingResponse answer;
      const auto start = std::chrono::steady_clock::now();
      const bool answered = vorn::SiteInfo::pingServer("", address, answer, timeout);
      const double elapsed = secondsSince(start);
      VORN_LOG(logger(), vorn::Logger::DEBUG, "DC %s(%s) answered in %f secs: %s", dcName.c_str(), address.c_str(),
               elapsed, answered ? "Success" : "Fail");
      if (answered) {
        record->up = true;
        record->address = address;
        record->ping = elapsed;
        record->domain = vorn::toLower(answer.domain);
        record->dsFlags = static_cast<int32_t>(answer.flags);
        record->forest = vorn::toLower(answer.forest);
        record->netbiosDomain = vorn::toLower(answer.netbiosDomain);
        record->netbiosHost = vorn::toLower(answer.netbiosHostName);
        record->dcSite = answer.dcSite;
        record->clientSite = answer.clientSite;
        record->nextClosestSite = answer.nextClosestSite;
        record->version = static_cast<int32_t>(answer.version);
        ProbePorts(record, address);
        break;
      }
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Sniff DC %s: failed to load site info", dcName.c_str());
    } catch (const std::exception&) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "DC %s(%s) did not reply", dcName.c_str(), address.c_str());
    }
    if (isOutBoundTrust(lowerDomain)) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Outbound Trust: %s", dcName.c_str());
      fillTrustDCRecord(record, dcName, lowerDomain, address);
      break;
    }
  }
  if (record->up) {
    Lock lock(mutex());
    UpdateDCInfo(record);
  }
  return record;
}

void NetworkState::fillTrustDCRecord(const DCInfoPtr& record, const std::string& dcName, const std::string& domain,
                                     const std::string& address) {
  record->up = true;
  record->domain = domain;
  record->dsFlags = 0x20;
  std::string forest = vorn::Props()->getProperty("kelvard.siteinfo.forest");
  if (forest.empty()) {
    forest = domain;
    const std::string::size_type last = domain.rfind('.');
    if (last != std::string::npos && last > 0) {
      const std::string::size_type second = domain.rfind('.', last - 1);
      if (second != std::string::npos) forest = domain.substr(second + 1);
    }
  }
  record->forest = forest;
  record->netbiosDomain = vorn::toUpper(domain);
  record->netbiosHost = hostPart(dcName, domain);
  record->dcSite.clear();
  record->clientSite.clear();
  record->version = 5;
  record->ping = 10.0;
  record->address = address;
  ProbePorts(record, address);
}

void NetworkState::ProbePorts(const DCInfoPtr& record, const std::string& address) {
  const auto start = std::chrono::steady_clock::now();
  const bool kdcUdp = TryKerbUdp(address, 88, record->domain);
  vorn::Properties* props = vorn::Props();
  const bool probeKPasswd =
      (record->domain == getJoinedDomain() && props->getTime("kelvard.krb5.password.change.interval", 'd', 28) != 0) ||
      props->getBool("pam.allow.password.change", false);
  if (!probeKPasswd)
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Skipping probing the the KPasswd Port for the domain: %s",
             record->domain.c_str());
  int mask = 0;
  if (!kdcUdp) mask |= BLOCKED_KDC;
  if (probeKPasswd) mask |= BLOCKED_KPASSWD;
  if (isMITRealm(record->domain)) {
  } else if (getADAgent(false, true) != nullptr && isOutBoundTrust(record->domain)) {
    mask |= BLOCKED_SMB;
  } else {
    mask |= BLOCKED_LDAP | BLOCKED_SMB;
  }
  if (record->dsFlags & DS_GC_FLAG) mask |= BLOCKED_GC;
  int32_t blocked = 0;
  probeTcpPorts(address, mask, blocked);
  if (!(blocked & BLOCKED_SMB) && !probeService(ServiceType::SMB, address, record->domain))
    blocked |= BLOCKED_SMB;
  if (record->dsFlags & DS_TIMESERV_FLAG) {
    // Read as the clock sync reads it: on unless "false", "no" or "0".
    if (props->getBool("kelvard.sntp.enabled", true)) {
      if (!probeService(ServiceType::NTP, address, record->domain)) blocked |= BLOCKED_NTP;
    } else {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Time sync with domain is disabled, skip probing NTP port on server %s.",
               record->name.c_str());
    }
  }
  record->blockedServices = blocked;
  if (blocked)
    VORN_LOG(logger(), vorn::Logger::INFO, "The following services appear to be blocked for DC %s: %s",
             record->name.c_str(), blockedServicesText(*record).c_str());
  VORN_LOG(logger(), vorn::Logger::DEBUG, "ProbePorts complete for %s. Elapsed time %f secs", record->name.c_str(),
           secondsSince(start));
}

void NetworkState::SniffList(std::list<HostPort>& list, int flags, ServiceType type, const std::string& domain) {
  vorn::Properties* props = vorn::Props();
  vorn::ValueListPtr pattern = (flags & DEEP_SWEEP)
                                   ? props->getValueList("dc.deep.sweep.pattern", "1.0, 2.0, 5.0, 10.0")
                                   : props->getValueList("dc.fast.sweep.pattern", "0.1, 0.5, 1.0, 2.0");
  const bool speedSort = props->getBool("dc.speed.sort", false) && (flags & SPEED_SORT);
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST: SniffList: domain=%s", domain.c_str());

  std::list<HostPort> working;
  const std::string maxText = props->getProperty("kelvard.server.try.max");
  const long max = std::strtol(maxText.c_str(), nullptr, 10);
  if (max != 0 && max < static_cast<long>(list.size())) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "NST: SniffList: max server limit exceeded. %s = %d, real = %d",
             "kelvard.server.try.max", static_cast<int>(max), static_cast<int>(list.size()));
    std::list<HostPort>::iterator it = list.begin();
    for (long i = 0; i < max && it != list.end(); ++i, ++it) working.push_back(*it);
  } else {
    working = list;
  }
  list.clear();

  VORN_LOG(logger(), vorn::Logger::TRACE, "NST: SniffList: prefailsort=%s", hostListText(working).c_str());
  failSortList(working);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "NST: SniffList: postfailsort=%s", hostListText(working).c_str());

  const bool writable = (flags & WRITABLE) != 0;
  const bool visitAll = (flags & (DEEP_SWEEP | ALL_DCS)) || speedSort;
  std::list<DCInfoPtr> dead;
  bool stop = false;
  for (const std::string& value : *pattern) {
    if (stop) break;
    const float timeout = static_cast<float>(std::strtod(value.c_str(), nullptr));
    if (timeout == 0) {
      VORN_LOG(logger(), vorn::Logger::WARN, "Invalid sweep timer value %s", value.c_str());
      continue;
    }
    dead.clear();
    for (std::list<HostPort>::iterator it = working.begin(); it != working.end();) {
      if (agentShuttingDown() || (!visitAll && !list.empty())) {
        stop = true;
        break;
      }
      DCInfoPtr cached;
      if (!(flags & IGNORE_CACHE)) cached = internalGetDCInfo(it->host, false);
      if (cached) {
        if (!cached->up && !keptDespiteDown(type, cached)) {
          VORN_LOG(logger(), vorn::Logger::DEBUG, "DC %s is known to be dead", cached->name.c_str());
          it = working.erase(it);
          continue;
        }
        if (CheckGoodService(type, cached, writable)) {
          VORN_LOG(logger(), vorn::Logger::TRACE, "DC %s is known to be good", cached->name.c_str());
          list.push_back(*it);
        }
        ++it;
        continue;
      }
      DCInfoPtr sniffed = SniffDC(it->host, domain, timeout);
      if (!sniffed->up && !keptDespiteDown(type, sniffed)) {
        dead.push_back(sniffed);
      } else {
        updateSites(sniffed);
        if (CheckGoodService(type, sniffed, writable)) list.push_back(*it);
      }
      ++it;
    }
    if (!list.empty()) break;
  }
  {
    Lock lock(mutex());
    for (const DCInfoPtr& r : dead) UpdateDCInfo(r);
  }
  if (speedSort) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "NST: SniffList: prespeedsort=%s", hostListText(list).c_str());
    std::vector<HostPort> sorted(list.begin(), list.end());
    std::stable_sort(sorted.begin(), sorted.end(), SpeedSort);
    list.assign(sorted.begin(), sorted.end());
    VORN_LOG(logger(), vorn::Logger::DEBUG, "NST: SniffList: postpeedsort=%s", hostListText(list).c_str());
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "NST: SniffList: return=%s", hostListText(list).c_str());
}

std::string NetworkState::HostPortNamesToIPAddrs(const std::string& text) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "NST:HostPortNamesToIPAddrs: %s", text.c_str());
  std::vector<std::string> items;
  vorn::split(" ", text, items);
  std::string out;
  for (const std::string& item : items) {
    const std::string::size_type colon = item.find(':');
    const std::string host = item.substr(0, colon);
    if (host.empty()) continue;
    struct in_addr probe;
    if (::inet_pton(AF_INET, host.c_str(), &probe) == 1) return text;
    DCInfoPtr record = internalGetDCInfo(host, false);
    if (!record) continue;
    if (!out.empty()) out += " ";
    out += record->address;
    if (colon != std::string::npos) out += ":" + item.substr(colon + 1);
  }
  return out;
}
