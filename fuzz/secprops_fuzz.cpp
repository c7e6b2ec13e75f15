// Feeds arbitrary security-properties texts to their parser: a refused
// text changes nothing, an accepted one leaves a level of 0 to 3 and at
// most four property pairs.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ldap-ext/gssapisasl.h"
#include "ldap-ext/saslopts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ldapext::SaslSecProps props;
  const int rc = ldapext::parseSecProps(text.c_str(), &props);
  if (rc != LDAP_SUCCESS) {
    const ldapext::SaslSecProps fresh;
    if (props.level != fresh.level || props.flags != fresh.flags || props.maxbufsize != fresh.maxbufsize ||
        !props.properties.empty())
      std::abort();
    return 0;
  }
  if (props.level < 0 || props.level > 3 || props.properties.size() > 4) std::abort();
  return 0;
}
