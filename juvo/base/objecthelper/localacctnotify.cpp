// The local account notification command: an administrator's program told,
// in the background and never through a shell, which zone-managed local
// users were added, locked, unlocked or removed.
#include "juvo/base/include/localacctnotify.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "juvo/audit_trail/audit_trail_internal.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/localaccthandler.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const KeptLogger* const kept = new KeptLogger("base.lah");
  return kept->get();
}

const char* const CLI_KEY = "kelvard.local.account.notification.cli";
const char* const LENGTH_KEY = "kelvard.local.account.notification.cli.arg.length.max";
const char* const TOO_SMALL =
    "The notification command line length setting is too small to run any command, please reset that setting in "
    "morvex.conf";
const long DEFAULT_ARG_MAX = 131072;
const int EVENT_STARTED = 600;
const int EVENT_NOT_STARTED = 601;

// One event of the local account management with its one text.
void audit(int event, const std::string& user, int pid, const std::string& text) {
  SetAuditTrailEvent("Olvanti Suite", "Local Account Management", event, nullptr, nullptr, user.c_str(), nullptr,
                     nullptr, static_cast<uint64_t>(pid), AT_PARAM_UTF8STRING, text.c_str(), AT_PARAM_END);
}

size_t totalLength(const std::vector<std::string>& args) {
  size_t total = 0;
  for (const std::string& a : args) total += a.size();
  return total;
}

std::string joined(const std::vector<std::string>& args, const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) text += (i == 0 ? "" : separator) + args[i];
  return text;
}

std::string joined(const std::set<std::string>& names) {
  return joined(std::vector<std::string>(names.begin(), names.end()), ",");
}

// The length limit of one command line.
long lengthLimit() {
  const std::string text = Props()->getProperty(LENGTH_KEY, "");
  long value = text.empty() ? -1 : std::strtol(text.c_str(), nullptr, 10);
  VORN_LOG(logger(), Logger::DEBUG, "%s: %ld", LENGTH_KEY, value);
  if (value < 1) {
    errno = 0;
    value = ::sysconf(_SC_ARG_MAX);
    VORN_LOG(logger(), Logger::DEBUG, "sysconf(_SC_ARG_MAX): %ld", value);
    if (value == -1) {
      VORN_LOG(logger(), Logger::DEBUG,
               "We will use value of %ld, since failed to read value from the ARG_MAX set in the OS using sysconf() "
               "(errno:%d).",
               DEFAULT_ARG_MAX, errno);
      value = DEFAULT_ARG_MAX;
    }
  }
  return value;
}

}  // namespace

bool splitNotificationArgs(const std::vector<std::string>& base, std::vector<std::string>& pending,
                           const std::string& option, const std::set<std::string>& names, long limit,
                           const std::function<void(const std::vector<std::string>&)>& start) {
  if (names.empty()) {
    VORN_LOG(logger(), Logger::DEBUG,
             "The value list of option %s is empty, skip launching notification cli for local accounts.",
             option.c_str());
    return true;
  }
  const size_t fixed = totalLength(base) + option.size();
  if (limit < 1 || fixed >= static_cast<size_t>(limit)) {
    VORN_LOG(logger(), Logger::WARN, "%s", TOO_SMALL);
    return false;
  }
  const size_t room = static_cast<size_t>(limit) - fixed;
  size_t used = totalLength(pending);
  auto position = names.begin();
  std::string current = *position;
  for (;;) {
    if (position == names.end()) {
      if (!current.empty()) {
        pending.push_back(option);
        pending.push_back(current);
      }
      return true;
    }
    const size_t needed = used + current.size();
    if (needed >= room) {
      if (!pending.empty()) {
        std::vector<std::string> line = base;
        line.insert(line.end(), pending.begin(), pending.end());
        start(line);
        pending.clear();
        used = 0;
        continue;
      }
      VORN_LOG(logger(), Logger::WARN, "%s", TOO_SMALL);
      return false;
    }
    ++position;
    if (position == names.end()) continue;
    if (needed + position->size() + 1 < room) {
      current += ",";
    } else {
      pending.push_back(option);
      pending.push_back(current);
      used = totalLength(pending);
      current.clear();
    }
    current += *position;
  }
}

void LocalAccountHandler::invokeNotificationCli(const std::set<std::string>& added, const std::set<std::string>& locked,
                                                const std::set<std::string>& unlocked,
                                                const std::set<std::string>& removed) {
  if (added.empty() && locked.empty() && unlocked.empty() && removed.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "There is no any change for local user, do nothing.");
    return;
  }
  auto notStarted = [this](const std::string& reason) { audit(EVENT_NOT_STARTED, m_processUser, m_pid, reason); };
  bool finalStarted = false;
  try {
    const std::string cli = Props()->getProperty(CLI_KEY, "");
    if (cli.empty()) {
      VORN_LOG(logger(), Logger::DEBUG, "The notification cli is not configured, do nothing.");
      return;
    }
    const std::string path = DoFileSecChk(cli, true, true, true);
    if (path.empty()) {
      const std::string reason =
          "the notification cli " + cli + " does not exist or not executable or cannot be trusted";
      VORN_LOG(logger(), Logger::WARN,
               "Will not run notification cli as %s. Please fix the problem, and manually rerun the notification cli "
               "with following users.",
               reason.c_str());
      VORN_LOG(logger(), Logger::INFO, "newAddedList: %s", joined(added).c_str());
      VORN_LOG(logger(), Logger::INFO, "lockedList: %s", joined(locked).c_str());
      VORN_LOG(logger(), Logger::INFO, "unlockedList: %s", joined(unlocked).c_str());
      VORN_LOG(logger(), Logger::INFO, "newRemovedList: %s", joined(removed).c_str());
      notStarted(reason);
      return;
    }
    const long limit = lengthLimit();
    ExtSchema* schema = ZoneHierarchy::getInstance()->getSchema(1, nullptr);
    ADObject zone = schema != nullptr ? schema->fetchZoneObject() : ADObject(static_cast<ADObjectImpl*>(nullptr));
    const std::string zoneDN = zone.dn();
    const std::vector<std::string> base = {path, "-c", "\"" + machineAccountName() + "\"", "-z",
                                           "\"" + zoneDN + "\""};
    std::vector<std::string> pending;
    const std::pair<const char*, const std::set<std::string>*> lists[] = {
        {"-n", &added}, {"-l", &locked}, {"-u", &unlocked}, {"-r", &removed}};
    for (const auto& list : lists) {
      if (!spawnCommadLine(base, pending, list.first, *list.second, limit)) {
        notStarted(TOO_SMALL);
        return;
      }
    }
    std::vector<std::string> line = base;
    line.insert(line.end(), pending.begin(), pending.end());
    finalStarted = true;
    execCmd(path, line);
  } catch (const std::exception& e) {
    VORN_LOG(logger(), Logger::WARN, "Failed to invoke notifilication cli: %s", e.what());
    if (!finalStarted) notStarted(e.what());
  }
}

bool LocalAccountHandler::spawnCommadLine(const std::vector<std::string>& base, std::vector<std::string>& pending,
                                          const std::string& option, const std::set<std::string>& names,
                                          long limit) {
  const std::string path = base.empty() ? std::string() : base.front();
  return splitNotificationArgs(base, pending, option, names, limit,
                               [this, &path](const std::vector<std::string>& line) { execCmd(path, line); });
}

void LocalAccountHandler::execCmd(const std::string& path, const std::vector<std::string>& args) {
  if (path.empty() || args.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "The command path or arg list is empty, do nothing");
    return;
  }
  VORN_LOG(logger(), Logger::DEBUG, "The command path:%s", path.c_str());
  for (size_t i = 0; i < args.size(); ++i)
    VORN_LOG(logger(), Logger::DEBUG, "argv[%d]:%s", static_cast<int>(i), args[i].c_str());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int pid = SpawnProcess(1, 0, nullptr, path.c_str(), argv.data());
  if (pid == -1) {
    audit(EVENT_NOT_STARTED, m_processUser, m_pid, std::strerror(errno));
    return;
  }
  audit(EVENT_STARTED, m_processUser, m_pid, joined(args, " "));
}

}  // namespace vorn
