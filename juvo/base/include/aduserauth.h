// The agent's keeping of users' long-term Kerberos keys: one secret per
// (user, enctype), held in secret memory, encrypted under a key that exists
// in this process only, and wiped before its memory is released.
#ifndef JUVO_BASE_INCLUDE_ADUSERAUTH_H_
#define JUVO_BASE_INCLUDE_ADUSERAUTH_H_

#include <krb5.h>

#include <memory>
#include <string>

#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

class KCrypt;

// One secret and whether it is the ciphertext form. Both destructors
// overwrite every byte of the secret before its memory goes back.
class SecretStoreImpl {
 public:
  SecretStoreImpl() {}
  SecretStoreImpl(const MlockString& secret, bool encrypted) : secret(secret), encrypted(encrypted) {}
  virtual ~SecretStoreImpl();
  SecretStoreImpl(const SecretStoreImpl&) = delete;
  SecretStoreImpl& operator=(const SecretStoreImpl&) = delete;

  MlockString secret;
  bool encrypted = false;

  // The process-wide cipher of the saved secrets (AES-256 under a random key,
  // key usage 7), made on first use by cipher(). The caller holds the
  // agent's authInfoMutex.
  static KCrypt* g_crypt;
  static KCrypt& cipher();
};

// A handle sharing one secret; copies share it, and the last handle to go
// wipes it.
class SecretStore {
 public:
  SecretStore() : impl(std::make_shared<SecretStoreImpl>()) {}
  explicit SecretStore(std::shared_ptr<SecretStoreImpl> secret) : impl(std::move(secret)) {}
  virtual ~SecretStore();

  std::shared_ptr<SecretStoreImpl> impl;
};

// A scoped reading handle: a private copy of an entry's secret and flag,
// which it may decrypt without touching the entry; wiped when it ends.
class SecretAccess : public SecretStore {
 public:
  explicit SecretAccess(const SecretStore& entry)
      : SecretStore(std::make_shared<SecretStoreImpl>(entry.impl->secret, entry.impl->encrypted)) {}
  ~SecretAccess() override;
};

}  // namespace vorn

// ---- shared by the logon operations of ADAgent

// The logger of the user logons, "base.adagent.user".
const vorn::LoggerPtr& userAuthLogger();
// Throws KerberosException rc with the message step, ":" and the library's
// text of rc.
[[noreturn]] void throwKerberosStep(krb5_error_code rc, const char* step);

// The text of a PAC validation mode: 0 "disabled", 1 "enabled", 2
// "enforced", any other "unknown".
const char* pacValidationModeName(int mode);

#endif  // JUVO_BASE_INCLUDE_ADUSERAUTH_H_
