// The user helper's index keys over arbitrary "_Uid", "_UnixName",
// sAMAccountName, userPrincipalName, "_dn" and "_AltKey" values: index,
// indexChanged against a copy with another UNIX name, indexOf by name and by
// attribute, and clearIndexes. The only failure that may leave them is the
// DN helpers' vorn::BadDataException ("Malformed DN ...") for a "_dn" without
// a domain; a user indexed without failure is found under its UNIX name and
// leaves both indexes empty once its entries are cleared.
//
// Input: one flag byte (bit 0: "kelvard.cache.upn.index" on), then the six
// values in the order above, each ended by a NUL (a missing NUL leaves the
// later values empty; an empty value is left out of the user).
//
// The index files are real, on the private host's tmpfs over /var/morvex
// (private_host.cpp).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "juvo/base/include/guidindex.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/properties.h"
#include "fuzz/fuzz_support.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}


bool malformedDN(const vorn::BadDataException& e) { return std::string(e.what()).compare(0, 12, "Malformed DN") == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;
  vorn::Props()->setProperty("kelvard.cache.upn.index", (data[0] & 1) ? "true" : "false");
  const std::string names[] = {VORN_UID, VORN_UNIXNAME, AD_USERNAME, AD_USER_PRINCIPAL_NAME, AD_DN, VORN_ALT_KEY};
  vorn::ADObject user;
  unsigned char bytes[vorn::Guid::SIZE];
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(0x11 + i);
  user.setGuid(vorn::Guid(bytes));
  std::string values[6];
  for (int i = 0; i < 6; ++i) {
    values[i] = fuzz_support::takeText(p, end);
    if (!values[i].empty()) user[names[i]] = values[i];
  }
  vorn::UserObjectHelper* users = vorn::UserObjectHelper::getInstance();
  users->clearAllIndexes();
  vorn::ADObject other = user.clone();
  other[VORN_UNIXNAME] = values[1] + "x";
  check(users->indexChanged(user, other));

  bool indexed = false;
  try {
    users->index(user);
    indexed = true;
  } catch (const vorn::BadDataException& e) {
    check(malformedDN(e));
  }
  try {
    users->indexOf(values[1]);
    users->indexOf(values[2]);
    users->indexOf(AD_USERNAME, values[2], values[3]);
    users->indexOf(AD_USER_PRINCIPAL_NAME, values[3], "");
    users->indexOf(VORN_UNIXNAME, values[1], "");
  } catch (...) {
    std::abort();
  }
  if (indexed) {
    // The UNIX name key is found unless another key of the user is the same
    // text and was written after it with another GUID.
    const bool plainName = !values[1].empty() && values[1].compare(0, 2, "~:") != 0;
    if (plainName && values[5].empty()) check(users->indexOf(VORN_UNIXNAME, values[1], "") == user.guid() ||
                                              vorn::UserObjectHelper::gUserNameIndex->isDisabled());
  }
  try {
    users->clearIndexes(user);
    if (indexed) {
      check(vorn::UserObjectHelper::gUserIDIndex == nullptr || vorn::UserObjectHelper::gUserIDIndex->size() == 0);
      check(vorn::UserObjectHelper::gUserNameIndex == nullptr || vorn::UserObjectHelper::gUserNameIndex->size() == 0);
    }
  } catch (const vorn::BadDataException& e) {
    check(malformedDN(e));
  }
  return 0;
}
