// Fuzz target over the keyword reader of the Kerberos configuration file:
// on success the keyword is the lower-cased first word, prefix + value is
// the line, and the value begins with neither a blank, a tab nor "=".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/krb5conf.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace {

void quietLogging() {
  static const bool quiet = [] {
    vorn::Props();
    vorn::Properties keys;
    keys.setProperty("log", "DISABLED");
    ReconfigureLevels(keys);
    return true;
  }();
  (void)quiet;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quietLogging();
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::string keyword, value, prefix;
  if (!getKeywordValue(line, keyword, value, prefix)) {
    check(keyword.empty() && value.empty());
    return 0;
  }
  check(prefix + value == line);
  check(!keyword.empty() && keyword == vorn::toLower(keyword));
  check(!value.empty() && value[0] != ' ' && value[0] != '\t' && value[0] != '=');
  check(keyword.find_first_of(" \t=") == std::string::npos);
  std::string::size_type s = line.find_first_not_of(" \t");
  check(vorn::toLower(line.substr(s, keyword.size())) == keyword);
  return 0;
}
