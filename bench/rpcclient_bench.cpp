// SAMR lookups of 1,000 RIDs through the DCE/RPC client over one bound,
// sealed "\samr" pipe (NTLM as the machine ws1), against the DC's own
// command-line RPC client running the same "samlookuprids" commands in one
// -c list (one process, one pipe, sealed), both to the Samba AD DC of
// tests/peers/samba-dc.sh in one run. A round is what one such command asks:
// the calls it makes are counted first from the client's "print" binding
// option, and ours makes the same calls (connect, the domains' list, the
// domain's lookup and open, the lookup of the RIDs, two closes). The client's rate is that of its commands beyond the
// first (its start, logon and bind are not counted). A program to run by
// hand as root, not a test:
//
//   rpcclient_bench [rounds per side, default 20]
//
// It moves itself into private mount and network namespaces (only
// loopback) and starts the DC there; the best of three runs of each side
// counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_dc.h"
#include "bench/bench_netns.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbfile.h"
#include "smb/rpcclient/include/rpcclient.h"
#include "smb/rpcclient/include/rpcsec.h"
#include "smb/rpcclient/include/rpctransport.h"
#include "tests/support/samr_stub_testing.h"

namespace {

using bench_netns::die;
using bench_netns::run;
using namespace samr_stub_testing;

const char* const BASE = "/tmp/juvo-rpcclient-bench";
const int RIDS = 1000;

double seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string ridList() {
  std::string rids;
  for (int i = 0; i < RIDS; ++i) rids += " 500";
  return rids;
}

class Bench {
 public:
  Bench() : m_dc(BASE) {}
  ~Bench() {
    m_client.reset();
    m_transport.reset();
    m_smb.reset();
  }

  // The DC (SMB1 allowed, no SMB encryption, as the client's binding
  // string asks), its names bound over the host's, the administrator's
  // ticket, and the machine ws1 with its keytab as this host's identity.
  void start() {
    m_dc.start("server min protocol = NT1\nserver smb encrypt = off", false);
    m_cache = m_dc.cache();
    for (const char* name : {"SAMBA_DC_SMB_CONF", "SAMBA_DC_DIR", "SAMBA_DC_CLIENT_CONF", "SAMBA_DC_ADMIN_PASSWORD",
                             "SAMBA_DC_ADDR", "SAMBA_DC_HOSTNAME"})
      m_env[name] = m_dc.value(name);
    const std::string conf = " -s " + m_env["SAMBA_DC_SMB_CONF"];
    const std::string keytab = std::string(BASE) + "/ws1.keytab";
    run("samba-tool computer add ws1 --prepare-oldjoin -H " + m_env["SAMBA_DC_DIR"] + "/dc/private/sam.ldb" + conf +
        " >/dev/null 2>&1; rm -f " + keytab + "; samba-tool domain exportkeytab " + keytab +
        " --principal='ws1$'" + conf + " >/dev/null 2>&1");
    if (run("klist -k " + keytab + " 2>&1").find("ws1$@SAMDOM.TEST") == std::string::npos)
      die("no keytab for ws1$");
    bench_netns::writeText("/var/morvex/voru.domain", "samdom.test\n");
    bench_netns::writeText("/var/morvex/voru.prew2k.host", "ws1\n");
    bench_netns::writeText("/etc/morvex/morvex.conf", std::string("logger.destination: ") + BASE +
                                                          "/bench.log\nkelvard.sntp.enabled: false\n"
                                                          "kelvard.krb5.keytab: " + keytab + "\n");
    vorn::Props(false, true);
  }

  // The DC's client with the administrator's password over a sealed
  // "\samr" pipe, extra binding options after "seal"; its output.
  std::string dcClient(const std::string& options, const std::string& commands, double* took = nullptr,
                       const std::string& args = "") {
    const std::string file = std::string(BASE) + "/commands";
    bench_netns::writeText(file, commands);
    const std::string command = "rpcclient" + args + " -s " + m_env["SAMBA_DC_CLIENT_CONF"] + " -U 'Administrator%" +
                                m_env["SAMBA_DC_ADMIN_PASSWORD"] + "' 'ncacn_np:" + m_env["SAMBA_DC_ADDR"] +
                                "[samr,smb1,seal" + options + "]' -c \"$(cat " + file + ")\" 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const std::string out = run(command);
    if (took) *took = seconds(start);
    return out;
  }

  // The SAMR calls one "samlookuprids" command makes, as the client's
  // "print" option shows them (the calls of its start excluded).
  std::vector<std::string> callsPerCommand() {
    const std::string before = dcClient(",print", "getusername", nullptr, " -d 10");
    const std::string after = dcClient(",print", "getusername; samlookuprids domain 500", nullptr, " -d 10");
    const std::vector<std::string> a = calls(before), b = calls(after);
    if (b.size() <= a.size())
      die("the client's print output shows no call of samlookuprids:\n" + after.substr(after.size() > 3000 ? after.size() - 3000 : 0));
    return std::vector<std::string>(b.begin() + static_cast<long>(a.size()), b.end());
  }

  // Commands per second of the client: n commands in one -c list against
  // one, the difference their time.
  double dcClientRate(int n) {
    const std::string one = "samlookuprids domain" + ridList();
    std::string many = one;
    for (int i = 1; i < n; ++i) many += "; " + one;
    double t1 = 0, tn = 0;
    const std::string out1 = dcClient("", one, &t1);
    const std::string outn = dcClient("", many, &tn);
    const size_t mapped = count(outn, "rid 0x1f4: Administrator");
    if (mapped != static_cast<size_t>(n) * RIDS)
      die("the client mapped " + std::to_string(mapped) + " RIDs:\n" + outn.substr(0, 2000));
    return tn > t1 ? (n - 1) / (tn - t1) : 0.0;
  }

  // Our pipe, connected and bound (NTLM as the machine, sealed).
  void bind() {
    m_smb.reset(new vorn::SMBClient("samdom.test", "//" + m_env["SAMBA_DC_HOSTNAME"] + "/IPC$", nullptr,
                                    m_cache.c_str(), nullptr, nullptr, EMPTY_CBDATA, nullptr, nullptr));
    m_transport.reset(new vorn::SMBRPCTransport(m_smb));
    m_transport->connect();
    m_transport->setPipe(m_smb->openFile("\\samr", 1, 0, 0x2019F, 0, 0, 0, 3, 0, 2));
    const std::string domain = "SAMDOM", host = "ws1";
    boost::shared_ptr<vorn::RpcSec> security(NewRpcSec(RPC_C_AUTHN_WINNT, &domain, &host, nullptr, 0, nullptr,
                                                       nullptr));
    if (security->getAuthLevel() != RPC_C_AUTHN_LEVEL_PKT_PRIVACY) die("the NTLM provider does not seal");
    m_client.reset(new vorn::RPCClient(m_transport, security));
    m_client->bindEndPoint("samr", 0);
    // The domain's SID, as the client learns it when it starts.
    vorn::NetBuf stub, r;
    connect2(stub);
    m_client->transaction(kConnect2, stub, r);
    Handle server = checked(r);
    vorn::NetBuf lookup, d;
    lookupDomain(lookup, server, "SAMDOM");
    m_client->transaction(kLookupDomain, lookup, d);
    m_sid = readSid(d);
    if (m_sid.empty()) die("no domain SID");
    m_client->closeHandle(kClose, server.data());
  }

  // One round: what one samlookuprids command asks (its connect is
  // SamrConnect5, ours SamrConnect2: one call each).
  void round() {
    vorn::NetBuf stub, r;
    connect2(stub);
    m_client->transaction(kConnect2, stub, r);
    Handle server = checked(r);
    vorn::NetBuf enumerate, e;
    enumDomains(enumerate, server);
    m_client->transaction(kEnumDomains, enumerate, e);
    vorn::NetBuf lookup, d;
    lookupDomain(lookup, server, "SAMDOM");
    m_client->transaction(kLookupDomain, lookup, d);
    if (readSid(d) != m_sid) die("the domain's SID changed");
    vorn::NetBuf open, o;
    openDomain(open, server, m_sid);
    m_client->transaction(kOpenDomain, open, o);
    Handle domain = checked(o);
    vorn::NetBuf ids, answer;
    lookupRids(ids, domain, m_rids);
    m_client->transaction(kLookupIds, ids, answer);
    const uint32_t start = answer.getOffset();
    if (answer.getUint32() != static_cast<uint32_t>(RIDS)) die("the lookup did not answer every RID");
    answer.getUint32();
    answer.getUint32();
    for (int i = 0; i < RIDS; ++i) answer.getBytes(8);
    if (getStringBody(answer, start) != "Administrator") die("RID 500 is not Administrator");
    m_client->closeHandle(kClose, domain.data());
    m_client->closeHandle(kClose, server.data());
  }

  double ourRate(int n) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) round();
    return n / seconds(start);
  }

 private:
  static Handle checked(vorn::NetBuf& r) {
    uint32_t status = 1;
    Handle h = readHandle(r, &status);
    if (status != 0) die("SAMR status " + std::to_string(status));
    return h;
  }
  // The names of the SAMR calls the print option shows ("samr_X: struct
  // samr_X" opens each call's request).
  static std::vector<std::string> calls(const std::string& out) {
    std::vector<std::string> names;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      const std::string::size_type at = line.find_first_not_of(' ');
      if (at != std::string::npos && line.compare(at, 16, "in: struct samr_") == 0) names.push_back(line.substr(at + 11));
    }
    return names;
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (std::string::size_type at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  bench_dc::Dc m_dc;
  std::map<std::string, std::string> m_env;
  std::string m_cache;
  vorn::SMBClientPtr m_smb;
  boost::shared_ptr<vorn::SMBRPCTransport> m_transport;
  std::unique_ptr<vorn::RPCClient> m_client;
  std::vector<uint8_t> m_sid;
  const std::vector<uint32_t> m_rids = std::vector<uint32_t>(RIDS, 500);
};

}  // namespace

int main(int argc, char** argv) {
  bench_netns::programName() = "rpcclient_bench";
  const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
  bench_dc::isolate(BASE);
  try {
    Bench bench;
    bench.start();
    const std::vector<std::string> calls = bench.callsPerCommand();
    std::printf("samlookuprids makes %zu calls per command:", calls.size());
    for (const std::string& c : calls) std::printf(" %s", c.c_str());
    std::printf("\n");
    bench.bind();
    double ours = 0, theirs = 0;
    for (int i = 0; i < 3; ++i) {
      ours = std::max(ours, bench.ourRate(rounds));
      theirs = std::max(theirs, bench.dcClientRate(rounds));
    }
    std::printf("lookups of %d RIDs: RPCClient %.1f/s, rpcclient %.1f/s, ratio RPCClient / rpcclient: %.3f\n", RIDS,
                ours, theirs, theirs > 0 ? ours / theirs : 0.0);
  } catch (const std::exception& e) {
    die(e.what());
  }
  return 0;
}
