// The protected credential file, as root in a private mount namespace: tmpfs
// over /var/morvex and /etc/morvex, and keytabs of the MIT KDC of
// tests/peers/ (which the cases share) bound over /etc/krb5.keytab: the file
// format, the key choice, resealing, the trust checks, locking and failed
// saves.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "juvo/credapi/include/protectedcred.h"
#include "juvo/util/include/mlock.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

// ---- fsync and rename, seen in order ------------------------------------------

namespace {

// Only the calls on the credential directory count.
std::vector<std::string>& fileEvents() {
  static std::vector<std::string>* events = new std::vector<std::string>();
  return *events;
}

std::string pathOfFd(int fd) {
  char buf[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

// The program's own fsync and rename note each call before the system call.
extern "C" int fsync(int fd) {
  const std::string path = pathOfFd(fd);
  if (path.rfind("/var/morvex/", 0) == 0) fileEvents().push_back("fsync " + path);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) {
  if (std::strncmp(to, "/var/morvex/", 12) == 0) fileEvents().push_back(std::string("rename ") + from + " " + to);
  return static_cast<int>(::syscall(SYS_rename, from, to));
}

namespace {

using wire_testing::hexOf;

const mit_kdc_testing::SharedMitKdc g_kdc("MIT_LIBDEFAULTS_EXTRA='allow_rc4 = true'");

const char* const MACHINE = "host/ws01.mit.test";
const std::string CRED = "/var/morvex/httpproxy.cred";

vorn::MlockString secret(const char* text) { return vorn::MlockString(text); }

// The names in a directory, "." and ".." left out.
std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (struct dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

// The elements of a DER SEQUENCE of primitives: (tag, contents).
std::vector<std::pair<int, std::string>> derElements(const std::string& der) {
  std::vector<std::pair<int, std::string>> out;
  size_t at = 0;
  auto length = [&](size_t& i) -> size_t {
    unsigned char first = static_cast<unsigned char>(der.at(i++));
    if (first < 0x80) return first;
    size_t n = 0;
    for (int k = 0; k < (first & 0x7f); ++k) n = (n << 8) | static_cast<unsigned char>(der.at(i++));
    return n;
  };
  if (der.size() < 2 || der[0] != 0x30) return out;
  ++at;
  const size_t total = length(at);
  const size_t end = at + total;
  while (at < end && at < der.size()) {
    const int tag = static_cast<unsigned char>(der.at(at++));
    const size_t n = length(at);
    out.emplace_back(tag, der.substr(at, n));
    at += n;
  }
  return out;
}

class ProtectedCredTest : public log_testing::FileLogTest {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string why;
    if (!m_kdc.start(&why)) GTEST_SKIP() << why;
    std::string err;
    // The keytab's fixed place is bound over a file of a private /etc layer;
    // the machine's /etc is never written.
    ASSERT_EQ(0, ::mkdir(m_dir.file("etc-upper").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir(m_dir.file("etc-work").c_str(), 0755));
    const std::string options =
        "lowerdir=/etc,upperdir=" + m_dir.file("etc-upper") + ",workdir=" + m_dir.file("etc-work");
    ASSERT_EQ(0, ::mount("overlay", "/etc", "overlay", 0, options.c_str())) << std::strerror(errno);
    FileLogTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;
    m_keytab = m_dir.file("machine.keytab");
    m_env = "KRB5_CONFIG=" + m_kdc.kdcFile("krb5.conf") + " KRB5_KDC_PROFILE=" + m_kdc.kdcFile("kdc.conf") + " ";
    ::setenv("KRB5_CONFIG", m_kdc.kdcFile("krb5.conf").c_str(), 1);
    configure("log: DEBUG\n");
  }
  void TearDown() override { ::unsetenv("KRB5_CONFIG"); }

  // The machine principal with keys of the given types only, written anew
  // into a fresh keytab bound over /etc/krb5.keytab.
  void machineKeytab(const std::string& enctypes) {
    ::unlink(m_keytab.c_str());
    ::umount2("/etc/krb5.keytab", MNT_DETACH);
    kadmin("delprinc -force " + std::string(MACHINE));
    // The principal first, then its keys into the keytab.
    std::string out = kadmin("addprinc -randkey -e " + enctypes + " " + MACHINE);
    out += ktadd(enctypes);
    ASSERT_NE(std::string::npos, out.find("added to keytab")) << out;
    vorn_test::writeFile("/etc/krb5.keytab", "", 0600);
    std::string err;
    ASSERT_TRUE(vorn_test::bindMount(m_keytab, "/etc/krb5.keytab", &err)) << err;
  }
  // A new key version of the principal, appended to the keytab.
  std::string ktadd(const std::string& enctypes) {
    return kadmin("ktadd -k " + m_keytab + " -e " + enctypes + " " + MACHINE);
  }
  std::string kadmin(const std::string& query) {
    return vorn_test::commandOutput(m_env + "kadmin.local -r MIT.TEST -q '" + query + "' 2>&1");
  }
  // The key of (kvno, enctype) in the keytab, by the stock library.
  std::string keytabKey(unsigned kvno, int enctype) {
    KerberosContext ctx;
    krb5_keytab kt = nullptr;
    krb5_kt_resolve(ctx.context, ("FILE:" + m_keytab).c_str(), &kt);
    KrbKeytabPtr holder(kt, KrbKeytabDeleter{ctx.context});
    krb5_kt_cursor cursor;
    std::string key;
    if (krb5_kt_start_seq_get(ctx.context, kt, &cursor) != 0) return key;
    krb5_keytab_entry e;
    while (krb5_kt_next_entry(ctx.context, kt, &e, &cursor) == 0) {
      if (e.vno == kvno && e.key.enctype == enctype)
        key.assign(reinterpret_cast<const char*>(e.key.contents), e.key.length);
      krb5_free_keytab_entry_contents(ctx.context, &e);
    }
    krb5_kt_end_seq_get(ctx.context, kt, &cursor);
    return key;
  }
  std::vector<std::string> credLog() { return messagesOf("credapi.protectedcred"); }
  bool logged(const std::string& logger, const std::string& text) {
    return log_testing::contains(messagesOf(logger), text);
  }

  mit_kdc_testing::MitKdc m_kdc;
  std::string m_keytab, m_env;
};

TEST_F(ProtectedCredTest, SavedFileIsRootsDerThatTheStockLibraryOpens) {
  machineKeytab("aes256-cts-hmac-sha1-96:normal,aes128-cts-hmac-sha1-96:normal");
  vorn::ProtectedCredential cred("httpproxy");
  EXPECT_EQ(CRED, cred.path());
  cred.setCred("proxyuser", secret("s3cret"));
  EXPECT_TRUE(cred.loaded());
  EXPECT_EQ(18, cred.enctype());
  fileEvents().clear();
  cred.save();

  struct stat st;
  ASSERT_EQ(0, ::stat(CRED.c_str(), &st));
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(0u, st.st_gid);
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ(std::vector<std::string>{"httpproxy.cred"}, listDir("/var/morvex"));

  // The temporary file reached the disk before it took the name.
  ASSERT_EQ(2u, fileEvents().size()) << log_testing::joined(fileEvents());
  const std::string temp = fileEvents()[0].substr(6);
  EXPECT_EQ(0u, temp.rfind(CRED + ".", 0)) << temp;
  EXPECT_EQ(CRED.size() + 7, temp.size());
  EXPECT_EQ("rename " + temp + " " + CRED, fileEvents()[1]);

  const std::string der = vorn_test::readFile(CRED);
  const auto fields = derElements(der);
  ASSERT_EQ(4u, fields.size()) << hexOf(der);
  EXPECT_EQ(0x04, fields[0].first);
  EXPECT_EQ("proxyuser", fields[0].second);
  EXPECT_EQ(0x02, fields[1].first);
  EXPECT_EQ(std::string(1, static_cast<char>(cred.kvno())), fields[1].second);
  EXPECT_EQ(0x02, fields[2].first);
  EXPECT_EQ(std::string(1, 18), fields[2].second);
  EXPECT_EQ(0x04, fields[3].first);
  EXPECT_EQ(44u, fields[3].second.size());
  const std::string parsed = vorn_test::commandOutput("openssl asn1parse -inform DER -in " + CRED);
  char kvnoHex[16];
  std::snprintf(kvnoHex, sizeof kvnoHex, "%02X", cred.kvno());
  for (const std::string& line :
       {std::string("cons: SEQUENCE"), std::string("prim: OCTET STRING      :proxyuser"),
        std::string("prim: INTEGER           :") + kvnoHex, std::string("prim: INTEGER           :12"),
        std::string("prim: OCTET STRING      [HEX DUMP]:")})
    EXPECT_NE(std::string::npos, parsed.find(line)) << line << "\n" << parsed;

  // The stock library opens the cipher under key usage 16.
  const std::string key = keytabKey(cred.kvno(), 18);
  ASSERT_EQ(32u, key.size());
  KerberosContext ctx;
  krb5_keyblock kb = {KV5M_KEYBLOCK, 18, 32, reinterpret_cast<krb5_octet*>(const_cast<char*>(key.data()))};
  krb5_enc_data in;
  std::memset(&in, 0, sizeof in);
  in.enctype = 18;
  in.ciphertext = {KV5M_DATA, 44, const_cast<char*>(fields[3].second.data())};
  std::string clear(44, '\0');
  krb5_data out = {KV5M_DATA, 44, &clear[0]};
  ASSERT_EQ(0, krb5_c_decrypt(ctx.context, &kb, 16, nullptr, &in, &out));
  EXPECT_EQ(hexOf(std::string("\x06\0\0\0s3cret\0\0\0\0\0\0", 16)), hexOf(clear.substr(0, out.length)));

  vorn::ProtectedCredential again("httpproxy");
  vorn::MlockString got;
  EXPECT_FALSE(again.getSecret(got));
  EXPECT_TRUE(logged("credapi.protectedcred", "in-memory credential does not exist."));
  again.load(false);
  EXPECT_EQ("proxyuser", again.user());
  EXPECT_EQ(cred.kvno(), again.kvno());
  EXPECT_TRUE(again.getSecret(got));
  EXPECT_EQ("s3cret", std::string(got.data(), got.size()));
  EXPECT_TRUE(vorn_test::throwsWith<vorn::AlreadyException>([&] { again.load(false); },
                                                            "The credential data is already loaded", 0));
  again.load(true);
  EXPECT_TRUE(again.loaded());

  again.cleanup();
  EXPECT_FALSE(again.loaded());
  EXPECT_TRUE(listDir("/var/morvex").empty());
  again.cleanup();
  EXPECT_TRUE(logged("credapi.protectedcred", "Failed to access the credential file " + CRED));
}

TEST_F(ProtectedCredTest, KeyChoiceFollowsTheKeytabAndThePermittedList) {
  const struct {
    const char* enctypes;
    int sealedWith;  // 0: no key
  } cases[] = {
      {"aes128-cts-hmac-sha1-96:normal", 17},
      {"arcfour-hmac:normal", 23},
      {"camellia128-cts-cmac:normal", 0},
  };
  for (const auto& c : cases) {
    machineKeytab(c.enctypes);
    if (HasFatalFailure()) return;
    vorn::ProtectedCredential cred("httpproxy");
    if (c.sealedWith != 0) {
      cred.setCred("u", secret("pw"));
      EXPECT_EQ(c.sealedWith, cred.enctype()) << c.enctypes;
      vorn::MlockString back;
      EXPECT_TRUE(cred.getSecret(back));
      EXPECT_EQ("pw", std::string(back.data(), back.size()));
      continue;
    }
    EXPECT_TRUE(vorn_test::throwsWith<vorn::CredApiException>([&] { cred.setCred("u", secret("pw")); },
                                                              "No key found for any krb5 permitted encType", 7));
    EXPECT_FALSE(cred.loaded());
  }
  EXPECT_TRUE(logged("credapi.protectedcred", "No AES256_CTS_HMAC_SHA1_96 encryption"));
  for (const char* name : {"aes256-cts", "aes128-cts", "arcfour-hmac-md5"})
    EXPECT_TRUE(logged("credapi.protectedcred", std::string("No key found for encType ") + name)) << name;
  for (const char* name : {"des-cbc-md5", "des-cbc-crc"})
    EXPECT_TRUE(logged("base.kerberos.keytab", std::string("Skipping invalid enctype: ") + name)) << name;
}

TEST_F(ProtectedCredTest, ResealMovesToTheNewestKeyVersion) {
  machineKeytab("aes256-cts-hmac-sha1-96:normal");
  vorn::ProtectedCredential cred("httpproxy");
  cred.setCred("proxyuser", secret("first"));
  cred.save();
  const unsigned old = cred.kvno();
  ASSERT_NE(std::string::npos, ktadd("aes256-cts-hmac-sha1-96:normal").find("added to keytab"));

  vorn::ProtectedCredential loaded("httpproxy");
  loaded.load(true);
  EXPECT_EQ(old, loaded.kvno());
  loaded.reseal();
  EXPECT_EQ(old + 1, loaded.kvno());
  loaded.save();
  vorn::ProtectedCredential reread("httpproxy");
  reread.load(false);
  EXPECT_EQ(old + 1, reread.kvno());
  vorn::MlockString got;
  ASSERT_TRUE(reread.getSecret(got));
  EXPECT_EQ("first", std::string(got.data(), got.size()));

  vorn::ProtectedCredential empty("other");
  empty.reseal();
  EXPECT_TRUE(logged("credapi.protectedcred", "Credential data is not available"));
}

TEST_F(ProtectedCredTest, LoadRefusesUntrustedAndIncompleteFiles) {
  // A never-loaded object writes no cipher element, which load refuses.
  vorn::ProtectedCredential blank("httpproxy");
  blank.save();
  const auto fields = derElements(vorn_test::readFile(CRED));
  ASSERT_EQ(3u, fields.size());
  EXPECT_EQ("", fields[0].second);
  EXPECT_EQ(std::string(1, '\xff'), fields[2].second);  // enctype -1
  vorn::ProtectedCredential reader("httpproxy");
  EXPECT_TRUE(
      vorn_test::throwsWith<vorn::CredApiException>([&] { reader.load(false); }, "Failed to call ber_scanf", 2));
  EXPECT_FALSE(reader.loaded());

  const std::string good = vorn_test::readFile(CRED);
  const struct {
    const char* what;
    std::function<void()> make;
    int code;
    const char* text;
  } cases[] = {
      {"symlink",
       [] {
         vorn_test::writeFile("/var/morvex/real", "x", 0600);
         ::unlink(CRED.c_str());
         ::symlink("/var/morvex/real", CRED.c_str());
       },
       5, " is a symlink."},
      {"owner 1000", [] { ::chown(CRED.c_str(), 1000, 1000); }, 2, " is not root owned."},
      {"mode 0666", [] { ::chmod(CRED.c_str(), 0666); }, 3, " is world writable."},
      {"two links", [] { ::link(CRED.c_str(), "/var/morvex/second"); }, 6, " has more than one hardlink."},
  };
  for (const auto& c : cases) {
    ::unlink(CRED.c_str());
    ::unlink("/var/morvex/second");
    vorn_test::writeFile(CRED, good, 0600);
    c.make();
    vorn::ProtectedCredential cred("httpproxy");
    auto e = vorn_test::caught<vorn::FileSecurityException>([&] { cred.load(false); });
    ASSERT_TRUE(e.has_value()) << c.what;
    EXPECT_EQ(CRED + c.text, std::string(e->what())) << c.what;
    EXPECT_EQ(c.code, e->rc()) << c.what;
    EXPECT_EQ(c.code, e->code()) << c.what;
    EXPECT_EQ(CRED, e->path()) << c.what;
  }
}

TEST_F(ProtectedCredTest, LockedFileTimesOutAfterTheRetryBudget) {
  machineKeytab("aes256-cts-hmac-sha1-96:normal");
  vorn::ProtectedCredential cred("httpproxy");
  cred.setCred("proxyuser", secret("s3cret"));
  cred.save();
  const std::string ready = m_dir.file("locked");
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/usr/bin/python3", "python3", "-c",
            "import fcntl,sys,time\nf=open(sys.argv[1],'r+')\nfcntl.lockf(f,fcntl.LOCK_EX)\n"
            "open(sys.argv[2],'w').close()\ntime.sleep(2)\n",
            CRED.c_str(), ready.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  ASSERT_TRUE(vorn_test::spinUntil([&] { return ::access(ready.c_str(), F_OK) == 0; }));

  const struct {
    const char* keys;
    unsigned retries;
    long atLeastMs, belowMs;
  } cases[] = {
      {"", 100, 490, 1500},
      {"http.proxy.cred.file.lock.retry.delay: 0\n", 0, 0, 100},
      {"http.proxy.cred.file.lock.retry.delay: 0x258\n", 0, 0, 100},  // 600 ms, above the total
  };
  for (const auto& c : cases) {
    configure(std::string("log: DEBUG\n") + c.keys);
    vorn::ProtectedCredential reader("httpproxy");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(
        vorn_test::throwsWith<vorn::CredApiException>([&] { reader.load(false); }, "Failed to call ber_get_next", 2))
        << c.keys;
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    EXPECT_GE(ms, c.atLeastMs) << c.keys;
    EXPECT_LT(ms, c.belowMs) << c.keys;
    const std::string prefix = "The total retry " + std::to_string(c.retries) + " times, total delay ";
    bool seen = false;
    for (const std::string& l : credLog()) seen = seen || l.find(prefix) == 0;
    EXPECT_TRUE(seen) << c.keys << log_testing::joined(credLog());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  bool retried = false;
  for (const std::string& l : credLog())
    retried = retried || (l.find("Failed to lock the fd ") == 0 &&
                          l.find(", will retry after sleep 5 ms, max try 100 times") != std::string::npos);
  EXPECT_TRUE(retried) << log_testing::joined(credLog());
}

TEST_F(ProtectedCredTest, FailedSavesLeaveNoTemporaryFileAndTheOldFile) {
  machineKeytab("aes256-cts-hmac-sha1-96:normal");
  vorn::ProtectedCredential cred("httpproxy");
  cred.setCred("proxyuser", secret("s3cret"));

  // A directory in the file's place: the rename fails.
  ASSERT_EQ(0, ::mkdir(CRED.c_str(), 0700));
  EXPECT_TRUE(vorn_test::throwsWith<vorn::IOException>([&] { cred.save(); }, "Cannot rename file to " + CRED, -1));
  EXPECT_EQ(std::vector<std::string>{"httpproxy.cred"}, listDir("/var/morvex"));
  ASSERT_EQ(0, ::rmdir(CRED.c_str()));

  // A read-only directory: no temporary file can be made.
  cred.save();
  const std::string before = vorn_test::readFile(CRED);
  ASSERT_EQ(0, ::mount(nullptr, "/var/morvex", nullptr, MS_REMOUNT | MS_RDONLY, nullptr)) << std::strerror(errno);
  cred.setCred("proxyuser", secret("changed"));
  EXPECT_TRUE(vorn_test::throwsWith<vorn::IOException>(
      [&] { cred.save(); }, "Failed to create temp credential file " + CRED + ".XXXXXX", -1));
  EXPECT_EQ(before, vorn_test::readFile(CRED));
  EXPECT_EQ(std::vector<std::string>{"httpproxy.cred"}, listDir("/var/morvex"));
}

TEST_F(ProtectedCredTest, NamesThatLeaveTheDirectoryAreRefused) {
  for (const char* name : {"", "a/b", "../../etc/shadow"}) {
    vorn::ProtectedCredential cred(name);
    const std::string text = std::string("Invalid credential name ") + name;
    EXPECT_TRUE(vorn_test::throwsWith<vorn::IOException>([&] { cred.load(true); }, text, -1)) << name;
    EXPECT_TRUE(vorn_test::throwsWith<vorn::IOException>([&] { cred.save(); }, text, -1)) << name;
    EXPECT_TRUE(vorn_test::throwsWith<vorn::IOException>([&] { cred.cleanup(); }, text, -1)) << name;
  }
  EXPECT_TRUE(listDir("/var/morvex").empty());
}

}  // namespace
