// Operations on LDAP distinguished names.
#include "juvo/util/include/dn.h"

#include <cctype>

#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/base/include/guid.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

// Order of definition is order of construction: the LDAP hex set copies the DN set.
const std::string DN::dn_bs_escaped_chars_always = "\\,+=\"\r<>#;\n()";
const std::string DN::dn_bs_escaped_chars = " " + DN::dn_bs_escaped_chars_always;
const std::string DN::dn_hex_escaped_chars = "";
const std::string DN::canonical_bs_escaped_chars = "\\/";
const std::string DN::canonical_hex_escaped_chars = "";
const std::string DN::ldap_bs_escaped_chars = "\\*()";
const std::string DN::ldap_hex_escaped_chars = DN::dn_bs_escaped_chars;

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

bool inSet(const std::string& set, char c) { return set.find(c) != std::string::npos; }

// Position of the first comma at or after from that isEscaped does not report.
size_t findUnescapedComma(const std::string& text, size_t from) {
  size_t c = text.find(',', from);
  while (c != std::string::npos && isEscaped(text, c)) c = text.find(',', c + 1);
  return c;
}

}  // namespace

std::string DN::escape(const std::string& value, const std::string& bs, const std::string& hex,
                       bool hexNonPrintable) {
  if (!hexNonPrintable && value.find_first_of(bs + hex) == std::string::npos) return value;
  std::string out;
  out.reserve(value.size() + 8);
  for (char c : value) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (inSet(bs, c)) {
      out.push_back('\\');
      out.push_back(c);
    } else if ((hexNonPrintable && !std::isprint(b)) || inSet(hex, c)) {
      out.push_back('\\');
      out.push_back(kHexDigits[b >> 4]);
      out.push_back(kHexDigits[b & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string DN::escapeDN(const std::string& value) {
  const std::string escaped = escape(value, dn_bs_escaped_chars_always, dn_hex_escaped_chars, false);
  const size_t first = escaped.find_first_not_of(' ');
  std::string out;
  if (first == std::string::npos) {
    for (size_t i = 0; i < escaped.size(); ++i) out += "\\ ";
    return out;
  }
  const size_t last = escaped.find_last_not_of(' ');
  for (size_t i = 0; i < first; ++i) out += "\\ ";
  out.append(escaped, first, last - first + 1);
  for (size_t i = last + 1; i < escaped.size(); ++i) out += "\\ ";
  return out;
}

std::string DN::escapeCanonical(const std::string& value) {
  return escape(value, canonical_bs_escaped_chars, canonical_hex_escaped_chars, false);
}

std::string DN::escapeLdapValue(const std::string& value) {
  return escape(value, ldap_bs_escaped_chars, "", false);
}

std::string DN::escapeLdapFilterValue(const std::string& value) {
  return escape(value, ldap_bs_escaped_chars, ldap_hex_escaped_chars, true);
}

std::string DN::unescape(const std::string& value, const std::string& set) {
  if (value.find('\\') == std::string::npos) return value;
  std::string out;
  out.reserve(value.size());
  const size_t n = value.size();
  size_t i = 0;
  while (i < n) {
    const char c = value[i];
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < n && inSet(set, value[i + 1])) {
      out.push_back(value[i + 1]);
      i += 2;
      continue;
    }
    const int hi = i + 2 < n ? hexNibble(value[i + 1]) : -1;
    const int lo = i + 2 < n ? hexNibble(value[i + 2]) : -1;
    if (hi >= 0 && lo >= 0) {
      out.push_back(static_cast<char>((hi << 4) | lo));
      i += 3;
      continue;
    }
    VORN_THROW(vorn::BadDataException, 0, "Invalid escape sequence %s", value.c_str());
  }
  return out;
}

std::string DN::unescapeDN(const std::string& value) { return unescape(value, dn_bs_escaped_chars); }

std::string DN::unescapeCanonical(const std::string& value) {
  return unescape(value, canonical_bs_escaped_chars);
}

std::string DN::unescapeLdap(const std::string& value) { return unescape(value, ldap_bs_escaped_chars); }

std::string DN::DNToDomain(const std::string& dn) {
  const std::string upper = toUpper(dn);
  const size_t dc = upper.find("DC=");
  if (dc != std::string::npos) {
    std::string domain = upper.substr(dc + 3);
    for (size_t p = domain.find(",DC="); p != std::string::npos; p = domain.find(",DC=", p + 1)) {
      domain.replace(p, 4, ".");
    }
    return domain;
  }
  const size_t slash = upper.find('/');
  if (slash != std::string::npos) return upper.substr(0, slash);
  VORN_THROW(vorn::BadDataException, 0, "Malformed DN \"%s\", missing DC= or /", dn.c_str());
}

std::string DN::domainToDN(const std::string& domain) {
  if (domain.empty()) return domain;
  std::string dn = "DC=" + domain;
  for (size_t p = dn.find('.', 3); p != std::string::npos; p = dn.find('.', p + 4)) {
    dn.replace(p, 1, ",DC=");
  }
  return dn;
}

std::string DN::canonicalFromDN(const std::string& dn) {
  const std::string upper = toUpper(dn);
  std::string result;
  size_t pos = 0;
  for (;;) {
    size_t rdn = upper.find("CN=", pos);
    if (rdn == std::string::npos) rdn = upper.find("OU=", pos);
    if (rdn == std::string::npos) break;
    const size_t start = rdn + 3;
    const size_t comma = findUnescapedComma(upper, start);
    if (comma == std::string::npos || comma == start) {
      VORN_THROW(vorn::BadDataException, 0, "bad dn format %s", upper.c_str());
    }
    result.insert(0, escapeCanonical(unescapeDN(dn.substr(start, comma - start))));
    result.insert(0, "/");
    pos = comma;
  }
  result.insert(0, toLower(DNToDomain(dn)));
  return result;
}

std::string DN::makeExtendedDN(const uint8_t* guid, const SID& sid, const std::string& dn) {
  if (!dn.empty() && dn[0] == '<' && dn.find(';') != std::string::npos) return dn;
  std::string out = "<GUID=" + guidToHex(guid) + ">;";
  if (!sid.isEmpty()) out += sid.toDN() + ";";
  return out + dn;
}

std::string DN::stripExtendedDN(const std::string& dn) {
  const size_t p = dn.rfind(">;");
  return p == std::string::npos ? dn : dn.substr(p + 2);
}

std::string DN::guidHexOfExtendedDN(const std::string& dn) {
  // "<GUID=" and 32 digits: a shorter text holds no GUID to cut out.
  const size_t kPrefix = 6, kDigits = 32;
  if (dn.size() >= kPrefix + kDigits && dn[0] == '<' && dn.find(';') != std::string::npos)
    return dn.substr(kPrefix, kDigits);
  return std::string();
}

std::string DN::firstRDNValue(const std::string& dn) {
  if (dn.size() <= 3) return std::string();
  const size_t comma = findUnescapedComma(dn, 3);
  return dn.substr(3, comma == std::string::npos ? std::string::npos : comma - 3);
}

std::string DN::parentDN(const std::string& dn) {
  const size_t comma = findUnescapedComma(dn, 0);
  return comma == std::string::npos ? dn : dn.substr(comma + 1);
}

std::string DN::replaceLeafCN(const std::string& dn, const std::string& name) {
  if (dn.empty() || name.empty()) return std::string();
  return "CN=" + name + "," + dn.substr(dn.find("CN=", 3));
}

bool DN::hasDomainComponent(const std::string& dn) { return toUpper(dn).find("DC=") != std::string::npos; }

bool DN::isForeignOrPrivateDN(const std::string& dn) {
  return dn.find(VORN_CN_FOREIGN_USER) != std::string::npos ||
         dn.find(PRIVATE_GROUP_CN) != std::string::npos;
}

}  // namespace vorn
