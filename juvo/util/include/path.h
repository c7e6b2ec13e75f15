// File-system names as values: vorn::Path splits a path into its directory
// components and a last component and wraps the whole-path operations the
// library needs; vorn::directory_iterator walks a directory as full paths.
#ifndef JUVO_UTIL_INCLUDE_PATH_H_
#define JUVO_UTIL_INCLUDE_PATH_H_

#include <dirent.h>
#include <iosfwd>
#include <list>
#include <string>
#include <sys/types.h>

namespace vorn {

// Every unit that includes this header builds its own copy of these.
static const std::string PATH_BLANK_REPLACEMENT("_");  // replaces blanks in printed paths
static const std::string PATH_ROOT_TEXT("/");          // the text of the root path

// A path: directory components, a last component (the leaf) and a flag for
// absolute paths. Both "/" and "\" separate components when a text is parsed;
// the path prints back with "/". Failures of the file-system operations throw
// the library's exceptions with the path's text in the message.
class Path {
 public:
  Path();
  // Parses text: a leading "/" makes the path absolute; runs of "/" or "\"
  // separate components and produce no empty ones; the rest after the last
  // separator is the leaf (empty when the text ends in a separator).
  Path(const char* text);  // NOLINT: implicit on purpose, paths are built from texts
  Path(const std::string& text);  // NOLINT
  // A copy of first with second appended (see append).
  Path(const Path& first, const Path& second);

  // A relative path whose leaf is name exactly as given: no separator in it
  // is interpreted. Directory entry names are joined this way.
  static Path fromComponent(const std::string& name);

  // Appends other in place. An absolute other throws vorn::BadDataException
  // "Attempt to append root path"; a non-empty leaf of this path becomes its
  // last component.
  Path& append(const Path& other);

  // The text with sep between components; without keepBlanks every blank is
  // printed as "_". The root prints as "/", the empty path as "".
  std::string toString(char sep = '/', bool keepBlanks = true) const;
  std::string toWindowsString() const;

  bool operator<(const Path& other) const;

  const std::list<std::string>& components() const { return m_components; }
  const std::string& leaf() const { return m_leaf; }
  bool absolute() const { return m_absolute; }
  bool empty() const { return m_components.empty() && m_leaf.empty() && !m_absolute; }
  // This path without its last element (the leaf when there is one, else the
  // last component).
  Path parent() const;

  // True when stat of the text succeeds (symbolic links followed); false for
  // the empty path without any system call.
  bool exists() const;
  // True when the path names a directory. Throws vorn::BadDataException
  // "Empty path" or vorn::NotFoundException "Cannot stat ...".
  bool stat() const;
  // Changes the working directory; texts of 4096 characters or more are
  // entered component by component. Throws vorn::IOException.
  void chdir() const;
  void chmod(mode_t mode) const;
  void chown(uid_t uid, gid_t gid) const;
  void rename(const Path& newPath) const;

  // Creates this directory and every missing parent with mode (whatever the
  // umask). Only directories this call created get their mode set; a path
  // that exists already (directory, file or symbolic link) is an error,
  // "Cannot create directory ...", and is left untouched.
  void createDirectories(mode_t mode) const;
  // The same, each created directory also given to uid:gid.
  void createDirectoriesOwned(uid_t uid, gid_t gid, mode_t mode) const;

  // Removes what the path names without following symbolic links: a file or
  // link is unlinked, a directory removed (with everything below it when
  // recursive). Nothing at the path: nothing happens.
  void removeAll(bool recursive) const;

 private:
  void parse(const std::string& text);
  void createChain(bool owned, uid_t uid, gid_t gid, mode_t mode) const;

  std::list<std::string> m_components;  // never holds an empty string
  std::string m_leaf;
  bool m_absolute;
};

// Writes toString('/', true).
std::ostream& operator<<(std::ostream& out, const Path& path);

// Walks the entries of a directory (without "." and "..") as full paths.
// The stream is owned from construction until the end is reached or the
// iterator is destroyed. Not for use by two threads at once.
class directory_iterator {
 public:
  // Opens the directory and moves to the first entry. A missing directory
  // throws vorn::NotFoundException "<text>: No such directory"; a failing
  // opendir vorn::SystemException "<text>: Failed to open" (code errno).
  explicit directory_iterator(const Path& directory);
  ~directory_iterator();
  directory_iterator(const directory_iterator&) = delete;
  directory_iterator& operator=(const directory_iterator&) = delete;

  // The one process-wide end iterator.
  static const directory_iterator& end();

  // Moves to the next entry; at the end the stream is closed and the
  // iterator equals end().
  directory_iterator& increment();
  directory_iterator& operator++() { return increment(); }

  // The directory joined with the current entry's name, taken as one
  // component whatever characters it holds.
  const Path& path() const { return m_entry; }
  const Path& operator*() const { return m_entry; }
  const Path* operator->() const { return &m_entry; }

  // Equal when both hold the same stream: every finished iterator equals end().
  bool operator==(const directory_iterator& other) const { return m_dir == other.m_dir; }
  bool operator!=(const directory_iterator& other) const { return m_dir != other.m_dir; }

 private:
  directory_iterator();  // the end iterator

  Path m_directory;
  Path m_entry;
  DIR* m_dir;               // null when closed or at the end
  struct dirent* m_record;  // the current entry, null at the end
};

// Removes the file named by path at the end of its scope (unlink; a failure
// is ignored) unless path is empty: the owner clears path to keep the file.
class UnlinkGuard {
 public:
  explicit UnlinkGuard(const std::string& p) : path(p) {}
  ~UnlinkGuard();
  UnlinkGuard(const UnlinkGuard&) = delete;
  UnlinkGuard& operator=(const UnlinkGuard&) = delete;

  std::string path;
};

// opendir of name; failure throws vorn::NotFoundException
// "Cannot open directory <name>: <error text>" (code errno).
DIR* openDirectory(const std::string& name);

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_PATH_H_
