// Every fuzz program (the libFuzzer programs and their corpus replays) runs
// on a private host before anything else of it: the library's object helpers
// keep indexes and settings under /var/morvex and /etc/morvex, and a target
// may reach any other fixed path, so /etc, /var and /usr are copy-on-write
// for the process and those directories fresh tmpfs. A program that cannot
// have that refuses to run (77, a skip for CTest) rather than write the
// machine's files.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/private_mounts.h"

namespace {

// The source and build trees, and the directory the program runs in, stay
// the machine's own (a corpus or artifact directory there keeps its files).
std::vector<std::string> kept() {
  std::vector<std::string> keep{JUVO_FUZZ_SOURCE_DIR, JUVO_FUZZ_BINARY_DIR};
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) != nullptr) keep.emplace_back(cwd);
  return keep;
}

__attribute__((constructor(101))) void enterPrivateHost() {
  std::string why;
  if (private_mounts::enter(kept(), &why)) return;
  std::fprintf(stderr, "refusing to run without private mounts over the system's fixed paths: %s\n", why.c_str());
  ::_exit(77);
}

}  // namespace
