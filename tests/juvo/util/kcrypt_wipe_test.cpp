// The cleartext blocks of vorn::KCrypt are zeroed before they go back to
// secret memory. The program takes the place of the secret-memory functions
// with its own, which look at every block as it is released.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "juvo/util/include/kcrypt.h"
#include "juvo/util/include/mlock.h"

namespace {

const std::string MARKER = "S3CR3T-MARKER-0123456789";

struct Released {
  std::mutex mutex;
  std::map<void*, size_t> sizes;
  int blocks = 0;      // released so far
  int withMarker = 0;  // released while still holding MARKER
};

Released& released() {
  static Released* r = new Released();
  return *r;
}

void* remember(void* p, size_t n) {
  if (p != nullptr) {
    Released& r = released();
    std::lock_guard<std::mutex> l(r.mutex);
    r.sizes[p] = n;
  }
  return p;
}

}  // namespace

extern "C" void* mlock_malloc(size_t size) { return remember(std::malloc(size), size); }

extern "C" void* mlock_calloc(size_t count, size_t size) { return remember(std::calloc(count, size), count * size); }

extern "C" void mlock_free(void* ptr) {
  if (ptr == nullptr) return;
  Released& r = released();
  {
    std::lock_guard<std::mutex> l(r.mutex);
    auto it = r.sizes.find(ptr);
    if (it != r.sizes.end()) {
      const std::string bytes(static_cast<const char*>(ptr), it->second);
      ++r.blocks;
      if (bytes.find(MARKER) != std::string::npos) ++r.withMarker;
      r.sizes.erase(it);
    }
  }
  std::free(ptr);
}

namespace {

TEST(KCryptWipe, CleartextBlocksAreZeroedBeforeRelease) {
  const vorn::KCrypt k("aes256-cts", std::string(32, 'k'), 7);
  Released& r = released();
  const int before = r.blocks;
  char* cipher = nullptr;
  int n = 0;
  k.encrypt(MARKER.data(), static_cast<int>(MARKER.size()), &cipher, &n, true, nullptr);
  EXPECT_GT(r.blocks, before);  // the cleartext block went back
  char* clear = nullptr;
  int m = 0;
  k.decrypt(cipher, n, &clear, &m, true, false, nullptr);  // the locked block goes back
  EXPECT_EQ(MARKER, std::string(clear, static_cast<size_t>(m)));
  std::free(cipher);
  std::free(clear);
  vorn::MlockString secret(MARKER.data(), MARKER.size());
  k.encryptString(secret);
  k.decryptString(secret);
  EXPECT_EQ(MARKER, std::string(secret.data(), secret.size()));
  vorn::wipeMlockString(secret);
  EXPECT_EQ(0, r.withMarker);
}

}  // namespace
