// The directory agent without a domain controller: the process-wide
// accessor, the machine identity of a new agent, the binding table (keys,
// the global catalog's entry, concurrent first use), the background tasks
// of "bg-SECOND" (the cache flush and the credential renewal on a copy of
// the agent's Kerberos context), the ageing event of "bg-MAIN" and the
// shutdown switch. Every case runs as root in
// private mounts: a new agent makes a Kerberos context from /etc/krb5.conf
// and reads its settings in /var/morvex.
#include "juvo/base/include/adagent.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent_tasks.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/runqueue.h"
#include "support/agent_samba_testing.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/queue_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

const char* const AGENT_LOG = "base.adagent";
const char* const CACHE_LOG = "base.cache";
const char* const QUEUE_LOG = "util.runqueue";
const char* const RENEW_LOG = "base.kerberos.krb5renew";
const char* const KRB5_CONF = "[libdefaults]\n default_realm = SAMDOM.TEST\n dns_lookup_kdc = false\n";
const char* const BAD_KRB5_CONF = "[libdefaults\n default_realm = SAMDOM.TEST\n";

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The lines of the loggers in the order they were written, as
// "LEVEL logger message".
std::vector<std::string> linesOf(std::initializer_list<const char*> loggers) {
  std::vector<std::string> result;
  for (const std::string& line : log_testing::fileLines(log_testing::TEST_LOG)) {
    const std::string::size_type at = line.find("]: ");
    const std::string body = at == std::string::npos ? line : line.substr(at + 3);
    for (const char* logger : loggers) {
      const std::string name = std::string(" ") + logger + " ";
      const std::string::size_type n = body.find(name);
      if (n == std::string::npos) continue;
      result.push_back(body.substr(0, body.find(' ')) + " " + logger + " " + body.substr(n + name.size()));
      break;
    }
  }
  return result;
}

// The lines from position mark on.
std::vector<std::string> from(const std::vector<std::string>& lines, size_t mark) {
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(mark, lines.size())),
                                  lines.end());
}

// A registered time queue whose posts all fail when refuse is set.
class TestTimeQueue : public queue_testing::RegisteredTimeQueue {
 public:
  explicit TestTimeQueue(const std::string& name, bool refuse = false)
      : RegisteredTimeQueue(name), m_refuse(refuse) {}
  void post(const vorn::QueueAblePtr& task) override {
    if (m_refuse) throw std::runtime_error("queue refused the task");
    RegisteredTimeQueue::post(task);
  }

 private:
  const bool m_refuse;
};

using queue_testing::FixedQueueClock;

// While it lives, the library contexts copied from another and the ones
// freed, in order; the hooks of the program stay under them.
class RecordedContexts {
 public:
  explicit RecordedContexts(env_testing::TestEnv& env) : m_env(env), m_hooks(defaultKerberosContextExtensions()) {
    s_under = m_hooks;
    m_hooks.copyContext = &RecordedContexts::copy;
    m_hooks.freeContext = &RecordedContexts::release;
    env.put(KERBEROS_CONTEXT_EXTENSIONS, &m_hooks);
  }
  ~RecordedContexts() {
    m_env.put(KERBEROS_CONTEXT_EXTENSIONS, nullptr);
    clear();
  }
  RecordedContexts(const RecordedContexts&) = delete;
  RecordedContexts& operator=(const RecordedContexts&) = delete;
  void clear() {
    s_copies.clear();
    s_freed.clear();
  }
  const std::vector<krb5_context>& copies() const { return s_copies; }
  const std::vector<krb5_context>& freed() const { return s_freed; }

 private:
  static krb5_error_code copy(krb5_context source, krb5_context* out) {
    const krb5_error_code rc = s_under.copyContext ? s_under.copyContext(source, out) : krb5_copy_context(source, out);
    if (rc == 0) s_copies.push_back(*out);
    return rc;
  }
  static void release(krb5_context context) {
    s_freed.push_back(context);
    if (s_under.freeContext)
      s_under.freeContext(context);
    else
      krb5_free_context(context);
  }

  env_testing::TestEnv& m_env;
  KerberosContextExtensions m_hooks;
  static KerberosContextExtensions s_under;
  static std::vector<krb5_context> s_copies;
  static std::vector<krb5_context> s_freed;
};
KerberosContextExtensions RecordedContexts::s_under;
std::vector<krb5_context> RecordedContexts::s_copies;
std::vector<krb5_context> RecordedContexts::s_freed;

// The user helper while it lives: no user is found by UNIX name, or every
// lookup fails with TEXT.
class FailingUsers : public vorn::UserObjectHelper {
 public:
  static constexpr const char* TEXT = "the directory is away";
  FailingUsers(env_testing::TestEnv& env, bool fail) : m_env(env), m_fail(fail) {
    env.put(vorn::USER_OBJECT_HELPER, this);
  }
  ~FailingUsers() override { m_env.put(vorn::USER_OBJECT_HELPER, nullptr); }
  vorn::ADObject findUserByUnixName(const std::string&, int*, bool) override {
    ++lookups;
    if (m_fail) throw KerberosException(KRB5_KDC_UNREACH, TEXT, __FILE__, __LINE__, "KerberosException");
    return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  }
  int lookups = 0;

 private:
  env_testing::TestEnv& m_env;
  const bool m_fail;
};

// Private /etc/morvex, /var/log and /var/morvex, a private /etc/krb5.conf
// and the log at TRACE in TEST_LOG. agent() is a new agent without the
// machine identity, standing in m_env as the process's agent until the case ends.
class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string err;
    ASSERT_TRUE(agent_samba_testing::privateMountsWithKrb5Conf(m_mounts, m_dir, KRB5_CONF, &err)) << err;
    configure("");
    vorn::gNoCacheMode.reset();
  }
  void TearDown() override {
    m_env.put(AD_AGENT, nullptr);
    m_agent.reset();
  }

  // The log lines and the keys (one "key: value" a line).
  static void configure(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log: TRACE\n" + keys));
    ConfigureDestination(true);
  }
  static void writeSetting(const std::string& name, const std::string& value) {
    vorn_test::writeFile("/var/morvex/voru." + name, value, 0644);
  }

  standin_agent::StandInAgent& agent() {
    if (!m_agent) {
      m_agent.reset(new standin_agent::StandInAgent(false));
      m_env.put(AD_AGENT, m_agent.get());
      // The construction asks the domain level for its encryption types;
      // the cases look at the lines that follow it.
      ::truncate(log_testing::TEST_LOG, 0);
    }
    return *m_agent;
  }
  // The keys of the agent's binding table.
  std::vector<std::string> tableKeys() {
    std::vector<std::string> keys;
    for (const auto& entry : agent().bindingTable()) keys.push_back(entry.first);
    return keys;
  }

  // First: it outlives every stand-in of the test.
  env_testing::TestEnv m_env;
  vorn_test::Mounts m_mounts;
  vorn_test::TempDir m_dir;
  std::unique_ptr<standin_agent::StandInAgent> m_agent;
};

// ---- the accessor and a new agent

// The failed checks of a forked child, written to its standard error; the
// child's exit status says whether there were any.
class ChildChecks {
 public:
  void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "failed: %s\n", what);
    ++m_failures;
  }
  [[noreturn]] void exit() {
    std::fflush(stderr);
    ::_exit(m_failures == 0 ? 0 : 1);
  }

 private:
  int m_failures = 0;
};

// In a process that has no agent yet: the asking call builds nothing (the
// malformed Kerberos configuration stays where it is), the creating call
// builds one (its context moves the file aside), and every later call,
// whatever its flags, answers that one agent.
void accessorChild(const std::string& badConf) {
  ChildChecks c;
  ::setenv("KRB5_CONFIG", badConf.c_str(), 1);
  vorn_test::writeFile(badConf, BAD_KRB5_CONF);
  log_testing::loadConfig(log_testing::fileConfig("log: TRACE\nkelvard.krb5.conf.file: " + badConf + "\n"));

  c.check(getADAgent(false, true) == nullptr, "no agent before one is made");
  c.check(getADAgent(false, false) == nullptr, "asking again makes none");
  c.check(exists(badConf) && !exists(badConf + ".bad"), "no Kerberos context was made by asking");

  ADAgent* made = nullptr;
  try {
    made = getADAgent(true, false);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "creation threw: %s\n", e.what());
  }
  c.check(made != nullptr, "the creating call makes an agent");
  if (made == nullptr) c.exit();
  c.check(!exists(badConf) && exists(badConf + ".bad"), "the new agent made its Kerberos context");
  c.check(made->getKerberosContext() != nullptr, "the agent holds its context");
  c.check(!made->hasMachineIdentity(), "created without the machine identity");
  c.check(made->getMachineAccountPrincipal().empty() && made->getCCacheName().empty(), "no machine principal or cache");
  c.check(!made->isConnected(), "not connected before start-up");
  c.check(!made->isShuttingDown() && !made->isStarted() && !made->isStarting(), "fresh start-up flags");
  c.check(made->getDCBinding() == nullptr && made->getGCBinding() == nullptr, "no main bindings before start-up");
  c.check(made->getDCCache() == nullptr && made->getGCCache() == nullptr,
          "no object caches until the creator sets them");

  c.check(getADAgent(false, true) == made, "(false, true) answers the agent");
  c.check(getADAgent(true, true) == made, "(true, true) answers the same agent");
  c.check(getADAgent(true, false) == made, "(true, false) answers the same agent");
  c.check(getADAgent(false, false) == made, "(false, false) answers the same agent");
  c.exit();
}

TEST_F(AgentTest, AccessorBuildsTheAgentOnlyWhenAskedToAndKeepsIt) {
  const std::string badConf = m_dir.file("bad-krb5.conf");
  EXPECT_EXIT(accessorChild(badConf), ::testing::ExitedWithCode(0), "");
}

TEST_F(AgentTest, MachineIdentityGivesTheMachinePrincipalAndCache) {
  const std::string cache = m_dir.file("krb5.ccache");
  configure("kelvard.krb5.ccache.file: " + cache + "\n");
  writeSetting("domain", "samdom.test");
  writeSetting("prew2k.host", "pc1");
  struct Case {
    bool machineIdentity;
    std::string principal;
    std::string ccache;
  } const cases[] = {
      {true, "pc1$@SAMDOM.TEST", "FILE:" + cache},
      {false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machineIdentity ? "machine identity" : "no machine identity");
    std::unique_ptr<ADAgent> agent(new standin_agent::StandInAgent(c.machineIdentity));
    EXPECT_EQ(c.machineIdentity, agent->hasMachineIdentity());
    EXPECT_EQ(c.principal, agent->getMachineAccountPrincipal());
    EXPECT_EQ(c.ccache, agent->getCCacheName());
    EXPECT_FALSE(agent->isConnected());
  }
}

// ---- the binding table

TEST_F(AgentTest, GlobalCatalogKeyGivesTheGlobalCatalogBinding) {
  // Started with a domain map that knows nothing: "$" is no domain name to
  // look up there.
  agent().setStarted(true);
  VARedarBinding* gc = agent().getBinding("$");
  ASSERT_NE(nullptr, gc);
  EXPECT_TRUE(gc->isGC());
  EXPECT_EQ(gc, agent().getBinding("$"));
  EXPECT_EQ(std::vector<std::string>{"$"}, tableKeys());
  EXPECT_TRUE(log_testing::contains(log_testing::loggerLines(AGENT_LOG), "DEBUG getBinding to domain:$"));
}

TEST_F(AgentTest, DomainNamesInAnyCaseShareOneBinding) {
  VARedarBinding* lower = agent().getBinding("samdom.test");
  ASSERT_NE(nullptr, lower);
  EXPECT_FALSE(lower->isGC());
  EXPECT_EQ(lower, agent().getBinding("SAMDOM.TEST"));
  EXPECT_EQ(lower, agent().getBinding("Samdom.Test"));
  EXPECT_EQ(std::vector<std::string>{"SAMDOM.TEST"}, tableKeys());
  // Made once: the later calls found the entry.
  int made = 0;
  for (const std::string& line : log_testing::loggerLines(AGENT_LOG))
    if (line == "DEBUG getBinding to domain:SAMDOM.TEST") ++made;
  EXPECT_EQ(1, made);
}

TEST_F(AgentTest, ConcurrentFirstUseOfAKeyLeavesOneEntryThatEveryCallerGets) {
  agent();
  constexpr int THREADS = 8;
  VARedarBinding* got[THREADS] = {};
  std::string failures[THREADS];
  vorn_test::Gate start;
  {
    // Thread objects: the table's lock works only while one exists.
    std::vector<std::unique_ptr<log_testing::Runner>> runners;
    for (int i = 0; i < THREADS; ++i)
      runners.emplace_back(new log_testing::Runner([&, i] {
        start.wait();
        try {
          got[i] = agent().getBinding("child.samdom.test");
        } catch (const std::exception& e) {
          failures[i] = e.what();
        }
      }));
    start.open();
  }
  for (int i = 0; i < THREADS; ++i) {
    EXPECT_EQ("", failures[i]) << "thread " << i;
    ASSERT_NE(nullptr, got[i]) << "thread " << i;
    EXPECT_EQ(got[0], got[i]) << "thread " << i;
  }
  EXPECT_EQ(std::vector<std::string>{"CHILD.SAMDOM.TEST"}, tableKeys());
  EXPECT_EQ(got[0], agent().bindingTable()["CHILD.SAMDOM.TEST"]);
}

// ---- the background cache flush

TEST_F(AgentTest, CacheFlushRequestWithoutTheQueueDoesNothing) {
  ADAgent::ScheduleBGAllCacheFlush();
  EXPECT_EQ(nullptr, vorn::RunQueue::getTimeQueue(SECOND_RUN_QUEUE, false));
  EXPECT_EQ(std::vector<std::string>{}, linesOf({AGENT_LOG, QUEUE_LOG}));
}

TEST_F(AgentTest, TwoCacheFlushRequestsLeaveOneTaskDueNow) {
  FixedQueueClock clock;
  TestTimeQueue queue(SECOND_RUN_QUEUE);
  ADAgent::ScheduleBGAllCacheFlush();
  ADAgent::ScheduleBGAllCacheFlush();

  std::vector<vorn::QueueAblePtr> tasks = queue.queued();
  ASSERT_EQ(1u, tasks.size());
  EXPECT_NE(nullptr, dynamic_cast<FlushAllCaches*>(tasks[0].get()));
  EXPECT_EQ("FlushAllCaches", tasks[0]->getKey());
  EXPECT_EQ("bg-SECOND:FlushAllCaches", tasks[0]->getId());
  EXPECT_EQ(FixedQueueClock::NOW, tasks[0]->getTime());
  EXPECT_FALSE(tasks[0]->isPeriodic());
  EXPECT_EQ((std::vector<std::string>{"DEBUG base.adagent schedule background all caches flush",
                                      "DEBUG base.adagent schedule background all caches flush",
                                      "DEBUG util.runqueue removed duplicate request FlushAllCaches"}),
            linesOf({AGENT_LOG, QUEUE_LOG}));
}

TEST_F(AgentTest, RefusedCacheFlushRequestWarnsUnlessTheQueueIsShuttingDown) {
  struct Case {
    const char* name;
    bool refuse;
    bool shutDown;
    std::vector<std::string> lines;
  } const cases[] = {
      {"shutting down", false, true, {"DEBUG schedule background all caches flush"}},
      {"other failure",
       true,
       false,
       {"DEBUG schedule background all caches flush",
        "WARN schedule background all caches flush failed: queue refused the task"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t mark = log_testing::loggerLines(AGENT_LOG).size();
    TestTimeQueue queue(SECOND_RUN_QUEUE, c.refuse);
    if (c.shutDown) queue.shutdown(nullptr);
    ADAgent::ScheduleBGAllCacheFlush();
    EXPECT_TRUE(queue.queued().empty());
    EXPECT_EQ(c.lines, from(log_testing::loggerLines(AGENT_LOG), mark));
  }
}

TEST_F(AgentTest, QueuedFlushRunsEveryStepOnTheCommandLineAgentsOneCache) {
  // The command-line agent: one disabled cache without a file behind both
  // pointers.
  VornCache shared(new vorn::DBStore(), "", nullptr, true);
  agent().setDCCache(&shared);
  agent().setGCCache(&shared);
  FixedQueueClock clock;
  TestTimeQueue queue(SECOND_RUN_QUEUE);
  ADAgent::ScheduleBGAllCacheFlush();
  std::vector<vorn::QueueAblePtr> tasks = queue.queued();
  ASSERT_EQ(1u, tasks.size());
  queue.removeLast();
  const size_t mark = linesOf({AGENT_LOG, CACHE_LOG}).size();

  tasks[0]->run();

  std::vector<std::string> agentLines;
  int flushes = 0;
  for (const std::string& line : from(linesOf({AGENT_LOG, CACHE_LOG}), mark)) {
    if (line.rfind("TRACE base.cache Flushing cache:", 0) == 0) {
      ++flushes;
      agentLines.push_back("<flush>");
    } else if (line.rfind("DEBUG base.adagent ", 0) == 0) {
      agentLines.push_back(line);
    }
  }
  EXPECT_EQ(2, flushes);
  EXPECT_EQ((std::vector<std::string>{"DEBUG base.adagent force flush all caches", "<flush>", "<flush>",
                                      "DEBUG base.adagent force flush all caches finished"}),
            agentLines);
  // The user enumeration is repopulated in the background, at once.
  tasks = queue.queued();
  ASSERT_EQ(1u, tasks.size());
  EXPECT_EQ("IterationRefresh:Person", tasks[0]->getKey());
  EXPECT_EQ(FixedQueueClock::NOW, tasks[0]->getTime());
  agent().setDCCache(nullptr);
  agent().setGCCache(nullptr);
}

TEST_F(AgentTest, FlushWithoutObjectCachesRunsTheOtherSteps) {
  agent().flushAllCaches();
  EXPECT_EQ((std::vector<std::string>{"DEBUG base.adagent force flush all caches",
                                      "DEBUG base.adagent force flush all caches finished"}),
            linesOf({AGENT_LOG, CACHE_LOG}));
}

// ---- the tasks without an agent, the renewal and the shutdown switch

TEST_F(AgentTest, TasksWithoutAnAgentDoNothing) {
  struct Case {
    const char* key;
    vorn::QueueAblePtr task;
    time_t due;
  };
  FixedQueueClock clock;
  const Case cases[] = {
      {"FlushAllCaches", vorn::QueueAblePtr(new FlushAllCaches()), FixedQueueClock::NOW},
      {"BGKrb5CredRenew", vorn::QueueAblePtr(new BGKrb5CredRenew()), 0},
  };
  ASSERT_EQ(nullptr, getADAgent(false, true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.key, c.task->getKey());
    EXPECT_TRUE(c.task->isDeDupable());
    EXPECT_EQ(c.due, c.task->getTime());
    EXPECT_NO_THROW(c.task->run());
  }
  TimeWorkerAgeBindings(nullptr);
  EXPECT_EQ(std::vector<std::string>{}, linesOf({AGENT_LOG, CACHE_LOG}));
}

TEST_F(AgentTest, RenewalWithoutTheDcBindingOnlyLogs) {
  agent();
  BGKrb5CredRenew task;
  EXPECT_NO_THROW(task.run());
  const std::vector<std::string> lines = log_testing::loggerLines(AGENT_LOG);
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("DEBUG ", lines[0].substr(0, 6));
}

// The renewal task run by its queue: the users' pass runs on a copy of the
// agent's context, never the agent's own, and the copy is freed whether the
// pass ends or fails (the failure then goes to the queue's log).
TEST_F(AgentTest, RenewalRunsThePassOnAClonedContextFreedOnEveryPath) {
  struct Case {
    const char* label;
    bool lookupFails;
  };
  const Case cases[] = {{"the pass ends", false}, {"a user lookup fails", true}};
  std::unique_ptr<VARedarBinding> dc(new VARedarBinding(&agent(), "", "SAMDOM.TEST", "", "dc1.samdom.test"));
  agent().setDCBinding(dc.get());
  RecordedContexts recorded(m_env);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    recorded.clear();
    FailingUsers users(m_env, c.lookupFails);
    const size_t mark = linesOf({RENEW_LOG, QUEUE_LOG}).size();
    TestTimeQueue queue(SECOND_RUN_QUEUE);
    queue.post(vorn::QueueAblePtr(new BGKrb5CredRenew()));
    EXPECT_NO_THROW(queue.runQueue(-1));
    EXPECT_TRUE(queue.queued().empty());
    const std::vector<std::string> all = from(linesOf({RENEW_LOG, QUEUE_LOG}), mark);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ("DEBUG base.kerberos.krb5renew Updating creds (userName=none)", all.front());
    // "root" owns this process: the pass asks for it.
    EXPECT_LT(0, users.lookups);
    const std::string failure = "DEBUG util.runqueue unhandled exception " + std::string(FailingUsers::TEXT);
    if (c.lookupFails) {
      EXPECT_EQ(failure, all.back()) << log_testing::joined(all);
    } else {
      EXPECT_EQ("DEBUG base.kerberos.krb5renew renew / reissue 0 infinite renewal batch users TGT.", all.back())
          << log_testing::joined(all);
    }
    ASSERT_EQ(1u, recorded.copies().size());
    EXPECT_NE(agent().getKerberosContext()->context, recorded.copies()[0]);
    EXPECT_EQ(recorded.copies(), recorded.freed());
  }
  agent().setDCBinding(nullptr);
}

TEST_F(AgentTest, ShutdownOnlySetsTheFlag) {
  EXPECT_FALSE(agent().isShuttingDown());
  agent().shutdown();
  EXPECT_TRUE(agent().isShuttingDown());
  agent().shutdown();
  EXPECT_TRUE(agent().isShuttingDown());
  EXPECT_EQ((std::vector<std::string>{"INFO agent shutting down", "INFO agent shutting down"}),
            log_testing::loggerLines(AGENT_LOG));
}

// ---- the ageing event

TEST_F(AgentTest, AgeingEventNeedsTheMainQueue) {
  EXPECT_FALSE(agent().scheduleAgeBindings(0));
  EXPECT_FALSE(agent().scheduleAgeBindings(600));
}

TEST_F(AgentTest, AgeingEventIsOnceAtOnceForZeroElsePeriodic) {
  struct Case {
    int interval;
    std::string key;
    bool periodic;
    time_t due;
  } const cases[] = {
      {0, "FastAgeBindings", false, FixedQueueClock::NOW},
      {600, "TimeWorkerAgeBindings", true, FixedQueueClock::NOW + 600},
  };
  FixedQueueClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TestTimeQueue queue(MAIN_RUN_QUEUE);
    EXPECT_TRUE(agent().scheduleAgeBindings(c.interval));
    EXPECT_TRUE(agent().scheduleAgeBindings(c.interval));
    std::vector<vorn::QueueAblePtr> tasks = queue.queued();
    ASSERT_EQ(1u, tasks.size());
    EXPECT_NE(nullptr, dynamic_cast<vorn::TimedEvent*>(tasks[0].get()));
    EXPECT_EQ(c.key, tasks[0]->getKey());
    EXPECT_EQ("bg-MAIN:" + c.key, tasks[0]->getId());
    EXPECT_EQ(c.periodic, tasks[0]->isPeriodic());
    EXPECT_EQ(c.due, tasks[0]->getTime());
  }
}

}  // namespace
