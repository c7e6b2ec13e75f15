// The audit collector's client library loaded at run time: finding it at its
// fixed path, binding its entry points, the version check, and the Send,
// Connect and Disconnect commands, against the stand-in library.
#include "juvo/audit_trail/audit_trail_pq_libloader.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/audit_trail/audit_trail_plugin.h"
#include "juvo/audit_trail/audit_trail_testing.h"

using audit_testing::hasDebug;
using audit_testing::installLibrary;
using audit_testing::joined;
using audit_testing::Params;
using audit_testing::recorded;
using vorn::ATPqLibDynamicLoader;

namespace {

const std::string PATH = "/usr/share/morvex/lib64/libatpq.so";

const std::vector<std::string> VERSION_QUERIES = {
    "query|AtapiGetVerMajor",           "query|AtapiGetVerMinor",           "query|AtapiGetVerPatch",
    "query|AtapiGetMinSupportVerMajor", "query|AtapiGetMinSupportVerMinor", "query|AtapiGetMinSupportVerPatch",
};

class PqLoaderTest : public audit_testing::AuditTrailTest {
 protected:
  void SetUp() override {
    audit_testing::AuditTrailTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    audit_testing::loadConfig();
  }
};

bool hasInfo(const std::string& message) {
  return log_testing::contains(log_testing::logBodies(), "INFO  audittrail.pqloader " + message);
}

// ---- Finding and loading ------------------------------------------------------

TEST_F(PqLoaderTest, MissingLibraryIsLookedForOncePerProcess) {
  EXPECT_EQ(1, FindPQAuditTrailLib());
  EXPECT_EQ(ATPqLibDynamicLoader::LOAD_NO_FILE, ATPqLibDynamicLoader::getInstance()->loadState());
  EXPECT_TRUE(hasDebug("audittrail.pqloader",
                       "Unable to locate PQ audit trail library " + PATH +
                           " (errno=2). Please make sure you have Skarnel install or the installed PQ does support "
                           "AuditTrail event logging. Skip logging AuditTrail event to PQ."))
      << joined(log_testing::logBodies());
  EXPECT_TRUE(hasDebug("audittrail.plugin", "PQ audit trail library is unavailable"));

  // Installed later, the library stays unseen: the file is not looked for again.
  installLibrary();
  EXPECT_EQ(1, FindPQAuditTrailLib());
  EXPECT_TRUE(recorded().empty()) << joined(recorded());

  // Unloading resets the states, so the next use looks again.
  ATPqLibDynamicLoader::getInstance()->unload();
  EXPECT_EQ(0, FindPQAuditTrailLib());
}

TEST_F(PqLoaderTest, LibraryThatFailsToOpenIsRetriedAtEveryUse) {
  vorn_test::writeFile(PATH, "not a shared object\n", 0755);
  EXPECT_EQ(1, FindPQAuditTrailLib());
  boost::shared_ptr<ATPqLibDynamicLoader> loader = ATPqLibDynamicLoader::getInstance();
  EXPECT_EQ(ATPqLibDynamicLoader::LOAD_FAILED, loader->loadState());
  std::vector<std::string> failures = audit_testing::logged("INFO  audittrail.pqloader Fail to load library " + PATH +
                                                            ", reason:");
  ASSERT_EQ(2u, failures.size()) << joined(log_testing::logBodies());  // FindPQAuditTrailLib and getInstance
  EXPECT_NE(std::string::npos, failures[0].find(", will try again in next round")) << failures[0];

  installLibrary();
  EXPECT_EQ(0, FindPQAuditTrailLib());
  EXPECT_EQ(ATPqLibDynamicLoader::LOAD_LOADED, loader->loadState());
  EXPECT_TRUE(loader->isAvailable());
}

TEST_F(PqLoaderTest, CompatibleLibraryIsLoadedBoundAndCheckedOnce) {
  installLibrary();
  boost::shared_ptr<ATPqLibDynamicLoader> loader = ATPqLibDynamicLoader::getInstance();
  EXPECT_EQ(ATPqLibDynamicLoader::LOAD_LOADED, loader->loadState());
  EXPECT_TRUE(loader->isBound());
  EXPECT_EQ(ATPqLibDynamicLoader::VERSION_COMPATIBLE, loader->versionState());
  EXPECT_TRUE(loader->isAvailable());
  EXPECT_EQ(loader.get(), ATPqLibDynamicLoader::getInstance().get());

  // Loaded once, the version asked once: major, minor, patch, then the minimum.
  std::vector<std::string> expected = {"load"};
  expected.insert(expected.end(), VERSION_QUERIES.begin(), VERSION_QUERIES.end());
  EXPECT_EQ(expected, recorded());
  // No command before the first event: the library reaches the daemon itself.
  EXPECT_TRUE(audit_testing::recorded("Connect").empty());
}

// ---- The version check --------------------------------------------------------

struct VersionCase {
  const char* version;
  const char* minimum;
  unsigned encoded;
  unsigned encodedMinimum;
  bool accepted;
  const char* message;  // INFO message of a refusal
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.version << "-min-" << c.minimum; }

class PqVersionTest : public PqLoaderTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(PqVersionTest, OursAndTheLibrarysVersionMustAcceptEachOther) {
  const VersionCase& c = GetParam();
  ::setenv("ATAPI_STANDIN_VERSION", c.version, 1);
  ::setenv("ATAPI_STANDIN_MIN_VERSION", c.minimum, 1);
  installLibrary();
  boost::shared_ptr<ATPqLibDynamicLoader> loader = ATPqLibDynamicLoader::getInstance();
  EXPECT_EQ(c.accepted, loader->isAvailable());
  EXPECT_EQ(c.accepted ? ATPqLibDynamicLoader::VERSION_COMPATIBLE : ATPqLibDynamicLoader::VERSION_INCOMPATIBLE,
            loader->versionState());
  if (c.message != nullptr) {
    EXPECT_TRUE(hasInfo(c.message)) << joined(log_testing::logBodies());
  }
  EXPECT_EQ(c.accepted ? 0 : 1, FindPQAuditTrailLib());

  // A refused library is never called: its commands are answered with 1.
  AtapiConnectArgs connect = {"AtapiConnectArgs", 0, 0};
  EXPECT_EQ(c.accepted ? 0 : 1, loader->command("Connect", &connect));
  EXPECT_EQ(c.accepted ? 1u : 0u, audit_testing::recorded("Connect").size());
  // The check ran once: six queries, however often the loader was taken.
  EXPECT_EQ(6u, audit_testing::recorded("query|").size());

  EXPECT_EQ(c.encoded, loader->getVersion());
  EXPECT_EQ(c.encodedMinimum, loader->getMinSupportVersion());
}

INSTANTIATE_TEST_SUITE_P(
    Versions, PqVersionTest,
    ::testing::Values(
        VersionCase{"1.0.0", "9.9.9", 100, 999, true, nullptr},
        VersionCase{"1.2.0", "1.0.0", 120, 100, true, nullptr},
        VersionCase{"2.0.0", "0.1.0", 200, 10, true, nullptr},
        VersionCase{"1.2.0", "1.1.0", 120, 110, false,
                    "The PQ audit trail library min support version 1.1.0 is newer than ZAV version 1.0.0, the "
                    "logging to PQ is skipped. please update ZAV"},
        VersionCase{"0.9.9", "0.0.0", 99, 0, false,
                    "The ZAV min support version 1.0.0 is newer than PQ audit trail library version 0.9.9, the "
                    "logging to PQ is skipped. please update PQ audit trail library"},
        // Parts of 10 or more are not carried: 1.10.0 encodes like 2.0.0.
        VersionCase{"1.10.0", "1.0.0", 200, 100, true, nullptr},
        VersionCase{"1.10.0", "1.1.0", 200, 110, false,
                    "The PQ audit trail library min support version 1.1.0 is newer than ZAV version 1.0.0, the "
                    "logging to PQ is skipped. please update ZAV"}));

// ---- Missing entry points -----------------------------------------------------

TEST_F(PqLoaderTest, LibraryWithoutCommandStaysLoadedButUnused) {
  installLibrary(ATAPI_STANDIN_NOCOMMAND_LIB);
  boost::shared_ptr<ATPqLibDynamicLoader> loader = ATPqLibDynamicLoader::getInstance();
  EXPECT_EQ(ATPqLibDynamicLoader::LOAD_LOADED, loader->loadState());
  EXPECT_FALSE(loader->isBound());
  EXPECT_EQ(ATPqLibDynamicLoader::VERSION_NOT_CHECKED, loader->versionState());
  EXPECT_FALSE(loader->isAvailable());
  EXPECT_EQ(1, FindPQAuditTrailLib());
  EXPECT_EQ(0u, loader->getVersion());
  // Loaded once, never asked for its version.
  EXPECT_EQ((std::vector<std::string>{"load"}), recorded());
}

TEST_F(PqLoaderTest, LibraryWithoutInstallationNameIsUsable) {
  installLibrary(ATAPI_STANDIN_NOINSTALLATION_LIB);
  boost::shared_ptr<ATPqLibDynamicLoader> loader = ATPqLibDynamicLoader::getInstance();
  EXPECT_TRUE(loader->isAvailable());
  char* name = reinterpret_cast<char*>(1);
  int error = 0;
  EXPECT_EQ(0, loader->getInstallationName(&name, &error));
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(1, error);
}

TEST_F(PqLoaderTest, InstallationNameComesFromTheLibrary) {
  ::setenv("ATAPI_STANDIN_INSTALLATION", "Site A", 1);
  installLibrary();
  boost::shared_ptr<ATPqLibDynamicLoader> loader = ATPqLibDynamicLoader::getInstance();
  char* name = nullptr;
  int error = -1;
  loader->getInstallationName(&name, &error);
  ASSERT_NE(nullptr, name);
  EXPECT_STREQ("Site A", name);
  EXPECT_EQ(0, error);
  std::free(name);
}

// ---- Sending ------------------------------------------------------------------

const struct timeval EVENT_TIME = {1600000000, 123456};

int send(Params& params, const char* session = "0f8fad5b-d9cb-469f-a165-70867728950e") {
  return SetAuditTrailEvent_PQ("Olvanti Suite", "Trusted Path", 2700, &EVENT_TIME, "host1.example.com", "alice",
                               "S-1-5-21-1", session, 4242, params.list);
}

const std::string SENT_HEAD =
    "Send|Olvanti Suite|Trusted Path|2700|1600000000.123456|host1.example.com|alice|sid=null|"
    "0f8fad5b-d9cb-469f-a165-70867728950e|4242|";

TEST_F(PqLoaderTest, SendCarriesTheEventAndEveryParameterInTheRecordLayout) {
  installLibrary();
  Params params;
  params.add(AT_PARAM_UINT16, int(65535));
  params.add(AT_PARAM_UINT32, unsigned(4000000000u));
  params.add(AT_PARAM_UINT64, uint64_t(18446744073709551615ull));
  params.add(AT_PARAM_INT16, int(-7));
  params.add(AT_PARAM_INT32, int(-70000));
  params.add(AT_PARAM_INT64, int64_t(-5000000000ll));
  params.add(AT_PARAM_FLOAT, double(1.5));
  params.text("DC1=x|y");
  params.add(AT_PARAM_BYTE, int(0x41));
  params.add(AT_PARAM_WCHAR, int(0x263a));
  struct timeval tv = {1599999999, 5000};
  params.add(AT_PARAM_EPOCHTIME, tv);
  params.text(nullptr);

  EXPECT_EQ(0, send(params));
  EXPECT_EQ((std::vector<std::string>{SENT_HEAD +
                                      "errno=0|pad=ok|12|1:65535|2:4000000000|3:18446744073709551615|4:-7|5:-70000|"
                                      "6:-5000000000|7:1.5|8:DC1=x|y|10:65|11:9786|12:1599999999.005000|8:null|rc=0"}),
            audit_testing::recorded("Send"));
  // One send, nothing else.
  EXPECT_TRUE(audit_testing::recorded("Connect").empty());
  EXPECT_TRUE(audit_testing::recorded("Disconnect").empty());
}

TEST_F(PqLoaderTest, NullSessionAndEmptyListAreSent) {
  installLibrary();
  Params params;
  EXPECT_EQ(0, send(params, nullptr));
  EXPECT_EQ((std::vector<std::string>{"Send|Olvanti Suite|Trusted Path|2700|1600000000.123456|host1.example.com|"
                                      "alice|sid=null|(null)|4242|errno=0|pad=ok|0|rc=0"}),
            audit_testing::recorded("Send"));
}

TEST_F(PqLoaderTest, UnavailableLibraryIsNotCalled) {
  Params params;
  EXPECT_EQ(1, send(params));
  EXPECT_TRUE(hasDebug("audittrail.plugin", "PQ audit trail library is unavailable"));
}

TEST_F(PqLoaderTest, FailedSendIsRetriedOnceAfterReconnecting) {
  ::setenv("ATAPI_STANDIN_FAIL", "Send=1", 1);
  installLibrary();
  Params params;
  params.text("DC1");
  EXPECT_EQ(0, send(params));
  std::vector<std::string> commands;
  for (const std::string& line : recorded())
    if (line.compare(0, 6, "query|") != 0 && line != "load") commands.push_back(line);
  // The resend carries the same record, whose atapiErrno still holds the
  // first attempt's error.
  EXPECT_EQ((std::vector<std::string>{
                SENT_HEAD + "errno=0|pad=ok|1|8:DC1|rc=7",
                "Disconnect|rc=0",
                "Connect|errno=0|pad=ok|rc=0",
                SENT_HEAD + "errno=104|pad=ok|1|8:DC1|rc=0",
            }),
            commands);
  EXPECT_EQ(1u, audit_testing::logged("DEBUG audittrail.plugin Fail to send").size());
  EXPECT_TRUE(hasDebug("audittrail.plugin",
                       "Fail to send audit trail events to VESK rc=7 (atapiErrno=104). Try to connect to VESK again "
                       ".... "))
      << joined(log_testing::logBodies());
}

TEST_F(PqLoaderTest, FailedReconnectEndsTheAttempt) {
  ::setenv("ATAPI_STANDIN_FAIL", "Send=*,Connect=*", 1);
  ::setenv("ATAPI_STANDIN_FAIL_RC", "9", 1);
  ::setenv("ATAPI_STANDIN_ERRNO", "111", 1);
  installLibrary();
  Params params;
  EXPECT_EQ(9, send(params));
  EXPECT_EQ(1u, audit_testing::recorded("Send").size());
  EXPECT_EQ(1u, audit_testing::recorded("Disconnect").size());
  EXPECT_EQ((std::vector<std::string>{"Connect|errno=0|pad=ok|rc=9"}), audit_testing::recorded("Connect"));
  EXPECT_TRUE(hasDebug("audittrail.plugin",
                       "Failed to connect to VESK rc=9 (atapiErrno=111). Skip sending current audit trail event to "
                       "VESK. "))
      << joined(log_testing::logBodies());
}

TEST_F(PqLoaderTest, SecondFailedSendDropsTheEvent) {
  ::setenv("ATAPI_STANDIN_FAIL", "Send=2", 1);
  installLibrary();
  Params params;
  EXPECT_EQ(7, send(params));
  EXPECT_EQ(2u, audit_testing::recorded("Send").size());
  EXPECT_EQ(1u, audit_testing::recorded("Connect").size());
  EXPECT_TRUE(log_testing::contains(log_testing::logBodies(),
                                    "INFO  audittrail.plugin Fail to send audit trail events to VESK rc=7 "
                                    "(atapiErrno:104). Skip sending current audit trail event to VESK."))
      << joined(log_testing::logBodies());
}

// ---- Unloading ----------------------------------------------------------------

TEST_F(PqLoaderTest, UnloadDisconnectsThenClosesAndAllowsANewAttempt) {
  installLibrary();
  boost::shared_ptr<ATPqLibDynamicLoader> loader = ATPqLibDynamicLoader::getInstance();
  ASSERT_TRUE(loader->isAvailable());
  loader->unload();
  EXPECT_EQ(ATPqLibDynamicLoader::LOAD_NOT_TRIED, loader->loadState());
  EXPECT_FALSE(loader->isBound());
  EXPECT_EQ(ATPqLibDynamicLoader::VERSION_NOT_CHECKED, loader->versionState());
  std::vector<std::string> lines = recorded();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ("Disconnect|rc=0", lines[lines.size() - 2]);
  EXPECT_EQ("unload", lines.back());
  EXPECT_EQ(1, loader->command("Send", nullptr));  // not loaded: the library is not called

  EXPECT_TRUE(ATPqLibDynamicLoader::getInstance()->isAvailable());
  EXPECT_EQ(2u, audit_testing::recorded("load").size());
}

// The loader of a child process that uses the library and then exits.
std::vector<std::string> linesOfExitingChild() {
  pid_t child = ::fork();
  if (child == 0) {
    FindPQAuditTrailLib();
    std::exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return recorded();
}

TEST_F(PqLoaderTest, ExitDisconnectsACompatibleLibraryThenClosesIt) {
  installLibrary();
  std::vector<std::string> expected = {"load"};
  expected.insert(expected.end(), VERSION_QUERIES.begin(), VERSION_QUERIES.end());
  expected.push_back("Disconnect|rc=0");
  expected.push_back("unload");
  EXPECT_EQ(expected, linesOfExitingChild());
}

TEST_F(PqLoaderTest, ExitClosesAnIncompatibleLibraryWithoutACommand) {
  ::setenv("ATAPI_STANDIN_VERSION", "0.9.0", 1);
  installLibrary();
  std::vector<std::string> expected = {"load"};
  expected.insert(expected.end(), VERSION_QUERIES.begin(), VERSION_QUERIES.end());
  expected.push_back("unload");
  EXPECT_EQ(expected, linesOfExitingChild());
}

}  // namespace
