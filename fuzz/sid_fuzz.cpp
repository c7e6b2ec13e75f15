// SID parsing over arbitrary text and bytes: the text constructor never
// throws, the direct parsers throw only BaseException, and every SID they
// produce keeps its size invariant and survives the round trips through its
// text forms.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/util/include/error_util.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void check(const vorn::SID& sid) {
  if (sid.isEmpty()) {
    require(sid.toString() == "<NULL>");
    return;
  }
  const uint8_t* b = sid.getBytes();
  const uint8_t count = sid.getSubAuthorityCount();
  require(sid.size() == 8u + 4u * count);
  for (size_t i = 0; i <= count; ++i) sid.getSubAuthority(i);
  sid.getRid();
  sid.isWellKnown();
  sid.isDomain();
  vorn::SID domain = sid.domainSID();
  if (!domain.isEmpty()) require(domain.size() + 4 == sid.size());

  require(vorn::SID(sid.toEscapedString()) == sid);
  if (!vorn::isPrintable(sid.bytes())) {
    vorn::SID fromDN;
    fromDN.fromDN(sid.toDN());
    require(fromDN == sid);
  }
  // The "S-" text carries neither authority bytes 2-6 nor a count of 0 or
  // more than 15, and takes only revisions 1 and 99.
  bool plain = count >= 1 && count <= 15 && (b[0] == 1 || b[0] == 99);
  for (int i = 2; i < 7; ++i) plain = plain && b[i] == 0;
  if (plain) require(vorn::SID(sid.toString()) == sid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  check(vorn::SID(text));

  void (vorn::SID::*parsers[])(const std::string&) = {
      &vorn::SID::fromMSString, &vorn::SID::fromDN, &vorn::SID::fromEscapedString,
      &vorn::SID::fromB64String};
  for (auto parse : parsers) {
    vorn::SID sid;
    try {
      (sid.*parse)(text);
    } catch (const BaseException& e) {
      require(e.rc() == 1004);
    }
    check(sid);
  }

  vorn::SID bin;
  if (bin.fromBinary(data, size)) {
    require(bin.size() <= size);
    check(bin);
  } else {
    require(bin.isEmpty());
  }
  return 0;
}
