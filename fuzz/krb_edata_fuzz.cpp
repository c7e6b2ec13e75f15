// The e-data of a KDC's KRB-ERROR as the initial-credentials exchange reads
// it (a PA-DATA sequence or a single PA-DATA carrying an NT status or
// encryption-type hints): outside bytes of any shape.
#include <cstddef>
#include <cstdint>

#include "krb5-ext/include/initcreds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t status = 0;
  zav_krb5_edata_ntstatus(data, size, &status);
  krb5_enctype etypes[4];
  zav_krb5_edata_etype_hints(data, size, etypes, 4);
  return 0;
}
