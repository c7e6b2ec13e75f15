// Constants every unit of the base library reads beside the names table: the
// null values of the identifier types, the boolean texts, the markers of cached
// paged searches, the cache-operation presets, the keys of the object cache's
// special objects, two separators and the group-policy names.
#ifndef JUVO_LUMO_CONSTANTS_H_
#define JUVO_LUMO_CONSTANTS_H_

#include <cstddef>
#include <string>

#include "juvo/base/include/guid.h"
#include "juvo/util/include/sid.h"

namespace vorn {

// A directory object's GUID as a value: 16 bytes kept in the order given (the
// order in which the directory returns objectGUID). Plain value, freely copied.
class Guid {
 public:
  static constexpr size_t SIZE = 16;

  // All 16 bytes zero: the null GUID.
  Guid();
  // A copy of the 16 bytes at bytes (at least 16 readable bytes).
  explicit Guid(const void* bytes);

  const unsigned char* data() const { return m_bytes; }
  unsigned char* data() { return m_bytes; }

  // The 32 lower-case hexadecimal digits of the bytes in stored order.
  std::string toString() const;
  // "<GUID=" + toString() + ">".
  std::string toDN() const;
  // Replaces the bytes from text that begins "<GUID=" + 32 hexadecimal digits
  // (either case) + ">" (39 characters; anything after them is ignored). Other
  // text throws vorn::BadDataException "%s not extended DN" (code 0) and leaves
  // the bytes unchanged.
  void fromExtendedDN(const std::string& text);

  bool operator==(const Guid& other) const;
  bool operator!=(const Guid& other) const { return !(*this == other); }
  // Byte-wise order, for use as a map key.
  bool operator<(const Guid& other) const;

 private:
  unsigned char m_bytes[SIZE];
};

// ---- Identifier and boolean constants
//
// The null SID is vorn::NULL_SID of sid.h (one copy per unit that includes it).

// The empty object identifier (length 0, value zeroed).
extern const Oid NULL_OID;
// 16 zero bytes: what lookups that find no GUID return; compare against it to
// tell whether a GUID is set.
extern const Guid NULL_GUID;
// Stored for a true boolean attribute value; a value reads true when it equals
// this text in any letter case.
extern const std::string TRUE_STR;
// Stored for a false boolean attribute value.
extern const std::string FALSE_STR;

// ---- Cached paged searches

// A paged-search cookie of this value means the next page comes from the
// object cache, not from the directory server.
extern const std::string CACHE_COOKIE;
// Appended (no separator) to a page's search-marker key: the marker of the last
// page of a cached paged search.
extern const std::string LAST_PAGE_MARKER;
// Appended (no separator) to a page's search-marker key: the marker that paging
// of that search was interrupted.
extern const std::string PAGING_INTERRUPTED_MARKER;

// ---- Cache-operation presets
//
// Lookups take their cache-operation word by address: pass the address of a
// preset, or of a local copy in which further bits are set. Bits: 0x1 consult
// the index and cache, 0x2 store a negative entry on a miss, 0x8 refresh stale
// objects, 0x10 never treat a cached object as expired, 0x100 ignore negative
// entries; 0x4, 0x40 and 0x400 belong to the caching binding.
inline constexpr int CACHE_OPS_0 = 0;        // bypass the index and cache
inline constexpr int CACHE_OPS_2 = 2;        // 0x2
inline constexpr int CACHE_OPS_5 = 5;        // 0x1 0x4
inline constexpr int CACHE_OPS_15 = 15;      // 0x1 0x2 0x4 0x8
inline constexpr int CACHE_OPS_11 = 11;      // 0x1 0x2 0x8
inline constexpr int CACHE_OPS_13 = 13;      // 0x1 0x4 0x8
inline constexpr int CACHE_OPS_7 = 7;        // 0x1 0x2 0x4: the ordinary lookup
inline constexpr int CACHE_OPS_19 = 19;      // 0x1 0x2 0x10
inline constexpr int CACHE_OPS_83 = 83;      // 0x1 0x2 0x10 0x40
inline constexpr int CACHE_OPS_271 = 271;    // 0x1 0x2 0x4 0x8 0x100
inline constexpr int CACHE_OPS_1031 = 1031;  // 0x1 0x2 0x4 0x400
inline constexpr int CACHE_OPS_1039 = 1039;  // 0x1 0x2 0x4 0x8 0x400

// ---- The object cache's special objects

// The cache version object, which holds the dictionary checksum (its DN is the
// GUID's extended text followed by ";CN=Cache Version,DC=$").
extern const Guid CACHE_VERSION_GUID;
// Where the version object is written instead when the cache store is
// encrypted; a store holding this key is an encrypted one.
extern const Guid ENCRYPTED_CACHE_VERSION_GUID;
// The dictionary object (its DN is the GUID's extended text followed by
// ";CN=String Dictionary,DC=$").
extern const Guid CACHE_DICTIONARY_GUID;
// Attribute of the dictionary object listing every dictionary name in order.
extern const std::string DICTIONARY_VECTOR_ATTR;
// Attribute of the version object holding the dictionary checksum.
extern const std::string DICTIONARY_CHECKSUM_ATTR;
// Put directly in front of each name in the dictionary object's list.
extern const std::string UNMAPPED_PREFIX;

// ---- Separators and group policy

// Replaces blanks in path texts and in names that become parts of audit-trail
// configuration keys.
extern const std::string BLANK_REPLACEMENT;
// Separates path components, and joins the parts of composite name-service keys.
extern const std::string PATH_SEPARATOR;
extern const std::string DIGITS;
// Special value names of the registry policy file format.
extern const std::string GP_DELETE_VALUES;
extern const std::string GP_DELETE_VALUE_PREFIX;
extern const std::string GP_DELETE_ALL_VALUES;
extern const std::string GP_DELETE_KEYS;
extern const std::string GP_SECURE_KEY;
extern const std::string GP_REPORT;
extern const std::string GP_MAP_FILE;

}  // namespace vorn

#endif  // JUVO_LUMO_CONSTANTS_H_
