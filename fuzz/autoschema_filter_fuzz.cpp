// The auto zone's reading and rewriting of NSS-style search filters: the
// category of arbitrary filters, and the UNIX-name rewriting of each name
// form. Only LDAPException may leave them; a group filter is a group
// search, and an account-name search names sAMAccountName.
//
// Input: the first byte picks the rewriting (bit 0: the auto zone's own,
// else the zone schema's), the name form (bits 1-2) and workstation mode
// (bit 3); the rest is the filter.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/autoschema.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static vorn::AutoSchema* schema = [] {
    return new vorn::AutoSchema();
  }();
  static const char* const forms[] = {"SAM", "NTLM", "kerberos", "SAM"};
  vorn::Props()->setProperty("auto.schema.search.map.unixname.to.cn", (data[0] & 1) ? "no" : "yes");
  vorn::Props()->setProperty("auto.schema.name.format", forms[(data[0] >> 1) & 3]);
  vorn::Props()->setProperty("kelvard.get.group.membership", (data[0] & 8) ? "no" : "yes");
  const std::string filter(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string category = filter;
  DSObjectType type = DSObjectType_Any;
  try {
    schema->getCategoryFromFilter(category, type);
    const std::string lowered = vorn::toLower(filter);
    if (lowered.find("(objectcategory=group)") != std::string::npos ||
        lowered.find("(objectclass=group)") != std::string::npos)
      fuzz_support::check(type == DSObjectType_Group);
  } catch (const LDAPException&) {
  }

  std::string out, idAttr, op;
  int id = 0;
  DSObjectType searched = DSObjectType_User;
  bool nis = false, iterate = false;
  try {
    const bool search = schema->transformSchemaSearchFilter("_UnixName", "", filter, nullptr, out, idAttr, id, op,
                                                            searched, nis, iterate);
    if (search && (data[0] & 1) && searched < DSObjectType_Shadow)
      fuzz_support::check(out.find("sAMAccountName") != std::string::npos);
  } catch (const LDAPException&) {
  }
  return 0;
}
