// Wall time of a healthy "tolvek samdom.test -t ad" against a shell baseline
// of the same probes made with the stock tools (per DNS server five UDP and
// one TCP dig, the SRV and A queries, an anonymous rootDSE ldapsearch, nc
// on the DC's TCP ports and on 88 and 123 over UDP). A program to run by
// hand as root, not a test:
//
//   tolvek_bench [rounds, default 3]
//
// It moves itself into private network and host-name namespaces (only
// loopback) on its private host, mounts fresh tmpfs over /tmp and /var (the
// source and build trees, and the mounts below them, bound back where they
// were, so that a tree under either stays reachable) and starts the
// project's Samba DC on 127.0.0.2 with its DNS, a dnsmasq on 127.0.0.53
// forwarding the domain to it, and chronyd as the DC's clock. Rounds
// alternate between the two sides; the medians and their ratio are printed.
// A run of tolvek that fails (an unhealthy run is not what is measured)
// prints no ratio: the bench ends with status 1 and the tail of tolvek's
// output.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "support/private_mounts.h"

namespace {

using namespace bench_netns;

const char DC_ADDRESS[] = "127.0.0.2";
const char DNS_ADDRESS[] = "127.0.0.53";
const char DOMAIN[] = "samdom.test";

// A fresh tmpfs over dir that keeps the source and build trees reachable.
void freshDirectory(const char* dir) {
  std::string why;
  if (!private_mounts::freshTmpfs(dir, {JUVO_SOURCE_DIR, JUVO_BINARY_DIR}, "mode=0755", &why)) die(why);
}

// Dies unless tolvek and the sources are reachable under the private mounts.
void requireTrees() {
  if (::access(TOLVEK_BIN, X_OK) != 0 || ::access(JUVO_SOURCE_DIR, F_OK) != 0)
    die(std::string("tolvek or the sources are not reachable under the private /tmp and /var (") + TOLVEK_BIN + ")");
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The shell command's exit status, the bench dying when it cannot run.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1) die(sysError("system"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The probes of one tolvek run, made one after the other by the stock tools.
std::string baselineScript() {
  const std::string dc = DC_ADDRESS;
  std::string s = "set -e\n";
  for (const char* address : {DC_ADDRESS, DNS_ADDRESS}) {
    const std::string server = address;
    for (int i = 0; i < 5; ++i) s += "dig +time=5 +tries=1 @" + server + " " + DOMAIN + " SOA >/dev/null\n";
    s += "dig +tcp +time=5 +tries=1 @" + server + " " + DOMAIN + " SOA >/dev/null\n";
    s += "dig +time=5 +tries=1 @" + server + " _ldap._tcp." + DOMAIN + " SRV >/dev/null\n";
    s += "dig +time=5 +tries=1 @" + server + " _gc._tcp." + DOMAIN + " SRV >/dev/null\n";
    s += "dig +time=5 +tries=1 @" + server + " dc1." + DOMAIN + " A >/dev/null\n";
  }
  s += "ldapsearch -x -LLL -H ldap://" + dc + " -b '' -s base '(objectclass=*)' >/dev/null\n";
  for (const char* port : {"88", "389", "445", "464", "3268"}) s += "nc -z -w 5 " + dc + " " + port + "\n";
  for (const char* port : {"88", "123"}) s += "nc -u -z -w 5 " + dc + " " + port + "\n";
  return s;
}

// The private host: temporary directories, resolver, hosts, host name and
// an empty Kerberos configuration, as a diagnostic run on a client sees them.
void privateHost(const std::string& dir) {
  freshDirectory("/var");
  requireTrees();
  writeText(dir + "/resolv.conf", std::string("nameserver ") + DC_ADDRESS + "\nnameserver " + DNS_ADDRESS + "\n");
  bindOver(dir + "/resolv.conf", "/etc/resolv.conf");
  writeText(dir + "/hosts", std::string("127.0.0.1 localhost\n") + DC_ADDRESS + " dc1." + DOMAIN + " dc1\n");
  bindOver(dir + "/hosts", "/etc/hosts");
  writeText(dir + "/krb5.conf", "");
  struct stat st;
  if (::stat("/etc/krb5.conf", &st) == 0) bindOver(dir + "/krb5.conf", "/etc/krb5.conf");
  if (::stat("/etc/samba/smb.conf", &st) == 0) {
    writeText(dir + "/smb.conf", "[global]\nsecurity = user\n");
    bindOver(dir + "/smb.conf", "/etc/samba/smb.conf");
  }
  if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname("client1", 7) != 0) die(sysError("host name"));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  programName() = "tolvek_bench";
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  isolate();
  freshDirectory("/tmp");
  ::chmod("/tmp", 01777);
  requireTrees();
  const std::string dir = "/tmp/tolvek-bench";
  ::mkdir(dir.c_str(), 0755);
  const std::string dcCommand =
      "SAMBA_DC_BASE=" + dir + "/samba " + std::string(JUVO_SOURCE_DIR) + "/tests/peers/samba-dc.sh";
  std::fprintf(stderr, "starting the Samba DC (provisioning takes a while)...\n");
  if (shell(dcCommand + " start >" + dir + "/dc.env 2>" + dir + "/dc.log") != 0)
    die("the Samba DC did not start; see " + dir + "/dc.log");
  privateHost(dir);
  const pid_t dns = startDnsmasq(dir, DNS_ADDRESS, std::string("server=/") + DOMAIN + "/" + DC_ADDRESS + "\n");
  const pid_t timeServer = startChronyd(dir, DC_ADDRESS);
  writeText(dir + "/baseline.sh", baselineScript());

  const std::string tolvek = std::string(TOLVEK_BIN) + " " + DOMAIN + " -t ad >" + dir + "/tolvek.out 2>&1";
  const std::string baseline = "/bin/bash " + dir + "/baseline.sh >" + dir + "/baseline.out 2>&1";
  std::vector<double> tolvekTimes, baselineTimes;
  int tolvekStatus = 0;
  for (int i = 0; i < rounds && tolvekStatus == 0; ++i) {
    auto start = std::chrono::steady_clock::now();
    tolvekStatus = shell(tolvek);
    tolvekTimes.push_back(secondsSince(start));
    start = std::chrono::steady_clock::now();
    if (shell(baseline) != 0) die("a baseline probe failed; see " + dir + "/baseline.out");
    baselineTimes.push_back(secondsSince(start));
  }
  stopProcess(timeServer);
  stopProcess(dns);
  shell(dcCommand + " stop >/dev/null 2>&1");
  if (tolvekStatus != 0) {
    std::fprintf(stderr, "tolvek_bench: tolvek ended with %d (not a healthy run), no ratio; its output ends:\n%s",
                 tolvekStatus, run("tail -n 20 " + dir + "/tolvek.out").c_str());
    return 1;
  }
  const double t = median(tolvekTimes), b = median(baselineTimes);
  std::printf("tolvek samdom.test -t ad: %.3f s (median of %d)\n", t, rounds);
  std::printf("shell baseline of the same probes: %.3f s\n", b);
  std::printf("ratio tolvek / baseline: %.2f\n", t / b);
  return 0;
}
