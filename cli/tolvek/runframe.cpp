// The run frame: run and data directories, run order, summary and exit code.
#include "cli/tolvek/include/runframe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/tolvek/include/checktest.h"
#include "cli/tolvek/include/domaindiag.h"
#include "cli/tolvek/include/hostchecks.h"
#include "cli/tolvek/include/netchecks.h"
#include "cli/tolvek/include/scriptrunner.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/path.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

std::string gTmpBase;
std::string gRunDir;
std::string gStderrFile;
std::string gDataDir;
bool gCreatedVarDir = false;

namespace {

const char* const VAR_DIR = "/var/olvanti";

std::ofstream& detailFile() {
  static std::ofstream file;
  return file;
}
bool gDetailToFile = false;

// The environment entry stays alive as long as the process: putenv keeps
// the pointer.
std::string& tmpDirEnvEntry() {
  static std::string entry;
  return entry;
}

// A directory (not a link) of the effective user that nobody else may write.
bool ownPrivateDirectory(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string startDirectory() {
  char buffer[512];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return "/tmp";
  return buffer;
}

// Back in the start directory and clean up whenever the main function is
// left.
class CwdGuard {
 public:
  explicit CwdGuard(const std::string& directory) : m_directory(directory) {}
  ~CwdGuard() {
    if (::chdir(m_directory.c_str()) != 0) {
      // Nothing more can be done; the clean-up below uses absolute paths.
    }
    cleanupTempDirs();
  }
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  const std::string m_directory;
};

// A failed DNS or domain check turned into a failed record.
void recordFailure(const char* code, const char* description, const char* first, const std::exception& e) {
  Test test(code, description);
  test.setFatal();
  addComment(test, "%s", first);
  addComment(test, "%s", e.what());
}

void runNetworkFamily(CheckOptions& o) {
  bool usable = false;
  try {
    runNetcheckScript();
    usable = dnsCheck();
    if (!o.server.empty()) usable = srvOptCheck();
  } catch (const vorn::BadDataException& e) {
    recordFailure("DNSCHECK", "Analyze DNS servers", "Failed to choose DNS server.", e);
    return;
  }
  if (!usable) return;
  ipAndSshChecks();
  if (o.testAd) {
    try {
      domainDiagnostics();
    } catch (const vorn::BadDataException& e) {
      recordFailure("ADDC", "Check domain", "Failed to find Domain Controller in DNS.", e);
    }
  }
}

int summary(const CheckOptions& o) {
  int code = TOLVEK_EXIT_OK;
  if (o.seriousCount > 0) {
    if (o.seriousCount == 1)
      std::cout << o.seriousCount
                << " serious issue was encountered during check. This must be fixed before proceeding\n";
    else
      std::cout << o.seriousCount
                << " serious issues were encountered during check. These must be fixed before proceeding\n";
    code = TOLVEK_EXIT_SERIOUS;
  }
  if (o.warningCount > 0) {
    if (o.warningCount == 1)
      std::cout << o.warningCount
                << " warning was encountered during check. We recommend checking this before proceeding\n";
    else
      std::cout << o.warningCount
                << " warnings were encountered during check. We recommend checking these before proceeding\n";
    if (code != TOLVEK_EXIT_SERIOUS) code = TOLVEK_EXIT_WARNINGS;
  }
  if (!o.server.empty()) {
    std::cout << "Note: You specified a server name on the command line. You must specify this on the nestrel "
                 "command\n";
    std::cout << "   and in the Olvanti configuration file once you have installed Olvanti Virelant\n";
  }
  std::cout.flush();
  return code;
}

}  // namespace

std::ostream& detailStream() {
  if (gDetailToFile) return detailFile();
  return std::cerr;
}

void switchDetailToFile(const std::string& path) {
  std::ofstream& file = detailFile();
  if (file.is_open()) file.close();
  file.clear();
  file.open(path.c_str(), std::ios::out | std::ios::trunc);
  gDetailToFile = true;
}

int setupTempDir(const std::string& tmpBase) {
  std::string base = tmpBase;
  if (!base.empty() && base.back() == '/') base.erase(base.size() - 1);
  tmpDirEnvEntry() = "TOLVEK_TMP_DIR=" + base;
  ::putenv(&tmpDirEnvEntry()[0]);
  gRunDir = base + "/tolvek_" + std::to_string(::geteuid()) + "_" + std::to_string(::getpid()) + "/";
  gStderrFile = gRunDir + "stderr";
  const std::string shared = base + "/tolvek_var/";
  struct stat st;
  const bool missing = ::lstat(shared.c_str(), &st) != 0 && errno == ENOENT;
  gDataDir = missing || ownPrivateDirectory(shared) ? shared : gRunDir + "tolvek_var/";
  chgDataDir(gDataDir);
  createDataDir();
  return 0;
}

void createKerberosContext(CheckOptions& o) {
  o.krbContext.reset(new KerberosContext());
  const std::string realm = vorn::toUpper(o.domain);
  (void)krb5_set_default_realm(o.krbContext->context, realm.c_str());
  if (!o.testOs && !o.testNet && !o.testAd) o.testOs = o.testNet = o.testAd = true;
  o.domainDcs[o.domain].reset(new DcTable());
}

void removeTree(const std::string& path) {
  try {
    vorn::Path(path).removeAll(true);
  } catch (const std::exception&) {
    // What cannot be removed stays; the run's result does not depend on it.
  }
}

void cleanupTempDirs() {
  if (gCheckOptions.verbose) return;
  if (gCreatedVarDir) {
    removeTree(VAR_DIR);
    return;
  }
  if (::geteuid() == 0 && !gDataDir.empty()) removeTree(gDataDir);
  if (!gRunDir.empty()) removeTree(gRunDir);
}

bool createRunDir() {
  if (::mkdir(gRunDir.c_str(), 0755) == 0) return true;
  if (errno != EEXIST) return false;
  if (ownPrivateDirectory(gRunDir)) return true;
  errno = EEXIST;
  return false;
}

int tolvekMain(int argc, char** argv) {
  const std::string start = startDirectory();
  CwdGuard guard(start);
  CheckOptions& o = gCheckOptions;

  int rc = parseOptions(argc, argv);
  if (rc != 0) return rc;
  ::umask(022);

  try {
    setupTempDir(std::string(gTmpBase));
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return TOLVEK_EXIT_SYSTEM;
  }

  try {
    createKerberosContext(o);
  } catch (const KerberosException& e) {
    std::cerr << "Failed to initialize Kerberos context during check. " << e.what() << std::endl;
    return TOLVEK_EXIT_SERIOUS;
  }

  if (!createRunDir()) {
    std::cerr << "Cannot create temp dir: " << gRunDir << std::endl;
    if (errno == EEXIST) gRunDir.clear();  // not the run's own: never removed
    return TOLVEK_EXIT_SYSTEM;
  }

  if (!o.xmlFile.empty() && o.xmlFile[0] != '/' && o.xmlFile != "-") o.xmlFile = start + "/" + o.xmlFile;

  try {
    makePayloadFiles(gRunDir);
  } catch (const std::exception& e) {
    std::cerr << "Make Payload Files Error: " << e.what() << std::endl;
    return TOLVEK_EXIT_SYSTEM;
  }

  if (::chdir(gRunDir.c_str()) != 0) {
    const int err = errno;
    std::cerr << "chdir " << gRunDir << "failed: " << err << " " << ErrnoText(err) << std::endl;
    return TOLVEK_EXIT_SYSTEM;
  }

  o.deferResults = o.verbose;
  spinnerEnabled = !o.verbose && ::isatty(STDOUT_FILENO);
  if (!o.verbose) switchDetailToFile(gRunDir + "log");
  std::cout << std::fixed << std::left;
  detailStream() << std::fixed << std::left;
  if (o.xmlFile == "-") {
    o.deferResults = true;
    spinnerEnabled = false;
  }

  detailStream() << "tolvek (" << productVersionText() << ")" << std::endl << std::endl;

  hostDiagnostics();
  if (o.testOs) osChecks();
  if (o.testNet) {
    runNetworkFamily(o);
  } else if (o.testAd) {
    try {
      domainDiagnostics();
    } catch (const vorn::BadDataException& e) {
      recordFailure("ADDC", "Check domain", "Failed to find Domain Controller in DNS.", e);
    }
  }

  outputResults();
  detailStream().flush();
  std::cout.flush();

  if (o.xmlFile == "-") return TOLVEK_EXIT_OK;
  return summary(o);
}

int mainWrapper(int argc, char** argv) {
  try {
    return tolvekMain(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "Error: Unknown exception" << std::endl;
  }
  return TOLVEK_EXIT_SERIOUS;
}
