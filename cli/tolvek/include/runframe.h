// One run of the diagnostic program from entry to exit code: the private
// run directory under the temporary base, the library's data directory, the
// Kerberos context, the order of the check families, the summary, the
// clean-up, and the detail stream on which the checks write verbose lines.
#ifndef CLI_TOLVEK_INCLUDE_RUNFRAME_H_
#define CLI_TOLVEK_INCLUDE_RUNFRAME_H_

#include <ostream>
#include <string>

#include "cli/tolvek/include/checkoptions.h"

// The exit codes of a run.
enum TolvekExitCode {
  TOLVEK_EXIT_OK = 0,        // no warning and no serious issue (also -h, -v, -x -)
  TOLVEK_EXIT_USAGE = 1,     // usage error
  TOLVEK_EXIT_WARNINGS = 2,  // warnings but no serious issue
  TOLVEK_EXIT_SERIOUS = 3,   // serious issues, no Kerberos context, an escaped exception
  TOLVEK_EXIT_SYSTEM = 4,    // no temporary or run directory, scripts not written, no chdir
};

extern std::string gTmpBase;     // the -m value, else the user's private temporary directory
extern std::string gRunDir;      // base + "/tolvek_" + euid + "_" + pid + "/"
extern std::string gStderrFile;  // gRunDir + "stderr"
extern std::string gDataDir;     // the library's data directory of the run
extern bool gCreatedVarDir;      // "/var/olvanti" did not exist: the run removes it

// The stream of the verbose lines: standard error until switchDetailToFile.
std::ostream& detailStream();
// From now on the detail stream is path (created, truncated); when it cannot
// be created, the lines are lost.
void switchDetailToFile(const std::string& path);

// Exports TOLVEK_TMP_DIR=base, fills gRunDir, gStderrFile and gDataDir,
// points the settings store at gDataDir and creates it. Returns 0. The data
// directory base + "/tolvek_var/" is taken only when it is missing or a
// directory of the effective user that no one else may write; otherwise the
// run keeps its data in gRunDir + "tolvek_var/". Throws what the settings
// store throws when the directory cannot be created.
int setupTempDir(const std::string& base);

// A new KerberosContext into options.krbContext with the default realm set
// to the upper-cased domain; all three families on when none was chosen;
// a new empty DcTable for the domain. Throws KerberosException.
void createKerberosContext(CheckOptions& options);

// Nothing when verbose. Else removes "/var/olvanti" when the run created it,
// otherwise gDataDir (root only) and then gRunDir when they are set.
void cleanupTempDirs();

// Removes a directory tree; symbolic links are removed, never followed.
void removeTree(const std::string& path);

// Creates gRunDir with mode 0755. An existing entry is used only when it is
// a directory (not a link) of the effective user not writable by group or
// others. False (errno set) otherwise.
bool createRunDir();

// The run, step by step; returns the exit code.
int tolvekMain(int argc, char** argv);

// tolvekMain, turning an escaping exception into "Error: ..." on standard
// error and exit code 3.
int mainWrapper(int argc, char** argv);

#endif  // CLI_TOLVEK_INCLUDE_RUNFRAME_H_
