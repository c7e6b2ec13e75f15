// The attribute lists of the object helpers that directory reads are given.
// Each list is built once, under one process-wide mutex, and kept for the
// life of the process; later calls hand out the built list without locking.
// And the test for failures that mean the directory is out of reach.
#include "juvo/base/include/objecthelper.h"

#include <ldap.h>

#include <string>
#include <vector>

#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/userdirectory.h"
#include "juvo/util/include/dnsconfig.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/mutex.h"

namespace vorn {

namespace {
Mutex& listMutex() {
  static Mutex* mutex = new Mutex();
  return *mutex;
}
}  // namespace

const char** ObjectHelper::dnOnlyAttrs() {
  // Constant data, in place before the first call: nothing to build or lock.
  static const char* list[] = {"1.1", "objectCategory", nullptr};
  return list;
}

const char** ADObjectHelper::getAllAttributes() {
  // The union of the category lists. No category helper contributes a list
  // yet, so the array holds only its terminator: an empty selection, which
  // a directory read answers with every user attribute. The initialiser runs
  // once; the mutex is held only while it builds the list.
  static std::vector<const char*>* list = [] {
    Lock guard(listMutex());
    return new std::vector<const char*>{nullptr};
  }();
  return list->data();
}

bool isServerDownError(const std::exception* e) {
  if (e == nullptr) return false;
  if (dynamic_cast<const DNSUnavailableException*>(e) != nullptr) return true;
  const LDAPException* ldap = dynamic_cast<const LDAPException*>(e);
  if (ldap == nullptr) return false;
  switch (ldap->rc()) {
    case LDAP_SERVER_DOWN:     // -1
    case LDAP_TIMEOUT:         // -5
    case LDAP_CONNECT_ERROR:   // -11
    case LDAP_BUSY:            // 51
    case LDAP_UNAVAILABLE:     // 52
      return true;
    default:
      return false;
  }
}

}  // namespace vorn
