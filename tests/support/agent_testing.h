// A test agent for the caching binding and the enumeration sessions: the
// joined domain, the two object caches (DC and GC) over real Berkeley DB
// files in /var/morvex, caching bindings made on first use per upper-cased
// domain key ("$" the global catalog) with the machine credential cache the
// test names, and the flags and counters the caching layers read and bump.
// Install it with install(); the destructor uninstalls it.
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

namespace agent_testing {

class TestAgent : public ADAgent {
 public:
  // joinedDomain upper case ("SAMDOM.TEST"); machineCache the credential
  // cache of the bindings ("FILE:..."); server the DC every binding is
  // pointed at ("" lets the locator choose). The caches are
  // "/var/morvex/dc.cache" and "/var/morvex/gc.cache", opened now.
  TestAgent(const std::string& joinedDomain, const std::string& machineCache, const std::string& server,
            bool withContext = true)
      : m_joined(joinedDomain), m_machineCache(machineCache), m_server(server) {
    if (withContext) m_context.reset(new KerberosContext());
    m_dc.reset(new VornCache(new vorn::DBStore(), "/var/morvex/dc.cache", vorn::ADObjectHelper::getInstance()));
    m_dc->open("/var/morvex/dc.cache", VornCache::OpenOrCreate);
    m_gc.reset(new VornCache(new vorn::DBStore(), "/var/morvex/gc.cache", vorn::GCObjectHelper::getInstance()));
    m_gc->open("/var/morvex/gc.cache", VornCache::OpenOrCreate);
  }
  ~TestAgent() override {
    ADAgent::install(nullptr);
    m_bindings.clear();
  }

  void install() { ADAgent::install(this); }

  // ---- the answers
  std::string getJoinedDomain() override { return m_joined; }
  VARedarBinding* getBinding(const std::string& domain) override {
    const std::string key = vorn::toUpper(domain);
    auto it = m_bindings.find(key);
    if (it != m_bindings.end()) return it->second.get();
    VARedarBinding* b = new VARedarBinding(this, m_machineCache, key, "", m_server);
    m_bindings[key].reset(b);
    return b;
  }
  VornCache* getDCCache() override { return m_dc.get(); }
  VornCache* getGCCache() override { return m_gc.get(); }
  KerberosContext* getKerberosContext() override { return m_context.get(); }
  bool isConnected() override { return connected; }
  bool hasMachineCredentials() override { return machineCredentials; }
  bool isShuttingDown() override { return shuttingDown; }
  void postStart() override { ++postStarts; }
  void getInitCreds(bool checkStale, bool second, bool force) override {
    initCreds.push_back(std::string(checkStale ? "1" : "0") + (second ? "1" : "0") + (force ? "1" : "0"));
  }
  bool setReacquireTGT() override {
    ++reacquireTGT;
    return true;
  }
  // The object of a DN through the joined domain's caching binding with the
  // caller's flags; objects listed in notFound throw vorn::NotFoundException.
  vorn::ADObject find(const std::string& dn, const char** attributes, int* cacheOps) override {
    finds.push_back(dn);
    for (const std::string& gone : notFound)
      if (vorn::toUpper(gone) == vorn::toUpper(dn)) VORN_THROW(vorn::NotFoundException, 1, "No such object %s", dn.c_str());
    return getBinding(m_joined)->fetch(dn, attributes, "(objectclass=*)", cacheOps, false);
  }
  using ADAgent::find;

  // ---- what the test sets and reads
  bool connected = true;
  bool machineCredentials = true;
  bool shuttingDown = false;
  int postStarts = 0;
  int reacquireTGT = 0;
  std::vector<std::string> initCreds;  // "110": checkStale, second, force
  std::vector<std::string> finds;      // DNs asked of find
  std::vector<std::string> notFound;   // DNs find reports as gone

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
