// Feeds the zone schema's search transform an internal attribute name and an
// NSS-style filter, NUL-separated, and the category rule the filter alone.
// Either may refuse the text with LDAPException; otherwise the type is a
// user, group, computer, shadow or NIS map type, a range test leaves the
// enumeration filter of the type, and a filter not rewritten to a search
// leaves the category rule's rewrite of the input (a network filter asked for
// netmasks also names the netmask attribute).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/zavschema.h"

namespace {

bool searchable(int type) { return type == 0 || type == 1 || type == 2 || type == 4 || (type >= 8 && type <= 26); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<vorn::ExtSchema> schema(
      vorn::ExtSchema::create("Dynamic_Schema_2_0", "CN=Zone,CN=Zones,DC=example,DC=com", 1));
  fuzz_support::check(schema != nullptr);
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const std::string attribute = fuzz_support::takeText(p, end);
  const std::string filter = fuzz_support::takeText(p, end);

  std::string rewritten = filter;
  DSObjectType categoryType = DSObjectType_Any;
  bool categoryOk = false;
  try {
    schema->getCategoryFromFilter(rewritten, categoryType);
    categoryOk = true;
    fuzz_support::check(categoryType == 0 || categoryType == 1 || categoryType == 4 ||
                        (categoryType >= 8 && categoryType <= 26));
  } catch (const LDAPException& e) {
    fuzz_support::check(e.rc() == -7 || e.rc() == 21);
  }

  std::string out, idAttr, op;
  int id = -1;
  DSObjectType type = DSObjectType_Any;
  bool nis = false, iterate = false;
  try {
    const char* attrs[] = {"netmask", nullptr};
    const bool ok = schema->transformSchemaSearchFilter(attribute, "", filter, attrs, out, idAttr, id, op, type,
                                                        nis, iterate);
    fuzz_support::check(categoryOk);
    fuzz_support::check(searchable(type));
    if (!idAttr.empty()) fuzz_support::check(ok && out == schema->getEnumerationFilter(type) && op != "none");
    if (!ok) fuzz_support::check(nis && (out == rewritten || type == DSObjectType_Netmask));
  } catch (const LDAPException& e) {
    fuzz_support::check(e.rc() == -7 || e.rc() == 16 || e.rc() == 21);
  }
  return 0;
}
