// The handle table of the LDAP library additions.
#include "ldap-ext/ldap_ext.h"

#include <cstdlib>

#include <map>

#include "juvo/util/include/plain_mutex.h"
#include "ldap-ext/cldap.h"
#include "ldap-ext/readtimeout.h"
#include "ldap-ext/saslopts.h"
#include "ldap-ext/urlrewrite.h"

namespace {

// What the additions keep of one handle; later additions add their fields.
struct HandleState {
  int defaultPort = LDAP_PORT;
  int connectionless = 0;
};

class HandleTable {
 public:
  void add(LDAP* ld, const HandleState& state) {
    vorn::PlainLock guard(m_mutex);
    m_handles[ld] = state;
  }
  void remove(LDAP* ld) {
    vorn::PlainLock guard(m_mutex);
    m_handles.erase(ld);
  }
  // A copy of the handle's state; false when the handle is not known.
  bool find(LDAP* ld, HandleState* out) {
    vorn::PlainLock guard(m_mutex);
    auto it = m_handles.find(ld);
    if (it == m_handles.end()) return false;
    *out = it->second;
    return true;
  }

 private:
  vorn::PlainMutex m_mutex;
  std::map<LDAP*, HandleState> m_handles GUARDED_BY(m_mutex);
};

// Built on first use and kept for the life of the process, so that handles
// released by exit-time destructors still find it.
HandleTable& table() {
  static HandleTable* handles = new HandleTable();
  return *handles;
}

}  // namespace

LDAP* ldapext_init(const char* host, int port) {
  LDAP* ld = ldap_init(host, port);
  if (ld == nullptr) return nullptr;
  if (ldapext_install_read_timeout(ld) != LDAP_OPT_SUCCESS || ldapext::saslAdopt(ld) != LDAP_OPT_SUCCESS) {
    ldapext::saslForget(ld);
    ldap_unbind_ext(ld, nullptr, nullptr);
    return nullptr;
  }
  HandleState state;
  state.defaultPort = port != 0 ? port : LDAP_PORT;
  table().add(ld, state);
  return ld;
}

void ldapext_adopt(LDAP* ld, int port, int connectionless) {
  HandleState state;
  state.defaultPort = port != 0 ? port : LDAP_PORT;
  state.connectionless = connectionless;
  table().add(ld, state);
  ldapext::saslAdopt(ld);
}

int ldapext_adopt_stream(LDAP* ld) {
  if (ldapext_install_read_timeout(ld) != LDAP_OPT_SUCCESS || ldapext::saslAdopt(ld) != LDAP_OPT_SUCCESS) {
    ldapext::saslForget(ld);
    return LDAP_LOCAL_ERROR;
  }
  table().add(ld, HandleState());
  return LDAP_SUCCESS;
}

int ldapext_get_option(LDAP* ld, int option, void* out) {
  if (option == LDAP_OPT_X_DEFAULT_PORT || option == LDAP_OPT_X_CONNECTIONLESS) {
    HandleState state;
    if (ld == nullptr || out == nullptr || !table().find(ld, &state)) return LDAP_OPT_ERROR;
    *static_cast<int*>(out) = option == LDAP_OPT_X_DEFAULT_PORT ? state.defaultPort : state.connectionless;
    return LDAP_OPT_SUCCESS;
  }
  int rc = LDAP_OPT_ERROR;
  if (ldapext::saslGetOption(ld, option, out, &rc)) return rc;
  return ldap_get_option(ld, option, out);
}

int ldapext_set_option(LDAP* ld, int option, const void* in) {
  if (option == LDAP_OPT_X_CONNECTIONLESS) {
    // The transport of a handle is fixed when it is made: a handle of
    // ldapext_init_connectionless keeps its flag on, a stream handle cannot
    // take it.
    HandleState state;
    if (ld == nullptr || in == nullptr || !table().find(ld, &state)) return LDAP_OPT_ERROR;
    return (*static_cast<const int*>(in) != 0) == (state.connectionless != 0) ? LDAP_OPT_SUCCESS : LDAP_OPT_ERROR;
  }
  if (option == LDAP_OPT_URI && in != nullptr) {
    char* rewritten = nullptr;
    int rc = morvex_url_parse(static_cast<const char*>(in), &rewritten);
    if (rc != LDAP_URL_SUCCESS) return ldapext::urlErrorToResult(rc);
    std::string stock;
    rc = ldapext::stockUrlList(rewritten, &stock);
    std::free(rewritten);
    if (rc != LDAP_URL_SUCCESS) return ldapext::urlErrorToResult(rc);
    return ldap_set_option(ld, LDAP_OPT_URI, stock.c_str());
  }
  int rc = LDAP_OPT_ERROR;
  if (ldapext::saslSetOption(ld, option, in, &rc)) return rc;
  return ldap_set_option(ld, option, in);
}

int ldapext_unbind(LDAP* ld) {
  table().remove(ld);
  // The unbind request still passes through the security layer.
  const int rc = ldap_unbind_ext(ld, nullptr, nullptr);
  ldapext::saslForget(ld);
  return rc;
}
