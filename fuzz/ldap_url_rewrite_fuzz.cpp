// Feeds arbitrary referral URLs to the URL parser of the additions and to
// the rewriting, with a server-list lookup that answers from the text
// itself (no DNS): a failure leaves no text, a success a text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ldap.h>

#include "ldap-ext/urlrewrite.h"
#include "tests/support/env_testing.h"

namespace {
int fakeLookup(const char* domain, const char* /*site*/, int gc, int /*transport*/, char** list) {
  if (std::strlen(domain) % 3 == 0) return LDAP_UNAVAILABLE;
  const std::string text = std::string(domain) + (gc ? ":3268 " : ":389 ") + "second.test:389";
  *list = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(*list, text.c_str(), text.size() + 1);
  return LDAP_SUCCESS;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Put in place once, for the whole run: never taken away.
  static env_testing::TestEnv* const env = [] {
    static ldapext::HostListLookup lookup = fakeLookup;
    env_testing::TestEnv* made = new env_testing::TestEnv();
    made->put(ldapext::HOST_LIST_LOOKUP, &lookup);
    return made;
  }();
  (void)env;
  const std::string url(reinterpret_cast<const char*>(data), size);
  LDAPURLDesc* desc = nullptr;
  if (ldapext_url_parse(url.c_str(), &desc) == LDAP_URL_SUCCESS) {
    if (desc->lud_scheme == nullptr) std::abort();
    ldap_free_urldesc(desc);
  }
  char* out = nullptr;
  const int rc = ldapext_rewrite_referral(url.c_str(), &out);
  if ((rc == 0) != (out != nullptr)) std::abort();
  if (out != nullptr) {
    LDAPURLDesc* again = nullptr;
    if (ldapext_url_parse(out, &again) == LDAP_URL_SUCCESS) ldap_free_urldesc(again);
    std::free(out);
  }
  std::string stock;
  ldapext::stockUrlList(url, &stock);
  return 0;
}
