// The DN-value rule of search filters.
#include <string>

#include <gtest/gtest.h>

#include "ldap-ext/filtervalue.h"

namespace {

TEST(FilterDnValues, HexEscapesOfDnValuesArriveAsWritten) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      // A CN with an escaped comma followed by a DC part keeps the escape.
      {"(member=CN=a\\2Cb,DC=x)", "(member=CN=a\\5C2Cb,DC=x)"},
      {"(&(objectClass=user)(manager=cn=a\\2cb,dc \t=x))", "(&(objectClass=user)(manager=cn=a\\5C2cb,dc \t=x))"},
      // The same CN alone is an ordinary value.
      {"(cn=a\\2Cb)", "(cn=a\\2Cb)"},
      // Character escapes and the conflict filter stay as they are.
      {"(member=CN=a\\(b\\),DC=x)", "(member=CN=a\\(b\\),DC=x)"},
      {"(&(cn=x)(!(|(cn=*\\0ACNF:*)(ou=*\\0ACNF:*))))", "(&(cn=x)(!(|(cn=*\\0ACNF:*)(ou=*\\0ACNF:*))))"},
      {"(DnsDomain=samdom.test)", "(DnsDomain=samdom.test)"},
      {"(member=CN=a\\2,DC=x)", "(member=CN=a\\2,DC=x)"},
      {"(member=DC=x\\", "(member=DC=x\\"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, ldapext_filter_dn_values(c.in)) << c.in;
}

}  // namespace
