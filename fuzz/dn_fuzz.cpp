// DN unescaping, escaping round trips and splitting on arbitrary text.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

template <class F>
void ignoringBadData(F f) {
  try {
    f();
  } catch (const vorn::BadDataException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vorn::DN;
  const std::string text(reinterpret_cast<const char*>(data), size);

  ignoringBadData([&] { DN::unescapeDN(text); });
  ignoringBadData([&] { DN::unescapeCanonical(text); });
  ignoringBadData([&] { DN::unescapeLdap(text); });

  // Every escape is undone by its unescape.
  check(DN::unescapeDN(DN::escapeDN(text)) == text);
  check(DN::unescapeCanonical(DN::escapeCanonical(text)) == text);
  check(DN::unescapeLdap(DN::escapeLdapValue(text)) == text);
  check(DN::unescapeLdap(DN::escapeLdapFilterValue(text)) == text);

  ignoringBadData([&] { DN::canonicalFromDN(text); });
  ignoringBadData([&] { DN::DNToDomain(text); });
  DN::domainToDN(text);
  DN::stripExtendedDN(text);
  DN::hasDomainComponent(text);
  DN::isForeignOrPrivateDN(text);

  const std::string first = DN::firstRDNValue(text);
  const std::string parent = DN::parentDN(text);
  check(first.size() <= text.size() && parent.size() <= text.size());

  // The GUID part of an extended DN: its 32 digits or nothing, never an exception.
  const std::string guidHex = DN::guidHexOfExtendedDN(text);
  check(guidHex.empty() || guidHex.size() == 32);

  // This one assumes a well-formed DN and reports anything else as out of range.
  try {
    DN::replaceLeafCN(text, "x");
  } catch (const std::out_of_range&) {
  }
  return 0;
}
