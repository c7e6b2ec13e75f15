// The built-in edits and restores of the host's PAM, AppArmor, NSS switch and
// nscd files, and the apply and restore that drive them or the outside
// scripts. Every edit commits through the file modifier's two copies.
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "juvo/base/include/extschema.h"
#include "juvo/base/include/krb5conf.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/configfiles.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"

namespace {

const char* const LOGGER_NAME = "util.configfiles";
vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER_NAME); }

// ---- Fixed names and texts ---------------------------------------------------

const char* const NSS_SCRIPT = "/usr/share/morvex/scripts/autoedit_default_nss.pl";
const char* const NSCD_EDIT_SCRIPT = "/usr/share/morvex/scripts/autoedit_default_nscd.pl";
const char* const PAM_SCRIPT = "/usr/share/morvex/scripts/autoedit_default_pam.pl";
const char* const PAM_RESTORE_SCRIPT = "/usr/share/morvex/scripts/restore_default_pam.pl";
const char* const APPARMOR_SCRIPT = "/usr/share/morvex/scripts/autoedit_default_apparmor.pl";
const char* const NSCD_RESTART_SCRIPT = "/usr/share/morvex/bin/nscdrestart.sh";
const char* const NSSWITCH_CONF = "/etc/nsswitch.conf";
const char* const NSCD_CONF = "/etc/nscd.conf";
const char* const KRB5_BACKUP = "/etc/krb5.conf.pre_zav";
const char* const PAM_DIR = "/etc/pam.d/";
const char* const PAM_CONF = "/etc/pam.conf";

const char* const WHITE = " \t\n\v\f\r";

const char* const HEADER_LINE = "# lines inserted by Olvanti Virelant (Morvex 5.7.0-207)\n";
const char* const PAM_MODULE = "pam_morvex.so";
const char* const PAM_MODULE_NAME = "pam_morvex";
const char* const AUTH_LINE = "auth       sufficient     pam_morvex.so\n";
const char* const AUTH_DENY_LINE = "auth       requisite      pam_morvex.so deny\n";
const char* const AUTH_TRY_FIRST_LINE = "auth       sufficient     pam_morvex.so try_first_pass\n";
const char* const AUTH_GATE_LINE = "auth       sufficient     pam_morvex.so enable_qzpamgate\n";
const char* const ACCOUNT_LINE = "account    sufficient     pam_morvex.so\n";
const char* const ACCOUNT_DENY_LINE = "account    requisite      pam_morvex.so deny\n";
const char* const SESSION_LINE = "session    required       pam_morvex.so homedir\n";
const char* const PASSWORD_LINE = "password   sufficient     pam_morvex.so try_first_pass\n";
const char* const PASSWORD_DENY_LINE = "password   requisite      pam_morvex.so deny\n";
const char* const PRECEDING_AUTHLIBS_DEFAULT =
    "pam_allowroot,pam_rootok,pam_rhosts_auth,pam_wheel,pam_listfile,pam_mount,libmapr_pam";
const char* const PROGRAM_IGNORE_DEFAULT = "useradd,shadow";
const char* const PROGRAM_CHECK_DEFAULT = "ftp,pure-ftpd,vsftpd,wu-ftpd,qzdo,sasauth";

const char* const APPARMOR_DIR = "/etc/apparmor.d/abstractions/";
const char* const APPARMOR_INIT_SCRIPTS[] = {"/etc/init.d/boot.apparmor", "/etc/init.d/apparmor"};
const char* const SYSTEMCTL = "/bin/systemctl";
const char* const APPARMOR_RESTART = " restart apparmor.service";
const char* const APPARMOR_UNIT_PROBE = " list-unit-files | /bin/grep -i apparmor.service > /dev/null";
const char* const APPARMOR_PROFILES_DEFAULT = "authentication,nameservice";
const char* const INCLUDE_PREFIX = "#include ";
const char* const INCLUDE_TARGET = "<abstractions/morvex>";
const char* const APPARMOR_COMMENT_LINE = "  # Morvex name service and authentication\n";
const char* const APPARMOR_INCLUDE_LINE = "  #include <abstractions/morvex>";

const char* const NSS_TOKEN = " morvex ";
const char* const NSS_NAME = "morvex";
const char* const PQ_TOKEN = " pelquin ";
const char* const NETGROUP_REACTION = "[NOTFOUND=return] ";
const char* const NSS_SEPARATORS = " \t:";
const char* const NSS_COMMENT_PREFIX = "#ZAV commented out by morvex\n#ZAV ";

// ---- Small helpers ------------------------------------------------------------

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> valueList(const std::string& key, const char* defaultText) {
  vorn::ValueListPtr list = vorn::Props()->getValueList(key, defaultText);
  if (!list) return {};
  return std::vector<std::string>(list->begin(), list->end());
}

bool switchedOn(const std::string& key, bool def) { return vorn::Props()->getBool(key, def); }

std::string autoEditKey(const char* suffix) { return vorn::PN::VORND_AUTOEDIT + suffix; }

// A comment line naming the maker or its products: the header line the edits
// write, and the AppArmor block's own comment.
bool namesMaker(const std::string& line) {
  return line.find("Olvanti") != std::string::npos || line.find("Morvex") != std::string::npos ||
         line.find("Pelquin") != std::string::npos;
}

// Reads lines (without the newline) until the end; false when the read
// stopped for another reason than the end of the file.
bool forEachLine(std::istream& in, const std::function<bool(std::string&)>& each) {
  std::string line;
  while (std::getline(in, line)) {
    if (!each(line)) return true;
  }
  return !in.bad();
}

// The copying pass of an edit: every line goes to the backup copy as read
// and, after each has edited it, to the edited copy followed by the text
// each returns. False when the read stopped before the end of the file.
bool copyPass(std::istream& in, vorn::ConfigEditCopies& copies, const std::function<std::string(std::string&)>& each) {
  return forEachLine(in, [&](std::string& line) {
    copies.backup << line << "\n";
    std::string after = each(line);
    copies.edited << line << "\n" << after;
    return true;
  });
}

// The first pass of an edit that only adds: true (logged "%s OK") when a
// line already carries the mark; otherwise the stream is rewound for the
// copying pass. readOk tells whether the pass read to the end.
bool alreadyMarked(std::ifstream& in, const std::string& path, const std::function<bool(const std::string&)>& marked,
                   bool& readOk) {
  bool found = false;
  readOk = forEachLine(in, [&](std::string& line) {
    found = marked(line);
    return !found;
  });
  if (found) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "%s OK", path.c_str());
    return true;
  }
  in.clear();
  in.seekg(0);
  return false;
}

// What a line restore does with one line: whether it is written, and whether
// it counts as a change that makes the restored copy replace the file.
enum LineFate { DROP_QUIETLY = 0, KEEP = 1, DROP = 2, CHANGED = 3 };

// The restore of one file by its lines: fate decides each line (and may edit
// it). Writes one copy beside the file and moves it over the file only when
// a line was dropped or changed, and only when every read and write and the
// close succeeded; otherwise the copy goes and the file stays. -2 when the
// copy cannot be made, 0 when nothing changed, -1 for a failed read or
// write, else renameFile's result.
int restoreByLines(const std::string& path, const std::function<LineFate(std::string&)>& fate) {
  std::string tempName;
  std::ofstream out;
  if (!createTempStream(path, tempName, out, false)) return -2;
  struct Remove {
    std::string name;
    ~Remove() {
      if (!name.empty()) ::unlink(name.c_str());
    }
  } pending{tempName};
  std::ifstream in(path);
  bool changed = false;
  bool readOk = in.is_open() && forEachLine(in, [&](std::string& line) {
                  LineFate f = fate(line);
                  if (f & DROP) changed = true;
                  if (f & KEEP) out << line << "\n";
                  return true;
                });
  bool written = out.good();
  out.close();
  written = written && !out.fail();
  if (!changed) return 0;
  if (!readOk || !written) {
    VORN_LOG(logger(), vorn::Logger::ERROR, "Cannot write the restored copy of %s, the file is kept",
             path.c_str());
    return -1;
  }
  int result = renameFile(tempName, path);
  if (result == 0) pending.name.clear();
  return result;
}

// ---- PAM ----------------------------------------------------------------------

bool usesAnyModule(const std::string& line, const std::vector<std::string>& modules) {
  for (const std::string& module : modules) {
    if (usesPamModule(line, module)) return true;
  }
  return false;
}

std::string pamTopBlock(int type, int preceding) {
  const std::string header = HEADER_LINE;
  const std::string rest =
      std::string(ACCOUNT_LINE) + ACCOUNT_DENY_LINE + SESSION_LINE + PASSWORD_LINE + PASSWORD_DENY_LINE;
  switch (type) {
    case 1:
      return header + (preceding == 0 ? std::string(AUTH_LINE) + AUTH_DENY_LINE : "");
    case 2:
      return header + ACCOUNT_LINE + ACCOUNT_DENY_LINE;
    case 3:
      return header + SESSION_LINE;
    case 4:
      return header + PASSWORD_LINE + PASSWORD_DENY_LINE;
    case 5:
      return header + rest;
    case 6:
      return header + (preceding == 0 ? std::string(AUTH_GATE_LINE) + AUTH_DENY_LINE : "") + rest;
    case 7:
      return preceding == 0 ? header + AUTH_GATE_LINE : "";
    default:
      return header + (preceding == 0 ? std::string(AUTH_LINE) + AUTH_DENY_LINE : "") + rest;
  }
}

std::string pamAuthBlock(int type) {
  switch (type) {
    case 6:
      return std::string(HEADER_LINE) + AUTH_GATE_LINE + AUTH_DENY_LINE;
    case 7:
      return std::string(HEADER_LINE) + AUTH_GATE_LINE;
    default:
      return std::string(HEADER_LINE) + AUTH_TRY_FIRST_LINE + AUTH_DENY_LINE;
  }
}

// The already-configured test of the PAM edits.
bool namesPamModule(const std::string& line) { return !isCommentLine(line) && containsWord(line, PAM_MODULE, 2); }

bool preparePamCopies(vorn::ConfigEditCopies& copies, const std::string& path, int type) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "pam conf %s type(%d)", path.c_str(), type);
  if (copies.prepare(false)) return true;
  VORN_LOG(logger(), vorn::Logger::WARN, "Failed to get file permission for file %s , not processing PAM file.",
           path.c_str());
  return false;
}

void editPamFile(const std::string& path, int type, bool makeLink) {
  vorn::PAMModifier modifier(path.c_str(), type, makeLink);
  modifier.modify(ProcessPAM_D_File);
}

// A check-list service of the system-auth layout draws on the shared file
// when a line names it.
bool drawsOnSystemAuth(const std::string& path) {
  std::ifstream in(path);
  bool found = false;
  forEachLine(in, [&](std::string& line) {
    if (isCommentLine(line)) return true;
    found = containsWord(line, "service=system-auth", 3) || containsWord(line, "system-auth", 3);
    return !found;
  });
  return found;
}

bool drawsOnCommonFiles(const std::string& path) {
  for (const char* shared : {"common-auth", "common-account", "common-password", "common-session"}) {
    if (!fileHasWord(path, shared)) return false;
  }
  return true;
}

// ---- AppArmor -----------------------------------------------------------------

std::string trimmed(const std::string& line) {
  std::string::size_type begin = line.find_first_not_of(WHITE);
  if (begin == std::string::npos) return "";
  std::string::size_type end = line.find_last_not_of(WHITE);
  return line.substr(begin, end - begin + 1);
}

bool beginsWithInclude(const std::string& line) {
  std::string text = trimmed(line);
  return text.size() >= strlen(INCLUDE_PREFIX) && ::strncasecmp(text.c_str(), INCLUDE_PREFIX, strlen(INCLUDE_PREFIX)) == 0;
}

bool hasAgentInclude(const std::string& line) {
  return beginsWithInclude(line) && line.find(INCLUDE_TARGET) != std::string::npos;
}

std::vector<std::string> appArmorProfiles() {
  return valueList(vorn::PN::APPARMOR_CONFIG_PROFILES, APPARMOR_PROFILES_DEFAULT);
}

void restartAppArmor(const std::string& initScript, const std::string& systemctl) {
  if (!systemctl.empty()) {
    std::string output;
    RunExternalCmd(systemctl + APPARMOR_RESTART, output);
  } else {
    RunConfigScript(initScript, "restart", true);
  }
}

// ---- NSS switch ---------------------------------------------------------------

bool isNullSchema(const std::string& schema) { return schema == vorn::SCHEMA_NULL || schema == vorn::SCHEMA_AUTO; }

// The databases of the NSS edit in the order they are offered each line.
enum NssEditWhen { ALWAYS, XMAP_WITH_UNIX_DATA, XMAP_ANY_SCHEMA };
struct NssDatabase {
  const char* prefix;
  NssEditWhen when;
  bool firstLineOnly;
};
const NssDatabase NSS_DATABASES[] = {
    {"passwd:", ALWAYS, true},
    {"group:", ALWAYS, true},
    {"shadow:", ALWAYS, true},
    {"netgroup:", XMAP_WITH_UNIX_DATA, false},
    {"protocols:", XMAP_WITH_UNIX_DATA, false},
    {"rpc:", XMAP_WITH_UNIX_DATA, false},
    {"hosts:", XMAP_ANY_SCHEMA, true},
    {"initgroups:", ALWAYS, false},
    {"ethers:", XMAP_WITH_UNIX_DATA, false},
    {"aliases:", XMAP_WITH_UNIX_DATA, false},
    {"services:", XMAP_WITH_UNIX_DATA, false},
    {"networks:", XMAP_WITH_UNIX_DATA, false},
};

// ---- nscd ---------------------------------------------------------------------

// The next word at or after from (blanks and tabs separate): its start, or
// npos; end receives the position after it.
std::string::size_type nextWord(const std::string& line, std::string::size_type from, std::string::size_type& end) {
  std::string::size_type start = line.find_first_not_of(" \t", from);
  if (start == std::string::npos) return start;
  end = line.find_first_of(" \t", start);
  if (end == std::string::npos) end = line.size();
  return start;
}

// After a successful nscd restore: restart a running nscd, not waited for.
void restartRunningNscd() {
  int pid = GetProcessIdByName("nscd");
  if (pid < 1) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "nscd is not running");
    return;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "nscd is running (pid %d), restart nscd", pid);
  int result = RunConfigScript(NSCD_RESTART_SCRIPT, "restart", false);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Restart nscd returns %d", result);
}

void restartNscdForApply() {
  if (RunConfigScript(NSCD_RESTART_SCRIPT, "restart", false) < 0) {
    VORN_LOG(logger(), vorn::Logger::WARN, "unable to exec nscd restart script.");
  }
}

void editWithModifier(const char* path, ModifierEditRoutine edit) {
  vorn::FileModifier modifier(path, nullptr, false);
  modifier.apply(edit);
}

int restoreKrb5Conf() {
  if (!vorn::Props()->getBool(vorn::PN::KRB5_VORND_AUTOEDIT, defaultKrb5AutoEdit())) return 0;
  return restoreBackupFile(KRB5_BACKUP, true);
}

}  // namespace

// ---- Apply and restore --------------------------------------------------------

void applyConfig() {
  if (vorn::Props()->getBool(vorn::PN::AUTOEDIT_VIA_BINARY, false)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "use old autoedit binary code, calling original applyConfig()");
    applyConfig2();
    return;
  }
  int failed = 0;
  if (switchedOn(autoEditKey(".nss"), true)) failed |= RunAutoEditScript(NSS_SCRIPT, nssApplyArguments());
  if (switchedOn(autoEditKey(".nscd"), false)) {
    if (!exists(NSCD_CONF)) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "%s does not exist, skip autoedit for it.", NSCD_CONF);
    } else {
      failed |= RunAutoEditScript(NSCD_EDIT_SCRIPT, {"--cfg_file", NSCD_CONF});
    }
  }
  if (switchedOn(autoEditKey(".apparmor"), true)) failed |= DoAppArmorProfilesConfig(false);
  restartNscdForApply();
  if (switchedOn(autoEditKey(".pam"), true)) failed |= RunAutoEditScript(PAM_SCRIPT, pamApplyArguments());
  failed |= vorn::applySlapdConf();
  if (failed != 0) VORN_THROW(vorn::SystemException, 0, "met error when run AutoEdit Perl scripts");
}

void applyConfig2() {
  if (switchedOn(autoEditKey(".nss"), true)) editWithModifier(NSSWITCH_CONF, DoNSSConfig);
  if (switchedOn(autoEditKey(".nscd"), false)) editWithModifier(NSCD_CONF, DoNSCDConfig);
  if (switchedOn(autoEditKey(".apparmor"), true)) DoAppArmorProfilesConfig2();
  restartNscdForApply();
  if (switchedOn(autoEditKey(".pam"), true)) applyPAMConfig();
}

int restoreConfig() {
  if (vorn::Props()->getBool(vorn::PN::AUTOEDIT_VIA_BINARY, false)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "use old autoedit binary code, calling original restoreConfig()");
    return restoreConfig2();
  }
  int result = 0;
  if (switchedOn(autoEditKey(".pam"), true)) result = RunAutoEditScript(PAM_RESTORE_SCRIPT, pamRestoreArguments());
  if (switchedOn(autoEditKey(".nss"), true)) {
    result |= RunAutoEditScript(NSS_SCRIPT, {"--do_revert", "--cfg_file", NSSWITCH_CONF});
  }
  result |= restoreKrb5Conf();
  if (switchedOn(autoEditKey(".apparmor"), true)) result |= DoAppArmorProfilesConfig(true);
  if (switchedOn(autoEditKey(".nscd"), true)) {
    if (!exists(NSCD_CONF)) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "%s does not exist, skip autoedit for it.", NSCD_CONF);
    } else {
      int reverted = RunAutoEditScript(NSCD_EDIT_SCRIPT, {"--cfg_file", NSCD_CONF, "--do_revert"});
      if (reverted == 0) restartRunningNscd();
      result |= reverted;
    }
  }
  return result;
}

int restoreConfig2() {
  int result = 0;
  auto note = [&result](int step) {
    if (step != 0) result = step;
  };
  if (switchedOn(autoEditKey(".pam"), true)) {
    if (DIR* dir = ::opendir(PAM_DIR)) {
      std::vector<std::string> names;
      while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(dir);
      for (const std::string& name : names) {
        vorn::PAMModifier modifier((PAM_DIR + name).c_str(), 0, false);
        note(modifier.restoreConfig(restorePAMFile));
      }
    }
    if (exists(PAM_CONF)) {
      vorn::PAMModifier modifier(PAM_CONF, 0, false);
      note(modifier.restoreConfig(restorePAMFile));
    }
  }
  if (switchedOn(autoEditKey(".nss"), true)) {
    vorn::FileModifier modifier(NSSWITCH_CONF, nullptr, false);
    note(modifier.restoreConfig(restoreNSSFile));
  }
  note(restoreKrb5Conf());
  std::string directory, initScript, systemctl;
  if (switchedOn(autoEditKey(".apparmor"), true) && GetAppArmorInfo(directory, initScript, systemctl)) {
    for (const std::string& name : appArmorProfiles()) {
      vorn::FileModifier modifier((directory + name).c_str(), nullptr, false);
      modifier.restoreConfig(restoreAppArmorProfFiles);
    }
    restartAppArmor(initScript, systemctl);
  }
  vorn::FileModifier nscd(NSCD_CONF, nullptr, false);
  if (switchedOn(autoEditKey(".nscd"), true) && nscd.hasBackup()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "restore nscd config with backup file %s", nscd.getBackupPath().c_str());
    if (nscd.restoreConfig(nullptr) != 0) {
      result = 1;
    } else {
      restartRunningNscd();
    }
  }
  return result;
}

void pacUpdateHook() {}

// ---- PAM ----------------------------------------------------------------------

void applyPAMConfig() {
  std::vector<std::string> ignored = valueList(vorn::PN::PAM_CONFIG_PROGRAM_IGNORE, PROGRAM_IGNORE_DEFAULT);
  std::vector<std::string> checked = valueList(vorn::PN::PAM_CONFIG_PROGRAM_CHECK, PROGRAM_CHECK_DEFAULT);
  const std::string dir = PAM_DIR;
  if (exists(dir + "system-auth")) {
    editPamFile(dir + "system-auth", 0, true);
    if (exists(dir + "password-auth")) editPamFile(dir + "password-auth", 0, true);
    if (exists(dir + "su")) editPamFile(dir + "su", 7, false);
    for (const std::string& name : checked) {
      std::string path = dir + name;
      if (exists(path) && !drawsOnSystemAuth(path)) editPamFile(path, 0, false);
    }
    return;
  }
  if (exists(dir + "common-auth")) {
    configureCommonPAMFiles();
    for (const std::string& name : checked) {
      std::string path = dir + name;
      if (exists(path) && !drawsOnCommonFiles(path)) editPamFile(path, 0, false);
    }
    return;
  }
  if (exists(dir)) {
    DIR* listing = ::opendir(PAM_DIR);
    if (!listing) {
      int err = errno;
      VORN_THROW(vorn::NotFoundException, err, "Cannot open directory %s: %s", PAM_DIR, ::strerror(err));
    }
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(listing)) names.push_back(entry->d_name);
    ::closedir(listing);
    for (const std::string& name : names) {
      if (name == "." || name == "..") continue;
      bool skip = false;
      for (const std::string& ignore : ignored) skip = skip || name == ignore;
      std::string path = dir + name;
      if (skip || path.find(".pre_zav") != std::string::npos || path.find(".temp.") != std::string::npos) continue;
      int type = name == "rsh" ? 5 : name == "su" ? 6 : name == "passwd" ? 8 : 0;
      editPamFile(path, type, false);
    }
    return;
  }
  vorn::PAMModifier modifier(PAM_CONF, 0, false);
  modifier.modify(ProcessPAMFile);
}

void configureCommonPAMFiles() {
  const std::string dir = PAM_DIR;
  editPamFile(dir + "common-auth", 1, false);
  const std::pair<const char*, int> others[] = {
      {"common-account", 2}, {"common-password", 4}, {"common-session", 3}, {"su", 7}};
  for (const auto& other : others) {
    std::string path = dir + other.first;
    if (exists(path)) editPamFile(path, other.second, false);
  }
}

int ProcessPAM_D_File(const std::string& path, int type) {
  vorn::ConfigEditCopies copies(path);
  if (!preparePamCopies(copies, path, type)) return EDIT_FAILED;
  std::ifstream in(path);
  std::vector<std::string> preceding = valueList(vorn::PN::PAM_CONFIG_PRECEDING_AUTHLIBS, PRECEDING_AUTHLIBS_DEFAULT);

  // First pass: is the module there already, and how many preceding-module
  // auth lines stand before the agent's auth lines.
  int count = 0;
  bool configured = false, authSeen = false, account = false, session = false, password = false;
  bool readOk = forEachLine(in, [&](std::string& line) {
    if (isCommentLine(line)) return true;
    if (containsWord(line, PAM_MODULE, 2)) {
      configured = true;
      return false;
    }
    if (containsWord(line, "auth", 2)) {
      authSeen = true;
      if (usesAnyModule(line, preceding)) ++count;
    } else if (containsWord(line, "account", 2)) {
      account = true;
    } else if (containsWord(line, "session", 2)) {
      session = true;
    } else if (containsWord(line, "password", 2)) {
      password = true;
    }
    return !(authSeen && account && session && password);
  });
  if (configured) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "%s OK", path.c_str());
    return EDIT_UNCHANGED;
  }

  // Second pass: every old line in its place, the agent's lines added.
  copies.edited << pamTopBlock(type, count);
  in.clear();
  in.seekg(0);
  int passed = 0;
  readOk = readOk && copyPass(in, copies, [&](std::string& line) {
             bool last = type != 5 && count >= 1 && passed < count && !isCommentLine(line) &&
                         containsWord(line, "auth", 2) && usesAnyModule(line, preceding) && ++passed == count;
             return last ? pamAuthBlock(type) : std::string();
           });
  return copies.finish(readOk ? EDIT_CHANGED : EDIT_FAILED);
}

int ProcessPAMFile(const std::string& path, int type) {
  vorn::ConfigEditCopies copies(path);
  if (!preparePamCopies(copies, path, type)) return EDIT_FAILED;
  std::ifstream in(path);
  bool readOk = true;
  if (alreadyMarked(in, path, namesPamModule, readOk)) return EDIT_UNCHANGED;
  if (type != 7) copies.edited << HEADER_LINE;
  readOk = readOk && copyPass(in, copies, [](std::string& line) {
             if (!isCommentLine(line)) {
               for (const char* service : {"websm_rlogin", "rlogin", "rsh"}) ProcessPAMLine(line, service, "");
             }
             return std::string();
           });
  return copies.finish(readOk ? EDIT_CHANGED : EDIT_FAILED);
}

int ProcessPAMLine(std::string& line, const char* service, const std::string& insertion) {
  if (!containsWord(line, service, 3)) return 0;
  if (line.find(PAM_MODULE_NAME) != std::string::npos) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Comment pam_morvex line for %s line", service);
    line.insert(0, "#");
    return 2;
  }
  if (line.find("pam_rhosts_auth") != std::string::npos) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "pam_rhosts_auth is in %s line", service);
    line += insertion;
    return 2;
  }
  return 1;
}

int restorePAMFile(const std::string& path) {
  int result = restoreByLines(path, [](std::string& line) {
    bool drop = containsWord(line, PAM_MODULE, 2) || containsWord(line, "qzdo", 3) ||
                (isCommentLine(line) && namesMaker(line));
    return drop ? DROP : KEEP;
  });
  if (result == -2) {
    VORN_LOG(logger(), vorn::Logger::WARN, "%s doesn't seem to exist - not restoring PAM file.", path.c_str());
    return -1;
  }
  return result;
}

bool isCommentLine(const std::string& line) {
  std::string::size_type at = line.find_first_not_of(WHITE);
  return at != std::string::npos && line[at] == '#';
}

bool containsWord(const std::string& line, const std::string& word, int flags, int position) {
  std::string::size_type from = position < 0 ? 0 : static_cast<std::string::size_type>(position);
  std::string::size_type at = line.find(word, from);
  if (at == std::string::npos) return false;
  if (position >= 0 && at != from) return false;
  if ((flags & 1) && at != 0 && !::isspace(static_cast<unsigned char>(line[at - 1]))) return false;
  std::string::size_type end = at + word.size();
  if ((flags & 2) && end != line.size() && !::isspace(static_cast<unsigned char>(line[end]))) return false;
  return true;
}

bool usesPamModule(const std::string& line, const std::string& module) {
  std::string::size_type at = line.find(module);
  if (at == std::string::npos) return false;
  auto opens = [&line](std::string::size_type pos) {
    return pos == 0 || ::isspace(static_cast<unsigned char>(line[pos - 1])) || line[pos - 1] == '/';
  };
  bool front = opens(at) || (at >= 3 && line.compare(at - 3, 3, "lib") == 0 && opens(at - 3));
  if (!front) return false;
  std::string::size_type end = at + module.size();
  return end == line.size() || ::isspace(static_cast<unsigned char>(line[end])) || line[end] == '.';
}

bool fileHasWord(const std::string& path, const std::string& word) {
  std::ifstream in(path);
  bool found = false;
  forEachLine(in, [&](std::string& line) {
    found = !isCommentLine(line) && containsWord(line, word, 3);
    return !found;
  });
  return found;
}

// ---- AppArmor -----------------------------------------------------------------

bool GetAppArmorInfo(std::string& directory, std::string& initScript, std::string& systemctl) {
  if (!exists(APPARMOR_DIR)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "Profile dir \"%s\" does not exist, apparmor might not be installed, skipping....", APPARMOR_DIR);
    return false;
  }
  for (const char* script : APPARMOR_INIT_SCRIPTS) {
    if (::access(script, X_OK) == 0) {
      directory = APPARMOR_DIR;
      initScript = script;
      systemctl.clear();
      return true;
    }
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Apparmor init script does not exist");
  if (::access(SYSTEMCTL, X_OK) != 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Systemd does not exist, apparmor might not be installed, skipping....");
    return false;
  }
  std::string command = std::string(SYSTEMCTL) + APPARMOR_UNIT_PROBE;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Cannot open pipe with command `%s`", command.c_str());
    return false;
  }
  int status = ::pclose(pipe);
  if (status != 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "Cannot grep apparmor.service from systemctl output, pclose return %d. apparmor might not be installed, "
             "skipping....",
             status);
    return false;
  }
  directory = APPARMOR_DIR;
  initScript.clear();
  systemctl = SYSTEMCTL;
  return true;
}

int DoAppArmorProfilesConfig(bool revert) {
  std::string directory, initScript, systemctl;
  if (!GetAppArmorInfo(directory, initScript, systemctl)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Cannot find apparmor, it may not be installed. Do nothing.");
    return 0;
  }
  std::vector<std::string> files;
  for (const std::string& name : appArmorProfiles()) files.push_back(directory + name);
  if (files.empty()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Have no apparmor file need to edit. Do nothing");
    return 0;
  }
  return RunAutoEditScript(APPARMOR_SCRIPT, appArmorArguments(files, revert));
}

void DoAppArmorProfilesConfig2() {
  std::string directory, initScript, systemctl;
  if (!GetAppArmorInfo(directory, initScript, systemctl)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Cannot find apparmor, it may not be installed. Do nothing.");
    return;
  }
  bool changed = false;
  for (const std::string& name : appArmorProfiles()) {
    vorn::FileModifier modifier((directory + name).c_str(), nullptr, false);
    if (modifier.apply(ProcessAppArmorProfiles) == EDIT_CHANGED) changed = true;
  }
  if (changed) restartAppArmor(initScript, systemctl);
}

int ProcessAppArmorProfiles(vorn::FileModifier& modifier) {
  // The abstraction is edited under its configured name: a link there is
  // replaced by the edited regular file, the backup lands beside it, and
  // both copies take the mode and owner of what the link named.
  const std::string path = modifier.getPath();
  vorn::ConfigEditCopies copies(path);
  if (!copies.prepare(modifier.createsMissing())) {
    VORN_LOG(logger(), vorn::Logger::WARN, "Unable to read file permission of %s - skipping", path.c_str());
    return EDIT_FAILED;
  }
  std::ifstream in(path);
  bool readOk = true;
  if (alreadyMarked(in, path, hasAgentInclude, readOk)) return EDIT_UNCHANGED;
  readOk = readOk && copyPass(in, copies, [](std::string&) { return std::string(); });
  copies.edited << HEADER_LINE << APPARMOR_COMMENT_LINE << APPARMOR_INCLUDE_LINE << "\n";
  copies.edited.flush();
  if (copies.finish(readOk ? EDIT_CHANGED : EDIT_FAILED) == EDIT_CHANGED) return EDIT_CHANGED;
  VORN_LOG(logger(), vorn::Logger::ERROR,
           "Modify %s operation failed.Please manually edit %s and append line \"#include <abstractions/morvex>\". "
           "This is required to allow pam and nss programs to use Virelant.",
           path.c_str(), path.c_str());
  return EDIT_FAILED;
}

int restoreAppArmorProfFiles(const std::string& path) {
  int result = restoreByLines(path, [](std::string& line) {
    bool include = beginsWithInclude(line);
    bool drop = (include && line.find(INCLUDE_TARGET) != std::string::npos) ||
                (!include && isCommentLine(line) && namesMaker(line));
    return drop ? DROP : KEEP;
  });
  if (result == -2) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Unable to read file permission for file %s - skipping", path.c_str());
    return -1;
  }
  return result;
}

// ---- NSS switch ---------------------------------------------------------------

int DoNSSConfig(vorn::FileModifier& modifier) {
  const std::string path = modifier.getRealPath();
  vorn::ConfigEditCopies copies(path);
  if (!copies.prepare(modifier.createsMissing())) {
    VORN_LOG(logger(), vorn::Logger::ERROR, "File %s does not exist. Please check.", path.c_str());
    return EDIT_FAILED;
  }
  std::ifstream in(path);
  bool nullSchema = isNullSchema(vorn::loadSetting(SETTING_SCHEMA));
  std::vector<std::string> listed = valueList(vorn::PN::VORND_AUTOEDIT + ".nss.xmaps", "");
  std::set<std::string> xmaps(listed.begin(), listed.end());

  const size_t count = sizeof(NSS_DATABASES) / sizeof(NSS_DATABASES[0]);
  bool done[count];
  for (size_t i = 0; i < count; ++i) {
    const NssDatabase& db = NSS_DATABASES[i];
    std::string name(db.prefix, strlen(db.prefix) - 1);
    bool listedHere = xmaps.count(name) != 0;
    done[i] = db.when == XMAP_ANY_SCHEMA ? !listedHere : db.when == XMAP_WITH_UNIX_DATA && (nullSchema || !listedHere);
  }
  bool changed = false;
  bool readOk = in.is_open() && copyPass(in, copies, [&](std::string& line) {
                  if (isCommentLine(line)) return std::string();
                  for (size_t i = 0; i < count; ++i) {
                    if (done[i]) continue;
                    int result = ProcessNSSLine(line, NSS_DATABASES[i].prefix, 0);
                    if (result == 2) changed = true;
                    if (NSS_DATABASES[i].firstLineOnly) done[i] = result != 0;
                  }
                  return std::string();
                });
  if (!done[0]) {
    copies.edited << "passwd: morvex files\n";
    changed = true;
  }
  if (!done[1]) {
    copies.edited << "group: morvex files\n";
    changed = true;
  }
  return copies.finish(!readOk ? EDIT_FAILED : changed ? EDIT_CHANGED : EDIT_UNCHANGED);
}

int ProcessNSSLine(std::string& line, const char* database, int mode) {
  std::string::size_type at = line.find_first_not_of(NSS_SEPARATORS);
  if (at == std::string::npos) return 0;
  const size_t prefixLength = strlen(database);
  if (line.compare(at, prefixLength, database) != 0) return 0;
  if (mode == 2) {
    line.insert(0, NSS_COMMENT_PREFIX);
    VORN_LOG(logger(), vorn::Logger::DEBUG, "commenting out %s line in %s", database, NSSWITCH_CONF);
    return 2;
  }
  const std::string token = mode == 1 ? PQ_TOKEN : NSS_TOKEN;
  const std::string name = token.substr(1, token.size() - 2);
  for (std::string::size_type from = 0, found; (found = line.find(name, from)) != std::string::npos;
       from = found + 1) {
    bool opens = found == 0 || strchr(NSS_SEPARATORS, line[found - 1]) != nullptr;
    std::string::size_type end = found + name.size();
    bool closes = end == line.size() || strchr(NSS_SEPARATORS, line[end]) != nullptr;
    if (opens && closes) return 1;
  }
  if (mode == 1) return 2;
  std::string reaction;
  GetNSSReaction(database, reaction);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "adding '%s' to %s line in %s, using reaction %s", token.c_str(), database,
           NSSWITCH_CONF, reaction.c_str());
  line.insert(at + prefixLength, token + reaction);
  return 2;
}

void GetNSSReaction(const std::string& database, std::string& reaction) {
  if (database == "passwd:" || database == "group:" || database == "shadow:") return;
  std::string::size_type colon = database.rfind(':');
  std::string name = colon == std::string::npos ? database : database.substr(0, colon);
  const std::string def = name == "netgroup" ? NETGROUP_REACTION : "";
  const std::string key = vorn::PN::VORND_AUTOEDIT + ".nss." + name + ".reaction";
  vorn::Properties* props = vorn::Props();
  std::string value = props->keyExists(key) ? props->getProperty(key) : def;
  if (value == def) {
    reaction = value;
    return;
  }
  std::string::size_type open = value.find('[');
  std::string::size_type close = value.find(']');
  bool valid = open != std::string::npos && close != std::string::npos && close > open &&
               value.find('[', open + 1) > close;
  if (valid) {
    reaction = value.substr(0, close + 1) + " ";
    return;
  }
  reaction.clear();
  VORN_LOG(logger(), vorn::Logger::WARN,
           "Ignore invalid NSS reaction '%s' specified for '%s'! Please append valid NSS reaction manually after '%s'.",
           value.c_str(), name.c_str(), NSS_TOKEN);
}

bool RestoreNSSLine(std::string& line) {
  if (line.find(NSS_NAME) == std::string::npos) return false;
  std::string::size_type hash = line.find('#');
  const std::string code = line.substr(0, hash);
  const std::string comment = hash == std::string::npos ? "" : line.substr(hash);
  if (code.find(NSS_NAME) == std::string::npos) return false;

  std::string::size_type start = code.find(NSS_TOKEN);
  std::string::size_type n = strlen(NSS_TOKEN);
  if (start == std::string::npos) {
    start = code.find(NSS_NAME);
    n = strlen(NSS_NAME);
  }
  std::string::size_type open = code.find_first_not_of(WHITE, start + n);
  bool bracket = open != std::string::npos && code[open] == '[';
  std::string::size_type close = code.find(']', start);
  bool unclosed = false;
  if (bracket) {
    std::string::size_type second = code.find('[', open + 1);
    unclosed = second != std::string::npos && (close == std::string::npos || second < close);
    if (unclosed) VORN_LOG(logger(), vorn::Logger::DEBUG, "Reaction is unclosed");
  }
  // A blank goes where the removal would glue two words together.
  auto glues = [&code, start](std::string::size_type next) {
    return start > 0 && !isBlankOrTab(code[start - 1]) && (next >= code.size() || !isBlankOrTab(code[next]));
  };
  std::string edited = code;
  if (bracket && !unclosed && close != std::string::npos && close >= open) {
    std::string::size_type end = std::min(close + 2, code.size());
    edited.erase(start, end - start);
    if (glues(close + 2)) edited.insert(start, " ");
  } else {
    edited.erase(start, n);
    if (glues(start + n)) edited.insert(start, " ");
  }
  if (!comment.empty()) {
    if (edited.empty() || !isBlankOrTab(edited.back())) edited += " ";
    edited += comment;
  }
  line = edited;
  return true;
}

int restoreNSSFile(const std::string& path) {
  int result = restoreByLines(path, [](std::string& line) {
    if (isCommentLine(line)) {
      if (line.find("#ZAV commented") != std::string::npos) return DROP_QUIETLY;
      if (line.compare(0, 5, "#ZAV ") == 0) line.erase(0, 5);
      return KEEP;
    }
    return RestoreNSSLine(line) ? CHANGED : KEEP;
  });
  if (result == -2) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Unable to read file permission for file %s - skipping", path.c_str());
    return -1;
  }
  return result;
}

bool IsPQConfiguredInConfigLine(const std::string& line) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "The configLine is '%s'", line.c_str());
  if (isCommentLine(line)) return false;
  std::string copy = line;
  return ProcessNSSLine(copy, "passwd:", 1) == 1;
}

namespace {

vorn::Mutex g_pqMutex;
time_t g_pqModified GUARDED_BY(g_pqMutex) = 0;
int g_pqResult GUARDED_BY(g_pqMutex) = 0;

}  // namespace

bool IsPQConfigured(bool force) {
  vorn::Lock lock(g_pqMutex);
  struct stat st;
  if (::stat(NSSWITCH_CONF, &st) != 0) return false;
  if (st.st_mtime == g_pqModified && !force) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Using cached result %d for %s", g_pqResult, NSSWITCH_CONF);
    return g_pqResult == 1;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Reading %s", NSSWITCH_CONF);
  int result = 0;
  std::ifstream in(NSSWITCH_CONF);
  forEachLine(in, [&result](std::string& line) {
    if (isCommentLine(line)) return true;
    result = ProcessNSSLine(line, "passwd:", 1);
    return result == 0;
  });
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Cache result %d for %s", result, NSSWITCH_CONF);
  g_pqResult = result;
  g_pqModified = st.st_mtime;
  return result == 1;
}

// ---- nscd ---------------------------------------------------------------------

int DoNSCDConfig(vorn::FileModifier& modifier) {
  const std::string path = modifier.getRealPath();
  vorn::ConfigEditCopies copies(path);
  if (!copies.prepare(modifier.createsMissing())) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "File %s does not exist. Please check.", path.c_str());
    return EDIT_IGNORED;
  }
  std::ifstream in(path);
  int passwd = 0, group = 0;
  bool readOk = in.is_open() && copyPass(in, copies, [&](std::string& line) {
                  if (!isCommentLine(line)) {
                    if (passwd == 0) passwd = ProcessNSCDLine(line, "passwd");
                    if (group == 0) group = ProcessNSCDLine(line, "group");
                  }
                  return std::string();
                });
  bool changed = passwd == 2 || group == 2;
  if (passwd == 0) {
    copies.edited << "enable-cache passwd no\n";
    changed = true;
  }
  if (group == 0) {
    copies.edited << "enable-cache group no\n";
    changed = true;
  }
  return copies.finish(!readOk ? EDIT_FAILED : changed ? EDIT_CHANGED : EDIT_UNCHANGED);
}

int ProcessNSCDLine(std::string& line, const char* service) {
  std::string::size_type end = 0;
  std::string::size_type start = nextWord(line, 0, end);
  if (start == std::string::npos || line.compare(start, end - start, "enable-cache") != 0 || end == line.size()) {
    return 0;
  }
  start = nextWord(line, end, end);
  if (start == std::string::npos || line.compare(start, end - start, service) != 0) return 0;
  if (end == line.size()) {
    line += " no";
    return 2;
  }
  std::string::size_type valueEnd = 0;
  std::string::size_type value = nextWord(line, end, valueEnd);
  if (value == std::string::npos) {
    line += "no";
    return 2;
  }
  if (line.compare(value, valueEnd - value, "no") == 0) return 1;
  line.replace(value, valueEnd - value, "no");
  return 2;
}
