// The directory agent against one Samba AD DC of this program's own, joined
// as the computer pc1 (an account the cases make once, its keys exported to
// a keytab and its TGT put into the machine cache with kinit -k): the start-up
// and its log lines, the global-catalog shortcut, the zone setting and its
// old forms, the missing and the empty domain, the partial start while the DC
// is down, the ageing pass, the refresh and disconnect passes, the command-
// line agent, and last the sites the DC gives the host's network.
//
// The settings are files in the process's private /var/morvex; the agent's
// rewrite of the Kerberos configuration goes to a private file; the DC's DNS
// is named in a private resolv.conf (a dnsmasq of the case's own while the DC
// is down).
#include "juvo/base/include/adagent.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adbind.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/ldapsearch.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/siteinfo.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/dnscache.h"
#include "juvo/util/include/dnswrap.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/runqueue.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/thread.h"
#include "support/agent_samba_testing.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/queue_testing.h"
#include "support/samba_dc_testing.h"
#include "support/sfu_zone_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-agent-samba SAMBA_DC_MODEL=single");

const char* const HEALING = "base.bind.healing";
const char* const KRB5_CONF_LOGGER = "base.kerberos.krb5conf";
const char* const RENEW_LOGGER = "base.kerberos.krb5renew";
const char* const DOMAIN = "SAMDOM.TEST";
const char* const DC1 = "dc1.samdom.test";
const char* const DC_ADDRESS = "127.0.0.2";
const char* const MAIN_QUEUE = "bg-MAIN";
const char* const SECOND_QUEUE = "bg-SECOND";
const char* const NO_SITE_WARNING =
    "Cannot find the SAMDOM.TEST site for this computer's network.  Please add this network to the proper site "
    "using Active Directory Sites and Services";

using agent_samba_testing::count;
using agent_samba_testing::countStarting;
using agent_samba_testing::DATA_DIR;
using agent_samba_testing::FIRST_SITE;
using agent_samba_testing::joined;
using agent_samba_testing::KRB5_CONF;
using agent_samba_testing::lines;
using agent_samba_testing::linesFrom;
using agent_samba_testing::MACHINE;
using agent_samba_testing::removeSetting;
using agent_samba_testing::settingExists;
using agent_samba_testing::settingFile;
using agent_samba_testing::writeSetting;

time_t mtimeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}
// Names, sizes and change times of everything below dir.
std::string listing(const std::string& dir) {
  return vorn_test::commandOutput("find " + dir + " -printf '%P %y %s %T@\\n' | sort");
}

// The client site the DC gives this host's network in its LDAP ping answer;
// "?" when it does not answer.
std::string clientSiteOfPing() {
  vorn::LdapPingResponse answer;
  if (!vorn::SiteInfo::pingServer("", DC_ADDRESS, answer, 5)) return "?";
  return answer.clientSite;
}

// The DC locator forgets its DC records, domains and sites: the next lookup
// asks the DC again.
void forgetLocatorState() {
  NetworkState::flush();
  vorn::Lock lock(NetworkState::mutex());
  NetworkState::siteMapLocked().clear();
}

// The registered time queue of the name while it lives, with a look at its
// queued tasks; only the test runs them (runQueue), and the destructor drops
// what is left.
class TestTimeQueue : public vorn::TimeQueue {
 public:
  explicit TestTimeQueue(const std::string& name = SECOND_QUEUE) : TimeQueue(name) {
    vorn::Lock guard(vorn::RunQueue::gQueues.mutex());
    vorn::RunQueue::gQueues[name] = this;
  }
  ~TestTimeQueue() override {
    vorn::Lock guard(vorn::RunQueue::gQueues.mutex());
    vorn::RunQueue::gQueues.erase(getName());
  }
  std::vector<std::string> queuedKeys() {
    vorn::Lock guard(mutex);
    std::vector<std::string> keys;
    for (const vorn::QueueAblePtr& task : tasks) keys.push_back(task->getKey());
    return keys;
  }
};

// In a forked child: an exit ends the process at once with its status. The
// process's static objects (the test framework's, and through it the DC's
// environment) are the parent's to tear down; run in the child, they would
// stop the DC and delete its files.
void leaveWithoutTeardown() {
  ::on_exit([](int status, void*) { ::_exit(status); }, nullptr);
}

// Runs body in a forked child and hands back what it returned; *status is
// the child's wait status. The child ends with _exit, so nothing of the
// parent's state is torn down twice.
std::string inChild(const std::function<std::string()>& body, int* status) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    leaveWithoutTeardown();
    ::close(fds[0]);
    std::string out;
    try {
      out = body();
    } catch (const std::exception& e) {
      out = std::string("exception=") + e.what() + "\n";
    }
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, status, 0);
  return out;
}

// The directory's users of these UNIX names with their uids (gid the
// same), as the joined zone would give them: the object the agent finds
// for the name, with the UNIX name, uid and gid added. Stands in env as
// the user helper while it lives.
class UnixUsers : public vorn::UserObjectHelper {
 public:
  UnixUsers(env_testing::TestEnv& env, std::map<std::string, uid_t> uids) : m_uids(std::move(uids)) {
    m_env = &env;
    env.put(vorn::USER_OBJECT_HELPER, this);
  }
  ~UnixUsers() override {
    if (vorn::USER_OBJECT_HELPER.get() == this) m_env->put(vorn::USER_OBJECT_HELPER, nullptr);
  }
  vorn::ADObject findUserByUnixName(const std::string& name, int* cacheOps, bool) override {
    ADAgent* agent = getADAgent(false, true);
    const auto it = m_uids.find(name);
    if (agent == nullptr || it == m_uids.end()) return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
    int flags = *cacheOps;
    vorn::ADObject user = agent->findPrincipal(name, false, &flags);
    if (user.isNull()) return user;
    user[VORN_UNIXNAME] = name;
    user[VORN_UID] = std::to_string(it->second);
    user[VORN_GID] = std::to_string(it->second);
    return user;
  }

 private:
  const std::map<std::string, uid_t> m_uids;
  env_testing::TestEnv* m_env = nullptr;
};

// The TGT of a FILE cache: its end and the cache's principal (0 and empty
// when it cannot be read).
struct Tgt {
  krb5_timestamp end = 0;
  std::string principal;
};
Tgt tgtOf(standin_agent::StandInAgent& agent, const std::string& path) {
  Tgt tgt;
  KerberosContextHolder context = agent.getKerberosContext()->clone();
  KerberosCCache cache(context.context);
  if (krb5_cc_resolve(context.context, ("FILE:" + path).c_str(), &cache.cache) != 0) return tgt;
  cache.closeOnRelease = true;
  krb5_principal client = nullptr;
  if (krb5_cc_get_principal(context.context, cache.cache, &client) != 0) return tgt;
  char* text = nullptr;
  if (krb5_unparse_name(context.context, client, &text) == 0) tgt.principal = text;
  krb5_free_unparsed_name(context.context, text);
  krb5_free_principal(context.context, client);
  KerberosCCacheCursor cursor(context.context, cache.cache);
  KerberosCreds creds(context.context);
  while (cursor.next(&creds.creds) == 0) {
    if (isTGT(creds.creds)) tgt.end = creds.creds.times.endtime;
    creds.reset();
  }
  return tgt;
}

class AgentSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  // The agent's and the healing binding's lines at DEBUG.
  AgentSamba() : AgentSambaTest(g_env, "log.base.adagent: DEBUG\nlog.base.bind.healing: DEBUG\n") {}

  // A binding of the domain's NetBIOS name added to the started agent's
  // table (which owns it), disconnected as by a lost connection: the next
  // ageing pass reconnects it.
  static VARedarBinding* addDisconnectedBinding(standin_agent::StandInAgent& agent) {
    VARedarBinding* extra = new VARedarBinding(&agent, agent.getCCacheName(), DOMAIN, "", "");
    agent.adoptBinding("SAMDOM", extra);
    extra->unexpectedDisconnect("test");
    return extra;
  }

  static std::string firstStarting(const std::vector<std::string>& all, const std::string& prefix) {
    for (const std::string& l : all)
      if (l.compare(0, prefix.size(), prefix) == 0) return l;
    return std::string();
  }
  // The index of the first line equal to line; all.size() when none.
  static size_t indexOf(const std::vector<std::string>& all, const std::string& line) {
    size_t at = 0;
    while (at < all.size() && all[at] != line) ++at;
    return at;
  }
};

TEST_F(AgentSamba, StartConnectsTheDomainAndCompletes) {
  standin_agent::StandInAgent& agent = makeAgent();
  EXPECT_EQ(MACHINE, agent.getMachineAccountPrincipal());
  EXPECT_EQ("FILE:" + m_machineCache, agent.getCCacheName());
  EXPECT_FALSE(agent.isConnected()) << "not before start-up";
  EXPECT_NO_THROW(agent.start());

  const std::vector<std::string> all = lines();
  const char* const expected[] = {
      "INFO ===Agent Starting===",
      "DEBUG Connecting to domain SAMDOM.TEST, site Default-First-Site-Name, zone name No Zone ",
      "DEBUG Re-establishing join to SAMDOM.TEST",
      "DEBUG Forest root is SAMDOM.TEST",
      "INFO ===Agent start-up complete===",
  };
  // In this order, each once.
  size_t at = 0;
  for (const char* line : expected) {
    EXPECT_EQ(1u, count(all, line)) << line << "\n" << joined(all);
    while (at < all.size() && all[at] != line) ++at;
    EXPECT_LT(at, all.size()) << "out of order: " << line << "\n" << joined(all);
  }
  EXPECT_EQ(1u, countStarting(all, "INFO Version: Morvex ")) << joined(all);
  // Making the agent asked the locator for the domain's DCs (the domain
  // level of its encryption types), which stored the favourite DC.
  EXPECT_EQ(0u, countStarting(all, "WARN Missing domain controller information in /var/morvex or the domain "
                                   "controller is blocked"))
      << joined(all);
  EXPECT_EQ(0u, countStarting(all, "WARN Missing site information")) << joined(all);
  EXPECT_EQ(0u, countStarting(all, "INFO start: Problem connecting")) << joined(all);
  EXPECT_EQ(0u, count(all, "DEBUG ===Agent: Partially started===")) << joined(all);

  EXPECT_EQ(DOMAIN, agent.joinedDomainName());
  EXPECT_EQ(FIRST_SITE, agent.siteName());
  EXPECT_EQ(DOMAIN, agent.getForestName());
  EXPECT_EQ("CN=Configuration,DC=samdom,DC=test", agent.configurationNCName());
  EXPECT_EQ(DOMAIN, settingFile("forest"));
  EXPECT_TRUE(agent.isStarted());
  EXPECT_FALSE(agent.isStarting());
  EXPECT_FALSE(agent.isPostStarting());
  EXPECT_TRUE(agent.isConnected());

  // The two main bindings are the table's entries.
  ASSERT_NE(nullptr, agent.getDCBinding());
  ASSERT_NE(nullptr, agent.getGCBinding());
  {
    std::map<std::string, VARedarBinding*> table = agent.bindingTable();
    EXPECT_EQ(2u, table.size());
    EXPECT_EQ(agent.getDCBinding(), table[DOMAIN]);
    EXPECT_EQ(agent.getGCBinding(), table["$"]);
  }
  EXPECT_EQ(agent.getDCBinding(), agent.getBinding("samdom.test"));
  EXPECT_TRUE(agent.getDCBinding()->isConnected());
  EXPECT_EQ(DC1, agent.getDCBinding()->getServer());
  EXPECT_TRUE(agent.getGCBinding()->isGC());
  EXPECT_FALSE(agent.getDCBinding()->isGC());

  // Once completed, postStart does nothing at all.
  const size_t mark = lines().size();
  agent.postStart();
  EXPECT_EQ(std::vector<std::string>(), linesFrom(mark));
}

// The shortcut puts the GC binding on the DC binding's server when that DC
// is a global catalog; only "true", "yes" and "1" (any case) switch it on.
TEST_F(AgentSamba, GlobalCatalogShortcut) {
  struct Row {
    const char* value;  // null: unset
    bool shortcut;
  };
  const Row rows[] = {{"TRUE", true}, {"on", false}, {nullptr, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value ? row.value : "(unset)");
    config(row.value ? std::string("kelvard.gc.locator.shortcut: ") + row.value + "\n" : std::string());
    removeSetting("globalcatalog");
    NetworkState::flush();
    const size_t mark = lines().size();
    standin_agent::StandInAgent& agent = startAgent();
    const std::vector<std::string> all = linesFrom(mark);
    ASSERT_NE(nullptr, agent.getGCBinding());
    EXPECT_TRUE(agent.isStarted()) << joined(all);
    if (row.shortcut) {
      EXPECT_EQ(1u, count(all, "DEBUG try shortcut gc dc1.samdom.test")) << joined(all);
      EXPECT_EQ(1u, count(all, "DEBUG use shortcut gc dc1.samdom.test")) << joined(all);
      EXPECT_EQ(1u, count(all, "DEBUG save gc dc1.samdom.test")) << joined(all);
      EXPECT_EQ(0u, countStarting(all, "DEBUG not save gc")) << joined(all);
      EXPECT_EQ(DC1, settingFile("globalcatalog"));
      EXPECT_TRUE(agent.getGCBinding()->isConnected());
      EXPECT_EQ(DC1, agent.getGCBinding()->getServer());
    } else {
      EXPECT_EQ(0u, countStarting(all, "DEBUG try shortcut gc")) << joined(all);
      EXPECT_EQ(0u, countStarting(all, "DEBUG use shortcut gc")) << joined(all);
      EXPECT_EQ(0u, countStarting(all, "DEBUG save gc")) << joined(all);
      // The GC binding has no server before its first connect.
      EXPECT_EQ(1u, count(all, "DEBUG not save gc ")) << joined(all);
      EXPECT_FALSE(settingExists("globalcatalog"));
      EXPECT_FALSE(agent.getGCBinding()->isConnected());
      // postStart reset it: its first use connects.
      const char* attrs[] = {"defaultNamingContext", nullptr};
      int ops = 0;
      vorn::ADObject root;
      EXPECT_NO_THROW(root = agent.getGCBinding()->fetch("", attrs, "(objectclass=*)", &ops, false));
      EXPECT_FALSE(root.isNull());
      EXPECT_TRUE(agent.getGCBinding()->isConnected());
    }
    dropAgent();
  }
}

// The zone setting: its old forms are saved back in the 32-digit form, which
// is used unchanged and not written again.
TEST_F(AgentSamba, ZoneSettingForms) {
  struct Row {
    const char* setting;
    const char* guid;
    const char* converted;  // the DEBUG line; null: none, and the file untouched
  };
  const Row rows[] = {
      {"NULL", "0123456789abcdef0123456789abcdef",
       "DEBUG Old voru.zone, convert 'NULL' to 0123456789abcdef0123456789abcdef"},
      {"01234567-89ab-cdef-0123-456789abcdef", "0123456789abcdef0123456789abcdef",
       "DEBUG Old voru.zone, converted to 0123456789abcdef0123456789abcdef"},
      {"fedcba9876543210fedcba9876543210", "fedcba9876543210fedcba9876543210", nullptr},
  };
  const std::string zoneFile = std::string(DATA_DIR) + "voru.zone";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.setting);
    writeSetting("zone", row.setting);
    // An hour old, so that any rewrite shows in the time.
    const time_t old = ::time(nullptr) - 3600;
    struct utimbuf times = {old, old};
    ASSERT_EQ(0, ::utime(zoneFile.c_str(), &times));
    NetworkState::flush();
    const size_t mark = lines().size();
    standin_agent::StandInAgent& agent = startAgent();
    const std::vector<std::string> all = linesFrom(mark);
    EXPECT_EQ(row.guid, agent.getZoneGuid());
    EXPECT_EQ(row.guid, agent.getZoneGuid());
    EXPECT_EQ(1u, count(all, std::string("DEBUG Connecting to domain SAMDOM.TEST, site Default-First-Site-Name, "
                                         "zone name ") +
                                 row.guid + " "))
        << joined(all);
    EXPECT_EQ(0u, countStarting(all, "ERROR Can't load zone info")) << joined(all);
    EXPECT_EQ(row.guid, settingFile("zone"));
    if (row.converted != nullptr) {
      EXPECT_EQ(1u, count(all, row.converted)) << joined(all);
      EXPECT_NE(old, mtimeOf(zoneFile));
    } else {
      EXPECT_EQ(0u, countStarting(all, "DEBUG Old voru.zone")) << joined(all);
      EXPECT_EQ(old, mtimeOf(zoneFile)) << "not saved again";
    }
    dropAgent();
    removeSetting("zone");
  }
}

TEST_F(AgentSamba, EmptyDomainIsNotJoined) {
  writeSetting("domain", "");
  standin_agent::StandInAgent& agent = makeAgent();
  EXPECT_TRUE(vorn_test::throwsWith<BaseException>([&] { agent.start(); }, "not joined", 1005));
  const std::vector<std::string> all = lines();
  EXPECT_EQ(1u, count(all, "DEBUG Connecting to domain , site Default-First-Site-Name, zone name No Zone "))
      << joined(all);
  EXPECT_EQ(0u, countStarting(all, "DEBUG Re-establishing join")) << joined(all);
  // Nothing connected, no binding made.
  EXPECT_EQ(nullptr, agent.getDCBinding());
  EXPECT_EQ(nullptr, agent.getGCBinding());
  EXPECT_TRUE(agent.bindingTable().empty());
}

// The domain setting is the file voru.domain: without it the start ends the
// process.
TEST_F(AgentSamba, MissingDomainSettingEndsTheProcess) {
  standin_agent::StandInAgent& agent = makeAgent();  // the machine's name needs the domain
  removeSetting("domain");
  ASSERT_THROW(vorn::loadSetting("domain"), VORNException);
  EXPECT_EXIT(
      {
        leaveWithoutTeardown();
        agent.start();
      },
      ::testing::ExitedWithCode(1), "");
  const std::vector<std::string> all = lines();
  EXPECT_EQ(1u, count(all, "FATAL Missing domain information in /var/morvex")) << joined(all);
  EXPECT_EQ(0u, countStarting(all, "DEBUG Connecting to domain")) << joined(all);
}

// The DC down while its name still resolves: the start returns, both
// bindings wait in disconnected mode and the forest setting is saved.
TEST_F(AgentSamba, PartialStartWhileTheDcIsDown) {
  dns_testing::Dnsmasq dns("127.0.0.53");
  std::string err;
  ASSERT_TRUE(agent_samba_testing::serveDcRecords(dns, &err)) << err;

  // The forest the agent knew from an earlier run; the file goes, and the
  // start writes it again.
  writeSetting("forest", DOMAIN);
  standin_agent::StandInAgent& agent = makeAgent();
  EXPECT_EQ(DOMAIN, agent.getForestName());
  removeSetting("forest");

  std::string why;
  ASSERT_TRUE(g_env->dc().stop(&why)) << why;
  struct Restart {
    ~Restart() {
      std::string failure;
      EXPECT_TRUE(g_env->dc().restart(&failure)) << failure;
    }
  } restart;

  const time_t before = ::time(nullptr);
  EXPECT_NO_THROW(agent.start());
  const time_t took = ::time(nullptr) - before;
  const std::vector<std::string> all = lines();
  EXPECT_TRUE(IsDnsAlive());
  // "start: Problem connecting to DC <server> (<reason>), will retry later";
  // the binding has no server yet.
  const std::string problem = firstStarting(all, "INFO start: Problem connecting to DC ");
  const std::string head = "INFO start: Problem connecting to DC  (";
  const std::string tail = "), will retry later";
  ASSERT_EQ(0u, problem.compare(0, head.size(), head)) << joined(all);
  ASSERT_GT(problem.size(), head.size() + tail.size()) << problem;
  ASSERT_EQ(tail, problem.substr(problem.size() - tail.size())) << problem;
  const std::string reason = problem.substr(head.size(), problem.size() - head.size() - tail.size());
  EXPECT_EQ(1u, count(all, "DEBUG ===Agent: Partially started===")) << joined(all);
  EXPECT_EQ(0u, count(all, "INFO ===Agent start-up complete===")) << joined(all);
  EXPECT_EQ(0u, countStarting(all, "ERROR Internal error")) << joined(all);
  ASSERT_NE(nullptr, agent.getDCBinding());
  ASSERT_NE(nullptr, agent.getGCBinding());
  EXPECT_EQ(ADHealingBinding::Disconnected, agent.getDCBinding()->getState());
  EXPECT_EQ(ADHealingBinding::Disconnected, agent.getGCBinding()->getState());
  EXPECT_FALSE(agent.isStarted());
  EXPECT_FALSE(agent.isStarting());
  EXPECT_FALSE(agent.isConnected());
  EXPECT_EQ(DOMAIN, settingFile("forest"));
  // Each binding went into disconnected mode with that reason, once for the
  // machine TGT's unreachable KDC and once for the start.
  const std::vector<std::string> healing = lines(HEALING);
  EXPECT_EQ(2u, count(healing, "INFO Lost connection to SAMDOM.TEST. Running in disconnected mode: " + reason))
      << joined(healing);
  EXPECT_EQ(2u, count(healing, "INFO Lost connection to SAMDOM.TEST(GC). Running in disconnected mode: " + reason))
      << joined(healing);
  RecordProperty("partial_start_seconds", static_cast<int>(took));
}

// An ageing pass over connected bindings only ages them: nothing is
// reconnected, posted or rewritten. The pass runs as the timed event of
// "bg-MAIN", once at once.
TEST_F(AgentSamba, AgeingConnectedBindingsPostsNothing) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  const std::string confBefore = vorn_test::readFile(KRB5_CONF);
  TestTimeQueue second;
  TestTimeQueue main(MAIN_QUEUE);
  ASSERT_TRUE(agent.scheduleAgeBindings(0));
  ASSERT_EQ(std::vector<std::string>{"FastAgeBindings"}, main.queuedKeys());
  const size_t mark = lines().size();
  main.runQueue(0);
  const std::vector<std::string> all = linesFrom(mark);
  EXPECT_EQ(0u, count(main.queuedKeys(), "FastAgeBindings")) << "it runs once";
  EXPECT_EQ(1u, count(all, "DEBUG Starting ageBindings...")) << joined(all);
  EXPECT_EQ(1u, count(all, "DEBUG Finished ageBindings")) << joined(all);
  EXPECT_EQ(0u, countStarting(all, "DEBUG Couldn't age bindings")) << joined(all);
  EXPECT_EQ(std::vector<std::string>(), second.queuedKeys());
  EXPECT_EQ(0u, countStarting(all, "DEBUG Posted Kerberos credential renewal task")) << joined(all);
  EXPECT_EQ(0u, countStarting(all, "DEBUG Domain ")) << joined(all);
  EXPECT_TRUE(agent.getDCBinding()->isConnected());
  EXPECT_EQ(confBefore, vorn_test::readFile(KRB5_CONF));
}

// A domain binding that comes back in an ageing pass: its DC goes into the
// Kerberos configuration unless "kelvard.dc.switch.update.krb5.conf" says
// no, and one credential renewal is queued (a queue that is shutting down
// refuses it, which is only logged). The binding is a second table
// entry of the joined domain (the joined domain's own binding needs the
// computer object check after a reconnect).
TEST_F(AgentSamba, AgeingAReconnectedDomain) {
  struct Row {
    const char* value;  // null: unset
    bool rewrite;
    bool queue;   // "bg-SECOND" exists
    bool closed;  // and is shutting down: it refuses the task
  };
  const Row rows[] = {{"no", false, true, false}, {nullptr, true, true, false}, {"0", false, false, false},
                      {"no", false, true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.value ? row.value : "(unset)") +
                 (row.queue ? (row.closed ? " with a closed queue" : " with queue") : " without queue"));
    config(row.value ? std::string("kelvard.dc.switch.update.krb5.conf: ") + row.value + "\n" : std::string());
    vorn_test::writeFile(KRB5_CONF, m_krb5Text, 0644);
    const time_t old = ::time(nullptr) - 3600;
    struct utimbuf times = {old, old};
    ASSERT_EQ(0, ::utime(KRB5_CONF, &times));
    NetworkState::flush();
    standin_agent::StandInAgent& agent = startAgent();
    ASSERT_TRUE(agent.isStarted());
    VARedarBinding* extra = addDisconnectedBinding(agent);
    ASSERT_EQ(ADHealingBinding::Disconnected, extra->getState());
    std::unique_ptr<TestTimeQueue> queue(row.queue ? new TestTimeQueue() : nullptr);
    if (row.closed) queue->shutdown(nullptr);
    const size_t mark = lines().size();
    const size_t confMark = lines(KRB5_CONF_LOGGER).size();
    EXPECT_NO_THROW(agent.ageBindings());
    const std::vector<std::string> all = linesFrom(mark);
    const std::vector<std::string> confLines = linesFrom(confMark, KRB5_CONF_LOGGER);
    EXPECT_TRUE(extra->isConnected());
    EXPECT_EQ(1u, count(all, "DEBUG Domain SAMDOM.TEST switched from disconnected to connected!")) << joined(all);
    if (row.closed) {
      EXPECT_EQ(std::vector<std::string>(), queue->queuedKeys());
      EXPECT_EQ(1u, count(all, "DEBUG Cannot post Kerberos credential renewal task: Queue is shutting down"))
          << joined(all);
      EXPECT_EQ(0u, countStarting(all, "DEBUG Posted Kerberos")) << joined(all);
    } else if (row.queue) {
      EXPECT_EQ(std::vector<std::string>{"BGKrb5CredRenew"}, queue->queuedKeys());
      EXPECT_EQ(1u, count(all, "DEBUG Posted Kerberos credential renewal task to runQueue.")) << joined(all);
    } else {
      EXPECT_EQ(0u, countStarting(all, "DEBUG Posted Kerberos")) << joined(all);
      EXPECT_EQ(0u, countStarting(all, "DEBUG Cannot post")) << joined(all);
    }
    const std::string conf = vorn_test::readFile(KRB5_CONF);
    if (row.rewrite) {
      EXPECT_NE(m_krb5Text, conf);
      EXPECT_NE(std::string::npos, conf.find(DC1)) << conf;
      EXPECT_EQ(1u, count(confLines, std::string("INFO Wrote ") + KRB5_CONF)) << joined(confLines);
    } else {
      EXPECT_EQ(m_krb5Text, conf);
      EXPECT_EQ(old, mtimeOf(KRB5_CONF));
      EXPECT_EQ(0u, countStarting(confLines, "INFO Wrote ")) << joined(confLines);
    }
    EXPECT_EQ(m_krb5Text, vorn_test::readFile("/etc/krb5.conf")) << "the default file is never touched";
    dropAgent();
  }
}

// The renewal that an ageing pass queues when a domain comes back, run by
// the worker of "bg-SECOND" as the daemon runs it: a logged-in directory
// user's 3-minute TGT, inside the look-ahead of six minutes (an interval of
// two), is renewed by the DC's KDC in its cache, which stays the user's.
// (This KDC answers "Ticket expired" to the renewal of a TGT of exactly 2
// minutes, while one of 150 seconds renews.) The user's UNIX identity is
// what a zone would give: the directory's own object of the name with a
// uid and gid.
TEST_F(AgentSamba, ReconnectedDomainRenewsALoggedInUsersTgtFromTheQueue) {
  const char* const USER = "renu";
  const char* const PASSWORD = "Renew-Passw0rd!1";
  const uid_t UID = 62101;
  dc().tool(std::string("samba-tool user add ") + USER + " '" + PASSWORD + "'");  // kept by an earlier run
  const std::string cacheDir = m_dir.file("ccache");
  ASSERT_EQ(0, ::mkdir(cacheDir.c_str(), 01777));
  ASSERT_EQ(0, ::chmod(cacheDir.c_str(), 01777));
  const std::string cacheFile = cacheDir + "/krb5cc_" + std::to_string(UID);
  const std::string kinit = "echo '" + std::string(PASSWORD) + "' | KRB5_CONFIG=" + dc().value("KRB5_CONFIG") +
                            " kinit -l 3m -r 1h -c FILE:" + cacheFile + " " + USER + " 2>&1";
  ASSERT_EQ(0, vorn_test::runCommand(kinit + " >/dev/null")) << vorn_test::commandOutput(kinit);
  ASSERT_EQ(0, ::chown(cacheFile.c_str(), UID, UID));
  const std::string passwd = m_dir.file("passwd");
  const std::string id = std::to_string(UID);
  vorn_test::writeFile(passwd, vorn_test::readFile("/etc/passwd") + USER + ":x:" + id + ":" + id + "::/:/bin/sh\n",
                       0644);
  std::string err;
  ASSERT_TRUE(m_mounts.bind(passwd, "/etc/passwd", &err)) << err;
  config("log.base.kerberos.krb5renew: DEBUG\nkrb5.cache.renew.interval: 2m\nkelvard.krb5.ccache.dir: " + cacheDir +
         "\n");
  UnixUsers users(m_testEnv, {{USER, UID}});

  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  addDisconnectedBinding(agent);
  const Tgt before = tgtOf(agent, cacheFile);
  ASSERT_NE(0, before.end);
  const size_t mark = lines().size();
  const size_t renewMark = lines(RENEW_LOGGER).size();
  {
    vorn_test::LoggedInUsers loggedIn({UID});
    ASSERT_TRUE(loggedIn.ready());
    queue_testing::WorkedTimeQueue second(SECOND_QUEUE);
    ::usleep(1100 * 1000);  // the renewed TGT starts a second later
    EXPECT_NO_THROW(agent.ageBindings());
    ASSERT_TRUE(second.drain());
  }
  const std::vector<std::string> all = linesFrom(mark);
  const std::vector<std::string> renewal = linesFrom(renewMark, RENEW_LOGGER);
  EXPECT_EQ(1u, count(all, "DEBUG Posted Kerberos credential renewal task to runQueue.")) << joined(all);
  const std::string principal = std::string(USER) + "@" + DOMAIN;
  EXPECT_EQ(1u, count(renewal, "DEBUG renew creds for " + principal + ".")) << joined(renewal);
  EXPECT_EQ(1u, count(renewal, "DEBUG Kerberos credentials in 'FILE:" + cacheFile + "' successfully updated for " +
                                   USER + " "))
      << joined(renewal);
  const Tgt after = tgtOf(agent, cacheFile);
  EXPECT_GT(after.end, before.end);
  EXPECT_EQ(principal, after.principal);
  const std::string klist = vorn_test::commandOutput("LC_ALL=C KRB5_CONFIG=" + dc().value("KRB5_CONFIG") +
                                                     " klist -c FILE:" + cacheFile + " 2>&1");
  EXPECT_NE(std::string::npos, klist.find("Default principal: " + principal)) << klist;
  EXPECT_NE(std::string::npos, klist.find(vorn_test::klistTime(after.end))) << klist;
  struct stat st;
  ASSERT_EQ(0, ::stat(cacheFile.c_str(), &st));
  EXPECT_EQ(UID, st.st_uid);
}

// The refresh pass leaves a DC of our site alone, unless the forced
// load-balancing refresh applies (the connection at least the interval old).
TEST_F(AgentSamba, RefreshKeepsOrRefreshesTheLocalSiteDc) {
  struct Row {
    const char* config;
    bool forced;
  };
  const Row rows[] = {
      {"kelvard.binding.refresh.interval: 0\n", false},
      {"kelvard.binding.refresh.force: yes\nkelvard.binding.refresh.interval: 0\n", true},
      {"kelvard.binding.refresh.force: yes\n", false},  // 30 minutes
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.config);
    config(row.config);
    NetworkState::flush();
    standin_agent::StandInAgent& agent = startAgent();
    ASSERT_TRUE(agent.isStarted());
    const size_t mark = lines().size();
    EXPECT_FALSE(agent.refreshBindings());
    const std::vector<std::string> all = linesFrom(mark);
    if (row.forced) {
      EXPECT_EQ(1u, count(all, "DEBUG Load balancing: Force refresh of local site AD bind: dc1.samdom.test"))
          << joined(all);
      // The new DC (the only one) sees our computer object: the binding
      // switches to it.
      EXPECT_EQ(0u, countStarting(all, "DEBUG RB: Cannot see our computer object yet")) << joined(all);
      EXPECT_EQ(1u, count(all, "INFO RB: Switch to DC in local site: domain=SAMDOM.TEST, currDC=dc1.samdom.test "
                               "newDC=dc1.samdom.test"))
          << joined(all);
      EXPECT_EQ(0u, countStarting(all, "DEBUG RB: DC dc1.samdom.test is in our site")) << joined(all);
    } else {
      EXPECT_EQ(1u, count(all, "DEBUG RB: DC dc1.samdom.test is in our site")) << joined(all);
      EXPECT_EQ(0u, countStarting(all, "DEBUG Load balancing")) << joined(all);
      EXPECT_EQ(0u, countStarting(all, "INFO RB: Switch to DC in local site")) << joined(all);
    }
    EXPECT_EQ(1u, count(all, "DEBUG ADAgent::refreshBindings -- ending (fastReschedule = false)")) << joined(all);
    EXPECT_TRUE(agent.getDCBinding()->isConnected());
    EXPECT_EQ(DC1, agent.getDCBinding()->getServer());
    EXPECT_EQ(FIRST_SITE, agent.siteName());
    dropAgent();
  }
}

TEST_F(AgentSamba, RefreshWaitsForPagedSearches) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  const char* attrs[] = {"sAMAccountName", nullptr};
  PagedObjectList cursor;
  ASSERT_NO_THROW(cursor = agent.getDCBinding()->pagedSearch(2, "(objectclass=user)", "", attrs, false));
  ASSERT_TRUE(cursor);
  ASSERT_LT(0, PagedObjectListImpl::activeSearches());
  const size_t mark = lines().size();
  EXPECT_TRUE(agent.refreshBindings());
  const std::vector<std::string> all = linesFrom(mark);
  EXPECT_EQ(0u, countStarting(all, "DEBUG ADAgent::refreshBindings -- ending")) << joined(all);
  EXPECT_EQ(0u, countStarting(all, "DEBUG RB:")) << joined(all);
  EXPECT_TRUE(agent.getDCBinding()->isConnected());
  cursor.reset();
  EXPECT_EQ(0, PagedObjectListImpl::activeSearches());
  EXPECT_FALSE(agent.refreshBindings());
}

TEST_F(AgentSamba, DisconnectPutsEveryBindingIntoDisconnectedMode) {
  config("kelvard.gc.locator.shortcut: yes\n");
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  ASSERT_TRUE(agent.getGCBinding()->isConnected());
  const size_t mark = lines().size();
  const size_t healingMark = lines(HEALING).size();
  agent.disconnectBindings();
  const std::vector<std::string> all = linesFrom(mark);
  const std::vector<std::string> healing = linesFrom(healingMark, HEALING);
  EXPECT_EQ(1u, count(all, "DEBUG ADAgent::disconnectBindings -- starting")) << joined(all);
  EXPECT_EQ(1u, count(all, "DEBUG ADAgent::disconnectBindings -- ending")) << joined(all);
  EXPECT_EQ(0u, countStarting(all, "WARN Cannot disconnect all bindings")) << joined(all);
  EXPECT_EQ(1u, count(healing, "INFO Lost connection to dc1.samdom.test. Running in disconnected mode: Network Change"))
      << joined(healing);
  EXPECT_EQ(1u,
            count(healing, "INFO Lost connection to dc1.samdom.test(GC). Running in disconnected mode: Network Change"))
      << joined(healing);
  EXPECT_EQ(ADHealingBinding::Disconnected, agent.getDCBinding()->getState());
  EXPECT_EQ(ADHealingBinding::Disconnected, agent.getGCBinding()->getState());
  EXPECT_FALSE(agent.isConnected());
}

// The command-line agent, made in a child process (it is the process's
// agent for good) from a binding on the administrator's cache: the tool's
// settings become properties that the start then reads, and the settings
// files are left alone. The host's pre-Windows 2000 name comes from its
// setting file; without one the NetBIOS name is not sent. In an "SFU_3_0"
// zone (the SFU tests' nis1zone) the zone's NIS domain, read through the
// tool's binding, becomes a property too.
TEST_F(AgentSamba, CommandLineAgentFromABinding) {
  const std::string adminCache = "FILE:" + m_dir.file("admin.cc");
  ASSERT_TRUE(g_env->dc().kinitAdministrator(adminCache));
  int rc = -1;
  const std::string made = g_env->dc().python(
      std::string(sfu_zone_testing::MAKE_SAMBA_ZONES) +
          "r = db.search(base='CN=' + sys.argv[2] + ',' + zones, scope=ldb.SCOPE_BASE, attrs=['objectGUID'])\n"
          "print('guid=' + bytes(r[0]['objectGUID'][0]).hex())\n",
      "'" + std::string(sfu_zone_testing::SAMBA_ZONES) + "' " + sfu_zone_testing::NIS1_ZONE, &rc);
  const std::string sfuZone = agent_samba_testing::keyValues(made)["guid"];
  ASSERT_EQ(0, rc) << made;
  ASSERT_EQ(32u, sfuZone.size()) << made;
  struct Row {
    const char* prew2k;  // the setting; null: no file
    const char* netbiosProperty;
    const char* zoneName;
    std::string zoneGuid;
    const char* schema;
    const char* nisDomain;  // "voru.sfudomain"
  };
  const Row rows[] = {
      {"pc1", "", "cli-zone", "fedcba9876543210fedcba9876543210", "Dynamic", ""},
      {"pc1", "", sfu_zone_testing::NIS1_ZONE, sfuZone, "SFU_3_0", sfu_zone_testing::NIS1_DOMAIN},
      {nullptr, "false", "cli-zone", "fedcba9876543210fedcba9876543210", "Dynamic", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.prew2k ? row.prew2k : "(no prew2k.host)") + " " + row.schema);
    if (row.prew2k == nullptr) removeSetting("prew2k.host");
    const std::string before = listing(DATA_DIR);
    const size_t mark = lines().size();
    int status = -1;
    const std::string report = inChild(
        [&]() {
          std::ostringstream out;
          KerberosContext context;
          ADBinding binding("samdom.test", adminCache, &context, false, DC1, "Branch", false, false);
          binding.connect(DC1, "", true);
          out << "binding.site=" << binding.getSite() << "\n";
          try {
            CreateCLIAgent(binding, row.zoneName, row.zoneGuid, row.schema, adminCache);
            out << "created=yes\n";
          } catch (const std::exception& e) {
            out << "created=no\nerror=" << e.what() << "\n";
          }
          vorn::Properties* props = vorn::Props();
          for (const char* key : {"voru.files.disabled", "voru.prew2k.host", "kelvard.krb5.send.netbios.name",
                                  "voru.site", "voru.domain", "voru.zone", "voru.zonename", "voru.dc.samdom.test",
                                  "voru.schema", "voru.sfudomain", "kelvard.cache.disable", "qz.enabled"})
            out << key << "=" << props->getProperty(key) << "\n";
          ADAgent* agent = getADAgent(false, true);
          out << "agent=" << (agent ? "yes" : "no") << "\n";
          if (agent) {
            out << "machineIdentity=" << agent->hasMachineIdentity() << "\n"
                << "oneCache=" << (agent->getDCCache() != nullptr && agent->getDCCache() == agent->getGCCache()) << "\n"
                << "ccacheName=" << agent->getCCacheName() << "\n"
                << "machinePrincipal=" << agent->getMachineAccountPrincipal() << "\n"
                << "joinedDomain=" << agent->getJoinedDomain() << "\n"
                << "zoneGuid=" << agent->getZoneGuid() << "\n"
                << "started=" << agent->isStarted() << "\n"
                << "connected=" << agent->isConnected() << "\n";
          }
          return out.str();
        },
        &status);
    ASSERT_TRUE(WIFEXITED(status)) << report;
    EXPECT_EQ(0, WEXITSTATUS(status)) << report;
    std::map<std::string, std::string> values = agent_samba_testing::keyValues(report);
    EXPECT_EQ("", values["exception"]) << report;
    // The agent adopts the tool's credential cache and acts as its principal.
    EXPECT_EQ("yes", values["created"]) << report;
    EXPECT_EQ("", values["error"]) << report;
    EXPECT_EQ("1", values["started"]) << report;
    EXPECT_EQ(adminCache, values["ccacheName"]) << report;
    EXPECT_EQ("administrator@SAMDOM.TEST", values["machinePrincipal"]) << report;
    EXPECT_EQ("true", values["voru.files.disabled"]) << report;
    EXPECT_EQ(row.prew2k ? row.prew2k : "", values["voru.prew2k.host"]) << report;
    EXPECT_EQ(row.netbiosProperty, values["kelvard.krb5.send.netbios.name"]) << report;
    EXPECT_EQ("Branch", values["binding.site"]) << report;
    EXPECT_EQ("samdom.test", values["voru.domain"]) << report;
    EXPECT_EQ(row.zoneGuid, values["voru.zone"]) << report;
    EXPECT_EQ(row.zoneName, values["voru.zonename"]) << report;
    // The start's DC lookup stores its favourites list over the tool's DC.
    EXPECT_NE(std::string::npos, values["voru.dc.samdom.test"].find(DC1)) << report;
    EXPECT_EQ(row.schema, values["voru.schema"]) << report;
    EXPECT_EQ(row.nisDomain, values["voru.sfudomain"]) << "only the SFU schema has a NIS domain\n" << report;
    EXPECT_EQ("true", values["kelvard.cache.disable"]) << report;
    EXPECT_EQ("true", values["qz.enabled"]) << report;
    EXPECT_EQ("yes", values["agent"]) << report;
    EXPECT_EQ("0", values["machineIdentity"]) << report;
    EXPECT_EQ("1", values["oneCache"]) << report;
    EXPECT_EQ(DOMAIN, values["joinedDomain"]) << report;
    EXPECT_EQ(before, listing(DATA_DIR)) << "nothing written under /var/morvex";
    // The start read the tool's domain, site, zone and DC from the properties.
    const std::vector<std::string> all = linesFrom(mark);
    EXPECT_EQ(1u, count(all, "INFO ===Agent Starting===")) << joined(all);
    EXPECT_EQ(1u, count(all, "DEBUG Connecting to domain SAMDOM.TEST, site Branch, zone name " + row.zoneGuid + " "))
        << joined(all);
    EXPECT_EQ(0u, countStarting(all, "WARN Missing domain controller information")) << joined(all);
    EXPECT_EQ(0u, countStarting(all, "WARN Missing site information")) << joined(all);
    const std::string tag = std::string(row.prew2k ? "prew2k_" : "no_prew2k_") + row.schema;
    RecordProperty("cli_agent_report_" + tag, report);
    RecordProperty("cli_agent_lines_" + tag, joined(all));
  }
}

// Last: the sites of the DC change. With a second site and no subnet the
// DC names no site for this network: the agent keeps its site and warns,
// once at INFO; a subnet of the second site moves the agent there, and the
// refresh finds no DC of it.
TEST_F(AgentSamba, SitesOfTheHostsNetwork) {
  samba_dc_testing::SambaDc& dc = g_env->dc();
  ASSERT_EQ(FIRST_SITE, clientSiteOfPing());
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  ASSERT_EQ(FIRST_SITE, agent.siteName());
  struct UndoSites {
    samba_dc_testing::SambaDc& dc;
    ~UndoSites() {
      dc.tool("samba-tool sites subnet remove 127.0.0.0/8");
      dc.tool("samba-tool sites remove Remote");
      EXPECT_EQ(FIRST_SITE, clientSiteOfPing()) << "the sites are back";
    }
  } undo{dc};

  ASSERT_EQ(0, dc.tool("samba-tool sites create Remote"));
  // Two sites and no subnet: the DC's LDAP ping answer names no client site.
  ASSERT_EQ("", clientSiteOfPing());
  // The locator asks again, and the setting no longer stands in for it.
  forgetLocatorState();
  removeSetting("site");
  removeSetting("subnetsite");
  removeSetting("nextclosestsite");
  size_t mark = lines().size();
  agent.findSite();
  agent.findSite();
  std::vector<std::string> all = linesFrom(mark);
  EXPECT_EQ(1u, count(all, std::string("INFO ") + NO_SITE_WARNING)) << joined(all);
  EXPECT_EQ(1u, count(all, std::string("DEBUG ") + NO_SITE_WARNING)) << joined(all);
  EXPECT_LT(indexOf(all, std::string("INFO ") + NO_SITE_WARNING), indexOf(all, std::string("DEBUG ") + NO_SITE_WARNING))
      << joined(all);
  EXPECT_EQ(0u, countStarting(all, "DEBUG Changing from site")) << joined(all);
  EXPECT_EQ(FIRST_SITE, agent.siteName()) << "an unknown site never clears the agent's";

  ASSERT_EQ(0, dc.tool("samba-tool sites subnet create 127.0.0.0/8 Remote"));
  ASSERT_EQ("Remote", clientSiteOfPing());
  forgetLocatorState();
  mark = lines().size();
  agent.findSite();
  all = linesFrom(mark);
  EXPECT_EQ(1u, count(all, "DEBUG Changing from site Default-First-Site-Name to Remote")) << joined(all);
  EXPECT_EQ(1u, count(all, "DEBUG Agent is in site Remote")) << joined(all);
  EXPECT_EQ("Remote", agent.siteName());

  // dc1 serves the first site only: nothing to move to.
  mark = lines().size();
  EXPECT_FALSE(agent.refreshBindings());
  all = linesFrom(mark);
  EXPECT_EQ(1u, count(all, "DEBUG RB: no live DCs in local site for domain SAMDOM.TEST")) << joined(all);
  EXPECT_EQ(0u, countStarting(all, "INFO RB: Switch")) << joined(all);
  EXPECT_EQ(DC1, agent.getDCBinding()->getServer());
  EXPECT_TRUE(agent.getDCBinding()->isConnected());
}

}  // namespace
