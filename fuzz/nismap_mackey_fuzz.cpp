// The ethers lookup on arbitrary address and entry texts, over a zone whose
// map search records the key it is given and answers one entry holding the
// second text. A short address either is refused (BadDataException with
// the group count, or 6) or reaches the map as a key of hex digits, ":"
// and "*" only; a full-length one reaches it escaped, as given.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "tests/support/env_testing.h"
#include "tests/support/schema_stub_testing.h"

using fuzz_support::check;

namespace {

class OneEntrySchema : public schema_stub_testing::SchemaStub {
 public:
  std::string key;
  std::string held;
  int asked = 0;
  vorn::ADObjectList findByNssKeyValue(const std::string&, const std::map<std::string, std::string>& pairs,
                                       const std::string&, int*, bool) override {
    ++asked;
    key = pairs.begin()->second;
    vorn::ADObject entry;
    entry[VORN_ETHER_ADDR] = held;
    vorn::ADObjectList list;
    list.insert(list.end(), entry);
    return list;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Put in place once, for the whole run: never taken away.
  static env_testing::TestEnv* const env = new env_testing::TestEnv();
  static schema_stub_testing::SingleZone<OneEntrySchema>* zone =
      new schema_stub_testing::SingleZone<OneEntrySchema>(*env);
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const std::string address = fuzz_support::takeText(p, end);
  zone->schema.held = fuzz_support::takeText(p, end);
  zone->schema.asked = 0;
  int ops = 7;
  try {
    vorn::EtherObjectHelper::getInstance()->findEtherByAddr(address, &ops);
  } catch (const vorn::BadDataException& e) {
    check(address.size() < 17);
    check(zone->schema.asked == 0);
    check(std::string(e.what()) == "Invalid ethers address - " + address);
    return 0;
  }
  check(zone->schema.asked == 1);
  check(ops == 7);
  if (address.size() >= 17) {
    check(zone->schema.key == vorn::DN::escapeLdapValue(address));
  } else {
    check(zone->schema.key.find_first_not_of("0123456789abcdefABCDEF:*") == std::string::npos);
    check(zone->schema.key.size() <= 23);
  }
  return 0;
}
