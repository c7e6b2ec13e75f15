// The DN-value rule of search filters.
#include "ldap-ext/filtervalue.h"

#include <cctype>

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "DC", any blanks and tabs, then "=", without regard to case.
bool holdsDomainComponent(const std::string& value) {
  for (size_t i = 0; i + 1 < value.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(value[i])) != 'D' ||
        std::toupper(static_cast<unsigned char>(value[i + 1])) != 'C')
      continue;
    size_t at = i + 2;
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
    if (at < value.size() && value[at] == '=') return true;
  }
  return false;
}

std::string keepHexEscapes(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 2 < value.size() && isHex(value[i + 1]) &&
        isHex(value[i + 2])) {
      out += "\\5C";
      continue;  // the two digits follow as plain characters
    }
    out += value[i];
    if (value[i] == '\\' && i + 1 < value.size()) out += value[++i];
  }
  return out;
}

}  // namespace

std::string ldapext_filter_dn_values(const std::string& filter) {
  std::string out;
  size_t i = 0;
  while (i < filter.size()) {
    const char c = filter[i];
    out += c;
    ++i;
    if (c != '(' || i >= filter.size() || filter[i] == '&' || filter[i] == '|' || filter[i] == '!' ||
        filter[i] == '(')
      continue;
    // An item: the attribute description up to "=", then the value up to
    // the first unescaped ")".
    size_t eq = i;
    while (eq < filter.size() && filter[eq] != '=' && filter[eq] != ')' && filter[eq] != '(') ++eq;
    if (eq >= filter.size() || filter[eq] != '=') continue;
    size_t end = eq + 1;
    while (end < filter.size() && filter[end] != ')') end += filter[end] == '\\' ? 2 : 1;
    if (end > filter.size()) end = filter.size();
    const std::string value = filter.substr(eq + 1, end - eq - 1);
    out += filter.substr(i, eq + 1 - i);
    out += holdsDomainComponent(value) ? keepHexEscapes(value) : value;
    i = end;
  }
  return out;
}
