#include "support/private_mounts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace private_mounts {

namespace {

// Names the mount namespace of a private host to the processes started in it.
const char* const HOST_VARIABLE = "JUVO_PRIVATE_HOST";

// The trees made copy-on-write, and the directories of the library's
// configuration, state and log that get a fresh tmpfs inside them.
const char* const COPY_ON_WRITE_TREES[] = {"/etc", "/var", "/usr"};
const char* const FRESH_DIRECTORIES[] = {"/etc/morvex", "/var/morvex", "/var/log"};

bool fail(std::string* why, const std::string& text) {
  if (why != nullptr) *why = text + (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
  return false;
}

bool isUnder(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

// A mount point of /proc/self/mountinfo, its octal escapes ("\040") undone.
std::string unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<std::string> mountPoints() {
  std::vector<std::string> points;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    if (!point.empty()) points.push_back(unescape(point));
  }
  return points;
}

bool writeText(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Not root: a user namespace in which the process is root, so that it may
// mount; its files keep their owners outside.
bool enterUserNamespace(std::string* why) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  errno = 0;
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return fail(why, "unshare(CLONE_NEWUSER|CLONE_NEWNS)");
  if (!writeText("/proc/self/setgroups", "deny") ||
      !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
      !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
    return fail(why, "mapping the user namespace");
  return true;
}

struct Kept {
  std::string path;
  int fd;
};

// Makes tree an overlay of itself with a tmpfs as its writable layer. The
// staging tmpfs is mounted over the tree itself (the overlay covers it), and
// the lower layer is the tree as it was, reached through a descriptor.
bool overlay(const std::string& tree, const std::vector<std::string>& keep, bool userNamespace, std::string* why) {
  struct stat st;
  errno = 0;
  if (::stat(tree.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(why, "no directory " + tree);
  // What must stay the machine's own below the tree: the mounts there and the
  // project's directories. Only the topmost of each nest; the bind is recursive.
  std::vector<std::string> wanted;
  for (const std::string& p : mountPoints())
    if (isUnder(p, tree)) wanted.push_back(p);
  for (const std::string& k : keep)
    if (isUnder(k, tree) && ::access(k.c_str(), F_OK) == 0) wanted.push_back(k);
  std::sort(wanted.begin(), wanted.end());
  std::vector<Kept> kept;
  for (const std::string& p : wanted) {
    bool nested = false;
    for (const Kept& k : kept) nested = nested || p == k.path || isUnder(p, k.path);
    if (nested) continue;
    const int fd = ::open(p.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) kept.push_back({p, fd});
  }
  auto closeAll = [&kept](int lower) {
    for (const Kept& k : kept) ::close(k.fd);
    if (lower >= 0) ::close(lower);
  };
  const int lower = ::open(tree.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (lower < 0) {
    closeAll(-1);
    return fail(why, "open " + tree);
  }
  errno = 0;
  if (::mount("tmpfs", tree.c_str(), "tmpfs", 0, "mode=0755") != 0) {
    closeAll(lower);
    return fail(why, "mount tmpfs on " + tree);
  }
  const std::string upper = tree + "/.upper", work = tree + "/.work";
  if (::mkdir(upper.c_str(), 0755) != 0 || ::mkdir(work.c_str(), 0755) != 0) {
    closeAll(lower);
    return fail(why, "making the layers of " + tree);
  }
  std::string options = "lowerdir=/proc/self/fd/" + std::to_string(lower) + ",upperdir=" + upper + ",workdir=" + work;
  if (userNamespace) options += ",userxattr";
  errno = 0;
  if (::mount("overlay", tree.c_str(), "overlay", 0, options.c_str()) != 0) {
    closeAll(lower);
    return fail(why, "mount overlay on " + tree);
  }
  for (const Kept& k : kept) {
    const std::string from = "/proc/self/fd/" + std::to_string(k.fd);
    errno = 0;
    if (::mount(from.c_str(), k.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
      const std::string path = k.path;
      closeAll(lower);
      return fail(why, "keeping " + path + " over the overlay of " + tree);
    }
  }
  closeAll(lower);
  return true;
}

std::string mountNamespace() {
  char link[64];
  const ssize_t n = ::readlink("/proc/self/ns/mnt", link, sizeof link - 1);
  return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}

}  // namespace

void makeDirectories(const std::string& dir) {
  std::string cur;
  std::stringstream in(dir);
  std::string part;
  while (std::getline(in, part, '/')) {
    if (part.empty()) continue;
    cur += "/" + part;
    ::mkdir(cur.c_str(), 0755);
  }
}

bool freshTmpfs(const std::string& dir, const std::vector<std::string>& keep, const std::string& options,
                std::string* why) {
  makeDirectories(dir);
  // Hold the kept trees open, mount, then bind them back at their paths
  // inside the new tmpfs.
  std::vector<Kept> kept;
  for (const std::string& k : keep) {
    if (!(dir == "/" || k == dir || isUnder(k, dir))) continue;
    bool seen = false;
    for (const Kept& o : kept) seen = seen || o.path == k;
    if (seen) continue;
    const int fd = ::open(k.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) kept.push_back({k, fd});
  }
  errno = 0;
  bool ok = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
  if (!ok) fail(why, "mount tmpfs on " + dir);
  for (const Kept& k : kept) {
    if (ok) {
      makeDirectories(k.path);
      const std::string from = "/proc/self/fd/" + std::to_string(k.fd);
      errno = 0;
      if (::mount(from.c_str(), k.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        fail(why, "keeping " + k.path + " visible over the tmpfs on " + dir);
        ok = false;
      }
    }
    ::close(k.fd);
  }
  return ok;
}

bool enter(const std::vector<std::string>& keep, std::string* why) {
  // A program that a test runs (a child of the test, the test program itself
  // again) stays on the test's private host, so that what it writes there is
  // what the test reads.
  const char* host = std::getenv(HOST_VARIABLE);
  const std::string here = mountNamespace();
  if (host != nullptr && !here.empty() && here == host) return true;
  const bool userNamespace = ::geteuid() != 0;
  errno = 0;
  if (userNamespace) {
    if (!enterUserNamespace(why)) return false;
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return fail(why, "unshare(CLONE_NEWNS)");
  }
  // Without this the mounts would propagate back into the machine's namespace.
  errno = 0;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail(why, "making / private");
  for (const char* tree : COPY_ON_WRITE_TREES)
    if (!overlay(tree, keep, userNamespace, why)) return false;
  for (const char* dir : FRESH_DIRECTORIES) {
    // Made in the overlay when the machine has no such directory.
    makeDirectories(dir);
    errno = 0;
    if (::mount("tmpfs", dir, "tmpfs", 0, "mode=0755") != 0) return fail(why, std::string("mount tmpfs on ") + dir);
  }
  ::setenv(HOST_VARIABLE, mountNamespace().c_str(), 1);
  return true;
}

}  // namespace private_mounts
