// The self-healing binding without a directory: lazy construction, the
// retry rule of the directory operations over a scripted inner binding,
// disconnected mode and reconnects, the failover delay and the idle close
// under a test clock, the replacement of the inner binding, the semaphore
// unit a binding gives back, and the server-down and retry tests.
#include "juvo/base/include/adhealingbind.h"

#include <krb5.h>
#include <ldap.h>
#include <time.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/ldapsearch.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/util/include/dnsconfig.h"
#include "juvo/util/include/netstate.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "support/netstate_testing.h"

namespace {

const char* const LOGGER = "base.bind.healing";
// Written in lower case because the binding lower-cases the server name it is given, and log lines
// and connect records are compared with this text exactly.
const char* const DC1 = "dc1.samdom.test";
// Base time of the test clock. Expected times are written as offsets from it, and it has to differ
// from 0, which getLastUse() and getLastUnexpectedDisconnect() return when nothing has been noted.
const time_t T0 = 1700000000;

// Current time of the test clock, in seconds. It moves only when a test assigns it, so time stamps
// can be compared for equality. It is a global because setClock takes a plain function, which can
// carry no state of its own.
time_t g_now = T0;
time_t testNow() { return g_now; }

// The rc is the last constructor argument here and the first one for KerberosException below. The
// text comes back unchanged from what(), which lets a test tell which of two failures reached the
// caller.
LDAPException ldapError(int rc, const char* text) { return LDAPException("test", 1, text, "LDAPException", rc); }
KerberosException kerberosError(int rc, const char* text) {
  return KerberosException(rc, text, "test", 1, "KerberosException");
}

// An inner binding whose connect and directory operations are scripted:
// each call takes the next outcome of its queue (none: success) and notes
// the time-outs it ran with.
class ScriptedBinding : public ADBinding {
 public:
  // The null Kerberos context and the missing cache file do no harm, because connect and the
  // directory operations are overridden below. The flag behind destroyed, if given, must outlive
  // this object, since the destructor writes to it.
  explicit ScriptedBinding(const std::string& server = DC1, bool gc = false, bool* destroyed = nullptr)
      : ADBinding("samdom.test", "FILE:/nonexistent", nullptr, gc, server, "", false, false), m_destroyed(destroyed) {}
  ~ScriptedBinding() override {
    if (m_destroyed) *m_destroyed = true;
  }

  // Notes the attempt before its outcome runs, so a failed connect is listed too, for instance as
  // "dc1.samdom.test||any" with an empty site and failover allowed. The server name changes after
  // a successful outcome only, and an empty server leaves the earlier name standing.
  void connect(const std::string& server, const std::string& site, bool only) override {
    connects.push_back(server + "|" + site + "|" + (only ? "only" : "any"));
    next(connectOutcomes);
    if (!server.empty()) setServer(server);
  }
  // Counts calls without tracking any connection. A connect of the healing binding closes first
  // and so adds one as well, which is why tests compare a difference or allow for that first call.
  void disconnect() override { ++disconnects; }

  // Returns an object carrying the requested dn, so a test can see that the result of the inner
  // call passes through the healing binding to the caller.
  vorn::ADObject fetch(const std::string& dn, const char**, const std::string&, bool) override {
    call("fetch");
    return vorn::ADObject(dn);
  }
  vorn::ADObjectList search(const std::string&, const std::string&, const char**, int, int, bool, bool) override {
    call("search");
    return vorn::ADObjectList();
  }
  vorn::ADObjectList children(vorn::ADObject&, const char**) override {
    call("children");
    return vorn::ADObjectList();
  }
  void add(vorn::ADObject&) override { call("add"); }
  void rename(vorn::ADObject&, const std::string&) override { call("rename"); }
  void update(vorn::ADObject&, int) override { call("update"); }
  void remove(vorn::ADObject&, bool) override { call("remove"); }
  // The two overloads are noted under different names, because both appear as "doPagedSearch" in
  // the retry messages and the log alone could not show which one was reached.
  void doPagedSearch(boost::shared_ptr<PagedObjectListImpl>, int) override { call("doPagedSearch(handle)"); }
  void doPagedSearch(PagedObjectListImpl&, int) override { call("doPagedSearch"); }
  boost::shared_ptr<PagedObjectListImpl> pagedSearch(int, const std::string&, const std::string&, const char**,
                                                     bool) override {
    call("pagedSearch");
    return boost::shared_ptr<PagedObjectListImpl>();
  }
  void getAttributeValues(vorn::ADObject&, const std::string&, bool) override { call("getAttributeValues"); }
  void move(vorn::ADObject&, const std::string&) override { call("move"); }

  // Kept apart from the outcomes of the operations, so a test can fail the connect or the
  // operation independently. An operation that has to connect first uses this queue and then, if
  // the connect succeeded, the other one.
  std::deque<std::function<void()>> connectOutcomes;
  std::deque<std::function<void()>> outcomes;
  std::vector<std::string> connects;
  std::vector<std::string> calls;
  std::vector<std::pair<long, long>> timeouts;  // operation, search: seconds during each call
  int disconnects = 0;

 private:
  // The outcome is copied and popped before it runs, because it usually throws. Left at the front,
  // it would fail the retry as well. With one queued time-out the first call throws, and the
  // second finds the queue empty and succeeds.
  static void next(std::deque<std::function<void()>>& queue) {
    if (queue.empty()) return;
    std::function<void()> outcome = queue.front();
    queue.pop_front();
    outcome();
  }
  // Records the name and the time-outs before the outcome can throw, so failed attempts are listed
  // too. One time-out followed by a success leaves two calls and, under the settings 7 and 15, the
  // pairs {7, 15} and {14, 30}.
  void call(const char* name) {
    calls.push_back(name);
    timeouts.push_back(std::make_pair(static_cast<long>(getTimeout().tv_sec),
                                      static_cast<long>(getSearchTimeout().tv_sec)));
    next(outcomes);
  }
  // Not owned, and null when the test doesn't care about the destruction.
  bool* m_destroyed;
};

// The lambda holds its own copy, because the argument is usually a temporary that is gone before
// the queue runs. The throw uses the declared type, so passing a derived exception would slice it
// to LDAPException. That is also why Kerberos errors need the overload below.
std::function<void()> throwing(const LDAPException& e) {
  return [e]() { throw e; };
}
std::function<void()> throwing(const KerberosException& e) {
  return [e]() { throw e; };
}

// Fixture for bindings whose time comes from g_now and whose log can be read back in slices. A
// test normally takes a mark, runs one step and checks the lines since that mark, because the
// lines of earlier steps stay in the log.
class HealingBinding : public netstate_testing::LocatorTest {
 protected:
  // A fatal failure or a skip in the base SetUp returns from that function alone, so it is checked
  // here before going on. The clock is set back to T0 because the global keeps the value of the
  // previous test.
  void SetUp() override {
    LocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    g_now = T0;
    m_env.setClock(&testNow);
    config("");
  }
  // Undoes SetUp in reverse order: the system clock is back before the base class cleans up.
  void TearDown() override {
    m_env.useSystemClock();
    LocatorTest::TearDown();
  }
  // Puts the trace level for the healing logger in front of the settings of each call. Without it
  // the DEBUG and TRACE lines that since() compares could be missing.
  void config(const std::string& extra) { LocatorTest::config("log.base.bind.healing: TRACE\n" + extra); }

  // A healing binding over a scripted inner binding (held in *inner).
  std::unique_ptr<ADHealingBinding> scripted(ScriptedBinding** inner, bool gc = false) {
    // The binding is built with an inner binding of its own, which setBinding then replaces and
    // from then on owns. The pointer in *inner is merely borrowed: it dangles once the healing
    // binding is destroyed or gets another inner binding.
    std::unique_ptr<ADHealingBinding> b(new ADHealingBinding("samdom.test", "FILE:/nonexistent", nullptr, gc, DC1,
                                                             "", false));
    *inner = new ScriptedBinding(DC1, gc);
    b->setBinding(*inner);
    return b;
  }
  // The lines of the healing binding since mark (a count of its lines).
  std::vector<std::string> since(size_t mark) {
    // Works on one copy of the lines, so both iterators belong to the same vector. Clamping to the
    // size gives an empty result when the mark lies beyond the end. With a mark of 4 and 6 lines,
    // the last two come back.
    std::vector<std::string> all = lines(LOGGER);
    return std::vector<std::string>(all.begin() + std::min(mark, all.size()), all.end());
  }
  size_t mark() { return lines(LOGGER).size(); }
  // Read before and after a step and compared as a difference, since the counter is not reset
  // between cases and may already be above zero.
  static int32_t disconnections() { return vorn::ThreadState::instance()->disconnectCount; }

  // The clock of the bindings: testNow while a test runs.
  env_testing::TestEnv m_env;
};

// The attribute list ends with a null pointer, as LDAP attribute arrays do.
const char* ROOT_ATTRS[] = {"defaultNamingContext", nullptr};

// Checks that constructing or cloning a binding does no network work. The first row also shows the
// normalisation of names: the server given as "DC1.samdom.test" is logged in lower case, and the
// domain comes back in upper case.
TEST_F(HealingBinding, NewBindingsContactNobody) {
  // The inner binding's loggers are turned up too, so that the missing lines checked at the end
  // mean nothing happened, not that the level hid it.
  config("log.base.bind.ad: TRACE\nlog.diag.base.bind.ad: TRACE\n");
  struct Case {
    const char* server;
    bool gc;
    const char* line;
  } cases[] = {
      {"DC1.samdom.test", false, "DEBUG creating new binding dc1.samdom.test"},
      {DC1, true, "DEBUG creating new binding dc1.samdom.test(GC)"},
  };
  for (const Case& c : cases) {
    const size_t at = mark();
    ADHealingBinding b("samdom.test", "FILE:/tmp/cc", nullptr, c.gc, c.server, "Site-A", false);
    EXPECT_EQ(std::vector<std::string>{c.line}, since(at));
    EXPECT_EQ(ADHealingBinding::NotConnected, b.getState());
    EXPECT_FALSE(b.hasConnected());
    EXPECT_FALSE(b.isConnected());
    // Connected mode means not being in disconnected mode; it doesn't need an open connection. A
    // new binding is therefore in connected mode while isConnected() is still false.
    EXPECT_TRUE(b.isConnectedMode());
    EXPECT_EQ(0, b.getLastUse());
    EXPECT_EQ(0, b.getLastUnexpectedDisconnect());
    EXPECT_EQ(300, b.getIdleTime());
    EXPECT_EQ("SAMDOM.TEST", b.getDomain());
    EXPECT_EQ("FILE:/tmp/cc", b.getCCacheName());
    EXPECT_EQ("Site-A", b.getSite());
    EXPECT_EQ(c.gc, b.isGC());
    EXPECT_EQ(0u, b.getServerAddress().sin_port);

    // The clone takes its server, its GC flag and its credential cache from b and its domain from
    // the first argument. It starts out NotConnected with no connection shared.
    ADHealingBinding clone("child.samdom.test", b);
    EXPECT_EQ(std::string("DEBUG creating cloned binding to CHILD.SAMDOM.TEST:dc1.samdom.test") + (c.gc ? "(GC)" : ""),
              since(at).back());
    EXPECT_EQ(DC1, clone.getServer());
    EXPECT_EQ("FILE:/tmp/cc", clone.getCCacheName());
    EXPECT_EQ(ADHealingBinding::NotConnected, clone.getState());
  }
  // Nothing was looked up, sniffed or connected.
  EXPECT_TRUE(lines().empty()) << log_testing::joined(lines());
  // Both bindings of a round are destroyed at its end, so their destruction lines are the one kind
  // accepted from this logger. Position 0 means the line starts with that text.
  for (const std::string& l : lines("base.bind.ad")) EXPECT_EQ(0u, l.find("DEBUG Destroying binding to ")) << l;
}

TEST_F(HealingBinding, FirstOperationConnectsWithAnEmptySite) {
  ScriptedBinding* inner;
  std::unique_ptr<ADHealingBinding> b = scripted(&inner);
  // The clock moves after construction, so the expected last use of T0 + 5 can only come from the
  // operation.
  g_now = T0 + 5;
  EXPECT_EQ("CN=x", b->fetch("CN=x", ROOT_ATTRS, "(objectclass=*)", false).dn());
  EXPECT_EQ(std::vector<std::string>{"dc1.samdom.test||any"}, inner->connects);
  EXPECT_EQ(1, inner->disconnects) << "connect closes first";
  EXPECT_EQ(ADHealingBinding::Connected, b->getState());
  EXPECT_TRUE(b->hasConnected());
  EXPECT_EQ(T0 + 5, b->getLastUse());
  EXPECT_TRUE(logged("DEBUG reset SAMDOM.TEST disconnect state to connected", LOGGER))
      << log_testing::joined(lines(LOGGER));
  EXPECT_TRUE(logged("DEBUG saveDomainDC (NOP): domain:SAMDOM.TEST dc:dc1.samdom.test"))
      << log_testing::joined(lines());
  // Connected: the next operation only refreshes the times.
  g_now = T0 + 9;
  b->fetch("CN=y", ROOT_ATTRS, "(objectclass=*)", false);
  EXPECT_EQ(1u, inner->connects.size());
  EXPECT_EQ(T0 + 9, b->getLastUse());
  // On a connected binding this answers true without another connect, as the unchanged count on
  // the next line shows.
  EXPECT_TRUE(b->verifyConnectedMode());
  EXPECT_EQ(1u, inner->connects.size());
}

// One row per retried operation: how to run it, and its failure line for
// the error text "E".
struct Operation {
  const char* name;   // in the retry messages
  const char* inner;  // the call the scripted binding notes
  // Runs the operation once through the healing binding and drops its result. The arguments match
  // those written out in the failure line.
  std::function<void(ADHealingBinding&)> run;
  // The line ends in ": E" where the message carries the error text, which failureLine() then
  // fills in. The line of rename carries none.
  std::string failure;
};

// Builds the table that the retry test walks through. The two doPagedSearch rows share a message
// name and differ in the noted call and in the page size, 50 against 40, so each overload is
// checked on its own.
std::vector<Operation> operations() {
  // Static, so that the lambdas can use it without a capture and it still exists after this
  // function has returned. The list below is static for the same reason.
  static vorn::ADObject object("CN=x,DC=samdom,DC=test");
  static boost::shared_ptr<PagedObjectListImpl> list(
      new PagedObjectListImpl(nullptr, "DC=samdom,DC=test", "(cn=x)", nullptr, 2, 0, 50, false));
  // The failure lines contain the object's printed form, taken once here. This holds for the whole
  // table because the scripted operations leave the object unchanged.
  const std::string ext = object.toString();
  return {
      {"fetch", "fetch", [](ADHealingBinding& b) { b.fetch("CN=x,DC=samdom,DC=test", ROOT_ATTRS, "(cn=*)", false); },
       "DEBUG LDAP fetch CN=x,DC=samdom,DC=test failed: E"},
      {"search", "search",
       [](ADHealingBinding& b) { b.search("(cn=x)", "DC=samdom,DC=test", ROOT_ATTRS, 2, 0, false, false); },
       "DEBUG LDAP search DC=samdom,DC=test:(cn=x) failed: E"},
      {"children", "children", [](ADHealingBinding& b) { b.children(object, ROOT_ATTRS); },
       "DEBUG LDAP children " + ext + " failed: E"},
      {"add", "add", [](ADHealingBinding& b) { b.add(object); }, "DEBUG LDAP add " + ext + " failed: E"},
      {"rename", "rename", [](ADHealingBinding& b) { b.rename(object, "y"); },
       "DEBUG rename " + ext + " (y) LDAP unavailable"},
      {"update", "update", [](ADHealingBinding& b) { b.update(object, -1); },
       "DEBUG LDAP update " + ext + " failed: E"},
      {"remove", "remove", [](ADHealingBinding& b) { b.remove(object, false); },
       "DEBUG LDAP remove " + ext + " failed: E"},
      {"doPagedSearch", "doPagedSearch(handle)", [](ADHealingBinding& b) { b.doPagedSearch(list, 50); },
       "DEBUG LDAP doPagedSearch ((cn=x), 50) failed: E"},
      {"doPagedSearch", "doPagedSearch", [](ADHealingBinding& b) { b.doPagedSearch(*list, 40); },
       "DEBUG LDAP doPagedSearch ((cn=x), 40) failed: E"},
      {"pagedSearch", "pagedSearch",
       [](ADHealingBinding& b) { b.pagedSearch(50, "(cn=x)", "DC=samdom,DC=test", ROOT_ATTRS, false); },
       "DEBUG LDAP pagedSearch(50, (cn=x), DC=samdom,DC=test, \"\") failed: E"},
      {"getAttributeValues", "getAttributeValues",
       [](ADHealingBinding& b) { b.getAttributeValues(object, "member", false); },
       "DEBUG LDAP getAttributeValues CN=x,DC=samdom,DC=test (member) failed: E"},
      {"move", "move", [](ADHealingBinding& b) { b.move(object, "OU=new,DC=samdom,DC=test"); },
       "DEBUG LDAP move " + ext + " (OU=new,DC=samdom,DC=test) failed: E"},
  };
}

// The failure line of op for the error text.
std::string failureLine(const Operation& op, const std::string& text) {
  // Puts the real error text in place of the final "E" of the expected line. A line without that
  // ending, such as the one of rename, is returned as it stands.
  std::string line = op.failure;
  const std::string::size_type at = line.rfind(": E");
  // The check against the end keeps an ": E" inside a name from being replaced. In "DEBUG LDAP add
  // X failed: E" the size is 26 and at is 23, so 25 characters are kept, up to and including the
  // blank after the colon, and the text follows.
  if (at != std::string::npos && at + 3 == line.size()) line = line.substr(0, at + 2) + text;
  return line;
}

// Runs each operation through three outcomes: a time-out followed by success, a failure that
// doesn't mean a lost server, and a server lost twice. Each block builds a new binding, so no
// state or queued outcome carries over.
TEST_F(HealingBinding, EveryOperationFollowsTheRetryRule) {
  // Two different values, so that doubling shows for each time-out separately and a mix-up of the
  // two would be noticed: 7 and 15 must become 14 and 30.
  config("kelvard.ldap.timeout: 7\nkelvard.ldap.timeout.search: 15\n");
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.inner);
    const std::string retrying = std::string("DEBUG Retrying ") + op.name + " after failure (DC:dc1.samdom.test): ";
    const std::string second = std::string("DEBUG Second attempt at ") + op.name + " failed: ";

    // A time-out, then success: one more attempt with twice the time-outs,
    // restored exactly afterwards; only the retry line.
    {
      ScriptedBinding* inner;
      std::unique_ptr<ADHealingBinding> b = scripted(&inner);
      // A single outcome is queued. The second attempt finds the queue empty and therefore
      // succeeds.
      inner->outcomes.push_back(throwing(ldapError(LDAP_TIMEOUT, "Timed out")));
      const size_t at = mark();
      op.run(*b);
      EXPECT_EQ((std::vector<std::string>{op.inner, op.inner}), inner->calls);
      EXPECT_EQ((std::vector<std::pair<long, long>>{{7, 15}, {14, 30}}), inner->timeouts);
      EXPECT_EQ(7, inner->getTimeout().tv_sec);
      EXPECT_EQ(15, inner->getSearchTimeout().tv_sec);
      std::vector<std::string> got = since(at);
      EXPECT_TRUE(log_testing::contains(got, retrying + "Timed out")) << log_testing::joined(got);
      for (const std::string& l : got) {
        EXPECT_NE(0u, l.find(second)) << l;
        EXPECT_NE(failureLine(op, "Timed out"), l);
      }
      EXPECT_EQ(2u, inner->connects.size()) << "the retry reconnects";
      EXPECT_EQ(ADHealingBinding::Connected, b->getState());
      EXPECT_EQ(0, b->getLastUnexpectedDisconnect());
    }

    // A failure that is no lost server: one failure line, no retry, no
    // change of state.
    {
      ScriptedBinding* inner;
      std::unique_ptr<ADHealingBinding> b = scripted(&inner);
      inner->outcomes.push_back(throwing(ldapError(LDAP_NO_SUCH_OBJECT, "No such object")));
      const size_t at = mark();
      try {
        op.run(*b);
        ADD_FAILURE() << "no failure";
      } catch (const LDAPException& e) {
        EXPECT_EQ(LDAP_NO_SUCH_OBJECT, e.rc());
      }
      EXPECT_EQ(std::vector<std::string>{op.inner}, inner->calls);
      std::vector<std::string> got = since(at);
      // The operation first connects lazily and logs that as well, so the failure line is looked
      // for at the end and not as the only line.
      EXPECT_EQ(failureLine(op, "No such object"), got.back()) << log_testing::joined(got);
      EXPECT_FALSE(log_testing::contains(got, retrying + "No such object"));
      EXPECT_EQ(ADHealingBinding::Connected, b->getState());
      EXPECT_EQ(0, b->getLastUnexpectedDisconnect());
    }

    // Lost twice: the first failure reaches the caller, disconnected mode.
    {
      ScriptedBinding* inner;
      std::unique_ptr<ADHealingBinding> b = scripted(&inner);
      // The texts differ so that the checks below can tell which failure was passed on: both
      // attempts are logged, but the caller gets the first one.
      inner->outcomes.push_back(throwing(ldapError(LDAP_SERVER_DOWN, "first down")));
      inner->outcomes.push_back(throwing(ldapError(LDAP_SERVER_DOWN, "second down")));
      const int32_t before = disconnections();
      const size_t at = mark();
      // The binding was built at T0, so a noted disconnect at T0 + 60 must come from this
      // operation. The clock goes back to T0 afterwards for the next row.
      g_now = T0 + 60;
      try {
        op.run(*b);
        ADD_FAILURE() << "no failure";
      } catch (const LDAPException& e) {
        EXPECT_EQ(LDAP_SERVER_DOWN, e.rc());
        EXPECT_STREQ("first down", e.what());
      }
      g_now = T0;
      EXPECT_EQ(2u, inner->calls.size());
      std::vector<std::string> got = since(at);
      for (const std::string& line : {retrying + "first down", second + "second down", failureLine(op, "first down"),
                                      std::string("INFO Lost connection to dc1.samdom.test. Running in disconnected "
                                                  "mode: first down")})
        EXPECT_TRUE(log_testing::contains(got, line)) << line << "\n" << log_testing::joined(got);
      EXPECT_EQ(ADHealingBinding::Disconnected, b->getState());
      EXPECT_EQ(T0 + 60, b->getLastUnexpectedDisconnect());
      // One more, although two attempts failed: what counts is entering disconnected mode, not the
      // single failures.
      EXPECT_EQ(before + 1, disconnections());
      // Losing the server also reaches the locator's state, which flushes this DC and takes a
      // failure report for it.
      EXPECT_TRUE(logged("DEBUG NetworkState::flushDC: dc1.samdom.test")) << log_testing::joined(lines());
      EXPECT_TRUE(logged("DEBUG NST:reportFailure: dc1.samdom.test")) << log_testing::joined(lines());
    }
  }
}

TEST_F(HealingBinding, RetryCornerCases) {
  // Each scripted() call points this at a new inner binding. It may be used only inside the block
  // whose healing binding is still alive.
  ScriptedBinding* inner;
  const std::string failed = "DEBUG LDAP fetch CN=x failed: ";
  auto fetch = [](ADHealingBinding& b) { b.fetch("CN=x", ROOT_ATTRS, "(objectclass=*)", false); };

  // A time-out, then a failure that is no lost server: the second failure
  // reaches the caller, the binding stays connected.
  {
    std::unique_ptr<ADHealingBinding> b = scripted(&inner);
    inner->outcomes.push_back(throwing(ldapError(LDAP_TIMEOUT, "slow")));
    inner->outcomes.push_back(throwing(ldapError(LDAP_NO_SUCH_OBJECT, "gone")));
    try {
      fetch(*b);
      ADD_FAILURE();
    } catch (const LDAPException& e) {
      EXPECT_EQ(LDAP_NO_SUCH_OBJECT, e.rc());
    }
    EXPECT_TRUE(logged("DEBUG Second attempt at fetch failed: gone", LOGGER));
    // The failure line carries the error that the caller gets. Here that is the second one,
    // because "no such object" is an answer from a server that was reached.
    EXPECT_TRUE(logged(failed + "gone", LOGGER));
    EXPECT_EQ(ADHealingBinding::Connected, b->getState());
  }
  // Two time-outs: never a third attempt; the first failure is passed on.
  {
    std::unique_ptr<ADHealingBinding> b = scripted(&inner);
    // More outcomes are queued than should be used, so a third attempt would time out too and show
    // up in the count of calls.
    for (int i = 0; i < 3; ++i) inner->outcomes.push_back(throwing(ldapError(LDAP_TIMEOUT, "slow")));
    EXPECT_THROW(fetch(*b), LDAPException);
    EXPECT_EQ(2u, inner->calls.size());
    EXPECT_EQ(ADHealingBinding::Disconnected, b->getState());
  }
  // Server down without a retry: busy, unavailable, connect error.
  for (int rc : {LDAP_BUSY, LDAP_UNAVAILABLE, LDAP_CONNECT_ERROR}) {
    // These codes mean the server is down but are not retried, so one call is enough to enter
    // disconnected mode.
    std::unique_ptr<ADHealingBinding> b = scripted(&inner);
    inner->outcomes.push_back(throwing(ldapError(rc, "busy")));
    g_now = T0 + 3;
    EXPECT_THROW(fetch(*b), LDAPException);
    g_now = T0;
    EXPECT_EQ(1u, inner->calls.size()) << rc;
    EXPECT_EQ(ADHealingBinding::Disconnected, b->getState()) << rc;
    EXPECT_EQ(T0 + 3, b->getLastUnexpectedDisconnect()) << rc;
  }
  // A server-down failure outside the directory layers' tree: noted, not
  // retried, not logged, no disconnected mode.
  {
    std::unique_ptr<ADHealingBinding> b = scripted(&inner);
    // Connecting before the mark keeps the log lines of the connect out of the slice, which can
    // then be expected to be empty.
    b->connect(DC1, "");
    // Thrown from a lambda of its own, since throwing() takes LDAP and Kerberos exceptions only.
    inner->outcomes.push_back([]() { throw vorn::DNSUnavailableException("test", 1, "DNS is down", "x", 0); });
    const size_t at = mark();
    g_now = T0 + 4;
    EXPECT_THROW(fetch(*b), vorn::DNSUnavailableException);
    g_now = T0;
    EXPECT_EQ(1u, inner->calls.size());
    EXPECT_EQ(ADHealingBinding::Connected, b->getState());
    EXPECT_EQ(T0 + 4, b->getLastUnexpectedDisconnect());
    EXPECT_TRUE(since(at).empty()) << log_testing::joined(since(at));
  }
  // Exceptions outside the tree pass with the operation mutex released.
  {
    std::unique_ptr<ADHealingBinding> b = scripted(&inner);
    b->connect(DC1, "");
    inner->outcomes.push_back([]() { throw std::runtime_error("odd"); });
    const size_t at = mark();
    EXPECT_THROW(fetch(*b), std::runtime_error);
    EXPECT_TRUE(since(at).empty());
    // The fetch runs on another thread because a mutex left locked would block it there, while the
    // same thread might get through if the mutex were recursive. The join comes before the calls
    // are read; the two calls are the failed one and this one.
    log_testing::Runner other([&]() { fetch(*b); });
    other.join();
    EXPECT_EQ(2u, inner->calls.size());
  }
}

// An operation whose lazy connect fails doesn't reach the inner operation. The kind of failure
// decides the state: a clock skew leaves the binding NotConnected, so a later operation may try
// again, while an unreachable KDC or a connect error ends in disconnected mode.
TEST_F(HealingBinding, ConnectFailuresOfAnOperation) {
  struct Case {
    const char* what;
    std::function<void()> failure;
    ADHealingBinding::ConnectionState after;
    // How many "Lost connection" lines the operation logs, which equals the number of times it
    // enters disconnected mode.
    int lostLines;
  } cases[] = {
      {"clock skew", throwing(kerberosError(KRB5KRB_AP_ERR_SKEW, "Clock skew too great")),
       ADHealingBinding::NotConnected, 0},
      {"KDC unreachable", throwing(kerberosError(KRB5_KDC_UNREACH, "Cannot contact any KDC")),
       ADHealingBinding::Disconnected, 1},
      // The connect enters disconnected mode, and the operation once more.
      {"connect error", throwing(ldapError(LDAP_CONNECT_ERROR, "Connect error")), ADHealingBinding::Disconnected, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedBinding* inner;
    std::unique_ptr<ADHealingBinding> b = scripted(&inner);
    inner->connectOutcomes.push_back(c.failure);
    const size_t at = mark();
    // The rows throw different types, so any exception is accepted here; the state and the log
    // lines are what tell them apart.
    EXPECT_ANY_THROW(b->fetch("CN=x", ROOT_ATTRS, "(objectclass=*)", false));
    EXPECT_TRUE(inner->calls.empty());
    EXPECT_EQ(c.after, b->getState());
    int lost = 0;
    // The comparison adds 1 for a line that starts with the text and 0 otherwise.
    for (const std::string& l : since(at)) lost += l.find("INFO Lost connection to dc1.samdom.test.") == 0;
    EXPECT_EQ(c.lostLines, lost) << log_testing::joined(since(at));
    size_t failures = 0;
    for (const std::string& l : since(at)) failures += l.find("DEBUG LDAP fetch CN=x failed: ") == 0;
    // One failure line per operation, even in the row where disconnected mode is entered twice.
    EXPECT_EQ(1u, failures) << log_testing::joined(since(at));
  }
}

// Once a binding is in disconnected mode, an operation throws at once and neither the inner
// operation nor a connect is tried. Bindings to the global catalog behave the same, but their
// losses and refusals don't count as disconnections.
TEST_F(HealingBinding, DisconnectedModeRefusesAtOnceUntilAReconnect) {
  struct Case {
    bool gc;
    const char* text;
    // A factor for the expected difference of the counter: 1 where losses are counted, 0 for the
    // global catalog.
    int counted;
  } cases[] = {
      {false, "Last error was unexpected disconnect dc1.samdom.test; deferring reconnect.", 1},
      {true, "Last error was unexpected disconnect dc1.samdom.test(GC); deferring reconnect.", 0},
  };
  for (const Case& c : cases) {
    ScriptedBinding* inner;
    std::unique_ptr<ADHealingBinding> b = scripted(&inner, c.gc);
    int32_t before = disconnections();
    g_now = T0 + 7;
    // Enters disconnected mode directly, without a failing operation, so the inner binding must
    // still show no call and no connect afterwards.
    b->unexpectedDisconnect("test reason");
    EXPECT_EQ(before + c.counted, disconnections());
    EXPECT_TRUE(logged(std::string("INFO Lost connection to dc1.samdom.test") + (c.gc ? "(GC)" : "") +
                           ". Running in disconnected mode: test reason",
                       LOGGER));
    EXPECT_EQ(T0 + 7, b->getLastUnexpectedDisconnect());
    EXPECT_FALSE(b->isConnectedMode());
    const size_t at = mark();
    for (int i = 0; i < 2; ++i) {
      try {
        b->search("(cn=x)", "", ROOT_ATTRS, 2, 0, false, false);
        ADD_FAILURE() << "not refused";
      } catch (const LDAPException& e) {
        // In OpenLDAP -1 is LDAP_SERVER_DOWN, so callers can treat a refusal like a lost server.
        EXPECT_EQ(-1, e.rc());
        EXPECT_STREQ(c.text, e.what());
      }
    }
    // Three for the plain binding: one for entering disconnected mode and one for each of the two
    // refused searches. For the global catalog the product stays 0.
    EXPECT_EQ(before + 3 * c.counted, disconnections());
    EXPECT_TRUE(since(at).empty()) << log_testing::joined(since(at));
    EXPECT_TRUE(inner->calls.empty());
    EXPECT_TRUE(inner->connects.empty());
    EXPECT_EQ(T0 + 7, b->getLastUnexpectedDisconnect());
    EXPECT_FALSE(b->verifyConnectedMode()) << "never connected: one attempt, refused";
  }
  // A binding being closed refuses too.
  ScriptedBinding* inner;
  std::unique_ptr<ADHealingBinding> b = scripted(&inner);
  // Sets the state by hand, as no actual close is running. The refusal has a different text from
  // that of disconnected mode.
  b->setState(ADHealingBinding::Closing);
  try {
    b->fetch("CN=x", ROOT_ATTRS, "(objectclass=*)", false);
    ADD_FAILURE();
  } catch (const LDAPException& e) {
    EXPECT_STREQ("Server connection is closing dc1.samdom.test; deferring reconnect.", e.what());
  }
}

// tryReconnect acts in disconnected mode only and logs a failed connect instead of throwing it,
// which is why the calls below need no try block. After a failure the binding stays Disconnected,
// so a later call can try again.
TEST_F(HealingBinding, TryReconnect) {
  struct Case {
    const char* what;
    std::function<void()> failure;  // empty: the connect succeeds
    // The last line expected in the log, telling how the attempt ended.
    std::string line;
  } cases[] = {
      {"success", nullptr, "INFO Reconnected to dc1.samdom.test.  Running in connected mode."},
      {"clock skew", throwing(kerberosError(KRB5KRB_AP_ERR_SKEW, "Clock skew too great")),
       "WARN ADHealingBinding tryReconnect failed: clock skew too great between this machine and the current "
       "DC(dc1.samdom.test). Please enable NTP or synchronize this system's time to the domain controller."},
      {"other Kerberos", throwing(kerberosError(KRB5_KDC_UNREACH, "Cannot contact any KDC")),
       "DEBUG ADHealingBinding tryReconnect failed: Caught kerberos exception: Cannot contact any KDC, "
       "rc: -1765328228"},
      {"LDAP", throwing(ldapError(LDAP_CONNECT_ERROR, "Connect error")),
       "DEBUG unexpected disconnect reconnect dc1.samdom.test failed: Connect error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedBinding* inner;
    std::unique_ptr<ADHealingBinding> b = scripted(&inner);
    // Not in disconnected mode: nothing at all.
    size_t at = mark();
    b->tryReconnect(DC1, "");
    EXPECT_TRUE(since(at).empty());
    EXPECT_TRUE(inner->connects.empty());

    b->unexpectedDisconnect("lost");
    // A row without a failure holds an empty std::function. It must not be queued, because calling
    // it would throw std::bad_function_call.
    if (c.failure) inner->connectOutcomes.push_back(c.failure);
    at = mark();
    b->tryReconnect(DC1, "Site-B");
    std::vector<std::string> got = since(at);
    // Fatal on purpose: front() and back() on an empty vector are undefined.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(std::string("DEBUG trying unexpected disconnect reconnect dc1.samdom.test, lastUnexpectedDisconnect: ") +
                  std::to_string(T0) + ".",
              got.front());
    EXPECT_EQ(c.line, got.back());
    // The caller's site is passed on to the connect. The entry says "any" because no failover
    // delay is configured.
    EXPECT_EQ(std::vector<std::string>{"dc1.samdom.test|Site-B|any"}, inner->connects);
    EXPECT_EQ(c.failure ? ADHealingBinding::Disconnected : ADHealingBinding::Connected, b->getState());
  }
}

// Follows allowDCFailover through the life of a binding: before its first use, while connected,
// during the delay after a loss and once the delay has passed. The answer shows in the connect
// record as "any" when another DC may be taken and as "only" when it may not.
TEST_F(HealingBinding, FailoverDelay) {
  const std::string preferred =
      "DEBUG Binding (preferred server(GC=0) 'dc1.samdom.test') to domain 'SAMDOM.TEST', force to used this server "
      "only in first connect attempt, until we know its connection state.";
  const std::string current = "DEBUG Binding (current server(GC=0) 'dc1.samdom.test' disconnected at " +
                              std::to_string(T0 + 100) + ") to domain 'SAMDOM.TEST' will attempt to failover in ";
  const std::string none = "DEBUG No failover delay, DC failover allowed now";
  const std::string passed = "DEBUG Failover delay passed, DC failover allowed now";
  // A setting for the domain wins over the general one, even when it is 0 and switches the delay
  // off. A bare number counts minutes and the suffix s means seconds, so 5 gives 300 and 30s gives
  // 30.
  const std::string domainKey = "kelvard.binding.dc.failover.delay.SAMDOM.TEST";
  struct Case {
    std::string config;
    int delay;  // seconds, 0: none
  } cases[] = {
      {"", 0},
      {"kelvard.binding.dc.failover.delay: 5\n", 300},
      {"kelvard.binding.dc.failover.delay: 30s\n", 30},
      {"kelvard.binding.dc.failover.delay: 5\n" + domainKey + ": 0\n", 0},
      {"kelvard.binding.dc.failover.delay: 5\n" + domainKey + ": 30s\n", 30},
      {domainKey + ": 2\n", 120},
      {"kelvard.binding.dc.failover.delay.OTHER.TEST: 5\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // The settings of a row replace those of the row before. Otherwise the last row, whose key
    // names another domain, would still see the delay of 120 seconds.
    config(c.config);
    ScriptedBinding* inner;
    std::unique_ptr<ADHealingBinding> b = scripted(&inner);
    g_now = T0;
    size_t at = mark();
    // Never used: with a delay, the first connect keeps to the given server.
    EXPECT_EQ(c.delay == 0, b->allowDCFailover());
    std::vector<std::string> got = since(at);
    EXPECT_EQ(c.delay == 0 ? none : preferred, got.back());
    // The rows that set this domain's key also log the value read, already in seconds: the setting
    // 2 appears as 120. The key for OTHER.TEST doesn't match this text.
    if (c.config.find(domainKey) != std::string::npos) {
      const std::string trace = "TRACE domain specific failover delay setting: " + domainKey + " = " +
                                std::to_string(c.delay);
      EXPECT_TRUE(log_testing::contains(got, trace)) << log_testing::joined(got);
    }
    b->connect(DC1, "");
    EXPECT_EQ(std::string("dc1.samdom.test||") + (c.delay == 0 ? "any" : "only"), inner->connects.back());

    // Used, then lost at T0 + 100: the same server until more than the delay
    // has passed.
    at = mark();
    // The binding is connected and no loss is noted, so a configured delay holds nothing back and
    // its line says that it has passed.
    EXPECT_TRUE(b->allowDCFailover());
    EXPECT_EQ(c.delay == 0 ? none : passed, since(at).back());
    g_now = T0 + 100;
    b->unexpectedDisconnect("lost");
    if (c.delay != 0) {
      // Probes both ends of the delay. For 30 seconds the line announces 30s, 1s and 0s, and
      // failover is refused at exactly 30 seconds too; it takes one second more.
      for (int after : {0, c.delay - 1, c.delay}) {
        g_now = T0 + 100 + after;
        at = mark();
        EXPECT_FALSE(b->allowDCFailover()) << after;
        EXPECT_EQ(current + std::to_string(c.delay - after) + "s.", since(at).back());
      }
      // The clock still stands at the end of the delay from the last probe, so this reconnect must
      // keep to dc1.
      b->tryReconnect(DC1, "");
      EXPECT_EQ("dc1.samdom.test||only", inner->connects.back());
      EXPECT_EQ(ADHealingBinding::Connected, b->getState());
      b->unexpectedDisconnect("lost again");
      // The second loss starts a new delay from its own time. With 30 seconds it is noted at T0 +
      // 130, and the clock then moves to T0 + 161, which is 31 seconds later.
      EXPECT_EQ(T0 + 100 + c.delay, b->getLastUnexpectedDisconnect());
      g_now = T0 + 100 + 2 * c.delay + 1;
    }
    at = mark();
    EXPECT_TRUE(b->allowDCFailover());
    EXPECT_EQ(c.delay == 0 ? none : passed, since(at).back());
    // Works in every row because the binding is in disconnected mode again: from the first loss
    // without a delay, from the second one with it.
    b->tryReconnect(DC1, "");
    EXPECT_EQ("dc1.samdom.test||any", inner->connects.back());
  }
}

// The reconnect between the two attempts of an operation obeys the failover delay as well. The
// clock stands still, so with a delay of one minute the loss has only just happened and the retry
// must stay on dc1.
TEST_F(HealingBinding, RetryAfterALostServerKeepsToItDuringTheDelay) {
  for (bool delay : {false, true}) {
    config(delay ? "kelvard.binding.dc.failover.delay: 1m\n" : "");
    ScriptedBinding* inner;
    std::unique_ptr<ADHealingBinding> b = scripted(&inner);
    // Connecting explicitly makes this the first entry of connects. The entry at index 1 is then
    // the reconnect of the retry.
    b->connect(DC1, "");
    inner->outcomes.push_back(throwing(ldapError(LDAP_SERVER_DOWN, "Can't contact LDAP server")));
    b->fetch("CN=x", ROOT_ATTRS, "(objectclass=*)", false);
    // Fatal, because the next check reads index 1.
    ASSERT_EQ(2u, inner->connects.size());
    EXPECT_EQ(std::string("dc1.samdom.test||") + (delay ? "only" : "any"), inner->connects[1]);
    EXPECT_EQ(0, b->getLastUnexpectedDisconnect()) << "cleared by the reconnect";
  }
}

// age() closes a Connected binding that has been unused for longer than the idle time. As in the
// failover delay, a bare number in the setting counts minutes: 5 gives 300 seconds and 30s gives
// 30.
TEST_F(HealingBinding, IdleClose) {
  struct Case {
    const char* config;
    int idle;
  } cases[] = {
      {"", 300},
      {"kelvard.binding.idle.time: 5\n", 300},
      {"kelvard.binding.idle.time: 30s\n", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    config(c.config);
    ScriptedBinding* inner;
    std::unique_ptr<ADHealingBinding> b = scripted(&inner);
    EXPECT_EQ(c.idle, b->getIdleTime());
    // Only a Connected binding is closed.
    g_now = T0 + 10 * c.idle;
    // The clock is far past the idle time here, so what keeps the binding from being closed is its
    // state alone.
    b->age();
    EXPECT_EQ(ADHealingBinding::NotConnected, b->getState());

    g_now = T0;
    b->fetch("CN=x", ROOT_ATTRS, "(objectclass=*)", false);
    g_now = T0 + c.idle;
    size_t at = mark();
    b->age();
    EXPECT_EQ(ADHealingBinding::Connected, b->getState()) << "not strictly longer than the idle time";
    EXPECT_TRUE(since(at).empty());
    g_now = T0 + c.idle + 1;
    // Taken as a base because the connect before has already called disconnect, so the close is
    // seen as one more.
    const int disconnects = inner->disconnects;
    b->age();
    EXPECT_EQ(std::vector<std::string>{"DEBUG Binding 'dc1.samdom.test' idle for " + std::to_string(c.idle) +
                                       " seconds - closing"},
              since(at));
    EXPECT_EQ(ADHealingBinding::Closed, b->getState());
    EXPECT_EQ(disconnects + 1, inner->disconnects);
    // Closing clears the last use, as on a new binding; the next operation sets it again.
    EXPECT_EQ(0, b->getLastUse());
    // A closed binding connects again at its next operation.
    b->fetch("CN=x", ROOT_ATTRS, "(objectclass=*)", false);
    EXPECT_EQ(2u, inner->connects.size());
    EXPECT_EQ(ADHealingBinding::Connected, b->getState());
  }
}

// Shows what survives a change of the inner binding. The times belong to a server and are kept or
// cleared by comparing server names, while the connection state is left alone by setBinding.
TEST_F(HealingBinding, ReplacingTheInnerBinding) {
  ScriptedBinding* inner;
  std::unique_ptr<ADHealingBinding> b = scripted(&inner);
  // Sets the last use to T0, so that it differs from the loss noted at T0 + 5 and both can be
  // followed separately.
  b->connect(DC1, "");
  g_now = T0 + 5;
  b->unexpectedDisconnect("lost");
  // The same server keeps both times.
  bool firstGone = false;
  ScriptedBinding* same = new ScriptedBinding(DC1, false, &firstGone);
  // The healing binding owns its inner binding and destroys the old one here, so inner must not be
  // used from now on.
  b->setBinding(same);
  EXPECT_EQ(T0, b->getLastUse());
  EXPECT_EQ(T0 + 5, b->getLastUnexpectedDisconnect());
  EXPECT_EQ(ADHealingBinding::Disconnected, b->getState()) << "the state stays";
  // Another server clears them.
  ScriptedBinding* other = new ScriptedBinding("dc2.samdom.test");
  // Destroys the previous inner binding, whose destructor sets firstGone.
  b->setBinding(other);
  EXPECT_TRUE(firstGone);
  EXPECT_EQ(0, b->getLastUse());
  EXPECT_EQ(0, b->getLastUnexpectedDisconnect());
  EXPECT_EQ("dc2.samdom.test", b->getServer());

  b->setServer("dc3.samdom.test");
  EXPECT_EQ("dc3.samdom.test", b->getServer());

  // setDomain closes and builds a new inner binding with the same settings.
  b->tryReconnect("", "");
  ASSERT_EQ(ADHealingBinding::Connected, b->getState());
  // The state had to be Connected before this, so that the change to NotConnected is visible. The
  // scripted inner binding is replaced too, so only settings are read from here on.
  b->setDomain("child.samdom.test");
  EXPECT_EQ(ADHealingBinding::NotConnected, b->getState());
  EXPECT_EQ("CHILD.SAMDOM.TEST", b->getDomain());
  EXPECT_EQ("dc3.samdom.test", b->getServer());
  EXPECT_EQ("FILE:/nonexistent", b->getCCacheName());
  EXPECT_FALSE(b->isGC());
  EXPECT_FALSE(b->isDomainLevelW2K());
  EXPECT_FALSE(b->isMixedMode());
}

// A unit of the semaphore stands for a slot that the binding occupies. setSemaphore hands over a
// unit that counts as taken already, and the destructor gives it back.
TEST_F(HealingBinding, TheDestructorGivesBackTheUnitItHolds) {
  // Starts at 0, so a unit that appears later can only come from a destructor.
  boost::shared_ptr<Semaphore> slots(new Semaphore(0));
  { ADHealingBinding none("samdom.test", "FILE:/x", nullptr, false, DC1, "", false); }
  EXPECT_EQ(0, slots->count());
  {
    ADHealingBinding holder("samdom.test", "FILE:/x", nullptr, false, DC1, "", false);
    holder.setSemaphore(slots);
  }
  EXPECT_EQ(1, slots->count());
  // The binding's share of the semaphore is gone as well, not just the unit.
  EXPECT_EQ(1, slots.use_count());

  // A taker waiting for a slot is woken when one comes back.
  struct timespec past = {1, 0};
  // The deadline has long passed, so take() cannot wait. It still gets a unit that is there, which
  // makes the first call succeed and the second fail. With a null deadline and nothing left, it
  // returns false at once.
  EXPECT_TRUE(slots->take(&past));
  EXPECT_FALSE(slots->take(&past));
  EXPECT_FALSE(slots->take(nullptr));
  // Written by the taker thread and read after the block below has ended, when that thread has
  // finished.
  bool taken = false;
  // Measures elapsed time with the steady clock, which changes of the system time don't affect.
  // The deadline of take() is an absolute time on the real-time clock instead.
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<ADHealingBinding> holder(
      new ADHealingBinding("samdom.test", "FILE:/x", nullptr, false, DC1, "", false));
  holder->setSemaphore(slots);
  {
    // The runner must end before taken is read, and the holder must be released inside this block.
    // Released after it, the taker would wait out its full 30 seconds.
    log_testing::Runner taker([&]() {
      struct timespec deadline;
      ::clock_gettime(CLOCK_REALTIME, &deadline);
      deadline.tv_sec += 30;
      taken = slots->take(&deadline);
    });
    ::usleep(100000);
    // Runs after a short sleep that gives the taker time to start waiting. The returned unit
    // should wake it then; a missed wake-up would show in the limit of 10 seconds below.
    holder.reset();
  }
  EXPECT_TRUE(taken);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "woken, not timed out";
  // The taker has consumed the unit that came back.
  EXPECT_EQ(0, slots->count());
}

// A plain test, as neither clock nor settings matter to these two functions. Both go by the
// run-time type first and by the code second. In the table every retryable error is also a
// server-down error, but not the other way round.
TEST(HealingBindingErrors, ServerDownAndRetryableByRunTimeType) {
  const LDAPReferralException referral("test", 1, "ldap://x", "LDAPReferralException", LDAP_REFERRAL);
  const LDAPNoSuchObjectException missing("test", 1, "gone", "LDAPNoSuchObjectException", LDAP_NO_SUCH_OBJECT);
  const vorn::DNSUnavailableException dns("test", 1, "DNS is down", "DNSUnavailableException", 0);
  // The codes are written as numbers to pin the values: in OpenLDAP -1, -5 and -11 are server
  // down, time-out and connect error, and 51 and 52 are busy and unavailable.
  const LDAPException down = ldapError(-1, "down"), timeout = ldapError(-5, "slow"),
                      connect = ldapError(-11, "connect"), busy = ldapError(51, "busy"),
                      unavailable = ldapError(52, "unavailable"), other = ldapError(32, "no such object"),
                      success = ldapError(0, "ok"), filter = ldapError(-7, "filter");
  // Not a server-down error here, although a connect that fails with it puts the binding into
  // disconnected mode. Kerberos failures are thus judged apart from this function.
  const KerberosException kdc = kerberosError(KRB5_KDC_UNREACH, "no KDC");
  // Carries the code of a lost LDAP server but is no LDAPException, so the code alone must not be
  // enough.
  const BaseException base("test", 1, "down", "BaseException", -1);
  const std::runtime_error plain("down");
  struct Case {
    const char* what;
    // Held as the common base class, so the functions have to find the actual type themselves.
    // Null is accepted and gives false for both.
    const std::exception* e;
    bool serverDown;
    bool retryable;
  } cases[] = {
      {"null", nullptr, false, false},
      {"DNS unavailable", &dns, true, false},
      {"LDAP -1", &down, true, true},
      {"LDAP -5", &timeout, true, true},
      {"LDAP -11", &connect, true, false},
      {"LDAP 51", &busy, true, false},
      {"LDAP 52", &unavailable, true, false},
      {"LDAP 32", &other, false, false},
      {"LDAP 0", &success, false, false},
      {"LDAP -7", &filter, false, false},
      {"referral", &referral, false, false},
      {"no such object", &missing, false, false},
      {"Kerberos KDC unreachable", &kdc, false, false},
      {"BaseException -1", &base, false, false},
      {"std::runtime_error", &plain, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.serverDown, vorn::isServerDownError(c.e)) << c.what;
    EXPECT_EQ(c.retryable, ADHealingBinding::isRetryableError(c.e)) << c.what;
  }
}

}  // namespace
