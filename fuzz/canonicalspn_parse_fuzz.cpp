// Feeds arbitrary text to the SPN parser. Parsing never throws; a valid name
// is its parts put back together, and parsing again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/canonicalspn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CanonicalSpn spn(text);
  const std::string::size_type slash = text.find('/');
  if (spn.valid != (slash != std::string::npos && slash != 0)) std::abort();
  if (!spn.valid) {
    if (!spn.service.empty() || !spn.shortprincname.empty() || !spn.domain.empty() || !spn.realm.empty())
      std::abort();
    return 0;
  }
  // The parts, with or without the "." and "@" that were cut out, give the
  // name back.
  bool rebuilt = false;
  for (int cut = 0; cut < 4 && !rebuilt; ++cut) {
    std::string back = spn.service + "/" + spn.shortprincname;
    if (cut & 1) back += "." + spn.domain;
    if (cut & 2) back += "@" + spn.realm;
    rebuilt = back == text;
  }
  if (!rebuilt) std::abort();
  if (spn.service.find('/') != std::string::npos) std::abort();
  if (!spn.domain.empty() && spn.shortprincname.find('.') != std::string::npos) std::abort();
  const CanonicalSpn again(text);
  if (again.service != spn.service || again.shortprincname != spn.shortprincname || again.domain != spn.domain ||
      again.realm != spn.realm)
    std::abort();
  return 0;
}
