// The Samba AD DC of the benchmark programs and the host joined to it: the
// DC of tests/peers/samba-dc.sh started in the program's namespaces with a
// private run directory, its DNS and Kerberos configuration bound over the
// host's, the computer account pc1 with its keytab and ticket, the agent's
// settings and configuration; and the started agent with its two object
// caches. Failures once the DC runs are thrown (std::runtime_error), so that
// the agent goes and the DC is stopped on the way out.
#ifndef BENCH_BENCH_SAMBA_H_
#define BENCH_BENCH_SAMBA_H_

#include <ldap.h>
#include <sasl/sasl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/samreader.h"
#include "juvo/base/include/sfuschema.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/dnswrap.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "tests/support/env_testing.h"
#include "tests/support/peer_env.h"
#include "tests/support/sfu_zone_testing.h"
#include "tests/support/standin_agent.h"

namespace bench_samba {

using bench_netns::run;

const char* const DOMAIN = "samdom.test";
const char* const MACHINE = "pc1$@SAMDOM.TEST";
const char* const FIRST_SITE = "Default-First-Site-Name";
const char* const KRB5_CONF = "/etc/morvex/krb5.conf";

[[noreturn]] inline void fail(const std::string& what) { throw std::runtime_error(what); }

// Seconds since a point of the steady clock.
inline double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A count of the rounds: one number when all rounds had as many, else the
// lowest "to" the highest.
inline std::string countText(const std::vector<long>& counts) {
  const long low = *std::min_element(counts.begin(), counts.end());
  const long high = *std::max_element(counts.begin(), counts.end());
  return low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high);
}

// The SASL interaction of a stock libldap GSSAPI bind: GSSAPI needs no
// answers from the caller.
inline int noInteraction(LDAP*, unsigned, void*, void* prompts) {
  for (sasl_interact_t* p = static_cast<sasl_interact_t*>(prompts); p->id != SASL_CB_LIST_END; ++p) {
    p->result = p->defresult != nullptr ? p->defresult : "";
    p->len = static_cast<unsigned>(std::strlen(static_cast<const char*>(p->result)));
  }
  return LDAP_SUCCESS;
}

// A stock libldap connection to the DC bound with GSSAPI and the ticket in
// the credential cache ccache ("FILE:..."), which KRB5CCNAME then names.
inline LDAP* stockGssapiConnection(const std::string& ccache) {
  ::setenv("KRB5CCNAME", ccache.c_str(), 1);
  LDAP* ld = nullptr;
  if (ldap_initialize(&ld, "ldap://dc1.samdom.test") != LDAP_SUCCESS) fail("ldap_initialize");
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  const int rc =
      ldap_sasl_interactive_bind_s(ld, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET, noInteraction, nullptr);
  if (rc != LDAP_SUCCESS) {
    ldap_unbind_ext(ld, nullptr, nullptr);
    fail(std::string("stock GSSAPI bind: ") + ldap_err2string(rc));
  }
  return ld;
}

// A command's exit status, its output (both streams) kept in log.
inline int runLogged(const std::string& command, const std::string& log) {
  return std::system((command + " >>" + log + " 2>&1").c_str());
}

inline std::string tailOf(const std::string& path) { return run("tail -c 1500 " + path + " 2>/dev/null"); }

// The LDIF entry of a user's version-4 zone profile named name in container:
// the user userDn with SID sid, uid and gid, home /home/<name>, shell
// /bin/bash, then the further keywords lines of extra.
inline std::string profileLdif(const std::string& container, const std::string& name, const std::string& userDn,
                               const std::string& sid, int uid, int gid, const std::string& extra = "") {
  return "dn: CN=" + name + "," + container +
         "\nobjectClass: serviceConnectionPoint\ndisplayName: $VornUserVersion4\nmanagedBy: " + userDn +
         "\nkeywords: parentLink:" + sid + "\nkeywords: uid:" + std::to_string(uid) +
         "\nkeywords: gid:" + std::to_string(gid) + "\nkeywords: login:" + name + "\nkeywords: home:/home/" +
         name + "\nkeywords: shell:/bin/bash\n" + extra + "\n";
}

// Every user holds a visible role with the login rights, for as long as
// the object lives (the role cache's stand-in, put in env).
class EveryoneVisible : public sam::SamReader {
 public:
  explicit EveryoneVisible(env_testing::TestEnv& env) : m_env(env) { env.put(sam::SAM_READER, this); }
  ~EveryoneVisible() override {
    if (sam::SAM_READER.get() == this) m_env.put(sam::SAM_READER, nullptr);
  }

 protected:
  bool enabled() override { return true; }
  bool getSysRights(vorn::ADObject&, uint32_t& sysrights, bool& visible, bool) override {
    sysrights = 7;
    visible = true;
    return true;
  }

 private:
  env_testing::TestEnv& m_env;
};

// The DC and the host's side of the domain: users, the computer account
// pc1 with its keytab, the administrator's and the machine's tickets, the
// agent's settings and configuration.
class Domain {
 public:
  // The DC's files under base; the library's log goes to logFile.
  Domain(const std::string& base, const std::string& logFile)
      : m_base(base),
        m_logFile(logFile),
        m_prefix("SAMBA_DC_BASE=" + base + " SAMBA_DC_DIR=" + base + "/run SAMBA_DC_MODEL=single " +
                 JUVO_SOURCE_DIR + "/tests/peers/samba-dc.sh") {}
  ~Domain() {
    if (m_started) run(m_prefix + " stop >/dev/null 2>&1");
  }

  // Starts the DC, adds the entries of ldif (none when empty) and joins pc1.
  void start(const std::string& ldif) {
    run("mkdir -p " + m_base);
    m_log = m_base + "/bench.log";
    bench_netns::writeText(m_log, "");
    m_env = peer_env::exportsOf(run(m_prefix + " start 2>>" + m_log));
    m_started = true;
    if (m_env.count("SAMBA_DC_ADDR") == 0) fail("the Samba DC did not start: " + tailOf(m_log));
    bench_netns::bindOver(m_env["SAMBA_DC_RESOLV_CONF"], "/etc/resolv.conf");
    bench_netns::bindOver(m_env["SAMBA_DC_HOSTS"], "/etc/hosts");
    // The library's default configuration names the DC as well.
    if (::access("/etc/krb5.conf", F_OK) == 0) bench_netns::bindOver(m_env["KRB5_CONFIG"], "/etc/krb5.conf");
    ::setenv("KRB5_CONFIG", m_env["KRB5_CONFIG"].c_str(), 1);
    run("cp " + m_env["KRB5_CONFIG"] + " " + KRB5_CONF);
    ResetDnsServers();

    const std::string adminCache = "FILE:" + file("admin.cc");
    if (std::system(("printf '%s\\n' '" + m_env["SAMBA_DC_ADMIN_PASSWORD"] + "' | KRB5CCNAME=" + adminCache +
                     " kinit administrator@SAMDOM.TEST >/dev/null 2>&1")
                        .c_str()) != 0)
      fail("kinit of the administrator failed");
    if (!ldif.empty()) add("entries", ldif);
    makeMachineAccount();
    m_machineCache = file("machine.cc");
    if (runLogged("KRB5CCNAME=FILE:" + m_machineCache + " kinit -k -t " + keytab() + " '" + MACHINE + "'", m_log) !=
        0)
      fail("kinit -k of pc1$ failed: " + tailOf(m_log));
    configure();
  }

  // Adds the entries of ldif with ldapadd under the administrator's ticket
  // (kept in name + ".ldif"); ends the run when the directory refuses them.
  void add(const std::string& name, const std::string& ldif) {
    bench_netns::writeText(file(name + ".ldif"), ldif);
    if (runLogged("KRB5CCNAME=FILE:" + file("admin.cc") + " ldapadd -Q -Y GSSAPI -H ldap://" +
                      m_env["SAMBA_DC_HOSTNAME"] + " -f " + file(name + ".ldif"),
                  m_log) != 0)
      fail("ldapadd of the " + name + " failed: " + tailOf(m_log));
  }

  std::string file(const std::string& name) const { return m_base + "/" + name; }
  // The naming context of the DC's domain.
  std::string baseDn() const { return "DC=samdom,DC=test"; }
  // A value the DC's script exported ("SAMBA_DC_HOSTNAME", ...).
  std::string value(const std::string& name) { return m_env[name]; }
  std::string keytab() const { return file("pc1.keytab"); }
  std::string machineCache() const { return "FILE:" + m_machineCache; }

  // Samba's tools on the DC's database, their output in the log.
  int tool(const std::string& command) {
    return runLogged(command + " -H " + m_env["SAMBA_DC_DIR"] + "/dc/private/sam.ldb -s " +
                         m_env["SAMBA_DC_SMB_CONF"],
                     m_log);
  }

 private:
  void makeMachineAccount() {
    if (tool("samba-tool computer add pc1 --prepare-oldjoin") != 0)
      fail("samba-tool computer add failed: " + tailOf(m_log));
    // computer add may have given the account the SPN already.
    tool("samba-tool spn add host/pc1.samdom.test 'pc1$'");
    // exportkeytab reads the database through the DC's configuration (no -H).
    ::unlink(keytab().c_str());
    runLogged("samba-tool domain exportkeytab " + keytab() + " --principal='pc1$' -s " + m_env["SAMBA_DC_SMB_CONF"],
              m_log);
    if (run("klist -k " + keytab() + " 2>&1").find(MACHINE) == std::string::npos)
      fail("the keytab holds no key of pc1$: " + tailOf(m_log));
  }

  // The settings files of the join and the configuration: the machine's
  // keytab and cache, the agent's Kerberos configuration file, the log.
  void configure() {
    for (const std::pair<const char*, const char*>& s :
         {std::make_pair("domain", DOMAIN), std::make_pair("prew2k.host", "pc1"), std::make_pair("site", FIRST_SITE)})
      bench_netns::writeText(std::string("/var/morvex/voru.") + s.first, std::string(s.second) + "\n");
    vorn::clearSettingsCache();
    bench_netns::writeText("/etc/morvex/morvex.conf", "logger.destination: " + m_logFile +
                                                          "\nkelvard.sntp.enabled: false\nkelvard.krb5.keytab: " +
                                                          keytab() + "\nkelvard.krb5.ccache.file: " + m_machineCache +
                                                          "\nkelvard.krb5.conf.file: " + KRB5_CONF + "\n");
    vorn::Props(false, true);
    ConfigureDestination(true);
  }

  const std::string m_base;
  const std::string m_logFile;
  const std::string m_prefix;
  std::map<std::string, std::string> m_env;
  std::string m_log;
  std::string m_machineCache;
  bool m_started = false;
};

// The host joined to the zone zoneDn of the DC's directory, as a join
// leaves it: the zone's objectGUID, its DN and the schema name in the
// settings, read by the agent when it starts.
inline void joinZone(const Domain& domain, const std::string& zoneDn, const std::string& schema) {
  KerberosContext context;
  ADBinding reader(DOMAIN, domain.machineCache(), &context, false, "", "", false, false);
  const char* attrs[] = {"objectGUID", nullptr};
  vorn::ADObject zone = reader.fetch(zoneDn, attrs, "(objectclass=*)", false);
  if (zone.isNull()) fail("the zone " + zoneDn + " cannot be read");
  bench_netns::writeText("/var/morvex/voru.zone", vorn::guidToHex(zone.guid().data()) + "\n");
  bench_netns::writeText("/var/morvex/voru.zonename", zoneDn + "\n");
  bench_netns::writeText("/var/morvex/voru.schema", schema + "\n");
  vorn::clearSettingsCache();
}

// The classic SFU zone that the agent benchmarks' hosts join: the zone of
// the NIS domain NIS_DOMAIN below ZONES_DN, as the zone's console makes it,
// with the SFU 3.0 schema.
const char* const NIS_DOMAIN = "samdom";
const char* const ZONES_DN = "CN=SfuZones,DC=samdom,DC=test";

inline std::string classicZoneDn() { return sfu_zone_testing::classicZoneDn(ZONES_DN, NIS_DOMAIN); }

// The zone's entries, for Domain::start among the others.
inline std::string classicZoneLdif() {
  return sfu_zone_testing::classicZoneLdif(ZONES_DN, NIS_DOMAIN, "$VornZoneVersion2",
                                           {"schema:" + vorn::SCHEMA_SFU_V3_0, std::string("nisdomain:") + NIS_DOMAIN});
}

// The host joined to the classic zone, whose entries the DC holds; once the
// agent has started, requireSfuZone checks that it loaded it.
inline void joinClassicZone(const Domain& domain) { joinZone(domain, classicZoneDn(), vorn::SCHEMA_SFU_V3_0); }

// The started agent joined the SFU zone: its schema is the SFU schema and
// it loaded the zone object; logFile is where to look when not.
inline void requireSfuZone(const std::string& logFile) {
  vorn::ExtSchema* schema = vorn::ZoneHierarchy::getInstance()->getSchema(1, nullptr);
  if (dynamic_cast<vorn::SFUSchema*>(schema) == nullptr) fail("the agent did not join the SFU zone; see " + logFile);
  if (vorn::ZoneHierarchy::getInstance()->zoneObject().isNull())
    fail("the agent loaded no zone object; see " + logFile);
}

// The started agent with its two object caches in dir and its domain info
// map built, as on a joined host, standing in env; logFile is where to look
// when it does not start.
class Agent {
 public:
  Agent(env_testing::TestEnv& env, const std::string& dir, const std::string& logFile) : m_env(env) {
    m_dcCache = openCache(dir + "/dc.cache", vorn::ADObjectHelper::getInstance());
    m_gcCache = openCache(dir + "/gc.cache", vorn::GCObjectHelper::getInstance());
    m_agent.reset(new standin_agent::StandInAgent(true));
    env.put(AD_AGENT, m_agent.get());
    m_agent->setDCCache(m_dcCache.get());
    m_agent->setGCCache(m_gcCache.get());
    m_agent->start();
    if (!m_agent->isStarted() || !m_agent->isConnected()) fail("the agent did not start connected; see " + logFile);
    // A running host's start-up also builds the domain info map: without
    // it every binding request asks DNS whether the domain exists.
    m_agent->updateDomainInfoMap();
  }
  ~Agent() {
    m_env.put(AD_AGENT, nullptr);
    m_agent.reset();
  }

  ADAgent& agent() { return *m_agent; }
  // Both caches empty, as after a new start with no cache file.
  void emptyCaches() {
    if (!m_dcCache->flush(true) || !m_gcCache->flush(true)) fail("cannot empty the object caches");
  }

 private:
  static std::unique_ptr<VornCache> openCache(const std::string& path, vorn::CachedObjectHelper* helper) {
    std::unique_ptr<VornCache> cache(new VornCache(new vorn::DBStore(), path, helper));
    cache->open(path, VornCache::OpenOrCreate);
    cache->flush(true);
    if (cache->isDisabled()) fail("the object cache " + path + " turned itself off");
    return cache;
  }

  env_testing::TestEnv& m_env;
  std::unique_ptr<VornCache> m_dcCache, m_gcCache;
  std::unique_ptr<standin_agent::StandInAgent> m_agent;
};

}  // namespace bench_samba

#endif  // BENCH_BENCH_SAMBA_H_
