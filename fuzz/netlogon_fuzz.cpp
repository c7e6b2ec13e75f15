// Feeds arbitrary bytes to the LDAP-ping answer decoder (as the value of the
// "netlogon" attribute, for both requested-version words) and to the reader
// of connectionless reply datagrams. Malformed input may only be refused
// with an exception of the exception tree; a pointer chain must end.
#include <cstdint>
#include <string>
#include <vector>

#include "juvo/base/include/netlogonsearch.h"
#include "juvo/base/include/siteinfo.h"
#include "juvo/util/include/error_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (uint32_t requested : {0x16000000u, 0x18000000u}) {
    vorn::LdapPingResponse answer;
    answer.requestedVersion = requested;
    try {
      vorn::ADObject object("");
      object["netlogon"].addVal(bytes, false, false);
      vorn::SiteInfo::decodeNetLogon(object, answer);
    } catch (const VORNException&) {
    }
  }
  try {
    std::vector<vorn::ADObject> objects;
    vorn::decodeNetlogonReply(bytes, 1, objects);
  } catch (const VORNException&) {
  }
  return 0;
}
