// The host's login lists and id lists: the PAM allow and deny lists
// ("pam.allow.users", "pam.allow.groups", "pam.deny.users",
// "pam.deny.groups") that IsUserAllowed (declared in localacctobjecthelper.h)
// applies, the group-membership test of those lists and of the overrides'
// "@group" entries, and the uid and gid ignore-list files that the audit name
// service reads. Logs on "daemon.nss_utils".
#ifndef JUVO_DAEMON_INCLUDE_NSS_UTILS_H_
#define JUVO_DAEMON_INCLUDE_NSS_UTILS_H_

#include <list>
#include <string>

#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/lumo/adobject.h"

// The user is a member of one of groups: by primary gid, as a member of a
// group being expanded on this thread, through the group's member lists, or
// (for groups without member lists, all at once) through the agent's full
// membership test. mode: 0 UNIX groups, 1 Windows groups, 2 either;
// primaryOnly: the primary gid alone decides.
bool IsUserInGroup(const std::list<std::string>& groups, vorn::ADObject& user, int mode, bool primaryOnly);
// The user list names the user: an entry equal to the UNIX name, or a
// "name@domain" entry equal to the Kerberos name with the domain compared
// without regard to case.
bool IsUserInList(const std::list<std::string>& entries, const std::string& unixName,
                  const std::string& kerberosName);
// Refreshes the member users of every group of the two group lists.
void RefreshPamControlGroups();

// Regenerates /etc/morvex/uid.ignore and /etc/morvex/gid.ignore from the
// name lists "nss.user.ignore" and "nss.group.ignore" (resolved in the local
// passwd and group files), when stale or with force. 0, or 1 when a list
// failed (the other is still handled). Serialised process-wide.
int UpdateIgnoreList(bool force);
// The id file must be generated again: the names are given inline, the id
// file is missing, or it is older than the names file.
bool ignoreListRequireUpdate(const std::string& nameKey, const std::string& idKey,
                             const std::string& defaultNames, const std::string& idFile);
// Builds one id list (kept ranges of the old file merged in), writes it and
// puts it in the loaded id key when that key names the id file.
void generateIgnoreIdList(const std::string& nameKey, const std::string& idKey, const std::string& defaultNames,
                          const std::string& idFile);
// A value of an id file read as a range (" %d - %d ": blanks optional
// around the hyphen, text after the second number ignored): true, with range
// "low - high", when low is not above high.
bool ignoreListRange(const std::string& value, std::string& range);
// Writes the header and entries to a unique file beside path and renames it
// over path; vorn::SystemException "OS call failed: ..." when a step fails
// (path then keeps its content).
void writeIdListToFile(const std::string& path, const std::list<std::string>& entries);

#endif  // JUVO_DAEMON_INCLUDE_NSS_UTILS_H_
