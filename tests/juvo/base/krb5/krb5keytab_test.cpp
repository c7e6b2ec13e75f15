// The keytab unit on real keytab files: names and encryption types, the
// queries, the temporary copy, removal of old keys, the keys of a new
// password, and the kpasswd answer mapping; the stock tools read the result.
#include "juvo/base/include/krb5keytab.h"

#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "krb5-ext/include/keytab_ext.h"
#include "support/log_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

const char* const REALM = "R.TEST";

struct Entry {
  std::string name;  // with realm
  krb5_kvno kvno;
  krb5_enctype type;
  int32_t time;
  unsigned char fill;  // every key byte
};

std::string keyOf(krb5_enctype type, unsigned char fill) {
  return std::string(type == ENCTYPE_AES128_CTS_HMAC_SHA1_96 || type == ENCTYPE_ARCFOUR_HMAC ? 16 : 32,
                     static_cast<char>(fill));
}

class KeytabTest : public log_testing::FileLogTest {
 protected:
  void SetUp() override {
    FileLogTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    std::string err;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/morvex", &err)) << err;  // settings the host name rules save
    m_conf = m_dir.file("krb5.conf");
    vorn_test::writeFile(m_conf, std::string("[libdefaults]\n\tdefault_realm = ") + REALM +
                                     "\n\tdns_lookup_kdc = false\n\tdns_lookup_realm = false\n[realms]\n\t" + REALM +
                                     " = {\n\t\tkdc = 127.0.0.9:88\n\t}\n");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
    m_keytab = m_dir.file("krb5.keytab");
    configure("");
    m_ctx.reset(new KerberosContext());
  }
  void TearDown() override {
    m_ctx.reset();
    ::unsetenv("KRB5_CONFIG");
  }
  void configure(const std::string& keys) {
    FileLogTest::configure("log: DEBUG\nkelvard.krb5.conf.file: " + m_conf + "\nkelvard.krb5.keytab: " + m_keytab +
                           "\n" + keys);
  }
  krb5_context ctx() { return m_ctx->context; }

  void add(const std::vector<Entry>& entries, const std::string& path = "") {
    krb5_keytab kt = nullptr;
    ASSERT_EQ(0, krb5_kt_resolve(ctx(), ("WRFILE:" + (path.empty() ? m_keytab : path)).c_str(), &kt));
    for (const Entry& e : entries) {
      krb5_keytab_entry entry;
      std::memset(&entry, 0, sizeof entry);
      ASSERT_EQ(0, krb5_parse_name(ctx(), e.name.c_str(), &entry.principal));
      std::string key = keyOf(e.type, e.fill);
      entry.vno = e.kvno;
      entry.timestamp = e.time;
      entry.key.enctype = e.type;
      entry.key.length = static_cast<unsigned>(key.size());
      entry.key.contents = reinterpret_cast<krb5_octet*>(&key[0]);
      EXPECT_EQ(0, krb5_kt_add_entry_keep_time(ctx(), kt, &entry));
      krb5_free_principal(ctx(), entry.principal);
    }
    krb5_kt_close(ctx(), kt);
  }

  std::vector<Entry> read(const std::string& path = "") {
    std::vector<Entry> out;
    krb5_keytab kt = nullptr;
    EXPECT_EQ(0, krb5_kt_resolve(ctx(), ("FILE:" + (path.empty() ? m_keytab : path)).c_str(), &kt));
    krb5_kt_cursor cursor;
    if (krb5_kt_start_seq_get(ctx(), kt, &cursor) == 0) {
      krb5_keytab_entry e;
      while (krb5_kt_next_entry(ctx(), kt, &e, &cursor) == 0) {
        char* name = nullptr;
        krb5_unparse_name(ctx(), e.principal, &name);
        out.push_back({name, e.vno, e.key.enctype, e.timestamp, static_cast<unsigned char>(e.key.length ? e.key.contents[0] : 0)});
        krb5_free_unparsed_name(ctx(), name);
        krb5_free_keytab_entry_contents(ctx(), &e);
      }
      krb5_kt_end_seq_get(ctx(), kt, &cursor);
    }
    krb5_kt_close(ctx(), kt);
    return out;
  }

  std::vector<std::string> keytabLines(const std::string& level) {
    // "... LEVEL base.kerberos.keytab message" as "LEVEL message".
    std::vector<std::string> out;
    std::string padded = level;
    padded.resize(5, ' ');
    const std::string marker = " " + padded + " base.kerberos.keytab ";
    for (const std::string& l : lines()) {
      std::string::size_type at = l.find(marker);
      if (at != std::string::npos) out.push_back(level + " " + l.substr(at + marker.size()));
    }
    return out;
  }

  std::string m_conf, m_keytab;
  std::unique_ptr<KerberosContext> m_ctx;
};

std::string klist(const std::string& path, const std::string& flags = "-k -t -e") {
  return vorn_test::commandOutput("klist " + flags + " " + path + " 2>&1; echo rc=$?");
}

// ---- Names, encryption types and queries ----

TEST_F(KeytabTest, KeytabPathOfNameOrConfiguration) {
  EXPECT_EQ("WRFILE:" + m_keytab, GetKeytabPath(""));
  EXPECT_EQ("WRFILE:/x/other.kt", GetKeytabPath("/x/other.kt"));
  FileLogTest::configure("");
  EXPECT_EQ("WRFILE:/etc/krb5.keytab", GetKeytabPath(""));
  std::string path;
  EXPECT_EQ(0u, lastKvnoKrb5Keytab(ctx(), path, ""));
  EXPECT_EQ("/etc/krb5.keytab", path);
}

TEST_F(KeytabTest, KeytabNameOfPathOrConfigurationWithoutLogLine) {
  const size_t before = keytabLines("DEBUG").size();
  EXPECT_EQ(m_keytab, MachineKeytabPath());
  EXPECT_EQ("WRFILE:" + m_keytab, KeytabName());
  EXPECT_EQ("WRFILE:" + m_keytab, KeytabName(""));
  EXPECT_EQ("WRFILE:/x/other.kt", KeytabName("/x/other.kt"));
  EXPECT_EQ(before, keytabLines("DEBUG").size()) << log_testing::joined(keytabLines("DEBUG"));
  GetKeytabPath("/x/other.kt");
  EXPECT_TRUE(log_testing::contains(keytabLines("DEBUG"), "DEBUG Writing to ktabname WRFILE:/x/other.kt"))
      << log_testing::joined(keytabLines("DEBUG"));
  FileLogTest::configure("");
  EXPECT_EQ("/etc/krb5.keytab", MachineKeytabPath());
  EXPECT_EQ("WRFILE:/etc/krb5.keytab", KeytabName());
}

TEST_F(KeytabTest, SpnEncryptionTypes) {
  struct Case {
    const char* what;
    const char* keys;
    const char* account;
    const char* spn;
    bool desOnly;
    EnctypeList want;
    size_t warnings;
  };
  // This Kerberos library knows no single-DES type: those names are skipped.
  const Case cases[] = {
      {"desOnly", "alice.krb5.tkt.encryption.types.cifs: aes256-cts\n", "alice", "cifs/web@R", true, {}, 2},
      {"per-service setting", "alice.krb5.tkt.encryption.types.cifs: aes256-cts\n", "alice", "cifs/web@R", false,
       {18}, 0},
      {"per-SPN setting wins", "alice.krb5.tkt.encryption.types.cifs/web: aes128-cts\nalice.krb5.tkt.encryption.types.cifs: aes256-cts\n",
       "alice", "cifs/web@R", false, {17}, 0},
      {"other service: defaults", "alice.krb5.tkt.encryption.types.cifs: aes256-cts\n", "alice", "http/web@R", false,
       {18, 17, 23}, 2},
      {"global list", "kelvard.krb5.tkt.encryption.types: aes256-cts bogus-type aes256-cts arcfour-hmac-md5\n", "",
       "host/h", false, {18, 23}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    configure(c.keys);
    const size_t before = keytabLines("WARN").size();
    EnctypeList out = {99};
    GetSpnEncTypes(vorn::Props(), c.account, c.spn, c.desOnly, out);
    EXPECT_EQ(c.want, out);
    EXPECT_EQ(c.warnings, keytabLines("WARN").size() - before) << log_testing::joined(keytabLines("WARN"));
  }
  EXPECT_EQ(EnctypeList({1, 3, 23, 17, 18}), defaultKeytabEnctypes());
  krb5_enctype t = 0;
  EXPECT_TRUE(EncStrToEncType("AES256-CTS", t));
  EXPECT_EQ(18, t);
  EXPECT_TRUE(log_testing::contains(keytabLines("WARN"), "WARN Skipping invalid enctype: bogus-type"))
      << log_testing::joined(keytabLines("WARN"));
}

TEST_F(KeytabTest, EntryInSpnList) {
  struct Case {
    const char* entry;
    SpnList list;
    bool match;
  };
  const Case cases[] = {
      {"cifs/WEB@OTHER", {"CIFS/Web"}, true},     {"cifs/web2@R.TEST", {"CIFS/Web"}, false},
      {"webserver$@R.TEST", {"web"}, true},       {"WEB$@R.TEST", {"web$@X"}, true},
      {"web/h1@R.TEST", {"web"}, true},           {"host/web@R.TEST", {"web", "cifs/web"}, false},
      {"host/web@R.TEST", {"x", "HOST/web@Y"}, true}, {"alice@R.TEST", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    krb5_keytab_entry entry;
    std::memset(&entry, 0, sizeof entry);
    ASSERT_EQ(0, krb5_parse_name(ctx(), c.entry, &entry.principal));
    EXPECT_EQ(c.match, entryInSpnList(ctx(), &entry, c.list));
    krb5_free_principal(ctx(), entry.principal);
  }
}

TEST_F(KeytabTest, NewestEntryGivesTheKeyVersion) {
  add({{"host/h@R.TEST", 7, 18, 1000, 1}, {"host/h@R.TEST", 3, 18, 2000, 2}, {"other@R.TEST", 9, 18, 3000, 3},
       {"host/h@R.TEST", 2, 17, 2000, 4}});
  std::string path = m_keytab;
  EXPECT_EQ(3u, lastKvnoKrb5Keytab(ctx(), path, "HOST/H@r.test"));
  EXPECT_EQ(9u, lastKvnoKrb5Keytab(ctx(), path, ""));
  EXPECT_EQ(0u, lastKvnoKrb5Keytab(ctx(), path, "nobody@R.TEST"));
  std::string missing = m_dir.file("none");
  EXPECT_EQ(0u, lastKvnoKrb5Keytab(ctx(), missing, "host/h"));

  EnctypeList types = {23};
  GetEncTypesInKeytab(ctx(), m_keytab, 3, "host/h@R.TEST", types);
  EXPECT_EQ(EnctypeList({23, 18}), types);
  EXPECT_THROW(GetEncTypesInKeytab(ctx(), m_keytab, 3, "a@@b", types), KerberosException);
}

TEST_F(KeytabTest, ScanKeepsTheFirstKeyOfEachType) {
  add({{"a@R.TEST", 5, 18, 100, 0xa1}, {"b@R.TEST", 5, 18, 100, 0xb1}, {"b@R.TEST", 5, 17, 100, 0xb2},
       {"a@R.TEST", 4, 23, 50, 0xa3}});
  SecureStringMap keys;
  keys[17] = "kept";
  scanKeytabEntries(ctx(), m_keytab, 5, keys);
  ASSERT_EQ(2u, keys.size());
  EXPECT_EQ(keyOf(18, 0xa1), keys[18]);
  EXPECT_EQ("kept", keys[17]);
  SecureStringMap newest;
  getKeytabEntryInfo(ctx(), m_keytab, newest);
  EXPECT_EQ(2u, newest.size());
}

// ---- Temporary copy ----

struct FileId {
  ino_t inode;
  uid_t uid;
  gid_t gid;
  mode_t mode;
};

FileId idOf(const std::string& path) {
  struct stat st;
  std::memset(&st, 0, sizeof st);
  ::stat(path.c_str(), &st);
  return {st.st_ino, st.st_uid, st.st_gid, st.st_mode & 07777};
}

TEST_F(KeytabTest, CopyKeepsOwnerModeInodeAndTimes) {
  add({{"host/h@R.TEST", 4, 18, 1000000, 1}, {"host/h@R.TEST", 4, 17, 1000000, 2}});
  ASSERT_EQ(0, ::chown(m_keytab.c_str(), 4242, 4343));
  ASSERT_EQ(0, ::chmod(m_keytab.c_str(), 0640));
  const FileId before = idOf(m_keytab);
  {
    KerberosKeytab kt(ctx(), "WRFILE:" + m_keytab);
    kt.createTempFile();
    ASSERT_FALSE(kt.tempFileName.empty());
    EXPECT_EQ(before.inode, idOf(kt.tempFileName).inode) << "the handle writes into the old file";
    const FileId copy = idOf(m_keytab);
    EXPECT_NE(before.inode, copy.inode);
    EXPECT_EQ(4242u, copy.uid);
    EXPECT_EQ(0640u, copy.mode);
    // Readers see every old entry with its own time.
    std::vector<Entry> seen = read();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(1000000, seen[0].time);
    EXPECT_EQ(1000000, seen[1].time);
    krb5_keytab_entry e;
    std::memset(&e, 0, sizeof e);
    ASSERT_EQ(0, krb5_parse_name(ctx(), "host/h@R.TEST", &e.principal));
    std::string key = keyOf(18, 9);
    e.vno = 5;
    e.key.enctype = 18;
    e.key.length = 32;
    e.key.contents = reinterpret_cast<krb5_octet*>(&key[0]);
    ASSERT_EQ(0, krb5_kt_add_entry(ctx(), kt.keytab, &e));
    krb5_free_principal(ctx(), e.principal);
    EXPECT_EQ(2u, read().size()) << "a change stays private until the commit";
    EXPECT_EQ(3u, read(kt.tempFileName).size());
    kt.commit();
  }
  const FileId after = idOf(m_keytab);
  EXPECT_EQ(before.inode, after.inode);
  EXPECT_EQ(4242u, after.uid);
  EXPECT_EQ(4343u, after.gid);
  EXPECT_EQ(0640u, after.mode);
  EXPECT_EQ(3u, read().size());
  const std::string out = klist(m_keytab);
  EXPECT_NE(std::string::npos, out.find("01/12/70 13:46:40")) << out;  // the old entries' own time
  EXPECT_NE(std::string::npos, out.find("rc=0")) << out;
  EXPECT_EQ("", vorn_test::commandOutput("ls " + m_dir.path() + " | grep -v -e '^krb5' -e '^x.log'"));
}

TEST_F(KeytabTest, MissingKeytabIsCreatedAtCommitWithMode0600) {
  ::umask(022);
  {
    KerberosKeytab kt(ctx(), "WRFILE:" + m_keytab);
    kt.createTempFile();
    EXPECT_NE(0, ::access(m_keytab.c_str(), F_OK));
    kt.commit();
  }
  EXPECT_EQ(0600u, idOf(m_keytab).mode);
  EXPECT_EQ(::geteuid(), idOf(m_keytab).uid);
}

TEST_F(KeytabTest, NoPermissionInTheDirectoryMovesNothing) {
  const std::string dir = m_dir.file("locked");
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
  const std::string path = dir + "/krb5.keytab";
  add({{"host/h@R.TEST", 4, 18, 1000, 1}}, path);
  ASSERT_EQ(0, ::chmod(path.c_str(), 0644));
  const FileId before = idOf(path);
  int fds[2];
  ASSERT_EQ(0, ::pipe(fds));
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    std::string message = "no exception";
    if (::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0) {
      try {
        KerberosKeytab kt(ctx(), "WRFILE:" + path);
        kt.createTempFile();
      } catch (const vorn::IOException& e) {
        message = e.what();
      }
    }
    ssize_t n = ::write(fds[1], message.data(), message.size());
    _exit(n > 0 ? 0 : 1);
  }
  ::close(fds[1]);
  char buf[512] = "";
  ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ("Error: 'mkfstemp' failed for temp keytab output file '" + path + ".XXXXXX': Permission denied",
            std::string(buf, static_cast<size_t>(n)));
  EXPECT_EQ(before.inode, idOf(path).inode);
  EXPECT_EQ("krb5.keytab\n", vorn_test::commandOutput("ls " + dir));
}

// ---- Removing old keys ----

TEST_F(KeytabTest, KeepCountFromTheConfiguration) {
  struct Case {
    const char* value;
    int keep;
    size_t warnings;
  };
  const Case cases[] = {{"25", 10, 1}, {"0", 3, 0}, {"-4", 3, 0}, {"abc", 3, 0}, {"7", 7, 0}, {"", 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    configure(std::string("kelvard.krb5.keytab.entries: ") + c.value + "\n");
    const size_t before = keytabLines("WARN").size();
    EXPECT_EQ(c.keep, numEntriesToKeep());
    EXPECT_EQ(c.warnings, keytabLines("WARN").size() - before);
  }
  EXPECT_TRUE(log_testing::contains(keytabLines("WARN"),
                                    "WARN kelvard.krb5.keytab.entries of 25 exceeded the maximum number of allowed "
                                    "keytab entries.  Using 10"))
      << log_testing::joined(keytabLines("WARN"));
}

TEST_F(KeytabTest, RetentionByEntryTime) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    unsigned keep;
    std::vector<krb5_kvno> left;  // key versions of host/h left, in file order
  };
  const Case cases[] = {
      {"four versions at four times, keep 3",
       {{"host/h@R.TEST", 4, 18, 100, 1}, {"host/h@R.TEST", 5, 18, 200, 1}, {"host/h@R.TEST", 6, 18, 300, 1},
        {"host/h@R.TEST", 7, 18, 400, 1}, {"host/h@R.TEST", 4, 17, 100, 1}},
       3,
       {5, 6, 7}},
      {"a version 1 keeps only the newest time",
       {{"host/h@R.TEST", 1, 18, 100, 1}, {"host/h@R.TEST", 2, 18, 200, 1}, {"host/h@R.TEST", 3, 18, 300, 1}},
       3,
       {3}},
      {"two versions in one second count once",
       {{"host/h@R.TEST", 4, 18, 100, 1}, {"host/h@R.TEST", 5, 18, 300, 1}, {"host/h@R.TEST", 6, 18, 300, 1}},
       1,
       {5, 6}},
      {"keep 0 removes every version",
       {{"host/h@R.TEST", 4, 18, 100, 1}, {"host/h@R.TEST", 5, 18, 300, 1}},
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(m_keytab.c_str());
    std::vector<Entry> entries = c.entries;
    entries.push_back({"other/h@R.TEST", 1, 18, 50, 2});  // not in the list: never removed
    add(entries);
    {
      KerberosKeytab kt(ctx(), "WRFILE:" + m_keytab);
      cleanKrb5Keytab(ctx(), {"HOST/h@ANY"}, c.keep, kt);
      kt.close();
    }
    std::vector<krb5_kvno> left;
    bool otherKept = false;
    for (const Entry& e : read()) {
      if (e.name == "host/h@R.TEST") left.push_back(e.kvno);
      if (e.name == "other/h@R.TEST") otherKept = true;
    }
    EXPECT_EQ(c.left, left);
    EXPECT_TRUE(otherKept);
  }
}

TEST_F(KeytabTest, WholeRemovalOfNames) {
  add({{"host/h@R.TEST", 4, 18, 100, 1}, {"cifs/h@R.TEST", 4, 18, 100, 1}, {"H$@R.TEST", 4, 18, 100, 1}});
  EXPECT_EQ(2u, deleteSpnKeytabEntries(ctx(), {"host/h", "h$"}, m_keytab));
  ASSERT_EQ(1u, read().size());
  EXPECT_EQ("cifs/h@R.TEST", read()[0].name);
  cleanDefaultKeytab(ctx(), {"cifs/h"});
  EXPECT_EQ(0u, read().size());
}

// ---- Keys of a new password ----

krb5_data dataOf(const std::string& s) {
  krb5_data d;
  d.magic = KV5M_DATA;
  d.length = static_cast<unsigned>(s.size());
  d.data = const_cast<char*>(s.data());
  return d;
}

// The key of password with salt for type, as the library derives it.
std::string derive(krb5_context ctx, krb5_enctype type, const std::string& password, const std::string& salt) {
  krb5_data pw = dataOf(password), s = dataOf(salt);
  krb5_keyblock key;
  if (krb5_c_string_to_key(ctx, type, &pw, &s, &key) != 0) return "";
  std::string out(reinterpret_cast<char*>(key.contents), key.length);
  krb5_free_keyblock_contents(ctx, &key);
  return out;
}

// The key bytes of the first entry of name and type.
std::string keyInKeytab(krb5_context ctx, const std::string& path, const std::string& name, krb5_enctype type) {
  std::string out;
  KerberosKeytab kt(ctx, "FILE:" + path);
  KerberosKeytabCursor cursor(ctx, kt.keytab);
  while (krb5_keytab_entry* e = cursor.next()) {
    char* text = nullptr;
    krb5_unparse_name(ctx, e->principal, &text);
    if (out.empty() && name == text && e->key.enctype == type)
      out.assign(reinterpret_cast<char*>(e->key.contents), e->key.length);
    krb5_free_unparsed_name(ctx, text);
    krb5_free_keytab_entry_contents(ctx, e);
  }
  return out;
}

TEST_F(KeytabTest, KeysOfAPasswordForEveryName) {
  KerberosData salt;
  const std::string saltText = "R.TESThostweb.r.test";
  salt.data.data = static_cast<char*>(malloc(saltText.size()));
  std::memcpy(salt.data.data, saltText.data(), saltText.size());
  salt.data.length = static_cast<unsigned>(saltText.size());
  const std::string password = "Secret-1";
  krb5_data pw = dataOf(password);
  const SpnList spns = {"host/h", "cifs/h"};
  EXPECT_EQ(9u, krb5KeytabAddSpns(ctx(), "", "kelvard", 258, "web$", spns, defaultKeytabEnctypes(), false, &pw, salt, 3));
  std::vector<Entry> entries = read();
  ASSERT_EQ(9u, entries.size());
  for (const Entry& e : entries) {
    EXPECT_EQ(258u, e.kvno);
    EXPECT_EQ(entries[0].time, e.time);
  }
  EXPECT_EQ(derive(ctx(), 18, password, saltText), keyInKeytab(ctx(), m_keytab, "web$@R.TEST", 18));
  EXPECT_EQ(derive(ctx(), 17, password, saltText), keyInKeytab(ctx(), m_keytab, "cifs/h@R.TEST", 17));
  EXPECT_TRUE(log_testing::contains(
      keytabLines("INFO"), "INFO Skipping encryption type 1 for host/h: not supported by the Kerberos library"))
      << log_testing::joined(keytabLines("INFO"));
  // The same password again: every entry is already there.
  EXPECT_EQ(0u, krb5KeytabAddSpns(ctx(), "", "kelvard", 258, "WEB$", spns, defaultKeytabEnctypes(), false, &pw, salt, 3));
  EXPECT_EQ(9u, read().size());
  // Without a password the newest keys are copied under the new version.
  EXPECT_EQ(3u, krb5KeytabAddSpns(ctx(), "", "kelvard", 259, "web$", {}, EnctypeList(), false, nullptr, salt, 3));
  EXPECT_EQ(derive(ctx(), 18, password, saltText), keyInKeytab(ctx(), m_keytab, "web$@R.TEST", 18));
  EXPECT_THROW(krb5KeytabAddSpns(ctx(), "", "kelvard", 260, "web$", {}, {16}, false, nullptr, salt, 3),
               KerberosException);
  // Key version 1 drops every older key of the names first.
  EXPECT_EQ(9u, krb5KeytabAddSpns(ctx(), "", "kelvard", 1, "web$", spns, defaultKeytabEnctypes(), false, &pw, salt, 3));
  for (const Entry& e : read()) EXPECT_EQ(1u, e.kvno) << e.name;
  // A desOnly account gets no key from this library.
  ::unlink(m_keytab.c_str());
  EXPECT_EQ(0u, krb5KeytabAddSpns(ctx(), "", "kelvard", 5, "old$", {"host/old"}, EnctypeList(), true, &pw, salt, 3));
  EXPECT_TRUE(log_testing::contains(keytabLines("WARN"),
                                    "WARN No key written for host/old: no encryption type supported by the Kerberos "
                                    "library"))
      << log_testing::joined(keytabLines("WARN"));
}

// The KDC of the configuration (127.0.0.9) is unreachable in a private
// network namespace.
TEST_F(KeytabTest, SaltWithoutAKdc) {
  net_testing::PrivateNetns ns;
  REQUIRE_NETNS(ns);
  const std::string password = "Secret-1";
  krb5_data pw = dataOf(password);
  krb5_principal user = nullptr;
  ASSERT_EQ(0, krb5_parse_name(ctx(), "alice@R.TEST", &user));
  KrbPrincipalPtr userHolder(user, KrbPrincipalDeleter{ctx()});
  try {
    writeKrb5Keytab(ctx(), pw, user, {}, "alice", 2, {18}, false, "", "alice", 0);
    ADD_FAILURE() << "a user without the KDC's salt got keys";
  } catch (const KerberosException& e) {
    EXPECT_EQ("Cannot get the salt from the KDC for alice@R.TEST: Cannot contact any KDC for requested realm",
              std::string(e.what()));
  }
  EXPECT_NE(0, ::access(m_keytab.c_str(), F_OK));

  vorn::saveSetting(SETTING_PREW2K_HOST_NAME, "web", vorn::SETTING_PUBLIC, true, true);
  krb5_principal machine = nullptr;
  ASSERT_EQ(0, krb5_parse_name(ctx(), "WEB$@R.TEST", &machine));
  KrbPrincipalPtr machineHolder(machine, KrbPrincipalDeleter{ctx()});
  writeKrb5Keytab(ctx(), pw, machine, {"host/web"}, "WEB$", 300, {18, 23}, false, "", "kelvard", 0);
  EXPECT_EQ(derive(ctx(), 18, password, "R.TESThostweb.r.test"), keyInKeytab(ctx(), m_keytab, "WEB$@R.TEST", 18));
  for (const Entry& e : read()) EXPECT_EQ(300u, e.kvno);
  EXPECT_EQ(4u, read().size());
}

// ---- kpasswd answers ----

TEST(KpasswdAnswerTest, ResultMapping) {
  struct Case {
    const char* what;
    krb5_error_code rc;
    int result;
    const char* code;
    const char* text;
    const char* cls;
    const char* message;
    int wantRc;
  };
  const Case cases[] = {
      {"access denied", 0, 5, "Access denied", "", "KerberosException", "Access denied", 5},
      {"with a result string", 0, 5, "Access denied", "not yours", "KerberosException", "Access denied: not yours", 5},
      {"conversions carried", 0, 3, "Hard error", "%s%n", "KerberosException", "Hard error: %s%n", 3},
      {"policy", 0, 4, "Soft error", "too short", "BaseException", "password policy not matched", 1013},
      {"modified", KRB5KRB_AP_ERR_MODIFIED, -1, "", "", "BaseException", "password change rejected", 1014},
      {"unreachable", KRB5_KDC_UNREACH, -1, "", "", "KerberosException", "Cannot contact any KDC for requested realm",
       KRB5_KDC_UNREACH},
      {"accepted", 0, 0, "", "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string code = c.code, text = c.text;
    krb5_data codeData = dataOf(code), textData = dataOf(text);
    std::string cls, message;
    int rc = 0;
    try {
      throwKpasswdResult(c.rc, c.result, codeData, textData);
    } catch (const KerberosException& e) {
      cls = "KerberosException";
      message = e.what();
      rc = e.rc();
    } catch (const BaseException& e) {
      cls = "BaseException";
      message = e.what();
      rc = e.rc();
    }
    EXPECT_EQ(c.cls, cls);
    EXPECT_EQ(c.message, message);
    EXPECT_EQ(c.wantRc, rc);
  }
}

}  // namespace

// ---- A writer killed at each step ----

namespace {

const char* const CRASH_PATH_VAR = "JUVO_KEYTAB_CRASH_PATH";

// Adds key version 5 of host/h to the keytab the parent names: run by the
// crash test in a child process that strace kills at one system call.
TEST_F(KeytabTest, DISABLED_CrashWriter) {
  const char* path = ::getenv(CRASH_PATH_VAR);
  if (path == nullptr) GTEST_SKIP() << "run by KilledWriterLeavesACompleteKeytab only";
  KerberosData salt;
  const std::string password = "Secret-5";
  krb5_data pw = dataOf(password);
  krb5KeytabAddSpns(ctx(), path, "kelvard", 5, "", {"host/h"}, {18, 17, 23}, false, &pw, salt, 3);
}

TEST_F(KeytabTest, KilledWriterLeavesACompleteKeytab) {
  if (vorn_test::runCommand("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // The writer's steps: the old file's second name (link), the copy over
  // the path, the old file to the temporary name, and the commit's rename.
  const char* points[] = {"link:when=1", "rename:when=1", "rename:when=2", "rename:when=3", ""};
  for (const char* point : points) {
    SCOPED_TRACE(*point ? point : "no kill");
    ::unlink(m_keytab.c_str());
    add({{"host/h@R.TEST", 4, 18, 1000, 1}, {"host/h@R.TEST", 4, 17, 1000, 2}, {"host/h@R.TEST", 4, 23, 1000, 3}});
    std::string inject = *point ? std::string(" -e inject=") + point + ":signal=KILL" : "";
    // LeakSanitizer cannot run under ptrace.
    const std::string command = std::string("env ASAN_OPTIONS=detect_leaks=0 ") + CRASH_PATH_VAR + "=" + m_keytab + " strace -f -qq -o /dev/null" +
                                inject + " " + self +
                                " --gtest_also_run_disabled_tests --gtest_filter=KeytabTest.DISABLED_CrashWriter"
                                " >/dev/null 2>&1";
    const int status = vorn_test::runCommand(command);
    const std::string out = klist(m_keytab, "-k");
    EXPECT_NE(std::string::npos, out.find("rc=0")) << out;
    std::vector<Entry> entries = read();
    size_t old = 0, fresh = 0;
    for (const Entry& e : entries) (e.kvno == 4 ? old : fresh) += 1;
    EXPECT_EQ(3u, old) << out;
    EXPECT_TRUE(fresh == 0 || fresh == 3) << out;
    if (*point == '\0') {
      EXPECT_EQ(0, status);
      EXPECT_EQ(3u, fresh);
    } else {
      EXPECT_NE(0, status);
    }
    if (std::string(point) == "rename:when=3") {
      EXPECT_EQ(0u, fresh) << "killed before the commit";
    }
  }
}

}  // namespace

namespace {

// The default keytab "/etc/krb5.keytab", in a writable overlay over /etc.
TEST_F(KeytabTest, DefaultKeytabUnderEtc) {
  vorn_test::TempDir overlay;
  const std::string upper = overlay.file("upper"), work = overlay.file("work");
  ASSERT_EQ(0, ::mkdir(upper.c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(work.c_str(), 0755));
  if (vorn_test::runCommand("mount -t overlay overlay -o lowerdir=/etc,upperdir=" + upper + ",workdir=" + work +
                            " /etc >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no overlay over /etc";
  std::string err;
  ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &err)) << err;
  FileLogTest::configure("log: DEBUG\n");  // no "kelvard.krb5.keytab": the default
  ::unlink("/etc/krb5.keytab");
  KerberosData salt;
  const std::string password = "Secret-1";
  krb5_data pw = dataOf(password);
  EXPECT_EQ(4u, krb5KeytabAddSpns(ctx(), "", "kelvard", 2, "web$", {"host/web"}, {18, 17}, false, &pw, salt, 3));
  EXPECT_EQ(4u, read("/etc/krb5.keytab").size());
  EXPECT_EQ(0600u, idOf("/etc/krb5.keytab").mode);
  EXPECT_EQ(0, ::access((upper + "/krb5.keytab").c_str(), F_OK)) << "written into the overlay only";
  std::string path;
  EXPECT_EQ(2u, lastKvnoKrb5Keytab(ctx(), path, "web$"));
  cleanDefaultKeytab(ctx(), {"host/web", "web$"});
  EXPECT_EQ(0u, read("/etc/krb5.keytab").size());
}

}  // namespace
