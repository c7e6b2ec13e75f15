// Writing and reading the SID text form of the ID-mapping plug-in.
#include "idmap/sid_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mapwick {

namespace {

// Converts between the binary SID record and its decimal text for the plug-in's entry points.
// sidToText prints the fields into a buffer of this size, while textToSid walks the text once with
// readDecimal and fills the record as it goes.
const size_t TEXT_SIZE = 256;

// Reads a decimal number at *p (at least one digit), advancing *p past it.
bool readDecimal(const char** p, unsigned long long* value) {
  // Without a digit neither *p nor *value changes, which lets textToSid preset 0 for an empty
  // number.
  if (**p < '0' || **p > '9') return false;
  unsigned long long v = 0;
  while (**p >= '0' && **p <= '9') {
    // A number too large wraps as unsigned arithmetic does; callers then keep its low 8 or 32
    // bits.
    v = v * 10 + static_cast<unsigned>(**p - '0');
    ++*p;
  }
  *value = v;
  return true;
}

}  // namespace

int sidToText(const struct cifs_sid* sid, char** text) {
  if (sid == nullptr || text == nullptr || sid->num_subauth > SID_MAX_SUB_AUTHORITIES) return SID_TEXT_BAD_PARAM;
  char* buffer = static_cast<char*>(std::calloc(TEXT_SIZE, 1));
  if (buffer == nullptr) return SID_TEXT_NOMEM;
  const unsigned long authority = (static_cast<unsigned long>(sid->authority[2]) << 24) |
                                  (static_cast<unsigned long>(sid->authority[3]) << 16) |
                                  (static_cast<unsigned long>(sid->authority[4]) << 8) | sid->authority[5];
  size_t used = static_cast<size_t>(std::snprintf(buffer, TEXT_SIZE, "S-%u-%lu", sid->revision, authority));
  // The longest text has 16 characters for "S-255-4294967295" and 11 for each of 15
  // sub-authorities, 181 in all, so it fits.
  for (unsigned i = 0; i < sid->num_subauth && used < TEXT_SIZE; ++i) {
    uint32_t sub;
    std::memcpy(&sub, &sid->sub_auth[i], sizeof sub);
    used += static_cast<size_t>(std::snprintf(buffer + used, TEXT_SIZE - used, "-%lu", static_cast<unsigned long>(sub)));
  }
  *text = buffer;
  return SID_TEXT_OK;
}

int textToSid(const char* text, struct cifs_sid* sid) {
  if (text == nullptr || sid == nullptr) return SID_TEXT_BAD_PARAM;
  if ((text[0] != 'S' && text[0] != 's') || text[1] != '-') return SID_TEXT_BAD_PARAM;
  // A text without the "S-" prefix leaves the record untouched; one refused later leaves it
  // cleared or partly filled.
  std::memset(sid, 0, sizeof *sid);
  const char* p = text + 2;
  unsigned long long value = 0;
  if (!readDecimal(&p, &value) || *p != '-') return SID_TEXT_BAD_PARAM;
  sid->revision = static_cast<uint8_t>(value);
  ++p;
  if (!readDecimal(&p, &value) || *p != '-') return SID_TEXT_BAD_PARAM;
  const uint32_t authority = static_cast<uint32_t>(value);
  sid->authority[2] = static_cast<uint8_t>(authority >> 24);
  sid->authority[3] = static_cast<uint8_t>(authority >> 16);
  sid->authority[4] = static_cast<uint8_t>(authority >> 8);
  sid->authority[5] = static_cast<uint8_t>(authority);
  ++p;
  for (;;) {
    // An empty number (a trailing "-") reads as 0.
    value = 0;
    readDecimal(&p, &value);
    // The number is stored only after this test: "S-1-5-32-544" gives sub-authorities 32 and 544,
    // while "S-1-5-32x" gives none and still returns SID_TEXT_OK.
    if (*p != '-' && *p != '\0') break;
    // Tested before the store, so the index never passes the array's last element.
    if (sid->num_subauth == SID_MAX_SUB_AUTHORITIES) break;
    const uint32_t sub = static_cast<uint32_t>(value);
    std::memcpy(&sid->sub_auth[sid->num_subauth], &sub, sizeof sub);
    ++sid->num_subauth;
    if (*p == '\0') break;
    ++p;
  }
  return SID_TEXT_OK;
}

}  // namespace mapwick
