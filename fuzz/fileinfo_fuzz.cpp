// Decodes arbitrary bytes as file information of every class, with every
// data length. Byte 0 chooses the class, byte 1 the data length (0: the
// length of the rest) and, in its top bit, the SMB1 0x0107 layout of class
// 18; the rest is the reply data, held in a buffer of exactly that length.
// The decode may only refuse with the client's malformed-data error, never
// read past the data, and a completed decode must leave a name that encodes
// back to UTF-16.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/w2s.h"
#include "smb/client/include/fileinfo.h"
#include "smb/client/include/smbexception.h"

namespace {

const uint32_t kClasses[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12,    13,    14,    17,    18,   21,
                             22, 24, 25, 28, 34, 35, 37, 38, 0x200, 0x201, 0x202, 0x203, 0x204, 0xFFFFFFFF};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t infoClass = kClasses[data[0] % (sizeof kClasses / sizeof kClasses[0])];
  const bool smb1AllInfo = (data[1] & 0x80) != 0;
  const size_t rest = size - 2;
  const uint32_t dataLength = (data[1] & 0x7F) != 0 ? (data[1] & 0x7F) : static_cast<uint32_t>(rest);

  vorn::NetBuf buf;
  buf.putBytes(data + 2, rest);
  buf.setCursor(0);
  vorn::FileInfo info(infoClass);
  if (smb1AllInfo) info.setSmb1InfoLevel(vorn::toFindInfoLevel(infoClass));
  try {
    info.unmarshal(buf, dataLength);
  } catch (const vorn::SMBClientException& e) {
    check(e.rc() == vorn::SMBC_BAD_DATA);
    return 0;
  }
  check(buf.getOffset() <= rest);
  for (const std::string* name : {&info.fileName, &info.shortName, &info.linkTarget}) {
    check(vorn::utf16ToUtf8(vorn::utf8ToUtf16(*name)) == *name);
  }
  return 0;
}
