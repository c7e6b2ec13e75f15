// The set-up that the directory agent's tests share: the settings files in
// the private /var/morvex, the log-line helpers, a private Kerberos
// configuration for the tests without a DC, and for the programs with a
// Samba AD DC of their own (samba_dc_testing::OwnDcEnvironment) the computer
// account pc1 with its host SPN and keytab made once per program, the kinit
// of the machine cache, values read from the DC's database, and the fixture
// AgentSambaTest: private mounts, the DC's DNS and Kerberos configuration,
// the settings of the joined host, the test configuration and an agent with
// the machine identity over emptied object caches.
//
// Each program keeps its own DC: it registers the environment at namespace
// scope and hands it to the fixture, with its own log levels and keys,
//
//   samba_dc_testing::OwnDcEnvironment* const g_env = samba_dc_testing::OwnDcEnvironment::add(
//       "SAMBA_DC_BASE=/tmp/juvo-x SAMBA_DC_MODEL=single");
//   class AgentX : public agent_samba_testing::AgentSambaTest {
//    protected:
//     AgentX() : AgentSambaTest(g_env, "log.base.adagent: DEBUG\n") {}
//   };
#ifndef TESTS_SUPPORT_AGENT_SAMBA_TESTING_H_
#define TESTS_SUPPORT_AGENT_SAMBA_TESTING_H_

#include <stdlib.h>
#include <unistd.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/constants.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/dnswrap.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/thread.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/object_helper_testing.h"
#include "support/samba_dc_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace agent_samba_testing {

const char* const AGENT_LOGGER = "base.adagent";
const char* const MACHINE = "pc1$@SAMDOM.TEST";
const char* const FIRST_SITE = "Default-First-Site-Name";
const char* const DATA_DIR = "/var/morvex/";
// Where the agent writes the Kerberos configuration ("kelvard.krb5.conf.file"):
// a file of the private /etc/morvex, as a rename over a bound file fails.
const char* const KRB5_CONF = "/etc/morvex/krb5.conf";

// ---- settings files of /var/morvex

inline std::string settingPath(const std::string& name) { return DATA_DIR + std::string("voru.") + name; }
// The text of a setting file (trimmed of its line end); empty when missing.
inline std::string settingFile(const std::string& name) {
  std::string text = vorn_test::readFile(settingPath(name));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}
inline bool settingExists(const std::string& name) { return ::access(settingPath(name).c_str(), F_OK) == 0; }
// Writes a setting file; the process's settings cache forgets what it read.
inline void writeSetting(const std::string& name, const std::string& value) {
  vorn_test::writeFile(settingPath(name), value + "\n", 0644);
  vorn::clearSettingsCache();
}
inline void removeSetting(const std::string& name) {
  ::unlink(settingPath(name).c_str());
  vorn::clearSettingsCache();
}
// Every setting file of /var/morvex gone (the object caches stay).
inline void removeAllSettings() {
  vorn_test::runCommand(std::string("rm -f ") + DATA_DIR + "voru.*");
  vorn::clearSettingsCache();
}

// ---- log lines ("LEVEL message" of one logger)

inline std::vector<std::string> lines(const char* logger = AGENT_LOGGER) { return log_testing::loggerLines(logger); }
// The logger's lines from index mark on.
inline std::vector<std::string> linesFrom(size_t mark, const char* logger = AGENT_LOGGER) {
  std::vector<std::string> all = lines(logger);
  return mark < all.size() ? std::vector<std::string>(all.begin() + static_cast<long>(mark), all.end())
                           : std::vector<std::string>();
}
inline size_t count(const std::vector<std::string>& all, const std::string& line) {
  size_t n = 0;
  for (const std::string& l : all) n += l == line;
  return n;
}
inline size_t countStarting(const std::vector<std::string>& all, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& l : all) n += l.compare(0, prefix.size(), prefix) == 0;
  return n;
}
inline std::string joined(const std::vector<std::string>& all) { return log_testing::joined(all); }

// "key=value" lines into a map (a later line of a key wins).
inline std::map<std::string, std::string> keyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string::size_type eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// ---- without a DC

// The object caches over /var/morvex (emptied), kept in *dcCache and
// *gcCache, then the agent newAgent() makes, put in env with them; not
// started.
template <class NewAgent>
standin_agent::StandInAgent* installWithCaches(env_testing::TestEnv& env, NewAgent newAgent,
                                               std::unique_ptr<VornCache>* dcCache,
                                               std::unique_ptr<VornCache>* gcCache) {
  dcCache->reset(new VornCache(new vorn::DBStore(), "/var/morvex/dc.cache", vorn::ADObjectHelper::getInstance()));
  (*dcCache)->open("/var/morvex/dc.cache", VornCache::OpenOrCreate);
  (*dcCache)->flush(true);
  gcCache->reset(new VornCache(new vorn::DBStore(), "/var/morvex/gc.cache", vorn::GCObjectHelper::getInstance()));
  (*gcCache)->open("/var/morvex/gc.cache", VornCache::OpenOrCreate);
  (*gcCache)->flush(true);
  standin_agent::StandInAgent* agent = newAgent();
  env.put(AD_AGENT, agent);
  agent->setDCCache(dcCache->get());
  agent->setGCCache(gcCache->get());
  return agent;
}

// Private /etc/morvex, /var/log and /var/morvex, and /etc/krb5.conf bound
// over a file of dir holding krb5Text; false with the reason in *err.
inline bool privateMountsWithKrb5Conf(vorn_test::Mounts& mounts, const vorn_test::TempDir& dir,
                                      const std::string& krb5Text, std::string* err) {
  if (!vorn_test::privateMorvexDirs(mounts, err)) return false;
  const std::string conf = dir.file("krb5.conf");
  vorn_test::writeFile(conf, krb5Text);
  return mounts.bind(conf, "/etc/krb5.conf", err);
}

// A case with an agent that is built but not started (so every domain
// counts as known), joined to SAMDOM.TEST with the NTLM map
// "samdom.test:SAMDOM", in private mounts with a Kerberos configuration of
// that realm; configure() (re)loads the configuration with that map.
class UnstartedAgentTest : public ::testing::Test {
 protected:
  static constexpr const char* JOINED = "SAMDOM.TEST";

  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(privateMountsWithKrb5Conf(
        m_mounts, m_dir, "[libdefaults]\n default_realm = SAMDOM.TEST\n dns_lookup_kdc = false\n", &err))
        << err;
    configure("");
    m_agent.reset(new standin_agent::StandInAgent(false));
    m_env.put(AD_AGENT, m_agent.get());
    m_agent->setJoinedDomain(JOINED);
    m_agent->getNtlmDomainMap()->loadDomainsFile();
  }
  void TearDown() override {
    m_env.put(AD_AGENT, nullptr);
    m_agent.reset();
  }

  // The configuration: the NTLM map's pairs and keys (one "key: value" a
  // line), read again by every later call.
  static void configure(const std::string& keys) {
    log_testing::loadConfig(
        log_testing::fileConfig(std::string("log: TRACE\nkelvard.ntlm.domains: samdom.test:SAMDOM\n") + keys));
  }

  standin_agent::StandInAgent& agent() { return *m_agent; }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
  vorn_test::TempDir m_dir;
  std::unique_ptr<standin_agent::StandInAgent> m_agent;
};

// ---- the program's own DC

// A user helper whose user of a name is what the agent's principal lookup
// finds for it, read again from the directory with attributes (a
// null-terminated list that outlives the helper). Stands in env while it
// lives.
class PrincipalUserHelper : public vorn::UserObjectHelper {
 public:
  PrincipalUserHelper(env_testing::TestEnv& env, const char** attributes) : m_env(env), m_attributes(attributes) {
    // The object helpers' category table takes the user helper in place
    // when it is first read and keeps it for the process: read now, it
    // keeps the library's own, not this one that goes with its case.
    vorn::ObjectHelper::getCategory(std::string());
    env.put(vorn::USER_OBJECT_HELPER, this);
  }
  ~PrincipalUserHelper() override {
    if (vorn::USER_OBJECT_HELPER.get() == this) m_env.put(vorn::USER_OBJECT_HELPER, nullptr);
  }
  vorn::ADObject findUserByName(const std::string& name, int* cacheFlags, bool, bool unixOnly) override {
    ADAgent* agent = getADAgent(false, true);
    if (agent == nullptr) return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
    int flags = *cacheFlags;
    vorn::ADObject found = agent->findPrincipal(name, unixOnly, &flags);
    if (found.isNull()) return found;
    int fromDirectory = vorn::CACHE_OPS_0;
    return agent->find(found.guid().toDN(), m_attributes, &fromDirectory);
  }

 private:
  env_testing::TestEnv& m_env;
  const char** const m_attributes;
};

// The keytab of pc1 in the DC's directory.
inline std::string keytabPath(const samba_dc_testing::SambaDc& dc) { return dc.file("pc1.keytab"); }

// Makes the computer account pc1 with its host SPN and exports its keys to
// keytabPath(); "" when done, else the reason.
inline std::string makeMachineAccount(const samba_dc_testing::SambaDc& dc) {
  if (dc.tool("samba-tool computer add pc1 --prepare-oldjoin") != 0)
    return "samba-tool computer add failed: " + vorn_test::readFile(dc.file("tool.log"));
  // computer add may have given the account the SPN already.
  dc.tool("samba-tool spn add host/pc1.samdom.test 'pc1$'");
  const std::string spns = vorn_test::commandOutput("samba-tool spn list 'pc1$' -H " + dc.value("SAMBA_DC_DIR") +
                                                    "/dc/private/sam.ldb -s " + dc.value("SAMBA_DC_SMB_CONF") +
                                                    " 2>&1");
  // exportkeytab reads the database through the DC's configuration (no -H).
  const std::string keytab = keytabPath(dc);
  const std::string out = vorn_test::commandOutput("rm -f " + keytab + "; samba-tool domain exportkeytab " + keytab +
                                                   " --principal='pc1$' -s " + dc.value("SAMBA_DC_SMB_CONF") +
                                                   " 2>&1; klist -k " + keytab + " 2>&1");
  if (spns.find("host/pc1.samdom.test") == std::string::npos && spns.find("HOST/pc1.samdom.test") == std::string::npos)
    return "pc1$ has no host SPN: " + spns;
  if (out.find(MACHINE) == std::string::npos) return "the keytab holds no key of pc1$: " + out;
  return std::string();
}

// Adds the users with that password; "" when done, else the first failure.
inline std::string addUsers(const samba_dc_testing::SambaDc& dc, std::initializer_list<const char*> users,
                            const std::string& password) {
  for (const char* user : users) {
    if (dc.tool(std::string("samba-tool user add ") + user + " '" + password + "'") != 0)
      return std::string("samba-tool user add ") + user + " failed: " + vorn_test::readFile(dc.file("tool.log"));
  }
  return std::string();
}

// Adds the computer account name with the user principal name upn; "" when
// done, else the reason.
inline std::string addComputerWithUpn(const samba_dc_testing::SambaDc& dc, const std::string& name,
                                      const std::string& upn) {
  if (dc.tool("samba-tool computer add " + name) != 0)
    return "samba-tool computer add " + name + " failed: " + vorn_test::readFile(dc.file("tool.log"));
  if (dc.setBinaryAttribute("CN=" + name + ",CN=Computers,DC=samdom,DC=test", "userPrincipalName",
                            "b'" + upn + "'") != 0)
    return "userPrincipalName of " + name + ": " + vorn_test::readFile(dc.file("tool.log"));
  return std::string();
}

// The salt getSalt gives principal: with "kelvard.force.salt.lookup" off,
// the agent's calculation. "" when it gives none.
inline std::string saltOf(const std::string& principal) {
  KerberosContext context;
  KrbPrincipalPtr parsed(nullptr, KrbPrincipalDeleter{context.context});
  if (krb5_parse_name(context.context, principal.c_str(), vorn::outPtr(parsed)) != 0) return "(no principal)";
  KerberosData salt;
  getSalt(context.context, parsed.get(), salt);
  return salt.data.length != 0 ? salt.toString() : std::string();
}

// A principal and the salt ("": none) that saltOf must give it.
struct SaltRow {
  const char* principal;
  const char* salt;
};

// Expects saltOf of each row's principal to be its salt; a mismatch shows
// the salt calculation's log lines of that principal.
inline void expectSalts(std::initializer_list<SaltRow> rows) {
  for (const SaltRow& row : rows) {
    const size_t from = lines("base.aduser").size();
    EXPECT_EQ(row.salt, saltOf(row.principal)) << row.principal << "\n" << joined(linesFrom(from, "base.aduser"));
  }
}

// The "name=value" lines a Python program prints over the DC's database.
inline std::map<std::string, std::string> directoryValues(const samba_dc_testing::SambaDc& dc,
                                                          const std::string& body, const std::string& args = "",
                                                          int* rc = nullptr) {
  return keyValues(dc.python(body, args, rc));
}
inline std::string directoryValue(const samba_dc_testing::SambaDc& dc, const std::string& body,
                                  const std::string& name) {
  return directoryValues(dc, body)[name];
}
// The objectGUID (32 hex digits in storage order) of the account with that
// sAMAccountName, read from the DC's database.
inline std::string objectGuidOf(const samba_dc_testing::SambaDc& dc, const std::string& account) {
  return directoryValue(dc,
                        "res = db.search(base=db.domain_dn(), scope=ldb.SCOPE_SUBTREE, "
                        "expression='(sAMAccountName=" +
                            account +
                            ")', attrs=['objectGUID'])\n"
                            "print('guid=' + bytes(res[0]['objectGUID'][0]).hex())\n",
                        "guid");
}

// The DNS of samdom.test while its DC is down: the DC's service records
// (LDAP, GC and Kerberos, of the domain, its _msdcs zone and the first
// site) and dc1's address, served by dns and named in a private
// resolv.conf; the process's resolver reads it anew. False with the reason
// in *why.
inline bool serveDcRecords(dns_testing::Dnsmasq& dns, std::string* why) {
  const char* const dc1 = "dc1.samdom.test";
  for (const char* service : {"_ldap._tcp.samdom.test", "_ldap._tcp.dc._msdcs.samdom.test",
                              "_ldap._tcp.Default-First-Site-Name._sites.samdom.test",
                              "_ldap._tcp.Default-First-Site-Name._sites.dc._msdcs.samdom.test"})
    dns.srvHost(service, dc1, 389);
  for (const char* service : {"_gc._tcp.samdom.test", "_ldap._tcp.gc._msdcs.samdom.test",
                              "_gc._tcp.Default-First-Site-Name._sites.samdom.test"})
    dns.srvHost(service, dc1, 3268);
  for (const char* service : {"_kerberos._tcp.samdom.test", "_kerberos._udp.samdom.test",
                              "_kerberos._tcp.dc._msdcs.samdom.test"})
    dns.srvHost(service, dc1, 88);
  dns.hostRecord(dc1, "127.0.0.2");
  if (!dns.start(why)) return false;
  if (!dns_testing::bindResolvConf(dns_testing::resolvConf({dns.address()}), why)) return false;
  ResetDnsServers();
  return true;
}

// The command line of a kinit -k of pc1$ into the cache file, with the DC's
// Kerberos configuration.
inline std::string kinitMachineCommand(const samba_dc_testing::SambaDc& dc, const std::string& cacheFile) {
  return "KRB5_CONFIG=" + dc.value("KRB5_CONFIG") + " KRB5CCNAME=FILE:" + cacheFile + " kinit -k -t " +
         keytabPath(dc) + " '" + MACHINE + "'";
}

// A case of a program with a Samba DC of its own: the agent joined as pc1.
// SetUp makes the private mounts (/etc/morvex, /var/log, /var/morvex), puts
// the DC's DNS into a private resolv.conf and its Kerberos configuration over
// /etc/krb5.conf and into KRB5_CONF, makes pc1 and then prepareDirectory()
// once per program, writes the settings of the joined host (domain, prew2k
// name, site), loads config("") and gets the machine's TGT into
// m_machineCache. A skip or failure of SetUp shows in IsSkipped() and
// HasFatalFailure() for a program's SetUp that goes on.
class AgentSambaTest : public ::testing::Test {
 protected:
  // env: the program's DC; programConfig: the program's lines of the test
  // configuration (log levels, keys), before the shared ones.
  AgentSambaTest(samba_dc_testing::OwnDcEnvironment* env, const std::string& programConfig)
      : m_env(env), m_programConfig(programConfig), m_noZones(new object_helper_testing::StandInZones(m_testEnv)) {}
  // For a program whose joinedDc() starts the DC of samdom.test itself.
  explicit AgentSambaTest(const std::string& programConfig)
      : m_env(nullptr),
        m_programConfig(programConfig),
        m_noZones(new object_helper_testing::StandInZones(m_testEnv)) {}
  // The host joined no zone: the process's hierarchy has no level while the
  // case lives (a program's own hierarchy, made after this, takes its place).
  // A program that works with the library's own hierarchy drops it.
  void useLibraryZones() { m_noZones.reset(); }

  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    m_dc = joinedDc(&err);
    if (HasFatalFailure()) return;
    if (m_dc == nullptr) GTEST_SKIP() << err;
    Thread::setThreadsActive(true);
    ASSERT_TRUE(vorn_test::privateMorvexDirs(m_mounts, &err)) << err;
    samba_dc_testing::SambaDc& dc = *m_dc;
    ASSERT_TRUE(samba_dc_testing::useOwnDc(dc, &err)) << err;
    ResetDnsServers();  // the resolver reads the new resolv.conf
    m_krb5Text = vorn_test::readFile(dc.value("KRB5_CONFIG"));
    ASSERT_NE("", m_krb5Text);
    ASSERT_TRUE(dns_testing::bindFileOver("/etc/krb5.conf", m_krb5Text, &err)) << err;
    vorn_test::writeFile(KRB5_CONF, m_krb5Text, 0644);
    ASSERT_TRUE(prepareOnce(&err)) << err;

    removeAllSettings();
    writeSetting("domain", "samdom.test");
    writeSetting("prew2k.host", "pc1");
    writeSetting("site", FIRST_SITE);
    NetworkState::flush();
    config("");

    m_machineCache = m_dir.file("machine.cc");
    ASSERT_TRUE(kinitMachine()) << "kinit -k of pc1$ failed: "
                                << vorn_test::commandOutput(kinitMachineCommand(dc, m_machineCache) + " 2>&1");
  }
  void TearDown() override {
    dropAgent();
    ::unsetenv("KRB5_CONFIG");
    Thread::setThreadsActive(false);
  }

  // What the program makes in the directory once, after pc1; "" when done,
  // else the reason (which fails every case).
  virtual std::string prepareDirectory() { return std::string(); }

  // The DC the agent joins as pc1, the program's own; null with the reason
  // of the skip when it cannot be had.
  virtual samba_dc_testing::SambaDc* joinedDc(std::string* reason) {
    if (m_env != nullptr && m_env->ok()) return &m_env->dc();
    *reason = m_env != nullptr ? m_env->reason() : "no DC";
    return nullptr;
  }

  samba_dc_testing::SambaDc& dc() { return *m_dc; }

  // The test configuration: the program's lines, the machine's keytab and
  // cache, the private Kerberos configuration file, then extra.
  void config(const std::string& extra) {
    log_testing::loadConfig(log_testing::fileConfig(
        m_programConfig + "kelvard.sntp.enabled: false\nkelvard.krb5.keytab: " + keytabPath(dc()) +
        "\nkelvard.krb5.ccache.file: " + m_dir.file("machine.cc") + "\nkelvard.krb5.conf.file: " + KRB5_CONF + "\n" +
        extra));
    ConfigureDestination(true);
    vorn::gNoCacheMode.reset();
  }
  // The machine's TGT from its keytab into the machine cache.
  bool kinitMachine() {
    return vorn_test::runCommand(kinitMachineCommand(dc(), m_machineCache) + " >/dev/null 2>&1") == 0;
  }

  // The agent makeAgent makes: a real agent with the machine identity, its
  // state reached through the stand-in's setters; a program may set its
  // answers.
  virtual standin_agent::StandInAgent* newAgent() { return new standin_agent::StandInAgent(true); }
  // A new agent (newAgent), put in m_testEnv, its object caches over
  // /var/morvex (emptied); not started.
  standin_agent::StandInAgent& makeAgent() {
    dropAgent();
    m_agent = installWithCaches(m_testEnv, [this] { return newAgent(); }, &m_dcCache, &m_gcCache);
    return *m_agent;
  }
  // makeAgent and start; the start's exception fails the case.
  standin_agent::StandInAgent& startAgent() {
    standin_agent::StandInAgent& agent = makeAgent();
    EXPECT_NO_THROW(agent.start());
    return agent;
  }
  void dropAgent() {
    if (m_agent != nullptr) {
      m_testEnv.put(AD_AGENT, nullptr);
      delete m_agent;
      m_agent = nullptr;
    }
    m_dcCache.reset();
    m_gcCache.reset();
  }

  // First: it outlives every stand-in of the test (the library's hierarchy
  // stands in it unless the program uses its own).
  env_testing::TestEnv m_testEnv;
  vorn_test::Mounts m_mounts;
  vorn_test::TempDir m_dir;
  std::string m_krb5Text;
  std::string m_machineCache;
  standin_agent::StandInAgent* m_agent = nullptr;
  std::unique_ptr<VornCache> m_dcCache;
  std::unique_ptr<VornCache> m_gcCache;

 private:
  // pc1 and then prepareDirectory(), once per program (the DC keeps them
  // across its restarts); the first outcome stands for every later case.
  bool prepareOnce(std::string* why) {
    static bool done = false;
    static std::string failure;
    if (!done) {
      done = true;
      failure = makeMachineAccount(dc());
      if (failure.empty()) failure = prepareDirectory();
    }
    *why = failure;
    return failure.empty();
  }

  samba_dc_testing::OwnDcEnvironment* const m_env;
  samba_dc_testing::SambaDc* m_dc = nullptr;
  const std::string m_programConfig;
  std::unique_ptr<object_helper_testing::StandInZones> m_noZones;
};

}  // namespace agent_samba_testing

#endif  // TESTS_SUPPORT_AGENT_SAMBA_TESTING_H_
