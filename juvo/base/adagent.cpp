#include "juvo/base/include/adagent.h"

namespace {

// Set once by the agent's start-up before other threads run; read without a
// lock afterwards.
ADAgent* g_agent = nullptr;
vorn::ADAgentQueries* g_queries = nullptr;

}  // namespace

namespace vorn {

void registerADAgent(ADAgent* agent, ADAgentQueries* queries) {
  g_agent = agent;
  g_queries = agent ? queries : nullptr;
}

ADAgentQueries* agentQueries() { return g_agent ? g_queries : nullptr; }

}  // namespace vorn

ADAgent* getADAgent(bool /*create*/, bool /*machineIdentity*/) { return g_agent; }
