// Every benchmark runs on a private host before anything else of it, as the
// tests and fuzz programs do: the library's layers, the Kerberos library and
// the peers write under /etc, /var and /usr (the agent's configuration,
// state and log, the KDC locator's DNS server, root's temporary directory),
// so those trees are copy-on-write for the process and /etc/morvex,
// /var/morvex and /var/log fresh tmpfs. The source and build trees stay the
// machine's own (a build tree under /var stays reachable and keeps what a
// benchmark writes there), and so does /var/tmp, where the store benchmarks
// measure a disk rather than a tmpfs. A program that cannot have that
// refuses to run rather than write the machine's files.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/private_mounts.h"

namespace {

__attribute__((constructor(101))) void enterPrivateHost() {
  const std::vector<std::string> keep{JUVO_BENCH_SOURCE_DIR, JUVO_BENCH_BINARY_DIR, "/var/tmp"};
  std::string why;
  if (private_mounts::enter(keep, &why)) return;
  std::fprintf(stderr, "refusing to run without private mounts over the system's fixed paths: %s\n", why.c_str());
  ::_exit(1);
}

}  // namespace
