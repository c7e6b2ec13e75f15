// The agent of the fuzz targets that drive its user update: a stand-in
// agent (no context, no caches) and a user object in memory.
#ifndef FUZZ_AGENT_FUZZ_SUPPORT_H_
#define FUZZ_AGENT_FUZZ_SUPPORT_H_

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/netstate.h"
#include "tests/support/standin_agent.h"

namespace agent_fuzz_support {

// The process's stand-in agent, made on first use; the calling thread
// skips the system-rights step, which needs a zone.
inline standin_agent::StandInAgent& agent() {
  static standin_agent::StandInAgent* instance = new standin_agent::StandInAgent();
  vorn::ThreadState::instance()->samShortCircuit = 1;
  return *instance;
}

// A user of the joined domain with its DN only.
inline vorn::ADObject user() {
  vorn::ADObject object("CN=fuzz,CN=Users,DC=samdom,DC=test");
  object[AD_DN] = "CN=fuzz,CN=Users,DC=samdom,DC=test";
  return object;
}

}  // namespace agent_fuzz_support

#endif  // FUZZ_AGENT_FUZZ_SUPPORT_H_
