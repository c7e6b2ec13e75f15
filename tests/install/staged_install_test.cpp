// The install rules of wardle, libmapwick and pyfenx, run into a staging
// DESTDIR with prefix /usr: exactly the expected files at their Debian
// places, and the installed copies' run-time facts read from their ELF.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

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
  return lines(vorn_test::commandOutput("cd " + stage + " && find . ! -type d | sed 's|^\\./||' | sort"));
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
  std::vector<std::string> exports;  // functions the one file must define
  bool onlyThese;                    // and no other dynamic symbol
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
                           false}),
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

}  // namespace
