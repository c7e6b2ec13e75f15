// Keytab file images as the keep-time add reads them before appending:
// outside bytes of any shape (truncated records, negative and oversized
// lengths, fields that overrun their record).
#include <cstddef>
#include <cstdint>

#include "krb5-ext/include/keytab_ext.h"

namespace {

// Reads every component of every record the scan accepts.
int touch(const zav_kt_record* record, const unsigned char* components, void* data) {
  size_t* sum = static_cast<size_t*>(data);
  for (uint16_t i = 0; i < record->ncomponents; ++i) {
    const unsigned char* text = nullptr;
    uint16_t length = zav_kt_record_component(components, i, &text);
    for (uint16_t k = 0; k < length; ++k) *sum += text[k];
  }
  for (uint16_t k = 0; k < record->key_length; ++k) *sum += record->key[k];
  for (uint16_t k = 0; k < record->realm_length; ++k) *sum += record->realm[k];
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t sum = 0, end = 0;
  zav_kt_scan_image(data, size, touch, &sum, &end);
  return 0;
}
