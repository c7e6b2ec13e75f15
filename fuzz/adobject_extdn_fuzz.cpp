// The extended-DN constructor of a directory object over arbitrary text: it
// either throws one of the exceptions of the GUID and SID parsers or gives an
// object whose DN is the plain part of the text and whose text form parses
// back to the same GUID, SID and DN.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/strutil.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    vorn::ADObject o(text);
    const std::string plain = vorn::DN::stripExtendedDN(text);
    require(o.getString(AD_DN, "") == plain);
    if (plain.empty()) return 0;  // no DN: no text form either
    require(o.dn() == plain);
    const vorn::SID sid = o.sid();
    std::ostringstream sink;
    o.dump(sink);
    const std::string again = o.toString();
    // The text form has the shape the constructor takes; its DN part is o's
    // DN unless that itself holds ">;".
    if (o.dn().find(">;") == std::string::npos) {
      vorn::ADObject back(again);
      require(back.guid() == o.guid());
      require(back.dn() == o.dn());
      // A SID whose bytes are all printable is written as those bytes, which
      // do not parse back as hexadecimal.
      if (!sid.isEmpty() && !vorn::isPrintable(sid.bytes())) require(back.sid() == sid);
    }
    o.getSerialized();
  } catch (const vorn::BadDataException&) {
  } catch (const BaseException&) {
  }
  return 0;
}
