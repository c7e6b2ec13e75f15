// The PAC step of the agent over a decoded ticket with arbitrary
// authorization data: byte 0 is the number of elements (any, also past the
// ten that are looked at), then each element is a type byte (odd:
// AD-IF-RELEVANT, else the byte itself), a 16-bit little-endian length and
// its bytes. The PAC is applied to an object in memory (no cache), without
// asking a DC; a bad element is passed over, never read outside its bytes.
#include <krb5.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/agent_fuzz_support.h"
#include "juvo/base/include/adagent.h"
#include "juvo/util/include/error_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 16)) return 0;
  standin_agent::StandInAgent& agent = agent_fuzz_support::agent();
  const size_t count = data[0];
  size_t at = 1;
  std::vector<std::string> bytes;
  std::vector<krb5_authdata> elements;
  for (size_t i = 0; i < count && at + 3 <= size; ++i) {
    const int type = (data[at] & 1) != 0 ? 1 : data[at];
    const size_t length = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
    bytes.emplace_back(reinterpret_cast<const char*>(data + at + 3), length);
    krb5_authdata element;
    std::memset(&element, 0, sizeof element);
    element.ad_type = type;
    elements.push_back(element);
    at += 3 + length;
  }
  std::vector<krb5_authdata*> pointers;
  for (size_t i = 0; i < elements.size(); ++i) {
    // Each element's bytes live in a buffer of their own size.
    elements[i].length = static_cast<unsigned>(bytes[i].size());
    elements[i].contents = reinterpret_cast<krb5_octet*>(&bytes[i][0]);
    pointers.push_back(&elements[i]);
  }
  pointers.push_back(nullptr);
  krb5_enc_tkt_part part;
  std::memset(&part, 0, sizeof part);
  part.authorization_data = pointers.data();
  krb5_ticket ticket;
  std::memset(&ticket, 0, sizeof ticket);
  ticket.enc_part2 = &part;
  vorn::ScopedKrb5Ticket scoped;
  scoped.ticket = &ticket;

  vorn::ADObject user = agent_fuzz_support::user();
  vorn::PacUpdateOptions options;
  options.SkipValidation = true;
  options.updateGroups = true;
  options.PACTktExpTimeOp = vorn::PacUpdateOptions::OP_UPDATE;
  int ops = 5;
  try {
    agent.parsePACInfo(user, scoped, options, &ops);
  } catch (const VORNException&) {
    std::abort();  // only an enforced validation may fail, and none is asked for
  }
  return 0;
}
