// File utilities: file facts, renaming, unique files, whole-file reads and
// writes, symbolic-link resolution, copies, the file-name escape, the trust
// checks of configured files, the secure output stream and the gzip copies.
#include "juvo/util/include/file_util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include <dirent.h>
#include <regex.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <ext/stdio_filebuf.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/path.h"
#include "juvo/util/include/secure_ifstream.h"
#include "juvo/util/include/secure_open.h"
#include "juvo/util/include/strutil.h"

namespace {

const size_t GZIP_BLOCK = 16384;
const size_t COPY_BLOCK = 8192;
const std::size_t STREAM_BUFFER_SIZE = 8192;
const int MAX_LINK_DEPTH = 100;

typedef __gnu_cxx::stdio_filebuf<char> StdioBuf;

// Closes a gzip stream that was not closed (and checked) explicitly.
struct GzCloser {
  void operator()(gzFile_s* g) const { gzclose(g); }
};
typedef std::unique_ptr<gzFile_s, GzCloser> GzPtr;

// A compiled regular expression, freed with its holder.
class Regex {
 public:
  Regex() : m_compiled(false) {}
  ~Regex() {
    if (m_compiled) ::regfree(&m_re);
  }
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  int compile(const std::string& pattern, int flags) {
    int rc = ::regcomp(&m_re, pattern.c_str(), flags);
    m_compiled = rc == 0;
    return rc;
  }
  regex_t* get() { return &m_re; }

 private:
  regex_t m_re;
  bool m_compiled;
};

vorn::LoggerPtr fileLogger() { return vorn::GetLogger("util.file"); }

// The message of a failed system call: the text, ": ", the error text, the
// whole cut to what a throw site carries. The error text comes from the
// reentrant lookup: copies may run on several threads.
std::string withErrorText(const std::string& text, int err) {
  return vorn::cutMessage(text + ": " + ErrnoText(err));
}

// Copies everything in to out; false when reading failed or not every byte
// was taken by out.
bool copyStream(std::istream& in, std::ostream& out) {
  std::vector<char> block(COPY_BLOCK);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    std::streamsize got = in.gcount();
    if (got > 0 && !out.write(block.data(), got)) return false;
  }
  return !in.bad() && out.good();
}

bool isHexDigit(char c) { return std::strchr("0123456789ABCDEFabcdef", c) != nullptr && c != '\0'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace

// Throws Cls with the formatted text followed by ": " and the text of err.
#define FILE_THROW_ERR(Cls, rc, err, ...)                                                            \
  throw Cls(::vorn::sourceUnit(__FILE__), __LINE__,                                                  \
            withErrorText(::vorn::formatMessage(__VA_ARGS__), (err)).c_str(), #Cls, (rc))

int renameFile(const std::string& from, const std::string& to) {
  if (from == to) return 0;
  int rc = ::rename(from.c_str(), to.c_str());
  if (rc != 0) {
    // The caller reads errno for its own message: the log lines must not change it.
    const int err = errno;
    VORN_LOG(fileLogger(), vorn::Logger::INFO, "Unable to rename \"%s\" to \"%s\".", from.c_str(), to.c_str());
    std::fprintf(stderr, "Unable to rename \"%s\" to \"%s\".\n", from.c_str(), to.c_str());
    errno = err;
  }
  return rc;
}

bool GzipFile(const char* source, const char* dest) {
  if (source == nullptr || dest == nullptr) return false;
  struct stat st;
  if (::stat(source, &st) != 0) return false;

  vorn::FileHolder in(std::fopen(source, "rb"));
  if (!in) return false;
  GzPtr out(gzopen(dest, "wb"));
  if (!out) return false;

  std::vector<char> block(GZIP_BLOCK);
  bool ok = true;
  size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), in.get())) > 0) {
    if (gzwrite(out.get(), block.data(), static_cast<unsigned>(n)) != static_cast<int>(n)) {
      ok = false;
      break;
    }
  }
  if (std::ferror(in.get())) ok = false;
  // The trailer is written by gzclose: only its result says the file is whole.
  if (gzclose(out.release()) != Z_OK) ok = false;
  return ok;
}

bool GunzipFile(const char* source, const char* target) {
  if (source == nullptr || target == nullptr) return false;
  if (::access(source, F_OK) != 0) return false;

  // The source is opened first, so that an unreadable one leaves no empty target.
  GzPtr in(gzopen(source, "rb"));
  if (!in) return false;
  vorn::FileHolder out(std::fopen(target, "wb"));
  if (!out) return false;

  std::vector<char> block(GZIP_BLOCK);
  bool ok = true;
  for (;;) {
    int n = gzread(in.get(), block.data(), static_cast<unsigned>(block.size()));
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    if (std::fwrite(block.data(), 1, static_cast<size_t>(n), out.get()) != static_cast<size_t>(n)) {
      ok = false;
      break;
    }
  }
  // A damaged trailer shows only in gzclose's result; a full disk in fclose's.
  if (gzclose(in.release()) != Z_OK) ok = false;
  if (std::fclose(out.release()) != 0) ok = false;
  return ok;
}

int GetFreeSpaceSize(const char* path, uint64_t* kilobytes) {
  struct statvfs vfs;
  int rc = ::statvfs(path, &vfs);
  if (rc != 0) {
    int err = errno;
    VORN_LOG_SYSERR(fileLogger(), vorn::Logger::WARN, err, "statfs return (%d). Cannot detect free disk space.", rc);
    return rc;
  }
  // Integer division first: the count is rounded down to whole fragments.
  *kilobytes = static_cast<uint64_t>(vfs.f_bfree / 1024) * static_cast<uint64_t>(vfs.f_frsize);
  return 0;
}

int GetFreeSpaceSize(const std::string& path, uint64_t* kilobytes) {
  return GetFreeSpaceSize(path.c_str(), kilobytes);
}

bool GetSymLinkPath(const char* path, std::string& out, int depth) {
  vorn::LoggerPtr log = fileLogger();
  // Callers report errno after a failure; writing a log line (which may open
  // or rotate the log file) must not replace it.
  if (depth > MAX_LINK_DEPTH) {
    const int err = errno;
    VORN_LOG(log, vorn::Logger::WARN, "Detected a potential circular sym link in %s!", path);
    errno = err;
    return false;
  }
  struct stat st;
  if (::lstat(path, &st) != 0) {
    const int err = errno;
    VORN_LOG(log, vorn::Logger::INFO, "Path '%s' does not exist!", path);
    errno = err;
    return false;
  }
  if (!S_ISLNK(st.st_mode)) {
    out = path;
    return true;
  }
  char link[4096];
  ssize_t n = ::readlink(path, link, sizeof link - 1);
  if (n <= 0) {
    int err = errno;
    VORN_LOG(log, vorn::Logger::DEBUG, "Failed to read the symlink path '%s' (errno=%d)\n", path, err);
    out.clear();
    errno = err;
    return false;
  }
  link[n] = '\0';
  VORN_LOG(log, vorn::Logger::TRACE, "Value for symlink '%s' is '%s'", path, link);

  std::string next;
  if (link[0] == '/') {
    next = link;
  } else {
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr) next.assign(path, static_cast<size_t>(slash - path) + 1);
    next += link;
  }
  return GetSymLinkPath(next.c_str(), out, depth + 1);
}

void PreCopyFile(const std::string& source, const std::string& target, struct stat& st) {
  struct stat targetSt;
  if (::lstat(target.c_str(), &targetSt) == 0 && S_ISLNK(targetSt.st_mode)) {
    VORN_LOG(fileLogger(), vorn::Logger::DEBUG, "Symlink file:'%s' is pre-existence, should delete it first\n",
             target.c_str());
    if (::remove(target.c_str()) != 0) {
      int err = errno;
      FILE_THROW_ERR(vorn::IOException, err, err, "Failed to delete symlink file:'%s'\n", target.c_str());
    }
  }
  std::string real;
  if (!GetSymLinkPath(source.c_str(), real, 0)) {
    int err = errno;
    FILE_THROW_ERR(vorn::IOException, err, err, "Failed to get real path for file:'%s'\n", source.c_str());
  }
  if (::lstat(real.c_str(), &st) != 0) VORN_THROW_SYS(-1, errno, "OS call failed");
}

void CopyFiles(const std::string& sourceDir, const std::string& targetDir, const std::string& pattern) {
  Regex re;
  int rc = re.compile(pattern, REG_EXTENDED);
  if (rc != 0) {
    char text[4096];
    ::regerror(rc, re.get(), text, sizeof text);
    VORN_THROW(vorn::BadDataException, rc, "CopyFiles: Error compiling pattern: %s", text);
  }
  vorn::DirHolder dir(vorn::openDirectory(sourceDir));
  while (struct dirent* entry = ::readdir(dir.get())) {
    regmatch_t match;
    // Not anchored at the name's ends: a match anywhere selects the entry.
    if (::regexec(re.get(), entry->d_name, 1, &match, REG_NOTBOL | REG_NOTEOL) != 0) continue;
    const std::string name(entry->d_name);
    vorn::copyFile(sourceDir + "/" + name, targetDir + "/" + name);
  }
}

std::string DoWorldWritableCheck(const std::string& path) {
  vorn::LoggerPtr log = fileLogger();
  // The walk starts at "/": a relative path would be judged by the wrong
  // directories, so it is never trusted.
  if (path.empty() || path[0] != '/') {
    VORN_LOG(log, vorn::Logger::DEBUG, "DoWorldWritableCheck: %s is not an absolute path", path.c_str());
    return "";
  }
  std::string resolved;
  if (!GetSymLinkPath(path.c_str(), resolved, 0)) {
    VORN_LOG(log, vorn::Logger::DEBUG, "DoWorldWritableCheck: Error, Can't get the real path for %s", path.c_str());
    return "";
  }
  vorn::Path walk(resolved);
  // A directory is examined itself too: its name becomes a component, then ".".
  if (walk.stat()) walk.append(vorn::Path("./"));

  std::string text = "/";
  for (const std::string& component : walk.components()) {
    text += component;
    struct stat st;
    if (::stat(text.c_str(), &st) != 0) {
      int err = errno;
      VORN_LOG(log, vorn::Logger::DEBUG, "Error, Can't stats the directory [%s]", text.c_str());
      VORN_LOG(log, vorn::Logger::DEBUG, "stat() error:%d", err);
      return "";
    }
    if (st.st_mode & S_IWOTH) {
      VORN_LOG(log, vorn::Logger::DEBUG, "The check path[%s] is world writable", text.c_str());
      return "";
    }
    VORN_LOG(log, vorn::Logger::DEBUG, "The  path[%s] is not world writable", text.c_str());
    text += "/";
  }
  return resolved;
}

std::string DoFileSecChk(const std::string& path, bool requireExecutable, bool requireRootOwned,
                         bool followSymlink) {
  vorn::LoggerPtr log = fileLogger();
  if (path.empty() || path[0] != '/') {
    VORN_LOG(log, vorn::Logger::DEBUG, "DoFileSecChk %s: The path specified must be an absolute path", path.c_str());
    return "";
  }
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    int err = errno;
    VORN_LOG(log, vorn::Logger::DEBUG, "DoFileSecChk: Cannot check %s: %s", path.c_str(), ErrnoText(err).c_str());
    return "";
  }
  if (requireRootOwned && !vorn::isRootUid(st.st_uid)) {
    VORN_LOG(log, vorn::Logger::DEBUG, "DoFileSecChk %s: Owner must be root.", path.c_str());
    return "";
  }

  std::string tested = path;
  std::string result = path;
  if (followSymlink && S_ISLNK(st.st_mode)) {
    std::string real;
    if (!GetSymLinkPath(path.c_str(), real, 0)) {
      VORN_LOG(log, vorn::Logger::DEBUG, "DoFileSecChk: the file[%s] is SymLink, but failed to get its real path.",
               path.c_str());
      return "";
    }
    VORN_LOG(log, vorn::Logger::DEBUG, "DoFileSecChk: the file[%s] is SymLink,  its real path:%s", path.c_str(),
             real.c_str());

    const std::string linkDir = vorn::Path(path).parent().toString('/', true);
    const std::string dirCheck = DoWorldWritableCheck(linkDir);
    VORN_LOG(log, vorn::Logger::DEBUG, "DoFileSecChk: the parent dir[%s]  worldwritablecheck:%s", linkDir.c_str(),
             dirCheck.c_str());
    if (!dirCheck.empty()) {
      struct stat dirSt;
      if (::stat(linkDir.c_str(), &dirSt) != 0) {
        int err = errno;
        VORN_LOG(log, vorn::Logger::DEBUG, "DoFileSecChk: Cannot check %s: %s", linkDir.c_str(),
                 ErrnoText(err).c_str());
        return "";
      }
      if (vorn::isRootUid(dirSt.st_uid)) {
        result = path;
      } else {
        VORN_LOG(log, vorn::Logger::DEBUG,
                 "DoFileSecChk: the symlink directory is not owned by safe system account, return the realpath");
        result = real;
      }
    } else {
      VORN_LOG(log, vorn::Logger::DEBUG,
               "DoFileSecChk: the symlink directory is under world writable directory or world write check fails, "
               "return the realpath");
      result = real;
    }

    tested = real;
    if (::lstat(real.c_str(), &st) != 0) {
      int err = errno;
      VORN_LOG(log, vorn::Logger::DEBUG, "DoFileSecChk: Cannot check %s: %s", real.c_str(), ErrnoText(err).c_str());
      return "";
    }
    if (requireRootOwned && !vorn::isRootUid(st.st_uid)) {
      VORN_LOG(log, vorn::Logger::DEBUG, "DoFileSecChk %s: Owner must be root.", real.c_str());
      return "";
    }
  }

  if (requireRootOwned && (st.st_mode & (S_IWGRP | S_IWOTH))) {
    VORN_LOG(log, vorn::Logger::DEBUG, "DoFileSecChk %s: Must not be writable by group or other users.",
             tested.c_str());
    return "";
  }
  if (!S_ISREG(st.st_mode)) {
    VORN_LOG(log, vorn::Logger::DEBUG, "DoFileSecChk %s: Not a regular file.", tested.c_str());
    return "";
  }
  if (requireExecutable && !(st.st_mode & S_IXUSR)) {
    VORN_LOG(log, vorn::Logger::DEBUG, "DoFileSecChk %s: Not a executable file.", tested.c_str());
    return "";
  }
  if (DoWorldWritableCheck(tested).empty()) {
    VORN_LOG(log, vorn::Logger::DEBUG, "DoFileSecChk %s: The directory of the file must not be world writable.",
             tested.c_str());
    return "";
  }
  return result;
}

namespace vorn {

std::string withTrailingSlash(const std::string& dir) {
  if (dir.empty() || dir[dir.size() - 1] == '/') return dir;
  return dir + "/";
}

std::string baseName(const std::string& path) {
  if (path.empty()) return ".";
  std::vector<std::string> pieces;
  split("/", path, pieces);
  return pieces.empty() ? std::string("/") : pieces.back();
}

std::string escapeFileName(const std::string& text) {
  static const char SPECIAL[] = "\"*/:<>?\\|%";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b <= 30 || b == 127 || (b != 0 && std::strchr(SPECIAL, c) != nullptr)) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescapeFileName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '%') {
      if (i + 2 >= name.size() || !isHexDigit(name[i + 1]) || !isHexDigit(name[i + 2]))
        VORN_THROW(vorn::BadDataException, 0, "Malformed escape sequence");
      char decoded = static_cast<char>(hexValue(name[i + 1]) * 16 + hexValue(name[i + 2]));
      i += 2;
      if (decoded != '\0') out += decoded;
    } else if (c != '\0') {
      out += c;
    }
  }
  return out;
}

int64_t getFileSize(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) VORN_THROW_SYS(-1, errno, "OS call failed");
  return static_cast<int64_t>(st.st_size);
}

int64_t getFileSize(const std::string& path) { return getFileSize(path.c_str()); }

mode_t getFileMode(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) VORN_THROW_SYS(-1, errno, "OS call failed");
  return st.st_mode & 0777;
}

mode_t getFileMode(const std::string& path) { return getFileMode(path.c_str()); }

bool moveFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    int err = errno;
    FILE_THROW_ERR(vorn::IOException, err, err, "Move %s to %s failed", from.c_str(), to.c_str());
  }
  return true;
}

int createUniqueFile(std::string& templ) {
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd >= 0) templ.assign(buf.data());
  return fd;
}

int createUniqueFileOwned(std::string& templ, mode_t mode, uid_t uid, gid_t gid) {
  vorn::FdHolder fd(createUniqueFile(templ));
  if (fd.get() < 0) return -1;
  try {
    if (::fchmod(fd.get(), mode) != 0) VORN_THROW_SYS(-1, errno, "OS call failed");
    if (::fchown(fd.get(), uid, gid) != 0) VORN_THROW_SYS(-1, errno, "OS call failed");
  } catch (const vorn::SystemException&) {
    ::close(fd.release());
    ::unlink(templ.c_str());
    return -1;
  }
  return fd.release();
}

namespace {

void openUniqueStream(char* templ, mode_t mode, bool owned, uid_t uid, gid_t gid, std::ofstream& out) {
  vorn::FdHolder fd(::mkstemp(templ));
  if (fd.get() < 0) VORN_THROW_SYS(-1, errno, "OS call failed");
  if (::fchmod(fd.get(), mode) != 0) VORN_THROW_SYS(-1, errno, "OS call failed");
  if (owned && ::fchown(fd.get(), uid, gid) != 0) VORN_THROW_SYS(-1, errno, "OS call failed");
  out.open(templ, std::ios::out | std::ios::trunc);
}

}  // namespace

void openUniqueFileStream(char* templ, mode_t mode, std::ofstream& out) {
  openUniqueStream(templ, mode, false, 0, 0, out);
}

void openUniqueFileStreamOwned(char* templ, mode_t mode, uid_t uid, gid_t gid, std::ofstream& out) {
  openUniqueStream(templ, mode, true, uid, gid, out);
}

std::string readFile(const std::string& path, int* mode) {
  std::string content;
  {
    std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
    if (in) {
      std::ostringstream all;
      all << in.rdbuf();
      content = all.str();
    }
  }
  if (mode != nullptr) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) VORN_THROW_SYS(-1, errno, "OS call failed");
    *mode = static_cast<int>(st.st_mode);
  }
  return content;
}

bool writeFile(const std::string& path, const std::string& content, const int* mode) {
  bool ok;
  {
    std::ofstream out(path.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
    ok = static_cast<bool>(out);
    if (ok) {
      out.write(content.data(), static_cast<std::streamsize>(content.size()));
      // The close writes what is still buffered: only its result says the
      // content reached the file.
      out.close();
      ok = !out.fail();
    }
  }
  if (mode != nullptr && ::chmod(path.c_str(), static_cast<mode_t>(*mode)) != 0)
    VORN_THROW_SYS(-1, errno, "OS call failed");
  return ok;
}

bool copyFile(const std::string& source, const std::string& target) {
  struct stat st;
  PreCopyFile(source, target, st);
  bool ok;
  {
    std::ifstream in(source.c_str(), std::ios::in | std::ios::binary);
    std::ofstream out(target.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
    ok = in && out && copyStream(in, out);
    if (out.is_open()) {
      out.close();
      if (out.fail()) ok = false;
    }
  }
  if (::chmod(target.c_str(), st.st_mode) != 0) VORN_THROW_SYS(-1, errno, "OS call failed");
  return ok;
}

std::string fileSecurityMessage(const char* path, int code) {
  if (path == nullptr) return "";
  return std::string(path) + FileSecurityException::codeText(code);
}

base_ofstream::base_ofstream() : std::ostream(nullptr), m_buf(nullptr), m_file(nullptr) {}

base_ofstream::~base_ofstream() { close(); }

void base_ofstream::attach(FILE* handle) {
  m_file = handle;
  m_buf = new StdioBuf(handle, std::ios_base::out, STREAM_BUFFER_SIZE);
  rdbuf(m_buf);
}

bool base_ofstream::close() {
  if (m_file == nullptr) return false;
  // A write that failed earlier left the stream bad; the sync writes the rest.
  bool ok = !bad();
  if (m_buf->pubsync() != 0) ok = false;
  rdbuf(nullptr);  // leaves the stream bad: output after the close fails
  // Deleting the buffer writes nothing more: its content went out with the sync.
  delete m_buf;
  m_buf = nullptr;
  if (std::fclose(m_file) != 0) ok = false;
  m_file = nullptr;
  return ok;
}

secure_ofstream::secure_ofstream(const std::string& path, mode_t mode) {
  int result = 11;
  FILE* handle = SecureFOpenForWriting(path.c_str(), mode, 0, &result);
  if (handle == nullptr) throw FileSecurityException(sourceUnit(__FILE__), __LINE__, path, result);
  attach(handle);
}

bool secureCopyFile(const std::string& source, const std::string& target) {
  struct stat st;
  PreCopyFile(source, target, st);
  secure_ifstream in(source);
  secure_ofstream out(target, st.st_mode);
  bool ok = copyStream(in, out);
  if (!out.close()) ok = false;
  return ok;
}

}  // namespace vorn
