// The NTLM logon's update of a user from arbitrary NETLOGON validation
// information: bytes that do not decode leave the user as it was, never a
// read outside the input; the update is made in memory only (no cache).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/netstate.h"

namespace {

class FuzzAgent : public ADAgent {
 public:
  FuzzAgent() {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static FuzzAgent* agent = new FuzzAgent();
  // The system-rights step needs a zone: not part of what is read here.
  vorn::ThreadState::instance()->samShortCircuit = 1;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vorn::ADObject user("CN=fuzz,CN=Users,DC=samdom,DC=test");
  user[AD_DN] = "CN=fuzz,CN=Users,DC=samdom,DC=test";
  int ops = 5;
  try {
    agent->updateUserFromValidationInfo(user, bytes, &ops);
  } catch (const VORNException&) {
    std::abort();  // the update swallows its own failures
  }
  return 0;
}
