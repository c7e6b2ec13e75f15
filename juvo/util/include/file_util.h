// File utilities of the base library: file facts, renaming and moving, unique
// temporary files, whole-file reads and writes, symbolic-link resolution,
// copies, a reversible escape that makes any text one file name, the trust
// checks that decide whether a configured file may be used, the secure output
// stream, and the gzip copies (log rotation compresses its backups with one).
#ifndef JUVO_UTIL_INCLUDE_FILE_UTIL_H_
#define JUVO_UTIL_INCLUDE_FILE_UTIL_H_

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

// Renames from to to with rename(2). Equal names: nothing happens, 0. On
// failure logs INFO on "util.file" and writes the same text to standard
// error, and returns rename's result with errno as rename left it. Never
// throws.
int renameFile(const std::string& from, const std::string& to);

// Copies the file at source into a new gzip file at dest (created or
// replaced). True when the copy was written completely; false when either
// path is missing, the source does not exist or any open, read, write or
// close failed (a partial destination may then be left behind).
bool GzipFile(const char* source, const char* dest);

// Decompresses the gzip file source into target (created or truncated). True
// when the whole stream was read and written; false when either name is
// null, the source does not exist or cannot be opened (no target is then
// created), or any open, read, write or close failed (a partial target may
// then be left behind). The source is never removed.
bool GunzipFile(const char* source, const char* target);

// statvfs of path: 0 with *kilobytes set to the free blocks (those reserved
// for the super-user included) in kilobytes, rounded down to a multiple of the
// fragment size in kilobytes; otherwise statvfs's non-zero result, a WARN line
// on "util.file", and *kilobytes untouched.
int GetFreeSpaceSize(const char* path, uint64_t* kilobytes);
int GetFreeSpaceSize(const std::string& path, uint64_t* kilobytes);

// Follows the symbolic-link chain of path's last component (links among its
// directories are left in place) and stores the final path in out. Callers
// pass depth 0. False after more than 100 hops (WARN), for a missing path
// (INFO, out unchanged) or an unreadable link (DEBUG, out emptied). The log
// line leaves errno as the failed lstat or readlink set it.
bool GetSymLinkPath(const char* path, std::string& out, int depth);

// Prepares a copy: removes a symbolic link standing at target (so a copy never
// writes through it), resolves source's link chain and fills st with lstat of
// the resolved source. Throws vorn::IOException when the link cannot be
// removed or the source not resolved, vorn::SystemException when lstat fails.
void PreCopyFile(const std::string& source, const std::string& target, struct stat& st);

// Copies, with vorn::copyFile, every entry of sourceDir whose name holds a
// match of the extended regular expression pattern ("^" and "$" never match
// at the ends of a name) to the same name in targetDir. Entries are not
// filtered by type. Throws vorn::BadDataException for a bad pattern,
// vorn::NotFoundException when sourceDir cannot be opened, and whatever a
// copy throws (the remaining entries are then not copied).
void CopyFiles(const std::string& sourceDir, const std::string& targetDir, const std::string& pattern);

// Decides whether the file at the absolute path may be trusted and returns the
// path the caller is to use for it, or "" when it must not be used (the reason
// goes to "util.file" at DEBUG). requireExecutable asks for the owner-execute
// bit; requireRootOwned for an owner uid below 5 and no group or other write
// bit; followSymlink lets a link be judged by its target (without it a link is
// never trusted). A file below a world-writable directory is never trusted.
// For a followed link the result is the link itself when its directory is
// safe, else the target as resolved now.
std::string DoFileSecChk(const std::string& path, bool requireExecutable, bool requireRootOwned,
                         bool followSymlink);

// The fully resolved path when no directory on it (and, for a directory, not
// the directory itself) is world-writable; "" otherwise, for a path that
// cannot be resolved and for a relative path.
std::string DoWorldWritableCheck(const std::string& path);

namespace vorn {

// ---- Path text -------------------------------------------------------------

// dir with "/" appended unless it is empty or already ends in "/".
std::string withTrailingSlash(const std::string& dir);

// The last component of path: "." for an empty path, "/" for slashes only.
std::string baseName(const std::string& path);

// Replaces the bytes 0 to 30 and 127 and the characters " * / : < > ? \ | %
// by "%XX" (upper-case hexadecimal; bytes above 127 pass unchanged): the
// result is one safe path component that unescapeFileName turns back.
std::string escapeFileName(const std::string& text);

// Decodes "%XX" (either case); a percent sign without two hexadecimal digits
// throws vorn::BadDataException "Malformed escape sequence" (code 0). NUL
// bytes, decoded or literal, are dropped.
std::string unescapeFileName(const std::string& name);

// ---- File facts ------------------------------------------------------------

// st_size from stat (links followed); vorn::SystemException "OS call failed:
// <error text>" (-1) on failure.
int64_t getFileSize(const char* path);
int64_t getFileSize(const std::string& path);

// The nine permission bits (0777) of st_mode from stat; fails as getFileSize.
mode_t getFileMode(const char* path);
mode_t getFileMode(const std::string& path);

// ---- Renaming --------------------------------------------------------------

// rename(2); true on success. Failure throws vorn::IOException
// "Move <from> to <to> failed: <error text>" with code errno.
bool moveFile(const std::string& from, const std::string& to);

// ---- Unique files ----------------------------------------------------------

// Creates a new file from a template ending in "XXXXXX" as mkstemp does
// (mode 0600, read-write). Returns the descriptor and stores the created name
// in templ; -1 with errno set on failure (templ unchanged).
int createUniqueFile(std::string& templ);

// As createUniqueFile, the file then given mode and uid:gid before the
// descriptor is returned (the caller closes it). -1 when any step fails; a
// file that was created is then closed and removed. Never throws.
int createUniqueFileOwned(std::string& templ, mode_t mode, uid_t uid, gid_t gid);

// mkstemp on templ (rewritten in place with the created name), fchmod to mode,
// then opens out on the file (truncating). A failing mkstemp or fchmod throws
// vorn::SystemException "OS call failed: <error text>" (-1); a created file
// stays. A failing stream open only sets out's failure state.
void openUniqueFileStream(char* templ, mode_t mode, std::ofstream& out);

// As openUniqueFileStream, with fchown to uid:gid after the fchmod.
void openUniqueFileStreamOwned(char* templ, mode_t mode, uid_t uid, gid_t gid, std::ofstream& out);

// ---- Whole files -----------------------------------------------------------

// The whole content of the file (empty when it cannot be opened). With mode,
// also stores the file's st_mode; a failing stat throws vorn::SystemException
// "OS call failed: <error text>" (-1).
std::string readFile(const std::string& path, int* mode = nullptr);

// Replaces the file's content (created when missing). True when the open, the
// write and the close all succeeded. With mode, then chmods the path to it
// whatever the write gave; a failing chmod throws vorn::SystemException
// "OS call failed: <error text>" (-1).
bool writeFile(const std::string& path, const std::string& content, const int* mode = nullptr);

// ---- Copies ----------------------------------------------------------------

// Copies source (links followed) over target (a link standing at target is
// removed first) and gives target the mode of the resolved source; the owner
// is not changed. True when the source was read and the target written and
// closed completely. Throws what PreCopyFile throws, and
// vorn::SystemException "OS call failed: <error text>" (-1) when the chmod
// fails.
bool copyFile(const std::string& source, const std::string& target);

// ---- Trusted output --------------------------------------------------------

// The path followed by the phrase of a trusted-open result code
// (" does not exist.", " is not root owned.", ...); "" for a null path.
std::string fileSecurityMessage(const char* path, int code);

// An output stream over a FILE* that it owns, through a stdio-backed buffer
// of 8192 bytes. The destructor flushes the buffer and closes the FILE*.
class base_ofstream : public std::ostream {
 public:
  virtual ~base_ofstream();
  base_ofstream(const base_ofstream&) = delete;
  base_ofstream& operator=(const base_ofstream&) = delete;

  // Flushes and closes now, so that a caller learns whether every byte
  // reached the file: false when a write or the close failed, or when the
  // stream was closed already. Afterwards the stream is bad and takes no
  // more output; the destructor has nothing left to do.
  bool close();

 protected:
  base_ofstream();
  // Takes ownership of an open handle.
  void attach(FILE* handle);

 private:
  std::streambuf* m_buf;  // owned; null when closed
  FILE* m_file;           // owned; null when closed
};

// Creates path anew for writing under every trust check (an existing file is
// removed first; mode as reduced by the umask). A refused open throws
// vorn::FileSecurityException with the path and the result code.
class secure_ofstream : public base_ofstream {
 public:
  secure_ofstream(const std::string& path, mode_t mode);
};

// Copies source to target through the trusted streams: a link at target is
// removed (PreCopyFile), source is opened by its name under the read checks
// (a link there is refused), target is created with the resolved source's
// mode. True when everything was read, written and closed; refusals throw
// vorn::FileSecurityException, and PreCopyFile's exceptions pass through.
bool secureCopyFile(const std::string& source, const std::string& target);

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_FILE_UTIL_H_
