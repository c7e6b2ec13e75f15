// Fuzz target over the collector's reply to a passwd query as the NSS module
// reads it: the input is the reply's body, behind the header reserve.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/zorqfw/include/nss_query_daemon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> bytes(VESK_HEADER_RESERVE + size);
  if (size > 0) std::memcpy(bytes.data() + VESK_HEADER_RESERVE, data, size);
  int st = 0;
  MsgHandle reply = MsgNewFromData(bytes.data(), bytes.size(), 1, GetVeskMsgTable(), VESK_HEADER_RESERVE, &st);
  if (reply == nullptr) return 0;
  MsgType type = 0;
  MsgReadMsgType(reply, &type);
  UserProfile* p = static_cast<UserProfile*>(std::calloc(1, sizeof(UserProfile)));
  int found = 0;
  if (readVeskProfileReply(nullptr, reply, p, &found) == 1) {
    if (p->reply == nullptr || !found) __builtin_trap();
    std::free(p->pw_name);
    FreeString(p->pw_passwd, 1);
    std::free(p->pw_gecos);
    std::free(p->pw_dir);
    std::free(p->pw_shell);
    MsgFree(p->reply);
  } else if (p->pw_name != nullptr || p->reply != nullptr) {
    __builtin_trap();
  }
  std::free(p);
  return 0;
}
