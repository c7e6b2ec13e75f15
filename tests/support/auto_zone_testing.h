// The agents of the auto-zone tests. WithDomains<Base> adds to an agent
// stand-in a domain information list the test fills (addDomain: "cn", the
// domain SID, "trustDirection"), an NTLM domain map and a domain-controller
// binding whose disconnected mode the test sets. StandInAgent is that over
// netstate_testing::FakeAgent (no bindings, no caches: the unit tests);
// AutoZoneAgent over agent_testing::TestAgent (a caching binding per
// upper-cased domain, "$" the global catalog on 3268, real object caches:
// the DC tests).
//
//   auto_zone_testing::AutoZoneAgent agent("SAMDOM.TEST", "FILE:" + cache, "dc1.samdom.test");
//   agent.addDomain("SAMDOM.TEST", domainSid, 3);
//   agent.useBindings();
//   agent.install();
#ifndef TESTS_SUPPORT_AUTO_ZONE_TESTING_H_
#define TESTS_SUPPORT_AUTO_ZONE_TESTING_H_

#include <list>
#include <memory>
#include <string>
#include <utility>

#include <boost/make_shared.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/adobject.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/sid.h"
#include "support/agent_testing.h"
#include "support/netstate_testing.h"

namespace auto_zone_testing {

template <class Base>
class WithDomains : public Base {
 public:
  // joined: the agent's domain, upper case; the rest goes to Base.
  template <class... Args>
  explicit WithDomains(const std::string& joined, Args&&... args)
      : Base(std::forward<Args>(args)...), m_ntlm(new vorn::NtlmDomainMap(vorn::GetLogger("base.adagent"))) {
    this->joinedDomain = joined;
    this->started = true;
    this->domainInfoList = boost::make_shared<std::list<vorn::ADObject>>();
  }
  ~WithDomains() override { ADAgent::install(nullptr); }

  // One entry of the domain information list; the joined domain's also
  // gives the agent its domain SID.
  void addDomain(const std::string& cn, const std::string& sid, int trustDirection) {
    vorn::ADObject entry;
    entry["cn"] = cn;
    entry.setSID(sid);
    entry["trustDirection"] = trustDirection;
    vorn::Lock guard(this->domainInfoMutex);
    this->domainInfoList->push_back(entry);
    if (cn == this->joinedDomain) this->domainSid = vorn::SID(sid);
  }
  void clearDomains() {
    vorn::Lock guard(this->domainInfoMutex);
    this->domainInfoList = boost::make_shared<std::list<vorn::ADObject>>();
  }
  // The DNS domain's NTLM name, both ways.
  void addNtlmName(const std::string& domain, const std::string& ntlm) { m_ntlm->addMap(domain, ntlm); }
  void install() { ADAgent::install(this); }

  vorn::NtlmDomainMap* getNtlmDomainMap() override { return m_ntlm.get(); }
  bool isDCBindingConnected() override { return this->started && !dcDisconnected; }
  bool hasTrustDirection(const std::string& domain, bool def) override {
    vorn::Lock guard(this->domainInfoMutex);
    for (vorn::ADObject& entry : *this->domainInfoList)
      if (entry.getString("cn", "") == domain) return entry.getInt("trustDirection", 0) == 2;
    return def;
  }

  // The domain-controller binding is in disconnected mode.
  bool dcDisconnected = false;

 private:
  std::unique_ptr<vorn::NtlmDomainMap> m_ntlm;
};

typedef WithDomains<netstate_testing::FakeAgent> StandInAgent;

class AutoZoneAgent : public WithDomains<agent_testing::TestAgent> {
 public:
  AutoZoneAgent(const std::string& domain, const std::string& machineCache, const std::string& server)
      : WithDomains(domain, domain, machineCache, server) {}
  ~AutoZoneAgent() override {
    dcBinding = nullptr;
    gcBinding = nullptr;
  }
  // Makes the joined domain's and the global catalog's bindings the agent's
  // dcBinding and gcBinding (made on first use, connected when first used).
  void useBindings() {
    dcBinding = getBinding(joinedDomain);
    gcBinding = getBinding("$");
  }
};

}  // namespace auto_zone_testing

#endif  // TESTS_SUPPORT_AUTO_ZONE_TESTING_H_
