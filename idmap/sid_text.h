// The SID text form of the CIFS ID-mapping plug-in: "S-" revision "-"
// authority, then "-" and each sub-authority, all decimal.
#ifndef IDMAP_SID_TEXT_H_
#define IDMAP_SID_TEXT_H_

#include <stddef.h>
#include <sys/types.h>

// cifs-utils' plug-in interface: its records and the six entry points.
extern "C" {
#include <cifsidmap.h>
}

namespace mapwick {

// Result codes of the SID text functions (the client API's values).
enum SidTextCode { SID_TEXT_OK = 0, SID_TEXT_NOMEM = 2, SID_TEXT_BAD_PARAM = 4 };

// Writes the SID's text into a new 256-byte zero-filled heap buffer that the
// caller frees with free(). The authority is written from its last four bytes.
// SID_TEXT_BAD_PARAM for a null argument or more than 15 sub-authorities
// (never read past the record), SID_TEXT_NOMEM when no buffer is had.
int sidToText(const struct cifs_sid* sid, char** text);

// Reads a SID text ("S" or "s", "-", revision, "-", authority, "-", then
// sub-authorities separated by "-") into sid, which is cleared first.
// Reading stops at a number followed by neither "-" nor the end, and after
// the fifteenth sub-authority; a trailing "-" adds a sub-authority 0.
// SID_TEXT_BAD_PARAM when the text does not begin that way.
int textToSid(const char* text, struct cifs_sid* sid);

}  // namespace mapwick

#endif  // IDMAP_SID_TEXT_H_
