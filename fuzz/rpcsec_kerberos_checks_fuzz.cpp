// The Kerberos provider's checks of outside bytes that come before any GSS
// call: the head of a bind answer (at most 8 bytes, so no context step
// runs) and a response PDU's verifier. The context is never established, so
// the GSS layer only copies or refuses; nothing outside the PDU is touched.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/util/include/netbuf.h"
#include "smb/rpcclient/include/rpcseckerberos.h"
#include "tests/support/fake_tgt_testing.h"

namespace {

class Provider : public vorn::RpcSecKerberos {
 public:
  Provider(const std::string& cache, int level, uint32_t state)
      : RpcSecKerberos("host/dc1.samdom.test", cache, level, nullptr) {
    m_bindState = state;
  }
};

std::string g_cacheFile;

void removeCache() { ::unlink(g_cacheFile.c_str()); }

const std::string& cacheName() {
  static const std::string name = [] {
    g_cacheFile = "/tmp/rpcsec_kerberos_fuzz." + std::to_string(::getpid()) + ".cc";
    fuzz_support::check(fake_tgt_testing::writeCache("FILE:" + g_cacheFile, "ws1$", "SAMDOM.TEST"));
    std::atexit(removeCache);
    return "FILE:" + g_cacheFile;
  }();
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65535) return 0;
  const int level = (data[0] & 1) ? 5 : 6;
  static std::unique_ptr<Provider> k5;
  static std::unique_ptr<Provider> k6;
  if (!k5) k5.reset(new Provider(cacheName(), 5, 2));
  if (!k6) k6.reset(new Provider(cacheName(), 6, 2));
  if (data[0] & 2) {
    Provider bind(cacheName(), level, 1);
    if (data[0] & 4) bind.useSpnego(true);  // no effect once under way
    vorn::NetBuf answer;
    answer.putBytes(data + 1, size - 1 > 8 ? 8 : size - 1);
    answer.setCursor(0);
    try {
      bind.initBindContext(answer);
    } catch (const std::exception&) {
    }
    return 0;
  }
  vorn::NetBuf pdu;
  pdu.putBytes(data + 1, size - 1);
  pdu.setCursor(0);
  try {
    (level == 5 ? *k5 : *k6).decode(pdu);
  } catch (const std::exception&) {
    return 0;
  }
  fuzz_support::check(pdu.getLength() <= size - 1);
  return 0;
}
