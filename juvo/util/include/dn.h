// Operations on LDAP distinguished names: the escapes of DN values, canonical
// names and LDAP filter values, DN <-> DNS domain, DN -> canonical name, the
// extended DN form carrying GUID and SID, and accessors on the first RDN.
#ifndef JUVO_UTIL_INCLUDE_DN_H_
#define JUVO_UTIL_INCLUDE_DN_H_

#include <cstdint>
#include <string>

namespace vorn {

class SID;

// Static data and static operations only. A DN is leaf first
// (CN=John,OU=Sales,DC=example,DC=com); attribute types are matched without
// case on an upper-cased copy, values are always cut from the input text.
class DN {
 public:
  // The escape sets, built before main and never changed.
  static const std::string dn_bs_escaped_chars_always;  // backslash-escaped anywhere in a DN value
  static const std::string dn_bs_escaped_chars;         // blank + the above: literal after a backslash
  static const std::string dn_hex_escaped_chars;        // empty
  static const std::string canonical_bs_escaped_chars;  // backslash and "/"
  static const std::string canonical_hex_escaped_chars; // empty
  static const std::string ldap_bs_escaped_chars;       // backslash * ( )
  static const std::string ldap_hex_escaped_chars;      // same as dn_bs_escaped_chars

  // Bytes of bs become backslash + byte; bytes of hex (and, with
  // hexNonPrintable, bytes failing isprint) become backslash + two upper-case
  // hex digits; others are copied.
  static std::string escape(const std::string& value, const std::string& bs, const std::string& hex,
                            bool hexNonPrintable);
  // As escape, then every leading and trailing blank becomes "\ ".
  static std::string escapeDN(const std::string& value);
  static std::string escapeCanonical(const std::string& value);
  static std::string escapeLdapValue(const std::string& value);
  // Also hex-escapes the blank, the DN specials and every non-printable byte.
  static std::string escapeLdapFilterValue(const std::string& value);

  // Removes escapes: after a backslash either a byte of set, taken literally,
  // or two hex digits. Throws vorn::BadDataException "Invalid escape sequence"
  // on anything else.
  static std::string unescape(const std::string& value, const std::string& set);
  static std::string unescapeDN(const std::string& value);
  static std::string unescapeCanonical(const std::string& value);
  static std::string unescapeLdap(const std::string& value);

  // The DNS domain of a DN (or of a canonical name), upper-cased. Throws
  // vorn::BadDataException when the text has neither "DC=" nor "/".
  static std::string DNToDomain(const std::string& dn);
  // "DC=" + domain with every "." replaced by ",DC="; "" for "".
  static std::string domainToDN(const std::string& domain);
  // example.com/Sales/John for CN=John,OU=Sales,DC=example,DC=com. Throws
  // vorn::BadDataException "bad dn format" for an empty or unterminated value.
  static std::string canonicalFromDN(const std::string& dn);

  // "<GUID=" + hex of the 16 GUID bytes + ">;" [+ sid.toDN() + ";"] + dn; a dn
  // already in extended form is returned unchanged.
  static std::string makeExtendedDN(const uint8_t* guid, const SID& sid, const std::string& dn);
  // The plain DN: the text after the last ">;" (all of it when there is none).
  static std::string stripExtendedDN(const std::string& dn);
  // The 32 hex digits after "<GUID=" of an extended DN; "" for a plain DN and
  // for a text too short to hold them.
  static std::string guidHexOfExtendedDN(const std::string& dn);

  // The value of the first RDN (after its two-letter type and "="), up to the
  // first unescaped comma; "" for a text of three characters or less.
  static std::string firstRDNValue(const std::string& dn);
  // The text after the first unescaped comma; the DN itself without one.
  static std::string parentDN(const std::string& dn);
  // "CN=" + name + "," + dn from its first "CN=" at offset 3 or later; "" when
  // dn or name is empty. Throws std::out_of_range when there is no such "CN=".
  static std::string replaceLeafCN(const std::string& dn, const std::string& name);
  // The DN holds "DC=" in any case.
  static bool hasDomainComponent(const std::string& dn);
  // The DN names a foreign user of a one-way trust or an automatic private group.
  static bool isForeignOrPrivateDN(const std::string& dn);
};

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_DN_H_
