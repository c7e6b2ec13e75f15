// The Kerberos context wrapper: creation (also over a malformed configuration
// file), clones, the extension hooks and the Kerberos exception.
#include "juvo/base/include/kerb_wrap.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "juvo/util/include/log.h"
#include "juvo/util/include/outptr.h"
#include "support/env_testing.h"
#include "support/log_testing.h"
#include "juvo/util/include/properties.h"
#include "support/testenv.h"
#include "juvo/util/include/setting.h"
#include "krb5-ext/include/context_ext.h"

#include <profile.h>
#include <unistd.h>

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A private /etc/morvex and /var/log; the library reads the Kerberos
// configuration file named by KRB5_CONFIG, in a scratch directory, and the
// program's configuration names the same file.
class KerberosContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    mount("/etc/morvex");
    mount("/var/log");
    m_conf = m_dir.file("krb5.conf");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    // Needs m_conf to be set already, because configure writes that path into the settings.
    configure("");
  }

  void TearDown() override {
    ::unsetenv("KRB5_CONFIG");
    m_mounts.undo();
  }

  void mount(const std::string& dir) {
    std::string err;
    ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << err;
  }

  // The extra lines are whole "key: value" lines, each ending in a newline. A test may call this
  // again to replace the settings before it makes its next context.
  void configure(const std::string& extra) {
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\nkelvard.krb5.conf.file: " + m_conf + "\n" + extra));
  }

  // Log lines of "base.kerberos.wrap" as "LEVEL message".
  static std::vector<std::string> wrapLines() { return log_testing::loggerLines("base.kerberos.wrap"); }

  static std::string defaultRealm(krb5_context ctx) {
    char* realm = nullptr;
    // A failed lookup also gives "", so in these tests an empty string stands for no default
    // realm. The text is copied before the library's own function frees it.
    if (krb5_get_default_realm(ctx, &realm) != 0 || !realm) return "";
    std::string r = realm;
    krb5_free_default_realm(ctx, realm);
    return r;
  }

  // First: the hooks a case puts here stay until its last context is gone.
  env_testing::TestEnv m_env;
  vorn_test::TempDir m_dir;
  std::string m_conf;
  vorn_test::Mounts m_mounts;
};

const char* const GOOD_CONF = "[libdefaults]\n default_realm = EXAMPLE.COM\n";
// The section header lacks its closing bracket, which the profile parser refuses as a format
// error.
const char* const BAD_CONF = "[libdefaults\n default_realm = EXAMPLE.COM\n";

TEST_F(KerberosContextTest, CreatesFromTheConfigurationFile) {
  vorn_test::writeFile(m_conf, GOOD_CONF);
  KerberosContext kctx;
  ASSERT_NE(nullptr, kctx.context);
  EXPECT_EQ("EXAMPLE.COM", defaultRealm(kctx.context));
  EXPECT_TRUE(wrapLines().empty());
}

TEST_F(KerberosContextTest, MissingConfigurationFileIsNoError) {
  // Nothing was written to m_conf, so KRB5_CONFIG names a file that does not exist. That counts as
  // an empty configuration: there is nothing to move aside and nothing to log.
  KerberosContext kctx;
  ASSERT_NE(nullptr, kctx.context);
  EXPECT_EQ("", defaultRealm(kctx.context));
  EXPECT_FALSE(exists(m_conf + ".bad"));
  EXPECT_TRUE(wrapLines().empty());
}

TEST_F(KerberosContextTest, MalformedFileIsMovedAsideAndContextStartsEmpty) {
  vorn_test::writeFile(m_conf, BAD_CONF);
  // A leftover from an earlier failure must not block the move; the new bad file replaces it.
  vorn_test::writeFile(m_conf + ".bad", "an older bad file\n");
  KerberosContext kctx;
  ASSERT_NE(nullptr, kctx.context);
  EXPECT_FALSE(exists(m_conf));
  EXPECT_EQ(BAD_CONF, vorn_test::readFile(m_conf + ".bad"));
  // The empty profile names no realm.
  char* realm = nullptr;
  EXPECT_EQ(KRB5_CONFIG_NODEFREALM, krb5_get_default_realm(kctx.context, &realm));
  EXPECT_EQ((std::vector<std::string>{
                "INFO Kerberos config file format error, reinit kerberos context using empty profile."}),
            wrapLines());
  // The next start finds no configuration file at all.
  KerberosContext again;
  EXPECT_NE(nullptr, again.context);
}

TEST_F(KerberosContextTest, FailedMoveAsideIsOnlyLogged) {
  // The library reads a malformed file that is not the configured one, so
  // the configured name cannot be renamed.
  std::string other = m_dir.file("other.conf");
  vorn_test::writeFile(other, BAD_CONF);
  ::setenv("KRB5_CONFIG", other.c_str(), 1);
  KerberosContext kctx;
  EXPECT_NE(nullptr, kctx.context);
  EXPECT_TRUE(exists(other));
  // errno 2 is ENOENT, as m_conf was never written. The failed rename does not stop the creation,
  // which goes on to the empty profile.
  EXPECT_EQ((std::vector<std::string>{
                "DEBUG Failed to move bad " + m_conf + " aside(errno=2)",
                "INFO Kerberos config file format error, reinit kerberos context using empty profile."}),
            wrapLines());
}

TEST_F(KerberosContextTest, WellFormedConfiguredFileIsNotMovedForAnotherBadFile) {
  // The library reads the configured file and a malformed one after it; the
  // configured file is fine by itself and stays where it is.
  vorn_test::writeFile(m_conf, GOOD_CONF);
  // KRB5_CONFIG takes a list of files separated by colons, and a format error from the library may
  // belong to any of them. The configured file is therefore parsed by itself before it would be
  // renamed.
  std::string other = m_dir.file("other.conf");
  vorn_test::writeFile(other, BAD_CONF);
  ::setenv("KRB5_CONFIG", (m_conf + ":" + other).c_str(), 1);
  KerberosContext kctx;
  EXPECT_NE(nullptr, kctx.context);
  EXPECT_EQ(GOOD_CONF, vorn_test::readFile(m_conf));
  EXPECT_FALSE(exists(m_conf + ".bad"));
  EXPECT_EQ((std::vector<std::string>{
                "DEBUG Kerberos config file " + m_conf + " is well-formed, not moved aside",
                "INFO Kerberos config file format error, reinit kerberos context using empty profile."}),
            wrapLines());
}

TEST_F(KerberosContextTest, DefaultConfigurationFileName) {
  // Without the key the name is /etc/krb5.conf; a private /etc tree keeps
  // the machine's file untouched.
  log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\n"));
  vorn_test::TempDir etc;
  vorn_test::writeFile(etc.file("krb5.conf"), BAD_CONF);
  std::string err;
  // The bind shows the scratch directory as /etc, so a rename done under /etc can be checked
  // through the scratch path.
  ASSERT_TRUE(m_mounts.bind(etc.path(), "/etc", &err)) << err;
  ::setenv("KRB5_CONFIG", "/etc/krb5.conf", 1);
  KerberosContext kctx;
  EXPECT_NE(nullptr, kctx.context);
  EXPECT_FALSE(exists(etc.file("krb5.conf")));
  EXPECT_EQ(BAD_CONF, vorn_test::readFile(etc.file("krb5.conf.bad")));
}

// ---- Weak encryption types ------------------------------------------------------

// Whether the context permits the exportable RC4 type, a weak one.
bool permitsWeakType(krb5_context ctx) {
  krb5_enctype* types = nullptr;
  if (krb5_get_permitted_enctypes(ctx, &types) != 0) return false;
  bool found = false;
  // The list ends with a zero entry.
  for (int i = 0; types[i]; ++i) found = found || types[i] == ENCTYPE_ARCFOUR_HMAC_EXP;
  krb5_free_enctypes(ctx, types);
  return found;
}

// The configuration key decides over the Kerberos file's own allow_weak_crypto:
// the six words of a boolean (any case) say yes or no, anything else and an
// absent key say yes.
TEST_F(KerberosContextTest, WeakCryptoFollowsTheConfigurationKey) {
  struct Case {
    const char* inFile;  // allow_weak_crypto of the Kerberos file
    const char* key;     // null: no key
    bool weak;
  };
  // In each row the file says the opposite of the expected result, so a pass can only come from
  // the key or, without a usable one, from the default.
  const Case cases[] = {
      {"false", nullptr, true}, {"false", "maybe", true}, {"false", "Yes", true},  {"false", "TRUE", true},
      {"false", "1", true},     {"true", "NO", false},    {"true", "false", false}, {"true", "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.inFile) + " " + (c.key ? c.key : "(no key)"));
    vorn_test::writeFile(m_conf, std::string("[libdefaults]\n permitted_enctypes = aes256-cts-hmac-sha1-96 "
                                             "arcfour-hmac-exp\n allow_weak_crypto = ") +
                                     c.inFile + "\n");
    // The program's ticket types become the context's TGS (and so permitted) list.
    configure(std::string("kelvard.krb5.tkt.encryption.types: aes256-cts-hmac-sha1-96 arcfour-hmac-exp\n") +
              (c.key ? std::string("kelvard.krb5.allow_weak_crypto: ") + c.key + "\n" : std::string()));
    KerberosContext kctx;
    ASSERT_NE(nullptr, kctx.context);
    EXPECT_EQ(c.weak, permitsWeakType(kctx.context));
  }
}

// ---- Extension hooks -----------------------------------------------------------

struct HookCounts {
  int empty = 0, copy = 0, free = 0, created = 0;
  // A nonzero value makes the empty hook fail before it has made a context.
  krb5_error_code emptyResult = 0;
};
// Global because the hooks are plain functions with no argument for user data; a test that uses
// them resets it first.
HookCounts g_hooks;

krb5_error_code countingEmpty(krb5_context* ctx) {
  ++g_hooks.empty;
  if (g_hooks.emptyResult != 0) return g_hooks.emptyResult;
  // Reads the usual configuration again, which works only because the malformed file has been
  // moved aside by the time this hook is called.
  return krb5_init_context(ctx);
}
krb5_error_code countingCopy(krb5_context src, krb5_context* copy) {
  ++g_hooks.copy;
  return krb5_copy_context(src, copy);
}
void countingFree(krb5_context ctx) {
  ++g_hooks.free;
  krb5_free_context(ctx);
}
void countingCreated(krb5_context) { ++g_hooks.created; }

KerberosContextExtensions COUNTING = {countingEmpty, countingCopy, countingFree, countingCreated, nullptr};

TEST_F(KerberosContextTest, HooksSeeEveryContext) {
  g_hooks = HookCounts();
  // Has to come before the context is made, or the creation would not be counted. COUNTING is a
  // global, so it is still there when the last context is freed.
  m_env.put(KERBEROS_CONTEXT_EXTENSIONS, &COUNTING);
  vorn_test::writeFile(m_conf, GOOD_CONF);
  {
    KerberosContext kctx;
    EXPECT_EQ(1, g_hooks.created);
    {
      KerberosContextHolder holder = kctx.clone();
      EXPECT_NE(nullptr, holder.context);
      EXPECT_EQ(1, g_hooks.copy);
      EXPECT_EQ(1, g_hooks.created);  // clones are made by the copy hook
    }
    // The holder released its clone through the free hook; the original follows at the end of the
    // outer block and makes it 2.
    EXPECT_EQ(1, g_hooks.free);
  }
  EXPECT_EQ(2, g_hooks.free);
  EXPECT_EQ(0, g_hooks.empty);
}

TEST_F(KerberosContextTest, EmptyProfileHookAfterMalformedFile) {
  g_hooks = HookCounts();
  m_env.put(KERBEROS_CONTEXT_EXTENSIONS, &COUNTING);
  vorn_test::writeFile(m_conf, BAD_CONF);
  KerberosContext kctx;
  EXPECT_NE(nullptr, kctx.context);
  // The malformed file makes the normal creation fail, so the context comes from the empty hook.
  // The created hook runs for it just as for a normal one.
  EXPECT_EQ(1, g_hooks.empty);
  EXPECT_EQ(1, g_hooks.created);
}

TEST_F(KerberosContextTest, NoContextThrows) {
  g_hooks = HookCounts();
  // The empty profile is the last resort after a malformed file; once that fails too, there is no
  // context to hold and the constructor throws.
  g_hooks.emptyResult = KRB5_CONFIG_CANTOPEN;
  m_env.put(KERBEROS_CONTEXT_EXTENSIONS, &COUNTING);
  vorn_test::writeFile(m_conf, BAD_CONF);
  const std::string text = std::string("init context: ") + KerberosErrorMessage(KRB5_CONFIG_CANTOPEN);
  try {
    KerberosContext kctx;
    FAIL() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_EQ(text, e.what());
    EXPECT_EQ(KRB5_CONFIG_CANTOPEN, e.rc());
    EXPECT_STREQ("KerberosException", e.className());
  }
  // Without a context there is nothing to announce and nothing to free, so neither hook may run.
  EXPECT_EQ(0, g_hooks.created);
  EXPECT_EQ(0, g_hooks.free);
  std::vector<std::string> lines = wrapLines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("WARN Failed to initialize kerberos context (rc=" + std::to_string(KRB5_CONFIG_CANTOPEN) +
                "), reason=" + text,
            lines[1]);
}

// ---- Clones ----------------------------------------------------------------------

TEST_F(KerberosContextTest, CloneIsAnIndependentCopyWithTheDefaultRealm) {
  vorn_test::writeFile(m_conf, GOOD_CONF);
  KerberosContext kctx;
  // The realm is set on the handle only and no file names it, so the clone can have it only from
  // the context itself. The file would give EXAMPLE.COM.
  ASSERT_EQ(0, krb5_set_default_realm(kctx.context, "OTHER.EXAMPLE"));
  KerberosContextHolder holder = kctx.clone();
  ASSERT_NE(nullptr, holder.context);
  EXPECT_NE(kctx.context, holder.context);
  EXPECT_EQ("OTHER.EXAMPLE", defaultRealm(holder.context));
  ASSERT_EQ(0, krb5_set_default_realm(holder.context, "THIRD.EXAMPLE"));
  EXPECT_EQ("OTHER.EXAMPLE", defaultRealm(kctx.context));
}

TEST_F(KerberosContextTest, CloneOfAContextWithoutRealm) {
  KerberosContext kctx;
  // A missing realm must not make the clone fail, although there is none to carry over.
  KerberosContextHolder holder = kctx.clone();
  ASSERT_NE(nullptr, holder.context);
  EXPECT_EQ("", defaultRealm(holder.context));
}

krb5_error_code failingCopy(krb5_context, krb5_context*) { return ENOMEM; }
// A null slot leaves the default behaviour in place, so creation and release work as usual and
// only the clone fails.
KerberosContextExtensions FAILING_COPY = {nullptr, failingCopy, nullptr, nullptr, nullptr};

TEST_F(KerberosContextTest, FailedCloneThrows) {
  m_env.put(KERBEROS_CONTEXT_EXTENSIONS, &FAILING_COPY);
  KerberosContext kctx;
  const std::string text = std::string("copy context: ") + KerberosErrorMessage(ENOMEM);
  try {
    kctx.clone();
    FAIL() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_EQ(text, e.what());
    EXPECT_EQ(ENOMEM, e.rc());
  }
  // 12 is ENOMEM on Linux.
  EXPECT_EQ((std::vector<std::string>{"INFO Failed to copy kerberos context (rc=12), reason=" + text}), wrapLines());
  // The mutex was released: a later clone works.
  m_env.put(KERBEROS_CONTEXT_EXTENSIONS, nullptr);
  // The same kctx now clones without the failing hook, so the hooks are looked up at each clone
  // and not kept from the creation.
  KerberosContextHolder holder = kctx.clone();
  EXPECT_NE(nullptr, holder.context);
}

TEST(KerberosContextHolderTest, EmptyHolderFreesNothing) {
  KerberosContextHolder holder;
  EXPECT_EQ(nullptr, holder.context);
}

TEST_F(KerberosContextTest, ClonesMoveBetweenHoldersAndAreFreedOnce) {
  g_hooks = HookCounts();
  m_env.put(KERBEROS_CONTEXT_EXTENSIONS, &COUNTING);
  KerberosContext kctx;
  {
    KerberosContextHolder first = kctx.clone();
    // Remembered to show that the moves below hand on the same context and do not make another
    // copy.
    krb5_context copy = first.context;
    KerberosContextHolder second(std::move(first));
    EXPECT_EQ(nullptr, first.context);
    EXPECT_EQ(copy, second.context);
    KerberosContextHolder third = kctx.clone();
    third = std::move(second);  // the third's own clone is freed here
    EXPECT_EQ(1, g_hooks.free);
    EXPECT_EQ(copy, third.context);
  }
  // Two clones give two frees: first and second were emptied by their moves and free nothing. kctx
  // is still alive here, so its own release is not counted.
  EXPECT_EQ(2, g_hooks.free);
}

// ---- Holders of library objects ----------------------------------------------------

class KerberosHolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, krb5_init_context(&m_ctx)); }
  // The holders use m_ctx to release their objects and so must be gone by now, as those local to a
  // test body are.
  void TearDown() override { krb5_free_context(m_ctx); }

  // A FILE cache initialised for a principal, in a holder with the flags.
  KerberosCCache makeCache(const std::string& path, bool close, bool destroy) {
    KerberosCCache holder(m_ctx);
    EXPECT_EQ(0, krb5_cc_resolve(m_ctx, ("FILE:" + path).c_str(), &holder.cache));
    KrbPrincipalPtr p(nullptr, KrbPrincipalDeleter{m_ctx});
    // The C call fills the owning pointer directly, so the principal is freed on return without a
    // separate call.
    EXPECT_EQ(0, krb5_parse_name(m_ctx, "alice@EXAMPLE.COM", vorn::outPtr(p)));
    EXPECT_EQ(0, krb5_cc_initialize(m_ctx, holder.cache, p.get()));
    holder.closeOnRelease = close;
    holder.destroyOnRelease = destroy;
    return holder;
  }

  krb5_context m_ctx = nullptr;
};

TEST_F(KerberosHolderTest, CredentialCacheReleaseFollowsItsFlags) {
  struct Case {
    const char* name;
    bool close, destroy;
    bool remains;
  };
  // krb5_cc_close leaves a FILE cache on disk and krb5_cc_destroy removes it, so only the destroy
  // row loses its file.
  const Case cases[] = {
      {"none", false, false, true},
      {"close", true, false, true},
      {"destroy", false, true, false},
  };
  vorn_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    krb5_ccache handle = nullptr;
    {
      KerberosCCache moved(m_ctx);
      // Assigning into an existing holder also checks that the flags travel with the handle;
      // without them the destroy row would leave its file behind.
      moved = makeCache(path, c.close, c.destroy);
      ASSERT_NE(nullptr, moved.cache);
      // Kept outside the block because in the row without flags the test has to close the handle
      // itself.
      handle = moved.cache;
    }
    EXPECT_EQ(c.remains, exists(path));
    if (!c.close && !c.destroy) krb5_cc_close(m_ctx, handle);  // the holder left it open
  }
}

// A holder that gave its principal up frees nothing; a moved one hands it on,
// and only the last holder frees it (the sanitizer build reports a second or a
// missing free).
TEST_F(KerberosHolderTest, PrincipalIsFreedOnlyWhenOwned) {
  krb5_principal p = nullptr;
  ASSERT_EQ(0, krb5_parse_name(m_ctx, "host/ws01.example.com@EXAMPLE.COM", &p));
  {
    KrbPrincipalPtr released(p, KrbPrincipalDeleter{m_ctx});
    released.release();
  }
  // The components are "host" and "ws01.example.com". Reading them here is valid only because the
  // first holder gave p up before its destructor ran.
  EXPECT_EQ(2, krb5_princ_size(m_ctx, p));  // still valid
  KrbPrincipalPtr owner(p, KrbPrincipalDeleter{m_ctx});
  KrbPrincipalPtr other(std::move(owner));
  EXPECT_EQ(nullptr, owner.get());
  EXPECT_EQ(p, other.get());
}

TEST(KerberosDataTest, ToStringAndRelease) {
  KerberosData empty;
  EXPECT_EQ("(null)", empty.toString());
  KerberosData zeroLength;
  char byte = 'x';
  zeroLength.data.data = &byte;
  zeroLength.data.length = 0;
  // The byte lives on the stack, so the holder must not free it.
  zeroLength.notOwned = true;
  EXPECT_EQ("(null)", zeroLength.toString());

  KerberosData owned;
  // Allocated on the heap because a holder that owns its bytes frees them.
  owned.data.data = static_cast<char*>(malloc(3));
  // The null in the middle shows that toString goes by the length and does not stop at the first
  // null.
  memcpy(owned.data.data, "a\0b", 3);
  owned.data.length = 3;
  owned.wipeOnFree = true;
  EXPECT_EQ(std::string("a\0b", 3), owned.toString());
  KerberosData moved(std::move(owned));
  // The source has to forget the pointer, or both holders would free the same bytes.
  EXPECT_EQ(nullptr, owned.data.data);
  EXPECT_EQ(3u, moved.data.length);
  moved.release();
  EXPECT_EQ(nullptr, moved.data.data);
  EXPECT_EQ(0u, moved.data.length);

  // Bytes that are not owned are left alone; the holder still forgets them.
  char buffer[] = "keep";
  KerberosData borrowed;
  borrowed.data.data = buffer;
  borrowed.data.length = 4;
  borrowed.notOwned = true;
  // Set together with notOwned to show which one wins: the borrowed buffer is neither wiped nor
  // freed.
  borrowed.wipeOnFree = true;
  borrowed.release();
  EXPECT_STREQ("keep", buffer);
  EXPECT_EQ(nullptr, borrowed.data.data);
}

TEST_F(KerberosHolderTest, KeytabNameNeedsAType) {
  try {
    // libkrb5 itself would take a bare path as a FILE keytab, but this constructor insists on a
    // prefix such as "WRFILE:" and throws without one.
    KerberosKeytab kt(m_ctx, "/etc/krb5.keytab");
    FAIL() << "no exception";
  } catch (const vorn::IOException& e) {
    EXPECT_STREQ("Cannot open ktab /etc/krb5.keytab", e.what());
  }
}

TEST_F(KerberosHolderTest, EmptyKeytabScanEndsAtOnceAndCommitWithSameNameReopens) {
  vorn_test::TempDir dir;
  std::string path = dir.file("krb5.keytab");
  KerberosKeytab kt(m_ctx, "WRFILE:" + path);
  // The residual name is what follows the type, here the plain path after "WRFILE:".
  EXPECT_EQ(path, kt.residualName);
  // An empty keytab file: the version bytes only.
  vorn_test::writeFile(path, std::string("\x05\x02", 2));
  {
    // The inner block ends the scan before commit replaces the keytab handle that the cursor reads
    // from.
    KerberosKeytabCursor cursor(m_ctx, kt.keytab);
    EXPECT_EQ(nullptr, cursor.next());
  }
  // The temporary name equals the keytab's own, so there is nothing to move. commit must still
  // clear the name, leave the file in place and end with a usable handle, which the second scan
  // then reads.
  kt.tempFileName = path;
  kt.commit();
  EXPECT_TRUE(kt.tempFileName.empty());
  ASSERT_NE(nullptr, kt.keytab);
  EXPECT_TRUE(exists(path));
  KerberosKeytabCursor again(m_ctx, kt.keytab);
  EXPECT_EQ(nullptr, again.next());
}

TEST_F(KerberosHolderTest, CommitMovesTheTemporaryCopyOverTheKeytab) {
  vorn_test::TempDir dir;
  std::string path = dir.file("krb5.keytab");
  vorn_test::writeFile(path, "old");
  vorn_test::writeFile(path + ".tmp", std::string("\x05\x02", 2));
  KerberosKeytab kt(m_ctx, "WRFILE:" + path);
  kt.tempFileName = path + ".tmp";
  // close also commits: with a temporary name set, that file is renamed over the keytab and
  // replaces "old".
  kt.close();
  EXPECT_EQ(std::string("\x05\x02", 2), vorn_test::readFile(path));
  EXPECT_FALSE(exists(path + ".tmp"));

  KerberosKeytab missing(m_ctx, "WRFILE:" + path);
  missing.tempFileName = dir.file("absent");
  try {
    missing.commit();
    FAIL() << "no exception";
  } catch (const vorn::IOException& e) {
    EXPECT_EQ("Cannot rename " + dir.file("absent") + " to " + path + ": No such file or directory",
              std::string(e.what()));
    // The failure comes from the file system and carries no Kerberos code, so rc is -1 and the
    // reason stands only in the text.
    EXPECT_EQ(-1, e.rc());
  }
  // Leaves no rename pending when the holder is released.
  missing.tempFileName.clear();
}

TEST_F(KerberosHolderTest, KeyblockFromPassword) {
  // The RC4 key of a password is the MD4 of its UTF-16LE form.
  KerberosKeyblock block;
  initKeyblock(block, m_ctx, ENCTYPE_ARCFOUR_HMAC, "password", nullptr);
  ASSERT_TRUE(block.owned);
  ASSERT_EQ(16u, block.keyblock.length);
  const unsigned char expected[16] = {0x88, 0x46, 0xf7, 0xea, 0xee, 0x8f, 0xb1, 0x17,
                                      0xad, 0x06, 0xbd, 0xd8, 0x30, 0xb7, 0x58, 0x6c};
  EXPECT_EQ(0, memcmp(expected, block.keyblock.contents, 16));

  // An AES key depends on the salt; an empty salt is the same as none.
  KerberosData salt;
  // The salt is the realm followed by the user name, 11 + 5 = 16 bytes. It points into a string
  // literal, so notOwned must be set to keep the holder from freeing it.
  salt.data.data = const_cast<char*>("EXAMPLE.COMalice");
  salt.data.length = 16;
  salt.notOwned = true;
  KerberosKeyblock salted, unsalted, emptySalted;
  initKeyblock(salted, m_ctx, ENCTYPE_AES256_CTS_HMAC_SHA1_96, "password", &salt);
  initKeyblock(unsalted, m_ctx, ENCTYPE_AES256_CTS_HMAC_SHA1_96, "password", nullptr);
  KerberosData empty;
  initKeyblock(emptySalted, m_ctx, ENCTYPE_AES256_CTS_HMAC_SHA1_96, "password", &empty);
  // 32 bytes is the full length of an AES-256 key.
  EXPECT_NE(0, memcmp(salted.keyblock.contents, unsalted.keyblock.contents, 32));
  EXPECT_EQ(0, memcmp(emptySalted.keyblock.contents, unsalted.keyblock.contents, 32));

  KerberosKeyblock bad;
  try {
    // No encryption type has this number, so the library refuses it before there is any key.
    initKeyblock(bad, m_ctx, 9999, "password", nullptr);
    FAIL() << "no exception";
  } catch (const KerberosException& e) {
    EXPECT_EQ(KerberosErrorText(KRB5_BAD_ENCTYPE, "initializing keyblock"), e.what());
    EXPECT_EQ(KRB5_BAD_ENCTYPE, e.rc());
  }
  // After the failure the block must not claim a key, or its release would free contents that were
  // never made.
  EXPECT_FALSE(bad.owned);
}

TEST(SecureStringMapTest, KeepsKeysPerEncryptionType) {
  SecureStringMap keys;
  keys[18] = "aes256 key";
  keys[23] = "rc4 key";
  EXPECT_EQ("", keys[17]);  // find-or-insert
  // Looking up 17 inserted an empty value, which counts along with 18 and 23. Code that only wants
  // to test for a key has to use find.
  EXPECT_EQ(3u, keys.size());
  EXPECT_EQ("aes256 key", keys.find(18)->second);
  EXPECT_EQ(1u, keys.erase(18));
  EXPECT_EQ(0u, keys.erase(18));
  EXPECT_EQ(keys.end(), keys.find(18));
  eraseSecureStringMap(keys);
  EXPECT_TRUE(keys.empty());
}

TEST(KerberosWrapTest, CacheTypeNamesAndEmptyCallbackData) {
  // 3 lies just above the known numbers and -1 below them; both get the fallback name.
  const std::pair<int, const char*> names[] = {{0, "FILE"}, {1, "KCM"}, {2, "MEMORY"}, {3, "unknown cctype"},
                                               {-1, "unknown cctype"}};
  for (const auto& n : names) EXPECT_STREQ(n.second, ccacheTypeName(n.first)) << n.first;
  EXPECT_FALSE(EMPTY_CBDATA);
}

// ---- KerberosException -----------------------------------------------------------

int g_clockErrors = 0;
void countClockError() { ++g_clockErrors; }

TEST(KerberosExceptionTest, ClockErrorsForceTheNextClockCheck) {
  // The handler is shared by the whole process, so the previous one is kept and put back at the
  // end for the tests that follow.
  KerberosClockErrorHandler previous = setKerberosClockErrorHandler(countClockError);
  const int clockCodes[] = {KRB5KDC_ERR_NEVER_VALID, KRB5KDC_ERR_CLIENT_NOTYET, KRB5KRB_AP_ERR_TKT_NYV,
                            KRB5KRB_AP_ERR_SKEW, KRB5_KDCREP_SKEW};
  // libkrb5 adds the protocol's error number to the base of its table: -1765328384 + 37 =
  // -1765328347.
  EXPECT_EQ(-1765328347, KRB5KRB_AP_ERR_SKEW);
  for (int code : clockCodes) {
    g_clockErrors = 0;
    // Constructing the exception is enough to call the handler; nothing is thrown here.
    KerberosException e(code, "clock", __FILE__, __LINE__, "KerberosException");
    EXPECT_EQ(1, g_clockErrors) << code;
  }
  g_clockErrors = 0;
  KerberosException other(KRB5KDC_ERR_PREAUTH_FAILED, "other", __FILE__, __LINE__, "KerberosException");
  KerberosException zero(0, "zero", __FILE__, __LINE__, "KerberosException");
  EXPECT_EQ(0, g_clockErrors);
  // This constructor takes the same parts in another order, with the code last, and must report
  // clock errors too.
  KerberosException macroOrder(__FILE__, __LINE__, "skew", "KerberosException", KRB5KRB_AP_ERR_SKEW);
  EXPECT_EQ(1, g_clockErrors);
  setKerberosClockErrorHandler(previous);
}

TEST(KerberosExceptionTest, CarriesMessageCodeAndClass) {
  KerberosException e(KRB5KRB_AP_ERR_SKEW, "Getting ticket: Clock skew too great", "base/krb5/x", 10,
                      "KerberosException");
  EXPECT_STREQ("Getting ticket: Clock skew too great", e.what());
  EXPECT_EQ(-1765328347, e.rc());
  EXPECT_STREQ("KerberosException", e.className());
  // Code that catches the base class still has to see the Kerberos code.
  const JUVOException& base = e;
  EXPECT_EQ(-1765328347, base.rc());
  try {
    // The text goes through "%s", so a percent sign in a library message is not taken as a format.
    VORN_THROW(KerberosException, KRB5_KT_END, "%s", KerberosErrorText(KRB5_KT_END, "Scanning keytab").c_str());
  } catch (const VORNException& thrown) {
    EXPECT_STREQ("Scanning keytab: End of key table reached", thrown.what());
    EXPECT_EQ(KRB5_KT_END, thrown.rc());
  }
}

TEST(KerberosExceptionTest, ErrorText) {
  EXPECT_EQ("init context: Clock skew too great", KerberosErrorText(KRB5KRB_AP_ERR_SKEW, "init context"));
  EXPECT_EQ("copy context: Improper format of Kerberos configuration file",
            KerberosErrorText(KRB5_CONFIG_BADFORMAT, "copy context"));
}

}  // namespace

// ---- Profile update and trace callback ----------------------------------------------

namespace profile_update {

// The results in parentheses keep a missing profile and a missing relation apart from real values.
// The profile handle from krb5_get_profile belongs to the caller, and the value is copied to a
// string before both are released.
std::string profileString(krb5_context ctx, const char* section, const char* relation) {
  profile_t profile = nullptr;
  if (krb5_get_profile(ctx, &profile) != 0) return "(no profile)";
  char* value = nullptr;
  std::string out = "(absent)";
  if (profile_get_string(profile, section, relation, nullptr, nullptr, &value) == 0 && value) out = value;
  profile_release_string(value);
  profile_release(profile);
  return out;
}

class ProfileUpdateTest : public KerberosContextTest {
 protected:
  void SetUp() override {
    KerberosContextTest::SetUp();
    mount("/var/morvex");
    // Done after the mount, so a value cached earlier cannot hide what a test writes under the
    // private /var/morvex.
    vorn::clearSettingsCache();
  }
  void TearDown() override {
    // Cleared once more before the mounts are undone, so values read from the private tree do not
    // reach later tests.
    vorn::clearSettingsCache();
    KerberosContextTest::TearDown();
  }
};

TEST_F(ProfileUpdateTest, UdpPreferenceLimitFollowsForceTcp) {
  struct Case {
    const char* keys;
    const char* limit;
  };
  // A limit of 1 byte makes practically every request too large for UDP first, which is how TCP is
  // forced. An explicit limit counts only while TCP is not forced: 4000 stays in the third row but
  // becomes 1 in the fourth. The 7 in the file loses in each row.
  const Case cases[] = {
      {"", "1"},
      {"krb5.forcetcp: false\n", "1465"},
      {"krb5.forcetcp: false\nkrb5.udp.preference.limit: 4000\n", "4000"},
      {"krb5.forcetcp: yes\nkrb5.udp.preference.limit: 4000\n", "1"},
  };
  vorn_test::writeFile(m_conf, "[libdefaults]\n udp_preference_limit = 7\n default_realm = EXAMPLE.COM\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    configure(c.keys);
    KerberosContext kctx;
    EXPECT_EQ(c.limit, profileString(kctx.context, "libdefaults", "udp_preference_limit"));
    // A clone reads the same settings through its own profile.
    KerberosContextHolder clone = kctx.clone();
    EXPECT_EQ(c.limit, profileString(clone.context, "libdefaults", "udp_preference_limit"));
  }
}

TEST_F(ProfileUpdateTest, EmptyProfileGetsTheSettingsAndTheJoinedDomainAsRealm) {
  vorn_test::writeFile(m_conf, BAD_CONF);
  vorn_test::writeFile("/var/morvex/voru.domain", "samdom.test\n");
  configure("kelvard.krb5.allow_weak_crypto: no\n");
  KerberosContext kctx;
  // The realm is the domain in upper case without the trailing newline: "samdom.test" gives
  // "SAMDOM.TEST".
  EXPECT_EQ("SAMDOM.TEST", defaultRealm(kctx.context));
  EXPECT_EQ("1", profileString(kctx.context, "libdefaults", "udp_preference_limit"));
  // The setting says "no", but the profile gets the normalised word "false".
  EXPECT_EQ("false", profileString(kctx.context, "libdefaults", "allow_weak_crypto"));
  EXPECT_TRUE(log_testing::loggerLines("base.kerberos.kerbwrap").empty());
}

TEST_F(ProfileUpdateTest, RealmOfTheFileStaysAndTheFileIsNeverWritten) {
  const std::string conf = "[libdefaults]\n  default_realm = EXAMPLE.COM\n\n# a comment the file keeps\n";
  vorn_test::writeFile(m_conf, conf);
  vorn_test::writeFile("/var/morvex/voru.domain", "samdom.test\n");
  {
    KerberosContext kctx;
    // The joined domain only fills a gap; a realm named in the file goes before it.
    EXPECT_EQ("EXAMPLE.COM", defaultRealm(kctx.context));
    KerberosContextHolder clone = kctx.clone();
    EXPECT_EQ("true", profileString(clone.context, "libdefaults", "allow_weak_crypto"));
  }
  // Compared only after both contexts are gone, because releasing a changed profile is a point
  // where libprofile can write the changes back to its file.
  EXPECT_EQ(conf, vorn_test::readFile(m_conf));
}

TEST_F(ProfileUpdateTest, NoDomainSettingLeavesNoRealm) {
  // The line expected below is logged at TRACE, so the level is lowered for this one logger.
  configure("log.base.kerberos.kerbwrap: TRACE\n");
  KerberosContext kctx;
  EXPECT_EQ("", defaultRealm(kctx.context));
  EXPECT_EQ((std::vector<std::string>{"TRACE No default realm set while init kerberos context."}),
            log_testing::loggerLines("base.kerberos.kerbwrap"));
}

TEST_F(ProfileUpdateTest, TicketEncryptionTypesOfTheConfigurationWin) {
  vorn_test::writeFile(m_conf, "[libdefaults]\n default_tgs_enctypes = aes128-cts\n");
  configure("kelvard.krb5.tkt.encryption.types: arcfour-hmac-md5 aes256-cts\n");
  KerberosContext kctx;
  krb5_enctype* types = nullptr;
  ASSERT_EQ(0, krb5_get_permitted_enctypes(kctx.context, &types));
  std::vector<int> got;
  for (int i = 0; types[i]; ++i) got.push_back(types[i]);
  krb5_free_enctypes(kctx.context, types);
  // 23 is arcfour-hmac and 18 is aes256-cts, in the order of the setting and not by strength. The
  // file's aes128-cts, 17, is gone and not merged in.
  EXPECT_EQ((std::vector<int>{23, 18}), got);
  EXPECT_EQ(1, zav_krb5_get_use_app_tgs_enctypes(kctx.context));
}

// A registered set in which each hook is null.
KerberosContextExtensions STOCK = {nullptr, nullptr, nullptr, nullptr, nullptr};

TEST_F(ProfileUpdateTest, ContextWithoutOwnProfileIsWarnedAbout) {
  m_env.put(KERBEROS_CONTEXT_EXTENSIONS, &STOCK);
  KerberosContext kctx;
  std::vector<std::string> lines = log_testing::loggerLines("base.kerberos.kerbwrap");
  ASSERT_EQ(1u, lines.size());
  // The context is still made but has no profile handle, so the settings cannot be written into
  // it. "(nil)" is how glibc prints that null handle.
  EXPECT_EQ("WARN Unable to get kerberos profile handle ((nil)) (" + std::to_string(KRB5_RC_UNKNOWN) +
                ") Generic unknown RC error",
            lines[0]);
}

TEST_F(ProfileUpdateTest, TraceLinesGoToTheTraceLoggerUnlessDisabled) {
  struct Case {
    const char* keys;
    bool logged;
  };
  // Of these values only "0" turns the lines off; a word that is not a boolean leaves them on,
  // like an absent key.
  const Case cases[] = {{"", true}, {"krb5.logging.enabled: 0\n", false}, {"krb5.logging.enabled: maybe\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ::truncate(log_testing::TEST_LOG, 0);
    configure(c.keys);
    krb5_trace_info info = {"Sending request (123 bytes) to EXAMPLE.COM"};
    zav_krb5_trace_cb(nullptr, &info, nullptr);
    // libkrb5 also calls a trace callback with null info when the callback is being removed; such
    // a call must log nothing, so no case expects a second line.
    zav_krb5_trace_cb(nullptr, nullptr, nullptr);
    std::vector<std::string> expected;
    if (c.logged) expected.push_back("DEBUG Sending request (123 bytes) to EXAMPLE.COM");
    EXPECT_EQ(expected, log_testing::loggerLines("krb5.trace"));
  }
}

}  // namespace profile_update
