// The wire buffer in which SMB and NetBIOS frames, DCE/RPC (NDR) payloads,
// NTLMSSP messages, DNS names, security descriptors and PAC fields are built
// and parsed: a growable byte array with a cursor, a byte order, an alignment
// and bounds checks on every access.
#ifndef JUVO_UTIL_INCLUDE_NETBUF_H_
#define JUVO_UTIL_INCLUDE_NETBUF_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"  // vorn::UString16

namespace vorn {

// NetBufException codes.
enum {
  NETBUF_NO_MEMORY = 1,       // storage could not be obtained
  NETBUF_ALREADY_LINKED = 2,  // link() on a buffer that already has a next buffer
  NETBUF_OUT_OF_BOUNDS = 3,   // an access outside the buffer (past the length on reads)
};

// An NDR conformant varying array of UTF-16 units.
struct NdrUnicodeArray {
  uint32_t maxCount = 0;
  uint32_t offset = 0;
  uint32_t actualCount = 0;
  UString16 units;
};

// Growable byte buffer with a cursor. Offsets are distances from the start of
// the storage. Writes grow the storage in steps of 4096 bytes and extend the
// length; reads never pass the length and throw NetBufException (code 3)
// before changing anything. After each value the cursor is rounded up to the
// alignment (1: values packed back to back). Byte order 1 puts 16- and 32-bit
// values little-endian on the wire, any other value big-endian.
//
// Pointers returned by the read operations point into the storage and stay
// valid until the buffer grows or is destroyed.
//
// A buffer may be linked to a further buffer whose bytes logically follow its
// own (a header linked to its payload). A buffer belongs to one thread at a time.
class NetBuf {
 public:
  // 4096 zeroed bytes, cursor and length 0, alignment 1, byte order 1.
  NetBuf();
  // A copy of other's first length() bytes in storage of the same capacity;
  // the cursor at the same offset; the same linked buffer, not owned.
  NetBuf(const NetBuf& other);
  NetBuf& operator=(const NetBuf&) = delete;
  // Destroys the linked buffer when it is owned; frees the storage.
  ~NetBuf();

  // Takes over other's storage and state; other becomes a fresh default buffer.
  // An owned linked buffer of this one is destroyed afterwards unless it is
  // the one now linked; when other was that owned buffer (or lay in its
  // chain), other is destroyed with it and must not be used again.
  void take(NetBuf& other);

  // ---- Cursor, length and settings ----------------------------------------

  // Moves the cursor (offset <= capacity); returns the previous offset. The
  // length is not changed.
  uint32_t setCursor(uint32_t offset);
  // Makes room for n bytes at the cursor, then sets the length to n; a cursor
  // beyond n moves back to n.
  void setLength(size_t n);
  // Rounding unit of the cursor after each value (a power of two); returns the
  // previous one.
  int setAlignment(int alignment);
  // Rounds the cursor up to a multiple of n and extends the length to it.
  void align(int n);
  // Returns the previous byte order.
  int setByteOrder(int order);
  // A value converted between host and wire order (the same both ways).
  uint16_t toWire16(uint16_t v) const;
  uint32_t toWire32(uint32_t v) const;
  // Writes n copies of byte at the cursor; returns the offset where it began.
  uint32_t fill(uint8_t byte, size_t n);

  // The storage and the state, for callers that hand the bytes on.
  const uint8_t* getStart() const { return m_start; }
  uint8_t* getStart() { return m_start; }
  uint32_t getOffset() const { return static_cast<uint32_t>(m_cursor - m_start); }
  size_t getLength() const { return m_length; }
  size_t getCapacity() const { return m_capacity; }
  int getAlignment() const { return m_alignment; }
  int getByteOrder() const { return m_byteOrder; }
  // The offset kept by the put-at operations while they write elsewhere.
  uint32_t getSavedOffset() const { return m_savedOffset; }

  // ---- Bounds and growth --------------------------------------------------

  // Write: grows the storage when n bytes at the cursor would pass the
  // capacity. Read: throws code 3 (after a DEBUG dump) when n bytes at the
  // cursor would pass the length.
  void chkEOB(bool write, size_t n);
  // Adds extra zeroed bytes to the storage; on failure (code 1) the buffer is
  // left as it was.
  void expandBuffer(size_t extra);

  // ---- Linking ------------------------------------------------------------

  // Links next behind this buffer (code 2 when one is linked already). The
  // link is not owned until setOwnsLinked(true).
  void link(NetBuf* next);
  // Returns the linked buffer and forgets it (ownership passes to the caller).
  NetBuf* unlink();
  NetBuf* getLinked() const { return m_linked.get(); }
  bool getOwnsLinked() const { return m_linked.owns(); }
  // When set, destroying or resetting this buffer also destroys the linked one.
  void setOwnsLinked(bool owns) { m_linked.setOwns(owns); }
  // buf's length plus the lengths of every buffer behind it; 0 for null.
  static size_t totalLength(const NetBuf* buf);
  // Bytes from the cursor to the length plus the whole linked chain.
  size_t remaining() const;
  // A new, unlinked buffer holding this buffer's bytes followed by those of
  // the chain, its cursor at the start.
  boost::shared_ptr<NetBuf> flatten() const;
  // The bytes from the cursor on, chain included, in a block from malloc
  // that the caller frees; null when remaining() is 0.
  uint8_t* getRemainingBuf() const;

  // ---- Reset and diagnostics ----------------------------------------------

  // Cursor and length 0, storage filled with 0x44, referent ids restarted,
  // linked buffer detached (destroyed when owned).
  void reset();
  // The 32-bit value in the last four bytes of the data; the cursor is kept.
  uint32_t getLastUint32();
  // Logs the buffer's bytes on "util.io.netbuf" at the level.
  void dump(int level) const;

  // ---- Integers -----------------------------------------------------------
  // Puts return the offset where the value begins; the At forms write at the
  // offset, restore the cursor and return the (aligned) offset after the value.

  uint32_t putUint8(uint8_t v);
  uint32_t putUint16(uint16_t v);
  uint32_t putUint32(uint32_t v);
  // Low 32-bit half first, each half in the byte order.
  uint32_t putUint64(const uint64_t* v);
  uint32_t putUint8At(uint8_t v, uint32_t offset);
  uint32_t putUint16At(uint16_t v, uint32_t offset);
  uint32_t putUint32At(uint32_t v, uint32_t offset);
  uint32_t putUint64At(const uint64_t* v, uint32_t offset);

  uint8_t getUint8();
  uint16_t getUint16();
  uint32_t getUint32();
  uint64_t getUint64();
  // Read at the offset; the cursor is restored.
  uint8_t getUint8At(uint32_t offset);
  uint16_t getUint16At(uint32_t offset);
  uint32_t getUint32At(uint32_t offset);
  uint64_t getUint64At(uint32_t offset);

  // ---- Bytes, strings and fixed blocks ------------------------------------

  // n raw bytes; a null source or n == 0 writes nothing and returns the
  // cursor offset without an alignment step.
  uint32_t putBytes(const void* src, size_t n);
  uint32_t putBuffer(const void* src, size_t n) { return putBytes(src, n); }
  // n bytes at the offset, cursor restored; returns the offset after them.
  uint32_t putBytesAt(const void* src, size_t n, uint32_t offset);
  // The bytes of s, then a 0 byte when withNul.
  uint32_t putString(const std::string& s, bool withNul);
  // A 20-byte RPC context handle, copied raw.
  uint32_t putHandle(const void* handle);
  // 16 raw GUID bytes.
  uint32_t putGUID(const void* guid);
  // The binary SID; an empty SID throws vorn::BadDataException "SID is Null".
  uint32_t putSID(const SID& sid);

  // n bytes at the cursor, as a pointer into the storage.
  const uint8_t* getBytes(size_t n);
  const uint8_t* getBuffer(size_t n) { return getBytes(n); }
  // n bytes at the cursor, copied.
  std::string getByteString(size_t n);
  const uint8_t* getHandle();
  const uint8_t* getGUID();
  // The bytes up to a 0 byte that lies before the length; the cursor moves
  // past the 0 byte. No 0 byte in the data: code 3.
  std::string getString();
  // A binary SID from the bytes between the cursor and the length; the cursor
  // moves by its size (no alignment step). Code 3 when it does not fit.
  SID getSID();

  // ---- UTF-16 strings -----------------------------------------------------

  // count units of s (count may be one more than s holds to include the
  // terminating 0 unit), each in the byte order.
  uint32_t putUint16Array(const UString16& s, uint32_t count);
  uint32_t putUnicode(const UString16& s, bool withTerminator);
  // s (UTF-8, up to its first 0 byte) as UTF-16 (utf8ToUtf16: characters
  // past U+FFFF as surrogate pairs), then a 0 unit when asked.
  uint32_t putUnicodeFromChars(const char* s, bool withTerminator);
  uint32_t putUnicodeFromString(const std::string& s, bool withTerminator);
  // uint16 value, uint16 2 × s.size(), then s as UTF-16 without terminator.
  uint32_t putUnicodeWithLength(uint16_t value, const std::string& s);
  // Appends count units to out; count 0 reads up to and including the first
  // 0 unit. On failure the cursor is back where it was and out is emptied.
  void getUnicodeChars(UString16& out, uint32_t count);
  // Units up to and including the first 0 unit.
  UString16 getUnicodeZ();

  // ---- NDR constructs -----------------------------------------------------
  // align4: afterwards the cursor is rounded up to a multiple of 4 (a write
  // also extends the length to it), whatever the alignment setting.

  uint32_t putNdrUnicodeArray(const NdrUnicodeArray& a, bool align4);
  uint32_t putNdrUnicodeString(const char* s, bool countTerminator, bool align4);
  uint32_t putNdrByteString(const uint8_t* p, uint32_t n, bool align4);
  // Null s writes nothing and returns the cursor offset.
  uint32_t putNdrString(const std::string* s, bool asUnicode, bool align4);
  // Length, MaximumLength (unitSize × s->size()) and a referent id (0 for an
  // empty or null string); returns the header's offset.
  uint32_t putUnicodeStringHeader(const std::string* s, uint16_t unitSize);
  // The deferred array of s at the cursor; patches the lengths (and for an
  // empty string the pointer) of the header at headerOffset.
  uint32_t putUnicodeStringAt(const std::string* s, uint32_t headerOffset, bool align4);
  void getNdrUnicodeArray(NdrUnicodeArray& a);
  // Referent id at the cursor; its body at base + running, which advances.
  std::string getUnicodeStringPtr(uint32_t base, uint32_t& running, bool align4);
  SID getSIDPtr(uint32_t base, uint32_t& running, bool align4);

  // ---- NTLMSSP security buffers -------------------------------------------

  uint32_t putSecBufferHeader(uint32_t& payloadOffset, const std::string& s, bool withNul);
  uint32_t putSecBufferHeaderUnicode(uint32_t& payloadOffset, const UString16& s,
                                     bool withTerminator);
  // Header at the cursor, payload at base + Offset; the cursor ends just
  // after the header.
  UString16 getSecBufferUnicode(uint32_t base);
  std::string getSecBufferBytes(uint32_t base);

  // ---- DNS names ----------------------------------------------------------

  // Labels as length byte and bytes, then a 0 byte; throws
  // vorn::BadDataException for a name over 253 or a label over 63 characters.
  uint32_t putDnsName(const std::string& name);
  // The byte count and dialect list of an SMB1 NEGOTIATE at the cursor:
  // "NT LM 0.12", and "SMB 2.002" and "SMB 2.???" unless
  // "smb.negotiate.smb2" is false. Defined by the SMB client.
  uint32_t putSmbDialects();

 private:
  // Allocates fresh zeroed storage of n bytes (code 1 with the given message
  // number on failure).
  void allocate(size_t n, int where);
  // Moves the cursor to roundUp(o + n, alignment) after a value of n bytes at
  // offset o; a write also extends the length.
  void advance(uint32_t o, size_t n, bool write);
  // Rounds the cursor up to a multiple of 4; a write extends the length.
  void align4(bool write);

  uint8_t* m_start;          // storage from malloc
  uint8_t* m_cursor;         // inside [m_start, m_start + m_capacity]
  // The link to the buffer whose bytes logically follow ours: a pointer that
  // owns its buffer (destroys it with itself) only when told to.
  class Link {
   public:
    Link() = default;
    ~Link() {
      if (m_owns) delete m_next;
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    Link(Link&& other) noexcept : m_next(other.m_next), m_owns(other.m_owns) { other.release(); }
    Link& operator=(Link&& other) noexcept {
      if (this != &other) {
        Link old(std::move(*this));
        m_next = other.m_next;
        m_owns = other.m_owns;
        other.release();
        // old destroys a buffer it owned unless that buffer is ours again.
        if (old.m_next == m_next) old.release();
      }
      return *this;
    }
    NetBuf* get() const { return m_next; }
    bool owns() const { return m_owns; }
    void setOwns(bool owns) { m_owns = owns; }
    // Points at next, which is not owned (until setOwns(true)).
    void set(NetBuf* next) { m_next = next; }
    // Forgets the buffer without destroying it and returns it.
    NetBuf* release() {
      NetBuf* next = m_next;
      m_next = nullptr;
      m_owns = false;
      return next;
    }

   private:
    NetBuf* m_next = nullptr;
    bool m_owns = false;
  };

  Link m_linked;             // bytes that logically follow ours
  size_t m_capacity;
  size_t m_length;           // no read passes it
  int m_alignment;
  int m_byteOrder;           // 1: little-endian wire values
  uint32_t m_savedOffset;    // cursor offset kept by the put-at operations
  uint32_t m_nextReferentId; // next NDR pointer value of putUnicodeStringHeader
};

// The next 16 bytes (a GUID) copied out of the buffer; the cursor moves exactly
// 16 bytes, without the alignment step. Code 3 past the length.
std::array<uint8_t, 16> takeNextPair(NetBuf& buf);

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_NETBUF_H_
