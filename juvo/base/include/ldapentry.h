// The attribute walk of one search entry: the BER encoding of its attribute
// list read into a directory object.
#ifndef JUVO_BASE_INCLUDE_LDAPENTRY_H_
#define JUVO_BASE_INCLUDE_LDAPENTRY_H_

#include <lber.h>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/log.h"

namespace vorn {

// Reads attributes ("{m[W]}", names of any length) from ber, positioned at
// the first attribute of an entry's attribute list, until the list ends or a
// read fails; an out-of-memory read throws LDAPException "make object"
// (-10). Attributes without values are skipped; a name with an option is cut
// at ";" and its attribute marked truncated; with keepExtendedDN false an
// extended DN value becomes its plain DN. Values are appended neither dirty
// nor serialized. log takes the TRACE and DEBUG lines.
void readEntryAttributes(BerElement* ber, ADObject& object, bool keepExtendedDN, const LoggerPtr& log);

// The object of a SearchResultEntry protocol operation in bytes (tag,
// length, DN, attribute list), as a server sends it; a null object when the
// bytes do not begin with one. The server attribute is not set.
ADObject objectFromEntryBytes(const char* bytes, size_t size, bool keepExtendedDN);

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_LDAPENTRY_H_
