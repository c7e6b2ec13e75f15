// The auto zone's UNIX names of arbitrary account names, in each name form,
// without an agent: a name never exceeds the configured length and keeps
// none of the disallowed characters.
//
// Input: the first byte picks the form (0 SAM, 1 NTLM, 2 Kerberos) and
// whether names keep their case (bit 2); the rest is the account name.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/autoschema.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static vorn::AutoSchema* schema = [] {
    return new vorn::AutoSchema();
  }();
  static const char* const forms[] = {"SAM", "NTLM", "kerberos"};
  vorn::Props()->setProperty("auto.schema.name.format", forms[(data[0] & 3) % 3]);
  vorn::Props()->setProperty("auto.schema.name.lower", (data[0] & 4) ? "no" : "yes");
  const std::string account(reinterpret_cast<const char*>(data) + 1, size - 1);
  vorn::ADObject object;
  object[AD_DN] = "CN=x,CN=Users,DC=samdom,DC=test";
  object[AD_USERNAME] = account;
  std::string name;
  try {
    name = schema->genUnixName(object);
  } catch (const std::exception&) {
    // An empty account name has no first value.
    fuzz_support::check(account.empty());
    return 0;
  }
  fuzz_support::check(name.size() <= 33);
  fuzz_support::check(name.find_first_of(std::string("\t\n /\\><?|\"'`[]{},:;~!@#$%^&*()=", 31)) ==
                      std::string::npos);
  return 0;
}
