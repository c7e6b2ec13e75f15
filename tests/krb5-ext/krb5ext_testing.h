// Helpers of the Kerberos-layer tests: the program's DC locator set up to
// answer the KDC locator callback with a DC of the test, and the locate
// module bound into the library's plug-in directory.
#ifndef TESTS_KRB5_EXT_KRB5EXT_TESTING_H_
#define TESTS_KRB5_EXT_KRB5EXT_TESTING_H_

#include <cstdint>
#include <string>

#include "juvo/util/include/netstate.h"
#include "juvo/util/include/strutil.h"
#include "support/netstate_testing.h"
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

// The DS flags of a writable DC that serves LDAP and Kerberos: the locator
// takes a cached record with them for the KDC and the password service.
const int32_t WRITABLE_KDC_FLAGS = DS_LDAP_FLAG | DS_KDC_FLAG | DS_WRITABLE_FLAG;

// Clears the calling thread's forced KDCs and force-kpasswd flag and empties
// the DC locator's caches (DC records, domain map, DNS answers).
inline void resetLocator() {
  NetworkState::clearForcedKdcs();
  NetworkState::setForceKPasswd(false);
  NetworkState::flush();
}

// For its lifetime the KDC locator callback answers for domain with dc at
// the library's port: dc is the calling thread's forced KDC and its record,
// up with flags, sits in the DC locator's cache, so nothing is sniffed. The
// locator is reset (resetLocator) when the object goes.
class ForcedKdc {
 public:
  ForcedKdc(const std::string& domain, const std::string& dc, int32_t flags = WRITABLE_KDC_FLAGS) {
    netstate_testing::cachedDC(vorn::toLower(dc), flags);
    NetworkState::setForcedKdc(domain, dc);
  }
  ~ForcedKdc() { resetLocator(); }
  ForcedKdc(const ForcedKdc&) = delete;
  ForcedKdc& operator=(const ForcedKdc&) = delete;
};

}  // namespace krb5ext_testing

#endif  // TESTS_KRB5_EXT_KRB5EXT_TESTING_H_
