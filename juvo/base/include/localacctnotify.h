// The split of the local account notification command's user lists into
// command lines that stay below a length limit; the handler's
// spawnCommadLine starts each full line with execCmd.
#ifndef JUVO_BASE_INCLUDE_LOCALACCTNOTIFY_H_
#define JUVO_BASE_INCLUDE_LOCALACCTNOTIFY_H_

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vorn {

// Adds option groups ("-r" "a,b,c") of names to pending. Whenever the open
// group would reach limit together with base and pending, start (with base
// followed by pending) is called and pending emptied first. The length of a
// line is the sum of its argument lengths; no line started or left pending
// reaches limit. False (after a WARN) when base and option alone, or one
// name, cannot fit; lines already started stay started.
bool splitNotificationArgs(const std::vector<std::string>& base, std::vector<std::string>& pending,
                           const std::string& option, const std::set<std::string>& names, long limit,
                           const std::function<void(const std::vector<std::string>&)>& start);

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_LOCALACCTNOTIFY_H_
