// The agent of the auto-zone tests: the caching bindings and object caches
// of agent_testing::TestAgent (a binding per upper-cased domain, "$" the
// global catalog on 3268), started, with a domain information list the test
// fills (addDomain: "cn", the domain SID, "trustDirection"), an NTLM domain
// map, and a domain-controller binding whose disconnected mode the test sets.
//
//   auto_zone_testing::AutoZoneAgent agent("SAMDOM.TEST", "FILE:" + cache, "dc1.samdom.test");
//   agent.addDomain("SAMDOM.TEST", domainSid, 3);
//   agent.install();
#ifndef TESTS_SUPPORT_AUTO_ZONE_TESTING_H_
#define TESTS_SUPPORT_AUTO_ZONE_TESTING_H_

#include <list>
#include <memory>
#include <string>

#include <boost/make_shared.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/adobject.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/sid.h"
#include "support/agent_testing.h"

namespace auto_zone_testing {

class AutoZoneAgent : public agent_testing::TestAgent {
 public:
  // domain upper case; the joined domain's SID is set by addDomain of it.
  AutoZoneAgent(const std::string& domain, const std::string& machineCache, const std::string& server,
                bool withContext = true)
      : TestAgent(domain, machineCache, server, withContext),
        m_ntlm(new vorn::NtlmDomainMap(vorn::GetLogger("base.adagent"))) {
    joinedDomain = domain;
    started = true;
    domainInfoList = boost::make_shared<std::list<vorn::ADObject>>();
  }
  ~AutoZoneAgent() override {
    ADAgent::install(nullptr);
    dcBinding = nullptr;
    gcBinding = nullptr;
  }

  // One entry of the domain information list; the joined domain's also
  // gives the agent its domain SID.
  void addDomain(const std::string& cn, const std::string& sid, int trustDirection) {
    vorn::ADObject entry;
    entry["cn"] = cn;
    entry.setSID(sid);
    entry["trustDirection"] = trustDirection;
    vorn::Lock guard(domainInfoMutex);
    domainInfoList->push_back(entry);
    if (cn == joinedDomain) domainSid = vorn::SID(sid);
  }
  void clearDomains() {
    vorn::Lock guard(domainInfoMutex);
    domainInfoList = boost::make_shared<std::list<vorn::ADObject>>();
  }
  // The DNS domain's NTLM name, both ways.
  void addNtlmName(const std::string& domain, const std::string& ntlm) { m_ntlm->addMap(domain, ntlm); }
  // Makes the joined domain's and the global catalog's bindings the agent's
  // dcBinding and gcBinding (made on first use, not connected yet).
  void useBindings() {
    dcBinding = getBinding(joinedDomain);
    gcBinding = getBinding("$");
  }

  vorn::NtlmDomainMap* getNtlmDomainMap() override { return m_ntlm.get(); }
  bool isDCBindingConnected() override { return started && !dcDisconnected; }
  bool hasTrustDirection(const std::string& domain, bool def) override {
    vorn::Lock guard(domainInfoMutex);
    for (vorn::ADObject& entry : *domainInfoList)
      if (entry.getString("cn", "") == domain) return entry.getInt("trustDirection", 0) == 2;
    return def;
  }

  // The domain-controller binding is in disconnected mode.
  bool dcDisconnected = false;

 private:
  std::unique_ptr<vorn::NtlmDomainMap> m_ntlm;
};

}  // namespace auto_zone_testing

#endif  // TESTS_SUPPORT_AUTO_ZONE_TESTING_H_
