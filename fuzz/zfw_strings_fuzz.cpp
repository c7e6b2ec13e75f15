// Fuzz target over the ZFW string helpers that read property-file text: list
// membership, quote removal, unquoting and escaping for the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/zorqfw/include/misc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));
  // The list and the wanted text: the input split at its first newline.
  size_t cut = text.find('\n');
  std::string list = text.substr(0, cut);
  std::string wanted = cut == std::string::npos ? "" : text.substr(cut + 1);
  ZFWIsStringInList(list.c_str(), wanted.c_str());

  std::string quoted = text;
  ZFWRemoveQuotes(&quoted[0]);
  if (std::strlen(quoted.c_str()) > text.size()) __builtin_trap();
  std::string unquoted = text;
  ZFWUnescapeValue(&unquoted[0]);
  if (std::strlen(unquoted.c_str()) > text.size()) __builtin_trap();

  char* escaped = strdup(text.c_str());
  if (!escaped) return 0;
  ZFWEscapeValue(&escaped, flags & 1, flags & 2);
  // Escaping with escaped dollars only ever adds characters.
  if ((flags & 1) && std::strlen(escaped) < text.size()) __builtin_trap();
  std::free(escaped);
  return 0;
}
