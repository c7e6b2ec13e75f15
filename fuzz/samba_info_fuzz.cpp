// The line scanner and version reader of the Samba installation facts over
// the lines of the input, read as the information script's output of each
// of its three runs.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/samba_interop.h"
#include "juvo/util/include/strutil.h"

namespace {

// A stream over the input bytes; null when the input is empty.
std::FILE* streamOf(const uint8_t* data, size_t size) {
  if (size == 0) return nullptr;
  return ::fmemopen(const_cast<uint8_t*>(data), size, "r");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    // An empty NetBIOS name falls back to this host name, never to files.
    vorn::Props()->setProperty("voru.prew2k.host", "ws1");
    return true;
  }();
  (void)ready;

  vorn::SambaInfo info("/nonexistent");
  if (std::FILE* in = streamOf(data, size)) {
    info.readBuildInfo(in);
    std::fclose(in);
  }
  if (std::FILE* in = streamOf(data, size)) {
    info.readVersion(in);
    std::fclose(in);
    const std::string& v = info.version();
    fuzz_support::check(v.empty() || (std::isdigit(static_cast<unsigned char>(v[0])) && v == vorn::toUpper(v)));
  }
  if (std::FILE* in = streamOf(data, size)) {
    info.readConfigInfo(in);
    std::fclose(in);
    fuzz_support::check(info.netbiosName().size() <= 15);
    fuzz_support::check(info.workgroup() == vorn::toUpper(info.workgroup()));
  }
  return 0;
}
