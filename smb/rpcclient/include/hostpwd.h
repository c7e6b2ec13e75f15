// The machine account's NT hash, read from the system keytab: the
// arcfour-hmac key of the machine principal is that hash. The machine
// password itself is never kept.
#ifndef SMB_RPCCLIENT_INCLUDE_HOSTPWD_H_
#define SMB_RPCCLIENT_INCLUDE_HOSTPWD_H_

#include <string>

namespace vorn {

// account: the pre-Windows-2000 host name, as machineAccountName() with
// "$" when withDollar, else bare. key: the raw bytes of the newest
// arcfour-hmac entry of the machine principal in "WRFILE:" +
// "kelvard.krb5.keytab" (default "/etc/krb5.keytab"). Throws
// vorn::IOException "Cannot open ktab %s", the exceptions of
// getMachinePrincipal, or KerberosException "getting keytab entry: <library
// message>"; on failure account and key are unchanged.
void getHostPassword(std::string& account, std::string& key, bool withDollar);

}  // namespace vorn

#endif  // SMB_RPCCLIENT_INCLUDE_HOSTPWD_H_
