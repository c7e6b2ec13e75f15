// GUID text forms, the shared GUID list, object identifier values and the
// Ethernet address check.
#include "juvo/base/include/guid.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

// Only literals and functions here: other units parse their GUID constants
// from their static initialisers, possibly before this unit's own have run.
const char EXT_DN_PREFIX[] = "<GUID=";
const size_t EXT_DN_PREFIX_LEN = sizeof(EXT_DN_PREFIX) - 1;
const size_t HEX_LEN = 32;
const size_t HYPHEN_LEN = 36;

bool isHyphenOffset(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

// Reads 16 bytes from the hex pairs of text, left to right, skipping a "-"
// where a pair would start. False, with out untouched, when a pair holds a
// character that is not a hex digit or the text ends before 16 bytes.
bool readHexPairs(const std::string& text, unsigned char* out) {
  unsigned char bytes[16];
  size_t pos = 0;
  for (int i = 0; i < 16; ++i) {
    if (pos < text.size() && text[pos] == '-') ++pos;
    if (pos + 2 > text.size()) return false;
    int hi = hexNibble(text[pos]);
    int lo = hexNibble(text[pos + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<unsigned char>((hi << 4) | lo);
    pos += 2;
  }
  std::memcpy(out, bytes, sizeof(bytes));
  return true;
}

}  // namespace

// ---- GUID text forms ------------------------------------------------------

std::string guidToHex(const void* guid) {
  return toHexString(std::string(static_cast<const char*>(guid), 16));
}

std::string guidToEscapedHex(const void* guid) { return escapeHexPairs(guidToHex(guid)); }

std::string guidToExtendedDN(const void* guid) {
  return std::string(EXT_DN_PREFIX) + guidToHex(guid) + ">";
}

std::string guidToString(const void* guid) {
  // A "-" in front of bytes 4, 6, 8 and 10 (inserted from the back, so that
  // the earlier positions stay put).
  std::string storage = guidToHex(guid);
  for (size_t at : {20, 16, 12, 8}) storage.insert(at, 1, '-');
  return swapGuidText(storage);
}

std::string guidToString(const unsigned char* guid) {
  return guidToString(static_cast<const void*>(guid));
}

std::string swapGuidText(const std::string& text) {
  std::string out(text);
  if (text.size() < 18) return out;
  // Pair k of a group of n bytes starting at offset s moves to pair n-1-k.
  static const struct {
    size_t start;
    size_t bytes;
  } groups[] = {{0, 4}, {9, 2}, {14, 2}};
  for (const auto& grp : groups) {
    for (size_t k = 0; k < grp.bytes; ++k) {
      size_t from = grp.start + 2 * k;
      size_t to = grp.start + 2 * (grp.bytes - 1 - k);
      out[to] = text[from];
      out[to + 1] = text[from + 1];
    }
  }
  return out;
}

bool isGuidString(const char* text) {
  if (text == NULL) return false;
  if (std::strlen(text) != HYPHEN_LEN) return false;
  for (size_t i = 0; i < HYPHEN_LEN; ++i) {
    if (isHyphenOffset(i)) {
      if (text[i] != '-') return false;
    } else if (hexNibble(text[i]) < 0) {
      return false;
    }
  }
  return true;
}

void guidFromExtendedDN(const std::string& text, void* out) {
  const size_t close = EXT_DN_PREFIX_LEN + HEX_LEN;  // offset 38
  if (text.size() <= close || text.compare(0, EXT_DN_PREFIX_LEN, EXT_DN_PREFIX) != 0 ||
      text[close] != '>' ||
      !readHexPairs(text.substr(EXT_DN_PREFIX_LEN, HEX_LEN), static_cast<unsigned char*>(out)))
    VORN_THROW(vorn::BadDataException, 0, "%s not extended DN", text.c_str());
}

void guidFromString(const std::string& text, void* out) {
  // Only the two exact forms are taken: a digit typed wrong, missing or extra
  // must not silently give another valid GUID.
  bool ok = false;
  if (text.find('-') != std::string::npos) {
    ok = isGuidString(text.c_str()) && text.size() == HYPHEN_LEN &&
         readHexPairs(swapGuidText(text), static_cast<unsigned char*>(out));
  } else {
    ok = text.size() == HEX_LEN && readHexPairs(text, static_cast<unsigned char*>(out));
  }
  if (!ok) VORN_THROW(vorn::BadDataException, 0, "%s not GUID string", text.c_str());
}

void parseGuid(const std::string& text, void* out) { guidFromString(text, out); }

void guidFromAnyString(const std::string& text, void* out) {
  if (text.size() == HEX_LEN)
    guidFromString(text, out);
  else
    guidFromExtendedDN(text, out);
}

// ---- Shared list of GUIDs -------------------------------------------------

GuidList::GuidList(const void* bytes, size_t byteCount) : m_impl(new GuidListImpl) {
  if (bytes == NULL) return;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i + 16 <= byteCount; i += 16) {
    GuidBytes g;
    std::memcpy(g.data(), p + i, 16);
    m_impl->push_back(g);
  }
}

void GuidList::addUnique(const void* guid) {
  if (!m_impl) m_impl.reset(new GuidListImpl);
  GuidBytes g;
  std::memcpy(g.data(), guid, 16);
  for (const GuidBytes& e : *m_impl)
    if (e == g) return;
  m_impl->push_back(g);
}

unsigned char* GuidList::toArray() const {
  if (!m_impl || m_impl->empty()) return NULL;
  unsigned char* out = static_cast<unsigned char*>(std::malloc(16 * m_impl->size()));
  if (out == NULL) throw std::bad_alloc();
  unsigned char* p = out;
  for (const GuidBytes& e : *m_impl) {
    std::memcpy(p, e.data(), 16);
    p += 16;
  }
  return out;
}

// ---- Object identifiers ---------------------------------------------------

Oid::Oid() : m_length(0) { std::memset(m_value, 0, sizeof(m_value)); }

Oid::Oid(const void* bytes, size_t length) : m_length(0) {
  std::memset(m_value, 0, sizeof(m_value));
  if (bytes == NULL) return;
  m_length = length < MAX_LENGTH ? length : MAX_LENGTH;
  std::memcpy(m_value, bytes, m_length);
}

Oid::Oid(const Oid& other) : m_length(0) {
  std::memset(m_value, 0, sizeof(m_value));
  m_length = other.m_length;
  std::memcpy(m_value, other.m_value, sizeof(m_value));
}

Oid& Oid::operator=(const Oid& other) {
  if (this == &other) return *this;
  clear();
  m_length = other.m_length;
  std::memcpy(m_value, other.m_value, sizeof(m_value));
  return *this;
}

Oid::~Oid() { clear(); }

void Oid::clear() {
  std::memset(m_value, 0, sizeof(m_value));
  m_length = 0;
}

bool Oid::isEmpty() const {
  for (uint64_t i = 0; i < m_length; ++i)
    if (m_value[i] != 0) return false;
  return true;
}

void addOid(OidList& list, const void* bytes, size_t length) { list.push_back(Oid(bytes, length)); }

void addOidCopy(OidList& list, const Oid& oid) { list.push_back(oid); }

// ---- Ethernet addresses ---------------------------------------------------

bool isValidEtherAddress(const std::string& text) {
  std::vector<std::string> fields;
  splitAtChar(':', text, fields);
  if (fields.size() != 6) return false;
  for (const std::string& field : fields) {
    if (field.empty()) return false;
    size_t firstNonZero = field.find_first_not_of('0');
    std::string built =
        "0x" + (firstNonZero == std::string::npos ? std::string("0") : field.substr(firstNonZero));
    uint32_t value = atoui(built.c_str());
    if (value > 255) return false;
    std::string back = format("0x%x", value);
    if (strcasecmp(back.c_str(), built.c_str()) != 0) return false;
  }
  return true;
}

}  // namespace vorn
