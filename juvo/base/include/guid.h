// GUIDs, object identifiers and Ethernet addresses: the text forms of a
// directory object's 16-byte objectGUID, a shared list of GUIDs, the value type
// of GSS-API mechanism identifiers, and the check of a textual Ethernet address.
#ifndef JUVO_BASE_INCLUDE_GUID_H_
#define JUVO_BASE_INCLUDE_GUID_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include <boost/shared_ptr.hpp>

namespace vorn {

// ---- GUID text forms ------------------------------------------------------
//
// A GUID is 16 raw bytes passed by pointer (at least 16 readable bytes; the
// parsers write exactly 16 bytes to out). The hyphenated form writes bytes
// 3 2 1 0 - 5 4 - 7 6 - 8 9 - 10 11 12 13 14 15; every hex output is lower case.
// Every function here may be called from static initialisers of other units.

// 32 lower-case hex digits, bytes in storage order.
std::string guidToHex(const void* guid);
// A backslash and two hex digits per byte (48 characters), as raw byte values
// are written in LDAP filters.
std::string guidToEscapedHex(const void* guid);
// "<GUID=" + guidToHex + ">".
std::string guidToExtendedDN(const void* guid);
// The hyphenated 36-character form.
std::string guidToString(const void* guid);
std::string guidToString(const unsigned char* guid);

// A copy of a hyphenated text with the digit pairs of its first three groups
// reversed (positions 0-7, 9-12 and 14-17); applying it twice gives the input
// back. A text shorter than 18 characters is returned unchanged.
std::string swapGuidText(const std::string& text);

// Exactly 36 characters, "-" at offsets 8, 13, 18 and 23, hex digits elsewhere.
// NULL is false.
bool isGuidString(const char* text);

// Reads "<GUID=" + 32 hex digits (either case) + ">" at the start of text;
// anything after offset 38 (";<SID=...>;CN=...") is ignored. Any other text
// throws vorn::BadDataException "%s not extended DN".
void guidFromExtendedDN(const std::string& text, void* out);

// Reads the 32-digit form (storage order) or the hyphenated 36-character form
// (Windows order). Any other text, including one with a character that is not
// a hex digit where a digit belongs, throws vorn::BadDataException
// "%s not GUID string" and leaves out unchanged.
void guidFromString(const std::string& text, void* out);
// The same operation under its second name.
void parseGuid(const std::string& text, void* out);

// A text of exactly 32 characters goes to guidFromString, any other to
// guidFromExtendedDN.
void guidFromAnyString(const std::string& text, void* out);

// ---- Shared list of GUIDs -------------------------------------------------

typedef std::array<unsigned char, 16> GuidBytes;

// The body of a GuidList: the GUIDs in insertion order.
class GuidListImpl : public std::list<GuidBytes> {};

// Handle of a list of GUIDs; copies of the handle share one list. Calls of
// addUnique on a list shared between threads need outside locking.
class GuidList {
 public:
  // A handle that holds no list (toArray gives NULL).
  GuidList() {}
  // A new list of byteCount / 16 GUIDs taken in order from a flat buffer;
  // remaining bytes are ignored.
  GuidList(const void* bytes, size_t byteCount);

  // Appends the GUID unless an equal one (all 16 bytes) is already listed. A
  // handle without a list gets a new one first.
  void addUnique(const void* guid);
  // A flat array of the GUIDs in list order, 16 bytes each, from malloc and
  // owned by the caller (release with free); NULL when the handle holds no list
  // or the list is empty. Throws std::bad_alloc when malloc fails.
  unsigned char* toArray() const;

  // Number of GUIDs listed (0 without a list).
  size_t size() const { return m_impl ? m_impl->size() : 0; }
  // The shared body; empty for a handle without a list.
  const boost::shared_ptr<GuidListImpl>& impl() const { return m_impl; }

 private:
  boost::shared_ptr<GuidListImpl> m_impl;
};

// ---- Object identifiers ---------------------------------------------------

// An object identifier value (a GSS-API mechanism identifier, for instance):
// up to 64 bytes. Invariant: length at most 64, bytes past the length zero.
class Oid {
 public:
  static const size_t MAX_LENGTH = 64;

  // Length 0, value all zero.
  Oid();
  // A copy of length bytes; more than 64 bytes are cut to the first 64, and a
  // NULL source gives the empty value.
  Oid(const void* bytes, size_t length);
  Oid(const Oid& other);
  Oid& operator=(const Oid& other);
  // Clears value and length.
  virtual ~Oid();

  // Zeroes the 64-byte value and the length.
  void clear();
  const unsigned char* data() const { return m_value; }
  uint64_t length() const { return m_length; }
  // Every byte up to the length is zero (true for length 0).
  bool isEmpty() const;

 private:
  uint64_t m_length;
  unsigned char m_value[MAX_LENGTH];
};

typedef std::list<Oid> OidList;

// Appends an Oid built from the bytes.
void addOid(OidList& list, const void* bytes, size_t length);
// Appends a copy of oid.
void addOidCopy(OidList& list, const Oid& oid);

// ---- Ethernet addresses ---------------------------------------------------

// Six ":"-separated fields, each one or more hex digits (either case, any
// number of leading zeros) of value 0-255. Never throws.
bool isValidEtherAddress(const std::string& text);

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_GUID_H_
