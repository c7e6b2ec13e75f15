// The private host of a test or fuzz process: a mount namespace of its own in
// which nothing the process writes under the system's fixed paths (/etc,
// /var, /usr) reaches the machine. Plain C++ with no test framework, so that
// the fuzz programs use it too.
#ifndef TESTS_SUPPORT_PRIVATE_MOUNTS_H_
#define TESTS_SUPPORT_PRIVATE_MOUNTS_H_

#include <string>
#include <vector>

namespace private_mounts {

// Enters a mount namespace of the process's own (inside a user namespace of
// its own first when it is not root), makes /etc, /var and /usr overlays
// whose writable layer is a tmpfs of the process, binds back the directories
// of keep and the mounts that lay below those trees (a checkout under /var
// stays the real one), and mounts a tmpfs over each of the directories of
// the library's configuration, state and log (/etc/morvex, /var/morvex,
// /var/log). False with the reason when a step fails: the process
// must then not go on, as its mounts may be half made. A process started on
// a private host (JUVO_PRIVATE_HOST names its mount namespace) stays on it.
bool enter(const std::vector<std::string>& keep, std::string* why);

// Makes dir and its missing parents (mode 0755).
void makeDirectories(const std::string& dir);

// Mounts a fresh tmpfs (mount options options) over dir, made first when
// missing, and binds back at their paths the directories of keep that lie in
// it (dir itself among them), each with the mounts below it, so that a
// checkout under dir stays reachable. False with the reason when a step
// fails.
bool freshTmpfs(const std::string& dir, const std::vector<std::string>& keep, const std::string& options,
                std::string* why);

}  // namespace private_mounts

#endif  // TESTS_SUPPORT_PRIVATE_MOUNTS_H_
