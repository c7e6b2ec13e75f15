// A whole-file copy of 256 MiB from the netlogon share into /dev/null
// through vorn::SMBClient::getRemoteFile (SMB 3.0, signed, one 64 KiB read
// in flight), against smbclient's "get big /dev/null" with Kerberos, both to
// the Samba AD DC of tests/peers/samba-dc.sh in one run; then the same with
// the DC requiring encryption. smbclient's rate is its time less that of a
// "-c exit" run (its connection and logon), so both sides are measured from
// the first byte of data on. A program to run by hand as root, not a test:
//
//   smbfile_bench [rounds per side, default 3]
//
// It moves itself into private mount and network namespaces (only
// loopback) and starts the DC there; the best round of each side counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "bench/bench_dc.h"
#include "bench/bench_netns.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "smb/client/include/smbfile.h"

namespace {

using bench_netns::die;
using bench_netns::run;

const char* const BASE = "/tmp/juvo-smbfile-bench";
const uint64_t FILE_SIZE = 256ull << 20;

double seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using Dc = bench_dc::Dc;

// Bytes per second of one getRemoteFile of "big" into /dev/null, from the
// open on (the client is connected first).
double ourRate(Dc& dc) {
  vorn::SMBClient client("samdom.test", "//" + dc.host() + "/netlogon", nullptr, dc.cache().c_str(), nullptr,
                         nullptr, EMPTY_CBDATA, nullptr, nullptr);
  client.connectTree();
  FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) die("cannot open /dev/null");
  const auto start = std::chrono::steady_clock::now();
  client.getRemoteFile("big", sink, false);
  const double t = seconds(start);
  std::fclose(sink);
  return FILE_SIZE / t;
}

double smbclientTime(Dc& dc, const std::string& commands) {
  const std::string command = "smbclient -N -s /dev/null --use-kerberos=required //" + dc.host() +
                              "/netlogon -c '" + commands + "' </dev/null >" + BASE + "/smbclient.out 2>&1";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) die("smbclient failed: " + run(std::string("cat ") + BASE + "/smbclient.out"));
  return seconds(start);
}

void measure(Dc& dc, const char* label, int rounds) {
  double ours = 0, theirs = 0, theirsOwn = 0;
  for (int i = 0; i < rounds; ++i) {
    ours = std::max(ours, ourRate(dc));
    const double exitOnly = smbclientTime(dc, "exit");
    const double get = smbclientTime(dc, "get big /dev/null");
    if (get > exitOnly) theirs = std::max(theirs, FILE_SIZE / (get - exitOnly));
    // smbclient's own words: "getting file \big of size N as /dev/null (X KiloBytes/sec) (average Y KiloBytes/sec)"
    const std::string out = run(std::string("cat ") + BASE + "/smbclient.out");
    const std::string::size_type at = out.find("(average ");
    if (at != std::string::npos) theirsOwn = std::max(theirsOwn, 1024.0 * std::atof(out.c_str() + at + 9));
  }
  std::printf("%s: getRemoteFile %.1f MiB/s, smbclient get %.1f MiB/s (its own average %.1f MiB/s), "
              "ratio getRemoteFile / smbclient: %.3f\n",
              label, ours / (1 << 20), theirs / (1 << 20), theirsOwn / (1 << 20), theirs > 0 ? ours / theirs : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  bench_netns::programName() = "smbfile_bench";
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  bench_dc::isolate(BASE);
  try {
    Dc dc(BASE);
    dc.start("", false);
    run("head -c " + std::to_string(FILE_SIZE) + " /dev/urandom >'" + dc.netlogon() + "/big'");
    measure(dc, "SMB 3.0 signed", rounds);
    dc.stop();
    dc.start("server smb encrypt = required", true);
    measure(dc, "SMB 3.0 encrypted", rounds);
  } catch (const std::exception& e) {
    die(e.what());
  }
  return 0;
}
