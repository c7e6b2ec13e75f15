// The install rules of the deliverables and the base library, run into a
// staging DESTDIR with prefix /usr: exactly the expected files at their
// Debian places, the installed copies' run-time facts read from their ELF,
// and the staged tree laid over /usr of a private host where each
// deliverable is used as a user uses it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/log_testing.h"
#include "support/testenv.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Installs one component into stage; the files and links it holds then,
// relative to stage and sorted.
std::vector<std::string> installComponent(const std::string& stage, const std::string& component,
                                          std::string* log) {
  *log = vorn_test::commandOutput("DESTDIR=" + stage + " " STAGE_CMAKE " --install " STAGE_BUILD_DIR
                                  " --prefix /usr --component " + component + " 2>&1; echo status=$?");
  return lines(vorn_test::commandOutput("cd " + stage + " && find . ! -type d | sed 's|^\\./||' | LC_ALL=C sort"));
}

// Installs every component into stage with the one command of the README;
// cmake's output and its exit status.
std::string installEverything(const std::string& stage) {
  return vorn_test::commandOutput("DESTDIR=" + stage + " " STAGE_CMAKE " --install " STAGE_BUILD_DIR
                                  " --prefix /usr 2>&1; echo status=$?");
}

// The entries of one kind of the dynamic section ("NEEDED", "RUNPATH", ...),
// as the bracketed values readelf prints.
std::vector<std::string> dynamicEntries(const std::string& file, const std::string& kind) {
  std::vector<std::string> out;
  for (const std::string& line : lines(vorn_test::commandOutput("readelf -d " + file + " 2>/dev/null"))) {
    if (line.find("(" + kind + ")") == std::string::npos) continue;
    size_t open = line.find('['), close = line.rfind(']');
    if (open != std::string::npos && close != std::string::npos && close > open)
      out.push_back(line.substr(open + 1, close - open - 1));
  }
  return out;
}

struct Case {
  const char* component;
  std::vector<std::string> files;  // relative to the stage
  mode_t mode;                     // their permission bits
  std::vector<std::string> exports;  // functions the first file must define
  bool onlyThese;                    // and no other dynamic symbol
  // Those of files that are symbolic links, with the target each holds.
  std::vector<std::pair<std::string, std::string>> links = {};
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.component; }

class StagedInstall : public ::testing::TestWithParam<Case> {};

TEST_P(StagedInstall, PutsExactlyItsFilesInPlace) {
  const Case& c = GetParam();
  vorn_test::TempDir stage;
  std::string log;
  std::vector<std::string> got = installComponent(stage.path(), c.component, &log);
  ASSERT_NE(log.find("status=0"), std::string::npos) << log;
  EXPECT_EQ(got, c.files) << log;
  for (const std::string& f : c.files) {
    struct stat st;
    ASSERT_EQ(::lstat((stage.path() + "/" + f).c_str(), &st), 0) << f;
    auto link = std::find_if(c.links.begin(), c.links.end(), [&](const auto& l) { return l.first == f; });
    if (link != c.links.end()) {
      ASSERT_TRUE(S_ISLNK(st.st_mode)) << f;
      char target[PATH_MAX] = {0};
      ASSERT_GT(::readlink((stage.path() + "/" + f).c_str(), target, sizeof target - 1), 0) << f;
      EXPECT_EQ(std::string(target), link->second) << f;
      continue;
    }
    EXPECT_TRUE(S_ISREG(st.st_mode)) << f;
    // Programs 0755, loadable objects 0644 as Debian ships them.
    EXPECT_EQ(st.st_mode & 07777, c.mode) << f;
  }
  if (c.exports.empty()) return;
  std::vector<std::string> defined = lines(vorn_test::commandOutput(
      "nm -D --defined-only " + stage.path() + "/" + c.files[0] + " | awk '{print $2 \" \" $3}' | sort"));
  std::vector<std::string> wanted;
  for (const std::string& e : c.exports) wanted.push_back("T " + e);
  if (c.onlyThese) {
    EXPECT_EQ(defined, wanted);
  } else {
    for (const std::string& w : wanted)
      EXPECT_NE(std::find(defined.begin(), defined.end(), w), defined.end()) << w;
  }
}

const std::string kMultiarch = STAGE_MULTIARCH;

INSTANTIATE_TEST_SUITE_P(
    Components, StagedInstall,
    ::testing::Values(Case{"wardle", {"usr/sbin/wardle"}, 0755, {}, false},
                      // Its soname is its file name: no versioned file, no link.
                      Case{"libjuvo", {"usr/lib/" + kMultiarch + "/libjuvo.so"}, 0644, {}, false},
                      // The six entry points cifs-utils resolves, nothing else.
                      Case{"mapwick",
                           {"usr/lib/" + kMultiarch + "/cifs-utils/" STAGE_MAPWICK_NAME},
                           0644,
                           {"cifs_idmap_exit_plugin", "cifs_idmap_ids_to_sids", "cifs_idmap_init_plugin",
                            "cifs_idmap_sid_to_str", "cifs_idmap_sids_to_ids", "cifs_idmap_str_to_sid"},
                           true},
                      Case{"pyfenx",
                           {"usr/lib/python3/dist-packages/" STAGE_PYFENX_NAME},
                           0644,
                           {"PyInit_pyfenx"},
                           false},
                      Case{"pylumo", {"usr/lib/python3/dist-packages/pylumo.so"}, 0644, {"PyInit_pylumo"}, false}
#ifdef STAGE_NSS32_PROBE
                      ,
                      // The module under its soname, and the name glibc loads
                      // for the service "pelquin" beside it.
                      Case{"nss",
                           {"usr/lib/i386-linux-gnu/libnss_pelquin.so.2",
                            "usr/lib/i386-linux-gnu/libnss_pelquin32.so.0"},
                           0644,
                           {},
                           false,
                           {{"usr/lib/i386-linux-gnu/libnss_pelquin.so.2", "libnss_pelquin32.so.0"}}}
#endif
                      ),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.component); });

// The installed wardle finds its libraries in the product's directories
// only: its one run-time path is theirs (nothing of the build tree), and it
// still names the local RPC client library it never calls.
TEST(StagedWardle, RunTimePathIsTheProductsLibraryDirectories) {
  vorn_test::TempDir stage;
  std::string log;
  installComponent(stage.path(), "wardle", &log);
  ASSERT_NE(log.find("status=0"), std::string::npos) << log;
  const std::string program = stage.path() + "/usr/sbin/wardle";
  std::vector<std::string> paths = dynamicEntries(program, "RUNPATH");
  std::vector<std::string> old = dynamicEntries(program, "RPATH");
  paths.insert(paths.end(), old.begin(), old.end());
  EXPECT_EQ(paths, std::vector<std::string>{"/usr/share/morvex/lib64:/usr/share/morvex/kerberos/lib64"});
  std::string dynamic = vorn_test::commandOutput("readelf -d " + program);
  EXPECT_EQ(dynamic.find(STAGE_BUILD_DIR), std::string::npos) << dynamic;
  std::vector<std::string> needed = dynamicEntries(program, "NEEDED");
  auto has = [&](const std::string& prefix) {
    for (const std::string& n : needed)
      if (n.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("libjuvo.so")) << dynamic;
  EXPECT_TRUE(has("liblumo.so")) << dynamic;
  EXPECT_TRUE(has("libtirpc.so")) << dynamic;
}

// The one install command of the README, every component at once: each
// deliverable, the base library and the Kerberos plug-in at its place.
TEST(StagedProduct, OneCommandInstallsEverything) {
  vorn_test::TempDir stage;
  std::string log = installEverything(stage.path());
  ASSERT_NE(log.find("status=0"), std::string::npos) << log;
  std::vector<std::string> want = {"usr/bin/tolvek",
#ifdef STAGE_NSS32_PROBE
                                   "usr/lib/i386-linux-gnu/libnss_pelquin.so.2",
                                   "usr/lib/i386-linux-gnu/libnss_pelquin32.so.0",
#endif
                                   "usr/lib/" + kMultiarch + "/krb5/plugins/libkrb5/" STAGE_LOCATE_NAME,
                                   "usr/lib/python3/dist-packages/" STAGE_PYFENX_NAME,
                                   "usr/lib/python3/dist-packages/pylumo.so",
                                   "usr/lib/" + kMultiarch + "/cifs-utils/" STAGE_MAPWICK_NAME,
                                   "usr/lib/" + kMultiarch + "/libjuvo.so",
                                   "usr/sbin/evquill",
                                   "usr/sbin/wardle"};
  std::sort(want.begin(), want.end());
  std::vector<std::string> got =
      lines(vorn_test::commandOutput("cd " + stage.path() + " && find . ! -type d | sed 's|^\\./||'"));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want) << log;
}

// ---- The staged tree in use ------------------------------------------------------

// The file the loader took for a needed library, as the trace of the loaded
// objects names it (LD_TRACE_LOADED_OBJECTS), with links resolved; empty when
// it found none.
std::string loadedFrom(const std::string& trace, const std::string& library) {
  for (const std::string& line : lines(trace)) {
    std::string::size_type at = line.find(library + " => /");
    if (at == std::string::npos) continue;
    std::string path = line.substr(at + library.size() + 4);
    path = path.substr(0, path.find(' '));
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
  }
  return "";
}

// The whole product installed with the README's command into a stage, and
// the stage laid over /usr of the private host (an overlay with the stage
// above the system's /usr), as if installed there; the libraries of the
// product family that this project does not ship are the stand-ins.
class StagedHost : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    std::string log = installEverything(m_stage.path());
    ASSERT_NE(log.find("status=0"), std::string::npos) << log;
    std::string err;
    for (const char* dir : {"/run", "/var/log"}) ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << dir << ": " << err;
    // The stand-ins' run paths lead into the build tree: its copy of the base
    // library is hidden, so that the staged one is the only one to be found.
    vorn_test::writeFile(m_scratch.file("empty"), "");
    ASSERT_TRUE(m_mounts.bind(m_scratch.file("empty"), STAGE_BUILT_LIBJUVO, &err)) << err;
    // The outside libraries, for the programs that find them on the library path.
    ::mkdir(outside().c_str(), 0755);
    vorn_test::writeFile(outside() + "/liblumo.so", vorn_test::readFile(STAGE_LUMO_LIB), 0755);
    vorn_test::writeFile(outside() + "/libfenx.so", vorn_test::readFile(STAGE_FENX_LIB), 0755);
  }
  void TearDown() override {
    if (m_overlay) ::umount2("/usr", MNT_DETACH);
    m_overlay = false;
    m_mounts.undo();
  }

  // A file put into the stage before it is laid over /usr (path from /).
  void stageFile(const std::string& path, const std::string& content, mode_t mode) {
    vorn_test::writeFile(m_stage.path() + path, content, mode);
  }
  // Lays the stage over /usr.
  void layStage() {
    std::string opts = "lowerdir=" + m_stage.path() + "/usr:/usr";
    ASSERT_EQ(::mount("overlay", "/usr", "overlay", MS_RDONLY, opts.c_str()), 0) << std::strerror(errno);
    m_overlay = true;
  }
  std::string outside() const { return m_scratch.file("outside"); }
  // The environment of a command that loads sanitizer-built objects into a
  // program built without them (the system's python3).
  static std::string sanitizerRuntimes() {
    const std::string preload = STAGE_PRELOAD;
    return (preload.empty() ? "" : "LD_PRELOAD=" + preload + " ") + "ASAN_OPTIONS=detect_leaks=0 ";
  }

  vorn_test::TempDir m_stage;
  vorn_test::TempDir m_scratch;
  vorn_test::Mounts m_mounts;
  bool m_overlay = false;
};

// wardle loads the base library from the multiarch directory, after the
// product's directory of its run path, where the outside client library
// lies; it then refuses a pid that is no number.
TEST_F(StagedHost, WardleStartsAndRefusesABadPid) {
  stageFile("/usr/share/morvex/lib64/liblumo.so", vorn_test::readFile(STAGE_LUMO_LIB), 0755);
  layStage();
  std::string err;
  ASSERT_TRUE(m_mounts.tmpfs("/etc/morvex", &err)) << err;
  vorn_test::writeFile("/etc/morvex/morvex.conf", "logger.destination: file\nlogger.file.flush.frequency: 1\n");
  std::string loaded = vorn_test::commandOutput("LD_TRACE_LOADED_OBJECTS=1 /usr/sbin/wardle 2>&1");
  EXPECT_EQ(loadedFrom(loaded, "libjuvo.so"), "/usr/lib/" + kMultiarch + "/libjuvo.so") << loaded;
  EXPECT_EQ(loadedFrom(loaded, "liblumo.so"), "/usr/share/morvex/lib64/liblumo.so") << loaded;
  const std::string errors = m_scratch.file("wardle.err");
  EXPECT_EQ(vorn_test::runCommand("/usr/sbin/wardle abc </dev/null >/dev/null 2>" + errors), 1)
      << vorn_test::readFile(errors);
  std::vector<std::string> lines = log_testing::loggerLines("watchdog.nis", "/var/log/morvex.log");
  EXPECT_TRUE(log_testing::contains(lines, "ERROR Invalid pid of 'abc'"))
      << log_testing::joined(lines) << vorn_test::readFile(errors);
}

// The system's python3 imports both modules from its dist-packages, with
// the outside libraries on the library path and the base library from the
// multiarch directory.
TEST_F(StagedHost, Python3ImportsTheModules) {
  if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  layStage();
  const struct {
    const char* module;
    std::string file;
  } cases[] = {
      {"pylumo", "/usr/lib/python3/dist-packages/pylumo.so"},
      {"pyfenx", "/usr/lib/python3/dist-packages/" STAGE_PYFENX_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    std::string program = std::string("import ") + c.module + "; print(" + c.module + ".__file__)";
    EXPECT_EQ(vorn_test::commandOutput("env -u PYTHONPATH -u PYTHONHOME LD_LIBRARY_PATH=" + outside() + " " +
                                       sanitizerRuntimes() + "/usr/bin/python3 -c '" + program + "' 2>&1"),
              c.file + "\n");
  }
}

// A 32-bit getpwnam through nsswitch.conf's "passwd: files pelquin": glibc
// loads the staged module for the service by its link, and the module logs
// the lookup of a user the files do not know.
TEST_F(StagedHost, NsswitchLineReachesTheModule) {
#if defined(STAGE_NSS32_PROBE) && defined(STAGE_QEMU_I386)
  // The agent program, without which the module answers nothing.
  stageFile("/usr/sbin/kelvard", "", 0755);
  layStage();
  std::string err;
  for (const char* dir : {"/etc/pelquin", "/var/pelquin"}) ASSERT_TRUE(m_mounts.tmpfs(dir, &err)) << dir << ": " << err;
  vorn_test::writeFile("/etc/pelquin/pelquin.conf", "log = DEBUG\n");
  // The module's log file, which it appends to but does not create.
  vorn_test::writeFile("/var/log/pelquin_client.log", "");
  vorn_test::writeFile(m_scratch.file("passwd"),
                       "root:x:0:0:root:/root:/bin/bash\nalice:x:1001:1001::/home/alice:/bin/sh\n");
  vorn_test::writeFile(m_scratch.file("nsswitch.conf"), "passwd: files pelquin\ngroup: files\n");
  ASSERT_TRUE(m_mounts.bind(m_scratch.file("passwd"), "/etc/passwd", &err)) << err;
  ASSERT_TRUE(m_mounts.bind(m_scratch.file("nsswitch.conf"), "/etc/nsswitch.conf", &err)) << err;
  EXPECT_EQ(vorn_test::commandOutput(STAGE_QEMU_I386 " " STAGE_NSS32_PROBE " getpwnam ghost 2>&1"), "none\n");
  std::string log = vorn_test::readFile("/var/log/pelquin_client.log");
  EXPECT_NE(log.find("DEBUG: pq nss: getting user profile for user ghost localonly=0\n"), std::string::npos) << log;
  // The files still answer first, and the module is then not asked.
  EXPECT_EQ(vorn_test::commandOutput(STAGE_QEMU_I386 " " STAGE_NSS32_PROBE " getpwnam alice 2>&1"),
            "alice:x:1001:1001::/home/alice:/bin/sh\n");
  log = vorn_test::readFile("/var/log/pelquin_client.log");
  EXPECT_EQ(log.find("for user alice"), std::string::npos) << log;
#else
  GTEST_SKIP() << "no i386 build of the module or no qemu-i386-static";
#endif
}

// cifs-utils' plug-in link to the staged plug-in, opened as cifs-utils opens
// it: the plug-in loads and its init opens a session of the client API
// library.
TEST_F(StagedHost, CifsPluginLinkLoadsThePlugin) {
  layStage();
  std::string err;
  ASSERT_TRUE(m_mounts.tmpfs("/etc/cifs-utils", &err)) << err;
  const std::string plugin = "/usr/lib/" + kMultiarch + "/cifs-utils/" STAGE_MAPWICK_NAME;
  ASSERT_EQ(::symlink(plugin.c_str(), "/etc/cifs-utils/idmap-plugin"), 0) << std::strerror(errno);
  // The client API library as the loader would find it on the library path.
  void* fenx = ::dlopen((outside() + "/libfenx.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(fenx, nullptr) << ::dlerror();
  const std::string record = m_scratch.file("fenx.record");
  ::setenv("FENX_STANDIN_RECORD", record.c_str(), 1);
  void* library = ::dlopen("/etc/cifs-utils/idmap-plugin", RTLD_NOW);
  ASSERT_NE(library, nullptr) << ::dlerror();
  auto init = reinterpret_cast<int (*)(void**, const char**)>(::dlsym(library, "cifs_idmap_init_plugin"));
  auto finish = reinterpret_cast<void (*)(void*)>(::dlsym(library, "cifs_idmap_exit_plugin"));
  ASSERT_TRUE(init != nullptr && finish != nullptr);
  void* handle = nullptr;
  const char* message = nullptr;
  EXPECT_EQ(init(&handle, &message), 0) << (message != nullptr ? message : "");
  EXPECT_NE(handle, nullptr);
  if (handle != nullptr) finish(handle);
  ::unsetenv("FENX_STANDIN_RECORD");
  std::vector<std::string> calls = lines(vorn_test::readFile(record));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().rfind("zavSessionOpen ", 0), 0u) << calls.front();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "zavSessionClose"), calls.end());
  ::dlclose(library);
  ::dlclose(fenx);
}

}  // namespace
