// The agents of the auto-zone tests. Domains gives a stand-in agent a
// domain information list the test fills (addDomain: "cn", the domain SID,
// "trustDirection"), an NTLM domain map and a domain-controller binding
// whose disconnected mode the test sets. UnitAgent is a stand-in agent with
// those domains (no bindings, no caches: the unit tests); AutoZoneAgent the
// agent of an agent_testing::TestDirectory with them (a caching binding per
// upper-cased domain, "$" the global catalog on 3268, real object caches:
// the DC tests).
//
//   auto_zone_testing::AutoZoneAgent agent("SAMDOM.TEST", "FILE:" + cache, "dc1.samdom.test");
//   agent.domains.addDomain("SAMDOM.TEST", domainSid, 3);
//   agent.useBindings();
//   agent.directory.install(env);
#ifndef TESTS_SUPPORT_AUTO_ZONE_TESTING_H_
#define TESTS_SUPPORT_AUTO_ZONE_TESTING_H_

#include <list>
#include <memory>
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/adobject.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/sid.h"
#include "support/agent_testing.h"
#include "support/standin_agent.h"

namespace auto_zone_testing {

class Domains {
 public:
  // Makes agent one of joined (upper case), started, with an empty domain
  // information list, this NTLM map, and the trust directions of the
  // list's entries (the caller's default for other domains).
  Domains(standin_agent::StandInAgent& agent, const std::string& joined)
      : m_agent(agent), m_ntlm(new vorn::NtlmDomainMap(vorn::GetLogger("base.adagent"))) {
    agent.setJoinedDomain(joined);
    agent.setStarted(true);
    agent.setDomainInfoList();
    agent.onGetNtlmDomainMap([this] { return m_ntlm.get(); });
    agent.onIsDCBindingConnected([this] { return m_agent.isStarted() && !dcDisconnected; });
    agent.onHasTrustDirection([this](const std::string& domain, bool def) {
      for (vorn::ADObject& entry : *m_agent.heldDomainInfoList())
        if (entry.getString("cn", "") == domain) return entry.getInt("trustDirection", 0) == 2;
      return def;
    });
  }
  Domains(const Domains&) = delete;
  Domains& operator=(const Domains&) = delete;

  // One entry of the domain information list; the joined domain's also
  // gives the agent its domain SID.
  void addDomain(const std::string& cn, const std::string& sid, int trustDirection) {
    vorn::ADObject entry;
    entry["cn"] = cn;
    entry.setSID(sid);
    entry["trustDirection"] = trustDirection;
    m_agent.addDomainInfo(entry);
    if (cn == m_agent.joinedDomainName()) m_agent.setDomainSid(vorn::SID(sid));
  }
  void clearDomains() { m_agent.setDomainInfoList(); }
  // The DNS domain's NTLM name, both ways.
  void addNtlmName(const std::string& domain, const std::string& ntlm) { m_ntlm->addMap(domain, ntlm); }

  // The domain-controller binding is in disconnected mode.
  bool dcDisconnected = false;

 private:
  standin_agent::StandInAgent& m_agent;
  std::unique_ptr<vorn::NtlmDomainMap> m_ntlm;
};

// A stand-in agent without domain information of its own but the domains.
struct UnitAgent {
  explicit UnitAgent(const std::string& joined) : domains(agent, joined) { agent.answerWithoutTrusts(); }
  standin_agent::StandInAgent agent;
  Domains domains;
};

// A test directory whose agent has the domains.
struct AutoZoneAgent {
  AutoZoneAgent(const std::string& domain, const std::string& machineCache, const std::string& server)
      : directory(domain, machineCache, server), domains(directory.agent(), domain) {}
  ~AutoZoneAgent() {
    directory.agent().setDCBinding(nullptr);
    directory.agent().setGCBinding(nullptr);
  }
  standin_agent::StandInAgent& agent() { return directory.agent(); }
  // Makes the joined domain's and the global catalog's bindings the agent's
  // dcBinding and gcBinding (made on first use, connected when first used).
  void useBindings() {
    agent().setDCBinding(agent().getBinding(agent().joinedDomainName()));
    agent().setGCBinding(agent().getBinding("$"));
  }
  agent_testing::TestDirectory directory;
  Domains domains;
};

}  // namespace auto_zone_testing

#endif  // TESTS_SUPPORT_AUTO_ZONE_TESTING_H_
