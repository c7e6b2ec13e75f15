// Helpers of the Kerberos-layer tests: a DC locator of the test behind the
// KDC locator callback, and the locate module bound into the library's
// plug-in directory.
#ifndef TESTS_KRB5_EXT_KRB5EXT_TESTING_H_
#define TESTS_KRB5_EXT_KRB5EXT_TESTING_H_

#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "juvo/base/include/find_kdc.h"
#include "support/testenv.h"

namespace krb5ext_testing {

// The library's fixed directory of libkrb5 plug-ins (the locate modules).
const char* const PLUGIN_DIR = "/usr/lib/x86_64-linux-gnu/krb5/plugins/libkrb5";

// Binds dir, holding a copy of the locate module, over the plug-in
// directory in the test's mount namespace. Needs REQUIRE_PRIVATE_MOUNTS().
inline bool bindLocateModule(const vorn_test::TempDir& dir, std::string* err) {
  vorn_test::writeFile(dir.file("zav_locate.so"), vorn_test::readFile(ZAV_LOCATE_MODULE), 0755);
  return vorn_test::bindMount(dir.path(), PLUGIN_DIR, err);
}

// The test's DC locator: DCs per domain, a forced DC with its record, and
// what it was asked.
struct FakeLocator {
  std::map<std::string, std::list<HostPort>> dcs;
  std::string forced;
  bool forcedUp = true;
  unsigned forcedFlags = 0;
  bool forceKPasswd = false;
  enum { NOTHING, STD_EXCEPTION, OTHER } throws = NOTHING;
  std::vector<std::string> asked;  // "domain type flags"
};
inline FakeLocator g_fake;

inline std::string fakeForced(const std::string& domain) {
  (void)domain;
  return g_fake.forced;
}
inline bool fakeInfo(const std::string& dc, bool* up, unsigned* flags) {
  if (dc != g_fake.forced) return false;
  *up = g_fake.forcedUp;
  *flags = g_fake.forcedFlags;
  return true;
}
inline void fakeDCs(const std::string& domain, ServiceType type, unsigned flags, std::list<HostPort>& out) {
  g_fake.asked.push_back(domain + " " + std::to_string(static_cast<int>(type)) + " " + std::to_string(flags));
  if (g_fake.throws == FakeLocator::STD_EXCEPTION) throw std::runtime_error("no DC for the domain");
  if (g_fake.throws == FakeLocator::OTHER) throw 42;
  auto it = g_fake.dcs.find(domain);
  if (it != g_fake.dcs.end()) out = it->second;
}
inline bool fakeForceKPasswd() { return g_fake.forceKPasswd; }

inline const KdcLocatorSource FAKE_SOURCE = {fakeForced, fakeInfo, fakeDCs, fakeForceKPasswd};

}  // namespace krb5ext_testing

#endif  // TESTS_KRB5_EXT_KRB5EXT_TESTING_H_
