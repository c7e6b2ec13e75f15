// A test directory for the caching binding and the enumeration sessions: a
// stand-in agent (agent()) joined to a domain, the two object caches (DC
// and GC) over real Berkeley DB files in /var/morvex, caching bindings made
// on first use per upper-cased domain key ("$" the global catalog) with the
// machine credential cache the test names, and the flags and counters the
// caching layers read and bump through the agent. Put the agent in a test's
// environment with install(env); it leaves the agent place when the
// directory goes.
#ifndef TESTS_SUPPORT_AGENT_TESTING_H_
#define TESTS_SUPPORT_AGENT_TESTING_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/strutil.h"
#include "support/env_testing.h"
#include "support/standin_agent.h"

namespace agent_testing {

class TestDirectory {
 public:
  // joinedDomain upper case ("SAMDOM.TEST"); machineCache the credential
  // cache of the bindings ("FILE:..."); server the DC every binding is
  // pointed at ("" lets the locator choose). The caches are
  // "/var/morvex/dc.cache" and "/var/morvex/gc.cache", opened now.
  TestDirectory(const std::string& joinedDomain, const std::string& machineCache, const std::string& server,
                bool withContext = true)
      : m_joined(joinedDomain), m_machineCache(machineCache), m_server(server) {
    if (withContext) m_context.reset(new KerberosContext());
    m_dc.reset(new VornCache(new vorn::DBStore(), "/var/morvex/dc.cache", vorn::ADObjectHelper::getInstance()));
    m_dc->open("/var/morvex/dc.cache", VornCache::OpenOrCreate);
    m_gc.reset(new VornCache(new vorn::DBStore(), "/var/morvex/gc.cache", vorn::GCObjectHelper::getInstance()));
    m_gc->open("/var/morvex/gc.cache", VornCache::OpenOrCreate);
    answer();
  }
  ~TestDirectory() {
    m_agent.uninstall();
    m_bindings.clear();
  }
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  // The agent, and putting it in env's agent place.
  standin_agent::StandInAgent& agent() { return m_agent; }
  void install(env_testing::TestEnv& env) { m_agent.install(env); }

  // The caching binding of a domain, made on first use (the agent's
  // getBinding unless the test answers that itself).
  VARedarBinding* getBinding(const std::string& domain) {
    const std::string key = vorn::toUpper(domain);
    auto it = m_bindings.find(key);
    if (it != m_bindings.end()) return it->second.get();
    VARedarBinding* b = new VARedarBinding(&m_agent, m_machineCache, key, "", m_server);
    m_bindings[key].reset(b);
    return b;
  }

  // ---- what the test sets and reads
  bool connected = true;           // isConnected
  bool machineCredentials = true;  // hasMachineCredentials
  bool shuttingDown = false;       // isShuttingDown
  int postStarts = 0;              // postStart calls
  int reacquireTGT = 0;            // setReacquireTGT calls (each answers true)
  std::vector<std::string> initCreds;  // getInitCreds: "110" for checkStale, second, force
  std::vector<std::string> finds;      // DNs asked of find
  std::vector<std::string> notFound;   // DNs find reports as gone

  // The getInitCreds answer: the call recorded in initCreds.
  void recordInitCreds(bool checkStale, bool second, bool force) {
    initCreds.push_back(std::string(checkStale ? "1" : "0") + (second ? "1" : "0") + (force ? "1" : "0"));
  }

  VornCache& dcCache() { return *m_dc; }
  VornCache& gcCache() { return *m_gc; }
  // Empties both object caches and the marker index (a case's fresh
  // start).
  void emptyCaches() {
    m_dc->flush(true);
    m_gc->flush(true);
    vorn::MarkerObjectHelper::getInstance()->clearAllIndexes();
  }
  // Drops the bindings made so far (the next getBinding makes new ones).
  void dropBindings() { m_bindings.clear(); }

 private:
  // The agent's answers: the joined domain, the bindings above, the two
  // caches, the context, the flags and counters; the object of a DN
  // through the joined domain's caching binding with the caller's flags
  // (objects listed in notFound throw vorn::NotFoundException).
  void answer() {
    m_agent.onGetJoinedDomain([this] { return m_joined; });
    m_agent.onGetBinding([this](const std::string& domain) { return getBinding(domain); });
    m_agent.onGetDCCache([this] { return m_dc.get(); });
    m_agent.onGetGCCache([this] { return m_gc.get(); });
    m_agent.onGetKerberosContext([this] { return m_context.get(); });
    m_agent.onIsConnected([this] { return connected; });
    m_agent.onHasMachineCredentials([this] { return machineCredentials; });
    m_agent.onIsShuttingDown([this] { return shuttingDown; });
    m_agent.onPostStart([this] { ++postStarts; });
    m_agent.onGetInitCreds(
        [this](bool checkStale, bool second, bool force) { recordInitCreds(checkStale, second, force); });
    m_agent.onSetReacquireTGT([this] {
      ++reacquireTGT;
      return true;
    });
    m_agent.onFindByDn([this](const std::string& dn, const char** attributes, int* cacheOps) {
      finds.push_back(dn);
      for (const std::string& gone : notFound)
        if (vorn::toUpper(gone) == vorn::toUpper(dn))
          VORN_THROW(vorn::NotFoundException, 1, "No such object %s", dn.c_str());
      return getBinding(m_joined)->fetch(dn, attributes, "(objectclass=*)", cacheOps, false);
    });
  }

  standin_agent::StandInAgent m_agent;
  std::string m_joined;
  std::string m_machineCache;
  std::string m_server;
  std::unique_ptr<KerberosContext> m_context;
  std::unique_ptr<VornCache> m_dc;
  std::unique_ptr<VornCache> m_gc;
  std::map<std::string, std::unique_ptr<VARedarBinding>> m_bindings;
};

}  // namespace agent_testing

#endif  // TESTS_SUPPORT_AGENT_TESTING_H_
