// The caching binding's negative objects and its search-marker and paged-
// search key texts over arbitrary DNs, categories, filters and numbers, on a
// domain binding and a global-catalog binding that have neither agent nor
// server (nothing is contacted, nothing is cached).
//
// A negative object is checked against its contract: "_negativeResponse" is
// "TRUE"; the object's GUID is the caller's, or a new random one handed back
// through the argument when the caller's was all zero; "_dn" is the plain
// form of a DN that names a domain component, else the built negative-
// response DN under the binding's suffix; "objectCategory" is the category's
// schema DN in the domain of "_dn"; "_AttrHash" is the id of the category's
// attribute list. The only failure that may leave it is the DN helpers'
// vorn::BadDataException ("Malformed DN ...") for a DN that names a domain
// component whose plain form names neither a domain component nor a
// canonical path. The key texts must be exactly their documented joins.
//
// Input: DN, NUL, category, NUL, filter, NUL, then up to 24 bytes: the scope
// and the marker number (each 4 bytes, little-endian, signed) and the GUID
// given to the second negative object (16 bytes laid over a fixed non-zero
// pattern). A missing NUL leaves the later texts empty.
//
// The object helpers that the bindings take keep their GUID indexes in
// /var/morvex, on the private host's tmpfs (private_host.cpp).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/strutil.h"

namespace {

const char* const DOMAIN = "SAMDOM.TEST";

void check(bool ok) {
  if (!ok) std::abort();
}

struct Bindings {
  Bindings() {
    dc = new VARedarBinding(nullptr, "", DOMAIN, "", "", false);
    gc = new VARedarBinding(nullptr, "", DOMAIN, "", "", true);
    dcDomain = dc->getDomain();
    dcServer = dc->getServer();
    gcServer = gc->getServer();
  }
  // Made once and kept for the life of the process, like the helper
  // singletons they point at.
  VARedarBinding* dc;
  VARedarBinding* gc;
  std::string dcDomain;
  std::string dcServer;
  std::string gcServer;
};

Bindings& bindings() {
  static Bindings* b = new Bindings();
  return *b;
}

bool isZero(const vorn::Guid& guid) { return guid == vorn::Guid(); }


int32_t takeInt(const uint8_t*& p, const uint8_t* end) {
  uint32_t v = 0;
  for (int i = 0; i < 4 && p < end; ++i, ++p) v |= static_cast<uint32_t>(*p) << (8 * i);
  return static_cast<int32_t>(v);
}

const char* scopeLetter(int scope) { return scope == 0 ? "B" : (scope == 1 ? "1" : "S"); }

// The plain form of dn still names neither a domain component nor a
// canonical path: the one case in which the domain of "_dn" cannot be had.
bool malformedForDomain(const std::string& dn) {
  if (!vorn::DN::hasDomainComponent(dn)) return false;
  const std::string plain = vorn::DN::stripExtendedDN(dn);
  return !vorn::DN::hasDomainComponent(plain) && plain.find('/') == std::string::npos;
}

// One negative object on binding; suffix is the binding's DN suffix, server
// what the binding tells as its server. Returns the GUID the object got.
vorn::Guid checkNegative(VARedarBinding& binding, const std::string& dn, const vorn::Guid& given,
                         const std::string& category, const std::string& suffix, const std::string& server) {
  vorn::Guid guid = given;
  const time_t before = ::time(nullptr);
  vorn::ADObject o;
  try {
    o = binding.negativeObject(dn, guid, category);
  } catch (const vorn::BadDataException& e) {
    check(malformedForDomain(dn));
    check(std::strncmp(e.what(), "Malformed DN", 12) == 0);
    return guid;
  }
  check(!malformedForDomain(dn));
  check(o.getString(VORN_NONEXIST, "") == "TRUE");
  check(o.isNegative());

  // The caller's GUID is kept; an all-zero one is replaced and handed back.
  check(!isZero(guid));
  if (!isZero(given)) check(guid == given);
  check(o.guid() == guid);

  const std::string objectDN = o.getString(AD_DN, "");
  if (!dn.empty() && vorn::DN::hasDomainComponent(dn))
    check(objectDN == vorn::DN::stripExtendedDN(dn));
  else
    check(objectDN == VORN_CN_NONEXIST + ",CN=" + category + "," + suffix);

  const std::string head = "CN=" + category + "," + AD_CATEGORY_SCHEMA + ",";
  const std::string objectCategory = o.getString(AD_OBJECT_CATEGORY, "");
  check(objectCategory.compare(0, head.size(), head) == 0);
  check(objectCategory.substr(head.size()) == vorn::DN::DNToDomain(objectDN));

  check(o.getUInt(VORN_ATTRIBUTE_HASH, 0) ==
        vorn::ADObjectHelper::attributeListId(vorn::ObjectHelper::getAttributesForCategory(category)));
  if (!server.empty()) check(o.getString(AD_SERVER, "") == server);

  // Acquired at its making.
  check(o.getAcquired() >= before && o.getAcquired() <= ::time(nullptr));
  return guid;
}

void checkMarkerKey(VARedarBinding& binding, const std::string& prefix, const std::string& filter,
                    const std::string& base, int scope, int number) {
  const std::string key = binding.searchMarkerKey(filter, base, scope, number);
  check(key == prefix + ":" + base + ":" + filter + ":" + scopeLetter(scope) + ":" + std::to_string(number));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bindings& b = bindings();
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  const std::string dn = fuzz_support::takeText(p, end);
  const std::string category = fuzz_support::takeText(p, end);
  const std::string filter = fuzz_support::takeText(p, end);
  const int scope = takeInt(p, end);
  const int number = takeInt(p, end);
  unsigned char bytes[vorn::Guid::SIZE];
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(i + 1);
  for (size_t i = 0; i < sizeof bytes && p < end; ++i, ++p) bytes[i] = *p;
  const vorn::Guid given(bytes);

  const std::string dcSuffix = vorn::DN::domainToDN(b.dcDomain);
  const vorn::Guid first = checkNegative(*b.dc, dn, vorn::Guid(), category, dcSuffix, b.dcServer);
  checkNegative(*b.dc, dn, given, category, dcSuffix, b.dcServer);
  const vorn::Guid second = checkNegative(*b.gc, dn, vorn::Guid(), category, "DC=$", b.gcServer);
  checkNegative(*b.gc, dn, given, category, "DC=$", b.gcServer);
  // Two random GUIDs never meet (both were made unless the DN was refused).
  if (!malformedForDomain(dn)) check(first != second);

  checkMarkerKey(*b.dc, b.dcDomain, filter, dn, scope, number);
  checkMarkerKey(*b.gc, "$", filter, dn, scope, number);

  const std::string logKey = VARedarBinding::pagedSearchLogKey(dn, filter, scope, number);
  check(logKey == dn + ":" + filter + ":" + scopeLetter(scope) + ":" + std::to_string(number));
  return 0;
}
