#include "juvo/base/include/netlogonsearch.h"

#include <lber.h>
#include <ldap.h>

#include <cstring>

#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapholders.h"
#include "juvo/base/include/udpbinding.h"
#include "juvo/util/include/error_util.h"

namespace vorn {

namespace {

// The value of a filter item with its escapes undone: "\XX" is the byte of
// the two hex digits, "\c" any other character c.
std::string unescapeValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[++i];
    }
  }
  return out;
}

// Splits "(attr=value)" items of an AND filter, or one item.
bool filterItems(const std::string& filter, std::vector<std::pair<std::string, std::string> >& items, bool& isAnd) {
  std::string body = filter;
  isAnd = body.compare(0, 2, "(&") == 0;
  if (isAnd) {
    if (body.size() < 3 || body[body.size() - 1] != ')') return false;
    body = body.substr(2, body.size() - 3);
  }
  size_t at = 0;
  while (at < body.size()) {
    if (body[at] != '(') return false;
    size_t end = at + 1;
    while (end < body.size() && (body[end] != ')' || body[end - 1] == '\\')) ++end;
    if (end >= body.size()) return false;
    const std::string item = body.substr(at + 1, end - at - 1);
    const size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    items.push_back(std::make_pair(item.substr(0, eq), unescapeValue(item.substr(eq + 1))));
    at = end + 1;
  }
  return !items.empty() && (isAnd || items.size() == 1);
}

// The length of the BER element at data (tag and length included); 0 when
// the bytes do not hold a whole element.
size_t elementLength(const unsigned char* data, size_t size) {
  if (size < 2) return 0;
  size_t header = 2;
  size_t length = data[1];
  if (length & 0x80) {
    const size_t count = length & 0x7F;
    if (count == 0 || count > 4 || size < 2 + count) return 0;
    length = 0;
    for (size_t i = 0; i < count; ++i) length = (length << 8) | data[2 + i];
    header += count;
  }
  if (length > size - header) return 0;
  return header + length;
}

// One LDAPMessage: true when it is msgid's done message.
bool decodeMessage(const char* data, size_t size, int msgid, std::vector<ADObject>& objects) {
  struct berval in;
  in.bv_len = size;
  in.bv_val = const_cast<char*>(data);
  BerBufferHolder ber(ber_init(&in));
  if (ber.get() == nullptr) VORN_THROW(BadDataException, -1, "Cannot read the connectionless reply");
  ber_int_t id = 0;
  ber_tag_t op = 0;
  if (ber_scanf(ber.get(), "{it", &id, &op) == LBER_ERROR)
    VORN_THROW(BadDataException, -1, "Malformed connectionless reply");
  if (id != msgid) return false;
  if (op == LDAP_RES_SEARCH_ENTRY) {
    struct berval dn;
    if (ber_scanf(ber.get(), "{m", &dn) == LBER_ERROR)
      VORN_THROW(BadDataException, -1, "Malformed connectionless search entry");
    ADObject object(std::string(dn.bv_val, dn.bv_len));
    ber_len_t len = 0;
    char* last = nullptr;
    for (ber_tag_t t = ber_first_element(ber.get(), &len, &last); t != LBER_DEFAULT;
         t = ber_next_element(ber.get(), &len, last)) {
      struct berval type;
      BerVarrayHolder values;
      if (ber_scanf(ber.get(), "{m[W]}", &type, values.out()) == LBER_ERROR)
        VORN_THROW(BadDataException, -1, "Malformed connectionless search entry");
      ADAttribute& attribute = object[std::string(type.bv_val, type.bv_len)];
      for (BerVarray v = values.get(); v && v->bv_val; ++v)
        attribute.addVal(std::string(v->bv_val, v->bv_len), false, false);
    }
    objects.push_back(object);
    return false;
  }
  if (op == LDAP_RES_SEARCH_RESULT) {
    ber_int_t code = 0;
    if (ber_scanf(ber.get(), "{e", &code) == LBER_ERROR)
      VORN_THROW(BadDataException, -1, "Malformed connectionless search result");
    if (code != LDAP_SUCCESS)
      VORN_THROW(LDAPException, code, "search : %s", ldap_err2string(code));
    return true;
  }
  return false;
}

}  // namespace

const EnvSlot<NetlogonSearchFactory> NETLOGON_SEARCH_FACTORY("NetlogonSearchFactory");

NetlogonSearchPtr makeNetlogonSearch(const std::string& server, const struct timeval& timeout) {
  NetlogonSearchFactory factory = NETLOGON_SEARCH_FACTORY.valueOr(nullptr);
  if (factory == nullptr) factory = makeUdpNetlogonSearch;
  return factory(server, timeout);
}

std::string encodeNetlogonRequest(int msgid, const std::string& filter) {
  std::vector<std::pair<std::string, std::string> > items;
  bool isAnd = false;
  if (!filterItems(filter, items, isAnd)) VORN_THROW(BadDataException, -1, "Unsupported ping filter %s", filter.c_str());
  BerBufferHolder ber(ber_alloc_t(LBER_USE_DER));
  if (ber.get() == nullptr) VORN_THROW(BadDataException, -1, "Cannot encode the ping request");
  bool ok = ber_printf(ber.get(), "{it{seeiib", static_cast<ber_int_t>(msgid), static_cast<ber_tag_t>(LDAP_REQ_SEARCH),
                       "", static_cast<ber_int_t>(LDAP_SCOPE_BASE), static_cast<ber_int_t>(LDAP_DEREF_NEVER),
                       static_cast<ber_int_t>(0), static_cast<ber_int_t>(0), static_cast<ber_int_t>(0)) >= 0;
  if (ok && isAnd) ok = ber_printf(ber.get(), "t{", static_cast<ber_tag_t>(LDAP_FILTER_AND)) >= 0;
  for (const auto& item : items) {
    if (!ok) break;
    ok = ber_printf(ber.get(), "t{so}", static_cast<ber_tag_t>(LDAP_FILTER_EQUALITY), item.first.c_str(),
                    item.second.data(), static_cast<ber_len_t>(item.second.size())) >= 0;
  }
  if (ok && isAnd) ok = ber_printf(ber.get(), "}") >= 0;
  if (ok) ok = ber_printf(ber.get(), "{s}}}", "netlogon") >= 0;
  BervalHolder flat;
  if (!ok || ber_flatten(ber.get(), flat.out()) < 0) VORN_THROW(BadDataException, -1, "Cannot encode the ping request");
  return std::string(flat.get()->bv_val, flat.get()->bv_len);
}

bool decodeNetlogonReply(const std::string& datagram, int msgid, std::vector<ADObject>& objects) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(datagram.data());
  size_t at = 0;
  bool done = false;
  while (at < datagram.size() && !done) {
    const size_t length = elementLength(data + at, datagram.size() - at);
    if (length == 0) VORN_THROW(BadDataException, -1, "Truncated connectionless reply");
    done = decodeMessage(datagram.data() + at, length, msgid, objects);
    at += length;
  }
  return done;
}

}  // namespace vorn
