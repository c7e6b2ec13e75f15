// File-system names as values and the whole-path operations on them.
#include "juvo/util/include/path.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/osport.h"

namespace vorn {

namespace {

const char* const SEPARATORS = "/\\";
// Longest text handed to chdir in one call.
const size_t MAX_CHDIR_TEXT = 4096;

}  // namespace

// ---- Path -------------------------------------------------------------------

Path::Path() : m_absolute(false) {}

Path::Path(const char* text) : m_absolute(false) { parse(text ? std::string(text) : std::string()); }

Path::Path(const std::string& text) : m_absolute(false) { parse(text); }

Path::Path(const Path& first, const Path& second) : Path(first) { append(second); }

Path Path::fromComponent(const std::string& name) {
  Path p;
  p.m_leaf = name;
  return p;
}

void Path::parse(const std::string& text) {
  m_components.clear();
  m_leaf.clear();
  m_absolute = !text.empty() && text[0] == '/';
  size_t pos = m_absolute ? 1 : 0;
  for (;;) {
    size_t sep = text.find_first_of(SEPARATORS, pos);
    if (sep == std::string::npos) break;
    if (sep > pos) m_components.push_back(text.substr(pos, sep - pos));
    pos = sep + 1;
  }
  m_leaf = text.substr(pos);
}

Path& Path::append(const Path& other) {
  if (other.m_absolute) VORN_THROW(vorn::BadDataException, 0, "Attempt to append root path");
  if (!m_leaf.empty()) m_components.push_back(m_leaf);
  m_components.insert(m_components.end(), other.m_components.begin(), other.m_components.end());
  m_leaf = other.m_leaf;
  return *this;
}

std::string Path::toString(char sep, bool keepBlanks) const {
  std::string out;
  if (m_absolute) out = PATH_ROOT_TEXT;
  for (const auto& c : m_components) {
    out += c;
    out += sep;
  }
  if (!m_leaf.empty())
    out += m_leaf;
  else if (!m_components.empty())
    out.erase(out.size() - 1);  // the trailing separator
  if (!keepBlanks) {
    std::string replaced;
    for (char ch : out) {
      if (ch == ' ')
        replaced += PATH_BLANK_REPLACEMENT;
      else
        replaced += ch;
    }
    out.swap(replaced);
  }
  if (out.empty() && m_absolute) out = PATH_ROOT_TEXT;
  return out;
}

std::string Path::toWindowsString() const { return toString('\\', true); }

bool Path::operator<(const Path& other) const { return toString('/', true) < other.toString('/', true); }

Path Path::parent() const {
  Path p(*this);
  if (!p.m_leaf.empty())
    p.m_leaf.clear();
  else if (!p.m_components.empty())
    p.m_components.pop_back();
  return p;
}

std::ostream& operator<<(std::ostream& out, const Path& path) { return out << path.toString('/', true); }

bool Path::exists() const {
  if (empty()) return false;
  struct stat st;
  return ::stat(toString('/', true).c_str(), &st) == 0;
}

bool Path::stat() const {
  if (empty()) VORN_THROW(vorn::BadDataException, 0, "Empty path");
  std::string text = toString('/', true);
  struct stat st;
  if (::stat(text.c_str(), &st) != 0) {
    int err = errno;
    VORN_THROW(vorn::NotFoundException, -1, "Cannot stat %s: %s", text.c_str(), ErrnoText(err).c_str());
  }
  return S_ISDIR(st.st_mode);
}

void Path::chdir() const {
  std::string text = toString('/', true);
  auto fail = [&text]() {
    int err = errno;
    VORN_THROW(vorn::IOException, err, "can't change current dir to %s: %s", text.c_str(),
               ErrnoText(err).c_str());
  };
  if (text.size() < MAX_CHDIR_TEXT) {
    if (::chdir(text.c_str()) != 0) fail();
    return;
  }
  // Too long for one call: enter it one component at a time.
  if (m_absolute && ::chdir("/") != 0) fail();
  for (const auto& c : m_components)
    if (::chdir(c.c_str()) != 0) fail();
  if (!m_leaf.empty() && ::chdir(m_leaf.c_str()) != 0) fail();
}

void Path::chmod(mode_t mode) const {
  std::string text = toString('/', true);
  if (::chmod(text.c_str(), mode) != 0) {
    int err = errno;
    VORN_THROW(vorn::IOException, 0, "can't change permissions of %s to %x: %s", text.c_str(),
               static_cast<unsigned>(mode), ErrnoText(err).c_str());
  }
}

void Path::chown(uid_t uid, gid_t gid) const {
  std::string text = toString('/', true);
  if (::chown(text.c_str(), uid, gid) != 0) {
    int err = errno;
    VORN_THROW(vorn::IOException, 0, "can't change owner of %s to %d/%d: %s", text.c_str(),
               static_cast<int>(uid), static_cast<int>(gid), ErrnoText(err).c_str());
  }
}

void Path::rename(const Path& newPath) const {
  if (empty() || newPath.empty()) VORN_THROW(vorn::BadDataException, 0, "Empty path");
  std::string from = toString('/', true);
  std::string to = newPath.toString('/', true);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    int err = errno;
    VORN_THROW(vorn::IOException, -1, "Cannot rename %s to %s: %s", from.c_str(), to.c_str(),
               ErrnoText(err).c_str());
  }
}

void Path::createDirectories(mode_t mode) const { createChain(false, 0, 0, mode); }

void Path::createDirectoriesOwned(uid_t uid, gid_t gid, mode_t mode) const {
  createChain(true, uid, gid, mode);
}

void Path::createChain(bool owned, uid_t uid, gid_t gid, mode_t mode) const {
  if (empty()) VORN_THROW(vorn::BadDataException, 0, "Empty path");
  // The empty parent of a relative name is the working directory, and the
  // root is its own parent: neither needs creating.
  if (!m_components.empty() || !m_leaf.empty()) {
    Path up = parent();
    if (!up.empty() && !up.exists()) up.createChain(owned, uid, gid, mode);
  }
  std::string text = toString('/', true);
  // Made private (owner only) first: it is then opened, which needs read
  // permission whatever the mode asked for, and gets its mode and owner
  // through that descriptor.
  if (::mkdir(text.c_str(), S_IRWXU) != 0) {
    int err = errno;
    VORN_THROW(vorn::IOException, -1, "Cannot create directory %s: %s", text.c_str(),
               ErrnoText(err).c_str());
  }
  // Only the directory made just now is adjusted, and never through a
  // symbolic link that replaced it in the meantime (O_NOFOLLOW refuses it).
  // The descriptor's own calls need no /proc, unlike the path-based calls
  // that refuse to follow links.
  FdHolder dir(::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0 || ::fchmod(dir.get(), mode) != 0) {
    int err = errno;
    VORN_THROW(vorn::IOException, 0, "can't change permissions of %s to %x: %s", text.c_str(),
               static_cast<unsigned>(mode), ErrnoText(err).c_str());
  }
  if (owned && ::fchown(dir.get(), uid, gid) != 0) {
    int err = errno;
    VORN_THROW(vorn::IOException, 0, "can't change owner of %s to %d/%d: %s", text.c_str(),
               static_cast<int>(uid), static_cast<int>(gid), ErrnoText(err).c_str());
  }
}

void Path::removeAll(bool recursive) const {
  if (empty()) VORN_THROW(vorn::BadDataException, 0, "Empty path");
  std::string text = toString('/', true);
  struct stat st;
  if (::lstat(text.c_str(), &st) != 0) return;  // nothing there
  if (S_ISDIR(st.st_mode)) {
    if (recursive) {
      for (directory_iterator it(*this); it != directory_iterator::end(); it.increment())
        it.path().removeAll(true);
    }
    if (::rmdir(text.c_str()) != 0) {
      int err = errno;
      VORN_THROW(vorn::IOException, -1, "Cannot remove directory %s: %s", text.c_str(),
                 ErrnoText(err).c_str());
    }
    return;
  }
  if (::unlink(text.c_str()) != 0) {
    int err = errno;
    VORN_THROW(vorn::IOException, -1, "Cannot remove file %s: %s", text.c_str(), ErrnoText(err).c_str());
  }
}

// ---- directory_iterator -------------------------------------------------------

directory_iterator::directory_iterator() : m_dir(nullptr), m_record(nullptr) {}

directory_iterator::directory_iterator(const Path& directory)
    : m_directory(directory), m_dir(nullptr), m_record(nullptr) {
  std::string text = m_directory.toString('/', true);
  if (!m_directory.exists())
    VORN_THROW(vorn::NotFoundException, 0, "%s: No such directory", text.c_str());
  m_dir = ::opendir(text.c_str());
  if (!m_dir) {
    int err = errno;
    VORN_THROW(vorn::SystemException, err, "%s: Failed to open", text.c_str());
  }
  increment();
}

directory_iterator::~directory_iterator() {
  if (m_dir) ::closedir(m_dir);
}

const directory_iterator& directory_iterator::end() {
  static const directory_iterator theEnd;
  return theEnd;
}

directory_iterator& directory_iterator::increment() {
  while (m_dir) {
    m_record = ::readdir(m_dir);
    if (!m_record) {
      ::closedir(m_dir);
      m_dir = nullptr;
      m_entry = Path();
      break;
    }
    const char* name = m_record->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // The name is one component whatever it holds: a "\" in it is a
    // character of the name, not a separator.
    m_entry = Path(m_directory, Path::fromComponent(name));
    break;
  }
  return *this;
}

DIR* openDirectory(const std::string& name) {
  DIR* dir = ::opendir(name.c_str());
  if (!dir) {
    int err = errno;
    VORN_THROW(vorn::NotFoundException, err, "Cannot open directory %s: %s", name.c_str(),
               ErrnoText(err).c_str());
  }
  return dir;
}

UnlinkGuard::~UnlinkGuard() {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace vorn
