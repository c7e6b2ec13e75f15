// Owners of the LDAP library's handles and buffers, and of the SASL
// client's connections: each frees its pointer with the call the library
// names for it, once, when it goes out of scope. All move; none copies.
#ifndef JUVO_BASE_INCLUDE_LDAPHOLDERS_H_
#define JUVO_BASE_INCLUDE_LDAPHOLDERS_H_

#include <lber.h>
#include <ldap.h>

#include <utility>

#include "ldap-ext/gssapisasl.h"
#include "ldap-ext/ldap_ext.h"

namespace vorn {

// One pointer and the call that releases it.
template <class T, void (*Release)(T*)>
class LdapHolder {
 public:
  LdapHolder() : m_p(nullptr) {}
  explicit LdapHolder(T* p) : m_p(p) {}
  ~LdapHolder() { reset(); }
  LdapHolder(LdapHolder&& other) noexcept : m_p(other.release()) {}
  LdapHolder& operator=(LdapHolder&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  LdapHolder(const LdapHolder&) = delete;
  LdapHolder& operator=(const LdapHolder&) = delete;

  T* get() const { return m_p; }
  // The address for an out-argument of the library; what was held is
  // released first.
  T** out() {
    reset();
    return &m_p;
  }
  T* release() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }
  void reset(T* p = nullptr) {
    if (m_p != nullptr) Release(m_p);
    m_p = p;
  }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p;
};

namespace ldapholders_detail {
inline void unbindHandle(LDAP* ld) { ldapext_unbind(ld); }
inline void freeMessage(LDAPMessage* m) { ldap_msgfree(m); }
inline void freeBer(BerElement* b) { ber_free(b, 0); }
inline void freeBerAll(BerElement* b) { ber_free(b, 1); }
inline void freeControl(LDAPControl* c) { ldap_control_free(c); }
inline void freeControls(LDAPControl** c) { ldap_controls_free(c); }
inline void freeMemory(char* p) { ldap_memfree(p); }
inline void freeValues(berval** v) { ldap_value_free_len(v); }
inline void freeBerVarray(berval* v) { ber_bvarray_free(v); }
inline void freeBerval(berval* v) { ber_bvfree(v); }
inline void freeStrings(char** v) { ber_memvfree(reinterpret_cast<void**>(v)); }
inline void freeDn(LDAPRDN* dn) { ldap_dnfree(dn); }
inline void disposeSaslConn(ldapext_sasl_conn_t* conn) { ldapext_sasl_dispose(&conn); }
}  // namespace ldapholders_detail

// A handle made by ldapext_init.
typedef LdapHolder<LDAP, ldapholders_detail::unbindHandle> LdapHandle;
typedef LdapHolder<LDAPMessage, ldapholders_detail::freeMessage> LdapMessageHolder;
// A BerElement over a buffer it does not own (an attribute walk).
typedef LdapHolder<BerElement, ldapholders_detail::freeBer> BerHolder;
// A BerElement that owns its buffer (an encoder, ber_init).
typedef LdapHolder<BerElement, ldapholders_detail::freeBerAll> BerBufferHolder;
typedef LdapHolder<LDAPControl, ldapholders_detail::freeControl> LdapControlHolder;
typedef LdapHolder<LDAPControl*, ldapholders_detail::freeControls> LdapControlsHolder;
typedef LdapHolder<char, ldapholders_detail::freeMemory> LdapMemHolder;
typedef LdapHolder<berval*, ldapholders_detail::freeValues> LdapValuesHolder;
typedef LdapHolder<berval, ldapholders_detail::freeBerVarray> BerVarrayHolder;
// One berval the library allocated with its bytes (ber_flatten, a bind's
// server credentials).
typedef LdapHolder<berval, ldapholders_detail::freeBerval> BervalHolder;
typedef LdapHolder<char*, ldapholders_detail::freeStrings> LdapStringsHolder;
// A parsed DN (ldap_str2dn).
typedef LdapHolder<LDAPRDN, ldapholders_detail::freeDn> LdapDnHolder;
// A SASL client connection (ldapext_sasl_client_new).
typedef LdapHolder<ldapext_sasl_conn_t, ldapholders_detail::disposeSaslConn> SaslConnHolder;

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_LDAPHOLDERS_H_
