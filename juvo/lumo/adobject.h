// The directory object model: vorn::ADAttribute, one named multi-valued
// attribute; vorn::ADObject, the shared handle of one directory entry that
// every layer above the binding passes around; vorn::ADObjectList, the shared
// list that searches return; and vorn::ADSerializer, the compact binary form
// in which the object cache stores objects and the local RPC protocol hands
// them on, unpacked lazily one attribute at a time.
#ifndef JUVO_LUMO_ADOBJECT_H_
#define JUVO_LUMO_ADOBJECT_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "juvo/lumo/adobject_dict.h"
#include "juvo/lumo/constants.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/sid.h"

// The persistent object cache an object came from; this unit keeps only a
// pointer to it.
class VornCache;

// Selects how attributes still in the serialised form are reached by
// operator[] and the getters getString, getInt and getUInt: 1 (the initial
// value) looks every name up in the serialised form on first use; 0 tests
// presence in the stored spelling first.
extern int GOFAST1;

namespace vorn {

class ADObject;
class ADObjectImpl;
struct ADSerializer;

// The name of an attribute in two spellings.
class ADAttributeType {
 public:
  ADAttributeType() {}
  // m_otype is name, m_type its lower-case form.
  explicit ADAttributeType(const std::string& name);

  operator std::string() const { return m_otype; }
  const char* c_str() const { return m_otype.c_str(); }
  const std::string& name() const { return m_otype; }
  // Orders by the lower-case form.
  bool operator<(const ADAttributeType& other) const { return m_type < other.m_type; }

  std::string m_otype;  // as given; for an object's attribute the canonical spelling
  std::string m_type;   // m_otype lower-cased
};

// One attribute of a directory object: text values in insertion order (binary
// values are their raw bytes inside the text), the change flags and the name.
class ADAttribute {
 public:
  typedef std::list<std::string>::iterator ADAttributeIterator;
  typedef std::list<std::string>::const_iterator const_iterator;

  // No values, both change flags false, empty names, not truncated.
  ADAttribute() : m_dirty(false), m_serialClean(false), m_trunc(false) {}
  explicit ADAttribute(const std::string& name)
      : m_dirty(false), m_serialClean(false), m_name(name), m_trunc(false) {}

  // Assignments replace every value, set m_dirty and clear m_serialClean;
  // the name and the truncation flag stay.
  // v alone; an empty v leaves no value (the flags change all the same).
  ADAttribute& operator=(const std::string& v);
  ADAttribute& operator=(const char* v);
  // "TRUE" or "FALSE".
  ADAttribute& operator=(bool b);
  // Decimal text.
  ADAttribute& operator=(int n);
  ADAttribute& operator=(unsigned int n);
  ADAttribute& operator=(const Int64& n);
  // Decimal text; these carry time_t values.
  ADAttribute& operator=(long long n);
  ADAttribute& operator=(long n);
  // A copy of l, empty strings included.
  ADAttribute& operator=(const std::list<std::string>& l);

  // Appends a non-empty v and marks the attribute changed; an empty v changes
  // nothing, not even the flags.
  ADAttribute& operator+=(const std::string& v);
  // Appends every element of a non-empty l (empty ones too) and marks the
  // attribute changed; an empty l changes nothing.
  ADAttribute& operator+=(const std::list<std::string>& l);

  // Set the flags as given, then append the value, even an empty one.
  void addVal(const std::string& v, bool dirty, bool serialClean);
  void addVal(const char* v, bool dirty, bool serialClean);
  void addVal(int n, bool dirty, bool serialClean);
  void addVal(bool b, bool dirty, bool serialClean);
  // Appends the trimmed, non-blank pieces of a comma-separated list through
  // addVal; a comma always separates (no quoting).
  void addCList(const std::string& list, bool dirty, bool serialClean);

  // Readers of the first value. Without a value they throw
  // vorn::SystemException "ADAttribute '%s' is empty" (code 1).
  operator std::string() const;
  // strtol base 10 of the first value, cut to int; 0 when there is no digit.
  int toInt() const;
  // strtoul base 0 of the first value, low 32 bits.
  unsigned int toUInt() const;
  // The first value as decimal text, unchecked.
  Int64 toInt64() const;
  // toInt64: for values that count seconds since 1970.
  time_t toUnixTime() const;
  // The first value read as a directory generalized time
  // (YYYYMMDDHHMMSS.0Z) in UTC. Other text throws vorn::SystemException
  // "ADAttribute '%s' is not a UTC time, time value is %s " (code 1).
  time_t toTime() const;
  // The first value equals "TRUE" in any letter case.
  bool toBool() const;

  ADAttributeIterator begin() { return m_values.begin(); }
  ADAttributeIterator end() { return m_values.end(); }
  const_iterator begin() const { return m_values.begin(); }
  const_iterator end() const { return m_values.end(); }
  size_t size() const { return m_values.size(); }
  bool empty() const { return m_values.empty(); }
  bool isEmpty() const { return m_values.empty(); }
  bool operator!() const { return m_values.empty(); }
  const std::string& name() const { return m_name.m_otype; }
  // Removes one value and marks the attribute changed; returns the iterator
  // after it.
  ADAttributeIterator erase(ADAttributeIterator it);
  // Removes every value and marks the attribute changed.
  void clear();
  bool isDirty() const { return m_dirty; }
  // Clears m_dirty (the directory holds these values).
  void setClean() { m_dirty = false; }
  bool isSerialClean() const { return m_serialClean; }
  void setSerialClean(bool clean = true) { m_serialClean = clean; }
  const std::list<std::string>& getValues() const { return m_values; }
  // Replaces the values by those of other and marks the attribute changed.
  void copy(const ADAttribute& other);
  // Appends the values of other that this attribute does not hold yet; marks
  // the attribute changed when one was appended.
  void merge(const ADAttribute& other);
  // Byte-wise sort of the values; removal of values equal to the one before.
  void sort();
  void unique();
  // One value equals v byte-wise.
  bool contains(const std::string& v) const;
  bool truncated() const { return m_trunc; }
  void truncated(bool trunc) { m_trunc = trunc; }

  // Same number of values, byte-wise equal position by position; names and
  // flags are not compared.
  bool operator==(const ADAttribute& other) const;
  bool operator!=(const ADAttribute& other) const { return !(*this == other); }

  // One line: name, change flags, ":" and the values separated by ",".
  void dump(std::ostream& out) const;
  void dump() const;

  // The names of the attributes whose values are Unix times (read by dump).
  static std::set<std::string> makeTimeAttributeSet();
  static const std::set<std::string> m_timeAttributeSet;

  std::list<std::string> m_values;
  bool m_dirty;        // changed in memory; the directory write path writes it
  bool m_serialClean;  // the object's serialised form holds exactly these values
  ADAttributeType m_name;
  bool m_trunc;        // the directory returned only part of the values
};

// Attributes by canonical name, in byte order of the names.
typedef std::map<std::string, ADAttribute> ADAttributeMap;
typedef ADAttributeMap::iterator ADObjectIterator;

// The binary serialised form of one object, little-endian, no padding:
//   header (36 bytes): acquired time u32 | GUID 16 bytes | USN i64 |
//                      flags u32 (bit 0 indexed) | record count N u32
//   offset table: N u32 offsets from the first byte, sorted by record name
//   records, in table order, back to back: name field, value count i32,
//   value fields.
// A field is an i32 L followed by L bytes of text when L >= 0; a negative L
// carries the dictionary index L & 0x7fffffff and nothing follows.
// Damaged bytes raise vorn::BadDataException (code -1) whose message ends
// "Potential cache corruption or shared library and agent version mismatch.";
// nothing here reads outside the bytes.
struct ADSerializer {
 public:
  typedef uint32_t serializedInt_t;
  typedef void (ADAttribute::*ValueFunction)(const std::string&, bool, bool);

  static constexpr size_t HEADER_SIZE = 36;

  // Frees the bytes when they are owned.
  ~ADSerializer();
  ADSerializer(const ADSerializer&) = delete;
  ADSerializer& operator=(const ADSerializer&) = delete;

  // The bytes and their number, as the object cache stores them.
  char* get() const { return m_ptr; }
  size_t len() const { return m_size; }

  // The text of the field at offset and its length in len: a pointer into the
  // bytes (not terminated) or to the dictionary entry. A field running past
  // the end throws.
  const char* getName(serializedInt_t offset, size_t& len) const;

  // The form as text, one attribute per line.
  void dump(std::ostream& out) const;
  void dump() const;

  // The process-wide dictionary tables, built on first use.
  static const std::vector<std::string>& dictionaryVector();
  static const DictMapType& dictionaryMap();
  static const DictMapType& lcDictionaryMap();
  // 135207: identifies the dictionary in cache files.
  static int32_t dictionaryChecksum();

  static StringArray m_dictionary;    // exact spelling
  static StringArray m_lcDictionary;  // lower-case spelling to the canonical index

 private:
  friend class ADObject;
  friend class ADObjectImpl;

  // Over existing bytes, cursor at the first; with release the bytes come
  // from malloc and are freed with the serializer.
  ADSerializer(size_t size, char* bytes, bool release);
  // Owns size fresh bytes from malloc.
  explicit ADSerializer(size_t size);

  // ---- header (present only when m_size >= 36)
  time_t getAcquired() const;
  void setAcquired(time_t t);
  Guid guid() const;
  Int64 getUsn() const;
  bool getIndexed() const;
  void setIndexed(bool indexed);
  uint32_t getCount() const;

  // ---- writing
  char* putBlob(size_t n);
  // The form of every attribute of the object (unpacked first), sized and
  // written in one walk with one dictionary lookup per text.
  static ADSerializer* serialize(ADObject& object);

  // ---- sequential reading
  int32_t getInt();
  std::string getString(const StringArray& dictionary);
  void goTo(size_t offset);
  bool end() const { return m_current >= m_ptr + m_size; }
  void attributeValueIterator(const char*& cursor, ADAttribute* target, ValueFunction fn) const;

  // ---- lookups by name (binary search over the offset table)
  // The offset-table entry of the record named exactly name, or null.
  const char* findAttribute(const std::string& name) const;
  const char* findAttributeKey(const std::string& name) const;
  const char* findAttributeData(const std::string& name) const;
  const char* findAttributeData(const char* field) const;
  bool attributeExists(const std::string& name, bool nonEmpty) const;
  ADAttribute find(const std::string& name) const;

  // ---- editing
  int erase(const std::string& name);

  // ---- checks: each throws the damaged-bytes exception
  void requireHeader() const;
  // The end of the offset table, checked against m_size.
  size_t tableEnd() const;
  // n more bytes at p lie inside the form.
  void require(const char* p, size_t n) const;
  // The end of the record that begins at offset.
  size_t recordEnd(size_t offset) const;
  // Every offset and field of the form: the records follow the table in its
  // order, back to back, names strictly ascending, and the last ends at m_size.
  void validateLayout() const;

  void dump(std::ostream& out, bool censor) const;

  size_t m_size;     // bytes of the form
  char* m_ptr;       // first byte
  char* m_current;   // cursor of the sequential reader and writer
  bool m_release;    // the bytes are owned (malloc) and freed here
};

// The shared body of an object. Not copyable; ADObject::clone makes a deep copy.
class ADObjectImpl {
 public:
  ADObjectImpl();
  ~ADObjectImpl();
  ADObjectImpl(const ADObjectImpl&) = delete;
  ADObjectImpl& operator=(const ADObjectImpl&) = delete;

  Guid m_guid;                 // all zero while not set
  SID m_sid;                   // empty until known
  ADAttributeMap m_attrs;      // attributes in memory, by canonical spelling
  Int64 m_usn;                 // update sequence number, 0 while not set
  time_t m_acquired;           // when the object was read or made
  bool m_deserialized;         // every record of m_serialData is in m_attrs
  ADSerializer* m_serialData;  // owned; null without a serialised form
  VornCache* m_cache;          // not owned; null when none
  bool m_indexed;              // the object cache indexed the object
};

// Handle of a directory object; copies share one body. A handle may be empty:
// every operation that touches the body then throws vorn::SystemException
// "Null adobject" (code 0), except isNull, operator!, toString and dump.
// No locks: a body is used by one thread at a time (operator[] changes the
// attribute map even when it only reads).
class ADObject {
 public:
  // A new body: null GUID, empty SID, no attributes, USN 0, acquired now.
  ADObject();
  // Takes ownership of body; null gives an empty handle.
  explicit ADObject(ADObjectImpl* body);
  // An object for a plain or extended DN ("<GUID=hex>;<SID=hex>;CN=..."):
  // "_dn" is the plain part; a text that begins with "<" and holds ";" must
  // begin with the GUID part (else vorn::BadDataException "%s not extended DN").
  explicit ADObject(const std::string& dn);
  // An object over serialised bytes; nothing is unpacked yet. With release
  // the bytes come from malloc and belong to the object. cache is kept, not
  // owned.
  ADObject(size_t size, char* bytes, bool release, VornCache* cache);

  // Throws "Null adobject" for an empty handle.
  void isValid() const;
  // The handle is empty, or the body holds no attribute and no serialised form.
  bool isNull() const;
  bool operator!() const { return isNull(); }
  // The object is a negative answer kept in the object cache.
  bool isNegative();

  // The attribute of that name, created when absent. Any spelling of a
  // dictionary name reaches the dictionary's spelling; other names are kept as
  // given. The reference stays valid until the attribute is erased or the body
  // destroyed.
  ADAttribute& operator[](const std::string& name);
  ADAttribute& operator[](const char* name);
  // The attribute exists under exactly this spelling (with a value, when
  // nonEmpty), in memory or in the serialised form.
  bool attributeExists(const std::string& name, bool nonEmpty = false) const;
  // Removes the attribute under exactly this spelling from memory and from the
  // serialised form; 1 when it was held, else 0.
  int erase(const std::string& name);
  // dst's attribute gets a changed copy of this object's non-empty attribute;
  // false (nothing changes) when this object has no value for it.
  bool copyAttribute(ADObject& dst, const char* name);
  // True when this object has the attribute; else takes a changed copy of
  // other's, false when other lacks it too.
  bool preserveAttribute(ADObject& other, std::string name, bool nonEmpty);
  // A deep copy in a new body (the cache pointer is shared).
  ADObject clone();
  // A new object with this DN, GUID, the named attributes (a null-terminated
  // array; a name held only in another letter case is copied too), "_SID" and
  // "_server".
  ADObject copy(const char* const* names);
  // Iteration over every attribute in byte order of the names; each first
  // unpacks whatever is still serialised.
  ADObjectIterator begin();
  ADObjectIterator end();
  // Number of attributes, after unpacking.
  size_t size();

  // The first value of "_dn"; the empty-attribute exception without one.
  std::string dn();
  // Sets "_dn" to the plain part of a plain or extended DN.
  void dn(const std::string& text);
  // The SID, filled on first use from "_SID" or "securityIdentifier".
  const SID& sid();
  // Parses the S-1-... text into the SID and stores it in "_SID".
  void setSID(const std::string& text);
  // Also written to the serialised header when there is one.
  void setIndexed(bool b);
  void setAcquired(time_t t);
  bool isIndexed() const;
  time_t getAcquired() const;
  const Guid& guid() const;
  void setGuid(const Guid& g);
  Int64 getUsn() const;
  void setUsn(const Int64& usn);
  VornCache* getCache() const;
  void setCache(VornCache* cache);
  // "_ObjectExpireTime" in seconds since 1970; 0 when unset.
  time_t getExpireTime();
  void setExpireTime(time_t t);
  // "_objectCategory" is the search-marker category "_marker".
  bool isSearchMarker();
  // "_FakeObject" holds a value.
  bool isFake();
  // "_ObjectExtended" holds a value.
  bool hasExtension();
  // "_nssEntryInvalid" reads true.
  bool isInvalidNSSEntry();
  // "_server": the server the object was read from.
  std::string server();
  void server(const std::string& name);

  // Typed getters: the default when the attribute is missing or has no value.
  std::string getString(std::string name, const std::string& dflt);
  int getInt(std::string name, int dflt);
  unsigned int getUInt(std::string name, unsigned int dflt);
  bool getBool(std::string name, bool dflt);
  Int64 getInt64(std::string name, const Int64& dflt);
  // A failing conversion gives the default too (logged at DEBUG).
  time_t getTime(std::string name, time_t dflt);
  time_t getUnixTime(std::string name, time_t dflt);

  // ---- object category, comparison and diagnostics
  // The category name on which the object helpers dispatch (stored in
  // "_objectCategory" once worked out); may be empty.
  std::string category();
  // Takes over the attributes of other that this object lacks; "_AttrHash"
  // becomes the sorted union of both.
  void merge(ADObject& other);
  // dflt when neither has a value; else whether the first values are equal.
  bool compareAttribute(ADObject& other, const std::string& name, bool dflt);
  // False only for two equal non-empty texts.
  static bool usnChanged(const std::string& a, const std::string& b);
  bool adUsnChanged(ADObject& other);
  // With single, other is one of this object's extension objects; else
  // every extension listed in other's "_ObjectExtended" is compared.
  bool extUsnChanged(ADObject& other, bool single);
  // "<GUID=...>;" ["<SID=...>;"] DN; "(null ADObject)" for a null object.
  std::string toString();
  void dump(std::ostream& out);
  void dump();
  // The dump of the serialised form.
  void sdump(std::ostream& out);
  void sdump();

  // ---- serialised form
  // Unpacks every record not yet in memory (attributes in memory win); with
  // release the bytes are dropped afterwards.
  void deSerialize(bool release);
  void deSerialize(size_t headerSize, const StringArray& dictionary, bool release);
  // The current serialised form, rebuilt when an attribute changed; the object
  // keeps ownership.
  ADSerializer* getSerialized();
  // Unpacks every record, then drops the serialised bytes.
  void releaseSerialized();

  // Handles compare by body.
  bool operator==(const ADObject& other) const { return m_impl == other.m_impl; }
  bool operator!=(const ADObject& other) const { return m_impl != other.m_impl; }
  bool operator==(const ADObjectImpl* body) const { return m_impl.get() == body; }
  bool operator!=(const ADObjectImpl* body) const { return m_impl.get() != body; }
  bool operator<(const ADObject& other) const { return m_impl < other.m_impl; }

 private:
  friend struct ADSerializer;
  friend void ADObjAssert(ADObject& obj, bool cond, const char* text, const char* file, int line);

  // Every attribute in memory is serial-clean (unpacks the rest on the way).
  bool serializedClean();
  // The dump, with the values of secret attributes left out when censor.
  void dump(std::ostream& out, bool censor);

  boost::shared_ptr<ADObjectImpl> m_impl;
};

// When cond is false, logs "ADObjAssert: %s:%d assertion %s failed, obj = %s"
// at FATAL on "lumo.adobject" with a one-line dump of obj (secret attributes
// censored) and returns; never aborts, never throws.
void ADObjAssert(ADObject& obj, bool cond, const char* text, const char* file, int line);

// The attribute name is one whose values are secrets (password hashes and
// salts, tickets, passwords): dumps for logs show no value of it.
bool isSecretAttribute(const std::string& name);

// The body of an object list.
class ADObjectListImpl {
 public:
  std::list<ADObject> m_list;
};

// Shared list of objects in the order the directory returned them; copies of
// the handle share the list.
class ADObjectList {
 public:
  typedef std::list<ADObject>::iterator iterator;

  // A handle to a new, empty list.
  ADObjectList();
  // With create a new, empty list; without, an empty handle.
  explicit ADObjectList(bool create);

  bool isNull() const { return !m_impl; }
  iterator begin() { return m_impl->m_list.begin(); }
  iterator end() { return m_impl->m_list.end(); }
  size_t size() const { return m_impl->m_list.size(); }
  bool empty() const { return m_impl->m_list.empty(); }
  iterator insert(iterator pos, const ADObject& object) { return m_impl->m_list.insert(pos, object); }
  iterator erase(iterator pos) { return m_impl->m_list.erase(pos); }
  void pop_back() { m_impl->m_list.pop_back(); }
  void clear() { m_impl->m_list.clear(); }
  void resize(size_t n) { m_impl->m_list.resize(n, ADObject(static_cast<ADObjectImpl*>(nullptr))); }
  void sort() { m_impl->m_list.sort(); }
  template <class Compare>
  void sort(Compare cmp) { m_impl->m_list.sort(cmp); }
  void unique() { m_impl->m_list.unique(); }
  template <class Predicate>
  void unique(Predicate pred) { m_impl->m_list.unique(pred); }
  template <class Predicate>
  void remove_if(Predicate pred) { m_impl->m_list.remove_if(pred); }
  // Both lists sorted: moves other's objects into this one in order.
  void merge(ADObjectList& other) { m_impl->m_list.merge(other.m_impl->m_list); }
  // Moves every object of other before pos.
  void splice(iterator pos, ADObjectList& other) { m_impl->m_list.splice(pos, other.m_impl->m_list); }
  // A new list holding a clone of every object.
  ADObjectList clone() const;

  // Each object's position from 1, ":" and its dump.
  void dump(std::ostream& out);
  void dump();

 private:
  boost::shared_ptr<ADObjectListImpl> m_impl;
};

}  // namespace vorn

#endif  // JUVO_LUMO_ADOBJECT_H_
