// The serialisation dictionary: one fixed list of 531 attribute names and
// frequent values that the serialised object form writes as 4-byte indexes,
// the two lookup tables over it (exact and lower-case spelling) and the small
// string table that answers lookups in both directions.
//
// The list is part of the stored format: an index inside a cached or
// transmitted object names the entry at that position, so the order of the
// list never changes. The object cache records the checksum of the list and
// drops cache files written under another one.
#ifndef JUVO_LUMO_ADOBJECT_DICT_H_
#define JUVO_LUMO_ADOBJECT_DICT_H_

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/unordered_map.hpp>

namespace vorn {

// Number of entries of the dictionary, the reserved slot included.
const int32_t DICTIONARY_SIZE = 531;
// The number that identifies this list in cache files.
const int32_t DICTIONARY_CHECKSUM = 135207;

// 32-bit MurmurHash2 of len bytes (4-byte blocks little-endian, trailing
// bytes unsigned).
uint32_t murmurHash2(const void* key, size_t len, uint32_t seed);

// Hash of the dictionary tables: MurmurHash2 of the string's bytes with the
// seed 0xdeadbeef. It only places entries in memory; it never reaches stored
// data.
struct murhash {
  size_t operator()(const std::string& s) const { return murmurHash2(s.data(), s.size(), 0xdeadbeefU); }
};

// Name to index; keys compared by length and bytes.
typedef boost::unordered_map<std::string, int32_t, murhash> DictMapType;

// A read-only view of one name-to-index map and the index-to-name vector.
// It owns neither table: both are process-wide statics that live until exit.
class StringArray {
 public:
  // Keeps references to both tables; the size is the vector's size.
  StringArray(const DictMapType& map, const std::vector<std::string>& vector);
  virtual ~StringArray();

  // The index of name (exact spelling, same length and bytes); -1 when the
  // name is not a key. A text whose length and first byte no key has (a
  // text longer than every key among them) is answered without hashing it.
  int32_t operator[](const std::string& name) const;
  // The name at index when 0 <= index < size(); one shared empty string for
  // every other index.
  const std::string& operator[](int32_t index) const;
  int32_t size() const { return m_size; }

 private:
  const DictMapType& m_map;
  const std::vector<std::string>& m_vector;
  const int32_t m_size;
  size_t m_longest;  // bytes of the longest key
  // Bit (length * 256 + first byte) for every key shorter than SHORT_KEY.
  static constexpr size_t SHORT_KEY = 64;
  std::bitset<SHORT_KEY * 256> m_starts;
};

}  // namespace vorn

#endif  // JUVO_LUMO_ADOBJECT_DICT_H_
