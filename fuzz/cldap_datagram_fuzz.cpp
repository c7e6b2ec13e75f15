// Feeds arbitrary bytes to the framing of connectionless LDAP datagrams: the
// split into messages and the re-encoding of each message's id. Every
// message found must frame again to its own length with the new id.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ldap-ext/cldap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> messages;
  ldapext::splitDatagram(bytes, &messages);
  for (const std::string& message : messages) {
    ldapext::MessageFrame frame;
    if (!ldapext::readMessageFrame(reinterpret_cast<const unsigned char*>(message.data()), message.size(), &frame))
      std::abort();
    const std::string rewritten = ldapext::replaceMessageId(message, frame, 0x7FFFFFFF);
    ldapext::MessageFrame again;
    if (!ldapext::readMessageFrame(reinterpret_cast<const unsigned char*>(rewritten.data()), rewritten.size(),
                                   &again) ||
        again.length != rewritten.size() || again.id != 0x7FFFFFFF || again.op != frame.op)
      std::abort();
  }
  return 0;
}
