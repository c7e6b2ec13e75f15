// Rates of service-ticket requests with the KDC found through the locate
// module and the program's KDC locator, against the same requests with the
// KDC named in krb5.conf, both to the MIT KDC of tests/peers/. A program to
// run by hand as root, not a test:
//
//   kdc_locator_bench [seconds per side, default 2]
//
// It moves itself into a private network namespace (only loopback) on its
// private host (an empty /etc/morvex and /var/morvex), starts the KDC
// there, binds a resolv.conf naming only the KDC's DNS server and the locate
// module into the library's plug-in directory, so that nothing leaves the
// namespace.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ctime>
#include <sstream>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "bench/bench_netns.h"
#include "juvo/base/include/find_kdc.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/outptr.h"
#include "krb5-ext/include/context_ext.h"

namespace {

const char PLUGIN_DIR[] = "/usr/lib/x86_64-linux-gnu/krb5/plugins/libkrb5";

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "kdc_locator_bench: %s\n", what.c_str());
  std::exit(1);
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc | std::ios::binary);
  out << text;
  if (!out) die("cannot write " + path);
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) die("failed: " + command);
}

// The DC locator answers the callback with the KDC: it is this thread's
// forced KDC for the realm, its record up in the locator's cache (so that it
// is not sniffed: an MIT KDC answers no LDAP ping).
void forceTheKdc() {
  vorn::DCInfoPtr record(new vorn::DCInfo);
  record->name = "kdc.mit.test";
  record->up = true;
  record->dsFlags = DS_KDC_FLAG | DS_WRITABLE_FLAG;
  record->sniffed = ::time(nullptr);
  {
    vorn::Lock lock(NetworkState::mutex());
    UpdateDCInfo(record);
  }
  NetworkState::setForcedKdc("mit.test", "kdc.mit.test");
}

// Service tickets per second for seconds, each request a TGS exchange.
double ticketsPerSecond(KerberosContext& kctx, const std::string& password, double seconds) {
  krb5_context ctx = kctx.context;
  KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{ctx}), server(nullptr, KrbPrincipalDeleter{ctx});
  if (krb5_parse_name(ctx, "alice@MIT.TEST", vorn::outPtr(client)) != 0 ||
      krb5_parse_name(ctx, "HTTP/www.mit.test@MIT.TEST", vorn::outPtr(server)) != 0)
    die("cannot parse the principals");
  krb5_creds tgt;
  std::memset(&tgt, 0, sizeof(tgt));
  krb5_error_code rc =
      krb5_get_init_creds_password(ctx, &tgt, client.get(), password.c_str(), nullptr, nullptr, 0, nullptr, nullptr);
  if (rc != 0) die(std::string("no TGT: ") + krb5_get_error_message(ctx, rc));
  KerberosCCache cache(ctx);
  if (krb5_cc_new_unique(ctx, "MEMORY", nullptr, &cache.cache) != 0) die("no cache");
  cache.destroyOnRelease = true;
  krb5_cc_initialize(ctx, cache.cache, client.get());
  krb5_cc_store_cred(ctx, cache.cache, &tgt);
  krb5_free_cred_contents(ctx, &tgt);

  long count = 0;
  auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  while (elapsed < seconds) {
    krb5_creds in;
    std::memset(&in, 0, sizeof(in));
    in.client = client.get();
    in.server = server.get();
    krb5_creds* out = nullptr;
    rc = krb5_get_credentials(ctx, KRB5_GC_NO_STORE, cache.cache, &in, &out);
    if (rc != 0) die(std::string("no service ticket: ") + krb5_get_error_message(ctx, rc));
    krb5_free_creds(ctx, out);
    ++count;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return count / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  bench_netns::programName() = "kdc_locator_bench";
  bench_netns::isolate();
  char tmpl[] = "/tmp/kdc-locator-bench-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (!dir) die("no scratch directory");
  const std::string d = dir;
  const std::string env = "MIT_DIR='" + d + "/kdc' ";
  run(env + JUVO_SOURCE_DIR "/tests/peers/mit-kdc.sh start >/dev/null 2>" + d + "/start.log");
  const std::string password = readText(d + "/kdc/alice.pass");

  writeText(d + "/resolv.conf", "nameserver 127.0.0.5\n");
  writeText(d + "/hosts", "127.0.0.1 localhost\n");
  if (::mount((d + "/resolv.conf").c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0 ||
      ::mount((d + "/hosts").c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
    die("cannot bind the resolver files");
  run("mkdir -p " + d + "/plugins && cp " ZAV_LOCATE_MODULE " " + d + "/plugins/");
  if (::mount((d + "/plugins").c_str(), PLUGIN_DIR, nullptr, MS_BIND, nullptr) != 0) die("cannot bind the module");

  const std::string common =
      "[libdefaults]\n default_realm = MIT.TEST\n dns_lookup_realm = false\n rdns = false\n"
      " dns_canonicalize_hostname = false\n";
  const std::string viaLocator = d + "/krb5-locator.conf", viaConf = d + "/krb5-kdc.conf";
  writeText(viaLocator, common + " dns_lookup_kdc = false\n");
  writeText(viaConf, common + " dns_lookup_kdc = false\n[realms]\n MIT.TEST = {\n  kdc = 127.0.0.4:88\n }\n");
  forceTheKdc();

  ::setenv("KRB5_CONFIG", viaConf.c_str(), 1);
  double configured = 0;
  {
    KerberosContext kctx;
    configured = ticketsPerSecond(kctx, password, seconds);
  }
  ::setenv("KRB5_CONFIG", viaLocator.c_str(), 1);
  double located = 0;
  {
    KerberosContext kctx;
    krb5_set_context_user_data(kctx.context, reinterpret_cast<void*>(krb5_dc_locator_callback));
    located = ticketsPerSecond(kctx, password, seconds);
  }
  run(env + JUVO_SOURCE_DIR "/tests/peers/mit-kdc.sh stop >/dev/null 2>&1");
  run("rm -rf '" + d + "'");
  std::printf("service tickets per second through the locator: %.1f\n", located);
  std::printf("service tickets per second with the KDC in krb5.conf: %.1f\n", configured);
  std::printf("ratio locator / krb5.conf: %.3f\n", configured > 0 ? located / configured : 0.0);
  return 0;
}
