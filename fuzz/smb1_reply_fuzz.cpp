// SMB1 replies as the packet layer checks and parses them: the reply check,
// then every reply parser on the same bytes (each on a fresh copy), and the
// file-information decode of the query parsers' data. Any failure must be
// one of the layer's exceptions; no read may pass the buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "juvo/util/include/netbuf.h"
#include "smb/client/include/fileinfo.h"
#include "smb/client/include/smb1packet.h"
#include "smb/client/include/smbexception.h"
#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbsearchrecord.h"
#include "fuzz/smb_reply_fuzzing.h"

namespace {

template <typename F>
void parse(const uint8_t* data, size_t size, F f) {
  smb_reply_fuzzing::parse<vorn::Smb1Packet>(data, size, f);
}

void decodeInfo(vorn::NetBuf& reply, uint32_t offset, uint32_t length, uint32_t infoClass, uint16_t level) {
  if (offset + 4 > reply.getLength()) return;
  reply.setCursor(offset + 4);
  vorn::FileInfo info(infoClass);
  info.setSmb1InfoLevel(level);
  info.unmarshal(reply, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  parse(data, size, [](vorn::Smb1Packet& p, vorn::NetBuf& r) {
    std::string blob;
    p.processNegotiate(r, blob);
  });
  parse(data, size, [](vorn::Smb1Packet& p, vorn::NetBuf& r) {
    std::string blob;
    uint64_t session = 0;
    p.processSessionSetup(r, blob, session);
  });
  parse(data, size, [](vorn::Smb1Packet& p, vorn::NetBuf& r) {
    vorn::SmbFH fh(boost::shared_ptr<vorn::SmbTree>(), "f", 1, 0, 0x81, 0, 0, 0, 3, 0, 2);
    p.processCreate(r, fh);
  });
  parse(data, size, [](vorn::Smb1Packet& p, vorn::NetBuf& r) {
    vorn::NetBuf out;
    uint32_t length = 0;
    p.processRead(r, out, length);
  });
  parse(data, size, [](vorn::Smb1Packet& p, vorn::NetBuf& r) {
    uint32_t count = 0;
    p.processWrite(r, count);
  });
  parse(data, size, [](vorn::Smb1Packet& p, vorn::NetBuf& r) {
    vorn::Smb1Packet::Trans2Words w;
    p.recvTrans2Common(r, w);
  });
  parse(data, size, [](vorn::Smb1Packet& p, vorn::NetBuf& r) {
    vorn::SmbSearchRecord search("d", "*", 0x16, 3);
    p.processQueryDirectory(r, search);
    // The entries as the search reads them: NextEntryOffset, then the entry.
    uint32_t at = search.dataOffset;
    for (uint16_t i = 0; i < search.entryCount && at + 4 <= r.getLength(); ++i) {
      r.setCursor(at);
      const uint32_t next = r.getUint32();
      vorn::FileInfo entry(3);
      try {
        entry.unmarshal(r, next ? next - 4 : static_cast<uint32_t>(r.getLength() - at - 4));
      } catch (const vorn::SMBClientException&) {
      }
      if (next == 0) break;
      at += next;
    }
  });
  parse(data, size, [](vorn::Smb1Packet& p, vorn::NetBuf& r) {
    uint32_t offset = 0, length = 0;
    p.processQueryFileInfo(r, offset, length);
    static const uint32_t classes[] = {4, 5, 6, 8, 14, 17, 18, 21, 22, 0x200, 0x201, 0x202, 0x203};
    for (uint32_t c : classes) {
      for (uint16_t level : {static_cast<uint16_t>(0), vorn::toFindInfoLevel(c)}) {
        try {
          decodeInfo(r, offset, length, c, level);
        } catch (const vorn::SMBClientException&) {
        }
      }
    }
  });
  parse(data, size, [](vorn::Smb1Packet& p, vorn::NetBuf& r) {
    uint32_t needed = 0;
    p.processNTTransQuerySecDesc(r, needed);
  });
  parse(data, size, [](vorn::Smb1Packet& p, vorn::NetBuf& r) { p.processTransaction(r); });
  return 0;
}
