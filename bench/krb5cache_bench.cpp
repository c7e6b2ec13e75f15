// findUserCCache over a cache directory of 10,000 FILE caches of 50 uids,
// against a plain readdir and lstat of the same directory, in one run. The
// uid asked for owns 200 caches, each holding an expired TGT, so the search
// walks the whole directory and tests each of the uid's caches.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"

namespace {

const int CACHES = 10000;
const int UIDS = 50;
const uid_t FIRST_UID = 70000;

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The bytes of a FILE cache holding one expired TGT.
std::string expiredCacheBytes(const std::string& dir) {
  const std::string path = dir + "/template";
  KerberosContext ctx;
  krb5_ccache cache = nullptr;
  krb5_principal client = nullptr;
  krb5_creds creds;
  std::memset(&creds, 0, sizeof creds);
  krb5_cc_resolve(ctx.context, ("FILE:" + path).c_str(), &cache);
  krb5_parse_name(ctx.context, "bench@BENCH.TEST", &client);
  krb5_cc_initialize(ctx.context, cache, client);
  creds.client = client;
  krb5_build_principal(ctx.context, &creds.server, 10, "BENCH.TEST", "krbtgt", "BENCH.TEST", nullptr);
  creds.times.endtime = static_cast<krb5_timestamp>(::time(nullptr) - 3600);
  krb5_cc_store_cred(ctx.context, cache, &creds);
  krb5_free_principal(ctx.context, creds.server);
  krb5_free_principal(ctx.context, client);
  krb5_cc_close(ctx.context, cache);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ::unlink(path.c_str());
  return bytes;
}

double baseline(const std::string& dir, int* seen) {
  auto start = std::chrono::steady_clock::now();
  DIR* d = ::opendir(dir.c_str());
  *seen = 0;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (::lstat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++*seen;
  }
  ::closedir(d);
  return seconds(start);
}

}  // namespace

int main() {
  char templ[] = "/tmp/krb5cache_bench.XXXXXX";
  if (!::mkdtemp(templ)) return 1;
  const std::string dir = templ;
  vorn::Props()->setProperty(vorn::PN::KELVARD_KRB5_CCACHE_DIR, dir);
  const bool root = ::geteuid() == 0;
  const uid_t asked = root ? FIRST_UID + 7 : ::geteuid();
  const std::string bytes = expiredCacheBytes(dir);
  for (int i = 0; i < CACHES; ++i) {
    const uid_t uid = FIRST_UID + static_cast<uid_t>(i % UIDS);
    const std::string path = dir + "/krb5cc_" + std::to_string(uid) + "_" + std::to_string(i);
    std::ofstream(path, std::ios::binary) << bytes;
    if (root && ::chown(path.c_str(), uid, uid) != 0) return 1;
  }

  const int rounds = 5;
  double find = 0, plain = 0;
  int seen = 0;
  std::string found = "x";
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    found = findUserCCache(Krb5CredentialsCache::instance(), asked, false);
    find += seconds(start);
    plain += baseline(dir, &seen);
  }
  std::printf("caches: %d of %d uids%s, %d files seen, answer \"%s\"\n", CACHES, root ? UIDS : 1,
              root ? "" : " (not root: all one owner)", seen, found.c_str());
  std::printf("findUserCCache:   %.2f ms per search\n", 1000 * find / rounds);
  std::printf("readdir + lstat:  %.2f ms per pass\n", 1000 * plain / rounds);
  std::printf("ratio:            %.1f\n", plain > 0 ? find / plain : 0.0);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
