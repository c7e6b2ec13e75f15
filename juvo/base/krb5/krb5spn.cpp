// The answer of the service principal parser while the security services
// are not there: no name is taken apart.
#include "juvo/base/include/krb5spn.h"

CanonicalSpn::CanonicalSpn(const std::string& spn) : name(spn) { parseName(); }

bool CanonicalSpn::parseName() {
  realm.clear();
  domain.clear();
  service.clear();
  shortprincname.clear();
  valid = false;
  return valid;
}
