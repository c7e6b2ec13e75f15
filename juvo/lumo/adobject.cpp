// The directory object model: attributes, objects, object lists and the
// serialised object form.
#include "juvo/lumo/adobject.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <new>
#include <sstream>

#include <boost/make_shared.hpp>

#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/strutil.h"

int GOFAST1 = 1;

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const LoggerPtr l = GetLogger("lumo.adobject");
  return l;
}

// Where ADObjAssert leaves the dump of the object it reports.
const char* const ASSERT_DUMP_FILE = "/var/morvex/adobject.txt";

// ---- damaged serialised bytes

[[noreturn]] void badLength(long long length, size_t size) {
  VORN_THROW(vorn::BadDataException, -1,
             "Bad length value %d in serialized object, size:%ld. Potential cache corruption or "
             "shared library and agent version mismatch.",
             static_cast<int>(length), static_cast<long>(size));
}

[[noreturn]] void badOffset(unsigned long long offset, size_t size) {
  VORN_THROW(vorn::BadDataException, -1,
             "Bad offset value %ld in serialized object, size:%ld. Potential cache corruption or "
             "shared library and agent version mismatch.",
             static_cast<long>(offset), static_cast<long>(size));
}

[[noreturn]] void badIndex(int32_t index, int32_t dictionarySize) {
  VORN_THROW(vorn::BadDataException, -1,
             "Bad index value %d in serialized object, size:%ld. Potential cache corruption or "
             "shared library and agent version mismatch.",
             index, static_cast<long>(dictionarySize));
}

// Host-order loads and stores at any alignment.
uint32_t loadU32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

int32_t loadI32(const char* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void storeU32(char* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

const uint32_t INDEX_FLAG = 0x80000000U;
const uint32_t INDEX_MASK = 0x7fffffffU;

// Header layout.
const size_t ACQUIRED_OFFSET = 0;
const size_t GUID_OFFSET = 4;
const size_t USN_OFFSET = 20;
const size_t FLAGS_OFFSET = 28;
const size_t COUNT_OFFSET = 32;
const uint32_t FLAG_INDEXED = 0x1;

// Compares the n bytes at p with s as std::string orders them.
int compareName(const char* p, size_t n, const std::string& s) {
  const size_t common = std::min(n, s.size());
  const int c = common == 0 ? 0 : std::memcmp(p, s.data(), common);
  if (c != 0) return c;
  if (n < s.size()) return -1;
  return n > s.size() ? 1 : 0;
}

// The first value of an attribute held with a value, without creating one.
std::string firstValueIfAny(ADObject& obj, const std::string& name) {
  if (!obj.attributeExists(name, true)) return std::string();
  ADAttribute& attr = obj[name];
  return attr.empty() ? std::string() : attr.m_values.front();
}

// The state marks of a dump line: (ds) dirty and serial-clean, (d), (s).
const char* flagSuffix(const ADAttribute& attr) {
  if (attr.m_dirty && attr.m_serialClean) return "(ds)";
  if (attr.m_dirty) return "(d)";
  if (attr.m_serialClean) return "(s)";
  return "";
}

// One attribute's dump line; a secret attribute shows no value when censor.
void dumpAttribute(std::ostream& out, const std::string& key, const ADAttribute& attr, bool censor) {
  if (!censor || !(isSecretAttribute(key) || isSecretAttribute(attr.m_name.m_otype))) {
    attr.dump(out);
    return;
  }
  out << attr.m_name.m_otype << flagSuffix(attr) << ":<censored>" << std::endl;
}

}  // namespace

bool isSecretAttribute(const std::string& name) {
  static const std::set<std::string> secrets = {
      "_passwordhash", "_passwordsalt",    "_altpasswordhash", "_usersalt",
      "_userpassword", "_userserviceticket", "unixuserpassword", "mssfu30password",
      "userpassword",  "unicodepwd"};
  return secrets.count(toLower(name)) != 0;
}

// =====================================================================
// ADAttributeType, ADAttribute
// =====================================================================

ADAttributeType::ADAttributeType(const std::string& name) : m_otype(name), m_type(toLower(name)) {}

const std::set<std::string> ADAttribute::m_timeAttributeSet = ADAttribute::makeTimeAttributeSet();

std::set<std::string> ADAttribute::makeTimeAttributeSet() {
  return std::set<std::string>{"_MembershipAcquired",   "_UnixMembershipAcquired",
                               "_ObjectExpireTime",     "_MSPAMTGTExpireTime",
                               "_pACFromUserExpireTime", "_groupSidListPkinitExpireTime",
                               "_hashTimestamp"};
}

ADAttribute& ADAttribute::operator=(const std::string& v) {
  m_values.clear();
  if (!v.empty()) m_values.push_back(v);
  m_dirty = true;
  m_serialClean = false;
  return *this;
}

ADAttribute& ADAttribute::operator=(const char* v) { return *this = std::string(v ? v : ""); }

ADAttribute& ADAttribute::operator=(bool b) { return *this = (b ? TRUE_STR : FALSE_STR); }

ADAttribute& ADAttribute::operator=(int n) { return *this = intToString(n, 10); }

ADAttribute& ADAttribute::operator=(unsigned int n) { return *this = uintToString(n, 10); }

ADAttribute& ADAttribute::operator=(const Int64& n) { return *this = n.toString(); }

ADAttribute& ADAttribute::operator=(long long n) { return *this = Int64(n).toString(); }

ADAttribute& ADAttribute::operator=(long n) { return *this = Int64(n).toString(); }

ADAttribute& ADAttribute::operator=(const std::list<std::string>& l) {
  m_values = l;
  m_dirty = true;
  m_serialClean = false;
  return *this;
}

ADAttribute& ADAttribute::operator+=(const std::string& v) {
  if (!v.empty()) {
    m_values.push_back(v);
    m_dirty = true;
    m_serialClean = false;
  }
  return *this;
}

ADAttribute& ADAttribute::operator+=(const std::list<std::string>& l) {
  if (!l.empty()) {
    m_values.insert(m_values.end(), l.begin(), l.end());
    m_dirty = true;
    m_serialClean = false;
  }
  return *this;
}

void ADAttribute::addVal(const std::string& v, bool dirty, bool serialClean) {
  m_dirty = dirty;
  m_serialClean = serialClean;
  m_values.push_back(v);
}

void ADAttribute::addVal(const char* v, bool dirty, bool serialClean) {
  addVal(std::string(v ? v : ""), dirty, serialClean);
}

void ADAttribute::addVal(int n, bool dirty, bool serialClean) {
  addVal(intToString(n, 10), dirty, serialClean);
}

void ADAttribute::addVal(bool b, bool dirty, bool serialClean) {
  addVal(b ? TRUE_STR : FALSE_STR, dirty, serialClean);
}

void ADAttribute::addCList(const std::string& list, bool dirty, bool serialClean) {
  std::string rest = list;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string piece;
    if (comma == std::string::npos) {
      piece = rest;
      rest.clear();
    } else {
      piece = rest.substr(0, comma);
      rest.erase(0, comma + 1);
    }
    piece = trim(piece);
    if (!piece.empty()) addVal(piece, dirty, serialClean);
  }
}

namespace {
const std::string& firstOf(const ADAttribute& attr) {
  if (attr.m_values.empty()) {
    VORN_THROW(vorn::SystemException, 1, "ADAttribute '%s' is empty", attr.m_name.m_otype.c_str());
  }
  return attr.m_values.front();
}
}  // namespace

ADAttribute::operator std::string() const { return firstOf(*this); }

int ADAttribute::toInt() const {
  return static_cast<int>(std::strtol(firstOf(*this).c_str(), nullptr, 10));
}

unsigned int ADAttribute::toUInt() const { return atoui(firstOf(*this).c_str()); }

Int64 ADAttribute::toInt64() const { return Int64(firstOf(*this)); }

time_t ADAttribute::toUnixTime() const { return static_cast<time_t>(toInt64().value()); }

time_t ADAttribute::toTime() const {
  std::string text = firstOf(*this);
  if (text.size() == 17) {
    // YYYYMMDDHHMMSS.0Z becomes YYYY:MM:DD:HH:MM:SS.0Z
    const size_t at[] = {4, 7, 10, 13, 16};
    for (size_t p : at) text.insert(p, 1, ':');
  }
  struct tm parsed;
  std::memset(&parsed, 0, sizeof parsed);
  if (strptime(text.c_str(), "%Y:%m:%d:%H:%M:%S.0Z", &parsed) != nullptr) {
    tzset();
    parsed.tm_isdst = 0;
    // mktime reads the fields as local standard time; removing the zone's
    // offset reads them as UTC.
    const time_t t = mktime(&parsed) - timezone;
    if (t >= 0) return t;
  }
  VORN_THROW(vorn::SystemException, 1, "ADAttribute '%s' is not a UTC time, time value is %s ",
             m_name.m_otype.c_str(), text.c_str());
}

bool ADAttribute::toBool() const { return toUpper(firstOf(*this)) == TRUE_STR; }

ADAttribute::ADAttributeIterator ADAttribute::erase(ADAttributeIterator it) {
  m_dirty = true;
  m_serialClean = false;
  return m_values.erase(it);
}

void ADAttribute::clear() {
  m_values.clear();
  m_dirty = true;
  m_serialClean = false;
}

void ADAttribute::copy(const ADAttribute& other) { *this = other.m_values; }

void ADAttribute::merge(const ADAttribute& other) {
  for (const std::string& v : other.m_values) {
    if (!contains(v)) {
      m_values.push_back(v);
      m_dirty = true;
      m_serialClean = false;
    }
  }
}

void ADAttribute::sort() { m_values.sort(); }

void ADAttribute::unique() { m_values.unique(); }

bool ADAttribute::contains(const std::string& v) const {
  return std::find(m_values.begin(), m_values.end(), v) != m_values.end();
}

bool ADAttribute::operator==(const ADAttribute& other) const { return m_values == other.m_values; }

void ADAttribute::dump(std::ostream& out) const {
  out << m_name.m_otype << flagSuffix(*this) << ":";
  std::string when;
  if (!m_values.empty() && m_timeAttributeSet.count(m_name.m_otype) != 0) {
    const time_t t = toUnixTime();
    struct tm local;
    char buf[50];
    if (localtime_r(&t, &local) != nullptr) {
      const size_t n = strftime(buf, sizeof buf, "%c", &local);
      if (n > 0) when = std::string(buf, n) + " ";
    }
  }
  bool first = true;
  for (const std::string& v : m_values) {
    if (!first) out << ",";
    first = false;
    out << when << printableOrHex(v);
  }
  out << std::endl;
}

void ADAttribute::dump() const { dump(std::cout); }

// =====================================================================
// ADSerializer
// =====================================================================

ADSerializer::ADSerializer(size_t size, char* bytes, bool release)
    : m_size(bytes ? size : 0), m_ptr(bytes), m_current(bytes), m_release(release) {}

ADSerializer::ADSerializer(size_t size)
    : m_size(size), m_ptr(static_cast<char*>(std::malloc(size ? size : 1))), m_current(m_ptr),
      m_release(true) {
  if (!m_ptr) throw std::bad_alloc();
}

ADSerializer::~ADSerializer() {
  if (m_release && m_ptr) std::free(m_ptr);
}

// ---- checks

void ADSerializer::require(const char* p, size_t n) const {
  const size_t pos = static_cast<size_t>(p - m_ptr);
  if (pos > m_size || n > m_size - pos) badLength(static_cast<long long>(n), m_size);
}

void ADSerializer::requireHeader() const {
  if (m_size < HEADER_SIZE) badLength(HEADER_SIZE, m_size);
}

size_t ADSerializer::tableEnd() const {
  requireHeader();
  const unsigned long long end = HEADER_SIZE + 4ULL * getCount();
  if (end > m_size) badOffset(end, m_size);
  return static_cast<size_t>(end);
}

size_t ADSerializer::recordEnd(size_t offset) const {
  if (offset > m_size) badOffset(offset, m_size);
  const char* p = m_ptr + offset;
  require(p, 4);
  const int32_t l = loadI32(p);
  p += 4;
  if (l > 0) {
    require(p, static_cast<size_t>(l));
    p += l;
  }
  attributeValueIterator(p, nullptr, nullptr);
  return static_cast<size_t>(p - m_ptr);
}

void ADSerializer::validateLayout() const {
  size_t pos = tableEnd();
  const uint32_t count = getCount();
  std::string previous;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = loadU32(m_ptr + HEADER_SIZE + 4 * static_cast<size_t>(i));
    if (entry != pos) badOffset(entry, m_size);
    // Names strictly ascending: a name held twice would survive its removal.
    size_t len = 0;
    const char* name = getName(entry, len);
    if (i > 0 && compareName(name, len, previous) <= 0) badOffset(entry, m_size);
    previous.assign(name, len);
    pos = recordEnd(pos);
  }
  if (pos != m_size) badOffset(pos, m_size);
}

// ---- header

time_t ADSerializer::getAcquired() const { return static_cast<time_t>(loadU32(m_ptr + ACQUIRED_OFFSET)); }

void ADSerializer::setAcquired(time_t t) {
  storeU32(m_ptr + ACQUIRED_OFFSET, static_cast<uint32_t>(static_cast<uint64_t>(t)));
}

Guid ADSerializer::guid() const { return Guid(m_ptr + GUID_OFFSET); }

Int64 ADSerializer::getUsn() const {
  int64_t usn;
  std::memcpy(&usn, m_ptr + USN_OFFSET, sizeof usn);
  return Int64(static_cast<long long>(usn));
}

bool ADSerializer::getIndexed() const { return (loadU32(m_ptr + FLAGS_OFFSET) & FLAG_INDEXED) != 0; }

void ADSerializer::setIndexed(bool indexed) {
  uint32_t flags = loadU32(m_ptr + FLAGS_OFFSET);
  flags = indexed ? (flags | FLAG_INDEXED) : (flags & ~FLAG_INDEXED);
  storeU32(m_ptr + FLAGS_OFFSET, flags);
}

uint32_t ADSerializer::getCount() const { return loadU32(m_ptr + COUNT_OFFSET); }

// ---- writing

char* ADSerializer::putBlob(size_t n) {
  require(m_current, n);
  char* p = m_current;
  m_current += n;
  return p;
}

ADSerializer* ADSerializer::serialize(ADObject& object) {
  object.deSerialize(false);  // every record still in old bytes comes into memory first
  ADObjectImpl& body = *object.m_impl;
  const size_t count = body.m_attrs.size();
  // One dictionary lookup per text: the codes found while sizing are the
  // ones written.
  std::vector<int32_t> codes;
  codes.reserve(4 * count);
  size_t size = HEADER_SIZE + 4 * count;
  for (const ADAttributeMap::value_type& entry : body.m_attrs) {
    int32_t code = m_dictionary[entry.first];
    codes.push_back(code);
    size += code >= 0 ? 8 : 8 + entry.first.size();
    for (const std::string& v : entry.second.m_values) {
      code = m_dictionary[v];
      codes.push_back(code);
      size += code >= 0 ? 4 : 4 + v.size();
    }
  }
  ADSerializer* s = new ADSerializer(size);
  char* const base = s->m_ptr;
  std::memset(base, 0, HEADER_SIZE);
  storeU32(base + ACQUIRED_OFFSET, static_cast<uint32_t>(static_cast<uint64_t>(body.m_acquired)));
  std::memcpy(base + GUID_OFFSET, body.m_guid.data(), Guid::SIZE);
  if (body.m_usn == Int64(0) && object.attributeExists(AD_USN_CHANGED, true)) {
    body.m_usn = object[AD_USN_CHANGED].toInt64();
  }
  const int64_t usn = body.m_usn.value();
  std::memcpy(base + USN_OFFSET, &usn, sizeof usn);
  if (body.m_indexed) storeU32(base + FLAGS_OFFSET, FLAG_INDEXED);
  storeU32(base + COUNT_OFFSET, static_cast<uint32_t>(count));
  char* table = base + HEADER_SIZE;
  char* p = table + 4 * count;
  std::vector<int32_t>::const_iterator code = codes.begin();
  // A field: the dictionary index with the flag, or the length and bytes.
  auto put = [&p](int32_t index, const std::string& text) {
    if (index >= 0) {
      storeU32(p, static_cast<uint32_t>(index) | INDEX_FLAG);
      p += 4;
      return;
    }
    storeU32(p, static_cast<uint32_t>(text.size()));
    p += 4;
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p += text.size();
  };
  for (ADAttributeMap::iterator it = body.m_attrs.begin(); it != body.m_attrs.end(); ++it) {
    storeU32(table, static_cast<uint32_t>(p - base));
    table += 4;
    put(*code++, it->first);
    storeU32(p, static_cast<uint32_t>(it->second.m_values.size()));
    p += 4;
    for (const std::string& v : it->second.m_values) put(*code++, v);
    it->second.m_serialClean = true;
  }
  s->m_current = p;
  return s;
}

// ---- sequential reading

int32_t ADSerializer::getInt() {
  require(m_current, 4);
  const int32_t v = loadI32(m_current);
  m_current += 4;
  return v;
}

std::string ADSerializer::getString(const StringArray& dictionary) {
  const int32_t l = getInt();
  if (l < 0) {
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(l) & INDEX_MASK);
    if (index >= dictionary.size()) badIndex(index, dictionary.size());
    return dictionary[index];
  }
  require(m_current, static_cast<size_t>(l));
  std::string text(m_current, static_cast<size_t>(l));
  m_current += l;
  return text;
}

void ADSerializer::goTo(size_t offset) {
  if (offset > m_size) badOffset(offset, m_size);
  m_current = m_ptr + offset;
}

void ADSerializer::attributeValueIterator(const char*& cursor, ADAttribute* target, ValueFunction fn) const {
  const char* p = cursor;
  require(p, 4);
  const int32_t count = loadI32(p);
  p += 4;
  if (count > 0) {
    require(p, 4);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t l = loadI32(p);
      p += 4;
      if (l >= 0) require(p, static_cast<size_t>(l));
      if (target && fn) {
        const std::string text = l < 0 ? m_dictionary[static_cast<int32_t>(static_cast<uint32_t>(l) & INDEX_MASK)]
                                       : std::string(p, static_cast<size_t>(l));
        (target->*fn)(text, false, true);
      }
      if (l > 0) p += l;
      if (i + 1 < count) require(p, 4);
    }
  }
  cursor = p;
}

// ---- lookups by name

const char* ADSerializer::getName(serializedInt_t offset, size_t& len) const {
  if (offset > m_size || m_size - offset < 4) badLength(4, m_size);
  const char* p = m_ptr + offset;
  const int32_t l = loadI32(p);
  if (l < 0) {
    const std::string& text = m_dictionary[static_cast<int32_t>(static_cast<uint32_t>(l) & INDEX_MASK)];
    len = text.size();
    return text.data();
  }
  require(p + 4, static_cast<size_t>(l));
  len = static_cast<size_t>(l);
  return p + 4;
}

const char* ADSerializer::findAttribute(const std::string& name) const {
  tableEnd();
  const char* table = m_ptr + HEADER_SIZE;
  size_t lo = 0;
  size_t hi = getCount();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    size_t len = 0;
    const char* stored = getName(loadU32(table + 4 * mid), len);
    if (compareName(stored, len, name) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == getCount()) return nullptr;
  size_t len = 0;
  const char* stored = getName(loadU32(table + 4 * lo), len);
  return compareName(stored, len, name) == 0 ? table + 4 * lo : nullptr;
}

const char* ADSerializer::findAttributeKey(const std::string& name) const {
  const char* entry = findAttribute(name);
  return entry ? m_ptr + loadU32(entry) : nullptr;
}

const char* ADSerializer::findAttributeData(const char* field) const {
  if (!field) return nullptr;
  require(field, 4);
  const int32_t l = loadI32(field);
  const char* p = field + 4;
  if (l > 0) {
    require(p, static_cast<size_t>(l));
    p += l;
  }
  return p;
}

const char* ADSerializer::findAttributeData(const std::string& name) const {
  return findAttributeData(findAttributeKey(name));
}

bool ADSerializer::attributeExists(const std::string& name, bool nonEmpty) const {
  const char* data = findAttributeData(name);
  if (!data) return false;
  if (!nonEmpty) return true;
  require(data, 4);
  return loadI32(data) > 0;
}

ADAttribute ADSerializer::find(const std::string& name) const {
  ADAttribute attr(name);
  const char* cursor = findAttributeData(name);
  if (cursor) {
    attributeValueIterator(cursor, &attr, static_cast<ValueFunction>(&ADAttribute::addVal));
  }
  return attr;
}

// ---- editing

int ADSerializer::erase(const std::string& name) {
  const char* entry = findAttribute(name);
  if (!entry) return 0;
  // The bytes may come from a cache file or a peer: the edit below moves
  // records and rewrites offsets on the assumption that the records follow
  // the table in its order, back to back, so that layout is proven first.
  validateLayout();
  const size_t count = getCount();
  const size_t index = static_cast<size_t>(entry - (m_ptr + HEADER_SIZE)) / 4;
  char* table = m_ptr + HEADER_SIZE;
  const size_t offset = loadU32(table + 4 * index);
  const size_t len = recordEnd(offset) - offset;

  // The record goes; the records behind it move down over it.
  std::memmove(m_ptr + offset, m_ptr + offset + len, m_size - offset - len);
  m_size -= len;
  for (size_t j = index + 1; j < count; ++j) storeU32(table + 4 * (j - 1), loadU32(table + 4 * j) - static_cast<uint32_t>(len));

  // The freed table word goes; everything behind the table moves down by 4.
  const size_t oldTableEnd = HEADER_SIZE + 4 * count;
  std::memmove(m_ptr + oldTableEnd - 4, m_ptr + oldTableEnd, m_size - oldTableEnd);
  m_size -= 4;
  for (size_t j = 0; j + 1 < count; ++j) storeU32(table + 4 * j, loadU32(table + 4 * j) - 4);
  storeU32(m_ptr + COUNT_OFFSET, static_cast<uint32_t>(count - 1));
  return 1;
}

// ---- dump

void ADSerializer::dump(std::ostream& out) const { dump(out, false); }

void ADSerializer::dump() const { dump(std::cout, false); }

void ADSerializer::dump(std::ostream& out, bool censor) const {
  if (!m_ptr || m_size == 0) {
    out << "No Serialized Data\n";
    return;
  }
  out << "Serialized Data\n";
  unsigned long long pos = HEADER_SIZE;
  if (m_size >= HEADER_SIZE) {
    out << "  ADOHeader:\n";
    out << "    m_acquired: " << loadU32(m_ptr + ACQUIRED_OFFSET) << "\n";
    out << "    m_guid: " << guid().toString() << "\n";
    out << "    m_usn: " << getUsn() << "\n";
    out << "    isIndexed: " << (getIndexed() ? "1" : "0") << "\n";
    pos += 4ULL * getCount();
  }
  while (pos < m_size) {
    const char* p = m_ptr + pos;
    require(p, 4);
    const int32_t l = loadI32(p);
    if (l == 0) {
      out << "truncated serializer at " << (m_size - pos - 4) << " bytes\n";
      return;
    }
    size_t len = 0;
    const char* text = getName(static_cast<serializedInt_t>(pos), len);
    const std::string name(text, len);
    const ADAttribute attr = find(name);
    out << "  ";
    dumpAttribute(out, name, attr, censor);
    const char* cursor = findAttributeData(p);
    attributeValueIterator(cursor, nullptr, nullptr);
    pos = static_cast<unsigned long long>(cursor - m_ptr);
  }
}

// =====================================================================
// ADObjectImpl, ADObject
// =====================================================================

ADObjectImpl::ADObjectImpl()
    : m_usn(0), m_acquired(std::time(nullptr)), m_deserialized(false), m_serialData(nullptr),
      m_cache(nullptr), m_indexed(false) {}

ADObjectImpl::~ADObjectImpl() { delete m_serialData; }

ADObject::ADObject() : m_impl(boost::make_shared<ADObjectImpl>()) {}

ADObject::ADObject(ADObjectImpl* body) : m_impl(body) {}

ADObject::ADObject(const std::string& text) : m_impl(new ADObjectImpl) {
  VORN_LOG(logger(), Logger::DEBUG, "new object: %s", text.c_str());
  dn(text);
  if (!text.empty() && text[0] == '<' && text.find(';') != std::string::npos) {
    m_impl->m_guid.fromExtendedDN(text);
    if (text.find(">;<SID=") != std::string::npos) {
      m_impl->m_sid.fromDN(text);
      (*this)[VORN_SID] = m_impl->m_sid.toString();
    }
  }
  m_impl->m_deserialized = true;
  m_impl->m_serialData = nullptr;
  setIndexed(false);
}

ADObject::ADObject(size_t size, char* bytes, bool release, VornCache* cache)
    : m_impl(boost::make_shared<ADObjectImpl>()) {
  ADSerializer* s = new ADSerializer(size, bytes, release);
  ADObjectImpl& body = *m_impl;
  // Bytes too short for the header leave the fields as made; the readers
  // report such bytes.
  if (s->m_size >= ADSerializer::HEADER_SIZE) {
    body.m_acquired = s->getAcquired();
    body.m_guid = s->guid();
    body.m_usn = s->getUsn();
    body.m_indexed = s->getIndexed();
  }
  body.m_deserialized = false;
  body.m_serialData = s;
  body.m_cache = cache;
}

void ADObject::isValid() const {
  if (!m_impl) VORN_THROW(vorn::SystemException, 0, "Null adobject");
}

bool ADObject::isNull() const { return !m_impl || (m_impl->m_attrs.empty() && !m_impl->m_serialData); }

bool ADObject::isNegative() { return attributeExists(VORN_NONEXIST, true); }

namespace {
// Per dictionary index: the index that the lower-case table gives its name
// (the same one, or the later of two names that differ only in case), and
// the name in lower case.
struct DictionaryForms {
  std::vector<int32_t> canonical;
  std::vector<std::string> lower;
};

const DictionaryForms& dictionaryForms() {
  static const DictionaryForms forms = [] {
    DictionaryForms f;
    const std::vector<std::string>& names = ADSerializer::dictionaryVector();
    for (const std::string& n : names) {
      f.lower.push_back(toLower(n));
      f.canonical.push_back(ADSerializer::m_lcDictionary[f.lower.back()]);
    }
    return f;
  }();
  return forms;
}

// The dictionary's spelling of name (any letter case) with its index in
// *index; name itself and -1 when the dictionary does not hold it. A name
// given in a spelling of the dictionary is found without a lower-case copy.
const std::string& canonicalName(const std::string& name, int32_t* index) {
  int32_t i = ADSerializer::m_dictionary[name];
  i = i >= 0 ? dictionaryForms().canonical[static_cast<size_t>(i)] : ADSerializer::m_lcDictionary[toLower(name)];
  *index = i;
  return i >= 0 ? ADSerializer::m_dictionary[i] : name;
}

// The attribute type of a name held at index of the dictionary (or -1),
// its lower-case form from the table when there is one.
ADAttributeType attributeType(const std::string& name, int32_t index) {
  if (index < 0 || index >= ADSerializer::m_dictionary.size()) return ADAttributeType(name);
  ADAttributeType type;
  type.m_otype = name;
  type.m_type = dictionaryForms().lower[static_cast<size_t>(index)];
  return type;
}
}  // namespace

ADAttribute& ADObject::operator[](const std::string& name) {
  int32_t index = -1;
  const std::string& key = canonicalName(name, &index);
  if (index < 0) VORN_LOG(logger(), Logger::DEBUG, "key not in dictionary: %s", name.c_str());
  isValid();
  ADObjectImpl& body = *m_impl;
  const bool lazy = body.m_serialData && !body.m_deserialized;
  if (GOFAST1 != 0) {
    std::pair<ADAttributeMap::iterator, bool> slot = body.m_attrs.try_emplace(key);
    ADAttribute& attr = slot.first->second;
    if (slot.second) {
      attr.m_name = attributeType(key, index);
      if (lazy) {
        try {
          // The record's values go straight into the new attribute.
          const char* cursor = body.m_serialData->findAttributeData(key);
          if (cursor) {
            body.m_serialData->attributeValueIterator(cursor, &attr,
                                                      static_cast<ADSerializer::ValueFunction>(&ADAttribute::addVal));
          }
        } catch (...) {
          // Damaged bytes: leave no half-made entry behind.
          body.m_attrs.erase(slot.first);
          throw;
        }
      }
    }
    return attr;
  }
  if (lazy && body.m_attrs.find(key) == body.m_attrs.end() && body.m_serialData->attributeExists(key, true)) {
    ADAttribute found = body.m_serialData->find(key);
    ADAttribute& attr = body.m_attrs[key];
    attr = found;
    return attr;
  }
  ADAttribute& attr = body.m_attrs[key];
  if (attr.m_name.m_otype.empty()) attr.m_name = ADAttributeType(key);
  return attr;
}

ADAttribute& ADObject::operator[](const char* name) { return (*this)[std::string(name ? name : "")]; }

bool ADObject::attributeExists(const std::string& name, bool nonEmpty) const {
  isValid();
  const ADObjectImpl& body = *m_impl;
  ADAttributeMap::const_iterator it = body.m_attrs.find(name);
  if (body.m_serialData && !body.m_deserialized && it == body.m_attrs.end()) {
    return body.m_serialData->attributeExists(name, nonEmpty);
  }
  if (it == body.m_attrs.end()) return false;
  return !nonEmpty || !it->second.m_values.empty();
}

int ADObject::erase(const std::string& name) {
  isValid();
  const int n = static_cast<int>(m_impl->m_attrs.erase(name));
  int r = 0;
  if (m_impl->m_serialData) r = m_impl->m_serialData->erase(name);
  return n == 1 ? n : r;
}

bool ADObject::copyAttribute(ADObject& dst, const char* name) {
  if (!name || !attributeExists(name, true)) return false;
  const std::list<std::string> values = (*this)[name].m_values;
  dst[name] = values;
  return true;
}

bool ADObject::preserveAttribute(ADObject& other, std::string name, bool nonEmpty) {
  if (attributeExists(name, nonEmpty)) return true;
  if (!other.attributeExists(name, nonEmpty)) return false;
  const std::list<std::string> values = other[name].m_values;
  (*this)[name] = values;
  return true;
}

ADObject ADObject::clone() {
  isValid();
  ADObject result;
  const ADObjectImpl& src = *m_impl;
  ADObjectImpl& dst = *result.m_impl;
  dst.m_guid = src.m_guid;
  dst.m_attrs = src.m_attrs;
  dst.m_usn = src.m_usn;
  dst.m_acquired = src.m_acquired;
  dst.m_cache = src.m_cache;
  dst.m_indexed = src.m_indexed;
  dst.m_sid = src.m_sid;
  dst.m_deserialized = src.m_deserialized;
  if (src.m_serialData) {
    const size_t n = src.m_serialData->m_size;
    ADSerializer* s = new ADSerializer(n);
    if (n > 0) std::memcpy(s->putBlob(n), src.m_serialData->m_ptr, n);
    s->m_current = s->m_ptr;
    dst.m_serialData = s;
  }
  return result;
}

ADObject ADObject::copy(const char* const* names) {
  ADObject result(getString(AD_DN, EMPTY_STRING));
  result.m_impl->m_guid = m_impl->m_guid;
  for (const char* const* p = names; p && *p; ++p) {
    const std::string name(*p);
    if (copyAttribute(result, *p)) continue;
    deSerialize(false);
    const std::string lower = toLower(name);
    for (ADAttributeMap::iterator it = m_impl->m_attrs.begin(); it != m_impl->m_attrs.end(); ++it) {
      if (toLower(it->first) == lower) {
        const std::list<std::string> values = it->second.m_values;
        result[name] = values;
        break;
      }
    }
    VORN_LOG(logger(), Logger::DEBUG, "copy attribute %s not found", name.c_str());
  }
  copyAttribute(result, VORN_SID.c_str());
  copyAttribute(result, AD_SERVER.c_str());
  return result;
}

ADObjectIterator ADObject::begin() {
  isValid();
  deSerialize(false);
  return m_impl->m_attrs.begin();
}

ADObjectIterator ADObject::end() {
  isValid();
  deSerialize(false);
  return m_impl->m_attrs.end();
}

size_t ADObject::size() {
  isValid();
  deSerialize(false);
  return m_impl->m_attrs.size();
}

std::string ADObject::dn() {
  isValid();
  return (*this)[AD_DN];
}

void ADObject::dn(const std::string& text) { (*this)[AD_DN] = DN::stripExtendedDN(text); }

const SID& ADObject::sid() {
  isValid();
  SID& sid = m_impl->m_sid;
  if (sid.isEmpty()) {
    if (attributeExists(VORN_SID, true)) {
      sid.fromMSString(firstValueIfAny(*this, VORN_SID));
    } else if (attributeExists(AD_SID, true)) {
      sid = SID(firstValueIfAny(*this, AD_SID));
    }
  }
  return sid;
}

void ADObject::setSID(const std::string& text) {
  isValid();
  m_impl->m_sid.fromMSString(text);
  (*this)[VORN_SID] = text;
}

void ADObject::setIndexed(bool b) {
  isValid();
  m_impl->m_indexed = b;
  ADSerializer* s = m_impl->m_serialData;
  if (s && s->m_size >= ADSerializer::HEADER_SIZE) s->setIndexed(b);
}

void ADObject::setAcquired(time_t t) {
  isValid();
  m_impl->m_acquired = t;
  ADSerializer* s = m_impl->m_serialData;
  if (s && s->m_size >= ADSerializer::HEADER_SIZE) s->setAcquired(t);
}

bool ADObject::isIndexed() const {
  isValid();
  return m_impl->m_indexed;
}

time_t ADObject::getAcquired() const {
  isValid();
  return m_impl->m_acquired;
}

const Guid& ADObject::guid() const {
  isValid();
  return m_impl->m_guid;
}

void ADObject::setGuid(const Guid& g) {
  isValid();
  m_impl->m_guid = g;
}

Int64 ADObject::getUsn() const {
  isValid();
  return m_impl->m_usn;
}

void ADObject::setUsn(const Int64& usn) {
  isValid();
  m_impl->m_usn = usn;
}

VornCache* ADObject::getCache() const {
  isValid();
  return m_impl->m_cache;
}

void ADObject::setCache(VornCache* cache) {
  isValid();
  m_impl->m_cache = cache;
}

time_t ADObject::getExpireTime() { return getUnixTime(VORN_OBJECT_EXPIRETIME, 0); }

void ADObject::setExpireTime(time_t t) { (*this)[VORN_OBJECT_EXPIRETIME] = static_cast<long long>(t); }

bool ADObject::isSearchMarker() { return firstValueIfAny(*this, VORN_OBJECT_CATEGORY) == VORN_MARKER_CATEGORY; }

bool ADObject::isFake() { return getBool(VORN_IS_FAKEOBJECT, false); }

bool ADObject::hasExtension() { return attributeExists(VORN_OBJ_EXTENDED, true); }

bool ADObject::isInvalidNSSEntry() { return getBool(VORN_NSSENTRY_INVALID, false); }

std::string ADObject::server() { return firstValueIfAny(*this, AD_SERVER); }

void ADObject::server(const std::string& name) { (*this)[AD_SERVER] = name; }

// ---- typed getters

std::string ADObject::getString(std::string name, const std::string& dflt) {
  if (GOFAST1 == 0 && !attributeExists(name, true)) return dflt;
  ADAttribute& attr = (*this)[name];
  return attr.empty() ? dflt : attr.m_values.front();
}

int ADObject::getInt(std::string name, int dflt) {
  if (GOFAST1 == 0 && !attributeExists(name, true)) return dflt;
  ADAttribute& attr = (*this)[name];
  return attr.empty() ? dflt : attr.toInt();
}

unsigned int ADObject::getUInt(std::string name, unsigned int dflt) {
  if (GOFAST1 == 0 && !attributeExists(name, true)) return dflt;
  ADAttribute& attr = (*this)[name];
  return attr.empty() ? dflt : attr.toUInt();
}

bool ADObject::getBool(std::string name, bool dflt) {
  if (!attributeExists(name, true)) return dflt;
  ADAttribute& attr = (*this)[name];
  return attr.empty() ? dflt : attr.toBool();
}

Int64 ADObject::getInt64(std::string name, const Int64& dflt) {
  if (!attributeExists(name, true)) return dflt;
  ADAttribute& attr = (*this)[name];
  return attr.empty() ? dflt : attr.toInt64();
}

time_t ADObject::getTime(std::string name, time_t dflt) {
  if (!attributeExists(name, true)) return dflt;
  try {
    return (*this)[name].toTime();
  } catch (const std::exception& e) {
    VORN_LOG(logger(), Logger::DEBUG, "Failed to convert attribute %s to time. Error: %s", name.c_str(), e.what());
  }
  return dflt;
}

time_t ADObject::getUnixTime(std::string name, time_t dflt) {
  if (!attributeExists(name, true)) return dflt;
  try {
    return (*this)[name].toUnixTime();
  } catch (const std::exception& e) {
    VORN_LOG(logger(), Logger::DEBUG, "Failed to convert attribute %s to time. Error: %s", name.c_str(), e.what());
  }
  return dflt;
}

// ---- object category

namespace {

struct ClassStoreRow {
  const std::string* marker;     // displayName equal to this
  const char* container;         // or the DN containing this
  const std::string* category;
};

}  // namespace

std::string ADObject::category() {
  if (attributeExists(VORN_OBJECT_CATEGORY, true)) return (*this)[VORN_OBJECT_CATEGORY].m_values.front();
  if (!attributeExists(AD_OBJECT_CATEGORY, true)) return std::string();
  const std::string oc = (*this)[AD_OBJECT_CATEGORY].m_values.front();
  const size_t cn = oc.find("CN=");
  if (cn == std::string::npos) return std::string();
  const size_t comma = oc.find(',', cn + 3);
  if (comma == std::string::npos) return std::string();
  const std::string c = oc.substr(cn + 3, comma - cn - 3);
  const std::string d = toLower(dn());

  std::string r;
  if (c == AD_CONTAINER_CATEGORY || c == AD_ORGUNIT_CATEGORY) {
    const std::string display = getString(AD_DISPLAY_NAME, EMPTY_STRING);
    if (display.find("$VornZoneVersion") != std::string::npos ||
        display.find("$VornComputerZoneVersion") != std::string::npos) {
      r = VORN_ZONE_CATEGORY;
    } else if (display.find("$VornAutomountMapVersion") != std::string::npos ||
               (d.find("cn=nismaps") != std::string::npos && d.compare(0, 7, "cn=auto") == 0)) {
      r = AD_AUTO_MAP_CATEGORY;
    } else {
      r = AD_CONTAINER_CATEGORY;
    }
  } else if (c == AD_CLASS_STORE_CATEGORY) {
    static const ClassStoreRow rows[] = {
        {&NETGROUP_VERSION, "cn=netgroup,cn=nismaps", &AD_NETGROUP_CATEGORY},
        {&PROTOCOL_VERSION, "cn=protocols,cn=nismaps", &AD_PROTOCOL_CATEGORY},
        {&RPC_VERSION, "cn=rpc,cn=nismaps", &AD_RPC_CATEGORY},
        {&HOST_VERSION, "cn=hosts,cn=nismaps", &AD_HOST_CATEGORY},
        {&ETHER_VERSION, "cn=ethers,cn=nismaps", &AD_ETHER_CATEGORY},
        {&NET_VERSION, "cn=networks,cn=nismaps", &AD_NET_CATEGORY},
        {&ALIAS_VERSION, "cn=aliases,cn=nismaps", &AD_ALIAS_CATEGORY},
        {&SERVICE_VERSION, "cn=services,cn=nismaps", &AD_SERVICE_CATEGORY},
        {&AUUSER_VERSION, "cn=audit_user,cn=nismaps", &AD_AUUSER_CATEGORY},
        {&PROFATTR_VERSION, "cn=prof_attr,cn=nismaps", &AD_PROF_ATTR_CATEGORY},
        {&EXECATTR_VERSION, "cn=exec_attr,cn=nismaps", &AD_EXEC_ATTR_CATEGORY},
        {&AUTHATTR_VERSION, "cn=auth_attr,cn=nismaps", &AD_AUTH_ATTR_CATEGORY},
        {&USERATTR_VERSION, "cn=user_attr,cn=nismaps", &AD_USER_ATTR_CATEGORY},
        {&BOOTPARAMS_VERSION, "cn=bootparams,cn=nismaps", &AD_BOOTPARAMS_CATEGORY},
        {&PRINTER_VERSION, "cn=printers,cn=nismaps", &AD_PRINTER_CATEGORY},
        {&PROJECT_VERSION, "cn=project,cn=nismaps", &AD_PROJECT_CATEGORY},
        {&NETMASK_VERSION, "cn=netmasks,cn=nismaps", &AD_NETMASK_CATEGORY},
    };
    const std::string v = getString(AD_DISPLAY_NAME, EMPTY_STRING);
    r = AD_CLASS_STORE_CATEGORY;
    bool found = false;
    for (const ClassStoreRow& row : rows) {
      if (v == *row.marker || d.find(row.container) != std::string::npos) {
        r = *row.category;
        found = true;
        break;
      }
    }
    if (!found && (v == AUTOMOUNT_VERSION ||
                   (d.find("cn=nismaps") != std::string::npos && d.find("cn=auto") != std::string::npos))) {
      r = AD_AUTOMOUNT_CATEGORY;
    }
  } else if (startsWith(c, "ms-DS-Az-", true, false)) {
    std::string rest = c.substr(std::min<size_t>(9, c.size()));
    rest.erase(std::remove(rest.begin(), rest.end(), '-'), rest.end());
    r = "msDS-Az" + rest;
  } else if (c == AD_SCP_CATEGORY) {
    const std::string display = getString(AD_DISPLAY_NAME, EMPTY_STRING);
    if (display.find("$VornLocalUserVersion") != std::string::npos) {
      r = AD_LOCAL_USER_CATEGORY;
    } else if (display.find("$VornLocalGroupVersion") != std::string::npos) {
      r = AD_LOCAL_GROUP_CATEGORY;
    } else {
      r = c;
    }
  } else {
    r = c;
  }
  (*this)[VORN_OBJECT_CATEGORY] = r;
  return r;
}

// ---- merging and comparison

void ADObject::merge(ADObject& other) {
  isValid();
  other.deSerialize(false);
  for (ADAttributeMap::iterator it = other.m_impl->m_attrs.begin(); it != other.m_impl->m_attrs.end(); ++it) {
    const std::string name = it->first;
    const std::list<std::string> values = it->second.m_values;
    if (name == VORN_ATTRIBUTE_HASH) {
      ADAttribute& mine = (*this)[VORN_ATTRIBUTE_HASH];
      mine.m_values.insert(mine.m_values.end(), values.begin(), values.end());
      mine.m_dirty = true;
      mine.m_serialClean = false;
      mine.m_values.sort();
      mine.m_values.unique();
    } else if (!attributeExists(name, true)) {
      (*this)[name] = values;
    }
  }
}

bool ADObject::compareAttribute(ADObject& other, const std::string& name, bool dflt) {
  const bool mine = attributeExists(name, true);
  const bool theirs = other.attributeExists(name, true);
  if (!mine && !theirs) return dflt;
  return firstValueIfAny(*this, name) == firstValueIfAny(other, name);
}

bool ADObject::usnChanged(const std::string& a, const std::string& b) { return a.empty() || b.empty() || a != b; }

bool ADObject::adUsnChanged(ADObject& other) {
  isValid();
  if (other.isNull()) return true;
  return usnChanged(getString(AD_USN_CHANGED, EMPTY_STRING), other.getString(AD_USN_CHANGED, EMPTY_STRING));
}

bool ADObject::extUsnChanged(ADObject& other, bool single) {
  isValid();
  if (other.isNull()) return true;
  if (single) {
    return usnChanged(getString(VORN_EXTOBJ_USN + other.guid().toString(), EMPTY_STRING),
                      other.getString(AD_USN_CHANGED, EMPTY_STRING));
  }
  if (!other.attributeExists(VORN_OBJ_EXTENDED, true)) return false;
  const std::list<std::string> extensions = other[VORN_OBJ_EXTENDED].m_values;
  for (const std::string& g : extensions) {
    const std::string name = VORN_EXTOBJ_USN + g;
    if (usnChanged(getString(name, EMPTY_STRING), other.getString(name, EMPTY_STRING))) return true;
  }
  return false;
}

// ---- text forms and dumps

std::string ADObject::toString() {
  if (isNull()) return "(null ADObject)";
  std::string text = m_impl->m_guid.toDN() + ";";
  const SID& s = sid();
  if (!s.isEmpty()) text += s.toDN() + ";";
  return text + dn();
}

void ADObject::dump(std::ostream& out) { dump(out, false); }

void ADObject::dump() { dump(std::cout, false); }

void ADObject::dump(std::ostream& out, bool censor) {
  if (isNull()) {
    out << "null ADObject" << std::endl;
    return;
  }
  const ADObjectImpl& body = *m_impl;
  out << "ADObject: " << body.m_guid.toDN() << std::endl;
  char when[64];
  const time_t acquired = body.m_acquired;
  if (ctime_r(&acquired, when) == nullptr) {
    out << "Acquired: ";
    out.setstate(std::ios::badbit);
    return;
  }
  out << "Acquired: " << when;
  out << "IsIndexed: " << (body.m_indexed ? "Yes" : "No") << std::endl;
  if (!body.m_attrs.empty()) {
    out << "Deserialized data:" << std::endl;
    for (ADAttributeMap::const_iterator it = body.m_attrs.begin(); it != body.m_attrs.end(); ++it) {
      dumpAttribute(out, it->first, it->second, censor);
    }
  }
  if (body.m_serialData && !body.m_deserialized) body.m_serialData->dump(out, censor);
}

void ADObject::sdump(std::ostream& out) {
  isValid();
  if (m_impl->m_serialData) {
    m_impl->m_serialData->dump(out);
  } else {
    out << "null ADSerializer\n";
  }
}

void ADObject::sdump() { sdump(std::cout); }

void ADObjAssert(ADObject& obj, bool cond, const char* text, const char* file, int line) {
  if (cond) return;
  std::string dumpText;
  const int fd = ::open(ASSERT_DUMP_FILE, O_RDWR | O_TRUNC | O_CLOEXEC);
  if (fd >= 0) {
    std::ostringstream os;
    try {
      obj.dump(os, true);
    } catch (const std::exception&) {
      // Damaged serialised bytes end the dump; what was written stays.
    }
    const std::string written = os.str();
    size_t done = 0;
    while (done < written.size()) {
      const ssize_t n = ::write(fd, written.data() + done, written.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    std::string content;
    if (::lseek(fd, 0, SEEK_SET) == 0) {
      char buf[4096];
      for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        content.append(buf, static_cast<size_t>(n));
      }
    }
    ::close(fd);
    // The lines joined by "; "; a final newline leaves an empty last line, so
    // a non-empty text ends in "; ".
    size_t start = 0;
    for (;;) {
      const size_t nl = content.find('\n', start);
      if (nl == std::string::npos) {
        dumpText += content.substr(start);
        break;
      }
      dumpText += content.substr(start, nl - start) + "; ";
      start = nl + 1;
    }
  }
  VORN_LOG(logger(), Logger::FATAL, "ADObjAssert: %s:%d assertion %s failed, obj = %s", file ? file : "", line,
           text ? text : "", dumpText.c_str());
}

// ---- serialised form

void ADObject::deSerialize(bool release) { deSerialize(ADSerializer::HEADER_SIZE, ADSerializer::m_dictionary, release); }

void ADObject::deSerialize(size_t headerSize, const StringArray& dictionary, bool release) {
  isValid();
  ADObjectImpl& body = *m_impl;
  ADSerializer* s = body.m_serialData;
  if (!s || body.m_deserialized) return;
  s->m_current = s->m_ptr;
  s->putBlob(headerSize);
  s->requireHeader();
  s->goTo(headerSize + 4ULL * s->getCount());
  ADAttributeMap& attrs = body.m_attrs;
  while (!s->end()) {
    // Records come in name order, so each new one goes in at the end.
    const size_t before = attrs.size();
    s->require(s->m_current, 4);
    const int32_t field = loadI32(s->m_current);
    const int32_t nameIndex = field < 0 ? static_cast<int32_t>(static_cast<uint32_t>(field) & INDEX_MASK) : -1;
    ADAttributeMap::iterator slot = attrs.try_emplace(attrs.end(), s->getString(dictionary));
    if (attrs.size() == before) {
      // The attribute in memory wins.
      const char* cursor = s->m_current;
      s->attributeValueIterator(cursor, nullptr, nullptr);
      s->m_current = const_cast<char*>(cursor);
      continue;
    }
    // Only a record read to its end stays in m_attrs, so a later call after a
    // failure skips the complete ones and fails at the same place again.
    try {
      ADAttribute& attr = slot->second;
      attr.m_name = &dictionary == &ADSerializer::m_dictionary ? attributeType(slot->first, nameIndex)
                                                               : ADAttributeType(slot->first);
      const int32_t count = s->getInt();
      for (int32_t i = 0; i < count; ++i) {
        const int32_t l = s->getInt();
        if (l < 0) {
          const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(l) & INDEX_MASK);
          if (index >= dictionary.size()) badIndex(index, dictionary.size());
          attr.m_values.push_back(dictionary[index]);
        } else {
          s->require(s->m_current, static_cast<size_t>(l));
          attr.m_values.emplace_back(s->m_current, static_cast<size_t>(l));
          s->m_current += l;
        }
      }
      attr.m_serialClean = true;
    } catch (...) {
      attrs.erase(slot);
      throw;
    }
  }
  body.m_deserialized = true;
  if (release) {
    delete s;
    body.m_serialData = nullptr;
  }
}

bool ADObject::serializedClean() {
  bool clean = true;
  for (ADAttributeMap::const_iterator it = m_impl->m_attrs.begin(); it != m_impl->m_attrs.end(); ++it) {
    if (!it->second.m_serialClean) {
      clean = false;
      break;
    }
  }
  end();  // unpacks every remaining record
  return clean;
}

ADSerializer* ADObject::getSerialized() {
  isValid();
  ADObjectImpl& body = *m_impl;
  if (body.m_serialData && serializedClean()) return body.m_serialData;
  if (body.m_serialData) {
    delete body.m_serialData;
    body.m_serialData = nullptr;
  }
  body.m_serialData = ADSerializer::serialize(*this);
  body.m_deserialized = true;
  return body.m_serialData;
}

void ADObject::releaseSerialized() {
  isValid();
  deSerialize(false);
  delete m_impl->m_serialData;
  m_impl->m_serialData = nullptr;
}

// =====================================================================
// ADObjectList
// =====================================================================

ADObjectList::ADObjectList() : m_impl(new ADObjectListImpl) {}

ADObjectList::ADObjectList(bool create) : m_impl(create ? new ADObjectListImpl : nullptr) {}

ADObjectList ADObjectList::clone() const {
  ADObjectList copy;
  for (std::list<ADObject>::iterator it = m_impl->m_list.begin(); it != m_impl->m_list.end(); ++it) {
    ADObject object = *it;
    const bool empty = object == static_cast<const ADObjectImpl*>(nullptr);
    copy.m_impl->m_list.push_back(empty ? object : object.clone());
  }
  return copy;
}

void ADObjectList::dump(std::ostream& out) {
  int position = 1;
  for (std::list<ADObject>::iterator it = m_impl->m_list.begin(); it != m_impl->m_list.end(); ++it, ++position) {
    out << position << ":";
    it->dump(out);
  }
}

void ADObjectList::dump() { dump(std::cout); }

}  // namespace vorn
