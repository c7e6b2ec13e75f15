// SAMR name lookups per second over one bound, Kerberos-sealed "\samr" pipe of a
// vorn::SamSession, against rpcclient running the same number of
// "samlookupnames domain <name>" commands in one -c list over
// ncacn_np:<dc>[samr,seal,krb5] with the administrator's Kerberos cache, both
// to the Samba AD DC of tests/peers/samba-dc.sh in one run. A round of ours
// makes as many calls as each of rpcclient's commands after its first, as
// its "print" binding option shows them (connect, open the domain, look the
// name up, close both handles), and the program checks so; the rate on a
// held domain handle (the lookup alone) is printed as well. rpcclient's rate is its time less that
// of a one-command run (its start, connection and bind). A program to run by
// hand as root, not a test:
//
//   samr_bench [lookups per side, default 200]
//
// It moves itself into private mount and network namespaces (only loopback)
// and starts the DC there; the better of two runs of each side counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "bench/bench_samba.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/sid.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/rpcclient/include/samr.h"
#include "smb/rpcclient/include/smbsession.h"

namespace {

using bench_netns::run;

const char* const BASE = "/tmp/juvo-samr-bench";
const uint32_t MAXIMUM_ALLOWED = 0x02000000;

double seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string domainSid(bench_samba::Domain& domain) {
  const std::string out = run("samba-tool user show Administrator --attributes=objectSid -H " +
                              domain.value("SAMBA_DC_DIR") + "/dc/private/sam.ldb -s " +
                              domain.value("SAMBA_DC_SMB_CONF") + " 2>/dev/null");
  const std::string::size_type at = out.find("S-1-5-21-");
  if (at == std::string::npos) bench_samba::fail("no SID of the domain: " + out);
  const std::string sid = out.substr(at, out.find_first_of(" \r\n", at) - at);
  return sid.substr(0, sid.rfind('-'));
}

// rpcclient's output for the commands on ncacn_np:<dc>[samr,seal,<options>]
// with the administrator's Kerberos cache.
std::string rpcclient(bench_samba::Domain& domain, const std::string& commands, const std::string& options,
                      const std::string& debug) {
  return run("KRB5CCNAME=FILE:" + domain.file("admin.cc") + " rpcclient 'ncacn_np:" + domain.value("SAMBA_DC_HOSTNAME") +
             "[samr,seal,krb5" + options + "]' -s " + domain.value("SAMBA_DC_SMB_CONF") +
             " --use-krb5-ccache=FILE:" + domain.file("admin.cc") + " -U administrator@SAMDOM.TEST -d " + debug +
             " -c '" + commands + "' 2>&1");
}

std::string lookups(int count) {
  std::string commands;
  for (int i = 0; i < count; ++i) commands += "samlookupnames domain Administrator;";
  return commands;
}

// The requests rpcclient prints (its "print" binding option) for the commands.
std::vector<std::string> printedCalls(bench_samba::Domain& domain, int count) {
  const std::string out = rpcclient(domain, lookups(count), ",print", "10");
  std::vector<std::string> calls;
  const std::string mark = "in: struct ";
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const std::string::size_type at = line.find_first_not_of(" \t");
    if (at != std::string::npos && line.compare(at, mark.size(), mark) == 0)
      calls.push_back(line.substr(at + mark.size(), line.find_first_of(" \r", at + mark.size()) - at - mark.size()));
  }
  return calls;
}

// The calls of one "samlookupnames domain <name>" after the first of a run
// (which also looks the domain up once and keeps its SID).
std::vector<std::string> callsPerLookup(bench_samba::Domain& domain) {
  const std::vector<std::string> one = printedCalls(domain, 1);
  const std::vector<std::string> two = printedCalls(domain, 2);
  if (one.empty() || two.size() <= one.size()) bench_samba::fail("rpcclient printed no SAMR requests");
  return std::vector<std::string>(two.begin() + static_cast<std::ptrdiff_t>(one.size()), two.end());
}

// Lookups per second of rpcclient: n commands in one list, less a run of one.
double rpcclientRate(bench_samba::Domain& domain, int n) {
  auto timed = [&](int count) {
    const auto start = std::chrono::steady_clock::now();
    const std::string out = rpcclient(domain, lookups(count), "", "1");
    const double t = seconds(start);
    if (out.find("0x1f4") == std::string::npos)
      bench_samba::fail("rpcclient did not look Administrator up: " + out.substr(out.size() > 1500 ? out.size() - 1500 : 0));
    return t;
  };
  const double one = std::min(timed(1), timed(1));
  const double all = std::min(timed(n), timed(n));
  return all > one ? (n - 1) / (all - one) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  bench_netns::programName() = "samr_bench";
  const int n = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
  bench_netns::isolate();
  try {
    bench_samba::Domain domain(BASE, std::string(BASE) + "/library.log");
    domain.start("");
    // Our side: the default provider, Kerberos with the machine's ticket.
    const vorn::SID sid(domainSid(domain));
    vorn::RPCParams params;
    params.fill("SAMDOM.TEST", "SAMDOM", domain.value("SAMBA_DC_HOSTNAME"));
    vorn::SamSession session(params);
    session.bind(params);
    vorn::SAM& sam = session.getSam();
    if (sam.getSecurity()->getAuthType() != RPC_C_AUTHN_GSS_KERBEROS ||
        sam.getSecurity()->getAuthLevel() != RPC_C_AUTHN_LEVEL_PKT_PRIVACY)
      bench_samba::fail("the pipe is not sealed under Kerberos");
    const std::string server = "\\\\" + domain.value("SAMBA_DC_HOSTNAME");
    // A round of ours makes as many calls as one of rpcclient's commands.
    const std::vector<std::string> theirCalls = callsPerLookup(domain);
    const auto round = [&]() {
      uint32_t rid = 0;
      sam.connect2(server, MAXIMUM_ALLOWED);
      sam.openDomain(MAXIMUM_ALLOWED, sid);
      sam.lookupNamesInDomain("Administrator", rid);
      if (rid != 0x1f4) bench_samba::fail("Administrator is not RID 500");
      sam.closeDomain();
      sam.closeConnect();
    };
    const uint32_t before = sam.getCallId();
    round();
    const uint32_t ourCalls = sam.getCallId() - before;
    std::string names;
    for (const std::string& c : theirCalls) names += (names.empty() ? "" : " ") + c;
    std::printf("calls per lookup: rpcclient %zu (%s), SamSession %u (samr_Connect2 samr_OpenDomain "
                "samr_LookupNames samr_Close samr_Close)\n",
                theirCalls.size(), names.c_str(), ourCalls);
    if (ourCalls != theirCalls.size()) bench_samba::fail("a round does not make rpcclient's calls");
    double ours = 0;
    double held = 0;
    for (int run = 0; run < 2; ++run) {
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < n; ++i) round();
      ours = std::max(ours, n / seconds(start));
      sam.connect2(server, MAXIMUM_ALLOWED);
      sam.openDomain(MAXIMUM_ALLOWED, sid);
      start = std::chrono::steady_clock::now();
      for (int i = 0; i < n; ++i) {
        uint32_t rid = 0;
        sam.lookupNamesInDomain("Administrator", rid);
      }
      held = std::max(held, n / seconds(start));
      sam.closeDomain();
      sam.closeConnect();
    }
    const double theirs = rpcclientRate(domain, n);
    std::printf("SAMR lookups: SamSession %.1f/s (held domain handle %.1f/s), rpcclient %.1f/s, "
                "ratio SamSession / rpcclient: %.3f\n",
                ours, held, theirs, theirs > 0 ? ours / theirs : 0.0);
  } catch (const std::exception& e) {
    bench_netns::die(e.what());
  }
  return 0;
}
