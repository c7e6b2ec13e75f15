// The audit NSS module's pieces in-process: the /etc/passwd reader, the copy
// into the caller's buffer, the audit-level helpers, the shell wrapper path,
// the "@localhost" suffix, the APU list and the collector-reply reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/zorqfw/include/nss_query_daemon.h"
#include "lib/zorqfw/include/pq_auditlevel.h"
#include "nss/include/nss_local.h"
#include "nss/include/nsslam.h"
#include "support/testenv.h"

namespace {

using vorn_test::writeFile;

std::string entryText(const struct passwd& e) {
  return std::string(e.pw_name) + ":" + e.pw_passwd + ":" + std::to_string(e.pw_uid) + ":" +
         std::to_string(e.pw_gid) + ":" + e.pw_gecos + ":" + e.pw_dir + ":" + e.pw_shell;
}

// Each line read alone: the reader's verdict and the entry it built.
struct LineCase {
  std::string line;
  int result;
  const char* entry;
};

TEST(NextPasswdLine, LinesAsATable) {
  const std::vector<LineCase> cases = {
      {"alice:x:1001:1001::/home/alice:/bin/bash\n", 0, "alice:x:1001:1001::/home/alice:/bin/bash"},
      {"  \tbob:x:2:3:Bob:/b:/bin/sh", 0, "bob:x:2:3:Bob:/b:/bin/sh"},
      {"# comment\n", 1, nullptr},
      {"   # indented comment\n", 1, nullptr},
      {"\n", 1, nullptr},
      {"a:b:c:d:e:f:g:h\n", 1, nullptr},
      {"x::1a:1:::\n", 1, nullptr},
      {"x::1:1b:::\n", 1, nullptr},
      {"+::::::\n", 0, "+::0:0:::"},
      {"x:::1:::\n", 1, nullptr},
      {"short:x:1:1\n", 1, nullptr},
      {"big:x:4294967296:1:::\n", 1, nullptr},
      {"max:x:4294967295:1:::\n", 0, "max:x:4294967295:1:::"},
      // Over-long: skipped whole, and its tail never reads as an entry.
      {std::string(1100, 'a') + ":x:0:0:::\n", 1, nullptr},
  };
  for (const LineCase& c : cases) {
    FILE* f = fmemopen(const_cast<char*>(c.line.data()), c.line.size(), "r");
    ASSERT_NE(f, nullptr);
    struct passwd e;
    char buffer[1024];
    int r = nextPasswdLine(&e, buffer, sizeof(buffer), f);
    EXPECT_EQ(r, c.result) << c.line;
    if (r == 0 && c.entry != nullptr) {
      EXPECT_EQ(entryText(e), c.entry);
    }
    // The next read reaches the end: nothing of the line is left over.
    EXPECT_EQ(nextPasswdLine(&e, buffer, sizeof(buffer), f), -1) << c.line;
    fclose(f);
  }
}

class LocalPasswd : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    writeFile(m_tmp.file("passwd"),
              "# users\n"
              "\n"
              "x::1a:1:::\n" +
                  std::string(1100, 'z') + "\n" +
                  "toor:x:0:0:first:/root:/bin/sh\n"
                  "root:x:0:0:root:/root:/bin/bash\n"
                  "alice:x:1001:1001::/home/alice:/bin/bash\n");
    ASSERT_TRUE(m_mounts.bind(m_tmp.file("passwd"), "/etc/passwd"));
  }
  vorn_test::TempDir m_tmp;
  vorn_test::Mounts m_mounts;
};

TEST_F(LocalPasswd, LookupsAsATable) {
  struct {
    const char* name;
    long uid;
    int found;
    const char* entry;
  } cases[] = {
      {"alice", -1, 0, "alice:x:1001:1001::/home/alice:/bin/bash"},
      {"Alice", -1, 1, nullptr},
      {"x", -1, 1, nullptr},
      {nullptr, 0, 0, "toor:x:0:0:first:/root:/bin/sh"},  // uid 0 in file order
      {nullptr, 1001, 0, "alice:x:1001:1001::/home/alice:/bin/bash"},
      {nullptr, 4242, 1, nullptr},
  };
  for (const auto& c : cases) {
    struct passwd e;
    char buffer[1024];
    int r = c.name != nullptr ? findLocalPasswdByName(c.name, &e, buffer, sizeof(buffer))
                              : findLocalPasswdByUid(static_cast<uid_t>(c.uid), &e, buffer, sizeof(buffer));
    EXPECT_EQ(r, c.found) << (c.name ? c.name : std::to_string(c.uid));
    if (r == 0) {
      EXPECT_EQ(entryText(e), c.entry);
    }
  }
}

TEST_F(LocalPasswd, UnreadableFileIsAMissWithEnoent) {
  ::chmod(m_tmp.file("passwd").c_str(), 0);
  // Root reads through mode bits; an unreadable file is one that cannot be opened.
  m_mounts.undo();
  ASSERT_TRUE(m_mounts.tmpfs(m_tmp.file("empty")));
  ASSERT_TRUE(m_mounts.bind(m_tmp.file("empty"), "/etc"));
  NssLookupRequest request;
  std::memset(&request, 0, sizeof(request));
  request.name = "alice";
  UserProfile* profile = new UserProfile();
  EXPECT_EQ(getUserProfileFromLocal(NSS_QUERY_BY_NAME, &request, profile), 0);
  EXPECT_EQ(request.errnoValue, ENOENT);
  request.errnoValue = 0;
  request.uid = 0;
  EXPECT_EQ(getUserProfileFromLocal(NSS_QUERY_BY_UID, &request, profile), 0);
  EXPECT_EQ(request.errnoValue, ENOENT);
  delete profile;
}

// The copy into the caller's buffer: exact size succeeds, one byte short
// fails with ERANGE, with the texts copied so far and zeros elsewhere.
class BufferSize : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    for (const char* d : {"/etc/pelquin", "/etc/morvex", "/var/morvex", "/var/pelquin", "/var/log"})
      ASSERT_TRUE(m_mounts.tmpfs(d));
    writeFile("/etc/pelquin/pelquin.conf", "nss.user.override.userlist = bob:no_audit\nnss.program.ignore = none\n");
    writeFile(m_tmp.file("passwd"), "bob:pw:1002:1002:Bob:/home/bob:/bin/bash\n");
    ASSERT_TRUE(m_mounts.bind(m_tmp.file("passwd"), "/etc/passwd"));
    if (::access("/usr/sbin/kelvard", F_OK) != 0) {
      ASSERT_TRUE(m_mounts.tmpfs(m_tmp.file("sbin")));
      ASSERT_EQ(vorn_test::runCommand("cp -a /usr/sbin/. " + m_tmp.file("sbin") + "/ 2>/dev/null; true"), 0);
      writeFile(m_tmp.file("sbin/kelvard"), "");
      ASSERT_TRUE(m_mounts.bind(m_tmp.file("sbin"), "/usr/sbin"));
    }
    NssModuleLoad();
  }
  vorn_test::TempDir m_tmp;
  vorn_test::Mounts m_mounts;
};

TEST_F(BufferSize, ExactSizeSucceedsOneShortIsErange) {
  const size_t exact = std::strlen("bob") + std::strlen("pw") + std::strlen("Bob") + std::strlen("/home/bob") +
                       std::strlen("/bin/bash") + 5;
  std::vector<char> buffer(exact + 16, 'Q');
  struct passwd pw;
  int err = -1;
  EXPECT_EQ(_nss_pelquin_getpwnam_r("bob", &pw, buffer.data(), exact, &err), NSS_STATUS_SUCCESS);
  EXPECT_EQ(err, 0);
  EXPECT_STREQ(pw.pw_shell, "/bin/bash");
  EXPECT_EQ(buffer[exact], 'Q');
  std::fill(buffer.begin(), buffer.end(), 'Q');
  EXPECT_EQ(_nss_pelquin_getpwnam_r("bob", &pw, buffer.data(), exact - 1, &err), NSS_STATUS_TRYAGAIN);
  EXPECT_EQ(err, ERANGE);
  // name, password, gecos and directory fit; the rest of the buffer is zero.
  EXPECT_EQ(std::string(buffer.data(), exact - 1), std::string("bob\0pw\0Bob\0/home/bob\0", 21) +
                                                       std::string(exact - 1 - 21, '\0'));
  EXPECT_EQ(buffer[exact - 1], 'Q');
}

TEST_F(BufferSize, ZeroLengthIsNotFoundWithErrnoZero) {
  char buffer[8];
  struct passwd pw;
  int err = -1;
  EXPECT_EQ(_nss_pelquin_getpwnam_r("bob", &pw, buffer, 0, &err), NSS_STATUS_NOTFOUND);
  EXPECT_EQ(err, 0);
}

TEST_F(BufferSize, LineFormReportsSuccess) {
  ClientContext context;
  InitClientContext(&context, GetVeskMsgTable(), 107, nullptr, 0, "auditlevel.logdest", "file /dev/null", "log",
                    "INFO");
  char buffer[256];
  NssLookupRequest request;
  std::memset(&request, 0, sizeof(request));
  request.context = &context;
  request.name = "bob";
  request.buffer = buffer;
  request.buflen = sizeof(buffer);
  EXPECT_EQ(_nss_pelquin_core_r(NSS_QUERY_BY_NAME, &request), NSS_STATUS_SUCCESS);
  EXPECT_EQ(request.errnoValue, 0);
  EXPECT_STREQ(buffer, "bob:pw:1002:1002:Bob:/home/bob:/bin/bash");
  EXPECT_EQ(request.returnedLength, std::strlen(buffer) + 1);
  FreeClientContext(&context);
}

// The module's own log buffer, outside a client context: its settings come
// from the module's property object, the level name matched exactly.
TEST(ModuleLogBuffer, SettingsFromTheModuleProperties) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn_test::Mounts mounts;
  ASSERT_TRUE(mounts.tmpfs("/etc/pelquin"));
  struct {
    const char* conf;
    int level;
    int timeout;
    int connectTimeout;
  } cases[] = {
      {"", 2, 300, 5},
      {"log = TRACE\nlog.timeout = 42\nlumo.connect.timeout = 7\n", 0, 42, 7},
      {"log = DEBUG\n", 1, 300, 5},
      {"log = WARNING\n", 3, 300, 5},
      {"log = ERROR\n", 4, 300, 5},
      {"log = FATAL\n", 5, 300, 5},
      {"log = debug\n", 2, 300, 5},
      {"log = WARN\n", 2, 300, 5},
  };
  for (const auto& c : cases) {
    writeFile("/etc/pelquin/pelquin.conf", c.conf);
    NssModuleLoad();
    LogBufferHandle b = NssNewClientLogBuffer();
    ASSERT_NE(b, nullptr) << c.conf;
    EXPECT_EQ(b->level, c.level) << c.conf;
    EXPECT_EQ(b->timeout, c.timeout) << c.conf;
    EXPECT_EQ(b->connectTimeout, c.connectTimeout) << c.conf;
    EXPECT_STREQ(b->programName, NssModuleProcessName());
    EXPECT_STREQ(b->destination, "file /var/log/pelquin_client.log");
    char socket[1024];
    ASSERT_EQ(GetVeskSocket(socket, sizeof(socket)), 1);
    EXPECT_STREQ(b->socketPath, socket);
    EXPECT_EQ(b->table, GetVeskMsgTable());
    EXPECT_EQ(b->started, 1);
    EXPECT_EQ(b->pending, nullptr);
    EXPECT_EQ(LogBufferClose(b), 0);
  }
  NssModuleUnload();
}

// The module's client context is the shared one built for the collector: its
// settings come from "/etc/pelquin/pelquin.conf" through the module's
// accessors, time-outs as plain numbers (a negative one gives its default),
// level names by the client context's table, the program name from the
// module's load, and the table the caller hands it.
TEST(CollectorContext, SettingsFromPelquinConf) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn_test::Mounts mounts;
  ASSERT_TRUE(mounts.tmpfs("/etc/pelquin"));
  struct {
    const char* conf;
    int timeout;
    int connectTimeout;
    int signSetting;
    const char* socket;
    int level;
    const char* destination;
  } cases[] = {
      {"", 300, 5, LUMO2_MSG_SIGNING_DISABLED, "/var/pelquin/audit", 2, "file /dev/null"},
      {"lumo.timeout = 42\nlumo.connect.timeout = 7\nvesk.socket = /run/vesk\nlumo2.message.signing = required\n"
       "log = TRACE\nauditlevel.logdest = syslog\n",
       42, 7, LUMO2_MSG_SIGNING_REQUIRED, "/run/vesk", 0, "syslog"},
      {"lumo.timeout = -5\nlumo.connect.timeout = -1\nlumo2.message.signing = allowed\n", 300, 5,
       LUMO2_MSG_SIGNING_ALLOWED, "/var/pelquin/audit", 2, "file /dev/null"},
      {"log = debug\n", 300, 5, LUMO2_MSG_SIGNING_DISABLED, "/var/pelquin/audit", 1, "file /dev/null"},
      {"log = WARN\n", 300, 5, LUMO2_MSG_SIGNING_DISABLED, "/var/pelquin/audit", 3, "file /dev/null"},
      {"log = ERROR\n", 300, 5, LUMO2_MSG_SIGNING_DISABLED, "/var/pelquin/audit", 4, "file /dev/null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conf);
    writeFile("/etc/pelquin/pelquin.conf", c.conf);
    NssModuleLoad();
    // Once over the module's property object (detached afterwards), once
    // over a file the context loads itself.
    for (ZFWProperties* props : {NssModuleProperties(), static_cast<ZFWProperties*>(nullptr)}) {
      ClientContext context;
      InitClientContext(&context, GetVeskMsgTable(), 107, props, 0, "auditlevel.logdest", "file /dev/null", "log",
                        "INFO");
      EXPECT_EQ(context.timeout, c.timeout);
      EXPECT_EQ(context.connectTimeout, c.connectTimeout);
      EXPECT_EQ(context.signSetting, c.signSetting);
      EXPECT_EQ(context.table, GetVeskMsgTable());
      EXPECT_EQ(context.session, nullptr);
      ASSERT_NE(context.properties, nullptr);
      EXPECT_EQ(props == nullptr, context.properties != NssModuleProperties());
      EXPECT_STREQ(context.programName, NssModuleProcessName());
      ASSERT_NE(context.logBuffer, nullptr);
      EXPECT_STREQ(context.logBuffer->socketPath, c.socket);
      EXPECT_EQ(context.logBuffer->level, c.level);
      EXPECT_STREQ(context.logBuffer->destination, c.destination);
      EXPECT_EQ(context.logBuffer->timeout, c.timeout);
      if (props != nullptr) ClearClientProperties(&context.properties);
      FreeClientContext(&context);
    }
  }
  NssModuleUnload();
}

TEST(AuditLevel, FromText) {
  struct {
    const char* text;
    int level;
  } cases[] = {{"0", 0},
               {"1", 1},
               {"2", -1},
               {"3", -1},
               {"NO_AUDIT", 1},
               {"audit_if_possible", 0},
               {"Audit_Required", 2},
               {"use_sysrights", 3},
               {"no audit", -1},
               {"", -1},
               {"audit", -1}};
  for (const auto& c : cases) EXPECT_EQ(ZORQAuditLevelFromText(c.text), c.level) << c.text;
  EXPECT_EQ(ZORQAuditLevelFromText(std::string(4097, 'a').c_str()), -1);
  EXPECT_STREQ(ZORQAuditLevelName(7), "not_set");
}

class WithProps : public ::testing::Test {
 protected:
  void load(const char* text) {
    writeFile(m_tmp.file("conf"), text);
    ASSERT_EQ(newPropsFromFile(&m_props, m_tmp.file("conf").c_str(), 0, 0), 0);
    std::memset(&m_context, 0, sizeof(m_context));
    m_context.properties = m_props;
  }
  void TearDown() override {
    if (m_props != nullptr) destroyProps(m_props);
  }
  vorn_test::TempDir m_tmp;
  ZFWProperties* m_props = nullptr;
  ClientContext m_context;
};

TEST_F(WithProps, ParseUserPropertyEntries) {
  load("x = 1\n");
  struct {
    const char* text;
    const char* name;
    int level;
    int uid;
    int type;
  } cases[] = {
      {"svc:2", "svc", 3, -1, 1},  // level field 2 is no level: the default entry level
      {"svc:1", "svc", 1, -1, 1},
      {"a::5", "a", 3, 5, 1},
      {"a:no_audit:x", "a", 1, -1, 1},  // malformed, still used
      {" oracle : no_audit ", "oracle", 1, -1, 1},  // blanks of entries are dropped
      {"1001", "", 3, 1001, 1},
      {"svc::1200:aduser", "svc", 3, 1200, 2},
      {"svc::1200:LOCALUSER", "svc", 3, 1200, 1},
      {"svc::1200:other", "svc", 3, 1200, 0},
  };
  for (const auto& c : cases) {
    ZORQUserProperty* p = parseUserProperty(&m_context, c.text);
    ASSERT_NE(p, nullptr) << c.text;
    EXPECT_STREQ(p->name, c.name) << c.text;
    EXPECT_EQ(p->auditLevel, c.level) << c.text;
    EXPECT_EQ(p->uid, c.uid) << c.text;
    EXPECT_EQ(p->type, c.type) << c.text;
    free(p);
  }
  EXPECT_EQ(parseUserProperty(&m_context, nullptr), nullptr);
  EXPECT_EQ(parseUserProperty(&m_context, std::string(4096, 'a').c_str()), nullptr);
}

TEST_F(WithProps, DerivedLevels) {
  load("nss.alt.zone.auditlevel = no audit\n");
  EXPECT_EQ(ZORQAltZoneLevel(&m_context), 3);
  EXPECT_EQ(ZORQConflictLevel(&m_context, 3), 0);
  EXPECT_EQ(ZORQDefaultEntryLevel(&m_context), 3);
}

TEST_F(WithProps, ConflictingSysrightsUser) {
  writeFile(m_tmp.file("ignore"), "alice\n");
  ::chmod(m_tmp.file("ignore").c_str(), 0644);
  std::string conf = "nss.user.override.userlist = bob:no_audit\nuser.ignore = file:" + m_tmp.file("ignore") + "\n";
  load(conf.c_str());
  EXPECT_EQ(ZORQGetOverrideAuditLevelForUser(&m_context, "alice"), 0);
  EXPECT_EQ(ZORQGetOverrideAuditLevelForUser(&m_context, "bob"), 1);
  destroyProps(m_props);
  m_props = nullptr;
  load((conf + "nss.audit.compat = true\n").c_str());
  EXPECT_EQ(ZORQGetOverrideAuditLevelForUser(&m_context, "alice"), 3);
}

TEST_F(WithProps, SkipListBeatsOverride) {
  load("pqsh.user.skiplist = alice carol\nnss.user.override.userlist = alice:audit_required\n");
  EXPECT_EQ(ZORQGetOverrideAuditLevelForUser(&m_context, "alice"), 1);
  EXPECT_EQ(isAuditUserSkipList(&m_context, "carol"), 0);
  EXPECT_EQ(isAuditUserSkipList(&m_context, "Carol"), 1);
}

TEST_F(WithProps, NoLoginShells) {
  load("x = 1\n");
  char out[64];
  EXPECT_EQ(isNoLoginShell(&m_context, "/usr/sbin/nologin", out, sizeof(out)), 1);
  EXPECT_STREQ(out, "/usr/sbin/nologin");
  EXPECT_EQ(isNoLoginShell(&m_context, "/sbin/nologin2", out, sizeof(out)), 0);
  EXPECT_EQ(isNoLoginShell(&m_context, "/bin/bash", out, sizeof(out)), 0);
}

TEST(ShellWrapper, Paths) {
  char out[64];
  AuditedShellPath("/bin/bash", out, sizeof(out));
  EXPECT_STREQ(out, "/bin/zorqx/bash");
  AuditedShellPath("ksh", out, sizeof(out));
  EXPECT_STREQ(out, "/zorqx/ksh");
  AuditedShellPath("/usr/local/bin/zsh", out, sizeof(out));
  EXPECT_STREQ(out, "/usr/local/bin/zorqx/zsh");
}

TEST(LocalhostSuffix, Cases) {
  char out[512];
  struct {
    std::string in;
    int rc;
    std::string out;
  } cases[] = {
      {"alice", 0, "alice@localhost"},
      {"alice@localhost", 0, "alice@localhost"},
      {"alice@localhost.x", 0, "alice@localhost.x@localhost"},
      {"", 0, "@localhost"},
      {std::string(501, 'a'), 0, std::string(501, 'a') + "@localhost"},
      {std::string(502, 'a'), -1, ""},
      {std::string(501, 'a') + "@localhost", 0, std::string(501, 'a') + "@localhost"},
      {std::string(502, 'a') + "@localhost", -1, ""},
      {std::string(512, 'a'), -1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddLocalhostSuffix(c.in.c_str(), out, sizeof(out)), c.rc) << c.in.size();
    if (c.rc == 0) {
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(ApuList, Lines) {
  struct {
    const char* list;
    int permitted;
  } cases[] = {
      {"alice:x:1:1::/home/alice:/bin/sh\n", 1},
      {"alice:x:1:1::/home/alice\n", 0},
      {"alice\n", 0},
      {"bob:x:1:1::/home/bob:/bin/sh\nalice:::::::\n", 0},
      {"+::::::\n", 1},
      {":x:1:1::/home/alice:/bin/sh\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    std::string text = c.list;
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size() + 1, "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ZORQReadApuList(nullptr, f, "alice"), c.permitted) << c.list;
    fclose(f);
  }
}

// A reply built as the collector would: found flag, then the seven fields.
MsgHandle reply(int fields) {
  int st = 0;
  MsgHandle m = MsgNew(NSSGetPasswdDataByName2, MSG_REPLY, GetVeskMsgTable(), VESK_HEADER_RESERVE, &st);
  if (fields >= 0) MsgWriteBool(m, 1);
  if (fields > 0) MsgWriteString(m, "alice");
  if (fields > 1) MsgWriteString(m, "x");
  if (fields > 2) MsgWriteUInt32(m, 1001);
  if (fields > 3) MsgWriteUInt32(m, 1001);
  if (fields > 4) MsgWriteString(m, "");
  if (fields > 5) MsgWriteString(m, "/home/alice");
  if (fields > 6) MsgWriteString(m, "/bin/bash");
  MsgComplete(m);
  return m;
}

TEST(VeskReply, CompleteReplyIsAProfile) {
  UserProfile* p = new UserProfile();
  int found = 0;
  EXPECT_EQ(readVeskProfileReply(nullptr, reply(7), p, &found), 1);
  EXPECT_EQ(found, 1);
  EXPECT_STREQ(p->pw_name, "alice");
  EXPECT_EQ(p->pw_uid, 1001u);
  EXPECT_STREQ(p->pw_shell, "/bin/bash");
  free(p->pw_name);
  FreeString(p->pw_passwd, 1);
  free(p->pw_gecos);
  free(p->pw_dir);
  free(p->pw_shell);
  MsgFree(p->reply);
  delete p;
}

TEST(VeskReply, ShortFoundReplyIsAFailedQuery) {
  for (int fields = 0; fields < 7; ++fields) {
    UserProfile* p = new UserProfile();
    int found = 1;
    EXPECT_EQ(readVeskProfileReply(nullptr, reply(fields), p, &found), 0) << fields;
    EXPECT_EQ(found, 0);
    EXPECT_EQ(p->pw_name, nullptr);
    EXPECT_EQ(p->pw_uid, 0u);
    EXPECT_EQ(p->reply, nullptr);
    delete p;
  }
  UserProfile* p = new UserProfile();
  int found = 1;
  EXPECT_EQ(readVeskProfileReply(nullptr, reply(-1), p, &found), 0);
  EXPECT_EQ(found, 0);
  delete p;
}

TEST(StringHelpers, InPlace) {
  char out[32];
  EXPECT_STREQ(StripBlanks(out, " a b\tc "), "abc");
  char text[] = "MiXeD 1";
  EXPECT_STREQ(StrToLower(text), "mixed 1");
  EXPECT_STREQ(StrToUpper(text), "MIXED 1");
  char name[8];
  EXPECT_EQ(GetProcessNameByPid(name, 0, getpid()), nullptr);
  EXPECT_EQ(GetProcessNameByPid(nullptr, 8, getpid()), nullptr);
  EXPECT_STREQ(GetProcessNameByPid(name, sizeof(name), getpid()), "nss_nss");  // cut to length - 1
}

// The collector's socket: "vesk.socket" names a file under /var/pelquin/.
struct SocketCase {
  std::string value;
  const char* path;
};

const std::string kLongSocket = "/var/pelquin/" + std::string(1000, 'x');

class VeskSocket : public ::testing::TestWithParam<SocketCase> {};

TEST_P(VeskSocket, ResolvedOncePerProcess) {
  REQUIRE_PRIVATE_MOUNTS();
  vorn_test::Mounts mounts;
  ASSERT_TRUE(mounts.tmpfs("/etc/pelquin"));
  writeFile("/etc/pelquin/pelquin.conf", GetParam().value.empty() ? "" : "vesk.socket = " + GetParam().value + "\n");
  char path[1024];
  ASSERT_EQ(GetVeskSocket(path, sizeof(path)), 1);
  EXPECT_STREQ(path, GetParam().path);
  // Kept for the process: a later change of the file is not seen.
  writeFile("/etc/pelquin/pelquin.conf", "vesk.socket = other\n");
  ASSERT_EQ(GetVeskSocket(path, sizeof(path)), 1);
  EXPECT_STREQ(path, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Values, VeskSocket,
                         ::testing::Values(SocketCase{"", "/var/pelquin/audit"},
                                           SocketCase{"collector", "/var/pelquin/collector"},
                                           // The longest value a configuration line holds still fits.
                                           SocketCase{std::string(1000, 'x'), kLongSocket.c_str()}),
                         [](const ::testing::TestParamInfo<SocketCase>& i) { return std::to_string(i.index); });

}  // namespace
