// The ID-mapping plug-in as Debian's cifs-utils loads it: cifs.idmap given a
// key of a private session keyring, and getcifsacl, with the plug-in linked
// at /etc/cifs-utils/idmap-plugin and the client API stand-in behind it.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_testing.h"
#include "support/syslog_testing.h"
#include "support/testenv.h"

namespace {

// Each object carries one kind of Unix id, so a SID that resolves to alice has to end at _Uid and
// one that resolves to staff at _Gid.
const char* const FIXTURE =
    "object Person alice S-1-5-21-1-2-3-1001 _UnixName=alice _Uid=1001\n"
    "object Group staff S-1-5-21-1-2-3-513 _UnixName=staff _Gid=513\n";

class CifsUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    // The skip returns from SetUp, so nothing is mounted and the test body does not run.
    for (const char* tool : {"/usr/sbin/cifs.idmap", "/usr/bin/getcifsacl", "/usr/bin/keyctl"})
      if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    std::string err;
    // The fresh tmpfs is empty, so the symlink below cannot fail on a link that the machine
    // already has there.
    ASSERT_TRUE(m_mounts.tmpfs("/etc/cifs-utils", &err)) << err;
    ASSERT_EQ(0, ::symlink(MAPWICK_PLUGIN, "/etc/cifs-utils/idmap-plugin"));
    useFixture(FIXTURE);
  }
  // Every call takes a new file name (fixture1, fixture2) and deletes the record, so calls() then
  // sees only the commands run afterwards.
  void useFixture(const std::string& content) {
    m_fixture = m_dir.file("fixture" + std::to_string(++m_fixtures));
    vorn_test::writeFile(m_fixture, content);
    ::unlink(record().c_str());
  }
  std::string record() const { return m_dir.file("record"); }
  // The environment of the cifs-utils programs, then the command.
  std::string withStandin(const std::string& command) const {
    const std::string preload = MAPWICK_PRELOAD;
    return "env FENX_STANDIN_FIXTURE=" + m_fixture + " FENX_STANDIN_RECORD=" + record() +
           (preload.empty() ? "" : " LD_PRELOAD=" + preload) + " ASAN_OPTIONS=detect_leaks=0 " + command;
  }
  // Runs cifs.idmap on a new user key with the description in a private
  // session keyring.
  void runIdmap(const std::string& description) {
    // The single quotes keep the outer shell from expanding $(...), so the key is added inside the
    // new session and @s means that session's keyring. The description is not quoted and must hold
    // no shell characters. The exit status is dropped: the tests judge by the record or by syslog.
    vorn_test::runCommand(withStandin("keyctl session - sh -c 'cifs.idmap $(keyctl add user " + description +
                                      " x @s)' >/dev/null 2>&1"));
  }
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const std::string& l : log_testing::fileLines(record()))
      if (l.rfind("zav", 0) == 0) out.push_back(l);
    return out;
  }

  vorn_test::TempDir m_dir;
  vorn_test::Mounts m_mounts;
  std::string m_fixture;
  int m_fixtures = 0;
};

TEST_F(CifsUtilsTest, IdmapMapsKeysThroughThePlugin) {
  // Each list is the complete call sequence in order. A SID is tried as a person's name, as a
  // group's name and then as a SID. The category then picks the attribute: staff is no Person, so
  // Group is asked too and _Gid is read.
  const struct {
    const char* description;
    std::vector<std::string> calls;
  } cases[] = {
      {"os:S-1-5-21-1-2-3-1001",
       {"zavSessionOpen 1 21", "zavSetOption 1 1 4", "zavLookupObjectByName Person S-1-5-21-1-2-3-1001",
        "zavLookupObjectByName Group S-1-5-21-1-2-3-1001", "zavLookupObjectBySid S-1-5-21-1-2-3-1001",
        "zavIsObjectCategory Person", "zavGetAttributeInt _Uid", "zavSessionClose"}},
      {"gs:S-1-5-21-1-2-3-513",
       {"zavSessionOpen 1 21", "zavSetOption 1 1 4", "zavLookupObjectByName Person S-1-5-21-1-2-3-513",
        "zavLookupObjectByName Group S-1-5-21-1-2-3-513", "zavLookupObjectBySid S-1-5-21-1-2-3-513",
        "zavIsObjectCategory Person", "zavIsObjectCategory Group", "zavGetAttributeInt _Gid", "zavSessionClose"}},
      {"oi:1001",
       {"zavSessionOpen 1 21", "zavSetOption 1 1 4", "zavLookupObjectByUnixId 1 1001", "zavGetAttributeStr _SID",
        "zavSessionClose"}},
      {"gi:513",
       {"zavSessionOpen 1 21", "zavSetOption 1 1 4", "zavLookupObjectByUnixId 2 513", "zavGetAttributeStr _SID",
        "zavSessionClose"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    // Without a fresh record, the second case would also see the eight calls of the first.
    useFixture(FIXTURE);
    runIdmap(c.description);
    EXPECT_EQ(c.calls, calls());
  }
}

TEST_F(CifsUtilsTest, FailedMappingIsLoggedWithThePluginText) {
  syslog_testing::RsyslogPeer syslog;
  std::string out;
  if (!syslog.start(m_dir.path(), &out)) GTEST_SKIP() << "rsyslogd did not start: " << out;
  // The fixture holds no object with this SID, so the lookup has to fail.
  runIdmap("os:S-1-5-21-9-9-9-1");
  std::vector<std::string> lines = syslog.messages("Unable to convert", 1);
  ASSERT_EQ(1u, lines.size());
  // cifs.idmap names the key by its whole description (type, ids, rights, text).
  const std::string prefix = "cifs.idmap:| Unable to convert user;";
  const std::string suffix = ";os:S-1-5-21-9-9-9-1 to UID: ZAV_CODE_NO_SUCH_OBJECT";
  EXPECT_NE(std::string::npos, lines[0].find(prefix)) << lines[0];
  // The min keeps the start in range: a line shorter than the suffix is compared whole and fails,
  // where a wrapped position would make substr throw.
  EXPECT_EQ(suffix, lines[0].substr(lines[0].size() - std::min(lines[0].size(), suffix.size()))) << lines[0];
}

TEST_F(CifsUtilsTest, GetcifsaclReportsAFailingInit) {
  // This fixture makes the session open fail with code 32, which has to reach the user as
  // ZAV_CODE_NO_KELVARD.
  useFixture("fail zavSessionOpen 32\n");
  const std::string file = m_dir.file("some-file");
  vorn_test::writeFile(file, "x");
  std::string out = vorn_test::commandOutput(withStandin("getcifsacl " + file + " 2>&1"));
  EXPECT_NE(std::string::npos, out.find("WARNING: unable to initialize idmapping plugin: ZAV_CODE_NO_KELVARD\n"))
      << out;
}

}  // namespace
