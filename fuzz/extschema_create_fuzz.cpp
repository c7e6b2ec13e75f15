// Feeds the schema factory the schema text a zone level is built from: a
// zone's "_Schema" text and its displayName, NUL-separated, joined as the
// zone hierarchy joins them (name, ":" and the version after the marker
// prefix), and the raw first text on its own. The factory may build a
// schema, answer null, or refuse the text with vorn::BadDataException -1,
// and it refuses exactly the names it does not know.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/extschema.h"
#include "juvo/util/include/error_util.h"

namespace {

const char* const KNOWN[] = {"Dynamic_Schema_1_0", "Dynamic_Schema_2_0", "ZAV_RFC_2307", "SFU_3_0", "SFU_3_0V1"};
const char* const WHOLE[] = {"NULL", "NULL_AUTO", "ZAV_GENERIC"};

bool known(const std::string& spec) {
  for (const char* whole : WHOLE)
    if (spec == whole) return true;
  const std::string name = spec.substr(0, spec.find(':'));
  for (const char* k : KNOWN)
    if (name == k) return true;
  return false;
}

void build(const std::string& spec) {
  try {
    vorn::ExtSchema* schema = vorn::ExtSchema::create(spec, "CN=Zone,CN=Zones,DC=example,DC=com", 1);
    fuzz_support::check(known(spec));
    delete schema;
  } catch (const vorn::BadDataException& e) {
    fuzz_support::check(!known(spec));
    fuzz_support::check(e.rc() == -1);
    fuzz_support::check(std::string(e.what()).compare(0, 16, "Unknown schema \"") == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const std::string name = fuzz_support::takeText(p, end);
  const std::string displayName = fuzz_support::takeText(p, end);
  build(name);
  const std::string prefix = vorn::ZONE_VERSION_ALL.substr(0, vorn::ZONE_VERSION_ALL.size() - 1);
  if (displayName.compare(0, prefix.size(), prefix) == 0) build(name + ":" + displayName.substr(prefix.size()));
  return 0;
}
