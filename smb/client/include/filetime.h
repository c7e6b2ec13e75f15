// The Windows FILETIME that SMB replies, file information and the NTLMv2
// response carry. Kept apart from the SMB2 packet layer, which converts it
// to and from UNIX time, so that the packet interface and the records below
// it can hold one without including that layer.
#ifndef SMB_CLIENT_INCLUDE_FILETIME_H_
#define SMB_CLIENT_INCLUDE_FILETIME_H_

#include <cstdint>

namespace vorn {

// A count of 100-nanosecond intervals since 1601-01-01 (UTC), split into its
// low and high 32 bits.
struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_FILETIME_H_
