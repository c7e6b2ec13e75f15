// The password hash read from arbitrary "altSecurityIdentities" values and
// the colon check of the UNIX attributes over arbitrary texts. The input is
// NUL-separated texts: "_UnixName", "_HomeDirectory", "_GECOS", then the
// altSecurityIdentities values. The hash is the text after
// "zavPasswordHash:" of the first value that begins with it, exactly; no
// colon survives the check, which changes nothing else and says whether it
// replaced any.
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const char* const names[] = {"_UnixName", "_HomeDirectory", "_GECOS"};
  std::string texts[3];
  for (std::string& t : texts) t = p < end ? fuzz_support::takeText(p, end) : std::string();
  std::list<std::string> identities;
  while (p < end) identities.push_back(fuzz_support::takeText(p, end));

  vorn::ADObject user;
  user[AD_DN] = "CN=u,DC=example,DC=com";
  for (int i = 0; i < 3; ++i) user[names[i]] = texts[i];
  if (!identities.empty()) user["altSecurityIdentities"] = identities;
  user["_PwSync"] = "altSecurityIdentities";

  std::string expected = "unchanged";
  if (user.attributeExists("altSecurityIdentities", true))
    for (const std::string& v : user["altSecurityIdentities"].getValues())
      if (v.size() >= 16 && v.compare(0, 16, "zavPasswordHash:") == 0) {
        expected = v.substr(16);
        break;
      }
  std::string hash = "unchanged";
  vorn::UserObjectHelper::getPasswordHash(user, hash);
  check(hash == expected);

  bool colon = false;
  std::string before[3];
  for (int i = 0; i < 3; ++i) {
    before[i] = user.attributeExists(names[i], true) ? user.getString(names[i], "") : std::string();
    colon = colon || before[i].find(':') != std::string::npos;
  }
  check(vorn::UserObjectHelper::attributeSanityCheck(user) == !colon);
  for (int i = 0; i < 3; ++i) {
    const std::string after = user.attributeExists(names[i], true) ? user.getString(names[i], "") : std::string();
    check(after.size() == before[i].size());
    for (size_t c = 0; c < after.size(); ++c)
      check(after[c] == (before[i][c] == ':' ? '_' : before[i][c]));
  }
  return 0;
}
