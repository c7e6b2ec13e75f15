// A GSS-API initiator credential taken from a named Kerberos credential
// cache, with the name import and encryption-type restriction its users need.
#ifndef JUVO_UTIL_INCLUDE_GSSCRED_H_
#define JUVO_UTIL_INCLUDE_GSSCRED_H_

#include <string>

#include <gssapi/gssapi.h>
#include <krb5.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/mutex.h"

struct KerberosCCache;

namespace vorn {

// Failures of GSSCredential; the code is the GSS major status, or the
// Kerberos library's code where a Kerberos call failed. Messages carry names
// verbatim.
VORN_DECLARE_EXCEPTION(GSSCredException);

class GSSCredential {
 public:
  // No credential, both names empty.
  GSSCredential();
  // Releases the credential as releaseCred does.
  ~GSSCredential();
  GSSCredential(const GSSCredential&) = delete;
  GSSCredential& operator=(const GSSCredential&) = delete;

  // Releases a held credential and empties the principal name; without one
  // nothing happens (the library is not called).
  void releaseCred();

  // The name text as a GSS name of the type; the caller releases it. Throws
  // GSSCredException "GSSCredential::importGSSName - failed to import
  // name=<name>" with the major status.
  static gss_name_t importGSSName(const std::string& name, gss_OID type);

  // Restricts the credential's encryption types; a count of 0 or a null
  // array lifts the restriction. Throws GSSCredException with the major
  // status.
  void setAllowableEtypes(int count, const krb5_enctype* types);

  // Makes contexts made with the credential claim only the flags they ask
  // for: the library otherwise claims confidentiality and integrity in every
  // authenticator, and an acceptor then protects at the level it read there.
  // Without a credential nothing happens. Throws GSSCredException with the
  // major status.
  void claimOnlyRequestedFlags();

  // Acquires an initiator credential from the cache of that name; null
  // returns GSS_C_NO_CREDENTIAL and changes nothing. Expects no credential
  // held (call releaseCred first). Throws GSSCredException.
  gss_cred_id_t acquireCred(const char* ccacheName);
  // The same from an open cache; with no name set and a cache that tells
  // none, logs "Using the default credential" and returns
  // GSS_C_NO_CREDENTIAL without locking anything.
  gss_cred_id_t acquireCred(KerberosCCache& cache);

  gss_cred_id_t getCred() const { return m_cred; }
  const std::string& getCCacheName() const { return m_ccacheName; }
  const std::string& getPrincipalName() const { return m_principalName; }

  // Serialises this class's acquisitions, process-wide; recursive.
  static Mutex m_gssCredMutex;

 private:
  // The acquisition from cache on the call's own library context.
  gss_cred_id_t acquireCred(krb5_context context, KerberosCCache& cache);

  gss_cred_id_t m_cred;
  std::string m_ccacheName;
  std::string m_principalName;
};

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_GSSCRED_H_
