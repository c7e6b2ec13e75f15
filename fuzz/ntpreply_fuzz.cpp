// Feeds arbitrary datagrams to the SNTP reply check: any size and content
// must give one of the named results without reading past the datagram.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "juvo/base/include/adsettime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A private copy of exactly size bytes, so that an overread shows.
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(copy, data, size);
  struct sockaddr_in target;
  std::memset(&target, 0, sizeof target);
  target.sin_family = AF_INET;
  target.sin_port = htons(123);
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  vorn::NtpTimestamp sent = 0;
  if (size >= 32) for (int i = 24; i < 32; ++i) sent = (sent << 8) | copy[i];
  vorn::NtpPacket packet;
  std::string why;
  const vorn::NtpReplyCheck result = vorn::checkNtpReply(copy, size, target, target, sent, "fuzz", packet, why);
  if (result < vorn::NTP_REPLY_OK || result > vorn::NTP_REPLY_NOT_SYNCHRONIZED) std::abort();
  if ((result == vorn::NTP_REPLY_OK) != why.empty()) std::abort();
  std::free(copy);
  return 0;
}
