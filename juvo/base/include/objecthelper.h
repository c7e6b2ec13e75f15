// What the object helpers share about directory failures: whether a failure
// means the directory could not be reached, after which callers fall back to
// cached data and store no negative answer.
#ifndef JUVO_BASE_INCLUDE_OBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_OBJECTHELPER_H_

#include <exception>

namespace vorn {

// True for a DNSUnavailableException, and for an LDAPException whose code
// is -1 (server down), -5 (time-out), -11 (connect error), 51 (busy) or 52
// (unavailable); false for a null pointer and anything else.
bool isServerDownError(const std::exception* e);

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_OBJECTHELPER_H_
