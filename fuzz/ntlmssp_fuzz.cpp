// Feeds arbitrary bytes to the readers of NTLMSSP messages: the first byte
// picks setMsgType1, setMsgType2, setMsgType3 or loadChallenge, and whether
// the message starts at offset 0 or behind three other bytes (its offsets
// then count from there); the rest is the message. A reader may only refuse
// with an exception of the exception tree, and what it accepted has the
// sizes the message format gives.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/util/include/netbuf.h"
#include "smb/utils/include/ntlmssp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int reader = data[0] % 4;
  const uint32_t base = (data[0] & 4) ? 3 : 0;
  vorn::NetBuf in;
  in.fill(0xEE, base);
  in.putBytes(data + 1, size - 1);
  in.setCursor(base);
  NtlmSSP ntlm;
  try {
    switch (reader) {
      case 0:
        ntlm.setMsgType1(in);
        break;
      case 1:
        ntlm.setMsgType2(in);
        if (ntlm.serverChallenge().size() != 8) std::abort();
        break;
      case 2:
        ntlm.setMsgType3(in);
        break;
      default:
        ntlm.loadChallenge(in);
        if (ntlm.serverChallenge().size() != 8) std::abort();
        break;
    }
  } catch (const VORNException&) {
  }
  return 0;
}
