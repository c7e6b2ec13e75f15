// The name classifier over arbitrary account names, with the agent's name
// splits: an agent built but not started, joined to SAMDOM.TEST, with the
// NTLM map "samdom.test:SAMDOM" and the UPN suffix blocked.test and the NTLM
// domain BLOCKED refused. Every name gives at least one form or a recorded
// refusal, no exception leaves the classifier, parseName and crackName,
// and a refusal is never longer than a formatted message.
//
// Input: the whole input is the name (NUL bytes included).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/names.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/properties.h"
#include "tests/support/standin_agent.h"

namespace {

const char* const JOINED = "SAMDOM.TEST";

void require(bool ok) {
  if (!ok) std::abort();
}

// A real agent built without the machine identity (the stand-in over
// ADAgent (false), for its setters), the process's agent for its life.
ADAgent* agent() {
  static standin_agent::StandInAgent* made = [] {
    vorn::Properties* props = vorn::Props();
    props->setProperty("kelvard.ntlm.domains", "samdom.test:SAMDOM");
    props->setProperty(vorn::PN::UPN_BLOCK, "blocked.test");
    props->setProperty(vorn::PN::NTLM_BLOCK, "BLOCKED");
    standin_agent::StandInAgent* a = new standin_agent::StandInAgent(false);
    // The environment it stands in lives as long as the process.
    a->install(*new env_testing::TestEnv());
    a->setJoinedDomain(JOINED);
    a->getNtlmDomainMap()->loadDomainsFile();
    return a;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  ADAgent* a = agent();

  vorn::ADNames names(a, name);
  std::string reason;
  const bool blocked = names.getBlockedReason(reason);
  require(!names.forms.empty() || blocked);
  require(reason.size() <= vorn::MAX_MESSAGE_LENGTH);
  for (const vorn::ADNameFormPtr& form : names.forms) {
    require(form != nullptr);
    require(form->blockedReason.size() <= vorn::MAX_MESSAGE_LENGTH);
    require(vorn::ADNames::typeName(form->type) != "<Not Implemented>");
  }
  // Forms of the same object list in order of creation: the first of a type
  // is what find gives.
  if (!names.forms.empty()) require(*names.find(names.forms[0]->type) == names.forms[0]);
  names.toString();

  std::string user = name, domain;
  a->parseName(user, domain);
  std::string cracked, crackedDomain;
  a->crackName(name, cracked, crackedDomain);
  require(!crackedDomain.empty());
  return 0;
}
