// Users looked up by UNIX name through the zone schema with no agent, over
// one ADBinding bound with the machine's ticket: the one-level search of the
// zone's user profiles with getUnixNameFilter, matchExtension, the base read
// of the target that getTargetDN names ("<SID=...>" from the profile's
// parentLink) and loadAttributes into it (applyExtension); against the same
// two searches (same base, filter, attributes) through the stock LDAP
// library on one connection bound once with GSSAPI and the same ticket.
// Both to the same Samba DC in the same run, in rounds that alternate, so
// that both meet the same load of the machine. Searches are counted at this
// program's ldap_search_ext. A program to run by hand as root, not a test:
//
//   zavschema_bench [rounds over the 200 users, default 5]
//
// It moves itself into private mount and network namespaces (only
// loopback), mounts private tmpfs over /etc/morvex, /var/morvex and
// /var/log, and starts the Samba DC of tests/peers/samba-dc.sh there, where
// it makes the users, a version-6 zone and a profile of each user.
#include <lber.h>
#include <ldap.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "bench/bench_samba.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/zavschema.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/thread.h"
#include "tests/support/search_counting.h"

namespace {

const char* const PROGRAM = "zavschema_bench";
const char* const DC_BASE = "/tmp/juvo-zavschema-bench";
const char* const LOG_FILE = "/var/log/zavschema_bench.log";
const std::string DOMAIN_DN = "DC=samdom,DC=test";
const std::string ZONE = "CN=benchzav," + DOMAIN_DN;
const std::string PROFILES = "CN=Users," + ZONE;
const int USERS = 200;
const int FIRST_UID = 60000;

using bench_samba::fail;

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string userName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "zb%04d", i);
  return name;
}
std::string userDn(int i) { return "CN=" + userName(i) + ",CN=Users," + DOMAIN_DN; }

// The users and the zone with its user container.
std::string directoryLdif() {
  std::string ldif;
  for (int i = 0; i < USERS; ++i)
    ldif += "dn: " + userDn(i) + "\nobjectClass: user\nsAMAccountName: " + userName(i) + "\n\n";
  ldif += "dn: " + ZONE +
          "\nobjectClass: container\ndisplayName: $VornZoneVersion6\ndescription: schema:Dynamic_Schema_2_0\n\n";
  ldif += "dn: " + PROFILES + "\nobjectClass: container\n\n";
  return ldif;
}

// The text form "S-1-5-21-..." of a binary SID.
std::string sidText(const std::string& bytes) {
  if (bytes.size() < 8) fail("short objectSid");
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
  uint64_t authority = 0;
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | b[i];
  std::string text = "S-" + std::to_string(b[0]) + "-" + std::to_string(authority);
  for (size_t at = 8; at + 4 <= bytes.size(); at += 4)
    text += "-" + std::to_string(static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                                 static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
  return text;
}

// The base DN "<SID=hex>" of a SID text, the binary form in hex.
std::string sidBase(const std::string& text) {
  std::vector<uint64_t> parts;
  size_t at = 2;
  while (at < text.size()) {
    size_t end = text.find('-', at);
    if (end == std::string::npos) end = text.size();
    parts.push_back(std::strtoull(text.substr(at, end - at).c_str(), nullptr, 10));
    at = end + 1;
  }
  if (parts.size() < 2) fail("bad SID text " + text);
  std::string bytes;
  bytes += static_cast<char>(parts[0]);
  bytes += static_cast<char>(parts.size() - 2);
  for (int shift = 40; shift >= 0; shift -= 8) bytes += static_cast<char>((parts[1] >> shift) & 0xff);
  for (size_t i = 2; i < parts.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((parts[i] >> shift) & 0xff);
  static const char digits[] = "0123456789abcdef";
  std::string base = "<SID=";
  for (unsigned char c : bytes) {
    base += digits[c >> 4];
    base += digits[c & 0xf];
  }
  return base + ">";
}

// The stock library's side: one connection bound with the machine's ticket.
class StockLookup {
 public:
  explicit StockLookup(const std::string& machineCache) : m_ld(bench_samba::stockGssapiConnection(machineCache)) {}
  ~StockLookup() { ldap_unbind_ext(m_ld, nullptr, nullptr); }
  StockLookup(const StockLookup&) = delete;
  StockLookup& operator=(const StockLookup&) = delete;

  // The SID text of every bench user, by name.
  std::map<std::string, std::string> sids() {
    const char* attrs[] = {"sAMAccountName", "objectSid", nullptr};
    LDAPMessage* result = search("CN=Users," + DOMAIN_DN, LDAP_SCOPE_ONELEVEL, "(sAMAccountName=zb*)", attrs);
    std::map<std::string, std::string> found;
    for (LDAPMessage* e = ldap_first_entry(m_ld, result); e != nullptr; e = ldap_next_entry(m_ld, e))
      found[first(e, "sAMAccountName")] = sidText(first(e, "objectSid"));
    ldap_msgfree(result);
    return found;
  }

  // The profile search, then the base read of the target its parentLink
  // names; false when either found nothing.
  bool lookUp(const std::string& filter, const char** profileAttrs, const char** userAttrs) {
    LDAPMessage* result = search(PROFILES, LDAP_SCOPE_ONELEVEL, filter, profileAttrs);
    std::string link;
    LDAPMessage* e = ldap_first_entry(m_ld, result);
    if (e != nullptr) {
      berval** values = ldap_get_values_len(m_ld, e, "keywords");
      for (int i = 0; values != nullptr && values[i] != nullptr; ++i) {
        const std::string value(values[i]->bv_val, values[i]->bv_len);
        if (value.compare(0, 11, "parentLink:") == 0) link = value.substr(11);
      }
      ldap_value_free_len(values);
    }
    ldap_msgfree(result);
    if (link.empty()) return false;
    result = search(sidBase(link), LDAP_SCOPE_BASE, "(objectclass=*)", userAttrs);
    const bool found = ldap_count_entries(m_ld, result) == 1;
    ldap_msgfree(result);
    return found;
  }

 private:
  LDAPMessage* search(const std::string& base, int scope, const std::string& filter, const char** attrs) {
    LDAPMessage* result = nullptr;
    const int rc = ldap_search_ext_s(m_ld, base.c_str(), scope, filter.c_str(), const_cast<char**>(attrs), 0,
                                     nullptr, nullptr, nullptr, 0, &result);
    if (rc != LDAP_SUCCESS) {
      ldap_msgfree(result);
      fail("stock search of " + base + ": " + ldap_err2string(rc));
    }
    return result;
  }
  std::string first(LDAPMessage* entry, const char* attribute) {
    berval** values = ldap_get_values_len(m_ld, entry, attribute);
    std::string value;
    if (values != nullptr && values[0] != nullptr) value.assign(values[0]->bv_val, values[0]->bv_len);
    ldap_value_free_len(values);
    return value;
  }
  LDAP* m_ld = nullptr;
};

// A profile of each user: its login, ids, home and shell, and its links.
void addProfiles(bench_samba::Domain& domain, const std::map<std::string, std::string>& sids) {
  std::string ldif;
  for (int i = 0; i < USERS; ++i) {
    const std::string name = userName(i);
    const auto sid = sids.find(name);
    if (sid == sids.end()) fail("no SID for " + name);
    ldif += bench_samba::profileLdif(PROFILES, name, userDn(i), sid->second, FIRST_UID + i, FIRST_UID);
  }
  domain.add("profiles", ldif);
}

}  // namespace

int main(int argc, char** argv) {
  bench_netns::programName() = PROGRAM;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: %s [rounds]\n", PROGRAM);
    return 2;
  }
  bench_netns::isolate();
  int status = 0;
  {
    bench_samba::Domain domain(DC_BASE, LOG_FILE);
    try {
      domain.start(directoryLdif());
      Thread::setThreadsActive(true);
      StockLookup stock(domain.machineCache());
      addProfiles(domain, stock.sids());

      KerberosContext context;
      ADBinding binding(bench_samba::DOMAIN, domain.machineCache(), &context, false, "dc1.samdom.test", "", false,
                        false);
      vorn::ZAVSchema schema(6, vorn::SCHEMA_ZAV_V2_0, ZONE, 1);
      const char** profileAttrs = vorn::ZAVSchema::extensionAttrs();
      const char** userAttrs = vorn::UserObjectHelper::getAttributes();
      std::vector<std::string> filters;
      for (int i = 0; i < USERS; ++i) filters.push_back(schema.getUnixNameFilter(userName(i), AD_USER_CATEGORY, 0));

      auto schemaLookup = [&](int i) {
        const std::string base = schema.containerName(AD_USER_CATEGORY, &binding, "");
        vorn::ADObjectList found =
            binding.search(filters[i], base, profileAttrs, LDAP_SCOPE_ONELEVEL, 0, false, false);
        vorn::ADObject profile = schema.matchExtension(filters[i], 0, AD_USER_CATEGORY, found);
        if (profile.isNull()) fail("no profile of " + userName(i));
        int ops = 0;
        const std::string target = schema.getTargetDN(profile, &ops);
        vorn::ADObject user = binding.fetch(target, userAttrs, AD_ALL_OBJECTS, false);
        if (user.isNull()) fail("no target of " + userName(i));
        schema.applyExtension(profile, user);
        if (user.getString(VORN_UID, "") != std::to_string(FIRST_UID + i) ||
            user.getString(VORN_USERNAME, "") != userName(i))
          fail("the profile of " + userName(i) + " did not load");
      };
      auto stockLookup = [&](int i) {
        if (!stock.lookUp(filters[i], profileAttrs, userAttrs)) fail("the stock lookup of " + userName(i) + " failed");
      };

      // The first round warms up (the binding connects and binds).
      double schemaSeconds = 0;
      double stockSeconds = 0;
      long searches = 0;
      for (int round = 0; round <= rounds; ++round) {
        const long before = search_counting::searches().load();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < USERS; ++i) schemaLookup(i);
        if (round > 0) schemaSeconds += since(start);
        if (round > 0) searches += search_counting::searches().load() - before;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < USERS; ++i) stockLookup(i);
        if (round > 0) stockSeconds += since(start);
      }
      const double lookups = static_cast<double>(USERS) * rounds;
      std::printf("zone schema over ADBinding (search, read, load): %8.0f lookups/s (%d users x %d rounds, "
                  "%.2f searches per lookup)\n",
                  lookups / schemaSeconds, USERS, rounds, static_cast<double>(searches) / lookups);
      std::printf("libldap GSSAPI, the same two searches:           %8.0f lookups/s\n", lookups / stockSeconds);
      std::printf("ratio (time per lookup of the schema / of libldap): %6.2f (aim <= 1.5)\n",
                  schemaSeconds / stockSeconds);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
      status = 1;
    }
  }
  return status;
}
