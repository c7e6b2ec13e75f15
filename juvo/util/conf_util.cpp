// The commit of host-file edits through two side-by-side copies, and the
// modifiers that bind a configured name to the file behind its links.
#include "juvo/util/include/conf_util.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <utility>
#include <vector>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/log.h"

namespace {

const char* const LOGGER_NAME = "util.conf";
const char* const BACKUP_SUFFIX = ".pre_zav";
const char* const LINK_SUFFIX = ".zav";
const char* const MADE_LINK_SUFFIX = "-ac";

vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER_NAME); }

// The restore messages go to the log and to standard error alike, so that a
// person running the restore by hand sees them.
void infoAndStderr(const std::string& text) {
  VORN_LOG(logger(), vorn::Logger::INFO, "%s", text.c_str());
  std::cerr << text << std::endl;
}

// text cut before the first occurrence of marker; the whole text without one.
std::string cutBefore(const std::string& text, const char* marker) {
  return text.substr(0, text.find(marker));
}

// Pushes a written copy to the disk, so that a crash after the renames never
// leaves an empty or partial file in place of a whole one.
void syncFile(const std::string& name) {
  vorn::FdHolder fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
    VORN_THROW_SYS(-1, errno, "OS call failed");
  }
}

}  // namespace

bool createTempStream(const std::string& path, std::string& tempName, std::ofstream& out, bool createIfMissing) {
  struct stat st;
  mode_t mode = 0644;
  uid_t uid = 0;
  gid_t gid = 0;
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    if (!createIfMissing) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Call stat() on file %s failure. (error: %d)", path.c_str(), err);
      return false;
    }
    VORN_LOG(logger(), vorn::Logger::DEBUG, "File %s does not exist, create an empty file.", path.c_str());
    vorn::FdHolder fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0 || ::fchmod(fd.get(), 0644) != 0) {
      VORN_THROW_SYS(-1, errno, "OS call failed");
    }
  } else {
    mode = st.st_mode & 0777;
    uid = st.st_uid;
    gid = st.st_gid;
  }
  std::string templ = path + ".temp.XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  vorn::openUniqueFileStreamOwned(buffer.data(), mode, uid, gid, out);
  tempName = buffer.data();
  return true;
}

bool createTempStreams(const std::string& path, std::string& editedName, std::ofstream& edited,
                       std::string& backupName, std::ofstream& backup, bool createIfMissing) {
  if (!createTempStream(path, editedName, edited, createIfMissing)) return false;
  return createTempStream(path, backupName, backup, createIfMissing);
}

int postProcessConfig(int result, const std::string& path, const std::string& editedName,
                      std::string& editedPending, const std::string& backupName, std::string& backupPending) {
  switch (result) {
    case EDIT_FAILED:
      VORN_LOG(logger(), vorn::Logger::ERROR, "Modify %s operation failed", path.c_str());
      break;
    case EDIT_CHANGED:
      VORN_LOG(logger(), vorn::Logger::DEBUG, "replacing %s with edited version", path.c_str());
      renameTempFiles(path, editedName, editedPending, backupName, backupPending);
      break;
    case EDIT_UNCHANGED:
      VORN_LOG(logger(), vorn::Logger::DEBUG, "%s OK", path.c_str());
      break;
    case EDIT_IGNORED:
      VORN_LOG(logger(), vorn::Logger::DEBUG, "%s Ignored", path.c_str());
      break;
    default:
      break;
  }
  return result;
}

void renameTempFiles(const std::string& path, const std::string& editedName, std::string& editedPending,
                     const std::string& backupName, std::string& backupPending) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "replacing %s with edited version", path.c_str());
  syncFile(backupName);
  syncFile(editedName);
  int rc = ::rename(backupName.c_str(), (path + BACKUP_SUFFIX).c_str());
  if (rc != 0) VORN_THROW_SYS(rc, errno, "OS call failed");
  backupPending.clear();
  rc = renameFile(editedName, path);
  if (rc != 0) VORN_THROW_SYS(rc, errno, "OS call failed");
  VORN_LOG(logger(), vorn::Logger::INFO, "Wrote %s", path.c_str());
  editedPending.clear();
}

int restoreBackupFile(const std::string& backupName, bool removeWhenNoBackup) {
  std::string target = cutBefore(backupName, BACKUP_SUFFIX);
  if (backupFileExists(backupName)) {
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
      infoAndStderr(target + " does not exist but a saved configuration does.\nRestoring saved version\n");
    } else if (!S_ISREG(st.st_mode)) {
      infoAndStderr(target + " is not a regular file.\n");
      return 1;
    }
    return renameFile(backupName, target);
  }
  if (removeWhenNoBackup && ::unlink(target.c_str()) != 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Cannot remove %s", target.c_str());
  }
  return 0;
}

bool backupFileExists(const std::string& name) {
  if (name.find(BACKUP_SUFFIX) == std::string::npos) return false;
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace vorn {

// ---- ConfigEditCopies ------------------------------------------------------

ConfigEditCopies::ConfigEditCopies(std::string path) : m_path(std::move(path)) {}

ConfigEditCopies::~ConfigEditCopies() {
  if (!m_editedPending.empty()) ::unlink(m_editedPending.c_str());
  if (!m_backupPending.empty()) ::unlink(m_backupPending.c_str());
}

bool ConfigEditCopies::prepare(bool createIfMissing) {
  bool ready = false;
  try {
    ready = createTempStreams(m_path, m_editedName, edited, m_backupName, backup, createIfMissing);
  } catch (...) {
    m_editedPending = m_editedName;
    m_backupPending = m_backupName;
    throw;
  }
  m_editedPending = m_editedName;
  m_backupPending = m_backupName;
  return ready && edited.is_open() && backup.is_open();
}

int ConfigEditCopies::finish(int result) {
  bool written = edited.good() && backup.good();
  edited.close();
  backup.close();
  written = written && !edited.fail() && !backup.fail();
  if (result == EDIT_CHANGED && !written) result = EDIT_FAILED;
  return postProcessConfig(result, m_path, m_editedName, m_editedPending, m_backupName, m_backupPending);
}

// ---- FileModifier ----------------------------------------------------------

FileModifier::FileModifier(const char* configured, ConfigRestoreRoutine restore, bool createMissing)
    : restoreRoutine(restore), createIfMissing(createMissing) {
  std::string name = configured ? configured : "";
  if (name.find(BACKUP_SUFFIX) != std::string::npos || name.find(LINK_SUFFIX) != std::string::npos) return;
  if (GetSymLinkPath(name.c_str(), realPath, 0)) {
    path = name;
    return;
  }
  struct stat st;
  if (createIfMissing && ::lstat(name.c_str(), &st) != 0) {
    VORN_LOG(logger(), Logger::DEBUG, "Missing file '%s' will be created when required.", name.c_str());
    realPath = name;
    path = name;
    return;
  }
  realPath.clear();
  VORN_LOG(logger(), Logger::ERROR, "Missing file '%s'", name.c_str());
}

FileModifier::~FileModifier() {}

int FileModifier::apply(ModifierEditRoutine edit) {
  if (inert()) return 0;
  return edit(*this);
}

std::string FileModifier::getBackupPath() const {
  if (inert()) return "";
  if (realPath == path) return path + BACKUP_SUFFIX;
  return cutBefore(realPath, LINK_SUFFIX) + BACKUP_SUFFIX;
}

bool FileModifier::hasBackup() const { return !inert() && backupFileExists(getBackupPath()); }

int FileModifier::restoreFile(const std::string& file) {
  if (restoreRoutine) return restoreRoutine(file);
  return restoreBackupFile(file + BACKUP_SUFFIX, false);
}

int FileModifier::restoreSymlinkFile() { return restoreFile(realPath); }

int FileModifier::restoreConfig(ConfigRestoreRoutine restore) {
  if (!restoreRoutine) restoreRoutine = restore;
  if (inert()) return 0;
  try {
    int result = realPath == path ? restoreFile(path) : restoreSymlinkFile();
    if (result != 0) return result;
    if (hasBackup()) {
      std::string backup = getBackupPath();
      if (::unlink(backup.c_str()) != 0) {
        VORN_LOG(logger(), Logger::DEBUG, "Cannot remove %s", backup.c_str());
      }
    }
  } catch (const VORNException&) {
    std::string text = "Error while restoring file \"" + path + "\"\n";
    VORN_LOG(logger(), Logger::INFO, "%s", text.c_str());
    std::cerr << text << std::endl;
    return 1;
  }
  return 0;
}

bool FileModifier::createSymlink() {
  if (realPath != path) return true;
  std::string target = path + MADE_LINK_SUFFIX;
  if (::rename(path.c_str(), target.c_str()) != 0) {
    VORN_LOG(logger(), Logger::ERROR,
             "Cannot rename %s -> %s (error: %d).Please fix the cause of the rename failure then restart kelvard.",
             path.c_str(), target.c_str(), errno);
    return true;  // the plain file is still in place and is edited as such
  }
  if (::symlink(target.c_str(), path.c_str()) == 0) {
    realPath = target;
    return true;
  }
  int err = errno;
  VORN_LOG(logger(), Logger::ERROR,
           "Cannot create symbolic link to %s for %s (error: %d)Please run 'ln -sf %s %s' to create the symbolic "
           "link manually.",
           target.c_str(), path.c_str(), err, target.c_str(), path.c_str());
  // Without the link the service's file would be gone: put it back and leave
  // the file unedited.
  if (::rename(target.c_str(), path.c_str()) != 0) {
    VORN_LOG(logger(), Logger::ERROR,
             "Cannot rename %s -> %s (error: %d).Please fix the cause of the rename failure then restart kelvard.",
             target.c_str(), path.c_str(), errno);
  }
  return false;
}

void FileModifier::processSymlinkFile(FileEditRoutine edit, int kind) {
  edit(realPath, kind);
  std::string rotated = realPath + LINK_SUFFIX;
  if (::rename(realPath.c_str(), rotated.c_str()) != 0) {
    VORN_LOG(logger(), Logger::ERROR,
             "Cannot rename %s -> %s (error: %d).Please fix the cause of the rename failure then restart kelvard.",
             realPath.c_str(), rotated.c_str(), errno);
    return;
  }
  if (::unlink(path.c_str()) != 0) {
    VORN_LOG(logger(), Logger::ERROR,
             "Cannot remove %s (error: %d).  Please run 'ln -sf %s %s' to create the symbolic link manually.",
             path.c_str(), errno, rotated.c_str(), path.c_str());
    return;
  }
  if (::symlink(rotated.c_str(), path.c_str()) != 0) {
    VORN_LOG(logger(), Logger::ERROR,
             "Cannot create symbolic link to %s for %s (error: %d)Please run 'ln -sf %s %s' to create the symbolic "
             "link manually.",
             rotated.c_str(), path.c_str(), errno, rotated.c_str(), path.c_str());
  }
}

// ---- PAMModifier -----------------------------------------------------------

PAMModifier::PAMModifier(const char* configured, int arg, bool link)
    : FileModifier(configured, nullptr, false), editArg(arg), makeLink(link) {}

PAMModifier::~PAMModifier() {}

void PAMModifier::modify(FileEditRoutine edit) {
  if (inert()) return;
  if (makeLink && !createSymlink()) return;
  if (realPath.find(LINK_SUFFIX) != std::string::npos && hasBackup()) return;
  if (realPath == path) {
    edit(path, editArg);
    return;
  }
  processSymlinkFile(edit, editArg);
}

int PAMModifier::restoreSymlinkFile() {
  int result = restoreFile(realPath);
  if (realPath.find(LINK_SUFFIX) != std::string::npos) {
    std::string target = cutBefore(realPath, LINK_SUFFIX);
    if (renameFile(realPath, target) != 0) infoAndStderr("Please fix the cause of the rename failure.");
    if (::unlink(path.c_str()) != 0) {
      int err = errno;
      infoAndStderr(formatMessage("Cannot remove %s(error: %d). Please run 'ln -sf %s %s'to create the symbolic "
                                  "link manually.",
                                  path.c_str(), err, target.c_str(), path.c_str()));
    } else if (::symlink(target.c_str(), path.c_str()) != 0) {
      infoAndStderr(
          formatMessage("Cannot create symbolic link to %s for %s (error: %d)", target.c_str(), path.c_str(), errno));
    }
  }
  return result;
}

}  // namespace vorn
