// KCM daemon replies as the cache status and owner additions read them:
// outside bytes of any shape (short frames, lengths beyond the bytes, answer
// and status codes, short status payloads).
#include <cstddef>
#include <cstdint>

#include "krb5-ext/include/ccache_ext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const unsigned char* payload = nullptr;
  size_t length = 0;
  if (zav_kcm_decode_reply(data, size, &payload, &length) != 0) return 0;
  krb5_cc_stat_record st = krb5_cc_stat_record();
  if (zav_kcm_decode_stat_reply(payload, length, &st) == 0) {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    krb5_cc_stat_owner(&st, &uid, &gid);
    krb5_cc_stat_mode(&st, &mode);
  }
  return 0;
}
