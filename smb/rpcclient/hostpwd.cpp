// The machine account's NT hash from the system keytab.
#include "smb/rpcclient/include/hostpwd.h"

#include <krb5.h>

#include "juvo/base/include/adhelpers.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5keytab.h"
#include "juvo/base/include/osutil.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

// Frees the contents of a fetched entry; the library zeroes the key.
struct EntryContents {
  EntryContents(krb5_context c, krb5_keytab_entry* e) : context(c), entry(e) {}
  ~EntryContents() { krb5_free_keytab_entry_contents(context, entry); }
  EntryContents(const EntryContents&) = delete;
  EntryContents& operator=(const EntryContents&) = delete;
  krb5_context context;
  krb5_keytab_entry* entry;
};

}  // namespace

void getHostPassword(std::string& account, std::string& key, bool withDollar) {
  // Nothing is written on the normal path; the logger is the unit's own.
  (void)GetLogger("util.hostpwd");
  KerberosContext context;
  KerberosKeytab keytab(context.context, GetKeytabPath(std::string()));

  krb5_principal principal = nullptr;
  getMachinePrincipal(context.context, &principal);
  KrbPrincipalPtr principalHolder(principal, KrbPrincipalDeleter{context.context});

  krb5_keytab_entry entry{};
  const krb5_error_code rc =
      krb5_kt_get_entry(context.context, keytab.keytab, principal, 0, ENCTYPE_ARCFOUR_HMAC, &entry);
  if (rc != 0) {
    const std::string message = KerberosErrorText(rc, "getting keytab entry");
    throw KerberosException(sourceUnit(__FILE__), __LINE__, message.c_str(), "KerberosException", rc);
  }
  EntryContents contents(context.context, &entry);

  std::string name = withDollar ? machineAccountName() : preWin2kHostName();
  std::string bytes(reinterpret_cast<const char*>(entry.key.contents), entry.key.length);
  try {
    keytab.commit();
  } catch (...) {
    wipeString(bytes);
    throw;
  }
  account.swap(name);
  key.swap(bytes);
  wipeString(bytes);
}

}  // namespace vorn
