// The whole agent of a joined host against one Samba AD DC of this program's
// own, in the order a host lives through: the start, the lookups of users,
// groups and a netgroup of an SFU zone through the helpers, the caches, a
// user's logon, the renewal pass, the machine password change, the DC
// paused and resumed, and the shutdown. The cases are steps of one host:
// they run in the order written, in one process, and share its private
// mounts, its agent and its cache files; a step that cannot go on makes the
// later ones skip. What the agent answers is checked against the DC and the
// files with Samba's and the system's own tools (ldapsearch, samba-tool,
// db5.3_dump, klist, kinit).
//
// The directory holds what an administrator gives it with samba-tool: users
// and groups with their RFC 2307 attributes (--nis-domain=samdom ...), a
// nested group, the classic zone of the NIS domain samdom that the host
// joined with the schema "SFU_3_0" (which reads those attributes from the
// users and groups themselves) and the zone's netgroup map entries. A
// classic zone has no roles, so no role cache is made.
#include <krb5.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adagent_tasks.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/sfuschema.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/dnswrap.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/thread.h"
#include "support/agent_samba_testing.h"
#include "support/apreq_testing.h"
#include "support/db_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/search_counting.h"
#include "support/sfu_zone_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

namespace ast = agent_samba_testing;
using vorn::ADObject;

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-endtoend-samba SAMBA_DC_MODEL=single");

const char* const BASE_DN = "DC=samdom,DC=test";
const char* const ZONES_DN = "CN=E2eZones,DC=samdom,DC=test";
const char* const ZONE_DN = "CN=e2ezone,CN=E2eZones,DC=samdom,DC=test";
const char* const NIS_DOMAIN = "samdom";
const char* const PASSWORD = "E2e-Passw0rd!1";
const char* const HOST_SERVICE = "host/pc1.samdom.test@SAMDOM.TEST";
const char* const USER_LOG = "base.adagent.user";
const char* const RENEW_LOG = "base.kerberos.krb5renew";
const char* const HEALING_LOG = "base.bind.healing";
// The LDAP time-out of the host (seconds), which its bindings take when
// they are made: a lookup that finds the DC gone costs a few of them.
const int LDAP_SECONDS = 2;

// A user as samba-tool makes it: its RFC 2307 attributes.
struct User {
  const char* sam;
  const char* uid;  // the UNIX name ("uid")
  int uidNumber;
  int gidNumber;
  const char* home;
  const char* shell;
  const char* gecos;
};
const User USERS[] = {
    {"e2ealice", "ealice", 30001, 30100, "/home/ealice", "/bin/bash", "Alice Endtoend"},
    {"e2ebob", "ebob", 30002, 30100, "/home/ebob", "/bin/sh", "Bob Endtoend"},
    {"e2ecarol", "ecarol", 30003, 30101, "/home/ecarol", "/bin/bash", "Carol Endtoend"},
    // Looked up for the first time while the DC is paused, then after.
    {"e2edave", "edave", 30004, 30100, "/home/edave", "/bin/sh", "Dave Endtoend"},
};
// Groups: e2estaff (30100) holds e2ealice, e2ebob and the group e2edevs
// (30101), which holds e2ecarol.
struct Group {
  const char* name;
  int gidNumber;
  std::vector<const char*> members;
};
const Group GROUPS[] = {
    {"e2edevs", 30101, {"e2ecarol"}},
    {"e2estaff", 30100, {"e2ealice", "e2ebob", "e2edevs"}},
};
// The netgroup of the zone: two triples and a member netgroup.
const char* const NETGROUP = "e2eng";
const char* const NETGROUP_LINE = "(pc1,ealice,samdom) (,ebob,) e2esub";
const char* const SUB_NETGROUP_LINE = "(pc2,ecarol,)";

// Accounts of bad RFC 2307 data, written past samba-tool: a negative
// gidNumber, no loginShell. A uidNumber that is no number and an empty
// loginShell are refused by the DC's own syntax checks (INTEGER, and no
// empty values in LDAP), so no answer of it can carry them.
struct BadUser {
  const char* sam;
  const char* uid;
  const char* attributes;  // "name=value" lines given with the account
};
const BadUser BAD_USERS[] = {
    {"e2enegative", "enegative",
     "uidNumber=30011\ngidNumber=-5\nunixHomeDirectory=/home/enegative\nloginShell=/bin/sh\n"},
    {"e2enoshell", "enoshell", "uidNumber=30012\ngidNumber=30100\nunixHomeDirectory=/home/enoshell\n"},
};
const char* const REFUSED_ATTRIBUTES[] = {"uidNumber=abc\n", "loginShell=\n"};
std::vector<std::string> g_refusedBadData;  // what the DC refused of them

// The host's state across the steps: its private mounts and files, the
// agent and its object caches.
struct Host {
  // First: the agent stands in it for the whole suite.
  env_testing::TestEnv env;
  vorn_test::Mounts mounts;
  vorn_test::TempDir dir;
  std::unique_ptr<VornCache> dcCache;
  std::unique_ptr<VornCache> gcCache;
  std::unique_ptr<standin_agent::StandInAgent> agent;
  std::string zoneGuid;  // the zone's objectGUID, 32 hex digits in storage order
  size_t threadsBefore = 0;
};
Host* g_host = nullptr;
std::string g_hostFailure;     // why the host could not be made
std::string g_stepFailure;     // the step that stopped the host's life
std::string g_oldKeytab;       // pc1's keytab before the password change

// The threads of the process.
size_t threadCount() {
  std::error_code ignored;
  size_t n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", ignored), end; it != end; it.increment(ignored)) ++n;
  return n;
}

class EndToEndSamba : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!g_env->ok()) return;
    g_host = new Host();
    std::string err;
    if (!makeHost(&err)) g_hostFailure = err.empty() ? "the host could not be made" : err;
  }
  static void TearDownTestSuite() {
    if (g_host != nullptr) {
      g_host->env.put(AD_AGENT, nullptr);
      g_host->agent.reset();
      g_host->dcCache.reset();
      g_host->gcCache.reset();
      ::unsetenv("KRB5_CONFIG");
      Thread::setThreadsActive(false);
    }
    delete g_host;
    g_host = nullptr;
  }

  void SetUp() override {
    if (!g_env->ok()) GTEST_SKIP() << g_env->reason();
    REQUIRE_PRIVATE_MOUNTS();
    ASSERT_EQ("", g_hostFailure);
    if (!g_stepFailure.empty()) GTEST_SKIP() << "an earlier step failed: " << g_stepFailure;
  }
  void TearDown() override {
    if (HasFatalFailure() && g_stepFailure.empty())
      g_stepFailure = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  static samba_dc_testing::SambaDc& dc() { return g_env->dc(); }
  static standin_agent::StandInAgent& agent() { return *g_host->agent; }

  // ---- the host

  static bool makeHost(std::string* err) {
    Host& h = *g_host;
    samba_dc_testing::SambaDc& d = dc();
    Thread::setThreadsActive(true);
    if (!vorn_test::privateMorvexDirs(h.mounts, err) || !samba_dc_testing::useOwnDc(d, err)) return false;
    ResetDnsServers();
    const std::string krb5Text = vorn_test::readFile(d.value("KRB5_CONFIG"));
    if (!dns_testing::bindFileOver("/etc/krb5.conf", krb5Text, err)) return false;
    vorn_test::writeFile(ast::KRB5_CONF, krb5Text, 0644);
    *err = ast::makeMachineAccount(d);
    if (err->empty()) *err = prepareDirectory();
    if (!err->empty()) return false;
    if (!d.kinitAdministrator(adminCache())) {
      *err = "kinit of the administrator failed";
      return false;
    }
    return true;
  }

  static std::string adminCache() { return "FILE:" + g_host->dir.file("admin.cc"); }
  static std::string machineCache() { return g_host->dir.file("machine.cc"); }

  // Replaces attributes ("name=value" lines) of the account in CN=Users
  // with Samba's bindings; the exit code, what Python said in *said.
  static int setAttributes(const std::string& sam, const std::string& attributes, std::string* said) {
    int rc = -1;
    *said = dc().python(
        "m = ldb.Message(); m.dn = ldb.Dn(db, 'CN=%s,CN=Users,%s' % (sys.argv[1], db.domain_dn()))\n"
        "for line in sys.argv[2].splitlines():\n"
        "    name, value = line.split('=', 1)\n"
        "    m[name] = ldb.MessageElement(value, ldb.FLAG_MOD_REPLACE, name)\n"
        "db.modify(m)\n",
        "'" + sam + "' '" + attributes + "'", &rc);
    return rc;
  }

  // The accounts, groups, zone and netgroups, in the directory once (a
  // start of the DC from its template begins without them).
  static std::string prepareDirectory() {
    samba_dc_testing::SambaDc& d = dc();
    // The host's keys of host/pc1.samdom.test beside pc1$'s, for the
    // Kerberos logons.
    const std::string out = vorn_test::commandOutput("samba-tool domain exportkeytab " + ast::keytabPath(d) +
                                                     " --principal=host/pc1.samdom.test -s " +
                                                     d.value("SAMBA_DC_SMB_CONF") + " 2>&1; klist -k " +
                                                     ast::keytabPath(d) + " 2>&1");
    if (out.find(HOST_SERVICE) == std::string::npos) return "no host keys: " + out;
    for (const User& u : USERS) {
      std::ostringstream cmd;
      cmd << "samba-tool user create " << u.sam << " '" << PASSWORD << "' --nis-domain=" << NIS_DOMAIN
          << " --uid=" << u.uid << " --uid-number=" << u.uidNumber << " --gid-number=" << u.gidNumber
          << " --unix-home=" << u.home << " --login-shell=" << u.shell << " --gecos='" << u.gecos << "'";
      if (d.tool(cmd.str()) != 0) return cmd.str() + " failed: " + vorn_test::readFile(d.file("tool.log"));
    }
    for (const Group& g : GROUPS) {
      if (d.tool(std::string("samba-tool group add ") + g.name + " --nis-domain=" + NIS_DOMAIN +
                 " --gid-number=" + std::to_string(g.gidNumber)) != 0)
        return std::string("samba-tool group add ") + g.name + " failed";
      std::string members;
      for (const char* m : g.members) members += std::string(members.empty() ? "" : ",") + m;
      if (d.tool(std::string("samba-tool group addmembers ") + g.name + " " + members) != 0)
        return std::string("samba-tool group addmembers ") + g.name + " failed";
    }
    // The bad accounts: made plain, their attributes then written with
    // Samba's bindings (samba-tool checks what it is given).
    for (const BadUser& b : BAD_USERS) {
      if (d.tool(std::string("samba-tool user create ") + b.sam + " '" + PASSWORD + "'") != 0)
        return std::string("samba-tool user create ") + b.sam + " failed";
      std::string said;
      if (setAttributes(b.sam, std::string("uid=") + b.uid + "\nmsSFU30NisDomain=" + NIS_DOMAIN + "\n" +
                                   b.attributes,
                        &said) != 0)
        return std::string("the attributes of ") + b.sam + ": " + said;
    }
    for (const char* refused : REFUSED_ATTRIBUTES) {
      std::string said;
      if (setAttributes("e2enoshell", refused, &said) != 0) g_refusedBadData.push_back(refused);
    }
    // The zone of the NIS domain, and its netgroup map with two entries.
    const std::vector<sfu_zone_testing::NisMapEntry> netgroups = {{NETGROUP, NETGROUP_LINE},
                                                                  {"e2esub", SUB_NETGROUP_LINE}};
    return sfu_zone_testing::makeZone(d,
                                      sfu_zone_testing::classicZoneLdif(ZONES_DN, "e2ezone", "$VornZoneVersion5",
                                                                        {std::string("nisdomain:") + NIS_DOMAIN},
                                                                        &netgroups),
                                      ZONE_DN, &g_host->zoneGuid);
  }

  // The configuration of the host: its keytab, caches and Kerberos file,
  // the LDAP time-outs, the PAC validation over the secure channel.
  static void config(const std::string& extra = "") {
    log_testing::loadConfig(log_testing::fileConfig(
        "log.base.adagent: DEBUG\nlog.base.adagent.user: DEBUG\nlog.base.adagent.pwdchange: DEBUG\n"
        "log.base.bind.healing: DEBUG\nlog.base.kerberos.krb5renew: TRACE\nlog.base.zonehier: DEBUG\n"
        "kelvard.sntp.enabled: false\nkelvard.krb5.keytab: " +
        ast::keytabPath(dc()) + "\nkelvard.krb5.ccache.file: " + machineCache() +
        "\nkelvard.krb5.conf.file: " + ast::KRB5_CONF + "\nkelvard.ldap.timeout: " + std::to_string(LDAP_SECONDS) +
        "\nkelvard.ldap.timeout.search: " + std::to_string(LDAP_SECONDS) +
        "\nkelvard.netlogon.packet.security.type: 2\nkrb5.pac.validation: enforced\n"
        "kelvard.ntlm.domains: samdom.test:SAMDOM\n"
        "dc.deep.sweep.pattern: 0.5\ndc.fast.sweep.pattern: 0.5\ndns.udp.timeouts: 1\ndns.sweep.pattern: u1\n" +
        extra));
    ConfigureDestination(true);
    vorn::gNoCacheMode.reset();
  }

  // ---- readers of the directory and the files

  // ldapsearch of the DC with the administrator's ticket (GSSAPI): its LDIF.
  static std::string ldapsearch(const std::string& base, const std::string& filter, const std::string& attrs,
                                const std::string& scope = "sub") {
    return vorn_test::commandOutput("KRB5_CONFIG=" + dc().value("KRB5_CONFIG") + " KRB5CCNAME=" + adminCache() +
                                    " ldapsearch -LLL -Q -o ldif-wrap=no -Y GSSAPI -H ldap://dc1.samdom.test -s " +
                                    scope + " -b '" + base + "' '" + filter + "' " + attrs + " 2>&1");
  }
  // The values of attr in an LDIF text (in order).
  static std::vector<std::string> ldifValues(const std::string& ldif, const std::string& attr) {
    std::vector<std::string> values;
    std::istringstream in(ldif);
    std::string line;
    const std::string key = attr + ": ";
    while (std::getline(in, line))
      if (line.compare(0, key.size(), key) == 0) values.push_back(line.substr(key.size()));
    return values;
  }
  static std::string ldifValue(const std::string& ldif, const std::string& attr) {
    const std::vector<std::string> v = ldifValues(ldif, attr);
    return v.empty() ? std::string() : v.front();
  }
  // The entry of the account as ldapsearch gives it.
  static std::string accountLdif(const std::string& sam) {
    return ldapsearch(BASE_DN, "(sAMAccountName=" + sam + ")",
                      "uid uidNumber gidNumber unixHomeDirectory loginShell gecos member memberOf objectGUID "
                      "objectSid distinguishedName");
  }
  // The keys of a Berkeley DB file as db5.3_dump reads them (hex), *rc 0
  // when the dump read the whole file.
  static std::vector<std::string> dumpKeys(const std::string& path, int* rc) {
    const db_testing::Records records = db_testing::hexRecords(path);
    *rc = records.size() == 1 && records[0].first == "dump failed" ? 1 : 0;
    return db_testing::keys(records);
  }
  // Every open store of the process written out, as a reader of the files
  // sees them.
  static void syncStores() {
    for (vorn::DBStoreInterface* store : vorn::DBStoreInterface::openStores()) store->sync();
  }
  // The objectGUID of the account in storage order (32 hex digits).
  static std::string guidHexOf(const std::string& sam) { return ast::objectGuidOf(dc(), sam); }

  // ---- lookups through the helpers

  static ADObject byUnixName(const std::string& name, int ops = vorn::CACHE_OPS_7) {
    return vorn::UserObjectHelper::getInstance()->findUserByUnixName(name, &ops, false);
  }
  static ADObject byUid(int uid, int ops = vorn::CACHE_OPS_7) {
    return vorn::UserObjectHelper::getInstance()->findUserByUID(uid, &ops);
  }
  static ADObject byAdName(const std::string& name, int ops = vorn::CACHE_OPS_7) {
    return vorn::UserObjectHelper::getInstance()->findUserByADName(name, &ops, false, true);
  }
  static ADObject byName(const std::string& name, int ops = vorn::CACHE_OPS_7) {
    return vorn::UserObjectHelper::getInstance()->findUserByName(name, &ops, false, true);
  }

  // The passwd-like fields of a user the helper found, "name:uid:gid:gecos:
  // home:shell", or "(none)".
  static std::string passwdOf(ADObject user) {
    if (user.isNull() || user.attributeExists(VORN_NONEXIST, true)) return "(none)";
    return user.getString(VORN_UNIXNAME, "") + ":" + user.getString(VORN_UID, "") + ":" +
           user.getString(VORN_GID, "") + ":" + user.getString(VORN_GECOS, "") + ":" +
           user.getString(VORN_HOMEDIR, "") + ":" + user.getString(VORN_SHELL, "");
  }
  // The same line read by ldapsearch from the account.
  static std::string passwdFromDirectory(const std::string& sam) {
    const std::string ldif = accountLdif(sam);
    return ldifValue(ldif, "uid") + ":" + ldifValue(ldif, "uidNumber") + ":" + ldifValue(ldif, "gidNumber") + ":" +
           ldifValue(ldif, "gecos") + ":" + ldifValue(ldif, "unixHomeDirectory") + ":" +
           ldifValue(ldif, "loginShell");
  }

  static std::vector<std::string> lines(const char* logger = ast::AGENT_LOGGER) { return ast::lines(logger); }
};

// ---- 1. the start

// The host joined as pc1 with the settings a joined host keeps: its domain,
// pre-Windows 2000 name and site, the zone and the schema "SFU_3_0" of the
// zone, whose attributes (the RFC 2307 set and the NIS domain) the DC's
// schema partition holds. The agent starts and connects both bindings.
TEST_F(EndToEndSamba, Step1AgentStartsAsAJoinedHost) {
  const std::string schema = ldapsearch(
      "CN=Schema,CN=Configuration,DC=samdom,DC=test",
      "(|(lDAPDisplayName=uid)(lDAPDisplayName=uidNumber)(lDAPDisplayName=gidNumber)"
      "(lDAPDisplayName=unixHomeDirectory)(lDAPDisplayName=loginShell)(lDAPDisplayName=gecos)"
      "(lDAPDisplayName=msSFU30NisDomain))",
      "lDAPDisplayName", "one");
  std::vector<std::string> names = ldifValues(schema, "lDAPDisplayName");
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"gecos", "gidNumber", "loginShell", "msSFU30NisDomain", "uid", "uidNumber",
                                      "unixHomeDirectory"}),
            names)
      << schema;
  // The administrator's RFC 2307 data, as samba-tool wrote it.
  EXPECT_EQ("ealice:30001:30100:Alice Endtoend:/home/ealice:/bin/bash", passwdFromDirectory("e2ealice"));
  EXPECT_EQ(NIS_DOMAIN, ldifValue(ldapsearch(BASE_DN, "(sAMAccountName=e2ealice)", "msSFU30NisDomain"),
                                  "msSFU30NisDomain"));

  ast::removeAllSettings();
  ast::writeSetting("domain", "samdom.test");
  ast::writeSetting("prew2k.host", "pc1");
  ast::writeSetting("host", "pc1.samdom.test");
  ast::writeSetting("site", ast::FIRST_SITE);
  ast::writeSetting(SETTING_SCHEMA, "SFU_3_0");
  ast::writeSetting(SETTING_ZONE_GUID, g_host->zoneGuid);
  ast::writeSetting("zonename", "samdom.test/E2eZones/e2ezone");
  NetworkState::flush();
  config();
  ASSERT_EQ(0, vorn_test::runCommand(ast::kinitMachineCommand(dc(), machineCache()) + " >/dev/null 2>&1"));

  g_host->threadsBefore = threadCount();
  Host& h = *g_host;
  h.agent.reset(ast::installWithCaches(h.env, [] { return new standin_agent::StandInAgent(true); }, &h.dcCache, &h.gcCache));
  ASSERT_NO_THROW(h.agent->start());
  ASSERT_TRUE(h.agent->isStarted()) << ast::joined(lines());
  EXPECT_EQ(1u, ast::count(lines(), "INFO ===Agent start-up complete===")) << ast::joined(lines());
  EXPECT_TRUE(h.agent->getDCBinding()->isConnectedMode());
  EXPECT_TRUE(h.agent->getGCBinding()->isConnectedMode());
  EXPECT_EQ("SAMDOM.TEST", h.agent->joinedDomainName());
  // The domain info map, built as the host's start-up builds it: the joined
  // domain, which has no trusts here, is its one entry.
  EXPECT_TRUE(h.agent->updateDomainInfoMap());
  const std::string domains = h.agent->formatDomainList("domains", h.agent->heldDomainInfoList());
  EXPECT_NE(std::string::npos, domains.find("SAMDOM.TEST")) << domains;

  // The joined zone's schema is the SFU one of the setting.
  vorn::ExtSchema* joined = vorn::ZoneHierarchy::getInstance()->getSchema(1, nullptr);
  ASSERT_NE(nullptr, joined);
  EXPECT_NE(nullptr, dynamic_cast<vorn::SFUSchema*>(joined));
}

// ---- 2. users, groups, the group walk, the netgroup

// Each user by UNIX name, by uid, by AD name and by user principal name:
// every passwd field equals what ldapsearch reads from the account.
TEST_F(EndToEndSamba, Step2UsersByEveryNameEqualTheDirectory) {
  for (const User& u : USERS) {
    if (std::string(u.sam) == "e2edave") continue;  // first looked up in step 7
    SCOPED_TRACE(u.sam);
    const std::string expected = passwdFromDirectory(u.sam);
    ASSERT_NE("", ldifValue(accountLdif(u.sam), "uidNumber"));
    EXPECT_EQ(expected, passwdOf(byUnixName(u.uid)));
    EXPECT_EQ(expected, passwdOf(byUid(u.uidNumber)));
    EXPECT_EQ(expected, passwdOf(byAdName(u.sam)));
    EXPECT_EQ(expected, passwdOf(byName(std::string(u.sam) + "@samdom.test")));
    ADObject user = byUnixName(u.uid);
    if (!user.isNull()) {
      EXPECT_EQ(guidHexOf(u.sam), vorn::guidToHex(user.guid().data()));
    }
  }
  // No such user: nothing, and no exception.
  EXPECT_EQ("(none)", passwdOf(byUnixName("enobody")));
  EXPECT_EQ("(none)", passwdOf(byUid(39999)));
}

// Bad RFC 2307 data: the DC refuses a uidNumber that is no number and an
// empty loginShell; a negative gid and a missing loginShell get the
// helper's handling, and neither breaks the lookup of the others.
TEST_F(EndToEndSamba, Step2BadUnixDataIsHandledAndOthersStillResolve) {
  EXPECT_EQ(std::vector<std::string>(std::begin(REFUSED_ATTRIBUTES), std::end(REFUSED_ATTRIBUTES)),
            g_refusedBadData);
  EXPECT_EQ("-5", ldifValue(accountLdif("e2enegative"), "gidNumber"));
  // Its gid stays as the directory holds it (a gid of -5 is read as the
  // unsigned id where ids are compared); without gecos the account name
  // stands in.
  EXPECT_EQ("enegative:30011:-5:e2enegative:/home/enegative:/bin/sh", passwdOf(byUnixName("enegative")));
  // A user without a login shell lacks a required UNIX attribute: no UNIX
  // user, by name or by uid.
  EXPECT_EQ("", ldifValue(accountLdif("e2enoshell"), "loginShell"));
  EXPECT_EQ("(none)", passwdOf(byUnixName("enoshell")));
  EXPECT_EQ("(none)", passwdOf(byUid(30012)));
  EXPECT_LE(1u, ast::count(lines("base.zonehier"),
                           "DEBUG Missing the following required attributes for object "
                           "CN=e2enoshell,CN=Users,DC=samdom,DC=test: _LoginShell"))
      << ast::joined(lines("base.zonehier"));
  // The good users still resolve, also by uid.
  EXPECT_EQ(passwdFromDirectory("e2ealice"), passwdOf(byUid(30001)));
  EXPECT_EQ(passwdFromDirectory("e2ebob"), passwdOf(byUnixName("ebob")));
}

// Groups by name and gid: the UNIX members are the direct users and those
// of the nested group, as ldapsearch's member attributes give them.
TEST_F(EndToEndSamba, Step2GroupsWithNestedMembers) {
  for (const Group& g : GROUPS) {
    SCOPED_TRACE(g.name);
    int ops = vorn::CACHE_OPS_7;
    ADObject byName = vorn::GroupObjectHelper::findGroupByUnixName(g.name, false, &ops);
    ASSERT_FALSE(byName.isNull());
    ops = vorn::CACHE_OPS_7;
    ADObject byGid = vorn::GroupObjectHelper::getInstance()->findGroupByGID(g.gidNumber, false, &ops);
    ASSERT_FALSE(byGid.isNull());
    EXPECT_EQ(byName.getString(AD_DN, ""), byGid.getString(AD_DN, ""));
    EXPECT_EQ(ldifValue(accountLdif(g.name), "gidNumber"), byName.getString(VORN_GID, ""));

    // The members' UNIX names from the directory, nested groups expanded.
    std::set<std::string> expected;
    std::vector<std::string> pending{ldifValue(accountLdif(g.name), "distinguishedName")};
    while (!pending.empty()) {
      const std::string dn = pending.back();
      pending.pop_back();
      for (const std::string& member : ldifValues(ldapsearch(dn, "(objectClass=*)", "member", "base"), "member")) {
        const std::string entry = ldapsearch(member, "(objectClass=*)", "uid objectClass", "base");
        if (!ldifValues(entry, "uid").empty()) expected.insert(ldifValue(entry, "uid"));
        const std::vector<std::string> classes = ldifValues(entry, "objectClass");
        if (std::find(classes.begin(), classes.end(), "group") != classes.end()) pending.push_back(member);
      }
    }
    // The member lists as a reader of them asks for them.
    ops = vorn::CACHE_OPS_7;
    vorn::GroupObjectHelper::checkMembershipRefresh(byName, &ops, false, nullptr);
    std::set<std::string> members;
    for (const std::string& m : byName[VORN_GROUP_MEMBERS]) members.insert(m);
    EXPECT_EQ(expected, members);
  }
}

// A user's UNIX groups (the group walk over the SIDs of the user's groups):
// those of samba-tool's list for the user that have a gid, and the group
// that holds one of them.
TEST_F(EndToEndSamba, Step2UserGroupsAreTheDirectGroupsAndTheirParents) {
  ADObject carol = byUnixName("ecarol");
  ASSERT_FALSE(carol.isNull());
  std::set<std::string> expected;
  std::istringstream direct(vorn_test::commandOutput("samba-tool user getgroups e2ecarol -H " +
                                                     dc().value("SAMBA_DC_DIR") + "/dc/private/sam.ldb -s " +
                                                     dc().value("SAMBA_DC_SMB_CONF") + " 2>/dev/null"));
  std::string name;
  std::vector<std::string> listed;
  while (std::getline(direct, name))
    if (!name.empty()) listed.push_back(name);
  ASSERT_NE(listed.end(), std::find(listed.begin(), listed.end(), "e2edevs")) << "samba-tool lists no e2edevs";
  for (const std::string& g : listed)
    if (!ldifValue(ldapsearch(BASE_DN, "(sAMAccountName=" + g + ")", "gidNumber"), "gidNumber").empty())
      expected.insert(g);
  // The nested one: e2edevs is a member of e2estaff.
  const std::vector<std::string> parents = ldifValues(accountLdif("e2edevs"), "memberOf");
  ASSERT_EQ(1u, parents.size());
  EXPECT_EQ(0u, parents[0].find("CN=e2estaff,"));
  expected.insert("e2estaff");

  int ops = vorn::CACHE_OPS_7;
  vorn::UserObjectHelper::fetchGroups(carol, &ops);
  vorn::ADObjectList groups(true);
  vorn::UserObjectHelper::refreshUnixGroups(carol, &groups, false);
  std::set<std::string> walked;
  for (ADObject& g : groups) walked.insert(g.getString(VORN_UNIXNAME, ""));
  EXPECT_EQ(expected, walked);
  EXPECT_EQ("e2edevs", carol.getString("_primaryGroup", ""));
  std::set<std::string> unixGroups;
  for (const std::string& g : carol["_unixGroups"]) unixGroups.insert(g);
  EXPECT_EQ((std::set<std::string>{"e2estaff"}), unixGroups);
}

// The zone's netgroup: its triples, those of its member netgroup with them.
TEST_F(EndToEndSamba, Step2NetgroupTriples) {
  const std::string entry = ldapsearch(std::string("CN=netgroup,CN=NisMaps,") + ZONE_DN, "(description=e2eng)",
                                       "adminDescription", "one");
  EXPECT_EQ(NETGROUP_LINE, ldifValue(entry, "adminDescription")) << entry;
  int ops = vorn::CACHE_OPS_7;
  ADObject ng = vorn::NetgroupObjectHelper::getInstance()->findNetgroupByName(NETGROUP, &ops);
  ASSERT_FALSE(ng.isNull());
  std::set<std::string> triples;
  for (const std::string& t : ng[VORN_NETGROUP_TRIPLES]) triples.insert(t);
  EXPECT_EQ((std::set<std::string>{"(pc1,ealice,samdom)", "(,ebob,)"}), triples);
  std::set<std::string> subgroups;
  for (const std::string& t : ng[VORN_NETGROUP_MEMBER_GROUPS]) subgroups.insert(t);
  EXPECT_EQ((std::set<std::string>{"e2esub"}), subgroups);
}

// ---- 3. the caches

// The same lookups again send no search to the DC; the index files and the
// object cache, read by db5.3_dump, hold the users' names and ids and their
// objects under their GUIDs.
TEST_F(EndToEndSamba, Step3SecondRoundComesFromTheCaches) {
  const long before = search_counting::searches().load();
  for (const User& u : USERS) {
    if (std::string(u.sam) == "e2edave") continue;
    SCOPED_TRACE(u.sam);
    EXPECT_EQ(passwdFromDirectory(u.sam), passwdOf(byUnixName(u.uid)));
    EXPECT_EQ(passwdFromDirectory(u.sam), passwdOf(byUid(u.uidNumber)));
  }
  for (const Group& g : GROUPS) {
    int ops = vorn::CACHE_OPS_7;
    EXPECT_FALSE(vorn::GroupObjectHelper::findGroupByUnixName(g.name, false, &ops).isNull());
  }
  // (ldapsearch above is another process: its searches are not counted.)
  EXPECT_EQ(before, search_counting::searches().load());

  syncStores();
  int rc = -1;
  const std::vector<std::string> names = dumpKeys("/var/morvex/uname.idx", &rc);
  EXPECT_EQ(0, rc);
  const std::vector<std::string> ids = dumpKeys("/var/morvex/uid.idx", &rc);
  EXPECT_EQ(0, rc);
  const std::vector<std::string> objects = dumpKeys("/var/morvex/dc.cache", &rc);
  EXPECT_EQ(0, rc);
  for (const User& u : USERS) {
    if (std::string(u.sam) == "e2edave") continue;
    SCOPED_TRACE(u.sam);
    EXPECT_NE(names.end(), std::find_if(names.begin(), names.end(), [&](const std::string& k) {
                return k.find(db_testing::toHex(u.uid)) == 0;
              })) << ::testing::PrintToString(names);
    EXPECT_NE(ids.end(), std::find_if(ids.begin(), ids.end(), [&](const std::string& k) {
                return k.find(db_testing::toHex(std::to_string(u.uidNumber))) == 0;
              })) << ::testing::PrintToString(ids);
    const std::string guid = guidHexOf(u.sam);
    EXPECT_NE(objects.end(), std::find_if(objects.begin(), objects.end(), [&](const std::string& k) {
                return k.find(guid) != std::string::npos;
              })) << guid << " " << ::testing::PrintToString(objects);
  }
}

// ---- 4. a user's logon

// alice's password logon (the AS exchange with her password, the KDC's
// check through the host's keys), then her Kerberos logon to the host with
// the PAC checked by the DC over the NETLOGON secure channel; her groups of
// the PAC are on her object. A wrong password is refused.
TEST_F(EndToEndSamba, Step4PasswordAndKerberosLogons) {
  ADObject alice = byUnixName("ealice");
  ASSERT_FALSE(alice.isNull());
  KerberosCreds tgt(agent().getKerberosContext()->context);
  ASSERT_NO_THROW(agent().getPlainTextUser("e2ealice", PASSWORD, alice, &tgt.creds)) << ast::joined(lines(USER_LOG));
  EXPECT_TRUE(isTGT(tgt.creds));
  EXPECT_EQ(1u, ast::count(lines(USER_LOG), "DEBUG Username/password are OK")) << ast::joined(lines(USER_LOG));

  KerberosContextHolder ctx = agent().getKerberosContext()->clone();
  krb5_auth_context auth = nullptr;
  const std::string apreq = apreq_testing::makeApReq(ctx.context, &tgt.creds, HOST_SERVICE, 0, &auth);
  krb5_auth_con_free(ctx.context, auth);
  ASSERT_FALSE(apreq.empty());
  const size_t mark = lines(USER_LOG).size();
  ADObject user;
  ASSERT_NO_THROW(user = agent().getKerberosUser(apreq_testing::dataOf(apreq), "host", nullptr))
      << ast::joined(ast::linesFrom(mark, USER_LOG));
  ASSERT_FALSE(user.isNull());
  EXPECT_EQ(ldifValue(accountLdif("e2ealice"), "distinguishedName"), user.getString(AD_DN, ""));
  const std::vector<std::string> logon = ast::linesFrom(mark, USER_LOG);
  // The check was made (enforced, not skipped), and the DC took the PAC.
  EXPECT_EQ(1u, ast::count(logon, "DEBUG PAC Validation Config:enforced; SkipValidation(ie ignore config):0"))
      << ast::joined(logon);
  EXPECT_EQ(0u, ast::countStarting(logon, "ERROR KDC failed to validate PAC")) << ast::joined(logon);
  EXPECT_EQ(0u, ast::countStarting(logon, "WARN KDC failed to validate PAC")) << ast::joined(logon);

  // The groups of the PAC, saved on her object in the object cache.
  const std::string staffSid = ldifValue(
      vorn_test::commandOutput("samba-tool group show e2estaff --attributes=objectSid -H " +
                               dc().value("SAMBA_DC_DIR") + "/dc/private/sam.ldb -s " +
                               dc().value("SAMBA_DC_SMB_CONF") + " 2>/dev/null"),
      "objectSid");
  ASSERT_NE("", staffSid);
  ADObject cached = agent().getDCCache()->fetch(alice.guid());
  ASSERT_FALSE(cached.isNull());
  bool inStaff = false;
  for (const std::string& sid : cached[VORN_GROUPS]) inStaff |= sid == staffSid;
  EXPECT_TRUE(inStaff) << cached.toString();

  // A wrong password: KDC_ERR_PREAUTH_FAILED as the Part's code.
  KerberosCreds none(agent().getKerberosContext()->context);
  try {
    agent().getPlainTextUser("e2ealice", "Wrong-Passw0rd!9", alice, &none.creds);
    ADD_FAILURE() << "a wrong password was taken";
  } catch (const VORNException& e) {
    EXPECT_EQ(1030, e.rc());
    EXPECT_STREQ("bad password", e.what());
  }
}

// ---- 5. ticket renewal

// The renewal pass of the agent's task over alice's cache while she is
// logged in: a fresh TGT of this DC (whose shortest user ticket lifetime is
// an hour) is not due, and the pass leaves it as it was.
TEST_F(EndToEndSamba, Step5RenewalPassLeavesAFreshTicket) {
  const std::string cache = "/tmp/krb5cc_30001";
  struct Remove {
    const std::string path;
    ~Remove() { ::unlink(path.c_str()); }
  } removeAtEnd{cache};
  ASSERT_EQ(0, vorn_test::runCommand("printf '%s\\n' '" + std::string(PASSWORD) + "' | KRB5_CONFIG=" +
                                     dc().value("KRB5_CONFIG") + " KRB5CCNAME=FILE:" + cache +
                                     " kinit -r 1d e2ealice@SAMDOM.TEST >/dev/null 2>&1 && chown 30001:30100 " +
                                     cache));
  const std::string before = vorn_test::readFile(cache);
  const std::string klist = vorn_test::commandOutput("KRB5_CONFIG=" + dc().value("KRB5_CONFIG") + " klist -c FILE:" +
                                                     cache + " 2>&1");
  EXPECT_NE(std::string::npos, klist.find("krbtgt/SAMDOM.TEST@SAMDOM.TEST")) << klist;
  {
    vorn_test::LoggedInUsers users({30001u});
    ASSERT_TRUE(users.ready());
    config("krb5.cache.renew.interval: 1m\n");
    BGKrb5CredRenew().run();
  }
  // The pass found alice by the cache's owner and looked at her TGT, which
  // ends after the pass's look-ahead.
  const std::vector<std::string> log = lines(RENEW_LOG);
  EXPECT_EQ(1u, ast::count(log, "DEBUG Updating creds (userName=none)")) << ast::joined(log);
  EXPECT_EQ(1u, ast::countStarting(log, "TRACE ccache FILE:" + cache +
                                            " tgtWillExpireBefore: krbtgt/SAMDOM.TEST@SAMDOM.TEST, exp "))
      << ast::joined(log);
  EXPECT_EQ(1u, ast::count(log, "DEBUG No Kerberos credentials caches renewed for ealice")) << ast::joined(log);
  EXPECT_EQ(0u, ast::countStarting(log, "DEBUG Kerberos credentials in 'FILE:" + cache + "' successfully updated"))
      << ast::joined(log);
  EXPECT_EQ(before, vorn_test::readFile(cache));
  config();
}

// ---- 6. the machine password change

// The change through the agent's state machine: the DC's key version moves
// on, the keytab holds the new keys, kinit -k with it works; the keytab
// of before no longer gets a ticket.
TEST_F(EndToEndSamba, Step6MachinePasswordChange) {
  const std::string keytab = ast::keytabPath(dc());
  g_oldKeytab = g_host->dir.file("pc1-old.keytab");
  ASSERT_EQ(0, vorn_test::runCommand("cp " + keytab + " " + g_oldKeytab));
  const std::string kvnoBefore = ldifValue(ldapsearch(BASE_DN, "(sAMAccountName=pc1$)", "msDS-KeyVersionNumber"),
                                           "msDS-KeyVersionNumber");
  ASSERT_NE("", kvnoBefore);
  ASSERT_NO_THROW(agent().changePassword("E2e-Machine-Passw0rd!4", true))
      << ast::joined(lines("base.adagent.pwdchange"));
  const std::string kvnoAfter = ldifValue(ldapsearch(BASE_DN, "(sAMAccountName=pc1$)", "msDS-KeyVersionNumber"),
                                          "msDS-KeyVersionNumber");
  EXPECT_EQ(std::stoi(kvnoBefore) + 1, std::stoi(kvnoAfter));
  EXPECT_EQ(std::stoi(kvnoAfter), agent().pwdChangeKvno());
  const std::string listed = vorn::toLower(vorn_test::commandOutput("klist -k " + keytab + " 2>&1"));
  EXPECT_NE(std::string::npos, listed.find("   " + kvnoAfter + " pc1$@samdom.test")) << listed;
  auto kinitWith = [&](const std::string& tab) {
    return vorn_test::runCommand("KRB5_CONFIG=" + dc().value("KRB5_CONFIG") + " KRB5CCNAME=FILE:" +
                                 g_host->dir.file("check.cc") + " kinit -k -t " + tab + " 'pc1$@SAMDOM.TEST' " +
                                 ">/dev/null 2>&1");
  };
  EXPECT_EQ(0, kinitWith(keytab));
  // The old keys are those of the account's previous password: the KDC
  // takes no AS request with them.
  EXPECT_NE(0, kinitWith(g_oldKeytab));
  // The agent's own machine credentials come from the new key.
  EXPECT_NO_THROW(agent().getInitCreds(true, true, false));
}

// ---- 7. the DC paused and resumed

// While the DC does not answer: the users seen before come from the caches
// (disconnected mode), a user never seen is not found, and no lookup takes
// longer than a few LDAP time-outs. Resumed: the binding switches back to
// connected and the new user is found.
TEST_F(EndToEndSamba, Step7PausedDcThenResumed) {
  std::string why;
  ASSERT_TRUE(dc().pause(&why)) << why;
  struct Resume {
    ~Resume() {
      std::string ignored;
      g_env->dc().resume(&ignored);
    }
  } resume;
  auto seconds = [](std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count() /
           1000.0;
  };
  auto lookup = [&](const std::string& name, double* took) {
    const auto at = std::chrono::steady_clock::now();
    std::string line;
    try {
      line = passwdOf(byUnixName(name));
    } catch (const std::exception& e) {
      line = std::string("(exception) ") + e.what();
    }
    *took = seconds(at);
    return line;
  };
  // The first lookup that needs the DC finds it gone: its search times out,
  // the reconnect reads the root DSE twice (with two and four times the
  // LDAP time-out), the DC locator sweeps once (0.5 s) and asks DNS (three
  // queries of 1 s; the DC's DNS is paused too), with a few seconds to
  // spare for a busy machine. Then the bindings are disconnected.
  double took = 0;
  EXPECT_EQ("(none)", lookup("edave", &took));
  std::cout << "first lookup with the DC paused: " << took << " s\n";
  EXPECT_LE(took, 7.0 * LDAP_SECONDS + 0.5 + 3.0 + 4.0);
  EXPECT_FALSE(agent().getDCBinding()->isConnectedMode());
  EXPECT_LE(1u, ast::countStarting(lines(HEALING_LOG), "INFO Lost connection to ")) << ast::joined(lines(HEALING_LOG));
  // Disconnected: a user never seen is not found, at once.
  EXPECT_EQ("(none)", lookup("enever", &took));
  EXPECT_LE(took, 1.0 * LDAP_SECONDS);
  // The users seen before come from the caches, at once.
  for (const User& u : USERS) {
    if (std::string(u.sam) == "e2edave") continue;
    SCOPED_TRACE(u.sam);
    EXPECT_EQ(std::string(u.uid) + ":" + std::to_string(u.uidNumber) + ":" + std::to_string(u.gidNumber) + ":" +
                  u.gecos + ":" + u.home + ":" + u.shell,
              lookup(u.uid, &took));
    EXPECT_LE(took, 1.0 * LDAP_SECONDS);
  }

  std::string ignored;
  ASSERT_TRUE(dc().resume(&ignored));
  const size_t mark = lines().size();
  for (int pass = 0; pass < 10 && !agent().getDCBinding()->isConnectedMode(); ++pass) {
    agent().ageBindings();
    if (!agent().getDCBinding()->isConnectedMode()) ::sleep(1);
  }
  EXPECT_TRUE(agent().getDCBinding()->isConnectedMode());
  EXPECT_EQ(1u, ast::count(ast::linesFrom(mark), "DEBUG Domain SAMDOM.TEST switched from disconnected to connected!"))
      << ast::joined(ast::linesFrom(mark));
  EXPECT_EQ(passwdFromDirectory("e2edave"), passwdOf(byUnixName("edave")));
}

// ---- 8. the shutdown

// The agent shuts down and goes; no thread of its stays, and the cache
// files are still read by db5.3_dump.
TEST_F(EndToEndSamba, Step8ShutdownLeavesReadableCaches) {
  agent().shutdown();
  EXPECT_EQ(1u, ast::count(lines(), "INFO agent shutting down"));
  EXPECT_TRUE(agent().isShuttingDown());
  g_host->env.put(AD_AGENT, nullptr);
  g_host->agent.reset();
  g_host->dcCache.reset();
  g_host->gcCache.reset();
  for (int i = 0; i < 50 && threadCount() > g_host->threadsBefore; ++i) ::usleep(100000);
  EXPECT_LE(threadCount(), g_host->threadsBefore);
  for (const char* file : {"/var/morvex/dc.cache", "/var/morvex/gc.cache", "/var/morvex/uname.idx",
                           "/var/morvex/uid.idx", "/var/morvex/gname.idx", "/var/morvex/gid.idx"}) {
    SCOPED_TRACE(file);
    int rc = -1;
    dumpKeys(file, &rc);
    EXPECT_EQ(0, rc);
  }
  int rc = -1;
  const std::vector<std::string> objects = dumpKeys("/var/morvex/dc.cache", &rc);
  const std::string guid = guidHexOf("e2edave");
  EXPECT_NE(objects.end(), std::find_if(objects.begin(), objects.end(), [&](const std::string& k) {
              return k.find(guid) != std::string::npos;
            }));
}

}  // namespace
