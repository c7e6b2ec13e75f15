// The DN helpers over DNs as servers send them (plain and extended).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapdn.h"

namespace {

// A BaseException turns into the text "<bad>", which callers compare against before they check
// sizes; an exception of another type passes through and ends the run.
template <class F>
std::string orBad(F f) {
  try {
    return f();
  } catch (const BaseException&) {
    return "<bad>";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dn(reinterpret_cast<const char*>(data), size);
  std::string parent = orBad([&] { return parentDN(dn); });
  // Strictly shorter, so an empty DN has to be refused: an empty parent for it would give 0 >= 0
  // and abort.
  if (parent != "<bad>" && parent.size() >= dn.size()) std::abort();
  std::string rdn = orBad([&] { return firstRDN(dn); });
  if (rdn != "<bad>" && rdn.empty()) std::abort();
  std::string guid = orBad([&] { return dnToGuidDN(dn); });
  if (guid != "<bad>" && guid.size() > dn.size()) std::abort();
  std::string plain = orBad([&] { return plainDNChecked(dn); });
  if (plain != "<bad>" && plain.size() > dn.size()) std::abort();
  // Called without orBad, so here even a BaseException would end the run.
  if (plainDN(dn).size() > dn.size()) std::abort();
  return 0;
}
