// Helpers of the fuzz targets: a private state directory for the targets
// whose object helpers keep GUID indexes, and NUL-separated input texts.
#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_support {

// Run as root (the corpus replay of the build), the process moves into a
// private mount namespace with a tmpfs over /var/morvex, so the host's
// directory is never written; elsewhere nothing is done (the indexes that
// cannot be opened switch the process into no-cache mode). Call it before
// the first helper singleton opens its index.
inline void privateStateDir() {
  if (::geteuid() != 0) return;
  if (::unshare(CLONE_NEWNS) != 0) return;
  // Without this the tmpfs would propagate back into the host's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
  ::mkdir("/var/morvex", 0755);
  (void)::mount("tmpfs", "/var/morvex", "tmpfs", 0, "mode=0755");
}

// Ends the run when a property of the target does not hold.
inline void check(bool ok) {
  if (!ok) std::abort();
}

// The next NUL-terminated text of the input; the rest when there is no NUL.
inline std::string takeText(const uint8_t*& p, const uint8_t* end) {
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
  const uint8_t* stop = nul != nullptr ? nul : end;
  std::string text(reinterpret_cast<const char*>(p), static_cast<size_t>(stop - p));
  p = nul != nullptr ? nul + 1 : end;
  return text;
}

}  // namespace fuzz_support

#endif  // FUZZ_FUZZ_SUPPORT_H_
