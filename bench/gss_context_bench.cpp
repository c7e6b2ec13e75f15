// Kerberos GSS-API context establishments, each followed by one wrap and one
// unwrap, through vorn::GSSKerberos against the same steps with bare
// gss_acquire_cred_from and gss_init_sec_context: the same credential cache,
// the same in-process acceptor over the service keytab, in one run, to the
// MIT KDC of tests/peers/. A program to run by hand as root, not a test:
//
//   gss_context_bench [establishments per side, default 300]
//
// It moves itself into private mount and network namespaces (only
// loopback), starts the KDC there and binds a resolv.conf naming only the
// KDC's DNS server; the product's log (the audit lines included) goes to a
// file of its scratch directory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>

#include "bench/bench_netns.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "smb/utils/include/gsskerberos.h"

namespace {

const char MESSAGE[] = "a request stub of sixty-four bytes, padded to a multiple of 16..";

using bench_netns::die;
using bench_netns::writeText;

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) die("failed: " + command);
}

std::string text(const gss_buffer_desc& b) { return std::string(static_cast<const char*>(b.value), b.length); }

// The service's side: an accepting context over the keytab, made anew for
// every establishment.
class Acceptor {
 public:
  explicit Acceptor(gss_cred_id_t cred) : m_cred(cred) {}
  ~Acceptor() {
    OM_uint32 minor = 0;
    if (m_context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &m_context, GSS_C_NO_BUFFER);
  }
  std::string accept(const std::string& token) {
    gss_buffer_desc in = {token.size(), const_cast<char*>(token.data())};
    gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
    OM_uint32 minor = 0;
    if (GSS_ERROR(gss_accept_sec_context(&minor, &m_context, m_cred, &in, GSS_C_NO_CHANNEL_BINDINGS, nullptr,
                                         nullptr, &out, nullptr, nullptr, nullptr)))
      die("the acceptor refused a token");
    std::string reply = text(out);
    gss_release_buffer(&minor, &out);
    return reply;
  }
  // Opens the initiator's message and seals an answer.
  std::string answer(const std::string& wrapped) {
    gss_buffer_desc in = {wrapped.size(), const_cast<char*>(wrapped.data())};
    gss_buffer_desc plain = GSS_C_EMPTY_BUFFER, sealed = GSS_C_EMPTY_BUFFER;
    OM_uint32 minor = 0;
    if (GSS_ERROR(gss_unwrap(&minor, m_context, &in, &plain, nullptr, nullptr)) ||
        GSS_ERROR(gss_wrap(&minor, m_context, 1, GSS_C_QOP_DEFAULT, &plain, nullptr, &sealed)))
      die("the acceptor could not open or seal a message");
    std::string reply = text(sealed);
    gss_release_buffer(&minor, &plain);
    gss_release_buffer(&minor, &sealed);
    return reply;
  }

 private:
  gss_cred_id_t m_cred;
  gss_ctx_id_t m_context = GSS_C_NO_CONTEXT;
};

std::string bytes(const vorn::NetBuf& b) { return std::string(reinterpret_cast<const char*>(b.getStart()), b.getLength()); }

// One establishment and message exchange through the product's context,
// reused the way the SMB client reuses a session's context for each setup.
void throughContext(vorn::GSSKerberos& gss, const std::string& cache, gss_cred_id_t acceptorCred) {
  Acceptor acceptor(acceptorCred);
  gss.cleanup();
  gss.resetContext();
  gss.initCredentials(cache.c_str(), nullptr);
  gss.setTargetName("HTTP/www.mit.test@MIT.TEST");
  gss.setFlags(1);
  vorn::NetBuf first;
  if (gss.initSecurityContext(nullptr, 0, first, 0x30) != 1) die("no continue-needed first round");
  const std::string reply = acceptor.accept(bytes(first));
  vorn::NetBuf last;
  if (gss.initSecurityContext(reply.data(), static_cast<int>(reply.size()), last, 0x30) != 0)
    die("the second round did not complete");
  vorn::NetBuf wrapped;
  gss.wrap(MESSAGE, sizeof(MESSAGE) - 1, wrapped);
  const std::string sealed = acceptor.answer(bytes(wrapped));
  vorn::NetBuf plain;
  gss.unwrap(sealed.data(), sealed.size(), plain);
  if (bytes(plain) != MESSAGE) die("the answer did not open");
}

// The same with the bare library calls.
void bare(const std::string& cache, gss_cred_id_t acceptorCred) {
  Acceptor acceptor(acceptorCred);
  OM_uint32 minor = 0;
  gss_key_value_element_desc element = {"ccache", cache.c_str()};
  gss_key_value_set_desc store = {1, &element};
  gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
  if (GSS_ERROR(gss_acquire_cred_from(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, GSS_C_NO_OID_SET, GSS_C_INITIATE,
                                      &store, &cred, nullptr, nullptr)))
    die("no initiator credential");
  const char* target = "HTTP/www.mit.test@MIT.TEST";
  gss_buffer_desc nameText = {std::strlen(target), const_cast<char*>(target)};
  gss_name_t name = GSS_C_NO_NAME;
  if (GSS_ERROR(gss_import_name(&minor, &nameText, const_cast<gss_OID>(GSS_KRB5_NT_PRINCIPAL_NAME), &name)))
    die("no target name");
  gss_ctx_id_t context = GSS_C_NO_CONTEXT;
  gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
  const OM_uint32 flags = 0x30 | GSS_C_MUTUAL_FLAG | GSS_C_REPLAY_FLAG | GSS_C_SEQUENCE_FLAG;
  if (gss_init_sec_context(&minor, cred, &context, name, GSS_C_NO_OID, flags, 0, GSS_C_NO_CHANNEL_BINDINGS,
                           GSS_C_NO_BUFFER, nullptr, &out, nullptr, nullptr) != GSS_S_CONTINUE_NEEDED)
    die("bare first round failed");
  const std::string reply = acceptor.accept(text(out));
  gss_release_buffer(&minor, &out);
  gss_buffer_desc in = {reply.size(), const_cast<char*>(reply.data())};
  if (gss_init_sec_context(&minor, cred, &context, name, GSS_C_NO_OID, flags, 0, GSS_C_NO_CHANNEL_BINDINGS, &in,
                           nullptr, &out, nullptr, nullptr) != GSS_S_COMPLETE)
    die("bare second round failed");
  gss_release_buffer(&minor, &out);
  gss_buffer_desc message = {sizeof(MESSAGE) - 1, const_cast<char*>(MESSAGE)};
  gss_buffer_desc wrapped = GSS_C_EMPTY_BUFFER, plain = GSS_C_EMPTY_BUFFER;
  if (GSS_ERROR(gss_wrap(&minor, context, 1, GSS_C_QOP_DEFAULT, &message, nullptr, &wrapped))) die("bare wrap failed");
  const std::string sealed = acceptor.answer(text(wrapped));
  gss_buffer_desc sealedBuffer = {sealed.size(), const_cast<char*>(sealed.data())};
  if (GSS_ERROR(gss_unwrap(&minor, context, &sealedBuffer, &plain, nullptr, nullptr)) || text(plain) != MESSAGE)
    die("bare unwrap failed");
  gss_release_buffer(&minor, &wrapped);
  gss_release_buffer(&minor, &plain);
  gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
  gss_release_name(&minor, &name);
  gss_release_cred(&minor, &cred);
}

// Seconds that n steps take.
template <class Step>
double seconds(int n, Step step) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 300;
  if (n <= 0) die("the count must be positive");
  bench_netns::programName() = "gss_context_bench";
  bench_netns::isolate();
  char tmpl[] = "/tmp/gss-context-bench-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (!dir) die("no scratch directory");
  const std::string d = dir;
  const std::string env = "MIT_DIR='" + d + "/kdc' ";
  run(env + JUVO_SOURCE_DIR "/tests/peers/mit-kdc.sh start >/dev/null 2>" + d + "/start.log");

  writeText(d + "/resolv.conf", "nameserver 127.0.0.5\n");
  // The host's own name answers from the hosts file, as on a configured
  // machine (the audit events name the host).
  char host[256] = "localhost";
  ::gethostname(host, sizeof(host) - 1);
  writeText(d + "/hosts", std::string("127.0.0.1 localhost\n127.0.1.1 ") + host + "\n");
  bench_netns::bindOver(d + "/resolv.conf", "/etc/resolv.conf");
  bench_netns::bindOver(d + "/hosts", "/etc/hosts");
  // The private host's /etc/morvex is empty: the product's configuration.
  writeText("/etc/morvex/morvex.conf", "logger.destination: " + d + "/bench.log\naudittrail.targets: 2\n");
  vorn::Props(false, true);
  ConfigureDestination(true);
  ::setenv("KRB5_CONFIG", (d + "/kdc/krb5.conf").c_str(), 1);
  ::unsetenv("KRB5_KDC_PROFILE");

  // alice's TGT in a FILE cache; the first establishment of either side
  // puts the service ticket there for both.
  const std::string cache = "FILE:" + d + "/alice.cc";
  run("KRB5CCNAME='" + cache + "' kinit alice <" + d + "/kdc/alice.pass >/dev/null");
  const std::string keytab = d + "/kdc/http.keytab";
  gss_key_value_element_desc element = {"keytab", keytab.c_str()};
  gss_key_value_set_desc store = {1, &element};
  gss_cred_id_t acceptorCred = GSS_C_NO_CREDENTIAL;
  OM_uint32 minor = 0;
  if (GSS_ERROR(gss_acquire_cred_from(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, GSS_C_NO_OID_SET, GSS_C_ACCEPT, &store,
                                      &acceptorCred, nullptr, nullptr)))
    die("no acceptor credential");

  double baseline = 0, product = 0;
  {
    vorn::GSSKerberos gss;
    throughContext(gss, cache, acceptorCred);
    bare(cache, acceptorCred);
    // The two sides take turns in batches, so that a change of the
    // machine's load meets both.
    const int batches = 5;
    double bareTime = 0, productTime = 0;
    for (int b = 0; b < batches; ++b) {
      const int count = n / batches + (b < n % batches ? 1 : 0);
      bareTime += seconds(count, [&] { bare(cache, acceptorCred); });
      productTime += seconds(count, [&] { throughContext(gss, cache, acceptorCred); });
    }
    baseline = n / bareTime;
    product = n / productTime;
  }

  gss_release_cred(&minor, &acceptorCred);
  run(env + JUVO_SOURCE_DIR "/tests/peers/mit-kdc.sh stop >/dev/null 2>&1");
  run("rm -rf '" + d + "'");
  std::printf("establishments with wrap and unwrap per second through GSSKerberos: %.1f\n", product);
  std::printf("establishments with wrap and unwrap per second with bare GSS-API calls: %.1f\n", baseline);
  std::printf("ratio GSSKerberos / bare: %.3f\n", baseline > 0 ? product / baseline : 0.0);
  return 0;
}
