// The runners of the outside auto-edit scripts and their command lines, the
// LDAP client and slapd edits, and the configuration update manager.
#include "juvo/util/include/configfiles.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <vector>

#include "juvo/base/include/extschema.h"
#include "juvo/base/include/krb5keytab.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/tempdir.h"

namespace {

const char* const LOGGER_NAME = "util.configfiles";
const char* const NSCD_SCRIPT = "/usr/share/morvex/bin/nscdrestart.sh";
const char* const SLAPD_SCRIPT = "/usr/share/morvex/scripts/autoedit_default_slapd.pl";
const char* const SLAPD_CONF = "/etc/morvex/openldap/slapd.conf";
const char* const NSSWITCH_CONF = "/etc/nsswitch.conf";
const char* const PAM_LIB = "pam_morvex.so";

vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER_NAME); }

// The databases whose reactions the NSS script is told, in the order it is
// told them.
const char* const NSS_REACTION_DATABASES[] = {
    "netgroup", "protocols", "rpc",        "hosts",    "ethers",   "aliases", "services",
    "prof_attr", "auth_attr", "bootparams", "netmasks", "printers", "project", "networks",
};

// An argument vector for exec over words that may hold any character.
class Words {
 public:
  void add(const std::string& word) { m_words.push_back(word); }
  // Valid while *this lives and no word is added.
  char* const* argv() {
    m_argv.clear();
    for (std::string& word : m_words) m_argv.push_back(&word[0]);
    m_argv.push_back(nullptr);
    return m_argv.data();
  }

 private:
  std::vector<std::string> m_words;
  std::vector<char*> m_argv;
};

// The three standard descriptors of a script: input from "/dev/null", output
// to it, error a duplicate of the output.
struct NullDescriptors {
  NullDescriptors()
      : in(::open("/dev/null", O_RDONLY | O_CLOEXEC)),
        out(::open("/dev/null", O_WRONLY | O_CLOEXEC)),
        err(out.get() >= 0 ? ::fcntl(out.get(), F_DUPFD_CLOEXEC, 0) : -1) {}
  bool ok() const { return in.get() >= 0 && out.get() >= 0 && err.get() >= 0; }

  vorn::FdHolder in, out, err;
};

int runScript(const std::string& script, const std::vector<std::string>& arguments, bool single, bool wait) {
  struct stat st;
  if (::stat(script.c_str(), &st) != 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Can't find %s config script", script.c_str());
    return -1;
  }
  // A script runs as root: only one that nobody but root can have changed.
  std::string trusted = DoFileSecChk(script, true, true, true);
  if (trusted.empty()) {
    VORN_LOG(logger(), vorn::Logger::WARN, "%s failed the file security check, not executed", script.c_str());
    return -1;
  }
  Words argv;
  argv.add(vorn::baseName(script));
  std::string text;
  for (const std::string& argument : arguments) {
    argv.add(argument);
    text += single ? argument : argument + " ";
  }
  NullDescriptors fds;
  if (!fds.ok()) return -1;
  int timeout = wait ? configWaitTimeout() : -1;
  VORN_LOG(logger(), vorn::Logger::DEBUG,
           single ? "RunConfigScript: Running %s: arg: %s, wait %d, configWaitTimeout %d\n"
                  : "RunConfigScript: Running %s: args: %s, wait %d, configWaitTimeout %d\n",
           script.c_str(), text.c_str(), wait ? 1 : 0, timeout);
  int child[3] = {fds.in.get(), fds.out.get(), fds.err.get()};
  int mode = wait ? 0 : 1;
  if (single) return SpawnProcessTimed(mode, 3, child, trusted.c_str(), argv.argv(), timeout, false, false);
  return spawnfv(mode, 3, child, trusted.c_str(), argv.argv(), timeout, false, false, nullptr);
}

// A configuration-store switch of the auto-edit, true unless set false.
bool switchedOn(const std::string& key) { return vorn::Props()->getBool(key, true); }

}  // namespace

// ---- Script runners ----------------------------------------------------------

int configWaitTimeout() {
  int64_t t = vorn::Props()->getTime(vorn::PN::VORND_WATCH_DEATH_TIMEOUT, 's', 600);
  if (t > 300) return 300;
  if (t <= 0) return 0;
  return static_cast<int>(t * 4 / 5);
}

int RunConfigScript(const std::string& script, const std::string& argument, bool wait) {
  return runScript(script, std::vector<std::string>{argument}, true, wait);
}

int RunConfigScript(const std::string& script, const std::vector<std::string>& arguments, bool wait) {
  return runScript(script, arguments, false, wait);
}

int RunAutoEditScript(const std::string& script, const std::vector<std::string>& arguments) {
  int result = RunConfigScript(script, arguments, true);
  bool exited = result != -1 && WIFEXITED(result);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "run script %s , it returns %d(%d)", script.c_str(), exited ? 1 : 0,
           result == -1 ? 0 : WEXITSTATUS(result));
  if (exited && WEXITSTATUS(result) == 0) return 0;
  return result;
}

bool RunExternalCmd(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "Failed to open pipe: %s", command.c_str());
    return false;
  }
  char block[1024];
  size_t n;
  do {
    n = ::fread(block, 1, 1023, pipe);
    block[n] = '\0';
    output.append(block, ::strnlen(block, n));
  } while (n == 1023);
  if (::pclose(pipe) == -1) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "Failed to close pipe: %s", command.c_str());
  }
  return true;
}

int ReConfigSystemServices(const std::string& argument, bool wait) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Running %s: arg: %s, wait %d\n", NSCD_SCRIPT, argument.c_str(),
           wait ? 1 : 0);
  return RunConfigScript(NSCD_SCRIPT, argument, wait);
}

int GetProcessIdByName(const std::string& name) {
  char dir[241];
  if (GetOlvantiTempDirForEuid(dir, sizeof(dir)) != 0) return 0;
  std::string listing = std::string(dir) + "/ps.temp.XXXXXX";
  vorn::FdHolder file(vorn::createUniqueFile(listing));
  if (file.get() < 0) return 0;
  struct Remove {
    const std::string& name;
    ~Remove() { ::unlink(name.c_str()); }
  } remove{listing};

  vorn::FdHolder in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  vorn::FdHolder err(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  int fds[3] = {in.get(), file.get(), err.get()};
  Words argv;
  argv.add("ps");
  argv.add("-e");
  if (SpawnProcess(0, 3, fds, "/bin/ps", argv.argv()) != 0) return 0;

  vorn::FileHolder stream(::fdopen(file.release(), "r"));
  if (!stream) return 0;
  ::rewind(stream.get());
  char line[256];
  while (::fgets(line, sizeof(line), stream.get())) {
    char* fields[5];
    int count = 0;
    char* save = nullptr;
    for (char* word = ::strtok_r(line, " \t\n", &save); word && count < 5;
         word = ::strtok_r(nullptr, " \t\n", &save)) {
      fields[count++] = word;
    }
    if (count == 4 && name == fields[3]) return static_cast<int>(::strtol(fields[0], nullptr, 10));
  }
  return 0;
}

// ---- Command lines of the outside scripts -------------------------------------

std::vector<std::string> nssApplyArguments() {
  std::vector<std::string> args{"--lib_name", "morvex"};
  std::string schema = vorn::loadSetting(SETTING_SCHEMA);
  if (schema != vorn::SCHEMA_NULL && schema != vorn::SCHEMA_AUTO) {
    args.push_back("--nss_xmaps");
    args.push_back(vorn::Props()->getProperty(vorn::PN::VORND_AUTOEDIT + ".nss.xmaps"));
  }
  for (const char* database : NSS_REACTION_DATABASES) {
    std::string reaction;
    GetNSSReaction(std::string(database) + ":", reaction);
    if (reaction.empty()) continue;
    args.push_back(std::string("--") + database + "_reaction");
    args.push_back(reaction);
  }
  args.push_back("--cfg_file");
  args.push_back(NSSWITCH_CONF);
  return args;
}

std::vector<std::string> pamApplyArguments() {
  vorn::Properties* props = vorn::Props();
  return {"--zav_pam_lib",
          PAM_LIB,
          "--auth_libs_excluded",
          props->getProperty(vorn::PN::PAM_CONFIG_PRECEDING_AUTHLIBS,
                             "pam_allowroot,pam_rootok,pam_rhosts_auth,pam_wheel,pam_listfile,pam_mount,libmapr_pam"),
          "--pam_d_ignored",
          props->getProperty(vorn::PN::PAM_CONFIG_PROGRAM_IGNORE, "useradd,shadow"),
          "--pam_d_extra",
          props->getProperty(vorn::PN::PAM_CONFIG_PROGRAM_CHECK, "ftp,pure-ftpd,vsftpd,wu-ftpd,qzdo,sasauth")};
}

std::vector<std::string> pamRestoreArguments() {
  return {"--zav_pam_lib", PAM_LIB, "--pam_d_ignored",
          vorn::Props()->getProperty(vorn::PN::PAM_CONFIG_PROGRAM_IGNORE, "useradd,shadow")};
}

std::vector<std::string> appArmorArguments(const std::vector<std::string>& files, bool revert) {
  std::string list;
  for (const std::string& file : files) list += file + " ";
  std::vector<std::string> args{"--cfg_files", list};
  if (revert) args.push_back("--do_revert");
  return args;
}

// ---- LDAP client and slapd ----------------------------------------------------

namespace vorn {

int applySlapdConf() {
  if (!switchedOn(PN::VORND_AUTOEDIT + ".slapd")) {
    VORN_LOG(logger(), Logger::DEBUG, "Auto edit slapd config file is turned off, skipped.");
    return 0;
  }
  return RunAutoEditScript(SLAPD_SCRIPT, {"--cfg_file", SLAPD_CONF});
}

}  // namespace vorn

void updateLDAPConfig(const std::string& base, const std::string& path) {
  vorn::ConfigEditCopies copies(path);
  if (!copies.prepare(true)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to get permission for %s , skipping update ....", path.c_str());
    return;
  }
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    copies.backup << line << "\n";
    copies.edited << line << "\n";
  }
  vorn::Properties* props = vorn::Props();
  copies.edited << "BASE    " << base << "\n"
                << "URI     ldap://\n"
                << "SASL_MACHINE_CCACHE    FILE:"
                << props->getProperty(vorn::PN::KRB5_CCACHE_FILE_NAME, "/etc/krb5.ccache") << "\n"
                << "SASL_MACHINE_KEYTAB    " << MachineKeytabPath() << "\n";
  copies.finish(EDIT_CHANGED);
}

// ---- Update manager -----------------------------------------------------------

namespace vorn {

Mutex ConfigUpdateManager::gMutex;

ConfigUpdateManager::ConfigUpdateManager() {
  m_states["slapd.conf"] = std::make_shared<ConfigUpdateState>(&applySlapdConf);
}

ConfigUpdateManager* ConfigUpdateManager::getInstance() {
  static std::unique_ptr<ConfigUpdateManager> instance;
  Lock lock(gMutex);
  if (!instance) instance.reset(new ConfigUpdateManager());
  return instance.get();
}

int32_t ConfigUpdateManager::updateConfig(const std::string& name) {
  if (name.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "empty config file name requested.");
    return -1;
  }
  VORN_LOG(logger(), Logger::DEBUG, "updateConfig %s", name.c_str());
  if (!Props()->getBool(PN::VORND_AUTOEDIT, true)) {
    VORN_LOG(logger(), Logger::DEBUG, "Auto Edit is turned off, skip updating %s.", name.c_str());
    return 0;
  }
  auto found = m_states.find(name);
  if (found == m_states.end()) {
    VORN_LOG(logger(), Logger::DEBUG, "invalid config file requested: %s", name.c_str());
    return -1;
  }
  ConfigUpdateState& state = *found->second;
  {
    Lock lock(state.mutex);
    if (state.inProgress > 0) {
      VORN_LOG(logger(), Logger::DEBUG, "config file %s is being updated, waiting.", name.c_str());
      // One wait: a caller woken while another run is under way (a waiter
      // woken before it started that run) leaves the file to that run.
      lock.wait();
      if (state.inProgress > 0) {
        VORN_LOG(logger(), Logger::DEBUG, "config file %s is still being updated, done.", name.c_str());
        if (state.done) VORN_LOG(logger(), Logger::DEBUG, "config file %s is already updated, done.", name.c_str());
        return 0;
      }
      if (state.done) {
        VORN_LOG(logger(), Logger::DEBUG, "config file %s is already updated, done.", name.c_str());
        return 0;
      }
    }
    VORN_LOG(logger(), Logger::DEBUG, "updating config file %s.", name.c_str());
    ++state.inProgress;
  }
  // The count goes down and the waiters wake whatever the function does.
  struct Finish {
    ConfigUpdateState& state;
    int32_t result = -1;
    bool returned = false;
    ~Finish() noexcept(false) {
      Lock lock(state.mutex);
      if (returned) state.done = result == 0;
      --state.inProgress;
      lock.signalAll();
    }
  } finish{state};
  finish.result = state.update();
  finish.returned = true;
  return finish.result;
}

}  // namespace vorn
