// SAMR name lookups per second over one bound, Kerberos-sealed "\samr" pipe of a
// vorn::SamSession, against rpcclient running the same number of
// "samlookupnames domain <name>" commands in one -c list over
// ncacn_np:<dc>[samr,seal,krb5] with the administrator's Kerberos cache, both
// to the Samba AD DC of tests/peers/samba-dc.sh in one run. A round of ours
// makes the calls rpcclient's command makes (connect, open the domain, look
// the name up, close both handles); the rate on a held domain handle (the
// lookup alone) is printed as well. rpcclient's rate is its time less that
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
#include <string>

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

// Lookups per second of rpcclient: n commands in one list, less a run of one.
double rpcclientRate(bench_samba::Domain& domain, int n) {
  auto timed = [&](int count) {
    std::string commands;
    for (int i = 0; i < count; ++i) commands += "samlookupnames domain Administrator;";
    const auto start = std::chrono::steady_clock::now();
    const std::string out = run("KRB5CCNAME=FILE:" + domain.file("admin.cc") + " rpcclient 'ncacn_np:" + domain.value("SAMBA_DC_HOSTNAME") +
                                "[samr,seal,krb5]' -s " + domain.value("SAMBA_DC_SMB_CONF") +
                                " --use-krb5-ccache=FILE:" + domain.file("admin.cc") + " -U administrator@SAMDOM.TEST -d 1 -c '" +
                                commands + "' 2>&1");
    const double t = seconds(start);
    if (out.find("rid 0x1f4") == std::string::npos && out.find("0x1f4") == std::string::npos)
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
  bench_netns::isolateWithAgentDirs();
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
    double ours = 0;
    double held = 0;
    for (int run = 0; run < 2; ++run) {
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < n; ++i) {
        uint32_t rid = 0;
        sam.connect2(server, MAXIMUM_ALLOWED);
        sam.openDomain(MAXIMUM_ALLOWED, sid);
        sam.lookupNamesInDomain("Administrator", rid);
        if (rid != 0x1f4) bench_samba::fail("Administrator is not RID 500");
        sam.closeDomain();
        sam.closeConnect();
      }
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
