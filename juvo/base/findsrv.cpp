// SRV lookups for the domain-controller locator: configured overrides, the
// resolver's SRV answer and the block list.
#include "juvo/base/include/findsrv.h"

#include <cstring>

#include "juvo/util/include/dnswrap.h"
#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

using vorn::Logger;

namespace {

const char* const SITES_MARKER = "._sites.";
const char* const TCP_MARKER = "._tcp.";

vorn::LoggerPtr logger() { return Logger::GetThreadPrivateLogger("dns.findsrv"); }

// Service class ("dc" or "gc") and default port, by the start of the name as
// the caller spelled it.
void classify(const std::string& name, bool& gc, int& port) {
  gc = false;
  if (vorn::startsWith(name, "_gc")) {
    gc = true;
    port = 3268;
  } else if (vorn::startsWith(name, "_ldap")) {
    port = 389;
  } else if (vorn::startsWith(name, "_kerberos")) {
    port = 88;
  } else if (vorn::startsWith(name, "_kpasswd")) {
    port = 464;
  } else {
    port = HostPort::NO_PORT;
  }
}

// The domain part of an SRV name, lower-cased: the text after the first
// "._sites.", else after the first "._tcp.". A name with neither marker is
// its own domain.
std::string srvDomain(const std::string& name) {
  const std::string lower = vorn::toLower(name);
  std::string::size_type at = lower.find(SITES_MARKER);
  if (at != std::string::npos) return lower.substr(at + std::strlen(SITES_MARKER));
  at = lower.find(TCP_MARKER);
  if (at != std::string::npos) return lower.substr(at + std::strlen(TCP_MARKER));
  return lower;
}

}  // namespace

std::string HostPort::toString() const {
  if (port == NO_PORT) return host;
  return host + ":" + std::to_string(port);
}

int PropLookup(const std::string& name, std::list<HostPort>& out) {
  vorn::LoggerPtr log = logger();
  VORN_LOG(log, Logger::TRACE, "SRV request for %s", name.c_str());
  bool gc;
  int port;
  classify(name, gc, port);
  const std::string domain = srvDomain(name);
  VORN_LOG(log, Logger::TRACE, "Parsed to type: %s, domain: %s, port: %d", gc ? "GC" : "DC", domain.c_str(), port);

  const std::string key = std::string("dns.") + (gc ? "gc" : "dc") + "." + domain;
  vorn::ValueListPtr hosts = vorn::Props()->getValueList(key, "");
  if (!hosts || hosts->empty()) return -1;

  std::string report;
  for (const std::string& entry : *hosts) {
    vorn::HostentPtr host = SearchListLookup(entry, false, true);
    if (!host) continue;
    out.push_back(HostPort(vorn::toLower(host->name), "", port, 0, 0));
    report += entry + ":" + std::to_string(port) + " ";
  }
  VORN_LOG(log, Logger::DEBUG, "Return lookup %s from prop file", report.c_str());
  return 0;
}

int FindSrvFromDns(const std::string& name, std::list<HostPort>& out, int tag) {
  VORN_LOG(logger(), Logger::DEBUG, "FindSrvFromDns(%d): %s", tag, name.c_str());
  vorn::SrvRecordList records;
  DnsSrvLookup(name, records, true);
  for (const vorn::SrvRecordPtr& record : records)
    out.push_back(HostPort(vorn::toLower(record->target), "", record->port, record->priority, record->weight));
  return records.empty() ? -1 : 1;
}

int FindSrv(const std::string& name, std::list<HostPort>& out) {
  if (PropLookup(name, out) == 0) return 0;
  FindSrvFromDns(name, out, 0);
  vorn::ValueListPtr blocked = vorn::Props()->getValueList(vorn::PN::DNS_BLOCK, "");
  if (blocked && !blocked->empty()) {
    for (std::list<HostPort>::iterator it = out.begin(); it != out.end();) {
      if (vorn::matchesAnyPattern(*blocked, it->host, false))
        it = out.erase(it);
      else
        ++it;
    }
  }
  return out.empty() ? -1 : 1;
}
