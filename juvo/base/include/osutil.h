// Operating-system facts about the local host: the active users (owning
// processes, or logged in according to the user-accounting file), the host's
// short and fully qualified names, the names under which it is joined to the
// domain, the machine account name, and a probe of whether a TCP port answers.
#ifndef JUVO_BASE_INCLUDE_OSUTIL_H_
#define JUVO_BASE_INCLUDE_OSUTIL_H_

#include <ctime>
#include <netinet/in.h>
#include <set>
#include <string>
#include <utmpx.h>

// The uids that own entries of /proc; empty when /proc cannot be read.
std::set<int> CurrentUsers();

// The names of the users logged in according to the user-accounting file
// whose login process is still alive (each name once).
std::set<std::string> CurrentUsers_UTMP();

// Whether any entry of /proc is owned by uid (name is not consulted).
bool IsActiveUsername(const std::string& name, int uid);

// The joined host name setting ("host"), lower-cased; "" when not joined.
std::string joinedHostName();
// gethostname up to the first ".", lower-cased; "" when gethostname fails.
std::string shortLocalHostName();
// The canonical name of the local host name through gethostbyname,
// lower-cased; the plain host name (lower-cased) when the lookup fails; ""
// when gethostname fails.
std::string longHostName();
// The joined host name up to its first ".", lower-cased; "" (with an ERROR
// line) when the joined name holds no ".".
std::string shortJoinedHostName();
// The pre-Windows-2000 host name: the setting "prew2k.host", else the short
// joined host name (stored as that setting when running as root).
std::string preWin2kHostName();
// preWin2kHostName() + "$", lower-cased.
std::string machineAccountName();

// Connects to address within "kelvard.tcp.connect.timeout" seconds: 0
// connected, 1 failed, -1 timed out or interrupted. The socket is closed on
// every path.
int TcpConnectProbe(const struct sockaddr_in& address);

namespace vorn {

// The user-accounting source in the mode chosen at the first scan (the utmpx
// interface when /var/run/utmp exists, else the utmp interface). Callers hold
// the unit's scan lock, as CurrentUsers_UTMP does.
void openUserAccounting();
// The next entry, or null at the end. The entry stays valid until the next call.
struct utmpx* nextUserAccountingEntry();
void closeUserAccounting();

// time(NULL).
time_t currentTime();

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_OSUTIL_H_
