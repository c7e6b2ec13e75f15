// Local addresses with extra and NetBIOS addresses, and the IPv4-mapped
// address comparison.
#include "krb5-ext/include/localaddr.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <memory>
#include <string>
#include <vector>

#include <ifaddrs.h>
#include <netdb.h>
#include <net/if.h>
#include <netinet/in.h>
#include <profile.h>

namespace {

const char NETBIOS_PREFIX[] = "netbios:";
const size_t NETBIOS_PREFIX_LEN = sizeof(NETBIOS_PREFIX) - 1;
const size_t NETBIOS_NAME_LEN = 16;

void freeAddress(krb5_address* a) {
  free(a->contents);
  free(a);
}

// Addresses gathered in order; owns them until handed out.
class Collected {
 public:
  Collected() {}
  ~Collected() {
    for (krb5_address* a : m_addresses) freeAddress(a);
  }
  Collected(const Collected&) = delete;
  Collected& operator=(const Collected&) = delete;

  bool add(krb5_addrtype type, const void* bytes, size_t length) {
    krb5_address* a = static_cast<krb5_address*>(calloc(1, sizeof(krb5_address)));
    if (!a) return false;
    a->magic = KV5M_ADDRESS;
    a->addrtype = type;
    a->length = static_cast<unsigned int>(length);
    a->contents = static_cast<krb5_octet*>(malloc(length ? length : 1));
    if (!a->contents) {
      free(a);
      return false;
    }
    memcpy(a->contents, bytes, length);
    m_addresses.push_back(a);
    return true;
  }

  bool contains(krb5_addrtype type, const void* bytes, size_t length) const {
    for (const krb5_address* a : m_addresses)
      if (a->addrtype == type && a->length == length && memcmp(a->contents, bytes, length) == 0) return true;
    return false;
  }

  // The null-terminated array; afterwards this object owns nothing.
  krb5_address** release() {
    krb5_address** list = static_cast<krb5_address**>(calloc(m_addresses.size() + 1, sizeof(krb5_address*)));
    if (!list) return nullptr;
    for (size_t i = 0; i < m_addresses.size(); ++i) list[i] = m_addresses[i];
    m_addresses.clear();
    return list;
  }

 private:
  std::vector<krb5_address*> m_addresses;
};

// Pieces of text between runs of the given separators; empty ones dropped.
std::vector<std::string> splitAt(const std::string& text, const char* separators) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = text.find_first_not_of(separators, pos);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(separators, start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    pos = end == std::string::npos ? text.size() : end;
  }
  return out;
}

std::vector<std::string> profileExtraAddresses(krb5_context context) {
  std::vector<std::string> out;
  profile_t profile = nullptr;
  if (krb5_get_profile(context, &profile) != 0) return out;
  const char* path[] = {"libdefaults", "extra_addresses", nullptr};
  char** values = nullptr;
  if (profile_get_values(profile, path, &values) == 0 && values) {
    for (char** v = values; *v; ++v) out.push_back(*v);
    profile_free_list(values);
  }
  profile_release(profile);
  return out;
}

// Every address a host name or numeric address resolves to (through the
// process's getaddrinfo), each once; a name that does not resolve adds
// nothing. False on allocation failure.
bool addHostAddresses(Collected& collected, const std::string& host) {
  struct addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  struct addrinfo* result = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0) return true;
  std::unique_ptr<struct addrinfo, void (*)(struct addrinfo*)> holder(result, freeaddrinfo);
  for (struct addrinfo* ai = result; ai; ai = ai->ai_next) {
    const void* bytes = nullptr;
    size_t length = 0;
    krb5_addrtype type = 0;
    if (ai->ai_family == AF_INET) {
      bytes = &reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr;
      length = 4;
      type = ADDRTYPE_INET;
    } else if (ai->ai_family == AF_INET6) {
      bytes = &reinterpret_cast<const sockaddr_in6*>(ai->ai_addr)->sin6_addr;
      length = 16;
      type = ADDRTYPE_INET6;
    } else {
      continue;
    }
    if (!collected.add(type, bytes, length)) return false;
  }
  return true;
}

bool isNetbiosWord(const std::string& word) {
  return word.size() > NETBIOS_PREFIX_LEN && strncasecmp(word.c_str(), NETBIOS_PREFIX, NETBIOS_PREFIX_LEN) == 0;
}

// The host's interface addresses (up, not loopback, not IPv6 link-local),
// each once. ENOMEM or the scan's errno on failure.
krb5_error_code addInterfaceAddresses(Collected& collected) {
  struct ifaddrs* ifs = nullptr;
  if (getifaddrs(&ifs) != 0) return errno ? errno : ENOMEM;
  std::unique_ptr<struct ifaddrs, void (*)(struct ifaddrs*)> holder(ifs, freeifaddrs);
  for (struct ifaddrs* i = ifs; i; i = i->ifa_next) {
    if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    if (i->ifa_addr->sa_family == AF_INET) {
      const in_addr& a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
      if ((ntohl(a.s_addr) >> 24) == 127 || collected.contains(ADDRTYPE_INET, &a, 4)) continue;
      if (!collected.add(ADDRTYPE_INET, &a, 4)) return ENOMEM;
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr;
      if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_LINKLOCAL(&a) || collected.contains(ADDRTYPE_INET6, &a, 16)) continue;
      if (!collected.add(ADDRTYPE_INET6, &a, 16)) return ENOMEM;
    }
  }
  return 0;
}

// Whether an IPv6 address carries IPv4 (mapped or compatible form).
bool carriesIpv4(const krb5_address* a) {
  static const unsigned char zeros[12] = {0};
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return a->addrtype == ADDRTYPE_INET6 && a->length == 16 &&
         (memcmp(a->contents, zeros, 12) == 0 || memcmp(a->contents, mapped, 12) == 0);
}

bool sameBytes(const krb5_octet* x, unsigned int xlen, const krb5_octet* y, unsigned int ylen) {
  return xlen == ylen && memcmp(x, y, xlen) == 0;
}

}  // namespace

extern "C" krb5_error_code krb5_os_localaddr_extra(krb5_context context, krb5_address*** addresses,
                                                   const char* extra) {
  *addresses = nullptr;
  std::vector<std::string> values;
  if (extra) values = splitAt(extra, ",");
  if (values.empty()) values = profileExtraAddresses(context);

  Collected collected;
  for (const std::string& value : values) {
    for (const std::string& word : splitAt(value, " \t,")) {
      if (isNetbiosWord(word)) {
        // Room for 16 bytes only: a longer name is cut.
        char name[NETBIOS_NAME_LEN];
        memset(name, ' ', sizeof(name));
        std::string text = word.substr(NETBIOS_PREFIX_LEN);
        memcpy(name, text.data(), text.size() < NETBIOS_NAME_LEN ? text.size() : NETBIOS_NAME_LEN);
        if (!collected.add(ZAV_ADDRTYPE_NETBIOS, name, sizeof(name))) return ENOMEM;
        continue;
      }
      if (!addHostAddresses(collected, word)) return ENOMEM;
    }
  }
  krb5_error_code rc = addInterfaceAddresses(collected);
  if (rc != 0) return rc;
  *addresses = collected.release();
  return *addresses ? 0 : ENOMEM;
}

extern "C" krb5_error_code zav_krb5_os_localaddr(krb5_context context, krb5_address*** addresses) {
  return krb5_os_localaddr_extra(context, addresses, nullptr);
}

extern "C" krb5_boolean zav_krb5_address_compare(krb5_context context, const krb5_address* a,
                                                 const krb5_address* b) {
  (void)context;
  if (a->addrtype != b->addrtype) {
    if (b->addrtype == ADDRTYPE_INET && carriesIpv4(a)) return sameBytes(a->contents + 12, 4, b->contents, b->length);
    if (a->addrtype == ADDRTYPE_INET && carriesIpv4(b)) return sameBytes(a->contents, a->length, b->contents + 12, 4);
    return FALSE;
  }
  return sameBytes(a->contents, a->length, b->contents, b->length);
}
