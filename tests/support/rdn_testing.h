// RDN values that hold every byte and position RFC 4514 escapes, and their
// round trip through a directory: an entry added under the DN makeChildDN
// builds, and one renamed to the value by LDAPBinding::rename, each read back
// with its cn unchanged. The LDAP binding's slapd and Samba DC programs share
// the one table.
#ifndef TESTS_SUPPORT_RDN_TESTING_H_
#define TESTS_SUPPORT_RDN_TESTING_H_

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapdn.h"

namespace rdn_testing {

inline const std::vector<std::string>& specialValues() {
  static const std::vector<std::string> values = {
      "a,b",       "x+y",        "back\\slash", "#hash", " lead", "trail ",
      "semi;colon", "<angle>",   "say \"hi\"",  "k=v",   "line\nfeed", "a(b)",
      "Smith, J (adm)", "#mid#dle# ", "  two  ",
  };
  return values;
}

// Sets the object classes and attributes besides cn that a new entry of the
// directory needs.
typedef std::function<void(vorn::ADObject&)> EntryFiller;

inline void removeIfThere(LDAPBinding& binding, const std::string& dn) {
  vorn::ADObject leftover(dn);
  try {
    binding.remove(leftover, false);
  } catch (const std::exception&) {
  }
}

// The cn of the entry at dn; "<missing>" or the failure's text when it
// cannot be read.
inline std::string cnAt(LDAPBinding& binding, const std::string& dn) {
  try {
    vorn::ADObject read = binding.fetch(dn, nullptr, "(objectClass=*)", false);
    if (read.isNull() || !read.attributeExists("cn", true)) return "<missing>";
    return std::string(read["cn"]);
  } catch (const std::exception& e) {
    return std::string("<") + e.what() + ">";
  }
}

// Every value of the table, added as the RDN value of a child of parent and
// renamed to from a plain name, reads back unchanged; the entries are removed
// again.
inline void checkRoundTrips(LDAPBinding& binding, const std::string& parent, const EntryFiller& fill) {
  const std::vector<std::string>& values = specialValues();
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& value = values[i];
    SCOPED_TRACE("value \"" + value + "\"");
    const std::string dn = makeChildDN(parent, value, "cn");
    const std::string plainName = "rdn" + std::to_string(i);
    const std::string plain = makeChildDN(parent, plainName, "cn");
    removeIfThere(binding, dn);
    removeIfThere(binding, plain);

    vorn::ADObject added(dn);
    fill(added);
    added["cn"] = value;
    try {
      binding.add(added);
      EXPECT_EQ(value, cnAt(binding, dn)) << "added as " << dn;
      binding.remove(added, false);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "add " << dn << ": " << e.what();
    }

    vorn::ADObject renamed(plain);
    fill(renamed);
    renamed["cn"] = plainName;
    try {
      binding.add(renamed);
      binding.rename(renamed, value);
      EXPECT_EQ(value, cnAt(binding, dn)) << "renamed to " << dn;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "add and rename " << plain << ": " << e.what();
    }
    removeIfThere(binding, dn);
    removeIfThere(binding, plain);
  }
}

}  // namespace rdn_testing

#endif  // TESTS_SUPPORT_RDN_TESTING_H_
