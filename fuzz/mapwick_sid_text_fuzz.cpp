// Fuzz target of the ID-mapping plug-in's SID text reader: any bytes are read
// as a text; what it accepts with sub-authorities is written back and must
// read again to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "idmap/sid_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  cifs_sid sid;
  if (mapwick::textToSid(text.c_str(), &sid) != mapwick::SID_TEXT_OK) return 0;
  if (sid.num_subauth > SID_MAX_SUB_AUTHORITIES) std::abort();
  // Without sub-authorities the written form ("S-1-5") is not readable text.
  if (sid.num_subauth == 0) return 0;
  char* written = nullptr;
  if (mapwick::sidToText(&sid, &written) != mapwick::SID_TEXT_OK) std::abort();
  cifs_sid again;
  const int rc = mapwick::textToSid(written, &again);
  std::free(written);
  if (rc != mapwick::SID_TEXT_OK || std::memcmp(&sid, &again, sizeof sid) != 0) std::abort();
  return 0;
}
