// The wire buffer: storage, cursor, growth, bounds, linking, and the typed
// values written to and read from it.
#include "juvo/util/include/netbuf.h"

#include <cstdlib>
#include <cstring>
#include <list>

#include "juvo/util/include/w2s.h"

namespace vorn {

namespace {

const size_t kInitialCapacity = 4096;
const size_t kGrowthStep = 4096;
const uint32_t kFirstReferentId = 0x20000;
const uint8_t kResetFill = 0x44;

// roundUp(x, a) = (x + a - 1) & -a, for a power-of-two alignment a.
uint64_t roundUp(uint64_t x, int a) {
  const uint64_t ua = static_cast<uint64_t>(static_cast<int64_t>(a));
  return (x + ua - 1) & (0 - ua);
}

}  // namespace

// ---- Construction, copy, destruction ---------------------------------------

NetBuf::NetBuf()
    : m_start(nullptr),
      m_cursor(nullptr),
      m_capacity(0),
      m_length(0),
      m_alignment(1),
      m_byteOrder(1),
      m_savedOffset(0),
      m_nextReferentId(kFirstReferentId) {
  allocate(kInitialCapacity, 1);
}

NetBuf::NetBuf(const NetBuf& other)
    : m_start(nullptr),
      m_cursor(nullptr),
      m_capacity(0),
      m_length(other.m_length),
      m_alignment(other.m_alignment),
      m_byteOrder(other.m_byteOrder),
      m_savedOffset(0),
      m_nextReferentId(other.m_nextReferentId) {
  m_linked.set(other.m_linked.get());
  allocate(other.m_capacity, 2);
  if (other.m_length) std::memcpy(m_start, other.m_start, other.m_length);
  m_cursor = m_start + other.getOffset();
}

NetBuf::~NetBuf() {
  std::free(m_start);
}

void NetBuf::allocate(size_t n, int where) {
  m_start = static_cast<uint8_t*>(std::calloc(n ? n : 1, 1));
  if (!m_start) {
    m_cursor = nullptr;
    m_capacity = 0;
    VORN_THROW(vorn::NetBufException, NETBUF_NO_MEMORY, "Allocate internal buffer failed (%d)!!",
               where);
  }
  m_cursor = m_start;
  m_capacity = n;
}

void NetBuf::take(NetBuf& other) {
  if (&other == this) return;
  // The old chain may hold other itself (head.take(*head.getLinked())): it is
  // destroyed only after other has been read and renewed.
  Link oldLinked(std::move(m_linked));
  std::free(m_start);
  m_start = other.m_start;
  m_cursor = other.m_cursor;
  m_capacity = other.m_capacity;
  m_length = other.m_length;
  m_linked = std::move(other.m_linked);
  m_alignment = other.m_alignment;
  m_byteOrder = other.m_byteOrder;
  m_nextReferentId = other.m_nextReferentId;

  other.m_start = nullptr;
  other.m_cursor = nullptr;
  other.m_capacity = 0;
  other.m_length = 0;
  other.m_alignment = 1;
  other.m_byteOrder = 1;
  other.m_savedOffset = 0;
  other.m_nextReferentId = kFirstReferentId;
  other.allocate(kInitialCapacity, 1);

  // The old link destroys a buffer it owned (on leaving here) unless that
  // buffer is the one now linked.
  if (oldLinked.get() == m_linked.get()) oldLinked.release();
}

// ---- Cursor, length and settings --------------------------------------------

uint32_t NetBuf::setCursor(uint32_t offset) {
  if (offset > m_capacity)
    VORN_THROW(vorn::NetBufException, NETBUF_OUT_OF_BOUNDS,
               "NetBuf::setCursor -  attempt to access out of buffer capacity!!");
  const uint32_t previous = getOffset();
  m_cursor = m_start + offset;
  return previous;
}

void NetBuf::setLength(size_t n) {
  chkEOB(true, n);
  m_length = n;
  if (getOffset() > n) m_cursor = m_start + n;
}

int NetBuf::setAlignment(int alignment) {
  const int previous = m_alignment;
  m_alignment = alignment;
  return previous;
}

void NetBuf::align(int n) {
  const uint32_t o = getOffset();
  const uint64_t target = roundUp(o, n);
  if (target <= o) return;
  chkEOB(true, static_cast<size_t>(target - o));
  m_cursor = m_start + target;
  if (m_length < target) m_length = static_cast<size_t>(target);
}

int NetBuf::setByteOrder(int order) {
  const int previous = m_byteOrder;
  m_byteOrder = order;
  return previous;
}

uint16_t NetBuf::toWire16(uint16_t v) const {
  return m_byteOrder == 1 ? v : swap16(v);
}

uint32_t NetBuf::toWire32(uint32_t v) const { return m_byteOrder == 1 ? v : __builtin_bswap32(v); }

uint32_t NetBuf::fill(uint8_t byte, size_t n) {
  chkEOB(true, n);
  const uint32_t o = getOffset();
  std::memset(m_cursor, byte, n);
  advance(o, n, true);
  return o;
}

void NetBuf::advance(uint32_t o, size_t n, bool write) {
  uint64_t next = roundUp(static_cast<uint64_t>(o) + n, m_alignment);
  if (next > m_capacity) {
    // Only an alignment that does not divide the capacity gets here.
    if (write) {
      m_cursor = m_start + o + n;
      chkEOB(true, static_cast<size_t>(next - (o + n)));
    } else {
      next = m_capacity;
    }
  }
  m_cursor = m_start + next;
  if (write && m_length < next) m_length = static_cast<size_t>(next);
}

void NetBuf::align4(bool write) {
  const uint32_t o = getOffset();
  const uint64_t target = (static_cast<uint64_t>(o) + 3) & ~static_cast<uint64_t>(3);
  if (target == o) return;
  if (target > m_capacity) {
    if (!write) {
      m_cursor = m_start + m_capacity;
      return;
    }
    chkEOB(true, static_cast<size_t>(target - o));
  }
  m_cursor = m_start + target;
  if (write && m_length < target) m_length = static_cast<size_t>(target);
}

// ---- Bounds and growth --------------------------------------------------------

void NetBuf::chkEOB(bool write, size_t n) {
  const size_t o = getOffset();
  if (write) {
    if (n > m_capacity - o) {
      if (n > SIZE_MAX - (kGrowthStep - 1))
        VORN_THROW(vorn::NetBufException, NETBUF_NO_MEMORY,
                   "NetBuf::expandBuffer - Ran out of memory while expanding buffer to size %d.",
                   -1);
      expandBuffer(((n + kGrowthStep - 1) / kGrowthStep) * kGrowthStep);
    }
  } else if (o > m_length || n > m_length - o) {
    dump(Logger::DEBUG);
    VORN_THROW(vorn::NetBufException, NETBUF_OUT_OF_BOUNDS,
               "NetBuf::chkEOB -  Attempt toaccess past end of buffer!!");
  }
}

void NetBuf::expandBuffer(size_t extra) {
  const size_t newSize = m_capacity + extra;
  uint8_t* grown = nullptr;
  if (newSize >= m_capacity) grown = static_cast<uint8_t*>(std::realloc(m_start, newSize));
  if (!grown)
    VORN_THROW(vorn::NetBufException, NETBUF_NO_MEMORY,
               "NetBuf::expandBuffer - Ran out of memory while expanding buffer to size %d.",
               static_cast<int>(newSize));
  const size_t o = getOffset();
  std::memset(grown + m_capacity, 0, extra);
  m_start = grown;
  m_cursor = grown + o;
  m_capacity = newSize;
}

// ---- Linking ------------------------------------------------------------------

void NetBuf::link(NetBuf* next) {
  if (m_linked.get())
    VORN_THROW(vorn::NetBufException, NETBUF_ALREADY_LINKED,
               "NetBuf::link - already linked to another buffer!");
  m_linked.set(next);
}

NetBuf* NetBuf::unlink() { return m_linked.release(); }

size_t NetBuf::totalLength(const NetBuf* buf) {
  size_t total = 0;
  for (; buf; buf = buf->m_linked.get()) total += buf->m_length;
  return total;
}

size_t NetBuf::remaining() const {
  const size_t o = getOffset();
  return (m_length > o ? m_length - o : 0) + totalLength(m_linked.get());
}

boost::shared_ptr<NetBuf> NetBuf::flatten() const {
  boost::shared_ptr<NetBuf> flat(new NetBuf(*this));
  flat->m_linked.release();
  const size_t chain = totalLength(m_linked.get());
  if (chain > flat->m_capacity - flat->m_length)
    flat->expandBuffer(((chain + kGrowthStep - 1) / kGrowthStep) * kGrowthStep);
  flat->setCursor(static_cast<uint32_t>(flat->m_length));
  for (const NetBuf* b = m_linked.get(); b; b = b->m_linked.get()) flat->putBytes(b->m_start, b->m_length);
  flat->setCursor(0);
  return flat;
}

uint8_t* NetBuf::getRemainingBuf() const {
  const size_t total = remaining();
  if (total == 0) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(std::malloc(total));
  if (!block)
    VORN_THROW(vorn::NetBufException, NETBUF_NO_MEMORY, "NetBuf::getRemainingBuf - Run out of memory.");
  const size_t o = getOffset();
  const size_t own = m_length > o ? m_length - o : 0;
  if (own) std::memcpy(block, m_cursor, own);
  // Each buffer of the chain adds its bytes [0, length) back to back, as
  // remaining() counts them: no alignment padding between them.
  size_t at = own;
  for (const NetBuf* b = m_linked.get(); b; b = b->m_linked.get()) {
    if (b->m_length) std::memcpy(block + at, b->m_start, b->m_length);
    at += b->m_length;
  }
  return block;
}

// ---- Reset and diagnostics ----------------------------------------------------

void NetBuf::reset() {
  m_cursor = m_start;
  if (m_start) std::memset(m_start, kResetFill, m_capacity);
  m_length = 0;
  m_nextReferentId = kFirstReferentId;
  {
    // Detached first, destroyed (when owned) after.
    Link detached(std::move(m_linked));
  }
  VORN_LOG(GetLogger("net.trace"), Logger::TRACE, "%p NetBuf::reset size=%lu capacity=%lu",
           static_cast<void*>(this), static_cast<unsigned long>(m_length),
           static_cast<unsigned long>(m_capacity));
}

uint32_t NetBuf::getLastUint32() {
  const uint32_t previous = setCursor(static_cast<uint32_t>(m_length - 4));
  const uint32_t v = getUint32();
  setCursor(previous);
  VORN_LOG(GetLogger("net.trace"), Logger::TRACE,
           "%p NetBuf::getLastUint32 curOffset=%u lastOffset=%lu val=0x%x", static_cast<void*>(this),
           getOffset(), static_cast<unsigned long>(m_length - 4), v);
  return v;
}

void NetBuf::dump(int level) const {
  LoggerPtr logger = GetLogger("util.io.netbuf");
  if (!logger || !logger->isEnabled(level)) return;
  const Logger::LogLevel lvl = static_cast<Logger::LogLevel>(level);
  if (!m_start) {
    VORN_LOG(logger, lvl, "NetBuf::dump buffer is NULL");
    return;
  }
  VORN_LOG(logger, lvl, "NetBuf::dump buffer %p size %lu cursor %p", static_cast<void*>(m_start),
           static_cast<unsigned long>(m_length), static_cast<void*>(m_cursor));
  logger->hexData(lvl, "NetBuf::dump ", m_start, m_length);
}

// ---- Integers -------------------------------------------------------------------

uint32_t NetBuf::putUint8(uint8_t v) {
  chkEOB(true, 1);
  const uint32_t o = getOffset();
  *m_cursor = v;
  advance(o, 1, true);
  return o;
}

uint32_t NetBuf::putUint16(uint16_t v) {
  chkEOB(true, 2);
  const uint32_t o = getOffset();
  if (m_byteOrder == 1)
    putLE16(m_cursor, v);
  else
    putBE16(m_cursor, v);
  advance(o, 2, true);
  return o;
}

uint32_t NetBuf::putUint32(uint32_t v) {
  chkEOB(true, 4);
  const uint32_t o = getOffset();
  if (m_byteOrder == 1)
    putLE32(m_cursor, v);
  else
    putBE32(m_cursor, v);
  advance(o, 4, true);
  return o;
}

uint32_t NetBuf::putUint64(const uint64_t* v) {
  const uint32_t o = putUint32(static_cast<uint32_t>(*v));
  putUint32(static_cast<uint32_t>(*v >> 32));
  return o;
}

uint32_t NetBuf::putUint8At(uint8_t v, uint32_t offset) {
  m_savedOffset = setCursor(offset);
  putUint8(v);
  return setCursor(m_savedOffset);
}

uint32_t NetBuf::putUint16At(uint16_t v, uint32_t offset) {
  m_savedOffset = setCursor(offset);
  putUint16(v);
  return setCursor(m_savedOffset);
}

uint32_t NetBuf::putUint32At(uint32_t v, uint32_t offset) {
  m_savedOffset = setCursor(offset);
  putUint32(v);
  return setCursor(m_savedOffset);
}

uint32_t NetBuf::putUint64At(const uint64_t* v, uint32_t offset) {
  m_savedOffset = setCursor(offset);
  putUint64(v);
  return setCursor(m_savedOffset);
}

uint8_t NetBuf::getUint8() {
  chkEOB(false, 1);
  const uint32_t o = getOffset();
  const uint8_t v = *m_cursor;
  advance(o, 1, false);
  return v;
}

uint16_t NetBuf::getUint16() {
  chkEOB(false, 2);
  const uint32_t o = getOffset();
  const uint16_t v = m_byteOrder == 1 ? getLE16(m_cursor) : getBE16(m_cursor);
  advance(o, 2, false);
  return v;
}

uint32_t NetBuf::getUint32() {
  chkEOB(false, 4);
  const uint32_t o = getOffset();
  const uint32_t v = m_byteOrder == 1 ? getLE32(m_cursor) : getBE32(m_cursor);
  advance(o, 4, false);
  return v;
}

uint64_t NetBuf::getUint64() {
  const uint32_t o = getOffset();
  try {
    const uint64_t low = getUint32();
    const uint64_t high = getUint32();
    return low | (high << 32);
  } catch (const NetBufException&) {
    m_cursor = m_start + o;
    throw;
  }
}

namespace {
// Reads a value at an offset with the buffer's own getter and puts the cursor
// back, also when the read fails.
template <class T, class Get>
T readAt(NetBuf& buf, uint32_t offset, Get get) {
  const uint32_t saved = buf.setCursor(offset);
  try {
    T v = get();
    buf.setCursor(saved);
    return v;
  } catch (const NetBufException&) {
    buf.setCursor(saved);
    throw;
  }
}
}  // namespace

uint8_t NetBuf::getUint8At(uint32_t offset) {
  return readAt<uint8_t>(*this, offset, [this] { return getUint8(); });
}

uint16_t NetBuf::getUint16At(uint32_t offset) {
  return readAt<uint16_t>(*this, offset, [this] { return getUint16(); });
}

uint32_t NetBuf::getUint32At(uint32_t offset) {
  return readAt<uint32_t>(*this, offset, [this] { return getUint32(); });
}

uint64_t NetBuf::getUint64At(uint32_t offset) {
  return readAt<uint64_t>(*this, offset, [this] { return getUint64(); });
}

// ---- Bytes, strings and fixed blocks ---------------------------------------------

uint32_t NetBuf::putBytes(const void* src, size_t n) {
  if (!src || n == 0) return getOffset();
  chkEOB(true, n);
  const uint32_t o = getOffset();
  std::memcpy(m_cursor, src, n);
  advance(o, n, true);
  return o;
}

uint32_t NetBuf::putBytesAt(const void* src, size_t n, uint32_t offset) {
  m_savedOffset = setCursor(offset);
  putBytes(src, n);
  return setCursor(m_savedOffset);
}

uint32_t NetBuf::putString(const std::string& s, bool withNul) {
  // c_str() supplies the 0 byte.
  return putBytes(s.c_str(), s.size() + (withNul ? 1 : 0));
}

uint32_t NetBuf::putHandle(const void* handle) { return putBytes(handle, 20); }

uint32_t NetBuf::putGUID(const void* guid) { return putBytes(guid, 16); }

uint32_t NetBuf::putSID(const SID& sid) {
  const uint8_t* bytes = sid.getBytes();  // throws for the null SID
  return putBytes(bytes, sid.size());
}

const uint8_t* NetBuf::getBytes(size_t n) {
  chkEOB(false, n);
  const uint32_t o = getOffset();
  const uint8_t* p = m_cursor;
  advance(o, n, false);
  return p;
}

std::string NetBuf::getByteString(size_t n) {
  const uint8_t* p = getBytes(n);
  return std::string(reinterpret_cast<const char*>(p), n);
}

const uint8_t* NetBuf::getHandle() { return getBytes(20); }

const uint8_t* NetBuf::getGUID() { return getBytes(16); }

std::string NetBuf::getString() {
  const uint32_t o = getOffset();
  // The terminating 0 byte must lie inside the data received, not merely
  // inside the storage: bytes past the length are stale.
  const void* nul = o < m_length ? std::memchr(m_cursor, 0, m_length - o) : nullptr;
  if (!nul)
    VORN_THROW(vorn::NetBufException, NETBUF_OUT_OF_BOUNDS,
               "getString attempt to access out of buffer capacity");
  const size_t n = static_cast<const uint8_t*>(nul) - m_cursor;
  std::string s(reinterpret_cast<const char*>(m_cursor), n);
  advance(o, n + 1, false);
  return s;
}

SID NetBuf::getSID() {
  const uint32_t o = getOffset();
  const size_t avail = m_length > o ? m_length - o : 0;
  SID sid;
  if (!sid.fromBinary(m_cursor, avail))
    VORN_THROW(vorn::NetBufException, NETBUF_OUT_OF_BOUNDS, "NetBuf::getSID - SID cannot be extracted");
  m_cursor += sid.size();
  return sid;
}

// ---- UTF-16 strings --------------------------------------------------------------

uint32_t NetBuf::putUint16Array(const UString16& s, uint32_t count) {
  const uint32_t o = getOffset();
  try {
    for (uint32_t i = 0; i < count; ++i) putUint16(i < s.size() ? s[i] : 0);
  } catch (const NetBufException&) {
    m_cursor = m_start + o;
    throw;
  }
  return o;
}

uint32_t NetBuf::putUnicode(const UString16& s, bool withTerminator) {
  return putUint16Array(s, static_cast<uint32_t>(s.size() + (withTerminator ? 1 : 0)));
}

uint32_t NetBuf::putUnicodeFromChars(const char* s, bool withTerminator) {
  const UString16 units = utf8ToUtf16(s ? s : "");
  return putUnicode(units, withTerminator);
}

uint32_t NetBuf::putUnicodeFromString(const std::string& s, bool withTerminator) {
  return putUnicodeFromChars(s.c_str(), withTerminator);
}

uint32_t NetBuf::putUnicodeWithLength(uint16_t value, const std::string& s) {
  const uint32_t o = putUint16(value);
  putUint16(static_cast<uint16_t>(2 * s.size()));
  putUnicodeFromString(s, false);
  return o;
}

void NetBuf::getUnicodeChars(UString16& out, uint32_t count) {
  const uint32_t o = getOffset();
  try {
    if (count == 0) {
      uint16_t unit;
      do {
        unit = getUint16();
        out.push_back(unit);
      } while (unit != 0);
    } else {
      for (uint32_t i = 0; i < count; ++i) out.push_back(getUint16());
    }
  } catch (const NetBufException&) {
    m_cursor = m_start + o;
    out.clear();
    throw;
  }
}

UString16 NetBuf::getUnicodeZ() {
  UString16 units;
  getUnicodeChars(units, 0);
  return units;
}

// ---- NDR constructs --------------------------------------------------------------

uint32_t NetBuf::putNdrUnicodeArray(const NdrUnicodeArray& a, bool align4) {
  const uint32_t o = getOffset();
  try {
    putUint32(a.maxCount);
    putUint32(a.offset);
    putUint32(a.actualCount);
    putUint16Array(a.units, a.actualCount);
    if (align4) this->align4(true);
  } catch (const NetBufException&) {
    m_cursor = m_start + o;
    throw;
  }
  return o;
}

uint32_t NetBuf::putNdrUnicodeString(const char* s, bool countTerminator, bool align4) {
  NdrUnicodeArray a;
  a.units = toUnicode(s ? s : "", 0);
  const uint32_t n = static_cast<uint32_t>(a.units.size() + (countTerminator ? 1 : 0));
  a.maxCount = n;
  a.offset = 0;
  a.actualCount = n;
  return putNdrUnicodeArray(a, align4);
}

uint32_t NetBuf::putNdrByteString(const uint8_t* p, uint32_t n, bool align4) {
  const uint32_t o = getOffset();
  try {
    putUint32(n);
    putUint32(0);
    putUint32(n);
    putBytes(p, n);
    if (align4) this->align4(true);
  } catch (const NetBufException&) {
    m_cursor = m_start + o;
    throw;
  }
  return o;
}

uint32_t NetBuf::putNdrString(const std::string* s, bool asUnicode, bool align4) {
  if (!s) return getOffset();
  if (asUnicode) return putNdrUnicodeString(s->c_str(), false, align4);
  return putNdrByteString(reinterpret_cast<const uint8_t*>(s->data()),
                          static_cast<uint32_t>(s->size()), align4);
}

uint32_t NetBuf::putUnicodeStringHeader(const std::string* s, uint16_t unitSize) {
  if (!s) {
    const uint32_t o = putUint16(0);
    putUint16(0);
    putUint32(0);
    return o;
  }
  const uint16_t len = static_cast<uint16_t>(unitSize * s->size());
  const uint32_t o = putUint16(len);
  putUint16(len);
  if (s->empty()) {
    putUint32(0);
  } else {
    putUint32(m_nextReferentId);
    m_nextReferentId += 4;
  }
  return o;
}

uint32_t NetBuf::putUnicodeStringAt(const std::string* s, uint32_t headerOffset, bool align4) {
  if (!s) return getOffset();
  NdrUnicodeArray a;
  a.units = toUnicode(s->c_str(), 0);
  const uint32_t n = static_cast<uint32_t>(a.units.size());
  a.maxCount = n;
  a.offset = 0;
  a.actualCount = n;
  const uint32_t o = putNdrUnicodeArray(a, align4);
  putUint16At(static_cast<uint16_t>(2 * n), headerOffset);
  putUint16At(static_cast<uint16_t>(2 * n), headerOffset + 2);
  if (n == 0) putUint32At(0, headerOffset + 4);
  return o;
}

void NetBuf::getNdrUnicodeArray(NdrUnicodeArray& a) {
  const uint32_t o = getOffset();
  try {
    a.maxCount = getUint32();
    a.offset = getUint32();
    a.actualCount = getUint32();
    a.units.clear();
    if (a.actualCount) getUnicodeChars(a.units, a.actualCount);
    align4(false);
  } catch (const NetBufException&) {
    m_cursor = m_start + o;
    throw;
  }
}

std::string NetBuf::getUnicodeStringPtr(uint32_t base, uint32_t& running, bool align4) {
  const uint32_t entry = getOffset();
  const uint32_t referent = getUint32();
  if (referent == 0) return std::string();
  const uint32_t afterReferent = getOffset();
  uint32_t pos = running;
  if (align4) pos = (pos + 3) & ~3u;
  NdrUnicodeArray a;
  try {
    setCursor(base + pos);
    getNdrUnicodeArray(a);
  } catch (const NetBufException&) {
    m_cursor = m_start + entry;
    throw;
  }
  running = pos + 12 + 2 * a.maxCount;
  m_cursor = m_start + afterReferent;
  return narrowUnicode(a.units);
}

SID NetBuf::getSIDPtr(uint32_t base, uint32_t& running, bool align4) {
  const uint32_t entry = getOffset();
  const uint32_t referent = getUint32();
  if (referent == 0) return SID();
  const uint32_t afterReferent = getOffset();
  uint32_t pos = running;
  if (align4) pos = (pos + 3) & ~3u;
  SID sid;
  try {
    setCursor(base + pos);
    getUint32();  // the conformant count, implied by the SID itself
    sid = getSID();
  } catch (const NetBufException&) {
    m_cursor = m_start + entry;
    throw;
  }
  running = getOffset() - base;
  m_cursor = m_start + afterReferent;
  return sid;
}

// ---- NTLMSSP security buffers ----------------------------------------------------

namespace {

// base + offset of a security buffer read from the wire; one that passes the
// 32-bit offsets of the buffer is out of bounds (it must not wrap around).
uint32_t payloadOffset(uint32_t base, uint32_t offset) {
  const uint64_t at = static_cast<uint64_t>(base) + offset;
  if (at > UINT32_MAX)
    VORN_THROW(vorn::NetBufException, NETBUF_OUT_OF_BOUNDS, "NetBuf::chkEOB -  Attempt toaccess past end of buffer!!");
  return static_cast<uint32_t>(at);
}

}  // namespace

uint32_t NetBuf::putSecBufferHeader(uint32_t& payloadOffset, const std::string& s, bool withNul) {
  const uint32_t n = static_cast<uint32_t>(s.size() + (withNul ? 1 : 0));
  const uint32_t o = putUint16(static_cast<uint16_t>(n));
  putUint16(static_cast<uint16_t>(n));
  putUint32(n ? payloadOffset : 0);
  payloadOffset += (n + 1) & ~1u;
  return o;
}

uint32_t NetBuf::putSecBufferHeaderUnicode(uint32_t& payloadOffset, const UString16& s,
                                           bool withTerminator) {
  const uint32_t n = static_cast<uint32_t>(2 * s.size() + (withTerminator ? 2 : 0));
  const uint32_t o = putUint16(static_cast<uint16_t>(n));
  putUint16(static_cast<uint16_t>(n));
  putUint32(payloadOffset);
  payloadOffset += n;
  return o;
}

UString16 NetBuf::getSecBufferUnicode(uint32_t base) {
  const uint32_t o = getOffset();
  UString16 units;
  try {
    const uint16_t len = getUint16();
    getUint16();  // MaximumLength
    const uint32_t offset = getUint32();
    const uint32_t afterHeader = getOffset();
    if (len / 2 > 0) {
      setCursor(payloadOffset(base, offset));
      getUnicodeChars(units, len / 2);
      m_cursor = m_start + afterHeader;
    }
  } catch (const NetBufException&) {
    m_cursor = m_start + o;
    throw;
  }
  return units;
}

std::string NetBuf::getSecBufferBytes(uint32_t base) {
  const uint32_t o = getOffset();
  std::string bytes;
  try {
    const uint16_t len = getUint16();
    getUint16();  // MaximumLength
    const uint32_t offset = getUint32();
    const uint32_t afterHeader = getOffset();
    if (len > 0) {
      setCursor(payloadOffset(base, offset));
      bytes = getByteString(len);
      m_cursor = m_start + afterHeader;
    }
  } catch (const NetBufException&) {
    m_cursor = m_start + o;
    throw;
  }
  return bytes;
}

// ---- DNS names --------------------------------------------------------------------

uint32_t NetBuf::putDnsName(const std::string& name) {
  if (name.size() > 253)
    VORN_THROW(vorn::BadDataException, 0, "the length(%d) of name '%s' exceeds the DNS name size limit",
               static_cast<int>(name.size()), name.c_str());
  const uint32_t o = getOffset();
  std::list<std::string> labels;
  tokenize(name, ".", labels);
  for (const std::string& label : labels) {
    if (label.size() > 63)
      VORN_THROW(vorn::BadDataException, 0,
                 "the length(%d) of label '%s' exceeds the DNS label size limit",
                 static_cast<int>(label.size()), label.c_str());
    putUint8(static_cast<uint8_t>(label.size()));
    putString(label, false);
  }
  putUint8(0);
  return o;
}

std::array<uint8_t, 16> takeNextPair(NetBuf& buf) {
  buf.chkEOB(false, 16);
  const uint32_t o = buf.getOffset();
  std::array<uint8_t, 16> guid;
  std::memcpy(guid.data(), buf.getStart() + o, 16);
  buf.setCursor(o + 16);
  return guid;
}

}  // namespace vorn
