// The KDC locator callback over the program's DC locator.
#include "juvo/base/include/find_kdc.h"

#include <cstdlib>
#include <cstring>

#include <list>
#include <string>

#include <netdb.h>
#include <sys/socket.h>

#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"

namespace {

const char* const LOGGER_NAME = "dns.findkdc";

const char* serviceName(ServiceType type) {
  switch (type) {
    case ServiceType::KDC:
      return "KDC";
    case ServiceType::KPasswd:
      return "KPASSWD";
    default:
      return "UNKNOWN";
  }
}

// The whole chain of addresses of host for port, or null.
struct addrinfo* ResolveName(const std::string& host, int port, int socktype, int family) {
  struct addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = family;
  hints.ai_socktype = socktype;
  struct addrinfo* result = nullptr;
  int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &result);
  if (rc != 0) {
    VORN_LOG(vorn::GetLogger(LOGGER_NAME), vorn::Logger::DEBUG, "Failed to lookup %s res=%d", host.c_str(), rc);
    return nullptr;
  }
  return result;
}

bool sameEntry(const struct addrinfo* a, const struct addrinfo* b) {
  return a->ai_socktype == b->ai_socktype && a->ai_addrlen == b->ai_addrlen &&
         memcmp(a->ai_addr, b->ai_addr, a->ai_addrlen) == 0;
}

krb5_error_code internal_dc_locator(const std::string& realm, ServiceType type, struct krb5_dc_addrlist* list,
                                    int socktype, int family, unsigned extraFlags, int defport, bool forceKPasswd) {
  vorn::LoggerPtr logger = vorn::GetLogger(LOGGER_NAME);
  VORN_LOG(logger, vorn::Logger::DEBUG, "DC locator for %s, service:%s(%d), default port:%d", realm.c_str(),
           serviceName(type), static_cast<int>(type), defport);
  std::string domain = vorn::toLower(realm);
  std::list<HostPort> candidates;
  std::string forced = NetworkState::getForcedKdc(domain);
  vorn::DCInfoPtr record;
  if (!forced.empty()) record = NetworkState::getDCInfo(forced, true);
  if (record && record->up &&
      (!forceKPasswd || (static_cast<unsigned>(record->dsFlags) & static_cast<unsigned>(DS_WRITABLE_FLAG)))) {
    candidates.push_back(HostPort(vorn::toLower(forced), "", defport, 0, 0));
    VORN_LOG(logger, vorn::Logger::DEBUG, "Using forced DC %s:%d", vorn::toLower(forced).c_str(), defport);
  } else {
    const unsigned writable = forceKPasswd ? static_cast<unsigned>(WRITABLE) : 0u;
    NetworkState::getDCsForDomain(domain, type, candidates, extraFlags | writable, false);
  }
  if (candidates.empty()) {
    VORN_LOG(logger, vorn::Logger::DEBUG, "Unable to locate service (type %d) (port:%d) for domain %s ",
             static_cast<int>(type), defport, realm.c_str());
    return KRB5_REALM_CANT_RESOLVE;
  }
  int found = 0;
  for (const HostPort& candidate : candidates) {
    if (logger && logger->isEnabled(vorn::Logger::DEBUG)) {
      std::string where = candidate.address.empty() ? candidate.host : candidate.address;
      if (candidate.port != HostPort::NO_PORT) where += ":" + std::to_string(candidate.port);
      VORN_LOG(logger, vorn::Logger::DEBUG, "hostname %s port %d toAddrString %s ", candidate.host.c_str(),
               candidate.port, where.c_str());
    }
    struct addrinfo* chain = ResolveName(candidate.host, candidate.port, socktype, AF_INET);
    if (!chain) continue;
    krb5_error_code rc = appendToDcAddrList(list, chain);
    if (rc != 0) return rc;
    ++found;
  }
  (void)family;  // the servers are asked for over IPv4
  if (found > 0) return 0;
  VORN_LOG(logger, vorn::Logger::DEBUG, "Failed to find any service (type %d) for %s", static_cast<int>(type),
           realm.c_str());
  return KRB5_REALM_CANT_RESOLVE;
}

}  // namespace

krb5_error_code appendToDcAddrList(struct krb5_dc_addrlist* list, struct addrinfo* chain) {
  while (chain) {
    struct addrinfo* entry = chain;
    chain = chain->ai_next;
    entry->ai_next = nullptr;
    bool duplicate = false;
    for (int i = 0; i < list->naddrs && !duplicate; ++i) duplicate = sameEntry(list->addrs[i], entry);
    if (duplicate) {
      freeaddrinfo(entry);
      continue;
    }
    if (list->naddrs >= list->space) {
      struct addrinfo** grown =
          static_cast<struct addrinfo**>(realloc(list->addrs, (list->space + 1) * sizeof(struct addrinfo*)));
      if (!grown) {
        freeaddrinfo(entry);
        if (chain) freeaddrinfo(chain);
        return KRB5_CONFIG_NOTENUFSPACE;
      }
      list->addrs = grown;
      list->addrs[list->space] = nullptr;
      ++list->space;
    }
    list->addrs[list->naddrs++] = entry;
  }
  return 0;
}

void freeDcAddrList(struct krb5_dc_addrlist* list) {
  for (int i = 0; i < list->naddrs; ++i) freeaddrinfo(list->addrs[i]);
  free(list->addrs);
  list->addrs = nullptr;
  list->naddrs = list->space = 0;
}

extern "C" krb5_error_code krb5_dc_locator_callback(krb5_context context, const krb5_data* realm,
                                                    struct krb5_dc_addrlist* list, int socktype, int family,
                                                    const char* service, int defport) {
  (void)context;
  // The library called in: nothing may unwind into it, whatever is thrown.
  try {
    ServiceType type = service && strcmp(service, "_kerberos") == 0 ? ServiceType::KDC : ServiceType::KPasswd;
    std::string realmText(realm->data, realm->length);
    bool forceKPasswd = vorn::ThreadState::instance()->forceKPasswd != 0;
    return internal_dc_locator(realmText, type, list, socktype, family, 0, defport, forceKPasswd);
  } catch (...) {
    return KRB5_REALM_CANT_RESOLVE;
  }
}
