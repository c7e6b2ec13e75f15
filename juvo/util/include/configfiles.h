// The auto-edit of the host's configuration: the edits and restores of the
// PAM, NSS switch, nscd, AppArmor, slapd and LDAP client files, by the outside
// scripts or built in, the runners of those scripts, and the manager that
// keeps one file's update from running twice at once. Log lines go to
// "util.configfiles".
#ifndef JUVO_UTIL_INCLUDE_CONFIGFILES_H_
#define JUVO_UTIL_INCLUDE_CONFIGFILES_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "juvo/util/include/conf_util.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/thread_annotations.h"

// ---- Script runners ----------------------------------------------------------

// The longest wait in seconds for a script run that is waited for: 300 when
// "kelvard.watch.death.timeout" is above 300, else four fifths of it.
int configWaitTimeout();

// Starts the script (argument 0 its base name) with its standard descriptors
// on "/dev/null". -1 when the script does not exist, fails the file trust
// check (root-owned, executable, not group- or world-writable), cannot be
// started, or when a waited run outlasted configWaitTimeout (the script goes
// on); else the raw wait status when waited for, the child's pid otherwise.
int RunConfigScript(const std::string& script, const std::string& argument, bool wait);
int RunConfigScript(const std::string& script, const std::vector<std::string>& arguments, bool wait);

// Runs the script to its end: 0 for a normal exit with status 0, else the raw
// result of RunConfigScript (a wait status or -1).
int RunAutoEditScript(const std::string& script, const std::vector<std::string>& arguments);

// Runs the command line through the shell and collects its standard output
// in output. True when the command could be started, whatever its status.
bool RunExternalCmd(const std::string& command, std::string& output);

// Runs the nscd script with the argument; the result of RunConfigScript.
int ReConfigSystemServices(const std::string& argument, bool wait);

// The pid of the first process that "/bin/ps -e" lists with exactly that
// command name; 0 when none or when the listing fails.
int GetProcessIdByName(const std::string& name);

// ---- Command lines of the outside scripts -------------------------------------

// The argument lists (argument 0 excluded) that apply and restore pass.
std::vector<std::string> nssApplyArguments();
std::vector<std::string> pamApplyArguments();
std::vector<std::string> pamRestoreArguments();
std::vector<std::string> appArmorArguments(const std::vector<std::string>& files, bool revert);

// ---- Apply and restore --------------------------------------------------------

// Edits the host's files; on the script road a failed step throws
// vorn::SystemException "met error when run AutoEdit Perl scripts" (code 0)
// after every step ran.
void applyConfig();
// The built-in apply; failed edits are only logged.
void applyConfig2();
// Undoes the edits; 0 when every step succeeded.
int restoreConfig();
// The built-in restore; 0, or the result of the last step that failed.
int restoreConfig2();
// Called when a PKINIT logon's groups were stored; nothing to do.
void pacUpdateHook();

// ---- LDAP client and slapd ----------------------------------------------------

namespace vorn {
// Has the slapd configuration edited by its script; 0 on success or when
// switched off, else the script's result.
int applySlapdConf();
}  // namespace vorn

// Appends the base, server and machine-credential lines to the LDAP client
// configuration file at path (created when missing), keeping a backup.
void updateLDAPConfig(const std::string& base, const std::string& path);

// ---- PAM ----------------------------------------------------------------------

void applyPAMConfig();
void configureCommonPAMFiles();
int ProcessPAM_D_File(const std::string& path, int type);
int ProcessPAMFile(const std::string& path, int type);
int ProcessPAMLine(std::string& line, const char* service, const std::string& insertion);
int restorePAMFile(const std::string& path);
bool isCommentLine(const std::string& line);
// Without a position the search starts at the line's start.
bool containsWord(const std::string& line, const std::string& word, int flags, int position = -1);
bool usesPamModule(const std::string& line, const std::string& module);
bool fileHasWord(const std::string& path, const std::string& word);

// ---- AppArmor -----------------------------------------------------------------

bool GetAppArmorInfo(std::string& directory, std::string& initScript, std::string& systemctl);
int DoAppArmorProfilesConfig(bool revert);
void DoAppArmorProfilesConfig2();
int ProcessAppArmorProfiles(vorn::FileModifier& modifier);
int restoreAppArmorProfFiles(const std::string& path);

// ---- NSS switch ---------------------------------------------------------------

int DoNSSConfig(vorn::FileModifier& modifier);
int ProcessNSSLine(std::string& line, const char* database, int mode);
// reaction receives the status reaction (empty, or ending with one blank).
void GetNSSReaction(const std::string& database, std::string& reaction);
bool RestoreNSSLine(std::string& line);
int restoreNSSFile(const std::string& path);
bool IsPQConfiguredInConfigLine(const std::string& line);
bool IsPQConfigured(bool force);

// ---- nscd ---------------------------------------------------------------------

int DoNSCDConfig(vorn::FileModifier& modifier);
int ProcessNSCDLine(std::string& line, const char* service);

// ---- Update manager -----------------------------------------------------------

namespace vorn {

// One registered file's update function and the state of its runs.
struct ConfigUpdateState {
  typedef int32_t (*UpdateFunction)();
  explicit ConfigUpdateState(UpdateFunction function) : update(function) {}

  Mutex mutex;
  const UpdateFunction update;
  int32_t inProgress GUARDED_BY(mutex) = 0;  // runs now under way
  bool done GUARDED_BY(mutex) = false;       // the last finished run returned 0
};

// Runs a registered file's update for callers on several threads, never
// twice at once: a caller arriving during a run waits once for it and shares
// its success, runs the update itself after a failure, or, woken while
// another caller's run is under way, leaves the file to that run.
class ConfigUpdateManager {
 public:
  static ConfigUpdateManager* getInstance();

  // -1 for an empty or unregistered name; 0 when auto-edit is off, when a
  // run this caller waited for succeeded, or when another run was under way
  // after the wait (its outcome is not awaited); else the update function's
  // result.
  int32_t updateConfig(const std::string& name);

  static Mutex gMutex;

 private:
  ConfigUpdateManager();
  friend struct std::default_delete<ConfigUpdateManager>;
  ~ConfigUpdateManager() = default;

  std::map<std::string, std::shared_ptr<ConfigUpdateState>> m_states;
};

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_CONFIGFILES_H_
