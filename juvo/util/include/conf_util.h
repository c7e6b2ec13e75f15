// The one way the system commits its edits of host configuration files: an
// edit writes the new content and the backup content as two copies beside
// the file, and only a reported change renames them into place (the backup
// first, as the file's name with ".pre_zav" appended). Restoring puts the
// backup back or lets a file-specific routine undo the edit. Log lines go to
// "util.conf".
#ifndef JUVO_UTIL_INCLUDE_CONF_UTIL_H_
#define JUVO_UTIL_INCLUDE_CONF_UTIL_H_

#include <fstream>
#include <string>

namespace vorn {
class FileModifier;
}

// The result an edit routine hands to postProcessConfig.
enum EditResult {
  EDIT_FAILED = 0,     // the edit failed; nothing is committed
  EDIT_CHANGED = 1,    // the edited copy differs; commit backup and edited copy
  EDIT_UNCHANGED = 2,  // nothing to change
  EDIT_IGNORED = 3,    // the routine chose to leave the file alone
};

// The file-specific undo of an edit: 0 for success; it may throw.
typedef int (*ConfigRestoreRoutine)(const std::string& path);
// An edit driven by a modifier: edits the file getRealPath names, or the
// configured name (getPath) where the edit replaces a link by its result.
typedef int (*ModifierEditRoutine)(vorn::FileModifier& modifier);
// An edit of one PAM file of the given kind; its result is not used.
typedef int (*FileEditRoutine)(const std::string& path, int kind);

// Makes the copy path+".temp.XXXXXX" with the file's mode, owner and group and
// opens out on it, storing the created name in tempName. A missing file gives
// false without createIfMissing; with it the file is first created empty
// (0644, root:root). Failing system calls throw vorn::SystemException.
bool createTempStream(const std::string& path, std::string& tempName, std::ofstream& out, bool createIfMissing);

// createTempStream for the edited copy and then, only when that succeeded,
// for the backup copy; true only when both exist.
bool createTempStreams(const std::string& path, std::string& editedName, std::ofstream& edited,
                       std::string& backupName, std::ofstream& backup, bool createIfMissing);

// Logs the outcome of an edit and, for EDIT_CHANGED, commits it through
// renameTempFiles. Returns result unchanged. The pending names are the
// caller's copies of the temporary names: each is cleared once its file is in
// place, and the caller removes every one still set afterwards.
int postProcessConfig(int result, const std::string& path, const std::string& editedName,
                      std::string& editedPending, const std::string& backupName, std::string& backupPending);

// The commit: both copies are synced to disk, the backup copy is renamed to
// path+".pre_zav", then the edited copy over path. A failed rename throws
// vorn::SystemException; what is not in place stays pending.
void renameTempFiles(const std::string& path, const std::string& editedName, std::string& editedPending,
                     const std::string& backupName, std::string& backupPending);

// Puts the backup (a name ending in ".pre_zav") back over the file it was
// made from. Without a backup, removeWhenNoBackup removes the file. 0 for
// success; 1 when the file's name now names something that is not a regular
// file; renameFile's result when the move fails.
int restoreBackupFile(const std::string& backupName, bool removeWhenNoBackup);

// True only when name contains ".pre_zav" and names an existing regular file
// (links followed).
bool backupFileExists(const std::string& name);

namespace vorn {

// One edit cycle of one file: prepare() makes both copies, the caller writes
// the streams, finish() closes them and commits; whatever copy is not renamed
// into place is removed when the object goes.
class ConfigEditCopies {
 public:
  explicit ConfigEditCopies(std::string path);
  ~ConfigEditCopies();
  ConfigEditCopies(const ConfigEditCopies&) = delete;
  ConfigEditCopies& operator=(const ConfigEditCopies&) = delete;

  // createTempStreams for the path; false when either copy is missing.
  bool prepare(bool createIfMissing);
  // Closes both streams (a failed write or close turns EDIT_CHANGED into
  // EDIT_FAILED), then postProcessConfig. Returns the code it committed by.
  int finish(int result);

  std::ofstream edited;
  std::ofstream backup;

 private:
  const std::string m_path;
  std::string m_editedName;
  std::string m_backupName;
  std::string m_editedPending;
  std::string m_backupPending;
};

// Binds a configured file name to the file behind its symbolic links and
// drives edit and restore routines for it. Made on the caller's stack, one
// per file per run. A name holding ".pre_zav" or ".zav", or a file that is
// missing (and may not be created) makes it inert: every operation then does
// nothing.
class FileModifier {
 public:
  FileModifier(const char* path, ConfigRestoreRoutine restore, bool createIfMissing);
  virtual ~FileModifier();

  std::string getRealPath() const { return realPath; }
  // The name as configured, its links not followed; empty when inert.
  std::string getPath() const { return path; }
  bool createsMissing() const { return createIfMissing; }

  // 0 without a call when inert; else the routine's result.
  int apply(ModifierEditRoutine edit);
  // "" when inert; the backup name of the file otherwise.
  std::string getBackupPath() const;
  // false when inert; else backupFileExists of getBackupPath.
  bool hasBackup() const;
  // The restore routine's result for the file, or without one
  // restoreBackupFile of file+".pre_zav" (the file is kept without backup).
  int restoreFile(const std::string& file);
  // The restore of a file reached through a link.
  virtual int restoreSymlinkFile();
  // The whole restore; restore is used when none was given at construction.
  // An exception of the system's tree gives 1; 0 for success.
  int restoreConfig(ConfigRestoreRoutine restore);
  // Turns a plain file into a link to its "-ac" name. False when the link
  // could not be made: the file is then back under its name and the edit is
  // to be skipped.
  bool createSymlink();
  // Edits the link target and rotates it to its ".zav" name.
  void processSymlinkFile(FileEditRoutine edit, int kind);

 protected:
  bool inert() const { return path.empty(); }

  std::string path;      // the configured name; empty when inert
  std::string realPath;  // the file path names after every link
  ConfigRestoreRoutine restoreRoutine;
  bool createIfMissing;
};

// A PAM file: an edited link target is renamed to its ".zav" name and the
// link pointed at it; restoring reverses that.
class PAMModifier : public FileModifier {
 public:
  PAMModifier(const char* path, int editArg, bool makeLink);
  ~PAMModifier() override;

  // The PAM edit with the kind given at construction.
  void modify(FileEditRoutine edit);
  int restoreSymlinkFile() override;

 private:
  int editArg;
  bool makeLink;
};

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_CONF_UTIL_H_
