// A user's group membership and UNIX groups (the members are
// UserObjectHelper's, declared in userobjecthelper.h, with the free
// functions of the membership sources and the change handling): the marker
// that asks the role-data loader to reload the role cache after a group
// that is not a zone group changed, and the S4U2Self PAC source that the
// membership and the password times share.
#ifndef JUVO_BASE_INCLUDE_USERGROUPS_H_
#define JUVO_BASE_INCLUDE_USERGROUPS_H_

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/adobject.h"

namespace vorn {

// "/var/morvex/.qz.cache.needs.refreshing" (an empty file).
extern const char* const ROLE_CACHE_REFRESH_MARKER;

// The options of an S4U2Self PAC: no validation, groups updated,
// "_MSPAMTGTExpireTime" erased.
PacUpdateOptions s4uPacOptions();
// Gets an S4U2Self ticket for the user on a private copy of the agent's
// Kerberos context and applies its PAC; throws KerberosException without an
// agent or context, and what the agent's ticket and PAC calls throw.
void applyS4UPac(ADObject& user, const PacUpdateOptions& options, int* cacheOps);

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_USERGROUPS_H_
