// The agent's directory lookups against one Samba AD DC of this program's
// own, the agent joined as pc1 and started as the agent tests start it: the
// name forms of findObject, the category check of findByName, the refusals
// of blocked UPN suffixes, the cache-only GUID lookup, the extended and
// malformed DNs of find, the GC fall-back of searchGCorDC, the SID lookup
// without a domain map, findPrincipal over a broken binding, the users'
// Kerberos names and salts, the refusal of a domain the agent does not
// know, a user of an alternate UPN suffix, and the user helper's canonical
// names (found, missed with a negative entry, and while the DC is down).
//
// The users alice, bob, Carol, dave and eve and the computer ws1 are made
// once per program; alice has the display name "Alice Example" and the SPN
// HTTP/web.samdom.test, bob the Kerberos mapping "Kerberos:bob@mit.test",
// ws1 the user principal name ws1@samdom.test, dave the user principal name
// dave@corp.example of the suffix corp.example registered in the forest's
// partitions container, eve eve@unlisted.example of a suffix registered
// nowhere.
#include "juvo/base/include/adagent.h"

#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/aduser.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/dnswrap.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/thread.h"
#include "support/agent_samba_testing.h"
#include "support/capture_testing.h"
#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-agent-lookups-samba SAMBA_DC_MODEL=single");

const char* const DOMAIN = "SAMDOM.TEST";
const char* const ALICE_DN = "CN=alice,CN=Users,DC=samdom,DC=test";
const char* const PC1_DN = "CN=pc1,CN=Computers,DC=samdom,DC=test";
const char* const DAVE_DN = "CN=dave,CN=Users,DC=samdom,DC=test";
const char* const EVE_DN = "CN=eve,CN=Users,DC=samdom,DC=test";
const char* const ALT_SUFFIX = "corp.example";
// A loopback address of the namespace where nothing listens.
const char* const DEAD_SERVER = "127.0.0.9";
const char* const PASSWORD = "Lookups-Pass-1234";
const char* const DIRECTORY_PORTS = "tcp port 389 or tcp port 3268";

using agent_samba_testing::count;
using agent_samba_testing::countStarting;
using agent_samba_testing::joined;
using agent_samba_testing::lines;
using agent_samba_testing::linesFrom;

// Identifiers of alice as the DC's own database holds them.
struct Alice {
  std::string guidHex;  // objectGUID, 32 hex digits in stored order
  std::string sidHex;   // objectSid bytes as hex
  std::string sidText;  // S-1-5-21-...
};
Alice g_alice;

// The users and their attributes, made once per program after pc1; "" when
// done, else the reason.
std::string prepareUsers(const samba_dc_testing::SambaDc& dc) {
  std::string failure = agent_samba_testing::addUsers(dc, {"alice", "bob", "Carol"}, PASSWORD);
  if (failure.empty() && dc.setBinaryAttribute(ALICE_DN, "displayName", "b'Alice Example'") != 0)
    failure = "displayName of alice: " + vorn_test::readFile(dc.file("tool.log"));
  if (failure.empty() && dc.setBinaryAttribute("CN=bob,CN=Users,DC=samdom,DC=test", "altSecurityIdentities",
                                               "b'Kerberos:bob@mit.test'") != 0)
    failure = "altSecurityIdentities of bob: " + vorn_test::readFile(dc.file("tool.log"));
  if (failure.empty() && dc.tool("samba-tool spn add HTTP/web.samdom.test alice") != 0)
    failure = "samba-tool spn add for alice failed: " + vorn_test::readFile(dc.file("tool.log"));
  if (failure.empty()) failure = agent_samba_testing::addComputerWithUpn(dc, "ws1", "ws1@samdom.test");
  if (failure.empty()) failure = agent_samba_testing::addUsers(dc, {"dave", "eve"}, PASSWORD);
  if (failure.empty() && dc.setBinaryAttribute(DAVE_DN, "userPrincipalName", "b'dave@corp.example'") != 0)
    failure = "userPrincipalName of dave: " + vorn_test::readFile(dc.file("tool.log"));
  if (failure.empty() && dc.setBinaryAttribute(EVE_DN, "userPrincipalName", "b'eve@unlisted.example'") != 0)
    failure = "userPrincipalName of eve: " + vorn_test::readFile(dc.file("tool.log"));
  if (failure.empty()) {
    int rc = -1;
    const std::string out = dc.python(
        "m = ldb.Message()\n"
        "m.dn = ldb.Dn(db, 'CN=Partitions,' + str(db.get_config_basedn()))\n"
        "m['uPNSuffixes'] = ldb.MessageElement([sys.argv[1]], ldb.FLAG_MOD_ADD, 'uPNSuffixes')\n"
        "db.modify(m)\n",
        ALT_SUFFIX, &rc);
    if (rc != 0) failure = "registering the UPN suffix " + std::string(ALT_SUFFIX) + ": " + out;
  }

  if (failure.empty()) {
    int rc = -1;
    const std::string out = dc.python(
        "from samba.dcerpc import security\n"
        "from samba.ndr import ndr_unpack\n"
        "r = db.search(base=sys.argv[1], scope=ldb.SCOPE_BASE, attrs=['objectGUID', 'objectSid'])\n"
        "print('guid=' + bytes(r[0]['objectGUID'][0]).hex())\n"
        "print('sidhex=' + bytes(r[0]['objectSid'][0]).hex())\n"
        "print('sid=' + str(ndr_unpack(security.dom_sid, bytes(r[0]['objectSid'][0]))))\n",
        std::string("'") + ALICE_DN + "'", &rc);
    std::map<std::string, std::string> values = agent_samba_testing::keyValues(out);
    g_alice = {values["guid"], values["sidhex"], values["sid"]};
    if (rc != 0 || g_alice.guidHex.size() != 32 || g_alice.sidText.compare(0, 9, "S-1-5-21-") != 0)
      failure = "alice's GUID and SID: " + out;
  }
  return failure;
}

// The user helper of these cases: a user is what the agent's principal
// lookup finds for the name, read again with the account attributes that
// the Kerberos names and salts need (the generic list the lookup reads with
// has none of them).
const char* g_userAttributes[] = {"objectCategory", "objectClass", "sAMAccountName",        "userPrincipalName",
                                  "cn",             "name",        "altSecurityIdentities", nullptr};
class AgentUserHelper : public agent_samba_testing::PrincipalUserHelper {
 public:
  explicit AgentUserHelper(env_testing::TestEnv& env) : PrincipalUserHelper(env, g_userAttributes) {}
};

class AgentLookupsSamba : public agent_samba_testing::AgentSambaTest {
 protected:
  // The agent's lines at DEBUG and the NTLM name of the domain.
  AgentLookupsSamba()
      : AgentSambaTest(g_env, "log.base.adagent: DEBUG\nkelvard.ntlm.domains: samdom.test:SAMDOM\n") {}

  std::string prepareDirectory() override { return prepareUsers(dc()); }

  // A started agent with the machine identity, installed, its object caches
  // over /var/morvex emptied; it must be connected.
  standin_agent::StandInAgent& startAgent() {
    standin_agent::StandInAgent& agent = AgentSambaTest::startAgent();
    EXPECT_TRUE(agent.isConnected());
    return agent;
  }

  // Puts binding into the agent's table under key (and in place of the GC
  // binding for "$"); the binding it replaced, which the caller puts back.
  static VARedarBinding* swapBinding(standin_agent::StandInAgent& agent, const std::string& key,
                                     VARedarBinding* binding) {
    VARedarBinding* old = agent.swapBinding(key, binding);
    if (key == "$") agent.setGCBinding(binding);
    return old;
  }
  // A binding of domain in disconnected mode: every directory operation
  // through it fails with "server down" (LDAP code -1).
  static VARedarBinding* deadBinding(standin_agent::StandInAgent& agent, const std::string& domain) {
    VARedarBinding* binding = new VARedarBinding(&agent, agent.getCCacheName(), domain, "", DEAD_SERVER);
    binding->unexpectedDisconnect("test");
    return binding;
  }

  static vorn::Guid aliceGuid() {
    vorn::Guid guid;
    vorn::guidFromString(g_alice.guidHex, guid.data());
    return guid;
  }
};

// Every name form of alice leads to her object.
TEST_F(AgentLookupsSamba, FindObjectFindsAliceByEachForm) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  const std::string sidForm = "<SID=" + g_alice.sidHex + ">";
  const std::string names[] = {
      "alice", "SAMDOM\\alice", "alice@samdom.test", "<GUID=" + g_alice.guidHex + ">", sidForm, ALICE_DN,
      "Alice Example",  // displayName
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The direct SID step needs the domain map, which maps alice's SID to
    // her domain; without it only the sIDHistory search runs.
    if (name == sidForm && agent.domainFromSID(vorn::SID(g_alice.sidText)).empty()) continue;
    int ops = vorn::CACHE_OPS_7;
    vorn::ADObject found(static_cast<vorn::ADObjectImpl*>(nullptr));
    ASSERT_NO_THROW(found = agent.findObject(name, DS_USER_OBJ, false, &ops));
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(g_alice.guidHex, found.guid().toString());
    EXPECT_EQ(ALICE_DN, found.dn());
  }
}

// The NTLM form names a domain: its sAMAccountName is searched through that
// domain's DC alone, so with the DC's binding unusable nothing is found and
// no packet goes to the GC.
TEST_F(AgentLookupsSamba, NtlmFormNeverAsksTheGC) {
  config("kelvard.user.lookup.display: false\nkelvard.user.lookup.cn: false\n");
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  std::unique_ptr<VARedarBinding> dead(deadBinding(agent, DOMAIN));
  VARedarBinding* original = swapBinding(agent, DOMAIN, dead.get());
  capture_testing::Capture capture(m_dir.file("ntlm"), "tcp port 3268");
  ASSERT_TRUE(capture.ok()) << capture.reason();
  int ops = vorn::CACHE_OPS_0;
  vorn::ADObject found(static_cast<vorn::ADObjectImpl*>(nullptr));
  EXPECT_NO_THROW(found = agent.findObject("SAMDOM\\alice", DS_USER_OBJ, false, &ops));
  const size_t gcPackets = capture.stop();
  swapBinding(agent, DOMAIN, original);
  EXPECT_TRUE(found.isNull());
  EXPECT_EQ(0u, gcPackets);
}

// "user" takes a computer; another category does not.
TEST_F(AgentLookupsSamba, FindByNameChecksTheCategory) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  struct Row {
    const char* category;
    const char* dn;
    bool found;
  };
  const Row rows[] = {
      {"user", PC1_DN, true},
      {"Computer", PC1_DN, true},
      {"Person", PC1_DN, false},
      {"user", ALICE_DN, true},
      {"Group", ALICE_DN, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.category) + " " + row.dn);
    int ops = vorn::CACHE_OPS_7;
    vorn::ADObject found = agent.findByName(row.category, row.dn, false, &ops);
    EXPECT_EQ(row.found, !found.isNull());
    if (row.found) {
      EXPECT_EQ(row.dn, found.dn());
    }
  }
}

// A blocked UPN suffix that matches nothing else is refused with its reason.
TEST_F(AgentLookupsSamba, BlockedUpnSuffixIsRefused) {
  config("kelvard.excluded.upn.suffixes: blocked.test\n");
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  int ops = vorn::CACHE_OPS_7;
  EXPECT_TRUE(vorn_test::throwsWith<BaseException>(
      [&] { agent.findObject("bob@blocked.test", DS_USER_OBJ, false, &ops); }, "Upn suffix is blocked: blocked.test",
      1036));
}

// findPrincipal turns a directory failure into an empty object; the
// failure itself is logged.
TEST_F(AgentLookupsSamba, FindPrincipalOverABrokenBindingAnswersEmpty) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  std::unique_ptr<VARedarBinding> dead(deadBinding(agent, DOMAIN));
  VARedarBinding* original = swapBinding(agent, DOMAIN, dead.get());
  const size_t mark = lines().size();
  int ops = vorn::CACHE_OPS_0;
  vorn::ADObject found(static_cast<vorn::ADObjectImpl*>(nullptr));
  EXPECT_NO_THROW(found = agent.findPrincipal(ALICE_DN, false, &ops));
  swapBinding(agent, DOMAIN, original);
  const std::vector<std::string> all = linesFrom(mark);
  EXPECT_TRUE(found != nullptr) << "an empty object, not an empty handle";
  EXPECT_TRUE(found.isNull());
  EXPECT_EQ(1u, countStarting(all, "DEBUG Find Security Principal user/computer (")) << joined(all);
}

// With 0x41 the GUID lookup answers from the DC object cache alone: a
// cached object and a miss, and no directory packet either way.
TEST_F(AgentLookupsSamba, GuidLookupFromTheCacheAlone) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  int ops = vorn::CACHE_OPS_7;
  vorn::ADObject read = agent.find(std::string(ALICE_DN), vorn::ObjectHelper::getAttributesForCategory(DS_USER_OBJ),
                                   &ops);
  ASSERT_FALSE(read.isNull());
  ASSERT_EQ(g_alice.guidHex, read.guid().toString());
  vorn::Guid unknown;
  vorn::guidFromString("00112233445566778899aabbccddeeff", unknown.data());
  struct Row {
    vorn::Guid guid;
    bool found;
  };
  const Row rows[] = {{aliceGuid(), true}, {unknown, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.guid.toString());
    capture_testing::Capture capture(m_dir.file("guid"), DIRECTORY_PORTS);
    ASSERT_TRUE(capture.ok()) << capture.reason();
    int cacheOnly = 0x41;
    vorn::ADObject found = agent.find(row.guid, nullptr, &cacheOnly);
    EXPECT_EQ(0u, capture.stop());
    EXPECT_EQ(row.found, !found.isNull());
    if (row.found) {
      EXPECT_EQ(ALICE_DN, found.dn());
    }
  }
}

// A "<GUID=...>;DN" marker is read by its GUID alone (a stale string DN
// after it does not matter); a DN without domain components is refused.
TEST_F(AgentLookupsSamba, FindByExtendedAndMalformedDN) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  const std::string guidDN = "<GUID=" + g_alice.guidHex + ">";
  for (const std::string& dn : {guidDN + ";" + ALICE_DN, guidDN + ";CN=renamed,CN=Users,DC=samdom,DC=test"}) {
    SCOPED_TRACE(dn);
    EXPECT_EQ(guidDN, ADAgent::extendedDNGuidPart(dn));
    int ops = vorn::CACHE_OPS_0;
    vorn::ADObject found = agent.find(dn, vorn::ObjectHelper::getAttributesForCategory(DS_USER_OBJ), &ops);
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(ALICE_DN, found.dn());
  }

  const size_t mark = lines().size();
  int ops = vorn::CACHE_OPS_7;
  EXPECT_TRUE(vorn_test::throwsWith<vorn::BadDataException>([&] { agent.find(std::string("CN=x"), nullptr, &ops); },
                                                            "Malformed DN \"CN=x\", missing DC= or /", 0));
  const std::vector<std::string> all = linesFrom(mark);
  EXPECT_EQ(1u, count(all, "WARN malformed DN CN=x passed to find")) << joined(all);
}

// With the GC unreachable the search goes to the DC; its answer is the
// marker the GC cache keeps under the DC binding's key.
TEST_F(AgentLookupsSamba, SearchGCorDCFallsBackToTheDC) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  // The paged search runs on a fresh copy of the binding; with a failover
  // delay its first connect keeps to the dead server instead of finding
  // the DC's GC through the locator.
  config("kelvard.binding.dc.failover.delay: 60\n");
  std::unique_ptr<VARedarBinding> dead(deadBinding(agent, "$"));
  VARedarBinding* gc = swapBinding(agent, "$", dead.get());
  const std::string filter = "(sAMAccountName=alice)";
  const char* attrs[] = {"sAMAccountName", "objectGUID", nullptr};
  const size_t mark = lines().size();
  int ops = vorn::CACHE_OPS_7;
  vorn::ADObjectList found;
  EXPECT_NO_THROW(found = agent.searchGCorDC(filter, "", attrs, attrs, &ops));
  swapBinding(agent, "$", gc);
  const std::vector<std::string> all = linesFrom(mark);
  EXPECT_EQ(1u, count(all, "INFO GC down, try DC for " + filter)) << joined(all);
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(g_alice.guidHex, found.begin()->guid().toString());

  const std::string key = agent.getDCBinding()->searchMarkerKey(filter, "", 2, 0);
  const vorn::Guid markerGuid = vorn::MarkerObjectHelper::getInstance()->getMarkerGuid(key, false);
  ASSERT_NE(vorn::NULL_GUID, markerGuid) << key;
  vorn::ADObject marker = m_gcCache->fetch(markerGuid);
  ASSERT_FALSE(marker.isNull()) << key;
  EXPECT_TRUE(marker[VORN_SEARCH_LIST].contains(g_alice.guidHex));
  EXPECT_FALSE(marker.attributeExists(VORN_NONEXIST));
}

// The SID lookup without the domain map: alice's SID belongs to the joined
// domain by its domain SID, so the direct step finds her at once.
TEST_F(AgentLookupsSamba, FindBySidWithoutTheDomainMap) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  const size_t mark = lines().size();
  int ops = vorn::CACHE_OPS_7;
  vorn::ADObject found = agent.find(vorn::SID(g_alice.sidText), nullptr, &ops);
  EXPECT_FALSE(found.isNull());
  const std::vector<std::string> all = linesFrom(mark);
  EXPECT_EQ(0u, countStarting(all, "DEBUG findByAttr: Not Found:")) << joined(all);
}

// A domain the started agent does not know: its binding is refused with
// the Kerberos library's code and none is made; a DN of that domain finds
// nothing, and the user helper's canonical name in it passes the refusal.
TEST_F(AgentLookupsSamba, UnknownDomainIsRefused) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  const char* const refusal = "No such domain: NOPE.TEST";
  EXPECT_TRUE(vorn_test::throwsWith<KerberosException>([&] { agent.getBinding("NOPE.TEST"); }, refusal,
                                                       -1765328230));
  EXPECT_EQ(0u, agent.bindingTable().count("NOPE.TEST"));
  int ops = vorn::CACHE_OPS_7;
  vorn::ADObject found = agent.find(std::string("CN=x,CN=Users,DC=nope,DC=test"), nullptr, &ops);
  EXPECT_TRUE(found.isNull());
  ops = vorn::CACHE_OPS_7;
  EXPECT_TRUE(vorn_test::throwsWith<KerberosException>(
      [&] { vorn::UserObjectHelper::getInstance()->findUserByADName("NOPE.TEST/Users/x", &ops, false, false); },
      refusal, -1765328230));
}

// The suffix registered in the forest's partitions container is read at
// start: a name of that suffix is an alternate UPN of the joined forest and
// leads the user helper to dave; a suffix registered nowhere is no UPN, so
// eve is not found by hers.
TEST_F(AgentLookupsSamba, UserOfARegisteredUpnSuffix) {
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  EXPECT_EQ(0x1, agent.isKnownUPNSuffix(ALT_SUFFIX));
  EXPECT_EQ(0, agent.isKnownUPNSuffix("unlisted.example"));
  struct Row {
    const char* name;
    const char* form;  // a form of the name's reading
    const char* dn;    // "": not found
  };
  const Row rows[] = {
      {"dave@corp.example", "name: dave@corp.example type=ALTUPN domain=samdom.test", DAVE_DN},
      {"Dave@Corp.Example", "name: Dave@Corp.Example type=ALTUPN domain=samdom.test", DAVE_DN},
      {"eve@unlisted.example", "name: eve@unlisted.example type=SAM domain=SAMDOM.TEST", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string reading = vorn::ADNames(&agent, row.name).toString();
    EXPECT_NE(std::string::npos, reading.find(row.form)) << reading;
    int ops = vorn::CACHE_OPS_7;
    vorn::ADObject found = vorn::UserObjectHelper::getInstance()->findUserByName(row.name, &ops, true, false);
    if (*row.dn == '\0') {
      EXPECT_TRUE(found.isNull() || found.isNegative());
    } else {
      ASSERT_FALSE(found.isNull());
      EXPECT_FALSE(found.isNegative());
      EXPECT_EQ(row.dn, found.dn());
    }
  }
}

// The user helper's canonical names: alice is found by hers; a missing
// name asked with 0x1 and 0x2 leaves a negative "canonicalName" entry in
// the DC object cache, with 0x1 alone nothing; with the DC down a name is
// answered empty, without exception and without negative entry. The DC is
// running again at the end.
TEST_F(AgentLookupsSamba, CanonicalNamesThroughTheUserHelper) {
  // The sniffs of the stopped DC wait 0.2 s for each answer.
  config("log.base.objecthelper: DEBUG\ndc.deep.sweep.pattern: 0.2\ndc.fast.sweep.pattern: 0.2\n");
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  vorn::UserObjectHelper* users = vorn::UserObjectHelper::getInstance();
  int ops = vorn::CACHE_OPS_7;
  vorn::ADObject alice = users->findUserByADName("samdom.test/Users/alice", &ops, false, false);
  ASSERT_FALSE(alice.isNull());
  EXPECT_FALSE(alice.isNegative());
  EXPECT_EQ(ALICE_DN, alice.dn());
  EXPECT_EQ(g_alice.guidHex, alice.guid().toString());

  struct Row {
    const char* name;
    int cacheOps;
    bool negative;
  };
  const Row misses[] = {{"samdom.test/Users/nobody", vorn::CACHE_OPS_7, true},
                        {"samdom.test/Users/nobody-else", 0x1, false}};
  for (const Row& row : misses) {
    SCOPED_TRACE(row.name);
    const size_t mark = lines("base.objecthelper").size();
    ops = row.cacheOps;
    vorn::ADObject miss = users->findUserByADName(row.name, &ops, false, false);
    EXPECT_TRUE(log_testing::contains(linesFrom(mark, "base.objecthelper"),
                                      std::string("DEBUG Can't find object '") + row.name + "'"))
        << joined(linesFrom(mark, "base.objecthelper"));
    if (!row.negative) {
      EXPECT_TRUE(miss.isNull());
      continue;
    }
    ASSERT_FALSE(miss.isNull());
    ASSERT_TRUE(miss.isNegative());
    EXPECT_EQ(row.name, miss.getString(AD_CANONICAL_NAME, ""));
    vorn::ADObject stored = m_dcCache->fetch(miss.guid());
    ASSERT_FALSE(stored.isNull()) << "no negative entry in the DC object cache";
    EXPECT_TRUE(stored.isNegative());
    EXPECT_EQ(row.name, stored.getString(AD_CANONICAL_NAME, ""));
    EXPECT_EQ(AD_USER_CATEGORY, stored.category());
  }

  // The DC's DNS stays up (a name server of the case's own).
  dns_testing::Dnsmasq dns("127.0.0.53");
  std::string why;
  ASSERT_TRUE(agent_samba_testing::serveDcRecords(dns, &why)) << why;
  ASSERT_TRUE(g_env->dc().stop(&why)) << why;
  const std::string name = "samdom.test/Users/Carol";
  const time_t began = ::time(nullptr);
  ops = vorn::CACHE_OPS_7;
  vorn::ADObject down(static_cast<vorn::ADObjectImpl*>(nullptr));
  EXPECT_NO_THROW(down = users->findUserByADName(name, &ops, false, false));
  const time_t took = ::time(nullptr) - began;
  ASSERT_TRUE(g_env->dc().restart(&why)) << why;
  EXPECT_TRUE(down.isNull());
  EXPECT_FALSE(!down.isNull() && down.isNegative());
  EXPECT_LT(took, 10);
  RecordProperty("lookup_while_down_seconds", static_cast<int>(took));
}

// The users' Kerberos names: sAMAccountName at the realm, the account name
// (not the realm) lowered on request, bob's mapping with its realm as written; each also
// stored in "_KerberosName".
TEST_F(AgentLookupsSamba, KerberosNamesOfTheUsers) {
  AgentUserHelper helper(m_testEnv);
  struct Row {
    const char* config;
    const char* name;
    const char* expected;
  };
  const Row rows[] = {
      {"", "alice", "alice@SAMDOM.TEST"},
      {"", "carol", "Carol@SAMDOM.TEST"},
      {"kelvard.krb5.principal.lower: true\n", "carol", "carol@SAMDOM.TEST"},
      {"", "bob", "bob@mit.test"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.config) + row.name);
    config(row.config);
    standin_agent::StandInAgent& agent = startAgent();
    ASSERT_TRUE(agent.isStarted());
    {
      // The realm of bob's mapping is known as a trusted MIT realm is.
      vorn::ADObject realm("CN=mit.test,CN=System,DC=samdom,DC=test");
      realm["cn"] = "MIT.TEST";
      realm.setSID(vorn::WELL_KNOWN_SID::MIT_REALM_SID);
      realm["trustType"] = 3;
      realm["trustDirection"] = 2;
      agent.addDomainInfo(realm);
    }
    vorn::ADObject user(static_cast<vorn::ADObjectImpl*>(nullptr));
    std::string name;
    ASSERT_NO_THROW(name = getKerberosName(row.name, user));
    EXPECT_EQ(row.expected, name);
    ASSERT_FALSE(user.isNull());
    EXPECT_EQ(row.expected, user.getString(VORN_KERBEROS_NAME, ""));
    dropAgent();
  }
}

// The salt calculated for alice is the KDC's; an unknown principal is
// refused.
TEST_F(AgentLookupsSamba, SaltOfAliceIsTheKdcs) {
  AgentUserHelper helper(m_testEnv);
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  EXPECT_EQ("SAMDOM.TESTalice", calculateSaltForName("alice@SAMDOM.TEST"));
  const std::string trace = vorn_test::commandOutput(
      "printf '%s\\n' '" + std::string(PASSWORD) + "' | KRB5_TRACE=/dev/stdout KRB5_CONFIG=" +
      g_env->dc().value("KRB5_CONFIG") + " KRB5CCNAME=FILE:" + m_dir.file("alice.cc") +
      " kinit alice@SAMDOM.TEST 2>&1");
  EXPECT_NE(std::string::npos, trace.find("salt \"SAMDOM.TESTalice\"")) << trace;
  EXPECT_TRUE(vorn_test::throwsWith<BaseException>([] { calculateSaltForName("nobody@SAMDOM.TEST"); },
                                                   "Calculate Salt: Security Principal not found: nobody@SAMDOM.TEST",
                                                   1008));
}

// With the KDC lookup off the salt is calculated. Above the Windows 2000
// functional level (this DC's 2008 R2) a computer gets the host form of its
// name, whether its user principal name is the directory's (ws1) or the one
// the library keeps for an account without (pc1); a user the name part of
// his UPN.
TEST_F(AgentLookupsSamba, CalculatedSaltsAboveTheWindows2000Level) {
  AgentUserHelper helper(m_testEnv);
  config("kelvard.force.salt.lookup: false\n");
  standin_agent::StandInAgent& agent = startAgent();
  ASSERT_TRUE(agent.isStarted());
  ASSERT_EQ(4, agent.getDomainLevel(DOMAIN));
  EXPECT_FALSE(agent.isDomainLevelW2K("samdom.test"));
  agent_samba_testing::expectSalts({
      {"ws1$@SAMDOM.TEST", "SAMDOM.TESThostws1.samdom.test"},
      {"pc1$@SAMDOM.TEST", "SAMDOM.TESThostpc1.samdom.test"},
      {"alice@SAMDOM.TEST", "SAMDOM.TESTalice"},
  });
}

}  // namespace
