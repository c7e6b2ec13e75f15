// The shared constants. Like the names table they are built with the highest
// start-up priority a program may request, so that the start-up code of every
// other unit finds them set; the GUIDs are parsed from their extended texts
// then (the parser uses only constant data of its own unit).
#include "juvo/lumo/constants.h"

#include <cstring>

#define JUVO_CONSTANTS_FIRST __attribute__((init_priority(101)))

namespace vorn {

namespace {

Guid guidFromText(const char* text) {
  unsigned char bytes[Guid::SIZE];
  guidFromAnyString(text, bytes);
  return Guid(bytes);
}

}  // namespace

Guid::Guid() { std::memset(m_bytes, 0, SIZE); }

Guid::Guid(const void* bytes) { std::memcpy(m_bytes, bytes, SIZE); }

std::string Guid::toString() const { return guidToHex(m_bytes); }

std::string Guid::toDN() const { return guidToExtendedDN(m_bytes); }

void Guid::fromExtendedDN(const std::string& text) {
  unsigned char bytes[SIZE];
  guidFromExtendedDN(text, bytes);
  std::memcpy(m_bytes, bytes, SIZE);
}

bool Guid::operator==(const Guid& other) const { return std::memcmp(m_bytes, other.m_bytes, SIZE) == 0; }

bool Guid::operator<(const Guid& other) const { return std::memcmp(m_bytes, other.m_bytes, SIZE) < 0; }

const Oid NULL_OID JUVO_CONSTANTS_FIRST;
const Guid NULL_GUID JUVO_CONSTANTS_FIRST;
const std::string TRUE_STR JUVO_CONSTANTS_FIRST = "TRUE";
const std::string FALSE_STR JUVO_CONSTANTS_FIRST = "FALSE";

const std::string CACHE_COOKIE JUVO_CONSTANTS_FIRST = "vornCacheCookie";
const std::string LAST_PAGE_MARKER JUVO_CONSTANTS_FIRST = "LastPage";
const std::string PAGING_INTERRUPTED_MARKER JUVO_CONSTANTS_FIRST = "PagingInterrupted";

const Guid CACHE_VERSION_GUID JUVO_CONSTANTS_FIRST = guidFromText("<GUID=ffff0000ffff0000ffffB9E0Dfadb440>");
const Guid ENCRYPTED_CACHE_VERSION_GUID JUVO_CONSTANTS_FIRST =
    guidFromText("<GUID=ffff0000ffff0000ffffB9EEDfadb440>");
const Guid CACHE_DICTIONARY_GUID JUVO_CONSTANTS_FIRST = guidFromText("<GUID=ffff0000ffff0000ffff0D1C7102A513>");
const std::string DICTIONARY_VECTOR_ATTR JUVO_CONSTANTS_FIRST = "VORN_DICTIONARY_VECTOR";
const std::string DICTIONARY_CHECKSUM_ATTR JUVO_CONSTANTS_FIRST = "VORN_DICTIONARY_CHECKSUM";
const std::string UNMAPPED_PREFIX JUVO_CONSTANTS_FIRST = "UNMAPPED_ATTR_PREFIX";

const std::string BLANK_REPLACEMENT JUVO_CONSTANTS_FIRST = "_";
const std::string PATH_SEPARATOR JUVO_CONSTANTS_FIRST = "/";
const std::string DIGITS JUVO_CONSTANTS_FIRST = "0123456789";
const std::string GP_DELETE_VALUES JUVO_CONSTANTS_FIRST = "**deletevalues";
const std::string GP_DELETE_VALUE_PREFIX JUVO_CONSTANTS_FIRST = "**del.";
const std::string GP_DELETE_ALL_VALUES JUVO_CONSTANTS_FIRST = "**delvals.";
const std::string GP_DELETE_KEYS JUVO_CONSTANTS_FIRST = "**deletekeys";
const std::string GP_SECURE_KEY JUVO_CONSTANTS_FIRST = "**securekey";
const std::string GP_REPORT JUVO_CONSTANTS_FIRST = "gp.report";
const std::string GP_MAP_FILE JUVO_CONSTANTS_FIRST = "morvex.map";

}  // namespace vorn
