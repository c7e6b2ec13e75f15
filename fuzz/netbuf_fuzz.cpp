// Every typed read of the wire buffer over arbitrary received bytes: each
// getter runs from the start until it throws, and no read may pass the data
// or change its length. The first input byte picks the alignment, the byte
// order and the base offset of the pointer and security-buffer reads.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/sid.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// p and n bytes behind it lie inside the data of buf.
void requireInside(const vorn::NetBuf& buf, const uint8_t* p, size_t n) {
  require(p >= buf.getStart() && p + n <= buf.getStart() + buf.getLength());
}

const int kGetters = 25;

void runGetter(vorn::NetBuf& buf, int g, uint32_t iter, uint32_t base, uint32_t& running) {
  switch (g) {
    case 0: buf.getUint8(); break;
    case 1: buf.getUint16(); break;
    case 2: buf.getUint32(); break;
    case 3: buf.getUint64(); break;
    case 4: buf.getUint8At(iter); break;
    case 5: buf.getUint16At(iter * 3); break;
    case 6: buf.getUint32At(iter * 5); break;
    case 7: buf.getUint64At(iter * 7); break;
    case 8: {
      const size_t n = iter % 7 + 1;
      requireInside(buf, buf.getBytes(n), n);
      break;
    }
    case 9: require(buf.getByteString(iter % 5 + 1).size() == iter % 5 + 1); break;
    case 10: requireInside(buf, buf.getHandle(), 20); break;
    case 11: requireInside(buf, buf.getGUID(), 16); break;
    case 12: vorn::takeNextPair(buf); break;
    case 13: {
      const uint32_t o = buf.getOffset();
      const std::string s = buf.getString();
      require(o + s.size() < buf.getLength());
      break;
    }
    case 14: {
      const uint32_t o = buf.getOffset();
      vorn::SID sid = buf.getSID();
      require(sid.size() == 8u + 4u * sid.getSubAuthorityCount());
      require(o + sid.size() <= buf.getLength());
      break;
    }
    case 15: {
      vorn::UString16 u;
      buf.getUnicodeChars(u, iter % 4);
      break;
    }
    case 16: {
      vorn::UString16 u = buf.getUnicodeZ();
      require(!u.empty() && u.back() == 0);
      break;
    }
    case 17: {
      vorn::NdrUnicodeArray a;
      buf.getNdrUnicodeArray(a);
      require(a.units.size() == a.actualCount);
      break;
    }
    case 18: buf.getUnicodeStringPtr(base, running, iter & 1); break;
    case 19: buf.getSIDPtr(base, running, iter & 1); break;
    case 20: buf.getSecBufferUnicode(base); break;
    case 21: buf.getSecBufferBytes(base); break;
    case 22: buf.getLastUint32(); break;
    case 23: {
      // Write a value back over the data and read it again.
      const uint32_t o = buf.getOffset();
      if (o + 4 > buf.getLength()) {
        buf.getUint32();  // throws
        break;
      }
      buf.putUint32At(iter * 0x01010101u, o);
      require(buf.getUint32() == iter * 0x01010101u);
      break;
    }
    case 24: {
      uint32_t payload = base;
      buf.getUint16();
      buf.putSecBufferHeader(payload, std::string(iter % 3, 'x'), iter & 1);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t ctl = data[0];
  ++data;
  --size;

  for (int g = 0; g < kGetters; ++g) {
    vorn::NetBuf buf;
    buf.putBytes(data, size);
    buf.setAlignment(1 << (ctl & 3));
    buf.setByteOrder((ctl & 4) ? 0 : 1);
    buf.setCursor(0);
    const size_t length = buf.getLength();
    const uint32_t base = ctl >> 3;
    uint32_t running = 0;
    for (uint32_t iter = 0; iter < size + 8; ++iter) {
      try {
        runGetter(buf, g, iter, base, running);
      } catch (const vorn::NetBufException& e) {
        require(e.rc() == 3);
        break;
      }
      require(buf.getOffset() <= buf.getCapacity());
      // Reads never change the length (the two write cases may pad it).
      require(buf.getLength() == length || g >= 23);
    }
  }

  // DNS names from the same bytes.
  vorn::NetBuf names;
  try {
    names.putDnsName(std::string(reinterpret_cast<const char*>(data), size));
    require(names.getLength() >= 1 && names.getStart()[names.getLength() - 1] == 0);
  } catch (const vorn::BadDataException&) {
  }
  return 0;
}
