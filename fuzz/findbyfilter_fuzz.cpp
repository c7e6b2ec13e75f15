// The search-filter dispatch over arbitrary object types, bases and
// filters with no map helper registered and no zone joined: the failures
// that leave it are its own refusals, LDAPExceptions whose message is at
// most 511 characters, and the finders' refusals of malformed keys, which
// pass through unchanged as BadDataExceptions (an ether address whose groups
// are not hexadecimal). Any other exception ends the run.
//
// Input: the first byte, as a signed number, is the object type; the rest
// is the base, a newline, and the filter (no newline: all filter).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/util/include/error_util.h"
#include "tests/support/env_testing.h"

namespace {

// A host that joined no zone: the hierarchy has no level.
class NoZones : public vorn::ZoneHierarchy {
 public:
  // Stands in an environment of its own for the whole run: never taken away.
  NoZones() : m_env(new env_testing::TestEnv()) { m_env->put(vorn::ZONE_HIERARCHY, this); }
  vorn::ExtSchema* getSchema(unsigned depth, Binding*) override {
    if (depth == 1) return nullptr;
    VORN_THROW(vorn::SystemException, 0, "Cannot load parent zones");
  }
  int getSchemaDepth(vorn::ExtSchema*) override { return -1; }
  bool isHierarchical() override { return false; }

 private:
  env_testing::TestEnv* const m_env;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NoZones* const noZones = new NoZones();
  (void)noZones;
  if (size == 0) return 0;
  const int type = static_cast<int8_t>(data[0]);
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string::size_type newline = rest.find('\n');
  const std::string base = newline == std::string::npos ? std::string() : rest.substr(0, newline);
  const std::string filter = newline == std::string::npos ? rest : rest.substr(newline + 1);
  try {
    vorn::ADObjectList found = vorn::ADObjectHelper::findByFilter(type, base, filter);
    // Nothing is registered that could find an object.
    if (!found.isNull() && !found.empty()) std::abort();
  } catch (const LDAPException& e) {
    if (std::strlen(e.what()) > 511) std::abort();
  } catch (const vorn::BadDataException&) {
  }
  return 0;
}
