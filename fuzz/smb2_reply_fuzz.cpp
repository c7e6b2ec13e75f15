// SMB2 replies as the packet layer checks and parses them: the reply check
// (with its error-reply handling), then every reply parser on the same bytes
// (each on a fresh copy), the file-information decode of the query data and
// the walk of a directory listing by NextEntryOffset. Any failure must be one
// of the layer's exceptions; no read may pass the buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "juvo/util/include/netbuf.h"
#include "smb/client/include/fileinfo.h"
#include "smb/client/include/smb3packet.h"
#include "smb/client/include/smbexception.h"
#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbsearchrecord.h"
#include "fuzz/smb_reply_fuzzing.h"

namespace {

using smb_reply_fuzzing::parse;

// Decodes length bytes at the cursor as the class, never past the reply.
void decodeInfo(vorn::NetBuf& reply, uint32_t length, uint32_t infoClass) {
  vorn::FileInfo info(infoClass);
  try {
    info.unmarshal(reply, length);
  } catch (const vorn::SMBClientException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  parse<vorn::Smb2Packet>(data, size, [](vorn::Smb2Packet& p, vorn::NetBuf& r) {
    std::string blob;
    p.processNegotiate(r, blob);
  });
  parse<vorn::Smb3Packet>(data, size, [](vorn::Smb3Packet& p, vorn::NetBuf& r) {
    std::string blob;
    p.processNegotiate(r, blob);
  });
  parse<vorn::Smb3Packet>(data, size, [](vorn::Smb3Packet& p, vorn::NetBuf& r) {
    std::string blob;
    uint64_t session = 0;
    p.processSessionSetup(r, blob, session);
    p.isSessionEncrypted();
  });
  parse<vorn::Smb3Packet>(data, size, [](vorn::Smb3Packet& p, vorn::NetBuf& r) {
    uint32_t tree = 0;
    p.processTreeConnect(r, tree);
    p.isShareEncrypted();
  });
  parse<vorn::Smb2Packet>(data, size, [](vorn::Smb2Packet& p, vorn::NetBuf& r) {
    vorn::SmbFH fh(boost::shared_ptr<vorn::SmbTree>(), "d", 1, 0, 0x81, 0, 0, 0x1, 3, 0, 2);
    p.processCreate(r, fh);
  });
  parse<vorn::Smb2Packet>(data, size, [](vorn::Smb2Packet& p, vorn::NetBuf& r) {
    vorn::NetBuf out;
    uint32_t length = 0;
    p.processRead(r, out, length);
  });
  parse<vorn::Smb2Packet>(data, size, [](vorn::Smb2Packet& p, vorn::NetBuf& r) {
    uint32_t count = 0;
    p.processWrite(r, count);
  });
  parse<vorn::Smb2Packet>(data, size, [](vorn::Smb2Packet& p, vorn::NetBuf& r) {
    uint32_t offset = 0, length = 0;
    p.processQueryFileInfo(r, offset, length);
    static const uint32_t classes[] = {4, 5, 6, 8, 14, 17, 18, 21, 22};
    for (uint32_t c : classes) {
      r.setCursor(offset);
      decodeInfo(r, length, c);
    }
  });
  parse<vorn::Smb2Packet>(data, size, [](vorn::Smb2Packet& p, vorn::NetBuf& r) {
    vorn::SmbSearchRecord search("d", "*", 0x16, 37);
    p.processQueryDirectory(r, search);
    // The entries as a search walks them: NextEntryOffset, then the entry,
    // all inside the OutputBufferLength bytes.
    const uint64_t start = r.getOffset();
    const uint64_t end = start + search.outputLength;
    uint64_t at = start;
    while (at + 4 <= end) {
      r.setCursor(static_cast<uint32_t>(at));
      const uint32_t next = r.getUint32At(static_cast<uint32_t>(at));
      const uint64_t entryEnd = next ? at + next : end;
      if (entryEnd > end || entryEnd < at + 4) break;
      decodeInfo(r, static_cast<uint32_t>(entryEnd - at), 37);
      if (next == 0) break;
      at += next;
    }
  });
  parse<vorn::Smb2Packet>(data, size, [](vorn::Smb2Packet& p, vorn::NetBuf& r) { p.processTransaction(r); });
  return 0;
}
