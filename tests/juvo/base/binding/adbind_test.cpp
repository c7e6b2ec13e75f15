// The AD binding without a directory: construction and settings, the
// controls it puts on a handle, the time-out extender, the ownership of
// contexts and private caches among copies, and removeSubtree's passes over
// a scripted directory.
#include "juvo/base/include/adbind.h"

#include <lber.h>
#include <ldap.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <list>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/MemoryCCache.h"
#include "juvo/base/include/aduser.h"
#include "support/dns_testing.h"
#include "support/env_testing.h"
#include "support/net_testing.h"
#include "support/netstate_testing.h"
#include "support/testenv.h"

namespace {

const char* const EXTENDED_DN_OID = "1.2.840.113556.1.4.529";
const char* const SD_FLAGS_OID = "1.2.840.113556.1.4.801";

TEST(ADBindingSettings, ConstructorsStoreDomainServerAndPrincipal) {
  KerberosContext context;
  struct Case {
    const char* user;
    const char* principal;
  } cases[] = {
      {"administrator", "administrator"},
      {"Joe@samdom.test", "Joe@SAMDOM.TEST"},
      {"host/x@y@samdom.test", "host\\/x@Y@SAMDOM.TEST"},
      {"a/b\\c", "a\\/b\\\\c"},
  };
  for (const Case& c : cases) {
    // The mixed case is on purpose: the domain is stored in upper case and the server in lower
    // case, while the site stays as given.
    ADBinding b("samdom.test", c.user, "secret", &context, "Site-A", false, "DC1.Samdom.Test", false);
    EXPECT_EQ(c.principal, b.getUserPrincipal()) << c.user;
    EXPECT_EQ("SAMDOM.TEST", b.getDomain());
    EXPECT_EQ("dc1.samdom.test", b.getServer());
    EXPECT_EQ("Site-A", b.getSite());
    // The private cache is named after the address of the binding, so two living bindings that
    // were each built with a password do not share one.
    EXPECT_EQ(makeMemoryCCacheName(&b), b.getCCacheName());
    EXPECT_EQ(&context, b.getKerberosContext());
    EXPECT_TRUE(b.holdsPassword());
  }
  ADBinding byCache("samdom.test", "FILE:/tmp/cc", &context, true, "", "", false, true);
  EXPECT_TRUE(byCache.isGC());
  EXPECT_EQ("", byCache.getServer());
  EXPECT_EQ("FILE:/tmp/cc", byCache.getCCacheName());
  EXPECT_EQ("", byCache.getUserPrincipal());
  EXPECT_FALSE(byCache.holdsPassword());
  // The three levels are -1 and the connect time is 0 as long as the binding has never connected.
  EXPECT_EQ(-1, byCache.getDCFunctionality());
  EXPECT_EQ(-1, byCache.getDomainFunctionality());
  EXPECT_EQ(-1, byCache.getForestFunctionality());
  EXPECT_EQ(0, byCache.getConnectTime());
  EXPECT_FALSE(byCache.isConnected());

  // Without a caller's context the binding makes its own and sets the default realm to its domain
  // in upper case, so names without a realm resolve there.
  ADBinding own("samdom.test", "FILE:/tmp/cc", false, nullptr, "", nullptr);
  ASSERT_NE(nullptr, own.getKerberosContext());
  char* realm = nullptr;
  ASSERT_EQ(0, krb5_get_default_realm(own.getKerberosContext()->context, &realm));
  EXPECT_STREQ("SAMDOM.TEST", realm);
  krb5_free_default_realm(own.getKerberosContext()->context, realm);

  // A copy for another domain takes over the cache name and the global catalog flag; only the
  // domain is new.
  ADBinding other("child.samdom.test", byCache);
  EXPECT_EQ("CHILD.SAMDOM.TEST", other.getDomain());
  EXPECT_EQ("", other.getServer());
  EXPECT_TRUE(other.isGC());
  EXPECT_EQ("FILE:/tmp/cc", other.getCCacheName());
}

// The controls on the binding's handle, by OID, with their criticality and value.
std::map<std::string, std::pair<bool, std::string> > controlsOf(LDAP* ld) {
  // The result stays empty when the option cannot be read, so a caller that checks the size
  // notices it.
  std::map<std::string, std::pair<bool, std::string> > found;
  LDAPControl** controls = nullptr;
  if (ldap_get_option(ld, LDAP_OPT_SERVER_CONTROLS, &controls) != LDAP_OPT_SUCCESS) return found;
  for (LDAPControl** c = controls; c != nullptr && *c != nullptr; ++c)
    found[(*c)->ldctl_oid] = std::make_pair((*c)->ldctl_iscritical != 0,
                                            std::string((*c)->ldctl_value.bv_val ? (*c)->ldctl_value.bv_val : "",
                                                        (*c)->ldctl_value.bv_len));
  // The list is the library's copy for the caller. It can be released here because the map holds
  // strings of its own.
  ldap_controls_free(controls);
  return found;
}

TEST(ADBindingSettings, SDFlagsReplaceTheirControlAndKeepTheOthers) {
  KerberosContext context;
  ADBinding b("samdom.test", "FILE:/tmp/cc", &context, false, "", "", false, false);
  // A handle is made without contacting anything.
  b.LDAPBinding::connectToServer("127.0.0.1");
  LDAPControl* extended = nullptr;
  ASSERT_EQ(LDAP_SUCCESS, ldap_control_create(EXTENDED_DN_OID, 1, nullptr, 1, &extended));
  // ldap_set_option stores a copy of the null-terminated list, so the control can be freed right
  // after the call while the handle keeps its own.
  LDAPControl* list[] = {extended, nullptr};
  ASSERT_EQ(LDAP_OPT_SUCCESS, ldap_set_option(b.handle(), LDAP_OPT_SERVER_CONTROLS, list));
  ldap_control_free(extended);

  // Set twice with different values: the second call has to replace the first one's control, and
  // the extended-DN control put there by hand has to survive both.
  b.setSDFlags(4);
  b.setSDFlags(7);
  std::map<std::string, std::pair<bool, std::string> > controls = controlsOf(b.handle());
  ASSERT_EQ(2u, controls.size());
  EXPECT_TRUE(controls[EXTENDED_DN_OID].first);
  EXPECT_FALSE(controls[SD_FLAGS_OID].first);
  // The length is given explicitly because the value is binary. It is a BER sequence around a
  // one-byte integer, whose last byte is the 7 that was set last.
  EXPECT_EQ(std::string("\x30\x03\x02\x01\x07", 5), controls[SD_FLAGS_OID].second);
  EXPECT_EQ(7u, b.getSDFlags());
}

// A negative time-out means no limit and must not be doubled, as -2 would be another value
// altogether. For example {7, 14} becomes {14, 28} while the extender lives, {5, -1} becomes {10,
// -1}, and a 0 stays 0.
TEST(ADBindingSettings, TimeoutExtenderDoublesAndRestoresButLeavesNoLimit) {
  struct Case {
    long timeout, search;
  } cases[] = {{7, 14}, {5, -1}, {-1, -1}, {0, 3}};
  for (const Case& c : cases) {
    LDAPBinding b;
    b.setTimeout({c.timeout, 0});
    b.setSearchTimeout({c.search, 0});
    {
      // The extender works by scope: its constructor doubles both values and its destructor puts
      // the old ones back, also when an exception leaves the block.
      LDAPTimeoutExtender longer(&b);
      EXPECT_EQ(c.timeout < 0 ? c.timeout : 2 * c.timeout, b.getTimeout().tv_sec);
      EXPECT_EQ(c.search < 0 ? c.search : 2 * c.search, b.getSearchTimeout().tv_sec);
    }
    EXPECT_EQ(c.timeout, b.getTimeout().tv_sec);
    EXPECT_EQ(c.search, b.getSearchTimeout().tv_sec);
  }
}

// A fatal error is one of a fixed set of codes. Errors outside it, such as an unreachable KDC or a
// failed preauthentication, count as not fatal.
TEST(ADBindingSettings, FatalKerberosErrors) {
  struct Case {
    krb5_error_code code;
    bool fatal;
  } cases[] = {{KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN, true}, {KRB5KDC_ERR_CLIENT_REVOKED, true},
               {KRB5KDC_ERR_TGT_REVOKED, true},         {KRB5KDC_ERR_CLIENT_NOTYET, true},
               {KRB5KRB_AP_ERR_TKT_EXPIRED, true},      {KRB5KRB_AP_ERR_SKEW, true},
               {KRB5_FCC_NOFILE, true},                 {KRB5KDC_ERR_PREAUTH_FAILED, false},
               {KRB5_KDC_UNREACH, false},               {KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN, false}};
  for (const Case& c : cases)
    EXPECT_EQ(c.fatal, isFatalKerberosError(KerberosException(c.code, "x", __FILE__, __LINE__, "KerberosException")))
        << c.code;
  // The type of the exception counts as well as the code: the same number in an LDAPException is
  // not a Kerberos error.
  EXPECT_FALSE(isFatalKerberosError(LDAPException(__FILE__, __LINE__, "x", "LDAPException", KRB5_FCC_NOFILE)));
}

// Whether a MEMORY cache of that name holds a principal.
bool cacheExists(KerberosContext& context, const std::string& name) {
  krb5_ccache cache = nullptr;
  // Success here proves little, since a MEMORY name resolves even when there is no such cache.
  // Reading the principal below is what decides.
  if (krb5_cc_resolve(context.context, name.c_str(), &cache) != 0) return false;
  krb5_principal principal = nullptr;
  bool exists = krb5_cc_get_principal(context.context, cache, &principal) == 0;
  if (exists) krb5_free_principal(context.context, principal);
  // Closing gives up this handle only. The cache itself stays until somebody destroys it.
  krb5_cc_close(context.context, cache);
  return exists;
}

// Puts a principal into the named cache, as a bind would.
void initCache(KerberosContext& context, const std::string& name) {
  krb5_ccache cache = nullptr;
  krb5_principal principal = nullptr;
  ASSERT_EQ(0, krb5_cc_resolve(context.context, name.c_str(), &cache));
  ASSERT_EQ(0, krb5_parse_name(context.context, "joe@SAMDOM.TEST", &principal));
  // Initializing writes the principal and no ticket. That is enough for cacheExists, and it needs
  // no KDC.
  ASSERT_EQ(0, krb5_cc_initialize(context.context, cache, principal));
  krb5_free_principal(context.context, principal);
  krb5_cc_close(context.context, cache);
}

// The source owns its context and its private cache, and the copies share both. They are released
// with the last binding that uses them, in whatever order the bindings go; a context or cache
// passed in by a caller is left alone.
TEST(ADBindingSettings, CopiesShareTheOwnContextAndPrivateCache) {
  KerberosContext probe;
  std::unique_ptr<ADBinding> source(new ADBinding("samdom.test", "joe", "pw", "", false, "dc1", nullptr, false));
  // The name comes from the source's address. The copies must keep this name and not build one
  // from their own address, or they would look for their ticket in an empty cache.
  const std::string name = source->getCCacheName();
  KerberosContext* context = source->getKerberosContext();
  initCache(probe, name);
  // The password is held by a shared pointer. It goes along with a copy function and a free
  // function, so that copies of the binding can take over the callback with its data.
  boost::shared_ptr<Shredder> secret(new Shredder("pw"));
  source->setGicCallback(gic_with_password_callback, secret, gic_shredder_callback_data_copy_function,
                         gic_shredder_callback_data_free_function);
  std::unique_ptr<ADBinding> dcCopy(new ADBinding(*source, false));
  std::unique_ptr<ADBinding> domainCopy(new ADBinding("child.samdom.test", *source));
  EXPECT_EQ(name, dcCopy->getCCacheName());
  EXPECT_EQ("dc1", dcCopy->getServer());
  // The password string itself is not copied. What the copies do take over is the callback, as the
  // next two checks show.
  EXPECT_FALSE(dcCopy->holdsPassword());
  EXPECT_EQ(&gic_with_password_callback, dcCopy->getGicCallback());
  EXPECT_EQ(&gic_with_password_callback, domainCopy->getGicCallback());
  source.reset();
  // The copies keep the context and the cache alive.
  EXPECT_EQ(context, dcCopy->getKerberosContext());
  // Cloning really uses the context after its first owner is gone; comparing the pointers alone
  // would not show that it is still alive.
  KerberosContextHolder clone = dcCopy->getKerberosContext()->clone();
  EXPECT_NE(nullptr, clone.context);
  EXPECT_TRUE(cacheExists(probe, name));
  dcCopy.reset();
  EXPECT_TRUE(cacheExists(probe, name));
  domainCopy.reset();
  EXPECT_FALSE(cacheExists(probe, name)) << "the last binding destroys the cache";

  // A caller's context and cache stay the caller's.
  ADBinding* byCache = new ADBinding("samdom.test", name, &probe, false, "", "", false, false);
  initCache(probe, name);
  delete byCache;
  EXPECT_TRUE(cacheExists(probe, name));
}

// A directory scripted per DN: search answers the entries still present
// below the base; remove refuses (66) an entry while it has children, or
// always when it is stubborn.
class ScriptedBinding : public ADBinding {
 public:
  // The cache does not exist and the server is only a name. The overrides below answer from
  // memory, so a case needs no directory.
  explicit ScriptedBinding(KerberosContext* context)
      : ADBinding("samdom.test", "FILE:/nonexistent", context, false, "dc1.samdom.test", "", false, false) {}
  // An entry is below the base when its DN ends with the base's DN; the base itself matches too,
  // as in a real subtree search. The entries come in the order of present, which fixes the order
  // in which removeSubtree tries them.
  vorn::ADObjectList search(const std::string&, const std::string& base, const char**, int, int, bool,
                            bool) override {
    // Counts the searches, and so the passes of removeSubtree.
    ++passes;
    vorn::ADObjectList list;
    for (const std::string& dn : present)
      if (dn.size() >= base.size() && dn.compare(dn.size() - base.size(), base.size(), base) == 0) {
        vorn::ADObject o(dn);
        // The map gives 0 for a DN without an entry, so cases set the value only where it matters.
        o["userAccountControl"] = uac[dn];
        list.insert(list.end(), o);
      }
    return list;
  }
  // Works on the live list, so a parent becomes removable as soon as its last child is gone. A
  // refusal throws before anything is changed.
  void remove(vorn::ADObject& object, bool) override {
    const std::string dn = object.dn();
    bool hasChildren = false;
    for (const std::string& other : present)
      if (other != dn && other.size() > dn.size() && other.compare(other.size() - dn.size(), dn.size(), dn) == 0)
        hasChildren = true;
    if (hasChildren || stubborn.count(dn))
      throw LDAPException(__FILE__, __LINE__, "delete : Operation not allowed on non-leaf", "LDAPException", 66);
    deleted.push_back(dn);
    // The DN has to be in present, because erase needs a valid position. It is when the object
    // came from search and was not removed since.
    present.erase(std::find(present.begin(), present.end(), dn));
  }
  void update(vorn::ADObject& object, int operation) override {
    // Recorded as one string of DN, account flags and operation, for instance "CN=u,DC=x 514 -1",
    // so that a case can compare all three at once.
    updates.push_back(object.dn() + " " + std::to_string(object.getInt("userAccountControl", 0)) + " " +
                      std::to_string(operation));
  }

  // Stands for an open connection, so that operations run at once.
  bool isConnected() override { return connected; }

  // False by default; the case on the writable flag sets it so that the real operations get as far
  // as their check without connecting.
  bool connected = false;
  std::vector<std::string> present;
  std::map<std::string, int> uac;
  // DNs that are refused even without visible children, like a parent whose child the caller is
  // not allowed to see.
  std::set<std::string> stubborn;
  std::vector<std::string> deleted, updates;
  int passes = 0;
};

class RemoveSubtree : public netstate_testing::LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The namespace is a member and was therefore entered when the fixture was built, before
    // SetUp. Only its outcome is checked here.
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    // Nothing answers DNS here: the DC lookup of the joined domain finds nothing.
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.3"})));
    config("log.base.bind.ad: TRACE\n");
  }
  net_testing::PrivateNetns m_ns;
  KerberosContext m_context;
};

TEST_F(RemoveSubtree, PassesRepeatUntilTheParentsGoAndTheRootStays) {
  ScriptedBinding b(&m_context);
  // The parents come before their children, which is the hard order. Pass one deletes c1 and c2
  // and is refused for mid and low, pass two deletes low and is refused for mid, pass three
  // deletes mid. The root is never tried.
  b.present = {"OU=top,DC=x", "OU=mid,OU=top,DC=x", "CN=c1,OU=mid,OU=top,DC=x", "OU=low,OU=mid,OU=top,DC=x",
               "CN=c2,OU=low,OU=mid,OU=top,DC=x"};
  vorn::ADObject root("OU=top,DC=x");
  removeSubtree(b, root, false);
  EXPECT_EQ(std::vector<std::string>{"OU=top,DC=x"}, b.present);
  EXPECT_EQ((std::vector<std::string>{"CN=c1,OU=mid,OU=top,DC=x", "CN=c2,OU=low,OU=mid,OU=top,DC=x",
                                      "OU=low,OU=mid,OU=top,DC=x", "OU=mid,OU=top,DC=x"}),
            b.deleted);
  EXPECT_EQ(3, b.passes);  // each pass deletes one level more
}

// The root passed in has no account flags, so they come from the search. 0x200 is 512, and with
// the disable bit 0x2 it is written back as 514. 0x202 has the bit already, so nothing is written.
TEST_F(RemoveSubtree, DisableFlagDisablesAChildlessRootOnce) {
  struct Case {
    int uac;
    std::vector<std::string> updates;
  } cases[] = {{0x200, {"CN=u,DC=x 514 -1"}}, {0x202, {}}};
  for (const Case& c : cases) {
    ScriptedBinding b(&m_context);
    b.present = {"CN=u,DC=x"};
    b.uac["CN=u,DC=x"] = c.uac;
    vorn::ADObject root("CN=u,DC=x");
    removeSubtree(b, root, true);
    EXPECT_EQ(c.updates, b.updates);
    EXPECT_EQ(std::vector<std::string>{"CN=u,DC=x"}, b.present);
  }
}

// Pass one is refused for hidden but deletes c, which is progress and earns another pass. Pass two
// is refused again and deletes nothing, so its error 66 reaches the caller; without this stop the
// loop would never end.
TEST_F(RemoveSubtree, APassThatDeletesNothingEndsWithItsRefusal) {
  ScriptedBinding b(&m_context);
  b.present = {"OU=top,DC=x", "OU=hidden,OU=top,DC=x", "CN=c,OU=top,DC=x"};
  b.stubborn.insert("OU=hidden,OU=top,DC=x");
  vorn::ADObject root("OU=top,DC=x");
  try {
    removeSubtree(b, root, false);
    ADD_FAILURE() << "no exception";
  } catch (const LDAPException& e) {
    EXPECT_EQ(66, e.rc());
    EXPECT_STREQ("delete : Operation not allowed on non-leaf", e.what());
  }
  EXPECT_EQ(std::vector<std::string>{"CN=c,OU=top,DC=x"}, b.deleted);
  EXPECT_EQ(2, b.passes);
}

TEST_F(RemoveSubtree, AComputerWithoutMachineCredentialsIsRefused) {
  ScriptedBinding b(&m_context);
  b.present = {"CN=pc,DC=x", "CN=svc,CN=pc,DC=x"};
  vorn::ADObject root("CN=pc,DC=x");
  // The class "computer" is what makes removeSubtree ask for the machine's credentials.
  root["objectClass"] = std::list<std::string>{"top", "computer"};
  env_testing::TestEnv env;
  // The loader in the environment is replaced by a null one, so the machine has no credentials to
  // offer. The refusal must come before the first deletion: the child stays.
  MachineCredsLoader none = nullptr;
  env.put(MACHINE_CREDS_LOADER, &none);
  EXPECT_THROW(removeSubtree(b, root, false), BaseException);
  EXPECT_TRUE(b.deleted.empty());
}

TEST_F(RemoveSubtree, ChangesNeedTheWritableFlagOfTheServer) {
  // dc1 as a read-only DC answers the ping: no writable bit.
  netstate_testing::cachedDC("dc1.samdom.test", 0x13fd & ~DS_WRITABLE_FLAG, true, "127.0.0.2");
  ScriptedBinding b(&m_context);
  b.connected = true;
  EXPECT_FALSE(b.isWritable());
  vorn::ADObject entry("CN=new,DC=samdom,DC=test");
  // update and remove are called with their class name, because the scripted overrides would
  // otherwise run in their place and skip the check under test.
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"add", [&] { b.add(entry); }},
      {"update", [&] { b.ADBinding::update(entry, -1); }},
      {"remove", [&] { b.ADBinding::remove(entry, false); }},
      {"rename", [&] { b.rename(entry, "cn=other"); }},
      {"move", [&] { b.move(entry, "DC=samdom,DC=test"); }},
  };
  for (const Case& c : cases) {
    try {
      c.change();
      ADD_FAILURE() << c.what << " ran";
    } catch (const LDAPException& e) {
      EXPECT_STREQ("The DC dc1.samdom.test is not writable", e.what()) << c.what;
      // No LDAP result is involved: the binding refuses before it sends anything, which gives 0.
      EXPECT_EQ(0, e.rc());
    }
  }
  EXPECT_TRUE(b.deleted.empty());
}

// The preferred server is known to be read-only, and DNS has no answer that could name another
// one. Both steps are logged before the search is given up.
TEST_F(RemoveSubtree, NoWritableServerIsFound) {
  netstate_testing::cachedDC("dc1.samdom.test", 0x13fd & ~DS_WRITABLE_FLAG, true, "127.0.0.2");
  ScriptedBinding b(&m_context);
  try {
    connectToWritable(b);
    ADD_FAILURE() << "found one";
  } catch (const vorn::NotFoundException& e) {
    EXPECT_STREQ("No writable domain controllers found.", e.what());
  }
  EXPECT_TRUE(logged("DEBUG Preferred server dc1.samdom.test is not writable", "base.bind.ad"))
      << log_testing::joined(lines("base.bind.ad"));
  EXPECT_TRUE(logged("DEBUG Checking if there is a writable domain controller.", "base.bind.ad"));
}

// A directory server on 127.0.0.3:389 that leaves the first search
// unanswered and answers the second one after argv[3] seconds ("never": not
// at all), later ones at once, with a rootDSE of samdom.test; binds are
// refused. Logs "search <seconds since start>" per search.
const char* const SLOW_ROOT_DSE = R"PY(
import socket, sys, time
start = time.monotonic()
log = open(sys.argv[2], 'w', buffering=1)
delay = sys.argv[3]
def tlv(tag, body):
    n = len(body)
    if n < 0x80: l = bytes([n])
    elif n < 0x100: l = bytes([0x81, n])
    else: l = bytes([0x82, n >> 8, n & 0xff])
    return bytes([tag]) + l + body
def exact(c, n):
    data = b''
    while len(data) < n:
        more = c.recv(n - len(data))
        if not more: raise EOFError
        data += more
    return data
def message(c):
    head = exact(c, 2)
    n = head[1]
    if n & 0x80: n = int.from_bytes(exact(c, n & 0x7f), 'big')
    return exact(c, n)
def attr(name, value):
    return tlv(0x30, tlv(0x04, name) + tlv(0x31, tlv(0x04, value)))
s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.3', 389))
s.listen(4)
open(sys.argv[1], 'w').close()
searches = 0
while True:
    c, _ = s.accept()
    try:
        while True:
            body = message(c)
            msgid = tlv(0x02, body[2:2 + body[1]])
            op = body[2 + body[1]]
            if op == 0x42: break
            if op == 0x60:
                c.sendall(tlv(0x30, msgid + tlv(0x61, b'\x0a\x01\x31\x04\x00\x04\x00')))
            if op != 0x63: continue
            searches += 1
            log.write('search %.2f\n' % (time.monotonic() - start))
            if searches == 1 or (searches == 2 and delay == 'never'): continue
            if searches == 2: time.sleep(float(delay))
            entry = tlv(0x64, tlv(0x04, b'') + tlv(0x30, attr(b'defaultNamingContext', b'DC=samdom,DC=test') +
                                                  attr(b'domainFunctionality', b'4')))
            c.sendall(tlv(0x30, msgid + entry) + tlv(0x30, msgid + tlv(0x65, b'\x0a\x01\x00\x04\x00\x04\x00')))
    except (EOFError, ConnectionError):
        pass
    c.close()
)PY";

// Each case runs the small server above as a separate process in a private namespace, so port 389
// is free there. The fixture hands it the paths and the delay and makes sure that it is stopped.
class RootDseRetry : public netstate_testing::LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    if (!m_ns.ok()) GTEST_SKIP() << "no private network namespace: " << m_ns.reason();
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
    // Nothing answers DNS here.
    ASSERT_TRUE(dns_testing::bindResolvConf(dns_testing::resolvConf({"127.0.0.4"})));
    vorn_test::runCommand("ip link set lo up");
    vorn_test::writeFile(m_dir.file("server.py"), SLOW_ROOT_DSE, 0644);
  }
  void TearDown() override {
    stop();
    LocatorTest::TearDown();
  }
  void start(const std::string& delay) {
    // Makes start usable in a loop: a server from the round before would still hold the port, and
    // its old ready file, removed next, would end the wait too early.
    stop();
    ::unlink(m_dir.file("ready").c_str());
    // The shell returns at once and leaves the server in the background. $! is the server's
    // process number, which stop reads back from the pid file.
    vorn_test::runCommand("python3 " + m_dir.file("server.py") + " " + m_dir.file("ready") + " " +
                          m_dir.file("log") + " " + delay + " >" + m_dir.file("err") + " 2>&1 & echo $! >" +
                          m_dir.file("pid"));
    // Set before the wait, so that a server that started but never became ready is still killed by
    // TearDown.
    m_running = true;
    // The server creates the ready file only after listen, so once it exists a connection will be
    // accepted. If it does not appear, the server's error output is shown.
    ASSERT_TRUE(vorn_test::spinUntil([&] { return ::access(m_dir.file("ready").c_str(), F_OK) == 0; }))
        << vorn_test::readFile(m_dir.file("err"));
  }
  void stop() {
    // The short sleep gives the process time to end and to release the port. Nothing happens when
    // no server was started, as after a skipped SetUp.
    if (m_running) vorn_test::runCommand("kill $(cat " + m_dir.file("pid") + ") 2>/dev/null; sleep 0.2");
    m_running = false;
  }
  bool hasLine(const std::vector<std::string>& all, const std::string& head) {
    for (const std::string& l : all)
      if (l.compare(0, head.size(), head) == 0) return true;
    return false;
  }

  net_testing::PrivateNetns m_ns;
  vorn_test::TempDir m_dir;
  KerberosContext m_context;
  bool m_running = false;
};

// A rootDSE read that times out is tried once more with doubled time-outs,
// which are back afterwards; a second failure drops the DC cache.
TEST_F(RootDseRetry, ATimedOutReadIsRetriedOnceWithDoubledTimeouts) {
  struct Case {
    const char* delay;
    bool retryAnswered;
  } cases[] = {{"1.5", true}, {"never", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    config("log.base.bind.ad: TRACE\nkelvard.ldap.timeout: 1\n");
    start(c.delay);
    ADBinding b("samdom.test", "FILE:" + m_dir.file("no-cache"), &m_context, false, "127.0.0.3", "", false, false);
    // Taken before the connect, so that the checks below can tell whether the doubled values were
    // put back.
    const struct timeval before = b.getTimeout(), searchBefore = b.getSearchTimeout();
    EXPECT_EQ(1, before.tv_sec);
    // Marks the length of both logs, so that lines from the round before are cut off below and
    // cannot satisfy this round's checks.
    const size_t adMark = log_testing::loggerLines("base.bind.ad").size(), nsMark = lines().size();
    const auto began = std::chrono::steady_clock::now();
    // The connect fails in both rounds. In the first one the rootDSE does arrive, but the bind
    // after it cannot succeed, as there is no credentials cache.
    EXPECT_ANY_THROW(b.connect("", "", true)) << "nothing binds here";
    // With a time-out of 1 s the answered round takes 1 s for the first read and about 1.5 s for
    // the second, 2.5 s in all. The unanswered one takes 1 s and then the doubled 2 s, so about 3
    // s.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Answered after 1.5 s, the retry waited longer than one second; left
    // unanswered, it gave up after two.
    if (c.retryAnswered)
      EXPECT_GT(took, 2.4);
    else
      EXPECT_NEAR(3.0, took, 0.7);
    EXPECT_EQ(before.tv_sec, b.getTimeout().tv_sec);
    EXPECT_EQ(searchBefore.tv_sec, b.getSearchTimeout().tv_sec);
    EXPECT_FALSE(b.isConnected());

    std::vector<std::string> ad = log_testing::loggerLines("base.bind.ad"), ns = lines();
    // The min keeps the erase within range should a log be shorter now than at its mark.
    ad.erase(ad.begin(), ad.begin() + std::min(adMark, ad.size()));
    ns.erase(ns.begin(), ns.begin() + std::min(nsMark, ns.size()));
    EXPECT_TRUE(hasLine(ad, "INFO ConnectToServer: fetch(\"\") from 127.0.0.3:389 failed (Reason: "))
        << log_testing::joined(ad);
    EXPECT_TRUE(hasLine(ad, "DEBUG Retrying fetch(\"\") after failure: "));
    EXPECT_EQ(!c.retryAnswered, hasLine(ad, "DEBUG Second attempt at fetch(\"\") failed: "));
    EXPECT_EQ(c.retryAnswered,
              log_testing::contains(ad, "DEBUG Connected root=DC=samdom,DC=test, domain=SAMDOM.TEST functionality=4"));
    // The locator forgets the server only after the second failure; a single slow answer must not
    // cost it its record.
    EXPECT_EQ(!c.retryAnswered, log_testing::contains(ns, "DEBUG NetworkState::flushDC: 127.0.0.3"));

    // Two reads, the second one after the first one's second.
    stop();
    const std::string log = vorn_test::readFile(m_dir.file("log"));
    double first = -1, second = -1;
    ASSERT_EQ(2, std::sscanf(log.c_str(), "search %lf\nsearch %lf\n", &first, &second)) << log;
    // The retry was sent when the first read's time-out of 1 s ran out, which also shows that the
    // first read was not yet using the doubled value.
    EXPECT_NEAR(1.0, second - first, 0.5) << log;
  }
}

}  // namespace
