// Writing a machine keytab's keys (krb5KeytabAddSpns, the body of
// writeKrb5Keytab once the salt is known) for N SPNs x 3 types over three
// key versions, against the same number of plain krb5_kt_add_entry calls
// into a fresh keytab, in one run. Printed for N = 50 and N = 100: the ratio
// stays flat when the duplicate test grows linearly with the keytab.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "juvo/base/include/krb5keytab.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

SpnList spns(int n) {
  SpnList out;
  for (int i = 0; i < n; ++i) out.push_back("svc" + std::to_string(i) + "/host.r.test");
  return out;
}

double writer(krb5_context ctx, const std::string& path, int n) {
  ::unlink(path.c_str());
  const std::string password = "Bench-Password-1";
  krb5_data pw = {KV5M_DATA, static_cast<unsigned>(password.size()), const_cast<char*>(password.data())};
  KerberosData salt;
  const SpnList names = spns(n);
  auto start = std::chrono::steady_clock::now();
  for (krb5_kvno kvno = 2; kvno <= 4; ++kvno)
    krb5KeytabAddSpns(ctx, path, "kelvard", kvno, "", names, {18, 17, 23}, false, &pw, salt, 3);
  return seconds(start);
}

double plain(krb5_context ctx, const std::string& path, int n) {
  ::unlink(path.c_str());
  krb5_keytab kt = nullptr;
  if (krb5_kt_resolve(ctx, ("WRFILE:" + path).c_str(), &kt) != 0) return 0;
  std::string key(32, '\x42');
  auto start = std::chrono::steady_clock::now();
  for (krb5_kvno kvno = 2; kvno <= 4; ++kvno) {
    for (const std::string& name : spns(n)) {
      for (krb5_enctype type : {18, 17, 23}) {
        krb5_keytab_entry e;
        std::memset(&e, 0, sizeof e);
        krb5_parse_name(ctx, name.c_str(), &e.principal);
        e.vno = kvno;
        e.key.enctype = type;
        e.key.length = type == 18 ? 32 : 16;
        e.key.contents = reinterpret_cast<krb5_octet*>(&key[0]);
        krb5_kt_add_entry(ctx, kt, &e);
        krb5_free_principal(ctx, e.principal);
      }
    }
  }
  krb5_kt_close(ctx, kt);
  return seconds(start);
}

}  // namespace

int main() {
  char dir[] = "/tmp/keytab_bench.XXXXXX";
  if (::mkdtemp(dir) == nullptr) return 1;
  const std::string conf = std::string(dir) + "/krb5.conf";
  FILE* f = std::fopen(conf.c_str(), "w");
  if (f == nullptr) return 1;
  std::fputs("[libdefaults]\n\tdefault_realm = R.TEST\n", f);
  std::fclose(f);
  ::setenv("KRB5_CONFIG", conf.c_str(), 1);
  const std::string path = std::string(dir) + "/krb5.keytab";
  int rc = 0;
  try {
    KerberosContext kctx;
    for (int n : {50, 100}) {
      const double w = writer(kctx.context, path, n);
      const double p = plain(kctx.context, path, n);
      std::printf("%d SPNs x 3 types x 3 kvnos: writer %.3f s, plain krb5_kt_add_entry %.3f s, ratio %.2f\n", n, w,
                  p, p > 0 ? w / p : 0.0);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "keytab_bench: %s\n", e.what());
    rc = 1;
  }
  ::unlink(path.c_str());
  ::unlink(conf.c_str());
  ::rmdir(dir);
  return rc;
}
