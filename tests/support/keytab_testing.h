// Keytabs the tests write with the Kerberos library: one entry at a time.
#ifndef TESTS_SUPPORT_KEYTAB_TESTING_H_
#define TESTS_SUPPORT_KEYTAB_TESTING_H_

#include <krb5.h>

#include <string>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"

namespace keytab_testing {

// Adds an entry of principal with this enctype, kvno and key to the keytab
// file (created when missing).
inline void addKey(const std::string& keytab, const std::string& principal, krb5_enctype enctype, krb5_kvno kvno,
                   const std::string& key) {
  KerberosContext context;
  krb5_keytab kt = nullptr;
  ASSERT_EQ(0, krb5_kt_resolve(context.context, ("WRFILE:" + keytab).c_str(), &kt));
  krb5_keytab_entry entry = {};
  ASSERT_EQ(0, krb5_parse_name(context.context, principal.c_str(), &entry.principal));
  entry.vno = kvno;
  entry.key.enctype = enctype;
  entry.key.length = static_cast<unsigned int>(key.size());
  entry.key.contents = reinterpret_cast<krb5_octet*>(const_cast<char*>(key.data()));
  EXPECT_EQ(0, krb5_kt_add_entry(context.context, kt, &entry));
  krb5_free_principal(context.context, entry.principal);
  krb5_kt_close(context.context, kt);
}

}  // namespace keytab_testing

#endif  // TESTS_SUPPORT_KEYTAB_TESTING_H_
