// Reads arbitrary bytes as a self-relative security descriptor. Bad data may
// only end in the library's own exceptions; whatever was read must write out
// so that reading and writing it again gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/secdesc.h"

namespace {

std::string marshalled(vorn::SecurityDescriptor& sd) {
  vorn::NetBuf buf;
  sd.marshal(buf);
  return std::string(reinterpret_cast<const char*>(buf.getStart()), buf.getLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn::SecurityDescriptor sd(0, 0);
  try {
    sd.unmarshalBytes(data, size);
  } catch (const VORNException&) {
    return 0;
  }
  sd.dump();
  const std::string first = marshalled(sd);
  if (first.size() != sd.size()) std::abort();

  vorn::SecurityDescriptor again(0, 0);
  again.unmarshalBytes(first.data(), first.size());  // must not throw
  if (marshalled(again) != first) std::abort();
  if (again.getDacl().aceCount() != sd.getDacl().aceCount() ||
      again.getSacl().aceCount() != sd.getSacl().aceCount())
    std::abort();
  return 0;
}
