// The NTLM logon's update of a user from arbitrary NETLOGON validation
// information: bytes that do not decode leave the user as it was, never a
// read outside the input; the update is made in memory only (no cache).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/agent_fuzz_support.h"
#include "juvo/base/include/adagent.h"
#include "juvo/util/include/error_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  standin_agent::StandInAgent& agent = agent_fuzz_support::agent();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vorn::ADObject user = agent_fuzz_support::user();
  int ops = 5;
  try {
    agent.updateUserFromValidationInfo(user, bytes, &ops);
  } catch (const VORNException&) {
    std::abort();  // the update swallows its own failures
  }
  return 0;
}
